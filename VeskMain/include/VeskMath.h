#ifndef VESK_MATH_H
#define VESK_MATH_H

// Angles and the static maths toolbox. Every other math header includes this one, so it stays light: only
// <cmath>, <limits> and the forward declarations of the engine.

#include "VeskPrerequisites.h"

#include <cmath>
#include <iosfwd>
#include <limits>
#include <list>
#include <utility>
#include <vector>

// SSE2 is part of every x86-64 processor. Defining VESK_MATH_NO_SIMD before the first engine header selects
// the portable path of the inline operations.
#if defined(__SSE2__) && !defined(VESK_MATH_NO_SIMD)
#define VESK_MATH_SSE2 1
#include <emmintrin.h>
#else
#define VESK_MATH_SSE2 0
#endif

// For the few hot operations whose SIMD bodies exceed the compiler's inlining budget.
#if defined(__GNUC__) || defined(__clang__)
#define VESK_MATH_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VESK_MATH_ALWAYS_INLINE inline
#endif

namespace Vesk {

/// An angle in radians. Converts to and from Degree, and arithmetic and comparisons mix both freely.
class Radian {
public:
    explicit constexpr Radian(Real r = 0) : mRad(r) { }
    inline Radian(const Degree& d);
    Radian& operator=(const Real& f)
    {
        mRad = f;
        return *this;
    }
    inline Radian& operator=(const Degree& d);

    inline Real valueDegrees() const;
    constexpr Real valueRadians() const { return mRad; }
    /// In the current angle unit of Math.
    inline Real valueAngleUnits() const;

    const Radian& operator+() const { return *this; }
    Radian operator+(const Radian& r) const { return Radian(mRad + r.mRad); }
    inline Radian operator+(const Degree& d) const;
    Radian& operator+=(const Radian& r)
    {
        mRad += r.mRad;
        return *this;
    }
    inline Radian& operator+=(const Degree& d);
    Radian operator-() const { return Radian(-mRad); }
    Radian operator-(const Radian& r) const { return Radian(mRad - r.mRad); }
    inline Radian operator-(const Degree& d) const;
    Radian& operator-=(const Radian& r)
    {
        mRad -= r.mRad;
        return *this;
    }
    inline Radian& operator-=(const Degree& d);
    Radian operator*(Real f) const { return Radian(mRad * f); }
    Radian operator*(const Radian& f) const { return Radian(mRad * f.mRad); }
    Radian& operator*=(Real f)
    {
        mRad *= f;
        return *this;
    }
    Radian operator/(Real f) const { return Radian(mRad / f); }
    Radian& operator/=(Real f)
    {
        mRad /= f;
        return *this;
    }

    bool operator<(const Radian& r) const { return mRad < r.mRad; }
    bool operator<=(const Radian& r) const { return mRad <= r.mRad; }
    bool operator==(const Radian& r) const { return mRad == r.mRad; }
    bool operator!=(const Radian& r) const { return mRad != r.mRad; }
    bool operator>=(const Radian& r) const { return mRad >= r.mRad; }
    bool operator>(const Radian& r) const { return mRad > r.mRad; }

private:
    Real mRad;
};

/// An angle in degrees; the twin of Radian.
class Degree {
public:
    explicit constexpr Degree(Real d = 0) : mDeg(d) { }
    inline Degree(const Radian& r);
    Degree& operator=(const Real& f)
    {
        mDeg = f;
        return *this;
    }
    inline Degree& operator=(const Radian& r);

    constexpr Real valueDegrees() const { return mDeg; }
    inline Real valueRadians() const;
    /// In the current angle unit of Math.
    inline Real valueAngleUnits() const;

    const Degree& operator+() const { return *this; }
    Degree operator+(const Degree& d) const { return Degree(mDeg + d.mDeg); }
    inline Degree operator+(const Radian& r) const;
    Degree& operator+=(const Degree& d)
    {
        mDeg += d.mDeg;
        return *this;
    }
    inline Degree& operator+=(const Radian& r);
    Degree operator-() const { return Degree(-mDeg); }
    Degree operator-(const Degree& d) const { return Degree(mDeg - d.mDeg); }
    inline Degree operator-(const Radian& r) const;
    Degree& operator-=(const Degree& d)
    {
        mDeg -= d.mDeg;
        return *this;
    }
    inline Degree& operator-=(const Radian& r);
    Degree operator*(Real f) const { return Degree(mDeg * f); }
    Degree operator*(const Degree& f) const { return Degree(mDeg * f.mDeg); }
    Degree& operator*=(Real f)
    {
        mDeg *= f;
        return *this;
    }
    Degree operator/(Real f) const { return Degree(mDeg / f); }
    Degree& operator/=(Real f)
    {
        mDeg /= f;
        return *this;
    }

    bool operator<(const Degree& d) const { return mDeg < d.mDeg; }
    bool operator<=(const Degree& d) const { return mDeg <= d.mDeg; }
    bool operator==(const Degree& d) const { return mDeg == d.mDeg; }
    bool operator!=(const Degree& d) const { return mDeg != d.mDeg; }
    bool operator>=(const Degree& d) const { return mDeg >= d.mDeg; }
    bool operator>(const Degree& d) const { return mDeg > d.mDeg; }

private:
    Real mDeg;
};

/// A plain number read as an angle in the current angle unit of Math (script values, for instance).
class Angle {
public:
    explicit constexpr Angle(Real angle) : mAngle(angle) { }
    inline operator Radian() const;
    inline operator Degree() const;

private:
    Real mAngle;
};

/// The result of a ray test: whether it hit, and the distance in multiples of the ray's direction.
typedef std::pair<bool, Real> RayTestResult;

/// Static maths helpers: constants, the angle unit, table trigonometry, random numbers, face normals and the
/// intersection tests between the geometric primitives.
///
/// The tables and the angle unit are process-wide and unsynchronised: change them at start-up only.
class VESK_EXPORT Math {
public:
    enum AngleUnit { ANGLE_DEGREE = 0, ANGLE_RADIAN = 1 };

    /// A source of random numbers for UnitRandom, owned by the host.
    class VESK_EXPORT RandomValueProvider {
    public:
        virtual ~RandomValueProvider();
        /// A value in [0, 1].
        virtual Real getRandomUnit() = 0;
    };

    static constexpr Real POS_INFINITY = std::numeric_limits<Real>::infinity();
    static constexpr Real NEG_INFINITY = -std::numeric_limits<Real>::infinity();
    static constexpr Real PI = Real(3.14159265358979323846);
    static constexpr Real TWO_PI = Real(2.0 * 3.14159265358979323846);
    static constexpr Real HALF_PI = Real(0.5 * 3.14159265358979323846);
    static constexpr Real fDeg2Rad = Real(3.14159265358979323846 / 180.0);
    static constexpr Real fRad2Deg = Real(180.0 / 3.14159265358979323846);
    static constexpr Real LOG2 = Real(0.69314718055994530942);

    /// Rebuilds the trigonometric tables with `trigTableSize` entries and sets the unit to degrees. The
    /// tables of 4096 entries exist from start-up, so constructing a Math object is optional.
    explicit Math(unsigned int trigTableSize = 4096);
    /// The tables stay: other code may still be looking them up.
    ~Math();

    static void setAngleUnit(AngleUnit unit) { msAngleUnit = unit; }
    static AngleUnit getAngleUnit() { return msAngleUnit; }
    static Real AngleUnitsToRadians(Real units) { return msAngleUnit == ANGLE_DEGREE ? units * fDeg2Rad : units; }
    static Real RadiansToAngleUnits(Real radians) { return msAngleUnit == ANGLE_DEGREE ? radians * fRad2Deg : radians; }
    static Real AngleUnitsToDegrees(Real units) { return msAngleUnit == ANGLE_RADIAN ? units * fRad2Deg : units; }
    static Real DegreesToAngleUnits(Real degrees) { return msAngleUnit == ANGLE_RADIAN ? degrees * fDeg2Rad : degrees; }

    // Trigonometry. With `useTables` the result comes from the lookup tables (fast, coarse).
    static Real Sin(const Radian& r, bool useTables = false) { return Sin(r.valueRadians(), useTables); }
    static Real Sin(Real r, bool useTables = false) { return useTables ? SinTable(r) : std::sin(r); }
    static Real Cos(const Radian& r, bool useTables = false) { return Cos(r.valueRadians(), useTables); }
    static Real Cos(Real r, bool useTables = false) { return useTables ? SinTable(r + HALF_PI) : std::cos(r); }
    static Real Tan(const Radian& r, bool useTables = false) { return Tan(r.valueRadians(), useTables); }
    static Real Tan(Real r, bool useTables = false) { return useTables ? TanTable(r) : std::tan(r); }

    /// π for x ≤ −1, 0 for x ≥ 1.
    static Radian ACos(Real x)
    {
        if (x > Real(-1)) {
            if (x < Real(1))
                return Radian(std::acos(x));
            return Radian(0);
        }
        return Radian(PI);
    }
    /// −π/2 for x ≤ −1, π/2 for x ≥ 1.
    static Radian ASin(Real x)
    {
        if (x > Real(-1)) {
            if (x < Real(1))
                return Radian(std::asin(x));
            return Radian(HALF_PI);
        }
        return Radian(-HALF_PI);
    }
    static Radian ATan(Real x) { return Radian(std::atan(x)); }
    static Radian ATan2(Real y, Real x) { return Radian(std::atan2(y, x)); }

    static Real Abs(Real x) { return std::fabs(x); }
    static Degree Abs(const Degree& d) { return Degree(std::fabs(d.valueDegrees())); }
    static Radian Abs(const Radian& r) { return Radian(std::fabs(r.valueRadians())); }
    /// −1, 0 or 1.
    static Real Sign(Real x) { return x > 0 ? Real(1) : (x < 0 ? Real(-1) : Real(0)); }
    static Radian Sign(const Radian& r) { return Radian(Sign(r.valueRadians())); }
    static Degree Sign(const Degree& d) { return Degree(Sign(d.valueDegrees())); }
    static Real Sqr(Real x) { return x * x; }
    static Real Sqrt(Real x) { return std::sqrt(x); }
    static Radian Sqrt(const Radian& r) { return Radian(std::sqrt(r.valueRadians())); }
    static Degree Sqrt(const Degree& d) { return Degree(std::sqrt(d.valueDegrees())); }
    static Real InvSqrt(Real x) { return Real(1) / std::sqrt(x); }
    static Real Exp(Real x) { return std::exp(x); }
    static Real Log(Real x) { return std::log(x); }
    static Real Log2(Real x) { return std::log(x) / LOG2; }
    static Real LogN(Real base, Real x) { return std::log(x) / std::log(base); }
    static Real Pow(Real base, Real exponent) { return std::pow(base, exponent); }
    static Real Floor(Real x) { return std::floor(x); }
    static Real Ceil(Real x) { return std::ceil(x); }
    static int IAbs(int x) { return x >= 0 ? x : -x; }
    static int ICeil(Real x) { return int(std::ceil(x)); }
    static int IFloor(Real x) { return int(std::floor(x)); }
    static int ISign(int x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
    static bool isNaN(Real x) { return std::isnan(x); }
    static float saturate(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
    static double saturate(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }
    template <typename T> static T Clamp(T val, T minval, T maxval)
    {
        return val < minval ? minval : (maxval < val ? maxval : val);
    }
    /// |b − a| ≤ tolerance.
    static bool RealEqual(Real a, Real b, Real tolerance = std::numeric_limits<Real>::epsilon())
    {
        return std::fabs(b - a) <= tolerance;
    }

    /// In [0, 1]: the provider's value when one is set, else the engine's own generator (thread-safe,
    /// the same sequence in every run).
    static Real UnitRandom();
    static Real RangeRandom(Real low, Real high) { return low + (high - low) * UnitRandom(); }
    /// In [−1, 1].
    static Real SymmetricRandom() { return Real(2) * UnitRandom() - Real(1); }
    /// Null restores the engine's generator. The provider stays the caller's.
    static void SetRandomValueProvider(RandomValueProvider* provider) { msRandomValueProvider = provider; }

    static Real gaussianDistribution(Real x, Real offset = 0, Real scale = 1);

    // Face normals: (b − a) × (c − a), normalised unless "WithoutNormalize"; the Vector4 forms add the
    // plane distance −(normal · a).
    static Vector3 calculateBasicFaceNormal(const Vector3& v1, const Vector3& v2, const Vector3& v3);
    static Vector3 calculateBasicFaceNormalWithoutNormalize(const Vector3& v1, const Vector3& v2, const Vector3& v3);
    static Vector4 calculateFaceNormal(const Vector3& v1, const Vector3& v2, const Vector3& v3);
    static Vector4 calculateFaceNormalWithoutNormalize(const Vector3& v1, const Vector3& v2, const Vector3& v3);
    /// The tangent of a triangle from its positions and texture coordinates, flipped to keep the frame
    /// right-handed with the face normal.
    static Vector3 calculateTangentSpaceVector(const Vector3& position1, const Vector3& position2,
        const Vector3& position3, Real u1, Real v1, Real u2, Real v2, Real u3, Real v3);

    /// The view transform of a camera at `position` with `orientation`; with a reflection matrix the result
    /// is view · reflection.
    static Affine3 makeViewMatrix(
        const Vector3& position, const Quaternion& orientation, const Affine3* reflectMatrix = nullptr);
    /// Mirrors points in `plane` (whose normal must be unit length).
    static Affine3 buildReflectionMatrix(const Plane& plane);

    /// The radius about the origin that encloses the box.
    static Real boundingRadiusFromAABB(const AxisAlignedBox& aabb);
    /// The radius about the box's centre that encloses it.
    static Real boundingRadiusFromAABBCentered(const AxisAlignedBox& aabb);

    /// The point must be inside or on the triangle's edges (within 0.001); the winding does not matter.
    static bool pointInTri2D(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c);
    static bool pointInTri3D(
        const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal);

    // Intersection tests. Distances are in multiples of the ray's direction.
    static RayTestResult intersects(const Ray& ray, const Plane& plane);
    /// With `discardInside` an origin inside the sphere hits at 0. A sphere wholly behind the origin, or a
    /// ray without direction, misses.
    static RayTestResult intersects(const Ray& ray, const Sphere& sphere, bool discardInside = true);
    /// A ray without direction hits no box.
    static RayTestResult intersects(const Ray& ray, const AxisAlignedBox& box);
    /// The entry and exit distances (clamped to start at 0); either pointer may be null.
    static bool intersects(const Ray& ray, const AxisAlignedBox& box, Real* d1, Real* d2);
    /// Both roots of the ray's crossing with the sphere, whichever side of the origin they are on.
    static bool intersects(const Ray& ray, const Sphere& sphere, Real* d1, Real* d2);
    static RayTestResult intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c,
        const Vector3& normal, bool positiveSide = true, bool negativeSide = true);
    static RayTestResult intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c,
        bool positiveSide = true, bool negativeSide = true);
    /// Against the convex volume bounded by the planes.
    static RayTestResult intersects(const Ray& ray, const std::vector<Plane>& planes, bool normalIsOutside);
    static RayTestResult intersects(const Ray& ray, const std::list<Plane>& planes, bool normalIsOutside);
    static bool intersects(const Sphere& sphere, const AxisAlignedBox& box);
    static bool intersects(const Sphere& sphere, const Plane& plane);
    static bool intersects(const Plane& plane, const AxisAlignedBox& box);

    // Table lookups, for callers that always want them.
    static Real SinTable(Real angle)
    {
        const Real k = msTrigTableFactor * angle;
        // A huge or non-finite angle (script or animation data) cannot be turned into an index.
        if (VESK_LIKELY(k >= 0 && k < kMaxTableArgument))
            return msSinTable[int(k) % msTrigTableSize];
        if (k < 0 && k > -kMaxTableArgument)
            return msSinTable[msTrigTableSize - (int(-k) % msTrigTableSize) - 1];
        return std::sin(angle);
    }
    static Real TanTable(Real angle)
    {
        const Real k = msTrigTableFactor * angle;
        if (VESK_LIKELY(k >= 0 && k < kMaxTableArgument))
            return msTanTable[int(k) % msTrigTableSize];
        if (k < 0 && k > -kMaxTableArgument)
            return msTanTable[msTrigTableSize - (int(-k) % msTrigTableSize) - 1];
        return std::tan(angle);
    }

    static int getTrigTableSize() { return msTrigTableSize; }

private:
    // The largest float below 2^31, so the conversion to int is defined.
    static constexpr Real kMaxTableArgument = 2147483520.0f;

    static void buildTrigTables(unsigned int size);
    friend struct MathTableBuilder;

    static int msTrigTableSize;
    static Real msTrigTableFactor;
    static Real* msSinTable;
    static Real* msTanTable;
    static AngleUnit msAngleUnit;
    static RandomValueProvider* msRandomValueProvider;
};

inline Radian::Radian(const Degree& d) : mRad(d.valueRadians())
{
}
inline Radian& Radian::operator=(const Degree& d)
{
    mRad = d.valueRadians();
    return *this;
}
inline Real Radian::valueDegrees() const
{
    return mRad * Math::fRad2Deg;
}
inline Real Radian::valueAngleUnits() const
{
    return Math::RadiansToAngleUnits(mRad);
}
inline Radian Radian::operator+(const Degree& d) const
{
    return Radian(mRad + d.valueRadians());
}
inline Radian& Radian::operator+=(const Degree& d)
{
    mRad += d.valueRadians();
    return *this;
}
inline Radian Radian::operator-(const Degree& d) const
{
    return Radian(mRad - d.valueRadians());
}
inline Radian& Radian::operator-=(const Degree& d)
{
    mRad -= d.valueRadians();
    return *this;
}

inline Degree::Degree(const Radian& r) : mDeg(r.valueDegrees())
{
}
inline Degree& Degree::operator=(const Radian& r)
{
    mDeg = r.valueDegrees();
    return *this;
}
inline Real Degree::valueRadians() const
{
    return mDeg * Math::fDeg2Rad;
}
inline Real Degree::valueAngleUnits() const
{
    return Math::DegreesToAngleUnits(mDeg);
}
inline Degree Degree::operator+(const Radian& r) const
{
    return Degree(mDeg + r.valueDegrees());
}
inline Degree& Degree::operator+=(const Radian& r)
{
    mDeg += r.valueDegrees();
    return *this;
}
inline Degree Degree::operator-(const Radian& r) const
{
    return Degree(mDeg - r.valueDegrees());
}
inline Degree& Degree::operator-=(const Radian& r)
{
    mDeg -= r.valueDegrees();
    return *this;
}

inline Angle::operator Radian() const
{
    return Radian(Math::AngleUnitsToRadians(mAngle));
}
inline Angle::operator Degree() const
{
    return Degree(Math::AngleUnitsToDegrees(mAngle));
}

inline Radian operator*(Real a, const Radian& b)
{
    return Radian(a * b.valueRadians());
}
inline Radian operator/(Real a, const Radian& b)
{
    return Radian(a / b.valueRadians());
}
inline Degree operator*(Real a, const Degree& b)
{
    return Degree(a * b.valueDegrees());
}
inline Degree operator/(Real a, const Degree& b)
{
    return Degree(a / b.valueDegrees());
}

/// "Radian(" + value + ")" and "Degree(" + value + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Radian& v);
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Degree& v);

} // namespace Vesk

#endif

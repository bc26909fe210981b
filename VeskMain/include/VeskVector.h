#ifndef VESK_VECTOR_H
#define VESK_VECTOR_H

// Vector2, Vector3 and Vector4: plain single-precision values. Vectors are columns, multiplied on the right
// of matrices.

#include "VeskMath.h"

namespace Vesk {

/// A 2D vector or point. The default constructor leaves the components undefined, like a float's;
/// `Vector2()` and `Vector2{}` are zero.
class VESK_EXPORT Vector2 {
public:
    Real x, y;

    Vector2() = default;
    constexpr Vector2(Real fx, Real fy) : x(fx), y(fy) { }
    explicit constexpr Vector2(Real scalar) : x(scalar), y(scalar) { }
    explicit Vector2(const Real r[2]) : x(r[0]), y(r[1]) { }

    Real operator[](size_t i) const { return (&x)[i]; }
    Real& operator[](size_t i) { return (&x)[i]; }
    Real* ptr() { return &x; }
    const Real* ptr() const { return &x; }

    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2& v) const { return x != v.x || y != v.y; }
    /// Every component strictly smaller: not an ordering, never a sort or map comparator.
    bool operator<(const Vector2& v) const { return x < v.x && y < v.y; }
    /// Every component strictly greater.
    bool operator>(const Vector2& v) const { return x > v.x && y > v.y; }

    Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator*(Real s) const { return Vector2(x * s, y * s); }
    Vector2 operator*(const Vector2& v) const { return Vector2(x * v.x, y * v.y); }
    Vector2 operator/(Real s) const
    {
        const Real inv = Real(1) / s;
        return Vector2(x * inv, y * inv);
    }
    Vector2 operator/(const Vector2& v) const { return Vector2(x / v.x, y / v.y); }
    const Vector2& operator+() const { return *this; }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2& operator+=(const Vector2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2& operator+=(Real s)
    {
        x += s;
        y += s;
        return *this;
    }
    Vector2& operator-=(const Vector2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2& operator-=(Real s)
    {
        x -= s;
        y -= s;
        return *this;
    }
    Vector2& operator*=(Real s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& operator*=(const Vector2& v)
    {
        x *= v.x;
        y *= v.y;
        return *this;
    }
    Vector2& operator/=(Real s)
    {
        const Real inv = Real(1) / s;
        x *= inv;
        y *= inv;
        return *this;
    }
    Vector2& operator/=(const Vector2& v)
    {
        x /= v.x;
        y /= v.y;
        return *this;
    }

    Real length() const { return std::sqrt(x * x + y * y); }
    Real squaredLength() const { return x * x + y * y; }
    Real distance(const Vector2& v) const { return (*this - v).length(); }
    Real squaredDistance(const Vector2& v) const { return (*this - v).squaredLength(); }
    Real dotProduct(const Vector2& v) const { return x * v.x + y * v.y; }
    Real absDotProduct(const Vector2& v) const { return std::fabs(x * v.x) + std::fabs(y * v.y); }
    /// The z component of the 3D cross product.
    Real crossProduct(const Vector2& v) const { return x * v.y - y * v.x; }
    /// Returns the previous length; a zero vector stays unchanged.
    Real normalise()
    {
        const Real len = length();
        if (len > Real(0)) {
            const Real inv = Real(1) / len;
            x *= inv;
            y *= inv;
        }
        return len;
    }
    Vector2 normalisedCopy() const
    {
        Vector2 r = *this;
        r.normalise();
        return r;
    }
    Vector2 midPoint(const Vector2& v) const { return Vector2((x + v.x) * Real(0.5), (y + v.y) * Real(0.5)); }
    void makeFloor(const Vector2& v)
    {
        if (v.x < x)
            x = v.x;
        if (v.y < y)
            y = v.y;
    }
    void makeCeil(const Vector2& v)
    {
        if (v.x > x)
            x = v.x;
        if (v.y > y)
            y = v.y;
    }
    /// Turned a quarter turn anticlockwise.
    Vector2 perpendicular() const { return Vector2(-y, x); }
    /// This vector turned by a random angle of at most `angle` either way.
    Vector2 randomDeviant(const Radian& angle) const;
    Vector2 reflect(const Vector2& normal) const { return *this - normal * (Real(2) * dotProduct(normal)); }
    bool isZeroLength() const { return squaredLength() < Real(1e-12); }
    bool isNaN() const { return std::isnan(x) || std::isnan(y); }
    bool positionEquals(const Vector2& v, Real tolerance = Real(1e-03)) const
    {
        return std::fabs(x - v.x) <= tolerance && std::fabs(y - v.y) <= tolerance;
    }
    /// The unsigned angle between the two directions, in [0, π].
    Radian angleBetween(const Vector2& other) const;
    /// The axis (±X or ±Y) closest to this direction.
    Vector2 primaryAxis() const;

    static const Vector2 ZERO;
    static const Vector2 UNIT_X;
    static const Vector2 UNIT_Y;
    static const Vector2 NEGATIVE_UNIT_X;
    static const Vector2 NEGATIVE_UNIT_Y;
    static const Vector2 UNIT_SCALE;
};

inline Vector2 operator*(Real s, const Vector2& v)
{
    return Vector2(s * v.x, s * v.y);
}
inline Vector2 operator/(Real s, const Vector2& v)
{
    return Vector2(s / v.x, s / v.y);
}

/// A 3D vector or point. The default constructor leaves the components undefined, like a float's;
/// `Vector3()` and `Vector3{}` are zero.
class VESK_EXPORT Vector3 {
public:
    Real x, y, z;

    Vector3() = default;
    constexpr Vector3(Real fx, Real fy, Real fz) : x(fx), y(fy), z(fz) { }
    explicit constexpr Vector3(Real scalar) : x(scalar), y(scalar), z(scalar) { }
    explicit Vector3(const Real r[3]) : x(r[0]), y(r[1]), z(r[2]) { }
    explicit Vector3(const int r[3]) : x(Real(r[0])), y(Real(r[1])), z(Real(r[2])) { }

    Real operator[](size_t i) const { return (&x)[i]; }
    Real& operator[](size_t i) { return (&x)[i]; }
    Real* ptr() { return &x; }
    const Real* ptr() const { return &x; }

    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return x != v.x || y != v.y || z != v.z; }
    /// Every component strictly smaller: not an ordering, never a sort or map comparator.
    bool operator<(const Vector3& v) const { return x < v.x && y < v.y && z < v.z; }
    /// Every component strictly greater.
    bool operator>(const Vector3& v) const { return x > v.x && y > v.y && z > v.z; }

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator*(Real s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator*(const Vector3& v) const { return Vector3(x * v.x, y * v.y, z * v.z); }
    Vector3 operator/(Real s) const
    {
        const Real inv = Real(1) / s;
        return Vector3(x * inv, y * inv, z * inv);
    }
    Vector3 operator/(const Vector3& v) const { return Vector3(x / v.x, y / v.y, z / v.z); }
    const Vector3& operator+() const { return *this; }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator+=(Real s)
    {
        x += s;
        y += s;
        z += s;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator-=(Real s)
    {
        x -= s;
        y -= s;
        z -= s;
        return *this;
    }
    Vector3& operator*=(Real s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator*=(const Vector3& v)
    {
        x *= v.x;
        y *= v.y;
        z *= v.z;
        return *this;
    }
    Vector3& operator/=(Real s)
    {
        const Real inv = Real(1) / s;
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }
    Vector3& operator/=(const Vector3& v)
    {
        x /= v.x;
        y /= v.y;
        z /= v.z;
        return *this;
    }

    Real length() const { return std::sqrt(x * x + y * y + z * z); }
    Real squaredLength() const { return x * x + y * y + z * z; }
    Real distance(const Vector3& v) const { return (*this - v).length(); }
    Real squaredDistance(const Vector3& v) const { return (*this - v).squaredLength(); }
    Real dotProduct(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    /// The sum of the absolute products of the components.
    Real absDotProduct(const Vector3& v) const { return std::fabs(x * v.x) + std::fabs(y * v.y) + std::fabs(z * v.z); }
    Vector3 crossProduct(const Vector3& v) const
    {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    /// Returns the previous length; a zero vector stays unchanged.
    Real normalise()
    {
        const Real len = length();
        if (len > Real(0)) {
            const Real inv = Real(1) / len;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        return len;
    }
    Vector3 normalisedCopy() const
    {
        Vector3 r = *this;
        r.normalise();
        return r;
    }
    Vector3 midPoint(const Vector3& v) const
    {
        return Vector3((x + v.x) * Real(0.5), (y + v.y) * Real(0.5), (z + v.z) * Real(0.5));
    }
    /// Componentwise minimum.
    void makeFloor(const Vector3& v)
    {
        if (v.x < x)
            x = v.x;
        if (v.y < y)
            y = v.y;
        if (v.z < z)
            z = v.z;
    }
    /// Componentwise maximum.
    void makeCeil(const Vector3& v)
    {
        if (v.x > x)
            x = v.x;
        if (v.y > y)
            y = v.y;
        if (v.z > z)
            z = v.z;
    }
    /// A unit vector at right angles to this one: (−y, x, 0) when |x| > |z|, else (0, −z, y).
    Vector3 perpendicular() const
    {
        Vector3 p = std::fabs(x) > std::fabs(z) ? Vector3(-y, x, 0) : Vector3(0, -z, y);
        p.normalise();
        return p;
    }
    /// This vector turned by `angle` about a random axis at right angles to it; `up` (or, when it is
    /// zero, perpendicular()) is the axis before its random turn about this vector.
    Vector3 randomDeviant(const Radian& angle, const Vector3& up = Vector3(0, 0, 0)) const;
    /// The unsigned angle between the two directions, in [0, π].
    Radian angleBetween(const Vector3& dest) const
    {
        Real lenProduct = length() * dest.length();
        if (lenProduct < Real(1e-6))
            lenProduct = Real(1e-6);
        Real f = dotProduct(dest) / lenProduct;
        f = f < Real(-1) ? Real(-1) : (f > Real(1) ? Real(1) : f);
        return Math::ACos(f);
    }
    /// The shortest-arc rotation taking this direction onto `dest`. For opposite directions it is a half
    /// turn about `fallbackAxis`, or about an axis at right angles to this vector when that is zero.
    Quaternion getRotationTo(const Vector3& dest, const Vector3& fallbackAxis = Vector3(0, 0, 0)) const;
    /// Squared length below 1e-12.
    bool isZeroLength() const { return squaredLength() < Real(1e-12); }
    /// v − 2(v · n)n.
    Vector3 reflect(const Vector3& normal) const { return *this - normal * (Real(2) * dotProduct(normal)); }
    /// Every component within the tolerance.
    bool positionEquals(const Vector3& v, Real tolerance = Real(1e-03)) const
    {
        return std::fabs(x - v.x) <= tolerance && std::fabs(y - v.y) <= tolerance && std::fabs(z - v.z) <= tolerance;
    }
    /// A tolerance relative to the vectors' lengths: squared distance ≤ (|a|² + |b|²) × tolerance.
    bool positionCloses(const Vector3& v, Real tolerance = Real(1e-03)) const
    {
        return squaredDistance(v) <= (squaredLength() + v.squaredLength()) * tolerance;
    }
    bool directionEquals(const Vector3& v, const Radian& tolerance) const
    {
        return std::fabs(angleBetween(v).valueRadians()) <= tolerance.valueRadians();
    }
    bool isNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(z); }
    /// The signed unit axis closest to this direction (ties go to x, then y).
    Vector3 primaryAxis() const
    {
        const Real ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
        if (ax >= ay && ax >= az)
            return x >= 0 ? Vector3(1, 0, 0) : Vector3(-1, 0, 0);
        if (ay >= az)
            return y >= 0 ? Vector3(0, 1, 0) : Vector3(0, -1, 0);
        return z >= 0 ? Vector3(0, 0, 1) : Vector3(0, 0, -1);
    }
    Vector3 absCopy() const { return Vector3(std::fabs(x), std::fabs(y), std::fabs(z)); }

    static const Vector3 ZERO;
    static const Vector3 UNIT_X;
    static const Vector3 UNIT_Y;
    static const Vector3 UNIT_Z;
    static const Vector3 NEGATIVE_UNIT_X;
    static const Vector3 NEGATIVE_UNIT_Y;
    static const Vector3 NEGATIVE_UNIT_Z;
    static const Vector3 UNIT_SCALE;
};

inline Vector3 operator*(Real s, const Vector3& v)
{
    return Vector3(s * v.x, s * v.y, s * v.z);
}
inline Vector3 operator/(Real s, const Vector3& v)
{
    return Vector3(s / v.x, s / v.y, s / v.z);
}

/// A homogeneous 4D vector. The default constructor leaves the components undefined.
class VESK_EXPORT Vector4 {
public:
    Real x, y, z, w;

    Vector4() = default;
    constexpr Vector4(Real fx, Real fy, Real fz, Real fw) : x(fx), y(fy), z(fz), w(fw) { }
    explicit constexpr Vector4(Real scalar) : x(scalar), y(scalar), z(scalar), w(scalar) { }
    explicit Vector4(const Real r[4]) : x(r[0]), y(r[1]), z(r[2]), w(r[3]) { }
    /// A point: w = 1 unless given.
    explicit constexpr Vector4(const Vector3& v, Real fw = 1) : x(v.x), y(v.y), z(v.z), w(fw) { }

    Real operator[](size_t i) const { return (&x)[i]; }
    Real& operator[](size_t i) { return (&x)[i]; }
    Real* ptr() { return &x; }
    const Real* ptr() const { return &x; }
    Vector3 xyz() const { return Vector3(x, y, z); }

    bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4& v) const { return !(*this == v); }

    Vector4 operator+(const Vector4& v) const { return Vector4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vector4 operator-(const Vector4& v) const { return Vector4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vector4 operator*(Real s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4 operator*(const Vector4& v) const { return Vector4(x * v.x, y * v.y, z * v.z, w * v.w); }
    Vector4 operator/(Real s) const
    {
        const Real inv = Real(1) / s;
        return Vector4(x * inv, y * inv, z * inv, w * inv);
    }
    Vector4 operator/(const Vector4& v) const { return Vector4(x / v.x, y / v.y, z / v.z, w / v.w); }
    const Vector4& operator+() const { return *this; }
    Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    Vector4& operator+=(const Vector4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    Vector4& operator-=(const Vector4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    Vector4& operator*=(Real s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Vector4& operator*=(const Vector4& v)
    {
        x *= v.x;
        y *= v.y;
        z *= v.z;
        w *= v.w;
        return *this;
    }
    Vector4& operator/=(Real s)
    {
        const Real inv = Real(1) / s;
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
        return *this;
    }

    Real dotProduct(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    bool isNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(z) || std::isnan(w); }

    static const Vector4 ZERO;
};

inline Vector4 operator*(Real s, const Vector4& v)
{
    return Vector4(s * v.x, s * v.y, s * v.z, s * v.w);
}

/// "Vector2(x, y)", "Vector3(x, y, z)" and "Vector4(x, y, z, w)", in the stream's number format.
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Vector2& v);
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Vector3& v);
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Vector4& v);

} // namespace Vesk

#endif

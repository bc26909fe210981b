#ifndef VESK_QUATERNION_H
#define VESK_QUATERNION_H

#include "VeskMatrix3.h"

namespace Vesk {

namespace MathDetail {
/// acos over [−1, 1] to within about 4e-7 radians (two float steps), several times faster than the library function: the
/// classical approximation √(1 − |x|) · P(|x|) with a degree-7 polynomial (error 2e-8 before rounding),
/// reflected for negative x.
inline float acosPolynomial(float x)
{
    const float ax = std::fabs(x);
    float p = -0.0012624911f;
    p = p * ax + 0.0066700901f;
    p = p * ax - 0.0170881256f;
    p = p * ax + 0.0308918810f;
    p = p * ax - 0.0501743046f;
    p = p * ax + 0.0889789874f;
    p = p * ax - 0.2145988016f;
    p = p * ax + 1.5707963050f;
    const float r = std::sqrt(1.0f - ax) * p;
    return x < 0 ? Math::PI - r : r;
}
} // namespace MathDetail

/// A rotation as a quaternion (w, x, y, z), following the right-hand rule.
class VESK_EXPORT Quaternion {
public:
    Real w, x, y, z;

    /// The identity rotation.
    constexpr Quaternion() : w(1), x(0), y(0), z(0) { }
    constexpr Quaternion(Real fw, Real fx, Real fy, Real fz) : w(fw), x(fx), y(fy), z(fz) { }
    explicit Quaternion(const Matrix3& rot) { FromRotationMatrix(rot); }
    /// `axis` must be unit length.
    Quaternion(const Radian& angle, const Vector3& axis) { FromAngleAxis(angle, axis); }
    /// From the three axes of an orthonormal frame (the columns of its rotation matrix).
    Quaternion(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis) { FromAxes(xAxis, yAxis, zAxis); }
    explicit Quaternion(const Vector3* axes) { FromAxes(axes); }
    /// From w, x, y, z in that order.
    explicit Quaternion(const Real* values) : w(values[0]), x(values[1]), y(values[2]), z(values[3]) { }

    void swap(Quaternion& o)
    {
        Quaternion t = *this;
        *this = o;
        o = t;
    }

    Real operator[](size_t i) const { return (&w)[i]; }
    Real& operator[](size_t i) { return (&w)[i]; }
    Real* ptr() { return &w; }
    const Real* ptr() const { return &w; }

    void FromRotationMatrix(const Matrix3& rot);
    void ToRotationMatrix(Matrix3& rot) const
    {
        const Real tx = x + x, ty = y + y, tz = z + z;
        const Real twx = tx * w, twy = ty * w, twz = tz * w;
        const Real txx = tx * x, txy = ty * x, txz = tz * x;
        const Real tyy = ty * y, tyz = tz * y, tzz = tz * z;
        rot[0][0] = Real(1) - (tyy + tzz);
        rot[0][1] = txy - twz;
        rot[0][2] = txz + twy;
        rot[1][0] = txy + twz;
        rot[1][1] = Real(1) - (txx + tzz);
        rot[1][2] = tyz - twx;
        rot[2][0] = txz - twy;
        rot[2][1] = tyz + twx;
        rot[2][2] = Real(1) - (txx + tyy);
    }
    /// w = cos(angle/2), (x, y, z) = axis × sin(angle/2); `axis` must be unit length.
    void FromAngleAxis(const Radian& angle, const Vector3& axis)
    {
        const Real half = Real(0.5) * angle.valueRadians();
        const Real s = std::sin(half);
        w = std::cos(half);
        x = s * axis.x;
        y = s * axis.y;
        z = s * axis.z;
    }
    /// The angle in [0, 2π]; no rotation gives angle 0 about the X axis.
    void ToAngleAxis(Radian& angle, Vector3& axis) const;
    void ToAngleAxis(Degree& angle, Vector3& axis) const
    {
        Radian r;
        ToAngleAxis(r, axis);
        angle = r;
    }
    void FromAxes(const Vector3* axes);
    void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);
    void ToAxes(Vector3* axes) const;
    void ToAxes(Vector3& xAxis, Vector3& yAxis, Vector3& zAxis) const;
    /// The rotated X axis (the first column of the rotation matrix).
    Vector3 xAxis() const
    {
        const Real ty = y + y, tz = z + z;
        return Vector3(Real(1) - (ty * y + tz * z), ty * x + tz * w, tz * x - ty * w);
    }
    Vector3 yAxis() const
    {
        const Real tx = x + x, ty = y + y, tz = z + z;
        return Vector3(ty * x - tz * w, Real(1) - (tx * x + tz * z), tz * y + tx * w);
    }
    Vector3 zAxis() const
    {
        const Real tx = x + x, ty = y + y, tz = z + z;
        return Vector3(tz * x + ty * w, tz * y - tx * w, Real(1) - (tx * x + ty * y));
    }

    Quaternion operator+(const Quaternion& q) const { return Quaternion(w + q.w, x + q.x, y + q.y, z + q.z); }
    Quaternion operator-(const Quaternion& q) const { return Quaternion(w - q.w, x - q.x, y - q.y, z - q.z); }
    /// The Hamilton product: (p · q) rotates by q first, then by p.
    Quaternion operator*(const Quaternion& q) const
    {
        return Quaternion(w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y + y * q.w + z * q.x - x * q.z, w * q.z + z * q.w + x * q.y - y * q.x);
    }
    Quaternion operator*(Real s) const { return Quaternion(s * w, s * x, s * y, s * z); }
    Quaternion operator-() const { return Quaternion(-w, -x, -y, -z); }
    Quaternion& operator+=(const Quaternion& q)
    {
        w += q.w;
        x += q.x;
        y += q.y;
        z += q.z;
        return *this;
    }
    Quaternion& operator-=(const Quaternion& q)
    {
        w -= q.w;
        x -= q.x;
        y -= q.y;
        z -= q.z;
        return *this;
    }
    Quaternion& operator*=(Real s)
    {
        w *= s;
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Quaternion& operator*=(const Quaternion& q)
    {
        *this = *this * q;
        return *this;
    }
    bool operator==(const Quaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
    bool operator!=(const Quaternion& q) const { return !(*this == q); }

    /// Rotates `v`: with u = (x, y, z), v + 2w(u × v) + 2 u × (u × v).
    Vector3 operator*(const Vector3& v) const
    {
#if VESK_MATH_SSE2
        return rotateSse(v);
#else
        return rotateScalar(v);
#endif
    }
    /// The portable form of the rotation, kept for checking the SIMD one.
    Vector3 rotateScalar(const Vector3& v) const
    {
        const Real uvx = y * v.z - z * v.y, uvy = z * v.x - x * v.z, uvz = x * v.y - y * v.x;
        const Real uuvx = y * uvz - z * uvy, uuvy = z * uvx - x * uvz, uuvz = x * uvy - y * uvx;
        return Vector3(
            v.x + Real(2) * (uvx * w + uuvx), v.y + Real(2) * (uvy * w + uuvy), v.z + Real(2) * (uvz * w + uuvz));
    }
#if VESK_MATH_SSE2
    Vector3 rotateSse(const Vector3& v) const
    {
        // Cross products as a · b.yzx − a.yzx · b, which come out in (z, x, y) order; lane 3 stays 0.
        const __m128 q = _mm_loadu_ps(&w);
        const __m128 u = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 2, 1));
        const __m128 vv =
            _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)), _mm_load_ss(&v.z));
        const __m128 uYzx = _mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 uvZxy =
            _mm_sub_ps(_mm_mul_ps(u, _mm_shuffle_ps(vv, vv, _MM_SHUFFLE(3, 0, 2, 1))), _mm_mul_ps(uYzx, vv));
        const __m128 uv = _mm_shuffle_ps(uvZxy, uvZxy, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 uuvZxy =
            _mm_sub_ps(_mm_mul_ps(u, _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 0, 2, 1))), _mm_mul_ps(uYzx, uv));
        const __m128 uuv = _mm_shuffle_ps(uuvZxy, uuvZxy, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 t = _mm_add_ps(_mm_mul_ps(uv, _mm_shuffle_ps(q, q, 0x00)), uuv);
        const __m128 r = _mm_add_ps(vv, _mm_add_ps(t, t));
        return Vector3(_mm_cvtss_f32(r), _mm_cvtss_f32(_mm_shuffle_ps(r, r, 0x55)), _mm_cvtss_f32(_mm_movehl_ps(r, r)));
    }
#endif

    Real Dot(const Quaternion& q) const
    {
        return w * q.w + x * q.x + y * q.y + z * q.z;
    }
    /// The sum of the squares.
    Real Norm() const
    {
        return w * w + x * x + y * y + z * z;
    }
    /// Returns the previous norm; a zero quaternion stays unchanged.
    Real normalise()
    {
        const Real len = Norm();
        if (len > Real(0)) {
            const Real factor = Real(1) / std::sqrt(len);
            *this = *this * factor;
        }
        return len;
    }
    /// The conjugate divided by the norm; ZERO for a zero quaternion.
    Quaternion Inverse() const
    {
        const Real norm = Norm();
        if (norm > Real(0)) {
            const Real inv = Real(1) / norm;
            return Quaternion(w * inv, -x * inv, -y * inv, -z * inv);
        }
        return Quaternion(0, 0, 0, 0);
    }
    /// The conjugate: the inverse of a unit quaternion.
    Quaternion UnitInverse() const
    {
        return Quaternion(w, -x, -y, -z);
    }
    /// For (0, θu): (cos θ, u sin θ).
    Quaternion Exp() const;
    /// For a unit (cos θ, u sin θ): (0, θu).
    Quaternion Log() const;

    /// The rotation about the local Z axis; `reprojectAxis` reads it from the rotated axes, which is exact
    /// for rotations about several axes.
    Radian getRoll(bool reprojectAxis = true) const;
    Radian getPitch(bool reprojectAxis = true) const;
    Radian getYaw(bool reprojectAxis = true) const;

    /// The two rotations differ by at most `tolerance`.
    bool equals(const Quaternion& rhs, const Radian& tolerance) const
    {
        const Real d = Dot(rhs);
        const Radian angle = Math::ACos(Real(2) * d * d - Real(1));
        return std::fabs(angle.valueRadians()) <= tolerance.valueRadians();
    }
    /// 1 − (p · q)² < tolerance: the same orientation, whatever the signs.
    bool orientationEquals(const Quaternion& other, Real tolerance = Real(1e-3)) const
    {
        const Real d = Dot(other);
        return Real(1) - d * d < tolerance;
    }
    bool isNaN() const
    {
        return std::isnan(w) || std::isnan(x) || std::isnan(y) || std::isnan(z);
    }

    /// Spherical interpolation from p (t = 0) to q (t = 1); close quaternions are blended linearly and
    /// normalised.
    static Quaternion Slerp(Real t, const Quaternion& p, const Quaternion& q, bool shortestPath = false)
    {
        Real c = p.Dot(q);
        Quaternion target = q;
        if (c < Real(0) && shortestPath) {
            c = -c;
            target = -q;
        }
        if (std::fabs(c) < Real(1) - msEpsilon) {
            // θ = atan2(s, c) with s = √(1 − c²) = sin θ, which is acos c: away from c = ±1 the cheaper
            // form is as precise. sin((1 − t)θ) = s cos tθ − c sin tθ shares one sine and cosine.
            const Real s = std::sqrt(Real(1) - c * c);
            const Real angle = MathDetail::acosPolynomial(c);
            const Real sinT = std::sin(t * angle);
            const Real cosT = std::cos(t * angle);
            const Real coeff1 = sinT / s;
            const Real coeff0 = cosT - c * coeff1;
            return p * coeff0 + target * coeff1;
        }
        // Nearly the same (or opposite) rotations: a normalised linear blend avoids dividing by sin θ ≈ 0.
        // For exactly opposite ones without the shortest path, t = 0.5 gives the zero quaternion, which
        // stays zero.
        Quaternion result = p * (Real(1) - t) + target * t;
        result.normalise();
        return result;
    }
    /// Slerp that adds `extraSpins` whole turns on the way.
    static Quaternion SlerpExtraSpins(Real t, const Quaternion& p, const Quaternion& q, int extraSpins);
    /// The Squad control points of the segment q1 → q2 of the key sequence q0, q1, q2, q3 (unit
    /// quaternions, neighbours in the same hemisphere): Squad(t, q1, a, b, q2) then joins the neighbouring
    /// segments smoothly.
    static void Intermediate(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, const Quaternion& q3,
        Quaternion& a, Quaternion& b);
    /// Spherical cubic from p to q with control points a and b.
    static Quaternion Squad(Real t, const Quaternion& p, const Quaternion& a, const Quaternion& b, const Quaternion& q,
        bool shortestPath = false);
    /// Normalised linear blend: cheaper than Slerp, without constant angular speed.
    static Quaternion nlerp(Real t, const Quaternion& p, const Quaternion& q, bool shortestPath = false)
    {
#if VESK_MATH_SSE2
        return nlerpSse(t, p, q, shortestPath);
#else
        return nlerpScalar(t, p, q, shortestPath);
#endif
    }
    /// The portable form of nlerp, kept for checking the SIMD one.
    static Quaternion nlerpScalar(Real t, const Quaternion& p, const Quaternion& q, bool shortestPath)
    {
        Quaternion target = q;
        if (shortestPath && p.Dot(q) < 0)
            target = -q;
        Quaternion result = p + (target - p) * t;
        result.normalise();
        return result;
    }
#if VESK_MATH_SSE2
    static Quaternion nlerpSse(Real t, const Quaternion& p, const Quaternion& q, bool shortestPath)
    {
        const __m128 pv = _mm_loadu_ps(&p.w);
        __m128 qv = _mm_loadu_ps(&q.w);
        if (shortestPath && p.Dot(q) < 0)
            qv = _mm_sub_ps(_mm_setzero_ps(), qv);
        __m128 r = _mm_add_ps(pv, _mm_mul_ps(_mm_sub_ps(qv, pv), _mm_set1_ps(t)));
        __m128 sq = _mm_mul_ps(r, r);
        sq = _mm_add_ps(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 0, 3, 2)));
        sq = _mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 0x55));
        // A zero blend stays zero, as in normalise.
        if (_mm_cvtss_f32(sq) > Real(0))
            r = _mm_div_ps(r, _mm_shuffle_ps(_mm_sqrt_ss(sq), _mm_sqrt_ss(sq), 0x00));
        Quaternion result;
        _mm_storeu_ps(&result.w, r);
        return result;
    }
#endif

    static constexpr Real msEpsilon = Real(1e-03);
    static const Quaternion ZERO;
    static const Quaternion IDENTITY;
};

inline Quaternion operator*(Real s, const Quaternion& q)
{
    return q * s;
}

/// "Quaternion(" + w + ", " + x + ", " + y + ", " + z + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Quaternion& q);

} // namespace Vesk

#endif

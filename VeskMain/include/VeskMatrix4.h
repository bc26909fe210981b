#ifndef VESK_MATRIX4_H
#define VESK_MATRIX4_H

// 4 × 4 transforms. Storage is row by row (`m[row][column]`), vectors are columns multiplied on the right
// (M · p), so A · B applies B first and the translation sits in the last column.
//
// Affine3 derives from Matrix4 so that every Affine3 is usable as a `const Matrix4&` without a copy; its
// own operations skip the work the constant last row (0, 0, 0, 1) makes unnecessary. Writing elements of
// the last row of an Affine3 through operator[] breaks that promise: do not.

#include "VeskQuaternion.h"

namespace Vesk {

/// The storage and operations shared by Matrix4 and Affine3.
class VESK_EXPORT TransformBase {
public:
    /// Row `row`, so that `mat[r][c]` is an element.
    Real* operator[](size_t row) { return m[row]; }
    const Real* operator[](size_t row) const { return m[row]; }
    Real* ptr() { return &m[0][0]; }
    const Real* ptr() const { return &m[0][0]; }

    bool operator==(const TransformBase& o) const
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (m[r][c] != o.m[r][c])
                    return false;
        return true;
    }
    bool operator!=(const TransformBase& o) const { return !(*this == o); }

    void setTrans(const Vector3& v)
    {
        m[0][3] = v.x;
        m[1][3] = v.y;
        m[2][3] = v.z;
    }
    Vector3 getTrans() const { return Vector3(m[0][3], m[1][3], m[2][3]); }
    /// Becomes a pure translation.
    void makeTrans(const Vector3& v) { makeTrans(v.x, v.y, v.z); }
    void makeTrans(Real tx, Real ty, Real tz)
    {
        setRows(1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz);
        setLastRowAffine();
    }
    /// Sets the three diagonal elements of the 3 × 3 block.
    void setScale(const Vector3& v)
    {
        m[0][0] = v.x;
        m[1][1] = v.y;
        m[2][2] = v.z;
    }
    /// Replaces the 3 × 3 block.
    void set3x3Matrix(const Matrix3& mat3)
    {
        setRows(mat3.m[0][0], mat3.m[0][1], mat3.m[0][2], m[0][3], mat3.m[1][0], mat3.m[1][1], mat3.m[1][2], m[1][3],
            mat3.m[2][0], mat3.m[2][1], mat3.m[2][2], m[2][3]);
    }
    void extract3x3Matrix(Matrix3& mat3) const { mat3 = linear(); }
    /// The 3 × 3 block: rotation and scale.
    Matrix3 linear() const
    {
        return Matrix3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    }
    /// The rotation of a 3 × 3 block without scale.
    Quaternion extractQuaternion() const { return Quaternion(linear()); }
    bool hasScale() const { return linear().hasScale(); }
    bool hasNegativeScale() const { return linear().hasNegativeScale(); }

    /// T · R · S: column c of the rotation is multiplied by scale[c], the position is the last column and
    /// the last row is (0, 0, 0, 1).
    void makeTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation)
    {
        Matrix3 rot;
        orientation.ToRotationMatrix(rot);
        setRows(scale.x * rot[0][0], scale.y * rot[0][1], scale.z * rot[0][2], position.x, scale.x * rot[1][0],
            scale.y * rot[1][1], scale.z * rot[1][2], position.y, scale.x * rot[2][0], scale.y * rot[2][1],
            scale.z * rot[2][2], position.z);
        setLastRowAffine();
    }
    /// S⁻¹ · R⁻¹ · T⁻¹, the inverse of makeTransform with the same arguments.
    void makeInverseTransform(const Vector3& position, const Vector3& scale, const Quaternion& orientation)
    {
        const Quaternion invRot = orientation.Inverse();
        const Vector3 invScale(Real(1) / scale.x, Real(1) / scale.y, Real(1) / scale.z);
        const Vector3 invTrans = (invRot * -position) * invScale;
        Matrix3 rot;
        invRot.ToRotationMatrix(rot);
        setRows(invScale.x * rot[0][0], invScale.x * rot[0][1], invScale.x * rot[0][2], invTrans.x,
            invScale.y * rot[1][0], invScale.y * rot[1][1], invScale.y * rot[1][2], invTrans.y, invScale.z * rot[2][0],
            invScale.z * rot[2][1], invScale.z * rot[2][2], invTrans.z);
        setLastRowAffine();
    }

protected:
    TransformBase() = default;
    constexpr TransformBase(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12, Real m13, Real m20,
        Real m21, Real m22, Real m23, Real m30, Real m31, Real m32, Real m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }

    void setRows(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12, Real m13, Real m20, Real m21,
        Real m22, Real m23)
    {
        m[0][0] = m00;
        m[0][1] = m01;
        m[0][2] = m02;
        m[0][3] = m03;
        m[1][0] = m10;
        m[1][1] = m11;
        m[1][2] = m12;
        m[1][3] = m13;
        m[2][0] = m20;
        m[2][1] = m21;
        m[2][2] = m22;
        m[2][3] = m23;
    }
    void setLastRowAffine()
    {
        m[3][0] = 0;
        m[3][1] = 0;
        m[3][2] = 0;
        m[3][3] = 1;
    }

    alignas(16) Real m[4][4];
};

/// A general 4 × 4 transform, projections included.
class VESK_EXPORT Matrix4 : public TransformBase {
public:
    /// Leaves the elements undefined; `Matrix4()` and `Matrix4{}` are zero.
    Matrix4() = default;
    constexpr Matrix4(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12, Real m13, Real m20,
        Real m21, Real m22, Real m23, Real m30, Real m31, Real m32, Real m33)
        : TransformBase(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33)
    {
    }
    /// The 3 × 3 block, no translation, last row (0, 0, 0, 1).
    explicit Matrix4(const Matrix3& mat3)
    {
        set3x3Matrix(mat3);
        m[0][3] = m[1][3] = m[2][3] = 0;
        setLastRowAffine();
    }
    explicit Matrix4(const Quaternion& rot)
    {
        Matrix3 mat3;
        rot.ToRotationMatrix(mat3);
        *this = Matrix4(mat3);
    }

    inline Matrix4 concatenate(const Matrix4& m2) const;
    Matrix4 transpose() const
    {
        return Matrix4(m[0][0], m[1][0], m[2][0], m[3][0], m[0][1], m[1][1], m[2][1], m[3][1], m[0][2], m[1][2],
            m[2][2], m[3][2], m[0][3], m[1][3], m[2][3], m[3][3]);
    }
    /// The transposed matrix of cofactors: determinant × inverse.
    Matrix4 adjoint() const;
    Real determinant() const;
    /// A singular matrix gives infinities or NaNs.
    Matrix4 inverse() const;
    /// The last row is (0, 0, 0, 1).
    bool isAffine() const { return m[3][0] == 0 && m[3][1] == 0 && m[3][2] == 0 && m[3][3] == 1; }

    Matrix4 operator+(const Matrix4& o) const
    {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] = m[i][j] + o.m[i][j];
        return r;
    }
    Matrix4 operator-(const Matrix4& o) const
    {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] = m[i][j] - o.m[i][j];
        return r;
    }
    Matrix4 operator*(Real s) const
    {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] = m[i][j] * s;
        return r;
    }

    static const Matrix4 ZERO;
    static const Matrix4 IDENTITY;
    /// Maps clip-space x and y in [−1, 1] to image coordinates in [0, 1] with y pointing down.
    static const Matrix4 CLIPSPACE2DTOIMAGESPACE;
};

/// A transform whose last row is (0, 0, 0, 1): rotation, scale, shear and translation.
class VESK_EXPORT Affine3 : public Matrix4 {
public:
    /// The identity.
    constexpr Affine3() : Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) { }
    /// The first three rows.
    constexpr Affine3(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12, Real m13, Real m20,
        Real m21, Real m22, Real m23)
        : Matrix4(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, 0, 0, 0, 1)
    {
    }
    /// makeTransform(position, scale, orientation).
    Affine3(const Vector3& position, const Quaternion& orientation, const Vector3& scale = Vector3(1, 1, 1))
    {
        makeTransform(position, scale, orientation);
    }
    explicit Affine3(const Matrix3& linear, const Vector3& translation = Vector3(0, 0, 0))
    {
        set3x3Matrix(linear);
        setTrans(translation);
        setLastRowAffine();
    }
    /// Takes the first three rows of `mat`; its last row is dropped.
    explicit Affine3(const Matrix4& mat)
    {
        static_cast<Matrix4&>(*this) = mat;
        setLastRowAffine();
    }

    using TransformBase::getTrans;
    /// A pure translation.
    static Affine3 getTrans(const Vector3& v) { return Affine3(1, 0, 0, v.x, 0, 1, 0, v.y, 0, 0, 1, v.z); }
    static Affine3 getTrans(Real tx, Real ty, Real tz) { return Affine3(1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz); }
    /// A pure scale.
    static Affine3 getScale(const Vector3& v) { return Affine3(v.x, 0, 0, 0, 0, v.y, 0, 0, 0, 0, v.z, 0); }
    static Affine3 getScale(Real sx, Real sy, Real sz) { return Affine3(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0); }

    using Matrix4::concatenate;
    inline Affine3 concatenate(const Affine3& m2) const;
    /// The determinant of the 3 × 3 block, which is that of the whole matrix.
    Real determinant() const { return linear().Determinant(); }
    /// A singular block gives infinities or NaNs.
    inline Affine3 inverse() const;
    /// out[i] = this × in[i] for `count` points; `in` and `out` may be the same array.
    void transformPoints(const Vector3* in, Vector3* out, size_t count) const;
    /// Position, scale and orientation such that makeTransform(position, scale, orientation) rebuilds the
    /// matrix when it has no shear.
    void decomposition(Vector3& position, Vector3& scale, Quaternion& orientation) const;
    bool isAffine() const { return true; }

    static const Affine3 ZERO;
    static const Affine3 IDENTITY;
};

namespace MathDetail {
/// c = a · b for full 4 × 4 matrices, without SIMD. `c` must not be `a` or `b`.
inline void multiply4x4Scalar(const TransformBase& a, const TransformBase& b, TransformBase& c)
{
    for (int i = 0; i < 4; ++i) {
        const Real a0 = a[i][0], a1 = a[i][1], a2 = a[i][2], a3 = a[i][3];
        for (int j = 0; j < 4; ++j)
            c[i][j] = a0 * b[0][j] + a1 * b[1][j] + a2 * b[2][j] + a3 * b[3][j];
    }
}
/// The first three rows of c = a · b when both have the last row (0, 0, 0, 1), without SIMD.
inline void multiplyAffineScalar(const TransformBase& a, const TransformBase& b, TransformBase& c)
{
    for (int i = 0; i < 3; ++i) {
        const Real a0 = a[i][0], a1 = a[i][1], a2 = a[i][2];
        for (int j = 0; j < 3; ++j)
            c[i][j] = a0 * b[0][j] + a1 * b[1][j] + a2 * b[2][j];
        c[i][3] = a0 * b[0][3] + a1 * b[1][3] + a2 * b[2][3] + a[i][3];
    }
}

#if VESK_MATH_SSE2
// Row i of the product is the sum over k of a[i][k] times row k of b: four broadcasts per row and no
// horizontal adds. The rows are 16-byte aligned. Written out row by row: the loop would stay a loop.
inline __m128 combineRowsSse(__m128 row, __m128 b0, __m128 b1, __m128 b2, __m128 b3)
{
    const __m128 r01 =
        _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(row, row, 0x00), b0), _mm_mul_ps(_mm_shuffle_ps(row, row, 0x55), b1));
    const __m128 r23 =
        _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(row, row, 0xAA), b2), _mm_mul_ps(_mm_shuffle_ps(row, row, 0xFF), b3));
    return _mm_add_ps(r01, r23);
}
// Rows 0 to 2 of c = a · b, with b's rows given.
inline void multiplyUpperRowsSse(const TransformBase& a, __m128 b0, __m128 b1, __m128 b2, __m128 b3, TransformBase& c)
{
    const __m128 c0 = combineRowsSse(_mm_load_ps(a[0]), b0, b1, b2, b3);
    const __m128 c1 = combineRowsSse(_mm_load_ps(a[1]), b0, b1, b2, b3);
    const __m128 c2 = combineRowsSse(_mm_load_ps(a[2]), b0, b1, b2, b3);
    _mm_store_ps(c[0], c0);
    _mm_store_ps(c[1], c1);
    _mm_store_ps(c[2], c2);
}
inline void multiply4x4Sse(const TransformBase& a, const TransformBase& b, TransformBase& c)
{
    const __m128 b0 = _mm_load_ps(b[0]), b1 = _mm_load_ps(b[1]), b2 = _mm_load_ps(b[2]), b3 = _mm_load_ps(b[3]);
    const __m128 c3 = combineRowsSse(_mm_load_ps(a[3]), b0, b1, b2, b3);
    multiplyUpperRowsSse(a, b0, b1, b2, b3, c);
    _mm_store_ps(c[3], c3);
}
// With b's last row (0, 0, 0, 1) the fourth term is a[i][3] in the last lane; c's last row is left alone.
inline void multiplyAffineSse(const TransformBase& a, const TransformBase& b, TransformBase& c)
{
    multiplyUpperRowsSse(a, _mm_load_ps(b[0]), _mm_load_ps(b[1]), _mm_load_ps(b[2]),
        _mm_castsi128_ps(_mm_set_epi32(0x3F800000, 0, 0, 0)), c);
}
#endif
} // namespace MathDetail

inline Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
#if VESK_MATH_SSE2
    MathDetail::multiply4x4Sse(a, b, r);
#else
    MathDetail::multiply4x4Scalar(a, b, r);
#endif
    return r;
}

/// Stays affine; the last row is not computed.
inline Affine3 operator*(const Affine3& a, const Affine3& b)
{
    Affine3 r;
#if VESK_MATH_SSE2
    MathDetail::multiplyAffineSse(a, b, r);
#else
    MathDetail::multiplyAffineScalar(a, b, r);
#endif
    return r;
}

inline Matrix4 Matrix4::concatenate(const Matrix4& m2) const
{
    return *this * m2;
}
inline Affine3 Affine3::concatenate(const Affine3& m2) const
{
    return *this * m2;
}

/// M · (v, 1), divided by the resulting w.
inline Vector3 operator*(const Matrix4& mat, const Vector3& v)
{
    const Real invW = Real(1) / (mat[3][0] * v.x + mat[3][1] * v.y + mat[3][2] * v.z + mat[3][3]);
    return Vector3((mat[0][0] * v.x + mat[0][1] * v.y + mat[0][2] * v.z + mat[0][3]) * invW,
        (mat[1][0] * v.x + mat[1][1] * v.y + mat[1][2] * v.z + mat[1][3]) * invW,
        (mat[2][0] * v.x + mat[2][1] * v.y + mat[2][2] * v.z + mat[2][3]) * invW);
}

namespace MathDetail {
inline Vector3 transformAffineScalar(const Affine3& mat, const Vector3& v)
{
    return Vector3(mat[0][0] * v.x + mat[0][1] * v.y + mat[0][2] * v.z + mat[0][3],
        mat[1][0] * v.x + mat[1][1] * v.y + mat[1][2] * v.z + mat[1][3],
        mat[2][0] * v.x + mat[2][1] * v.y + mat[2][2] * v.z + mat[2][3]);
}
#if VESK_MATH_SSE2
/// Stores the first three lanes as x and y together, then z: the way a copied Vector3 is read back, so that
/// a read that follows soon takes the values from the stores still in flight. Left to itself, the compiler
/// writes two adjacent vectors as 16 bytes and 8, and a later read of the second one's x and y straddles
/// the two stores and waits until both have reached the cache.
inline void storeVector3Sse(Vector3& out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
    _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}

// Columns times broadcast components. The transposition depends only on the matrix, so in a loop over
// points it is done once, outside the loop.
/// The columns of the 3 × 3 block and the translation (lane 3 zero).
inline void affineColumnsSse(const Affine3& mat, __m128& c0, __m128& c1, __m128& c2, __m128& t)
{
    c0 = _mm_load_ps(mat[0]);
    c1 = _mm_load_ps(mat[1]);
    c2 = _mm_load_ps(mat[2]);
    t = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, t);
}
inline Vector3 transformAffineSse(const Affine3& mat, const Vector3& v)
{
    __m128 c0, c1, c2, c3;
    affineColumnsSse(mat, c0, c1, c2, c3);
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(v.x)), _mm_mul_ps(c1, _mm_set1_ps(v.y))),
        _mm_add_ps(_mm_mul_ps(c2, _mm_set1_ps(v.z)), c3));
    // Plain float stores: a vector store into the result could alias anything and cost reloads.
    return Vector3(_mm_cvtss_f32(r), _mm_cvtss_f32(_mm_shuffle_ps(r, r, 0x55)), _mm_cvtss_f32(_mm_movehl_ps(r, r)));
}
#endif
} // namespace MathDetail

namespace MathDetail {
inline Affine3 inverseAffineScalar(const Affine3& m)
{
    const Matrix3 lin = m.linear();
    const Matrix3 adj = lin.Adjugate();
    const Matrix3 r = adj * (Real(1) / lin.DeterminantFromAdjugate(adj));
    const Vector3 t = -(r * m.getTrans());
    return Affine3(r[0][0], r[0][1], r[0][2], t.x, r[1][0], r[1][1], r[1][2], t.y, r[2][0], r[2][1], r[2][2], t.z);
}
#if VESK_MATH_SSE2
inline __m128 crossSse(__m128 a, __m128 b)
{
    // (a.y b.z − a.z b.y, a.z b.x − a.x b.z, a.x b.y − a.y b.x, 0): lane 3 cancels exactly.
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYzx), _mm_mul_ps(aYzx, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
// The inverse of the 3 × 3 block has the columns r1 × r2, r2 × r0 and r0 × r1 over the determinant (r the
// rows); the translation is minus that block times the old one.
inline Affine3 inverseAffineSse(const Affine3& m)
{
    const __m128 r0 = _mm_load_ps(m[0]), r1 = _mm_load_ps(m[1]), r2 = _mm_load_ps(m[2]);
    __m128 c0 = crossSse(r1, r2), c1 = crossSse(r2, r0), c2 = crossSse(r0, r1);
    // r0 · c0 over the first three lanes, summed in the scalar order.
    const __m128 products = _mm_mul_ps(r0, c0);
    const __m128 det =
        _mm_add_ss(_mm_add_ss(products, _mm_shuffle_ps(products, products, 0x55)), _mm_movehl_ps(products, products));
    const __m128 invDet = _mm_div_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(det, det, 0x00));
    c0 = _mm_mul_ps(c0, invDet);
    c1 = _mm_mul_ps(c1, invDet);
    c2 = _mm_mul_ps(c2, invDet);
    const __m128 t = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(c0, _mm_shuffle_ps(r0, r0, 0xFF)), _mm_mul_ps(c1, _mm_shuffle_ps(r1, r1, 0xFF))),
        _mm_mul_ps(c2, _mm_shuffle_ps(r2, r2, 0xFF)));
    __m128 negT = _mm_sub_ps(_mm_setzero_ps(), t);
    _MM_TRANSPOSE4_PS(c0, c1, c2, negT);
    Affine3 inv;
    _mm_store_ps(inv[0], c0);
    _mm_store_ps(inv[1], c1);
    _mm_store_ps(inv[2], c2);
    return inv;
}
#endif
} // namespace MathDetail

inline Affine3 Affine3::inverse() const
{
#if VESK_MATH_SSE2
    return MathDetail::inverseAffineSse(*this);
#else
    return MathDetail::inverseAffineScalar(*this);
#endif
}

/// Rotation, scale and translation; the last row is not used.
inline Vector3 operator*(const Affine3& mat, const Vector3& v)
{
#if VESK_MATH_SSE2
    return MathDetail::transformAffineSse(mat, v);
#else
    return MathDetail::transformAffineScalar(mat, v);
#endif
}

inline Vector4 operator*(const Matrix4& mat, const Vector4& v)
{
    return Vector4(mat[0][0] * v.x + mat[0][1] * v.y + mat[0][2] * v.z + mat[0][3] * v.w,
        mat[1][0] * v.x + mat[1][1] * v.y + mat[1][2] * v.z + mat[1][3] * v.w,
        mat[2][0] * v.x + mat[2][1] * v.y + mat[2][2] * v.z + mat[2][3] * v.w,
        mat[3][0] * v.x + mat[3][1] * v.y + mat[3][2] * v.z + mat[3][3] * v.w);
}

/// The row vector times the matrix: vᵀ · M.
inline Vector4 operator*(const Vector4& v, const Matrix4& mat)
{
    return Vector4(v.x * mat[0][0] + v.y * mat[1][0] + v.z * mat[2][0] + v.w * mat[3][0],
        v.x * mat[0][1] + v.y * mat[1][1] + v.z * mat[2][1] + v.w * mat[3][1],
        v.x * mat[0][2] + v.y * mat[1][2] + v.z * mat[2][2] + v.w * mat[3][2],
        v.x * mat[0][3] + v.y * mat[1][3] + v.z * mat[2][3] + v.w * mat[3][3]);
}

/// "Matrix4(" + the sixteen elements row by row, separated by ", " + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Matrix4& mat);

} // namespace Vesk

#endif

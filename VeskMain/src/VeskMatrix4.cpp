/*
 * Implements the constants, inversion, decomposition, bulk point transform and text output of the
 * matrix types. The determinant, adjoint and inverse of a 4 × 4 matrix start from one
 * Matrix4Minors built from it, and inverse() shares that object between adjugate and determinant.
 * Elements are indexed [row][column], with the translation in column 3. transformPoints() takes
 * points in fours with SSE where that is compiled in, and one by one otherwise.
 */
#include "VeskMatrix4.h"

#include <ostream>

namespace Vesk {

const Matrix4 Matrix4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix4 Matrix4::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
// Maps x to 0.5x + 0.5 and y to -0.5y + 0.5: clip (-1, 1) becomes image (0, 0) and (1, -1) becomes
// (1, 1). The y factor is negative because image y runs downwards.
const Matrix4 Matrix4::CLIPSPACE2DTOIMAGESPACE(0.5, 0, 0, 0.5, 0, -0.5, 0, 0.5, 0, 0, 1, 0, 0, 0, 0, 1);
const Affine3 Affine3::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const Affine3 Affine3::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0);

namespace {
// The 2 × 2 minors of the upper and lower row pairs: every cofactor and the determinant are short sums of
// their products (Laplace expansion by complementary minors).
struct Matrix4Minors {
    // s covers rows 0 and 1, c rows 2 and 3, both over the column pairs 01, 02, 03, 12, 13, 23 in
    // that order. Pairs k and 5 - k are complementary, so determinant() multiplies s[k] by c[5 -
    // k]; adjugate4() relies on the same order.
    Real s[6];
    Real c[6];
    explicit Matrix4Minors(const Matrix4& a)
    {
        s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
        s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
        s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
        s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
        s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
        s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
        c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
        c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
        c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
        c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
        c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
        c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    }
    Real determinant() const
    {
        // For a diagonal matrix of 2, 3, 4, 5 only s[0] = 6 and c[5] = 20 are nonzero, which gives
        // 120.
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

// Element (i, j) is the cofactor of a[j][i], so the transposition is built in. Columns 0 and 1
// combine the remaining upper row with c, columns 2 and 3 the remaining lower row with s. k must
// have been built from a.
Matrix4 adjugate4(const Matrix4& a, const Matrix4Minors& k)
{
    const Real* s = k.s;
    const Real* c = k.c;
    return Matrix4(a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3], -a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3],
        a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3], -a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3],
        -a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1], a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1],
        -a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1], a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1],
        a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0], -a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0],
        a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0], -a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0],
        -a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0], a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0],
        -a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0], a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]);
}
} // namespace

Matrix4 Matrix4::adjoint() const
{
    return adjugate4(*this, Matrix4Minors(*this));
}

Real Matrix4::determinant() const
{
    return Matrix4Minors(*this).determinant();
}

Matrix4 Matrix4::inverse() const
{
    const Matrix4Minors minors(*this);
    // The determinant must not be zero, as its reciprocal scales the whole adjugate.
    return adjugate4(*this, minors) * (Real(1) / minors.determinant());
}

void Affine3::decomposition(Vector3& position, Vector3& scale, Quaternion& orientation) const
{
    Matrix3 q;
    Vector3 shear;
    // The shear is computed but not handed out, so the three results rebuild the matrix only if it
    // has none.
    linear().QDUDecomposition(q, scale, shear);
    orientation = Quaternion(q);
    position = getTrans();
}

void Affine3::transformPoints(const Vector3* in, Vector3* out, size_t count) const
{
    // Shared by both loops: with 10 points the SSE loop handles 0 to 7 and the scalar loop 8 and
    // 9.
    size_t i = 0;
#if VESK_MATH_SSE2
    // Four points (three vectors of packed x, y, z) at a time: deinterleave into x, y and z lanes,
    // transform with the matrix elements broadcast, interleave back.
    static_assert(sizeof(Vector3) == 12, "points are packed");
    const __m128 m00 = _mm_set1_ps(m[0][0]), m01 = _mm_set1_ps(m[0][1]), m02 = _mm_set1_ps(m[0][2]);
    const __m128 m10 = _mm_set1_ps(m[1][0]), m11 = _mm_set1_ps(m[1][1]), m12 = _mm_set1_ps(m[1][2]);
    const __m128 m20 = _mm_set1_ps(m[2][0]), m21 = _mm_set1_ps(m[2][1]), m22 = _mm_set1_ps(m[2][2]);
    const __m128 t0 = _mm_set1_ps(m[0][3]), t1 = _mm_set1_ps(m[1][3]), t2 = _mm_set1_ps(m[2][3]);
    // All twelve floats of a block are loaded before any is stored, so out may equal in here.
    for (; i + 4 <= count; i += 4) {
        const float* src = &in[i].x;
        const __m128 a = _mm_loadu_ps(src), b = _mm_loadu_ps(src + 4), c = _mm_loadu_ps(src + 8);
        // The loads hold x0 y0 z0 x1, y1 z1 x2 y2 and z2 x3 y3 z3; bc becomes x2 y2 z2 x3, which
        // lets one more shuffle gather x.
        const __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2));
        const __m128 x = _mm_shuffle_ps(a, bc, _MM_SHUFFLE(3, 0, 3, 0));
        const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
            _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
            _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 rx =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m00, x), _mm_mul_ps(m01, y)), _mm_mul_ps(m02, z)), t0);
        const __m128 ry =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m10, x), _mm_mul_ps(m11, y)), _mm_mul_ps(m12, z)), t1);
        const __m128 rz =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m20, x), _mm_mul_ps(m21, y)), _mm_mul_ps(m22, z)), t2);
        // Rebuilds the load layout: oa is x0 y0 z0 x1, ob y1 z1 x2 y2, oc z2 x3 y3 z3.
        const __m128 oa = _mm_shuffle_ps(
            _mm_unpacklo_ps(rx, ry), _mm_shuffle_ps(rz, rx, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 1, 0));
        const __m128 ob = _mm_shuffle_ps(_mm_shuffle_ps(ry, rz, _MM_SHUFFLE(1, 1, 1, 1)),
            _mm_shuffle_ps(rx, ry, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 oc = _mm_shuffle_ps(_mm_shuffle_ps(rz, rx, _MM_SHUFFLE(3, 3, 2, 2)),
            _mm_shuffle_ps(ry, rz, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        float* dst = &out[i].x;
        _mm_storeu_ps(dst, oa);
        _mm_storeu_ps(dst + 4, ob);
        _mm_storeu_ps(dst + 8, oc);
    }
#endif
    for (; i < count; ++i)
        out[i] = MathDetail::transformAffineScalar(*this, in[i]);
}

std::ostream& operator<<(std::ostream& o, const Matrix4& mat)
{
    o << "Matrix4(";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            o << (r || c ? ", " : "") << mat[r][c];
    return o << ")";
}

} // namespace Vesk

#include "VeskMatrix4.h"

#include <ostream>

namespace Vesk {

const Matrix4 Matrix4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix4 Matrix4::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
const Matrix4 Matrix4::CLIPSPACE2DTOIMAGESPACE(0.5, 0, 0, 0.5, 0, -0.5, 0, 0.5, 0, 0, 1, 0, 0, 0, 0, 1);
const Affine3 Affine3::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const Affine3 Affine3::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0);

namespace {
// The 2 × 2 minors of the upper and lower row pairs: every cofactor and the determinant are short sums of
// their products (Laplace expansion by complementary minors).
struct Matrix4Minors {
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
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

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
    return adjugate4(*this, minors) * (Real(1) / minors.determinant());
}

void Affine3::decomposition(Vector3& position, Vector3& scale, Quaternion& orientation) const
{
    Matrix3 q;
    Vector3 shear;
    linear().QDUDecomposition(q, scale, shear);
    orientation = Quaternion(q);
    position = getTrans();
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

/*
 * Inverts, decomposes and orthonormalises 3×3 matrices and converts them to and from axis-angle
 * and Euler form. Matrices act on column vectors. The decompositions copy the elements into double
 * arrays, turn columns until they are orthogonal or subtract their overlaps, fill in directions
 * that a singular input leaves open, and round back to Real at the end. The Euler readings share
 * one helper for the middle angle, and the Euler builders multiply three axis rotations.
 * SpectralNorm relies on the singular values coming out in decreasing order.
 */
#include "VeskMatrix3.h"

#include <algorithm>
#include <ostream>

namespace Vesk {

const Matrix3 Matrix3::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix3 Matrix3::IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);

namespace {
// The decompositions run in double precision on a private copy, so their factors are orthonormal to float
// precision even for badly conditioned inputs.
typedef double Matrix3dStorage[3][3];

// Matrix3dStorage is an array type, so a parameter of it is a pointer and this writes into the
// caller's array.
void identity3d(Matrix3dStorage v)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            v[r][c] = r == c ? 1.0 : 0.0;
}

double determinant3d(const Matrix3dStorage a)
{
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Turns columns p and q of `a` and `v` by the same plane rotation.
void rotateColumns3d(Matrix3dStorage a, Matrix3dStorage v, int p, int q, double c, double s)
{
    for (int i = 0; i < 3; ++i) {
        // Both old values are read before either is written, since each new column mixes the two.
        const double ap = a[i][p], aq = a[i][q];
        a[i][p] = c * ap - s * aq;
        a[i][q] = s * ap + c * aq;
        const double vp = v[i][p], vq = v[i][q];
        v[i][p] = c * vp - s * vq;
        v[i][q] = s * vp + c * vq;
    }
}

void swapColumns3d(Matrix3dStorage a, int p, int q)
{
    for (int i = 0; i < 3; ++i)
        std::swap(a[i][p], a[i][q]);
}

// Cyclic Jacobi on a symmetric matrix: `a` ends up diagonal (the eigenvalues) and the columns of `v` are
// the eigenvectors.
void jacobiEigenSymmetric3d(Matrix3dStorage a, Matrix3dStorage v)
{
    identity3d(v);
    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (unsigned int sweep = 0; sweep < Matrix3::msSvdMaxIterations; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        // These are sums of squares, so 1e-30 here means off-diagonal elements about 1e-15 of the
        // diagonal.
        if (off <= 1e-30 * diag || off == 0.0)
            return;
        for (const auto& pair : kPairs) {
            const int p = pair[0], q = pair[1];
            if (a[p][q] == 0.0)
                continue;
            const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
            // The smaller root of t² + 2 · theta · t - 1 = 0, the tangent of the turn that makes
            // a[p][q] zero. It is at most 1 in size, so a turn stays within 45 degrees. For
            // diagonal elements 2 and 2 with 1 beside them, theta is 0 and t is 1, which leaves 1
            // and 3 on the diagonal.
            const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            // A ← Jᵀ A J with J the rotation in the (p, q) plane.
            for (int k = 0; k < 3; ++k) {
                const double akp = a[k][p], akq = a[k][q];
                a[k][p] = c * akp - s * akq;
                a[k][q] = s * akp + c * akq;
            }
            // Rows second: this pass must read the columns already turned above.
            for (int k = 0; k < 3; ++k) {
                const double apk = a[p][k], aqk = a[q][k];
                a[p][k] = c * apk - s * aqk;
                a[q][k] = s * apk + c * aqk;
            }
            for (int k = 0; k < 3; ++k) {
                const double vkp = v[k][p], vkq = v[k][q];
                v[k][p] = c * vkp - s * vkq;
                v[k][q] = s * vkp + c * vkq;
            }
        }
    }
}

Matrix3 axisRotation3(int axis, const Radian& angle)
{
    // Positive angles turn y towards z, z towards x and x towards y, which is why the signs in the
    // middle matrix look swapped.
    const Real c = std::cos(angle.valueRadians()), s = std::sin(angle.valueRadians());
    switch (axis) {
    case 0:
        return Matrix3(1, 0, 0, 0, c, -s, 0, s, c);
    case 1:
        return Matrix3(c, 0, s, 0, 1, 0, -s, 0, c);
    default:
        return Matrix3(c, -s, 0, s, c, 0, 0, 0, 1);
    }
}

// The middle angle of an Euler reading from its sine, clamped; the reading is unique when the sine is
// strictly inside (−1, 1).
bool eulerMiddle(Real sine, Radian& middle)
{
    // Rounding can push the sine slightly past 1; that reads as a quarter turn, and as not unique.
    middle = Math::ASin(sine);
    return sine > Real(-1) && sine < Real(1);
}
} // namespace

bool Matrix3::Inverse(Matrix3& inverse, Real tolerance) const
{
    const Matrix3 adj = Adjugate();
    const Real det = DeterminantFromAdjugate(adj);
    // On failure inverse is left untouched; the overload below relies on that to return ZERO for a
    // singular matrix.
    if (std::fabs(det) <= tolerance)
        return false;
    inverse = adj * (Real(1) / det);
    return true;
}

Matrix3 Matrix3::Inverse(Real tolerance) const
{
    Matrix3 inverse = ZERO;
    Inverse(inverse, tolerance);
    return inverse;
}

void Matrix3::SingularValueDecomposition(Matrix3& L, Vector3& S, Matrix3& R) const
{
    // One-sided Jacobi: plane rotations on the right orthogonalise the columns of A = M · V; then the
    // column lengths are the singular values and the normalised columns the left vectors.
    Matrix3dStorage a, v;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m[r][c];
    identity3d(v);
    // Columns whose cosine is below msSvdEpsilon² count as orthogonal: well below float resolution.
    const double tolerance = double(msSvdEpsilon) * double(msSvdEpsilon);
    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (unsigned int sweep = 0; sweep < msSvdMaxIterations; ++sweep) {
        bool rotated = false;
        for (const auto& pair : kPairs) {
            const int p = pair[0], q = pair[1];
            double alpha = 0, beta = 0, gamma = 0;
            for (int i = 0; i < 3; ++i) {
                alpha += a[i][p] * a[i][p];
                beta += a[i][q] * a[i][q];
                gamma += a[i][p] * a[i][q];
            }
            if (gamma == 0.0 || std::fabs(gamma) <= tolerance * std::sqrt(alpha * beta))
                continue;
            rotated = true;
            const double zeta = (beta - alpha) / (2.0 * gamma);
            // Chooses the smaller turn that makes the dot product 0. Columns (1,0,0) and (1,1,0)
            // give zeta = 0.5 and t = 0.618, and the turned columns have lengths 0.618 and 1.618.
            const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
            const double c = 1.0 / std::sqrt(1.0 + t * t);
            rotateColumns3d(a, v, p, q, c, c * t);
        }
        // A full sweep without a turn means the three pairs are orthogonal.
        if (!rotated)
            break;
    }

    double sigma[3];
    for (int c = 0; c < 3; ++c)
        sigma[c] = std::sqrt(a[0][c] * a[0][c] + a[1][c] * a[1][c] + a[2][c] * a[2][c]);
    // Decreasing order.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2 - i; ++j)
            if (sigma[j] < sigma[j + 1]) {
                // a and v swap together, which keeps M = A · Vᵀ.
                std::swap(sigma[j], sigma[j + 1]);
                swapColumns3d(a, j, j + 1);
                swapColumns3d(v, j, j + 1);
            }

    // Left vectors; columns of a (numerically) rank-deficient matrix are completed to an orthonormal frame.
    double l[3][3];
    // The floor is relative, so a matrix of tiny values is not taken for a singular one. Sorting
    // came first, so the columns that pass are the leading ones and rank is also the index of the
    // first one to fill in.
    const double rankFloor = sigma[0] * 1e-12;
    int rank = 0;
    for (int c = 0; c < 3; ++c) {
        if (sigma[c] > rankFloor && sigma[c] > 0) {
            for (int i = 0; i < 3; ++i)
                l[i][c] = a[i][c] / sigma[c];
            ++rank;
        }
    }
    // A zero matrix gives L and R as identity and S as zero.
    if (rank == 0) {
        identity3d(l);
    }
    else if (rank < 3) {
        if (rank == 1) {
            const Vector3 first(static_cast<Real>(l[0][0]), static_cast<Real>(l[1][0]), static_cast<Real>(l[2][0]));
            const Vector3 second = first.perpendicular();
            for (int i = 0; i < 3; ++i)
                l[i][1] = second[i];
        }
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            l[i][2] = l[j][0] * l[k][1] - l[k][0] * l[j][1];
        }
    }

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            L.m[r][c] = Real(l[r][c]);
            // M = A · Vᵀ, so R is the transpose of V.
            R.m[r][c] = Real(v[c][r]);
        }
    // The singular values are not negative, so a mirroring matrix shows up as a determinant of -1
    // in L or in R.
    S = Vector3(Real(sigma[0]), Real(sigma[1]), Real(sigma[2]));
}

void Matrix3::SingularValueComposition(const Matrix3& L, const Vector3& S, const Matrix3& R)
{
    Matrix3 scaled;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            scaled.m[r][c] = S[r] * R.m[r][c];
    *this = L * scaled;
}

void Matrix3::Orthonormalize()
{
    Vector3 q0 = GetColumn(0);
    q0.normalise();
    Vector3 q1 = GetColumn(1);
    // The first column keeps its direction and the later ones give way: columns (2,0,0) and
    // (1,3,0) become (1,0,0) and (0,1,0). q0 must be unit length before it is used here, and a
    // left-handed matrix stays left-handed.
    q1 -= q0 * q0.dotProduct(q1);
    q1.normalise();
    Vector3 q2 = GetColumn(2);
    q2 -= q0 * q0.dotProduct(q2);
    q2 -= q1 * q1.dotProduct(q2);
    q2.normalise();
    FromAxes(q0, q1, q2);
}

void Matrix3::QDUDecomposition(Matrix3& Q, Vector3& D, Vector3& U) const
{
    // Gram-Schmidt on the columns gives Q; R = Qᵀ M is upper triangular, R = D · U.
    double col[3][3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            col[c][r] = m[r][c];
    double basis[3][3];
    bool defined[3];
    int definedCount = 0;
    for (int c = 0; c < 3; ++c) {
        double w[3] = {col[c][0], col[c][1], col[c][2]};
        const double original = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        for (int k = 0; k < c; ++k) {
            if (!defined[k])
                continue;
            const double dot = basis[k][0] * w[0] + basis[k][1] * w[1] + basis[k][2] * w[2];
            for (int i = 0; i < 3; ++i)
                w[i] -= dot * basis[k][i];
        }
        const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // A flattened axis (zero scale, or a column in the span of the previous ones) gets its direction
        // from the others below.
        defined[c] = len > 1e-12 * original && len > 0;
        if (defined[c]) {
            ++definedCount;
            for (int i = 0; i < 3; ++i)
                basis[c][i] = w[i] / len;
        }
    }
    // A zero matrix gives an identity Q, with D and U zero.
    if (definedCount == 0) {
        identity3d(basis);
    }
    else if (definedCount == 1) {
        // One known direction: a perpendicular goes to the next axis, and marking it defined
        // leaves one axis for the cross product below.
        const int i = defined[0] ? 0 : (defined[1] ? 1 : 2);
        const Vector3 p = Vector3(Real(basis[i][0]), Real(basis[i][1]), Real(basis[i][2])).perpendicular();
        const int j = (i + 1) % 3;
        basis[j][0] = p.x;
        basis[j][1] = p.y;
        basis[j][2] = p.z;
        defined[j] = true;
    }
    for (int c = 0; c < 3 && definedCount > 0; ++c) {
        if (defined[c])
            continue;
        // b_c = b_(c+1) × b_(c+2) keeps the frame right-handed.
        const double* u = basis[(c + 1) % 3];
        const double* v = basis[(c + 2) % 3];
        basis[c][0] = u[1] * v[2] - u[2] * v[1];
        basis[c][1] = u[2] * v[0] - u[0] * v[2];
        basis[c][2] = u[0] * v[1] - u[1] * v[0];
    }

    Matrix3dStorage q;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            q[r][c] = basis[c][r];
    // A reflection goes into the scale, so Q is a rotation.
    if (determinant3d(q) < 0) {
        // Changing the sign of three columns flips the determinant. For a scale of (-1, 1, 1) Q
        // becomes diag(1, -1, -1) and D becomes (-1, -1, -1).
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                q[r][c] = -q[r][c];
    }
    // rr = Qᵀ · M must use q after the sign change, or Q · D · U would not give M back. Elements
    // below the diagonal are 0 up to rounding and are not read.
    double rr[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rr[r][c] = q[0][r] * col[c][0] + q[1][r] * col[c][1] + q[2][r] * col[c][2];

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Q.m[r][c] = Real(q[r][c]);
    D = Vector3(Real(rr[0][0]), Real(rr[1][1]), Real(rr[2][2]));
    // Each shear is divided by the scale of its row; a zero scale gives 0 instead of a division by
    // zero. Rows (2,1,0), (0,3,0), (0,0,1) give D = (2,3,1) and U = (0.5,0,0).
    U = Vector3(rr[0][0] != 0 ? Real(rr[0][1] / rr[0][0]) : Real(0),
        rr[0][0] != 0 ? Real(rr[0][2] / rr[0][0]) : Real(0), rr[1][1] != 0 ? Real(rr[1][2] / rr[1][1]) : Real(0));
}

Real Matrix3::SpectralNorm() const
{
    Matrix3 L, R;
    Vector3 S;
    SingularValueDecomposition(L, S, R);
    return S.x;
}

void Matrix3::ToAngleAxis(Vector3& axis, Radian& angle) const
{
    // The trace is 1 + 2 cos(angle). A quarter turn about z has trace 1, so the cosine is 0,
    // antisym is (0,0,2) and the sine 1. sine is half a length and so not negative, which keeps
    // the angle between 0 and a half turn.
    const Real cosine = Real(0.5) * (m[0][0] + m[1][1] + m[2][2] - Real(1));
    // The antisymmetric part is 2 sin(angle) × axis. Reading the angle through atan2 keeps small angles,
    // whose cosine rounds to 1.
    const Vector3 antisym(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
    const Real sine = Real(0.5) * antisym.length();
    angle = Radian(std::atan2(sine, cosine));
    if (sine <= Real(0) && cosine > Real(0)) {
        axis = Vector3::UNIT_X;
        return;
    }
    if (cosine > Real(-0.5) && sine > Real(0)) {
        axis = antisym / (Real(2) * sine);
        return;
    }
    // Near a half turn, use the symmetric part (1 − cos) × axis axisᵀ and its largest diagonal row; the
    // antisymmetric part still gives the sign.
    double b[3][3];
    // For a half turn about y the cosine is -1 and b is diag(0, 2, 0), so row 1 wins and the axis
    // is (0,1,0).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            b[r][c] = 0.5 * (double(m[r][c]) + double(m[c][r])) - (r == c ? double(cosine) : 0.0);
    int best = 0;
    if (b[1][1] > b[best][best])
        best = 1;
    if (b[2][2] > b[best][best])
        best = 2;
    axis = Vector3(Real(b[best][0]), Real(b[best][1]), Real(b[best][2]));
    axis.normalise();
    // At an exact half turn antisym is 0 and both signs describe the same rotation, so the axis is
    // kept.
    if (axis.dotProduct(antisym) < 0)
        axis = -axis;
}

void Matrix3::FromAngleAxis(const Vector3& axis, const Radian& angle)
{
    // The axis must be unit length, or the result is not a rotation. With axis z and a quarter
    // turn, element [1][0] is 1, so x turns to y.
    const Real c = std::cos(angle.valueRadians());
    const Real s = std::sin(angle.valueRadians());
    const Real oneMinusCos = Real(1) - c;
    const Real x2 = axis.x * axis.x, y2 = axis.y * axis.y, z2 = axis.z * axis.z;
    const Real xym = axis.x * axis.y * oneMinusCos, xzm = axis.x * axis.z * oneMinusCos;
    const Real yzm = axis.y * axis.z * oneMinusCos;
    const Real xs = axis.x * s, ys = axis.y * s, zs = axis.z * s;
    *this = Matrix3(x2 * oneMinusCos + c, xym - zs, xzm + ys, xym + zs, y2 * oneMinusCos + c, yzm - xs, xzm - ys,
        yzm + xs, z2 * oneMinusCos + c);
}

// Each reading below follows from multiplying out R_A(a) · R_B(b) · R_C(c): one element is ±sin b, two
// pairs give a and c. With cos b = 0 only a ± c is defined; c is then 0.
bool Matrix3::ToEulerAnglesXYZ(Radian& xAngle, Radian& yAngle, Radian& zAngle) const
{
    // The middle angle comes back within a quarter turn either way, so a larger one yields another
    // triple for the same matrix.
    const bool unique = eulerMiddle(m[0][2], yAngle);
    if (unique) {
        xAngle = Math::ATan2(-m[1][2], m[2][2]);
        zAngle = Math::ATan2(-m[0][1], m[0][0]);
    }
    else {
        // Here x and z turn about the same line: with sin y = 1, x = 30 and z = 20 degrees come
        // back as x = 50 and z = 0, and with sin y = -1 as x = 10 and z = 0.
        xAngle = m[0][2] > 0 ? Math::ATan2(m[1][0], m[1][1]) : -Math::ATan2(m[1][0], m[1][1]);
        zAngle = Radian(0);
    }
    return unique;
}

bool Matrix3::ToEulerAnglesXZY(Radian& xAngle, Radian& zAngle, Radian& yAngle) const
{
    // Arguments follow the order in the method's name, so the middle angle is the second one.
    const bool unique = eulerMiddle(-m[0][1], zAngle);
    if (unique) {
        xAngle = Math::ATan2(m[2][1], m[1][1]);
        yAngle = Math::ATan2(m[0][2], m[0][0]);
    }
    else {
        xAngle = -m[0][1] > 0 ? Math::ATan2(m[2][0], m[2][2]) : Math::ATan2(-m[2][0], m[2][2]);
        yAngle = Radian(0);
    }
    return unique;
}

bool Matrix3::ToEulerAnglesYXZ(Radian& yAngle, Radian& xAngle, Radian& zAngle) const
{
    const bool unique = eulerMiddle(-m[1][2], xAngle);
    if (unique) {
        yAngle = Math::ATan2(m[0][2], m[2][2]);
        zAngle = Math::ATan2(m[1][0], m[1][1]);
    }
    else {
        // With the sine of x at -1, m[0][1] holds -sin y, hence the changed sign in the second
        // reading.
        yAngle = -m[1][2] > 0 ? Math::ATan2(m[0][1], m[0][0]) : Math::ATan2(-m[0][1], m[0][0]);
        zAngle = Radian(0);
    }
    return unique;
}

bool Matrix3::ToEulerAnglesYZX(Radian& yAngle, Radian& zAngle, Radian& xAngle) const
{
    const bool unique = eulerMiddle(m[1][0], zAngle);
    if (unique) {
        yAngle = Math::ATan2(-m[2][0], m[0][0]);
        xAngle = Math::ATan2(-m[1][2], m[1][1]);
    }
    else {
        yAngle = m[1][0] > 0 ? Math::ATan2(m[2][1], m[2][2]) : Math::ATan2(-m[2][1], m[2][2]);
        xAngle = Radian(0);
    }
    return unique;
}

bool Matrix3::ToEulerAnglesZXY(Radian& zAngle, Radian& xAngle, Radian& yAngle) const
{
    const bool unique = eulerMiddle(m[2][1], xAngle);
    if (unique) {
        zAngle = Math::ATan2(-m[0][1], m[1][1]);
        yAngle = Math::ATan2(-m[2][0], m[2][2]);
    }
    else {
        zAngle = m[2][1] > 0 ? Math::ATan2(m[0][2], m[0][0]) : Math::ATan2(-m[0][2], m[0][0]);
        yAngle = Radian(0);
    }
    return unique;
}

bool Matrix3::ToEulerAnglesZYX(Radian& zAngle, Radian& yAngle, Radian& xAngle) const
{
    const bool unique = eulerMiddle(-m[2][0], yAngle);
    if (unique) {
        zAngle = Math::ATan2(m[1][0], m[0][0]);
        xAngle = Math::ATan2(m[2][1], m[2][2]);
    }
    else {
        // Here the cosine element m[0][2] changes sign between the two locked cases, while m[0][1]
        // is -sin z in both.
        zAngle = -m[2][0] > 0 ? Math::ATan2(-m[0][1], m[0][2]) : Math::ATan2(-m[0][1], -m[0][2]);
        xAngle = Radian(0);
    }
    return unique;
}

// For column vectors the rightmost factor acts first: z, then y, then x. ToEulerAnglesXYZ reads
// this same product back.
void Matrix3::FromEulerAnglesXYZ(const Radian& xAngle, const Radian& yAngle, const Radian& zAngle)
{
    *this = axisRotation3(0, xAngle) * axisRotation3(1, yAngle) * axisRotation3(2, zAngle);
}

void Matrix3::FromEulerAnglesXZY(const Radian& xAngle, const Radian& zAngle, const Radian& yAngle)
{
    *this = axisRotation3(0, xAngle) * axisRotation3(2, zAngle) * axisRotation3(1, yAngle);
}

void Matrix3::FromEulerAnglesYXZ(const Radian& yAngle, const Radian& xAngle, const Radian& zAngle)
{
    *this = axisRotation3(1, yAngle) * axisRotation3(0, xAngle) * axisRotation3(2, zAngle);
}

void Matrix3::FromEulerAnglesYZX(const Radian& yAngle, const Radian& zAngle, const Radian& xAngle)
{
    *this = axisRotation3(1, yAngle) * axisRotation3(2, zAngle) * axisRotation3(0, xAngle);
}

void Matrix3::FromEulerAnglesZXY(const Radian& zAngle, const Radian& xAngle, const Radian& yAngle)
{
    *this = axisRotation3(2, zAngle) * axisRotation3(0, xAngle) * axisRotation3(1, yAngle);
}

void Matrix3::FromEulerAnglesZYX(const Radian& zAngle, const Radian& yAngle, const Radian& xAngle)
{
    *this = axisRotation3(2, zAngle) * axisRotation3(1, yAngle) * axisRotation3(0, xAngle);
}

void Matrix3::EigenSolveSymmetric(Real eigenValue[3], Vector3 eigenVector[3]) const
{
    Matrix3dStorage a, v;
    // Averaging with the transpose means just the symmetric part is solved; an asymmetric input
    // raises no error.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = 0.5 * (double(m[r][c]) + double(m[c][r]));
    jacobiEigenSymmetric3d(a, v);
    double values[3] = {a[0][0], a[1][1], a[2][2]};
    // Increasing order.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2 - i; ++j)
            if (values[j] > values[j + 1]) {
                std::swap(values[j], values[j + 1]);
                swapColumns3d(v, j, j + 1);
            }
    // A negated eigenvector is still one, so turning the third around makes the three a
    // right-handed frame and leaves the eigenvalues alone.
    const double handedness = determinant3d(v) < 0 ? -1.0 : 1.0;
    for (int c = 0; c < 3; ++c) {
        eigenValue[c] = Real(values[c]);
        const double sign = c == 2 ? handedness : 1.0;
        eigenVector[c] = Vector3(Real(sign * v[0][c]), Real(sign * v[1][c]), Real(sign * v[2][c]));
    }
}

void Matrix3::TensorProduct(const Vector3& u, const Vector3& v, Matrix3& product)
{
    // Rows follow u and columns v: u = (1,2,3) and v = (4,5,6) put 2 · 6 = 12 at [1][2].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            product.m[r][c] = u[r] * v[c];
}

std::ostream& operator<<(std::ostream& o, const Matrix3& mat)
{
    o << "Matrix3(";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o << (r || c ? ", " : "") << mat[r][c];
    return o << ")";
}

} // namespace Vesk

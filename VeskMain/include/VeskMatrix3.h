#ifndef VESK_MATRIX3_H
#define VESK_MATRIX3_H

#include "VeskVector.h"

namespace Vesk {

/// A 3 × 3 matrix stored row by row (`m[row][column]`), acting on column vectors: M · v.
///
/// Euler angles: for an order ABC, FromEulerAnglesABC(a, b, c) builds R_A(a) · R_B(b) · R_C(c), where R_X
/// is the right-handed rotation about the X axis; ToEulerAnglesABC reads the three angles back and returns
/// false when they are not unique (the middle angle is ±π/2), in which case the last angle is 0.
class VESK_EXPORT Matrix3 {
public:
    /// Leaves the elements undefined; `Matrix3()` and `Matrix3{}` are zero.
    Matrix3() = default;
    explicit Matrix3(const Real arr[3][3])
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = arr[r][c];
    }
    constexpr Matrix3(Real e00, Real e01, Real e02, Real e10, Real e11, Real e12, Real e20, Real e21, Real e22)
        : m{{e00, e01, e02}, {e10, e11, e12}, {e20, e21, e22}}
    {
    }

    void swap(Matrix3& other)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const Real t = m[r][c];
                m[r][c] = other.m[r][c];
                other.m[r][c] = t;
            }
    }

    /// Row `row`, so that `mat[r][c]` is an element.
    const Real* operator[](size_t row) const { return m[row]; }
    Real* operator[](size_t row) { return m[row]; }
    Real* ptr() { return &m[0][0]; }
    const Real* ptr() const { return &m[0][0]; }

    Vector3 GetColumn(size_t col) const { return Vector3(m[0][col], m[1][col], m[2][col]); }
    void SetColumn(size_t col, const Vector3& v)
    {
        m[0][col] = v.x;
        m[1][col] = v.y;
        m[2][col] = v.z;
    }
    /// The axes become the columns.
    void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
    {
        SetColumn(0, xAxis);
        SetColumn(1, yAxis);
        SetColumn(2, zAxis);
    }

    bool operator==(const Matrix3& o) const
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (m[r][c] != o.m[r][c])
                    return false;
        return true;
    }
    bool operator!=(const Matrix3& o) const { return !(*this == o); }

    // Written out element by element: the small loops would stay loops at -O2.
    Matrix3 operator+(const Matrix3& o) const
    {
        return Matrix3(m[0][0] + o.m[0][0], m[0][1] + o.m[0][1], m[0][2] + o.m[0][2], m[1][0] + o.m[1][0],
            m[1][1] + o.m[1][1], m[1][2] + o.m[1][2], m[2][0] + o.m[2][0], m[2][1] + o.m[2][1], m[2][2] + o.m[2][2]);
    }
    Matrix3 operator-(const Matrix3& o) const
    {
        return Matrix3(m[0][0] - o.m[0][0], m[0][1] - o.m[0][1], m[0][2] - o.m[0][2], m[1][0] - o.m[1][0],
            m[1][1] - o.m[1][1], m[1][2] - o.m[1][2], m[2][0] - o.m[2][0], m[2][1] - o.m[2][1], m[2][2] - o.m[2][2]);
    }
    Matrix3 operator*(const Matrix3& o) const
    {
        return Matrix3(product(o, 0, 0), product(o, 0, 1), product(o, 0, 2), product(o, 1, 0), product(o, 1, 1),
            product(o, 1, 2), product(o, 2, 0), product(o, 2, 1), product(o, 2, 2));
    }
    /// M · v.
    Vector3 operator*(const Vector3& v) const
    {
        return Vector3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
    }
    Matrix3 operator-() const { return *this * Real(-1); }
    Matrix3 operator*(Real s) const
    {
        return Matrix3(m[0][0] * s, m[0][1] * s, m[0][2] * s, m[1][0] * s, m[1][1] * s, m[1][2] * s, m[2][0] * s,
            m[2][1] * s, m[2][2] * s);
    }

    Matrix3 Transpose() const
    {
        return Matrix3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
    }
    /// The transposed matrix of cofactors: Determinant() × the inverse.
    Matrix3 Adjugate() const
    {
        return Matrix3(m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
            m[0][1] * m[1][2] - m[0][2] * m[1][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
            m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2],
            m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
            m[0][0] * m[1][1] - m[0][1] * m[1][0]);
    }
    /// False (and `inverse` untouched) when |determinant| ≤ tolerance.
    bool Inverse(Matrix3& inverse, Real tolerance = Real(1e-06)) const;
    /// ZERO when the matrix cannot be inverted.
    Matrix3 Inverse(Real tolerance = Real(1e-06)) const;
    Real Determinant() const
    {
        const Real c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
        const Real c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
        const Real c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
        return m[0][0] * c00 + m[0][1] * c10 + m[0][2] * c20;
    }
    /// The determinant from an adjugate of this matrix, saving the cofactors a second time.
    Real DeterminantFromAdjugate(const Matrix3& adj) const
    {
        return m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0];
    }

    /// M = L · diag(S) · R, with L and R orthonormal and S ≥ 0 in decreasing order.
    void SingularValueDecomposition(Matrix3& L, Vector3& S, Matrix3& R) const;
    /// Sets this matrix to L · diag(S) · R.
    void SingularValueComposition(const Matrix3& L, const Vector3& S, const Matrix3& R);
    /// Gram-Schmidt on the columns, in the order x, y, z.
    void Orthonormalize();
    /// M = Q · D · U: Q a rotation, D the diagonal scale, U upper unitriangular with the shears
    /// (u01, u02, u12) returned in `U`.
    void QDUDecomposition(Matrix3& Q, Vector3& D, Vector3& U) const;
    /// The largest singular value.
    Real SpectralNorm() const;

    /// For a rotation matrix. The angle is in [0, π]; a zero angle gives the X axis.
    void ToAngleAxis(Vector3& axis, Radian& angle) const;
    void ToAngleAxis(Vector3& axis, Degree& angle) const
    {
        Radian r;
        ToAngleAxis(axis, r);
        angle = r;
    }
    /// `axis` must be unit length.
    void FromAngleAxis(const Vector3& axis, const Radian& angle);

    bool ToEulerAnglesXYZ(Radian& xAngle, Radian& yAngle, Radian& zAngle) const;
    bool ToEulerAnglesXZY(Radian& xAngle, Radian& zAngle, Radian& yAngle) const;
    bool ToEulerAnglesYXZ(Radian& yAngle, Radian& xAngle, Radian& zAngle) const;
    bool ToEulerAnglesYZX(Radian& yAngle, Radian& zAngle, Radian& xAngle) const;
    bool ToEulerAnglesZXY(Radian& zAngle, Radian& xAngle, Radian& yAngle) const;
    bool ToEulerAnglesZYX(Radian& zAngle, Radian& yAngle, Radian& xAngle) const;
    void FromEulerAnglesXYZ(const Radian& xAngle, const Radian& yAngle, const Radian& zAngle);
    void FromEulerAnglesXZY(const Radian& xAngle, const Radian& zAngle, const Radian& yAngle);
    void FromEulerAnglesYXZ(const Radian& yAngle, const Radian& xAngle, const Radian& zAngle);
    void FromEulerAnglesYZX(const Radian& yAngle, const Radian& zAngle, const Radian& xAngle);
    void FromEulerAnglesZXY(const Radian& zAngle, const Radian& xAngle, const Radian& yAngle);
    void FromEulerAnglesZYX(const Radian& zAngle, const Radian& yAngle, const Radian& xAngle);

    /// For a symmetric matrix: eigenvalues in increasing order with unit eigenvectors forming a right-handed
    /// frame.
    void EigenSolveSymmetric(Real eigenValue[3], Vector3 eigenVector[3]) const;
    /// u · vᵀ.
    static void TensorProduct(const Vector3& u, const Vector3& v, Matrix3& product);

    /// Some column's squared length differs from 1 by more than 1e-04.
    bool hasScale() const
    {
        for (int c = 0; c < 3; ++c) {
            const Real t = m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c];
            if (std::fabs(t - Real(1)) > Real(1e-04))
                return true;
        }
        return false;
    }
    bool hasNegativeScale() const { return Determinant() < 0; }

    static constexpr Real EPSILON = Real(1e-06);
    static constexpr Real msSvdEpsilon = Real(1e-04);
    static constexpr unsigned int msSvdMaxIterations = 32;
    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;

protected:
    friend class TransformBase;
    Real product(const Matrix3& o, int r, int c) const
    {
        return m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c];
    }

    Real m[3][3];
};

inline Matrix3 operator*(Real s, const Matrix3& mat)
{
    return mat * s;
}

/// The row vector times the matrix: vᵀ · M.
inline Vector3 operator*(const Vector3& v, const Matrix3& mat)
{
    return Vector3(v.x * mat[0][0] + v.y * mat[1][0] + v.z * mat[2][0],
        v.x * mat[0][1] + v.y * mat[1][1] + v.z * mat[2][1], v.x * mat[0][2] + v.y * mat[1][2] + v.z * mat[2][2]);
}

/// "Matrix3(" + the nine elements row by row, separated by ", " + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Matrix3& mat);

} // namespace Vesk

#endif

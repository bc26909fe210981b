/*
 * Returns gtest assertion results instead of plain booleans, so EXPECT_TRUE prints both operands
 * and the tolerance when a comparison fails. The 3×3 and 4×4 matrix comparisons share one
 * template, and the check for orthonormal columns is built on them. A small builder supplies
 * rotations in degrees.
 */
#ifndef VESK_MATH_TEST_HELPERS_H
#define VESK_MATH_TEST_HELPERS_H

// Comparisons with tolerances for the math tests, reporting every component on failure.

#include <VeskMatrix4.h>

#include <gtest/gtest.h>

#include <sstream>

namespace VeskMathTest {

inline ::testing::AssertionResult vectorNear(const Vesk::Vector3& actual, const Vesk::Vector3& expected, float tol)
{
    if (actual.positionEquals(expected, tol))
        return ::testing::AssertionSuccess();
    std::ostringstream s;
    s << actual << " differs from " << expected << " by more than " << tol;
    return ::testing::AssertionFailure() << s.str();
}

inline ::testing::AssertionResult quaternionNear(
    const Vesk::Quaternion& actual, const Vesk::Quaternion& expected, float tol)
{
    // The test is written as "not within" because comparisons with NaN are false: a NaN component
    // fails instead of slipping through.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tol)) {
            std::ostringstream s;
            s << actual << " differs from " << expected << " by more than " << tol;
            return ::testing::AssertionFailure() << s.str();
        }
    return ::testing::AssertionSuccess();
}

/// The same rotation: q or −q.
inline ::testing::AssertionResult sameRotation(
    const Vesk::Quaternion& actual, const Vesk::Quaternion& expected, float tol)
{
    // The product q v q⁻¹ contains q twice, so its sign cancels and code that extracts a rotation
    // may return either one.
    if (quaternionNear(actual, expected, tol) || quaternionNear(actual, -expected, tol))
        return ::testing::AssertionSuccess();
    std::ostringstream s;
    s << actual << " is not the rotation " << expected << " within " << tol;
    return ::testing::AssertionFailure() << s.str();
}

// Stops at the first element out of tolerance but prints both matrices whole. A tolerance of 0
// demands equal values.
template <typename M>::testing::AssertionResult matrixNear(const M& actual, const M& expected, int size, float tol)
{
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
            if (!(std::fabs(actual[r][c] - expected[r][c]) <= tol)) {
                std::ostringstream s;
                s << "element [" << r << "][" << c << "] is " << actual[r][c] << ", expected " << expected[r][c]
                  << " within " << tol << "\n  actual   " << actual << "\n  expected " << expected;
                return ::testing::AssertionFailure() << s.str();
            }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult matrix3Near(const Vesk::Matrix3& a, const Vesk::Matrix3& e, float tol)
{
    return matrixNear(a, e, 3, tol);
}

inline ::testing::AssertionResult matrix4Near(const Vesk::Matrix4& a, const Vesk::Matrix4& e, float tol)
{
    return matrixNear(a, e, 4, tol);
}

/// Columns of unit length at right angles.
inline ::testing::AssertionResult isOrthonormal(const Vesk::Matrix3& m, float tol)
{
    // The entries of MᵀM are dot products of columns. A reflection passes too, so callers that
    // need a rotation also check the determinant.
    return matrix3Near(m.Transpose() * m, Vesk::Matrix3::IDENTITY, tol);
}

inline Vesk::Quaternion axisAngle(float degrees, const Vesk::Vector3& axis)
{
    // The axis may have any length except zero, since it is normalised here.
    return Vesk::Quaternion(Vesk::Degree(degrees), axis.normalisedCopy());
}

} // namespace VeskMathTest

#endif

/*
 * Exercises 3×3 matrices: rotations from an axis and an angle, the six Euler orders, inversion,
 * and the singular value, QDU and symmetric eigenvalue decompositions. Most tests take a matrix
 * apart, rebuild it from the pieces and compare within a tolerance, next to checks on the pieces
 * themselves. One shared table supplies awkward matrices for the singular values; another pairs
 * each Euler order with its conversion functions and axes, so a single loop covers the six.
 * Constructor arguments run row by row, and matrices multiply column vectors, so the rightmost
 * factor acts first.
 */
#include <VeskQuaternion.h>

#include "MathTestHelpers.h"

#include <functional>

using namespace Vesk;
using VeskMathTest::axisAngle;
using VeskMathTest::isOrthonormal;
using VeskMathTest::matrix3Near;
using VeskMathTest::vectorNear;

namespace {
// A few matrices with scale, shear, reflection and rotation, for the decompositions.
std::vector<Matrix3> sampleMatrices()
{
    Matrix3 rot;
    axisAngle(37, Vector3(1, 2, 3)).ToRotationMatrix(rot);
    // Factor order matters: rot times a scale stretches along the axes and then turns, while the
    // shear and the mirror act after the turn. The singular matrices at the end give vanishing
    // singular values, for which the matrix alone does not fix a direction.
    return {
        Matrix3::IDENTITY,
        rot,
        rot * Matrix3(2, 0, 0, 0, 0.5f, 0, 0, 0, 3),
        Matrix3(1, 0.5f, 0, 0, 1, 0.25f, 0, 0, 1) * rot,
        Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, 1) * rot,
        Matrix3(4, 1, -2, 0.5f, 3, 1, -1, 2, 5),
        // Rank 2 and rank 1.
        Matrix3(1, 2, 3, 2, 4, 6, 1, 0, 1),
        Matrix3(1, 2, 3, 2, 4, 6, 3, 6, 9),
        Matrix3::ZERO,
    };
}

// Gives the conversions of one order a common shape so that tests can loop over them. The from
// function takes degrees; the to function hands back radians and returns whether the angles are
// unique.
struct EulerOrder {
    const char* name;
    std::function<void(Matrix3&, Real, Real, Real)> from;
    std::function<bool(const Matrix3&, Radian&, Radian&, Radian&)> to;
    // The axes stand in the order of the matrix product, leftmost first.
    Vector3 axes[3];
};

std::vector<EulerOrder> eulerOrders()
{
    const Vector3 X = Vector3::UNIT_X, Y = Vector3::UNIT_Y, Z = Vector3::UNIT_Z;
    auto deg = [](Real d) { return Radian(Degree(d)); };
    return {
        {"XYZ", [&](Matrix3& m, Real a, Real b, Real c) { m.FromEulerAnglesXYZ(deg(a), deg(b), deg(c)); },
            [](const Matrix3& m, Radian& a, Radian& b, Radian& c) { return m.ToEulerAnglesXYZ(a, b, c); }, {X, Y, Z}},
        {"XZY", [&](Matrix3& m, Real a, Real b, Real c) { m.FromEulerAnglesXZY(deg(a), deg(b), deg(c)); },
            [](const Matrix3& m, Radian& a, Radian& b, Radian& c) { return m.ToEulerAnglesXZY(a, b, c); }, {X, Z, Y}},
        {"YXZ", [&](Matrix3& m, Real a, Real b, Real c) { m.FromEulerAnglesYXZ(deg(a), deg(b), deg(c)); },
            [](const Matrix3& m, Radian& a, Radian& b, Radian& c) { return m.ToEulerAnglesYXZ(a, b, c); }, {Y, X, Z}},
        {"YZX", [&](Matrix3& m, Real a, Real b, Real c) { m.FromEulerAnglesYZX(deg(a), deg(b), deg(c)); },
            [](const Matrix3& m, Radian& a, Radian& b, Radian& c) { return m.ToEulerAnglesYZX(a, b, c); }, {Y, Z, X}},
        {"ZXY", [&](Matrix3& m, Real a, Real b, Real c) { m.FromEulerAnglesZXY(deg(a), deg(b), deg(c)); },
            [](const Matrix3& m, Radian& a, Radian& b, Radian& c) { return m.ToEulerAnglesZXY(a, b, c); }, {Z, X, Y}},
        {"ZYX", [&](Matrix3& m, Real a, Real b, Real c) { m.FromEulerAnglesZYX(deg(a), deg(b), deg(c)); },
            [](const Matrix3& m, Radian& a, Radian& b, Radian& c) { return m.ToEulerAnglesZYX(a, b, c); }, {Z, Y, X}},
    };
}
} // namespace

TEST(Matrix3Rotation, RightHandedAngleAxisTable)
{
    struct Case {
        Vector3 axis;
        Real degrees;
        Vector3 in, out;
    };
    // Positive angles turn counterclockwise when the axis points at the viewer. The last row turns
    // by a third about the diagonal, which moves X to Y, Y to Z and Z to X.
    const Case cases[] = {
        {Vector3::UNIT_Z, 90, Vector3::UNIT_X, Vector3::UNIT_Y},
        {Vector3::UNIT_X, 90, Vector3::UNIT_Y, Vector3::UNIT_Z},
        {Vector3::UNIT_Y, 90, Vector3::UNIT_Z, Vector3::UNIT_X},
        {Vector3::UNIT_Y, -90, Vector3::UNIT_X, Vector3::UNIT_Z},
        {Vector3::UNIT_Z, 180, Vector3(1, 2, 3), Vector3(-1, -2, 3)},
        {Vector3(1, 1, 1).normalisedCopy(), 120, Vector3::UNIT_X, Vector3::UNIT_Y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Matrix3 m;
        m.FromAngleAxis(c.axis, Degree(c.degrees));
        EXPECT_TRUE(vectorNear(m * c.in, c.out, 1e-6f));
        EXPECT_TRUE(isOrthonormal(m, 1e-6f));
        // A determinant of +1 rules out a mirror, which the orthonormal check alone would accept.
        EXPECT_NEAR(m.Determinant(), 1.0f, 1e-6f);
    }
}

TEST(Matrix3Rotation, AngleAxisRoundTripNearZeroAndHalfTurn)
{
    const Vector3 axes[] = {Vector3(1, 2, 3).normalisedCopy(), Vector3::UNIT_X, Vector3(0, -1, 1).normalisedCopy(),
        Vector3(-0.2f, 0.1f, -0.97f).normalisedCopy()};
    // The antisymmetric part of a rotation is proportional to the sine of its angle. It fades near
    // 0 and near 180 degrees, which makes the axis hard to recover there, so the list crowds both
    // ends.
    const Real angles[] = {0.01f, 1, 45, 100, 150, 179, 179.9f, 180};
    for (const Vector3& axis : axes)
        for (Real degrees : angles) {
            SCOPED_TRACE(::testing::Message() << axis << " " << degrees);
            Matrix3 m;
            m.FromAngleAxis(axis, Degree(degrees));
            Vector3 outAxis;
            Radian outAngle;
            m.ToAngleAxis(outAxis, outAngle);
            // At 0.01 degrees the cosine is only 1.5e-8 below 1, less than a float can show, so
            // small angles get a wider tolerance and the axis is compared only above 1 degree.
            EXPECT_NEAR(outAngle.valueDegrees(), degrees, degrees < 1 ? 0.05f : 1e-2f);
            if (degrees >= 180) {
                // A half turn about −axis is the same rotation.
                EXPECT_NEAR(std::fabs(outAxis.dotProduct(axis)), 1.0f, 1e-5f);
            }
            else if (degrees > 1) {
                EXPECT_TRUE(vectorNear(outAxis, axis, 1e-4f));
            }
            // Rebuilding covers the cases where the axis was not compared: whatever axis and angle
            // came back, together they must give the same matrix.
            Matrix3 back;
            back.FromAngleAxis(outAxis, outAngle);
            EXPECT_TRUE(matrix3Near(back, m, 2e-5f));
        }
    Vector3 axis;
    Radian angle;
    // Any axis fits a rotation by nothing; the convention checked here is angle 0 about +X.
    Matrix3::IDENTITY.ToAngleAxis(axis, angle);
    EXPECT_EQ(angle.valueRadians(), 0.0f);
    EXPECT_EQ(axis, Vector3::UNIT_X);
}

TEST(Matrix3Euler, OrderOfComposition)
{
    // Quarter turns send axes onto axes exactly: R_A(90) · R_B(90) applies R_B first.
    const Vector3 X = Vector3::UNIT_X, Y = Vector3::UNIT_Y, Z = Vector3::UNIT_Z;
    struct Case {
        const char* order;
        Real a, b, c;
        Vector3 imageOfX, imageOfY, imageOfZ;
    };
    // One angle is zero in each row, so the three factors are tested in pairs. For XZY with 90,
    // 90, 0 the Z turn takes X to Y and the X turn takes that to Z, hence Z as the image of X; Y
    // goes to −X, which the X turn leaves alone.
    const Case cases[] = {
        {"XYZ", 90, 90, 0, Y, Z, X},
        {"XZY", 90, 90, 0, Z, -X, -Y},
        {"YXZ", 90, 90, 0, -Z, X, -Y},
        {"YZX", 90, 90, 0, Y, Z, X},
        {"ZXY", 90, 90, 0, Y, Z, X},
        {"ZYX", 90, 90, 0, -Z, -X, Y},
        {"XYZ", 0, 90, 90, Y, Z, X},
        {"XZY", 0, 90, 90, -Z, -X, Y},
        {"YXZ", 0, 90, 90, Z, -X, -Y},
        {"YZX", 0, 90, 90, Y, Z, X},
        {"ZXY", 0, 90, 90, Y, Z, X},
        {"ZYX", 0, 90, 90, -Z, X, -Y},
        {"XYZ", 90, 0, 90, Z, -X, -Y},
        {"XZY", 90, 0, 90, Y, Z, X},
        {"YXZ", 90, 0, 90, Y, Z, X},
        {"YZX", 90, 0, 90, -Z, X, -Y},
        {"ZXY", 90, 0, 90, -Z, -X, Y},
        {"ZYX", 90, 0, 90, Y, Z, X},
    };
    const std::vector<EulerOrder> orders = eulerOrders();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.order << " " << c.a << " " << c.b << " " << c.c);
        const EulerOrder* order = nullptr;
        for (const EulerOrder& o : orders)
            if (std::string(o.name) == c.order)
                order = &o;
        // Stops the test when a name in the table matches no order, since the pointer is
        // dereferenced below.
        ASSERT_NE(order, nullptr);
        Matrix3 m;
        order->from(m, c.a, c.b, c.c);
        EXPECT_TRUE(vectorNear(m * X, c.imageOfX, 1e-6f));
        EXPECT_TRUE(vectorNear(m * Y, c.imageOfY, 1e-6f));
        EXPECT_TRUE(vectorNear(m * Z, c.imageOfZ, 1e-6f));
    }
}

TEST(Matrix3Euler, EveryOrderReadsBackItsAngles)
{
    // The middle angle stays strictly between −90 and 90 and the outer ones between −180 and 180.
    // Within these ranges each rotation has one set of angles, so reading back must return the
    // very numbers put in.
    const Real angleSets[][3] = {
        {10, 20, 30}, {-45, 60, 135}, {170, -80, -170}, {0, 0, 0}, {-120, 5, 45}, {90, 45, -90}};
    for (const EulerOrder& order : eulerOrders())
        for (const auto& set : angleSets) {
            SCOPED_TRACE(::testing::Message() << order.name << " " << set[0] << " " << set[1] << " " << set[2]);
            Matrix3 m;
            order.from(m, set[0], set[1], set[2]);
            // The product of angle-axis rotations in the order's sequence.
            Matrix3 r0, r1, r2;
            r0.FromAngleAxis(order.axes[0], Degree(set[0]));
            r1.FromAngleAxis(order.axes[1], Degree(set[1]));
            r2.FromAngleAxis(order.axes[2], Degree(set[2]));
            // Comparing with an independent product matters because a from and to pair that shared
            // the same wrong order would still pass the round trip below.
            EXPECT_TRUE(matrix3Near(m, r0 * r1 * r2, 1e-6f));
            Radian a, b, c;
            EXPECT_TRUE(order.to(m, a, b, c));
            EXPECT_NEAR(a.valueDegrees(), set[0], 1e-3f);
            EXPECT_NEAR(b.valueDegrees(), set[1], 1e-3f);
            EXPECT_NEAR(c.valueDegrees(), set[2], 1e-3f);
        }
}

TEST(Matrix3Euler, GimbalLockReportsNotUniqueAndStillRebuilds)
{
    for (const EulerOrder& order : eulerOrders())
        for (Real middle : {90.0f, -90.0f})
            for (Real outer : {30.0f, -70.0f}) {
                SCOPED_TRACE(::testing::Message() << order.name << " " << middle << " " << outer);
                Matrix3 m;
                // With the middle angle at ±90 the first and third axes line up, so only the sum
                // or the difference of the outer angles counts. For XYZ with 30, 90, 25 the matrix
                // equals the one for 55, 90, 0; with −90 in the middle it equals the one for 5,
                // −90, 0.
                order.from(m, outer, middle, 25);
                Radian a, b, c;
                // False means that other angles give the same matrix, not that the output is
                // unusable: the third angle is set to exactly 0 and the first takes up the whole
                // remaining turn.
                EXPECT_FALSE(order.to(m, a, b, c));
                EXPECT_NEAR(b.valueDegrees(), middle, 1e-3f);
                EXPECT_EQ(c.valueRadians(), 0.0f);
                Matrix3 rebuilt;
                order.from(rebuilt, a.valueDegrees(), b.valueDegrees(), c.valueDegrees());
                EXPECT_TRUE(matrix3Near(rebuilt, m, 2e-5f));
            }
}

TEST(Matrix3Inverse, ToleranceAndSingularMatrices)
{
    const Matrix3 m(4, 1, -2, 0.5f, 3, 1, -1, 2, 5);
    Matrix3 inv;
    ASSERT_TRUE(m.Inverse(inv));
    EXPECT_TRUE(matrix3Near(m * inv, Matrix3::IDENTITY, 1e-6f));
    // A tolerance of 0 requires both forms of Inverse to give the same numbers.
    EXPECT_TRUE(matrix3Near(m.Inverse(), inv, 0));
    // The adjugate is the inverse times the determinant, which is 40.5 for this matrix.
    EXPECT_TRUE(matrix3Near(m.Adjugate(), inv * m.Determinant(), 1e-5f));

    // The second row is twice the first, so the determinant is 0.
    const Matrix3 singular(1, 2, 3, 2, 4, 6, 1, 0, 1);
    // Holds a known value beforehand to prove that a refused inversion leaves the output alone.
    // The form that returns its result has no flag and signals the same case with a zero matrix.
    Matrix3 untouched = Matrix3::IDENTITY;
    EXPECT_FALSE(singular.Inverse(untouched));
    EXPECT_EQ(untouched, Matrix3::IDENTITY);
    EXPECT_EQ(singular.Inverse(), Matrix3::ZERO);
    // A determinant just below 1e-6 is refused at the default tolerance, accepted at a smaller one.
    const Matrix3 tiny(1e-2f, 0, 0, 0, 1e-2f, 0, 0, 0, 1e-2f);
    EXPECT_FALSE(tiny.Inverse(untouched));
    EXPECT_TRUE(tiny.Inverse(untouched, 1e-7f));
    EXPECT_TRUE(matrix3Near(untouched, Matrix3(100, 0, 0, 0, 100, 0, 0, 0, 100), 1e-3f));
}

TEST(Matrix3Decompositions, SingularValuesRecompose)
{
    for (const Matrix3& m : sampleMatrices()) {
        SCOPED_TRACE(::testing::Message() << m);
        Matrix3 L, R;
        Vector3 S;
        m.SingularValueDecomposition(L, S, R);
        // Both factors must be orthonormal even for the singular and zero samples, where some
        // directions have to be filled in freely.
        EXPECT_TRUE(isOrthonormal(L, 1e-5f));
        EXPECT_TRUE(isOrthonormal(R, 1e-5f));
        // Singular values come in descending order and are not negative, so the sign of a mirrored
        // sample has to end up in L or R.
        EXPECT_GE(S.x, S.y);
        EXPECT_GE(S.y, S.z);
        EXPECT_GE(S.z, 0.0f);
        Matrix3 back;
        back.SingularValueComposition(L, S, R);
        // Rounding errors grow with the size of the matrix, so the tolerance follows the largest
        // singular value, with a floor of 1 for small matrices and the zero matrix.
        EXPECT_TRUE(matrix3Near(back, m, 1e-4f * std::max(Real(1), S.x)));
    }
    Matrix3 L, R;
    Vector3 S;
    // The values 2, −3 and 0.5 come back as 3, 2 and 0.5: made positive and sorted. The spectral
    // norm below is the first of them.
    Matrix3(2, 0, 0, 0, -3, 0, 0, 0, 0.5f).SingularValueDecomposition(L, S, R);
    EXPECT_TRUE(vectorNear(S, Vector3(3, 2, 0.5f), 1e-6f));
    EXPECT_NEAR(Matrix3(2, 0, 0, 0, -3, 0, 0, 0, 0.5f).SpectralNorm(), 3.0f, 1e-6f);
    Matrix3 rot;
    axisAngle(50, Vector3(0.3f, 1, -2)).ToRotationMatrix(rot);
    // A rotation keeps lengths, so four times a rotation stretches any vector by exactly 4.
    EXPECT_NEAR((rot * 4.0f).SpectralNorm(), 4.0f, 1e-5f);
}

TEST(Matrix3Decompositions, QDURecomposesWithARotation)
{
    Matrix3 rot;
    axisAngle(-65, Vector3(2, -1, 0.5f)).ToRotationMatrix(rot);
    const Matrix3 shear(1, 0.5f, -0.25f, 0, 1, 0.75f, 0, 0, 1);
    const Matrix3 scale(2, 0, 0, 0, 3, 0, 0, 0, 0.5f);
    struct Case {
        Matrix3 m;
        Vector3 scale, shear;
    };
    const Case cases[] = {
        {rot * scale, {2, 3, 0.5f}, {0, 0, 0}},
        {rot * scale * shear, {2, 3, 0.5f}, {0.5f, -0.25f, 0.75f}},
        // A reflection shows as a negative scale, and Q stays a rotation.
        {rot * Matrix3(2, 0, 0, 0, 3, 0, 0, 0, -0.5f), {-2, -3, -0.5f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Matrix3 Q;
        Vector3 D, U;
        c.m.QDUDecomposition(Q, D, U);
        EXPECT_TRUE(isOrthonormal(Q, 1e-5f));
        // Worked for the mirrored row: Q = rot · diag(−1, −1, 1) keeps the determinant at +1, and
        // times D = (−2, −3, −0.5) it gives rot · diag(2, 3, −0.5), the input. This is why the
        // three scales are negative although only one axis is flipped.
        EXPECT_NEAR(Q.Determinant(), 1.0f, 1e-5f);
        EXPECT_TRUE(vectorNear(D, c.scale, 1e-5f));
        EXPECT_TRUE(vectorNear(U, c.shear, 1e-5f));
        // The shear vector holds the entries above the diagonal in the order xy, xz, yz.
        const Matrix3 Umat(1, U.x, U.y, 0, 1, U.z, 0, 0, 1);
        EXPECT_TRUE(matrix3Near(Q * Matrix3(D.x, 0, 0, 0, D.y, 0, 0, 0, D.z) * Umat, c.m, 1e-5f));
    }
    // A flattened axis still yields a rotation.
    Matrix3 Q;
    Vector3 D, U;
    (rot * Matrix3(1, 0, 0, 0, 0, 0, 0, 0, 1)).QDUDecomposition(Q, D, U);
    // The second column of this matrix is zero and cannot be normalised, so Q needs another unit
    // vector at right angles to the remaining two.
    EXPECT_TRUE(isOrthonormal(Q, 1e-5f));
    EXPECT_TRUE(vectorNear(D, Vector3(1, 0, 1), 1e-5f));
}

TEST(Matrix3Decompositions, EigenSolveSymmetric)
{
    Matrix3 rot;
    axisAngle(33, Vector3(1, -2, 0.5f)).ToRotationMatrix(rot);
    // A matrix of the form R · D · Rᵀ has the diagonal of D as eigenvalues and the columns of R as
    // eigenvectors. They go in as 5, −1, 2 and must come out ascending.
    const Matrix3 sym = rot * Matrix3(5, 0, 0, 0, -1, 0, 0, 0, 2) * rot.Transpose();
    Real values[3];
    Vector3 vectors[3];
    sym.EigenSolveSymmetric(values, vectors);
    EXPECT_NEAR(values[0], -1.0f, 1e-5f);
    EXPECT_NEAR(values[1], 2.0f, 1e-5f);
    EXPECT_NEAR(values[2], 5.0f, 1e-5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(vectors[i].length(), 1.0f, 1e-5f);
        // Checks the defining equation instead of comparing with the columns of rot, because an
        // eigenvector may point either way.
        EXPECT_TRUE(vectorNear(sym * vectors[i], vectors[i] * values[i], 1e-4f));
    }
    // A triple product of +1 means the vectors form a right-handed set and can serve as a
    // rotation.
    EXPECT_NEAR(vectors[0].crossProduct(vectors[1]).dotProduct(vectors[2]), 1.0f, 1e-5f);

    // With three equal eigenvalues any orthonormal set is a valid answer, so only values are
    // checked.
    Matrix3::IDENTITY.EigenSolveSymmetric(values, vectors);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[2], 1.0f);
}

TEST(Matrix3Misc, OrthonormalizeScaleAndTensor)
{
    // Arguments run by rows, so the first column is (1, 0.05, 0).
    Matrix3 m(1, 0.1f, 0, 0.05f, 2, 0, 0, 0.2f, 3);
    m.Orthonormalize();
    EXPECT_TRUE(isOrthonormal(m, 1e-6f));
    // The first column keeps its direction.
    EXPECT_TRUE(vectorNear(m.GetColumn(0), Vector3(1, 0.05f, 0).normalisedCopy(), 1e-6f));

    Matrix3 rot;
    axisAngle(40, Vector3(1, 1, 0)).ToRotationMatrix(rot);
    EXPECT_FALSE(rot.hasScale());
    EXPECT_FALSE(rot.hasNegativeScale());
    EXPECT_TRUE((rot * 1.01f).hasScale());
    // Flipping one axis makes the determinant negative, whereas a uniform scale of 1.01 only
    // changes the column lengths.
    EXPECT_TRUE((rot * Matrix3(1, 0, 0, 0, -1, 0, 0, 0, 1)).hasNegativeScale());

    Matrix3 t;
    // Entry [r][c] is the first vector's r times the second's c: the middle row is 2 × (4, 5, 6) =
    // (8, 10, 12).
    Matrix3::TensorProduct(Vector3(1, 2, 3), Vector3(4, 5, 6), t);
    EXPECT_EQ(t, Matrix3(4, 5, 6, 8, 10, 12, 12, 15, 18));
    // On the left a vector acts as a row: 1×1 + 2×4 + 3×7 = 30. On the right it acts as a column:
    // 1×1 + 2×2 + 3×3 = 14.
    EXPECT_EQ(Vector3(1, 2, 3) * Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(30, 36, 42));
    EXPECT_EQ(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9) * Vector3(1, 2, 3), Vector3(14, 32, 50));
    EXPECT_EQ(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9).Transpose(), Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 9));
}

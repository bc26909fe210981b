/*
 * Checks a dual quaternion against the rotation and translation it is built from, against rigid
 * matrices, and as a plain value of eight numbers. Components 0 to 3 hold the rotation and 4 to 7
 * the dual part, so the first two tests build one from known parts and read the parts back.
 */
#include <VeskDualQuaternion.h>
#include <VeskMatrix4.h>

#include "MathTestHelpers.h"

using namespace Vesk;
using VeskMathTest::axisAngle;
using VeskMathTest::matrix4Near;
using VeskMathTest::quaternionNear;
using VeskMathTest::sameRotation;
using VeskMathTest::vectorNear;

TEST(DualQuaternionTests, DualPartIsHalfTranslationTimesRotation)
{
    const Real h = 0.70710678f;
    struct Case {
        Quaternion q;
        Vector3 t;
        DualQuaternion expected;
    };
    // In the second row i·(h + h k) = h i − h j, because i·k = −j; halved, that gives the dual
    // part (0, h/2, −h/2, 0).
    const Case cases[] = {
        {Quaternion::IDENTITY, {2, 4, 6}, {1, 0, 0, 0, 0, 1, 2, 3}},
        {Quaternion(h, 0, 0, h), {1, 0, 0}, {h, 0, 0, h, 0, h / 2, -h / 2, 0}},
        {Quaternion(0, 1, 0, 0), {0, 0, 2}, {0, 1, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const DualQuaternion dq(c.q, c.t);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(dq[i], c.expected[i], 1e-7f) << i;
        Quaternion q;
        Vector3 t;
        dq.toRotationTranslation(q, t);
        EXPECT_EQ(q, c.q);
        EXPECT_TRUE(vectorNear(t, c.t, 1e-6f));
    }
}

TEST(DualQuaternionTests, MatrixRoundTripsAndDropsScale)
{
    const Quaternion q = axisAngle(-70, Vector3(1, 2, 0.5f));
    const Vector3 t(3, -1, 8);
    const Affine3 rigid(t, q);
    const DualQuaternion dq(rigid);
    Affine3 back;
    dq.toTransformationMatrix(back);
    EXPECT_TRUE(matrix4Near(back, rigid, 1e-5f));
    // Transforming a point through the dual quaternion's parts equals the matrix.
    Quaternion r;
    Vector3 tr;
    dq.toRotationTranslation(r, tr);
    const Vector3 p(0.5f, -2, 4);
    EXPECT_TRUE(vectorNear(r * p + tr, rigid * p, 1e-5f));

    // A dual quaternion has no room for scale, so the factors 2, 3 and 4 must not leak into the
    // rotation or the translation.
    const DualQuaternion scaled(Affine3(t, q, Vector3(2, 3, 4)));
    scaled.toRotationTranslation(r, tr);
    EXPECT_TRUE(sameRotation(r, q, 1e-5f));
    EXPECT_TRUE(vectorNear(tr, t, 1e-5f));
}

TEST(DualQuaternionTests, ValueBasics)
{
    DualQuaternion a(1, 2, 3, 4, 5, 6, 7, 8), b;
    EXPECT_EQ(b, DualQuaternion(1, 0, 0, 0, 0, 0, 0, 0));
    // After the swap a holds the identity and b holds 1 to 8, which the checks below rely on.
    a.swap(b);
    EXPECT_EQ(b.ptr()[7], 8.0f);
    EXPECT_EQ(a, DualQuaternion());
    EXPECT_NE(a, b);
    const Real values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(DualQuaternion(values), b);
    b.dz = std::numeric_limits<Real>::quiet_NaN();
    EXPECT_TRUE(b.isNaN());
    EXPECT_FALSE(a.isNaN());
}

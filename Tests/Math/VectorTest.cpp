/*
 * Checks vector arithmetic, comparison, tolerances, angles, axis choice and rotation between
 * directions against values worked out by hand. The tests share no state and can run in any order.
 * Results that floats hold exactly are compared with EXPECT_EQ, while rounded ones go through the
 * near helpers with a tolerance. Where many inputs need the same checks, a local Case table holds
 * them and SCOPED_TRACE names the failing row by one of its vectors.
 */
#include <VeskQuaternion.h>
#include <VeskVector.h>

#include "MathTestHelpers.h"

using namespace Vesk;
using VeskMathTest::quaternionNear;
using VeskMathTest::vectorNear;

TEST(Vector3Basics, NormaliseReturnsThePreviousLengthAndKeepsZero)
{
    Vector3 v(3, 4, 0);
    // The return value is the length before the change: the root of 9 + 16 is 5.
    EXPECT_EQ(v.normalise(), 5.0f);
    EXPECT_TRUE(vectorNear(v, Vector3(0.6f, 0.8f, 0), 1e-7f));
    Vector3 zero(0, 0, 0);
    // A zero vector has no direction; it returns 0 and stays as it is instead of being divided by
    // zero.
    EXPECT_EQ(zero.normalise(), 0.0f);
    EXPECT_EQ(zero, Vector3::ZERO);
    EXPECT_EQ(Vector3::ZERO.normalisedCopy(), Vector3::ZERO);
    Vector2 zero2(0, 0);
    EXPECT_EQ(zero2.normalise(), 0.0f);
    EXPECT_EQ(zero2, Vector2::ZERO);
    // The squared lengths, 3e-14 here and 1e-10 on the next line, lie on either side of the limit
    // for zero.
    EXPECT_TRUE(Vector3(1e-7f, 1e-7f, 1e-7f).isZeroLength());
    EXPECT_FALSE(Vector3(1e-5f, 0, 0).isZeroLength());
}

TEST(Vector3Basics, ComparisonIsComponentwiseNotAnOrdering)
{
    // Against a, c is smaller in x and z but larger in y, so neither operator holds. For that
    // reason these operators cannot serve as the order of a sort or a sorted container.
    const Vector3 a(1, 2, 3), b(2, 3, 4), c(0, 5, 1);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_FALSE(a > b);
    // c is neither smaller, greater nor equal.
    EXPECT_FALSE(c < a);
    EXPECT_FALSE(c > a);
    EXPECT_FALSE(c == a);
    // Equal components are not strictly smaller.
    EXPECT_FALSE(Vector3(1, 2, 3) < Vector3(2, 2, 4));
    EXPECT_TRUE(Vector2(0, 0) < Vector2(1, 1));
    EXPECT_FALSE(Vector2(0, 2) < Vector2(1, 1));
    EXPECT_FALSE(Vector2(0, 2) > Vector2(1, 1));
    EXPECT_TRUE(Vector4(1, 2, 3, 4) == Vector4(Vector3(1, 2, 3), 4));
    // A Vector4 made from a Vector3 alone takes w = 1, as a position does.
    EXPECT_EQ(Vector4(Vector3(1, 2, 3)).w, 1.0f);
}

TEST(Vector3Basics, ProductsAndHelpers)
{
    const Vector3 x = Vector3::UNIT_X, y = Vector3::UNIT_Y;
    EXPECT_EQ(x.crossProduct(y), Vector3::UNIT_Z);
    EXPECT_EQ(y.crossProduct(x), Vector3::NEGATIVE_UNIT_Z);
    // The products are 4, -10 and -18, which add up to -24; with absolute values, on the next
    // line, they add up to 32.
    EXPECT_EQ(Vector3(1, -2, 3).dotProduct(Vector3(4, 5, -6)), -24.0f);
    EXPECT_EQ(Vector3(1, -2, 3).absDotProduct(Vector3(4, 5, -6)), 32.0f);
    // Reflection turns round the part along the normal: y goes from -1 to 1 and x stays.
    EXPECT_EQ(Vector3(1, -1, 0).reflect(Vector3::UNIT_Y), Vector3(1, 1, 0));
    EXPECT_EQ(Vector3(0, 0, 0).midPoint(Vector3(2, 4, -6)), Vector3(1, 2, -3));
    EXPECT_EQ(Vector3(1, 2, 3).distance(Vector3(1, 5, 7)), 5.0f);
    Vector3 lo(1, 5, 3), hi(1, 5, 3);
    // Works per component and in place, so the result can mix both inputs: x stays 1, y drops to 0
    // and the equal z stays 3.
    lo.makeFloor(Vector3(2, 0, 3));
    hi.makeCeil(Vector3(2, 0, 3));
    EXPECT_EQ(lo, Vector3(1, 0, 3));
    EXPECT_EQ(hi, Vector3(2, 5, 3));
    EXPECT_EQ(Vector3(2, 4, 8) / Vector3(2, 2, 2), Vector3(1, 2, 4));
    EXPECT_EQ(2.0f * Vector3(1, 2, 3), Vector3(2, 4, 6));
    EXPECT_EQ(Vector2(1, 0).crossProduct(Vector2(0, 1)), 1.0f);
    // A quarter turn anticlockwise: (x, y) becomes (-y, x).
    EXPECT_EQ(Vector2(1, 2).perpendicular(), Vector2(-2, 1));
}

TEST(Vector3Basics, TolerantEquality)
{
    const Vector3 a(1, 2, 3);
    // Two components are off by 0.0009 each. The points are about 0.0013 apart, which is more than
    // the tolerance, so the limit applies to each component and not to the distance.
    EXPECT_TRUE(a.positionEquals(Vector3(1.0009f, 1.9991f, 3), 1e-3f));
    EXPECT_FALSE(a.positionEquals(Vector3(1.002f, 2, 3), 1e-3f));
    // Relative: far from the origin a larger absolute error is close.
    const Vector3 far(1000, 0, 0);
    EXPECT_TRUE(far.positionCloses(Vector3(1001, 0, 0), 1e-3f));
    EXPECT_FALSE(far.positionEquals(Vector3(1001, 0, 0), 1e-3f));
    // An error of 0.1 at length 1 is 10 percent, against 0.1 percent for the pair at 1000.
    EXPECT_FALSE(Vector3(1, 0, 0).positionCloses(Vector3(1.1f, 0, 0), 1e-3f));
    // Lengths are ignored and the angle counts: 0.1 over 10 is about 0.57 degrees, and 0.2 over 10
    // on the next line about 1.15, just past the limit.
    EXPECT_TRUE(Vector3(1, 0, 0).directionEquals(Vector3(10, 0.1f, 0), Radian(Degree(1))));
    EXPECT_FALSE(Vector3(1, 0, 0).directionEquals(Vector3(10, 0.2f, 0), Radian(Degree(1))));
    EXPECT_TRUE(Vector3(0, std::numeric_limits<Real>::quiet_NaN(), 0).isNaN());
    // Infinity is not a NaN, so isNaN cannot stand in for a check that a vector is finite.
    EXPECT_FALSE(Vector3(0, Math::POS_INFINITY, 0).isNaN());
}

TEST(Vector3Basics, AngleBetween)
{
    struct Case {
        Vector3 a, b;
        Real radians;
    };
    // The lengths differ on purpose from row to row, as the angle must not depend on them.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, Math::HALF_PI},
        {{1, 0, 0}, {-2, 0, 0}, Math::PI},
        {{3, 0, 0}, {5, 0, 0}, 0},
        {{1, 1, 0}, {1, 0, 0}, Math::PI / 4},
        // A zero vector gives a right angle rather than NaN.
        {{0, 0, 0}, {1, 0, 0}, Math::HALF_PI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_NEAR(c.a.angleBetween(c.b).valueRadians(), c.radians, 1e-6f);
    }
    EXPECT_NEAR(Vector2(1, 0).angleBetween(Vector2(-1, 1)).valueRadians(), 0.75f * Math::PI, 1e-6f);
}

TEST(Vector3Basics, PerpendicularAndPrimaryAxis)
{
    struct Case {
        Vector3 v, perpendicular, primary;
    };
    // The perpendiculars follow one pattern: Z × v where no component is larger than x in size,
    // otherwise X × v. So (-3, 1, 2) gives (-1, -3, 0) and (0.1, -5, 2) gives (0, -2, -5). The
    // primary axis keeps the sign of the largest component, and the tie in (2, 2, 0) goes to x.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
        {{3, 0, 4}, {0, -1, 0}, {0, 0, 1}},
        {{-3, 1, 2}, Vector3(-1, -3, 0).normalisedCopy(), {-1, 0, 0}},
        {{0.1f, -5, 2}, Vector3(0, -2, -5).normalisedCopy(), {0, -1, 0}},
        {{2, 2, 0}, Vector3(-2, 2, 0).normalisedCopy(), {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_TRUE(vectorNear(c.v.perpendicular(), c.perpendicular, 1e-6f));
        EXPECT_NEAR(c.v.perpendicular().dotProduct(c.v), 0.0f, 1e-6f);
        EXPECT_EQ(c.v.primaryAxis(), c.primary);
    }
    EXPECT_EQ(Vector2(-3, 2).primaryAxis(), Vector2::NEGATIVE_UNIT_X);
    EXPECT_EQ(Vector2(1, 2).primaryAxis(), Vector2::UNIT_Y);
}

TEST(Vector3Rotation, GetRotationToTable)
{
    // Sine and cosine of 45 degrees, the half angle that a quaternion holds for a quarter turn.
    const Real h = 0.70710678f;
    struct Case {
        Vector3 from, to, fallback;
        Quaternion expected;
    };
    // Quaternions are written w, x, y, z. Opposite directions leave the axis open, as every
    // perpendicular one would do, so the fallback column decides it where it is not zero.
    const Case cases[] = {
        // Opposite directions without a fallback: a half turn about Y.
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 1, 0}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0, 1}},
        {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {0, 0, -1, 0}},
        // Parallel: no rotation.
        {{0, 1, 0}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0, 0}},
        // A quarter turn about Z, then one about −Y for vectors of other lengths.
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {h, 0, 0, h}},
        {{2, 0, 0}, {0, 0, 3}, {0, 0, 0}, {h, 0, -h, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const Quaternion q = c.from.getRotationTo(c.to, c.fallback);
        EXPECT_TRUE(quaternionNear(q, c.expected, 1e-6f));
        // Checks the effect as well as the components: the rotation has to carry one direction
        // onto the other, whatever their lengths.
        EXPECT_TRUE(vectorNear(q * c.from.normalisedCopy(), c.to.normalisedCopy(), 1e-6f));
    }
    const Vector3 from(0.3f, -1.2f, 0.5f), to(-2, 0.4f, 1.7f);
    EXPECT_TRUE(vectorNear(from.getRotationTo(to) * from.normalisedCopy(), to.normalisedCopy(), 1e-6f));
}

TEST(Vector3Rotation, RandomDeviantTurnsByTheAngle)
{
    const Vector3 v = Vector3(1, 2, -0.5f).normalisedCopy();
    // The turn goes about a random axis, so the check is repeated; the angle has to hold for each
    // draw.
    for (int i = 0; i < 50; ++i) {
        const Vector3 d = v.randomDeviant(Radian(Degree(20)));
        EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(v.angleBetween(d).valueDegrees(), 20.0f, 1e-2f);
        const Vector2 d2 = Vector2(1, 0).randomDeviant(Radian(Degree(30)));
        // In two dimensions the given angle is an upper limit, not the exact turn, hence the
        // one-sided check.
        EXPECT_LE(Vector2(1, 0).angleBetween(d2).valueDegrees(), 30.01f);
        EXPECT_NEAR(d2.length(), 1.0f, 1e-5f);
    }
    // A right angle away from Z is somewhere in the XY plane, so z must be 0 whichever way the
    // turn goes.
    const Vector3 withUp = Vector3::UNIT_Z.randomDeviant(Radian(Degree(90)), Vector3::UNIT_X);
    EXPECT_NEAR(withUp.z, 0.0f, 1e-5f);
}

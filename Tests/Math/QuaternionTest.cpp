/*
 * Pins down the quaternion conventions and then the operations built on them: conversion to and
 * from axes, matrices and angles, algebra, and interpolation. Components are in the order w, x, y,
 * z, and a rotation by θ about u is held as cos(θ/2) and u·sin(θ/2), so q and −q turn vectors
 * alike. Results whose sign is open are compared as rotations, the others component by component.
 * A shared set of sample rotations feeds the round trips, where converting there and back must
 * restore the start.
 */
#include <VeskQuaternion.h>

#include "MathTestHelpers.h"

using namespace Vesk;
using VeskMathTest::axisAngle;
using VeskMathTest::matrix3Near;
using VeskMathTest::quaternionNear;
using VeskMathTest::sameRotation;
using VeskMathTest::vectorNear;

namespace {
// Picks rotations that are awkward to convert: none at all, a tiny one, half turns where w is 0
// about different axes, one just short of a half turn, and 250°, where w = cos 125° is negative.
// Several axes are not of unit length.
std::vector<Quaternion> sampleRotations()
{
    return {Quaternion::IDENTITY, axisAngle(90, Vector3::UNIT_Z), axisAngle(-30, Vector3(1, 2, 3)),
        axisAngle(179, Vector3(0, 1, -1)), axisAngle(180, Vector3::UNIT_X), axisAngle(180, Vector3(1, 1, 0)),
        axisAngle(180, Vector3(0.2f, 0.3f, 1)), axisAngle(250, Vector3(-1, 0.5f, 0.2f)),
        axisAngle(0.01f, Vector3(3, -1, 2))};
}
} // namespace

TEST(QuaternionConvention, FromAngleAxisAndRotationDirection)
{
    // The sine and cosine of 45°, which is half of the 90° turns below.
    const Real h = 0.70710678f;
    EXPECT_TRUE(quaternionNear(Quaternion(Degree(90), Vector3::UNIT_Z), Quaternion(h, 0, 0, h), 1e-7f));
    EXPECT_TRUE(quaternionNear(Quaternion(Degree(180), Vector3::UNIT_Y), Quaternion(0, 0, 1, 0), 1e-7f));
    EXPECT_TRUE(quaternionNear(Quaternion(Degree(-90), Vector3::UNIT_X), Quaternion(h, -h, 0, 0), 1e-7f));

    struct Case {
        Vector3 axis;
        Real degrees;
        Vector3 in, out;
    };
    // Positive angles turn counter-clockwise when seen from the tip of the axis, so z takes x to
    // y. In the last row the 5 along the axis stays as it is, while (1, 0) turns by 45° to (h, h).
    const Case cases[] = {
        {Vector3::UNIT_Z, 90, Vector3::UNIT_X, Vector3::UNIT_Y},
        {Vector3::UNIT_X, 90, Vector3::UNIT_Y, Vector3::UNIT_Z},
        {Vector3::UNIT_Y, 90, Vector3::UNIT_Z, Vector3::UNIT_X},
        {Vector3::UNIT_Y, 90, Vector3(2, 0, 0), Vector3(0, 0, -2)},
        {Vector3::UNIT_Z, 45, Vector3(1, 0, 5), Vector3(h, h, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const Quaternion q(Degree(c.degrees), c.axis);
        EXPECT_TRUE(vectorNear(q * c.in, c.out, 1e-6f));
        Matrix3 m;
        // The matrix made from the quaternion has to turn the vector the same way, which would
        // fail if it were transposed.
        q.ToRotationMatrix(m);
        EXPECT_TRUE(vectorNear(m * c.in, c.out, 1e-6f));
    }
    // p · q rotates by q first.
    const Quaternion p = axisAngle(90, Vector3::UNIT_Z), q = axisAngle(90, Vector3::UNIT_X);
    // The turn q takes y to z, and p about z then leaves it alone. In the opposite order y would
    // go to −x and stay there, so the expected z settles the order.
    EXPECT_TRUE(vectorNear((p * q) * Vector3::UNIT_Y, p * (q * Vector3::UNIT_Y), 1e-6f));
    EXPECT_TRUE(vectorNear((p * q) * Vector3::UNIT_Y, Vector3::UNIT_Z, 1e-6f));
}

TEST(QuaternionConvention, FromAxesAndBack)
{
    const Real h = 0.70710678f;
    struct Case {
        Vector3 x, y, z;
        Quaternion expected;
    };
    // The three vectors are where x, y and z end up. The rows with two negated axes are half turns
    // with w = 0, so w cannot be used as a divisor to find the other components.
    const Case cases[] = {
        {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z, {1, 0, 0, 0}},
        // X→Y, Y→Z, Z→X: a third of a turn about (1, 1, 1).
        {Vector3::UNIT_Y, Vector3::UNIT_Z, Vector3::UNIT_X, {0.5f, 0.5f, 0.5f, 0.5f}},
        {Vector3::NEGATIVE_UNIT_X, Vector3::NEGATIVE_UNIT_Y, Vector3::UNIT_Z, {0, 0, 0, 1}},
        {Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_Z, Vector3::UNIT_Y, {h, -h, 0, 0}},
        {Vector3::NEGATIVE_UNIT_X, Vector3::UNIT_Y, Vector3::NEGATIVE_UNIT_Z, {0, 0, 1, 0}},
        {Vector3::UNIT_X, Vector3::NEGATIVE_UNIT_Y, Vector3::NEGATIVE_UNIT_Z, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const Quaternion q(c.x, c.y, c.z);
        // Axes determine a quaternion only up to its sign, so the rotations are compared rather
        // than the components.
        EXPECT_TRUE(sameRotation(q, c.expected, 1e-6f));
        const Vector3 axes[3] = {c.x, c.y, c.z};
        EXPECT_TRUE(sameRotation(Quaternion(axes), c.expected, 1e-6f));
        Vector3 x, y, z;
        // Reading the axes back must return the input, both all at once and through the
        // single-axis getters.
        q.ToAxes(x, y, z);
        EXPECT_TRUE(vectorNear(x, c.x, 1e-6f));
        EXPECT_TRUE(vectorNear(y, c.y, 1e-6f));
        EXPECT_TRUE(vectorNear(z, c.z, 1e-6f));
        EXPECT_TRUE(vectorNear(q.xAxis(), c.x, 1e-6f));
        EXPECT_TRUE(vectorNear(q.yAxis(), c.y, 1e-6f));
        EXPECT_TRUE(vectorNear(q.zAxis(), c.z, 1e-6f));
    }
}

TEST(QuaternionConvention, MatrixAndAngleAxisRoundTrips)
{
    // The samples cover the trace branch and each largest-diagonal branch of the matrix reading.
    for (const Quaternion& q : sampleRotations()) {
        SCOPED_TRACE(q);
        Matrix3 m;
        q.ToRotationMatrix(m);
        // The 250° sample has a negative w, and a matrix cannot tell it from its negation, so this
        // too is a comparison of rotations.
        EXPECT_TRUE(sameRotation(Quaternion(m), q, 2e-6f));
        // Unequal components of mixed sign, so that a swapped axis or a wrong sign shows up in the
        // result.
        const Vector3 v(0.3f, -2, 1.5f);
        EXPECT_TRUE(vectorNear(q * v, m * v, 1e-5f));
        Radian angle;
        Vector3 axis;
        q.ToAngleAxis(angle, axis);
        EXPECT_TRUE(sameRotation(Quaternion(angle, axis), q, 2e-6f));
    }
    Radian angle;
    Vector3 axis;
    // Without a turn the axis is undefined; the result is then angle 0 about x rather than a
    // division by zero.
    Quaternion::IDENTITY.ToAngleAxis(angle, axis);
    EXPECT_EQ(angle.valueRadians(), 0.0f);
    EXPECT_EQ(axis, Vector3::UNIT_X);
    Degree degrees;
    // The angle comes back as 250° and not as 110° about the opposite axis: half of it is 125°,
    // whose negative cosine is kept in w. The angle can therefore exceed 180°.
    axisAngle(250, Vector3::UNIT_Y).ToAngleAxis(degrees, axis);
    EXPECT_NEAR(degrees.valueDegrees(), 250.0f, 1e-3f);
}

TEST(QuaternionAlgebra, NormInverseAndZero)
{
    Quaternion q(1, 2, 3, 4);
    // Norm is the squared length, 1 + 4 + 9 + 16 = 30, with no square root taken. normalise
    // returns this squared value too, as it was before scaling.
    EXPECT_EQ(q.Norm(), 30.0f);
    // Inverse divides by the norm and so works for any length but zero. UnitInverse only negates
    // the vector part, which is a true inverse for unit quaternions alone; both are checked before
    // q is normalised.
    EXPECT_TRUE(quaternionNear(q * q.Inverse(), Quaternion::IDENTITY, 1e-6f));
    EXPECT_EQ(q.UnitInverse(), Quaternion(1, -2, -3, -4));
    EXPECT_EQ(q.normalise(), 30.0f);
    EXPECT_NEAR(q.Norm(), 1.0f, 1e-6f);
    // Zero has no inverse, so zero is returned instead of a division by zero.
    EXPECT_EQ(Quaternion::ZERO.Inverse(), Quaternion::ZERO);
    // A zero quaternion stays zero instead of becoming NaN.
    Quaternion zero(0, 0, 0, 0);
    EXPECT_EQ(zero.normalise(), 0.0f);
    EXPECT_EQ(zero, Quaternion::ZERO);
    EXPECT_EQ(Quaternion().w, 1.0f);
    // One NaN component is enough, even when the other three are ordinary numbers.
    EXPECT_TRUE(Quaternion(0, std::numeric_limits<Real>::quiet_NaN(), 0, 0).isNaN());
}

TEST(QuaternionAlgebra, ExpAndLogAreInverse)
{
    for (const Quaternion& q : sampleRotations()) {
        // Near w = ±1 the half angle is badly determined by w, and its sine nearly vanishes. This
        // skips the identity and the 0.01° sample, whose w differs from 1 by only about 4e-9.
        if (q.w <= -1 + 1e-6f || q.w >= 1 - 1e-6f)
            continue;
        SCOPED_TRACE(q);
        const Quaternion log = q.Log();
        // The log of a unit quaternion is a pure vector of axis times half angle; Exp reads the
        // vector's length back as that half angle.
        EXPECT_EQ(log.w, 0.0f);
        EXPECT_TRUE(quaternionNear(log.Exp(), q, 2e-5f));
    }
    // The log of a rotation by θ about u is (0, θu/2).
    const Quaternion log = axisAngle(60, Vector3::UNIT_Y).Log();
    EXPECT_TRUE(quaternionNear(log, Quaternion(0, 0, Math::PI / 6, 0), 1e-6f));
    // A tolerance of 0 demands exact results at the limit, where the vector part has no direction
    // to divide out.
    EXPECT_TRUE(quaternionNear(Quaternion::IDENTITY.Log(), Quaternion::ZERO, 0));
    EXPECT_TRUE(quaternionNear(Quaternion::ZERO.Exp(), Quaternion::IDENTITY, 0));
}

TEST(QuaternionAlgebra, EulerReadings)
{
    struct Case {
        Quaternion q;
        Real roll, pitch, yaw;
    };
    // Roll is read about z, pitch about x and yaw about y. With a single axis turned by less than
    // 90°, the two ways of reading agree and the other two angles are zero.
    const Case cases[] = {
        {axisAngle(30, Vector3::UNIT_Z), 30, 0, 0},
        {axisAngle(-50, Vector3::UNIT_X), 0, -50, 0},
        {axisAngle(70, Vector3::UNIT_Y), 0, 0, 70},
        {Quaternion::IDENTITY, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        for (bool reproject : {true, false}) {
            EXPECT_NEAR(c.q.getRoll(reproject).valueDegrees(), c.roll, 1e-3f);
            EXPECT_NEAR(c.q.getPitch(reproject).valueDegrees(), c.pitch, 1e-3f);
            EXPECT_NEAR(c.q.getYaw(reproject).valueDegrees(), c.yaw, 1e-3f);
        }
    }
    // Beyond a quarter turn the other readings flip to ±180, as the formulas say; the roll is exact.
    EXPECT_NEAR(axisAngle(150, Vector3::UNIT_Z).getRoll().valueDegrees(), 150.0f, 1e-3f);
    EXPECT_NEAR(axisAngle(150, Vector3::UNIT_Z).getRoll(false).valueDegrees(), 150.0f, 1e-3f);
    // The result may be +180° or −180°, which are the same angle, so only its size is compared.
    EXPECT_NEAR(std::fabs(axisAngle(150, Vector3::UNIT_Z).getPitch().valueDegrees()), 180.0f, 1e-3f);
    // The two readings part for combined rotations: only the reprojected one is the local axis angle.
    const Quaternion combined = axisAngle(40, Vector3::UNIT_Y) * axisAngle(30, Vector3::UNIT_X);
    // The product turns by 30° about x first, then by 40° about y. The local z axis ends up with x
    // = cos 30°·sin 40° and z = cos 30°·cos 40°, so the common factor drops out and the yaw is
    // exactly 40°.
    EXPECT_NEAR(combined.getYaw(true).valueDegrees(), 40.0f, 1e-3f);
}

TEST(QuaternionAlgebra, Equality)
{
    const Quaternion a = axisAngle(30, Vector3::UNIT_Z);
    const Quaternion b = axisAngle(31, Vector3::UNIT_Z);
    // The two rotations are 1° apart, which lies between the two tolerances.
    EXPECT_TRUE(a.equals(b, Degree(1.5f)));
    EXPECT_FALSE(a.equals(b, Degree(0.5f)));
    // −q is the same orientation.
    EXPECT_TRUE(a.equals(-a, Degree(0.1f)));
    EXPECT_TRUE(a.orientationEquals(-a));
    EXPECT_FALSE(a.orientationEquals(axisAngle(40, Vector3::UNIT_Z)));
    // Here the tolerance is not an angle but bounds how far the dot product falls short of ±1.
    // That product is cos 0.5°, about 0.99996, so the shortfall lies between 1e-5 and 1e-3.
    EXPECT_TRUE(a.orientationEquals(b, 1e-3f));
    EXPECT_FALSE(a.orientationEquals(b, 1e-5f));
}

TEST(QuaternionInterpolation, SlerpEndpointsMidpointAndShortestPath)
{
    // The two are 120° apart about one axis, so a blend at constant speed is at 10 + 120·t
    // degrees; t = 0.25 gives 40°.
    const Quaternion p = axisAngle(10, Vector3::UNIT_Y);
    const Quaternion q = axisAngle(130, Vector3::UNIT_Y);
    EXPECT_TRUE(quaternionNear(Quaternion::Slerp(0, p, q), p, 1e-6f));
    EXPECT_TRUE(quaternionNear(Quaternion::Slerp(1, p, q), q, 1e-6f));
    for (Real t : {0.25f, 0.5f, 0.8f}) {
        SCOPED_TRACE(t);
        const Quaternion s = Quaternion::Slerp(t, p, q);
        EXPECT_TRUE(sameRotation(s, axisAngle(10 + 120 * t, Vector3::UNIT_Y), 1e-6f));
        EXPECT_NEAR(s.Norm(), 1.0f, 1e-6f);
    }
    // −q is the same orientation the long way round; the shortest path takes the short one.
    const Quaternion longWay = Quaternion::Slerp(0.5f, p, -q);
    const Quaternion shortWay = Quaternion::Slerp(0.5f, p, -q, true);
    EXPECT_TRUE(sameRotation(shortWay, axisAngle(70, Vector3::UNIT_Y), 1e-6f));
    EXPECT_TRUE(sameRotation(longWay, axisAngle(70 + 180, Vector3::UNIT_Y), 1e-6f));
    // A normalised linear blend keeps to the same arc but not to constant speed. At one half it
    // matches slerp by symmetry, so an exact angle can be expected there.
    EXPECT_TRUE(sameRotation(Quaternion::nlerp(0.5f, p, -q, true), axisAngle(70, Vector3::UNIT_Y), 1e-6f));
    EXPECT_NEAR(Quaternion::nlerp(0.3f, p, q).Norm(), 1.0f, 1e-6f);
}

TEST(QuaternionInterpolation, NearlyEqualRotationsBlendLinearlyAndNormalised)
{
    const Quaternion p = axisAngle(20, Vector3(1, 1, 0));
    const Quaternion q = axisAngle(21, Vector3(1, 1, 0));
    // This has to hold for the rest to exercise the linear blend, so the test stops here if it
    // does not. The two are 1° apart, which makes the dot product about 0.99996.
    ASSERT_GT(p.Dot(q), 1 - Quaternion::msEpsilon);
    const Quaternion s = Quaternion::Slerp(0.3f, p, q);
    // Repeats the blend by hand with weights 1 − t = 0.7 and t = 0.3. The sum is slightly shorter
    // than 1, which is why it is normalised.
    Quaternion expected = p * 0.7f + q * 0.3f;
    expected.normalise();
    EXPECT_TRUE(quaternionNear(s, expected, 1e-7f));
    EXPECT_NEAR(s.Norm(), 1.0f, 1e-6f);
    // Exactly opposite without the shortest path: the blend at one half is zero and stays zero, not NaN.
    const Quaternion opposite = Quaternion::Slerp(0.5f, p, -p);
    EXPECT_FALSE(opposite.isNaN());
    EXPECT_TRUE(quaternionNear(opposite, Quaternion::ZERO, 1e-7f));
}

TEST(QuaternionInterpolation, ExtraSpinsSquadAndIntermediate)
{
    // With p as the identity, the expected angles below are simply the turn reached so far. The
    // extra spin must vanish at both ends, so that the keys are still met.
    const Quaternion p = axisAngle(0, Vector3::UNIT_Z);
    const Quaternion q = axisAngle(90, Vector3::UNIT_Z);
    EXPECT_TRUE(sameRotation(Quaternion::SlerpExtraSpins(0, p, q, 1), p, 1e-6f));
    EXPECT_TRUE(sameRotation(Quaternion::SlerpExtraSpins(1, p, q, 1), q, 1e-6f));
    // One extra spin adds a half turn of the quaternion (a full turn of the rotation) over the way.
    EXPECT_TRUE(sameRotation(Quaternion::SlerpExtraSpins(0.5f, p, q, 1), axisAngle(45 + 180, Vector3::UNIT_Z), 1e-5f));
    EXPECT_TRUE(sameRotation(Quaternion::SlerpExtraSpins(0.5f, p, q, 0), axisAngle(45, Vector3::UNIT_Z), 1e-6f));

    const Quaternion keys[4] = {axisAngle(0, Vector3::UNIT_Y), axisAngle(30, Vector3(0, 1, 0.2f)),
        axisAngle(70, Vector3(0.1f, 1, 0)), axisAngle(100, Vector3::UNIT_Y)};
    // These receive the control points that belong to the second and third key. The first and
    // fourth key only shape the curve, which runs from keys[1] to keys[2].
    Quaternion a, b;
    Quaternion::Intermediate(keys[0], keys[1], keys[2], keys[3], a, b);
    EXPECT_TRUE(quaternionNear(Quaternion::Squad(0, keys[1], a, b, keys[2]), keys[1], 1e-6f));
    EXPECT_TRUE(quaternionNear(Quaternion::Squad(1, keys[1], a, b, keys[2]), keys[2], 1e-6f));
    const Quaternion mid = Quaternion::Squad(0.5f, keys[1], a, b, keys[2]);
    EXPECT_NEAR(mid.Norm(), 1.0f, 1e-5f);
    // The upper bound only restates unit length. A dot product above 0.99 means less than about 8°
    // in half angles, so the curve may bend away from slerp by at most about 16° of rotation.
    EXPECT_LT(Quaternion::Slerp(0.5f, keys[1], keys[2]).Dot(mid), 1.0f + 1e-6f);
    EXPECT_GT(Quaternion::Slerp(0.5f, keys[1], keys[2]).Dot(mid), 0.99f);
    // Evenly spaced keys on one axis: the control points lie on the same great circle and squad is slerp.
    const Quaternion even[4] = {axisAngle(0, Vector3::UNIT_X), axisAngle(20, Vector3::UNIT_X),
        axisAngle(40, Vector3::UNIT_X), axisAngle(60, Vector3::UNIT_X)};
    // The steps into and out of even[1] are both 20° and cancel, so its control point is the key
    // itself. Halfway between 20° and 40° the curve is then at 30°.
    Quaternion::Intermediate(even[0], even[1], even[2], even[3], a, b);
    EXPECT_TRUE(quaternionNear(a, even[1], 1e-5f));
    EXPECT_TRUE(sameRotation(Quaternion::Squad(0.5f, even[1], a, b, even[2]), axisAngle(30, Vector3::UNIT_X), 1e-5f));
}

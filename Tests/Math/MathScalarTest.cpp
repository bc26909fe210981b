/*
 * Tests the scalar side of the library: constants, angle types, table-driven trigonometry, random
 * numbers, face normals, tangents and stream text. The angle unit, the random provider and the
 * trigonometry tables are shared by the whole process, so a test that changes one first creates a
 * MathStateGuard, whose destructor puts the defaults back. Table results are compared with the
 * standard library within a tolerance derived from the table step, while direct calls are expected
 * to match it exactly.
 */
#include <VeskDualQuaternion.h>
#include <VeskMath.h>
#include <VeskVector.h>

#include "MathTestHelpers.h"

#include <cstring>
#include <sstream>

using namespace Vesk;

namespace {
// Copies the bytes with memcpy because reading a float through an integer pointer breaks the
// aliasing rules. Comparing bits shows a difference in the last place that a tolerance would hide.
uint32 floatBits(float f)
{
    uint32 u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Returns a settable constant, so the range arithmetic built on the unit random number can be
// checked with exact results.
struct FixedProvider : Math::RandomValueProvider {
    Real value = 0.25f;
    Real getRandomUnit() override { return value; }
};

// Restores the process-wide state the tests change.
struct MathStateGuard {
    // Runs on every way out of a test, including the early return of a failed ASSERT, so later
    // tests start from the defaults.
    ~MathStateGuard()
    {
        Math::setAngleUnit(Math::ANGLE_DEGREE);
        Math::SetRandomValueProvider(nullptr);
        // The table size is changed by constructing a Math object and outlives it, so a
        // short-lived one brings back 4096 entries. The check spares a rebuild when the size was
        // not touched.
        if (Math::getTrigTableSize() != 4096) {
            Math m(4096);
        }
    }
};
} // namespace

TEST(MathConstants, ExactBitsAndDerivedValues)
{
    EXPECT_EQ(floatBits(Math::PI), 0x40490FDBu);
    EXPECT_EQ(floatBits(Math::LOG2), 0x3F317218u);
    // Doubling or halving a float is exact, so equality can be demanded here; the conversion
    // factors below are rounded and need a tolerant comparison.
    EXPECT_EQ(Math::TWO_PI, 2 * Math::PI);
    EXPECT_EQ(Math::HALF_PI, 0.5f * Math::PI);
    EXPECT_FLOAT_EQ(Math::fDeg2Rad * 180.0f, Math::PI);
    EXPECT_FLOAT_EQ(Math::fRad2Deg * Math::PI, 180.0f);
    EXPECT_TRUE(std::isinf(Math::POS_INFINITY) && Math::POS_INFINITY > 0);
    EXPECT_TRUE(std::isinf(Math::NEG_INFINITY) && Math::NEG_INFINITY < 0);
    EXPECT_EQ(Matrix3::EPSILON, 1e-06f);
    EXPECT_EQ(Matrix3::msSvdEpsilon, 1e-04f);
    EXPECT_EQ(Matrix3::msSvdMaxIterations, 32u);
    EXPECT_EQ(Quaternion::msEpsilon, 1e-03f);
}

TEST(MathAngles, RadianAndDegreeMixFreely)
{
    EXPECT_FLOAT_EQ(Radian(Degree(180)).valueRadians(), Math::PI);
    EXPECT_FLOAT_EQ(Degree(Radian(Math::HALF_PI)).valueDegrees(), 90.0f);
    EXPECT_FLOAT_EQ((Radian(1) + Degree(90)).valueRadians(), 1 + Math::HALF_PI);
    EXPECT_FLOAT_EQ((Degree(90) - Radian(Math::HALF_PI)).valueDegrees(), 0.0f);
    // Two radians are about 114.6 degrees, between the 90 and 120 used here, so comparing the raw
    // numbers without converting would give wrong answers.
    EXPECT_TRUE(Degree(90) < Radian(2));
    EXPECT_TRUE(Radian(2) > Degree(90));
    EXPECT_FALSE(Degree(120) < Radian(2));
    EXPECT_FLOAT_EQ((2.0f * Degree(30)).valueRadians(), Math::PI / 3);
    Radian r(0);
    r += Degree(45);
    EXPECT_FLOAT_EQ(r.valueDegrees(), 45.0f);
}

TEST(MathAngles, AngleUnitGovernsPlainNumbers)
{
    MathStateGuard guard;
    EXPECT_EQ(Math::getAngleUnit(), Math::ANGLE_DEGREE);
    EXPECT_FLOAT_EQ(Math::AngleUnitsToRadians(180), Math::PI);
    EXPECT_FLOAT_EQ(Math::RadiansToAngleUnits(Math::PI), 180.0f);
    EXPECT_FLOAT_EQ(Math::AngleUnitsToDegrees(90), 90.0f);
    // Angle wraps a plain number in the current unit: 90 means a quarter turn here, while after
    // the switch to radians below Math::PI means a half turn.
    EXPECT_FLOAT_EQ(Radian(Angle(90)).valueRadians(), Math::HALF_PI);
    EXPECT_FLOAT_EQ(Radian(Math::PI).valueAngleUnits(), 180.0f);

    Math::setAngleUnit(Math::ANGLE_RADIAN);
    EXPECT_FLOAT_EQ(Math::AngleUnitsToRadians(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(Math::AngleUnitsToDegrees(Math::PI), 180.0f);
    EXPECT_FLOAT_EQ(Math::DegreesToAngleUnits(180), Math::PI);
    EXPECT_FLOAT_EQ(Degree(Angle(Math::PI)).valueDegrees(), 180.0f);
    EXPECT_FLOAT_EQ(Degree(90).valueAngleUnits(), Math::HALF_PI);

    // A Math object resets the unit to degrees.
    Math m;
    EXPECT_EQ(Math::getAngleUnit(), Math::ANGLE_DEGREE);
}

TEST(MathFunctions, ClampedInverseTrigonometry)
{
    struct Case {
        Real x;
        Real acos;
        Real asin;
    };
    // Arguments outside −1 to 1 count as the nearest bound: 1.5 gives the results of 1, an arc
    // cosine of 0 and an arc sine of π/2, where std::acos would return NaN.
    const Case cases[] = {
        {1.5f, 0.0f, Math::HALF_PI},
        {1.0f, 0.0f, Math::HALF_PI},
        {-1.0f, Math::PI, -Math::HALF_PI},
        {-2.0f, Math::PI, -Math::HALF_PI},
        {0.5f, std::acos(0.5f), std::asin(0.5f)},
        {0.0f, Math::HALF_PI, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(Math::ACos(c.x).valueRadians(), c.acos);
        EXPECT_FLOAT_EQ(Math::ASin(c.x).valueRadians(), c.asin);
    }
}

TEST(MathFunctions, ScalarHelpers)
{
    EXPECT_EQ(Math::Sign(-3.0f), -1.0f);
    EXPECT_EQ(Math::Sign(0.0f), 0.0f);
    EXPECT_EQ(Math::Sign(2.0f), 1.0f);
    EXPECT_EQ(Math::ISign(-7), -1);
    EXPECT_EQ(Math::ISign(0), 0);
    EXPECT_EQ(Math::IAbs(-7), 7);
    // A plain cast to int cuts towards zero and would give −1 for both calls, so the negative
    // argument tells floor from truncation.
    EXPECT_EQ(Math::IFloor(-1.5f), -2);
    EXPECT_EQ(Math::ICeil(-1.5f), -1);
    EXPECT_FLOAT_EQ(Math::Log2(8.0f), 3.0f);
    EXPECT_FLOAT_EQ(Math::LogN(10.0f, 1000.0f), 3.0f);
    EXPECT_FLOAT_EQ(Math::InvSqrt(4.0f), 0.5f);
    EXPECT_EQ(Math::saturate(1.5f), 1.0f);
    EXPECT_EQ(Math::saturate(-0.5f), 0.0f);
    // Literals without the f suffix are doubles, so these two lines cover saturate for that type
    // as well.
    EXPECT_EQ(Math::saturate(0.25), 0.25);
    EXPECT_EQ(Math::saturate(-2.0), 0.0);
    // The float nearest 1.05 is about 1.04999995, so the difference falls just inside the
    // tolerance and the result does not hang on whether the bound is inclusive.
    EXPECT_TRUE(Math::RealEqual(1.0f, 1.05f, 0.05f));
    EXPECT_FALSE(Math::RealEqual(1.0f, 1.06f, 0.05f));
    EXPECT_TRUE(Math::isNaN(std::numeric_limits<Real>::quiet_NaN()));
    EXPECT_FALSE(Math::isNaN(Math::POS_INFINITY));

    struct Gauss {
        Real x, offset, scale, expected;
    };
    // The third row lies (3 − 1) / 2 = 1 deviation from the centre, as the second does, but the
    // scale of 2 halves the height: 0.24197 / 2 = 0.12099.
    const Gauss gauss[] = {{0, 0, 1, 0.39894228f}, {1, 0, 1, 0.24197072f}, {3, 1, 2, 0.12098536f}};
    for (const Gauss& g : gauss)
        EXPECT_NEAR(Math::gaussianDistribution(g.x, g.offset, g.scale), g.expected, 1e-6f);
}

TEST(MathTrigTables, ReadyWithoutAMathObject)
{
    // This process has not constructed a Math object: the default tables must already exist.
    ASSERT_EQ(Math::getTrigTableSize(), 4096);
    // The slope of sine and cosine is at most 1, so an entry within one step of the angle is off
    // by no more than a step, about 0.0015 here.
    const Real step = Math::TWO_PI / 4096;
    // The range passes a full turn, about 6.28, on both sides, so wrapping and negative angles are
    // covered.
    for (Real a = -7.0f; a < 7.0f; a += 0.173f) {
        SCOPED_TRACE(a);
        EXPECT_NEAR(Math::Sin(a, true), std::sin(a), step);
        EXPECT_NEAR(Math::Cos(a, true), std::cos(a), step);
        EXPECT_NEAR(Math::Sin(Radian(a), true), std::sin(a), step);
    }
    // At 0.5 the slope of the tangent is 1 / cos²(0.5), about 1.3, so one step of angle can cost
    // more than one step of value.
    EXPECT_NEAR(Math::Tan(0.5f, true), std::tan(0.5f), 2 * step);
    EXPECT_NEAR(Math::Tan(-0.5f, true), std::tan(-0.5f), 2 * step);
    EXPECT_EQ(Math::Sin(0.0f, true), 0.0f);
    // Without tables: the library functions.
    EXPECT_EQ(Math::Sin(0.3f), std::sin(0.3f));
    EXPECT_EQ(Math::Tan(Degree(45)), std::tan(Degree(45).valueRadians()));
}

TEST(MathTrigTables, NegativeAnglesMatchTheirPositiveTwinsWithinAStep)
{
    const Real step = Math::TWO_PI / Math::getTrigTableSize();
    for (Real a = 0.01f; a < Math::TWO_PI; a += 0.31f) {
        SCOPED_TRACE(a);
        // Both calls name the same angle a full turn apart. They may land on neighbouring entries
        // through rounding, which differ by at most one step.
        EXPECT_NEAR(Math::Sin(-a, true), Math::Sin(-a + Math::TWO_PI, true), step);
        // The tangent repeats after π. The factor 0.1 keeps the angle below 0.63, far from the
        // pole at π/2, where the slope stays under 1.6 and four steps are ample.
        EXPECT_NEAR(Math::Tan(-a * 0.1f, true), Math::Tan(-a * 0.1f + Math::PI, true), 4 * step);
    }
}

TEST(MathTrigTables, HugeAndNonFiniteAnglesFallBackToTheLibrary)
{
    // Such angles have no table index; the conversion to int would be undefined.
    for (Real a : {1e20f, -1e20f, 3e9f, -3e9f}) {
        SCOPED_TRACE(a);
        // With 4096 entries, 3e9 radians would be index 3e9 × 4096 / 2π, about 2e12, far beyond a
        // 32-bit int.
        EXPECT_EQ(Math::Sin(a, true), std::sin(a));
        EXPECT_EQ(Math::Tan(a, true), std::tan(a));
    }
    EXPECT_TRUE(std::isnan(Math::Sin(std::numeric_limits<Real>::quiet_NaN(), true)));
    EXPECT_TRUE(std::isnan(Math::Cos(Math::POS_INFINITY, true)));
}

TEST(MathTrigTables, ConstructorWithAnotherSizeRebuildsThem)
{
    MathStateGuard guard;
    {
        Math coarse(64);
        EXPECT_EQ(Math::getTrigTableSize(), 64);
    }
    // The tables outlive the object.
    EXPECT_EQ(Math::getTrigTableSize(), 64);
    const Real step = Math::TWO_PI / 64;
    // Entry i holds sin(i × 2π / size): angles just above a step boundary read it exactly.
    EXPECT_FLOAT_EQ(Math::Sin(step * 8.01f, true), std::sin(step * 8));
    EXPECT_NEAR(Math::Sin(1.0f, true), std::sin(1.0f), step);
    // Shows that the coarse table is really in use: 1.0 is 10.19 steps, entry 10 holds sin(0.9817)
    // ≈ 0.8315 against a true 0.8415, and the error of 0.010 exceeds the step of a 4096-entry
    // table.
    EXPECT_GT(std::fabs(Math::Sin(1.0f, true) - std::sin(1.0f)), Math::TWO_PI / 4096);
}

TEST(MathRandom, UnitRandomStaysInTheUnitInterval)
{
    MathStateGuard guard;
    Math::SetRandomValueProvider(nullptr);
    // The extremes start at the opposite ends of the interval so that the samples pull them
    // outwards.
    Real lo = 1, hi = 0, sum = 0;
    const int n = 10000;
    for (int i = 0; i < n; ++i) {
        const Real r = Math::UnitRandom();
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        sum += r;
    }
    // For uniform samples the mean of 10000 draws has a deviation of about 0.003, so 0.02 leaves
    // nearly seven deviations, and missing either end zone is practically impossible.
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
    EXPECT_NEAR(sum / n, 0.5f, 0.02f);
    for (int i = 0; i < 1000; ++i) {
        const Real r = Math::RangeRandom(-3, 5);
        ASSERT_GE(r, -3.0f);
        ASSERT_LE(r, 5.0f);
        const Real s = Math::SymmetricRandom();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
}

TEST(MathRandom, ProviderReplacesTheGenerator)
{
    MathStateGuard guard;
    FixedProvider provider;
    Math::SetRandomValueProvider(&provider);
    EXPECT_EQ(Math::UnitRandom(), 0.25f);
    // With a unit value of 0.25 the range gives 2 + 0.25 × 4 = 3, and the symmetric form below
    // gives 2 × 0.25 − 1 = −0.5.
    EXPECT_EQ(Math::RangeRandom(2, 6), 3.0f);
    EXPECT_EQ(Math::SymmetricRandom(), -0.5f);
    provider.value = 1.0f;
    // A unit value of exactly 1 reaches the upper bound, so the range is closed at both ends.
    EXPECT_EQ(Math::RangeRandom(2, 6), 6.0f);
    // Detaches the provider while it is still alive: it is declared after the guard and so
    // destroyed before it. Two draws in a row must then differ again.
    Math::SetRandomValueProvider(nullptr);
    EXPECT_NE(Math::UnitRandom(), Math::UnitRandom());
}

TEST(MathFaceNormals, NormalsAndPlaneEquations)
{
    // The vectors with four components carry a plane equation: the normal in x, y and z, and minus
    // its dot product with a corner in w. The raw fields keep the length of the cross product.
    struct Case {
        Vector3 a, b, c;
        Vector3 basic;
        Vector4 face;
        Vector3 raw;
        Vector4 rawFace;
    };
    // In the second row the edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6). The
    // plane z = 2 then gives w = −6 × 2 = −12, or −2 once the normal has unit length.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1}, {0, 0, 1, 0}},
        {{0, 0, 2}, {2, 0, 2}, {0, 3, 2}, {0, 0, 1}, {0, 0, 1, -2}, {0, 0, 6}, {0, 0, 6, -12}},
        // Clockwise seen from +x: the normal points to −x.
        {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {-1, 0, 0}, {-1, 0, 0, 1}, {-1, 0, 0}, {-1, 0, 0, 1}},
        // Degenerate: a zero normal, not NaN.
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        EXPECT_TRUE(VeskMathTest::vectorNear(Math::calculateBasicFaceNormal(c.a, c.b, c.c), c.basic, 1e-6f));
        EXPECT_EQ(Math::calculateFaceNormal(c.a, c.b, c.c), c.face);
        EXPECT_EQ(Math::calculateBasicFaceNormalWithoutNormalize(c.a, c.b, c.c), c.raw);
        EXPECT_EQ(Math::calculateFaceNormalWithoutNormalize(c.a, c.b, c.c), c.rawFace);
    }
}

TEST(MathTangentSpace, TangentFollowsIncreasingU)
{
    // The texture coordinates follow as u, v pairs in corner order. In the last directional case u
    // rises only from a to c, so the tangent is +y.
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // U along +x.
    EXPECT_TRUE(VeskMathTest::vectorNear(
        Math::calculateTangentSpaceVector(a, b, c, 0, 0, 1, 0, 0, 1), Vector3(1, 0, 0), 1e-6f));
    // Mirrored in U: U grows towards −x, and the handedness check keeps that direction.
    EXPECT_TRUE(VeskMathTest::vectorNear(
        Math::calculateTangentSpaceVector(a, b, c, 1, 0, 0, 0, 1, 1), Vector3(-1, 0, 0), 1e-6f));
    // U along +y on the same face.
    EXPECT_TRUE(VeskMathTest::vectorNear(
        Math::calculateTangentSpaceVector(a, b, c, 0, 0, 0, 1, 1, 0), Vector3(0, 1, 0), 1e-6f));
    // Degenerate texture coordinates: a zero vector rather than NaN.
    EXPECT_FALSE(Math::calculateTangentSpaceVector(a, b, c, 0, 0, 0, 0, 0, 0).isNaN());
}

TEST(MathTextOutput, StreamForms)
{
    std::ostringstream s;
    // Whole numbers print without a decimal point, and quaternions list the real part first.
    s << Vector3(1, 2.5f, -3) << "|" << Quaternion(1, 0, 0.5f, -2) << "|" << DualQuaternion(1, 0, 0, 0, 0, 0.5f, -1, 2)
      << "|" << Vector2(1, 2) << "|" << Vector4(1, 2, 3, 4) << "|" << Radian(1.5f) << "|" << Degree(90);
    EXPECT_EQ(s.str(),
        "Vector3(1, 2.5, -3)|Quaternion(1, 0, 0.5, -2)|DualQuaternion(1, 0, 0, 0, 0, 0.5, -1, 2)|"
        "Vector2(1, 2)|Vector4(1, 2, 3, 4)|Radian(1.5)|Degree(90)");
}

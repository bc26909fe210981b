// The SIMD forms of the hot operations against their portable twins, on random inputs and on the edge
// cases that differ most easily (negative scale, remainders of batches, zero blends).

#include <VeskPlaneBoundedVolume.h>

#include "MathTestHelpers.h"

#include <random>

using namespace Vesk;
using VeskMathTest::matrix4Near;
using VeskMathTest::quaternionNear;
using VeskMathTest::vectorNear;

namespace {
// The seed is fixed, so each test that makes its own instance draws the same inputs on every run
// with the same standard library, and a failure can be repeated.
struct RandomMath {
    std::mt19937 rng{20240607};
    std::uniform_real_distribution<float> unit{-1.0f, 1.0f};

    Vector3 vector(float scale) { return Vector3(unit(rng), unit(rng), unit(rng)) * scale; }
    Quaternion rotation()
    {
        // Four independent values seldom have length 1, and a quaternion must have it to stand for
        // a pure rotation, hence the normalise.
        Quaternion q(unit(rng), unit(rng), unit(rng), unit(rng));
        q.normalise();
        return q;
    }
    Affine3 affine()
    {
        Vector3 scale = vector(2);
        // Pushes each factor away from zero and keeps its sign: -0.05 becomes -0.25 and 1.5
        // becomes 1.7. The sizes stay between 0.2 and 2.2, so the matrix can be inverted, and
        // mirrored axes still occur.
        scale.x += scale.x < 0 ? -0.2f : 0.2f;
        scale.y += scale.y < 0 ? -0.2f : 0.2f;
        scale.z += scale.z < 0 ? -0.2f : 0.2f;
        return Affine3(vector(20), rotation(), scale);
    }
};
} // namespace

TEST(SimdPaths, AffineTransformsAndInverse)
{
    RandomMath r;
    for (int i = 0; i < 200; ++i) {
        const Affine3 m = r.affine();
        const Vector3 v = r.vector(30);
        EXPECT_TRUE(vectorNear(m * v, MathDetail::transformAffineScalar(m, v), 1e-4f));
        const Affine3 inv = m.inverse();
        // The tolerance is twice that of the transform, because the inverse divides by scales as
        // small as 0.2, which enlarges rounding errors.
        EXPECT_TRUE(matrix4Near(inv, MathDetail::inverseAffineScalar(m), 2e-4f));
        EXPECT_TRUE(matrix4Near(inv * m, Matrix4::IDENTITY, 1e-4f));
        // Compared exactly: these entries of the affine bottom row are constants, not rounded
        // results.
        EXPECT_EQ(inv[3][0], 0.0f);
        EXPECT_EQ(inv[3][3], 1.0f);
#if VESK_MATH_SSE2
        // Names the SSE functions directly, so they are compared with the scalar ones whatever
        // path the operators above take.
        EXPECT_TRUE(vectorNear(MathDetail::transformAffineSse(m, v), MathDetail::transformAffineScalar(m, v), 1e-4f));
        EXPECT_TRUE(matrix4Near(MathDetail::inverseAffineSse(m), MathDetail::inverseAffineScalar(m), 2e-4f));
#endif
    }
}

TEST(SimdPaths, BatchTransformOfPoints)
{
    RandomMath r;
    const Affine3 m = r.affine();
    std::vector<Vector3> points;
    for (int i = 0; i < 23; ++i)
        points.push_back(r.vector(10));
    // Every remainder of the groups of four, and in place.
    for (size_t count = 0; count <= points.size(); ++count) {
        SCOPED_TRACE(count);
        // The marker cannot be mistaken for a result: a point is at most 17.3 long, the scale at
        // most 2.2 and each translation component at most 20, so no component goes beyond about
        // 58. A write past count therefore shows up.
        std::vector<Vector3> out(points.size(), Vector3(-99, -99, -99));
        m.transformPoints(points.data(), out.data(), count);
        for (size_t i = 0; i < points.size(); ++i) {
            if (i < count) {
                EXPECT_TRUE(vectorNear(out[i], MathDetail::transformAffineScalar(m, points[i]), 1e-4f));
            }
            else {
                EXPECT_EQ(out[i], Vector3(-99, -99, -99));
            }
        }
        std::vector<Vector3> inPlace = points;
        // Source and destination are the same array here, so a group must be read in full before
        // its results are stored.
        m.transformPoints(inPlace.data(), inPlace.data(), count);
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(vectorNear(inPlace[i], out[i], 0));
    }
}

TEST(SimdPaths, BoxTransform)
{
    RandomMath r;
    for (int i = 0; i < 200; ++i) {
        const Affine3 m = r.affine();
        // absCopy keeps the half size from being negative, so the minimum corner never exceeds the
        // maximum.
        const Vector3 centre = r.vector(50), half = r.vector(5).absCopy();
        AxisAlignedBox box(centre - half, centre + half);
        Vector3 scalarMin, scalarMax;
        // Must run before box.transform, which replaces the corners this call reads.
        MathDetail::transformBoxAffineScalar(m, box.getMinimum(), box.getMaximum(), scalarMin, scalarMax);
        box.transform(m);
        EXPECT_TRUE(vectorNear(box.getMinimum(), scalarMin, 1e-4f));
        EXPECT_TRUE(vectorNear(box.getMaximum(), scalarMax, 1e-4f));
        EXPECT_TRUE(box.isFinite());
    }
}

TEST(SimdPaths, PlaneSetAgainstBoxes)
{
    RandomMath r;
    // The counts lie below, at and above multiples of four; 9 is two fours and one left over.
    for (size_t planeCount : {1u, 3u, 4u, 5u, 6u, 9u}) {
        SCOPED_TRACE(planeCount);
        PlaneBoundedVolume negative(Plane::SIDE_NEGATIVE), positive(Plane::SIDE_POSITIVE);
        for (size_t i = 0; i < planeCount; ++i) {
            const Vector3 n = r.vector(1).normalisedCopy();
            // The origin stays inside every plane, so the volume is never empty.
            const Real d = 5 + std::fabs(r.unit(r.rng)) * 10;
            negative.planes.push_back(Plane(n, d));
            // Negating normal and constant swaps the two sides of the same plane, and the opposite
            // outside side swaps them back, so both volumes must accept the same boxes.
            positive.planes.push_back(Plane(-n, -d));
        }
        // Counts the boxes the scalar form accepts; a bool adds 0 or 1.
        int accepted = 0;
        for (int i = 0; i < 300; ++i) {
            const Vector3 centre = r.vector(30), half = r.vector(6).absCopy();
            const AxisAlignedBox box(centre - half, centre + half);
            const bool expected = MathDetail::planesAcceptBoxScalar(
                negative.planes.data(), planeCount, centre, half, Plane::SIDE_NEGATIVE);
            EXPECT_EQ(negative.intersects(box), expected);
            EXPECT_EQ(positive.intersects(box), expected);
#if VESK_MATH_SSE2
            EXPECT_EQ(
                MathDetail::planesAcceptBoxSse(negative.planes.data(), planeCount, centre, half, Plane::SIDE_NEGATIVE),
                expected);
#endif
            accepted += expected;
        }
        // Both outcomes occur, so the comparison means something.
        EXPECT_GT(accepted, 0);
        EXPECT_LT(accepted, 300);
    }
    // Any other outside side keeps the general rule: SIDE_BOTH rejects boxes cut by a plane.
    PlaneBoundedVolume both(Plane::SIDE_BOTH);
    both.planes.push_back(Plane(Vector3::UNIT_X, 0));
    EXPECT_FALSE(both.intersects(AxisAlignedBox(-1, -1, -1, 1, 1, 1)));
    // With x from 2 to 3 the box lies wholly on one side of the plane x = 0.
    EXPECT_TRUE(both.intersects(AxisAlignedBox(2, -1, -1, 3, 1, 1)));
    // No planes: everything passes.
    EXPECT_TRUE(PlaneBoundedVolume().intersects(AxisAlignedBox(2, -1, -1, 3, 1, 1)));
}

TEST(SimdPaths, QuaternionRotationAndNlerp)
{
    RandomMath r;
    for (int i = 0; i < 200; ++i) {
        const Quaternion p = r.rotation(), q = r.rotation();
        const Vector3 v = r.vector(10);
        EXPECT_TRUE(vectorNear(p * v, p.rotateScalar(v), 1e-5f));
        // Maps the range -1 to 1 onto a blend factor from 0 to 1.
        const Real t = (r.unit(r.rng) + 1) * 0.5f;
        for (bool shortest : {false, true}) {
            EXPECT_TRUE(quaternionNear(
                Quaternion::nlerp(t, p, q, shortest), Quaternion::nlerpScalar(t, p, q, shortest), 1e-6f));
        }
    }
    // The zero blend stays zero on both paths.
    const Quaternion p(0.5f, 0.5f, 0.5f, 0.5f);
    // Halfway between p and -p each component is 0.25 - 0.25 = 0, which has no direction to
    // normalise.
    EXPECT_EQ(Quaternion::nlerp(0.5f, p, -p), Quaternion::ZERO);
    EXPECT_EQ(Quaternion::nlerpScalar(0.5f, p, -p, false), Quaternion::ZERO);
}

TEST(FastFunctions, PolynomialArcCosine)
{
    // The error is kept in double, so that the float result is measured against a finer reference.
    double worst = 0;
    // The samples include both ends and the middle: i = 0 gives -1, 100000 gives 0 and 200000
    // gives 1.
    for (int i = 0; i <= 200000; ++i) {
        const float x = -1.0f + 2.0f * float(i) / 200000.0f;
        worst = std::max(worst, std::fabs(double(MathDetail::acosPolynomial(x)) - std::acos(double(x))));
    }
    // About two float steps at worst, near π.
    EXPECT_LT(worst, 5e-7);
    EXPECT_NEAR(MathDetail::acosPolynomial(1.0f), 0.0f, 1e-7f);
    // Floats just below π lie about 2.4e-7 apart, so this leaves room for one step; near π/2 they
    // lie half as far apart, hence the tighter limit below.
    EXPECT_NEAR(MathDetail::acosPolynomial(-1.0f), Math::PI, 3e-7f);
    EXPECT_NEAR(MathDetail::acosPolynomial(0.0f), Math::HALF_PI, 2e-7f);
}

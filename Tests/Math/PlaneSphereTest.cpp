/*
 * Checks planes and spheres against values worked out by hand: building a plane, telling which
 * side a point or box lies on, moving it by an affine matrix, and touching or merging spheres. A
 * plane is the set of points p where normal · p + d = 0, so the signed distance of a point is that
 * same sum, provided the normal has unit length. Small whole numbers are compared exactly and
 * rooted or rotated values within a tolerance. Tables run one set of assertions per row, with a
 * trace that identifies the failing row.
 */
#include <VeskAxisAlignedBox.h>
#include <VeskPlane.h>
#include <VeskSphere.h>

#include "MathTestHelpers.h"

#include <sstream>

using namespace Vesk;
using VeskMathTest::axisAngle;
using VeskMathTest::vectorNear;

TEST(PlaneDefinition, ConstructorsAndRedefine)
{
    // The plane z = 2 three ways.
    const Plane a(Vector3::UNIT_Z, -2);
    // From a normal and a point, d is −(normal · point): −(0·5 + 0·−3 + 1·2) = −2, so the point's
    // x and y do not matter.
    const Plane b(Vector3::UNIT_Z, Vector3(5, -3, 2));
    // The normal is the cross product of the two edges from the first point: (1, 0, 0) × (0, 1, 0)
    // = +z. Swapping the last two points negates it.
    const Plane c(Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a.getDistance(Vector3(7, 7, 5)), 3.0f);
    // Clockwise seen from +z: facing −z.
    const Plane flipped(Vector3(0, 0, 2), Vector3(0, 1, 2), Vector3(1, 0, 2));
    EXPECT_EQ(flipped, -a);
    // Collinear points leave a zero normal rather than NaN.
    const Plane degenerate(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    EXPECT_EQ(degenerate.normal, Vector3::ZERO);
    Plane p;
    p.redefine(Vector3::UNIT_Y, Vector3(1, 2, 0));
    EXPECT_EQ(p.d, -2.0f);
    std::ostringstream s;
    s << a;
    EXPECT_EQ(s.str(), "Plane(normal=Vector3(0, 0, 1), d=-2)");
}

TEST(PlaneDefinition, NormaliseAndProjection)
{
    // The length of (0, 3, 4) is 5. Normalising must divide d as well, 10 / 5 = 2, or the plane
    // would move; the old length is returned.
    Plane p(Vector3(0, 3, 4), 10);
    EXPECT_EQ(p.normalise(), 5.0f);
    EXPECT_TRUE(vectorNear(p.normal, Vector3(0, 0.6f, 0.8f), 1e-7f));
    EXPECT_FLOAT_EQ(p.d, 2.0f);
    // A zero normal cannot be scaled to unit length, so 0 is returned and d keeps its value.
    Plane zero(Vector3::ZERO, 3);
    EXPECT_EQ(zero.normalise(), 0.0f);
    EXPECT_EQ(zero.d, 3.0f);
    const Plane ground(Vector3::UNIT_Y, 0);
    EXPECT_EQ(ground.projectVector(Vector3(1, 5, -2)), Vector3(1, 0, -2));
    // Removing the part along the normal leaves a vector at right angles to it. This relies on p
    // having been normalised above.
    EXPECT_NEAR(p.normal.dotProduct(p.projectVector(Vector3(3, 1, -7))), 0.0f, 1e-6f);
}

TEST(PlaneSides, PointsAndBoxes)
{
    // The plane x = 1, where the distance of a point is x − 1; exactly zero gives SIDE_NONE.
    const Plane p(Vector3::UNIT_X, -1);
    EXPECT_EQ(p.getSide(Vector3(2, 0, 0)), Plane::SIDE_POSITIVE);
    EXPECT_EQ(p.getSide(Vector3(0, 9, 9)), Plane::SIDE_NEGATIVE);
    EXPECT_EQ(p.getSide(Vector3(1, 9, -9)), Plane::SIDE_NONE);

    struct Case {
        AxisAlignedBox box;
        Plane::Side side;
    };
    const Case cases[] = {
        {AxisAlignedBox(2, 0, 0, 3, 1, 1), Plane::SIDE_POSITIVE},
        {AxisAlignedBox(-3, 0, 0, 0.5f, 1, 1), Plane::SIDE_NEGATIVE},
        {AxisAlignedBox(0, 0, 0, 2, 1, 1), Plane::SIDE_BOTH},
        // Touching counts as both.
        {AxisAlignedBox(1, 0, 0, 2, 1, 1), Plane::SIDE_BOTH},
        {AxisAlignedBox(0, 0, 0, 1, 1, 1), Plane::SIDE_BOTH},
        {AxisAlignedBox(), Plane::SIDE_NONE},
        {AxisAlignedBox(AxisAlignedBox::BOX_INFINITE), Plane::SIDE_BOTH},
    };
    // A box is on one side only if its centre is farther from the plane than its reach. The box
    // from x = 1 to 2 has centre distance 0.5 and reach 0.5, which is not farther, hence
    // SIDE_BOTH.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.box);
        EXPECT_EQ(p.getSide(c.box), c.side);
        EXPECT_EQ(Math::intersects(p, c.box), c.side == Plane::SIDE_BOTH);
        EXPECT_EQ(c.box.intersects(p), c.side == Plane::SIDE_BOTH);
    }
    // A tilted plane against a centre and half size: the reach is Σ |n_i h_i|.
    const Plane diagonal(Vector3(1, 1, 0).normalisedCopy(), 0);
    const Vector3 half(1, 1, 1);
    const Real reach = std::sqrt(2.0f);
    // The reach is (1 + 1) / √2 = √2. The point has x = (√2 + 0.01)·√2, and the normal divides
    // that by √2, so its distance is just 0.01 beyond the reach.
    EXPECT_EQ(diagonal.getSide(Vector3(reach + 0.01f, 0, 0) * reach, half), Plane::SIDE_POSITIVE);
    EXPECT_EQ(diagonal.getSide(Vector3(1, 1, 0) * 0.99f, half), Plane::SIDE_BOTH);
    EXPECT_EQ(diagonal.getSide(Vector3(-1.01f, -1.01f, 5), half), Plane::SIDE_NEGATIVE);
}

TEST(PlaneTransform, MovesWithTheMatrix)
{
    const Plane p(Vector3::UNIT_Y, -1);
    // The point (0, 1, 0) is scaled to (0, 2, 0), turned to (0, 0, 2), then shifted to (0, 3, 2).
    // The plane y = 1 therefore becomes z = 2, and the scale must not lengthen the normal.
    const Affine3 m(Vector3(0, 3, 0), axisAngle(90, Vector3::UNIT_X), Vector3(2, 2, 2));
    const Plane moved = m * p;
    // Every point of the plane lands on the moved plane.
    for (const Vector3& onPlane : {Vector3(0, 1, 0), Vector3(5, 1, -2), Vector3(-3, 1, 7)})
        EXPECT_NEAR(moved.getDistance(m * onPlane), 0.0f, 1e-5f);
    EXPECT_NEAR(moved.normal.length(), 1.0f, 1e-6f);
    EXPECT_TRUE(vectorNear(moved.normal, Vector3::UNIT_Z, 1e-6f));
}

TEST(PlaneSphere, SphereTests)
{
    const Sphere s(Vector3(0, 0, 0), 2);
    // Touching counts as intersecting: the centres are 3 apart and the radii add up to 2 + 1.
    EXPECT_TRUE(s.intersects(Sphere(Vector3(3, 0, 0), 1)));
    EXPECT_FALSE(s.intersects(Sphere(Vector3(3.01f, 0, 0), 1)));
    EXPECT_TRUE(s.intersects(Vector3(0, 2, 0)));
    EXPECT_FALSE(s.intersects(Vector3(0, 2.01f, 0)));
    // The centre is at distance −2 here and +2 in the next check, so the distance must be compared
    // without its sign.
    EXPECT_TRUE(s.intersects(Plane(Vector3::UNIT_X, -2)));
    EXPECT_TRUE(s.intersects(Plane(Vector3::UNIT_X, 2)));
    EXPECT_FALSE(s.intersects(Plane(Vector3::UNIT_X, -2.01f)));
    EXPECT_TRUE(Math::intersects(s, Plane(Vector3(0, 1, 1).normalisedCopy(), 1)));
    EXPECT_EQ(Sphere().getRadius(), 1.0f);
    EXPECT_EQ(Sphere().getCenter(), Vector3::ZERO);
}

TEST(PlaneSphere, MergeTable)
{
    struct Case {
        const char* name;
        Sphere a, b;
        Vector3 centre;
        Real radius;
    };
    // Separate spheres merge to radius (distance + both radii) / 2, with the centre moved towards
    // the other by the growth in radius. For "unequal" that is (3 + 2 + 1) / 2 = 3, moved by 3 − 2
    // = 1 along y. When one contains the other the larger is the answer, and "same" has no
    // direction to move along at all.
    const Case cases[] = {
        {"apart", Sphere(Vector3(0, 0, 0), 1), Sphere(Vector3(4, 0, 0), 1), {2, 0, 0}, 3},
        {"unequal", Sphere(Vector3(0, 0, 0), 2), Sphere(Vector3(0, 3, 0), 1), {0, 1, 0}, 3},
        {"other inside", Sphere(Vector3(0, 0, 0), 5), Sphere(Vector3(1, 1, 0), 1), {0, 0, 0}, 5},
        {"this inside", Sphere(Vector3(1, 1, 0), 1), Sphere(Vector3(0, 0, 0), 5), {0, 0, 0}, 5},
        {"same", Sphere(Vector3(1, 2, 3), 2), Sphere(Vector3(1, 2, 3), 2), {1, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Merging changes the sphere it is called on, so a copy keeps the table row intact.
        Sphere merged = c.a;
        merged.merge(c.b);
        EXPECT_TRUE(vectorNear(merged.getCenter(), c.centre, 1e-6f));
        EXPECT_NEAR(merged.getRadius(), c.radius, 1e-6f);
    }
}

/*
 * Checks the axis-aligned box in its three states, null, finite and infinite, and how each
 * operation treats them. The state outranks the stored corners: a null box still has corners, but
 * they must not leak into merges, sizes or comparisons. Tables pair the states with each other,
 * then later tests cover distances, transforms, scaling and spheres. Many expectations compare
 * whole boxes with ==, so they rely on the equality rules checked in the first test.
 */
#include <VeskAxisAlignedBox.h>
#include <VeskSphere.h>

#include "MathTestHelpers.h"

#include <sstream>

using namespace Vesk;
using VeskMathTest::axisAngle;
using VeskMathTest::vectorNear;

namespace {
// A fresh box is null, so default construction is enough.
AxisAlignedBox nullBox()
{
    return AxisAlignedBox();
}
AxisAlignedBox infiniteBox()
{
    return AxisAlignedBox(AxisAlignedBox::BOX_INFINITE);
}
AxisAlignedBox box(Real x0, Real y0, Real z0, Real x1, Real y1, Real z1)
{
    return AxisAlignedBox(x0, y0, z0, x1, y1, z1);
}
} // namespace

// Walks one box through its states. Setting a corner or even a single coordinate makes a null or
// infinite box finite, with no separate call to change the state.
TEST(BoxStates, DefaultAndSetters)
{
    AxisAlignedBox b;
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(b.getMinimum(), Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(b.getMaximum(), Vector3(0.5f, 0.5f, 0.5f));
    // The other five coordinates keep the defaults of the null box, so they become real bounds
    // here: y now runs from -0.5 to 3.
    b.setMaximumY(3);
    EXPECT_TRUE(b.isFinite());
    EXPECT_EQ(b.getMaximum(), Vector3(0.5f, 3, 0.5f));
    b.setInfinite();
    b.setMinimum(Vector3(-1, -1, -1));
    EXPECT_TRUE(b.isFinite());
    b.setNull();
    b.setExtents(0, 0, 0, 1, 2, 3);
    EXPECT_TRUE(b.isFinite());
    EXPECT_EQ(b.getSize(), Vector3(1, 2, 3));
    EXPECT_EQ(b.getHalfSize(), Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(b.getCenter(), Vector3(0.5f, 1, 1.5f));
    // The size follows the state, not the stored corners, which would give (1, 1, 1).
    EXPECT_EQ(nullBox().getSize(), Vector3::ZERO);
    EXPECT_TRUE(std::isinf(infiniteBox().getHalfSize().x));
    // Null and infinite boxes equal every box of their kind.
    AxisAlignedBox otherNull;
    // Sets other extents first, so the comparison below must hold even if setNull leaves them in
    // place.
    otherNull.setExtents(5, 5, 5, 6, 6, 6);
    otherNull.setNull();
    EXPECT_EQ(otherNull, nullBox());
    EXPECT_NE(nullBox(), infiniteBox());
    EXPECT_NE(box(0, 0, 0, 1, 1, 1), box(0, 0, 0, 1, 1, 2));
}

// Corners 0 to 3 lie on the minimum z face and 4 to 7 on the maximum z face, with the minimum at 0
// and the maximum at 4. The six coordinates all differ, so a swapped axis or corner shows up. Code
// that indexes corners by number depends on this order.
TEST(BoxStates, CornersInTheirNumberedOrder)
{
    const AxisAlignedBox b = box(1, 2, 3, 4, 5, 6);
    const Vector3 expected[8] = {
        {1, 2, 3}, {1, 5, 3}, {4, 5, 3}, {4, 2, 3}, {4, 5, 6}, {1, 5, 6}, {1, 2, 6}, {4, 2, 6}};
    const AxisAlignedBox::Corners corners = b.getAllCorners();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(corners[i], expected[i]);
        EXPECT_EQ(b.getCorner(AxisAlignedBox::CornerEnum(i)), expected[i]);
    }
    EXPECT_EQ(b.getCorner(AxisAlignedBox::CORNER_FAR_LEFT_BOTTOM), b.getMinimum());
    EXPECT_EQ(b.getCorner(AxisAlignedBox::CORNER_NEAR_RIGHT_TOP), b.getMaximum());
}

// Null is the neutral element and infinite absorbs everything, null included. Two finite boxes
// take the smaller minimum and larger maximum on each axis: y ranges 0 to 1 and 0.5 to 3 give 0 to
// 3.
TEST(BoxStates, MergeTable)
{
    struct Case {
        const char* name;
        AxisAlignedBox a, b, expected;
    };
    const Case cases[] = {
        {"null+null", nullBox(), nullBox(), nullBox()},
        {"null+finite", nullBox(), box(0, 0, 0, 1, 1, 1), box(0, 0, 0, 1, 1, 1)},
        {"finite+null", box(0, 0, 0, 1, 1, 1), nullBox(), box(0, 0, 0, 1, 1, 1)},
        {"finite+finite", box(0, 0, 0, 1, 1, 1), box(-1, 0.5f, 0.5f, 0.5f, 3, 0.7f), box(-1, 0, 0, 1, 3, 1)},
        {"finite+infinite", box(0, 0, 0, 1, 1, 1), infiniteBox(), infiniteBox()},
        {"infinite+finite", infiniteBox(), box(0, 0, 0, 1, 1, 1), infiniteBox()},
        {"infinite+null", infiniteBox(), nullBox(), infiniteBox()},
        {"null+infinite", nullBox(), infiniteBox(), infiniteBox()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // merge changes the box in place, so it works on a copy of the constant table row.
        AxisAlignedBox merged = c.a;
        merged.merge(c.b);
        EXPECT_EQ(merged, c.expected);
    }
    // A null box merged with a point becomes that point, of zero size.
    AxisAlignedBox point;
    // The null box's stored corners must be replaced, not extended; otherwise the minimum would
    // stay at -0.5.
    point.merge(Vector3(1, 2, 3));
    EXPECT_TRUE(point.isFinite());
    EXPECT_EQ(point, box(1, 2, 3, 1, 2, 3));
    EXPECT_EQ(point.volume(), 0.0f);
    point.merge(Vector3(0, 5, 3));
    EXPECT_EQ(point, box(0, 2, 3, 1, 5, 3));
    AxisAlignedBox infinite = infiniteBox();
    infinite.merge(Vector3(1, 2, 3));
    EXPECT_TRUE(infinite.isInfinite());
}

// A null box intersects nothing, yet it is contained in every box, even another null one. An
// infinite box contains all others, and only another infinite box contains it.
TEST(BoxStates, IntersectsIntersectionContainsVolume)
{
    const AxisAlignedBox unit = box(0, 0, 0, 1, 1, 1);
    struct Case {
        const char* name;
        AxisAlignedBox a, b;
        bool intersects;
        AxisAlignedBox intersection;
        bool aContainsB;
    };
    const Case cases[] = {
        {"null/finite", nullBox(), unit, false, nullBox(), false},
        {"finite/null", unit, nullBox(), false, nullBox(), true},
        {"null/null", nullBox(), nullBox(), false, nullBox(), true},
        {"infinite/finite", infiniteBox(), unit, true, unit, true},
        {"finite/infinite", unit, infiniteBox(), true, unit, false},
        {"infinite/infinite", infiniteBox(), infiniteBox(), true, infiniteBox(), true},
        {"null/infinite", nullBox(), infiniteBox(), false, nullBox(), false},
        {"overlap", unit, box(0.5f, 0.5f, 0.5f, 2, 2, 2), true, box(0.5f, 0.5f, 0.5f, 1, 1, 1), false},
        {"inside", unit, box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f), true,
            box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f), true},
        {"same", unit, unit, true, unit, true},
        // Touching on a face intersects, but the overlap has no volume.
        {"face", unit, box(1, 0, 0, 2, 1, 1), true, nullBox(), false},
        {"edge", unit, box(1, 1, 0, 2, 2, 1), true, nullBox(), false},
        {"apart", unit, box(1.01f, 0, 0, 2, 1, 1), false, nullBox(), false},
        {"apart in z", unit, box(0, 0, -3, 1, 1, -0.1f), false, nullBox(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        // Intersection tests must be symmetric. Containment isn't, so the table gives it for a and
        // b in that order only.
        EXPECT_EQ(c.b.intersects(c.a), c.intersects);
        // The face case overlaps in x from 1 to 1. With no width the result is null, although
        // intersects reports true.
        EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        EXPECT_EQ(c.a.contains(c.b), c.aContainsB);
    }
    EXPECT_EQ(nullBox().volume(), 0.0f);
    EXPECT_TRUE(std::isinf(infiniteBox().volume()));
    EXPECT_EQ(box(0, 0, 0, 2, 3, 4).volume(), 24.0f);

    // Points: bounds inclusive.
    EXPECT_TRUE(unit.contains(Vector3(1, 1, 1)));
    EXPECT_TRUE(unit.intersects(Vector3(0, 0.5f, 1)));
    EXPECT_FALSE(unit.contains(Vector3(1.0001f, 0.5f, 0.5f)));
    EXPECT_FALSE(nullBox().contains(Vector3(0, 0, 0)));
    EXPECT_TRUE(infiniteBox().contains(Vector3(1e30f, 0, 0)));
}

// Each axis adds the square of how far the point lies outside its range, and nothing when it is
// within. For (4, 5, -6) that is 2² + 3² + 6² = 49. Points inside or on the surface are at
// distance 0.
TEST(BoxStates, DistanceToPoints)
{
    const AxisAlignedBox b = box(0, 0, 0, 2, 2, 2);
    struct Case {
        Vector3 p;
        Real squared;
    };
    const Case cases[] = {{{1, 1, 1}, 0}, {{2, 2, 2}, 0}, {{3, 1, 1}, 1}, {{-1, -2, 1}, 5}, {{4, 5, -6}, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(b.squaredDistance(c.p), c.squared);
        EXPECT_EQ(b.distance(c.p), std::sqrt(c.squared));
    }
    EXPECT_EQ(infiniteBox().squaredDistance(Vector3(1e6f, 0, 0)), 0.0f);
    // A null box has no point at any finite distance.
    EXPECT_TRUE(std::isinf(nullBox().squaredDistance(Vector3::ZERO)));
}

// The two transform overloads must agree to within 1e-5. The mirror row turns the x range -1 to 3
// into -3 to 1, so an overload that ignored negative factors would swap the bounds. The last row
// shears: x + 0.5y + 2 runs from 1 to 5.5.
TEST(BoxTransform, AffineCentreHalfSizeMatchesCornerMerge)
{
    const AxisAlignedBox b = box(-1, 0, 2, 3, 1, 5);
    const Affine3 transforms[] = {
        Affine3(Vector3(1, 2, 3), axisAngle(45, Vector3::UNIT_Z), Vector3(2, 1, 0.5f)),
        Affine3(Vector3(-4, 0, 1), axisAngle(30, Vector3(1, 1, 1)), Vector3(1, 3, 1)),
        Affine3(Vector3::ZERO, axisAngle(180, Vector3::UNIT_X)),
        // A mirror.
        Affine3::getScale(-1, 1, 1),
        Affine3(1, 0.5f, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0),
    };
    for (const Affine3& m : transforms) {
        SCOPED_TRACE(::testing::Message() << m);
        AxisAlignedBox viaAffine = b;
        viaAffine.transform(m);
        AxisAlignedBox viaCorners = b;
        // The cast selects the Matrix4 overload; without it both boxes would take the same path
        // and the comparison would prove nothing.
        viaCorners.transform(static_cast<const Matrix4&>(m));
        ASSERT_TRUE(viaAffine.isFinite());
        EXPECT_TRUE(vectorNear(viaAffine.getMinimum(), viaCorners.getMinimum(), 1e-5f));
        EXPECT_TRUE(vectorNear(viaAffine.getMaximum(), viaCorners.getMaximum(), 1e-5f));
    }
    // A quarter turn about Z swaps the x and y ranges.
    AxisAlignedBox turned = box(0, 0, 0, 2, 1, 1);
    // The turn maps (x, y) to (-y, x), so x becomes -1 to 0 and y becomes 0 to 2.
    turned.transform(Affine3(Vector3::ZERO, axisAngle(90, Vector3::UNIT_Z)));
    EXPECT_TRUE(vectorNear(turned.getMinimum(), Vector3(-1, 0, 0), 1e-6f));
    EXPECT_TRUE(vectorNear(turned.getMaximum(), Vector3(0, 2, 1), 1e-6f));
    // Only finite boxes move.
    AxisAlignedBox n = nullBox(), inf = infiniteBox();
    n.transform(Affine3::getTrans(1, 1, 1));
    inf.transform(Matrix4::IDENTITY);
    EXPECT_TRUE(n.isNull());
    EXPECT_TRUE(inf.isInfinite());
}

TEST(BoxTransform, ProjectiveMatrixDividesEachCorner)
{
    // w = −z: a perspective divide.
    const Matrix4 perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0);
    // The box lies wholly at negative z, so w runs from 2 to 4 and is never zero.
    AxisAlignedBox b = box(-1, -1, -4, 1, 1, -2);
    b.transform(perspective);
    // Corners at z = -2 divide by 2 and reach 0.5, while those at z = -4 reach only 0.25, so the
    // nearer face sets the x and y bounds. z / -z is -1 at both ends, which flattens the box.
    EXPECT_TRUE(vectorNear(b.getMinimum(), Vector3(-0.5f, -0.5f, -1), 1e-6f));
    EXPECT_TRUE(vectorNear(b.getMaximum(), Vector3(0.5f, 0.5f, -1), 1e-6f));
}

TEST(BoxTransform, ScaleMultipliesTheExtents)
{
    AxisAlignedBox b = box(1, -2, 3, 2, 4, 6);
    b.scale(Vector3(2, 0.5f, 1));
    EXPECT_EQ(b, box(2, -1, 3, 4, 2, 6));
    // Negative factors are not reordered.
    b.scale(Vector3(-1, 1, 1));
    // The minimum x of 2 becomes -2 and the maximum of 4 becomes -4, so the minimum now exceeds
    // the maximum. Callers that mirror a box and need ordered bounds should use transform.
    EXPECT_EQ(b.getMinimum().x, -2.0f);
    EXPECT_EQ(b.getMaximum().x, -4.0f);
    AxisAlignedBox n = nullBox();
    n.scale(Vector3(2, 2, 2));
    // Scaling leaves a null box's stored corners alone; they would be at -1 otherwise.
    EXPECT_EQ(n.getMinimum(), Vector3(-0.5f, -0.5f, -0.5f));
}

// A sphere hits when its radius reaches the closest point of the box, touching included: (3, 1, 1)
// is exactly 1 from the face x = 2. The corner rows bracket √3 = 1.73205 from both sides.
TEST(BoxSphere, BoxesSpheresAndBoundingRadii)
{
    const AxisAlignedBox b = box(0, 0, 0, 2, 2, 2);
    struct Case {
        Sphere s;
        bool hits;
    };
    const Case cases[] = {
        {Sphere(Vector3(1, 1, 1), 0.1f), true},
        {Sphere(Vector3(3, 1, 1), 1), true},
        {Sphere(Vector3(3, 1, 1), 0.99f), false},
        // Closest to a corner: √3 away.
        {Sphere(Vector3(3, 3, 3), 1.7321f), true},
        {Sphere(Vector3(3, 3, 3), 1.732f), false},
        {Sphere(Vector3(-5, 1, 1), 4.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s.getCenter());
        EXPECT_EQ(b.intersects(c.s), c.hits);
        // The box method, the sphere method and the free function must give the same answer.
        EXPECT_EQ(c.s.intersects(b), c.hits);
        EXPECT_EQ(Math::intersects(c.s, b), c.hits);
    }
    EXPECT_FALSE(nullBox().intersects(Sphere(Vector3::ZERO, 100)));
    EXPECT_TRUE(infiniteBox().intersects(Sphere(Vector3(1e9f, 0, 0), 1)));

    // Measured from the origin to the farthest corner: the largest absolute values per axis are 2,
    // 3 and 4, giving √29.
    EXPECT_NEAR(Math::boundingRadiusFromAABB(box(-1, -3, 0, 2, 1, 4)), std::sqrt(4.0f + 9 + 16), 1e-6f);
    // Measured from the box's own centre, so it is half the diagonal of the size (3, 4, 4),
    // wherever the box lies.
    EXPECT_NEAR(Math::boundingRadiusFromAABBCentered(box(-1, -3, 0, 2, 1, 4)), 0.5f * std::sqrt(9.0f + 16 + 16), 1e-6f);
    std::ostringstream s;
    s << box(0, 1, 2, 3, 4, 5) << " " << nullBox() << " " << infiniteBox();
    EXPECT_EQ(s.str(), "AABB(min=Vector3(0, 1, 2), max=Vector3(3, 4, 5)) AABB(null) AABB(infinite)");
}

/*
 * Checks where rays meet planes, spheres, boxes, triangles and convex volumes of planes, and which
 * boxes, spheres and points lie within such shapes. A result is mostly a pair of hit flag and
 * distance t, where the point is origin + t · direction; the direction is not normalised, so t
 * counts multiples of its length. Each table row carries hand-computed answers, and where several
 * forms of one test exist, the same row is run through them so that they cannot drift apart.
 * Misses, touching cases, zero directions, and null and infinite boxes are part of the contract.
 */
#include <VeskRay.h>

#include "MathTestHelpers.h"

#include <list>
#include <sstream>

using namespace Vesk;

namespace {
// The expected far distance for a box without bounds, since the ray does not leave it.
const Real kInf = Math::POS_INFINITY;
const AxisAlignedBox kUnitBox(0, 0, 0, 1, 1, 1);

// The unit cube as six planes with outward normals.
std::vector<Plane> unitCubePlanes(bool outward)
{
    // Negating the normal and d together keeps the plane and swaps its sides. For x = 1, (1, 0, 0)
    // with −1 becomes (−1, 0, 0) with 1; negating the normal alone would move the plane to x = −1.
    const Real s = outward ? 1.0f : -1.0f;
    // With outward normals, points outside the cube have a positive distance to at least one
    // plane. The three planes through the origin have d = 0.
    std::vector<Plane> planes = {Plane(Vector3(1, 0, 0), -1), Plane(Vector3(-1, 0, 0), 0), Plane(Vector3(0, 1, 0), -1),
        Plane(Vector3(0, -1, 0), 0), Plane(Vector3(0, 0, 1), -1), Plane(Vector3(0, 0, -1), 0)};
    for (Plane& p : planes) {
        p.normal *= s;
        p.d *= s;
    }
    return planes;
}
} // namespace

TEST(RayBasics, PointsAndDefaults)
{
    const Ray r(Vector3(1, 2, 3), Vector3(0, 0, 2));
    // The direction keeps its length of 2, so z = 3 + 1.5·2 = 6.
    EXPECT_EQ(r.getPoint(1.5f), Vector3(1, 2, 6));
    EXPECT_EQ(r * 0.5f, Vector3(1, 2, 4));
    EXPECT_EQ(Ray().getDirection(), Vector3::UNIT_Z);
    std::ostringstream s;
    s << r;
    EXPECT_EQ(s.str(), "Ray(origin=Vector3(1, 2, 3), direction=Vector3(0, 0, 2))");
}

TEST(RayPlane, HitsMissesAndParallel)
{
    struct Case {
        const char* name;
        Ray ray;
        Plane plane;
        bool hit;
        Real t;
    };
    // The distance is −(normal · origin + d) / (normal · direction), for example 5 / 2 = 2.5 for
    // the long direction. A plane facing away flips both signs and still gives 5. When the divisor
    // is zero or as small as 1e-8, the answer is a miss with distance 0 instead of a huge number.
    const Case cases[] = {
        {"ahead", Ray(Vector3::ZERO, Vector3::UNIT_Z), Plane(Vector3::UNIT_Z, -5), true, 5},
        // The distance is in multiples of the direction.
        {"long direction", Ray(Vector3::ZERO, Vector3(0, 0, 2)), Plane(Vector3::UNIT_Z, -5), true, 2.5f},
        {"facing away", Ray(Vector3::ZERO, Vector3::UNIT_Z), Plane(Vector3::NEGATIVE_UNIT_Z, 5), true, 5},
        // Behind: no hit, and the negative distance is reported.
        {"behind", Ray(Vector3::ZERO, Vector3::UNIT_Z), Plane(Vector3::UNIT_Z, 5), false, -5},
        {"on the plane", Ray(Vector3(0, 0, 5), Vector3::UNIT_Z), Plane(Vector3::UNIT_Z, -5), true, 0},
        {"parallel", Ray(Vector3::ZERO, Vector3::UNIT_X), Plane(Vector3::UNIT_Z, -5), false, 0},
        {"nearly parallel", Ray(Vector3::ZERO, Vector3(1, 0, 1e-8f)), Plane(Vector3::UNIT_Z, -5), false, 0},
        {"zero direction", Ray(Vector3::ZERO, Vector3::ZERO), Plane(Vector3::UNIT_Z, -5), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RayTestResult r = c.ray.intersects(c.plane);
        EXPECT_EQ(r.first, c.hit);
        // The distance is compared on misses as well, because its value there is part of the
        // expected result.
        EXPECT_FLOAT_EQ(r.second, c.t);
        EXPECT_EQ(Math::intersects(c.ray, c.plane), r);
    }
}

TEST(RaySphere, DiscardInsideForm)
{
    const Sphere unit(Vector3::ZERO, 1);
    struct Case {
        const char* name;
        Ray ray;
        bool discardInside;
        bool hit;
        Real t;
    };
    // The crossings are the roots of a quadratic in t. In "tangent" it is t² − 10t + 25 = 0, with
    // the single root 5, and an offset of 1.01 leaves no root. With discardInside an origin inside
    // counts as a hit at 0; without it the exit point is reported. The spheres behind have roots
    // −6 and −4, both before the start of the ray.
    const Case cases[] = {
        {"ahead", Ray(Vector3(0, 0, -5), Vector3::UNIT_Z), true, true, 4},
        {"long direction", Ray(Vector3(0, 0, -5), Vector3(0, 0, 2)), true, true, 2},
        {"tangent", Ray(Vector3(0, 1, -5), Vector3::UNIT_Z), true, true, 5},
        {"miss", Ray(Vector3(0, 1.01f, -5), Vector3::UNIT_Z), true, false, 0},
        {"inside, discarded", Ray(Vector3(0.2f, 0, 0), Vector3::UNIT_X), true, true, 0},
        {"inside, exit point", Ray(Vector3::ZERO, Vector3::UNIT_X), false, true, 1},
        {"on the surface", Ray(Vector3(0, 0, -1), Vector3::UNIT_Z), true, true, 0},
        // Wholly behind the origin: not on the ray.
        {"behind", Ray(Vector3(0, 0, 5), Vector3::UNIT_Z), true, false, 0},
        {"behind, no discard", Ray(Vector3(0, 0, 5), Vector3::UNIT_Z), false, false, 0},
        // Without a direction only an origin inside can hit.
        {"zero direction outside", Ray(Vector3(0, 0, 5), Vector3::ZERO), true, false, 0},
        {"zero direction inside", Ray(Vector3::ZERO, Vector3::ZERO), true, true, 0},
        {"zero direction inside, no discard", Ray(Vector3::ZERO, Vector3::ZERO), false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RayTestResult r = Math::intersects(c.ray, unit, c.discardInside);
        EXPECT_EQ(r.first, c.hit);
        EXPECT_FLOAT_EQ(r.second, c.t);
        // The ray's own method has no such flag and behaves as if it were set, so only those rows
        // can be compared.
        if (c.discardInside) {
            EXPECT_EQ(c.ray.intersects(unit), r);
        }
    }
}

TEST(RaySphere, NearAndFarForm)
{
    const Sphere s(Vector3(0, 0, 0), 1);
    struct Case {
        const char* name;
        Ray ray;
        bool hit;
        Real nearT, farT;
    };
    // This form treats the ray as a full line: from the centre the crossings are at −1 and 1, and
    // a sphere wholly behind is still a hit. Callers who want only what lies ahead must look at
    // the signs themselves.
    const Case cases[] = {
        {"ahead", Ray(Vector3(0, 0, -5), Vector3::UNIT_Z), true, 4, 6},
        {"inside", Ray(Vector3::ZERO, Vector3::UNIT_Z), true, -1, 1},
        // Both crossings, whichever side of the origin.
        {"behind", Ray(Vector3(0, 0, 5), Vector3::UNIT_Z), true, -6, -4},
        {"miss", Ray(Vector3(0, 2, -5), Vector3::UNIT_Z), false, 0, 0},
        {"zero direction", Ray(Vector3::ZERO, Vector3::ZERO), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start at 0 because they are compared after a miss too, where the table expects 0.
        Real nearT = 0, farT = 0;
        EXPECT_EQ(Math::intersects(c.ray, s, &nearT, &farT), c.hit);
        EXPECT_FLOAT_EQ(nearT, c.nearT);
        EXPECT_FLOAT_EQ(farT, c.farT);
        // Null pointers are accepted when only the hit itself is of interest, and they must not
        // change the answer.
        EXPECT_EQ(Math::intersects(c.ray, s, nullptr, nullptr), c.hit);
    }
}

TEST(RayBox, BothFormsTable)
{
    struct Case {
        const char* name;
        AxisAlignedBox box;
        Ray ray;
        bool pairHit;
        Real pairT;
        bool slabHit;
        Real nearT, farT;
    };
    // The slab form cuts the ray with each pair of faces and keeps the latest entry and earliest
    // exit. In "oblique hit" x gives 1 to 2 and y gives 0.5 to 1.5, so the overlap is 1 to 1.5. In
    // "oblique miss" x gives 1 to 2 but y gives 5 to 10, so there is no overlap. The near distance
    // is held at 0 when the origin is inside, where the face behind it would give −0.5.
    const Case cases[] = {
        {"origin inside", kUnitBox, Ray(Vector3(0.5f, 0.5f, 0.5f), Vector3::UNIT_X), true, 0, true, 0, 0.5f},
        {"min face ahead", kUnitBox, Ray(Vector3(-1, 0.5f, 0.5f), Vector3::UNIT_X), true, 1, true, 1, 2},
        {"max face ahead", kUnitBox, Ray(Vector3(2, 0.5f, 0.5f), Vector3::NEGATIVE_UNIT_X), true, 1, true, 1, 2},
        {"long direction", kUnitBox, Ray(Vector3(-1, 0.5f, 0.5f), Vector3(2, 0, 0)), true, 0.5f, true, 0.5f, 1},
        {"behind", kUnitBox, Ray(Vector3(-1, 0.5f, 0.5f), Vector3::NEGATIVE_UNIT_X), false, 0, false, 0, 0},
        {"origin on a face, inwards", kUnitBox, Ray(Vector3(0, 0.5f, 0.5f), Vector3::UNIT_X), true, 0, true, 0, 1},
        // The pair form needs the face to be ahead; the slab form keeps the touching point at 0.
        {"origin on a face, outwards", kUnitBox, Ray(Vector3(0, 0.5f, 0.5f), Vector3::NEGATIVE_UNIT_X), false, 0, true,
            0, 0},
        {"parallel outside the slab", kUnitBox, Ray(Vector3(-1, 2, 0.5f), Vector3::UNIT_X), false, 0, false, 0, 0},
        {"parallel along an edge", kUnitBox, Ray(Vector3(-1, 1, 0.5f), Vector3::UNIT_X), true, 1, true, 1, 2},
        {"diagonal from a corner", kUnitBox, Ray(Vector3(2, 2, 2), Vector3(-1, -1, -1)), true, 1, true, 1, 2},
        {"oblique hit", kUnitBox, Ray(Vector3(-1, -0.5f, 0.5f), Vector3(1, 1, 0)), true, 1, true, 1, 1.5f},
        {"oblique miss", kUnitBox, Ray(Vector3(-1, -1, 0.5f), Vector3(1, 0.2f, 0)), false, 0, false, 0, 0},
        {"negative components", AxisAlignedBox(-3, -3, -3, -2, -2, -2), Ray(Vector3::ZERO, Vector3(-1, -1, -1)), true,
            2, true, 2, 3},
        // Without a direction nothing is hit, not even from inside.
        {"zero direction inside", kUnitBox, Ray(Vector3(0.5f, 0.5f, 0.5f), Vector3::ZERO), false, 0, false, 0, 0},
        {"zero direction outside", kUnitBox, Ray(Vector3(5, 5, 5), Vector3::ZERO), false, 0, false, 0, 0},
        {"zero direction, infinite box", AxisAlignedBox(AxisAlignedBox::BOX_INFINITE),
            Ray(Vector3::ZERO, Vector3::ZERO), false, 0, false, 0, 0},
        {"null box", AxisAlignedBox(), Ray(Vector3::ZERO, Vector3::UNIT_X), false, 0, false, 0, 0},
        {"infinite box", AxisAlignedBox(AxisAlignedBox::BOX_INFINITE), Ray(Vector3(9, 9, 9), Vector3::UNIT_X), true, 0,
            true, 0, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RayTestResult pair = Math::intersects(c.ray, c.box);
        EXPECT_EQ(pair.first, c.pairHit);
        EXPECT_FLOAT_EQ(pair.second, c.pairT);
        EXPECT_EQ(c.ray.intersects(c.box), pair);
        // No row expects −7, so an output that was written on a miss cannot go unnoticed.
        Real nearT = -7, farT = -7;
        EXPECT_EQ(Math::intersects(c.ray, c.box, &nearT, &farT), c.slabHit);
        if (c.slabHit) {
            EXPECT_FLOAT_EQ(nearT, c.nearT);
            EXPECT_FLOAT_EQ(farT, c.farT);
        }
        else {
            // Nothing is written on a miss.
            EXPECT_EQ(nearT, -7.0f);
            EXPECT_EQ(farT, -7.0f);
        }
        // The distances are optional here as well, and leaving them out must not affect the hit.
        EXPECT_EQ(Math::intersects(c.ray, c.box, nullptr, nullptr), c.slabHit);
    }
}

TEST(RayTriangle, SidesParallelAndEdges)
{
    // Seen from +z the corners run counter-clockwise, so the normal is +z: rays going down meet
    // the front, rays going up the back.
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const Vector3 down = Vector3::NEGATIVE_UNIT_Z, up = Vector3::UNIT_Z;
    struct Case {
        const char* name;
        Ray ray;
        bool positiveSide, negativeSide;
        bool hit;
        Real t;
    };
    // The two flags say which faces may be hit, and a refused face is an ordinary miss with
    // distance 0. The long edge is x + y = 1: a point 5e-7 past it is still accepted and one 1e-4
    // past it is not, so neighbouring triangles do not leave a crack for rounding to fall through.
    const Case cases[] = {
        {"front", Ray(Vector3(0.25f, 0.25f, 1), down), true, true, true, 1},
        {"front refused", Ray(Vector3(0.25f, 0.25f, 1), down), false, true, false, 0},
        {"back", Ray(Vector3(0.25f, 0.25f, -2), up), true, true, true, 2},
        // From behind only with the negative-side flag.
        {"back refused", Ray(Vector3(0.25f, 0.25f, -2), up), true, false, false, 0},
        {"parallel", Ray(Vector3(-1, 0.25f, 0), Vector3::UNIT_X), true, true, false, 0},
        {"triangle behind the origin", Ray(Vector3(0.25f, 0.25f, 1), up), true, true, false, 0},
        {"outside", Ray(Vector3(0.75f, 0.75f, 1), down), true, true, false, 0},
        {"on the long edge", Ray(Vector3(0.5f, 0.5f, 1), down), true, true, true, 1},
        {"at a vertex", Ray(Vector3(1, 0, 1), down), true, true, true, 1},
        {"within the edge tolerance", Ray(Vector3(0.5f, 0.5000005f, 1), down), true, true, true, 1},
        {"beyond the edge tolerance", Ray(Vector3(0.5f, 0.5001f, 1), down), true, true, false, 0},
        {"beyond a short edge", Ray(Vector3(0.5f, -0.0001f, 1), down), true, true, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const RayTestResult r = Math::intersects(k.ray, a, b, c, k.positiveSide, k.negativeSide);
        EXPECT_EQ(r.first, k.hit);
        EXPECT_FLOAT_EQ(r.second, k.t);
        // A normal of any length gives the same answer.
        EXPECT_EQ(Math::intersects(k.ray, a, b, c, Vector3(0, 0, 3), k.positiveSide, k.negativeSide), r);
    }
}

TEST(RayTriangle, EveryProjectionAxis)
{
    struct Case {
        const char* name;
        Vector3 a, b, c;
        Ray hitRay, missRay;
        Real t;
    };
    // An inside test in two dimensions has to drop the coordinate along which the normal is
    // longest; dropping another would flatten an axis-aligned triangle to a line. The tilted
    // triangle lies in x + y + z = 1, so 3t = 1. The last one has a normal along (−1, 0.2, 0.1),
    // so at y = z = 0.3 its x is 0.06 + 0.03 = 0.09 and the distance from x = 3 is 2.91.
    const Case cases[] = {
        {"normal along x", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, Ray(Vector3(2, 0.25f, 0.25f), Vector3::NEGATIVE_UNIT_X),
            Ray(Vector3(2, 0.75f, 0.75f), Vector3::NEGATIVE_UNIT_X), 2},
        {"normal along y", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, Ray(Vector3(0.25f, 3, 0.25f), Vector3::NEGATIVE_UNIT_Y),
            Ray(Vector3(0.25f, 3, -0.25f), Vector3::NEGATIVE_UNIT_Y), 3},
        {"normal along z", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, Ray(Vector3(0.25f, 0.25f, 1), Vector3::NEGATIVE_UNIT_Z),
            Ray(Vector3(-0.25f, 0.25f, 1), Vector3::NEGATIVE_UNIT_Z), 1},
        {"tilted", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Ray(Vector3::ZERO, Vector3(1, 1, 1)),
            Ray(Vector3::ZERO, Vector3(1, 1, -0.1f)), 1.0f / 3},
        {"mostly x, y above z", {0, 0, 0}, {0.1f, 0, 1}, {0.2f, 1, 0},
            Ray(Vector3(3, 0.3f, 0.3f), Vector3::NEGATIVE_UNIT_X),
            Ray(Vector3(3, 0.9f, 0.9f), Vector3::NEGATIVE_UNIT_X), 3 - 0.09f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RayTestResult hit = Math::intersects(c.hitRay, c.a, c.b, c.c);
        EXPECT_TRUE(hit.first);
        EXPECT_NEAR(hit.second, c.t, 1e-6f);
        // These rays do cross the plane of the triangle, but beyond its edges, so the miss comes
        // from the inside test and not from the plane test.
        EXPECT_FALSE(Math::intersects(c.missRay, c.a, c.b, c.c).first);
    }
}

TEST(RayPlanes, ConvexVolumeOfPlanes)
{
    struct Case {
        const char* name;
        Ray ray;
        bool hit;
        Real t;
    };
    // A ray is inside from its last entry to its first exit. In "enters across an edge" it passes
    // y = 0 at t = 1 / 1.5, about 0.67, and x = 0 at t = 1, so it enters at 1, before leaving
    // through y = 1 at about 1.33. The last row is a miss that still reports the entry distance 2.
    const Case cases[] = {
        {"origin inside", Ray(Vector3(0.5f, 0.5f, 0.5f), Vector3::UNIT_X), true, 0},
        {"enters through x = 0", Ray(Vector3(-1, 0.5f, 0.5f), Vector3::UNIT_X), true, 1},
        // Entry is the farthest crossing of the planes facing the origin.
        {"enters across an edge", Ray(Vector3(-1, -1, 0.5f), Vector3(1, 1.5f, 0)), true, 1},
        {"outside a parallel plane", Ray(Vector3(-1, 2, 0.5f), Vector3::UNIT_X), false, 0},
        {"facing away", Ray(Vector3(-1, 0.5f, 0.5f), Vector3::NEGATIVE_UNIT_X), false, 0},
        // Leaves through y = 1 at t = 1 before entering through x = 0 at t = 2.
        {"exits before entering", Ray(Vector3(-2, 0.5f, 0.5f), Vector3(1, 0.5f, 0)), false, 2},
    };
    const std::vector<Plane> outward = unitCubePlanes(true);
    const std::vector<Plane> inward = unitCubePlanes(false);
    // The same planes in another kind of container, which must give the same result as the vector.
    const std::list<Plane> outwardList(outward.begin(), outward.end());
    // The constructor argument names the side of each plane that counts as outside. It has to fit
    // the normals: positive for outward ones and negative for inward ones, or the inside of the
    // cube would be taken for the outside.
    PlaneBoundedVolume positiveOutside(Plane::SIDE_POSITIVE), negativeOutside(Plane::SIDE_NEGATIVE);
    positiveOutside.planes = outward;
    negativeOutside.planes = inward;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument says whether the positive side is the outside, so it is true for
        // outward normals and false for inward ones. The calls below describe the same cube in
        // different ways and must agree exactly, in distance as well as in hit.
        const RayTestResult r = Math::intersects(c.ray, outward, true);
        EXPECT_EQ(r.first, c.hit);
        EXPECT_FLOAT_EQ(r.second, c.t);
        EXPECT_EQ(Math::intersects(c.ray, outwardList, true), r);
        EXPECT_EQ(Math::intersects(c.ray, inward, false), r);
        EXPECT_EQ(positiveOutside.intersects(c.ray), r);
        EXPECT_EQ(negativeOutside.intersects(c.ray), r);
        EXPECT_EQ(c.ray.intersects(negativeOutside), r);
        EXPECT_EQ(c.ray.intersects(outward, true), r);
    }
}

TEST(PlaneBoundedVolumeTests, BoxesAndSpheres)
{
    // The same cube described with its normals either way, so each shape below is expected to get
    // one answer from both.
    PlaneBoundedVolume inwardVolume(Plane::SIDE_NEGATIVE);
    inwardVolume.planes = unitCubePlanes(false);
    PlaneBoundedVolume outwardVolume(Plane::SIDE_POSITIVE);
    outwardVolume.planes = unitCubePlanes(true);
    struct BoxCase {
        const char* name;
        AxisAlignedBox box;
        bool inside;
    };
    // A box is rejected when it lies wholly on the outer side of some plane. The enclosing box
    // straddles all six and so counts as intersecting, as does one that merely touches x = 1. The
    // null box has no extent and is not in any volume.
    const BoxCase boxes[] = {
        {"inside", AxisAlignedBox(0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f), true},
        {"straddling", AxisAlignedBox(0.5f, 0.5f, 0.5f, 2, 2, 2), true},
        {"touching", AxisAlignedBox(1, 0, 0, 2, 1, 1), true},
        {"beyond x", AxisAlignedBox(1.01f, 0, 0, 2, 1, 1), false},
        {"below y", AxisAlignedBox(0, -3, 0, 1, -0.5f, 1), false},
        {"enclosing", AxisAlignedBox(-5, -5, -5, 5, 5, 5), true},
        {"null", AxisAlignedBox(), false},
        {"infinite", AxisAlignedBox(AxisAlignedBox::BOX_INFINITE), true},
    };
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inwardVolume.intersects(c.box), c.inside);
        EXPECT_EQ(outwardVolume.intersects(c.box), c.inside);
    }
    struct SphereCase {
        Sphere s;
        bool inside;
    };
    // The centre at x = 2 is 1 away from the face x = 1, so radius 1.1 reaches in, 1.0 just
    // touches and 0.9 falls short. The last centre is 3 below y = 0 with a radius of only 2.
    const SphereCase spheres[] = {
        {Sphere(Vector3(0.5f, 0.5f, 0.5f), 0.1f), true},
        {Sphere(Vector3(2, 0.5f, 0.5f), 1.1f), true},
        {Sphere(Vector3(2, 0.5f, 0.5f), 1.0f), true},
        {Sphere(Vector3(2, 0.5f, 0.5f), 0.9f), false},
        {Sphere(Vector3(0.5f, -3, 0.5f), 2), false},
    };
    for (const SphereCase& c : spheres) {
        SCOPED_TRACE(c.s.getCenter());
        EXPECT_EQ(inwardVolume.intersects(c.s), c.inside);
        EXPECT_EQ(outwardVolume.intersects(c.s), c.inside);
    }
}

TEST(PointInTriangle, TwoAndThreeDimensions)
{
    struct Case {
        Vector2 p;
        bool inside;
    };
    // The long edge is x + y = 4, so (2, 2) lies on it, and corners count as inside. For the two
    // points just left of x = 0, distance times the edge length of 4 gives 0.0008 and 0.002, on
    // either side of 0.001.
    const Case cases[] = {
        {{1, 1}, true},
        {{3, 3}, false},
        {{2, 2}, true},
        {{0, 0}, true},
        {{4, 0}, true},
        // Within 0.001 of an edge counts as on it.
        {{-0.0002f, 1}, true},
        {{-0.0005f, 1}, false},
        {{-1, -1}, false},
        {{5, 0}, false},
    };
    const Vector2 a(0, 0), b(4, 0), c(0, 4);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.p);
        EXPECT_EQ(Math::pointInTri2D(k.p, a, b, c), k.inside);
        // Either winding.
        EXPECT_EQ(Math::pointInTri2D(k.p, a, c, b), k.inside);
        // The flat cases are reused in space by placing the triangle in the plane z = 0.
        const Vector3 p3(k.p.x, k.p.y, 0);
        EXPECT_EQ(
            Math::pointInTri3D(p3, Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 4, 0), Vector3::UNIT_Z), k.inside);
        // Here the second coordinate becomes z and the triangle lies in y = 7. Its edges (4, 0, 0)
        // and (0, 0, 4) have a cross product along −y, hence the negative normal; the height of 7
        // must not influence the result.
        EXPECT_EQ(Math::pointInTri3D(Vector3(p3.x, 7, p3.y), Vector3(0, 7, 0), Vector3(4, 7, 0), Vector3(0, 7, 4),
                      Vector3::NEGATIVE_UNIT_Y),
            k.inside);
    }
}

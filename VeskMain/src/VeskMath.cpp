/*
 * Supplies trigonometric tables, random numbers in [0, 1], face normals, view and reflection
 * matrices, and intersection tests. The tables and the angle unit are static state shared by the
 * program: a static builder fills the tables early, and a Math object replaces them when it asks
 * for another size. The ray tests measure distance in lengths of the direction vector, so a
 * direction need not be unit length. The two plane-list tests share one template, which calls the
 * ray and plane test for each plane.
 */
#include "VeskMath.h"

#include "VeskAxisAlignedBox.h"
#include "VeskPlane.h"
#include "VeskPlaneBoundedVolume.h"
#include "VeskRay.h"
#include "VeskSphere.h"

#include <atomic>
#include <cfloat>
#include <ostream>

namespace Vesk {

// Constant initialisers, set before any constructor runs, so they cannot wipe the tables that the
// early builder has already stored.
int Math::msTrigTableSize = 0;
Real Math::msTrigTableFactor = 0;
Real* Math::msSinTable = nullptr;
Real* Math::msTanTable = nullptr;
Math::AngleUnit Math::msAngleUnit = Math::ANGLE_DEGREE;
Math::RandomValueProvider* Math::msRandomValueProvider = nullptr;

Math::RandomValueProvider::~RandomValueProvider() = default;

// Builds the default tables before any other initialiser of the library (and so before any host or plug-in
// code) can look them up: nothing else needs to construct a Math object.
struct MathTableBuilder {
    MathTableBuilder() { Math::buildTrigTables(4096); }
};
namespace {
// Lower priorities run first, and 101 is the lowest that GCC leaves to programs.
__attribute__((init_priority(101))) MathTableBuilder gVeskMathTableBuilder;

// splitmix64 over an atomic counter: lock-free, safe to call from worker threads, and the same sequence in
// every run (as an unseeded C library generator would be).
std::atomic<uint64> gVeskMathRandomState{0x853C49E6748FEA9Bull};

uint64 nextRandomBits()
{
    // fetch_add returns the old value, so the step is added again to get the state this call
    // claimed; two threads calling at once get different states. Relaxed order is enough because
    // no other data is published through the counter.
    uint64 z = gVeskMathRandomState.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

void Math::buildTrigTables(unsigned int size)
{
    if (size == 0)
        size = 1;
    Real* sinTable = new Real[size];
    Real* tanTable = new Real[size];
    for (unsigned int i = 0; i < size; ++i) {
        // Entry i holds the value at i/size of a full turn: with 4096 entries, index 1024 is a
        // quarter turn, with sine 1. Working in double leaves one rounding to Real.
        const double angle = double(i) * (2.0 * 3.14159265358979323846) / double(size);
        sinTable[i] = Real(std::sin(angle));
        tanTable[i] = Real(std::tan(angle));
    }
    // The old arrays go after the new ones are complete, so a failed allocation leaves the old
    // tables in use. No other thread may look values up during the swap.
    delete[] msSinTable;
    delete[] msTanTable;
    msSinTable = sinTable;
    msTanTable = tanTable;
    msTrigTableSize = int(size);
    // Turns radians into a table index: 4096 / 2π is about 651.9, so 1.5708 radians lands at 1024.
    msTrigTableFactor = Real(double(size) / (2.0 * 3.14159265358979323846));
}

Math::Math(unsigned int trigTableSize)
{
    // Constructing a Math object also resets the shared angle unit to degrees.
    msAngleUnit = ANGLE_DEGREE;
    if (int(trigTableSize) != msTrigTableSize)
        buildTrigTables(trigTableSize);
}

Math::~Math() = default;

Real Math::UnitRandom()
{
    if (msRandomValueProvider)
        return msRandomValueProvider->getRandomUnit();
    // 24 bits convert to float exactly, and the correctly rounded quotient stays within [0, 1] with both
    // ends reachable.
    return Real(nextRandomBits() >> 40) / Real(16777215.0);
}

Real Math::gaussianDistribution(Real x, Real offset, Real scale)
{
    const Real nom = std::exp(-Sqr(x - offset) / (2 * Sqr(scale)));
    const Real denom = scale * std::sqrt(TWO_PI);
    return nom / denom;
}

Vector3 Math::calculateBasicFaceNormal(const Vector3& v1, const Vector3& v2, const Vector3& v3)
{
    Vector3 normal = calculateBasicFaceNormalWithoutNormalize(v1, v2, v3);
    normal.normalise();
    return normal;
}

Vector3 Math::calculateBasicFaceNormalWithoutNormalize(const Vector3& v1, const Vector3& v2, const Vector3& v3)
{
    // The length is twice the triangle's area and the direction follows the winding: (0,0,0),
    // (1,0,0), (0,1,0) gives (0,0,1), and swapping two corners flips it.
    return (v2 - v1).crossProduct(v3 - v1);
}

Vector4 Math::calculateFaceNormal(const Vector3& v1, const Vector3& v2, const Vector3& v3)
{
    const Vector3 normal = calculateBasicFaceNormal(v1, v2, v3);
    // w is chosen so that normal · p + w is 0 for points of the face: for a face at z = 5 with
    // normal (0,0,1), w is -5.
    return Vector4(normal.x, normal.y, normal.z, -normal.dotProduct(v1));
}

Vector4 Math::calculateFaceNormalWithoutNormalize(const Vector3& v1, const Vector3& v2, const Vector3& v3)
{
    const Vector3 normal = calculateBasicFaceNormalWithoutNormalize(v1, v2, v3);
    return Vector4(normal.x, normal.y, normal.z, -normal.dotProduct(v1));
}

Vector3 Math::calculateTangentSpaceVector(const Vector3& position1, const Vector3& position2, const Vector3& position3,
    Real u1, Real v1, Real u2, Real v2, Real u3, Real v3)
{
    const Vector3 side0 = position1 - position2;
    const Vector3 side1 = position3 - position1;
    Vector3 normal = side1.crossProduct(side0);
    normal.normalise();
    const Real deltaV0 = v1 - v2;
    const Real deltaV1 = v3 - v1;
    // Weighting the edges by the v differences cancels their v part and leaves the direction in
    // which u changes, up to sign. With corners (0,0,0), (1,0,0), (0,1,0) and texture coordinates
    // equal to x and y, this gives (-1,0,0), and the handedness test below turns it into (1,0,0).
    Vector3 tangent = deltaV1 * side0 - deltaV0 * side1;
    tangent.normalise();
    const Real deltaU0 = u1 - u2;
    const Real deltaU1 = u3 - u1;
    Vector3 binormal = deltaU1 * side0 - deltaU0 * side1;
    binormal.normalise();
    // A mirrored texture mapping turns the frame left-handed; the tangent follows the face instead.
    if (tangent.crossProduct(binormal).dotProduct(normal) < 0)
        tangent = -tangent;
    return tangent;
}

Affine3 Math::makeViewMatrix(const Vector3& position, const Quaternion& orientation, const Affine3* reflectMatrix)
{
    Matrix3 rot;
    orientation.ToRotationMatrix(rot);
    const Matrix3 rotT = rot.Transpose();
    // For a rotation the transpose is the inverse, so this maps the camera position to the origin:
    // position (0,0,5) with no turn gives a translation of (0,0,-5). The orientation must be a
    // unit quaternion.
    const Vector3 trans = -(rotT * position);
    Affine3 view(rotT, trans);
    // Multiplied on the right, the reflection acts on world positions before the view does.
    if (reflectMatrix)
        view = view * (*reflectMatrix);
    return view;
}

Affine3 Math::buildReflectionMatrix(const Plane& p)
{
    // Needs a unit normal. For the plane y = 3, with normal (0,1,0) and d = -3, the y row becomes
    // y' = -y + 6, so 5 maps to 1.
    const Vector3& n = p.normal;
    return Affine3(-2 * n.x * n.x + 1, -2 * n.x * n.y, -2 * n.x * n.z, -2 * n.x * p.d, -2 * n.y * n.x,
        -2 * n.y * n.y + 1, -2 * n.y * n.z, -2 * n.y * p.d, -2 * n.z * n.x, -2 * n.z * n.y, -2 * n.z * n.z + 1,
        -2 * n.z * p.d);
}

Real Math::boundingRadiusFromAABB(const AxisAlignedBox& aabb)
{
    const Vector3& lo = aabb.getMinimum();
    const Vector3& hi = aabb.getMaximum();
    const Vector3 magnitude(std::max(std::fabs(lo.x), std::fabs(hi.x)), std::max(std::fabs(lo.y), std::fabs(hi.y)),
        std::max(std::fabs(lo.z), std::fabs(hi.z)));
    return magnitude.length();
}

Real Math::boundingRadiusFromAABBCentered(const AxisAlignedBox& aabb)
{
    return (aabb.getMaximum() - aabb.getMinimum()).length() * Real(0.5);
}

namespace {
// The point is outside when two of the three edge tests that are not zero disagree in sign.
bool edgeSignsAgree(const Real s[3])
{
    // Within this limit a point counts as lying on the edge and that edge gets no vote. The limit
    // is absolute, while the values grow with the size of the triangle.
    const Real kZero = Real(1e-3);
    const bool zero0 = std::fabs(s[0]) <= kZero, zero1 = std::fabs(s[1]) <= kZero, zero2 = std::fabs(s[2]) <= kZero;
    const bool neg0 = s[0] < 0, neg1 = s[1] < 0, neg2 = s[2] < 0;
    if (!zero0 && !zero1 && neg0 != neg1)
        return false;
    if (!zero0 && !zero2 && neg0 != neg2)
        return false;
    if (!zero1 && !zero2 && neg1 != neg2)
        return false;
    return true;
}
} // namespace

bool Math::pointInTri2D(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c)
{
    // Comparing signs instead of testing for positive ones accepts both windings.
    const Real s[3] = {(b - a).crossProduct(p - a), (c - b).crossProduct(p - b), (a - c).crossProduct(p - c)};
    return edgeSignsAgree(s);
}

bool Math::pointInTri3D(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal)
{
    // A shift of p along the normal does not change these values, so p is in effect tested by its
    // projection on the triangle's plane.
    const Real s[3] = {normal.dotProduct((b - a).crossProduct(p - a)), normal.dotProduct((c - b).crossProduct(p - b)),
        normal.dotProduct((a - c).crossProduct(p - c))};
    return edgeSignsAgree(s);
}

RayTestResult Math::intersects(const Ray& ray, const Plane& plane)
{
    const Real denom = plane.normal.dotProduct(ray.getDirection());
    // A parallel ray counts as a miss even when it lies in the plane.
    if (std::fabs(denom) < std::numeric_limits<Real>::epsilon())
        return RayTestResult(false, Real(0));
    // Solves normal · (origin + t · direction) + d = 0: for the plane z = 5, origin 0 and
    // direction (0,0,2), t is 5 / 2 = 2.5. A crossing behind the origin is a miss but still
    // carries its negative t.
    const Real t = -(plane.normal.dotProduct(ray.getOrigin()) + plane.d) / denom;
    return RayTestResult(t >= 0, t);
}

RayTestResult Math::intersects(const Ray& ray, const Sphere& sphere, bool discardInside)
{
    const Vector3& dir = ray.getDirection();
    const Vector3 o = ray.getOrigin() - sphere.getCenter();
    const Real radius = sphere.getRadius();
    if (o.squaredLength() <= radius * radius && discardInside)
        return RayTestResult(true, Real(0));

    const Real a = dir.dotProduct(dir);
    // Without a direction the quadratic degenerates into 0/0.
    if (a == 0)
        return RayTestResult(false, Real(0));
    // a, b and c are the quadratic for |o + t · dir|² = radius². An origin 5 from the centre,
    // looking at it with a unit direction and radius 2, gives b = -10, c = 21, d = 16 and t = (10
    // - 4) / 2 = 3.
    const Real b = 2 * o.dotProduct(dir);
    const Real c = o.dotProduct(o) - radius * radius;
    const Real d = b * b - 4 * a * c;
    if (d < 0)
        return RayTestResult(false, Real(0));
    const Real root = std::sqrt(d);
    Real t = (-b - root) / (2 * a);
    if (t < 0)
        t = (-b + root) / (2 * a);
    // Both crossings behind the origin: the sphere is not on the ray.
    if (t < 0)
        return RayTestResult(false, Real(0));
    return RayTestResult(true, t);
}

bool Math::intersects(const Ray& ray, const Sphere& sphere, Real* d1, Real* d2)
{
    const Vector3& dir = ray.getDirection();
    const Vector3 o = ray.getOrigin() - sphere.getCenter();
    const Real radius = sphere.getRadius();
    const Real a = dir.dotProduct(dir);
    if (a == 0)
        return false;
    const Real b = 2 * o.dotProduct(dir);
    const Real c = o.dotProduct(o) - radius * radius;
    const Real d = b * b - 4 * a * c;
    if (d < 0)
        return false;
    // Both crossings of the whole line are reported, near one first; unlike the overload above,
    // negative values are not rejected.
    const Real root = std::sqrt(d);
    if (d1)
        *d1 = (-b - root) / (2 * a);
    if (d2)
        *d2 = (-b + root) / (2 * a);
    return true;
}

RayTestResult Math::intersects(const Ray& ray, const AxisAlignedBox& box)
{
    if (box.isNull())
        return RayTestResult(false, Real(0));
    const Vector3& dir = ray.getDirection();
    if (dir == Vector3(0, 0, 0))
        return RayTestResult(false, Real(0));
    if (box.isInfinite())
        return RayTestResult(true, Real(0));

    const Vector3& min = box.getMinimum();
    const Vector3& max = box.getMaximum();
    const Vector3& origin = ray.getOrigin();
    if (origin > min && origin < max)
        return RayTestResult(true, Real(0));

    bool hit = false;
    Real lowt = 0;
    // One face per axis can face the origin; the hit point must lie on it (bounds inclusive).
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        Real face;
        if (origin[axis] <= min[axis] && dir[axis] > 0)
            face = min[axis];
        else if (origin[axis] >= max[axis] && dir[axis] < 0)
            face = max[axis];
        else
            continue;
        // dir[axis] is not 0 here: an axis gets this far just when the origin is on or beyond one
        // face and the ray heads back towards it.
        const Real t = (face - origin[axis]) / dir[axis];
        if (t < 0)
            continue;
        const Real hu = origin[u] + dir[u] * t, hv = origin[v] + dir[v] * t;
        if (hu >= min[u] && hu <= max[u] && hv >= min[v] && hv <= max[v] && (!hit || t < lowt)) {
            hit = true;
            lowt = t;
        }
    }
    return RayTestResult(hit, hit ? lowt : Real(0));
}

bool Math::intersects(const Ray& ray, const AxisAlignedBox& box, Real* d1, Real* d2)
{
    if (box.isNull())
        return false;
    const Vector3& direction = ray.getDirection();
    // A zero direction would turn every slab into 0/0 and report a hit with NaN distances.
    if (direction == Vector3(0, 0, 0))
        return false;
    if (box.isInfinite()) {
        if (d1)
            *d1 = 0;
        if (d2)
            *d2 = POS_INFINITY;
        return true;
    }

    const Vector3& min = box.getMinimum();
    const Vector3& max = box.getMaximum();
    const Vector3& origin = ray.getOrigin();
    const Vector3 absDir = direction.absCopy();

    // The most significant axis first, so that the parallel axes come last.
    int imax = 0, imid = 1, imin = 2;
    // Sorts the axes by size of direction: (0.1, 0.9, 0.3) first sets imax to 2 and imin to 0,
    // then y displaces z, giving the order 1, 2, 0.
    if (absDir[0] < absDir[2]) {
        imax = 2;
        imin = 0;
    }
    if (absDir[1] < absDir[imin]) {
        imid = imin;
        imin = 1;
    }
    else if (absDir[1] > absDir[imax]) {
        imid = imax;
        imax = 1;
    }

    // start and end bound the part of the ray inside the slabs seen so far. start begins at 0, so
    // d1 is 0 for an origin inside the box.
    Real start = 0, end = POS_INFINITY;
    auto slab = [&](int axis) {
        const Real denom = Real(1) / direction[axis];
        const Real newStart = (min[axis] - origin[axis]) * denom;
        const Real newEnd = (max[axis] - origin[axis]) * denom;
        return denom < 0 ? std::make_pair(newEnd, newStart) : std::make_pair(newStart, newEnd);
    };

    // The largest component of a non-zero direction is not 0, so this axis skips the parallel
    // test.
    const std::pair<Real, Real> first = slab(imax);
    if (first.first > end || first.second < start)
        return false;
    start = std::max(start, first.first);
    end = std::min(end, first.second);

    const int rest[2] = {imid, imin};
    for (int axis : rest) {
        if (absDir[axis] < std::numeric_limits<Real>::epsilon()) {
            // Parallel to this slab (and so is every later axis): the origin must lie within it.
            if (origin[axis] < min[axis] || origin[axis] > max[axis])
                return false;
            continue;
        }
        const std::pair<Real, Real> range = slab(axis);
        if (range.first > end || range.second < start)
            return false;
        start = std::max(start, range.first);
        end = std::min(end, range.second);
    }

    if (d1)
        *d1 = start;
    if (d2)
        *d2 = end;
    return true;
}

RayTestResult Math::intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c,
    const Vector3& normal, bool positiveSide, bool negativeSide)
{
    const Real kEpsilon = std::numeric_limits<Real>::epsilon();
    const Real denom = normal.dotProduct(ray.getDirection());
    // A positive product means the ray travels with the normal and so reaches the back of the
    // triangle.
    if (denom > kEpsilon) {
        if (!negativeSide)
            return RayTestResult(false, Real(0));
    }
    else if (denom < -kEpsilon) {
        if (!positiveSide)
            return RayTestResult(false, Real(0));
    }
    else {
        // A ray parallel to the triangle is a miss, and so is a zero normal from a triangle
        // without area.
        return RayTestResult(false, Real(0));
    }

    const Real t = normal.dotProduct(a - ray.getOrigin()) / denom;
    if (t < 0)
        return RayTestResult(false, Real(0));

    // Project on the two axes other than the normal's largest component.
    int i0, i1;
    {
        // Dropping the largest normal component keeps the projected area away from 0: normal
        // (0,1,0) gives i0 = 0 and i1 = 2, the x and z axes.
        const Real n0 = std::fabs(normal[0]), n1 = std::fabs(normal[1]), n2 = std::fabs(normal[2]);
        i0 = 1;
        i1 = 2;
        if (n1 > n2) {
            if (n1 > n0)
                i0 = 0;
        }
        else {
            if (n2 > n0)
                i1 = 0;
        }
    }

    const Vector3 p = ray.getPoint(t);
    const Real u1 = b[i0] - a[i0], v1 = b[i1] - a[i1];
    const Real u2 = c[i0] - a[i0], v2 = c[i1] - a[i1];
    const Real u0 = p[i0] - a[i0], v0 = p[i1] - a[i1];
    // alpha / area and beta / area are the weights of b and c at p. The division is left out, so
    // the comparisons below must be mirrored when area is negative, which depends on the winding.
    const Real alpha = u0 * v2 - u2 * v0;
    const Real beta = u1 * v0 - u0 * v1;
    const Real area = u1 * v2 - u2 * v1;
    // A little slack so that points on shared edges hit one of the two triangles.
    const Real tolerance = Real(-1e-06) * area;
    bool inside;
    if (area > 0)
        inside = alpha >= tolerance && beta >= tolerance && alpha + beta <= area - tolerance;
    else
        inside = alpha <= tolerance && beta <= tolerance && alpha + beta >= area - tolerance;
    if (!inside)
        return RayTestResult(false, Real(0));
    return RayTestResult(true, t);
}

RayTestResult Math::intersects(
    const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c, bool positiveSide, bool negativeSide)
{
    const Vector3 normal = calculateBasicFaceNormalWithoutNormalize(a, b, c);
    return intersects(ray, a, b, c, normal, positiveSide, negativeSide);
}

namespace {
// The ray enters the convex volume at the farthest crossing of a plane that faces the origin, and leaves
// it at the nearest crossing of a plane behind which the origin lies.
template <typename Iterator>
RayTestResult intersectsPlaneRange(const Ray& ray, Iterator begin, Iterator end, bool normalIsOutside)
{
    const Plane::Side outside = normalIsOutside ? Plane::SIDE_POSITIVE : Plane::SIDE_NEGATIVE;
    RayTestResult result(false, Real(0));
    bool allInside = true;
    bool exitFound = false;
    Real exitDistance = 0;
    for (Iterator it = begin; it != end; ++it) {
        const Plane& plane = *it;
        const RayTestResult planeRes = Math::intersects(ray, plane);
        if (plane.getSide(ray.getOrigin()) == outside) {
            allInside = false;
            if (!planeRes.first)
                return RayTestResult(false, Real(0));
            result.first = true;
            result.second = std::max(result.second, planeRes.second);
        }
        else if (planeRes.first) {
            if (!exitFound || planeRes.second < exitDistance)
                exitDistance = planeRes.second;
            exitFound = true;
        }
    }
    // Also reached with an empty list, which counts as containing the origin.
    if (allInside)
        return RayTestResult(true, Real(0));
    // Leaving one plane before entering another means the ray passes by: entry at 4 and exit at 3
    // is a miss.
    if (exitFound && exitDistance < result.second)
        result.first = false;
    return result;
}
} // namespace

RayTestResult Math::intersects(const Ray& ray, const std::vector<Plane>& planes, bool normalIsOutside)
{
    return intersectsPlaneRange(ray, planes.begin(), planes.end(), normalIsOutside);
}

RayTestResult Math::intersects(const Ray& ray, const std::list<Plane>& planes, bool normalIsOutside)
{
    return intersectsPlaneRange(ray, planes.begin(), planes.end(), normalIsOutside);
}

bool Math::intersects(const Sphere& sphere, const AxisAlignedBox& box)
{
    if (box.isNull())
        return false;
    if (box.isInfinite())
        return true;
    const Vector3& centre = sphere.getCenter();
    const Real radius = sphere.getRadius();
    const Vector3& min = box.getMinimum();
    const Vector3& max = box.getMaximum();
    // Adds up the squared distance to the nearest point of the box; an axis on which the centre is
    // within the bounds adds nothing. For a box from 0 to 1 on each axis and centre (4, 5, 0.5), d
    // is 9 + 16 = 25, so radius 5 just touches.
    Real d = 0;
    for (int i = 0; i < 3; ++i) {
        if (centre[i] < min[i])
            d += Sqr(centre[i] - min[i]);
        else if (centre[i] > max[i])
            d += Sqr(centre[i] - max[i]);
    }
    return d <= radius * radius;
}

bool Math::intersects(const Sphere& sphere, const Plane& plane)
{
    return std::fabs(plane.getDistance(sphere.getCenter())) <= sphere.getRadius();
}

bool Math::intersects(const Plane& plane, const AxisAlignedBox& box)
{
    return plane.getSide(box) == Plane::SIDE_BOTH;
}

std::ostream& operator<<(std::ostream& o, const Radian& v)
{
    return o << "Radian(" << v.valueRadians() << ")";
}

std::ostream& operator<<(std::ostream& o, const Degree& v)
{
    return o << "Degree(" << v.valueDegrees() << ")";
}

} // namespace Vesk

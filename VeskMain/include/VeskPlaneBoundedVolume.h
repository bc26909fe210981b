#ifndef VESK_PLANE_BOUNDED_VOLUME_H
#define VESK_PLANE_BOUNDED_VOLUME_H

#include "VeskAxisAlignedBox.h"
#include "VeskSphere.h"

#include <cstddef>

namespace Vesk {

namespace MathDetail {
/// No plane has the box (by centre and half size) wholly on its `outside` side.
inline bool planesAcceptBoxScalar(
    const Plane* planes, size_t count, const Vector3& centre, const Vector3& halfSize, Plane::Side outside)
{
    for (size_t i = 0; i < count; ++i)
        if (planes[i].getSide(centre, halfSize) == outside)
            return false;
    return true;
}

#if VESK_MATH_SSE2
static_assert(sizeof(Plane) == 16 && offsetof(Plane, d) == 12, "a plane loads as (nx, ny, nz, d)");
// Four planes at a time, transposed to (nx × 4, ny × 4, nz × 4, d × 4); a short last group repeats its
// last plane. The arithmetic and the comparisons are those of Plane::getSide. `outside` is SIDE_NEGATIVE or
// SIDE_POSITIVE.
VESK_MATH_ALWAYS_INLINE bool planesAcceptBoxSse(
    const Plane* planes, size_t count, const Vector3& centre, const Vector3& halfSize, Plane::Side outside)
{
    const __m128 cx = _mm_set1_ps(centre.x), cy = _mm_set1_ps(centre.y), cz = _mm_set1_ps(centre.z);
    const __m128 hx = _mm_set1_ps(halfSize.x), hy = _mm_set1_ps(halfSize.y), hz = _mm_set1_ps(halfSize.z);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const bool negativeOutside = outside == Plane::SIDE_NEGATIVE;
    for (size_t i = 0; i < count; i += 4) {
        const size_t last = count - 1;
        __m128 nx = _mm_loadu_ps(&planes[i].normal.x);
        __m128 ny = _mm_loadu_ps(&planes[i + 1 <= last ? i + 1 : last].normal.x);
        __m128 nz = _mm_loadu_ps(&planes[i + 2 <= last ? i + 2 : last].normal.x);
        __m128 d = _mm_loadu_ps(&planes[i + 3 <= last ? i + 3 : last].normal.x);
        _MM_TRANSPOSE4_PS(nx, ny, nz, d);
        const __m128 dist =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), d);
        const __m128 reach =
            _mm_add_ps(_mm_add_ps(_mm_and_ps(_mm_mul_ps(nx, hx), absMask), _mm_and_ps(_mm_mul_ps(ny, hy), absMask)),
                _mm_and_ps(_mm_mul_ps(nz, hz), absMask));
        const __m128 rejected =
            negativeOutside ? _mm_cmplt_ps(dist, _mm_sub_ps(_mm_setzero_ps(), reach)) : _mm_cmpgt_ps(dist, reach);
        if (_mm_movemask_ps(rejected))
            return false;
    }
    return true;
}
#endif
} // namespace MathDetail

/// A convex volume bounded by planes (a frustum, for instance). `outside` is the side of every plane that
/// lies outside the volume.
class VESK_EXPORT PlaneBoundedVolume {
public:
    PlaneList planes;
    Plane::Side outside;

    PlaneBoundedVolume() : outside(Plane::SIDE_NEGATIVE) { }
    explicit PlaneBoundedVolume(Plane::Side theOutside) : outside(theOutside) { }

    /// Null boxes are outside, infinite ones inside; otherwise the box is rejected only when it lies wholly
    /// on the outside of some plane, so a box near an edge of the volume may pass without touching it.
    VESK_MATH_ALWAYS_INLINE bool intersects(const AxisAlignedBox& box) const
    {
        if (box.isNull())
            return false;
        if (box.isInfinite())
            return true;
        // Finite from here: no need for the extent checks of getHalfSize.
        const Vector3 centre = box.getCenter();
        const Vector3 halfSize = (box.getMaximum() - box.getMinimum()) * Real(0.5);
#if VESK_MATH_SSE2
        if (outside == Plane::SIDE_NEGATIVE || outside == Plane::SIDE_POSITIVE)
            return MathDetail::planesAcceptBoxSse(planes.data(), planes.size(), centre, halfSize, outside);
#endif
        return MathDetail::planesAcceptBoxScalar(planes.data(), planes.size(), centre, halfSize, outside);
    }
    /// Rejected only when the sphere lies wholly outside some plane (the planes' normals must be unit
    /// length).
    bool intersects(const Sphere& sphere) const
    {
        for (const Plane& plane : planes) {
            Real d = plane.getDistance(sphere.getCenter());
            if (outside == Plane::SIDE_NEGATIVE)
                d = -d;
            if (d - sphere.getRadius() > 0)
                return false;
        }
        return true;
    }
    RayTestResult intersects(const Ray& ray) const;
};

typedef std::vector<PlaneBoundedVolume> PlaneBoundedVolumeList;

} // namespace Vesk

#endif

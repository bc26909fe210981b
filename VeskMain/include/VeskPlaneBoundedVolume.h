#ifndef VESK_PLANE_BOUNDED_VOLUME_H
#define VESK_PLANE_BOUNDED_VOLUME_H

#include "VeskAxisAlignedBox.h"
#include "VeskSphere.h"

namespace Vesk {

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
    bool intersects(const AxisAlignedBox& box) const
    {
        if (box.isNull())
            return false;
        if (box.isInfinite())
            return true;
        const Vector3 centre = box.getCenter();
        const Vector3 halfSize = box.getHalfSize();
        for (const Plane& plane : planes) {
            if (plane.getSide(centre, halfSize) == outside)
                return false;
        }
        return true;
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

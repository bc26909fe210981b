#ifndef VESK_VISIBLE_OBJECTS_BOUNDS_INFO_H
#define VESK_VISIBLE_OBJECTS_BOUNDS_INFO_H

#include "VeskAxisAlignedBox.h"
#include "VeskSphere.h"

namespace Vesk {

/// What one camera saw in its last scene render: the box around every visible object and around the
/// visible shadow receivers, and how near and far they were. Focused shadow cameras and the scene depth
/// range read it.
struct VESK_EXPORT VisibleObjectsBoundsInfo {
    /// Every visible object.
    AxisAlignedBox aabb;
    /// The visible objects that receive shadows.
    AxisAlignedBox receiverAabb;
    /// Distances of the nearest and farthest visible objects' bounding spheres from the camera.
    Real minDistance;
    Real maxDistance;
    /// The same, counting objects in the frustum that were not drawn (non-casters in a caster pass).
    Real minDistanceInFrustum;
    Real maxDistanceInFrustum;
    /// The same for the receivers.
    Real minReceiverDistance;
    Real maxReceiverDistance;

    VisibleObjectsBoundsInfo() { reset(); }

    /// Null boxes, the minima +∞ and the maxima 0.
    void reset();
    /// Adds a drawn object with world box `boxBounds` and world sphere `sphereBounds` as seen from `cam`.
    void merge(const AxisAlignedBox& boxBounds, const Sphere& sphereBounds, const Camera* cam, bool receiver = true);
    /// Adds an object in the frustum that was not drawn: only the in-frustum distances change.
    void mergeNonRenderedButInFrustum(const AxisAlignedBox& boxBounds, const Sphere& sphereBounds, const Camera* cam);
};

} // namespace Vesk

#endif

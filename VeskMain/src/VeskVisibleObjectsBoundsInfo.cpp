/*
 * Gathers the enclosing boxes of a set of objects and the range of their distances from a camera;
 * reset() has to run before a new set, since both merge methods can only widen what is stored.
 */
#include "VeskVisibleObjectsBoundsInfo.h"

#include "VeskCamera.h"

#include <algorithm>

namespace Vesk {

namespace {
/// The distance of the sphere's centre from the camera, in view space.
Real boundsInfoViewDistance(const Sphere& sphere, const Camera* cam)
{
    return (cam->getViewMatrix() * sphere.getCenter()).length();
}
} // namespace

// Infinity and zero give way to the first merged object under std::min and std::max. If nothing is
// merged, the minimum stays above the maximum.
void VisibleObjectsBoundsInfo::reset()
{
    aabb.setNull();
    receiverAabb.setNull();
    minDistance = minDistanceInFrustum = minReceiverDistance = Math::POS_INFINITY;
    maxDistance = maxDistanceInFrustum = maxReceiverDistance = 0;
}

void VisibleObjectsBoundsInfo::merge(
    const AxisAlignedBox& boxBounds, const Sphere& sphereBounds, const Camera* cam, bool receiver)
{
    aabb.merge(boxBounds);
    if (receiver)
        receiverAabb.merge(boxBounds);

    // At distance 10, a radius of 3 gives 7 to 13. A radius of 12 puts the camera inside the
    // sphere, so nearest is held at 0 instead of -2.
    const Real distance = boundsInfoViewDistance(sphereBounds, cam);
    const Real nearest = std::max(Real(0), distance - sphereBounds.getRadius());
    const Real farthest = distance + sphereBounds.getRadius();
    minDistance = std::min(minDistance, nearest);
    minDistanceInFrustum = std::min(minDistanceInFrustum, nearest);
    maxDistance = std::max(maxDistance, farthest);
    maxDistanceInFrustum = std::max(maxDistanceInFrustum, farthest);
    if (receiver) {
        minReceiverDistance = std::min(minReceiverDistance, nearest);
        maxReceiverDistance = std::max(maxReceiverDistance, farthest);
    }
}

void VisibleObjectsBoundsInfo::mergeNonRenderedButInFrustum(
    const AxisAlignedBox&, const Sphere& sphereBounds, const Camera* cam)
{
    const Real distance = boundsInfoViewDistance(sphereBounds, cam);
    minDistanceInFrustum = std::min(minDistanceInFrustum, std::max(Real(0), distance - sphereBounds.getRadius()));
    maxDistanceInFrustum = std::max(maxDistanceInFrustum, distance + sphereBounds.getRadius());
}

} // namespace Vesk

/*
 * Tests a ray against the volume's planes, passing whether outside is the positive side.
 */
#include "VeskPlaneBoundedVolume.h"

#include "VeskRay.h"

namespace Vesk {

RayTestResult PlaneBoundedVolume::intersects(const Ray& ray) const
{
    return Math::intersects(ray, planes, outside == Plane::SIDE_POSITIVE);
}

} // namespace Vesk

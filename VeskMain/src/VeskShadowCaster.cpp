#include "VeskShadowCaster.h"

#include "VeskLight.h"

namespace Vesk {

ShadowCaster::~ShadowCaster() = default;

void ShadowCaster::updateEdgeListLightFacing(EdgeData*, const Vector4&)
{
    // Needs the edge lists, which the shadow renderer brings.
}

void ShadowCaster::generateShadowVolume(
    EdgeData*, const HardwareIndexBufferSharedPtr&, size_t&, const Light*, ShadowRenderableList&, unsigned long)
{
    // Needs the edge lists and the shadow renderables, which the shadow renderer brings.
}

void ShadowCaster::extrudeBounds(AxisAlignedBox& box, const Vector4& lightPos, Real extrudeDist) const
{
    if (!box.isFinite())
        return;
    if (lightPos.w != 0) {
        const Vector3 light = lightPos.xyz();
        const AxisAlignedBox::Corners corners = box.getAllCorners();
        AxisAlignedBox extruded;
        for (const Vector3& corner : corners)
            extruded.merge(corner + (corner - light).normalisedCopy() * extrudeDist);
        box = extruded;
    }
    else {
        // The 4D vector of a directional light points towards the light.
        const Vector3 travel = -lightPos.xyz().normalisedCopy() * extrudeDist;
        box.setExtents(box.getMinimum() + travel, box.getMaximum() + travel);
    }
}

Real ShadowCaster::getExtrusionDistance(const Vector3& objectPos, const Light* light) const
{
    return light->getAttenuationRange() - objectPos.distance(light->getDerivedPosition());
}

} // namespace Vesk

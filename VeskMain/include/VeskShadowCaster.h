#ifndef VESK_SHADOW_CASTER_H
#define VESK_SHADOW_CASTER_H

#include "VeskAxisAlignedBox.h"
#include "VeskCommon.h"
#include "VeskIteratorWrapper.h"
#include "VeskSharedPtr.h"

namespace Vesk {

typedef std::vector<ShadowRenderable*> ShadowRenderableList;
typedef VectorIterator<ShadowRenderableList> ShadowRenderableListIterator;

/// What a shadow volume built by getShadowVolumeRenderableIterator includes.
enum ShadowRenderableFlags : unsigned long {
    SRF_INCLUDE_LIGHT_CAP = 0x00000001,
    SRF_INCLUDE_DARK_CAP = 0x00000002,
    SRF_EXTRUDE_TO_INFINITY = 0x00000004
};

/// The interface through which the shadow renderer asks an object for its shadow volumes and the bounds of
/// their caps. Every movable object is one; entities and manual objects build real volumes.
class VESK_EXPORT ShadowCaster {
public:
    virtual ~ShadowCaster();
    virtual bool getCastShadows() const = 0;
    /// The edge list of the current level of detail, or null.
    virtual EdgeData* getEdgeList() = 0;
    virtual bool hasEdgeList() = 0;
    /// With `derive`, recomputed from the local box and the parent's transform first.
    virtual const AxisAlignedBox& getWorldBoundingBox(bool derive = false) const = 0;
    /// The world bounds of the volume's light cap (the object itself).
    virtual const AxisAlignedBox& getLightCapBounds() const = 0;
    /// The world bounds of the dark cap: the light cap pushed away from the light by `dirLightExtrusionDist`.
    virtual const AxisAlignedBox& getDarkCapBounds(const Light& light, Real dirLightExtrusionDist) const = 0;
    /// The shadow volumes for `light`, built into the shared index buffer from `*indexBufferUsedSize` on;
    /// `flags` are ShadowRenderableFlags.
    virtual ShadowRenderableListIterator getShadowVolumeRenderableIterator(ShadowTechnique shadowTechnique,
        const Light* light, HardwareIndexBufferSharedPtr* indexBuffer, size_t* indexBufferUsedSize,
        bool extrudeVertices, Real extrusionDistance, unsigned long flags = 0) = 0;
    /// How far point and spot light volumes are extruded for this object.
    virtual Real getPointExtrusionDistance(const Light* l) const = 0;

protected:
    /// Marks the triangles of `edgeData` facing the light at `lightPos` (homogeneous: w = 0 is a direction).
    virtual void updateEdgeListLightFacing(EdgeData* edgeData, const Vector4& lightPos);
    /// Fills the shadow renderables' index data with the silhouette and caps of `edgeData`.
    virtual void generateShadowVolume(EdgeData* edgeData, const HardwareIndexBufferSharedPtr& indexBuffer,
        size_t& indexBufferUsedSize, const Light* light, ShadowRenderableList& shadowRenderables, unsigned long flags);
    /// Grows `box` (world space) by extruding it `extrudeDist` away from the light at `lightPos`: a point
    /// light (w ≠ 0) pushes each corner out along its own ray from the light, a directional light (w = 0)
    /// moves the whole box along its direction of travel.
    virtual void extrudeBounds(AxisAlignedBox& box, const Vector4& lightPos, Real extrudeDist) const;

    /// How far a volume must reach to leave the light's range from `objectPos`: the light's attenuation
    /// range less the distance to the light (negative outside the range).
    Real getExtrusionDistance(const Vector3& objectPos, const Light* light) const;
};

} // namespace Vesk

#endif

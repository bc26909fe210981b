#ifndef VESK_MOVABLE_PLANE_H
#define VESK_MOVABLE_PLANE_H

#include "VeskMovableObject.h"
#include "VeskPlane.h"

namespace Vesk {

/// A plane that moves with the scene node it is attached to: a reflection or custom near plane for frusta
/// that follows a mirror or a water surface. Its Plane part is the plane in the node's space;
/// _getDerivedPlane gives it in the world.
///
/// Frusta linked to a plane are unlinked when it is destroyed; they keep the plane's last position.
class VESK_EXPORT MovablePlane : public Plane, public MovableObject {
public:
    explicit MovablePlane(const String& name);
    explicit MovablePlane(const Plane& rhs);
    MovablePlane(const Vector3& rkNormal, Real fConstant);
    MovablePlane(const Vector3& rkNormal, const Vector3& rkPoint);
    MovablePlane(const Vector3& rkPoint0, const Vector3& rkPoint1, const Vector3& rkPoint2);
    ~MovablePlane() override;

    void _notifyCurrentCamera(Camera*) override { }
    /// A null box.
    const AxisAlignedBox& getBoundingBox() const override { return mNullBB; }
    Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(RenderableCollactor*) override { }
    const String& getMovableType() const override;
    void visitRenderables(Renderable::Visitor*, bool = false) override { }

    /// The plane in world space: the local plane turned and moved with the parent node (the local plane
    /// when unattached). Recomputed only when the node moved.
    const Plane& _getDerivedPlane() const;

    /// Frusta following this plane register here so that they can be told when it goes.
    void _linkFrustum(Frustum* frustum) const { mLinkedFrusta.push_back(frustum); }
    void _unlinkFrustum(Frustum* frustum) const;

protected:
    mutable Plane mDerivedPlane;
    mutable Vector3 mLastTranslate;
    mutable Quaternion mLastRotate;
    AxisAlignedBox mNullBB;
    mutable bool mDirty;
    /// One entry per link (a frustum may follow the plane both as mirror and as near plane).
    mutable std::vector<Frustum*> mLinkedFrusta;
};

} // namespace Vesk

#endif

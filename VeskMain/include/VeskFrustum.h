#ifndef VESK_FRUSTUM_H
#define VESK_FRUSTUM_H

#include "VeskCommon.h"
#include "VeskMovableObject.h"
#include "VeskPlaneBoundedVolume.h"
#include "VeskRenderable.h"

#include <array>
#include <memory>

namespace Vesk {

enum ProjectionType : int { PT_ORTHOGRAPHIC = 0, PT_PERSPECTIVE = 1 };

/// The six clip planes, in the order the frustum keeps them.
enum FrustumPlane : int {
    FRUSTUM_PLANE_NEAR = 0,
    FRUSTUM_PLANE_FAR = 1,
    FRUSTUM_PLANE_LEFT = 2,
    FRUSTUM_PLANE_RIGHT = 3,
    FRUSTUM_PLANE_TOP = 4,
    FRUSTUM_PLANE_BOTTOM = 5
};

/// A projection (perspective or orthographic) placed in the world: the view and projection matrices, the
/// six clip planes and the eight corners, all derived lazily, and visibility tests against them. A far
/// distance of 0 is infinite. Cameras, shadow cameras and texture projectors are frusta.
///
/// Setters only mark what they invalidate; whatever needs derived data brings the view, then the projection,
/// the planes, the corners and the outline up to date, in that order. Degenerate projections (a field of
/// view of 0 or of π and more, aspect 0, a zero ortho height, far equal to near, equal extents) are refused
/// with InvalidParametersException, so the planes are never NaN.
class VESK_EXPORT Frustum : public MovableObject, public Renderable {
public:
    typedef std::array<Vector3, 8> Corners;

    /// How far short of the limit an infinite far plane's projection stays, so that depths never reach 1.
    static constexpr Real INFINITE_FAR_PLANE_ADJUST = Real(0.00001);

    explicit Frustum(const String& name = String());
    ~Frustum() override;

    // MovableObject slots.
    const String& getMovableType() const override;
    /// The view follows the new parent.
    void _notifyAttached(Node* parent, bool isTagPoint = false) override;
    /// Brings the projection up to date first.
    void _notifyCurrentCamera(Camera* cam) override;
    /// The projection-space box of the frustum.
    const AxisAlignedBox& getBoundingBox() const override;
    /// The far distance (100000 when infinite).
    Real getBoundingRadius() const override;
    /// Adds the frustum's outline when its debug display is on.
    void _updateRenderQueue(RenderableCollactor* collector) override;
    /// Drops the outline's vertex data (made again when next needed).
    void _releaseManualHardwareResources() override;
    uint32 getTypeFlags() const override;

    // Renderable slots.
    const MaterialPtr& getMaterial() const override;
    void getRenderOperation(RenderOperation& op) override;
    void getWorldTransforms(Matrix4* xform) const override;
    Real getSquaredViewDepth(const Camera* cam) const override;
    const LightList& getLights() const override;

    // Frustum slots, in order.

    /// Visits the outline renderable.
    void visitRenderables(Renderable::Visitor* visitor, bool debugRenderables = false) override;

protected:
    virtual void updateFrustumImpl() const;
    virtual void updateViewImpl() const;
    virtual void updateFrustumPlanesImpl() const;
    virtual void updateWorldSpaceCornersImpl() const;
    /// Whether the node (or a linked reflection plane) moved since the view was made.
    virtual bool isViewOutOfDate() const;
    virtual void invalidateFrustum() const;
    virtual void invalidateView() const;

public:
    /// The six planes in FrustumPlane order; the normals point into the frustum and are unit length.
    virtual const Plane* getFrustumPlanes() const;
    virtual const Plane& getFrustumPlane(unsigned short plane) const;
    using MovableObject::isVisible;
    /// A null box is never visible, an infinite one always. The plane that culled it is reported.
    virtual bool isVisible(const AxisAlignedBox& bound, FrustumPlane* culledBy = nullptr) const;
    virtual bool isVisible(const Sphere& bound, FrustumPlane* culledBy = nullptr) const;
    virtual bool isVisible(const Vector3& vert, FrustumPlane* culledBy = nullptr) const;
    /// Near right-top, near left-top, near left-bottom, near right-bottom, then the same on the far plane
    /// (100000 away when infinite).
    virtual const Corners& getWorldSpaceCorners() const;
    virtual void setProjectionType(ProjectionType pt);
    /// Fills the clip-space rectangle (each in [−1, 1]) covered by `sphere`. False, with the whole screen,
    /// when the sphere is not wholly in front of the eye or contains it, or covers the whole screen.
    virtual bool projectSphere(const Sphere& sphere, Real* left, Real* top, Real* right, Real* bottom) const;

protected:
    virtual const Vector3& getPositionForViewUpdate() const;
    virtual const Quaternion& getOrientationForViewUpdate() const;

public:
    /// @name Projection
    /// @{
    /// The vertical field of view: in (0, π).
    void setFOVy(const Radian& fovy);
    const Radian& getFOVy() const { return mFOVy; }
    /// 0 is infinite. Must differ from the near distance.
    void setFarClipDistance(Real farDist);
    Real getFarClipDistance() const { return mFarDist; }
    /// Must be greater than zero and differ from the far distance.
    void setNearClipDistance(Real nearDist);
    Real getNearClipDistance() const { return mNearDist; }
    /// Width over height; must not be 0.
    void setAspectRatio(Real ratio);
    Real getAspectRatio() const { return mAspect; }
    /// Shifts the projection window, in world units at the focal length.
    void setFrustumOffset(const Vector2& offset);
    void setFrustumOffset(Real horizontal = 0, Real vertical = 0) { setFrustumOffset(Vector2(horizontal, vertical)); }
    const Vector2& getFrustumOffset() const { return mFrustumOffset; }
    /// Must be greater than zero.
    void setFocalLength(Real focalLength = 1);
    Real getFocalLength() const { return mFocalLength; }
    /// The orthographic window: height `h` and aspect w / h.
    void setOrthoWindow(Real w, Real h);
    void setOrthoWindowHeight(Real h);
    /// Keeps the height; the aspect becomes w / height.
    void setOrthoWindowWidth(Real w);
    Real getOrthoWindowHeight() const { return mOrthoHeight; }
    Real getOrthoWindowWidth() const { return mOrthoHeight * mAspect; }
    ProjectionType getProjectionType() const { return mProjType; }
    /// The projection window at the near plane, given explicitly instead of from the field of view;
    /// left must differ from right and top from bottom.
    void setFrustumExtents(Real left, Real right, Real top, Real bottom);
    void resetFrustumExtents();
    void getFrustumExtents(Real& outleft, Real& outright, Real& outtop, Real& outbottom) const;
    /// A projection matrix of the caller's (the window is derived from it).
    void setCustomProjectionMatrix(bool enable, const Matrix4& projectionMatrix = Matrix4::IDENTITY);
    bool isCustomProjectionMatrixEnabled() const { return mCustomProjMatrix; }
    /// The engine's form: a right-handed view space looking down −Z onto depth [−1, 1].
    const Matrix4& getProjectionMatrix() const;
    /// The render system's form, without and with its own depth range.
    const Matrix4& getProjectionMatrixRS() const;
    const Matrix4& getProjectionMatrixWithRSDepth() const;
    /// @}

    /// @name View
    /// @{
    void setCustomViewMatrix(bool enable, const Affine3& viewMatrix = Affine3::IDENTITY);
    bool isCustomViewMatrixEnabled() const { return mCustomViewMatrix; }
    const Affine3& getViewMatrix() const;
    /// The view matrix times a translation by `relPos`, for views relative to a moving origin.
    void calcViewMatrixRelative(const Vector3& relPos, Matrix4& matToUpdate) const;
    /// The six planes as a volume (the far plane left out when infinite).
    PlaneBoundedVolume getPlaneBoundedVolume() const;
    /// @}

    /// @name Reflection and oblique near plane
    /// @{
    /// Views the world mirrored in `p`.
    void enableReflection(const Plane& p);
    /// Follows the plane as it moves.
    void enableReflection(const MovablePlane* p);
    void disableReflection();
    bool isReflected() const { return mReflect; }
    const Affine3& getReflectionMatrix() const { return mReflectMatrix; }
    const Plane& getReflectionPlane() const { return mReflectPlane; }
    /// Clips at `plane` instead of the near plane (the far plane stays as it is).
    void enableCustomNearClipPlane(const Plane& plane);
    /// Follows the plane as it moves.
    void enableCustomNearClipPlane(const MovablePlane* plane);
    void disableCustomNearClipPlane();
    bool isCustomNearClipPlaneEnabled() const { return mObliqueDepthProjection; }
    /// Called by a linked MovablePlane as it is destroyed: the frustum keeps the plane's last position.
    void _notifyMovablePlaneDestroyed(const MovablePlane* plane);
    /// @}

    /// Not supported: always UnimplementedException.
    void setOrientationMode(OrientationMode orientationMode);
    OrientationMode getOrientationMode() const;

    void setMaterial(const MaterialPtr& mat) { mMaterial = mat; }

    /// The 32 points of the outline's line list (16 lines: the near rectangle, the far rectangle, the four
    /// edges between them, and the four lines from the eye to the near corners), in view space.
    void _getOutlinePositions(std::array<Vector3, 32>& positions) const;

protected:
    /// The projection window at the near plane, from the custom matrix, the manual extents or the field of
    /// view (perspective) and ortho height.
    void calcProjectionParameters(Real& left, Real& right, Real& bottom, Real& top) const;
    void updateFrustum() const;
    void updateView() const;
    void updateFrustumPlanes() const;
    void updateWorldSpaceCorners() const;
    /// Whether the projection needs rebuilding (an oblique plane moves with the view).
    bool isFrustumOutOfDate() const;
    /// The far distance used for bounds and corners: the far distance, or 100000 when infinite.
    Real finiteFarDistance() const { return mFarDist == 0 ? Real(100000) : mFarDist; }
    /// Takes up a move of the linked reflection plane: true (and the view marked) when it moved.
    bool updateLinkedReflection() const;
    /// Whether a plane, in order and without the far plane of an infinite frustum, makes `culls` true;
    /// that plane goes to `culledBy`.
    template <typename Culls> bool firstCullingPlane(Culls culls, FrustumPlane* culledBy) const
    {
        for (int plane = 0; plane < 6; ++plane) {
            if (plane == FRUSTUM_PLANE_FAR && mFarDist == 0)
                continue;
            if (culls(mFrustumPlanes[plane])) {
                if (culledBy)
                    *culledBy = static_cast<FrustumPlane>(plane);
                return true;
            }
        }
        return false;
    }
    /// Stops following `plane` for reflection or for the near plane.
    void unlinkPlane(const MovablePlane* plane);
    /// The outline as a line list of 32 positions in one vertex buffer, made on first use through the
    /// global hardware buffer manager and rewritten after the projection changed; null without a manager.
    VertexData* updateVertexData() const;
    /// Frees the outline's vertex data, its layout and binding through the manager that made them when that
    /// manager still exists (a manager frees what it made when it goes).
    void releaseVertexData() const;

    ProjectionType mProjType;
    Radian mFOVy;
    Real mFarDist;
    Real mNearDist;
    Real mAspect;
    Real mOrthoHeight;
    Vector2 mFrustumOffset;
    Real mFocalLength;
    mutable Plane mFrustumPlanes[6];
    mutable Quaternion mLastParentOrientation;
    mutable Vector3 mLastParentPosition;
    mutable Matrix4 mProjMatrixRS;
    mutable Matrix4 mProjMatrixRSDepth;
    mutable Matrix4 mProjMatrix;
    mutable Affine3 mViewMatrix;
    mutable bool mRecalcFrustum;
    mutable bool mRecalcView;
    mutable bool mRecalcFrustumPlanes;
    mutable bool mRecalcWorldSpaceCorners;
    mutable bool mRecalcVertexData;
    bool mCustomViewMatrix;
    bool mCustomProjMatrix;
    bool mFrustumExtentsManuallySet;
    mutable Real mLeft, mRight, mTop, mBottom;
    mutable AxisAlignedBox mBoundingBox;
    mutable std::unique_ptr<VertexData> mVertexData;
    mutable HardwareBufferManagerBase* mVertexDataManager;
    MaterialPtr mMaterial;
    mutable Corners mWorldSpaceCorners;
    bool mReflect;
    mutable Affine3 mReflectMatrix;
    mutable Plane mReflectPlane;
    const MovablePlane* mLinkedReflectPlane;
    mutable Plane mLastLinkedReflectionPlane;
    bool mObliqueDepthProjection;
    mutable Plane mObliqueProjPlane;
    const MovablePlane* mLinkedObliqueProjPlane;
    mutable Plane mLastLinkedObliqueProjPlane;
};

} // namespace Vesk

#endif

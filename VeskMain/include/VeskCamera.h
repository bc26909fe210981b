#ifndef VESK_CAMERA_H
#define VESK_CAMERA_H

#include "VeskFrustum.h"
#include "VeskRay.h"

#include <iosfwd>

namespace Vesk {

/// A viewpoint that renders its scene manager's scene into a viewport. It looks down the negative Z axis
/// of its orientation, has a position and orientation of its own that may be parented to a scene node, can
/// turn only about a fixed yaw axis (+Y by default), and can view the world through a reflection.
///
/// Positions come in three flavours: the camera's own (relative to its node), the real one (in the world,
/// before any reflection) and the derived one (after reflection, what the view is made from).
///
/// Cameras are made and destroyed by their scene manager.
class VESK_EXPORT Camera : public Frustum {
public:
    /// Told about the camera's renders and destruction. Not owned by the camera.
    class VESK_EXPORT Listener {
    public:
        Listener() = default;
        virtual ~Listener();
        virtual void cameraPreRenderScene(Camera* cam);
        virtual void cameraPostRenderScene(Camera* cam);
        virtual void cameraDestroyed(Camera* cam);
    };

    Camera(const String& name, SceneManager* sm);
    /// Tells the listeners (on a copy of the list).
    ~Camera() override;

    const String& getMovableType() const override;

protected:
    // Frustum slots.
    /// Also recomputes the real and derived placement (and the mirrored one when reflecting).
    bool isViewOutOfDate() const override;
    void invalidateFrustum() const override;
    void invalidateView() const override;
    const Vector3& getPositionForViewUpdate() const override;
    const Quaternion& getOrientationForViewUpdate() const override;

    // Camera slots, in order.
    /// Rebuilds the window clip planes when a window is set and something changed.
    virtual void setWindowImpl() const;
    /// The points where the rays from `anchor` along `dir` meet the plane z = `planeOffset` (frame of
    /// forwardIntersect): a point (w = 1) where a ray hits ahead, the ray's direction (w = 0) where it
    /// does not.
    virtual std::vector<Vector4> getRayForwardIntersect(
        const Vector3& anchor, const Vector3* dir, Real planeOffset) const;

public:
    virtual void addListener(Listener* l);
    virtual void removeListener(Listener* l);
    /// The camera whose position decides levels of detail for this one (for shadow cameras and mirrors);
    /// setting the camera itself, or null, means itself.
    virtual void setLodCamera(const Camera* lodCam);
    virtual const Camera* getLodCamera() const;
    /// Restricts rendering to the sub-rectangle (relative 0 to 1) of the viewport, through clip planes.
    virtual void setWindow(Real left, Real top, Real right, Real bottom);
    virtual void resetWindow();
    virtual bool isWindowSet() const { return mWindowSet; }
    /// The intersections of the four frustum edge rays with `worldPlane` (see getRayForwardIntersect), for
    /// the focused shadow camera setups.
    virtual void forwardIntersect(const Plane& worldPlane, std::vector<Vector4>* intersect3d) const;
    /// Whether objects' rendering distances apply for this camera (true by default).
    virtual void setUseRenderingDistance(bool use) { mUseRenderingDistance = use; }
    virtual bool getUseRenderingDistance() const { return mUseRenderingDistance; }
    /// Copies position, projection type, orientation, aspect, near and far distances, rendering distance
    /// use, field of view and focal length from `cam`.
    virtual void synchroniseBaseSettingsWith(const Camera* cam);

    /// @name Placement
    /// @{
    void setPosition(Real x, Real y, Real z) { setPosition(Vector3(x, y, z)); }
    void setPosition(const Vector3& vec);
    const Vector3& getPosition() const { return mPosition; }
    /// Moves in world (or parent) space.
    void move(const Vector3& vec);
    /// Moves along the camera's own axes.
    void moveRelative(const Vector3& vec);
    /// Turns so the camera looks along `vec`; a zero vector changes nothing. With a fixed yaw axis a
    /// direction along that axis keeps the current orientation.
    void setDirection(Real x, Real y, Real z) { setDirection(Vector3(x, y, z)); }
    void setDirection(const Vector3& vec);
    /// Looks at a world point.
    void lookAt(const Vector3& targetPoint) { setDirection(targetPoint - getDerivedPosition()); }
    void lookAt(Real x, Real y, Real z) { lookAt(Vector3(x, y, z)); }
    void roll(const Radian& angle);
    /// About the fixed yaw axis, or the camera's own up axis when yaw is not fixed.
    void yaw(const Radian& angle);
    void pitch(const Radian& angle);
    /// orientation = q × orientation.
    void rotate(const Quaternion& q);
    void rotate(const Vector3& axis, const Radian& angle);
    const Quaternion& getOrientation() const { return mOrientation; }
    /// Stored normalised.
    void setOrientation(const Quaternion& q);
    void setFixedYawAxis(bool useFixed, const Vector3& fixedAxis = Vector3::UNIT_Y);

    Vector3 getDirection() const { return mOrientation * Vector3::NEGATIVE_UNIT_Z; }
    Vector3 getUp() const { return mOrientation * Vector3::UNIT_Y; }
    Vector3 getRight() const { return mOrientation * Vector3::UNIT_X; }
    /// In the world, after reflection.
    const Quaternion& getDerivedOrientation() const;
    const Vector3& getDerivedPosition() const;
    Vector3 getDerivedDirection() const;
    Vector3 getDerivedUp() const;
    Vector3 getDerivedRight() const;
    /// In the world, before reflection.
    const Quaternion& getRealOrientation() const;
    const Vector3& getRealPosition() const;
    Vector3 getRealDirection() const;
    Vector3 getRealUp() const;
    Vector3 getRealRight() const;

    /// Keeps looking at `target`'s full transform applied to `offset` each time _autoTrack runs; false
    /// stops.
    void setAutoTracking(bool enabled, SceneNode* const target = nullptr, const Vector3& offset = Vector3::ZERO);
    SceneNode* getAutoTrackTarget() const { return mAutoTrackTarget; }
    const Vector3& getAutoTrackOffset() const { return mAutoTrackOffset; }
    /// Faces the tracked node; whoever drives the frame calls it, after moving the targets.
    void _autoTrack();
    /// @}

    /// @name Rendering
    /// @{
    /// Renders the scene into `vp` through the scene manager, telling the listeners before and after.
    void _renderScene(Viewport* vp, bool includeOverlays = true);
    void setPolygonMode(PolygonMode sd) { mSceneDetail = sd; }
    PolygonMode getPolygonMode() const { return mSceneDetail; }
    /// Scales the level-of-detail distances (greater is more detail).
    void setLodBias(Real factor = 1.0);
    Real getLodBias() const { return mSceneLodFactor; }
    Real _getLodBiasInverse() const { return mSceneLodFactorInv; }
    /// Whether viewports set the aspect ratio from their size.
    void setAutoAspectRatio(bool autoratio) { mAutoAspectRatio = autoratio; }
    bool getAutoAspectRatio() const { return mAutoAspectRatio; }
    /// Whether objects' minimum pixel sizes apply for this camera (false by default).
    void setUseMinPixelSize(bool enable) { mUseMinPixelSize = enable; }
    bool getUseMinPixelSize() const { return mUseMinPixelSize; }
    /// The world height one pixel covers at distance 1 (perspective) or everywhere (orthographic), as of the
    /// last render.
    Real getPixelDisplayRatio() const { return mPixelDisplayRatio; }
    void _notifyRenderedFaces(unsigned int numfaces) { mVisFacesLastRender = numfaces; }
    void _notifyRenderedBatches(unsigned int numbatches) { mVisBatchesLastRender = numbatches; }
    unsigned int _getNumRenderedFaces() const { return mVisFacesLastRender; }
    unsigned int _getNumRenderedBatches() const { return mVisBatchesLastRender; }
    SceneManager* getSceneManager() const { return mSceneMgr; }
    /// The viewport last rendered into.
    Viewport* getViewport() const { return mLastViewport; }
    void _notifyViewport(Viewport* viewport) { mLastViewport = viewport; }
    /// @}

    /// @name Window
    /// @{
    /// Left, right, top and bottom planes of the window (inside positive); empty without a window.
    const std::vector<Plane>& getWindowPlanes() const;
    /// @}

    /// @name Picking
    /// @{
    /// The ray from the camera through the viewport point (x, y), relative 0 to 1 from the top left.
    Ray getCameraToViewportRay(Real screenx, Real screeny) const;
    void getCameraToViewportRay(Real screenx, Real screeny, Ray* outRay) const;
    /// The volume (inside positive) seen through the viewport rectangle: top, right, bottom and left
    /// planes, the near plane and, when asked, the far plane.
    PlaneBoundedVolume getCameraToViewportBoxVolume(
        Real screenLeft, Real screenTop, Real screenRight, Real screenBottom, bool includeFarPlane = false);
    void getCameraToViewportBoxVolume(Real screenLeft, Real screenTop, Real screenRight, Real screenBottom,
        PlaneBoundedVolume* outVolume, bool includeFarPlane = false);
    /// @}

protected:
    SceneManager* mSceneMgr;
    Quaternion mOrientation;
    Vector3 mPosition;
    mutable Quaternion mDerivedOrientation;
    mutable Vector3 mDerivedPosition;
    mutable Quaternion mRealOrientation;
    mutable Vector3 mRealPosition;
    bool mYawFixed;
    Vector3 mYawFixedAxis;
    PolygonMode mSceneDetail;
    SceneNode* mAutoTrackTarget;
    Vector3 mAutoTrackOffset;
    Real mSceneLodFactor;
    Real mSceneLodFactorInv;
    bool mWindowSet;
    Real mWLeft, mWTop, mWRight, mWBottom;
    mutable std::vector<Plane> mWindowClipPlanes;
    mutable bool mRecalcWindow;
    Viewport* mLastViewport;
    bool mAutoAspectRatio;
    bool mUseRenderingDistance;
    const Camera* mLodCamera;
    bool mUseMinPixelSize;
    Real mPixelDisplayRatio;
    std::vector<Listener*> mListeners;
    unsigned int mVisFacesLastRender;
    unsigned int mVisBatchesLastRender;
};

/// "Camera(Name='" name "', pos=" position ", direction=" direction ",near=" near ", far=" far ", FOVy="
/// degrees ", aspect=" aspect ", , xoffset=" x ", yoffset=" y ", focalLength=" f ", NearFrustumPlane="
/// plane ", FarFrustumPlane=" ... ", BottomFrustumPlane=" plane ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Camera& c);

} // namespace Vesk

#endif

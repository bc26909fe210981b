/*
 * Places a camera in the scene, renders through it, and turns screen positions into world-space
 * rays, planes and volumes. Setters change the placement relative to the parent node and mark the
 * cached view stale; isViewOutOfDate later rebuilds the real placement (parent applied) and the
 * derived one (reflection applied too). Getters and picking code call updateView first or go
 * through the view matrix. The window planes are cached separately behind mRecalcWindow, which
 * changes to the view or the frustum set. Rendering is handed to the scene manager between two
 * rounds of listener calls.
 */
#include "VeskCamera.h"

#include "VeskSceneLink.h"
#include "VeskSceneManager.h"
#include "VeskSceneNode.h"

#include <algorithm>
#include <ostream>

namespace Vesk {

namespace {

/// `p` turned, when needed, so that `inside` lies on its positive side.
Plane cameraPlaneFacing(const Plane& p, const Vector3& inside)
{
    // A negative signed distance means `inside` is behind the plane. Negating the plane swaps its
    // sides without moving it, so callers need not care about the winding of the points they built
    // it from.
    return p.getDistance(inside) < 0 ? -p : p;
}

} // namespace

// The hooks have empty bodies, so a listener overrides just the events it needs.
Camera::Listener::~Listener() = default;
void Camera::Listener::cameraPreRenderScene(Camera*)
{
}
void Camera::Listener::cameraPostRenderScene(Camera*)
{
}
void Camera::Listener::cameraDestroyed(Camera*)
{
}

// Starts at the origin with identity orientation, looking down −Z, and with yaw fixed to the Y
// axis. `sm` may be null: _renderScene then calls the listeners but draws nothing.
Camera::Camera(const String& name, SceneManager* sm)
    : Frustum(name), mSceneMgr(sm), mOrientation(Quaternion::IDENTITY), mPosition(Vector3::ZERO),
      mDerivedOrientation(Quaternion::IDENTITY), mDerivedPosition(Vector3::ZERO),
      mRealOrientation(Quaternion::IDENTITY), mRealPosition(Vector3::ZERO), mYawFixed(true),
      mYawFixedAxis(Vector3::UNIT_Y), mSceneDetail(PM_SOLID), mAutoTrackTarget(nullptr),
      mAutoTrackOffset(Vector3::ZERO), mSceneLodFactor(1), mSceneLodFactorInv(1), mWindowSet(false), mWLeft(0),
      mWTop(0), mWRight(0), mWBottom(0), mRecalcWindow(false), mLastViewport(nullptr), mAutoAspectRatio(false),
      mUseRenderingDistance(true), mLodCamera(nullptr), mUseMinPixelSize(false), mPixelDisplayRatio(0),
      mVisFacesLastRender(0), mVisBatchesLastRender(0)
{
    // The frustum computed its view before this camera's placement existed.
    invalidateFrustum();
    invalidateView();
}

Camera::~Camera()
{
    // Iterates over a copy, because a listener may call removeListener from cameraDestroyed, which
    // would invalidate iterators into mListeners. The listeners themselves are not deleted here.
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* l : listeners)
        l->cameraDestroyed(this);
}

const String& Camera::getMovableType() const
{
    static const String type = "Camera";
    return type;
}

// ---------------------------------------------------------------------------------------------------------
// Placement

void Camera::setPosition(const Vector3& vec)
{
    mPosition = vec;
    invalidateView();
}

void Camera::move(const Vector3& vec)
{
    mPosition = mPosition + vec;
    invalidateView();
}

void Camera::moveRelative(const Vector3& vec)
{
    // `vec` is in the camera's own axes and is rotated into the parent's space before it is added:
    // (0, 0, -1) moves one unit forward, whichever way the camera faces.
    mPosition = mPosition + mOrientation * vec;
    invalidateView();
}

// Takes a world-space direction of any nonzero length. A zero vector is ignored, as it names no
// direction to look in.
void Camera::setDirection(const Vector3& vec)
{
    if (vec == Vector3::ZERO)
        return;

    // The camera looks down −Z.
    const Vector3 zAdjustVec = -vec.normalisedCopy();
    Quaternion targetWorldOrientation;
    if (mYawFixed) {
        Vector3 xVec = mYawFixedAxis.crossProduct(zAdjustVec);
        // Looking along the yaw axis leaves the roll undefined: keep the orientation.
        if (xVec.isZeroLength())
            return;
        // Builds a right-handed basis with x perpendicular to the yaw axis, which keeps the camera
        // from rolling. With yaw axis +Y and direction (0, 0, -1), z is (0, 0, 1), x is Y × Z =
        // (1, 0, 0) and y is Z × X = (0, 1, 0), which is the identity orientation.
        xVec.normalise();
        Vector3 yVec = zAdjustVec.crossProduct(xVec);
        yVec.normalise();
        targetWorldOrientation.FromAxes(xVec, yVec, zAdjustVec);
    }
    else {
        // The turn is applied to the real orientation, so it is measured from the real axes: under a
        // reflection the derived ones point elsewhere.
        updateView();
        Vector3 axes[3];
        mRealOrientation.ToAxes(axes);
        Quaternion rotQuat;
        // The sum is nearly zero when the new z axis is opposite to the current one. The shortest
        // turn then has no unique axis, so the camera makes a half turn about its own up axis
        // instead.
        if ((axes[2] + zAdjustVec).squaredLength() < Real(0.00005)) {
            rotQuat.FromAngleAxis(Radian(Math::PI), axes[1]);
        }
        else {
            rotQuat = axes[2].getRotationTo(zAdjustVec);
        }
        targetWorldOrientation = rotQuat * mRealOrientation;
    }

    // mOrientation is stored relative to the parent node, so the world-space result has to be
    // converted back before it is kept.
    if (mParentNode)
        mOrientation = mParentNode->convertWorldToLocalOrientation(targetWorldOrientation);
    else
        mOrientation = targetWorldOrientation;
    invalidateView();
}

void Camera::roll(const Radian& angle)
{
    rotate(mOrientation * Vector3::UNIT_Z, angle);
}

void Camera::yaw(const Radian& angle)
{
    // rotate() expects its axis in the parent's space. The fixed axis is used as it stands, while
    // the camera's own up axis must first be turned by mOrientation, as roll and pitch do with
    // theirs.
    rotate(mYawFixed ? mYawFixedAxis : mOrientation * Vector3::UNIT_Y, angle);
}

void Camera::pitch(const Radian& angle)
{
    rotate(mOrientation * Vector3::UNIT_X, angle);
}

void Camera::rotate(const Vector3& axis, const Radian& angle)
{
    rotate(Quaternion(angle, axis));
}

void Camera::rotate(const Quaternion& q)
{
    // Multiplying from the left applies `q` in the parent's space, after the existing orientation.
    // Normalising keeps rounding errors from building up over many small turns.
    mOrientation = q * mOrientation;
    mOrientation.normalise();
    invalidateView();
}

void Camera::setOrientation(const Quaternion& q)
{
    mOrientation = q;
    mOrientation.normalise();
    invalidateView();
}

// Affects later calls to yaw and setDirection only. The current orientation is unchanged, so the
// view need not be invalidated.
void Camera::setFixedYawAxis(bool useFixed, const Vector3& fixedAxis)
{
    mYawFixed = useFixed;
    mYawFixedAxis = fixedAxis;
}

// Besides answering the question, this refreshes the cached real and derived placements. It does
// not clear mRecalcView, and it is const because the fields it writes are caches.
bool Camera::isViewOutOfDate() const
{
    if (mParentNode) {
        const Quaternion& orientation = mParentNode->_getDerivedOrientation();
        const Vector3& position = mParentNode->_getDerivedPosition();
        // A parent node does not tell the camera when it moves, so its placement is compared with
        // the one seen last time. A difference marks both the view and the window planes stale.
        if (mRecalcView || orientation != mLastParentOrientation || position != mLastParentPosition) {
            mLastParentOrientation = orientation;
            mLastParentPosition = position;
            mRealOrientation = mParentNode->convertLocalToWorldOrientation(mOrientation);
            mRealPosition = mParentNode->convertLocalToWorldPosition(mPosition);
            mRecalcView = true;
            mRecalcWindow = true;
        }
    }
    else {
        // Without a parent the local placement is already the world one. Changes to it are noticed
        // through mRecalcView, which the setters raise by calling invalidateView.
        mRealOrientation = mOrientation;
        mRealPosition = mPosition;
    }

    if (updateLinkedReflection())
        mRecalcWindow = true;

    if (mRecalcView) {
        if (mReflect) {
            // The mirror image of the view direction, turned about the up axis when it is reversed.
            const Vector3 dir = mRealOrientation * Vector3::NEGATIVE_UNIT_Z;
            const Vector3 rdir = dir.reflect(mReflectPlane.normal);
            const Vector3 up = mRealOrientation * Vector3::UNIT_Y;
            mDerivedOrientation = dir.getRotationTo(rdir, up) * mRealOrientation;
            mDerivedPosition = mReflectMatrix * mRealPosition;
        }
        else {
            mDerivedOrientation = mRealOrientation;
            mDerivedPosition = mRealPosition;
        }
    }
    return mRecalcView;
}

// The window planes depend on the frustum's extents as well as on the view, so this override and
// invalidateView both mark them stale in addition to what the base class does.
void Camera::invalidateFrustum() const
{
    Frustum::invalidateFrustum();
    mRecalcWindow = true;
}

void Camera::invalidateView() const
{
    Frustum::invalidateView();
    mRecalcWindow = true;
}

// Hands out the real placement, not the derived one, so the reflection is not yet included in what
// the view update receives.
const Vector3& Camera::getPositionForViewUpdate() const
{
    return mRealPosition;
}

const Quaternion& Camera::getOrientationForViewUpdate() const
{
    return mRealOrientation;
}

// The reference is to a cached field that a later update overwrites; copy the value to keep it
// across camera moves.
const Quaternion& Camera::getDerivedOrientation() const
{
    updateView();
    return mDerivedOrientation;
}

const Vector3& Camera::getDerivedPosition() const
{
    updateView();
    return mDerivedPosition;
}

Vector3 Camera::getDerivedDirection() const
{
    return getDerivedOrientation() * Vector3::NEGATIVE_UNIT_Z;
}

Vector3 Camera::getDerivedUp() const
{
    return getDerivedOrientation() * Vector3::UNIT_Y;
}

Vector3 Camera::getDerivedRight() const
{
    return getDerivedOrientation() * Vector3::UNIT_X;
}

const Quaternion& Camera::getRealOrientation() const
{
    updateView();
    return mRealOrientation;
}

const Vector3& Camera::getRealPosition() const
{
    updateView();
    return mRealPosition;
}

Vector3 Camera::getRealDirection() const
{
    return getRealOrientation() * Vector3::NEGATIVE_UNIT_Z;
}

Vector3 Camera::getRealUp() const
{
    return getRealOrientation() * Vector3::UNIT_Y;
}

Vector3 Camera::getRealRight() const
{
    return getRealOrientation() * Vector3::UNIT_X;
}

// Only records the target and an offset in the target's local space; the camera does not turn
// until _autoTrack runs. Enabling with a null target tracks nothing.
void Camera::setAutoTracking(bool enabled, SceneNode* const target, const Vector3& offset)
{
    if (enabled) {
        mAutoTrackTarget = target;
        mAutoTrackOffset = offset;
    }
    else {
        mAutoTrackTarget = nullptr;
    }
}

void Camera::_autoTrack()
{
    // The target's full transform takes the offset to world space, so the point looked at follows
    // the node's rotation and scale as well as its position.
    if (mAutoTrackTarget)
        lookAt(mAutoTrackTarget->_getFullTransform() * mAutoTrackOffset);
}

// ---------------------------------------------------------------------------------------------------------
// Rendering

void Camera::_renderScene(Viewport* vp, bool includeOverlays)
{
    // A viewport without height has no pixels to measure by; the ratio of the last render stays.
    const int height = SceneLink::viewportActualHeight(vp);
    // The ratio is the world size covered by one pixel. In perspective it holds at distance 1 and
    // grows with distance: a 90° field of view over 1000 pixels gives 2 · tan(45°) / 1000 = 0.002.
    // In an orthographic view it is the same at every distance: 10 units over 500 pixels give
    // 0.02.
    if (height > 0) {
        if (mProjType == PT_PERSPECTIVE) {
            mPixelDisplayRatio = 2 * std::tan(mFOVy.valueRadians() * Real(0.5)) / static_cast<Real>(height);
        }
        else {
            Real left, right, top, bottom;
            getFrustumExtents(left, right, top, bottom);
            mPixelDisplayRatio = (top - bottom) / static_cast<Real>(height);
        }
    }

    // Copies: a listener may remove itself.
    const std::vector<Listener*> before = mListeners;
    for (Listener* l : before)
        l->cameraPreRenderScene(this);

    if (mSceneMgr)
        mSceneMgr->_renderScene(this, vp, includeOverlays);

    // Copied afresh after the render, so that listeners added or removed meanwhile are taken into
    // account.
    const std::vector<Listener*> after = mListeners;
    for (Listener* l : after)
        l->cameraPostRenderScene(this);
}

// Stores the inverse alongside, so a factor of 2 also keeps 0.5. `factor` must not be zero, which
// has no finite inverse.
void Camera::setLodBias(Real factor)
{
    mSceneLodFactor = factor;
    mSceneLodFactorInv = Real(1) / factor;
}

void Camera::addListener(Listener* l)
{
    // A listener already in the list is not added again, so it is called once per event and a
    // single removeListener is enough.
    if (std::find(mListeners.begin(), mListeners.end(), l) == mListeners.end())
        mListeners.push_back(l);
}

void Camera::removeListener(Listener* l)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), l);
    if (it != mListeners.end())
        mListeners.erase(it);
}

void Camera::setLodCamera(const Camera* lodCam)
{
    // The camera itself is stored as null, which getLodCamera reads as "use this camera".
    mLodCamera = lodCam == this ? nullptr : lodCam;
}

const Camera* Camera::getLodCamera() const
{
    return mLodCamera ? mLodCamera : this;
}

// Copies placement and projection settings. The window, listeners, tracking and LOD settings stay
// this camera's own.
void Camera::synchroniseBaseSettingsWith(const Camera* cam)
{
    setPosition(cam->getPosition());
    mProjType = cam->getProjectionType();
    mOrientation = cam->getOrientation();
    mAspect = cam->getAspectRatio();
    mNearDist = cam->getNearClipDistance();
    mFarDist = cam->getFarClipDistance();
    mUseRenderingDistance = cam->getUseRenderingDistance();
    mFOVy = cam->getFOVy();
    mFocalLength = cam->getFocalLength();
    // The fields above were written directly, without their setters, so both caches must be marked
    // stale here.
    invalidateFrustum();
    invalidateView();
}

// ---------------------------------------------------------------------------------------------------------
// Window

void Camera::setWindow(Real left, Real top, Real right, Real bottom)
{
    // The edges are fractions of the frustum's near rectangle, measured from its left and top: 0,
    // 0, 1, 1 covers it whole.
    mWLeft = left;
    mWTop = top;
    mWRight = right;
    mWBottom = bottom;
    mWindowSet = true;
    mRecalcWindow = true;
}

void Camera::resetWindow()
{
    mWindowSet = false;
}

const std::vector<Plane>& Camera::getWindowPlanes() const
{
    // The view is updated first because a moved parent node raises mRecalcWindow only in
    // isViewOutOfDate; without this, setWindowImpl could keep old planes.
    updateView();
    setWindowImpl();
    return mWindowClipPlanes;
}

void Camera::setWindowImpl() const
{
    if (!mWindowSet || !mRecalcWindow)
        return;

    Real left, right, top, bottom;
    getFrustumExtents(left, right, top, bottom);
    // Maps the fractions onto the extents. With left = -1 and right = 1, mWLeft = 0.25 gives -0.5;
    // vertical fractions count down from the top, so with top = 1 and bottom = -1, mWTop = 0.25
    // gives 0.5.
    const Real wLeft = left + mWLeft * (right - left);
    const Real wRight = left + mWRight * (right - left);
    const Real wTop = top - mWTop * (top - bottom);
    const Real wBottom = top - mWBottom * (top - bottom);

    const Affine3 eyeToWorld = getViewMatrix().inverse();
    const Vector3 ul = eyeToWorld * Vector3(wLeft, wTop, -mNearDist);
    const Vector3 ur = eyeToWorld * Vector3(wRight, wTop, -mNearDist);
    const Vector3 ll = eyeToWorld * Vector3(wLeft, wBottom, -mNearDist);
    const Vector3 lr = eyeToWorld * Vector3(wRight, wBottom, -mNearDist);
    const Vector3 centre = (ul + ur + ll + lr) * Real(0.25);

    mWindowClipPlanes.clear();
    // Both branches add the planes in the order left, right, top, bottom, with the window on their
    // positive side. Perspective planes pass through the eye and one edge of the window;
    // orthographic ones are parallel to the view direction, so the camera's axes serve as normals.
    if (mProjType == PT_PERSPECTIVE) {
        const Vector3& eye = getDerivedPosition();
        mWindowClipPlanes.push_back(cameraPlaneFacing(Plane(eye, ll, ul), centre));
        mWindowClipPlanes.push_back(cameraPlaneFacing(Plane(eye, ur, lr), centre));
        mWindowClipPlanes.push_back(cameraPlaneFacing(Plane(eye, ul, ur), centre));
        mWindowClipPlanes.push_back(cameraPlaneFacing(Plane(eye, lr, ll), centre));
    }
    else {
        const Vector3 x = getDerivedRight();
        const Vector3 y = getDerivedUp();
        mWindowClipPlanes.push_back(Plane(x, ul));
        mWindowClipPlanes.push_back(Plane(-x, ur));
        mWindowClipPlanes.push_back(Plane(-y, ul));
        mWindowClipPlanes.push_back(Plane(y, ll));
    }
    mRecalcWindow = false;
}

// ---------------------------------------------------------------------------------------------------------
// Picking

Ray Camera::getCameraToViewportRay(Real screenx, Real screeny) const
{
    Ray ray;
    getCameraToViewportRay(screenx, screeny, &ray);
    return ray;
}

void Camera::getCameraToViewportRay(Real screenx, Real screeny, Ray* outRay) const
{
    // The inverse of projection times view takes normalised device coordinates back to world
    // space.
    const Matrix4 inverseVP = (getProjectionMatrix() * getViewMatrix()).inverse();
    // Screen coordinates run from 0 to 1 with y downwards, device coordinates from -1 to 1 with y
    // upwards: (0, 0) becomes (-1, 1) and (0.5, 0.5) becomes (0, 0).
    const Real nx = 2 * screenx - 1;
    const Real ny = 1 - 2 * screeny;
    const Vector3 nearPoint(nx, ny, -1);
    // Depth 0 rather than 1 gives the second point: with the far plane at infinity, depth 1 has no
    // finite position, while depth 0 lies at twice the near distance.
    const Vector3 midPoint(nx, ny, 0);
    const Vector3 rayOrigin = inverseVP * nearPoint;
    const Vector3 rayTarget = inverseVP * midPoint;
    Vector3 rayDirection = rayTarget - rayOrigin;
    rayDirection.normalise();
    outRay->setOrigin(rayOrigin);
    outRay->setDirection(rayDirection);
}

PlaneBoundedVolume Camera::getCameraToViewportBoxVolume(
    Real screenLeft, Real screenTop, Real screenRight, Real screenBottom, bool includeFarPlane)
{
    PlaneBoundedVolume volume;
    getCameraToViewportBoxVolume(screenLeft, screenTop, screenRight, screenBottom, &volume, includeFarPlane);
    return volume;
}

// Replaces the planes in `outVolume` with top, right, bottom, left, near and, on request, far. The
// box needs some width and height: in perspective, two equal corner rays have a zero cross product
// and so give no plane normal.
void Camera::getCameraToViewportBoxVolume(Real screenLeft, Real screenTop, Real screenRight, Real screenBottom,
    PlaneBoundedVolume* outVolume, bool includeFarPlane)
{
    outVolume->planes.clear();
    // Points on the negative side of a plane count as outside, so the planes added below must have
    // the box on their positive side.
    outVolume->outside = Plane::SIDE_NEGATIVE;

    const Ray ul = getCameraToViewportRay(screenLeft, screenTop);
    const Ray ur = getCameraToViewportRay(screenRight, screenTop);
    const Ray bl = getCameraToViewportRay(screenLeft, screenBottom);
    const Ray br = getCameraToViewportRay(screenRight, screenBottom);
    // A point well inside the box, for orienting the planes.
    const Ray centreRay =
        getCameraToViewportRay((screenLeft + screenRight) * Real(0.5), (screenTop + screenBottom) * Real(0.5));
    const Vector3 inside = centreRay.getPoint(mNearDist);

    if (mProjType == PT_PERSPECTIVE) {
        const Vector3& eye = getDerivedPosition();
        // A side plane contains the eye and two neighbouring corner rays, so their cross product
        // is its normal. Its sign depends on the order of the rays, and cameraPlaneFacing settles
        // it.
        const auto sidePlane = [&](const Ray& a, const Ray& b) {
            Vector3 normal = a.getDirection().crossProduct(b.getDirection());
            normal.normalise();
            return cameraPlaneFacing(Plane(normal, eye), inside);
        };
        outVolume->planes.push_back(sidePlane(ul, ur));
        outVolume->planes.push_back(sidePlane(ur, br));
        outVolume->planes.push_back(sidePlane(br, bl));
        outVolume->planes.push_back(sidePlane(bl, ul));
    }
    else {
        // The sides are parallel to the frustum's own.
        const Vector3 x = getDerivedRight();
        const Vector3 y = getDerivedUp();
        // These normals are fixed instead of being turned towards `inside`, so left must be less
        // than right and top less than bottom for the planes to enclose anything.
        outVolume->planes.push_back(Plane(-y, ul.getOrigin()));
        outVolume->planes.push_back(Plane(-x, br.getOrigin()));
        outVolume->planes.push_back(Plane(y, br.getOrigin()));
        outVolume->planes.push_back(Plane(x, ul.getOrigin()));
    }

    outVolume->planes.push_back(getFrustumPlane(FRUSTUM_PLANE_NEAR));
    if (includeFarPlane)
        outVolume->planes.push_back(getFrustumPlane(FRUSTUM_PLANE_FAR));
}

// Meets four rays from `anchor` with the plane z = planeOffset; `dir` must hold four directions.
// The results keep their order, and w tells a hit (1) from a direction (0).
std::vector<Vector4> Camera::getRayForwardIntersect(const Vector3& anchor, const Vector3* dir, Real planeOffset) const
{
    std::vector<Vector4> result;
    if (!dir)
        return result;
    // How far the plane is from the anchor along z.
    const Real delta = planeOffset - anchor.z;
    for (int i = 0; i < 4; ++i) {
        // Positive when the ray heads towards the plane. With anchor z = 10 and offset 0, delta is
        // -10: a direction with z = -2 gives 20 and is scaled by 5, landing on z = 0, while z = 2
        // gives -20 and misses. An anchor on the plane makes delta 0, so the four results are
        // directions.
        const Real test = dir[i].z * delta;
        if (test > 0) {
            const Vector3 hit = anchor + dir[i] * (delta / dir[i].z);
            result.push_back(Vector4(hit, 1));
        }
        else {
            // Parallel to the plane or away from it: the point at infinity in the ray's direction.
            result.push_back(Vector4(dir[i], 0));
        }
    }
    return result;
}

// Casts rays from the camera through the first four world-space corners and stores where they meet
// the plane, in corner order, replacing the old contents of `intersect3d`.
void Camera::forwardIntersect(const Plane& worldPlane, std::vector<Vector4>* intersect3d) const
{
    if (!intersect3d)
        return;

    const Corners& corners = getWorldSpaceCorners();
    // Turn the world so the plane's normal is +Z; the plane is then z = −d.
    Plane plane = worldPlane;
    // Negating keeps the same plane and leaves at most a quarter turn to +Z, avoiding the
    // ambiguous half turn. A normal of (0, 0, -1) with d = 5 becomes (0, 0, 1) with d = -5, and
    // both describe z = 5.
    if (plane.normal.z < 0)
        plane = -plane;
    const Quaternion invPlaneRot = plane.normal.getRotationTo(Vector3::UNIT_Z);

    const Vector3 anchor = invPlaneRot * getDerivedPosition();
    Vector3 dirs[4];
    for (int i = 0; i < 4; ++i)
        dirs[i] = invPlaneRot * corners[i] - anchor;

    const std::vector<Vector4> points = getRayForwardIntersect(anchor, dirs, -plane.d);
    const Quaternion planeRot = invPlaneRot.Inverse();
    intersect3d->clear();
    for (const Vector4& p : points) {
        // Rotates the result back to world space. w is carried over, so callers can still tell
        // points from directions.
        const Vector3 back = planeRot * p.xyz();
        intersect3d->push_back(Vector4(back, p.w));
    }
}

// The field of view is printed in degrees, although _renderScene computes with radians.
std::ostream& operator<<(std::ostream& o, const Camera& c)
{
    o << "Camera(Name='" << c.getName() << "', pos=" << c.getPosition() << ", direction=" << c.getDirection()
      << ",near=" << c.getNearClipDistance() << ", far=" << c.getFarClipDistance()
      << ", FOVy=" << c.getFOVy().valueDegrees() << ", aspect=" << c.getAspectRatio() << ", "
      << ", xoffset=" << c.getFrustumOffset().x << ", yoffset=" << c.getFrustumOffset().y
      << ", focalLength=" << c.getFocalLength() << ", "
      << "NearFrustumPlane=" << c.getFrustumPlane(FRUSTUM_PLANE_NEAR) << ", "
      << "FarFrustumPlane=" << c.getFrustumPlane(FRUSTUM_PLANE_FAR) << ", "
      << "LeftFrustumPlane=" << c.getFrustumPlane(FRUSTUM_PLANE_LEFT) << ", "
      << "RightFrustumPlane=" << c.getFrustumPlane(FRUSTUM_PLANE_RIGHT) << ", "
      << "TopFrustumPlane=" << c.getFrustumPlane(FRUSTUM_PLANE_TOP) << ", "
      << "BottomFrustumPlane=" << c.getFrustumPlane(FRUSTUM_PLANE_BOTTOM) << ")";
    return o;
}

} // namespace Vesk

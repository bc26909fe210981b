/*
 * Derives the projection, view matrix, clip planes, corners and debug outline of a view volume
 * from a few settings. Setters store values and raise mRecalc flags; the const getters rebuild
 * what is stale in cached members before returning it. The parent node's pose and linked planes
 * are not pushed to the frustum but compared with the last seen values when a result is asked for.
 * An oblique near plane makes the projection depend on the view, which otherwise are derived
 * apart. Visibility tests, sphere projection and the outline all work from these caches.
 */
#include "VeskFrustum.h"

#include "VeskCamera.h"
#include "VeskException.h"
#include "VeskHardwareBufferManager.h"
#include "VeskMovablePlane.h"
#include "VeskNode.h"
#include "VeskRenderOperation.h"
#include "VeskRenderableCollactor.h"
#include "VeskSceneLink.h"
#include "VeskSceneManager.h"
#include "VeskVertexBufferBinding.h"
#include "VeskVertexIndexData.h"

#include <algorithm>
#include <cmath>

namespace Vesk {

namespace {

// getLights() returns a reference, so the empty list has to be an object that outlives the call;
// all frusta share this one.
const LightList kFrustumNoLights;

/// No plane has the box wholly on its negative side.
bool frustumPlanesAcceptBox(const Plane* planes, size_t count, const Vector3& centre, const Vector3& halfSize)
{
#if VESK_MATH_SSE2
    return MathDetail::planesAcceptBoxSse(planes, count, centre, halfSize, Plane::SIDE_NEGATIVE);
#else
    return MathDetail::planesAcceptBoxScalar(planes, count, centre, halfSize, Plane::SIDE_NEGATIVE);
#endif
}

/// The clip-space x (or y, with `useY`) of a view-space point, through the projection's row and w.
Real frustumClipCoordinate(const Matrix4& proj, const Vector3& p, bool useY)
{
    // The point must not have w = 0. With a perspective matrix built by updateFrustumImpl(), w is
    // -p.z, which is positive for a point in front of the eye.
    const Vector4 clip = proj * Vector4(p, 1);
    return (useY ? clip.y : clip.x) / clip.w;
}

/// The two lines through the origin tangent to the circle (u, v) of radius r in a plane of view space
/// (u along x or y, v along z): the tangent points, or false when the origin lies inside the circle.
bool frustumTangentPoints(Real u, Real v, Real r, Real& u0, Real& v0, Real& u1, Real& v1)
{
    const Real lengthSq = u * u + v * v;
    if (lengthSq <= r * r)
        return false;
    // The tangent point's direction from the centre makes the angle acos(r / L) with the direction back to
    // the origin.
    const Real length = std::sqrt(lengthSq);
    const Real cosA = r / length;
    // The max() keeps rounding from handing the square root a slightly negative number when r is
    // almost the full length.
    const Real sinA = std::sqrt(std::max(Real(0), Real(1) - cosA * cosA));
    // (bu, bv) is the unit direction from the centre to the origin. Turning it by the angle both
    // ways and going r along it gives the two points. For centre (0, -5) and r = 3, cosA is 0.6
    // and sinA is 0.8, so the points are (-2.4, -3.2) and (2.4, -3.2), both 4 from the origin.
    const Real bu = -u / length, bv = -v / length;
    u0 = u + r * (bu * cosA - bv * sinA);
    v0 = v + r * (bv * cosA + bu * sinA);
    u1 = u + r * (bu * cosA + bv * sinA);
    v1 = v + r * (bv * cosA - bu * sinA);
    return true;
}

} // namespace

// The defaults do not pass through the setters, so they must meet the same rules by themselves:
// near is above zero and differs from far, and the aspect is finite and not zero. The mRecalc
// flags start raised so that the first updates fill the caches.
Frustum::Frustum(const String& name)
    : MovableObject(name), mProjType(PT_PERSPECTIVE), mFOVy(Radian(Math::PI / 4)), mFarDist(100000), mNearDist(100),
      mAspect(Real(1.3333334)), mOrthoHeight(1000), mFrustumOffset(Vector2::ZERO), mFocalLength(1),
      mLastParentOrientation(Quaternion::IDENTITY), mLastParentPosition(Vector3::ZERO), mProjMatrixRS(Matrix4::ZERO),
      mProjMatrixRSDepth(Matrix4::ZERO), mProjMatrix(Matrix4::ZERO), mViewMatrix(Affine3::IDENTITY),
      mRecalcFrustum(true), mRecalcView(true), mRecalcFrustumPlanes(true), mRecalcWorldSpaceCorners(true),
      mRecalcVertexData(true), mCustomViewMatrix(false), mCustomProjMatrix(false), mFrustumExtentsManuallySet(false),
      mLeft(0), mRight(0), mTop(0), mBottom(0), mReflect(false), mReflectMatrix(Affine3::IDENTITY),
      mLinkedReflectPlane(nullptr), mObliqueDepthProjection(false), mLinkedObliqueProjPlane(nullptr)
{
    // Frusta are drawn only for debugging.
    setVisible(false);
    // The material is the material manager's default without lighting, once materials exist.
    updateView();
    updateFrustum();
}

Frustum::~Frustum()
{
    releaseVertexData();
    // The plane was handed this pointer when it was linked, so it has to drop it before the
    // frustum is gone.
    if (mLinkedReflectPlane)
        mLinkedReflectPlane->_unlinkFrustum(this);
    if (mLinkedObliqueProjPlane)
        mLinkedObliqueProjPlane->_unlinkFrustum(this);
}

// ---------------------------------------------------------------------------------------------------------
// Projection parameters

void Frustum::setFOVy(const Radian& fovy)
{
    const Real value = fovy.valueRadians();
    // Written as a negated range so that NaN is refused as well. At zero the near rectangle would
    // have no height to divide by, and at pi the tangent of the half angle has no finite value.
    if (!(value > 0 && value < Math::PI)) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Field of view must be greater than zero and less than pi.",
            "Frustum::setFOVy");
    }
    mFOVy = fovy;
    invalidateFrustum();
}

void Frustum::setFarClipDistance(Real farDist)
{
    // Zero is accepted and stands for no far limit. Equal distances are refused because the
    // projection divides by f - n.
    if (std::isnan(farDist) || farDist == mNearDist) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Far clip distance must differ from the near clip distance.",
            "Frustum::setFarClipDistance");
    }
    mFarDist = farDist;
    invalidateFrustum();
}

void Frustum::setNearClipDistance(Real nearDist)
{
    // The negated comparison also refuses NaN. Zero would break the far / near factor that scales
    // the far rectangle.
    if (!(nearDist > 0)) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Near clip distance must be greater than zero.",
            "Frustum::setNearClipDistance");
    }
    // The same f - n rule as for the far distance. The check uses the far distance stored at this
    // moment, so order can matter: to go from near 100 and far 100000 to near 100000 and far
    // 500000, far has to be set first.
    if (nearDist == mFarDist) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Near clip distance must differ from the far clip distance.",
            "Frustum::setNearClipDistance");
    }
    mNearDist = nearDist;
    invalidateFrustum();
}

namespace {
void checkFrustumAspect(Real ratio, const char* source)
{
    // The aspect times the height gives a width that the projection later divides by, so zero or a
    // non-finite value would spoil the matrix.
    if (!std::isfinite(ratio) || ratio == 0) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Aspect ratio must be a finite number other than zero.", source);
    }
}

void checkFrustumOrthoHeight(Real h, const char* source)
{
    if (!std::isfinite(h) || h == 0) {
        VESK_THROW(
            Exception::EXC_INVALID_PARAMETERS, "Ortho window height must be a finite number other than zero.", source);
    }
}
} // namespace

void Frustum::setAspectRatio(Real ratio)
{
    checkFrustumAspect(ratio, "Frustum::setAspectRatio");
    mAspect = ratio;
    invalidateFrustum();
}

void Frustum::setFrustumOffset(const Vector2& offset)
{
    mFrustumOffset = offset;
    invalidateFrustum();
}

void Frustum::setFocalLength(Real focalLength)
{
    // The near distance is divided by this to scale the frustum offset, so zero is refused, and
    // NaN with it through the negated test.
    if (!(focalLength > 0)) {
        VESK_THROW(
            Exception::EXC_INVALID_PARAMETERS, "Focal length must be greater than zero.", "Frustum::setFocalLength");
    }
    mFocalLength = focalLength;
    invalidateFrustum();
}

void Frustum::setOrthoWindow(Real w, Real h)
{
    // The height is checked before it serves as a divisor, and both checks run before the first
    // assignment, so a throw leaves the old window in place. A window of 1600 by 1000 is stored as
    // height 1000 and aspect 1.6.
    checkFrustumOrthoHeight(h, "Frustum::setOrthoWindow");
    checkFrustumAspect(w / h, "Frustum::setOrthoWindow");
    mOrthoHeight = h;
    mAspect = w / h;
    invalidateFrustum();
}

void Frustum::setOrthoWindowHeight(Real h)
{
    checkFrustumOrthoHeight(h, "Frustum::setOrthoWindowHeight");
    // The aspect is kept, so the width follows the height: at aspect 1.6, going from height 1000
    // to 500 takes the width from 1600 to 800.
    mOrthoHeight = h;
    invalidateFrustum();
}

void Frustum::setOrthoWindowWidth(Real w)
{
    // The width is held only as an aspect of the current height. When width and height are set one
    // by one, the height must come first, or it scales the width again.
    checkFrustumAspect(w / mOrthoHeight, "Frustum::setOrthoWindowWidth");
    mAspect = w / mOrthoHeight;
    invalidateFrustum();
}

void Frustum::setProjectionType(ProjectionType pt)
{
    mProjType = pt;
    invalidateFrustum();
}

void Frustum::setFrustumExtents(Real left, Real right, Real top, Real bottom)
{
    // Both differences are divisors in updateFrustumImpl().
    if (!(left != right) || !(top != bottom)) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Frustum extents must not be empty: left must differ from right and top from bottom.",
            "Frustum::setFrustumExtents");
    }
    // While this is set, the field of view, aspect, offset, focal length and ortho height do not
    // shape the extents. Their setters still store values, which count again after
    // resetFrustumExtents().
    mFrustumExtentsManuallySet = true;
    mLeft = left;
    mRight = right;
    mTop = top;
    mBottom = bottom;
    invalidateFrustum();
}

void Frustum::resetFrustumExtents()
{
    mFrustumExtentsManuallySet = false;
    invalidateFrustum();
}

void Frustum::getFrustumExtents(Real& outleft, Real& outright, Real& outtop, Real& outbottom) const
{
    // The mLeft group is written as a by-product of this update, so it may be stale until the call
    // returns.
    updateFrustum();
    outleft = mLeft;
    outright = mRight;
    outtop = mTop;
    outbottom = mBottom;
}

void Frustum::setCustomProjectionMatrix(bool enable, const Matrix4& projectionMatrix)
{
    // Turning this off needs no matrix, since the raised flag makes the next update build
    // mProjMatrix from the settings. While it is on, the near and far distances still place the
    // bounding box and the corners.
    mCustomProjMatrix = enable;
    if (enable)
        mProjMatrix = projectionMatrix;
    invalidateFrustum();
}

void Frustum::setCustomViewMatrix(bool enable, const Affine3& viewMatrix)
{
    // When off, the next update rebuilds the view from the last parent pose. When on,
    // updateViewImpl() leaves mViewMatrix alone, so an enabled reflection is not applied to it.
    mCustomViewMatrix = enable;
    if (enable)
        mViewMatrix = viewMatrix;
    invalidateView();
}

void Frustum::setOrientationMode(OrientationMode)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Setting Frustrum orientation mode is not supported",
        "Vesk::Frustum::setOrientationMode");
}

OrientationMode Frustum::getOrientationMode() const
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Getting Frustrum orientation mode is not supported",
        "Vesk::Frustum::getOrientationMode");
}

// ---------------------------------------------------------------------------------------------------------
// Derivation

void Frustum::calcProjectionParameters(Real& left, Real& right, Real& bottom, Real& top) const
{
    // The order of the cases is their precedence: a custom matrix wins over manual extents, which
    // win over the projection type. The result also goes into the mLeft group at the end, where
    // the corners, the outline and getFrustumExtents() read it.
    if (mCustomProjMatrix) {
        const Matrix4 inv = mProjMatrix.inverse();
        const Vector3 bottomLeft = inv * Vector3(-1, -1, 0);
        const Vector3 topRight = inv * Vector3(1, 1, 0);
        left = bottomLeft.x;
        bottom = bottomLeft.y;
        right = topRight.x;
        top = topRight.y;
    }
    else if (mFrustumExtentsManuallySet) {
        left = mLeft;
        right = mRight;
        top = mTop;
        bottom = mBottom;
    }
    else if (mProjType == PT_PERSPECTIVE) {
        // Half the height of the near rectangle is near * tan(fovy / 2). With the default 45
        // degrees, near 100 and aspect 1.3333 that is 41.42, and half the width is 55.23.
        const Real thetaY = std::tan(mFOVy.valueRadians() * Real(0.5));
        const Real half = mNearDist * thetaY;
        // The offset is measured at the focal length, and similar triangles bring it to the near
        // plane: an offset of 0.1 at focal length 1 moves the window by 10 at near 100. Opposite
        // edges move by the same amount, so its size is unchanged.
        const Real offsetScale = mNearDist / mFocalLength;
        top = half + mFrustumOffset.y * offsetScale;
        bottom = mFrustumOffset.y * offsetScale - half;
        const Real halfWidth = mAspect * thetaY * mNearDist;
        left = mFrustumOffset.x * offsetScale - halfWidth;
        right = mFrustumOffset.x * offsetScale + halfWidth;
    }
    else {
        // The ortho window is centred on the view axis; mFrustumOffset has no effect in this case.
        top = mOrthoHeight * Real(0.5);
        bottom = -top;
        right = mAspect * mOrthoHeight * Real(0.5);
        left = -right;
    }
    mLeft = left;
    mRight = right;
    mTop = top;
    mBottom = bottom;
}

void Frustum::updateFrustumImpl() const
{
    Real left, right, bottom, top;
    calcProjectionParameters(left, right, bottom, top);

    // A custom matrix is used as it stands, so neither the clip distances nor the oblique plane
    // alter it.
    if (!mCustomProjMatrix) {
        const Real invW = Real(1) / (right - left);
        const Real invH = Real(1) / (top - bottom);
        const Real n = mNearDist;
        const Real f = mFarDist;
        Matrix4& m = mProjMatrix;
        m = Matrix4::ZERO;
        if (mProjType == PT_PERSPECTIVE) {
            m[0][0] = 2 * n * invW;
            // Not zero only when the window is off centre, as with a frustum offset or uneven
            // manual extents.
            m[0][2] = (right + left) * invW;
            m[1][1] = 2 * n * invH;
            m[1][2] = (top + bottom) * invH;
            // Puts -z into w, so that the later divide shrinks distant points. The eye looks down
            // -Z, which makes w positive in front of it.
            m[3][2] = -1;
            if (f == 0) {
                // Without a far limit, z = -n still maps to depth -1, while the depth tends to 1 -
                // INFINITE_FAR_PLANE_ADJUST as z goes to minus infinity.
                m[2][2] = INFINITE_FAR_PLANE_ADJUST - 1;
                m[2][3] = n * (INFINITE_FAR_PLANE_ADJUST - 2);
            }
            else {
                const Real invD = Real(1) / (f - n);
                // Maps z = -n to depth -1 and z = -f to depth 1. With n = 100 and f = 300 the two
                // entries are -2 and -300, so z = -100 gives (200 - 300) / 100 = -1 and z = -300
                // gives (600 - 300) / 300 = 1.
                m[2][2] = -(f + n) * invD;
                m[2][3] = -2 * f * n * invD;
            }

            if (mObliqueDepthProjection) {
                // Replaces the depth row so that depth −1 lies on the clip plane while the far plane keeps
                // its place as well as it can. The plane is taken into view space first.
                updateView();
                const Plane plane = mViewMatrix * mObliqueProjPlane;
                const Vector4 clipPlane(plane.normal, plane.d);
                // q is a corner of the far plane in view space: the clip point (±1, ±1, 1, 1), its
                // signs taken from the plane's normal, brought back through the matrix. It reads
                // m[2][2] and m[2][3], so the ordinary depth row has to be filled in before this.
                const Vector4 q((Math::Sign(plane.normal.x) + m[0][2]) / m[0][0],
                    (Math::Sign(plane.normal.y) + m[1][2]) / m[1][1], -1, (1 + m[2][2]) / m[2][3]);
                const Real dot = clipPlane.x * q.x + clipPlane.y * q.y + clipPlane.z * q.z + clipPlane.w * q.w;
                // A plane through the eye has no such row; the ordinary near plane stays.
                if (dot != 0) {
                    // The scale makes the new far plane pass through q. The near plane is row 3
                    // plus row 2, and row 3 is (0, 0, -1, 0), so storing c minus row 3, hence c.z
                    // + 1, makes that sum exactly c.
                    const Vector4 c = clipPlane * (2 / dot);
                    m[2][0] = c.x;
                    m[2][1] = c.y;
                    m[2][2] = c.z + 1;
                    m[2][3] = c.w;
                }
            }
        }
        else {
            m[0][0] = 2 * invW;
            m[0][3] = -(right + left) * invW;
            m[1][1] = 2 * invH;
            m[1][3] = -(top + bottom) * invH;
            m[3][3] = 1;
            if (f == 0) {
                // Again z = -n gives depth -1, as the two adjust terms cancel there. Depth is
                // linear in this case, so it does reach 1, but at n * (2 + adjust) / adjust.
                m[2][2] = -INFINITE_FAR_PLANE_ADJUST / n;
                m[2][3] = -INFINITE_FAR_PLANE_ADJUST - 1;
            }
            else {
                const Real invD = Real(1) / (f - n);
                // Linear in z: with n = 100 and f = 300 the entries are -0.01 and -2, so z = -100
                // gives -1 and z = -300 gives 1.
                m[2][2] = -2 * invD;
                m[2][3] = -(f + n) * invD;
            }
        }
    }

    // When the call returns false, both render-system matrices become plain copies. The clip
    // planes and projectSphere() work from mProjMatrix and not from these two.
    if (!SceneLink::convertProjectionMatrix(mProjMatrix, mProjMatrixRS, mProjMatrixRSDepth)) {
        mProjMatrixRS = mProjMatrix;
        mProjMatrixRSDepth = mProjMatrix;
    }

    const Real farDist = finiteFarDistance();
    // Lines through the eye spread in proportion to distance, so a near edge times far / near is
    // the far edge: 41.42 at near 100 becomes 41420 at 100000. Parallel sides need no scaling.
    // finiteFarDistance() is used because mFarDist may be 0, which would flatten the box.
    const Real spread = mProjType == PT_PERSPECTIVE ? farDist / mNearDist : Real(1);
    mBoundingBox.setExtents(
        Vector3(left * spread, bottom * spread, -farDist), Vector3(right * spread, top * spread, 0));

    // This has to come after the oblique branch, whose updateView() can raise the flag again; the
    // matrix just built already used that new view.
    mRecalcFrustum = false;
    mRecalcFrustumPlanes = true;
}

bool Frustum::isFrustumOutOfDate() const
{
    if (mObliqueDepthProjection) {
        // The clip plane is used in view space.
        if (isViewOutOfDate())
            mRecalcFrustum = true;
        // The linked plane is polled: comparing it with the last copy finds a move that nobody
        // announced to the frustum.
        if (mLinkedObliqueProjPlane) {
            const Plane& derived = mLinkedObliqueProjPlane->_getDerivedPlane();
            if (derived != mLastLinkedObliqueProjPlane) {
                mObliqueProjPlane = derived;
                mLastLinkedObliqueProjPlane = derived;
                mRecalcFrustum = true;
            }
        }
    }
    return mRecalcFrustum;
}

void Frustum::updateFrustum() const
{
    if (isFrustumOutOfDate())
        updateFrustumImpl();
}

bool Frustum::isViewOutOfDate() const
{
    // The pose is stored as well as compared, because the view matrix is built from the stored
    // copy. A frustum without a parent keeps the last pose it had.
    if (mParentNode) {
        const Quaternion& orientation = mParentNode->_getDerivedOrientation();
        const Vector3& position = mParentNode->_getDerivedPosition();
        if (orientation != mLastParentOrientation || position != mLastParentPosition) {
            mLastParentOrientation = orientation;
            mLastParentPosition = position;
            mRecalcView = true;
        }
    }
    // Called for its effect on mRecalcView, so it must come before the return.
    updateLinkedReflection();
    return mRecalcView;
}

bool Frustum::updateLinkedReflection() const
{
    if (!mLinkedReflectPlane)
        return false;
    const Plane& derived = mLinkedReflectPlane->_getDerivedPlane();
    // An unmoved plane costs only this comparison; the reflection matrix and the view are left as
    // they are.
    if (derived == mLastLinkedReflectionPlane)
        return false;
    mReflectPlane = derived;
    mReflectMatrix = Math::buildReflectionMatrix(derived);
    mLastLinkedReflectionPlane = derived;
    mRecalcView = true;
    return true;
}

void Frustum::updateViewImpl() const
{
    // A custom view keeps its matrix, but the flags below are handled all the same, so a moving
    // parent leads to the planes and corners being recomputed from an unchanged view.
    if (!mCustomViewMatrix) {
        mViewMatrix = Math::makeViewMatrix(
            getPositionForViewUpdate(), getOrientationForViewUpdate(), mReflect ? &mReflectMatrix : nullptr);
    }
    mRecalcView = false;
    mRecalcFrustumPlanes = true;
    mRecalcWorldSpaceCorners = true;
    mRecalcVertexData = true;
    // The oblique plane is kept in world space and used in view space, so a new view makes the
    // projection stale too.
    if (mObliqueDepthProjection)
        mRecalcFrustum = true;
}

void Frustum::updateView() const
{
    if (isViewOutOfDate())
        updateViewImpl();
}

void Frustum::updateFrustumPlanesImpl() const
{
    // Planes read from projection * view come out in world space, the space of the bounds they are
    // tested against.
    const Matrix4 combo = mProjMatrix * mViewMatrix;
    const Vector4 r0(combo[0][0], combo[0][1], combo[0][2], combo[0][3]);
    const Vector4 r1(combo[1][0], combo[1][1], combo[1][2], combo[1][3]);
    const Vector4 r2(combo[2][0], combo[2][1], combo[2][2], combo[2][3]);
    const Vector4 r3(combo[3][0], combo[3][1], combo[3][2], combo[3][3]);
    const auto toPlane = [](const Vector4& v) { return Plane(v.x, v.y, v.z, v.w); };
    // A point is inside when -w <= x <= w, which means that r3 + r0 and r3 - r0 both give it a
    // value of at least zero; y and z work alike. The planes therefore face inwards, and the
    // negative side is outside.
    mFrustumPlanes[FRUSTUM_PLANE_LEFT] = toPlane(r3 + r0);
    mFrustumPlanes[FRUSTUM_PLANE_RIGHT] = toPlane(r3 - r0);
    mFrustumPlanes[FRUSTUM_PLANE_TOP] = toPlane(r3 - r1);
    mFrustumPlanes[FRUSTUM_PLANE_BOTTOM] = toPlane(r3 + r1);
    mFrustumPlanes[FRUSTUM_PLANE_NEAR] = toPlane(r3 + r2);
    mFrustumPlanes[FRUSTUM_PLANE_FAR] = toPlane(r3 - r2);
    // With unit normals the plane equation yields a true distance, which the sphere test compares
    // with a radius.
    for (Plane& plane : mFrustumPlanes)
        plane.normalise();
    mRecalcFrustumPlanes = false;
}

void Frustum::updateFrustumPlanes() const
{
    // Both updates come before the test below, because either can raise mRecalcFrustumPlanes.
    updateView();
    updateFrustum();
    if (mRecalcFrustumPlanes)
        updateFrustumPlanesImpl();
}

void Frustum::updateWorldSpaceCornersImpl() const
{
    // The corners are laid out in eye space and brought to world space by the inverse view, so
    // they follow a custom view or a reflection as well.
    const Affine3 eyeToWorld = mViewMatrix.inverse();
    const Real farDist = finiteFarDistance();
    const Real spread = mProjType == PT_PERSPECTIVE ? farDist / mNearDist : Real(1);
    const Real farLeft = mLeft * spread, farRight = mRight * spread;
    const Real farTop = mTop * spread, farBottom = mBottom * spread;

    // Corners 0 to 3 go round the near rectangle: right top, left top, left bottom, right bottom.
    // Corners 4 to 7 repeat that order on the far rectangle, so adding 4 to a near index gives its
    // far partner.
    mWorldSpaceCorners[0] = eyeToWorld * Vector3(mRight, mTop, -mNearDist);
    mWorldSpaceCorners[1] = eyeToWorld * Vector3(mLeft, mTop, -mNearDist);
    mWorldSpaceCorners[2] = eyeToWorld * Vector3(mLeft, mBottom, -mNearDist);
    mWorldSpaceCorners[3] = eyeToWorld * Vector3(mRight, mBottom, -mNearDist);
    mWorldSpaceCorners[4] = eyeToWorld * Vector3(farRight, farTop, -farDist);
    mWorldSpaceCorners[5] = eyeToWorld * Vector3(farLeft, farTop, -farDist);
    mWorldSpaceCorners[6] = eyeToWorld * Vector3(farLeft, farBottom, -farDist);
    mWorldSpaceCorners[7] = eyeToWorld * Vector3(farRight, farBottom, -farDist);
    mRecalcWorldSpaceCorners = false;
}

void Frustum::updateWorldSpaceCorners() const
{
    updateView();
    updateFrustum();
    if (mRecalcWorldSpaceCorners)
        updateWorldSpaceCornersImpl();
}

void Frustum::invalidateFrustum() const
{
    mRecalcFrustum = true;
    mRecalcFrustumPlanes = true;
    mRecalcWorldSpaceCorners = true;
    mRecalcVertexData = true;
}

void Frustum::invalidateView() const
{
    // mRecalcFrustum is left alone here: without an oblique plane the projection does not depend
    // on the view, and with one isFrustumOutOfDate() asks about the view itself.
    mRecalcView = true;
    mRecalcFrustumPlanes = true;
    mRecalcWorldSpaceCorners = true;
    mRecalcVertexData = true;
}

const Vector3& Frustum::getPositionForViewUpdate() const
{
    // isViewOutOfDate() refreshes this copy before updateView() builds the matrix. It is the
    // origin until a parent has been seen.
    return mLastParentPosition;
}

const Quaternion& Frustum::getOrientationForViewUpdate() const
{
    return mLastParentOrientation;
}

// ---------------------------------------------------------------------------------------------------------
// Results

const Matrix4& Frustum::getProjectionMatrix() const
{
    updateFrustum();
    return mProjMatrix;
}

const Matrix4& Frustum::getProjectionMatrixRS() const
{
    updateFrustum();
    return mProjMatrixRS;
}

const Matrix4& Frustum::getProjectionMatrixWithRSDepth() const
{
    updateFrustum();
    return mProjMatrixRSDepth;
}

const Affine3& Frustum::getViewMatrix() const
{
    updateView();
    return mViewMatrix;
}

void Frustum::calcViewMatrixRelative(const Vector3& relPos, Matrix4& matToUpdate) const
{
    // For points given relative to relPos: the translation adds relPos back before the view is
    // applied. With relPos (1000, 0, 0), the point (5, 0, 0) lands where (1005, 0, 0) does under
    // the plain view.
    matToUpdate = getViewMatrix() * Affine3::getTrans(relPos);
}

const Plane* Frustum::getFrustumPlanes() const
{
    updateFrustumPlanes();
    // Points into the cache, so a caller that holds on to it sees the values change with a later
    // update.
    return mFrustumPlanes;
}

const Plane& Frustum::getFrustumPlane(unsigned short plane) const
{
    updateFrustumPlanes();
    return mFrustumPlanes[plane];
}

PlaneBoundedVolume Frustum::getPlaneBoundedVolume() const
{
    updateFrustumPlanes();
    PlaneBoundedVolume volume;
    volume.planes.push_back(mFrustumPlanes[FRUSTUM_PLANE_NEAR]);
    // Without a far limit the volume has five planes and stays open at the far end.
    if (mFarDist != 0)
        volume.planes.push_back(mFrustumPlanes[FRUSTUM_PLANE_FAR]);
    volume.planes.push_back(mFrustumPlanes[FRUSTUM_PLANE_LEFT]);
    volume.planes.push_back(mFrustumPlanes[FRUSTUM_PLANE_RIGHT]);
    volume.planes.push_back(mFrustumPlanes[FRUSTUM_PLANE_TOP]);
    volume.planes.push_back(mFrustumPlanes[FRUSTUM_PLANE_BOTTOM]);
    return volume;
}

const Frustum::Corners& Frustum::getWorldSpaceCorners() const
{
    updateWorldSpaceCorners();
    return mWorldSpaceCorners;
}

bool Frustum::isVisible(const AxisAlignedBox& bound, FrustumPlane* culledBy) const
{
    // Null and infinite boxes are answered before any centre or size is taken: the first has
    // nothing to show, and the second cannot lie wholly outside a plane. culledBy is not written
    // in either case.
    if (bound.isNull())
        return false;
    if (bound.isInfinite())
        return true;
    updateFrustumPlanes();
    const Vector3 centre = bound.getCenter();
    const Vector3 halfSize = bound.getHalfSize();
    if (!culledBy) {
        // The culling walk's question: the plane-set test, four planes at a time where the platform can.
        const Plane* planes = mFrustumPlanes;
        // Without a far limit the far plane is left out. The four-plane call needs the side planes
        // to lie next to each other in the array, starting at FRUSTUM_PLANE_LEFT.
        if (mFarDist == 0) {
            return planes[FRUSTUM_PLANE_NEAR].getSide(centre, halfSize) != Plane::SIDE_NEGATIVE &&
                frustumPlanesAcceptBox(planes + FRUSTUM_PLANE_LEFT, 4, centre, halfSize);
        }
        return frustumPlanesAcceptBox(planes, 6, centre, halfSize);
    }
    return !firstCullingPlane(
        [&](const Plane& p) { return p.getSide(centre, halfSize) == Plane::SIDE_NEGATIVE; }, culledBy);
}

bool Frustum::isVisible(const Sphere& bound, FrustumPlane* culledBy) const
{
    updateFrustumPlanes();
    // Only a sphere wholly beyond a plane is culled: with radius 5, a centre at distance -4 is
    // kept and one at -6 is not. Near a corner of the volume a sphere that is outside can still
    // pass, since no single plane rejects it.
    return !firstCullingPlane(
        [&](const Plane& p) { return p.getDistance(bound.getCenter()) < -bound.getRadius(); }, culledBy);
}

bool Frustum::isVisible(const Vector3& vert, FrustumPlane* culledBy) const
{
    updateFrustumPlanes();
    return !firstCullingPlane([&](const Plane& p) { return p.getSide(vert) == Plane::SIDE_NEGATIVE; }, culledBy);
}

// Finds the rectangle the sphere covers on screen, in coordinates from -1 to 1, and returns
// whether it is smaller than the whole screen. The outputs start as the full screen, so they are
// usable after an early false too. All four pointers are written at once and must be valid.
bool Frustum::projectSphere(const Sphere& sphere, Real* left, Real* top, Real* right, Real* bottom) const
{
    *left = *bottom = -1;
    *right = *top = 1;

    updateView();
    const Vector3 centre = getViewMatrix() * sphere.getCenter();
    const Real r = sphere.getRadius();
    // Wholly in front of the eye (which looks down −Z), and not around it.
    if (centre.z + r >= 0)
        return false;
    const Matrix4& proj = getProjectionMatrix();

    Real x0, x1, y0, y1;
    if (mProjType == PT_PERSPECTIVE) {
        Real u0, v0, u1, v1;
        // The x span is bounded by the two tangents from the eye to the circle in the x-z plane.
        // Projecting centre.x - r and centre.x + r would be too narrow: at depth 5 with r = 3 that
        // gives a slope of 3 / 5 = 0.6, while the tangent has 2.4 / 3.2 = 0.75. The y span is
        // found alike in the y-z plane.
        if (!frustumTangentPoints(centre.x, centre.z, r, u0, v0, u1, v1))
            return false;
        x0 = frustumClipCoordinate(proj, Vector3(u0, centre.y, v0), false);
        x1 = frustumClipCoordinate(proj, Vector3(u1, centre.y, v1), false);
        if (!frustumTangentPoints(centre.y, centre.z, r, u0, v0, u1, v1))
            return false;
        y0 = frustumClipCoordinate(proj, Vector3(centre.x, u0, v0), true);
        y1 = frustumClipCoordinate(proj, Vector3(centre.x, u1, v1), true);
    }
    else {
        // Parallel rays touch the sphere exactly r to either side of its centre, so no tangents
        // are needed.
        x0 = frustumClipCoordinate(proj, centre - Vector3(r, 0, 0), false);
        x1 = frustumClipCoordinate(proj, centre + Vector3(r, 0, 0), false);
        y0 = frustumClipCoordinate(proj, centre - Vector3(0, r, 0), true);
        y1 = frustumClipCoordinate(proj, centre + Vector3(0, r, 0), true);
    }

    *left = Math::Clamp<Real>(std::min(x0, x1), -1, 1);
    *right = Math::Clamp<Real>(std::max(x0, x1), -1, 1);
    *bottom = Math::Clamp<Real>(std::min(y0, y1), -1, 1);
    *top = Math::Clamp<Real>(std::max(y0, y1), -1, 1);
    // A sphere off to one side also returns true, with an empty rectangle: a span from 1.2 to 1.5
    // is clamped to left = right = 1.
    return *left > -1 || *right < 1 || *top < 1 || *bottom > -1;
}

// ---------------------------------------------------------------------------------------------------------
// Reflection and oblique near plane

void Frustum::unlinkPlane(const MovablePlane* plane)
{
    if (plane)
        plane->_unlinkFrustum(this);
}

void Frustum::enableReflection(const Plane& p)
{
    // Without dropping the old link, updateLinkedReflection() would go on replacing the fixed
    // plane with the linked one.
    unlinkPlane(mLinkedReflectPlane);
    mLinkedReflectPlane = nullptr;
    mReflect = true;
    mReflectPlane = p;
    mReflectMatrix = Math::buildReflectionMatrix(p);
    invalidateView();
}

void Frustum::enableReflection(const MovablePlane* p)
{
    unlinkPlane(mLinkedReflectPlane);
    mReflect = true;
    mLinkedReflectPlane = p;
    // The link runs both ways: the plane now holds this pointer until unlinkPlane() or the
    // destructor withdraws it.
    p->_linkFrustum(this);
    mReflectPlane = p->_getDerivedPlane();
    mReflectMatrix = Math::buildReflectionMatrix(mReflectPlane);
    // Recording the plane now keeps the next updateLinkedReflection() from taking it for a move
    // and building the same matrix again.
    mLastLinkedReflectionPlane = mReflectPlane;
    invalidateView();
}

void Frustum::disableReflection()
{
    unlinkPlane(mLinkedReflectPlane);
    mLinkedReflectPlane = nullptr;
    mReflect = false;
    mLastLinkedReflectionPlane = Plane();
    invalidateView();
}

void Frustum::enableCustomNearClipPlane(const Plane& plane)
{
    unlinkPlane(mLinkedObliqueProjPlane);
    mLinkedObliqueProjPlane = nullptr;
    mObliqueDepthProjection = true;
    mObliqueProjPlane = plane;
    // The clip plane alters the projection and not the view, hence this call where
    // enableReflection() uses invalidateView().
    invalidateFrustum();
}

void Frustum::enableCustomNearClipPlane(const MovablePlane* plane)
{
    unlinkPlane(mLinkedObliqueProjPlane);
    mObliqueDepthProjection = true;
    mLinkedObliqueProjPlane = plane;
    plane->_linkFrustum(this);
    mObliqueProjPlane = plane->_getDerivedPlane();
    mLastLinkedObliqueProjPlane = mObliqueProjPlane;
    invalidateFrustum();
}

void Frustum::disableCustomNearClipPlane()
{
    unlinkPlane(mLinkedObliqueProjPlane);
    mLinkedObliqueProjPlane = nullptr;
    mObliqueDepthProjection = false;
    invalidateFrustum();
}

void Frustum::_notifyMovablePlaneDestroyed(const MovablePlane* plane)
{
    // The frustum keeps reflecting in (clipping at) where the plane was last seen.
    if (mLinkedReflectPlane == plane)
        mLinkedReflectPlane = nullptr;
    if (mLinkedObliqueProjPlane == plane)
        mLinkedObliqueProjPlane = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// As a movable object and a renderable

const String& Frustum::getMovableType() const
{
    static const String type = "Frustum";
    return type;
}

void Frustum::_notifyAttached(Node* parent, bool isTagPoint)
{
    MovableObject::_notifyAttached(parent, isTagPoint);
    invalidateView();
}

void Frustum::_notifyCurrentCamera(Camera* cam)
{
    updateFrustum();
    MovableObject::_notifyCurrentCamera(cam);
}

const AxisAlignedBox& Frustum::getBoundingBox() const
{
    updateFrustum();
    return mBoundingBox;
}

Real Frustum::getBoundingRadius() const
{
    return finiteFarDistance();
}

void Frustum::_updateRenderQueue(RenderableCollactor* collector)
{
    if (isDebugDisplayEnabled())
        collector->addRenderable(this);
}

uint32 Frustum::getTypeFlags() const
{
    return SceneManager::FRUSTUM_TYPE_MASK;
}

void Frustum::visitRenderables(Renderable::Visitor* visitor, bool)
{
    visitor->visit(this, 0, false);
}

const MaterialPtr& Frustum::getMaterial() const
{
    return mMaterial;
}

void Frustum::getRenderOperation(RenderOperation& op)
{
    op.operationType = RenderOperation::OT_LINE_LIST;
    op.useIndexes = false;
    op.indexData = nullptr;
    // updateVertexData() returns null while there is no HardwareBufferManager, so vertexData can
    // be null here.
    op.vertexData = updateVertexData();
}

VertexData* Frustum::updateVertexData() const
{
    // The buffer is made on first use, so a frustum that is never drawn takes up none.
    if (!mVertexData) {
        HardwareBufferManager* mgr = HardwareBufferManager::getSingletonPtr();
        if (!mgr)
            return nullptr;
        // The layout and binding are the frustum's to free, so that a manager gone first is not asked to.
        const HardwareVertexBufferSharedPtr buffer =
            mgr->createVertexBuffer(sizeof(float) * 3, 32, HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY);
        VertexDeclaration* layout = mgr->createVertexDeclaration();
        VertexBufferBinding* binding = mgr->createVertexBufferBinding();
        layout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
        binding->setBinding(0, buffer);
        mVertexData.reset(new VertexData(layout, binding));
        // Remembered so that releaseVertexData() can tell whether the manager that made the layout
        // and binding is still the current one.
        mVertexDataManager = mgr;
        mVertexData->firstVertex = 0;
        mVertexData->numVertices = 32;
        // A new buffer has no contents. The flag may be down from an earlier fill, as after
        // _releaseManualHardwareResources(), so it is raised to force another.
        mRecalcVertexData = true;
    }
    if (mRecalcVertexData) {
        std::array<Vector3, 32> positions;
        _getOutlinePositions(positions);
        // The array is written to the buffer as raw bytes, so each Vector3 must be exactly three
        // floats without padding.
        static_assert(sizeof(positions) == 32 * 3 * sizeof(float), "the positions are packed floats");
        mVertexData->bufferBinding->getBuffer(0)->writeData(0, sizeof(positions), positions.data(), true);
        mRecalcVertexData = false;
    }
    return mVertexData.get();
}

void Frustum::releaseVertexData() const
{
    if (!mVertexData)
        return;
    // The remembered pointer is compared before it is used, because the manager it names may
    // already be gone.
    if (mVertexDataManager && mVertexDataManager == HardwareBufferManager::getSingletonPtr()) {
        mVertexDataManager->destroyVertexBufferBinding(mVertexData->bufferBinding);
        mVertexDataManager->destroyVertexDeclaration(mVertexData->vertexLayout);
    }
    mVertexData.reset();
    mVertexDataManager = nullptr;
}

void Frustum::_releaseManualHardwareResources()
{
    releaseVertexData();
}

void Frustum::getWorldTransforms(Matrix4* xform) const
{
    *xform = _getParentNodeFullTransform();
}

Real Frustum::getSquaredViewDepth(const Camera* cam) const
{
    return mParentNode ? mParentNode->_getDerivedPosition().squaredDistance(cam->getDerivedPosition()) : Real(0);
}

const LightList& Frustum::getLights() const
{
    return kFrustumNoLights;
}

void Frustum::_getOutlinePositions(std::array<Vector3, 32>& positions) const
{
    // Brings the mLeft group up to date before it is read. The positions are in the frustum's own
    // space; getWorldTransforms() supplies the parent's transform for them.
    updateFrustum();
    const Real farDist = finiteFarDistance();
    const Real spread = mProjType == PT_PERSPECTIVE ? farDist / mNearDist : Real(1);
    const Vector3 nearCorner[4] = {Vector3(mRight, mTop, -mNearDist), Vector3(mLeft, mTop, -mNearDist),
        Vector3(mLeft, mBottom, -mNearDist), Vector3(mRight, mBottom, -mNearDist)};
    const Vector3 farCorner[4] = {Vector3(mRight * spread, mTop * spread, -farDist),
        Vector3(mLeft * spread, mTop * spread, -farDist), Vector3(mLeft * spread, mBottom * spread, -farDist),
        Vector3(mRight * spread, mBottom * spread, -farDist)};
    // The eye of an orthographic frustum is the near rectangle's centre.
    const Vector3 eye = mProjType == PT_PERSPECTIVE
        ? Vector3::ZERO
        : Vector3((mLeft + mRight) * Real(0.5), (mTop + mBottom) * Real(0.5), 0);
    size_t k = 0;
    // Each pass writes four lines as eight points: a near edge, a far edge, the edge joining near
    // to far, and the line from the eye to the near corner. Four passes fill the 32 positions. The
    // modulo joins corner 3 back to corner 0, and the corners must be listed going round the
    // rectangle, or the edges would become diagonals.
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4;
        positions[k++] = nearCorner[i];
        positions[k++] = nearCorner[next];
        positions[k++] = farCorner[i];
        positions[k++] = farCorner[next];
        positions[k++] = nearCorner[i];
        positions[k++] = farCorner[i];
        positions[k++] = eye;
        positions[k++] = nearCorner[i];
    }
}

} // namespace Vesk

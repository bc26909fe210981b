/*
 * Holds the state shared by objects that hang from a node: world bounds, visibility, render queue
 * settings and the list of lights reaching them. _notifyAttached() records the parent, from which
 * bounds, scale and light queries are derived. _notifyCurrentCamera() stores its verdict for one
 * camera in mFlags and mQueueFlags, and isVisible() reads it afterwards, so the camera must be
 * announced first. Moves and parent changes shift mLightListUpdated, which makes queryLights()
 * gather its cached list again.
 */
#include "VeskMovableObject.h"

#include "VeskCamera.h"
#include "VeskLight.h"
#include "VeskLodListener.h"
#include "VeskMovableObjectFactory.h"
#include "VeskRoot.h"
#include "VeskSceneManager.h"
#include "VeskSceneNode.h"

#include <algorithm>

namespace Vesk {

// Both defaults are copied by the constructor, so a change reaches only objects created later.
uint32 MovableObject::msDefaultQueryFlags = 0xFFFFFFFF;
uint32 MovableObject::msDefaultVisibilityFlags = 0xFFFFFFFF;

MovableObject::Listener::~Listener() = default;
void MovableObject::Listener::objectDestroyed(MovableObject*)
{
}
void MovableObject::Listener::objectAttached(MovableObject*)
{
}
void MovableObject::Listener::objectDetached(MovableObject*)
{
}
void MovableObject::Listener::objectMoved(MovableObject*)
{
}
// Returning false keeps the object from being rendered for the camera being announced.
bool MovableObject::Listener::objectRendering(const MovableObject*, const Camera*)
{
    return true;
}
// Null means no opinion: queryLights() then falls back to the object's own list.
const LightList* MovableObject::Listener::objectQueryLights(const MovableObject*)
{
    return nullptr;
}

MovableObject::MovableObject() : MovableObject(String())
{
}

// Without a Root the minimum pixel size is 0, which switches that test off in
// _notifyCurrentCamera().
MovableObject::MovableObject(const String& name)
    : mParentNode(nullptr), mLightListUpdated(0), mListener(nullptr), mFlags(VISIBLE | CAST_SHADOWS), mQueueFlags(0),
      mRenderQueueID(50), mReceiveShadows(true), mRenderQueuePriority(100), mVisibilityFlags(msDefaultVisibilityFlags),
      mQueryFlags(msDefaultQueryFlags), mLightMask(0xFFFFFFFF), mUpperDistance(0), mSquaredUpperDistance(0),
      mMinPixelSize(Root::getSingletonPtr() ? Root::getSingleton().getDefaultMinPixelSize() : Real(0)),
      mCreator(nullptr), mManager(nullptr), mName(name)
{
}

MovableObject::~MovableObject()
{
    // The listener hears of the destruction before the detachment, while the parent is still set.
    if (mListener)
        mListener->objectDestroyed(this);
    if (mParentNode)
        detachFromParent();
}

// ---------------------------------------------------------------------------------------------------------
// Bounds

const AxisAlignedBox& MovableObject::getWorldBoundingBox(bool derive) const
{
    // Without derive the result of the last deriving call is returned, however far the node has
    // moved since. The reference points at a member that the next deriving call overwrites.
    if (derive) {
        mWorldAABB = getBoundingBox();
        mWorldAABB.transform(_getParentNodeFullTransform());
    }
    return mWorldAABB;
}

const Sphere& MovableObject::getWorldBoundingSphere(bool derive) const
{
    if (derive) {
        mWorldBoundingSphere.setRadius(getBoundingRadius() * getParentScaleFactor());
        mWorldBoundingSphere.setCenter(mParentNode ? mParentNode->_getDerivedPosition() : Vector3::ZERO);
    }
    return mWorldBoundingSphere;
}

Real MovableObject::getParentScaleFactor() const
{
    if (!mParentNode)
        return 1;
    // Absolute values keep a mirrored node from giving a negative radius, and the largest axis
    // keeps the sphere big enough: scale (1, -3, 2) gives 3, so radius 2 becomes 6.
    const Vector3 scale = mParentNode->_getDerivedScale().absCopy();
    return std::max(scale.x, std::max(scale.y, scale.z));
}

const AxisAlignedBox& MovableObject::getLightCapBounds() const
{
    return getWorldBoundingBox();
}

const AxisAlignedBox& MovableObject::getDarkCapBounds(const Light& light, Real dirLightExtrusionDist) const
{
    // Works on a copy, since extruding the light cap box in place would corrupt the cached world
    // box. The returned reference holds until the next call.
    mWorldDarkCapBounds = getLightCapBounds();
    extrudeBounds(mWorldDarkCapBounds, light.getAs4DVector(), dirLightExtrusionDist);
    return mWorldDarkCapBounds;
}

ShadowRenderableListIterator MovableObject::getShadowVolumeRenderableIterator(
    ShadowTechnique, const Light*, HardwareIndexBufferSharedPtr*, size_t*, bool, Real, unsigned long)
{
    // Static so that the iterators of the empty range stay valid after the return.
    static ShadowRenderableList noRenderables;
    return ShadowRenderableListIterator(noRenderables.begin(), noRenderables.end());
}

Real MovableObject::getPointExtrusionDistance(const Light* l) const
{
    return mParentNode ? getExtrusionDistance(mParentNode->_getDerivedPosition(), l) : Real(0);
}

const Affine3& MovableObject::_getParentNodeFullTransform() const
{
    return mParentNode ? mParentNode->_getFullTransform() : Affine3::IDENTITY;
}

// ---------------------------------------------------------------------------------------------------------
// Ownership

void MovableObject::_releaseManualHardwareResources()
{
}

void MovableObject::_restoreManualHardwareResources()
{
}

void MovableObject::_notifyAttached(Node* parent, bool isTagPoint)
{
    // Must be taken before mParentNode is overwritten. Attaching to the same parent again tells
    // the listener nothing, and going straight from one node to another reports only
    // objectAttached().
    const bool different = parent != mParentNode;
    // Forces a light list refresh at the next query.
    --mLightListUpdated;
    mParentNode = parent;
    if (isTagPoint)
        mFlags |= PARENT_IS_TAG_POINT;
    else
        mFlags &= static_cast<uint8>(~PARENT_IS_TAG_POINT);
    if (mListener && different) {
        if (parent)
            mListener->objectAttached(this);
        else
            mListener->objectDetached(this);
    }
}

SceneNode* MovableObject::getParentSceneNode() const
{
    // An object on a bone hangs from the scene node of the entity owning the skeleton; bones and entities
    // come with the skeletal animation, until then no object can have a bone as parent.
    if (isParentTagPoint())
        return nullptr;
    // The cast relies on the tag point flag: _notifyAttached() must be told truthfully whether the
    // parent is a bone.
    return static_cast<SceneNode*>(mParentNode);
}

bool MovableObject::isInScene() const
{
    if (!mParentNode)
        return false;
    // On a bone: the owning entity's answer, once bones exist.
    if (isParentTagPoint())
        return false;
    return static_cast<const SceneNode*>(mParentNode)->isInSceneGraph();
}

void MovableObject::detachFromParent()
{
    if (!mParentNode)
        return;
    // On a bone the owning entity detaches the object (detachObjectFromBone), once bones exist.
    if (isParentTagPoint())
        return;
    static_cast<SceneNode*>(mParentNode)->detachObject(this);
}

void MovableObject::_notifyMoved()
{
    // Moves the stored value off the scene manager's counter: with both at 7 it becomes 6, and the
    // next queryLights() sees a difference.
    --mLightListUpdated;
    if (mListener)
        mListener->objectMoved(this);
}

// ---------------------------------------------------------------------------------------------------------
// Visibility

void MovableObject::setVisible(bool visible)
{
    if (visible)
        mFlags |= VISIBLE;
    else
        mFlags &= static_cast<uint8>(~VISIBLE);
}

void MovableObject::setCastShadows(bool enabled)
{
    if (enabled)
        mFlags |= CAST_SHADOWS;
    else
        mFlags &= static_cast<uint8>(~CAST_SHADOWS);
}

void MovableObject::setDebugDisplayEnabled(bool enabled)
{
    if (enabled)
        mFlags |= DEBUG_DISPLAY;
    else
        mFlags &= static_cast<uint8>(~DEBUG_DISPLAY);
}

bool MovableObject::isVisible() const
{
    // Passes only if VISIBLE is set and BEYOND_FAR_DISTANCE is clear; testing VISIBLE alone would
    // ignore the distance verdict.
    if ((mFlags & (VISIBLE | BEYOND_FAR_DISTANCE)) != VISIBLE || (mQueueFlags & RENDERING_DISABLED))
        return false;
    const Root* root = Root::getSingletonPtr();
    const SceneManager* sm = root ? root->_getCurrentSceneManager() : nullptr;
    // With no current scene manager there is no mask to test, and the object counts as visible.
    return !sm || (mVisibilityFlags & sm->_getCombinedVisibilityMask()) != 0;
}

void MovableObject::_notifyCurrentCamera(Camera* cam)
{
    if (mParentNode) {
        // Cleared first so that a verdict reached for an earlier camera does not carry over to
        // this one.
        mFlags &= static_cast<uint8>(~BEYOND_FAR_DISTANCE);
        const Camera* lodCamera = cam->getLodCamera();

        if (cam->getUseRenderingDistance() && mUpperDistance > 0) {
            const Real distSq = mParentNode->getSquaredViewDepth(lodCamera);
            // The scaled radius is added so that the limit applies to the near side of the bounds:
            // scale 2, radius 5 and distance 100 give 110, compared as 12100 to avoid a square
            // root.
            const Real limit = getParentScaleFactor() * getBoundingRadius() + mUpperDistance;
            if (distSq > limit * limit)
                mFlags |= BEYOND_FAR_DISTANCE;
        }

        if (!(mFlags & BEYOND_FAR_DISTANCE) && cam->getUseMinPixelSize() && mMinPixelSize > 0) {
            // The second largest of the squared extents: an object counts by the smaller side of its
            // largest face, so thin objects seen edge-on are not dropped for being thin.
            const Vector3 size = getBoundingBox().getSize() * mParentNode->_getDerivedScale();
            const Real sx = size.x * size.x, sy = size.y * size.y, sz = size.z * size.z;
            // The largest of the pairwise minimums is the middle value: squares 1, 100 and 25 give
            // minimums 1, 1 and 25, hence 25.
            const Real middle = std::max(std::min(sx, sy), std::max(std::min(sx, sz), std::min(sy, sz)));
            const Real pixelRatio = cam->getPixelDisplayRatio();
            // In perspective the size on screen shrinks with depth, so the threshold grows with
            // its square. Pixel size 2, ratio 0.01 and squared depth 2500 give 0.0004 * 2500 = 1,
            // so a middle extent below 1 unit is dropped.
            const Real depthFactor =
                cam->getProjectionType() == PT_PERSPECTIVE ? mParentNode->getSquaredViewDepth(lodCamera) : Real(1);
            const Real scaledPixelSize = mMinPixelSize * pixelRatio;
            if (middle < scaledPixelSize * scaledPixelSize * depthFactor)
                mFlags |= BEYOND_FAR_DISTANCE;
        }

        // Sent even when the object was just found too far or too small; the event carries cam,
        // not its LOD camera.
        if (SceneManager* sm = cam->getSceneManager()) {
            MovableObjectLodChangedEvent evt;
            evt.movableObject = this;
            evt.camera = cam;
            sm->_notifyMovableObjectLodChanged(evt);
        }
    }

    // With no listener the flag is cleared, so an earlier refusal does not outlast the listener
    // that gave it.
    if (mListener && !mListener->objectRendering(this, cam))
        mQueueFlags |= RENDERING_DISABLED;
    else
        mQueueFlags &= static_cast<uint8>(~RENDERING_DISABLED);
}

void MovableObject::setRenderQueueGroup(uint8 queueID)
{
    mRenderQueueID = queueID;
    // Marks the group as chosen explicitly, to tell it from the constructor's default even when
    // the number is the same.
    mQueueFlags |= RENDER_QUEUE_ID_SET;
}

void MovableObject::setRenderQueueGroupAndPriority(uint8 queueID, uint16 priority)
{
    setRenderQueueGroup(queueID);
    mRenderQueuePriority = priority;
    mQueueFlags |= RENDER_QUEUE_PRIORITY_SET;
}

uint32 MovableObject::getTypeFlags() const
{
    // An object made without a factory has all type bits set, so it matches any nonzero type mask.
    return mCreator ? mCreator->getTypeFlags() : 0xFFFFFFFF;
}

// ---------------------------------------------------------------------------------------------------------
// Lights

const LightList& MovableObject::queryLights() const
{
    // Objects on bones ask the owning entity's listener first, once bones exist.
    if (mListener) {
        // A list from the listener is returned as it is, without the light mask or the cache.
        if (const LightList* listenerList = mListener->objectQueryLights(this))
            return *listenerList;
    }

    const SceneNode* sn = getParentSceneNode();
    SceneManager* sm = mManager ? mManager : (sn ? sn->getCreator() : nullptr);
    if (!sn || !sm) {
        // The stored counter is left alone here; a later attachment shifts it in
        // _notifyAttached(), so that the emptied list is filled again.
        mLightList.clear();
        return mLightList;
    }
    const int32 counter = static_cast<int32>(sm->_getLightsDirtyCounter());
    // Changes of the lights move the scene manager's counter, changes of this object move the
    // stored value; either one causes a new search.
    if (mLightListUpdated != counter) {
        mLightListUpdated = counter;
        sn->findLights(mLightList, getBoundingRadius() * getParentScaleFactor(), mLightMask);
    }
    return mLightList;
}

void MovableObject::setLightMask(uint32 lightMask)
{
    mLightMask = lightMask;
    mLightListUpdated = 0;
}

} // namespace Vesk

#include "VeskNode.h"

#include "VeskNodeUpdate.h"

#include "VeskCamera.h"
#include "VeskException.h"
#include "VeskFrameUpdateFlag.h"

#include <algorithm>
#include <limits>

namespace Vesk {

namespace {

/// Nodes waiting for processQueuedUpdates, shared by every node of the process (rendering thread).
std::vector<Node*>& nodeQueuedUpdates()
{
    static std::vector<Node*> queued;
    return queued;
}

const LightList kNodeDebugNoLights;

#if VESK_MATH_SSE2
// The derived values are computed for every moved node of every frame, so they are written with SSE: a
// quaternion is (w, x, y, z) in lanes 0 to 3, a vector (x, y, z, 0).

inline __m128 nodeLoadQuaternion(const Quaternion& q)
{
    return _mm_loadu_ps(&q.w);
}

/// Only for the vectors of a Node, each of which another field follows: the load reads four bytes past
/// the vector, inside the node, and lane 3 is cleared.
inline __m128 nodeLoadVector(const Vector3& v)
{
    const __m128 xyzMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_and_ps(_mm_loadu_ps(&v.x), xyzMask);
}

inline void nodeStoreVector(Vector3& out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
    _mm_store_ss(&out.z, _mm_movehl_ps(v, v));
}

/// The Hamilton product p · q: pw q + px (−qx, qw, −qz, qy) + py (−qy, qz, qw, −qx) + pz (−qz, −qy, qx, qw).
inline __m128 nodeQuaternionProduct(__m128 p, __m128 q)
{
    const __m128 pw = _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 px = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 py = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 pz = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 t1 = _mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 0, 1)), _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f));
    const __m128 t2 = _mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 0, 3, 2)), _mm_set_ps(-0.0f, 0.0f, 0.0f, -0.0f));
    const __m128 t3 = _mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 1, 2, 3)), _mm_set_ps(0.0f, 0.0f, -0.0f, -0.0f));
    __m128 r = _mm_mul_ps(pw, q);
    r = _mm_add_ps(r, _mm_mul_ps(px, t1));
    r = _mm_add_ps(r, _mm_mul_ps(py, t2));
    return _mm_add_ps(r, _mm_mul_ps(pz, t3));
}

/// out = parent · T(position) · R(q) · S(scale), the rows of the local transform built in registers: the
/// full transform of a node that inherits everything, in one pass.
inline void nodeConcatenateLocal(
    const Affine3& parent, const Vector3& position, const Quaternion& q, const Vector3& scale, Affine3& out)
{
    const Real tx = q.x + q.x, ty = q.y + q.y, tz = q.z + q.z;
    const Real twx = tx * q.w, twy = ty * q.w, twz = tz * q.w;
    const Real txx = tx * q.x, txy = ty * q.x, txz = tz * q.x;
    const Real tyy = ty * q.y, tyz = tz * q.y, tzz = tz * q.z;
    const __m128 local0 =
        _mm_setr_ps((1 - (tyy + tzz)) * scale.x, (txy - twz) * scale.y, (txz + twy) * scale.z, position.x);
    const __m128 local1 =
        _mm_setr_ps((txy + twz) * scale.x, (1 - (txx + tzz)) * scale.y, (tyz - twx) * scale.z, position.y);
    const __m128 local2 =
        _mm_setr_ps((txz - twy) * scale.x, (tyz + twx) * scale.y, (1 - (txx + tyy)) * scale.z, position.z);
    const __m128 local3 = _mm_setr_ps(0, 0, 0, 1);
    MathDetail::multiplyUpperRowsSse(parent, local0, local1, local2, local3, out);
}

/// `v` turned by the unit quaternion `q`: v + 2w (u × v) + 2 u × (u × v) with u = (x, y, z).
inline __m128 nodeRotate(__m128 q, __m128 v)
{
    // Lane 3 of u holds w; the cross products cancel it exactly.
    const __m128 u = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128 uv = MathDetail::crossSse(u, v);
    const __m128 uuv = MathDetail::crossSse(u, uv);
    const __m128 w = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 tw = _mm_add_ps(w, w);
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(tw, uv)), _mm_add_ps(uuv, uuv));
}
#endif

} // namespace

namespace NodeUpdate {
// Every `_update` stamps the frame counter, and the accessor is not inline.
FrameUpdateFlag& gFrameUpdateFlag = FrameUpdateFlag::getSingleton();
} // namespace NodeUpdate

// ---------------------------------------------------------------------------------------------------------
// Listener and debug renderable

Node::Listener::~Listener() = default;
void Node::Listener::nodeUpdated(const Node*)
{
}
void Node::Listener::nodeDestroyed(const Node*)
{
}
void Node::Listener::nodeAttached(const Node*)
{
}
void Node::Listener::nodeDetached(const Node*)
{
}

Node::DebugRenderable::DebugRenderable(Node* parent) : mParent(parent), mScaling(1)
{
    // The axes mesh and its material are built with a manual object once the manual objects, meshes
    // and materials exist; until then the material is null and the render operation empty.
}

Node::DebugRenderable::~DebugRenderable() = default;

const MaterialPtr& Node::DebugRenderable::getMaterial() const
{
    return mMaterial;
}

void Node::DebugRenderable::getRenderOperation(RenderOperation&)
{
    // The operation of the "Vesk/Debug/AxesMesh" sub-mesh, once meshes exist.
}

void Node::DebugRenderable::getWorldTransforms(Matrix4* xform) const
{
    *xform = mParent->_getFullTransform();
    if (std::fabs(mScaling - Real(1)) > std::numeric_limits<Real>::epsilon()) {
        const Affine3 s = Affine3::getScale(mScaling, mScaling, mScaling);
        *xform = *xform * s;
    }
}

Real Node::DebugRenderable::getSquaredViewDepth(const Camera* cam) const
{
    return mParent->getSquaredViewDepth(cam);
}

const LightList& Node::DebugRenderable::getLights() const
{
    return kNodeDebugNoLights;
}

// ---------------------------------------------------------------------------------------------------------
// Construction

Node::Node() : Node(String())
{
}

Node::Node(const String& name)
    : mParent(nullptr), mFlags(NEED_PARENT_UPDATE | NEED_CHILD_UPDATE | INHERIT_ORIENTATION | INHERIT_SCALE |
                            CACHED_TRANSFORM_OUT_OF_DATE),
      mLastUpdateFrame(0), mListener(nullptr), mOrientation(Quaternion::IDENTITY), mPosition(Vector3::ZERO),
      mScale(Vector3::UNIT_SCALE), mDerivedOrientation(Quaternion::IDENTITY), mDerivedPosition(Vector3::ZERO),
      mDerivedScale(Vector3::UNIT_SCALE), mName(name), mInitialPosition(Vector3::ZERO),
      mInitialOrientation(Quaternion::IDENTITY), mInitialScale(Vector3::UNIT_SCALE)
{
}

Node::~Node()
{
    // The listener hears of the destruction and nothing after it: it may well delete itself in
    // nodeDestroyed, so the detach notifications below must not reach it.
    if (Listener* listener = mListener) {
        mListener = nullptr;
        listener->nodeDestroyed(this);
    }

    removeAllChildren();
    if (mParent)
        mParent->removeChild(this);

    if (mFlags & QUEUED_FOR_UPDATE) {
        std::vector<Node*>& queued = nodeQueuedUpdates();
        auto it = std::find(queued.begin(), queued.end(), this);
        if (it != queued.end()) {
            *it = queued.back();
            queued.pop_back();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Local transform

void Node::setOrientation(const Quaternion& q)
{
    mOrientation = q;
    mOrientation.normalise();
    needUpdate();
}

void Node::resetOrientation()
{
    mOrientation = Quaternion::IDENTITY;
    needUpdate();
}

void Node::setPosition(const Vector3& pos)
{
    mPosition = pos;
    needUpdate();
}

void Node::setScale(const Vector3& scale)
{
    mScale = scale;
    needUpdate();
}

void Node::scale(const Vector3& scale)
{
    mScale = mScale * scale;
    needUpdate();
}

void Node::setInheritOrientation(bool inherit)
{
    if (inherit)
        mFlags |= INHERIT_ORIENTATION;
    else
        mFlags &= static_cast<uint8>(~INHERIT_ORIENTATION);
    needUpdate();
}

void Node::setInheritScale(bool inherit)
{
    if (inherit)
        mFlags |= INHERIT_SCALE;
    else
        mFlags &= static_cast<uint8>(~INHERIT_SCALE);
    needUpdate();
}

void Node::translate(const Vector3& d, TransformSpace relativeTo)
{
    switch (relativeTo) {
    case TS_LOCAL:
        mPosition += mOrientation * d;
        break;
    case TS_WORLD:
        if (mParent)
            mPosition += mParent->convertWorldToLocalDirection(d, true);
        else
            mPosition += d;
        break;
    case TS_PARENT:
        mPosition += d;
        break;
    }
    needUpdate();
}

void Node::translate(const Matrix3& axes, const Vector3& move, TransformSpace relativeTo)
{
    translate(axes * move, relativeTo);
}

void Node::rotate(const Vector3& axis, const Radian& angle, TransformSpace relativeTo)
{
    rotate(Quaternion(angle, axis), relativeTo);
}

void Node::rotate(const Quaternion& q, TransformSpace relativeTo)
{
    switch (relativeTo) {
    case TS_PARENT:
        mOrientation = q * mOrientation;
        break;
    case TS_WORLD: {
        const Quaternion& derived = _getDerivedOrientation();
        mOrientation = mOrientation * derived.Inverse() * q * derived;
        break;
    }
    case TS_LOCAL:
        mOrientation = mOrientation * q;
        break;
    }
    mOrientation.normalise();
    needUpdate();
}

void Node::roll(const Radian& angle, TransformSpace relativeTo)
{
    rotate(Vector3::UNIT_Z, angle, relativeTo);
}

void Node::pitch(const Radian& angle, TransformSpace relativeTo)
{
    rotate(Vector3::UNIT_X, angle, relativeTo);
}

void Node::yaw(const Radian& angle, TransformSpace relativeTo)
{
    rotate(Vector3::UNIT_Y, angle, relativeTo);
}

Matrix3 Node::getLocalAxes() const
{
    Matrix3 axes;
    axes.FromAxes(mOrientation.xAxis(), mOrientation.yAxis(), mOrientation.zAxis());
    return axes;
}

// ---------------------------------------------------------------------------------------------------------
// Hierarchy

void Node::setParent(Node* parent)
{
    const bool different = parent != mParent;
    mFlags &= static_cast<uint8>(~PARENT_NOTIFIED);
    mParent = parent;
    needUpdate();
    if (mListener && different) {
        if (parent)
            mListener->nodeAttached(this);
        else
            mListener->nodeDetached(this);
    }
}

void Node::addChild(Node* child)
{
    if (child->mParent) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Node '" + child->getName() + "' already was a child of '" + child->mParent->getName() + "'.",
            "Node::addChild");
    }
    // A node below itself would make every walk of the tree endless.
    for (const Node* n = this; n; n = n->mParent) {
        if (n == child) {
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
                "Node '" + child->getName() + "' cannot become a child of '" + getName() +
                    "': it is that node or one of its ancestors.",
                "Node::addChild");
        }
    }
    mChildren.push_back(child);
    child->setParent(this);
}

Node* Node::createChild(const String& name, const Vector3& translate, const Quaternion& rotate)
{
    VESK_CHECK(!name.empty(), "name must not be empty");
    Node* newNode = createChildImpl(name);
    newNode->setPosition(translate);
    newNode->setOrientation(rotate);
    addChild(newNode);
    return newNode;
}

Node* Node::createChild(const Vector3& translate, const Quaternion& rotate)
{
    Node* newNode = createChildImpl();
    newNode->setPosition(translate);
    newNode->setOrientation(rotate);
    addChild(newNode);
    return newNode;
}

Node* Node::getChild(unsigned short index) const
{
    return index < mChildren.size() ? mChildren[index] : nullptr;
}

Node* Node::getChild(const String& name) const
{
    for (Node* child : mChildren) {
        if (child->getName() == name)
            return child;
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Child node named " + name + " does not exist.", "Node::getChild");
}

Node* Node::removeChild(unsigned short index)
{
    if (index >= mChildren.size())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Child index out of bounds.", "Node::getChild");
    Node* child = mChildren[index];
    cancelUpdate(child);
    mChildren[index] = mChildren.back();
    mChildren.pop_back();
    child->setParent(nullptr);
    return child;
}

Node* Node::removeChild(const String& name)
{
    VESK_CHECK(!name.empty(), "name must not be empty");
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (mChildren[i]->getName() == name)
            return removeChild(static_cast<unsigned short>(i));
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Child node named " + name + " does not exist.", "Node::removeChild");
}

Node* Node::removeChild(Node* child)
{
    if (!child)
        return nullptr;
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it == mChildren.end())
        return child;
    cancelUpdate(child);
    *it = mChildren.back();
    mChildren.pop_back();
    child->setParent(nullptr);
    return child;
}

void Node::removeAllChildren()
{
    // Each child's setParent may call back into this node (a listener, a scene node leaving the scene
    // graph): work on the list taken out first.
    ChildNodeMap children;
    children.swap(mChildren);
    for (Node* child : mChildrenToUpdate)
        child->mFlags &= static_cast<uint8>(~LISTED_IN_PARENT);
    mChildrenToUpdate.clear();
    for (Node* child : children)
        child->setParent(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// World transform

void Node::updateFromParent() const
{
    updateFromParentImpl();
    if (mListener)
        mListener->nodeUpdated(this);
}

void Node::updateFromParentImpl() const
{
    if (const Node* parent = mParent) {
        parent->ensureDerivedUpToDate();
#if VESK_MATH_SSE2
        const __m128 parentOrientation = nodeLoadQuaternion(parent->mDerivedOrientation);
        const __m128 parentScale = nodeLoadVector(parent->mDerivedScale);
        const __m128 orientation = nodeLoadQuaternion(mOrientation);
        _mm_storeu_ps(&mDerivedOrientation.w,
            (mFlags & INHERIT_ORIENTATION) ? nodeQuaternionProduct(parentOrientation, orientation) : orientation);
        const __m128 scale = nodeLoadVector(mScale);
        nodeStoreVector(mDerivedScale, (mFlags & INHERIT_SCALE) ? _mm_mul_ps(parentScale, scale) : scale);
        // The parent's scale stretches the offset whatever inherit-scale says.
        const __m128 offset = _mm_mul_ps(parentScale, nodeLoadVector(mPosition));
        nodeStoreVector(mDerivedPosition,
            _mm_add_ps(nodeRotate(parentOrientation, offset), nodeLoadVector(parent->mDerivedPosition)));
#else
        const Quaternion& parentOrientation = parent->mDerivedOrientation;
        const Vector3& parentScale = parent->mDerivedScale;
        mDerivedOrientation = (mFlags & INHERIT_ORIENTATION) ? parentOrientation * mOrientation : mOrientation;
        mDerivedScale = (mFlags & INHERIT_SCALE) ? parentScale * mScale : mScale;
        // The parent's scale stretches the offset whatever inherit-scale says.
        mDerivedPosition = parentOrientation * (parentScale * mPosition) + parent->mDerivedPosition;
#endif
    }
    else {
        mDerivedOrientation = mOrientation;
        mDerivedPosition = mPosition;
        mDerivedScale = mScale;
    }
    mFlags &= static_cast<uint8>(~NEED_PARENT_UPDATE);
    // The full transform is made here, while the parent's is still in the cache, rather than on first use:
    // the update walk needs it for the bounds of every node that carries objects.
    updateCachedTransform();
}

void Node::updateCachedTransform() const
{
    constexpr uint8 inheritBoth = INHERIT_ORIENTATION | INHERIT_SCALE;
    if ((mFlags & inheritBoth) == inheritBoth) {
        if (mParent) {
#if VESK_MATH_SSE2
            nodeConcatenateLocal(mParent->_getFullTransform(), mPosition, mOrientation, mScale, mCachedTransform);
#else
            const Affine3 local(mPosition, mOrientation, mScale);
            MathDetail::multiplyAffineScalar(mParent->_getFullTransform(), local, mCachedTransform);
#endif
        }
        else {
            mCachedTransform.makeTransform(mPosition, mScale, mOrientation);
        }
    }
    else {
        // The parent's full transform would bring back the orientation or scale this node refuses.
        ensureDerivedUpToDate();
        mCachedTransform.makeTransform(mDerivedPosition, mDerivedScale, mDerivedOrientation);
    }
    mFlags &= static_cast<uint8>(~CACHED_TRANSFORM_OUT_OF_DATE);
}

const Quaternion& Node::_getDerivedOrientation() const
{
    ensureDerivedUpToDate();
    return mDerivedOrientation;
}

const Vector3& Node::_getDerivedPosition() const
{
    ensureDerivedUpToDate();
    return mDerivedPosition;
}

const Vector3& Node::_getDerivedScale() const
{
    ensureDerivedUpToDate();
    return mDerivedScale;
}

void Node::_setDerivedPosition(const Vector3& pos)
{
    // A root's local position is its world position.
    setPosition(mParent ? mParent->convertWorldToLocalPosition(pos) : pos);
}

void Node::_setDerivedOrientation(const Quaternion& q)
{
    setOrientation(mParent ? mParent->_getDerivedOrientation().Inverse() * q : q);
}

Vector3 Node::convertWorldToLocalPosition(const Vector3& worldPos) const
{
    ensureDerivedUpToDate();
    return (mDerivedOrientation.Inverse() * (worldPos - mDerivedPosition)) / mDerivedScale;
}

Vector3 Node::convertLocalToWorldPosition(const Vector3& localPos) const
{
    return _getFullTransform() * localPos;
}

Vector3 Node::convertWorldToLocalDirection(const Vector3& worldDir, bool useScale) const
{
    ensureDerivedUpToDate();
    const Vector3 rotated = mDerivedOrientation.Inverse() * worldDir;
    return useScale ? rotated / mDerivedScale : rotated;
}

Vector3 Node::convertLocalToWorldDirection(const Vector3& localDir, bool useScale) const
{
    if (useScale)
        return _getFullTransform().linear() * localDir;
    ensureDerivedUpToDate();
    return mDerivedOrientation * localDir;
}

Quaternion Node::convertWorldToLocalOrientation(const Quaternion& worldOrientation) const
{
    ensureDerivedUpToDate();
    return mDerivedOrientation.Inverse() * worldOrientation;
}

Quaternion Node::convertLocalToWorldOrientation(const Quaternion& localOrientation) const
{
    ensureDerivedUpToDate();
    return mDerivedOrientation * localOrientation;
}

Real Node::getSquaredViewDepth(const Camera* cam) const
{
    return _getDerivedPosition().squaredDistance(cam->getDerivedPosition());
}

// ---------------------------------------------------------------------------------------------------------
// Saved state

void Node::setInitialState()
{
    mInitialPosition = mPosition;
    mInitialOrientation = mOrientation;
    mInitialScale = mScale;
}

void Node::resetToInitialState()
{
    mPosition = mInitialPosition;
    mOrientation = mInitialOrientation;
    mScale = mInitialScale;
    needUpdate();
}

// ---------------------------------------------------------------------------------------------------------
// Update protocol

void Node::_update(bool updateChildren, bool parentHasChanged)
{
    updateWalk<NodeUpdate::NodePrefetch>(updateChildren, parentHasChanged);
}

void Node::needUpdate(bool forceParentUpdate)
{
    mFlags |= NEED_PARENT_UPDATE | NEED_CHILD_UPDATE | CACHED_TRANSFORM_OUT_OF_DATE;
    if (mParent && (!(mFlags & PARENT_NOTIFIED) || forceParentUpdate)) {
        mParent->requestUpdate(this, forceParentUpdate);
        mFlags |= PARENT_NOTIFIED;
    }
    // Every child is updated anyway now.
    for (Node* child : mChildrenToUpdate)
        child->mFlags &= static_cast<uint8>(~LISTED_IN_PARENT);
    mChildrenToUpdate.clear();
}

void Node::requestUpdate(Node* child, bool forceParentUpdate)
{
    // Already updating every child: nothing to remember.
    if (mFlags & NEED_CHILD_UPDATE)
        return;
    if (!(child->mFlags & LISTED_IN_PARENT)) {
        child->mFlags |= LISTED_IN_PARENT;
        mChildrenToUpdate.push_back(child);
    }
    if (mParent && (!(mFlags & PARENT_NOTIFIED) || forceParentUpdate)) {
        mParent->requestUpdate(this, forceParentUpdate);
        mFlags |= PARENT_NOTIFIED;
    }
}

void Node::cancelUpdate(Node* child)
{
    if (child->mFlags & LISTED_IN_PARENT) {
        auto it = std::find(mChildrenToUpdate.begin(), mChildrenToUpdate.end(), child);
        if (it != mChildrenToUpdate.end())
            mChildrenToUpdate.erase(it);
        child->mFlags &= static_cast<uint8>(~LISTED_IN_PARENT);
    }
    // Nothing left to update below: the parent need not visit this node.
    if (mChildrenToUpdate.empty() && mParent && !(mFlags & NEED_CHILD_UPDATE)) {
        mParent->cancelUpdate(this);
        mFlags &= static_cast<uint8>(~PARENT_NOTIFIED);
    }
}

void Node::queueNeedUpdate(Node* n)
{
    if (!(n->mFlags & QUEUED_FOR_UPDATE)) {
        n->mFlags |= QUEUED_FOR_UPDATE;
        nodeQueuedUpdates().push_back(n);
    }
}

void Node::processQueuedUpdates()
{
    std::vector<Node*>& queued = nodeQueuedUpdates();
    // By index: an update may queue further nodes, which are then processed too.
    for (size_t i = 0; i < queued.size(); ++i) {
        Node* n = queued[i];
        n->mFlags &= static_cast<uint8>(~QUEUED_FOR_UPDATE);
        n->needUpdate(true);
    }
    queued.clear();
}

// ---------------------------------------------------------------------------------------------------------

Node::DebugRenderable* Node::getDebugRenderable(Real scaling)
{
    if (!mDebug)
        mDebug.reset(new DebugRenderable(this));
    mDebug->setScaling(scaling);
    return mDebug.get();
}

UserObjectBindings& Node::getUserObjectBindings()
{
    if (!mUserObjectBindings)
        mUserObjectBindings.reset(new UserObjectBindings());
    return *mUserObjectBindings;
}

const UserObjectBindings& Node::getUserObjectBindings() const
{
    if (!mUserObjectBindings)
        mUserObjectBindings.reset(new UserObjectBindings());
    return *mUserObjectBindings;
}

} // namespace Vesk

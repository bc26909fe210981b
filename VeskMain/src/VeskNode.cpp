#include "VeskNode.h"

#include "VeskNodeUpdate.h"

#include "VeskCamera.h"
#include "VeskException.h"
#include "VeskFrameUpdateFlag.h"
#include "VeskStringUtil.h"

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

/// Children a node's array has room for once it has one (128 bytes of pointers).
constexpr size_t kFirstChildrenCapacity = 16;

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
      mLastUpdateFrame(0), mPosition(Vector3::ZERO), mScale(Vector3::UNIT_SCALE), mOrientation(Quaternion::IDENTITY)
{
    if (!name.empty())
        cold().name = name;
}

void Node::makeCold() const
{
    mCold.reset(newColdState());
}

Node::ColdState* Node::newColdState() const
{
    return new ColdState();
}

const Node::ChildNodeMap& Node::noChildren()
{
    static const ChildNodeMap none;
    return none;
}

Node::ChildNodeIterator Node::getChildIterator()
{
    // A leaf need not make its out-of-line block for an empty walk.
    static ChildNodeMap none;
    return (mFlags & HAS_CHILDREN) ? ChildNodeIterator(mCold->children) : ChildNodeIterator(none);
}

const String& Node::getName() const
{
    return mCold ? mCold->name : StringUtil::BLANK;
}

void Node::setListener(Listener* listener)
{
    if (listener) {
        cold().listener = listener;
        mFlags |= HAS_LISTENER;
    }
    else {
        if (mCold)
            mCold->listener = nullptr;
        mFlags &= ~HAS_LISTENER;
    }
}

Node::~Node()
{
    // The listener hears of the destruction and nothing after it: it may well delete itself in
    // nodeDestroyed, so the detach notifications below must not reach it.
    if (Listener* listener = getListener()) {
        setListener(nullptr);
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
        mFlags &= static_cast<uint32>(~INHERIT_ORIENTATION);
    needUpdate();
}

void Node::setInheritScale(bool inherit)
{
    if (inherit)
        mFlags |= INHERIT_SCALE;
    else
        mFlags &= static_cast<uint32>(~INHERIT_SCALE);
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
    mFlags &= static_cast<uint32>(~PARENT_NOTIFIED);
    mParent = parent;
    needUpdate();
    if ((mFlags & HAS_LISTENER) && different) {
        if (parent)
            mCold->listener->nodeAttached(this);
        else
            mCold->listener->nodeDetached(this);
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
    // Still ascending when the child lies past the last one (past this node, for the first).
    ChildNodeMap& children = cold().children;
    const Node* last = children.empty() ? this : children.back();
    const bool ascending = (children.empty() || (mFlags & CHILDREN_ASCENDING)) &&
        reinterpret_cast<uintptr_t>(child) > reinterpret_cast<uintptr_t>(last);
    // A hierarchy built in one go lies in memory in the order the update walk visits it, and is streamed in,
    // all but the children arrays: grown one child at a time, a family's array moves each time it fills,
    // while the siblings' subtrees are being built, and ends up far from its parent, where every parent's
    // update then waits for it. Taking room for a typical family with the first child leaves the array
    // next to where its parent was made (measured 10 to 25 % faster updates of 100,000 nodes).
    if (children.empty())
        children.reserve(kFirstChildrenCapacity);
    children.push_back(child);
    mFlags |= HAS_CHILDREN;
    if (ascending)
        mFlags |= CHILDREN_ASCENDING;
    else
        mFlags &= static_cast<uint32>(~CHILDREN_ASCENDING);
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
    const ChildNodeMap& children = getChildren();
    return index < children.size() ? children[index] : nullptr;
}

Node* Node::getChild(const String& name) const
{
    for (Node* child : getChildren()) {
        if (child->getName() == name)
            return child;
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Child node named " + name + " does not exist.", "Node::getChild");
}

Node* Node::removeChild(unsigned short index)
{
    if (index >= numChildren())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Child index out of bounds.", "Node::getChild");
    return removeChildAt(index);
}

Node* Node::removeChild(const String& name)
{
    VESK_CHECK(!name.empty(), "name must not be empty");
    const ChildNodeMap& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]->getName() == name)
            return removeChild(static_cast<unsigned short>(i));
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Child node named " + name + " does not exist.", "Node::removeChild");
}

Node* Node::removeChild(Node* child)
{
    if (!child)
        return nullptr;
    const ChildNodeMap& children = getChildren();
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return child;
    return removeChildAt(static_cast<size_t>(it - children.begin()));
}

Node* Node::removeChildAt(size_t index)
{
    ChildNodeMap& children = mCold->children;
    Node* child = children[index];
    cancelUpdate(child);
    // The last child takes the freed place.
    children[index] = children.back();
    children.pop_back();
    if (children.empty())
        mFlags &= static_cast<uint32>(~HAS_CHILDREN);
    updateChildrenOrder();
    child->setParent(nullptr);
    return child;
}

void Node::removeAllChildren()
{
    // Each child's setParent may call back into this node (a listener, a scene node leaving the scene
    // graph): work on the list taken out first.
    ChildNodeMap children;
    if (mCold)
        children.swap(mCold->children);
    mFlags &= static_cast<uint32>(~(HAS_CHILDREN | CHILDREN_ASCENDING));
    clearChildrenToUpdate();
    for (Node* child : children)
        child->setParent(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// World transform

void Node::updateFromParent() const
{
    updateFromParentImpl();
    if (mFlags & HAS_LISTENER)
        mCold->listener->nodeUpdated(this);
}

void Node::updateFromParentImpl() const
{
    constexpr uint32 inheritBoth = INHERIT_ORIENTATION | INHERIT_SCALE;
    if ((mFlags & inheritBoth) == inheritBoth) {
        // The full transform is all the update walk needs (the bounds of the nodes that carry objects, the
        // children's transforms): it is made now, while the parent's is still in the cache, and the derived
        // values only when someone asks for them.
        if (mParent) {
            updateTransformFromParent(mParent->_getFullTransform());
        }
        else {
            mFlags = (mFlags & static_cast<uint32>(~NEED_PARENT_UPDATE)) | DERIVED_OUT_OF_DATE;
            updateCachedTransform();
        }
    }
    else {
        // The full transform of a node that refuses its parent's orientation or scale is made from the
        // derived values, so they are made now.
        if (mParent)
            mParent->ensureDerivedUpToDate();
        computeDerivedValues();
        mFlags &= static_cast<uint32>(~NEED_PARENT_UPDATE);
        updateCachedTransform();
    }
}

bool Node::bringDerivedUpToDate() const
{
    // The parent first, as its values feed this node's. A node whose update made only its full transform
    // is made again when its parent's world values change on the way (the parent moved since and is brought
    // up to date now): its derived values and its full transform then agree.
    const bool parentChanged = mParent && mParent->ensureDerivedUpToDate();
    const bool recompute = parentChanged || (mFlags & NEED_PARENT_UPDATE);
    if (recompute)
        updateFromParent();
    if (mFlags & DERIVED_OUT_OF_DATE)
        computeDerivedValues();
    return recompute;
}

void Node::computeDerivedValues() const
{
    ColdState& c = cold();
    if (const Node* parent = mParent) {
        const ColdState& p = parent->cold();
#if VESK_MATH_SSE2
        const __m128 parentOrientation = nodeLoadQuaternion(p.derivedOrientation);
        const __m128 parentScale = nodeLoadVector(p.derivedScale);
        const __m128 orientation = nodeLoadQuaternion(mOrientation);
        _mm_storeu_ps(&c.derivedOrientation.w,
            (mFlags & INHERIT_ORIENTATION) ? nodeQuaternionProduct(parentOrientation, orientation) : orientation);
        const __m128 scale = nodeLoadVector(mScale);
        MathDetail::storeVector3Sse(c.derivedScale, (mFlags & INHERIT_SCALE) ? _mm_mul_ps(parentScale, scale) : scale);
        // The parent's scale stretches the offset whatever inherit-scale says.
        const __m128 offset = _mm_mul_ps(parentScale, nodeLoadVector(mPosition));
        MathDetail::storeVector3Sse(
            c.derivedPosition, _mm_add_ps(nodeRotate(parentOrientation, offset), nodeLoadVector(p.derivedPosition)));
#else
        const Quaternion& parentOrientation = p.derivedOrientation;
        const Vector3& parentScale = p.derivedScale;
        c.derivedOrientation = (mFlags & INHERIT_ORIENTATION) ? parentOrientation * mOrientation : mOrientation;
        c.derivedScale = (mFlags & INHERIT_SCALE) ? parentScale * mScale : mScale;
        // The parent's scale stretches the offset whatever inherit-scale says.
        c.derivedPosition = parentOrientation * (parentScale * mPosition) + p.derivedPosition;
#endif
    }
    else {
        c.derivedOrientation = mOrientation;
        c.derivedPosition = mPosition;
        c.derivedScale = mScale;
    }
    mFlags &= static_cast<uint32>(~DERIVED_OUT_OF_DATE);
}

void Node::updateCachedTransform() const
{
    constexpr uint32 inheritBoth = INHERIT_ORIENTATION | INHERIT_SCALE;
    if ((mFlags & inheritBoth) == inheritBoth) {
        if (mParent)
            concatenateTransform(mParent->_getFullTransform());
        else {
            mCachedTransform.makeTransform(mPosition, mScale, mOrientation);
        }
    }
    else {
        // The parent's full transform would bring back the orientation or scale this node refuses.
        ensureDerivedUpToDate();
        const ColdState& c = *mCold;
        mCachedTransform.makeTransform(c.derivedPosition, c.derivedScale, c.derivedOrientation);
    }
    mFlags &= static_cast<uint32>(~CACHED_TRANSFORM_OUT_OF_DATE);
}

const Quaternion& Node::_getDerivedOrientation() const
{
    ensureDerivedUpToDate();
    return cold().derivedOrientation;
}

const Vector3& Node::_getDerivedPosition() const
{
    ensureDerivedUpToDate();
    return cold().derivedPosition;
}

const Vector3& Node::_getDerivedScale() const
{
    ensureDerivedUpToDate();
    return cold().derivedScale;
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
    return (_getDerivedOrientation().Inverse() * (worldPos - _getDerivedPosition())) / _getDerivedScale();
}

Vector3 Node::convertLocalToWorldPosition(const Vector3& localPos) const
{
    return _getFullTransform() * localPos;
}

Vector3 Node::convertWorldToLocalDirection(const Vector3& worldDir, bool useScale) const
{
    const Vector3 rotated = _getDerivedOrientation().Inverse() * worldDir;
    return useScale ? rotated / _getDerivedScale() : rotated;
}

Vector3 Node::convertLocalToWorldDirection(const Vector3& localDir, bool useScale) const
{
    if (useScale)
        return _getFullTransform().linear() * localDir;
    return _getDerivedOrientation() * localDir;
}

Quaternion Node::convertWorldToLocalOrientation(const Quaternion& worldOrientation) const
{
    return _getDerivedOrientation().Inverse() * worldOrientation;
}

Quaternion Node::convertLocalToWorldOrientation(const Quaternion& localOrientation) const
{
    return _getDerivedOrientation() * localOrientation;
}

Real Node::getSquaredViewDepth(const Camera* cam) const
{
    return _getDerivedPosition().squaredDistance(cam->getDerivedPosition());
}

// ---------------------------------------------------------------------------------------------------------
// Saved state

void Node::setInitialState()
{
    ColdState& c = cold();
    c.initialPosition = mPosition;
    c.initialOrientation = mOrientation;
    c.initialScale = mScale;
}

void Node::resetToInitialState()
{
    if (mCold) {
        mPosition = mCold->initialPosition;
        mOrientation = mCold->initialOrientation;
        mScale = mCold->initialScale;
    }
    else {
        mPosition = Vector3::ZERO;
        mOrientation = Quaternion::IDENTITY;
        mScale = Vector3::UNIT_SCALE;
    }
    needUpdate();
}

const Vector3& Node::getInitialPosition() const
{
    return mCold ? mCold->initialPosition : Vector3::ZERO;
}

const Quaternion& Node::getInitialOrientation() const
{
    return mCold ? mCold->initialOrientation : Quaternion::IDENTITY;
}

const Vector3& Node::getInitialScale() const
{
    return mCold ? mCold->initialScale : Vector3::UNIT_SCALE;
}

// ---------------------------------------------------------------------------------------------------------
// Update protocol

void Node::_update(bool updateChildren, bool parentHasChanged)
{
    updateWalk<DefaultWalk>(updateChildren, parentHasChanged);
}

void Node::needUpdate(bool forceParentUpdate)
{
    mFlags |= NEED_PARENT_UPDATE | NEED_CHILD_UPDATE | CACHED_TRANSFORM_OUT_OF_DATE;
    if (mParent && (!(mFlags & PARENT_NOTIFIED) || forceParentUpdate)) {
        mParent->requestUpdate(this, forceParentUpdate);
        mFlags |= PARENT_NOTIFIED;
    }
    // Every child is updated anyway now.
    if (mFlags & HAS_CHILDREN_TO_UPDATE)
        clearChildrenToUpdate();
}

void Node::updateChildrenOrder()
{
    bool ascending = true;
    uintptr_t last = reinterpret_cast<uintptr_t>(this);
    const ChildNodeMap& children = getChildren();
    for (const Node* child : children) {
        ascending &= reinterpret_cast<uintptr_t>(child) > last;
        last = reinterpret_cast<uintptr_t>(child);
    }
    if (ascending && !children.empty())
        mFlags |= CHILDREN_ASCENDING;
    else
        mFlags &= static_cast<uint32>(~CHILDREN_ASCENDING);
}

void Node::clearChildrenToUpdate()
{
    if (!(mFlags & HAS_CHILDREN_TO_UPDATE))
        return;
    ChildNodeMap& listed = mCold->childrenToUpdate;
    for (Node* child : listed)
        child->mFlags &= static_cast<uint32>(~LISTED_IN_PARENT);
    listed.clear();
    mFlags &= static_cast<uint32>(~HAS_CHILDREN_TO_UPDATE);
}

void Node::requestUpdate(Node* child, bool forceParentUpdate)
{
    // Already updating every child: nothing to remember.
    if (mFlags & NEED_CHILD_UPDATE)
        return;
    if (!(child->mFlags & LISTED_IN_PARENT)) {
        cold().childrenToUpdate.push_back(child);
        child->mFlags |= LISTED_IN_PARENT;
        mFlags |= HAS_CHILDREN_TO_UPDATE;
    }
    if (mParent && (!(mFlags & PARENT_NOTIFIED) || forceParentUpdate)) {
        mParent->requestUpdate(this, forceParentUpdate);
        mFlags |= PARENT_NOTIFIED;
    }
}

void Node::cancelUpdate(Node* child)
{
    if (child->mFlags & LISTED_IN_PARENT) {
        ChildNodeMap& listed = mCold->childrenToUpdate;
        auto it = std::find(listed.begin(), listed.end(), child);
        if (it != listed.end())
            listed.erase(it);
        child->mFlags &= static_cast<uint32>(~LISTED_IN_PARENT);
        if (listed.empty())
            mFlags &= static_cast<uint32>(~HAS_CHILDREN_TO_UPDATE);
    }
    // Nothing left to update below: the parent need not visit this node.
    if (!(mFlags & HAS_CHILDREN_TO_UPDATE) && mParent && !(mFlags & NEED_CHILD_UPDATE)) {
        mParent->cancelUpdate(this);
        mFlags &= static_cast<uint32>(~PARENT_NOTIFIED);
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
        n->mFlags &= static_cast<uint32>(~QUEUED_FOR_UPDATE);
        n->needUpdate(true);
    }
    queued.clear();
}

// ---------------------------------------------------------------------------------------------------------

Node::DebugRenderable* Node::getDebugRenderable(Real scaling)
{
    ColdState& c = cold();
    if (!c.debug)
        c.debug.reset(new DebugRenderable(this));
    c.debug->setScaling(scaling);
    return c.debug.get();
}

UserObjectBindings& Node::getUserObjectBindings()
{
    ColdState& c = cold();
    if (!c.userObjectBindings)
        c.userObjectBindings.reset(new UserObjectBindings());
    return *c.userObjectBindings;
}

const UserObjectBindings& Node::getUserObjectBindings() const
{
    ColdState& c = cold();
    if (!c.userObjectBindings)
        c.userObjectBindings.reset(new UserObjectBindings());
    return *c.userObjectBindings;
}

} // namespace Vesk

#include "VeskSceneNode.h"

#include "VeskBlockPool.h"
#include "VeskCamera.h"
#include "VeskException.h"
#include "VeskFrameUpdateFlag.h"
#include "VeskMovableObject.h"
#include "VeskNodeUpdate.h"
#include "VeskRay.h"
#include "VeskRenderableCollactor.h"
#include "VeskSceneManager.h"

#include <algorithm>
#include <typeinfo>

namespace Vesk {

namespace {

/// The axis of the half turn that reverses `facing`: the part of +Y at right angles to it (so that the
/// usual facing, −Z, turns about +Y), or any perpendicular when the facing runs along Y.
Vector3 sceneNodeHalfTurnAxis(const Vector3& facing)
{
    const Real facingLengthSq = facing.squaredLength();
    Vector3 axis = Vector3::UNIT_Y - facing * (facing.y / facingLengthSq);
    if (axis.isZeroLength())
        return facing.perpendicular();
    axis.normalise();
    return axis;
}

} // namespace

SceneNode::SceneNode(SceneManager* creator) : SceneNode(creator, String())
{
}

SceneNode::SceneNode(SceneManager* creator, const String& name)
    : Node(), mManagerIndex(kNoManagerIndex), mFirstObject(nullptr), mCreator(creator)
{
    // The name goes into the out-of-line block, which has to be this class's: made here, where the block
    // made is a SceneColdState, not while Node's constructor runs.
    if (!name.empty())
        cold().name = name;
    // The box starts out null with the ±0.5 extents of a default box.
    mFlags |= WORLD_BOUNDS_NULL;
}

// Three cache lines: the update walk streams whole nodes, the lines a leaf does not read as well. A fourth
// (the children and object lists, the probe mask, the direction state's pointer used to sit there) cost 6 %
// in the median when 100,000 nodes are updated from memory, and 14 to 18 % with objects in graphs not built
// in walk order.
static_assert(sizeof(void*) != 8 || BlockPool::blockSize(sizeof(SceneNode)) == 192,
    "a scene node no longer fits three cache lines");

Node::ColdState* SceneNode::newColdState() const
{
    return new SceneColdState();
}

SceneNode::~SceneNode()
{
    forEachObject([](MovableObject* obj) { obj->_notifyAttached(nullptr, false); });
    // The wire box is made on first use once wire boxes exist, and then freed here; it is always null
    // before that.
}

// ---------------------------------------------------------------------------------------------------------
// Node slots

void SceneNode::setParent(Node* parent)
{
    Node::setParent(parent);
    // Only now is the node known to be complete, and so its class.
    if (parent && typeid(*this) == typeid(SceneNode))
        mFlags |= PLAIN_TYPE;
    const SceneNode* sceneParent = dynamic_cast<const SceneNode*>(parent);
    setInSceneGraph(sceneParent && sceneParent->isInSceneGraph());
}

void SceneNode::updateFromParentImpl() const
{
    Node::updateFromParentImpl();
    if (mFlags & HAS_OBJECTS)
        forEachObject([](MovableObject* obj) { obj->_notifyMoved(); });
}

Node* SceneNode::createChildImpl(const String& name)
{
    VESK_CHECK(mCreator, "a scene node without a creator cannot make children");
    return mCreator->createSceneNode(name);
}

Node* SceneNode::createChildImpl()
{
    VESK_CHECK(mCreator, "a scene node without a creator cannot make children");
    return mCreator->createSceneNode();
}

void SceneNode::yaw(const Radian& angle, TransformSpace relativeTo)
{
    rotate((mFlags & YAW_FIXED) ? sceneColdIfMade()->yawFixedAxis : Vector3::UNIT_Y, angle, relativeTo);
}

// The walk is bound by memory. A graph built in one go lies in the block pool in the order the walk visits
// it, and the hardware streams it in; nodes that have been moved about or made in another order do not, and
// for the children of such a node the walk asks for memory ahead itself. The first 128 bytes of a node, which
// every update reads and writes (links, flags and local values; the full transform), are asked for when its
// parent is one sibling subtree away; then, three children ahead of the one being updated, what the flags say
// is needed as well (the children list and world box, the object list with the first object's address beside
// it); two ahead, the arrays those lists hold and the first object; one ahead, the grandchildren's first bytes.
// Each step is forced inline: on its own the compiler finds a prefetch free of side effects and drops the call.
namespace {
/// How many children's first lines the walk has asked for at a time.
constexpr size_t kSceneNodeLinesAhead = 16;
/// How far ahead in memory the walk asks for a node's first line while it updates the leaves of a family
/// that lies in order: eight nodes, about as far as the walk gets while memory answers.
constexpr size_t kLeafBytesAhead = 8 * BlockPool::blockSize(sizeof(SceneNode));
} // namespace

struct SceneNode::UpdateWalk {
    __attribute__((always_inline)) static void lines(const Node* node)
    {
        const char* p = reinterpret_cast<const char*>(node);
        __builtin_prefetch(p, 1);
        __builtin_prefetch(p + 64, 1);
    }
    __attribute__((always_inline)) static void links(const Node* node)
    {
        const SceneNode* sn = static_cast<const SceneNode*>(node);
        const uint32 flags = sn->mFlags;
        // The box shares its line with the out-of-line pointer and the first object's address.
        if ((flags & (HAS_CHILDREN | HAS_OBJECTS)) || !(flags & WORLD_BOUNDS_NULL))
            __builtin_prefetch(&sn->mWorldAABB, 1);
    }
    /// The out-of-line block's first line, where a parent keeps its children list.
    __attribute__((always_inline)) static void outOfLine(const Node* node)
    {
        const SceneNode* sn = static_cast<const SceneNode*>(node);
        if (sn->mFlags & HAS_CHILDREN)
            __builtin_prefetch(sn->mCold.get());
    }
    /// The children's array, and the first object (its base part and what follows it, where classes keep
    /// their local bounds).
    __attribute__((always_inline)) static void arrays(const Node* node)
    {
        const SceneNode* sn = static_cast<const SceneNode*>(node);
        if (sn->mFlags & HAS_CHILDREN)
            __builtin_prefetch(sn->mCold->children.data());
        if (sn->mFlags & HAS_OBJECTS) {
            const char* o = reinterpret_cast<const char*>(sn->mFirstObject);
            __builtin_prefetch(o, 1);
            __builtin_prefetch(o + 63, 1);
            __builtin_prefetch(o + sizeof(MovableObject));
            __builtin_prefetch(o + sizeof(MovableObject) + 31);
        }
    }
    /// The first children's lines, a whole sibling subtree before they are read.
    __attribute__((always_inline)) static void deep(const Node* node)
    {
        const SceneNode* sn = static_cast<const SceneNode*>(node);
        if (sn->mFlags & HAS_CHILDREN) {
            const ChildNodeMap& children = sn->mCold->children;
            const size_t count = std::min(children.size(), kSceneNodeLinesAhead);
            for (size_t i = 0; i < count; ++i)
                lines(children[i]);
        }
    }

    static bool everyChild(Node* node)
    {
        bool childBoundsNull;
        return static_cast<SceneNode*>(node)->updateEveryChild(childBoundsNull);
    }
    __attribute__((always_inline)) static void prefetchListed(const Node* node)
    {
        lines(node);
        links(node);
    }
    /// A plain scene node without a virtual call.
    static void listedChild(Node* child)
    {
        SceneNode* sn = static_cast<SceneNode*>(child);
        if (sn->mFlags & PLAIN_TYPE)
            sn->SceneNode::_update(true, false);
        else
            sn->_update(true, false);
    }
};

void SceneNode::_update(bool updateChildren, bool parentHasChanged)
{
    updateWalk<UpdateWalk>(updateChildren, parentHasChanged);
    _updateBounds();
}

bool SceneNode::updateEveryChild(bool& childBoundsNull)
{
    // The flags of a plain scene node inheriting orientation and scale, with no objects, children, listener
    // or listed children, and a null box.
    constexpr uint32 kSimpleLeafMask = PLAIN_TYPE | INHERIT_ORIENTATION | INHERIT_SCALE | HAS_OBJECTS | HAS_LISTENER |
        HAS_CHILDREN | HAS_CHILDREN_TO_UPDATE | WORLD_BOUNDS_NULL;
    constexpr uint32 kSimpleLeaf = PLAIN_TYPE | INHERIT_ORIENTATION | INHERIT_SCALE | WORLD_BOUNDS_NULL;
    childBoundsNull = true;
    if (!(mFlags & HAS_CHILDREN))
        return false;
    // The block lives as long as the node, whatever a listener adds or removes.
    const ChildNodeMap& children = mCold->children;
    const size_t count = children.size();
    const Affine3& transform = _getFullTransform();
    // Taken apart for the first leaf among the children, and again after a child whose update may have
    // called out (a listener may move this node).
    ParentRows rows;
    bool rowsStale = true;
    const uint32 frame = NodeUpdate::gFrameUpdateFlag.getFrameCounter();
    // When this node and its siblings lie scattered, its parent has asked for the first children's lines
    // already, well before their flags are read.
    constexpr size_t linesAhead = kSceneNodeLinesAhead;
    // Children that lie one after the other past this node, as a graph built in one go does in the block
    // pool, are read front to back and come in with the stream the hardware prefetches: asking for their
    // lists and boxes as well only takes up the slots their misses need, and measured much slower (a leaf's
    // one line further on, below, is what pays).
    const bool inOrder = (mFlags & CHILDREN_ASCENDING) != 0;
    if (!inOrder) {
        for (size_t i = 0; i < 4 && i < count; ++i)
            UpdateWalk::links(children[i]);
        for (size_t i = 0; i < 3 && i < count; ++i)
            UpdateWalk::outOfLine(children[i]);
        for (size_t i = 0; i < 2 && i < count; ++i)
            UpdateWalk::arrays(children[i]);
        UpdateWalk::deep(children[0]);
    }
    // By index: a listener called during the walk may add or remove nodes.
    for (size_t i = 0; i < children.size(); ++i) {
        const size_t n = children.size();
        if (!inOrder) {
            if (i + linesAhead < n)
                UpdateWalk::lines(children[i + linesAhead]);
            if (i + 4 < n)
                UpdateWalk::links(children[i + 4]);
            if (i + 3 < n)
                UpdateWalk::outOfLine(children[i + 3]);
            if (i + 2 < n)
                UpdateWalk::arrays(children[i + 2]);
            if (i + 1 < n)
                UpdateWalk::deep(children[i + 1]);
        }
        SceneNode* child = static_cast<SceneNode*>(children[i]);
        const uint32 flags = child->mFlags;
        if ((flags & kSimpleLeafMask) == kSimpleLeaf) {
            // Most nodes are leaves that carry nothing: their update is their full transform alone (their
            // box stays null).
            if (inOrder) {
                // A graph built in one go lies in the pool in the order the walk visits it, so the node a
                // few blocks further on is one the walk reaches soon, in this family or past it. The
                // hardware's stream brings a node's lines only as far as the second-level cache, and each
                // leaf's flags then stall the loop. Asking for the first line alone (the second is written
                // whole but for its last row) measured 4 % faster on a quiet machine and up to 10 % while
                // other work loaded the memory; asking for both lines measured slower. Where nothing lies
                // there, the prefetch is dropped; it never faults.
                __builtin_prefetch(reinterpret_cast<const char*>(child) + kLeafBytesAhead, 1);
            }
            if (VESK_UNLIKELY(rowsStale)) {
                rows.set(transform);
                rowsStale = false;
            }
            child->updateTransformFromParent(rows);
            child->mFlags &= static_cast<uint32>(~(PARENT_NOTIFIED | NEED_CHILD_UPDATE));
            child->mLastUpdateFrame = frame;
            continue;
        }
        if (flags & PLAIN_TYPE)
            child->updateMovedSubtree(transform);
        else
            child->_update(true, true);
        rowsStale = true;
        childBoundsNull &= (child->mFlags & WORLD_BOUNDS_NULL) != 0;
    }
    return true;
}

void SceneNode::updateMovedSubtree(const Affine3& parentTransform)
{
    // What _update(true, true) does, with updateFromParent, updateFromParentImpl and _updateBounds of this
    // class written in place: most nodes inherit both orientation and scale, and their update is then their
    // parent's full transform times their local one.
    constexpr uint32 inheritBoth = INHERIT_ORIENTATION | INHERIT_SCALE;
    mFlags &= static_cast<uint32>(~PARENT_NOTIFIED);
    if ((mFlags & inheritBoth) == inheritBoth)
        updateTransformFromParent(parentTransform);
    else
        Node::updateFromParentImpl();
    if (mFlags & HAS_OBJECTS)
        forEachObject([](MovableObject* obj) { obj->_notifyMoved(); });
    if (mFlags & HAS_LISTENER)
        mCold->listener->nodeUpdated(this);

    // Whether every child's box is null, known from the children's loop: a parent of empty leaves then
    // need not read its children again for its own box.
    bool childBoundsNull = true;
    if (mFlags & HAS_CHILDREN)
        updateEveryChild(childBoundsNull);
    if (mFlags & HAS_CHILDREN_TO_UPDATE)
        clearChildrenToUpdate();
    mFlags &= static_cast<uint32>(~NEED_CHILD_UPDATE);
    mLastUpdateFrame = NodeUpdate::gFrameUpdateFlag.getFrameCounter();
    if (childBoundsNull && !(mFlags & HAS_OBJECTS))
        setWorldBoundsNull();
    else
        SceneNode::_updateBounds();
}

// ---------------------------------------------------------------------------------------------------------
// Attached objects

void SceneNode::setInSceneGraph(bool inGraph)
{
    if (inGraph == isInSceneGraph())
        return;
    if (inGraph)
        mFlags |= IN_SCENE_GRAPH;
    else
        mFlags &= static_cast<uint32>(~IN_SCENE_GRAPH);
    for (Node* child : getChildren())
        static_cast<SceneNode*>(child)->setInSceneGraph(inGraph);
}

void SceneNode::attachObject(MovableObject* obj)
{
    if (obj->isAttached()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Object already attached to a SceneNode or a Bone",
            "SceneNode::attachObject");
    }
    const String& name = obj->getName();
    const ObjectMap& attached = getAttachedObjects();
    VESK_CHECK(std::none_of(attached.begin(), attached.end(),
                   [&](const MovableObject* other) { return other->getName() == name; }),
        "Object was not attached because an object of the same name was already attached to this node.");
    obj->_notifyAttached(this, false);
    // A node's one object needs no list (most nodes carry one).
    if (mFirstObject)
        objectList().push_back(obj);
    else
        mFirstObject = obj;
    objectsChanged();
    needUpdate();
}

void SceneNode::objectsChanged()
{
    mFlags &= static_cast<uint32>(~(HAS_OBJECTS | SEVERAL_OBJECTS));
    const SceneColdState* cold = sceneColdIfMade();
    if (cold && !cold->objects.empty()) {
        mFirstObject = cold->objects.front();
        if (cold->objects.size() > 1)
            mFlags |= SEVERAL_OBJECTS;
    }
    if (mFirstObject)
        mFlags |= HAS_OBJECTS;
}

SceneNode::ObjectMap& SceneNode::objectList() const
{
    ObjectMap& objects = sceneCold().objects;
    if (objects.empty() && mFirstObject)
        objects.push_back(mFirstObject);
    return objects;
}

const SceneNode::ObjectMap& SceneNode::getAttachedObjects() const
{
    static const ObjectMap none;
    return mFirstObject ? objectList() : none;
}

SceneNode::ObjectIterator SceneNode::getAttachedObjectIterator()
{
    static ObjectMap none;
    return mFirstObject ? ObjectIterator(objectList()) : ObjectIterator(none);
}

MovableObject* SceneNode::getAttachedObject(unsigned short index) const
{
    const ObjectMap& objects = getAttachedObjects();
    if (index >= objects.size())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Object index out of bounds.", "SceneNode::getAttachedObject");
    return objects[index];
}

MovableObject* SceneNode::getAttachedObject(const String& name) const
{
    for (MovableObject* obj : getAttachedObjects()) {
        if (obj->getName() == name)
            return obj;
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Attached object " + name + " not found.", "SceneNode::getAttachedObject");
}

MovableObject* SceneNode::removeObjectAt(size_t index)
{
    ObjectMap& objects = objectList();
    MovableObject* obj = objects[index];
    // The last object takes the freed place.
    objects[index] = objects.back();
    objects.pop_back();
    if (objects.empty())
        mFirstObject = nullptr;
    objectsChanged();
    return obj;
}

MovableObject* SceneNode::detachObject(unsigned short index)
{
    if (index >= numAttachedObjects())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Object index out of bounds.", "SceneNode::getAttchedEntity");
    MovableObject* obj = removeObjectAt(index);
    obj->_notifyAttached(nullptr, false);
    needUpdate();
    return obj;
}

MovableObject* SceneNode::detachObject(const String& name)
{
    const ObjectMap& objects = getAttachedObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->getName() == name)
            return detachObject(static_cast<unsigned short>(i));
    }
    VESK_THROW(
        Exception::EXC_ITEM_IDENTITY, "Object " + name + " is not attached to this node.", "SceneNode::detachObject");
}

void SceneNode::detachObject(MovableObject* obj)
{
    const ObjectMap& attached = getAttachedObjects();
    auto it = std::find(attached.begin(), attached.end(), obj);
    if (it != attached.end())
        removeObjectAt(static_cast<size_t>(it - attached.begin()));
    else if (obj->getParentNode() != this) {
        // Attached elsewhere (or nowhere): telling it it is detached would leave that node holding an
        // object that no longer knows it, and destroying the object would leave the node a dangling entry.
        return;
    }
    obj->_notifyAttached(nullptr, false);
    needUpdate();
}

void SceneNode::detachAllObjects()
{
    forEachObject([](MovableObject* obj) { obj->_notifyAttached(nullptr, false); });
    if (mCold)
        sceneCold().objects.clear();
    mFirstObject = nullptr;
    objectsChanged();
    needUpdate();
}

void SceneNode::_updateBounds()
{
    if (!(mFlags & (HAS_OBJECTS | HAS_CHILDREN))) {
        setWorldBoundsNull();
        return;
    }
    mWorldAABB.setNull();
    if (mFlags & HAS_OBJECTS)
        forEachObject([this](MovableObject* obj) { mWorldAABB.merge(obj->getWorldBoundingBox(true)); });
    for (Node* child : getChildren()) {
        const SceneNode* sceneChild = static_cast<const SceneNode*>(child);
        if (!(sceneChild->mFlags & WORLD_BOUNDS_NULL))
            mWorldAABB.merge(sceneChild->mWorldAABB);
    }
    if (mWorldAABB.isNull())
        mFlags |= WORLD_BOUNDS_NULL;
    else
        mFlags &= static_cast<uint32>(~WORLD_BOUNDS_NULL);
}

SceneNode* SceneNode::createChildSceneNode(const String& name, const Vector3& translate, const Quaternion& rotate)
{
    return static_cast<SceneNode*>(createChild(name, translate, rotate));
}

SceneNode* SceneNode::createChildSceneNode(const Vector3& translate, const Quaternion& rotate)
{
    SceneNode* child = static_cast<SceneNode*>(createChild(translate, rotate));
    child->setProbeMask(getProbeMask());
    return child;
}

// ---------------------------------------------------------------------------------------------------------
// Destroying children

void SceneNode::destroySubtree(SceneNode* child)
{
    VESK_CHECK(mCreator, "a scene node without a creator cannot destroy children");
    child->removeAndDestroyAllChildren();
    removeChild(child);
    mCreator->destroySceneNode(child);
}

void SceneNode::removeAndDestroyChild(const String& name)
{
    destroySubtree(static_cast<SceneNode*>(getChild(name)));
}

void SceneNode::removeAndDestroyChild(unsigned short index)
{
    SceneNode* child = static_cast<SceneNode*>(getChild(index));
    if (!child)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Child index out of bounds.", "Node::getChild");
    destroySubtree(child);
}

void SceneNode::removeAndDestroyChild(SceneNode* child)
{
    const ChildNodeMap& children = getChildren();
    if (std::find(children.begin(), children.end(), child) == children.end()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Node '" + (child ? child->getName() : String("(null)")) + "' is not a child of '" + getName() + "'.",
            "SceneNode::removeAndDestroyChild");
    }
    destroySubtree(child);
}

void SceneNode::removeAndDestroyAllChildren()
{
    while (numChildren() > 0)
        destroySubtree(static_cast<SceneNode*>(getChildren().front()));
    needUpdate();
}

// ---------------------------------------------------------------------------------------------------------
// Visibility

void SceneNode::setVisible(bool visible, bool cascade)
{
    forEachObject([visible](MovableObject* obj) { obj->setVisible(visible); });
    if (cascade) {
        for (Node* child : getChildren())
            static_cast<SceneNode*>(child)->setVisible(visible, cascade);
    }
    if (mParent)
        mParent->needUpdate();
}

void SceneNode::flipVisibility(bool cascade)
{
    forEachObject([](MovableObject* obj) { obj->setVisible(!obj->getVisible()); });
    if (cascade) {
        for (Node* child : getChildren())
            static_cast<SceneNode*>(child)->flipVisibility(cascade);
    }
}

void SceneNode::setDebugDisplayEnabled(bool enabled, bool cascade)
{
    forEachObject([enabled](MovableObject* obj) { obj->setDebugDisplayEnabled(enabled); });
    if (cascade) {
        for (Node* child : getChildren())
            static_cast<SceneNode*>(child)->setDebugDisplayEnabled(enabled, cascade);
    }
}

void SceneNode::showBoundingBox(bool bShow)
{
    if (bShow)
        mFlags |= SHOW_BOUNDING_BOX;
    else
        mFlags &= static_cast<uint32>(~SHOW_BOUNDING_BOX);
}

void SceneNode::hideBoundingBox(bool bHide)
{
    if (bHide)
        mFlags |= HIDE_BOUNDING_BOX;
    else
        mFlags &= static_cast<uint32>(~HIDE_BOUNDING_BOX);
}

// ---------------------------------------------------------------------------------------------------------
// Direction

void SceneNode::setFixedYawAxis(bool useFixed, const Vector3& fixedAxis)
{
    if (useFixed)
        mFlags |= YAW_FIXED;
    else
        mFlags &= static_cast<uint32>(~YAW_FIXED);
    // A free node keeps no axis until it is given one to use.
    if (useFixed || mCold)
        sceneCold().yawFixedAxis = fixedAxis;
}

void SceneNode::setDirection(const Vector3& vec, TransformSpace relativeTo, const Vector3& localDirectionVector)
{
    if (vec == Vector3::ZERO)
        return;

    const bool inheritOrientation = mParent && (mFlags & INHERIT_ORIENTATION);
    Vector3 targetDir = vec.normalisedCopy();
    switch (relativeTo) {
    case TS_PARENT:
        if (inheritOrientation)
            targetDir = mParent->_getDerivedOrientation() * targetDir;
        break;
    case TS_LOCAL:
        targetDir = _getDerivedOrientation() * targetDir;
        break;
    case TS_WORLD:
        break;
    }

    Quaternion targetOrientation;
    if (mFlags & YAW_FIXED) {
        Vector3 yawAxis = sceneColdIfMade()->yawFixedAxis;
        if (inheritOrientation)
            yawAxis = mParent->_getDerivedOrientation() * yawAxis;
        Vector3 xVec = yawAxis.crossProduct(targetDir);
        // Looking along the yaw axis leaves the roll undefined: keep the orientation rather than build
        // one from a zero axis.
        if (xVec.isZeroLength())
            return;
        xVec.normalise();
        Vector3 yVec = targetDir.crossProduct(xVec);
        yVec.normalise();
        const Quaternion unitZToTarget(xVec, yVec, targetDir);
        if (localDirectionVector == Vector3::NEGATIVE_UNIT_Z) {
            // A half turn about the local Y axis, written out.
            targetOrientation = Quaternion(-unitZToTarget.y, -unitZToTarget.z, unitZToTarget.w, unitZToTarget.x);
        }
        else {
            targetOrientation = unitZToTarget * localDirectionVector.getRotationTo(Vector3::UNIT_Z);
        }
    }
    else {
        const Quaternion& currentOrientation = _getDerivedOrientation();
        const Vector3 currentDir = currentOrientation * localDirectionVector;
        if ((currentDir + targetDir).squaredLength() < Real(0.00005)) {
            // Opposite directions: the shortest arc is undefined, so turn half about an axis at right angles
            // to the facing.
            const Vector3 axis = sceneNodeHalfTurnAxis(localDirectionVector);
            targetOrientation = currentOrientation * Quaternion(0, axis.x, axis.y, axis.z);
        }
        else {
            targetOrientation = currentDir.getRotationTo(targetDir) * currentOrientation;
        }
    }

    if (inheritOrientation)
        setOrientation(mParent->_getDerivedOrientation().UnitInverse() * targetOrientation);
    else
        setOrientation(targetOrientation);
}

void SceneNode::lookAt(const Vector3& targetPoint, TransformSpace relativeTo, const Vector3& localDirectionVector)
{
    Vector3 origin;
    switch (relativeTo) {
    case TS_WORLD:
        origin = _getDerivedPosition();
        break;
    case TS_PARENT:
        origin = mPosition;
        break;
    case TS_LOCAL:
    default:
        origin = Vector3::ZERO;
        break;
    }
    setDirection(targetPoint - origin, relativeTo, localDirectionVector);
}

void SceneNode::setAutoTracking(
    bool enabled, SceneNode* const target, const Vector3& localDirectionVector, const Vector3& offset)
{
    if (enabled) {
        SceneColdState& cold = sceneCold();
        cold.autoTrackTarget = target;
        cold.autoTrackOffset = offset;
        cold.autoTrackLocalDirection = localDirectionVector;
    }
    else if (mCold) {
        sceneCold().autoTrackTarget = nullptr;
    }
    if (mCreator)
        mCreator->_notifyAutotrackingSceneNode(this, enabled);
}

void SceneNode::_autoTrack()
{
    const SceneColdState* tracking = sceneColdIfMade();
    if (!tracking || !tracking->autoTrackTarget)
        return;
    const SceneColdState& cold = *tracking;
    setDirection(cold.autoTrackTarget->_getDerivedPosition() + cold.autoTrackOffset - _getDerivedPosition(), TS_WORLD,
        cold.autoTrackLocalDirection);
    _update(true, true);
}

// ---------------------------------------------------------------------------------------------------------
// Walks

void SceneNode::_findVisibleObjects(Camera* cam, RenderQueue* queue, VisibleObjectsBoundsInfo* visibleBounds,
    bool includeChildren, bool displayNodes, bool onlyShadowCasters)
{
    if (!cam->isVisible(mWorldAABB))
        return;

    // Each attached object goes to the queue's processVisibleObject(obj, cam, onlyShadowCasters,
    // visibleBounds) once the render queue exists; it cannot be built before then, so no queue reaches here.
    (void)queue;
    (void)visibleBounds;

    if (includeChildren) {
        for (Node* child : getChildren()) {
            static_cast<SceneNode*>(child)->_findVisibleObjects(
                cam, queue, visibleBounds, includeChildren, displayNodes, onlyShadowCasters);
        }
    }

    // With the render queue: the axes renderable when displayNodes is set, and the wire box when this node
    // shows its box (or the creator shows every box) and does not hide it.
}

void SceneNode::_findVisibleObjects(Camera* cam, RenderableCollactor* collector, bool onlyShadowCasters)
{
    if (!cam->isVisible(mWorldAABB))
        return;

    FrameUpdateFlag& frameFlag = FrameUpdateFlag::getSingleton();
    if (mLastUpdateFrame == frameFlag.getFrameCounter())
        frameFlag.setSomethingMoved(true);

    forEachObject([collector, onlyShadowCasters](MovableObject* obj) {
        if (obj->isVisible() && (!onlyShadowCasters || obj->getCastShadows()))
            obj->_updateRenderQueue(collector);
    });
    for (Node* child : getChildren())
        static_cast<SceneNode*>(child)->_findVisibleObjects(cam, collector, onlyShadowCasters);
}

void SceneNode::_findVisibleByRayProbe(
    const Ray& ray, uint32 mask, SceneNodeList& nodes, RenderableCollactor* collector)
{
    if (!ray.intersects(mWorldAABB).first)
        return;

    if (mask & getProbeMask()) {
        if (mFlags & HAS_OBJECTS)
            nodes.push_back(this);
        collector->beginCollectNode(this);
        forEachObject([collector](MovableObject* obj) {
            if (obj->isVisible())
                obj->_updateRenderQueue(collector);
        });
    }
    for (Node* child : getChildren())
        static_cast<SceneNode*>(child)->_findVisibleByRayProbe(ray, mask, nodes, collector);
}

void SceneNode::_addBoundingBoxToQueue(RenderQueue*)
{
    // Makes the wire box on first use, sets it to the world box and adds it to the queue with the queue's
    // defaults, once wire boxes and the render queue exist.
}

// ---------------------------------------------------------------------------------------------------------

void SceneNode::findLights(LightList& destList, Real radius, uint32 lightMask) const
{
    if (mCreator)
        mCreator->_populateLightList(this, radius, destList, lightMask);
    else
        destList.clear();
}

void SceneNode::setProbeMask(uint32 mask)
{
    // The default mask needs no out-of-line block.
    if (mask != getProbeMask())
        sceneCold().probeMask = mask;
    for (Node* child : getChildren())
        static_cast<SceneNode*>(child)->setProbeMask(mask);
}

bool SceneNode::isChildNode(const SceneNode* node, bool recursive) const
{
    for (const Node* child : getChildren()) {
        if (child == node)
            return true;
        if (recursive && static_cast<const SceneNode*>(child)->isChildNode(node, true))
            return true;
    }
    return false;
}

Node::DebugRenderable* SceneNode::getDebugRenderable()
{
    const Vector3 half = mWorldAABB.getHalfSize();
    const Real smallest = std::min(half.x, std::min(half.y, half.z));
    return Node::getDebugRenderable(std::max(Real(1), smallest));
}

} // namespace Vesk

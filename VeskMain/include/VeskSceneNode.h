#ifndef VESK_SCENE_NODE_H
#define VESK_SCENE_NODE_H

#include "VeskAxisAlignedBox.h"
#include "VeskNode.h"

namespace Vesk {

/// A node of a scene manager's graph. It carries movable objects, keeps the world box of everything below
/// it, can turn to face a direction or track another node, and walks its subtree for rendering.
///
/// Scene nodes are made and destroyed by their scene manager (SceneManager::createSceneNode, or
/// createChildSceneNode here). Their children are scene nodes too.
class VESK_EXPORT SceneNode : public Node {
public:
    typedef std::vector<MovableObject*> ObjectMap;
    typedef VectorIterator<ObjectMap> ObjectIterator;
    typedef ConstVectorIterator<ObjectMap> ConstObjectIterator;
    typedef std::vector<SceneNode*> SceneNodeList;

    /// Nodes are made by the scene manager; `creator` may be null for a free-standing node.
    explicit SceneNode(SceneManager* creator);
    SceneNode(SceneManager* creator, const String& name);
    /// Detaches every object (they are not destroyed).
    ~SceneNode() override;

protected:
    // Node slots.
    /// Also joins or leaves the scene graph with the new parent.
    void setParent(Node* parent) override;
    /// Also tells every attached object it moved.
    void updateFromParentImpl() const override;
    /// Asks the creator for a scene node.
    Node* createChildImpl(const String& name) override;
    Node* createChildImpl() override;

public:
    /// About the fixed yaw axis when one is set, else +Y.
    void yaw(const Radian& angle, TransformSpace relativeTo = TS_LOCAL) override;
    /// Then brings the world box up to date.
    void _update(bool updateChildren, bool parentHasChanged) override;

    // SceneNode slots, in order.

    /// Whether this node hangs (through its ancestors) from the scene manager's root node; passed on to
    /// every child when it changes.
    virtual void setInSceneGraph(bool inGraph);
    /// Attaches an object: it must not be attached anywhere (InvalidParametersException), and no object of
    /// the same name may be attached here (RuntimeAssertionException). A refused object stays unattached.
    virtual void attachObject(MovableObject* obj);
    /// ItemIdentityException when no object of that name is attached.
    virtual MovableObject* detachObject(const String& name);
    /// Removes the object when it is attached here and tells it; an object attached elsewhere is left
    /// alone.
    virtual void detachObject(MovableObject* obj);
    /// InvalidParametersException when out of range. The last object takes the freed place.
    virtual MovableObject* detachObject(unsigned short index);
    virtual void detachAllObjects();
    /// Recomputes the world box from the attached objects' world boxes and the children's world boxes.
    virtual void _updateBounds();
    /// A child made by the creator under the given name; its probe mask stays 0.
    virtual SceneNode* createChildSceneNode(
        const String& name, const Vector3& translate = Vector3::ZERO, const Quaternion& rotate = Quaternion::IDENTITY);
    /// An unnamed child, which takes this node's probe mask.
    virtual SceneNode* createChildSceneNode(
        const Vector3& translate = Vector3::ZERO, const Quaternion& rotate = Quaternion::IDENTITY);

    /// @name Attached objects
    /// @{
    unsigned short numAttachedObjects() const
    {
        if (mFlags & SEVERAL_OBJECTS)
            return static_cast<unsigned short>(sceneColdIfMade()->objects.size());
        return mFirstObject ? 1 : 0;
    }
    /// InvalidParametersException when out of range.
    MovableObject* getAttachedObject(unsigned short index) const;
    /// ItemIdentityException when no object of that name is attached.
    MovableObject* getAttachedObject(const String& name) const;
    /// A node without objects gives a shared empty list: ask again after attaching.
    const ObjectMap& getAttachedObjects() const;
    ObjectIterator getAttachedObjectIterator();
    ConstObjectIterator getAttachedObjectIterator() const { return ConstObjectIterator(getAttachedObjects()); }
    /// @}

    /// @name Destroying children
    /// Each destroys the child's whole subtree through the creator.
    /// @{
    void removeAndDestroyChild(const String& name);
    void removeAndDestroyChild(unsigned short index);
    /// InvalidParametersException when `child` is not a child of this node.
    void removeAndDestroyChild(SceneNode* child);
    void removeAndDestroyAllChildren();
    /// @}

    /// The box around everything at and below this node, as of the last `_update`.
    const AxisAlignedBox& _getWorldAABB() const { return mWorldAABB; }

    /// @name Visibility
    /// @{
    /// Sets the visible flag of each attached object (and with `cascade` of the subtree's).
    void setVisible(bool visible, bool cascade = true);
    void flipVisibility(bool cascade = true);
    void setDebugDisplayEnabled(bool enabled, bool cascade = true);
    void showBoundingBox(bool bShow);
    /// Keeps this node's box hidden even when the scene manager shows every box.
    void hideBoundingBox(bool bHide);
    bool getShowBoundingBox() const { return (mFlags & SHOW_BOUNDING_BOX) != 0; }
    /// @}

    /// @name Scene graph membership
    /// @{
    bool isInSceneGraph() const { return (mFlags & IN_SCENE_GRAPH) != 0; }
    /// Marks this node as the root of the scene graph.
    void _notifyRootNode() { mFlags |= IN_SCENE_GRAPH; }
    /// @}

    /// @name Direction
    /// @{
    /// Turns only about `yawAxis` when yawing (a camera-like node); `fixed` false frees it again.
    void setFixedYawAxis(bool useFixed, const Vector3& fixedAxis = Vector3::UNIT_Y);
    /// Turns the node so that its local `localDirectionVector` points along `vec` (expressed in
    /// `relativeTo`). A zero vector changes nothing; with a fixed yaw axis, a direction along that axis keeps
    /// the current orientation (it leaves the roll undefined).
    void setDirection(const Vector3& vec, TransformSpace relativeTo = TS_LOCAL,
        const Vector3& localDirectionVector = Vector3::NEGATIVE_UNIT_Z);
    void setDirection(Real x, Real y, Real z, TransformSpace relativeTo = TS_LOCAL,
        const Vector3& localDirectionVector = Vector3::NEGATIVE_UNIT_Z)
    {
        setDirection(Vector3(x, y, z), relativeTo, localDirectionVector);
    }
    /// Turns to face `targetPoint` (expressed in `relativeTo`).
    void lookAt(const Vector3& targetPoint, TransformSpace relativeTo,
        const Vector3& localDirectionVector = Vector3::NEGATIVE_UNIT_Z);
    /// Keeps facing `target`'s derived position plus `offset` each time _autoTrack runs; false stops.
    void setAutoTracking(bool enabled, SceneNode* const target = nullptr,
        const Vector3& localDirectionVector = Vector3::NEGATIVE_UNIT_Z, const Vector3& offset = Vector3::ZERO);
    SceneNode* getAutoTrackTarget() const
    {
        const SceneColdState* cold = sceneColdIfMade();
        return cold ? cold->autoTrackTarget : nullptr;
    }
    const Vector3& getAutoTrackOffset() const
    {
        const SceneColdState* cold = sceneColdIfMade();
        return cold ? cold->autoTrackOffset : Vector3::ZERO;
    }
    const Vector3& getAutoTrackLocalDirection() const
    {
        const SceneColdState* cold = sceneColdIfMade();
        return cold ? cold->autoTrackLocalDirection : Vector3::NEGATIVE_UNIT_Z;
    }
    /// Faces the tracked node and brings the subtree up to date. The scene render does not call it;
    /// whoever drives the frame does, after moving the targets.
    void _autoTrack();
    /// @}

    /// @name Walks used by rendering
    /// @{
    /// The classic walk into a render queue: stops at a box the camera does not see, hands each attached
    /// object to the queue, then the children, the node's axes and its bounding box when asked.
    void _findVisibleObjects(Camera* cam, RenderQueue* queue, VisibleObjectsBoundsInfo* visibleBounds,
        bool includeChildren = true, bool displayNodes = false, bool onlyShadowCasters = false);
    /// The collector walk: stops at a box the camera does not see, raises FrameUpdateFlag's something-moved
    /// flag at a node updated this frame, and hands every visible object (every visible shadow caster with
    /// `onlyShadowCasters`) to `collector`; always recurses into every child.
    void _findVisibleObjects(Camera* cam, RenderableCollactor* collector, bool onlyShadowCasters);
    /// The ray-probe walk: stops at a box the ray misses; a node whose probe mask matches `mask` is listed
    /// (when it has objects) and its visible objects are collected; always recurses into every child.
    void _findVisibleByRayProbe(const Ray& ray, uint32 mask, SceneNodeList& nodes, RenderableCollactor* collector);
    /// Puts this node's wire box into the queue.
    void _addBoundingBoxToQueue(RenderQueue* queue);
    /// @}

    /// Asks the creator for the lights within `radius` of this node that match `lightMask` (an empty
    /// list without a creator).
    void findLights(LightList& destList, Real radius, uint32 lightMask = 0xFFFFFFFF) const;

    /// The node's probe mask, set on every descendant as well.
    void setProbeMask(uint32 mask);
    uint32 getProbeMask() const
    {
        const SceneColdState* cold = sceneColdIfMade();
        return cold ? cold->probeMask : 0;
    }

    /// Whether `node` is a child (with `recursive`, a descendant) of this node.
    bool isChildNode(const SceneNode* node, bool recursive = true) const;

    SceneNode* getParentSceneNode() const { return static_cast<SceneNode*>(getParent()); }
    SceneManager* getCreator() const { return mCreator; }

    /// The node's axes, scaled by max(1, the smallest half-size of the world box).
    Node::DebugRenderable* getDebugRenderable();

    /// The scene manager's bookkeeping: where this node sits in its node array.
    size_t _getManagerIndex() const
    {
        return mManagerIndex == kNoManagerIndex ? static_cast<size_t>(-1) : mManagerIndex;
    }
    void _setManagerIndex(size_t index)
    {
        mManagerIndex = index >= kNoManagerIndex ? kNoManagerIndex : static_cast<uint32>(index);
    }

protected:
    /// A scene node's own bits in Node's flags: what the walk reads from a node's first line, and the
    /// node's switches.
    enum SceneNodeFlags : uint32 {
        /// The node is a SceneNode itself, not of a derived class (known once it has a parent): its parent's
        /// walk updates it without a virtual call.
        PLAIN_TYPE = FIRST_DERIVED_TYPE_FLAG,
        /// At least one object is attached.
        HAS_OBJECTS = FIRST_DERIVED_TYPE_FLAG << 1,
        /// The world box is null: a node without objects and children keeps it so without touching it, and
        /// its parent has nothing to merge.
        WORLD_BOUNDS_NULL = FIRST_DERIVED_TYPE_FLAG << 2,
        /// More than one object is attached: the walk then reads the list (out of line); with one, the first
        /// object is all there is.
        SEVERAL_OBJECTS = FIRST_DERIVED_TYPE_FLAG << 3,
        YAW_FIXED = FIRST_DERIVED_TYPE_FLAG << 4,
        IN_SCENE_GRAPH = FIRST_DERIVED_TYPE_FLAG << 5,
        SHOW_BOUNDING_BOX = FIRST_DERIVED_TYPE_FLAG << 6,
        HIDE_BOUNDING_BOX = FIRST_DERIVED_TYPE_FLAG << 7
    };

    /// How the update walk visits the children of a scene node, and what it prefetches.
    struct UpdateWalk;
    /// Destroys the subtree below `child`, removes `child` and has the creator destroy it.
    void destroySubtree(SceneNode* child);

    /// `_update(true, true)` of a PLAIN_TYPE node, given its parent's full transform.
    VESK_NO_EXPORT void updateMovedSubtree(const Affine3& parentTransform);
    /// The children's `_update(true, true)`, calling PLAIN_TYPE children directly. False without children.
    /// `childBoundsNull` tells whether every child's world box is null afterwards.
    VESK_NO_EXPORT bool updateEveryChild(bool& childBoundsNull);
    /// A null world box, written only when it was not null already.
    void setWorldBoundsNull()
    {
        if (!(mFlags & WORLD_BOUNDS_NULL)) {
            mWorldAABB.setNull();
            mFlags |= WORLD_BOUNDS_NULL;
        }
    }
    /// Keeps HAS_OBJECTS, SEVERAL_OBJECTS and the first object in step with the list, once it is made.
    void objectsChanged();
    /// The list of every attached object, made from the first object when there was only that one.
    ObjectMap& objectList() const;
    /// Takes the object at `index` out of the list (it is not told).
    MovableObject* removeObjectAt(size_t index);
    /// Calls `f` with each attached object: the first one from the node itself, the list only when there
    /// are more.
    template <typename F> void forEachObject(F&& f) const
    {
        if (VESK_UNLIKELY(mFlags & SEVERAL_OBJECTS)) {
            for (MovableObject* obj : sceneColdIfMade()->objects)
                f(obj);
        }
        else if (mFirstObject) {
            f(mFirstObject);
        }
    }

    /// What the walk does not read, in the node's out-of-line block (made on first need, as Node's is): the
    /// object list, the probe mask, the direction state of nodes that track or turn about a fixed axis, and
    /// the wire box. The walk reads it only for a node with several objects.
    struct SceneColdState : ColdState {
        /// Every attached object in attachment order, the first being the node's mFirstObject; or empty
        /// while a node has its one object alone and nobody asked for the list. (A block made for every
        /// node with an object lay between the parents' blocks and children arrays, and made updating
        /// 100,000 nodes with objects 40 % slower.)
        mutable ObjectMap objects;
        uint32 probeMask = 0;
        SceneNode* autoTrackTarget = nullptr;
        Vector3 autoTrackOffset = Vector3::ZERO;
        Vector3 autoTrackLocalDirection = Vector3::NEGATIVE_UNIT_Z;
        Vector3 yawFixedAxis = Vector3::UNIT_Y;
        /// Made on first use once wire boxes exist; null until then.
        WireBoundingBox* wireBoundingBox = nullptr;
    };
    ColdState* newColdState() const override;
    SceneColdState& sceneCold() const { return static_cast<SceneColdState&>(cold()); }
    const SceneColdState* sceneColdIfMade() const { return static_cast<const SceneColdState*>(mCold.get()); }

    static constexpr uint32 kNoManagerIndex = 0xFFFFFFFFu;

    // The walk streams whole nodes, so a scene node keeps to three cache lines: the world box, the first
    // object (all most nodes carry), the creator and the manager's index; everything else is out of line.
    AxisAlignedBox mWorldAABB;
    uint32 mManagerIndex;
    /// The first attached object, or null. The walk reads no list for a node with one object.
    MovableObject* mFirstObject;
    SceneManager* mCreator;
};

} // namespace Vesk

#endif

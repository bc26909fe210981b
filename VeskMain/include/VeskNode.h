#ifndef VESK_NODE_H
#define VESK_NODE_H

#include "VeskIteratorWrapper.h"
#include "VeskMatrix4.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskRenderable.h"

#include <memory>

namespace Vesk {

/// A node of a transform hierarchy: a position, orientation and scale relative to its parent, with the
/// world ("derived") values and the full world transform computed lazily.
///
/// Updates are lazy and touch only the branches that changed. Moving a node marks it and tells its parent,
/// which remembers the child and tells its own parent, up to the root; `_update` on the root then visits
/// exactly the marked branches. A clean subtree is never walked.
///
/// Nodes are not owned by their parents: scene nodes belong to their scene manager, bones to their skeleton.
///
/// A node keeps what the update walk reads and writes in its first 160 bytes; the derived values, the name,
/// the listener and the saved state live out of line, made when first needed.
class VESK_EXPORT Node : public SceneObjAllocatedObject {
public:
    /// The frame a transform is expressed in.
    enum TransformSpace : int {
        /// Relative to the node's own orientation.
        TS_LOCAL = 0,
        /// Relative to the parent (the node's position and orientation are in this space).
        TS_PARENT = 1,
        /// Relative to the world.
        TS_WORLD = 2
    };

    typedef std::vector<Node*> ChildNodeMap;
    typedef VectorIterator<ChildNodeMap> ChildNodeIterator;
    typedef ConstVectorIterator<ChildNodeMap> ConstChildNodeIterator;

    /// Told about the node's updates and life. All operations do nothing by default. The listener is not
    /// owned by the node.
    class VESK_EXPORT Listener {
    public:
        Listener() = default;
        virtual ~Listener();
        /// The node's world transform was recomputed.
        virtual void nodeUpdated(const Node* node);
        /// The node is being destroyed; nothing more is called after this.
        virtual void nodeDestroyed(const Node* node);
        /// The node got a parent.
        virtual void nodeAttached(const Node* node);
        /// The node lost its parent.
        virtual void nodeDetached(const Node* node);
    };

    /// Draws a node's axes ("Vesk/Debug/AxesMesh" with "Vesk/Debug/AxesMat") at its world transform, for
    /// debugging.
    class VESK_EXPORT DebugRenderable : public Renderable {
    public:
        explicit DebugRenderable(Node* parent);
        ~DebugRenderable() override;

        const MaterialPtr& getMaterial() const override;
        void getRenderOperation(RenderOperation& op) override;
        /// The node's full transform, scaled uniformly by the debug scaling when it differs from 1.
        void getWorldTransforms(Matrix4* xform) const override;
        Real getSquaredViewDepth(const Camera* cam) const override;
        const LightList& getLights() const override;

        void setScaling(Real s) { mScaling = s; }
        Real getScaling() const { return mScaling; }

    protected:
        Node* mParent;
        MaterialPtr mMaterial;
        Real mScaling;
    };

    Node();
    explicit Node(const String& name);

protected:
    // The virtual operations, in slot order.

    /// Stores the new parent and marks the node for update; tells the listener when the parent changed.
    virtual void setParent(Node* parent);
    /// Recomputes the derived orientation, scale and position from the parent's derived values, and the
    /// full transform.
    virtual void updateFromParentImpl() const;
    /// Makes a node of the right type to become a child (it is not attached yet).
    virtual Node* createChildImpl(const String& name) = 0;
    virtual Node* createChildImpl() = 0;

public:
    /// Tells the listener, orphans the children, leaves the parent and the queued updates.
    virtual ~Node();

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// Rotations about the local Z, X and Y axes.
    virtual void roll(const Radian& angle, TransformSpace relativeTo = TS_LOCAL);
    virtual void pitch(const Radian& angle, TransformSpace relativeTo = TS_LOCAL);
    virtual void yaw(const Radian& angle, TransformSpace relativeTo = TS_LOCAL);

    /// Makes a node through createChildImpl, places it and adds it as a child. The name must not be empty.
    virtual Node* createChild(
        const String& name, const Vector3& translate = Vector3::ZERO, const Quaternion& rotate = Quaternion::IDENTITY);
    virtual Node* createChild(
        const Vector3& translate = Vector3::ZERO, const Quaternion& rotate = Quaternion::IDENTITY);

    /// Removes a child (it is not destroyed). The last child takes the freed place, so the order of the
    /// others is not kept.
    virtual Node* removeChild(const String& name);
    /// Returns null for null, and `child` itself, unchanged, when it is not a child of this node.
    virtual Node* removeChild(Node* child);
    virtual Node* removeChild(unsigned short index);
    /// Orphans every child.
    virtual void removeAllChildren();

    /// Brings the world transform up to date: this node when it moved or `parentHasChanged` is set, and with
    /// `updateChildren` every child that needs it (all of them when this node changed).
    virtual void _update(bool updateChildren, bool parentHasChanged);

    /// Marks the node (and so everything below it) for update at the next `_update`, and tells the
    /// parent. `forceParentUpdate` tells the parent even when it was told already.
    virtual void needUpdate(bool forceParentUpdate = false);

    const String& getName() const;
    Node* getParent() const { return mParent; }

    /// @name Local transform
    /// Every change marks the node for update.
    /// @{
    const Quaternion& getOrientation() const { return mOrientation; }
    /// Stored normalised.
    void setOrientation(const Quaternion& q);
    void setOrientation(Real w, Real x, Real y, Real z) { setOrientation(Quaternion(w, x, y, z)); }
    void resetOrientation();

    void setPosition(const Vector3& pos);
    void setPosition(Real x, Real y, Real z) { setPosition(Vector3(x, y, z)); }
    const Vector3& getPosition() const { return mPosition; }

    void setScale(const Vector3& scale);
    void setScale(Real x, Real y, Real z) { setScale(Vector3(x, y, z)); }
    const Vector3& getScale() const { return mScale; }
    /// Multiplies the scale component by component.
    void scale(const Vector3& scale);
    void scale(Real x, Real y, Real z) { scale(Vector3(x, y, z)); }

    /// Whether the parent's orientation (scale) is combined with this node's. The parent's scale still
    /// applies to the position whatever inherit-scale says.
    void setInheritOrientation(bool inherit);
    bool getInheritOrientation() const { return (mFlags & INHERIT_ORIENTATION) != 0; }
    void setInheritScale(bool inherit);
    bool getInheritScale() const { return (mFlags & INHERIT_SCALE) != 0; }

    /// Moves the node by `d` expressed in `relativeTo`; any other space value only marks the node.
    void translate(const Vector3& d, TransformSpace relativeTo = TS_PARENT);
    void translate(Real x, Real y, Real z, TransformSpace relativeTo = TS_PARENT)
    {
        translate(Vector3(x, y, z), relativeTo);
    }
    /// Moves by `axes` × `move`.
    void translate(const Matrix3& axes, const Vector3& move, TransformSpace relativeTo = TS_PARENT);
    void translate(const Matrix3& axes, Real x, Real y, Real z, TransformSpace relativeTo = TS_PARENT)
    {
        translate(axes, Vector3(x, y, z), relativeTo);
    }

    /// `axis` must be unit length.
    void rotate(const Vector3& axis, const Radian& angle, TransformSpace relativeTo = TS_LOCAL);
    /// The result is normalised.
    void rotate(const Quaternion& q, TransformSpace relativeTo = TS_LOCAL);

    /// The columns are the local X, Y and Z axes in the parent's frame.
    Matrix3 getLocalAxes() const;
    /// @}

    /// @name Hierarchy
    /// @{
    /// Appends `child`. It must have no parent and must not be this node or one of its ancestors
    /// (InvalidParametersException).
    void addChild(Node* child);
    unsigned short numChildren() const { return static_cast<unsigned short>(getChildren().size()); }
    /// Null when out of range.
    Node* getChild(unsigned short index) const;
    /// ItemIdentityException when there is no child of that name.
    Node* getChild(const String& name) const;
    /// A node without children gives a shared empty list: ask again after adding children. (Known from the
    /// flags: a leaf's out-of-line block, when it has one, is not read.)
    const ChildNodeMap& getChildren() const { return (mFlags & HAS_CHILDREN) ? mCold->children : noChildren(); }
    ChildNodeIterator getChildIterator();
    ConstChildNodeIterator getChildIterator() const { return ConstChildNodeIterator(getChildren()); }
    /// @}

    /// @name World transform
    /// The derived values and the full transform are brought up to date on demand.
    /// @{
    const Quaternion& _getDerivedOrientation() const;
    const Vector3& _getDerivedPosition() const;
    const Vector3& _getDerivedScale() const;
    /// Sets the local position that puts the node at world position `pos`.
    void _setDerivedPosition(const Vector3& pos);
    /// Sets the local orientation that gives the node world orientation `q`.
    void _setDerivedOrientation(const Quaternion& q);

    /// The full world transform. With both inherit flags on it is the parent's full transform times the
    /// local transform; with either off it is built from the derived position, orientation and scale, so
    /// it always agrees with what the derived values say.
    const Affine3& _getFullTransform() const
    {
        if (mFlags & CACHED_TRANSFORM_OUT_OF_DATE)
            updateCachedTransform();
        return mCachedTransform;
    }

    Vector3 convertWorldToLocalPosition(const Vector3& worldPos) const;
    /// The full transform applied to `localPos`.
    Vector3 convertLocalToWorldPosition(const Vector3& localPos) const;
    /// With `useScale`, also divided by the derived scale.
    Vector3 convertWorldToLocalDirection(const Vector3& worldDir, bool useScale) const;
    /// With `useScale`, the full transform's 3 × 3 block; else the derived orientation only.
    Vector3 convertLocalToWorldDirection(const Vector3& localDir, bool useScale) const;
    Quaternion convertWorldToLocalOrientation(const Quaternion& worldOrientation) const;
    Quaternion convertLocalToWorldOrientation(const Quaternion& localOrientation) const;

    /// The squared distance from this node's derived position to the camera's.
    Real getSquaredViewDepth(const Camera* cam) const;
    /// @}

    /// @name Saved state
    /// @{
    /// Remembers the local position, orientation and scale.
    void setInitialState();
    /// Returns to the remembered state (identity, zero and one until setInitialState).
    void resetToInitialState();
    const Vector3& getInitialPosition() const;
    const Quaternion& getInitialOrientation() const;
    const Vector3& getInitialScale() const;
    /// @}

    /// @name Update protocol
    /// @{
    /// Called by a child that needs updating: remembered, and passed up unless this node will update all
    /// its children anyway.
    void requestUpdate(Node* child, bool forceParentUpdate = false);
    /// Forgets the child's request; the parent forgets this node's when no request remains.
    void cancelUpdate(Node* child);

    /// Queues `n` for a needUpdate(true) at the next processQueuedUpdates, for changes made where
    /// calling needUpdate directly is not allowed (inside an update).
    static void queueNeedUpdate(Node* n);
    /// Runs and empties the queue, in queue order.
    static void processQueuedUpdates();

    /// The frame counter of FrameUpdateFlag at the last `_update` that recomputed this node or updated one
    /// of its children (0 before).
    uint32 getLastUpdateFrame() const { return mLastUpdateFrame; }
    /// @}

    void setListener(Listener* listener);
    Listener* getListener() const { return (mFlags & HAS_LISTENER) ? mCold->listener : nullptr; }

    /// The axes renderable, made on first use, scaled by `scaling`.
    DebugRenderable* getDebugRenderable(Real scaling);

    /// Host data, made on first use.
    UserObjectBindings& getUserObjectBindings();
    const UserObjectBindings& getUserObjectBindings() const;
    void setUserAny(const Any& anything) { getUserObjectBindings().setUserAny(anything); }
    const Any& getUserAny() const { return getUserObjectBindings().getUserAny(); }

protected:
    enum Flags : uint32 {
        NEED_PARENT_UPDATE = 1 << 0,
        NEED_CHILD_UPDATE = 1 << 1,
        PARENT_NOTIFIED = 1 << 2,
        QUEUED_FOR_UPDATE = 1 << 3,
        INHERIT_ORIENTATION = 1 << 4,
        INHERIT_SCALE = 1 << 5,
        CACHED_TRANSFORM_OUT_OF_DATE = 1 << 6,
        /// This node is in its parent's list of children to update (the list then needs no search to stay
        /// free of duplicates).
        LISTED_IN_PARENT = 1 << 7,
        /// The derived orientation, position and scale are still to be made from the parent's. A node that
        /// inherits both orientation and scale is updated by its full transform alone; its derived values
        /// follow on first request.
        DERIVED_OUT_OF_DATE = 1 << 8,
        /// A listener is set (kept out of line: the walk need not look there otherwise).
        HAS_LISTENER = 1 << 9,
        /// The list of children to update (kept out of line) is not empty.
        HAS_CHILDREN_TO_UPDATE = 1 << 10,
        /// The node has children (known without reading the list).
        HAS_CHILDREN = 1 << 11,
        /// The children lie in memory one after the other past this node, as a hierarchy built parent first
        /// does in the block pool (kept as the list changes): the walk can leave them to the hardware's stream.
        CHILDREN_ASCENDING = 1 << 12,
        /// The bits from here up belong to derived node types, which keep there what their walk needs to
        /// know from a node's first line.
        FIRST_DERIVED_TYPE_FLAG = 1 << 16
    };

    /// What a node's own update does not read, out of line and made on first need: most nodes are leaves
    /// and have no name, no listener and no saved state, only the ancestors of moved nodes list children,
    /// and the derived values are made only when asked for (or eagerly by a node that refuses its parent's
    /// orientation or scale). What a parent's update reads comes first, in one cache line.
    struct ColdState {
        /// Derived node types keep their own out-of-line state in a larger block (see newColdState).
        virtual ~ColdState() = default;

        ChildNodeMap children;
        /// The children that asked for an update; in request order, each at most once (LISTED_IN_PARENT).
        ChildNodeMap childrenToUpdate;
        Listener* listener = nullptr;
        mutable Quaternion derivedOrientation = Quaternion::IDENTITY;
        mutable Vector3 derivedPosition = Vector3::ZERO;
        mutable Vector3 derivedScale = Vector3::UNIT_SCALE;
        Vector3 initialPosition = Vector3::ZERO;
        Quaternion initialOrientation = Quaternion::IDENTITY;
        Vector3 initialScale = Vector3::UNIT_SCALE;
        String name;
        std::unique_ptr<DebugRenderable> debug;
        std::unique_ptr<UserObjectBindings> userObjectBindings;
    };
    /// The out-of-line state, made when first needed.
    ColdState& cold() const
    {
        if (VESK_UNLIKELY(!mCold))
            makeCold();
        return *mCold;
    }
    void makeCold() const;
    /// What getChildren gives for a node without children.
    static const ChildNodeMap& noChildren();
    /// The out-of-line block a node of this type uses: a derived type that keeps state of its own out of
    /// line returns a block derived from ColdState, so that one pointer serves both. The node's name is
    /// kept there, so a derived type whose block is larger sets the name in its own constructor body
    /// (a block made while Node's constructor runs would be Node's).
    virtual ColdState* newColdState() const;
    /// Empties the list of children to update, clearing their LISTED_IN_PARENT flags.
    void clearChildrenToUpdate();
    /// Sets CHILDREN_ASCENDING from the list as it is.
    void updateChildrenOrder();
    /// Takes the child at `index` out of the list, cancelling its update request.
    Node* removeChildAt(size_t index);

    /// The body of `_update` (defined in the engine's sources). `Walk` says how the children are visited:
    /// `everyChild(node)` updates every child as moved and says whether there was any, `listedChild(child)`
    /// updates a child that asked for it, and `prefetchListed(child)` asks for the lines of the next one
    /// (the walk is bound by memory latency). DefaultWalk calls each child's `_update`.
    template <typename Walk> VESK_NO_EXPORT void updateWalk(bool updateChildren, bool parentHasChanged);
    struct DefaultWalk;

    /// Recomputes the cached full transform.
    void updateCachedTransform() const;
    /// The cached full transform made as `parentTransform` times the local transform (defined in the
    /// engine's sources).
    VESK_MATH_ALWAYS_INLINE void concatenateTransform(const Affine3& parentTransform) const;
    /// A parent's full transform taken apart once for all its children (defined in the engine's sources).
    struct ParentRows;
    /// The same product from a parent's rows taken apart, to the same bits.
    VESK_MATH_ALWAYS_INLINE void concatenateTransform(const ParentRows& parent) const;
#if VESK_MATH_SSE2
    /// The upper rows of the local transform.
    VESK_MATH_ALWAYS_INLINE void localRowsSse(__m128& local0, __m128& local1, __m128& local2) const;
#endif
    /// The update of a node that inherits orientation and scale: its full transform from its parent's (the
    /// transform, or its rows taken apart), its derived values left to be made on request.
    template <typename Parent> VESK_MATH_ALWAYS_INLINE void updateTransformFromParent(const Parent& parent) const;
    /// The derived values, recomputed first when the node was marked (or made from the parent's when
    /// only the full transform was). Returns whether the node's world values were recomputed.
    bool ensureDerivedUpToDate() const
    {
        if (mFlags & (NEED_PARENT_UPDATE | DERIVED_OUT_OF_DATE))
            return bringDerivedUpToDate();
        return false;
    }
    bool bringDerivedUpToDate() const;
    /// Makes the derived orientation, position and scale from the parent's derived values (or the local
    /// ones for a root) and clears DERIVED_OUT_OF_DATE. The parent's must be up to date.
    void computeDerivedValues() const;
    /// updateFromParentImpl and the listener's nodeUpdated.
    void updateFromParent() const;

    // What a leaf's update reads and writes fills two cache lines: links, flags and the local values in
    // the first, the full transform in the second. The out-of-line pointer (through which a parent reaches
    // its children) follows, then a derived node type's hot state.
    Node* mParent;
    mutable uint32 mFlags;
    uint32 mLastUpdateFrame;
    Vector3 mPosition;
    Vector3 mScale;
    Quaternion mOrientation;
    mutable Affine3 mCachedTransform;
    mutable std::unique_ptr<ColdState> mCold;
};

} // namespace Vesk

#endif

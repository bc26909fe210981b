#ifndef VESK_MOVABLE_OBJECT_H
#define VESK_MOVABLE_OBJECT_H

#include "VeskAnimable.h"
#include "VeskAxisAlignedBox.h"
#include "VeskHashedVector.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskRenderable.h"
#include "VeskShadowCaster.h"
#include "VeskSphere.h"
#include "VeskUserObjectBindings.h"

namespace Vesk {

/// Anything that can be attached to a scene node and rendered: entities, lights, cameras, manual objects,
/// billboards, particle systems. It follows its node, decides per camera whether it is drawn, and hands
/// its renderables to a collector.
///
/// Objects other than cameras are made by a MovableObjectFactory through a scene manager, which owns them.
class VESK_EXPORT MovableObject : public ShadowCaster, public AnimableObject, public SceneObjAllocatedObject {
public:
    /// Told about the object's life, moves and rendering. Not owned by the object.
    class VESK_EXPORT Listener {
    public:
        Listener() = default;
        virtual ~Listener();
        /// The object is being destroyed.
        virtual void objectDestroyed(MovableObject* obj);
        virtual void objectAttached(MovableObject* obj);
        virtual void objectDetached(MovableObject* obj);
        /// The object's node moved.
        virtual void objectMoved(MovableObject* obj);
        /// False keeps the object from being drawn for this camera (true by default).
        virtual bool objectRendering(const MovableObject* obj, const Camera* cam);
        /// A light list of the listener's choice for the object, or null (the default) for the usual one.
        virtual const LightList* objectQueryLights(const MovableObject* obj);
    };

    MovableObject();
    explicit MovableObject(const String& name);
    MovableObject(const MovableObject&) = delete;
    MovableObject& operator=(const MovableObject&) = delete;

    // The virtual operations, in slot order (after the ShadowCaster ones).

    /// Tells the listener and detaches from the parent.
    ~MovableObject() override;

    bool getCastShadows() const override { return (mFlags & CAST_SHADOWS) != 0; }
    /// No edge list by default.
    EdgeData* getEdgeList() override { return nullptr; }
    bool hasEdgeList() override { return false; }
    /// With `derive`, the local box transformed by the parent node's full transform first.
    const AxisAlignedBox& getWorldBoundingBox(bool derive = false) const override;
    /// The world box (not derived).
    const AxisAlignedBox& getLightCapBounds() const override;
    const AxisAlignedBox& getDarkCapBounds(const Light& light, Real dirLightExtrusionDist) const override;
    /// Empty by default.
    ShadowRenderableListIterator getShadowVolumeRenderableIterator(ShadowTechnique shadowTechnique, const Light* light,
        HardwareIndexBufferSharedPtr* indexBuffer, size_t* indexBufferUsedSize, bool extrudeVertices,
        Real extrusionDist, unsigned long flags = 0) override;
    /// From the parent node's derived position; 0 when unattached.
    Real getPointExtrusionDistance(const Light* l) const override;

    virtual void _notifyCreator(MovableObjectFactory* fact) { mCreator = fact; }
    virtual void _notifyManager(SceneManager* man) { mManager = man; }
    /// For objects that keep hardware resources of their own (nothing by default).
    virtual void _releaseManualHardwareResources();
    virtual void _restoreManualHardwareResources();

    /// The factory type name ("Entity", "Light", ...).
    virtual const String& getMovableType() const = 0;
    /// Called by the node (or bone) the object is attached to; null when detached. Forces a light list
    /// refresh and tells the listener when the parent changed.
    virtual void _notifyAttached(Node* parent, bool isTagPoint = false);
    /// Whether the object hangs from the scene graph.
    virtual bool isInScene() const;
    /// Called when the parent node moved.
    virtual void _notifyMoved();
    /// Decides for `cam` whether the object is beyond its rendering distance or too small, sends the
    /// level-of-detail event and asks the listener.
    virtual void _notifyCurrentCamera(Camera* cam);
    /// The local bounds.
    virtual const AxisAlignedBox& getBoundingBox() const = 0;
    virtual Real getBoundingRadius() const = 0;
    /// With `derive`: the bounding radius times the largest absolute derived scale, at the parent's derived
    /// position (radius × 1 at the origin when unattached).
    virtual const Sphere& getWorldBoundingSphere(bool derive = false) const;
    /// Hands the object's renderables to `collector`.
    virtual void _updateRenderQueue(RenderableCollactor* collector) = 0;
    /// The visible flag, not beyond the rendering distance, not vetoed by the listener, and matching the
    /// current scene manager's visibility mask.
    virtual bool isVisible() const;
    virtual void setRenderQueueGroup(uint8 queueID);
    virtual void setRenderQueueGroupAndPriority(uint8 queueID, uint16 priority);
    /// The parent node's full transform, or identity.
    virtual const Affine3& _getParentNodeFullTransform() const;
    /// The factory's type flag (0xFFFFFFFF without a factory), for query masks.
    virtual uint32 getTypeFlags() const;
    /// Hands every renderable of the object to `visitor`.
    virtual void visitRenderables(Renderable::Visitor* visitor, bool debugRenderables = false) = 0;

    /// @name Names and ownership
    /// @{
    const String& getName() const { return mName; }
    MovableObjectFactory* _getCreator() const { return mCreator; }
    SceneManager* _getManager() const { return mManager; }
    Node* getParentNode() const { return mParentNode; }
    /// The scene node the object hangs from, following bones up to the owning entity's node.
    SceneNode* getParentSceneNode() const;
    bool isAttached() const { return mParentNode != nullptr; }
    bool isParentTagPoint() const { return (mFlags & PARENT_IS_TAG_POINT) != 0; }
    /// Detaches from the node or bone the object hangs from.
    void detachFromParent();
    /// @}

    /// @name Visibility
    /// @{
    void setVisible(bool visible);
    bool getVisible() const { return (mFlags & VISIBLE) != 0; }
    /// Beyond this distance from the camera (plus the bounding radius) the object is not drawn; 0 = no limit.
    void setRenderingDistance(Real dist)
    {
        mUpperDistance = dist;
        mSquaredUpperDistance = dist * dist;
    }
    Real getRenderingDistance() const { return mUpperDistance; }
    /// Objects smaller than this on screen (in pixels) are not drawn, for cameras that use the test.
    void setRenderingMinPixelSize(Real pixelSize) { mMinPixelSize = pixelSize; }
    Real getRenderingMinPixelSize() const { return mMinPixelSize; }
    /// Set by the last _notifyCurrentCamera.
    bool isBeyondFarDistance() const { return (mFlags & BEYOND_FAR_DISTANCE) != 0; }
    /// @}

    /// @name Shadows
    /// @{
    void setCastShadows(bool enabled);
    void setReceivesShadows(bool enabled) { mReceiveShadows = enabled; }
    bool getReceivesShadows() const { return mReceiveShadows; }
    /// @}

    /// @name Render queue placement
    /// @{
    uint8 getRenderQueueGroup() const { return mRenderQueueID; }
    uint16 getRenderQueuePriority() const { return mRenderQueuePriority; }
    bool isRenderQueueGroupSet() const { return (mQueueFlags & RENDER_QUEUE_ID_SET) != 0; }
    bool isRenderQueuePrioritySet() const { return (mQueueFlags & RENDER_QUEUE_PRIORITY_SET) != 0; }
    /// @}

    /// @name Query and visibility flags
    /// @{
    void setQueryFlags(uint32 flags) { mQueryFlags = flags; }
    void addQueryFlags(uint32 flags) { mQueryFlags |= flags; }
    void removeQueryFlags(uint32 flags) { mQueryFlags &= ~flags; }
    uint32 getQueryFlags() const { return mQueryFlags; }
    void setVisibilityFlags(uint32 flags) { mVisibilityFlags = flags; }
    void addVisibilityFlags(uint32 flags) { mVisibilityFlags |= flags; }
    void removeVisibilityFlags(uint32 flags) { mVisibilityFlags &= ~flags; }
    uint32 getVisibilityFlags() const { return mVisibilityFlags; }
    /// The flags new objects start with (0xFFFFFFFF at first).
    static void setDefaultQueryFlags(uint32 flags) { msDefaultQueryFlags = flags; }
    static uint32 getDefaultQueryFlags() { return msDefaultQueryFlags; }
    static void setDefaultVisibilityFlags(uint32 flags) { msDefaultVisibilityFlags = flags; }
    static uint32 getDefaultVisibilityFlags() { return msDefaultVisibilityFlags; }
    /// @}

    /// @name Lights
    /// @{
    /// The lights affecting the object, refreshed when the scene's lights changed since the last query.
    const LightList& queryLights() const;
    /// The list as last queried.
    LightList* _getLightList() { return &mLightList; }
    /// Only lights sharing a bit with `lightMask` affect the object; the light list stamp starts over.
    void setLightMask(uint32 lightMask);
    uint32 getLightMask() const { return mLightMask; }
    /// @}

    void setListener(Listener* listener) { mListener = listener; }
    Listener* getListener() const { return mListener; }
    void setDebugDisplayEnabled(bool enabled);
    bool isDebugDisplayEnabled() const { return (mFlags & DEBUG_DISPLAY) != 0; }

    UserObjectBindings& getUserObjectBindings() { return mUserObjectBindings; }
    const UserObjectBindings& getUserObjectBindings() const { return mUserObjectBindings; }
    void setUserAny(const Any& anything) { mUserObjectBindings.setUserAny(anything); }
    const Any& getUserAny() const { return mUserObjectBindings.getUserAny(); }

protected:
    enum Flags : uint8 {
        PARENT_IS_TAG_POINT = 1 << 0,
        VISIBLE = 1 << 1,
        DEBUG_DISPLAY = 1 << 2,
        BEYOND_FAR_DISTANCE = 1 << 3,
        CAST_SHADOWS = 1 << 4
    };
    enum QueueFlags : uint8 {
        RENDER_QUEUE_ID_SET = 1 << 0,
        RENDER_QUEUE_PRIORITY_SET = 1 << 1,
        /// The listener refused rendering for the current camera.
        RENDERING_DISABLED = 1 << 2
    };

    /// The largest absolute component of the parent node's derived scale (1 when unattached): mirrored
    /// nodes keep their size.
    Real getParentScaleFactor() const;

    // What the node update touches for every object (the two base class pointers, the parent, the world
    // box, the light list stamp and the listener _notifyMoved reads) fills the first 64 bytes; the culling
    // walk's flags follow.
    Node* mParentNode;
    mutable AxisAlignedBox mWorldAABB;
    mutable int32 mLightListUpdated;
    Listener* mListener;
    uint8 mFlags;
    uint8 mQueueFlags;
    uint8 mRenderQueueID;
    bool mReceiveShadows;
    uint16 mRenderQueuePriority;
    uint32 mVisibilityFlags;
    uint32 mQueryFlags;
    uint32 mLightMask;
    Real mUpperDistance;
    Real mSquaredUpperDistance;
    Real mMinPixelSize;
    mutable Sphere mWorldBoundingSphere;
    MovableObjectFactory* mCreator;
    SceneManager* mManager;
    String mName;
    UserObjectBindings mUserObjectBindings;
    mutable AxisAlignedBox mWorldDarkCapBounds;
    mutable LightList mLightList;

    static uint32 msDefaultQueryFlags;
    static uint32 msDefaultVisibilityFlags;
};

} // namespace Vesk

#endif

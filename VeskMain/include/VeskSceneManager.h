#ifndef VESK_SCENE_MANAGER_H
#define VESK_SCENE_MANAGER_H

#include "VeskColourValue.h"
#include "VeskCommon.h"
#include "VeskHashedVector.h"
#include "VeskIteratorWrapper.h"
#include "VeskLodListener.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskNameGenerator.h"
#include "VeskPlaneBoundedVolume.h"
#include "VeskQuaternion.h"
#include "VeskSharedPtr.h"
#include "VeskVisibleObjectsBoundsInfo.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace Vesk {

/// What a scene manager type offers.
struct VESK_EXPORT SceneManagerMetaData {
    /// The name scene managers of this type are created by.
    String typeName;
    bool worldGeometrySupported = false;
};

/// A scene: its scene nodes, cameras, lights and every other movable object made through it, and the
/// scene-wide settings (ambient light, fog, masks, debug display). Objects other than cameras come from
/// the MovableObjectFactory Root knows for their type and are kept in one collection per type, ordered by
/// name.
///
/// Scene managers are made by type through Root (or the SceneManagerEnumerator), and own everything they
/// make: an object lives until it is destroyed through its manager, the scene is cleared, or the manager
/// goes.
class VESK_EXPORT SceneManager : public AllocatedObject {
public:
    /// Query type masks of the engine's own object kinds; user type flags are handed out below them.
    static constexpr uint32 WORLD_GEOMETRY_TYPE_MASK = 0x80000000;
    static constexpr uint32 ENTITY_TYPE_MASK = 0x40000000;
    static constexpr uint32 FX_TYPE_MASK = 0x20000000;
    static constexpr uint32 STATICGEOMETRY_TYPE_MASK = 0x10000000;
    static constexpr uint32 LIGHT_TYPE_MASK = 0x08000000;
    static constexpr uint32 FRUSTUM_TYPE_MASK = 0x04000000;
    static constexpr uint32 USER_TYPE_MASK_LIMIT = FRUSTUM_TYPE_MASK;

    /// What the scene render is drawing.
    enum IlluminationRenderStage : int {
        IRS_NONE = 0,
        /// Shadow casters into shadow textures.
        IRS_RENDER_TO_TEXTURE = 1,
        /// The receiver pass.
        IRS_RENDER_RECEIVER_PASS = 2
    };

    /// Told about the scene manager's work. All operations do nothing by default; not owned.
    class VESK_EXPORT Listener {
    public:
        Listener() = default;
        virtual ~Listener();
        virtual void sceneGraphUpdateStarted(SceneManager* source, Camera* camera);
        virtual void sceneGraphUpdateEnded(SceneManager* source, Camera* camera);
        virtual void visibleSearchStarted(SceneManager* source, IlluminationRenderStage irs, Viewport* v);
        virtual void visibleSearchEnded(SceneManager* source, IlluminationRenderStage irs, Viewport* v);
        virtual void shadowTexturesReady(size_t numberOfShadowTextures);
        virtual void shadowCasterCameraReady(Light* light, Camera* camera, size_t iteration);
        virtual void shadowReceiverFrustumReady(Light* light, Frustum* frustum);
        /// True when the listener sorted the lights itself.
        virtual bool sortFrustumLights(LightList& lightList);
        /// The scene manager is being destroyed.
        virtual void sceneManagerClosing(SceneManager* source);
    };

    /// A light as the frustum light search last saw it.
    struct LightInfo {
        Light* light;
        int type;
        uint32 lightMask;
        Vector3 position;
        Real range;
        bool operator==(const LightInfo& rhs) const
        {
            return light == rhs.light && type == rhs.type && lightMask == rhs.lightMask && position == rhs.position &&
                range == rhs.range;
        }
        bool operator!=(const LightInfo& rhs) const { return !(*this == rhs); }
    };
    typedef std::vector<LightInfo> LightInfoList;

    /// A suggested place to view the scene from.
    struct ViewPoint {
        Vector3 position;
        Quaternion orientation;
    };

    typedef std::map<String, Camera*> CameraList;
    typedef MapIterator<CameraList> CameraIterator;
    typedef std::vector<SceneNode*> SceneNodeList;
    typedef std::map<String, MovableObject*> MovableObjectMap;
    typedef MapIterator<MovableObjectMap> MovableObjectIterator;
    /// The objects of one type, by name.
    struct MovableObjectCollection {
        MovableObjectMap map;
    };
    typedef std::map<String, MovableObjectCollection*> MovableObjectCollectionMap;
    typedef std::map<const Camera*, VisibleObjectsBoundsInfo> CamVisibleObjectsMap;

    /// `instanceName` names this manager among all of them.
    explicit SceneManager(const String& instanceName);

protected:
    // The virtual operations, in slot order.
    virtual SceneNode* createSceneNodeImpl();
    virtual SceneNode* createSceneNodeImpl(const String& name);
    /// Makes the render queue (once it exists).
    virtual void initRenderQueue();
    /// Whether a render queue listener asked to skip the group; false without listeners.
    virtual bool fireRenderQueueStarted(uint8 id, const String& invocation);
    /// Whether a render queue listener asked to repeat the group; false without listeners.
    virtual bool fireRenderQueueEnded(uint8 id, const String& invocation);
    virtual void fireShadowTexturesPreCaster(Light* light, Camera* camera, size_t iteration);
    virtual void fireShadowTexturesPreReceiver(Light* light, Frustum* f);
    /// Rebuilds the list of lights the camera can see, when any visible light changed.
    virtual void findLightsAffectingFrustum(const Camera* camera);
    virtual void initShadowVolumeMaterials();
    virtual void ensureShadowTexturesCreated();
    virtual void destroyShadowTextures();

public:
    /// Renders the shadow textures for the lights in view; nothing without a texture shadow technique.
    virtual void prepareShadowTextures(Camera* cam, Viewport* vp, const LightList* lightList = nullptr);

    /// Tells the listeners, clears the scene and destroys the cameras.
    virtual ~SceneManager();

    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    /// The type name this manager was made by.
    virtual const String& getTypeName() const = 0;

    /// @name Cameras
    /// @{
    /// ItemIdentityException when the name is taken.
    virtual Camera* createCamera(const String& name);
    /// InvalidParametersException for null. Cameras of other managers are not destroyed.
    virtual void destroyCamera(Camera* cam);
    virtual void destroyCamera(const String& name);
    virtual void destroyAllCameras();
    /// @}

    /// @name Lights
    /// @{
    virtual Light* createLight();
    virtual Light* createLight(const String& name);
    virtual Light* getLight(const String& name) const;
    virtual bool hasLight(const String& name) const;
    /// Forgets cached scissor rectangles of lights (none are kept yet).
    virtual void invalidatePerFrameScissorRectCache();
    virtual void destroyLight(Light* light);
    virtual void destroyLight(const String& name);
    virtual void destroyAllLights();
    /// @}

    /// @name Scene nodes
    /// @{
    /// ItemIdentityException when a node of that name exists.
    virtual SceneNode* createSceneNode(const String& name);
    /// An unnamed node.
    virtual SceneNode* createSceneNode();
    virtual void destroySceneNode(const String& name);
    /// Stops every node and camera tracking `sn`, takes it out of its parent and deletes it; its children
    /// are orphaned and stay in the manager.
    virtual void destroySceneNode(SceneNode* sn);
    /// @}

    virtual void destroyAllEntities();
    /// Destroys every movable object (of this manager) and every scene node but the root; the cameras and
    /// the root node stay.
    virtual void clearScene();

    /// @name World geometry
    /// The generic manager has none: these throw InvalidParametersException, the estimates are 0.
    /// @{
    virtual void prepareWorldGeometry(const String& filename);
    virtual void prepareWorldGeometry(DataStreamPtr& stream, const String& typeName = String());
    virtual void setWorldGeometry(DataStreamPtr& stream, const String& typeName = String());
    virtual void setWorldGeometry(const String& filename);
    virtual size_t estimateWorldGeometry(DataStreamPtr& stream, const String& typeName = String());
    virtual size_t estimateWorldGeometry(const String& filename);
    /// The origin with no rotation.
    virtual ViewPoint getSuggestedViewpoint(bool random = false);
    /// @}

    /// @name Options
    /// The generic manager has none: all answer false.
    /// @{
    virtual bool setOption(const String& strKey, const void* pValue);
    virtual bool getOption(const String& strKey, void* pDestValue);
    virtual bool hasOption(const String& strKey) const;
    virtual bool getOptionValues(const String& strKey, StringVector& refValueList);
    virtual bool getOptionKeys(StringVector& refKeys);
    /// @}

    /// Runs the queued node updates and brings the whole graph up to date.
    virtual void _updateSceneGraph(Camera* cam);
    /// The visible-object walk of the root node into the render queue.
    virtual void _findVisibleObjects(Camera* cam, VisibleObjectsBoundsInfo* visibleBounds, bool onlyShadowCasters);
    /// The collector walk of the root node (for custom shadow renders): no camera notification, no bounds.
    void _findVisibleObjects(Camera* cam, RenderableCollactor* collector, bool onlyShadowCasters);
    /// Renders the scene through `camera` into `vp`.
    virtual void _renderScene(Camera* camera, Viewport* vp, bool includeOverlays);

    /// @name Scene queries
    /// Not available yet: each throws UnimplementedException.
    /// @{
    virtual AxisAlignedBoxSceneQuery* createAABBQuery(const AxisAlignedBox& box, uint32 mask = 0xFFFFFFFF);
    virtual SphereSceneQuery* createSphereQuery(const Sphere& sphere, uint32 mask = 0xFFFFFFFF);
    virtual PlaneBoundedVolumeListSceneQuery* createPlaneBoundedVolumeQuery(
        const PlaneBoundedVolumeList& volumes, uint32 mask = 0xFFFFFFFF);
    virtual RaySceneQuery* createRayQuery(const Ray& ray, uint32 mask = 0xFFFFFFFF);
    virtual IntersectionSceneQuery* createIntersectionQuery(uint32 mask = 0xFFFFFFFF);
    /// @}

    const String& getName() const { return mName; }

    /// @name Cameras (not virtual)
    /// @{
    /// ItemIdentityException when there is none of that name.
    Camera* getCamera(const String& name) const;
    bool hasCamera(const String& name) const;
    CameraIterator getCameraIterator() { return CameraIterator(mCameras); }
    const CameraList& getCameras() const { return mCameras; }
    /// The camera's record from its last scene render; a shared empty record for a camera the manager does
    /// not know.
    const VisibleObjectsBoundsInfo& getVisibleObjectsBoundsInfo(const Camera* cam) const;
    /// @}

    /// @name Scene nodes (not virtual)
    /// @{
    /// Made on first use, named "Vesk/SceneRoot", in the scene graph.
    SceneNode* getRootSceneNode();
    /// ItemIdentityException when there is none of that name.
    SceneNode* getSceneNode(const String& name) const;
    bool hasSceneNode(const String& name) const;
    /// Every node made through the manager, except the root node.
    const SceneNodeList& getSceneNodes() const { return mSceneNodes; }
    /// Called by nodes that start or stop tracking another node.
    void _notifyAutotrackingSceneNode(SceneNode* node, bool autoTrack);
    /// The nodes that track another node, for whoever drives the frame to call their _autoTrack.
    const std::set<SceneNode*>& getAutoTrackingSceneNodes() const { return mAutoTrackingSceneNodes; }
    /// @}

    /// @name Movable objects
    /// @{
    /// "Camera" makes a camera; other types come from Root's factory of that type. ItemIdentityException
    /// when the name is taken for the type.
    MovableObject* createMovableObject(
        const String& name, const String& typeName, const NameValuePairList* params = nullptr);
    /// With a generated name ("Vesk/MO" + a number no object of the type uses).
    MovableObject* createMovableObject(const String& typeName, const NameValuePairList* params = nullptr);
    /// A missing name is ignored.
    void destroyMovableObject(const String& name, const String& typeName);
    /// InvalidParametersException for null.
    void destroyMovableObject(MovableObject* m);
    void destroyAllMovableObjectsByType(const String& typeName);
    /// Objects of other managers are dropped from the collections without being destroyed.
    void destroyAllMovableObjects();
    /// ItemIdentityException when the type has no collection or the name is not in it.
    MovableObject* getMovableObject(const String& name, const String& typeName) const;
    /// Never throws.
    bool hasMovableObject(const String& name, const String& typeName) const;
    MovableObjectIterator getMovableObjectIterator(const String& typeName);
    /// Puts an object made elsewhere into its type's collection.
    void injectMovableObject(MovableObject* m);
    /// Takes an object out of its collection without destroying it.
    void extractMovableObject(const String& name, const String& typeName);
    void extractMovableObject(MovableObject* m);
    void extractAllMovableObjectsByType(const String& typeName);
    /// @}

    /// @name Static geometry
    /// Not provided by the generic manager: nothing is ever registered.
    /// @{
    /// Null.
    StaticGeometry* createStaticGeometry(const String& name);
    /// ItemIdentityException: there is none.
    StaticGeometry* getStaticGeometry(const String& name) const;
    bool hasStaticGeometry(const String& name) const;
    void destroyStaticGeometry(StaticGeometry* geom);
    void destroyStaticGeometry(const String& name);
    void destroyAllStaticGeometry();
    /// @}

    /// @name Scene settings
    /// @{
    void setAmbientLight(const ColourValue& colour);
    const ColourValue& getAmbientLight() const { return mAmbientLight; }
    void setFog(FogMode mode = FOG_NONE, const ColourValue& colour = ColourValue::White, Real expDensity = 0.001f,
        Real linearStart = 0.0f, Real linearEnd = 1.0f);
    FogMode getFogMode() const { return mFogMode; }
    const ColourValue& getFogColour() const { return mFogColour; }
    Real getFogStart() const { return mFogStart; }
    Real getFogEnd() const { return mFogEnd; }
    Real getFogDensity() const { return mFogDensity; }
    void setVisibilityMask(uint32 vmask) { mVisibilityMask = vmask; }
    uint32 getVisibilityMask() const { return mVisibilityMask; }
    /// The manager's mask, and the current viewport's when a viewport is current.
    uint32 _getCombinedVisibilityMask() const;
    void setDisplaySceneNodes(bool display) { mDisplayNodes = display; }
    bool getDisplaySceneNodes() const { return mDisplayNodes; }
    void showBoundingBoxes(bool bShow) { mShowBoundingBoxes = bShow; }
    bool getShowBoundingBoxes() const { return mShowBoundingBoxes; }
    /// The directional light programs see while objects are drawn.
    Light* getDirectionLight() const { return mDirectionLight.get(); }
    /// Scene-wide shadow far distance, for lights without one of their own.
    void setShadowFarDistance(Real distance);
    Real getShadowFarDistance() const { return mDefaultShadowFarDist; }
    Real getShadowFarDistanceSquared() const { return mDefaultShadowFarDistSquared; }
    /// Whether lights are found relative to the camera (for large worlds).
    void setCameraRelativeRendering(bool rel) { mCameraRelativeRendering = rel; }
    bool getCameraRelativeRendering() const { return mCameraRelativeRendering; }
    void setFindVisibleObjects(bool find) { mFindVisibleObjects = find; }
    bool getFindVisibleObjects() const { return mFindVisibleObjects; }
    /// @}

    /// @name Lights in view
    /// @{
    const LightList& _getLightsAffectingFrustum() const { return mLightsAffectingFrustum; }
    /// Fills `destList` with the lights in view matching `lightMask` that reach the sphere (`position`,
    /// `radius`), nearest first.
    void _populateLightList(const Vector3& position, Real radius, LightList& destList, uint32 lightMask = 0xFFFFFFFF);
    /// The same about a node's derived position.
    void _populateLightList(const SceneNode* sn, Real radius, LightList& destList, uint32 lightMask = 0xFFFFFFFF);
    /// Makes every object refresh its light list at its next query.
    void _notifyLightsDirty() { ++mLightsDirtyCounter; }
    uint32 _getLightsDirtyCounter() const { return mLightsDirtyCounter; }
    /// @}

    /// @name Listeners
    /// @{
    void addListener(Listener* s);
    void removeListener(Listener* s);
    /// @}

    /// @name Level-of-detail events
    /// @{
    void addLodListener(LodListener* listener);
    void removeLodListener(LodListener* listener);
    /// Asks the LOD listeners; queues the event when one wants it.
    void _notifyMovableObjectLodChanged(MovableObjectLodChangedEvent& evt);
    void _notifyEntityMeshLodChanged(EntityMeshLodChangedEvent& evt);
    void _notifyEntityMaterialLodChanged(EntityMaterialLodChangedEvent& evt);
    /// Hands the queued events to every listener (movable object, then mesh, then material events) and
    /// empties the queues. Root calls it after the buffers are swapped.
    void _handleLodEvents();
    /// @}

    /// @name Rendering state
    /// @{
    void _setDestinationRenderSystem(RenderSystem* sys);
    RenderSystem* getDestinationRenderSystem() const { return mDestRenderSystem; }
    /// The camera of the render in progress (or the last one).
    Camera* getCurrentCamera() const { return mCameraInProgress; }
    Viewport* getCurrentViewport() const { return mCurrentViewport; }
    IlluminationRenderStage _getCurrentRenderStage() const { return mIlluminationStage; }
    /// Marks GPU parameters for upload: 1 global, 2 per object, 4 lights.
    void _markGpuParamsDirty(uint16 mask) { mGpuParamsDirty |= mask; }
    uint16 _getGpuParamsDirty() const { return mGpuParamsDirty; }
    /// @}

protected:
    MovableObjectCollection* getMovableObjectCollection(const String& typeName);
    const MovableObjectCollection* getMovableObjectCollection(const String& typeName) const;
    /// Deletes a node the manager keeps, after taking it out of the array and the name index.
    void deleteSceneNode(SceneNode* sn);
    /// Stops every node and camera that tracks `target`.
    void stopTrackingNode(const SceneNode* target);
    void firePreUpdateSceneGraph(Camera* camera);
    void firePostUpdateSceneGraph(Camera* camera);

    String mName;
    RenderSystem* mDestRenderSystem;

    CameraList mCameras;
    CamVisibleObjectsMap mCamVisibleObjectsMap;

    SceneNodeList mSceneNodes;
    /// The named nodes, by name, beside the array: finding a node by name stays fast in large scenes.
    std::unordered_map<String, SceneNode*> mNamedNodes;
    std::unique_ptr<SceneNode> mSceneRoot;
    std::set<SceneNode*> mAutoTrackingSceneNodes;

    MovableObjectCollectionMap mMovableObjectCollectionMap;
    NameGenerator mMovableNameGenerator;
    /// Always empty: the generic manager provides no static geometry.
    std::map<String, StaticGeometry*> mStaticGeometryList;

    std::unique_ptr<Light> mDirectionLight;
    LightList mDirectionLightList;

    ColourValue mAmbientLight;
    FogMode mFogMode;
    ColourValue mFogColour;
    Real mFogStart;
    Real mFogEnd;
    Real mFogDensity;
    uint32 mVisibilityMask;
    bool mDisplayNodes;
    bool mShowBoundingBoxes;
    uint32 mLightsDirtyCounter;

    Real mDefaultShadowFarDist;
    Real mDefaultShadowFarDistSquared;
    bool mCameraRelativeRendering;
    bool mFindVisibleObjects;

    Camera* mCameraInProgress;
    Viewport* mCurrentViewport;
    IlluminationRenderStage mIlluminationStage;
    uint16 mGpuParamsDirty;
    LightList mLightsAffectingFrustum;
    LightInfoList mCachedLightInfos;
    LightInfoList mTestLightInfos;

    std::vector<Listener*> mListeners;
    std::vector<LodListener*> mLodListeners;
    std::vector<MovableObjectLodChangedEvent> mMovableObjectLodChangedEvents;
    std::vector<EntityMeshLodChangedEvent> mEntityMeshLodChangedEvents;
    std::vector<EntityMaterialLodChangedEvent> mEntityMaterialLodChangedEvents;
};

/// Makes scene managers of one type for the enumerator.
class VESK_EXPORT SceneManagerFactory : public AllocatedObject {
public:
    SceneManagerFactory() = default;
    virtual ~SceneManagerFactory();
    /// Filled by initMetaData on first use.
    virtual const SceneManagerMetaData& getMetaData() const;
    virtual SceneManager* createInstance(const String& instanceName) = 0;
    virtual void destroyInstance(SceneManager* instance) = 0;

protected:
    virtual void initMetaData() const = 0;

    mutable SceneManagerMetaData mMetaData;
    mutable bool mMetaDataInit = false;
};

/// The generic scene manager: a plain node tree, no world geometry.
class VESK_EXPORT DefaultSceneManager : public SceneManager {
public:
    explicit DefaultSceneManager(const String& name);
    ~DefaultSceneManager() override;
    /// "DefaultSceneManager".
    const String& getTypeName() const override;
};

class VESK_EXPORT DefaultSceneManagerFactory : public SceneManagerFactory {
public:
    static const String FACTORY_TYPE_NAME;

    DefaultSceneManagerFactory() = default;
    ~DefaultSceneManagerFactory() override;
    SceneManager* createInstance(const String& instanceName) override;
    void destroyInstance(SceneManager* instance) override;

protected:
    void initMetaData() const override;
};

} // namespace Vesk

#endif

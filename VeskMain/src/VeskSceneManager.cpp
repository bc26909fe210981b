/*
 * Holds a scene's cameras, nodes and movable objects and runs the steps of a frame over them.
 * Movable objects are made and destroyed by the factories Root keeps and are filed in one
 * collection per type; cameras have a map of their own. _renderScene updates the node graph first
 * and then gathers the lights that touch the camera's frustum, from which _populateLightList picks
 * and sorts those for one object. Clearing destroys objects before nodes, and leaves the root node
 * and the cameras in place. A small factory at the end makes the default manager.
 */
#include "VeskSceneManager.h"

#include "VeskCamera.h"
#include "VeskException.h"
#include "VeskLight.h"
#include "VeskLogManager.h"
#include "VeskMovableObjectFactory.h"
#include "VeskRoot.h"
#include "VeskSceneLink.h"
#include "VeskSceneNode.h"

#include <algorithm>

namespace Vesk {

namespace {

// Cameras do not come from a factory, so the methods that create, destroy, get and look for
// movable objects compare with this name and turn to the camera methods.
const String kCameraTypeName = "Camera";
// Returned by reference for an unknown camera, so it has to outlive the call; a local would leave
// the caller with a dangling reference.
const VisibleObjectsBoundsInfo kNoVisibleObjectsBoundsInfo;

void logSceneManagerWarning(const String& text)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, MSG_WARNING);
}

// For callers that cannot go on without a factory. destroyAllMovableObjects asks Root itself, so
// that it can skip a type whose factory is gone.
MovableObjectFactory* sceneManagerFactoryFor(const String& typeName)
{
    Root* root = Root::getSingletonPtr();
    VESK_CHECK(root, "movable objects are made by the factories Root keeps, and there is no Root");
    return root->getMovableObjectFactory(typeName);
}

/// Nearest light first.
bool sceneManagerLightLess(const Light* a, const Light* b)
{
    // Compares what Light::_calcTempSquareDist stored last, so each light must have been measured
    // from the same point before sorting. Squares sort as the distances do: 2 and 3 become 4 and
    // 9.
    return a->tempSquareDist < b->tempSquareDist;
}

/// Pushes the manager as Root's current one for the length of a scope, popping it however the scope ends.
class CurrentSceneManagerScope {
public:
    // Root is looked up once and kept, so push and pop reach the same object; without a Root both
    // are skipped.
    explicit CurrentSceneManagerScope(SceneManager* sm) : mRoot(Root::getSingletonPtr()), mSceneManager(sm)
    {
        if (mRoot)
            mRoot->_pushCurrentSceneManager(mSceneManager);
    }
    ~CurrentSceneManagerScope()
    {
        if (mRoot)
            mRoot->_popCurrentSceneManager(mSceneManager);
    }
    // A copy would run the destructor a second time and pop an entry it never pushed.
    CurrentSceneManagerScope(const CurrentSceneManagerScope&) = delete;
    CurrentSceneManagerScope& operator=(const CurrentSceneManagerScope&) = delete;

private:
    Root* mRoot;
    SceneManager* mSceneManager;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Listener

SceneManager::Listener::~Listener() = default;
void SceneManager::Listener::sceneGraphUpdateStarted(SceneManager*, Camera*)
{
}
void SceneManager::Listener::sceneGraphUpdateEnded(SceneManager*, Camera*)
{
}
void SceneManager::Listener::visibleSearchStarted(SceneManager*, IlluminationRenderStage, Viewport*)
{
}
void SceneManager::Listener::visibleSearchEnded(SceneManager*, IlluminationRenderStage, Viewport*)
{
}
void SceneManager::Listener::shadowTexturesReady(size_t)
{
}
void SceneManager::Listener::shadowCasterCameraReady(Light*, Camera*, size_t)
{
}
void SceneManager::Listener::shadowReceiverFrustumReady(Light*, Frustum*)
{
}
bool SceneManager::Listener::sortFrustumLights(LightList&)
{
    return false;
}
void SceneManager::Listener::sceneManagerClosing(SceneManager*)
{
}

// ---------------------------------------------------------------------------------------------------------
// Life

SceneManager::SceneManager(const String& instanceName)
    : mName(instanceName), mDestRenderSystem(nullptr), mMovableNameGenerator("Vesk/MO"),
      mAmbientLight(ColourValue::Black), mFogMode(FOG_NONE), mFogColour(ColourValue::White), mFogStart(0), mFogEnd(0),
      mFogDensity(0), mVisibilityMask(0xFFFFFFFF), mDisplayNodes(false), mShowBoundingBoxes(false),
      mLightsDirtyCounter(0), mDefaultShadowFarDist(0), mDefaultShadowFarDistSquared(0),
      mCameraRelativeRendering(false), mFindVisibleObjects(true), mCameraInProgress(nullptr), mCurrentViewport(nullptr),
      mIlluminationStage(IRS_NONE), mGpuParamsDirty(0xFFFF)
{
    // The render-state companions (auto parameter source, shadow renderer, sky renderer, shadow caster
    // query listener) join here as they come to exist. The direction light is the one light programs see
    // while objects are drawn.
    mDirectionLight.reset(new Light("Vesk/DirectionLight"));
    // Made with new and not through createLight, so this light needs no factory and sits in no
    // collection: findLightsAffectingFrustum does not meet it, and clearing the scene leaves it
    // alone.
    mDirectionLight->setType(Light::LT_DIRECTIONAL);
    mDirectionLight->_notifyManager(this);
    // The list only borrows the pointer; mDirectionLight stays the owner.
    mDirectionLightList.push_back(mDirectionLight.get());

    // Without a Root the render system stays null until _setDestinationRenderSystem is called.
    if (Root* root = Root::getSingletonPtr())
        _setDestinationRenderSystem(root->getRenderSystem());
}

// The order matters: listeners hear of the closing while the scene is still whole, then clearScene
// destroys objects and nodes, then the cameras go. The collections are deleted after that, since
// clearScene empties their maps but keeps the collection objects. The root node is freed last.
SceneManager::~SceneManager()
{
    // Looping over a copy lets a listener call removeListener from its callback without
    // invalidating the iteration.
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* l : listeners)
        l->sceneManagerClosing(this);

    destroyShadowTextures();
    clearScene();
    destroyAllCameras();
    for (auto& entry : mMovableObjectCollectionMap)
        delete entry.second;
    mMovableObjectCollectionMap.clear();
    mSceneRoot.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Slots filled by the render loop and the shadows

void SceneManager::initRenderQueue()
{
    // Replaces the render queue and sets the shadows of its groups, once the render queue exists.
}

bool SceneManager::fireRenderQueueStarted(uint8, const String&)
{
    // Render queue listeners come with the render queue; without any, no group is skipped.
    return false;
}

bool SceneManager::fireRenderQueueEnded(uint8, const String&)
{
    return false;
}

void SceneManager::fireShadowTexturesPreCaster(Light* light, Camera* camera, size_t iteration)
{
    // As the round runs over a copy, a listener added during it is first called in the next round,
    // and one removed during it is still called in this one.
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* l : listeners)
        l->shadowCasterCameraReady(light, camera, iteration);
}

void SceneManager::fireShadowTexturesPreReceiver(Light* light, Frustum* f)
{
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* l : listeners)
        l->shadowReceiverFrustumReady(light, f);
}

void SceneManager::initShadowVolumeMaterials()
{
    // The shadow volume materials come with the shadow renderer.
}

void SceneManager::ensureShadowTexturesCreated()
{
}

void SceneManager::destroyShadowTextures()
{
}

void SceneManager::prepareShadowTextures(Camera*, Viewport*, const LightList*)
{
    // Shadow textures are only rendered with a texture shadow technique, which comes with the shadow
    // renderer; until then there is never one to render.
}

// Rebuilds the list that _populateLightList draws from. Candidates are gathered in mTestLightInfos
// and compared with the previous round; only a difference replaces the list and raises
// mLightsDirtyCounter, which tells holders of older light lists that theirs are out of date. With
// no light collection there are no candidates, so a list left from before is still emptied.
void SceneManager::findLightsAffectingFrustum(const Camera* camera)
{
    mTestLightInfos.clear();
    auto lights = mMovableObjectCollectionMap.find(LightFactory::FACTORY_TYPE_NAME);
    if (lights != mMovableObjectCollectionMap.end()) {
        for (const auto& entry : lights->second->map) {
            // The cast relies on objects filed under the light type name being lights.
            // injectMovableObject files by getMovableType alone, so that name must be truthful.
            Light* l = static_cast<Light*>(entry.second);
            // Set before the visibility test, so hidden lights follow the setting too, and before
            // getDerivedPosition is read below. Null switches it off.
            l->_setCameraRelative(mCameraRelativeRendering ? camera : nullptr);
            if (!l->isVisible())
                continue;
            LightInfo info;
            info.light = l;
            info.type = l->getType();
            info.lightMask = l->getLightMask();
            if (info.type == Light::LT_DIRECTIONAL) {
                // Everywhere at once.
                info.position = Vector3::ZERO;
                // Position and range are fixed for directional lights, so moving one does not make
                // its record differ from the cached one.
                info.range = 0;
                mTestLightInfos.push_back(info);
            }
            else {
                info.range = l->getAttenuationRange();
                info.position = l->getDerivedPosition();
                // The whole sphere of influence is tested, so a light outside the frustum still
                // counts when its range reaches in: 5 units beyond a side plane, a range of 8
                // keeps it and a range of 3 drops it.
                if (camera->isVisible(Sphere(info.position, info.range)))
                    mTestLightInfos.push_back(info);
            }
        }
    }

    // The same lights as last time, unchanged: objects keep their light lists.
    if (mTestLightInfos == mCachedLightInfos)
        return;

    mLightsAffectingFrustum.clear();
    for (const LightInfo& info : mTestLightInfos)
        mLightsAffectingFrustum.push_back(info.light);
    // With texture shadows the casting lights go first, nearest first, unless a listener sorts them
    // (sortFrustumLights); that comes with the shadow renderer.
    mCachedLightInfos.swap(mTestLightInfos);
    // The swap has left the former records in mTestLightInfos, where the next call clears them and
    // can reuse the storage.
    ++mLightsDirtyCounter;
}

// Builds one object's light list out of mLightsAffectingFrustum, so findLightsAffectingFrustum has
// to run for the camera first. A light is taken when its mask fits and it is directional or
// reaches the sphere around the position. The result is sorted nearest first, and an empty frustum
// list gives an empty result.
void SceneManager::_populateLightList(const Vector3& position, Real radius, LightList& destList, uint32 lightMask)
{
    destList.clear();
    destList.reserve(mLightsAffectingFrustum.size());
    const Sphere reach(position, radius);
    for (Light* l : mLightsAffectingFrustum) {
        // One shared bit is enough: 0x6 and 0x2 give 0x2 and the light goes on, while 0x4 and 0x2
        // give 0 and it is skipped.
        if (!(l->getLightMask() & lightMask))
            continue;
        // The distance is scratch data on the light, overwritten by the next call for another
        // object, so the sort has to happen before this method returns.
        l->_calcTempSquareDist(position);
        if (l->getType() == Light::LT_DIRECTIONAL || l->isInLightRange(reach))
            destList.push_back(l);
    }
    // With texture shadows, the lights that have shadow textures keep their places; that comes with the
    // shadow renderer.
    std::stable_sort(destList.begin(), destList.end(), sceneManagerLightLess);
    // Numbered after sorting, so a light's index belongs to the list built last. Squared distances
    // 9, 4 and 9 put the second light at 0, and the stable sort keeps the other two in their
    // former order at 1 and 2.
    for (size_t i = 0; i < destList.size(); ++i)
        destList[i]->_notifyIndexInFrame(i);
}

void SceneManager::_populateLightList(const SceneNode* sn, Real radius, LightList& destList, uint32 lightMask)
{
    // Takes the node's place after its parents' transforms, so the graph should have been updated
    // before.
    _populateLightList(sn->_getDerivedPosition(), radius, destList, lightMask);
}

// ---------------------------------------------------------------------------------------------------------
// Cameras

Camera* SceneManager::createCamera(const String& name)
{
    if (mCameras.count(name)) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "A camera with the name " + name + " already exists",
            "SceneManager::createCamera");
    }
    Camera* c = new Camera(name, this);
    mCameras[name] = c;
    // Gives the camera its own entry from the start, so getVisibleObjectsBoundsInfo finds one;
    // destroyCamera takes out both entries together.
    mCamVisibleObjectsMap[c] = VisibleObjectsBoundsInfo();
    return c;
}

Camera* SceneManager::getCamera(const String& name) const
{
    auto it = mCameras.find(name);
    if (it == mCameras.end())
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot find Camera with name " + name, "SceneManager::getCamera");
    return it->second;
}

bool SceneManager::hasCamera(const String& name) const
{
    return mCameras.count(name) != 0;
}

// Compares the pointer as well as the name, so a camera of the same name from another manager is
// not destroyed by mistake. Such a camera is ignored silently, while null throws.
void SceneManager::destroyCamera(Camera* cam)
{
    if (!cam)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot destroy a null Camera.", "SceneManager::destroyCamera");
    auto it = mCameras.find(cam->getName());
    if (it != mCameras.end() && it->second == cam)
        destroyCamera(cam->getName());
}

// Cuts the links to a camera and then deletes it; an unknown name does nothing. The argument can
// be a reference to the map's own key, as destroyAllCameras passes it, so it must not be read once
// the entry is erased.
void SceneManager::destroyCamera(const String& name)
{
    auto it = mCameras.find(name);
    if (it == mCameras.end())
        return;
    Camera* cam = it->second;
    mCameras.erase(it);
    mCamVisibleObjectsMap.erase(cam);
    // No other camera may keep deciding its levels of detail by this one.
    for (auto& entry : mCameras) {
        // The dying camera has already left the map, so this loop meets only the others.
        if (entry.second->getLodCamera() == cam)
            entry.second->setLodCamera(nullptr);
    }
    if (mCameraInProgress == cam)
        mCameraInProgress = nullptr;
    // No viewport may keep showing it.
    SceneLink::notifyCameraRemoved(cam);
    // Comes last, because the render system has just been handed the pointer and may read through
    // it.
    delete cam;
}

// Takes the first entry afresh on each turn, since destroyCamera erases it and an iterator held
// across the call would be invalid.
void SceneManager::destroyAllCameras()
{
    // Cameras that shadow textures render through stay with the shadow textures once those exist.
    while (!mCameras.empty())
        destroyCamera(mCameras.begin()->first);
}

const VisibleObjectsBoundsInfo& SceneManager::getVisibleObjectsBoundsInfo(const Camera* cam) const
{
    auto it = mCamVisibleObjectsMap.find(cam);
    return it == mCamVisibleObjectsMap.end() ? kNoVisibleObjectsBoundsInfo : it->second;
}

// ---------------------------------------------------------------------------------------------------------
// Scene nodes

SceneNode* SceneManager::createSceneNodeImpl()
{
    // Only constructs the node. createSceneNode files it in the lists, while getRootSceneNode
    // keeps its node apart from them.
    return new SceneNode(this);
}

SceneNode* SceneManager::createSceneNodeImpl(const String& name)
{
    return new SceneNode(this, name);
}

SceneNode* SceneManager::createSceneNode()
{
    // Owns the node until the list has it, so a push_back that throws does not leak it. The index
    // is the size before the push, which is the slot the node then fills: with three nodes present
    // it gets 3.
    std::unique_ptr<SceneNode> sn(createSceneNodeImpl());
    sn->_setManagerIndex(mSceneNodes.size());
    mSceneNodes.push_back(sn.get());
    return sn.release();
}

SceneNode* SceneManager::createSceneNode(const String& name)
{
    // An empty name means an unnamed node. Those stay out of mNamedNodes, so there can be many of
    // them.
    if (name.empty())
        return createSceneNode();
    // One lookup both refuses a taken name and makes the index entry; the entry goes again if the node
    // cannot be made.
    const auto entry = mNamedNodes.try_emplace(name, nullptr);
    if (!entry.second) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "A scene node with the name " + name + " already exists",
            "SceneManager::createSceneNode");
    }
    try {
        std::unique_ptr<SceneNode> sn(createSceneNodeImpl(name));
        sn->_setManagerIndex(mSceneNodes.size());
        mSceneNodes.push_back(sn.get());
        // Released only after push_back has succeeded; until then the unique_ptr would free the
        // node, and no list would hold a pointer to it.
        entry.first->second = sn.release();
        return entry.first->second;
    }
    catch (...) {
        mNamedNodes.erase(entry.first);
        throw;
    }
}

// Made on first use. The root enters neither mSceneNodes nor mNamedNodes, so getSceneNode does not
// find it, destroySceneNode rejects it and clearScene does not delete it.
SceneNode* SceneManager::getRootSceneNode()
{
    if (!mSceneRoot) {
        mSceneRoot.reset(createSceneNodeImpl("Vesk/SceneRoot"));
        mSceneRoot->_notifyRootNode();
    }
    return mSceneRoot.get();
}

SceneNode* SceneManager::getSceneNode(const String& name) const
{
    VESK_CHECK(!name.empty(), "name must not be empty");
    auto it = mNamedNodes.find(name);
    if (it == mNamedNodes.end())
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "SceneNode '" + name + "' not found.", "SceneManager::getSceneNode");
    return it->second;
}

bool SceneManager::hasSceneNode(const String& name) const
{
    VESK_CHECK(!name.empty(), "name must not be empty");
    return mNamedNodes.count(name) != 0;
}

// Has to run before the target is deleted, because its trackers hold a plain pointer to it.
// Cameras are searched separately, as they are not in mAutoTrackingSceneNodes.
void SceneManager::stopTrackingNode(const SceneNode* target)
{
    // Stopping takes a node out of the set, so collect first.
    std::vector<SceneNode*> trackers;
    for (SceneNode* node : mAutoTrackingSceneNodes) {
        if (node->getAutoTrackTarget() == target)
            trackers.push_back(node);
    }
    for (SceneNode* node : trackers)
        node->setAutoTracking(false, nullptr, Vector3::NEGATIVE_UNIT_Z, Vector3::ZERO);
    for (auto& entry : mCameras) {
        if (entry.second->getAutoTrackTarget() == target)
            entry.second->setAutoTracking(false);
    }
}

// Fills the freed slot with the last node, so no other node has to move. With five nodes and index
// 1, the node from slot 4 goes to slot 1, is told its new index, and the list shrinks to four. If
// the node is itself the last one, the move changes nothing and pop_back removes it. The stored
// index must be valid, which destroySceneNode checks beforehand.
void SceneManager::deleteSceneNode(SceneNode* sn)
{
    const size_t index = sn->_getManagerIndex();
    SceneNode* last = mSceneNodes.back();
    mSceneNodes[index] = last;
    last->_setManagerIndex(index);
    mSceneNodes.pop_back();
    if (!sn->getName().empty())
        mNamedNodes.erase(sn->getName());
    delete sn;
}

void SceneManager::destroySceneNode(SceneNode* sn)
{
    if (!sn) {
        VESK_THROW(
            Exception::EXC_INVALID_PARAMETERS, "Cannot destroy a null SceneNode.", "SceneManager::destroySceneNode");
    }
    // The stored index makes the ownership test a single comparison instead of a search. The range
    // is tested first, so an index given out by another manager cannot read past the end of this
    // list.
    const size_t index = sn->_getManagerIndex();
    if (index >= mSceneNodes.size() || mSceneNodes[index] != sn) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "SceneNode '" + sn->getName() + "' not found.",
            "SceneManager::destroySceneNode");
    }
    // The links that lead to the node are cut before it is deleted: its trackers, its own entry
    // among the tracking nodes, and its place under the parent.
    stopTrackingNode(sn);
    mAutoTrackingSceneNodes.erase(sn);
    if (Node* parent = sn->getParent())
        parent->removeChild(sn);
    deleteSceneNode(sn);
}

void SceneManager::destroySceneNode(const String& name)
{
    VESK_CHECK(!name.empty(), "name must not be empty");
    auto it = mNamedNodes.find(name);
    if (it == mNamedNodes.end()) {
        VESK_THROW(
            Exception::EXC_ITEM_IDENTITY, "SceneNode '" + name + "' not found.", "SceneManager::destroySceneNode");
    }
    destroySceneNode(it->second);
}

// Maintains the set that stopTrackingNode searches. Adding a node twice or erasing an absent one
// changes nothing.
void SceneManager::_notifyAutotrackingSceneNode(SceneNode* node, bool autoTrack)
{
    if (autoTrack)
        mAutoTrackingSceneNodes.insert(node);
    else
        mAutoTrackingSceneNodes.erase(node);
}

// ---------------------------------------------------------------------------------------------------------
// Movable objects

SceneManager::MovableObjectCollection* SceneManager::getMovableObjectCollection(const String& typeName)
{
    // Makes an empty collection the first time a type is asked for, so callers need no null check.
    // The unique_ptr holds it until the map has the pointer; afterwards it lives until the
    // destructor deletes it.
    auto it = mMovableObjectCollectionMap.find(typeName);
    if (it != mMovableObjectCollectionMap.end())
        return it->second;
    std::unique_ptr<MovableObjectCollection> collection(new MovableObjectCollection());
    mMovableObjectCollectionMap[typeName] = collection.get();
    return collection.release();
}

// A const manager cannot add a collection, so this overload throws for an unknown type where the
// other one creates it.
const SceneManager::MovableObjectCollection* SceneManager::getMovableObjectCollection(const String& typeName) const
{
    auto it = mMovableObjectCollectionMap.find(typeName);
    if (it == mMovableObjectCollectionMap.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Object collection named '" + typeName + "' does not exist.",
            "SceneManager::getMovableObjectCollection");
    }
    return it->second;
}

MovableObject* SceneManager::createMovableObject(
    const String& name, const String& typeName, const NameValuePairList* params)
{
    if (typeName == kCameraTypeName)
        return createCamera(name);

    // Factory and name are settled before anything is made, so a duplicate throws with no object
    // to undo. A collection newly made for the type stays, even if createInstance then throws.
    MovableObjectFactory* factory = sceneManagerFactoryFor(typeName);
    MovableObjectCollection* collection = getMovableObjectCollection(typeName);
    if (collection->map.count(name)) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "An object of type '" + typeName + "' with name '" + name + "' already exists.",
            "SceneManager::createMovableObject");
    }
    // Covers the insertion below: if the map throws, the object is freed and not left without an
    // owner.
    std::unique_ptr<MovableObject> obj(factory->createInstance(name, this, params));
    MovableObject* result = obj.get();
    collection->map[name] = result;
    obj.release();
    return result;
}

MovableObject* SceneManager::createMovableObject(const String& typeName, const NameValuePairList* params)
{
    // Consecutive names, skipping any a caller took for an object of the type.
    String name;
    do {
        name = mMovableNameGenerator.generate();
    } while (hasMovableObject(name, typeName));
    return createMovableObject(name, typeName, params);
}

void SceneManager::destroyMovableObject(const String& name, const String& typeName)
{
    if (typeName == kCameraTypeName) {
        destroyCamera(name);
        return;
    }
    MovableObjectCollection* collection = getMovableObjectCollection(typeName);
    auto it = collection->map.find(name);
    if (it == collection->map.end())
        return;
    // Fetched before the entry is erased, so a failure here leaves the object registered.
    MovableObjectFactory* factory = sceneManagerFactoryFor(typeName);
    MovableObject* obj = it->second;
    collection->map.erase(it);
    // The name argument must not be read after this, since the overload that takes an object
    // passes on what getName returns, which may live in that object.
    factory->destroyInstance(obj);
}

void SceneManager::destroyMovableObject(MovableObject* m)
{
    if (!m) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot destroy a null MovableObject.",
            "SceneManager::destroyMovableObject");
    }
    // The object is found again by name and type, not by pointer, so both must be the same as when
    // it was registered.
    destroyMovableObject(m->getName(), m->getMovableType());
}

void SceneManager::destroyAllMovableObjectsByType(const String& typeName)
{
    if (typeName == kCameraTypeName) {
        destroyAllCameras();
        return;
    }
    MovableObjectCollection* collection = getMovableObjectCollection(typeName);
    // An empty type returns before the factory lookup and so needs neither a Root nor a factory.
    if (collection->map.empty())
        return;
    MovableObjectFactory* factory = sceneManagerFactoryFor(typeName);
    // The collection is emptied before the first object is destroyed, so a lookup made during the
    // destruction finds no half-destroyed objects. Objects of other managers leave the collection
    // too, but stay alive.
    MovableObjectMap objects;
    objects.swap(collection->map);
    for (auto& entry : objects) {
        // Objects put in by other managers are theirs to destroy.
        if (entry.second->_getManager() == this)
            factory->destroyInstance(entry.second);
    }
}

// Reached from the destructor through clearScene, where a throw would end the program, so a
// missing factory is logged and the type skipped. The emptied collections stay in the map for
// reuse. Cameras are not touched; destroyAllCameras deals with them.
void SceneManager::destroyAllMovableObjects()
{
    Root* root = Root::getSingletonPtr();
    for (auto& entry : mMovableObjectCollectionMap) {
        MovableObjectMap objects;
        objects.swap(entry.second->map);
        if (objects.empty())
            continue;
        if (!root || !root->hasMovableObjectFactory(entry.first)) {
            logSceneManagerWarning("SceneManager '" + mName + "' cannot destroy its " + std::to_string(objects.size()) +
                " objects of type '" + entry.first + "': no factory of that type is registered any more.");
            continue;
        }
        MovableObjectFactory* factory = root->getMovableObjectFactory(entry.first);
        for (auto& object : objects) {
            if (object.second->_getManager() == this)
                factory->destroyInstance(object.second);
        }
    }
}

MovableObject* SceneManager::getMovableObject(const String& name, const String& typeName) const
{
    if (typeName == kCameraTypeName)
        return getCamera(name);
    // The const lookup throws for an unknown type, so a caller can get an exception for the type
    // as well as for the name. hasMovableObject answers false in both cases.
    const MovableObjectCollection* collection = getMovableObjectCollection(typeName);
    auto it = collection->map.find(name);
    if (it == collection->map.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Object named '" + name + "' does not exist.",
            "SceneManager::getMovableObject");
    }
    return it->second;
}

bool SceneManager::hasMovableObject(const String& name, const String& typeName) const
{
    if (typeName == kCameraTypeName)
        return hasCamera(name);
    // Searches the map directly, because getMovableObjectCollection would throw here for a type
    // that has not been used yet.
    auto it = mMovableObjectCollectionMap.find(typeName);
    return it != mMovableObjectCollectionMap.end() && it->second->map.count(name) != 0;
}

SceneManager::MovableObjectIterator SceneManager::getMovableObjectIterator(const String& typeName)
{
    // The iterator walks the live map, so destroying the object it stands on invalidates it. An
    // unused type gets an empty collection, and cameras made by createCamera are not reached this
    // way.
    MovableObjectCollection* collection = getMovableObjectCollection(typeName);
    return MovableObjectIterator(collection->map.begin(), collection->map.end());
}

// Files an object made elsewhere without changing its manager, which later decides whether the
// bulk destroy methods delete it. An entry already under that name is kept, and the newcomer is
// refused with an exception.
void SceneManager::injectMovableObject(MovableObject* m)
{
    MovableObjectCollection* collection = getMovableObjectCollection(m->getMovableType());
    if (!collection->map.emplace(m->getName(), m).second) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "An object of type '" + m->getMovableType() + "' with name '" + m->getName() + "' already exists.",
            "SceneManager::injectMovableObject");
    }
}

// Takes the object out without destroying it, so the caller has to see to its end. An unknown type
// or name is ignored, and no collection is made for it.
void SceneManager::extractMovableObject(const String& name, const String& typeName)
{
    auto it = mMovableObjectCollectionMap.find(typeName);
    if (it != mMovableObjectCollectionMap.end())
        it->second->map.erase(name);
}

void SceneManager::extractMovableObject(MovableObject* m)
{
    extractMovableObject(m->getName(), m->getMovableType());
}

void SceneManager::extractAllMovableObjectsByType(const String& typeName)
{
    auto it = mMovableObjectCollectionMap.find(typeName);
    // Drops the pointers only; destroyAllMovableObjectsByType is the one that also destroys the
    // objects.
    if (it != mMovableObjectCollectionMap.end())
        it->second->map.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Lights

Light* SceneManager::createLight()
{
    return static_cast<Light*>(createMovableObject(LightFactory::FACTORY_TYPE_NAME));
}

Light* SceneManager::createLight(const String& name)
{
    return static_cast<Light*>(createMovableObject(name, LightFactory::FACTORY_TYPE_NAME));
}

Light* SceneManager::getLight(const String& name) const
{
    return static_cast<Light*>(getMovableObject(name, LightFactory::FACTORY_TYPE_NAME));
}

bool SceneManager::hasLight(const String& name) const
{
    return hasMovableObject(name, LightFactory::FACTORY_TYPE_NAME);
}

void SceneManager::invalidatePerFrameScissorRectCache()
{
    // Light scissor rectangles are cached per frame by the render loop; there is no cache yet.
}

void SceneManager::destroyLight(Light* light)
{
    destroyMovableObject(light);
}

void SceneManager::destroyLight(const String& name)
{
    destroyMovableObject(name, LightFactory::FACTORY_TYPE_NAME);
}

void SceneManager::destroyAllLights()
{
    destroyAllMovableObjectsByType(LightFactory::FACTORY_TYPE_NAME);
}

void SceneManager::destroyAllEntities()
{
    destroyAllMovableObjectsByType("Entity");
}

// ---------------------------------------------------------------------------------------------------------
// Clearing

void SceneManager::clearScene()
{
    // Objects go before the nodes, and tracking ends before the tracked nodes are deleted.
    // Listeners, cameras and the root node remain, so the scene can be filled again afterwards.
    destroyAllStaticGeometry();
    // The instance managers are destroyed here once instancing exists.
    destroyAllMovableObjects();

    // Objects that outlive the clearing, such as cameras or those of other managers, can still be
    // attached to the root and are let go here.
    if (mSceneRoot) {
        mSceneRoot->removeAllChildren();
        mSceneRoot->detachAllObjects();
        // The root survives; whatever it tracked does not.
        if (mSceneRoot->getAutoTrackTarget() && mSceneRoot->getAutoTrackTarget() != mSceneRoot.get())
            mSceneRoot->setAutoTracking(false, nullptr, Vector3::NEGATIVE_UNIT_Z, Vector3::ZERO);
    }
    // Cameras survive too, and must not keep tracking a node that is about to go.
    for (auto& entry : mCameras) {
        SceneNode* target = entry.second->getAutoTrackTarget();
        if (target && target != mSceneRoot.get())
            entry.second->setAutoTracking(false);
    }

    // The lists are emptied before the first delete, so a node being destroyed can no longer be
    // looked up, and the loop runs over a local list that changes to mSceneNodes cannot disturb.
    SceneNodeList nodes;
    nodes.swap(mSceneNodes);
    mNamedNodes.clear();
    mAutoTrackingSceneNodes.clear();
    for (SceneNode* node : nodes)
        delete node;

    // The animations, the skies, the render queue and the auto parameter source are cleared here once
    // they exist.
}

// ---------------------------------------------------------------------------------------------------------
// Static geometry

StaticGeometry* SceneManager::createStaticGeometry(const String&)
{
    return nullptr;
}

StaticGeometry* SceneManager::getStaticGeometry(const String& name) const
{
    auto it = mStaticGeometryList.find(name);
    if (it == mStaticGeometryList.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "StaticGeometry with name '" + name + "' not found",
            "SceneManager::createStaticGeometry");
    }
    return it->second;
}

bool SceneManager::hasStaticGeometry(const String& name) const
{
    return mStaticGeometryList.count(name) != 0;
}

void SceneManager::destroyStaticGeometry(StaticGeometry*)
{
}

void SceneManager::destroyStaticGeometry(const String& name)
{
    mStaticGeometryList.erase(name);
}

void SceneManager::destroyAllStaticGeometry()
{
    mStaticGeometryList.clear();
}

// ---------------------------------------------------------------------------------------------------------
// World geometry and options

void SceneManager::prepareWorldGeometry(const String&)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "World geometry is not supported by the generic SceneManager.",
        "SceneManager::prepareWorldGeometry");
}

void SceneManager::prepareWorldGeometry(DataStreamPtr&, const String&)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "World geometry is not supported by the generic SceneManager.",
        "SceneManager::prepareWorldGeometry");
}

void SceneManager::setWorldGeometry(DataStreamPtr&, const String&)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "World geometry is not supported by the generic SceneManager.",
        "SceneManager::setWorldGeometry");
}

void SceneManager::setWorldGeometry(const String&)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "World geometry is not supported by the generic SceneManager.",
        "SceneManager::setWorldGeometry");
}

// Answers zero where loading would throw, so a caller may ask for the estimate first.
size_t SceneManager::estimateWorldGeometry(DataStreamPtr&, const String&)
{
    return 0;
}

size_t SceneManager::estimateWorldGeometry(const String&)
{
    return 0;
}

SceneManager::ViewPoint SceneManager::getSuggestedViewpoint(bool)
{
    ViewPoint vp;
    vp.position = Vector3::ZERO;
    vp.orientation = Quaternion::IDENTITY;
    return vp;
}

// This manager knows no options: the option methods answer false and leave their output arguments
// as they were.
bool SceneManager::setOption(const String&, const void*)
{
    return false;
}

bool SceneManager::getOption(const String&, void*)
{
    return false;
}

bool SceneManager::hasOption(const String&) const
{
    return false;
}

bool SceneManager::getOptionValues(const String&, StringVector&)
{
    return false;
}

bool SceneManager::getOptionKeys(StringVector&)
{
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Rendering

void SceneManager::firePreUpdateSceneGraph(Camera* camera)
{
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* l : listeners)
        l->sceneGraphUpdateStarted(this, camera);
}

void SceneManager::firePostUpdateSceneGraph(Camera* camera)
{
    const std::vector<Listener*> listeners = mListeners;
    for (Listener* l : listeners)
        l->sceneGraphUpdateEnded(this, camera);
}

// Brings the derived transforms up to date for a frame. The walk starts at the root, which is
// created here if nothing has asked for it yet, and the listeners are called before and after the
// whole update.
void SceneManager::_updateSceneGraph(Camera* cam)
{
    firePreUpdateSceneGraph(cam);
    // Called on Node as a class and not on one scene, and done before the walk so that the walk
    // already takes in the queued changes.
    Node::processQueuedUpdates();
    getRootSceneNode()->_update(true, false);
    firePostUpdateSceneGraph(cam);
}

void SceneManager::_findVisibleObjects(Camera*, VisibleObjectsBoundsInfo*, bool)
{
    // The root node's walk into the render queue (with the display-scene-nodes flag), once the render
    // queue exists.
}

void SceneManager::_findVisibleObjects(Camera* cam, RenderableCollactor* collector, bool onlyShadowCasters)
{
    getRootSceneNode()->_findVisibleObjects(cam, collector, onlyShadowCasters);
}

void SceneManager::_renderScene(Camera* camera, Viewport* vp, bool)
{
    // Needs its name: an unnamed temporary would be destroyed at the end of this statement and pop
    // the manager at once.
    const CurrentSceneManagerScope current(this);
    // The viewport and the camera stay set after the method returns. _getCombinedVisibilityMask
    // goes on using the viewport, and destroyCamera clears the camera pointer when that camera
    // goes.
    mCurrentViewport = vp;
    mCameraInProgress = camera;
    // Has to come before the light search, which reads derived light positions.
    _updateSceneGraph(camera);
    // While rendering to a texture the light list found earlier stays in place, so the camera of
    // that pass does not replace it.
    if (mIlluminationStage != IRS_RENDER_TO_TEXTURE && mFindVisibleObjects)
        findLightsAffectingFrustum(camera);
    // Collecting the visible objects into the render queue, queueing the skies and drawing the queue
    // come with the render loop.
}

AxisAlignedBoxSceneQuery* SceneManager::createAABBQuery(const AxisAlignedBox&, uint32)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Scene queries are not available yet.", "SceneManager::createAABBQuery");
}

SphereSceneQuery* SceneManager::createSphereQuery(const Sphere&, uint32)
{
    VESK_THROW(
        Exception::EXC_NOT_IMPLEMENTED, "Scene queries are not available yet.", "SceneManager::createSphereQuery");
}

PlaneBoundedVolumeListSceneQuery* SceneManager::createPlaneBoundedVolumeQuery(const PlaneBoundedVolumeList&, uint32)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Scene queries are not available yet.",
        "SceneManager::createPlaneBoundedVolumeQuery");
}

RaySceneQuery* SceneManager::createRayQuery(const Ray&, uint32)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Scene queries are not available yet.", "SceneManager::createRayQuery");
}

IntersectionSceneQuery* SceneManager::createIntersectionQuery(uint32)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Scene queries are not available yet.",
        "SceneManager::createIntersectionQuery");
}

void SceneManager::_setDestinationRenderSystem(RenderSystem* sys)
{
    mDestRenderSystem = sys;
    // A render system whose name contains "Direct3D11" gives "hlsl" priority 1 among the unified high-level
    // programs, once those exist.
}

uint32 SceneManager::_getCombinedVisibilityMask() const
{
    // A bit must be set in both masks to remain: 0xFF here and 0x0F in the viewport give 0x0F.
    // With no current viewport the manager's mask applies alone.
    return mCurrentViewport ? mVisibilityMask & SceneLink::viewportVisibilityMask(mCurrentViewport) : mVisibilityMask;
}

// ---------------------------------------------------------------------------------------------------------
// Settings

void SceneManager::setAmbientLight(const ColourValue& colour)
{
    mAmbientLight = colour;
    // Raised on each call, even if the colour is the same as before.
    _markGpuParamsDirty(1);
}

// The density comes before the two linear distances in the arguments, which is easy to mix up as
// all three are Real. The values are stored as given, with no check that start lies before end.
void SceneManager::setFog(FogMode mode, const ColourValue& colour, Real expDensity, Real linearStart, Real linearEnd)
{
    mFogMode = mode;
    mFogColour = colour;
    mFogStart = linearStart;
    mFogEnd = linearEnd;
    mFogDensity = expDensity;
}

void SceneManager::setShadowFarDistance(Real distance)
{
    mDefaultShadowFarDist = distance;
    // Stored along with the distance, so comparisons with squared distances need no square root:
    // 200 gives 40000. The two must be changed together.
    mDefaultShadowFarDistSquared = distance * distance;
}

// ---------------------------------------------------------------------------------------------------------
// Listeners and level-of-detail events

void SceneManager::addListener(Listener* s)
{
    // A listener is entered once, so it gets one call per event and one removeListener is enough.
    // The pointer is only borrowed, so a listener has to be removed before it is destroyed.
    if (std::find(mListeners.begin(), mListeners.end(), s) == mListeners.end())
        mListeners.push_back(s);
}

void SceneManager::removeListener(Listener* s)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), s);
    if (it != mListeners.end())
        mListeners.erase(it);
}

void SceneManager::addLodListener(LodListener* listener)
{
    if (std::find(mLodListeners.begin(), mLodListeners.end(), listener) == mLodListeners.end())
        mLodListeners.push_back(listener);
}

void SceneManager::removeLodListener(LodListener* listener)
{
    auto it = std::find(mLodListeners.begin(), mLodListeners.end(), listener);
    if (it != mLodListeners.end())
        mLodListeners.erase(it);
}

// Lets the listeners vote on whether the event is queued for _handleLodEvents. There is no early
// exit, so each listener is called even after one has agreed. Answers of false, true, false queue
// one copy; with no listeners nothing is queued.
void SceneManager::_notifyMovableObjectLodChanged(MovableObjectLodChangedEvent& evt)
{
    bool queueEvent = false;
    for (LodListener* l : mLodListeners) {
        if (l->prequeueMovableObjectLodChanged(evt))
            queueEvent = true;
    }
    if (queueEvent)
        mMovableObjectLodChangedEvents.push_back(evt);
}

// Votes in the same way as for movable objects, but fills a queue of its own, as the event types
// differ.
void SceneManager::_notifyEntityMeshLodChanged(EntityMeshLodChangedEvent& evt)
{
    bool queueEvent = false;
    for (LodListener* l : mLodListeners) {
        if (l->prequeueEntityMeshLodChanged(evt))
            queueEvent = true;
    }
    if (queueEvent)
        mEntityMeshLodChangedEvents.push_back(evt);
}

void SceneManager::_notifyEntityMaterialLodChanged(EntityMaterialLodChangedEvent& evt)
{
    bool queueEvent = false;
    for (LodListener* l : mLodListeners) {
        if (l->prequeueEntityMaterialLodChanged(evt))
            queueEvent = true;
    }
    if (queueEvent)
        mEntityMaterialLodChangedEvents.push_back(evt);
}

// Delivers the queued events one listener at a time: first movable object events, then mesh, then
// material. Order of arrival holds within a kind but not between kinds. A listener that voted
// against an event still receives it if another one voted for it. The loop walks the live list, so
// listeners must not be added or removed from these callbacks.
void SceneManager::_handleLodEvents()
{
    for (LodListener* l : mLodListeners) {
        for (const MovableObjectLodChangedEvent& evt : mMovableObjectLodChangedEvents)
            l->postqueueMovableObjectLodChanged(evt);
        for (const EntityMeshLodChangedEvent& evt : mEntityMeshLodChangedEvents)
            l->postqueueEntityMeshLodChanged(evt);
        for (const EntityMaterialLodChangedEvent& evt : mEntityMaterialLodChangedEvents)
            l->postqueueEntityMaterialLodChanged(evt);
    }
    // Cleared after the last listener, so that each one gets the full queues. If the listeners
    // have all been removed meanwhile, the events are dropped.
    mMovableObjectLodChangedEvents.clear();
    mEntityMeshLodChangedEvents.clear();
    mEntityMaterialLodChangedEvents.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Factories

SceneManagerFactory::~SceneManagerFactory() = default;

// Filled on first use, because a virtual call to initMetaData from the base constructor would not
// reach the derived factory.
const SceneManagerMetaData& SceneManagerFactory::getMetaData() const
{
    if (!mMetaDataInit) {
        initMetaData();
        // Set only after the data is filled, so if initMetaData throws, the next call tries again.
        mMetaDataInit = true;
    }
    return mMetaData;
}

// Shared by the metadata and by DefaultSceneManager::getTypeName, so an instance reports the same
// type name as its factory.
const String DefaultSceneManagerFactory::FACTORY_TYPE_NAME = "DefaultSceneManager";

DefaultSceneManager::DefaultSceneManager(const String& name) : SceneManager(name)
{
}

DefaultSceneManager::~DefaultSceneManager() = default;

const String& DefaultSceneManager::getTypeName() const
{
    return DefaultSceneManagerFactory::FACTORY_TYPE_NAME;
}

DefaultSceneManagerFactory::~DefaultSceneManagerFactory() = default;

void DefaultSceneManagerFactory::initMetaData() const
{
    mMetaData.typeName = FACTORY_TYPE_NAME;
    // Agrees with the prepareWorldGeometry and setWorldGeometry methods, which throw in the
    // generic manager.
    mMetaData.worldGeometrySupported = false;
}

SceneManager* DefaultSceneManagerFactory::createInstance(const String& instanceName)
{
    return new DefaultSceneManager(instanceName);
}

// Counterpart of createInstance, which allocates with new. The pointer is invalid afterwards, and
// null does nothing.
void DefaultSceneManagerFactory::destroyInstance(SceneManager* instance)
{
    delete instance;
}

} // namespace Vesk

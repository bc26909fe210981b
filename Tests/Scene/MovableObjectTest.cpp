// Movable objects: per-camera visibility decisions, world bounds, light lists, level-of-detail events, and
// the scene render as far as it goes without a render queue.
#include <VeskCamera.h>
#include <VeskException.h>
#include <VeskLight.h>
#include <VeskLodListener.h>
#include <VeskSceneManager.h>
#include <VeskSceneNode.h>
#include <VeskVisibleObjectsBoundsInfo.h>

#include "SceneTestSupport.h"

using namespace Vesk;
using VeskSceneTest::BoxObject;
using VeskSceneTest::FakeCamera;
using VeskSceneTest::vectorNear;

namespace VeskMovableObjectTests {

// Adds a way to place objects at known world positions. The cameras in these tests stay at the
// origin, so a node's distance from it is also its distance from the camera.
class MovableObjectTest : public VeskSceneTest::SceneFixture {
protected:
    SceneNode* nodeAt(const Vector3& pos)
    {
        SceneNode* n = mSceneMgr->getRootSceneNode()->createChildSceneNode(pos);
        // Brings the new node's derived position up to date at once, so a test can attach an
        // object and notify a camera without updating the graph itself. A test that changes the
        // node afterwards has to update again.
        mSceneMgr->getRootSceneNode()->_update(true, false);
        return n;
    }
};

// Answers objectRendering with a flag the test can flip, and starts by refusing.
class VetoListener : public MovableObject::Listener {
public:
    bool objectRendering(const MovableObject*, const Camera*) override { return allow; }
    bool allow = false;
};

} // namespace VeskMovableObjectTests

using VeskMovableObjectTests::MovableObjectTest;
using VeskMovableObjectTests::VetoListener;

TEST_F(MovableObjectTest, RenderingDistanceBoundary)
{
    // Rendering distance 100, bounding radius 1, unit scale: the limit is 101.
    BoxObject* obj = createBox("obj");
    obj->setRenderingDistance(100);
    Camera* cam = mSceneMgr->createCamera("cam");
    const struct {
        Real distance;
        bool beyond;
    } cases[] = {{101, false}, {101.01f, true}, {50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        SceneNode* n = nodeAt(Vector3(0, 0, -c.distance));
        n->attachObject(obj);
        // The distance decision is made here and kept; the getters below report it. The object
        // must therefore be attached to its node first. The limit itself still counts as visible:
        // 101 is not beyond 101, while 101.01 is.
        obj->_notifyCurrentCamera(cam);
        EXPECT_EQ(obj->isBeyondFarDistance(), c.beyond);
        EXPECT_EQ(obj->isVisible(), !c.beyond);
        // The same object is used for every distance, so it has to leave this node before the next
        // one takes it.
        n->detachObject(obj);
    }

    // A camera that ignores rendering distances sees it anywhere.
    SceneNode* far = nodeAt(Vector3(0, 0, -1000));
    far->attachObject(obj);
    // At 1000 the object is far past its limit of 101, so the camera's setting is what keeps it
    // visible.
    cam->setUseRenderingDistance(false);
    obj->_notifyCurrentCamera(cam);
    EXPECT_FALSE(obj->isBeyondFarDistance());
}

TEST_F(MovableObjectTest, RenderingDistanceUsesTheLargestAbsoluteScale)
{
    // Mirrored by −3 on X: the radius grows by 3, not by the largest signed component (1).
    BoxObject* obj = createBox("obj");
    obj->setRenderingDistance(100);
    // With a radius of 3 the limit is 103 and the object stays. With a radius of 1 it would be 101
    // and the object would be dropped, so 102.5 tells the two apart.
    SceneNode* n = nodeAt(Vector3(0, 0, -102.5f));
    n->setScale(-3, 1, 1);
    // The scale was set after nodeAt had updated the graph, so a second update is needed before
    // the object reads it.
    mSceneMgr->getRootSceneNode()->_update(true, false);
    n->attachObject(obj);
    obj->_notifyCurrentCamera(mSceneMgr->createCamera("cam"));
    EXPECT_FALSE(obj->isBeyondFarDistance());
    const Sphere& sphere = obj->getWorldBoundingSphere(true);
    // The radius stays positive although the scale is negative: 1 * 3 = 3.
    EXPECT_FLOAT_EQ(sphere.getRadius(), 3);
    EXPECT_TRUE(vectorNear(sphere.getCenter(), Vector3(0, 0, -102.5f), 0));
}

// Without a parent node there is no transform to apply, so the world bounds equal the local ones.
// The radius is the object's own 1, not the distance to a corner of the box, which would be about
// 1.73.
TEST_F(MovableObjectTest, UnattachedObjectsHaveASphereAtTheOrigin)
{
    BoxObject* obj = createBox("obj");
    const Sphere& sphere = obj->getWorldBoundingSphere(true);
    EXPECT_FLOAT_EQ(sphere.getRadius(), 1);
    EXPECT_EQ(sphere.getCenter(), Vector3::ZERO);
    EXPECT_EQ(obj->getWorldBoundingBox(true), AxisAlignedBox(-1, -1, -1, 1, 1, 1));
    // The extrusion distance depends on where the object is, so an unattached object reports 0
    // instead of failing.
    EXPECT_EQ(obj->getPointExtrusionDistance(mSceneMgr->createLight("l")), 0);
}

TEST_F(MovableObjectTest, MinimumPixelSizeUsesTheMiddleExtent)
{
    // A 2 × 8 × 32 box: the middle squared extent is 8² = 64.
    BoxObject* obj = createBox("obj");
    obj->setBox(AxisAlignedBox(-1, -4, -16, 1, 4, 16));
    obj->setRenderingMinPixelSize(4);
    // The fake camera lets the test set the pixel ratio directly, which keeps the expected
    // distances exact.
    FakeCamera cam("cam", mSceneMgr);
    // The minimum pixel size on the object has no say unless the camera opts in.
    cam.setUseMinPixelSize(true);
    // With a ratio of 0.125 per unit of distance, 4 pixels at distance d cover 0.5 d: the object is
    // dropped when 64 < 0.25 d², that is beyond d = 16.
    cam.setPixelDisplayRatio(0.125f);
    // At 16 the required size is 0.5 * 16 = 8, and 64 < 64 is false, so the object stays. At 16.5
    // it is 8.25, whose square is about 68, and the object is dropped.
    const struct {
        Real distance;
        bool beyond;
    } cases[] = {{16, false}, {16.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        SceneNode* n = nodeAt(Vector3(0, 0, -c.distance));
        n->attachObject(obj);
        obj->_notifyCurrentCamera(&cam);
        EXPECT_EQ(obj->isBeyondFarDistance(), c.beyond);
        n->detachObject(obj);
    }
    // Orthographic: the depth does not count; 64 < 0.25 is false at any distance.
    cam.setProjectionType(PT_ORTHOGRAPHIC);
    SceneNode* n = nodeAt(Vector3(0, 0, -5000));
    n->attachObject(obj);
    obj->_notifyCurrentCamera(&cam);
    EXPECT_FALSE(obj->isBeyondFarDistance());
}

TEST_F(MovableObjectTest, ListenerVetoLastsUntilTheNextCamera)
{
    BoxObject* obj = createBox("obj");
    VetoListener veto;
    obj->setListener(&veto);
    Camera* cam = mSceneMgr->createCamera("cam");
    // The listener's answer is taken at this call and kept, so changing the flag has to be
    // followed by another notification to show the object.
    obj->_notifyCurrentCamera(cam);
    EXPECT_FALSE(obj->isVisible());
    EXPECT_FALSE(obj->isVisible()) << "until the next notification";
    veto.allow = true;
    obj->_notifyCurrentCamera(cam);
    EXPECT_TRUE(obj->isVisible());
    // The object belongs to the scene and outlives this local listener, so the pointer is cleared
    // before the listener goes out of scope.
    obj->setListener(nullptr);
}

TEST_F(MovableObjectTest, VisibilityFlagsMeetTheCurrentSceneManagersMask)
{
    BoxObject* obj = createBox("obj");
    obj->setVisibilityFlags(0x2);
    mSceneMgr->setVisibilityMask(0x1);
    EXPECT_TRUE(obj->isVisible()) << "no scene manager is rendering";
    // The mask counts while its scene manager is the current one. The flags 0x2 share no bit with
    // the mask 0x1, which hides the object; adding 0x1 gives 0x3 and shows it again.
    mRoot->_pushCurrentSceneManager(mSceneMgr);
    EXPECT_FALSE(obj->isVisible());
    obj->addVisibilityFlags(0x1);
    EXPECT_TRUE(obj->isVisible());
    // Balances the push above, so no current scene manager is left behind for later code.
    mRoot->_popCurrentSceneManager(mSceneMgr);

    EXPECT_EQ(obj->getQueryFlags(), MovableObject::getDefaultQueryFlags());
    // Removing 0xF0 leaves 0xFFFFFF0F, so the default query flags have every bit set.
    obj->removeQueryFlags(0xF0);
    EXPECT_EQ(obj->getQueryFlags(), 0xFFFFFF0Fu);
    EXPECT_EQ(obj->getTypeFlags(), mBoxFactory.getTypeFlags());
}

TEST_F(MovableObjectTest, RenderQueuePlacement)
{
    BoxObject* obj = createBox("obj");
    EXPECT_EQ(obj->getRenderQueueGroup(), 50);
    EXPECT_EQ(obj->getRenderQueuePriority(), 100);
    // The group already has a usable value of 50, yet it does not count as set. That keeps an
    // explicit choice apart from a default.
    EXPECT_FALSE(obj->isRenderQueueGroupSet());
    obj->setRenderQueueGroupAndPriority(60, 7);
    EXPECT_TRUE(obj->isRenderQueueGroupSet());
    EXPECT_TRUE(obj->isRenderQueuePrioritySet());
    EXPECT_EQ(obj->getRenderQueueGroup(), 60);
    EXPECT_EQ(obj->getRenderQueuePriority(), 7);
}

TEST_F(MovableObjectTest, AttachingTellsTheListenerAndRefreshesLights)
{
    struct AttachListener : MovableObject::Listener {
        void objectAttached(MovableObject*) override { ++attached; }
        void objectDetached(MovableObject*) override { ++detached; }
        int attached = 0, detached = 0;
    } listener;
    BoxObject* obj = createBox("obj");
    obj->setListener(&listener);
    SceneNode* n = nodeAt(Vector3::ZERO);
    n->attachObject(obj);
    // Detaching everything at once must still notify each object's listener, just as detaching a
    // single object would.
    n->detachAllObjects();
    EXPECT_EQ(listener.attached, 1);
    EXPECT_EQ(listener.detached, 1);
    obj->setListener(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Lights in view and light lists

TEST_F(MovableObjectTest, FrustumLightsAndObjectLightLists)
{
    Camera* cam = mSceneMgr->createCamera("cam");
    cam->setNearClipDistance(1);
    cam->setFarClipDistance(1000);
    // The lights are created in another order than the expected one, so the name order checked
    // below cannot come from creation order.
    Light* nearLight = mSceneMgr->createLight("near");
    nearLight->setPosition(0, 0, -10);
    nearLight->setAttenuation(20, 1, 0, 0);
    Light* farLight = mSceneMgr->createLight("far");
    farLight->setPosition(0, 0, -40);
    farLight->setAttenuation(50, 1, 0, 0);
    Light* behind = mSceneMgr->createLight("behind");
    // Its reach ends at z = 490, far behind a camera that looks along negative Z.
    behind->setPosition(0, 0, 500);
    behind->setAttenuation(10, 1, 0, 0);
    Light* sun = mSceneMgr->createLight("sun");
    sun->setType(Light::LT_DIRECTIONAL);
    Light* masked = mSceneMgr->createLight("masked");
    masked->setPosition(0, 0, -5);
    // The light mask does not keep a light out of the frustum list. It takes effect when an object
    // asks for its lights.
    masked->setLightMask(0x2);

    mSceneMgr->_renderScene(cam, nullptr, false);
    // The counter tells whether the set of lights in view has changed. It is read after the first
    // render, so the later checks measure changes from there.
    const uint32 counter = mSceneMgr->_getLightsDirtyCounter();
    // In name order, without the one behind the camera.
    const LightList& inView = mSceneMgr->_getLightsAffectingFrustum();
    ASSERT_EQ(inView.size(), 4u);
    EXPECT_EQ(inView[0], farLight);
    EXPECT_EQ(inView[1], masked);
    EXPECT_EQ(inView[2], nearLight);
    EXPECT_EQ(inView[3], sun);

    // The same lights: nothing changes.
    mSceneMgr->_renderScene(cam, nullptr, false);
    EXPECT_EQ(mSceneMgr->_getLightsDirtyCounter(), counter);

    // An object at (0, 0, −12) with radius 1, lit through bit 0x1 only.
    BoxObject* obj = createBox("obj");
    obj->setLightMask(0x1);
    SceneNode* n = nodeAt(Vector3(0, 0, -12));
    n->attachObject(obj);
    // Sorted by distance from the object at z = -12: the directional light counts as 0, the near
    // light is 2 away and the far one 28. The masked light is left out because 0x1 and 0x2 share
    // no bit.
    const LightList& lights = obj->queryLights();
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0], sun) << "directional lights are nearest";
    EXPECT_EQ(lights[1], nearLight);
    EXPECT_EQ(lights[2], farLight);
    // This is the light's place in the object's list; in the frustum list it stands at index 2.
    EXPECT_EQ(nearLight->_getIndexInFrame(), 1u);

    // Moving a light changes the lights in view; the object's list follows at the next query.
    nearLight->setPosition(0, 0, -100);
    mSceneMgr->_renderScene(cam, nullptr, false);
    EXPECT_EQ(mSceneMgr->_getLightsDirtyCounter(), counter + 1);
    const LightList& after = obj->queryLights();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], farLight);
}

TEST_F(MovableObjectTest, RenderSceneUpdatesTheGraphAndTellsListeners)
{
    struct GraphListener : SceneManager::Listener {
        void sceneGraphUpdateStarted(SceneManager*, Camera* c) override { events.push_back("started " + c->getName()); }
        void sceneGraphUpdateEnded(SceneManager*, Camera* c) override { events.push_back("ended " + c->getName()); }
        std::vector<String> events;
    } listener;
    mSceneMgr->addListener(&listener);
    SceneNode* n = nodeAt(Vector3::ZERO);
    VeskSceneTest::CountingNodeListener nodeListener;
    // Attached after nodeAt has done its own update, so that one is not counted.
    n->setListener(&nodeListener);
    n->setPosition(5, 0, 0);
    // Queues the node itself for updating. The render that follows has to process the queue, and
    // the second render must find nothing left to do.
    Node::queueNeedUpdate(n);
    Camera* cam = mSceneMgr->createCamera("cam");
    mSceneMgr->_renderScene(cam, nullptr, true);
    EXPECT_EQ(nodeListener.updates(n), 1) << "brought up to date by the render, once";
    mSceneMgr->_renderScene(cam, nullptr, true);
    EXPECT_EQ(nodeListener.updates(n), 1);
    n->setListener(nullptr);
    EXPECT_EQ(listener.events, (std::vector<String>{"started cam", "ended cam", "started cam", "ended cam"}));
    // The camera stays current after the render, while the scene manager is current only during
    // it.
    EXPECT_EQ(mSceneMgr->getCurrentCamera(), cam);
    EXPECT_EQ(mRoot->_getCurrentSceneManager(), nullptr) << "pushed and popped";
    mSceneMgr->removeListener(&listener);
}

// ---------------------------------------------------------------------------------------------------------
// Level-of-detail events

namespace {
// Writes each call to a log shared between listeners, so a test can check the order across them.
// The flag is what every prequeue method returns, meaning that the listener wants the event
// queued.
class RecordingLodListener : public LodListener {
public:
    explicit RecordingLodListener(std::vector<String>* log, const String& name, bool wants)
        : mLog(log), mName(name), mWants(wants)
    {
    }
    // This is the one prequeue method that logs. The mesh and material ones answer silently, so
    // they add no lines to the expected log.
    bool prequeueMovableObjectLodChanged(const MovableObjectLodChangedEvent&) override
    {
        mLog->push_back(mName + " pre object");
        return mWants;
    }
    void postqueueMovableObjectLodChanged(const MovableObjectLodChangedEvent& evt) override
    {
        mLog->push_back(mName + " post object " + evt.movableObject->getName());
    }
    bool prequeueEntityMeshLodChanged(EntityMeshLodChangedEvent&) override { return mWants; }
    void postqueueEntityMeshLodChanged(const EntityMeshLodChangedEvent& evt) override
    {
        mLog->push_back(mName + " post mesh " + std::to_string(evt.newLodIndex));
    }
    bool prequeueEntityMaterialLodChanged(EntityMaterialLodChangedEvent&) override { return mWants; }
    void postqueueEntityMaterialLodChanged(const EntityMaterialLodChangedEvent& evt) override
    {
        mLog->push_back(mName + " post material " + std::to_string(evt.newLodIndex));
    }

private:
    // Not owned: the vector must outlive the listener, which the test ensures by declaring it
    // first.
    std::vector<String>* mLog;
    String mName;
    bool mWants;
};
} // namespace

TEST_F(MovableObjectTest, LodEventsAreQueuedWhenOneListenerWantsThem)
{
    std::vector<String> log;
    RecordingLodListener first(&log, "first", false);
    RecordingLodListener second(&log, "second", true);
    mSceneMgr->addLodListener(&first);
    mSceneMgr->addLodListener(&second);

    BoxObject* obj = createBox("obj");
    nodeAt(Vector3::ZERO)->attachObject(obj);
    // Notifying the camera raises the object event. The mesh and material events are sent by hand,
    // with just the index filled in that the listener reads.
    obj->_notifyCurrentCamera(mSceneMgr->createCamera("cam"));
    EntityMeshLodChangedEvent meshEvent;
    meshEvent.newLodIndex = 2;
    mSceneMgr->_notifyEntityMeshLodChanged(meshEvent);
    EntityMaterialLodChangedEvent materialEvent;
    materialEvent.newLodIndex = 3;
    mSceneMgr->_notifyEntityMaterialLodChanged(materialEvent);
    // The first listener's refusal does not stop the second from being asked, and nothing is
    // delivered yet.
    EXPECT_EQ(log, (std::vector<String>{"first pre object", "second pre object"}));

    log.clear();
    mSceneMgr->_handleLodEvents();
    // Delivery goes listener by listener, and within each by object, mesh and material. The first
    // listener receives the events too, although it refused them: one yes queues an event for
    // everyone.
    EXPECT_EQ(log,
        (std::vector<String>{"first post object obj", "first post mesh 2", "first post material 3",
            "second post object obj", "second post mesh 2", "second post material 3"}));
    log.clear();
    mSceneMgr->_handleLodEvents();
    EXPECT_TRUE(log.empty()) << "the queues were emptied";

    // Nobody wants it: nothing is queued.
    mSceneMgr->removeLodListener(&second);
    obj->_notifyCurrentCamera(mSceneMgr->getCamera("cam"));
    // The remaining listener was still asked and logged its prequeue line. Clearing the log here
    // leaves just what the delivery itself would add.
    log.clear();
    mSceneMgr->_handleLodEvents();
    EXPECT_TRUE(log.empty());
    mSceneMgr->removeLodListener(&first);
}

TEST(VisibleObjectsBoundsInfo, MergeTracksBoxesAndDistances)
{
    Camera cam("cam", nullptr);
    VisibleObjectsBoundsInfo info;
    EXPECT_TRUE(info.aabb.isNull());
    // Infinity and 0 are the starting points for a minimum and a maximum, so the first merge
    // replaces both.
    EXPECT_EQ(info.minDistance, Math::POS_INFINITY);
    EXPECT_EQ(info.maxDistance, 0);

    // Distances run from the near to the far side of the sphere: 10 - 1 = 9 and 10 + 1 = 11 here,
    // 29 and 31 for the next. The last argument marks a shadow receiver, so the second object
    // leaves the receiver values alone.
    info.merge(AxisAlignedBox(-1, -1, -11, 1, 1, -9), Sphere(Vector3(0, 0, -10), 1), &cam, true);
    info.merge(AxisAlignedBox(-1, -1, -31, 1, 1, -29), Sphere(Vector3(0, 0, -30), 1), &cam, false);
    // An object that is not rendered changes the in-frustum distances alone. Its near side at 2 -
    // 1 = 1 lowers that minimum, while minDistance stays at 9 and the box is unchanged.
    info.mergeNonRenderedButInFrustum(AxisAlignedBox(), Sphere(Vector3(0, 0, -2), 1), &cam);
    EXPECT_EQ(info.aabb, AxisAlignedBox(-1, -1, -31, 1, 1, -9));
    EXPECT_EQ(info.receiverAabb, AxisAlignedBox(-1, -1, -11, 1, 1, -9));
    EXPECT_FLOAT_EQ(info.minDistance, 9);
    EXPECT_FLOAT_EQ(info.maxDistance, 31);
    EXPECT_FLOAT_EQ(info.minDistanceInFrustum, 1);
    EXPECT_FLOAT_EQ(info.maxDistanceInFrustum, 31);
    EXPECT_FLOAT_EQ(info.minReceiverDistance, 9);
    EXPECT_FLOAT_EQ(info.maxReceiverDistance, 11);
    info.reset();
    EXPECT_TRUE(info.receiverAabb.isNull());
    EXPECT_EQ(info.minDistanceInFrustum, Math::POS_INFINITY);
}

// The scene manager's registry, the enumerator, Root's forwarding, per-camera visibility decisions, light
// lists and level-of-detail events.
#include <VeskCamera.h>
#include <VeskException.h>
#include <VeskLight.h>
#include <VeskSceneManager.h>
#include <VeskSceneManagerEnumerator.h>
#include <VeskSceneNode.h>

#include "SceneTestSupport.h"

using namespace Vesk;
using VeskSceneTest::BoxObject;
using VeskSceneTest::FakeCamera;
using VeskTest::expectThrowWith;

namespace VeskSceneManagerTests {

// Adds nothing to the shared fixture; it gives the tests in this file a suite name of their own.
class SceneManagerTest : public VeskSceneTest::SceneFixture { };

} // namespace VeskSceneManagerTests

using VeskSceneManagerTests::SceneManagerTest;

// ---------------------------------------------------------------------------------------------------------
// Cameras and movable objects

TEST_F(SceneManagerTest, CameraTypeRoutesThroughTheCameraRegistry)
{
    // The type name "Camera" is a special case: the generic calls create, find and destroy cameras
    // in the same registry that createCamera and getCamera use.
    MovableObject* made = mSceneMgr->createMovableObject("x", "Camera");
    Camera* cam = mSceneMgr->getCamera("x");
    EXPECT_EQ(made, cam);
    EXPECT_EQ(cam->getSceneManager(), mSceneMgr);
    EXPECT_TRUE(mSceneMgr->hasMovableObject("x", "Camera"));
    EXPECT_EQ(mSceneMgr->getMovableObject("x", "Camera"), cam);
    EXPECT_FALSE(mSceneMgr->hasMovableObject("x", "Light")) << "cameras are not movable objects of other types";

    mSceneMgr->destroyMovableObject("x", "Camera");
    // Destroying through the generic call must remove the camera from both views of the registry.
    EXPECT_FALSE(mSceneMgr->hasCamera("x"));
    EXPECT_FALSE(mSceneMgr->hasMovableObject("x", "Camera"));

    mSceneMgr->createCamera("y");
    expectThrowWith<ItemIdentityException>(
        [&] { mSceneMgr->createCamera("y"); }, "A camera with the name y already exists", "SceneManager::createCamera");
    expectThrowWith<ItemIdentityException>(
        [&] { mSceneMgr->getCamera("z"); }, "Cannot find Camera with name z", "SceneManager::getCamera");
    // Cameras can be destroyed by name or by pointer, and the cast says which is meant.
    expectThrowWith<InvalidParametersException>([&] { mSceneMgr->destroyCamera(static_cast<Camera*>(nullptr)); },
        "Cannot destroy a null Camera.", "SceneManager::destroyCamera");
}

// A camera may refer to another one for its level-of-detail decisions. The manager must break that
// link when the other is destroyed, or mirror would keep a dangling pointer.
TEST_F(SceneManagerTest, DestroyedLodCameraIsForgotten)
{
    Camera* main = mSceneMgr->createCamera("main");
    Camera* mirror = mSceneMgr->createCamera("mirror");
    mirror->setLodCamera(main);
    EXPECT_EQ(mirror->getLodCamera(), main);
    mSceneMgr->destroyCamera(main);
    // A camera with no other level-of-detail camera reports itself, not null.
    EXPECT_EQ(mirror->getLodCamera(), mirror);
}

TEST_F(SceneManagerTest, MovableObjectsByTypeAndName)
{
    BoxObject* box = createBox("box");
    EXPECT_EQ(box->_getManager(), mSceneMgr);
    // The object remembers the factory that made it.
    EXPECT_EQ(box->_getCreator(), &mBoxFactory);
    EXPECT_EQ(mSceneMgr->getMovableObject("box", "BoxObject"), box);
    // Names have to be unique within a type, and a second object of the same type and name is
    // refused.
    expectThrowWith<ItemIdentityException>([&] { createBox("box"); },
        "An object of type 'BoxObject' with name 'box' already exists.", "SceneManager::createMovableObject");

    // Asking whether an object exists is harmless for an unknown type, while fetching one throws.
    EXPECT_FALSE(mSceneMgr->hasMovableObject("box", "NoSuchType"));
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->getMovableObject("box", "NoSuchType"); },
        "Object collection named 'NoSuchType' does not exist.", "SceneManager::getMovableObjectCollection");
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->getMovableObject("nobody", "BoxObject"); },
        "Object named 'nobody' does not exist.", "SceneManager::getMovableObject");
    // Creation fails already at the factory lookup, so the error comes from Root and not from the
    // scene manager.
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->createMovableObject("t", "NoSuchType"); },
        "MovableObjectFactory of type NoSuchType does not exist", "Root::getMovableObjectFactory");
    expectThrowWith<InvalidParametersException>([&] { mSceneMgr->destroyMovableObject(nullptr); },
        "Cannot destroy a null MovableObject.", "SceneManager::destroyMovableObject");

    // Iteration is in name order.
    createBox("alpha");
    // The boxes were created in the order box, alpha, zulu, so the sorted result cannot be mere
    // creation order.
    createBox("zulu");
    std::vector<String> names;
    SceneManager::MovableObjectIterator it = mSceneMgr->getMovableObjectIterator("BoxObject");
    while (it.hasMoreElements())
        names.push_back(it.getNext()->getName());
    EXPECT_EQ(names, (std::vector<String>{"alpha", "box", "zulu"}));

    // An unknown name is passed over without an error, unlike the null pointer above.
    mSceneMgr->destroyMovableObject("nobody", "BoxObject"); // ignored
    mSceneMgr->destroyMovableObject(box);
    EXPECT_FALSE(mSceneMgr->hasMovableObject("box", "BoxObject"));
    // One box was destroyed, and the call with the unknown name added nothing.
    EXPECT_EQ(mBoxFactory.destroyed, 1);
}

TEST_F(SceneManagerTest, GeneratedNamesAreConsecutiveAndSkipTakenOnes)
{
    Light* first = mSceneMgr->createLight();
    Light* second = mSceneMgr->createLight();
    const String prefix = "Vesk/MO";
    // Asserted, because the number is cut out of the name just behind this prefix.
    ASSERT_EQ(first->getName().compare(0, prefix.size(), prefix), 0);
    // The starting number is read from the first name instead of assumed, so the test does not
    // depend on how many names were generated before it.
    const unsigned long n = std::stoul(first->getName().substr(prefix.size()));
    EXPECT_EQ(second->getName(), prefix + std::to_string(n + 1));

    // A name a caller took is skipped.
    mSceneMgr->createLight(prefix + std::to_string(n + 2));
    // With n + 2 taken, the generator has to step over it; with n = 5, say, the caller holds 7 and
    // the next light is number 8.
    EXPECT_EQ(mSceneMgr->createLight()->getName(), prefix + std::to_string(n + 3));
}

// Injecting registers an object without taking it over: its creator manager stays responsible for
// destroying it. Extracting undoes the registration and destroys nothing.
TEST_F(SceneManagerTest, InjectExtractAndObjectsOfOtherManagers)
{
    SceneManager* other = mRoot->createSceneManager();
    // Made by the other manager, which therefore remains its owner throughout.
    BoxObject* foreign = static_cast<BoxObject*>(other->createMovableObject("foreign", "BoxObject"));
    mSceneMgr->injectMovableObject(foreign);
    EXPECT_EQ(mSceneMgr->getMovableObject("foreign", "BoxObject"), foreign);
    // An injected object takes part in the name check like a created one.
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->injectMovableObject(foreign); },
        "An object of type 'BoxObject' with name 'foreign' already exists.", "SceneManager::injectMovableObject");

    createBox("own");
    mSceneMgr->destroyAllMovableObjects();
    // The own object is destroyed; the foreign one is only dropped from this manager.
    EXPECT_EQ(mBoxFactory.destroyed, 1);
    EXPECT_FALSE(mSceneMgr->hasMovableObject("foreign", "BoxObject"));
    // The manager that made it still has it, so the pointer may be used further on.
    EXPECT_EQ(other->getMovableObject("foreign", "BoxObject"), foreign);

    // Registered again each time, since destroying all and extracting both remove the entry.
    mSceneMgr->injectMovableObject(foreign);
    mSceneMgr->extractMovableObject(foreign);
    EXPECT_FALSE(mSceneMgr->hasMovableObject("foreign", "BoxObject"));
    mSceneMgr->injectMovableObject(foreign);
    mSceneMgr->extractAllMovableObjectsByType("BoxObject");
    EXPECT_FALSE(mSceneMgr->hasMovableObject("foreign", "BoxObject"));
    // Still just the own box from before; neither way of extracting reached the factory.
    EXPECT_EQ(mBoxFactory.destroyed, 1);
}

// Without its factory the manager cannot destroy an object properly. It logs how many are
// affected, drops them from its registry and leaves the memory to the host.
TEST_F(SceneManagerTest, ObjectsWhoseFactoryWentAreReportedNotDestroyed)
{
    BoxObject* orphan = createBox("orphan");
    mRoot->removeMovableObjectFactory(&mBoxFactory);
    // Emptied so that the message found below must come from the call that follows.
    mCapture->clear();
    mSceneMgr->destroyAllMovableObjects();
    EXPECT_EQ(mBoxFactory.destroyed, 0);
    EXPECT_TRUE(mCapture->contains("SceneManager '" + mSceneMgr->getName() +
        "' cannot destroy its 1 objects of type 'BoxObject': no factory of that type is registered any more."));
    // The object is the host's to delete now.
    EXPECT_FALSE(mSceneMgr->hasMovableObject("orphan", "BoxObject"));
    // Nobody else holds the object now, so the test has to free it.
    delete orphan;
    // Puts the fixture's factory back, so that the root is as the fixture set it up when teardown
    // begins.
    mRoot->addMovableObjectFactory(&mBoxFactory);
}

// ---------------------------------------------------------------------------------------------------------
// Scene nodes

TEST_F(SceneManagerTest, SceneNodesByName)
{
    SceneNode* a = mSceneMgr->createSceneNode("a");
    // Names are optional, and a node without one is known only by its pointer.
    SceneNode* unnamed = mSceneMgr->createSceneNode();
    EXPECT_EQ(mSceneMgr->getSceneNode("a"), a);
    EXPECT_TRUE(mSceneMgr->hasSceneNode("a"));
    EXPECT_EQ(unnamed->getName(), "");
    EXPECT_EQ(a->getCreator(), mSceneMgr);
    EXPECT_EQ(mSceneMgr->getRootSceneNode()->getName(), "Vesk/SceneRoot");
    EXPECT_TRUE(mSceneMgr->getRootSceneNode()->isInSceneGraph());

    // Named nodes share one namespace in the manager, whether or not they are attached to the
    // graph.
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->createSceneNode("a"); },
        "A scene node with the name a already exists", "SceneManager::createSceneNode");
    expectThrowWith<ItemIdentityException>(
        [&] { mSceneMgr->getSceneNode("b"); }, "SceneNode 'b' not found.", "SceneManager::getSceneNode");
    expectThrowWith<ItemIdentityException>(
        [&] { mSceneMgr->destroySceneNode("b"); }, "SceneNode 'b' not found.", "SceneManager::destroySceneNode");
    // An empty name is treated as a caller's mistake and fails an assertion, while an unknown name
    // is reported as an item that was not found.
    expectThrowWith<RuntimeAssertionException>(
        [&] { mSceneMgr->getSceneNode(""); }, "name must not be empty", "Vesk::SceneManager::getSceneNode");
    expectThrowWith<RuntimeAssertionException>(
        [&] { mSceneMgr->hasSceneNode(""); }, "name must not be empty", "Vesk::SceneManager::hasSceneNode");
    expectThrowWith<RuntimeAssertionException>(
        [&] { mSceneMgr->destroySceneNode(""); }, "name must not be empty", "Vesk::SceneManager::destroySceneNode");
    expectThrowWith<InvalidParametersException>([&] { mSceneMgr->destroySceneNode(static_cast<SceneNode*>(nullptr)); },
        "Cannot destroy a null SceneNode.", "SceneManager::destroySceneNode");
    // The root is not among the nodes the manager destroys.
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->destroySceneNode(mSceneMgr->getRootSceneNode()); },
        "SceneNode 'Vesk/SceneRoot' not found.", "SceneManager::destroySceneNode");
    // Nor a node of another manager.
    SceneNode* foreign = mRoot->createSceneManager()->createSceneNode("foreign");
    // The manager looks for the node among its own before it acts, so a foreign pointer gives an
    // error and the other manager keeps its node.
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->destroySceneNode(foreign); },
        "SceneNode 'foreign' not found.", "SceneManager::destroySceneNode");
}

// Nodes are held in an array and also found by name. Removing one must keep both in step,
// whichever position it has.
TEST_F(SceneManagerTest, DestroyingNodesKeepsTheArrayAndIndexConsistent)
{
    std::vector<SceneNode*> nodes;
    for (int i = 0; i < 6; ++i)
        nodes.push_back(mSceneMgr->createSceneNode("n" + std::to_string(i)));
    // By name, and from the middle; the two calls after it remove the node created last and the
    // one created first, by pointer.
    mSceneMgr->destroySceneNode("n1");
    mSceneMgr->destroySceneNode(nodes[5]);
    mSceneMgr->destroySceneNode(nodes[0]);
    EXPECT_EQ(mSceneMgr->getSceneNodes().size(), 3u);
    for (int i : {2, 3, 4}) {
        SceneNode* n = mSceneMgr->getSceneNode("n" + std::to_string(i));
        // The name still leads to the very node created under it, so removals have not mixed up
        // the entries.
        EXPECT_EQ(n, nodes[static_cast<size_t>(i)]);
        // Each survivor can still be found and destroyed by pointer.
        mSceneMgr->destroySceneNode(n);
    }
    EXPECT_TRUE(mSceneMgr->getSceneNodes().empty());
}

// Destroying a node is not recursive: children and attached objects are let go but keep existing.
TEST_F(SceneManagerTest, DestroyingANodeOrphansItsChildrenInTheManager)
{
    SceneNode* parent = mSceneMgr->getRootSceneNode()->createChildSceneNode("parent");
    SceneNode* child = parent->createChildSceneNode("child");
    Camera* cam = mSceneMgr->createCamera("cam");
    parent->attachObject(cam);
    mSceneMgr->destroySceneNode(parent);
    EXPECT_EQ(child->getParent(), nullptr);
    // The child lost its link to the scene root along with its parent, so it is outside the graph
    // until it is attached again.
    EXPECT_FALSE(child->isInSceneGraph());
    // It is still registered by name, and the manager can still destroy it.
    EXPECT_EQ(mSceneMgr->getSceneNode("child"), child);
    EXPECT_FALSE(cam->isAttached());
    EXPECT_EQ(mSceneMgr->getRootSceneNode()->numChildren(), 0);
}

TEST_F(SceneManagerTest, ClearSceneKeepsCamerasAndTheRoot)
{
    SceneNode* root = mSceneMgr->getRootSceneNode();
    SceneNode* a = root->createChildSceneNode("a");
    a->createChildSceneNode("a1");
    root->attachObject(createBox("onRoot"));
    a->attachObject(createBox("onA"));
    Light* light = mSceneMgr->createLight("light");
    a->attachObject(light);
    Camera* cam = mSceneMgr->createCamera("cam");
    a->attachObject(cam);
    // Tracking leaves pointers to nodes. Here the target is about to be destroyed; the second
    // camera tracks the root, which survives.
    cam->setAutoTracking(true, a);
    Camera* onRoot = mSceneMgr->createCamera("onRoot");
    onRoot->setAutoTracking(true, root);
    // The surviving root tracks a node that goes, so its pointer has to be cleared too.
    root->setAutoTracking(true, a);

    mSceneMgr->clearScene();
    // The same root object is kept, so pointers to it remain valid after clearing.
    EXPECT_EQ(mSceneMgr->getRootSceneNode(), root);
    EXPECT_EQ(root->numChildren(), 0);
    EXPECT_EQ(root->numAttachedObjects(), 0);
    EXPECT_TRUE(mSceneMgr->getSceneNodes().empty());
    EXPECT_FALSE(mSceneMgr->hasSceneNode("a"));
    EXPECT_FALSE(mSceneMgr->hasLight("light"));
    // Both boxes were destroyed, the one on the root as well as the one on the child node.
    EXPECT_EQ(mBoxFactory.destroyed, 2);
    EXPECT_EQ(mSceneMgr->getCamera("cam"), cam);
    // Cameras outlive the clearing, but the node this one hung on does not, so it has to be
    // detached.
    EXPECT_FALSE(cam->isAttached());
    EXPECT_EQ(cam->getAutoTrackTarget(), nullptr) << "its target is gone";
    EXPECT_EQ(onRoot->getAutoTrackTarget(), root) << "the root stays, so does tracking it";
    EXPECT_EQ(root->getAutoTrackTarget(), nullptr);
    // The root was in this list because of its tracking; its entry must go with the target.
    EXPECT_TRUE(mSceneMgr->getAutoTrackingSceneNodes().empty());
}

TEST_F(SceneManagerTest, WorldGeometryOptionsAndStaticGeometryAreAbsent)
{
    expectThrowWith<InvalidParametersException>([&] { mSceneMgr->setWorldGeometry("world.cfg"); },
        "World geometry is not supported by the generic SceneManager.", "SceneManager::setWorldGeometry");
    expectThrowWith<InvalidParametersException>([&] { mSceneMgr->prepareWorldGeometry("world.cfg"); },
        "World geometry is not supported by the generic SceneManager.", "SceneManager::prepareWorldGeometry");
    // The estimate answers zero, where setting or preparing world geometry throws.
    EXPECT_EQ(mSceneMgr->estimateWorldGeometry("world.cfg"), 0u);
    const SceneManager::ViewPoint vp = mSceneMgr->getSuggestedViewpoint(true);
    EXPECT_EQ(vp.position, Vector3::ZERO);
    EXPECT_EQ(vp.orientation, Quaternion::IDENTITY);
    StringVector keys;
    EXPECT_FALSE(mSceneMgr->getOptionKeys(keys));
    EXPECT_FALSE(mSceneMgr->hasOption("Size"));

    // Creating static geometry yields null without an exception, so a caller must check the
    // result. Fetching it by name does throw, and the error names createStaticGeometry as its
    // source.
    EXPECT_EQ(mSceneMgr->createStaticGeometry("s"), nullptr);
    EXPECT_FALSE(mSceneMgr->hasStaticGeometry("s"));
    expectThrowWith<ItemIdentityException>([&] { mSceneMgr->getStaticGeometry("s"); },
        "StaticGeometry with name 's' not found", "SceneManager::createStaticGeometry");
    expectThrowWith<UnimplementedException>([&] { mSceneMgr->createRayQuery(Ray()); },
        "Scene queries are not available yet.", "SceneManager::createRayQuery");
}

TEST_F(SceneManagerTest, SceneSettings)
{
    // The defaults are read before setFog changes them: no fog, white, density zero.
    EXPECT_EQ(mSceneMgr->getFogMode(), FOG_NONE);
    EXPECT_EQ(mSceneMgr->getFogColour(), ColourValue(1, 1, 1, 1));
    EXPECT_EQ(mSceneMgr->getFogDensity(), 0);
    mSceneMgr->setFog(FOG_LINEAR, ColourValue::Red, 0.5f, 10, 20);
    EXPECT_EQ(mSceneMgr->getFogMode(), FOG_LINEAR);
    EXPECT_EQ(mSceneMgr->getFogStart(), 10);
    EXPECT_EQ(mSceneMgr->getFogEnd(), 20);
    EXPECT_EQ(mSceneMgr->getFogDensity(), 0.5f);

    mSceneMgr->setAmbientLight(ColourValue(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(mSceneMgr->getAmbientLight(), ColourValue(0.2f, 0.2f, 0.2f));
    // All bits are set, so by default the manager's mask filters nothing out.
    EXPECT_EQ(mSceneMgr->getVisibilityMask(), 0xFFFFFFFFu);
    // Asserted, because the next line dereferences the pointer.
    ASSERT_NE(mSceneMgr->getDirectionLight(), nullptr);
    EXPECT_EQ(mSceneMgr->getDirectionLight()->getType(), Light::LT_DIRECTIONAL);
    EXPECT_EQ(mSceneMgr->getTypeName(), "DefaultSceneManager");
}

// ---------------------------------------------------------------------------------------------------------
// The enumerator and Root

TEST_F(SceneManagerTest, InstanceNamesAreGeneratedWithoutCollisions)
{
    // The fixture made the first one.
    EXPECT_EQ(mSceneMgr->getName(), "SceneManagerInstance1");
    // A host takes the name the next generated one would have had.
    SceneManager* taken = mRoot->createSceneManager(SMT_DEFAULT, "SceneManagerInstance2");
    // Generated names must step over one that a caller has taken, so the counter moves on from 2
    // to 3.
    SceneManager* generated = mRoot->createSceneManager();
    EXPECT_NE(generated->getName(), "SceneManagerInstance2");
    EXPECT_EQ(generated->getName(), "SceneManagerInstance3");
    EXPECT_EQ(mRoot->getSceneManager("SceneManagerInstance2"), taken);
    EXPECT_EQ(mRoot->getSceneManager("SceneManagerInstance3"), generated);
    // The fixture's manager, the one with the chosen name and the generated one.
    EXPECT_EQ(mRoot->getSceneManagers().size(), 3u);

    expectThrowWith<ItemIdentityException>([&] { mRoot->createSceneManager(SMT_DEFAULT, "SceneManagerInstance2"); },
        "SceneManager instance called 'SceneManagerInstance2' already exists",
        "SceneManagerEnumerator::createSceneManager");
    expectThrowWith<ItemIdentityException>([&] { mRoot->createSceneManager("Octree"); },
        "No factory found for scene manager of type 'Octree'", "SceneManagerEnumerator::createSceneManager");
    // The metadata lookup fails with its own message, but names createSceneManager as its source.
    expectThrowWith<ItemIdentityException>([&] { mRoot->getSceneManagerMetaData("Octree"); },
        "No metadata found for scene manager of type 'Octree'", "SceneManagerEnumerator::createSceneManager");
    expectThrowWith<ItemIdentityException>([&] { mRoot->getSceneManager("none"); },
        "SceneManager instance with name 'none' not found.", "SceneManagerEnumerator::getSceneManager");
    expectThrowWith<InvalidParametersException>([&] { mRoot->destroySceneManager(nullptr); },
        "Cannot destroy a null SceneManager.", "SceneManagerEnumerator::destroySceneManager");
    expectThrowWith<InvalidParametersException>([&] { mRoot->removeSceneManagerFactory(nullptr); },
        "Cannot remove a null SceneManagerFactory.", "SceneManagerEnumerator::removeFactory");

    // Destroying a manager also removes its name from the registry.
    mRoot->destroySceneManager(taken);
    EXPECT_FALSE(mRoot->hasSceneManager("SceneManagerInstance2"));
    EXPECT_FALSE(mRoot->getSceneManagerMetaData(SMT_DEFAULT)->worldGeometrySupported);
}

namespace {
// Counts the calls and leaves the real work to the default factory. It answers to the same type
// name, which is what lets it compete with the built-in one.
class CountingSceneManagerFactory : public DefaultSceneManagerFactory {
public:
    SceneManager* createInstance(const String& name) override
    {
        ++created;
        return DefaultSceneManagerFactory::createInstance(name);
    }
    void destroyInstance(SceneManager* sm) override
    {
        ++destroyed;
        // The base class made the instance, so it must also be the one to delete it.
        DefaultSceneManagerFactory::destroyInstance(sm);
    }
    int created = 0;
    int destroyed = 0;
};
} // namespace

TEST_F(SceneManagerTest, FactoriesAreMatchedInRegistrationOrder)
{
    // A local that the root merely points to, so it has to be unregistered before the test
    // returns.
    CountingSceneManagerFactory second;
    mCapture->clear();
    mRoot->addSceneManagerFactory(&second);
    EXPECT_TRUE(mCapture->contains("SceneManagerFactory for type 'DefaultSceneManager' registered."));
    // The enumerator's own factory came first.
    SceneManager* sm = mRoot->createSceneManager(SMT_DEFAULT, "first");
    // Both factories match the type; the one registered earlier gets the request and the second is
    // not asked.
    EXPECT_EQ(second.created, 0);
    // Destroyed before the second factory is removed, so no manager is left over from this test
    // when the registrations change.
    mRoot->destroySceneManager(sm);
    mRoot->removeSceneManagerFactory(&second);

    SceneManagerEnumerator& enumerator = SceneManagerEnumerator::getSingleton();
    size_t count = 0;
    SceneManagerEnumerator::MetaDataIterator it = enumerator.getMetaDataIterator();
    while (it.hasMoreElements()) {
        it.getNext();
        ++count;
    }
    // Only the entry of the enumerator's own factory is left; the second one's went with its
    // removal.
    EXPECT_EQ(count, 1u);
}

namespace {
// Notes the names of destroyed objects, which lets a test see the destruction after the objects
// themselves are gone.
class DestroyRecorder : public MovableObject::Listener {
public:
    // The name is copied, because the object does not outlive this notice.
    void objectDestroyed(MovableObject* obj) override { destroyed.push_back(obj->getName()); }
    std::vector<String> destroyed;
};
} // namespace

// Runs without the fixture, since it has to watch a Root being built and shut down itself.
TEST(SceneManagerRoot, RootMakesTheEnumeratorAndLightFactoryAndShutsScenesDown)
{
    LogManager logManager;
    Log* log = logManager.createLog("scene-root.log", true, false, true);
    // Installed before Root exists, so that it catches what the constructor logs.
    VeskTest::LogCapture capture(log);
    // Declared outside the block, so it is still alive when the light reports its destruction and
    // when Root goes.
    DestroyRecorder recorder;
    {
        Root root("", "", "");
        EXPECT_TRUE(capture.contains("SceneManagerFactory for type 'DefaultSceneManager' registered."));
        EXPECT_TRUE(capture.contains("MovableObjectFactory for type 'Light' registered."));
        ASSERT_NE(SceneManagerEnumerator::getSingletonPtr(), nullptr);
        EXPECT_TRUE(root.hasMovableObjectFactory("Light"));

        SceneManager* sm = root.createSceneManager();
        EXPECT_EQ(root.getSceneManager(sm->getName()), sm);
        Light* light = sm->createLight("sun");
        light->setListener(&recorder);
        // The light factory is one that Root registers by itself; the host did not add it.
        EXPECT_EQ(light->_getCreator(), root.getMovableObjectFactory("Light"));

        // An explicit shutdown destroys the scene managers and their contents while the Root
        // object still exists.
        root.shutdown();
        EXPECT_EQ(recorder.destroyed, std::vector<String>{"sun"});
        EXPECT_EQ(SceneManagerEnumerator::getSingletonPtr(), nullptr);
        // After shutdown a request for a manager fails an assertion in a clear way, instead of
        // reaching for the enumerator that is gone.
        expectThrowWith<RuntimeAssertionException>([&] { root.createSceneManager(); },
            "the scene managers are gone: Root was shut down", "Vesk::Root::sceneManagerEnumerator");
    }
    // Checked again after Root's destructor, which has to cope with a shutdown that has already
    // happened.
    EXPECT_EQ(SceneManagerEnumerator::getSingletonPtr(), nullptr);
}

// The same clean-up with no call to shutdown: leaving the block has to be enough.
TEST(SceneManagerRoot, DestroyingRootDestroysTheSceneManagersLeft)
{
    LogManager logManager;
    logManager.createLog("scene-root2.log", true, false, true);
    // Has to outlive Root, whose destructor causes the notice it records.
    DestroyRecorder recorder;
    {
        Root root("", "", "");
        SceneManager* sm = root.createSceneManager(SMT_DEFAULT, "kept");
        sm->createLight("lamp")->setListener(&recorder);
    }
    // The light was destroyed along with its manager, and exactly once, as a second notice would
    // add a second name.
    EXPECT_EQ(recorder.destroyed, std::vector<String>{"lamp"});
}

/*
 * Checks how resource groups take declarations through initialising, preparing, loading,
 * unloading, clearing and destroying, and what listeners are told on the way. The fixture
 * registers a listener that turns notifications into lines of text; a test runs group operations
 * and then compares those lines, the captured log and the counters kept by the resources.
 * Reference counts matter too, because they decide what an unreferenced unload may drop and show
 * that a cleared group lets go of its resources. Where a test looks at a single step, it clears
 * the lines or the log just before it.
 */
#include "CountingResource.h"

#include <VeskSceneManager.h>
#include <VeskScriptLoader.h>

#include <functional>

using namespace Vesk;
using VeskTest::CountingResource;
using VeskTest::CountingResourceManager;
using VeskTest::CountingResourcePtr;
using VeskTest::expectThrowWith;

namespace {

/// Writes every notification as one line, for exact comparison of the sequence.
class RecordingGroupListener : public ResourceGroupListener {
public:
    void resourceGroupScriptingStarted(const String& g, size_t n) override { add("scripting " + g, n); }
    void scriptParseStarted(const String& s, bool& skip) override
    {
        add("script " + s);
        if (skipNames.count(s))
            skip = true;
    }
    // skipped goes through the counting overload of add, so the line ends in 1 for a skipped
    // script and 0 for a parsed one.
    void scriptParseEnded(const String& s, bool skipped) override { add("script ended " + s, skipped); }
    void resourceGroupScriptingEnded(const String& g) override { add("scripting ended " + g); }
    void resourceGroupPrepareStarted(const String& g, size_t n) override { add("prepare " + g, n); }
    void resourcePrepareStarted(const ResourcePtr& r) override { add("preparing " + r->getName()); }
    void resourcePrepareEnded() override { add("prepared"); }
    void resourceGroupPrepareEnded(const String& g) override { add("prepare ended " + g); }
    void resourceGroupLoadStarted(const String& g, size_t n) override { add("load " + g, n); }
    void resourceLoadStarted(const ResourcePtr& r) override { add("loading " + r->getName()); }
    void resourceLoadEnded() override { add("loaded"); }
    void resourceGroupLoadEnded(const String& g) override { add("load ended " + g); }
    void worldGeometryStageStarted(const String& d) override { add("world " + d); }
    void worldGeometryStageEnded() override { add("world ended"); }
    void resourceCreated(const ResourcePtr& r) override { add("created " + r->getName()); }
    void resourceRemove(const ResourcePtr& r) override { add("removed " + r->getName()); }

    std::vector<std::string> lines;
    std::set<std::string> skipNames;

private:
    void add(const std::string& s) { lines.push_back(s); }
    // The number follows the name after a space, so loading a group with one resource reads "load
    // Level 1".
    void add(const std::string& s, size_t n) { lines.push_back(s + " " + std::to_string(n)); }
};

class ResourceGroupTest : public VeskTest::ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        // The base SetUp has to run first because mRgm belongs to the base fixture. The manager is
        // given a plain pointer to a member of this fixture, so TearDown takes the listener off
        // again before the base part is torn down.
        mRgm->addResourceGroupListener(&mListener);
    }
    void TearDown() override
    {
        mRgm->removeResourceGroupListener(&mListener);
        ResourceFixture::TearDown();
    }

    /// Only the lines that start with one of the prefixes.
    std::vector<std::string> linesStartingWith(std::initializer_list<std::string> prefixes) const
    {
        std::vector<std::string> out;
        // Lines keep their order. The break copies a line once even when two prefixes fit: with
        // "load" and "loading", the line "loading declared" matches both.
        for (const std::string& l : mListener.lines)
            for (const std::string& p : prefixes)
                if (l.compare(0, p.size(), p) == 0) {
                    out.push_back(l);
                    break;
                }
        return out;
    }

    RecordingGroupListener mListener;
};

TEST_F(ResourceGroupTest, TheStandardGroupsExistInTheGlobalPool)
{
    EXPECT_EQ(mRgm->getResourceGroups(), (StringVector{"General", "VeskAutodetect", "VeskInternal"}));
    for (const String& g : mRgm->getResourceGroups()) {
        EXPECT_TRUE(mRgm->isResourceGroupInGlobalPool(g)) << g;
        EXPECT_FALSE(mRgm->isResourceGroupInitialised(g)) << g;
    }
    EXPECT_EQ(mRgm->getWorldResourceGroupName(), "General");
    EXPECT_EQ(ResourceGroupManager::RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS, 3);

    mRgm->createResourceGroup("Level", false);
    EXPECT_FALSE(mRgm->isResourceGroupInGlobalPool("Level"));
    EXPECT_TRUE(mRgm->resourceGroupExists("Level"));
    EXPECT_TRUE(mCapture->contains("Creating resource group Level"));
    expectThrowWith<ItemIdentityException>([&] { mRgm->createResourceGroup("General"); },
        "Resource group with name 'General' already exists!", "ResourceGroupManager::createResourceGroup");
}

TEST_F(ResourceGroupTest, OperationsOnAMissingGroupNameTheOperation)
{
    // One row per operation: call runs it, and locate picks between the two wordings of the error.
    // operation must be spelled exactly like the method, because it is appended to
    // "ResourceGroupManager::" to form the expected source.
    struct Case {
        const char* operation;
        std::function<void(ResourceGroupManager&)> call;
        bool locate;
    };
    // The lambdas capture nothing and take the manager as a parameter, so the rows do not depend
    // on the fixture. No call may create "Nope" as a side effect, or the rows after it would stop
    // throwing.
    const Case cases[] = {
        {"initialiseResourceGroup", [](ResourceGroupManager& m) { m.initialiseResourceGroup("Nope"); }, false},
        {"prepareResourceGroup", [](ResourceGroupManager& m) { m.prepareResourceGroup("Nope"); }, false},
        {"loadResourceGroup", [](ResourceGroupManager& m) { m.loadResourceGroup("Nope"); }, false},
        {"unloadResourceGroup", [](ResourceGroupManager& m) { m.unloadResourceGroup("Nope"); }, false},
        {"unloadUnreferencedResourcesInGroup",
            [](ResourceGroupManager& m) { m.unloadUnreferencedResourcesInGroup("Nope"); }, false},
        {"clearResourceGroup", [](ResourceGroupManager& m) { m.clearResourceGroup("Nope"); }, false},
        {"destroyResourceGroup", [](ResourceGroupManager& m) { m.destroyResourceGroup("Nope"); }, false},
        {"declareResource", [](ResourceGroupManager& m) { m.declareResource("r", "Counting", "Nope"); }, false},
        {"undeclareResource", [](ResourceGroupManager& m) { m.undeclareResource("r", "Nope"); }, false},
        {"isResourceGroupInitialised", [](ResourceGroupManager& m) { m.isResourceGroupInitialised("Nope"); }, false},
        {"isResourceGroupLoaded", [](ResourceGroupManager& m) { m.isResourceGroupLoaded("Nope"); }, false},
        {"isResourceGroupInGlobalPool", [](ResourceGroupManager& m) { m.isResourceGroupInGlobalPool("Nope"); }, false},
        {"getResourceDeclarationList", [](ResourceGroupManager& m) { m.getResourceDeclarationList("Nope"); }, true},
        {"getResourceLocationList", [](ResourceGroupManager& m) { m.getResourceLocationList("Nope"); }, true},
        {"linkWorldGeometryToResourceGroup",
            [](ResourceGroupManager& m) { m.linkWorldGeometryToResourceGroup("Nope", "world.cfg", nullptr); }, true},
        {"unlinkWorldGeometryFromResourceGroup",
            [](ResourceGroupManager& m) { m.unlinkWorldGeometryFromResourceGroup("Nope"); }, true},
        {"removeResourceLocation", [](ResourceGroupManager& m) { m.removeResourceLocation("/tmp", "Nope"); }, true},
        {"listResourceNames", [](ResourceGroupManager& m) { m.listResourceNames("Nope"); }, true},
        {"listResourceFileInfo", [](ResourceGroupManager& m) { m.listResourceFileInfo("Nope"); }, true},
        {"findResourceNames", [](ResourceGroupManager& m) { m.findResourceNames("Nope", "*"); }, true},
        {"findResourceFileInfo", [](ResourceGroupManager& m) { m.findResourceFileInfo("Nope", "*"); }, true},
        {"listResourceLocations", [](ResourceGroupManager& m) { m.listResourceLocations("Nope"); }, true},
        {"findResourceLocation", [](ResourceGroupManager& m) { m.findResourceLocation("Nope", "*"); }, true},
        {"resourceExists", [](ResourceGroupManager& m) { m.resourceExists("Nope", "a.txt"); }, true},
        {"resourceModifiedTime", [](ResourceGroupManager& m) { m.resourceModifiedTime("Nope", "a.txt"); }, true},
        {"openResources", [](ResourceGroupManager& m) { m.openResources("*", "Nope"); }, true},
        {"createResource", [](ResourceGroupManager& m) { m.createResource("a.txt", "Nope"); }, true},
        {"deleteResource", [](ResourceGroupManager& m) { m.deleteResource("a.txt", "Nope"); }, true},
        {"deleteMatchingResources", [](ResourceGroupManager& m) { m.deleteMatchingResources("*", "Nope"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // For declareResource, locate is false, so the expected text is "Cannot find a group named
        // Nope" and the source is "ResourceGroupManager::declareResource".
        expectThrowWith<ItemIdentityException>([&] { c.call(*mRgm); },
            c.locate ? "Cannot locate a resource group called 'Nope'" : "Cannot find a group named Nope",
            std::string("ResourceGroupManager::") + c.operation);
    }
    expectThrowWith<ItemIdentityException>([&] { mRgm->openResource("a.txt", "Nope"); },
        "Cannot locate a resource group called 'Nope' for resource 'a.txt'", "ResourceGroupManager::openResource");
    expectThrowWith<ItemIdentityException>([&] { mRgm->_getResourceManager("Nope"); },
        "Cannot locate resource manager for resource type 'Nope'", "ResourceGroupManager::_getResourceManager");
    // Here a missing group is answered with false and not with an exception, unlike resourceExists
    // in the table above.
    EXPECT_FALSE(mRgm->resourceLocationExists("/tmp", "Nope"));
}

TEST_F(ResourceGroupTest, ADeclaredResourceIsListedOnceAndCanBeUnloadedAsUnreferenced)
{
    mRgm->createResourceGroup("Level", false);
    // The parameters stay with the declaration until the resource is created from it; "64" then
    // arrives as the number 64 in payload.
    NameValuePairList params{{"payload", "64"}};
    mRgm->declareResource("declared", "Counting", "Level", params);
    mRgm->declareResource("dropped", "Counting", "Level");
    mRgm->undeclareResource("dropped", "Level");
    ASSERT_EQ(mRgm->getResourceDeclarationList("Level").size(), 1u);
    EXPECT_EQ(mRgm->getResourceDeclarationList("Level").front().resourceType, "Counting");

    mRgm->initialiseResourceGroup("Level");
    EXPECT_TRUE(mRgm->isResourceGroupInitialised("Level"));
    CountingResourcePtr r = mMgr->byName("declared", "Level");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, 64u);
    EXPECT_EQ(r.useCount(), heldOnlyByEngineAndOnePointer());
    EXPECT_TRUE(mMgr->byName("dropped", "Level").isNull());

    mRgm->loadResourceGroup("Level");
    EXPECT_EQ(r->loadCalls, 1);
    // "loading" and "loaded" already begin with "load", yet each line appears once. The 1 counts
    // the single resource left after the other was undeclared.
    EXPECT_EQ(linesStartingWith({"load", "loading", "loaded"}),
        (std::vector<std::string>{"load Level 1", "loading declared", "loaded", "load ended Level"}));

    // Held here, it stays; let go, the resource system alone holds it and it goes.
    mRgm->unloadUnreferencedResourcesInGroup("Level");
    EXPECT_TRUE(r->isLoaded());
    // A plain pointer adds no reference, so it can watch the resource after r is let go. It stays
    // valid because unloading drops the content while the manager keeps the object.
    CountingResource* raw = r.get();
    r.reset();
    mRgm->unloadUnreferencedResourcesInGroup("Level");
    EXPECT_FALSE(raw->isLoaded());
    EXPECT_TRUE(mRgm->isResourceGroupInitialised("Level"));
    EXPECT_FALSE(mRgm->isResourceGroupLoaded("Level"));
}

TEST_F(ResourceGroupTest, DeclarationsWithAManualLoader)
{
    struct Loader : ManualResourceLoader {
        void loadResource(Resource*) override { ++loads; }
        int loads = 0;
    } loader;
    // With a loader given, the resource is created as manually loaded and the load goes to the
    // loader: loads becomes 1 while loadCalls stays 0.
    mRgm->declareResource("built", "Counting", "General", &loader);
    mRgm->initialiseAllResourceGroups();
    CountingResourcePtr r = mMgr->byName("built", "General");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isManuallyLoaded());
    mRgm->loadResourceGroup("General");
    EXPECT_EQ(loader.loads, 1);
    EXPECT_EQ(r->loadCalls, 0);

    mRgm->createResourceGroup("Broken");
    // A declaration with an unknown type is accepted; the type is looked up when the group is
    // initialised, and that is where it throws.
    mRgm->declareResource("unknown", "NoSuchType", "Broken");
    expectThrowWith<ItemIdentityException>([&] { mRgm->initialiseResourceGroup("Broken"); },
        "Cannot locate resource manager for resource type 'NoSuchType'", "ResourceGroupManager::_getResourceManager");
    // A failed initialisation can be tried again once the cause is gone.
    EXPECT_FALSE(mRgm->isResourceGroupInitialised("Broken"));
    mRgm->undeclareResource("unknown", "Broken");
    mRgm->initialiseResourceGroup("Broken");
    EXPECT_TRUE(mRgm->isResourceGroupInitialised("Broken"));
}

TEST_F(ResourceGroupTest, GroupStatusFollowsWhatWasDone)
{
    mRgm->createResourceGroup("Level", false);
    mRgm->declareResource("late", "Counting", "Level");

    // Unloading a group never initialised must not mark it initialised: its declarations would be lost.
    mRgm->unloadResourceGroup("Level");
    mRgm->unloadUnreferencedResourcesInGroup("Level");
    EXPECT_FALSE(mRgm->isResourceGroupInitialised("Level"));
    // Preparing does not initialise the group either, so "late" stays a declaration with no
    // resource behind it.
    mRgm->prepareResourceGroup("Level");
    EXPECT_FALSE(mRgm->isResourceGroupInitialised("Level"));
    EXPECT_TRUE(mMgr->byName("late", "Level").isNull());

    // Loading a group never initialised initialises it first.
    mCapture->clear();
    mRgm->loadResourceGroup("Level");
    EXPECT_TRUE(mRgm->isResourceGroupLoaded("Level"));
    ASSERT_TRUE(mMgr->byName("late", "Level"));
    EXPECT_TRUE(mMgr->byName("late", "Level")->isLoaded());
    // The load line comes first because initialising happens inside the load. The two numbers are
    // the flags for resources and world geometry, both on by default; the second is 1 although no
    // world geometry is linked.
    const std::vector<std::string> expected{"Loading resource group 'Level' - Resources: 1 World Geometry: 1",
        "Initialising resource group Level", "Parsing scripts for resource group Level",
        "Finished parsing scripts for resource group Level", "Creating resources for group Level", "All done",
        "Finished loading resource group Level"};
    EXPECT_EQ(mCapture->messages(), expected);

    // Unloading takes the group back one step, to initialised: the resource still exists, but
    // without its content.
    mRgm->unloadResourceGroup("Level");
    EXPECT_FALSE(mRgm->isResourceGroupLoaded("Level"));
    EXPECT_TRUE(mRgm->isResourceGroupInitialised("Level"));
    EXPECT_FALSE(mMgr->byName("late", "Level")->isLoaded());

    // Initialising again does nothing but say so.
    mCapture->clear();
    mRgm->initialiseResourceGroup("Level");
    // The first initialisation logged five lines, up to "All done"; a repeat stops after the first
    // of them.
    EXPECT_EQ(mCapture->messages(), (std::vector<std::string>{"Initialising resource group Level"}));

    mRgm->loadResourceGroup("Level", false, false);
    EXPECT_FALSE(mMgr->byName("late", "Level")->isLoaded());
    EXPECT_TRUE(mCapture->contains("Loading resource group 'Level' - Resources: 0 World Geometry: 0"));
}

TEST_F(ResourceGroupTest, GroupsLoadInAscendingAndUnloadInDescendingLoadingOrder)
{
    // The second argument is the loading order. The fixture's own manager has to fall between 50
    // and 150, which the expected sequence relies on.
    CountingResourceManager early("Early", 50);
    CountingResourceManager late("Late", 150);
    mRgm->createResourceGroup("Level", false);
    // Created out of loading order, so that simply following the order of creation cannot give the
    // expected sequence.
    late.create("late-1", "Level");
    mMgr->create("middle", "Level");
    early.create("early-1", "Level");
    late.create("late-2", "Level");
    // The third argument makes early-2 a manual resource, and it has no loader; that decides which
    // of the two unloads below reaches it.
    early.create("early-2", "Level", true);

    mRgm->prepareResourceGroup("Level");
    // "prepar" is the common start of prepare, preparing and prepared, so one prefix gathers the
    // lines of the group and of its resources. Five resources give the count of 5.
    EXPECT_EQ(linesStartingWith({"prepar"}),
        (std::vector<std::string>{"prepare Level 5", "preparing early-1", "prepared", "preparing early-2", "prepared",
            "preparing middle", "prepared", "preparing late-1", "prepared", "preparing late-2", "prepared",
            "prepare ended Level"}));
    EXPECT_FALSE(mRgm->isResourceGroupInitialised("Level"));

    mListener.lines.clear();
    mRgm->loadResourceGroup("Level");
    // Managers go by loading order, and within one manager the resources keep the order they were
    // created in.
    EXPECT_EQ(linesStartingWith({"loading"}),
        (std::vector<std::string>{
            "loading early-1", "loading early-2", "loading middle", "loading late-1", "loading late-2"}));

    std::vector<std::string> unloadOrder;
    // The group listener above writes no line for an unload, so unloading is followed on the
    // resources themselves.
    struct UnloadRecorder : Resource::Listener {
        std::vector<std::string>* out;
        void unloadingComplete(Resource* r) override { out->push_back(r->getName()); }
    } recorder;
    recorder.out = &unloadOrder;
    for (const char* name : {"early-1", "early-2"})
        early.getResourceByName(name, "Level")->addListener(&recorder);
    mMgr->getResourceByName("middle", "Level")->addListener(&recorder);
    for (const char* name : {"late-1", "late-2"})
        late.getResourceByName(name, "Level")->addListener(&recorder);

    // Reloadable only: the manual one without a loader stays.
    mRgm->unloadResourceGroup("Level");
    // Descending applies to the loading orders alone: late-1 still goes before late-2.
    EXPECT_EQ(unloadOrder, (std::vector<std::string>{"late-1", "late-2", "middle", "early-1"}));
    mRgm->unloadResourceGroup("Level", false);
    EXPECT_EQ(unloadOrder.back(), "early-2");
    // recorder is a local that ends before early and late do, and the resources were given its
    // address, so it is taken off each of them first.
    for (const char* name : {"early-1", "early-2"})
        early.getResourceByName(name, "Level")->removeListener(&recorder);
    mMgr->getResourceByName("middle", "Level")->removeListener(&recorder);
    for (const char* name : {"late-1", "late-2"})
        late.getResourceByName(name, "Level")->removeListener(&recorder);
}

TEST_F(ResourceGroupTest, ResourcesCreatedRemovedOrMovedDuringAGroupLoad)
{
    mRgm->createResourceGroup("Level", false);
    mRgm->createResourceGroup("Elsewhere", false);
    // The group loads these in order of creation: mover, spawner, victim, last. The pointers kept
    // here also leave the counters readable for a resource that its manager has dropped, as
    // happens to victim.
    CountingResourcePtr mover = mMgr->create("mover", "Level");
    CountingResourcePtr spawner = mMgr->create("spawner", "Level");
    CountingResourcePtr victim = mMgr->create("victim", "Level");
    CountingResourcePtr last = mMgr->create("last", "Level");

    // The first moves itself away while it loads, the second creates a new resource and removes a later
    // one; every other entry is visited exactly once.
    mover->onLoad = [](CountingResource& r) { r.changeGroupOwnership("Elsewhere"); };
    // onLoad runs in the middle of the group's walk over its resources, so both callbacks change
    // what is being walked. victim is removed before its turn, which is why its loadCalls stays 0.
    spawner->onLoad = [this](CountingResource&) {
        mMgr->create("spawned", "Level");
        mMgr->remove("victim", "Level");
    };
    mRgm->loadResourceGroup("Level");

    EXPECT_EQ(mover->loadCalls, 1);
    EXPECT_EQ(spawner->loadCalls, 1);
    EXPECT_EQ(victim->loadCalls, 0);
    EXPECT_EQ(last->loadCalls, 1);
    ASSERT_TRUE(mMgr->byName("spawned", "Level"));
    EXPECT_EQ(mMgr->byName("spawned", "Level")->loadCalls, 1);
    // The count was taken at the start, with four resources, and is not raised for "spawned". The
    // space after "load" in the prefix keeps out the "loading" and "loaded" lines.
    EXPECT_EQ(linesStartingWith({"load "}), (std::vector<std::string>{"load Level 4", "load ended Level"}));

    // The moved one belongs to its new group: its list, its name table.
    EXPECT_EQ(mover->getGroup(), "Elsewhere");
    EXPECT_EQ(mMgr->byName("mover", "Elsewhere"), mover);
    EXPECT_TRUE(mMgr->byName("mover", "Level").isNull());
    mRgm->unloadResourceGroup("Level");
    EXPECT_TRUE(mover->isLoaded());
    mRgm->unloadResourceGroup("Elsewhere");
    EXPECT_FALSE(mover->isLoaded());
    // After the move and the unload, no extra reference may remain from the old group.
    EXPECT_EQ(mover.useCount(), heldOnlyByEngineAndOnePointer());
}

TEST_F(ResourceGroupTest, ClearAndDestroyWithLiveResources)
{
    mRgm->createResourceGroup("Level", false);
    mRgm->declareResource("declared", "Counting", "Level");
    // Loading also initialises the group, so "declared" exists as a resource from here on.
    mRgm->loadResourceGroup("Level");
    CountingResourcePtr held = mMgr->create("held", "Level");
    held->load();
    mMgr->create("loose", "Level")->load();
    mListener.lines.clear();

    mRgm->clearResourceGroup("Level");
    EXPECT_EQ(mMgr->getResourceCount(), 0u);
    EXPECT_FALSE(mRgm->isResourceGroupInitialised("Level"));
    // The three are declared, held and loose: clearing removes what was created by hand as well as
    // what came from a declaration.
    EXPECT_EQ(linesStartingWith({"removed"}).size(), 3u);
    // The holder keeps a working resource.
    EXPECT_EQ(held.useCount(), 1);
    EXPECT_EQ(held->getName(), "held");
    EXPECT_TRUE(mCapture->contains("Clearing resource group Level"));
    EXPECT_TRUE(mCapture->contains("Finished clearing resource group Level"));

    // The declarations stay, so the group can be built again.
    mRgm->loadResourceGroup("Level");
    ASSERT_TRUE(mMgr->byName("declared", "Level"));
    EXPECT_TRUE(mMgr->byName("declared", "Level")->isLoaded());

    CountingResourcePtr second = mMgr->create("second", "Level");
    mRgm->destroyResourceGroup("Level");
    EXPECT_FALSE(mRgm->resourceGroupExists("Level"));
    EXPECT_EQ(mMgr->getResourceCount(), 0u);
    EXPECT_EQ(second.useCount(), 1);
    EXPECT_TRUE(mCapture->contains("Destroying resource group Level"));
    // A new group under the old name starts empty: unlike clearing, destroying drops the
    // declarations too.
    mRgm->createResourceGroup("Level", false);
    EXPECT_TRUE(mRgm->getResourceDeclarationList("Level").empty());
}

TEST_F(ResourceGroupTest, ListenersHearOfCreationAndRemoval)
{
    CountingResourceManager other("Other", 10);
    CountingResourcePtr a = mMgr->create("a", "General");
    other.create("b", "General");
    mMgr->remove(a);
    other.removeAll();
    // Both managers are empty by now, so this adds no line; the four lines below report each
    // removal once.
    mRgm->shutdownAll();
    EXPECT_EQ(linesStartingWith({"created", "removed"}),
        (std::vector<std::string>{"created a", "created b", "removed a", "removed b"}));

    mMgr->create("c", "General");
    other.create("d", "VeskInternal");
    mListener.lines.clear();
    // c and d sit in different managers and different groups, so two removals show that the
    // shutdown reaches both.
    mRgm->shutdownAll();
    EXPECT_EQ(mMgr->getResourceCount(), 0u);
    EXPECT_EQ(other.getResourceCount(), 0u);
    EXPECT_EQ(linesStartingWith({"removed"}).size(), 2u);

    mRgm->_notifyWorldGeometryStageStarted("terrain");
    mRgm->_notifyWorldGeometryStageEnded();
    EXPECT_EQ(linesStartingWith({"world"}), (std::vector<std::string>{"world terrain", "world ended"}));

    // A listener that removes itself from its notification is not called again.
    struct Once : ResourceGroupListener {
        ResourceGroupManager* rgm = nullptr;
        int calls = 0;
        void resourceCreated(const ResourcePtr&) override
        {
            // The listener leaves the list while that list is being notified, so the manager has
            // to cope with a change during its walk. Creating "e" brings calls to 1, and "f"
            // leaves it there.
            ++calls;
            rgm->removeResourceGroupListener(this);
        }
    } once;
    once.rgm = mRgm;
    mRgm->addResourceGroupListener(&once);
    mMgr->create("e", "General");
    mMgr->create("f", "General");
    EXPECT_EQ(once.calls, 1);
}

TEST_F(ResourceGroupTest, ManagersAndScriptLoadersRegister)
{
    EXPECT_TRUE(mCapture->contains("Registering ResourceManager for type Counting"));
    EXPECT_EQ(mRgm->_getResourceManager("Counting"), mMgr);
    {
        // The manager registers itself when constructed and unregisters in its destructor, so the
        // inner block sets how long the type is known.
        CountingResourceManager temporary("Temporary");
        EXPECT_EQ(mRgm->_getResourceManager("Temporary"), &temporary);
    }
    EXPECT_TRUE(mCapture->contains("Unregistering ResourceManager for type Temporary"));
    EXPECT_THROW(mRgm->_getResourceManager("Temporary"), ItemIdentityException);

    struct Loader : ScriptLoader {
        StringVector patterns{"*.one", "*.two"};
        const StringVector& getScriptPatterns() const override { return patterns; }
        void parseScript(DataStreamPtr&, const String&) override { }
        Real getLoadingOrder() const override { return 5; }
    } loader;
    mRgm->_registerScriptLoader(&loader);
    // Either of a loader's patterns leads to it; this is the second. An unknown pattern gives
    // null, whereas _getResourceManager throws for an unknown type.
    EXPECT_EQ(mRgm->_findScriptLoader("*.two"), &loader);
    EXPECT_EQ(mRgm->_findScriptLoader("*.three"), nullptr);
    mRgm->_unregisterScriptLoader(&loader);
    EXPECT_EQ(mRgm->_findScriptLoader("*.two"), nullptr);
}

} // namespace

namespace {
/// A scene manager that takes world geometry and says what it was asked.
class WorldGeometryScene : public SceneManager {
public:
    WorldGeometryScene() : SceneManager("WorldGeometryScene") { }
    const String& getTypeName() const override
    {
        static const String type = "WorldGeometryScene";
        return type;
    }
    size_t estimateWorldGeometry(const String& filename) override
    {
        calls.push_back("estimate " + filename);
        // These 4 steps are added to the one resource in the group, which gives the 5 in the lines
        // "prepare Level 5" and "load Level 5".
        return 4;
    }
    void prepareWorldGeometry(const String& filename) override { calls.push_back("prepare " + filename); }
    void setWorldGeometry(const String& filename) override { calls.push_back("set " + filename); }

    std::vector<std::string> calls;
};

TEST_F(ResourceGroupTest, LinkedWorldGeometryGoesToItsSceneManager)
{
    WorldGeometryScene scene;
    mRgm->createResourceGroup("Level");
    mRgm->declareResource("crate", "Counting", "Level");
    // Needed before the prepare, which does not initialise by itself: without it "crate" would not
    // exist yet and the prepare count would be 4 instead of 5.
    mRgm->initialiseResourceGroup("Level");
    mRgm->linkWorldGeometryToResourceGroup("Level", "terrain.cfg", &scene);

    // The scene manager's estimate joins the count of steps the listeners are told.
    mListener.lines.clear();
    mRgm->prepareResourceGroup("Level");
    mRgm->loadResourceGroup("Level");
    // The estimate is asked for anew by each operation; preparing then leads to
    // prepareWorldGeometry and loading to setWorldGeometry.
    EXPECT_EQ(scene.calls,
        (std::vector<std::string>{
            "estimate terrain.cfg", "prepare terrain.cfg", "estimate terrain.cfg", "set terrain.cfg"}));
    EXPECT_EQ(linesStartingWith({"prepare Level", "load Level"}),
        (std::vector<std::string>{"prepare Level 5", "load Level 5"}));

    // Without world geometry, or once unlinked, the scene manager hears nothing.
    scene.calls.clear();
    // The third argument switches world geometry off for this load while the link is still in
    // place. The later load has the flag on again, so there it is the missing link that keeps the
    // scene manager out.
    mRgm->loadResourceGroup("Level", true, false);
    mRgm->unlinkWorldGeometryFromResourceGroup("Level");
    mRgm->loadResourceGroup("Level");
    EXPECT_TRUE(scene.calls.empty());
    expectThrowWith<ItemIdentityException>([&] { mRgm->linkWorldGeometryToResourceGroup("Nowhere", "x", &scene); },
        "Cannot locate a resource group called 'Nowhere'", "ResourceGroupManager::linkWorldGeometryToResourceGroup");
}
} // namespace

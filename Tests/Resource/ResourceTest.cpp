/*
 * Drives a counting resource and its manager through public calls, then compares hook counters,
 * listener counts, table lookups and reference counts with expected numbers. The state table runs
 * short sequences of operations on one resource; later tests cover background and manual loading,
 * then the manager's names, handles, groups, bulk operations, memory total and pools. Resources
 * come from the fixture's manager and stay in its tables until removed, so names within one test
 * must differ unless a collision is the point. Listeners and loaders live on the stack and are
 * registered by address.
 */
#include "CountingResource.h"

#include <VeskLogManager.h>

#include <limits>

using namespace Vesk;
using VeskTest::CountingResource;
using VeskTest::CountingResourcePtr;
using VeskTest::expectThrowWith;

namespace {

// Counts notifications, not work done: a hook can run without its event, as when a load prepares
// on the way. Tests declare it after the resource pointer, so it is destroyed first and has to be
// taken off the resource before the scope ends.
class RecordingResourceListener : public Resource::Listener {
public:
    void loadingComplete(Resource*) override { ++loaded; }
    void preparingComplete(Resource*) override { ++prepared; }
    void unloadingComplete(Resource*) override { ++unloaded; }
    int loaded = 0;
    int prepared = 0;
    int unloaded = 0;
};

// Stands in for the resource's own hooks when a resource is created as manual. The bulk test uses
// it for another effect: having a loader is what makes a manual resource reloadable.
class RecordingLoader : public ManualResourceLoader {
public:
    void prepareResource(Resource*) override { ++prepares; }
    void loadResource(Resource* r) override
    {
        ++loads;
        last = r;
    }
    int prepares = 0;
    int loads = 0;
    Resource* last = nullptr;
};

/// Resolves collisions as told: declines, accepts without making room, or removes the older resource.
class CollisionListener : public ResourceLoadingListener {
public:
    enum Mode { DECLINE, ACCEPT_ONLY, REMOVE_OLD };
    explicit CollisionListener(Mode m) : mode(m) { }
    DataStreamPtr supplyResourceStream(const String&, const String&, Resource*) override { return DataStreamPtr(); }
    void resourceStreamReady(const String&, const String&, Resource*, DataStreamPtr&) override { }
    bool resolveResourceCollision(Resource* resource, ResourceManager* manager) override
    {
        // Counted before the mode is looked at, so a declined collision shows up in the count as
        // well.
        ++calls;
        if (mode == DECLINE)
            return false;
        // Removal goes by name and group and so takes out the entry the table already holds, which
        // frees the name before the creation goes on.
        if (mode == REMOVE_OLD)
            manager->remove(resource->getName(), resource->getGroup());
        // Reached by both accepting modes. The answer alone does not settle the matter: with
        // ACCEPT_ONLY the name is still taken and the creation ends in ItemIdentityException.
        return true;
    }
    Mode mode;
    int calls = 0;
};

class ResourceTest : public VeskTest::ResourceFixture { };

// ---------------------------------------------------------------------------------------------------------------
// The state table: every operation from every reachable starting point, with the calls it makes.

enum Op { PREPARE, LOAD, UNLOAD, RELOAD, TOUCH };

// One row of the table. Rows are filled by position, and several neighbouring fields are plain
// ints, so reordering fields would shift the expectations without a compile error.
struct StateCase {
    const char* name;
    std::vector<Op> ops;
    // The two failure flags apply to the last operation of the row only; the ones before it must
    // succeed.
    bool failPrepare;
    bool failLoad;
    // Totals over the whole sequence, not per step: {LOAD, RELOAD} gives 2 prepares, 2 loads and 1
    // unload, because the reload unloads once and then prepares and loads again.
    int prepares, loads, unloads, unprepares;
    Resource::LoadingState finalState;
    // The order here is loaded, prepared, unloaded, unlike the hook totals above, which begin with
    // prepares. A prepare done as part of a load raises no prepared event, so a plain {LOAD}
    // expects 1, 0, 0 although the prepare hook ran once.
    int loadedEvents, preparedEvents, unloadedEvents;
    // Goes up by one with each completed load and by nothing else in the table: load then reload
    // ends at 2, load then unload stays at 1, a failed load leaves 0.
    size_t stateCount;
};

// Lets exceptions pass, since the failure rows rely on seeing them come out of the call.
void runOp(Resource& r, Op op)
{
    switch (op) {
    case PREPARE:
        r.prepare();
        break;
    case LOAD:
        r.load();
        break;
    case UNLOAD:
        r.unload();
        break;
    case RELOAD:
        r.reload();
        break;
    case TOUCH:
        r.touch();
        break;
    }
}

TEST_F(ResourceTest, StateTable)
{
    // Two contrasts are easy to miss. Unloading a prepared resource runs the unprepare hook
    // instead of the unload hook, yet still raises the unloaded event. A prepare that fails inside
    // a load runs the unload hook (1 prepare, 0 loads, 1 unload), while a prepare that fails by
    // itself runs no cleanup hook, and neither failure raises an event.
    const StateCase cases[] = {
        {"load from unloaded prepares on the way", {LOAD}, false, false, 1, 1, 0, 0, Resource::STATE_LOADED, 1, 0, 0,
            1},
        {"load of a prepared one does not prepare again", {PREPARE, LOAD}, false, false, 1, 1, 0, 0,
            Resource::STATE_LOADED, 1, 1, 0, 1},
        {"load of a loaded one does nothing", {LOAD, LOAD, LOAD}, false, false, 1, 1, 0, 0, Resource::STATE_LOADED, 1,
            0, 0, 1},
        {"prepare twice prepares once", {PREPARE, PREPARE}, false, false, 1, 0, 0, 0, Resource::STATE_PREPARED, 0, 1, 0,
            0},
        {"prepare of a loaded one does nothing", {LOAD, PREPARE}, false, false, 1, 1, 0, 0, Resource::STATE_LOADED, 1,
            0, 0, 1},
        {"unload of a loaded one", {LOAD, UNLOAD}, false, false, 1, 1, 1, 0, Resource::STATE_UNLOADED, 1, 0, 1, 1},
        {"unload of a prepared one unprepares", {PREPARE, UNLOAD}, false, false, 1, 0, 0, 1, Resource::STATE_UNLOADED,
            0, 1, 1, 0},
        {"unload of an unloaded one does nothing", {UNLOAD}, false, false, 0, 0, 0, 0, Resource::STATE_UNLOADED, 0, 0,
            0, 0},
        {"reload of a loaded one", {LOAD, RELOAD}, false, false, 2, 2, 1, 0, Resource::STATE_LOADED, 2, 0, 1, 2},
        {"reload of an unloaded one does nothing", {RELOAD}, false, false, 0, 0, 0, 0, Resource::STATE_UNLOADED, 0, 0,
            0, 0},
        {"reload of a prepared one does nothing", {PREPARE, RELOAD}, false, false, 1, 0, 0, 0, Resource::STATE_PREPARED,
            0, 1, 0, 0},
        {"touch loads", {TOUCH, TOUCH}, false, false, 1, 1, 0, 0, Resource::STATE_LOADED, 1, 0, 0, 1},
        {"a failing load leaves it unloaded after unloadImpl", {LOAD}, false, true, 1, 1, 1, 0,
            Resource::STATE_UNLOADED, 0, 0, 0, 0},
        {"a failing prepare on the way to loaded cleans up", {LOAD}, true, false, 1, 0, 1, 0, Resource::STATE_UNLOADED,
            0, 0, 0, 0},
        {"a failing prepare leaves it unloaded", {PREPARE}, true, false, 1, 0, 0, 0, Resource::STATE_UNLOADED, 0, 0, 0,
            0},
        {"a failing load of a prepared one", {PREPARE, LOAD}, false, true, 1, 1, 1, 0, Resource::STATE_UNLOADED, 0, 1,
            0, 0},
    };

    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's text doubles as the resource name. All rows share one group and their
        // resources stay in the manager, so two rows with the same text would collide here.
        CountingResourcePtr r = mMgr->create(c.name, "General");
        RecordingResourceListener listener;
        r->addListener(&listener);

        for (size_t i = 0; i < c.ops.size(); ++i) {
            // Set afresh before each step. For {PREPARE, LOAD} with failLoad, step 0 runs with
            // both switches off and step 1 with throwInLoad on, so the failure meets a resource
            // that is already prepared.
            const bool last = i + 1 == c.ops.size();
            r->throwInPrepare = last && c.failPrepare;
            r->throwInLoad = last && c.failLoad;
            if (last && (c.failPrepare || c.failLoad)) {
                EXPECT_THROW(runOp(*r, c.ops[i]), InternalErrorException);
            }
            else {
                runOp(*r, c.ops[i]);
            }
        }

        EXPECT_EQ(r->prepareCalls, c.prepares);
        EXPECT_EQ(r->loadCalls, c.loads);
        EXPECT_EQ(r->unloadCalls, c.unloads);
        EXPECT_EQ(r->unprepareCalls, c.unprepares);
        EXPECT_EQ(r->getLoadingState(), c.finalState);
        // Loaded and prepared exclude each other: a loaded resource answers false to isPrepared,
        // though it was prepared on the way.
        EXPECT_EQ(r->isLoaded(), c.finalState == Resource::STATE_LOADED);
        EXPECT_EQ(r->isPrepared(), c.finalState == Resource::STATE_PREPARED);
        EXPECT_FALSE(r->isLoading());
        EXPECT_EQ(listener.loaded, c.loadedEvents);
        EXPECT_EQ(listener.prepared, c.preparedEvents);
        EXPECT_EQ(listener.unloaded, c.unloadedEvents);
        EXPECT_EQ(r->getStateCount(), c.stateCount);
        // The listener dies with this turn of the loop while the manager keeps the resource, so it
        // must come off first. The unload after it comes too late to touch any number compared
        // above.
        r->removeListener(&listener);
        r->unload();
    }
}

TEST_F(ResourceTest, LoadCallsTheHooksInOrderAndMeasuresTheSize)
{
    // The second entry shows that an unknown parameter name does not make the creation fail.
    NameValuePairList params{{"payload", "1000"}, {"no_such_parameter", "ignored"}};
    CountingResourcePtr r = mMgr->create("sized", "General", false, nullptr, &params);
    EXPECT_EQ(r->payload, 1000u);
    EXPECT_EQ(r->getParameter("payload"), "1000");
    EXPECT_EQ(r->getSize(), 0u);

    r->load();
    EXPECT_EQ(r->preLoadCalls, 1);
    EXPECT_EQ(r->postLoadCalls, 1);
    // The size stays 0 until a load measures it. It is strictly more than the payload of 1000, so
    // code that needs the exact figure has to ask for it instead of using the payload.
    EXPECT_GT(r->getSize(), 1000u);
    EXPECT_EQ(r->getSize(), r->calculateSize());
    EXPECT_EQ(mMgr->getMemoryUsage(), r->getSize());
}

TEST_F(ResourceTest, BackgroundLoadedResourcesAreLeftToTheQueue)
{
    CountingResourcePtr r = mMgr->create("bg", "General");
    RecordingResourceListener listener;
    r->addListener(&listener);
    // From here a plain load() returns without doing anything, while load(true) does the work.
    r->setBackgroundLoaded(true);

    r->load();
    EXPECT_EQ(r->loadCalls, 0);
    EXPECT_FALSE(r->isLoaded());

    // The queue's own load holds back the notification, which it sends on the main thread.
    r->load(true);
    EXPECT_TRUE(r->isLoaded());
    EXPECT_EQ(listener.loaded, 0);
    // Sends the event that load(true) withheld; without this call the listener would stay at 0
    // although the resource is loaded.
    r->_fireLoadingComplete(true);
    EXPECT_EQ(listener.loaded, 1);

    // A reload must not be skipped like a foreground load.
    r->reload();
    EXPECT_TRUE(r->isLoaded());
    EXPECT_EQ(r->loadCalls, 2);

    // This first call meets a loaded resource and has nothing to prepare. The unload clears the
    // way for the second one, which prepares but, like load(true), leaves the event to be fired by
    // hand.
    r->prepare(true);
    r->unload();
    r->prepare(true);
    EXPECT_EQ(listener.prepared, 0);
    r->_firePreparingComplete(true);
    EXPECT_EQ(listener.prepared, 1);
    r->removeListener(&listener);
}

TEST_F(ResourceTest, EscalateLoadingLoadsNowAndTellsTheListeners)
{
    CountingResourcePtr r = mMgr->create("escalated", "General");
    RecordingResourceListener listener;
    r->addListener(&listener);
    r->setBackgroundLoaded(true);
    // Unlike load() on a background-loaded resource, this does the work at once, and unlike
    // load(true) it also tells the listeners, so no separate fire call follows.
    r->escalateLoading();
    EXPECT_TRUE(r->isLoaded());
    EXPECT_EQ(listener.loaded, 1);
    r->removeListener(&listener);
}

TEST_F(ResourceTest, ListenersMayRemoveThemselvesWhileBeingTold)
{
    // Changes the listener list from inside a notification, removing both itself and its partner.
    // A walk that kept using a list entry after the callback would touch one that is gone, or tell
    // a listener that had already been removed.
    struct SelfRemoving : Resource::Listener {
        void loadingComplete(Resource* r) override
        {
            ++calls;
            r->removeListener(this);
            r->removeListener(other);
        }
        Resource::Listener* other = nullptr;
        int calls = 0;
    };
    CountingResourcePtr r = mMgr->create("listened", "General");
    SelfRemoving a, b;
    a.other = &b;
    b.other = &a;
    r->addListener(&a);
    r->addListener(&b);
    r->load();
    // Whichever came first removed both, so exactly one was told.
    EXPECT_EQ(a.calls + b.calls, 1);
    // Both listeners are off the list by now, so a second full load must leave the sum at 1.
    r->unload();
    r->load();
    EXPECT_EQ(a.calls + b.calls, 1);
}

TEST_F(ResourceTest, ManualResourcesGoThroughTheirLoader)
{
    RecordingLoader loader;
    CountingResourcePtr withLoader = mMgr->create("manual", "General", true, &loader);
    // With a loader, prepare and load go to it and the resource's own prepare and load hooks stay
    // at 0, but the pre-load hook still runs once around the loader's work.
    withLoader->prepare();
    withLoader->load();
    EXPECT_EQ(loader.prepares, 1);
    EXPECT_EQ(loader.loads, 1);
    EXPECT_EQ(loader.last, withLoader.get());
    EXPECT_EQ(withLoader->prepareCalls, 0);
    EXPECT_EQ(withLoader->loadCalls, 0);
    EXPECT_EQ(withLoader->preLoadCalls, 1);
    EXPECT_TRUE(withLoader->isManuallyLoaded());
    EXPECT_TRUE(withLoader->isReloadable());
    EXPECT_EQ(withLoader->getManualLoader(), &loader);

    // The note is logged at the trivial level, so the log detail is raised before the orphan is
    // created and loaded. Clearing the capture keeps earlier messages out of the search.
    mLog->setLogDetail(DETAIL_VERBOSE);
    mCapture->clear();
    CountingResourcePtr orphan = mMgr->create("orphan", "General", true);
    orphan->load();
    EXPECT_TRUE(orphan->isLoaded());
    EXPECT_FALSE(orphan->isReloadable());
    const std::string note = "Note: Counting instance 'orphan' was defined as manually loaded, but no manual loader "
                             "was provided. This Resource will be lost if it has to be reloaded.";
    // Must stop the test when the note is absent, because the loop below checks only matching
    // entries and would pass with none.
    ASSERT_TRUE(mCapture->contains(note));
    for (const VeskTest::LogCapture::Entry& e : mCapture->entries()) {
        if (e.message == note) {
            EXPECT_EQ(e.level, MSG_TRIVIAL);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Names, handles and collisions

TEST_F(ResourceTest, HandlesCountFromOneInCreationOrderPerManager)
{
    // A second manager has its own counter: its first resource gets handle 1 although the
    // fixture's manager has given out 1 too. Groups do not split the counter, so the resource in
    // VeskInternal simply gets the next number, 3.
    VeskTest::CountingResourceManager other("Other", 50);
    EXPECT_EQ(mMgr->create("a", "General")->getHandle(), 1u);
    EXPECT_EQ(other.create("a", "General")->getHandle(), 1u);
    EXPECT_EQ(mMgr->create("b", "General")->getHandle(), 2u);
    EXPECT_EQ(mMgr->create("c", "VeskInternal")->getHandle(), 3u);
    EXPECT_EQ(mMgr->getByHandle(2)->getName(), "b");
    // A handle that was never given out yields a null pointer, not an exception.
    EXPECT_TRUE(mMgr->getByHandle(4).isNull());
    EXPECT_EQ(mMgr->getResourceCount(), 3u);
    EXPECT_TRUE(mMgr->resourceExists(3));

    size_t walked = 0;
    for (ResourceManager::ResourceMapIterator it = mMgr->getResourceIterator(); it.hasMoreElements(); it.moveNext())
        ++walked;
    EXPECT_EQ(walked, 3u);
}

TEST_F(ResourceTest, TheEngineHoldsThreeReferences)
{
    // Only the handle is kept, so the pointer returned by create is gone by the end of this line.
    // The temporary from getByHandle below is then the one pointer outside the engine that the
    // expected count allows for.
    const ResourceHandle h = mMgr->create("counted", "General")->getHandle();
    EXPECT_EQ(mMgr->getByHandle(h).useCount(), heldOnlyByEngineAndOnePointer());
}

TEST_F(ResourceTest, NamesAreUniqueAcrossTheGlobalPoolOnly)
{
    // The false keeps the group out of the global pool and gives it a name table of its own. That
    // is why "shared" can exist three times: once in the pool, once in LevelA and once in LevelB.
    mRgm->createResourceGroup("LevelA", false);
    mRgm->createResourceGroup("LevelB", false);

    CountingResourcePtr general = mMgr->create("shared", "General");
    CountingResourcePtr a = mMgr->create("shared", "LevelA");
    CountingResourcePtr b = mMgr->create("shared", "LevelB");
    EXPECT_NE(a, b);

    // Every group of the global pool shares one table.
    mCapture->clear();
    expectThrowWith<ItemIdentityException>([&] { mMgr->create("shared", "VeskInternal"); },
        "Resource with the name shared already exists.", "ResourceManager::add");
    EXPECT_TRUE(mCapture->contains("Error: Resource with the name shared already exists."));
    // A group outside the pool still refuses a second resource of the same name within itself.
    expectThrowWith<ItemIdentityException>([&] { mMgr->create("shared", "LevelA"); },
        "Resource with the name shared already exists.", "ResourceManager::add");

    EXPECT_EQ(mMgr->byName("shared", "General"), general);
    // The group given only selects the table, so asking through VeskInternal finds the resource
    // created in General.
    EXPECT_EQ(mMgr->byName("shared", "VeskInternal"), general);
    EXPECT_EQ(mMgr->byName("shared", "LevelA"), a);
    EXPECT_EQ(mMgr->byName("shared", "LevelB"), b);
    EXPECT_TRUE(mMgr->byName("absent", "LevelA").isNull());
    EXPECT_TRUE(mMgr->byName("shared", "NoSuchGroup").isNull());
    // The failed creations left nothing behind.
    EXPECT_EQ(mMgr->getResourceCount(), 3u);
}

TEST_F(ResourceTest, AResourceMayBeCreatedInAGroupThatDoesNotExistYet)
{
    CountingResourcePtr r = mMgr->create("early", "NotYetCreated");
    ASSERT_TRUE(r);
    EXPECT_EQ(mMgr->byName("early", "NotYetCreated"), r);
    // It is not in the global pool: a global group does not see it.
    EXPECT_TRUE(mMgr->byName("early", "General").isNull());
    // Creating the group later, even in the global pool, does not lose track of it.
    mRgm->createResourceGroup("NotYetCreated", true);
    // The group has joined the pool, but the entry was made while it was outside. Removal has to
    // reach the entry where it was put; looking only in the global table would leave the name
    // behind for the last lookup to find.
    mMgr->remove(r);
    EXPECT_EQ(mMgr->getResourceCount(), 0u);
    EXPECT_TRUE(mMgr->byName("early", "NotYetCreated").isNull());
}

TEST_F(ResourceTest, AutodetectLooksInTheGlobalPoolAndThenInEveryGroup)
{
    // Zeta is created before Alpha, yet Alpha's resource is the one expected once the global one
    // is gone, so groups are not searched in the order they were created.
    mRgm->createResourceGroup("Zeta", false);
    mRgm->createResourceGroup("Alpha", false);
    CountingResourcePtr global = mMgr->create("everywhere", "General");
    CountingResourcePtr alpha = mMgr->create("everywhere", "Alpha");
    CountingResourcePtr zeta = mMgr->create("everywhere", "Zeta");
    CountingResourcePtr zetaOnly = mMgr->create("zeta-only", "Zeta");

    EXPECT_EQ(mMgr->byName("everywhere", ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME), global);
    mMgr->remove(global);
    EXPECT_EQ(mMgr->byName("everywhere", ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME), alpha);
    // With no group argument the lookup also reaches a group outside the pool.
    EXPECT_EQ(mMgr->byName("zeta-only"), zetaOnly);
    // Unloading by name through the autodetect group reaches a resource of a group outside the pool.
    zetaOnly->load();
    mMgr->unload("zeta-only", ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    EXPECT_FALSE(zetaOnly->isLoaded());
}

TEST_F(ResourceTest, ALoadingListenerResolvesCollisions)
{
    CountingResourcePtr first = mMgr->create("dup", "General");

    CollisionListener decline(CollisionListener::DECLINE);
    mRgm->setLoadingListener(&decline);
    // Declining is not an error: the caller gets a null pointer, and the older resource keeps its
    // name and place. Callers of create must therefore check the result whenever a loading
    // listener is set.
    EXPECT_TRUE(mMgr->createResource("dup", "General").isNull());
    EXPECT_EQ(decline.calls, 1);
    EXPECT_EQ(mMgr->byName("dup", "General"), first);
    EXPECT_EQ(mMgr->getResourceCount(), 1u);

    // Accepting without making room is still a collision.
    CollisionListener acceptOnly(CollisionListener::ACCEPT_ONLY);
    mRgm->setLoadingListener(&acceptOnly);
    expectThrowWith<ItemIdentityException>(
        [&] { mMgr->create("dup", "General"); }, "Resource with the name dup already exists.", "ResourceManager::add");
    EXPECT_EQ(acceptOnly.calls, 1);

    CollisionListener replace(CollisionListener::REMOVE_OLD);
    mRgm->setLoadingListener(&replace);
    CountingResourcePtr second = mMgr->create("dup", "General");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(mMgr->byName("dup", "General"), second);
    // The test's own pointer keeps the replaced resource alive, so its handle can still be read,
    // but the manager no longer resolves that handle.
    EXPECT_TRUE(mMgr->getByHandle(first->getHandle()).isNull());
    EXPECT_EQ(mMgr->getResourceCount(), 1u);
    // The listeners are locals registered by address, so the group manager must let go of the last
    // one before the test returns.
    mRgm->setLoadingListener(nullptr);
}

TEST_F(ResourceTest, CreateOrRetrieveAndTheShortcuts)
{
    ResourceManager::ResourceCreateOrRetrieveResult made = mMgr->createOrRetrieve("cor", "General");
    // The second member tells whether this call created the resource; the next call finds the same
    // one and reports false.
    EXPECT_TRUE(made.second);
    ResourceManager::ResourceCreateOrRetrieveResult again = mMgr->createOrRetrieve("cor", "General");
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first, made.first);
    EXPECT_EQ(mMgr->created, 1);

    // The shortcuts create only what is missing. "cor" is found both times and moves from prepared
    // to loaded, while "fresh" has to be made, which brings the creation count from 1 to 2.
    EXPECT_TRUE(mMgr->prepare("cor", "General")->isPrepared());
    EXPECT_TRUE(mMgr->load("cor", "General")->isLoaded());
    ResourcePtr fresh = mMgr->load("fresh", "General");
    EXPECT_TRUE(fresh->isLoaded());
    EXPECT_EQ(mMgr->created, 2);
}

TEST_F(ResourceTest, RemovalAndUnloadOfUnknownResourcesFailTheirChecks)
{
    expectThrowWith<RuntimeAssertionException>([&] { mMgr->remove("ghost", "General"); },
        "attempting to remove unknown resource: ghost in group General", "Vesk::ResourceManager::remove");
    // Unlike lookups, which answer null for something unknown, remove and unload throw. The
    // by-name messages give name and group; the by-handle ones do not mention the number.
    expectThrowWith<RuntimeAssertionException>([&] { mMgr->remove(ResourceHandle(42)); },
        "attempting to remove unknown resource", "Vesk::ResourceManager::remove");
    expectThrowWith<RuntimeAssertionException>([&] { mMgr->unload("ghost", "General"); },
        "attempting to unload unknown resource: ghost in group General", "Vesk::ResourceManager::unload");
    expectThrowWith<RuntimeAssertionException>([&] { mMgr->unload(ResourceHandle(42)); },
        "attempting to unload unknown resource", "Vesk::ResourceManager::unload");
    expectThrowWith<RuntimeAssertionException>(
        [&] { mMgr->remove(ResourcePtr()); }, "attempting to remove nullptr", "Vesk::ResourceManager::removeImpl");
}

TEST_F(ResourceTest, RemovalForgetsTheResourceEverywhere)
{
    CountingResourcePtr byPtr = mMgr->create("p", "General");
    CountingResourcePtr byName = mMgr->create("n", "General");
    CountingResourcePtr byHandle = mMgr->create("h", "General");
    // Loaded before its removal to show that leaving the tables does not unload a resource
    // somebody still holds.
    byPtr->load();
    mMgr->remove(byPtr);
    mMgr->remove("n", "General");
    mMgr->remove(byHandle->getHandle());
    EXPECT_EQ(mMgr->getResourceCount(), 0u);
    EXPECT_TRUE(mMgr->byName("p", "General").isNull());
    // The holder keeps a working resource; only the tables let go.
    EXPECT_EQ(byPtr.useCount(), 1);
    EXPECT_TRUE(byPtr->isLoaded());
    // Its name is free again.
    EXPECT_TRUE(mMgr->create("p", "General"));
}

TEST_F(ResourceTest, ChangingGroupMovesTheNameTableEntry)
{
    mRgm->createResourceGroup("From", false);
    mRgm->createResourceGroup("To", false);
    CountingResourcePtr r = mMgr->create("mover", "From");
    r->changeGroupOwnership("To");
    EXPECT_EQ(r->getGroup(), "To");
    EXPECT_TRUE(mMgr->byName("mover", "From").isNull());
    EXPECT_EQ(mMgr->byName("mover", "To"), r);
    // Still one list entry: held by the two tables, the group list and this pointer.
    EXPECT_EQ(r.useCount(), heldOnlyByEngineAndOnePointer());

    // The earlier move was between two groups with tables of their own; this one goes into the
    // shared global table, which is a different path for the name entry.
    r->changeGroupOwnership("General");
    EXPECT_EQ(mMgr->byName("mover", "General"), r);
    EXPECT_TRUE(mMgr->byName("mover", "To").isNull());
    EXPECT_EQ(r.useCount(), heldOnlyByEngineAndOnePointer());
    mMgr->remove(r);
    // After two moves only this pointer is left. An entry forgotten in an old table or group list
    // would show as a higher count.
    EXPECT_EQ(r.useCount(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Bulk operations

TEST_F(ResourceTest, BulkOperationsSelectByReloadabilityAndReferences)
{
    RecordingLoader loader;
    // Four kinds to tell apart: held has a pointer in this test, while the other three are kept by
    // handle alone and count as unreferenced. The orphan is manual without a loader and so not
    // reloadable; the manual one has a loader and is.
    CountingResourcePtr held = mMgr->create("held", "General");
    const ResourceHandle freeHandle = mMgr->create("free", "General")->getHandle();
    const ResourceHandle orphanHandle = mMgr->create("orphan", "General", true)->getHandle();
    const ResourceHandle manualHandle = mMgr->create("manual", "General", true, &loader)->getHandle();
    auto loadAll = [&] {
        // Relies on the four resources above having handles 1 to 4 in creation order. Loading one
        // that is still loaded changes nothing, so each round starts with all four loaded.
        for (ResourceHandle h = 1; h <= 4; ++h)
            mMgr->getByHandle(h)->load();
    };
    // The pointer is a temporary that ends with the call. One kept in a variable would make the
    // resource count as referenced in the next bulk operation.
    auto loaded = [&](ResourceHandle h) { return mMgr->getByHandle(h)->isLoaded(); };

    loadAll();
    // Two filters apply: held stays because it is referenced, the orphan because it could not be
    // loaded again.
    mMgr->unloadAll(Resource::LOADFLAG_UNREFERENCED_ONLY);
    EXPECT_TRUE(held->isLoaded());
    EXPECT_FALSE(loaded(freeHandle));
    EXPECT_TRUE(loaded(orphanHandle));
    EXPECT_FALSE(loaded(manualHandle));

    loadAll();
    mMgr->unloadAll(Resource::LOADFLAG_UNREFERENCED_NON_RELOADABLE_TOO);
    EXPECT_TRUE(held->isLoaded());
    EXPECT_FALSE(loaded(orphanHandle));

    loadAll();
    // Without a flag references no longer protect, so held goes, but the orphan stays until the
    // non-reloadable ones are asked for explicitly.
    mMgr->unloadAll();
    EXPECT_FALSE(held->isLoaded());
    EXPECT_TRUE(loaded(orphanHandle));
    mMgr->unloadAll(Resource::LOADFLAG_NON_RELOADABLE_TOO);
    EXPECT_FALSE(loaded(orphanHandle));

    loadAll();
    const int heldLoads = held->loadCalls;
    mMgr->reloadAll(Resource::LOADFLAG_UNREFERENCED_ONLY);
    EXPECT_EQ(held->loadCalls, heldLoads);
    mMgr->reloadAll();
    EXPECT_EQ(held->loadCalls, heldLoads + 1);

    // By default this spares what cannot be reloaded, so the orphan outlives the free and manual
    // ones; passing false below takes it too and leaves only held.
    mMgr->removeUnreferencedResources();
    EXPECT_TRUE(mMgr->getByHandle(held->getHandle()));
    EXPECT_TRUE(mMgr->getByHandle(orphanHandle));
    EXPECT_TRUE(mMgr->getByHandle(freeHandle).isNull());
    EXPECT_TRUE(mMgr->getByHandle(manualHandle).isNull());
    mMgr->removeUnreferencedResources(false);
    EXPECT_TRUE(mMgr->getByHandle(orphanHandle).isNull());
    EXPECT_EQ(mMgr->getResourceCount(), 1u);

    // Ignores references: held leaves the tables as well and lives on through this test's pointer
    // alone.
    mMgr->removeAll();
    EXPECT_EQ(mMgr->getResourceCount(), 0u);
    EXPECT_EQ(held.useCount(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Memory accounting and the budget

TEST_F(ResourceTest, AccountingTakesBackExactlyWhatItAdded)
{
    NameValuePairList params{{"payload", "100"}};
    CountingResourcePtr r = mMgr->create("grows", "General", false, nullptr, &params);
    CountingResourcePtr other = mMgr->create("other", "General", false, nullptr, &params);
    other->load();
    const size_t otherSize = other->getSize();

    r->load();
    const size_t first = r->getSize();
    EXPECT_EQ(mMgr->getMemoryUsage(), otherSize + first);

    // The data grows while loaded (as a kind reloading bigger data would): the unload must still take back
    // only what was added, neither wrapping below zero nor eating the other resource's share.
    r->payload = 100000;
    r->unload();
    EXPECT_EQ(mMgr->getMemoryUsage(), otherSize);
    // A new load measures again, so the larger payload is counted from here on.
    r->load();
    EXPECT_EQ(mMgr->getMemoryUsage(), otherSize + r->getSize());
    EXPECT_GT(r->getSize(), first);

    r->payload = 0;
    // Now the size shrinks across a reload: the larger amount has to come off the total before the
    // smaller one is added.
    r->reload();
    EXPECT_EQ(mMgr->getMemoryUsage(), otherSize + r->getSize());
    r->unload();
    other->unload();
    EXPECT_EQ(mMgr->getMemoryUsage(), 0u);
}

TEST_F(ResourceTest, ABudgetUnloadsUnreferencedReloadableResources)
{
    // The default is the largest size_t, so nothing is unloaded for memory until a budget is set.
    EXPECT_EQ(mMgr->getMemoryBudget(), std::numeric_limits<size_t>::max());
    NameValuePairList params{{"payload", "1000"}};
    CountingResourcePtr held = mMgr->create("held", "General", false, nullptr, &params);
    const ResourceHandle a = mMgr->create("a", "General", false, nullptr, &params)->getHandle();
    const ResourceHandle b = mMgr->create("b", "General", false, nullptr, &params)->getHandle();
    mRgm->createResourceGroup("Level", false);
    const ResourceHandle c = mMgr->create("c", "Level", false, nullptr, &params)->getHandle();
    mMgr->create("orphan", "General", true, nullptr, &params);

    mRgm->loadResourceGroup("General");
    mRgm->loadResourceGroup("Level");
    const size_t all = mMgr->getMemoryUsage();
    const size_t each = held->getSize();
    // Held, a, b, c and the orphan have equal payloads and so equal sizes, which lets the budgets
    // below be given as multiples of one size.
    EXPECT_EQ(all, 5 * each);

    // Room for three: two of the unreferenced reloadable ones go, whichever the walk meets first.
    mMgr->setMemoryBudget(3 * each);
    // Five loaded and room for three means two must go. Held is referenced and the orphan is not
    // reloadable, so both come from a, b and c, leaving 3 - 2 = 1 of them loaded.
    EXPECT_EQ(mMgr->getMemoryUsage(), 3 * each);
    EXPECT_TRUE(held->isLoaded());
    EXPECT_TRUE(mMgr->byName("orphan", "General")->isLoaded());
    int stillLoaded = 0;
    for (ResourceHandle h : {a, b, c})
        stillLoaded += mMgr->getByHandle(h)->isLoaded() ? 1 : 0;
    EXPECT_EQ(stillLoaded, 1);

    // With no budget at all, what may go goes, and a group load unloads each right after loading it; what
    // is held or cannot be reloaded stays.
    mMgr->setMemoryBudget(0);
    // The budget is a goal, not a hard limit: held and the orphan stay loaded at a budget of 0,
    // and usage remains at two sizes.
    EXPECT_EQ(mMgr->getMemoryUsage(), 2 * each);
    mRgm->loadResourceGroup("Level");
    // One load came from the first group load and one from the group load just above, so the
    // resource really was loaded before being dropped again.
    EXPECT_EQ(mMgr->getByHandle(c).staticCast<CountingResource>()->loadCalls, 2);
    EXPECT_FALSE(mMgr->getByHandle(c)->isLoaded());
    EXPECT_EQ(mMgr->getMemoryUsage(), 2 * each);
}

// ---------------------------------------------------------------------------------------------------------------
// Pools

TEST_F(ResourceTest, PoolsKeepResourcesForReuse)
{
    // Asking for a pool creates it on first use and returns the same one afterwards.
    ResourceManager::ResourcePool* pool = mMgr->getResourcePool("spare");
    EXPECT_EQ(mMgr->getResourcePool("spare"), pool);
    EXPECT_EQ(pool->getName(), "spare");
    // An empty pool answers with a null pointer.
    EXPECT_TRUE(pool->removeItem().isNull());

    pool->addItem(mMgr->create("one", "General"));
    pool->addItem(mMgr->create("two", "General"));
    EXPECT_EQ(pool->size(), 2u);
    ResourcePtr taken = pool->removeItem();
    // The pool hands resources out in the order they were added: "one" went in before "two" and
    // comes out first.
    EXPECT_EQ(taken->getName(), "one");

    // Clearing forgets the pooled resources for good; the one taken out stays.
    pool->clear();
    EXPECT_EQ(pool->size(), 0u);
    EXPECT_TRUE(mMgr->byName("two", "General").isNull());
    EXPECT_EQ(mMgr->byName("one", "General"), taken);

    pool->addItem(mMgr->create("three", "General"));
    // Destroying a pool forgets its resources just as clearing does. The pointer is not used after
    // this; asking for the name again makes a new pool.
    mMgr->destroyResourcePool(pool);
    EXPECT_TRUE(mMgr->byName("three", "General").isNull());
    EXPECT_NE(mMgr->getResourcePool("spare"), nullptr);
    mMgr->destroyResourcePool("spare");
    // A pool name that was never used is quietly accepted, whereas a null pool pointer throws, as
    // checked at the end.
    mMgr->destroyResourcePool("never-made");
    mMgr->getResourcePool("left");
    mMgr->destroyAllResourcePools();

    expectThrowWith<InvalidParametersException>([&] { mMgr->destroyResourcePool(nullptr); },
        "Cannot destroy a null ResourcePool.", "ResourceManager::destroyResourcePool");
}

} // namespace

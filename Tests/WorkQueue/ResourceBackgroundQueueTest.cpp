// The resource background queue: its operations carried out at once, and the request path a derived class
// uses, through a real work queue with one worker (success, failure, abort, shutdown). Root's use of it is
// at the end.
#include <VeskDefaultWorkQueue.h>
#include <VeskException.h>
#include <VeskResourceBackgroundQueue.h>
#include <VeskRoot.h>

#include "CountingResource.h"
#include "VeskTestSupport.h"
#include "WorkQueueTestHandlers.h"

#include <memory>

using namespace Vesk;
using VeskTest::CountingResource;
using VeskTest::CountingResourcePtr;

namespace {

/// Records every operationDone call.
class RecordingBackgroundListener : public ResourceBackgroundQueue::Listener {
public:
    // One callback as it arrived. The result is held by value, so tests can read it after
    // operationDone() has returned.
    struct Call {
        BackgroundProcessTicket ticket;
        BackgroundResult result;
    };
    void operationDone(BackgroundProcessTicket ticket, const BackgroundResult& result) override
    {
        calls.push_back({ticket, result});
    }
    std::vector<Call> calls;
};

/// Records the resource notifications and the thread they came on.
class RecordingResourceListener : public Resource::Listener {
public:
    void loadingComplete(Resource*) override { note("loadingComplete"); }
    void preparingComplete(Resource*) override { note("preparingComplete"); }

    // Takes the lock because a notification could arrive on the worker thread. Both vectors grow
    // together, so events[i] and threads[i] describe the same call. The tests read them without
    // the lock, once the request has finished.
    void note(const char* what)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        events.push_back(what);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;

private:
    std::mutex mMutex;
};

typedef ResourceBackgroundQueue::ResourceRequest BgRequest;

// Fills in what a request for a single resource needs. The listener and the load parameters are
// left for the test to set.
BgRequest resourceRequest(int type, const String& name, const String& group = "General")
{
    BgRequest req;
    req.type = type;
    req.resourceName = name;
    req.resourceType = "Counting";
    req.groupName = group;
    return req;
}

} // namespace

/// Opens the protected request path to the tests.
class RequestingBackgroundQueue : public ResourceBackgroundQueue {
public:
    using ResourceBackgroundQueue::addRequest;
    // The tests expect this to be 0 once all requests are complete, and also after a refused one.
    size_t outstanding() const { return mOutstandingRequestSet.size(); }
};

/// A resource group manager with the counting kind, a work queue with one worker and a background queue
/// registered on it.
class BackgroundQueue : public VeskTest::ResourceFixture {
protected:
    // The work queue is started before the background queue is made, and _initialise() then
    // registers the background queue on it.
    void SetUp() override
    {
        ResourceFixture::SetUp();
        mQueue.reset(new DefaultWorkQueue("Background"));
        mQueue->setResponseProcessingTimeLimit(0);
        mQueue->startup();
        mBackground.reset(new RequestingBackgroundQueue());
        mBackground->_initialise(mQueue.get());
    }
    // Runs in the reverse order of SetUp: the background queue goes while the work queue it
    // registered on still exists, and the resource system goes last.
    void TearDown() override
    {
        mBackground.reset();
        mQueue.reset();
        ResourceFixture::TearDown();
    }

    /// Delivers responses until the ticket is complete.
    bool finish(BackgroundProcessTicket ticket)
    {
        // Callers assert on the result, because the checks that follow assume the response has
        // been delivered.
        return VeskTest::pumpResponsesUntil(*mQueue, [&] { return mBackground->isProcessComplete(ticket); });
    }

    // Declared before mBackground, so that implicit destruction would also end the background
    // queue first.
    std::unique_ptr<DefaultWorkQueue> mQueue;
    std::unique_ptr<RequestingBackgroundQueue> mBackground;
};

// Checks the state right after each call, without pumping responses, which holds only if the work
// is done inside the call. The listener is passed to every operation so that the last checks can
// show it was not called by any of them.
TEST_F(BackgroundQueue, OperationsAreCarriedOutAtOnceAndReturnZero)
{
    RecordingBackgroundListener listener;
    mRgm->createResourceGroup("G");
    // Gives the group operations below something to act on. Each step starts from the state the
    // one before it left: initialised, prepared, loaded, then unloaded.
    CountingResourcePtr inGroup = mMgr->create("inGroup", "G");
    ResourceBackgroundQueue& bq = *mBackground;

    EXPECT_EQ(bq.initialiseResourceGroup("G", &listener), 0u);
    EXPECT_TRUE(mRgm->isResourceGroupInitialised("G"));
    EXPECT_EQ(bq.prepareResourceGroup("G", &listener), 0u);
    EXPECT_TRUE(inGroup->isPrepared());
    EXPECT_EQ(bq.loadResourceGroup("G", &listener), 0u);
    EXPECT_TRUE(mRgm->isResourceGroupLoaded("G"));
    EXPECT_TRUE(inGroup->isLoaded());
    EXPECT_EQ(bq.unloadResourceGroup("G", &listener), 0u);
    EXPECT_FALSE(inGroup->isLoaded());
    // Made after G was initialised, so the next call still has a group to initialise.
    mRgm->createResourceGroup("H");
    EXPECT_EQ(bq.initialiseAllResourceGroups(&listener), 0u);
    EXPECT_TRUE(mRgm->isResourceGroupInitialised("H"));

    // Single resources, created on the way with their load parameters.
    const NameValuePairList params = {{"payload", "64"}};
    // `single` does not exist yet, so this call also creates it, and the text "64" must arrive as
    // the number 64 in its payload.
    EXPECT_EQ(bq.prepare("Counting", "single", "General", false, nullptr, &params, &listener), 0u);
    CountingResourcePtr single = mMgr->byName("single");
    ASSERT_FALSE(single.isNull());
    EXPECT_TRUE(single->isPrepared());
    EXPECT_EQ(single->payload, 64u);
    // No parameters this time: the resource exists by now and only moves from prepared to loaded.
    EXPECT_EQ(bq.load("Counting", "single", "General", false, nullptr, nullptr, &listener), 0u);
    EXPECT_TRUE(single->isLoaded());
    EXPECT_EQ(bq.unload("Counting", single->getHandle(), &listener), 0u);
    EXPECT_FALSE(single->isLoaded());

    // By name, the resource is looked for in every group, also outside the global pool.
    mRgm->createResourceGroup("Private", false);
    CountingResourcePtr hidden = mMgr->create("hidden", "Private");
    hidden->load();
    EXPECT_EQ(bq.unload("Counting", String("hidden"), &listener), 0u);
    EXPECT_FALSE(hidden->isLoaded());

    EXPECT_TRUE(bq.isProcessComplete(0));
    EXPECT_TRUE(listener.calls.empty()) << "finished when the call returned; nobody is told";
    // Shows that no notification was waiting in the work queue for later delivery either.
    mQueue->processResponses();
    EXPECT_TRUE(listener.calls.empty());
}

// The work runs inside the call, so the exceptions of ResourceGroupManager reach the caller
// directly, with their own source strings. The first case names a missing group, the second a
// resource type without a manager.
TEST_F(BackgroundQueue, OperationsRaiseTheResourceSystemsErrors)
{
    VeskTest::expectThrowWith<ItemIdentityException>([&] { mBackground->loadResourceGroup("Missing"); },
        "Cannot find a group named Missing", "ResourceGroupManager::loadResourceGroup");
    VeskTest::expectThrowWith<ItemIdentityException>([&] { mBackground->load("Nope", "x", "General"); },
        "Cannot locate resource manager for resource type 'Nope'", "ResourceGroupManager::_getResourceManager");
}

// Sends one prepare and one load through the worker and follows each to its two listeners. The
// request listener is shared by both passes, so the loop looks at calls.back() and the total of 2
// is checked at the end.
TEST_F(BackgroundQueue, RequestsSucceedAndTellTheirListenersOnTheMainThread)
{
    RecordingBackgroundListener listener;
    // Prepared and loaded exclude each other here: the load case expects isPrepared() to be false.
    const struct {
        int type;
        const char* name;
        bool loaded;
        bool prepared;
        std::vector<std::string> notifications;
    } cases[] = {
        {ResourceBackgroundQueue::RT_PREPARE_RESOURCE, "prepared", false, true, {"preparingComplete"}},
        {ResourceBackgroundQueue::RT_LOAD_RESOURCE, "loaded", true, false, {"loadingComplete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The resource exists first so that its listener can be attached; the worker retrieves it.
        CountingResourcePtr res = mMgr->create(c.name, "General");
        RecordingResourceListener resourceListener;
        res->addListener(&resourceListener);

        BgRequest req = resourceRequest(c.type, c.name);
        req.listener = &listener;
        req.loadParams = SharedPtr<NameValuePairList>(new NameValuePairList{{"payload", "32"}});
        // A second handle, taken before addRequest() empties the one in `req`. It lets the use
        // count tell whether the request let go of the list: 1 means that only this handle is
        // left.
        const SharedPtr<NameValuePairList> params = req.loadParams;
        const BackgroundProcessTicket ticket = mBackground->addRequest(req);
        // Ticket 0 would mean a refusal. It also counts as complete, so finish() would succeed
        // without any work having been done.
        ASSERT_NE(ticket, 0u);
        EXPECT_TRUE(req.loadParams.isNull()) << "the request took them over";
        ASSERT_TRUE(finish(ticket));

        EXPECT_EQ(res->isLoaded(), c.loaded);
        EXPECT_EQ(res->isPrepared(), c.prepared);
        EXPECT_EQ(resourceListener.events, c.notifications);
        // Has to be an ASSERT, since the next check indexes threads[0].
        ASSERT_EQ(resourceListener.threads.size(), 1u);
        EXPECT_EQ(resourceListener.threads[0], std::this_thread::get_id()) << "told on the main thread";
        ASSERT_FALSE(listener.calls.empty());
        EXPECT_EQ(listener.calls.back().ticket, ticket);
        EXPECT_FALSE(listener.calls.back().result.error);
        EXPECT_EQ(listener.calls.back().result.message, "");
        // The load parameters were used, and only this test still holds them.
        EXPECT_EQ(params.useCount(), 1);
        // `resourceListener` is destroyed before `res` at the end of the pass, so it must be
        // detached here.
        res->removeListener(&resourceListener);
    }
    EXPECT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(mBackground->outstanding(), 0u);
}

// Initialises a group, loads it and unloads its member, waiting for each request before sending
// the next because each depends on the state left by the last. Three requests must give three
// listener calls without an error.
TEST_F(BackgroundQueue, GroupRequestsRunOnTheWorker)
{
    RecordingBackgroundListener listener;
    mRgm->createResourceGroup("G");
    CountingResourcePtr res = mMgr->create("member", "G");
    const int kinds[] = {ResourceBackgroundQueue::RT_INITIALISE_GROUP, ResourceBackgroundQueue::RT_LOAD_GROUP};
    for (int kind : kinds) {
        BgRequest req;
        req.type = kind;
        req.groupName = "G";
        req.listener = &listener;
        ASSERT_TRUE(finish(mBackground->addRequest(req)));
    }
    EXPECT_TRUE(mRgm->isResourceGroupLoaded("G"));
    EXPECT_TRUE(res->isLoaded());

    // The request carries the default group "General" although `member` lives in G; the unload has
    // to find it by its name all the same.
    BgRequest unload = resourceRequest(ResourceBackgroundQueue::RT_UNLOAD_RESOURCE, "member");
    unload.listener = &listener;
    ASSERT_TRUE(finish(mBackground->addRequest(unload)));
    EXPECT_FALSE(res->isLoaded());
    EXPECT_EQ(listener.calls.size(), 3u);
    for (const auto& call : listener.calls)
        EXPECT_FALSE(call.result.error);
}

// The two requests fail at different points: `broken` gets as far as its own loadImpl and throws
// there, while `unknownKind` finds no manager for its type. Both are queued before either is
// waited for, and the listener must hear of them in that order.
TEST_F(BackgroundQueue, FailedRequestReportsItsErrorAndIsComplete)
{
    RecordingBackgroundListener listener;
    CountingResourcePtr res = mMgr->create("broken", "General");
    res->throwInLoad = true;
    RecordingResourceListener resourceListener;
    res->addListener(&resourceListener);

    BgRequest broken = resourceRequest(ResourceBackgroundQueue::RT_LOAD_RESOURCE, "broken");
    broken.listener = &listener;
    // The list is empty, but its use count still shows below that a failed request lets go of its
    // parameters as well.
    broken.loadParams = SharedPtr<NameValuePairList>(new NameValuePairList());
    const SharedPtr<NameValuePairList> params = broken.loadParams;
    const BackgroundProcessTicket first = mBackground->addRequest(broken);

    BgRequest unknownKind = resourceRequest(ResourceBackgroundQueue::RT_LOAD_RESOURCE, "x");
    unknownKind.resourceType = "Nope";
    unknownKind.listener = &listener;
    const BackgroundProcessTicket second = mBackground->addRequest(unknownKind);

    // A failed request is finished too: a host waiting on it must not wait for ever.
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].ticket, first);
    EXPECT_TRUE(listener.calls[0].result.error);
    // The text may stand anywhere in the message; the test does not fix what surrounds it.
    EXPECT_NE(listener.calls[0].result.message.find(
                  "Vesk::InternalErrorException::InternalErrorException: load failed in CountingResource::loadImpl"),
        String::npos)
        << listener.calls[0].result.message;
    EXPECT_TRUE(listener.calls[1].result.error);
    EXPECT_NE(
        listener.calls[1].result.message.find("Cannot locate resource manager for resource type 'Nope'"), String::npos);
    EXPECT_TRUE(resourceListener.events.empty()) << "no completion for a failure";
    EXPECT_FALSE(res->isLoaded());
    EXPECT_EQ(params.useCount(), 1);
    res->removeListener(&resourceListener);
}

// The queue is paused before the request is added and resumed only after the abort. Otherwise the
// worker could load the resource first, and the outcome would depend on timing.
TEST_F(BackgroundQueue, AbortedRequestDoesNoWorkAndTellsNobody)
{
    RecordingBackgroundListener listener;
    mQueue->setPaused(true);
    BgRequest req = resourceRequest(ResourceBackgroundQueue::RT_LOAD_RESOURCE, "neverMade");
    req.listener = &listener;
    req.loadParams = SharedPtr<NameValuePairList>(new NameValuePairList{{"payload", "8"}});
    const SharedPtr<NameValuePairList> params = req.loadParams;
    const BackgroundProcessTicket ticket = mBackground->addRequest(req);
    EXPECT_FALSE(mBackground->isProcessComplete(ticket));
    mBackground->abortRequest(ticket);
    mQueue->setPaused(false);

    // An aborted ticket has to become complete too, or a host polling it would wait for ever.
    ASSERT_TRUE(finish(ticket));
    // `neverMade` was not created beforehand, so a worker that carried out the request would have
    // had to create it and raise this count.
    EXPECT_EQ(mMgr->created, 0) << "no resource work";
    EXPECT_TRUE(mMgr->byName("neverMade").isNull());
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(params.useCount(), 1) << "the load parameters were freed with the request";
}

// Takes the background queue through a whole cycle: a request held back by the pause, shutdown, an
// attempt to add another, a request sent straight to the old channel, and a second registration.
TEST_F(BackgroundQueue, ShutdownAbortsForgetsAndLeavesTheQueue)
{
    RecordingBackgroundListener listener;
    // Kept in a local so that the test can still address the channel after shutdown() and compare
    // it after registering again.
    const uint16 channel = mBackground->_getChannel();
    EXPECT_EQ(channel, mQueue->getChannel("Vesk/ResourceBGQ"));
    mQueue->setPaused(true);
    BgRequest req = resourceRequest(ResourceBackgroundQueue::RT_LOAD_RESOURCE, "pending");
    req.listener = &listener;
    const BackgroundProcessTicket ticket = mBackground->addRequest(req);

    // The queue is still paused, so the request cannot have been started and is shut down while
    // pending.
    mBackground->shutdown();
    EXPECT_EQ(mBackground->_getWorkQueue(), nullptr);
    EXPECT_TRUE(mBackground->isProcessComplete(ticket)) << "it can no longer complete";
    mQueue->setPaused(false);
    VeskTest::expectThrowWith<InvalidStateException>([&] { mBackground->addRequest(req); },
        "The background queue has not been initialised.", "ResourceBackgroundQueue::addRequest");

    // The handlers are gone from the channel: a request on it finds nobody, so nobody answers.
    VeskTest::RecordingResponseHandler answers(true);
    mQueue->addResponseHandler(channel, &answers);
    // Goes to the work queue directly, since the background queue no longer accepts requests. The
    // final `true` has it handled within the call, so a handler still on the channel would have
    // answered by the time processResponses() returns.
    mQueue->addRequest(channel, ResourceBackgroundQueue::RT_INITIALISE_ALL_GROUPS, req, 0, true);
    mQueue->processResponses();
    EXPECT_EQ(answers.count(), 0u);
    EXPECT_TRUE(listener.calls.empty());
    // `answers` is a local and the queue outlives it, so it has to leave the channel before the
    // test ends.
    mQueue->removeResponseHandler(channel, &answers);
    // The pending request did not run either, although the queue has been resumed since.
    EXPECT_EQ(mMgr->created, 0);

    // And it can register again.
    mBackground->_initialise(mQueue.get());
    EXPECT_EQ(mBackground->_getChannel(), channel);
    // The same request serves again. No call was recorded before this point, so the single one
    // found below belongs to the new ticket.
    const BackgroundProcessTicket again = mBackground->addRequest(req);
    ASSERT_TRUE(finish(again));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].ticket, again);
}

// The refusal shows only in the return value. Nothing may stay in the outstanding set, because no
// response will come to remove it, and a caller polling ticket 0 sees it as complete at once.
TEST_F(BackgroundQueue, RefusedRequestGivesTicketZero)
{
    mQueue->setRequestsAccepted(false);
    BgRequest req = resourceRequest(ResourceBackgroundQueue::RT_LOAD_RESOURCE, "refused");
    EXPECT_EQ(mBackground->addRequest(req), 0u);
    EXPECT_TRUE(mBackground->isProcessComplete(0));
    EXPECT_EQ(mBackground->outstanding(), 0u);
}

TEST_F(BackgroundQueue, RequestWithOtherDataFailsWithoutHarm)
{
    // Someone else's data on the channel: the cast fails on the worker, the failure comes back as a
    // response without resource data, and nothing else happens.
    VeskTest::RecordingResponseHandler answers(true);
    mQueue->addResponseHandler(mBackground->_getChannel(), &answers);
    mQueue->addRequest(mBackground->_getChannel(), 0, 42);
    // Waits for the recording handler instead of using finish(): the request went past the
    // background queue's addRequest(), so there is no ticket of its own to poll.
    ASSERT_TRUE(VeskTest::pumpResponsesUntil(*mQueue, [&] { return answers.count() == 1; }));
    EXPECT_FALSE(answers.seen()[0].success);
    // Comparing with 0 requires the message to begin with this text, which is stricter than the
    // npos checks above.
    EXPECT_EQ(
        answers.seen()[0].messages.find("Vesk::InvalidParametersException::InvalidParametersException: Bad "
                                        "cast from type 'int' to 'Vesk::ResourceBackgroundQueue::ResourceRequest'"),
        0u)
        << answers.seen()[0].messages;
    mQueue->removeResponseHandler(mBackground->_getChannel(), &answers);
}

// ---------------------------------------------------------------------------------------------------------
// Root's background queue

/// A Root whose first-window work can be run without a render system.
class BackgroundRoot : public Root {
public:
    BackgroundRoot() : Root("", "", "") { }
    using Root::oneTimePostWindowInit;
};

// Makes Root after the quiet LogManager and destroys it before that manager goes, so Root does not
// outlive the logging it runs under.
class RootBackgroundQueue : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mRoot.reset(new BackgroundRoot());
    }
    void TearDown() override
    {
        mRoot.reset();
        QuietLogFixture::TearDown();
    }

    /// Asks the queue's background channel, synchronously, to initialise every group, as the background
    /// queue's own requests would.
    static void requestThrough(WorkQueue* queue, ResourceBackgroundQueue::Listener* listener)
    {
        BgRequest req;
        req.type = ResourceBackgroundQueue::RT_INITIALISE_ALL_GROUPS;
        req.listener = listener;
        // Looks the channel up in the queue it was given, because the test swaps queues and sends
        // to the current one. The caller checks the listener right afterwards without pumping, so
        // the answer must have been delivered when this returns.
        queue->addRequest(queue->getChannel("Vesk/ResourceBGQ"), static_cast<uint16>(req.type), req, 0, true);
    }

    std::unique_ptr<BackgroundRoot> mRoot;
};

// Follows the background queue through Root's life: made with Root, on no work queue until
// oneTimePostWindowInit(), moved when the work queue is replaced, detached by shutdown() and gone
// with Root. A request through each queue, raising the call count to 1 and then 2, shows that the
// registration works and is not just a stored pointer.
TEST_F(RootBackgroundQueue, JoinsTheWorkQueueWithTheFirstWindowAndFollowsItsReplacement)
{
    ResourceBackgroundQueue* bq = ResourceBackgroundQueue::getSingletonPtr();
    ASSERT_NE(bq, nullptr) << "Root makes it";
    EXPECT_EQ(bq->_getWorkQueue(), nullptr) << "not before the first window";
    RecordingBackgroundListener listener;

    // Replaced before the first window: nothing to move.
    mRoot->setWorkQueue(new DefaultWorkQueue("Early"));
    EXPECT_EQ(bq->_getWorkQueue(), nullptr);

    // The cast holds because the queue was made as a DefaultWorkQueue just above. The count is set
    // before the first-window work, which starts the workers.
    static_cast<DefaultWorkQueue*>(mRoot->getWorkQueue())->setWorkerThreadCount(1);
    mRoot->oneTimePostWindowInit();
    EXPECT_EQ(bq->_getWorkQueue(), mRoot->getWorkQueue());
    requestThrough(mRoot->getWorkQueue(), &listener);
    EXPECT_EQ(listener.calls.size(), 1u);

    // Replaced afterwards: the background queue registers on the new queue.
    auto* replacement = new DefaultWorkQueue("Replacement");
    // Root owns the queue it is given and deletes the one it replaces, so the test deletes neither
    // and must not use the earlier queue again.
    mRoot->setWorkQueue(replacement);
    EXPECT_EQ(bq->_getWorkQueue(), replacement);
    requestThrough(replacement, &listener);
    EXPECT_EQ(listener.calls.size(), 2u);

    // Called on its own, while Root still exists, so that `bq` can still be asked for its queue.
    // After the reset below `bq` dangles, which is why the last check goes through
    // getSingletonPtr().
    mRoot->shutdown();
    EXPECT_EQ(bq->_getWorkQueue(), nullptr) << "left the queue at shutdown";
    mRoot.reset();
    EXPECT_EQ(ResourceBackgroundQueue::getSingletonPtr(), nullptr);
}

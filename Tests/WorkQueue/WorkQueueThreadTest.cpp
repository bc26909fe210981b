// The work queue with real worker threads: start and stop, hand-over to the main thread, aborts and
// handler removal while workers are busy. Every wait is bounded, and CTest's timeout catches a hang.
#include <VeskDefaultWorkQueue.h>
#include <VeskLogManager.h>

#include "VeskTestSupport.h"
#include "WorkQueueTestHandlers.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <set>

using namespace Vesk;
using VeskTest::echoAnswer;
using VeskTest::FnRequestHandler;
using VeskTest::pumpResponsesUntil;
using VeskTest::waitUntil;
using VeskTest::WqRequest;
using VeskTest::WqResponse;

namespace {

/// A gate that handlers wait at until the test opens it.
class Gate {
public:
    // The flag is set under the lock, so a waiter can't look at it, find it closed and then miss
    // the notification. The gate stays open afterwards, and later waiters pass straight through.
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOpen = true;
        }
        mCondition.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The condition lets a thread through that arrives after the opening, and sends one back
        // to sleep that wakes without reason.
        mCondition.wait(lock, [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};

/// Busy until its request is aborted, the way a long handler cooperates with shutdown.
WqResponse* workUntilAborted(const WqRequest* r, std::atomic<int>& entered)
{
    // Tells the test that a worker is inside the handler. Tests wait for this before they abort,
    // since a request aborted earlier would not be handled at all.
    ++entered;
    // Ends by an abort and by nothing else, so a test using this must abort the request or shut
    // the queue down, or its worker stays here.
    while (!r->getAborted())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Claims success and carries data on purpose, so the tests can see that the queue drops the
    // data of an aborted request.
    return new WqResponse(r, true, std::string("late"));
}

} // namespace

class WorkQueueThreads : public VeskTest::QuietLogFixture {
protected:
    void TearDown() override
    {
        // The workers log; they must be gone before the log.
        mQueue.reset();
        QuietLogFixture::TearDown();
    }

    // Returns a queue that is set up but not started, so that a test can attach its handlers
    // before any worker runs. A queue from an earlier call is destroyed first.
    DefaultWorkQueue& makeQueue(size_t workers)
    {
        mQueue.reset(new DefaultWorkQueue("Threads"));
        mQueue->setWorkerThreadCount(workers);
        // Without a time limit one processResponses call hands over everything that waits, and the
        // counts do not depend on how fast the machine is.
        mQueue->setResponseProcessingTimeLimit(0);
        return *mQueue;
    }

    /// Counted once the workers have been joined, so that no worker is still logging.
    size_t countMessagesContaining(const std::string& text) const
    {
        const auto& e = mCapture->entries();
        return std::count_if(e.begin(), e.end(),
            [&](const VeskTest::LogCapture::Entry& m) { return m.message.find(text) != std::string::npos; });
    }

    std::unique_ptr<DefaultWorkQueue> mQueue;
};

TEST_F(WorkQueueThreads, RequestsFromTwoProducersAreAllDeliveredOnce)
{
    DefaultWorkQueue& queue = makeQueue(4);
    VeskTest::HandledChannel ch(
        [](const WqRequest* r) { return new WqResponse(r, true, any_cast<int>(r->getData()) + 1); });
    ch.attach(queue);
    queue.startup();

    constexpr int kPerProducer = 400;
    // One list per producer, so the two threads share none and need no lock. The test reads them
    // after both have been joined.
    std::vector<WorkQueue::RequestID> ids[2];
    std::thread producers[2];
    for (int p = 0; p < 2; ++p) {
        // The producer's number is captured by value, because the loop variable goes on changing
        // while the thread runs.
        producers[p] = std::thread([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                ids[p].push_back(queue.addRequest(0, static_cast<uint16>(p), p * kPerProducer + i));
        });
    }
    // Deliveries go on while the producers are still adding.
    ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 2 * kPerProducer; }));
    for (std::thread& t : producers)
        t.join();

    std::set<WorkQueue::RequestID> given(ids[0].begin(), ids[0].end());
    given.insert(ids[1].begin(), ids[1].end());
    ASSERT_EQ(given.size(), 2u * kPerProducer) << "ids are unique";
    EXPECT_EQ(*given.begin(), 1u);
    // 800 different ids with 1 as the smallest and 800 as the largest leave no gaps.
    EXPECT_EQ(*given.rbegin(), 2u * kPerProducer);

    std::set<WorkQueue::RequestID> delivered;
    for (const auto& s : ch.responses.seen()) {
        EXPECT_TRUE(delivered.insert(s.id).second) << "delivered twice: " << s.id;
        EXPECT_TRUE(s.success);
        // The data went with its own request.
        const auto& mine = ids[s.type];
        // The request's type is its producer's number, and the position of its id in that
        // producer's list is the loop index it was added with. For producer 1 at position 5 the
        // data sent was 405, so the response must hold 406.
        const auto at = std::find(mine.begin(), mine.end(), s.id);
        ASSERT_NE(at, mine.end());
        EXPECT_EQ(any_cast<int>(s.data), s.type * kPerProducer + static_cast<int>(at - mine.begin()) + 1);
    }
    EXPECT_EQ(delivered, given);
}

TEST_F(WorkQueueThreads, RoundTripsOneAtATimeNeverStall)
{
    // A lost wake-up would leave one of these requests waiting for ever.
    DefaultWorkQueue& queue = makeQueue(2);
    VeskTest::HandledChannel ch;
    ch.attach(queue);
    queue.startup();
    // Waiting for each response before adding the next request lets the queue run empty every
    // time, so the workers get the chance to go to sleep and must be woken again.
    for (size_t i = 1; i <= 300; ++i) {
        queue.addRequest(0, 0, Any());
        ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == i; })) << "round trip " << i;
    }
}

TEST_F(WorkQueueThreads, ShutdownWithIdleWorkersIsPromptAndStartupWorksAgain)
{
    DefaultWorkQueue& queue = makeQueue(4);
    VeskTest::HandledChannel ch;
    ch.attach(queue);

    for (int round = 1; round <= 3; ++round) {
        // Forced in the first round and not in the later ones: on a stopped queue both forms must
        // start the workers.
        queue.startup(round == 1);
        queue.startup(false); // already running: nothing happens
        queue.addRequest(0, 0, round);
        ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == static_cast<size_t>(round); }));
        // Give the workers time to go back to waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Five seconds is far more than a stop needs; the limit is there to catch workers that are
        // not woken from their wait.
        const auto t0 = std::chrono::steady_clock::now();
        queue.shutdown();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_EQ(queue.addRequest(0, 0, Any()), 0u) << "refused once shut down";
    }
    queue.shutdown(); // not running: nothing happens

    // A forced restart of a running queue stops the old workers first.
    queue.startup();
    queue.startup(true);
    queue.shutdown();

    // The queue ran five times: three rounds, the plain start and the forced restart. With 4
    // workers and a starting and a stopped line from each, that makes 40.
    EXPECT_EQ(countMessagesContaining("')::WorkerFunc - thread "), 2u * 4 * 5);
    EXPECT_EQ(countMessagesContaining(" starting."), 4u * 5);
    EXPECT_EQ(countMessagesContaining(" stopped."), 4u * 5);
    // Five and not more, so the calls that should do nothing, starting a running queue and
    // stopping a stopped one, logged nothing either.
    EXPECT_EQ(countMessagesContaining("DefaultWorkQueue('Threads') initialising on thread "), 5u);
    EXPECT_EQ(countMessagesContaining("DefaultWorkQueue('Threads') shutting down on thread "), 5u);
    const std::string initialising =
        "DefaultWorkQueue('Threads') initialising on thread " + VeskTest::thisThreadId() + ".";
    EXPECT_TRUE(mCapture->contains(initialising)) << initialising;
}

TEST_F(WorkQueueThreads, ShutdownWithBusyWorkersAbortsThemAndReturns)
{
    DefaultWorkQueue& queue = makeQueue(2);
    std::atomic<int> entered{0};
    VeskTest::HandledChannel ch([&](const WqRequest* r) { return workUntilAborted(r, entered); });
    ch.attach(queue);
    queue.startup();

    for (int i = 0; i < 12; ++i)
        queue.addRequest(0, 0, i);
    // Both workers must be inside the handler before the shutdown, or the counts of two running
    // and ten waiting requests would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return entered.load() == 2; }));
    queue.shutdown();
    // Two were running; the ten waiting ones were never started.
    EXPECT_EQ(ch.handler.calls(), 2);

    // The two responses finished during shutdown were kept and can still be delivered on a stopped
    // queue.
    queue.processResponses();
    EXPECT_EQ(ch.responses.count(), 0u);
    ASSERT_EQ(ch.seesAborted.count(), 2u);
    for (const auto& s : ch.seesAborted.seen()) {
        EXPECT_TRUE(s.aborted);
        EXPECT_FALSE(s.data.has_value()) << "the data of an aborted request is dropped";
    }

    // After a restart the aborted leftovers are passed by, and new work runs.
    FnRequestHandler echo(echoAnswer());
    // The old handler runs until it is aborted, so it would hold the new request for ever. It is
    // swapped while no worker is running.
    queue.removeRequestHandler(0, &ch.handler);
    queue.addRequestHandler(0, &echo);
    queue.startup();
    const WorkQueue::RequestID fresh = queue.addRequest(0, 0, 99);
    ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 1; }));
    EXPECT_EQ(ch.responses.seen()[0].id, fresh);
    queue.shutdown();
    // One call, for the new request: none of the ten leftovers reached the handler, and by the
    // next check none was reported as unhandled.
    EXPECT_EQ(echo.calls(), 1);
    EXPECT_EQ(countMessagesContaining("no handler processed"), 0u);
}

TEST_F(WorkQueueThreads, ThrowingHandlerOnAWorkerIsRetriedAndAnswered)
{
    DefaultWorkQueue& queue = makeQueue(2);
    // The attempts may run on different workers while the test thread reads the list, so each
    // access takes this lock. The handler lets go of it before throwing.
    std::mutex idsMutex;
    std::vector<WorkQueue::RequestID> attempts;
    VeskTest::HandledChannel ch([&](const WqRequest* r) -> WqResponse* {
        {
            std::lock_guard<std::mutex> lock(idsMutex);
            attempts.push_back(r->getID());
        }
        throw std::runtime_error("worker trouble");
    });
    ch.attach(queue);
    queue.startup();

    const WorkQueue::RequestID id = queue.addRequest(0, 0, Any(), 2);
    ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 1; }));
    {
        std::lock_guard<std::mutex> lock(idsMutex);
        // Two retries after the first attempt, all three under the id that addRequest returned.
        EXPECT_EQ(attempts, (std::vector<WorkQueue::RequestID>{id, id, id}));
    }
    EXPECT_FALSE(ch.responses.seen()[0].success);
    EXPECT_EQ(ch.responses.seen()[0].messages, "worker trouble");

    // The workers are still there.
    FnRequestHandler echo(echoAnswer());
    queue.removeRequestHandler(0, &ch.handler);
    queue.addRequestHandler(0, &echo);
    queue.addRequest(0, 0, Any());
    // The second response shows that the exceptions ended the attempts and not the threads.
    EXPECT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 2; }));
}

TEST_F(WorkQueueThreads, AbortWhileAWorkerIsHandlingTheRequest)
{
    DefaultWorkQueue& queue = makeQueue(1);
    std::atomic<int> entered{0};
    VeskTest::HandledChannel ch([&](const WqRequest* r) { return workUntilAborted(r, entered); });
    ch.attach(queue);
    queue.startup();

    const WorkQueue::RequestID id = queue.addRequest(0, 0, std::string("data"), 3);
    ASSERT_TRUE(waitUntil([&] { return entered.load() == 1; }));
    queue.abortRequest(id);
    // Waits on the recorder that takes aborted responses. The default one skips them, so waiting
    // for it would run into the time limit.
    ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.seesAborted.count() == 1; }));
    EXPECT_EQ(ch.responses.count(), 0u) << "default response handlers skip aborted requests";
    EXPECT_EQ(ch.seesAborted.seen()[0].id, id);
    EXPECT_FALSE(ch.seesAborted.seen()[0].data.has_value());
    EXPECT_EQ(ch.handler.calls(), 1);
}

TEST_F(WorkQueueThreads, RemovingAHandlerWaitsForTheWorkerInsideIt)
{
    DefaultWorkQueue& queue = makeQueue(2);
    Gate gate;
    std::atomic<int> entered{0};
    VeskTest::HandledChannel ch([&](const WqRequest* r) {
        ++entered;
        gate.wait();
        return new WqResponse(r, true, Any());
    });
    ch.attach(queue);
    queue.startup();

    queue.addRequest(0, 0, Any());
    ASSERT_TRUE(waitUntil([&] { return entered.load() == 1; }));
    std::atomic<bool> removed{false};
    // The removal needs a thread of its own: it blocks until the worker has left the handler, and
    // the worker waits for the gate that the test thread opens below.
    std::thread remover([&] {
        queue.removeRequestHandler(0, &ch.handler);
        removed = true;
    });
    // Gives the remover time to get into the call. If it starts later than that, the check below
    // proves less but does not fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(removed.load()) << "returned while a worker was inside the handler";
    gate.open();
    remover.join();
    EXPECT_TRUE(removed.load());
    ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 1; }));

    // From now on the ch.handler is never called; the request finds no ch.handler.
    queue.addRequest(0, 0, Any(), 0, true);
    // Stopped before the log is counted. The request above was handled on this thread and is the
    // second one added, hence "request 2" in the message.
    queue.shutdown();
    EXPECT_EQ(ch.handler.calls(), 1);
    EXPECT_EQ(countMessagesContaining("no handler processed request 2"), 1u);
}

TEST_F(WorkQueueThreads, PausedWorkersLeaveRequestsAlone)
{
    DefaultWorkQueue& queue = makeQueue(2);
    VeskTest::HandledChannel ch;
    ch.attach(queue);
    queue.startup();

    queue.setPaused(true);
    // Odd numbers go in as idle requests, so three of each kind wait during the pause.
    for (int i = 0; i < 6; ++i)
        queue.addRequest(0, 0, i, 0, false, i % 2 == 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ch.handler.calls(), 0);

    queue.setPaused(false);
    // No request is added after the pause ends, so lifting it has to be enough to get the workers
    // going again.
    EXPECT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 6; }));
}

TEST_F(WorkQueueThreads, IdleRequestsRunOneAtATimeInOrder)
{
    DefaultWorkQueue& queue = makeQueue(4);
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    VeskTest::HandledChannel ch([&](const WqRequest* r) {
        const int now = ++inFlight;
        int seen = mostInFlight.load();
        // Raises the maximum without a lock. When another thread changes it first, the failed
        // exchange loads the new value into seen, and the loop ends once that is at least as large
        // as now.
        while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
        }
        // Stretches the time inside the handler, so that two idle requests running side by side
        // would be very likely to overlap and be counted.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        --inFlight;
        return new WqResponse(r, true, r->getData());
    });
    ch.attach(queue);
    queue.startup();

    for (int i = 0; i < 20; ++i)
        queue.addRequest(0, 0, i, 0, false, true);
    ASSERT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 20; }));
    // One at a time although four workers were free.
    EXPECT_EQ(mostInFlight.load(), 1);
    std::vector<int> order;
    for (const auto& s : ch.responses.seen())
        order.push_back(any_cast<int>(s.data));
    // Responses are recorded in the order they are delivered, so rising numbers show that the idle
    // requests kept the order they were added in.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(WorkQueueThreads, WorkersRegisteringWithTheRenderSystemAreWaitedFor)
{
    DefaultWorkQueue& queue = makeQueue(3);
    // Set before startup, as it affects how the workers begin. The test passes if startup returns,
    // a request makes the round trip and all three workers have logged their start.
    queue.setWorkersCanAccessRenderSystem(true);
    EXPECT_TRUE(queue.getWorkersCanAccessRenderSystem());
    VeskTest::HandledChannel ch;
    ch.attach(queue);
    queue.startup();
    queue.addRequest(0, 0, Any());
    EXPECT_TRUE(pumpResponsesUntil(queue, [&] { return ch.responses.count() == 1; }));
    queue.shutdown();
    EXPECT_EQ(countMessagesContaining(" starting."), 3u);
}

TEST_F(WorkQueueThreads, ProducersRacingShutdownAndRestart)
{
    // Requests added from another thread while the queue stops and starts: each is either refused (0),
    // or handled, or left aborted; nothing hangs and nothing leaks.
    DefaultWorkQueue& queue = makeQueue(2);
    FnRequestHandler handler(echoAnswer());
    queue.addRequestHandler(0, &handler);
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread producer([&] {
        while (!stop.load()) {
            // Counts a request once the queue has given it an id; refusals while the queue is
            // stopped give 0 and are expected here.
            if (queue.addRequest(0, 0, Any()) != 0)
                ++accepted;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 25; ++i) {
        queue.startup();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue.shutdown();
        // No response handler is registered, so this just clears away what the round has left.
        queue.processResponses();
    }
    stop = true;
    // The count must not be read before the producer is finished, as it may still be adding to it.
    producer.join();
    EXPECT_GT(accepted.load(), 0);
    // No request has retries, so each accepted one is handled once at most. Those caught by a
    // shutdown are aborted unhandled, which is why the two numbers need not be equal.
    EXPECT_LE(handler.calls(), accepted.load());
}

// The work queue's rules, followed on one thread: forced-synchronous requests, and queued requests moved
// on by calling the worker step (_processNextRequest) by hand on a queue whose workers were never started.
#include <VeskDefaultWorkQueue.h>
#include <VeskException.h>
#include <VeskLogManager.h>

#include "VeskTestSupport.h"
#include "WorkQueueTestHandlers.h"

#include <memory>

using namespace Vesk;
using VeskTest::echoAnswer;
using VeskTest::FnRequestHandler;
using VeskTest::RecordingResponseHandler;
using VeskTest::WqRequest;
using VeskTest::WqResponse;

namespace {

/// Fails every time, counting the attempts and the retry counts they carried.
struct FailingAnswer {
    // Both pointers lead to vectors owned by the test. FnRequestHandler stores its answer in a
    // std::function, which holds its own copy of this struct, so results kept by value would end
    // up where the test can't read them.
    std::vector<WorkQueue::RequestID>* ids;
    std::vector<int>* retries;
    WqResponse* operator()(const WqRequest* r) const
    {
        ids->push_back(r->getID());
        // The count is read at the moment of the attempt, because it goes down between attempts: a
        // request added with 2 retries is recorded here as 2, 1, 0.
        retries->push_back(r->getRetryCount());
        return new WqResponse(r, false, Any(), "failed");
    }
};

} // namespace

// Gives each test a fresh queue that nobody has started. A queued request therefore waits until
// the test calls _processNextRequest, and its response waits until processResponses, so each stage
// can be looked at by itself. The name "Test" turns up in the log lines that some tests compare.
class WorkQueueLogic : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mQueue.reset(new DefaultWorkQueue("Test"));
    }
    void TearDown() override
    {
        // The queue goes before the base fixture, whose log it writes to. A test that has already
        // reset the queue itself is fine, as resetting an empty pointer does nothing.
        mQueue.reset();
        QuietLogFixture::TearDown();
    }

    /// Registers a handler pair on channel 0.
    void attach(FnRequestHandler& rq, RecordingResponseHandler& rs, uint16 channel = 0)
    {
        // The queue gets plain pointers, while the handlers belong to the test body, which ends
        // before TearDown destroys the queue. A test must not leave work behind that would still
        // call them at that point.
        mQueue->addRequestHandler(channel, &rq);
        mQueue->addResponseHandler(channel, &rs);
    }

    std::unique_ptr<DefaultWorkQueue> mQueue;
};

TEST_F(WorkQueueLogic, ChannelIdsAreGivenInOrderOfFirstUse)
{
    // The rows depend on each other and must stay in this order. A name seen before gives its old
    // number without using up a new one, and names are compared by case, so "vesk/a" is a new
    // channel and not a second "Vesk/A".
    const struct {
        const char* name;
        uint16 id;
    } cases[] = {{"Vesk/A", 0}, {"Vesk/B", 1}, {"Vesk/A", 0}, {"", 2}, {"Vesk/B", 1}, {"vesk/a", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(mQueue->getChannel(c.name), c.id) << c.name;
    // Each queue has its own channel table.
    DefaultWorkQueue other("Other");
    // In the fixture's queue this name has number 1; here it is the first one asked for, so it
    // gets 0.
    EXPECT_EQ(other.getChannel("Vesk/B"), 0);
}

TEST_F(WorkQueueLogic, SynchronousRequestIsHandledAndDeliveredBeforeAddReturns)
{
    // The request is examined inside the handler, while it surely exists. These have to be EXPECT
    // checks: an ASSERT returns without a value, which does not compile in a function that returns
    // a response.
    FnRequestHandler handler([](const WqRequest* r) {
        EXPECT_EQ(r->getChannel(), 3);
        EXPECT_EQ(r->getType(), 7);
        EXPECT_EQ(r->getRetryCount(), 0);
        EXPECT_FALSE(r->getAborted());
        return new WqResponse(r, true, any_cast<int>(r->getData()) * 2, "doubled");
    });
    RecordingResponseHandler responses;
    attach(handler, responses, 3);

    // Ids start at 1, because 0 stands for a refused request. With one delivery per request, the
    // id is also the number of responses expected so far: after {5, 2} there must be two.
    const struct {
        int value;
        WorkQueue::RequestID id;
    } cases[] = {{21, 1}, {5, 2}, {-4, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(mQueue->addRequest(3, 7, c.value, 0, true), c.id);
        ASSERT_EQ(responses.count(), static_cast<size_t>(c.id)) << "delivered before addRequest returned";
        // seen() returns a copy of the list, so the element is copied out of it here. A reference
        // would point into a temporary that is gone at the end of this line.
        const VeskTest::SeenResponse seen = responses.seen().back();
        EXPECT_EQ(seen.id, c.id);
        EXPECT_TRUE(seen.success);
        EXPECT_EQ(seen.messages, "doubled");
        EXPECT_EQ(any_cast<int>(seen.data), c.value * 2);
    }
    // Nothing was left for the frame.
    mQueue->processResponses();
    EXPECT_EQ(responses.count(), 3u);
}

TEST_F(WorkQueueLogic, RefusedRequestsGetIdZeroAndUseNoId)
{
    FnRequestHandler handler(echoAnswer());
    RecordingResponseHandler responses;
    attach(handler, responses);

    // The three ways into the queue: handled at once, queued as usual, and queued as idle. Each
    // must be refused on its own, since they part ways inside addRequest.
    const struct {
        bool synchronous;
        bool idle;
    } kinds[] = {{true, false}, {false, false}, {false, true}};

    mQueue->setRequestsAccepted(false);
    EXPECT_FALSE(mQueue->getRequestsAccepted());
    for (const auto& k : kinds)
        EXPECT_EQ(mQueue->addRequest(0, 1, 1, 0, k.synchronous, k.idle), 0u);
    // An id of 0 alone does not prove that the request was dropped. Running a worker step and a
    // delivery shows that nothing was stored in spite of the refusal.
    mQueue->_processNextRequest();
    mQueue->processResponses();
    EXPECT_EQ(handler.calls(), 0);

    // A queue that was shut down refuses too, until it starts again.
    mQueue->setRequestsAccepted(true);
    // With no workers, startup and shutdown just switch the queue's state, and the test stays on
    // one thread. The count has to be set before startup uses it.
    mQueue->setWorkerThreadCount(0);
    mQueue->startup();
    mQueue->shutdown();
    for (const auto& k : kinds)
        EXPECT_EQ(mQueue->addRequest(0, 1, 1, 0, k.synchronous, k.idle), 0u);
    mQueue->startup();
    // Six requests were refused before this one, and it still gets id 1, so a refusal does not use
    // up a number.
    EXPECT_EQ(mQueue->addRequest(0, 1, 1, 0, true), 1u);
    EXPECT_EQ(handler.calls(), 1);
}

TEST_F(WorkQueueLogic, HandlersAreAskedInOrderUntilOneAnswers)
{
    std::vector<std::string> asked;
    // Inherits the constructor, so it takes an answer function like its base, but turns down each
    // request at the check that comes before handleRequest.
    struct Picky : FnRequestHandler {
        using FnRequestHandler::FnRequestHandler;
        bool canHandleRequest(const WqRequest*, const WorkQueue*) override { return false; }
    };
    // There are two ways to say no. This handler says it in canHandleRequest, so its answer
    // function must not run at all; the next one is called and returns null, which passes the
    // request on.
    Picky refuses([&](const WqRequest*) -> WqResponse* {
        ADD_FAILURE() << "called although it cannot handle the request";
        return nullptr;
    });
    FnRequestHandler declines([&](const WqRequest*) -> WqResponse* {
        asked.push_back("declines");
        return nullptr;
    });
    FnRequestHandler answers([&](const WqRequest* r) {
        asked.push_back("answers");
        return new WqResponse(r, true, std::string("third"));
    });
    // Could handle the request just as well, but is registered behind the one that answers. Being
    // called would show as an extra entry in the list.
    FnRequestHandler never([&](const WqRequest* r) {
        asked.push_back("never");
        return new WqResponse(r, true, std::string("fourth"));
    });
    FnRequestHandler otherChannel([&](const WqRequest* r) {
        asked.push_back("other channel");
        return new WqResponse(r, true, Any());
    });
    RecordingResponseHandler responses;
    RecordingResponseHandler otherResponses;
    mQueue->addRequestHandler(0, &refuses);
    mQueue->addRequestHandler(0, &declines);
    mQueue->addRequestHandler(0, &answers);
    mQueue->addRequestHandler(0, &never);
    mQueue->addRequestHandler(1, &otherChannel);
    mQueue->addResponseHandler(0, &responses);
    mQueue->addResponseHandler(1, &otherResponses);

    mQueue->addRequest(0, 0, Any(), 0, true);
    // Comparing the whole list checks the order and also that nobody else was called: "never" or
    // "other channel" would make it longer.
    EXPECT_EQ(asked, (std::vector<std::string>{"declines", "answers"}));
    ASSERT_EQ(responses.count(), 1u);
    EXPECT_EQ(any_cast<std::string>(responses.seen()[0].data), "third");
    EXPECT_EQ(otherResponses.count(), 0u);
}

TEST_F(WorkQueueLogic, FailedRequestIsRetriedUnderItsOwnId)
{
    // Both ways must give the same ids, counts and responses, so they share the expectations
    // below. A new queue per pass makes the ids start at 1 again.
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "queued");
        DefaultWorkQueue queue("Retry");
        std::vector<WorkQueue::RequestID> ids;
        std::vector<int> retries;
        FnRequestHandler handler(FailingAnswer{&ids, &retries});
        RecordingResponseHandler responses;
        queue.addRequestHandler(0, &handler);
        queue.addResponseHandler(0, &responses);

        queue.addRequest(0, 0, Any(), 0, true); // id 1, so that the retried one is not the first id
        const WorkQueue::RequestID id = queue.addRequest(0, 4, std::string("payload"), 2, synchronous);
        ASSERT_EQ(id, 2u);
        // A failed attempt with retries left goes back into the queue, so 2 retries take three
        // worker steps. Before each step the one delivered response is still that of request 1.
        // The synchronous pass skips the loop, because its attempts all ran inside addRequest.
        for (int step = 0; !synchronous && step < 3; ++step) {
            queue.processResponses();
            EXPECT_EQ(responses.count(), 1u) << "a retried attempt delivered nothing";
            queue._processNextRequest();
        }
        queue.processResponses();

        EXPECT_EQ(ids, (std::vector<WorkQueue::RequestID>{1, 2, 2, 2}));
        // The leading 0 belongs to request 1, which had no retries. The rest is the countdown of
        // request 2, and its final response carries the last value, 0.
        EXPECT_EQ(retries, (std::vector<int>{0, 2, 1, 0}));
        ASSERT_EQ(responses.count(), 2u);
        const VeskTest::SeenResponse last = responses.seen()[1];
        EXPECT_EQ(last.id, 2u);
        EXPECT_EQ(last.type, 4);
        EXPECT_FALSE(last.success);
        EXPECT_EQ(last.messages, "failed");
        EXPECT_EQ(last.retryCount, 0);
    }
}

TEST_F(WorkQueueLogic, RetryThatSucceedsIsDeliveredOnce)
{
    // Counts the handler's runs. The first fails with 5 retries left, the second succeeds with 4
    // left, and those 4 stay unused, which is the retry count the delivered response shows.
    int attempts = 0;
    FnRequestHandler handler([&](const WqRequest* r) { return new WqResponse(r, ++attempts == 2, attempts); });
    RecordingResponseHandler responses;
    attach(handler, responses);
    mQueue->addRequest(0, 0, Any(), 5, true);
    EXPECT_EQ(attempts, 2);
    ASSERT_EQ(responses.count(), 1u);
    EXPECT_TRUE(responses.seen()[0].success);
    EXPECT_EQ(responses.seen()[0].retryCount, 4);
}

TEST_F(WorkQueueLogic, RetryRefusedOnceRequestsAreNoLongerAcceptedDropsTheRequest)
{
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "queued");
        DefaultWorkQueue queue("Refuse");
        // Closing the queue from within the first attempt lets the original request in and makes
        // the refusal hit its retry.
        FnRequestHandler handler([&](const WqRequest* r) {
            queue.setRequestsAccepted(false);
            return new WqResponse(r, false, Any());
        });
        // Takes responses of aborted requests too, so a count of zero means that nothing was
        // delivered in any form, and not merely that a default handler skipped it.
        RecordingResponseHandler responses(true);
        queue.addRequestHandler(0, &handler);
        queue.addResponseHandler(0, &responses);

        // The id is given although the request is dropped later: it says that the request was
        // accepted, not that a response will come.
        EXPECT_EQ(queue.addRequest(0, 0, Any(), 3, synchronous), 1u);
        // In the queued pass the first step makes the attempt and the other two would find a retry
        // if one had been stored. In the synchronous pass all three look for leftovers.
        for (int step = 0; step < 3; ++step) {
            queue._processNextRequest();
            queue.processResponses();
        }
        // One attempt; the request (checked by the leak detector) is gone and nothing is delivered.
        EXPECT_EQ(handler.calls(), 1);
        EXPECT_EQ(responses.count(), 0u);
    }
}

TEST_F(WorkQueueLogic, ThrowingHandlerGivesAFailedResponseWithItsDescription)
{
    // The expected text is taken from a real exception thrown with the same arguments, so the test
    // does not have to spell out how the engine formats its descriptions.
    const String fullDescription = [] {
        try {
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "bad data", "TestHandler::handleRequest");
        }
        catch (const Exception& e) {
            return e.getFullDescription();
        }
    }();
    // Makes sure the text is usable before it serves as an expectation. The comparison further
    // down looks at no more characters than the expected text has, so an empty one would match
    // anything.
    ASSERT_NE(fullDescription.find("bad data in TestHandler::handleRequest"), String::npos);

    const struct {
        const char* name;
        std::function<void()> raise;
        String expected;
    } cases[] = {
        {"engine exception",
            [&] { VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "bad data", "TestHandler::handleRequest"); },
            // Same text apart from the line of the throw.
            fullDescription.substr(0, fullDescription.find(" at "))},
        {"standard exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"anything else", [] { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultWorkQueue queue("Throw");
        FnRequestHandler thrower([&](const WqRequest*) -> WqResponse* {
            // Throws in each of the cases. The return below it is there for the compiler; if it
            // were reached, null would pass the request on to the second handler and the test
            // would fail.
            c.raise();
            return nullptr;
        });
        FnRequestHandler later(echoAnswer());
        RecordingResponseHandler responses;
        queue.addRequestHandler(0, &thrower);
        queue.addRequestHandler(0, &later);
        queue.addResponseHandler(0, &responses);
        // The capture is shared by the three queues of this loop, so it is emptied to keep one
        // case from finding the lines of another.
        mCapture->clear();

        // Retries and response handlers carry on as for any failed response.
        queue.addRequest(0, 9, Any(), 1, true);
        // One retry besides the first attempt makes two calls, and the two failures together give
        // one response.
        EXPECT_EQ(thrower.calls(), 2);
        EXPECT_EQ(later.calls(), 0) << "the failure is the answer";
        ASSERT_EQ(responses.count(), 1u);
        const VeskTest::SeenResponse seen = responses.seen()[0];
        EXPECT_FALSE(seen.success);
        // Compares the start of the message only. For the engine exception the part from " at " on
        // differs, because the two throws stand on different lines.
        EXPECT_EQ(seen.messages.substr(0, c.expected.size()), c.expected);
        EXPECT_TRUE(mCapture->containsSubstring(
            "DefaultWorkQueueBase('Throw') - request handler failed: ID=1 channel=0 requestType=9: " + c.expected));
    }
}

TEST_F(WorkQueueLogic, UnansweredRequestIsReportedUnlessAborted)
{
    mQueue->addRequest(2, 6, Any(), 0, true);
    // Handling was synchronous, so the warning is already written. The check guards the back()
    // calls below, which need at least one entry.
    ASSERT_FALSE(mCapture->entries().empty());
    EXPECT_EQ(mCapture->entries().back().message,
        "DefaultWorkQueueBase('Test') warning: no handler processed request 1, channel 2, type 6");
    EXPECT_EQ(mCapture->entries().back().level, MSG_WARNING);

    mCapture->clear();
    // Queued this time, which leaves room to abort the request before the worker step reaches it.
    const WorkQueue::RequestID id = mQueue->addRequest(2, 6, Any());
    mQueue->abortRequest(id);
    mQueue->_processNextRequest();
    EXPECT_FALSE(mCapture->containsSubstring("no handler processed"));
}

TEST_F(WorkQueueLogic, TraceLinesAtTrivialLevel)
{
    // Succeeds once no retries are left. A request with 1 retry fails first and succeeds next,
    // which puts a REQUEUED line into the trace; one with 0 retries succeeds at once.
    FnRequestHandler handler(
        [](const WqRequest* r) { return new WqResponse(r, r->getRetryCount() == 0, Any(), "ok"); });
    RecordingResponseHandler responses;
    attach(handler, responses);

    // Not kept at normal detail (and not built).
    mQueue->addRequest(0, 3, Any(), 0, true);
    // The request just handled used id 1, so the traced ones below are 2 and 3.
    EXPECT_FALSE(mCapture->containsSubstring("PROCESS_REQUEST_START"));

    // The detail is raised before the capture is emptied, so that the comparison starts from an
    // empty list with tracing already on.
    mLog->setLogDetail(DETAIL_VERBOSE);
    mCapture->clear();
    mQueue->addRequest(0, 3, Any(), 1, true);
    // Everything runs on the test's own thread, so its id is the one in the QUEUED and response
    // lines. Synchronous handling is marked "main" in the request lines instead.
    const std::string tid = VeskTest::thisThreadId();
    const std::string q = "DefaultWorkQueueBase('Test') - ";
    // The first END line says processed=true although that attempt failed: it means that a handler
    // gave a response, not that the response was a success.
    const std::vector<std::string> expected = {
        q + "QUEUED(thread:" + tid + "): ID=2 channel=0 requestType=3",
        q + "PROCESS_REQUEST_START(main): ID=2 channel=0 requestType=3",
        q + "PROCESS_REQUEST_END(main): ID=2 channel=0 requestType=3 processed=true",
        q + "REQUEUED(thread:" + tid + "): ID=2 channel=0 requestType=3",
        q + "PROCESS_REQUEST_START(main): ID=2 channel=0 requestType=3",
        q + "PROCESS_REQUEST_END(main): ID=2 channel=0 requestType=3 processed=true",
        q + "PROCESS_RESPONSE_START(thread:" + tid + "): ID=2 success=true messages=[ok] channel=0 requestType=3",
        q + "PROCESS_RESPONSE_END(thread:" + tid + "): ID=2 success=true messages=[ok] channel=0 requestType=3",
    };
    EXPECT_EQ(mCapture->messages(), expected);
    for (const auto& e : mCapture->entries())
        EXPECT_EQ(e.level, MSG_TRIVIAL) << e.message;

    mCapture->clear();
    // Channel 5 has no handlers, so no response comes about and the END line says processed=false.
    mQueue->addRequest(5, 1, Any(), 0, true);
    EXPECT_TRUE(mCapture->contains(q + "PROCESS_REQUEST_END(main): ID=3 channel=5 requestType=1 processed=false"));
}

TEST_F(WorkQueueLogic, AbortingQueuedRequests)
{
    FnRequestHandler handler(echoAnswer());
    RecordingResponseHandler responses;
    // Tells two cases apart that look alike to a default handler: a response that was delivered
    // but skipped as aborted, and one that was never made.
    RecordingResponseHandler seesAborted(true);
    attach(handler, responses);
    mQueue->addResponseHandler(0, &seesAborted);

    // Removed before anyone took it.
    const WorkQueue::RequestID removed = mQueue->addRequest(0, 0, 1);
    // The result says whether a waiting request was found. The second call fails because the first
    // took the request out, and 999 was not given to any request.
    EXPECT_TRUE(mQueue->abortPendingRequest(removed));
    EXPECT_FALSE(mQueue->abortPendingRequest(removed));
    EXPECT_FALSE(mQueue->abortPendingRequest(999));
    mQueue->_processNextRequest();
    EXPECT_EQ(handler.calls(), 0);

    // Marked while waiting: the default request handler check passes it by.
    const WorkQueue::RequestID marked = mQueue->addRequest(0, 0, 2);
    // Unlike abortPendingRequest, this leaves the request in the queue and marks it, so the next
    // worker step still takes it out, but no handler accepts it.
    mQueue->abortRequest(marked);
    mQueue->_processNextRequest();
    EXPECT_EQ(handler.calls(), 0);

    // Marked after handling, while its response waits: its data is dropped and default handlers skip it.
    const WorkQueue::RequestID answered = mQueue->addRequest(0, 0, 3);
    mQueue->_processNextRequest();
    EXPECT_EQ(handler.calls(), 1);
    mQueue->abortRequest(answered);
    mQueue->processResponses();
    EXPECT_EQ(responses.count(), 0u);
    // One response over all three cases: the removed and the marked request made none, not even an
    // aborted one, and this is the answered request's.
    ASSERT_EQ(seesAborted.count(), 1u);
    EXPECT_TRUE(seesAborted.seen()[0].aborted);
    EXPECT_FALSE(seesAborted.seen()[0].data.has_value());
}

TEST_F(WorkQueueLogic, AbortingByChannelAndEverything)
{
    FnRequestHandler handler(echoAnswer());
    // One recorder per channel shows whose response arrived, while the shared request handler
    // counts the calls over all channels.
    RecordingResponseHandler responses[3];
    for (uint16 c = 0; c < 3; ++c) {
        mQueue->addRequestHandler(c, &handler);
        mQueue->addResponseHandler(c, &responses[c]);
    }
    const auto addOnePerChannel = [&] {
        for (uint16 c = 0; c < 3; ++c)
            mQueue->addRequest(c, 0, static_cast<int>(c));
    };
    const auto runAll = [&] {
        // Six steps for at most three requests; the spare ones find an empty queue, which must do
        // no harm.
        for (int i = 0; i < 6; ++i)
            mQueue->_processNextRequest();
        mQueue->processResponses();
    };

    addOnePerChannel();
    mQueue->abortPendingRequestsByChannel(1);
    runAll();
    // Channel 1's request was taken out, so channels 0 and 2 make the two calls.
    EXPECT_EQ(handler.calls(), 2);
    EXPECT_EQ(responses[0].count(), 1u);
    EXPECT_EQ(responses[1].count(), 0u);
    EXPECT_EQ(responses[2].count(), 1u);

    addOnePerChannel();
    mQueue->abortRequestsByChannel(2);
    runAll();
    // Channel 2's request was marked and passed by, so the total goes from 2 to 4 and its recorder
    // stays at 1.
    EXPECT_EQ(handler.calls(), 4);
    EXPECT_EQ(responses[0].count(), 2u);
    EXPECT_EQ(responses[1].count(), 1u);
    EXPECT_EQ(responses[2].count(), 1u);

    addOnePerChannel();
    mQueue->abortAllRequests();
    runAll();
    EXPECT_EQ(handler.calls(), 4);
    // The sum is still 2 + 1 + 1 from the rounds before: aborting everything added no delivery.
    EXPECT_EQ(responses[0].count() + responses[1].count() + responses[2].count(), 4u);
}

TEST_F(WorkQueueLogic, AbortFromInsideASynchronousHandler)
{
    FnRequestHandler handler([&](const WqRequest* r) {
        // The handler has a const request, so the abort goes through the queue by id. The queue
        // must find a request that is being handled right now, and the mark must show on this same
        // object at once.
        mQueue->abortRequest(r->getID());
        EXPECT_TRUE(r->getAborted());
        return new WqResponse(r, false, Any());
    });
    RecordingResponseHandler responses;
    RecordingResponseHandler seesAborted(true);
    attach(handler, responses);
    mQueue->addResponseHandler(0, &seesAborted);
    // Failed with retries left, but aborted: not retried.
    mQueue->addRequest(0, 0, Any(), 3, true);
    EXPECT_EQ(handler.calls(), 1);
    EXPECT_EQ(responses.count(), 0u);
    // Aborting stops the retries but does not swallow the response: a handler that accepts aborted
    // requests still gets it.
    EXPECT_EQ(seesAborted.count(), 1u);
}

TEST_F(WorkQueueLogic, PausedQueueLeavesRequestsAlone)
{
    FnRequestHandler handler(echoAnswer());
    RecordingResponseHandler responses;
    attach(handler, responses);
    mQueue->setPaused(true);
    EXPECT_TRUE(mQueue->isPaused());
    mQueue->addRequest(0, 0, 1);
    // The last argument makes this an idle request, so that the pause is tested for both kinds of
    // waiting work.
    mQueue->addRequest(0, 0, 2, 0, false, true);
    for (int i = 0; i < 3; ++i)
        mQueue->_processNextRequest();
    EXPECT_EQ(handler.calls(), 0);

    mQueue->setPaused(false);
    // One step takes the idle request and the other the ordinary one; the pause lost neither.
    mQueue->_processNextRequest();
    mQueue->_processNextRequest();
    mQueue->processResponses();
    EXPECT_EQ(handler.calls(), 2);
    EXPECT_EQ(responses.count(), 2u);
}

TEST_F(WorkQueueLogic, IdleRequestsGoFirstAndInOrder)
{
    FnRequestHandler handler(echoAnswer());
    RecordingResponseHandler responses;
    attach(handler, responses);
    mQueue->addRequest(0, 0, std::string("pending"));
    mQueue->addRequest(0, 0, std::string("idle 1"), 0, false, true);
    mQueue->addRequest(0, 0, std::string("idle 2"), 0, false, true);

    // One step works through the whole idle queue.
    mQueue->_processNextRequest();
    mQueue->processResponses();
    // Exactly two: the first step took both idle requests and left the ordinary one, although that
    // was added before them.
    ASSERT_EQ(responses.count(), 2u);
    mQueue->_processNextRequest();
    mQueue->processResponses();
    std::vector<std::string> order;
    for (const auto& s : responses.seen())
        order.push_back(any_cast<std::string>(s.data));
    EXPECT_EQ(order, (std::vector<std::string>{"idle 1", "idle 2", "pending"}));
}

TEST_F(WorkQueueLogic, ResponseBudgetIsSpreadOverFrames)
{
    FnRequestHandler handler(echoAnswer());
    RecordingResponseHandler responses;
    // The recorder stores the response before it calls this and holds no lock meanwhile, so the
    // sleep just makes each delivery slow.
    responses.onResponse = [](const WqResponse*) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    attach(handler, responses);
    EXPECT_EQ(mQueue->getResponseProcessingTimeLimit(), 8u);

    const auto queueFour = [&] {
        // The worker step follows at once, so that four finished responses are waiting when the
        // first frame begins.
        for (int i = 0; i < 4; ++i) {
            mQueue->addRequest(0, 0, i);
            mQueue->_processNextRequest();
        }
    };

    // 5 ms each against 8 ms: the first frame stops after one or two (two take at least 10 ms).
    queueFour();
    mQueue->processResponses();
    const size_t firstFrame = responses.count();
    // At least one must come through even if it takes long, or slow handlers would hold up the
    // queue for good.
    EXPECT_GE(firstFrame, 1u);
    EXPECT_LE(firstFrame, 2u);
    int frames = 1;
    // With one delivery per frame this ends after four frames, with two after two. The limit of 8
    // turns a queue that delivers nothing more into a failed check instead of an endless loop.
    while (responses.count() < 4 && frames < 8) {
        mQueue->processResponses();
        ++frames;
    }
    EXPECT_EQ(responses.count(), 4u);
    EXPECT_GE(frames, 2);

    // No limit: everything in one frame.
    mQueue->setResponseProcessingTimeLimit(0);
    queueFour();
    mQueue->processResponses();
    // The four from before and four new ones, which take at least 20 ms together and would not fit
    // into 8 ms.
    EXPECT_EQ(responses.count(), 8u);
}

TEST_F(WorkQueueLogic, HandlersMayCallBackIntoTheQueue)
{
    // A handler adding a synchronous request on its own channel, and removing itself: no lock is held
    // while it runs, so neither waits for itself.
    FnRequestHandler* self = nullptr;
    FnRequestHandler handler([&](const WqRequest* r) {
        // The outer request carries 0 and adds one that carries 1. The inner one skips this
        // branch, which ends the nesting.
        if (any_cast<int>(r->getData()) == 0) {
            // The outer request has id 1 and is still being handled when the inner one gets 2 and
            // is completed.
            EXPECT_EQ(mQueue->addRequest(0, 0, 1, 0, true), r->getID() + 1);
            // Has to come after the inner request, which needs this handler to be still
            // registered.
            mQueue->removeRequestHandler(0, self);
        }
        return new WqResponse(r, true, r->getData());
    });
    self = &handler;
    RecordingResponseHandler responses;
    attach(handler, responses);
    mQueue->addRequest(0, 0, 0, 0, true);
    EXPECT_EQ(handler.calls(), 2);
    EXPECT_EQ(responses.count(), 2u);
    mQueue->addRequest(0, 0, 2, 0, true);
    EXPECT_EQ(handler.calls(), 2) << "removed";

    // A response handler that removes a later one: the later one is not called for the same response.
    FnRequestHandler echo(echoAnswer());
    RecordingResponseHandler first;
    RecordingResponseHandler second;
    mQueue->addRequestHandler(1, &echo);
    mQueue->addResponseHandler(1, &first);
    mQueue->addResponseHandler(1, &second);
    // On its second run the removal finds nothing to remove and does nothing. That run also queues
    // one more request, which stays in the queue and is freed with it.
    first.onResponse = [&](const WqResponse*) {
        mQueue->removeResponseHandler(1, &second);
        mQueue->addRequest(1, 0, Any()); // queued from inside delivery
    };
    mQueue->addRequest(1, 0, Any());
    mQueue->_processNextRequest();
    mQueue->processResponses();
    // The request queued during delivery has not been handled yet; it needs the worker step below
    // before it can produce a response.
    EXPECT_EQ(first.count(), 1u);
    EXPECT_EQ(second.count(), 0u);
    mQueue->_processNextRequest();
    mQueue->processResponses();
    EXPECT_EQ(first.count(), 2u);
}

TEST_F(WorkQueueLogic, RemovedHandlersAreNotCalled)
{
    FnRequestHandler handler(echoAnswer());
    RecordingResponseHandler responses;
    attach(handler, responses);
    FnRequestHandler stranger(echoAnswer());
    mQueue->removeRequestHandler(0, &stranger); // not registered: nothing happens
    mQueue->removeRequestHandler(7, &handler); // other channel
    mQueue->addRequest(0, 0, Any(), 0, true);
    EXPECT_EQ(responses.count(), 1u);

    mQueue->removeResponseHandler(0, &responses);
    mQueue->addRequest(0, 0, Any(), 0, true);
    // The request is still handled without a response handler; its response just reaches nobody.
    EXPECT_EQ(handler.calls(), 2);
    EXPECT_EQ(responses.count(), 1u);

    mQueue->removeRequestHandler(0, &handler);
    mQueue->addRequest(0, 0, Any(), 0, true);
    EXPECT_EQ(handler.calls(), 2);
    EXPECT_TRUE(mCapture->containsSubstring("no handler processed request 3"));
}

TEST_F(WorkQueueLogic, DestructionDeletesWhatIsLeft)
{
    // Waiting, idle and undelivered work is freed with the queue (the leak detector checks).
    FnRequestHandler handler(echoAnswer());
    mQueue->addRequestHandler(0, &handler);
    mQueue->addRequest(0, 0, std::string("answered"));
    // Has to run before the other two are added: a step takes idle requests first, and this one is
    // meant to end as an answered request with its response undelivered.
    mQueue->_processNextRequest();
    mQueue->addRequest(0, 0, std::string("pending"));
    mQueue->addRequest(0, 0, std::string("idle"), 0, false, true);
    // Destroyed here and not in TearDown, so that the handler still exists and its call count can
    // be read afterwards.
    mQueue.reset();
    // The one call is from the worker step above; destroying the queue frees the waiting requests
    // without running them.
    EXPECT_EQ(handler.calls(), 1);
}

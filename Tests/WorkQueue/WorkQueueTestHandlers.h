#ifndef VESK_WORK_QUEUE_TEST_HANDLERS_H
#define VESK_WORK_QUEUE_TEST_HANDLERS_H

// Handlers and helpers shared by the work queue tests.

#include <VeskAny.h>
#include <VeskWorkQueue.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace VeskTest {

typedef Vesk::WorkQueue::Request WqRequest;
typedef Vesk::WorkQueue::Response WqResponse;

/// A request handler whose answer is a function of the request; counts its calls (from any thread).
class FnRequestHandler : public Vesk::WorkQueue::RequestHandler {
public:
    typedef std::function<WqResponse*(const WqRequest*)> Answer;

    explicit FnRequestHandler(Answer answer) : mAnswer(std::move(answer)) { }

    WqResponse* handleRequest(const WqRequest* req, const Vesk::WorkQueue*) override
    {
        ++mCalls;
        return mAnswer(req);
    }

    int calls() const { return mCalls.load(); }

private:
    Answer mAnswer;
    std::atomic<int> mCalls{0};
};

/// Answers every request with success and the request's data.
inline FnRequestHandler::Answer echoAnswer()
{
    return [](const WqRequest* r) { return new WqResponse(r, true, r->getData()); };
}

/// What a response handler saw of one response.
struct SeenResponse {
    Vesk::WorkQueue::RequestID id;
    Vesk::uint16 channel;
    Vesk::uint16 type;
    bool success;
    std::string messages;
    Vesk::Any data;
    Vesk::uint8 retryCount;
    bool aborted;
};

/// Records the responses it receives. With `acceptAborted`, it also takes those of aborted requests.
class RecordingResponseHandler : public Vesk::WorkQueue::ResponseHandler {
public:
    explicit RecordingResponseHandler(bool acceptAborted = false) : mAcceptAborted(acceptAborted) { }

    bool canHandleResponse(const WqResponse* res, const Vesk::WorkQueue* q) override
    {
        return mAcceptAborted || ResponseHandler::canHandleResponse(res, q);
    }
    void handleResponse(const WqResponse* res, const Vesk::WorkQueue*) override
    {
        const WqRequest* r = res->getRequest();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mSeen.push_back({r->getID(), r->getChannel(), r->getType(), res->succeeded(), res->getMessages(),
                res->getData(), r->getRetryCount(), r->getAborted()});
        }
        if (onResponse)
            onResponse(res);
    }

    std::vector<SeenResponse> seen() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen.size();
    }

    std::function<void(const WqResponse*)> onResponse;

private:
    bool mAcceptAborted;
    mutable std::mutex mMutex;
    std::vector<SeenResponse> mSeen;
};

/// A channel's handlers: `handler` answers; `responses` records what default response handlers get, and
/// `seesAborted` also what they pass by.
struct HandledChannel {
    explicit HandledChannel(FnRequestHandler::Answer answer = echoAnswer()) : handler(std::move(answer)) { }
    void attach(Vesk::WorkQueue& queue, Vesk::uint16 channel = 0)
    {
        queue.addRequestHandler(channel, &handler);
        queue.addResponseHandler(channel, &responses);
        queue.addResponseHandler(channel, &seesAborted);
    }

    FnRequestHandler handler;
    RecordingResponseHandler responses;
    RecordingResponseHandler seesAborted{true};
};

/// Delivers responses until `done` holds or the time runs out (then false).
template <typename Done>
bool pumpResponsesUntil(Vesk::WorkQueue& queue, Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        queue.processResponses();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

/// Waits until `cond` holds or the time runs out (then false).
template <typename Cond> bool waitUntil(Cond cond, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline std::string thisThreadId()
{
    std::ostringstream s;
    s << std::this_thread::get_id();
    return s.str();
}

} // namespace VeskTest

#endif

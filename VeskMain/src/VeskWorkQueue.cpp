/*
 * Hands requests to handlers on worker threads and brings the responses back to whichever thread
 * calls processResponses(). A request enters through addRequest(), waits in the pending or the
 * idle queue, is run by processRequest() and returns as a queued response; a synchronous one skips
 * the waiting and is finished before addRequest() returns. Where several queue mutexes are held
 * together, they are taken in the order process, request, idle, response. Handler lists are shared
 * snapshots, so handlers run with no registry lock held.
 */
#include "VeskWorkQueue.h"

#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskRoot.h"
#include "VeskStringConverter.h"
#include "VeskTimer.h"
#include "VeskWorkQueueDetail.h"

#include <algorithm>
#include <chrono>
#include <shared_mutex>

namespace Vesk {

namespace WorkQueueDetail {

/// The text of the exception being handled.
String describeCurrentException()
{
    try {
        // Rethrows the exception in flight so that the clauses below can sort it by type. This has
        // to be called from inside a catch block: a bare throw with nothing in flight ends the
        // process through std::terminate.
        throw;
    }
    catch (const Exception& e) {
        return e.getFullDescription();
    }
    catch (const std::exception& e) {
        return e.what();
    }
    catch (...) {
        return "unknown exception";
    }
}

/// The request handler holders this thread is inside, innermost first. A handler that adds a synchronous
/// request, or removes a handler it is running under, must not wait for itself.
struct HolderInUse {
    const void* holder;
    HolderInUse* outer;
};
// Every thread has its own chain, so it is read and changed without a lock. The frames are members
// of Use objects and link outwards through `outer`.
thread_local HolderInUse* tInnermostHolderInUse = nullptr;

// Searches the whole chain, not just its head. If handler A adds a synchronous request that runs
// handler B, a question about A's holder is answered by the second frame.
bool isHolderInUseOnThisThread(const void* holder)
{
    for (const HolderInUse* f = tInnermostHolderInUse; f; f = f->outer) {
        if (f->holder == holder)
            return true;
    }
    return false;
}

/// Handler lists are replaced, never changed in place, so that a snapshot stays valid while it is walked.
template <typename T>
std::shared_ptr<const std::vector<T>> appendedList(const std::shared_ptr<const std::vector<T>>& list, const T& item)
{
    // A null list counts as empty; that is what the map yields for a channel that has just been
    // created.
    auto next = list ? std::make_shared<std::vector<T>>(*list) : std::make_shared<std::vector<T>>();
    next->push_back(item);
    return next;
}

/// Removes the first entry of the channel's list that `matches`, dropping the channel when its list becomes
/// empty. Returns the entry removed (a default T when none matched).
template <typename T, typename Match>
T removeFromChannel(std::map<uint16, std::shared_ptr<const std::vector<T>>>& lists, uint16 channel, Match matches)
{
    auto it = lists.find(channel);
    if (it == lists.end())
        return T();
    const std::vector<T>& current = *it->second;
    auto pos = std::find_if(current.begin(), current.end(), matches);
    if (pos == current.end())
        return T();
    // Copied out first, because erasing the map entry or replacing its list may destroy the vector
    // that `pos` points into.
    T removed = *pos;
    if (current.size() == 1) {
        lists.erase(it);
    }
    else {
        auto next = std::make_shared<std::vector<T>>(current);
        // `pos` belongs to the old vector, so it is turned into an offset for the copy: the third
        // entry has offset 2 in both.
        next->erase(next->begin() + (pos - current.begin()));
        it->second = next;
    }
    return removed;
}

String requestText(WorkQueue::RequestID id, uint16 channel, uint16 type)
{
    return "ID=" + std::to_string(id) + " channel=" + std::to_string(channel) + " requestType=" + std::to_string(type);
}

} // namespace WorkQueueDetail

// ---------------------------------------------------------------------------------------------------------
// Requests, responses and handlers

WorkQueue::Request::Request(uint16 channel, uint16 requestType, const Any& rData, uint8 retryCount, RequestID rid)
    : mChannel(channel), mType(requestType), mData(rData), mRetryCount(retryCount), mID(rid), mAborted(false)
{
}

WorkQueue::Request::~Request() = default;

WorkQueue::Response::Response(const Request* rq, bool success, const Any& data, const String& msg)
    : mRequest(rq), mSuccess(success), mMessages(msg), mData(data)
{
}

// The response owns its request. After _releaseRequest() the pointer is null and the delete does
// nothing, which is how a retried request outlives its failed response.
WorkQueue::Response::~Response()
{
    delete mRequest;
}

// Drops the result data along with marking the request, so an aborted response holds on to its
// request and messages but not to its payload.
void WorkQueue::Response::abortRequest()
{
    if (mRequest)
        mRequest->abortRequest();
    mData.reset();
}

// Ownership passes to the caller. getRequest() has nothing to give afterwards, so such a response
// must not reach the response queue or a handler.
const WorkQueue::Request* WorkQueue::Response::_releaseRequest()
{
    const Request* r = mRequest;
    mRequest = nullptr;
    return r;
}

WorkQueue::RequestHandler::~RequestHandler() = default;

// By default an aborted request is turned down by each handler. It then ends without a response,
// and processRequestResponse() deletes it without a warning.
bool WorkQueue::RequestHandler::canHandleRequest(const Request* req, const WorkQueue*)
{
    return !req->getAborted();
}

WorkQueue::ResponseHandler::~ResponseHandler() = default;

// Reads the abort mark through the request, so the response must still own one.
bool WorkQueue::ResponseHandler::canHandleResponse(const Response* res, const WorkQueue*)
{
    return !res->getRequest()->getAborted();
}

// ---------------------------------------------------------------------------------------------------------
// WorkQueue

WorkQueue::WorkQueue() : mNextChannel(0)
{
}

WorkQueue::~WorkQueue() = default;

// Channels are numbered in the order their names are first asked for: the first name gets 0, the
// next new one 1, and asking again for a known name returns its earlier number.
uint16 WorkQueue::getChannel(const String& channelName)
{
    std::lock_guard<std::mutex> lock(mChannelMapMutex);
    auto it = mChannelMap.find(channelName);
    if (it == mChannelMap.end())
        it = mChannelMap.emplace(channelName, mNextChannel++).first;
    return it->second;
}

// ---------------------------------------------------------------------------------------------------------
// Request handler holders

/// Guards one registered request handler, so that removing it waits for the workers that are inside it.
/// Workers share the lock (a handler runs on several workers at once); removal takes it exclusively.
class DefaultWorkQueueBase::RequestHandlerHolder {
public:
    explicit RequestHandlerHolder(RequestHandler* handler) : mHandler(handler) { }

    /// This thread being inside the holder's handler.
    class Use {
    public:
        // The chain is searched before this frame is linked into it; otherwise the search would
        // find the frame itself and the lock would never be taken. A nested Use of the same holder
        // on one thread takes no second lock, and mLocked remembers that so the destructor leaves
        // the outer lock alone.
        explicit Use(RequestHandlerHolder& holder)
            : mHolder(holder), mFrame{&holder, WorkQueueDetail::tInnermostHolderInUse},
              mLocked(!WorkQueueDetail::isHolderInUseOnThisThread(&holder))
        {
            if (mLocked)
                mHolder.mMutex.lock_shared();
            WorkQueueDetail::tInnermostHolderInUse = &mFrame;
        }
        ~Use()
        {
            // Use objects are scoped, so they end in reverse order and putting back `outer`
            // restores the chain.
            WorkQueueDetail::tInnermostHolderInUse = mFrame.outer;
            if (mLocked)
                mHolder.mMutex.unlock_shared();
        }
        // The thread's chain holds the address of mFrame, and a copy would also release the shared
        // lock a second time.
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        /// Null once the handler has been removed.
        RequestHandler* handler() const { return mHolder.getHandler(); }

    private:
        RequestHandlerHolder& mHolder;
        WorkQueueDetail::HolderInUse mFrame;
        bool mLocked;
    };

    RequestHandler* getHandler() const { return mHandler.load(std::memory_order_acquire); }

    /// Clears the handler once no other thread is inside it. A handler removing itself from inside its own
    /// call cannot wait for itself; its current call simply finishes.
    void disconnect()
    {
        if (WorkQueueDetail::isHolderInUseOnThisThread(this)) {
            mHandler.store(nullptr, std::memory_order_release);
            return;
        }
        // Waits until the workers sharing the lock have left the handler. A worker that holds an
        // older snapshot and enters later reads null and skips the entry, so once this returns the
        // caller may delete the handler.
        std::unique_lock<std::shared_mutex> lock(mMutex);
        mHandler.store(nullptr, std::memory_order_release);
    }

private:
    std::shared_mutex mMutex;
    std::atomic<RequestHandler*> mHandler;
};

// ---------------------------------------------------------------------------------------------------------
// DefaultWorkQueueBase

DefaultWorkQueueBase::DefaultWorkQueueBase(const String& name)
    : mName(name), mWorkerThreadCount(1), mWorkerRenderSystemAccess(false), mIsRunning(false), mResponseTimeLimitMS(8),
      mPaused(false), mAcceptRequests(true), mShuttingDown(false), mIdleRequestCount(0), mIdleThreadRunning(false),
      mCurrentIdleRequest(nullptr), mRequestCount(0), mResponseHandlerChanges(0)
{
}

DefaultWorkQueueBase::~DefaultWorkQueueBase()
{
    // The threads are gone (the derived class stopped them); whatever is left was never delivered.
    for (Request* r : mRequestQueue)
        delete r;
    for (Request* r : mProcessQueue)
        delete r;
    for (Request* r : mIdleRequestQueue)
        delete r;
    // Each response takes the request it still owns with it, which is why those requests are not
    // deleted separately.
    for (Response* r : mResponseQueue)
        delete r;
}

size_t DefaultWorkQueueBase::getWorkerThreadCount() const
{
    return mWorkerThreadCount;
}

void DefaultWorkQueueBase::setWorkerThreadCount(size_t c)
{
    mWorkerThreadCount = c;
}

bool DefaultWorkQueueBase::getWorkersCanAccessRenderSystem() const
{
    return mWorkerRenderSystemAccess;
}

void DefaultWorkQueueBase::setWorkersCanAccessRenderSystem(bool access)
{
    mWorkerRenderSystemAccess = access;
}

String DefaultWorkQueueBase::describe(const Request* r) const
{
    return WorkQueueDetail::requestText(r->getID(), r->getChannel(), r->getType());
}

// Handler registry -----------------------------------------------------------------------------------------

void DefaultWorkQueueBase::addRequestHandler(uint16 channel, RequestHandler* rh)
{
    // Each registration gets a holder of its own. A handler added twice to a channel is listed
    // twice, and one removal takes out only the first entry.
    auto holder = std::make_shared<RequestHandlerHolder>(rh);
    std::lock_guard<std::mutex> lock(mRequestHandlerMutex);
    RequestHandlerList& list = mRequestHandlers[channel];
    list = WorkQueueDetail::appendedList(list, holder);
}

void DefaultWorkQueueBase::removeRequestHandler(uint16 channel, RequestHandler* rh)
{
    // Kept beyond the locked block so that the holder can still be disconnected. Workers may share
    // it through a snapshot, so taking it off the list alone would not stop them from calling the
    // handler.
    RequestHandlerHolderPtr removed;
    {
        std::lock_guard<std::mutex> lock(mRequestHandlerMutex);
        removed = WorkQueueDetail::removeFromChannel(
            mRequestHandlers, channel, [rh](const RequestHandlerHolderPtr& h) { return h->getHandler() == rh; });
    }
    // Outside the registry lock: waiting for a busy worker must not hold up other channels.
    if (removed)
        removed->disconnect();
}

void DefaultWorkQueueBase::addResponseHandler(uint16 channel, ResponseHandler* rh)
{
    std::lock_guard<std::mutex> lock(mResponseHandlerMutex);
    ResponseHandlerList& list = mResponseHandlers[channel];
    list = WorkQueueDetail::appendedList(list, rh);
    // Tells a processResponse() that is walking an older snapshot to check its remaining handlers
    // against the registry.
    ++mResponseHandlerChanges;
}

void DefaultWorkQueueBase::removeResponseHandler(uint16 channel, ResponseHandler* rh)
{
    std::lock_guard<std::mutex> lock(mResponseHandlerMutex);
    // For a pointer type the default T is null, so the counter moves only when an entry was really
    // removed.
    if (WorkQueueDetail::removeFromChannel(mResponseHandlers, channel, [rh](ResponseHandler* h) { return h == rh; }))
        ++mResponseHandlerChanges;
}

// Adding and aborting --------------------------------------------------------------------------------------

WorkQueue::RequestID DefaultWorkQueueBase::addRequest(
    uint16 channel, uint16 requestType, const Any& rData, uint8 retryCount, bool forceSynchronous, bool idleThread)
{
    // The data is copied before the lock is taken; the id is given under it.
    std::unique_ptr<Request> req(new Request(channel, requestType, rData, retryCount, 0));
    // Ids start at 1, because the counter is raised before it is read; 0 is the answer for a
    // request that was refused. On that path the unique_ptr frees the request.
    RequestID rid;
    bool wake = false;
    {
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        if (!mAcceptRequests.load(std::memory_order_relaxed) || mShuttingDown.load(std::memory_order_relaxed))
            return 0;
        rid = ++mRequestCount;
        req->mID = rid;
        if (!forceSynchronous) {
            if (idleThread) {
                std::lock_guard<std::mutex> idleLock(mIdleMutex);
                // The unique_ptr keeps ownership until the push has succeeded, so a push that
                // throws does not lose the request.
                mIdleRequestQueue.push_back(req.get());
                mIdleRequestCount.store(mIdleRequestQueue.size(), std::memory_order_relaxed);
                // A worker already on the idle queue leaves it only after looking at the queue
                // under this same mutex, so it will find the new request by itself. A wake-up is
                // needed only when no worker is there.
                wake = !mIdleThreadRunning;
            }
            else {
                mRequestQueue.push_back(req.get());
                wake = true;
            }
            // A worker may take (and finish) it from here on, so only the local copies are used below.
            req.release();
        }
    }

    if (WorkQueueDetail::trivialMessagesKept()) {
        WorkQueueDetail::logMessage("DefaultWorkQueueBase('" + mName + "') - QUEUED(thread:" +
                WorkQueueDetail::currentThreadId() + "): " + WorkQueueDetail::requestText(rid, channel, requestType),
            MSG_TRIVIAL);
    }

    if (forceSynchronous) {
        // In the processing queue while it is handled, so that aborts find it like any other.
        Request* r = req.get();
        {
            std::lock_guard<std::mutex> processLock(mProcessMutex);
            mProcessQueue.push_back(r);
        }
        req.release();
        // Takes over `r` and runs it on the calling thread, including retries and the response
        // handlers. Pausing has no effect on this path, as mPaused is not consulted.
        processRequestResponse(r, SOURCE_SYNCHRONOUS);
    }
    else if (wake) {
        notifyWorkers();
    }
    return rid;
}

template <typename Pred> void DefaultWorkQueueBase::abortMatching(Pred pred)
{
    // The processing queue is held throughout: a request that leaves it moves to its next place (the
    // response queue, or back to a queue for a retry) under the same lock, so an abort cannot miss it.
    std::lock_guard<std::mutex> processLock(mProcessMutex);
    // Requests are only marked here, and none leaves its queue. The predicate runs with the queue
    // mutexes held, so it must not call back into the queue.
    for (Request* r : mProcessQueue) {
        if (pred(r))
            r->abortRequest();
    }
    {
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        for (Request* r : mRequestQueue) {
            if (pred(r))
                r->abortRequest();
        }
        std::lock_guard<std::mutex> idleLock(mIdleMutex);
        for (Request* r : mIdleRequestQueue) {
            if (pred(r))
                r->abortRequest();
        }
        // An idle request being handled is not in mProcessQueue; this pointer is the only place
        // where an abort can find it.
        if (mCurrentIdleRequest && pred(mCurrentIdleRequest))
            mCurrentIdleRequest->abortRequest();
    }
    std::lock_guard<std::mutex> responseLock(mResponseMutex);
    for (Response* r : mResponseQueue) {
        if (pred(r->getRequest()))
            r->abortRequest();
    }
}

template <typename Pred> size_t DefaultWorkQueueBase::removePendingMatching(Pred pred, bool firstOnly)
{
    // Matches are collected under the locks and deleted after they are released. Requests that are
    // being handled or already have a response are not looked at.
    std::vector<Request*> removed;
    {
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        const auto take = [&](RequestQueue& queue) {
            for (auto it = queue.begin(); it != queue.end();) {
                // `removed` is shared by both calls of the lambda, so with firstOnly a hit in the
                // pending queue also ends the search of the idle queue.
                if (firstOnly && !removed.empty())
                    return;
                if (pred(*it)) {
                    removed.push_back(*it);
                    it = queue.erase(it);
                }
                else {
                    ++it;
                }
            }
        };
        take(mRequestQueue);
        std::lock_guard<std::mutex> idleLock(mIdleMutex);
        take(mIdleRequestQueue);
        // The counter mirrors the queue size for readers that do not hold mIdleMutex, so it is
        // refreshed in the same locked section as the change.
        mIdleRequestCount.store(mIdleRequestQueue.size(), std::memory_order_relaxed);
    }
    for (Request* r : removed)
        delete r;
    return removed.size();
}

void DefaultWorkQueueBase::abortRequest(RequestID id)
{
    abortMatching([id](const Request* r) { return r->getID() == id; });
}

// True only if the request was still waiting and is now deleted; it then gets no response. False
// covers an unknown id as well as a request that a worker has already taken.
bool DefaultWorkQueueBase::abortPendingRequest(RequestID id)
{
    return removePendingMatching([id](const Request* r) { return r->getID() == id; }, true) != 0;
}

void DefaultWorkQueueBase::abortRequestsByChannel(uint16 channel)
{
    abortMatching([channel](const Request* r) { return r->getChannel() == channel; });
}

void DefaultWorkQueueBase::abortPendingRequestsByChannel(uint16 channel)
{
    removePendingMatching([channel](const Request* r) { return r->getChannel() == channel; }, false);
}

void DefaultWorkQueueBase::abortAllRequests()
{
    abortMatching([](const Request*) { return true; });
}

void DefaultWorkQueueBase::setPaused(bool pause)
{
    {
        // Workers test the flag under this mutex before they take a pending request, so none is
        // taken from that queue once a pause has returned. Requests already being handled run on.
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        mPaused.store(pause, std::memory_order_release);
    }
    // One worker is enough: each worker that takes a request wakes the next while work remains.
    if (!pause)
        notifyWorkers();
}

void DefaultWorkQueueBase::setRequestsAccepted(bool accept)
{
    // The mutex orders the change against addRequest() and against retries, which test the flag
    // under it too. While requests are refused, a failed request with retries left is deleted
    // instead of being queued again.
    std::lock_guard<std::mutex> requestLock(mRequestMutex);
    mAcceptRequests.store(accept, std::memory_order_release);
}

// Processing -----------------------------------------------------------------------------------------------

bool DefaultWorkQueueBase::_hasWorkLocked()
{
    // The caller holds mRequestMutex, which guards the pending queue; mIdleMutex is taken inside
    // it, in the usual order.
    if (mPaused.load(std::memory_order_relaxed))
        return false;
    if (!mRequestQueue.empty())
        return true;
    if (mIdleRequestCount.load(std::memory_order_relaxed) == 0)
        return false;
    std::lock_guard<std::mutex> idleLock(mIdleMutex);
    // Idle requests count as work only while no worker serves them, as one worker at a time runs
    // that queue.
    return !mIdleRequestQueue.empty() && !mIdleThreadRunning;
}

void DefaultWorkQueueBase::_processNextRequest()
{
    // The idle queue is tried first. A worker that served it returns without taking a pending
    // request, and processIdleRequests() has by then woken another one for those.
    if (processIdleRequests())
        return;

    Request* r = nullptr;
    bool moreWork = false;
    {
        // Both mutexes cover the move from one queue to the other, so abortMatching() sees the
        // request in one of them. The wake-up is decided here but sent after the locks are gone.
        std::lock_guard<std::mutex> processLock(mProcessMutex);
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        if (!mPaused.load(std::memory_order_relaxed) && !mRequestQueue.empty()) {
            r = mRequestQueue.front();
            mRequestQueue.pop_front();
            mProcessQueue.push_back(r);
            moreWork = _hasWorkLocked();
        }
    }
    if (!r)
        return;
    if (moreWork)
        notifyWorkers();
    processRequestResponse(r, SOURCE_PENDING);
}

bool DefaultWorkQueueBase::processIdleRequests()
{
    // A cheap way out for the usual case of no idle work. The relaxed read may be out of date, so
    // the queue is checked again under its mutex.
    if (mIdleRequestCount.load(std::memory_order_relaxed) == 0)
        return false;
    {
        std::lock_guard<std::mutex> idleLock(mIdleMutex);
        if (mIdleRequestQueue.empty() || mIdleThreadRunning || mPaused.load(std::memory_order_relaxed))
            return false;
        mIdleThreadRunning = true;
    }
    // This worker stays on the idle queue; another one may take the pending requests.
    {
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        if (!mRequestQueue.empty() && !mPaused.load(std::memory_order_relaxed))
            notifyWorkers();
    }

    try {
        for (;;) {
            Request* r = nullptr;
            {
                std::lock_guard<std::mutex> processLock(mProcessMutex);
                std::lock_guard<std::mutex> idleLock(mIdleMutex);
                // The check for an empty queue and the clearing of the flag share one locked
                // section. If they were apart, addRequest() could see the flag still set, skip the
                // wake-up and leave its request with nobody to run it.
                if (mIdleRequestQueue.empty() || mPaused.load(std::memory_order_relaxed) ||
                    mShuttingDown.load(std::memory_order_relaxed)) {
                    mIdleThreadRunning = false;
                    break;
                }
                r = mIdleRequestQueue.front();
                mIdleRequestQueue.pop_front();
                mIdleRequestCount.store(mIdleRequestQueue.size(), std::memory_order_relaxed);
                mCurrentIdleRequest = r;
            }
            processRequestResponse(r, SOURCE_IDLE);
        }
    }
    catch (...) {
        WorkQueueDetail::logMessage("Exception caught in top of worker thread!", MSG_CRITICAL);
        // Unwinding has already released the loop's locks, so the mutex can be taken again. If the
        // flag stayed set, no worker would ever enter the idle queue again.
        std::lock_guard<std::mutex> idleLock(mIdleMutex);
        mIdleThreadRunning = false;
        mCurrentIdleRequest = nullptr;
    }
    return true;
}

// Offers the request to the channel's handlers in the order they were added until one returns a
// response. Null means the channel has no handlers or none of them answered.
WorkQueue::Response* DefaultWorkQueueBase::processRequest(Request* r)
{
    RequestHandlerList handlers;
    {
        // Only the shared pointer is copied under the lock. Handlers can therefore add or remove
        // handlers while they run, and this walk keeps its own list.
        std::lock_guard<std::mutex> lock(mRequestHandlerMutex);
        auto it = mRequestHandlers.find(r->getChannel());
        if (it != mRequestHandlers.end())
            handlers = it->second;
    }

    const bool trace = WorkQueueDetail::trivialMessagesKept();
    if (trace)
        WorkQueueDetail::logMessage(
            "DefaultWorkQueueBase('" + mName + "') - PROCESS_REQUEST_START(main): " + describe(r), MSG_TRIVIAL);

    Response* response = nullptr;
    if (handlers) {
        for (const RequestHandlerHolderPtr& holder : *handlers) {
            // Lives for one turn of the loop, so a removal waits for this handler's call and not
            // for the whole list.
            RequestHandlerHolder::Use use(*holder);
            RequestHandler* handler = use.handler();
            // The handler was removed after the snapshot was taken.
            if (!handler)
                continue;
            try {
                if (handler->canHandleRequest(r, this))
                    response = handler->handleRequest(r, this);
            }
            catch (...) {
                // A handler's failure must not end the worker (or the process): it becomes the request's
                // failed response, which is retried and delivered like any other.
                const String what = WorkQueueDetail::describeCurrentException();
                WorkQueueDetail::logMessage(
                    "DefaultWorkQueueBase('" + mName + "') - request handler failed: " + describe(r) + ": " + what,
                    MSG_CRITICAL);
                // The new response takes ownership of `r`, and the exception's text becomes its
                // message.
                response = new Response(r, false, Any(), what);
            }
            if (response)
                break;
        }
    }

    if (trace) {
        WorkQueueDetail::logMessage("DefaultWorkQueueBase('" + mName + "') - PROCESS_REQUEST_END(main): " +
                describe(r) + " processed=" + StringConverter::toString(response != nullptr),
            MSG_TRIVIAL);
    }
    return response;
}

// Takes over `r`, which ends up deleted, queued again or owned by a response. With a retry count
// of 2 and a handler that fails each time, the request runs three times: the count goes 2, 1, 0,
// and the third failure is delivered.
void DefaultWorkQueueBase::processRequestResponse(Request* r, RequestSource source)
{
    // The outcome is chosen under the locks and acted on after they are released, so logging,
    // waking workers and response handlers do not run with mProcessMutex held.
    enum Outcome { DROP_UNANSWERED, DROP_REFUSED_RETRY, RETRY_NOW, RETRY_QUEUED, DELIVER_NOW, QUEUED };

    for (;;) {
        std::unique_ptr<Response> response(processRequest(r));
        const bool trace = WorkQueueDetail::trivialMessagesKept();
        // Taken while `r` still belongs to this thread. After a requeue another worker may already
        // have finished and deleted it.
        const String text = trace ? describe(r) : String();
        Outcome outcome;
        bool aborted;
        {
            // Leaving the processing queue and arriving at the next place happen under one lock (see
            // abortMatching).
            std::lock_guard<std::mutex> processLock(mProcessMutex);
            auto it = std::find(mProcessQueue.begin(), mProcessQueue.end(), r);
            // Idle requests are not found here; they are tracked by mCurrentIdleRequest, which is
            // cleared below.
            if (it != mProcessQueue.end())
                mProcessQueue.erase(it);
            if (source == SOURCE_IDLE) {
                std::lock_guard<std::mutex> idleLock(mIdleMutex);
                if (mCurrentIdleRequest == r)
                    mCurrentIdleRequest = nullptr;
            }
            // Read under the mutex that abortMatching() holds throughout, so an abort through the
            // queue either shows here or finds the request in its next place.
            aborted = r->getAborted();

            if (!response) {
                outcome = DROP_UNANSWERED;
            }
            else if (!response->succeeded() && r->getRetryCount() > 0 && !aborted) {
                // The same request goes round again: same id, channel, type and data, one retry fewer.
                response->_releaseRequest();
                // The response no longer owns `r`, so deleting it at the end of this pass leaves
                // the request alive for the next attempt.
                --r->mRetryCount;
                std::lock_guard<std::mutex> requestLock(mRequestMutex);
                if (!mAcceptRequests.load(std::memory_order_relaxed) || mShuttingDown.load(std::memory_order_relaxed)) {
                    outcome = DROP_REFUSED_RETRY;
                }
                else if (source == SOURCE_SYNCHRONOUS) {
                    // The caller waits for the outcome, so its retries run on its thread too.
                    mProcessQueue.push_back(r);
                    outcome = RETRY_NOW;
                }
                else if (source == SOURCE_IDLE) {
                    std::lock_guard<std::mutex> idleLock(mIdleMutex);
                    mIdleRequestQueue.push_back(r);
                    mIdleRequestCount.store(mIdleRequestQueue.size(), std::memory_order_relaxed);
                    outcome = RETRY_QUEUED;
                }
                else {
                    mRequestQueue.push_back(r);
                    outcome = RETRY_QUEUED;
                }
            }
            else if (source == SOURCE_SYNCHRONOUS) {
                outcome = DELIVER_NOW;
            }
            else {
                if (aborted)
                    response->abortRequest();
                // Taken while mProcessMutex is still held, so an abort cannot fall between the two
                // queues.
                std::lock_guard<std::mutex> responseLock(mResponseMutex);
                mResponseQueue.push_back(response.get());
                response.release();
                outcome = QUEUED;
            }
        }

        // From here on a queued request belongs to whichever thread takes it next: only `text` is used.
        switch (outcome) {
        case DROP_UNANSWERED:
            // An unanswered request is worth a warning only if it was not aborted, since the
            // default canHandleRequest() refuses aborted ones.
            if (!aborted) {
                WorkQueueDetail::logMessage("DefaultWorkQueueBase('" + mName +
                        "') warning: no handler processed request " + std::to_string(r->getID()) + ", channel " +
                        std::to_string(r->getChannel()) + ", type " + std::to_string(r->getType()),
                    MSG_WARNING);
            }
            delete r;
            return;
        case DROP_REFUSED_RETRY:
            delete r;
            return;
        case RETRY_NOW:
        case RETRY_QUEUED:
            if (trace) {
                WorkQueueDetail::logMessage("DefaultWorkQueueBase('" + mName +
                        "') - REQUEUED(thread:" + WorkQueueDetail::currentThreadId() + "): " + text,
                    MSG_TRIVIAL);
            }
            // `continue` applies to the outer loop and runs the same request again on this thread;
            // it is already back in mProcessQueue.
            if (outcome == RETRY_NOW)
                continue;
            notifyWorkers();
            return;
        case DELIVER_NOW:
            // The response handlers run on the thread that called addRequest(). The unique_ptr
            // then deletes the response together with its request, so a handler must not keep
            // either pointer.
            processResponse(response.get());
            return;
        case QUEUED:
            return;
        }
    }
}

// Responses ------------------------------------------------------------------------------------------------

bool DefaultWorkQueueBase::isResponseHandlerRegistered(uint16 channel, ResponseHandler* rh)
{
    std::lock_guard<std::mutex> lock(mResponseHandlerMutex);
    auto it = mResponseHandlers.find(channel);
    // Compares addresses without following `rh`, so the question can be asked about a handler that
    // has since been deleted.
    return it != mResponseHandlers.end() && std::find(it->second->begin(), it->second->end(), rh) != it->second->end();
}

// Only differences between two readings are used, so it does not matter that the timer and the
// steady clock start from different points.
uint64 DefaultWorkQueueBase::responseClockMicroseconds() const
{
    if (Root* root = Root::getSingletonPtr()) {
        if (Timer* timer = root->getTimer())
            return timer->getMicroseconds();
    }
    return static_cast<uint64>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void DefaultWorkQueueBase::processResponses()
{
    // The default of 8 ms becomes 8000 microseconds. A limit of 0 means no limit: the clock is not
    // read and the loop runs until the queue is empty.
    const uint64 limit = static_cast<uint64>(mResponseTimeLimitMS) * 1000u;
    const uint64 start = limit ? responseClockMicroseconds() : 0;
    for (;;) {
        std::unique_ptr<Response> response;
        {
            // Released before the response is handled, so workers can go on queueing responses and
            // a handler can call back into the queue.
            std::lock_guard<std::mutex> responseLock(mResponseMutex);
            if (mResponseQueue.empty())
                break;
            response.reset(mResponseQueue.front());
            mResponseQueue.pop_front();
        }
        processResponse(response.get());
        // The rest waits for the next frame once the budget is spent.
        if (limit && responseClockMicroseconds() - start > limit)
            break;
    }
}

// Offers the response to each handler of the channel, whereas processRequest() stops at the first
// answer. The response must still own its request.
void DefaultWorkQueueBase::processResponse(const Response* r)
{
    const Request* rq = r->getRequest();
    String text;
    const bool trace = WorkQueueDetail::trivialMessagesKept();
    if (trace) {
        text = "(thread:" + WorkQueueDetail::currentThreadId() + "): ID=" + std::to_string(rq->getID()) +
            " success=" + StringConverter::toString(r->succeeded()) + " messages=[" + r->getMessages() +
            "] channel=" + std::to_string(rq->getChannel()) + " requestType=" + std::to_string(rq->getType());
        WorkQueueDetail::logMessage(
            "DefaultWorkQueueBase('" + mName + "') - PROCESS_RESPONSE_START" + text, MSG_TRIVIAL);
    }

    const uint16 channel = rq->getChannel();
    ResponseHandlerList handlers;
    uint64 changes;
    {
        std::lock_guard<std::mutex> lock(mResponseHandlerMutex);
        // Read in the same locked section as the list, so any later change to the registry shows
        // up as a different number. While it is unchanged, the walk below needs no lookup for each
        // handler.
        changes = mResponseHandlerChanges.load(std::memory_order_relaxed);
        auto it = mResponseHandlers.find(channel);
        if (it != mResponseHandlers.end())
            handlers = it->second;
    }
    if (handlers) {
        for (ResponseHandler* handler : *handlers) {
            // An earlier handler may have removed (and deleted) a later one.
            if (mResponseHandlerChanges.load(std::memory_order_acquire) != changes &&
                !isResponseHandlerRegistered(channel, handler))
                continue;
            // A handler added during this walk is not in the snapshot and first sees the next
            // response.
            if (handler->canHandleResponse(r, this))
                handler->handleResponse(r, this);
        }
    }

    if (trace)
        WorkQueueDetail::logMessage("DefaultWorkQueueBase('" + mName + "') - PROCESS_RESPONSE_END" + text, MSG_TRIVIAL);
}

} // namespace Vesk

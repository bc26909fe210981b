#ifndef VESK_WORK_QUEUE_H
#define VESK_WORK_QUEUE_H

#include "VeskAny.h"
#include "VeskPrerequisites.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace Vesk {

/// Runs requests away from the main thread and hands their responses back to it.
///
/// Subsystems and hosts name a channel (`getChannel`), register request handlers (which run on the queue's
/// worker threads) and response handlers (which run on the thread that calls `processResponses`, normally
/// the frame loop) for it, and add requests carrying a type and any data. A request handler answers with a
/// Response; the response travels back to the main thread and is given to the channel's response handlers.
class VESK_EXPORT WorkQueue {
public:
    /// Given by the queue, starting at 1; 0 means "not added".
    typedef uint64 RequestID;

    /// A unit of work. Owned by the queue, and by its response once it has one.
    class VESK_EXPORT Request {
        friend class DefaultWorkQueueBase;

    public:
        Request(uint16 channel, uint16 requestType, const Any& rData, uint8 retryCount, RequestID rid);
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

        /// Marks the request aborted. A handler busy with it may poll `getAborted` and stop early; a
        /// request aborted before it is handled reaches no default handler.
        void abortRequest() const { mAborted.store(true, std::memory_order_release); }

        uint16 getChannel() const { return mChannel; }
        uint16 getType() const { return mType; }
        const Any& getData() const { return mData; }
        /// How many more times the request is tried when its response reports failure.
        uint8 getRetryCount() const { return mRetryCount; }
        RequestID getID() const { return mID; }
        bool getAborted() const { return mAborted.load(std::memory_order_acquire); }

    private:
        uint16 mChannel;
        uint16 mType;
        Any mData;
        uint8 mRetryCount;
        RequestID mID;
        // Set from any thread while a worker may be reading it.
        mutable std::atomic<bool> mAborted;
    };

    /// The answer to a request. It owns its request.
    class VESK_EXPORT Response {
    public:
        Response(const Request* rq, bool success, const Any& data, const String& msg = String());
        ~Response();
        Response(const Response&) = delete;
        Response& operator=(const Response&) = delete;

        const Request* getRequest() const { return mRequest; }
        bool succeeded() const { return mSuccess; }
        const String& getMessages() const { return mMessages; }
        const Any& getData() const { return mData; }

        /// Marks the request aborted and drops the data, which nobody is going to read.
        void abortRequest();
        /// Gives the request back to the queue (for a retry); the response no longer deletes it.
        const Request* _releaseRequest();

    private:
        const Request* mRequest;
        bool mSuccess;
        String mMessages;
        Any mData;
    };

    /// Answers requests, on a worker thread. Must be safe to call from several workers at once.
    class VESK_EXPORT RequestHandler {
    public:
        virtual ~RequestHandler();
        /// By default every request that has not been aborted.
        virtual bool canHandleRequest(const Request* req, const WorkQueue* srcQ);
        /// A new Response (the queue takes it over), or null to let the next handler of the channel try.
        /// An exception thrown here becomes a failed response carrying its description.
        virtual Response* handleRequest(const Request* req, const WorkQueue* srcQ) = 0;
    };

    /// Receives responses, on the thread that calls `processResponses`.
    class VESK_EXPORT ResponseHandler {
    public:
        virtual ~ResponseHandler();
        /// By default every response whose request has not been aborted.
        virtual bool canHandleResponse(const Response* res, const WorkQueue* srcQ);
        virtual void handleResponse(const Response* res, const WorkQueue* srcQ) = 0;
    };

    WorkQueue();
    virtual ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    /// Starts the workers. A running queue is restarted only with `forceRestart`.
    virtual void startup(bool forceRestart = true) = 0;

    /// Handlers are not owned. A channel's handlers are asked in the order they were added.
    virtual void addRequestHandler(uint16 channel, RequestHandler* rh) = 0;
    /// Once this returns the handler is not called again; a worker that is inside it finishes first.
    virtual void removeRequestHandler(uint16 channel, RequestHandler* rh) = 0;
    virtual void addResponseHandler(uint16 channel, ResponseHandler* rh) = 0;
    virtual void removeResponseHandler(uint16 channel, ResponseHandler* rh) = 0;

    /// Queues a request and returns its id, or 0 when requests are not accepted (or the queue is shutting
    /// down). With `forceSynchronous` the request is handled, and its response delivered, on the calling
    /// thread before this returns. With `idleThread` it joins the idle queue, whose requests are handled
    /// one at a time, in order. A failed response is retried up to `retryCount` times under the same id.
    virtual RequestID addRequest(uint16 channel, uint16 requestType, const Any& rData, uint8 retryCount = 0,
        bool forceSynchronous = false, bool idleThread = false) = 0;

    /// Marks the request aborted wherever it is: waiting, being handled, or waiting for delivery.
    virtual void abortRequest(RequestID id) = 0;
    /// Removes the request if it has not been picked up yet. True when it was found.
    virtual bool abortPendingRequest(RequestID id) = 0;
    virtual void abortRequestsByChannel(uint16 channel) = 0;
    virtual void abortPendingRequestsByChannel(uint16 channel) = 0;
    virtual void abortAllRequests() = 0;

    /// While paused, workers leave the waiting requests alone.
    virtual void setPaused(bool pause) = 0;
    virtual bool isPaused() const = 0;
    virtual void setRequestsAccepted(bool accept) = 0;
    virtual bool getRequestsAccepted() const = 0;

    /// Delivers the finished responses to their handlers, on the calling thread, until the time limit is
    /// used up; the rest wait for the next call.
    virtual void processResponses() = 0;
    /// Milliseconds per `processResponses` call; 0 means no limit.
    virtual unsigned long getResponseProcessingTimeLimit() const = 0;
    virtual void setResponseProcessingTimeLimit(unsigned long ms) = 0;

    /// Stops the workers; requests are refused until the next `startup`.
    virtual void shutdown() = 0;

    /// The id of a named channel; new names get 0, 1, 2... in order of first use.
    virtual uint16 getChannel(const String& channelName);

protected:
    typedef std::map<String, uint16> ChannelMap;
    ChannelMap mChannelMap;
    uint16 mNextChannel;
    std::mutex mChannelMapMutex;
};

/// The queues, handler registry, retries, aborts and response delivery shared by work queues; a derived
/// class supplies the threads (`startup`, `shutdown`, `_threadMain` and the waiting and waking).
///
/// Locks, when nested, are taken in the order: processing queue, request queue, idle queue; the response
/// queue comes after the processing queue only; the handler registries are taken alone. No handler is ever
/// called while one of them is held, so handlers may call back into the queue.
class VESK_EXPORT DefaultWorkQueueBase : public WorkQueue {
public:
    explicit DefaultWorkQueueBase(const String& name = String());
    /// Deletes every request and response still held.
    ~DefaultWorkQueueBase() override;

    const String& getName() const { return mName; }

    /// @name Worker settings, used by the next startup
    /// @{
    virtual size_t getWorkerThreadCount() const;
    virtual void setWorkerThreadCount(size_t c);
    /// Whether workers register with the render system so that they may use it.
    virtual bool getWorkersCanAccessRenderSystem() const;
    virtual void setWorkersCanAccessRenderSystem(bool access);
    /// @}

    /// One worker step: the idle requests when there are any and nobody is on them, else the first
    /// waiting request. Does nothing when paused or when there is no work.
    virtual void _processNextRequest();
    /// The body of a worker thread.
    virtual void _threadMain() = 0;
    virtual bool isShuttingDown() const { return mShuttingDown.load(std::memory_order_acquire); }

    void addRequestHandler(uint16 channel, RequestHandler* rh) override;
    void removeRequestHandler(uint16 channel, RequestHandler* rh) override;
    void addResponseHandler(uint16 channel, ResponseHandler* rh) override;
    void removeResponseHandler(uint16 channel, ResponseHandler* rh) override;
    RequestID addRequest(uint16 channel, uint16 requestType, const Any& rData, uint8 retryCount = 0,
        bool forceSynchronous = false, bool idleThread = false) override;
    void abortRequest(RequestID id) override;
    bool abortPendingRequest(RequestID id) override;
    void abortRequestsByChannel(uint16 channel) override;
    void abortPendingRequestsByChannel(uint16 channel) override;
    void abortAllRequests() override;
    void setPaused(bool pause) override;
    bool isPaused() const override { return mPaused.load(std::memory_order_acquire); }
    void setRequestsAccepted(bool accept) override;
    bool getRequestsAccepted() const override { return mAcceptRequests.load(std::memory_order_acquire); }
    void processResponses() override;
    unsigned long getResponseProcessingTimeLimit() const override { return mResponseTimeLimitMS; }
    void setResponseProcessingTimeLimit(unsigned long ms) override { mResponseTimeLimitMS = ms; }

protected:
    /// Wakes one waiting worker. Called after a request has been queued, without any queue lock held.
    virtual void notifyWorkers() = 0;
    /// Blocks a worker until there is work it may take, or the queue is shutting down.
    virtual void waitForNextRequest() = 0;
    /// A worker has registered with the render system.
    virtual void notifyThreadRegistered() = 0;

    /// Whether a worker has something to take. Call with mRequestMutex held.
    bool _hasWorkLocked();

    class RequestHandlerHolder;
    typedef std::shared_ptr<RequestHandlerHolder> RequestHandlerHolderPtr;
    // Copied on change, so that a worker takes a snapshot without allocating.
    typedef std::shared_ptr<const std::vector<RequestHandlerHolderPtr>> RequestHandlerList;
    typedef std::shared_ptr<const std::vector<ResponseHandler*>> ResponseHandlerList;
    typedef std::map<uint16, RequestHandlerList> RequestHandlerListByChannel;
    typedef std::map<uint16, ResponseHandlerList> ResponseHandlerListByChannel;
    typedef std::deque<Request*> RequestQueue;
    typedef std::deque<Response*> ResponseQueue;

    String mName;
    size_t mWorkerThreadCount;
    bool mWorkerRenderSystemAccess;
    std::atomic<bool> mIsRunning;
    unsigned long mResponseTimeLimitMS;

    RequestQueue mRequestQueue;
    RequestQueue mProcessQueue;
    ResponseQueue mResponseQueue;

    RequestHandlerListByChannel mRequestHandlers;
    ResponseHandlerListByChannel mResponseHandlers;

    // Written under mRequestMutex, so that a waiting worker cannot miss a change; read anywhere.
    std::atomic<bool> mPaused;
    std::atomic<bool> mAcceptRequests;
    std::atomic<bool> mShuttingDown;

    RequestQueue mIdleRequestQueue;
    /// The idle queue's length, kept under mIdleMutex, so that workers see an empty idle queue without
    /// taking its lock.
    std::atomic<size_t> mIdleRequestCount;
    bool mIdleThreadRunning;
    Request* mCurrentIdleRequest;

    RequestID mRequestCount;

    std::mutex mRequestMutex;
    std::mutex mProcessMutex;
    std::mutex mResponseMutex;
    std::mutex mRequestHandlerMutex;
    std::mutex mIdleMutex;
    /// The response handler map has its own lock: delivery on the main thread then never waits for
    /// workers looking up request handlers.
    std::mutex mResponseHandlerMutex;
    /// Counts changes to the response handler map, so that delivery sees without locking that nobody
    /// was removed meanwhile.
    std::atomic<uint64> mResponseHandlerChanges;

private:
    /// Where a request came from, which is where a retry goes back to.
    enum RequestSource { SOURCE_SYNCHRONOUS, SOURCE_PENDING, SOURCE_IDLE };

    /// Runs the channel's request handlers; never throws for a handler's exception.
    Response* processRequest(Request* r);
    /// Handles a request taken off a queue, then delivers, queues, retries or drops what came of it.
    void processRequestResponse(Request* r, RequestSource source);
    /// Gives a response to the channel's response handlers.
    void processResponse(const Response* r);
    bool isResponseHandlerRegistered(uint16 channel, ResponseHandler* rh);
    /// Works through the idle queue; false when there was nothing to do there.
    bool processIdleRequests();
    /// Microseconds on Root's timer, or on a steady clock of the queue's own without a Root.
    uint64 responseClockMicroseconds() const;

    template <typename Pred> void abortMatching(Pred pred);
    template <typename Pred> size_t removePendingMatching(Pred pred, bool firstOnly);

    String describe(const Request* r) const;
};

} // namespace Vesk

#endif

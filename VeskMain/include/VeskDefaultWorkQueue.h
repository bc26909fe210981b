#ifndef VESK_DEFAULT_WORK_QUEUE_H
#define VESK_DEFAULT_WORK_QUEUE_H

#include "VeskWorkQueue.h"

#include <condition_variable>
#include <thread>
#include <vector>

namespace Vesk {

/// The work queue with its own worker threads. Root creates one named "Root".
class VESK_EXPORT DefaultWorkQueue : public DefaultWorkQueueBase {
public:
    explicit DefaultWorkQueue(const String& name = String());
    /// Shuts down; the requests and responses still held are deleted.
    ~DefaultWorkQueue() override;

    /// Starts the configured number of workers. Throws the standard library's thread errors when a thread
    /// cannot be started, after stopping those that were.
    void startup(bool forceRestart = true) override;
    /// Refuses new requests, aborts the queued and running ones and joins the workers. A worker inside a
    /// handler finishes that call first (a handler doing long work should poll `Request::getAborted`).
    /// Returns at once when the queue is not running.
    void shutdown() override;

    void _threadMain() override;

protected:
    void notifyWorkers() override;
    void waitForNextRequest() override;
    void notifyThreadRegistered() override;

private:
    /// Sets shutting down, aborts everything, wakes and joins every worker.
    void stopWorkers();

    std::vector<std::thread> mWorkers;
    /// Idle workers wait here for "requests to take, or shutting down" (under mRequestMutex).
    std::condition_variable mRequestCondition;
    /// The render-system setting the running workers were started with.
    bool mWorkersRegisterWithRenderSystem;
    size_t mNumThreadsRegisteredWithRS;
    std::mutex mInitMutex;
    std::condition_variable mInitSync;
};

} // namespace Vesk

#endif

/*
 * Runs a pool of threads that process the requests queued in the base class. startup creates the
 * workers and, when they use the render system, waits until they have registered; each then loops
 * in _threadMain, asleep on mRequestCondition until there is work or a stop. shutdown raises
 * mShuttingDown, aborts the requests, wakes the workers and joins them. mRequestMutex covers the
 * check before sleeping, mInitMutex the registration count. Neither startup with a restart nor
 * shutdown may run on a worker, which would then join itself.
 */
#include "VeskDefaultWorkQueue.h"

#include "VeskRenderSystem.h"
#include "VeskRoot.h"
#include "VeskWorkQueueDetail.h"

namespace Vesk {

namespace {
// Workers that may use the render system register with the one Root has selected, when there is one.
RenderSystem* workQueueRenderSystem()
{
    Root* root = Root::getSingletonPtr();
    return root ? root->getRenderSystem() : nullptr;
}
} // namespace

DefaultWorkQueue::DefaultWorkQueue(const String& name)
    : DefaultWorkQueueBase(name), mWorkersRegisterWithRenderSystem(false), mNumThreadsRegisteredWithRS(0)
{
}

DefaultWorkQueue::~DefaultWorkQueue()
{
    // The workers must be joined before mWorkers is destroyed, since destroying a joinable
    // std::thread ends the process, as would an exception leaving this destructor.
    try {
        shutdown();
    }
    catch (const std::exception& e) {
        WorkQueueDetail::logMessage(
            "DefaultWorkQueue('" + mName + "') could not stop its workers: " + e.what(), MSG_CRITICAL);
    }
}

void DefaultWorkQueue::startup(bool forceRestart)
{
    if (mIsRunning.load()) {
        if (!forceRestart)
            return;
        shutdown();
    }

    {
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        // Must precede thread creation: with the flag still set from an earlier shutdown, new
        // workers would leave their loop at once.
        mShuttingDown.store(false, std::memory_order_release);
    }

    WorkQueueDetail::logMessage(
        "DefaultWorkQueue('" + mName + "') initialising on thread " + WorkQueueDetail::currentThreadId() + ".",
        MSG_NORMAL);

    // Workers read the copy, so a later setWorkersCanAccessRenderSystem only affects the next start.
    mWorkersRegisterWithRenderSystem = mWorkerRenderSystemAccess;
    RenderSystem* const renderSystem = workQueueRenderSystem();
    if (mWorkersRegisterWithRenderSystem && renderSystem)
        renderSystem->beforeWorkerThreads();
    {
        std::lock_guard<std::mutex> initLock(mInitMutex);
        // Without this reset a restart would count the previous workers and stop waiting too
        // early.
        mNumThreadsRegisteredWithRS = 0;
    }

    try {
        mWorkers.reserve(mWorkerThreadCount);
        for (size_t i = 0; i < mWorkerThreadCount; ++i)
            mWorkers.emplace_back([this] { _threadMain(); });
    }
    catch (...) {
        // Creating a thread can throw after others have started. mIsRunning is still false here,
        // so shutdown would return without joining them; stopWorkers has no such check.
        stopWorkers();
        throw;
    }

    if (mWorkersRegisterWithRenderSystem) {
        std::unique_lock<std::mutex> initLock(mInitMutex);
        // With three workers the counts 1 and 2 keep this waiting and 3 releases it, so
        // afterWorkerThreads runs after the last registration.
        mInitSync.wait(initLock, [this] { return mNumThreadsRegisteredWithRS >= mWorkers.size(); });
        if (renderSystem)
            renderSystem->afterWorkerThreads();
    }

    mIsRunning.store(true);
}

void DefaultWorkQueue::shutdown()
{
    if (!mIsRunning.load())
        return;
    WorkQueueDetail::logMessage(
        "DefaultWorkQueue('" + mName + "') shutting down on thread " + WorkQueueDetail::currentThreadId() + ".",
        MSG_NORMAL);
    stopWorkers();
    mIsRunning.store(false);
}

void DefaultWorkQueue::stopWorkers()
{
    // Set under the request lock: a worker between its check and its wait cannot miss the wake-up below.
    {
        std::lock_guard<std::mutex> requestLock(mRequestMutex);
        mShuttingDown.store(true, std::memory_order_release);
    }
    abortAllRequests();
    // Every sleeping worker has to wake; with notify_one the others would sleep on and the joins
    // below would never finish.
    mRequestCondition.notify_all();
    for (std::thread& worker : mWorkers) {
        if (worker.joinable())
            worker.join();
    }
    mWorkers.clear();
}

void DefaultWorkQueue::_threadMain()
{
    const String threadId = WorkQueueDetail::currentThreadId();
    WorkQueueDetail::logMessage(
        "DefaultWorkQueue('" + mName + "')::WorkerFunc - thread " + threadId + " starting.", MSG_NORMAL);

    if (mWorkersRegisterWithRenderSystem) {
        if (RenderSystem* renderSystem = workQueueRenderSystem())
            renderSystem->attachWorkerThread();
        // Counted even without a render system, because startup waits whenever
        // mWorkersRegisterWithRenderSystem is set.
        notifyThreadRegistered();
    }

    while (!isShuttingDown()) {
        try {
            waitForNextRequest();
            // The wait also ends for a shutdown, so the flag is tested again before a request is
            // taken.
            if (isShuttingDown())
                break;
            _processNextRequest();
        }
        catch (...) {
            // Handler failures are answered as failed responses; this is what is left (memory, logging).
            WorkQueueDetail::logMessage("Exception caught in top of worker thread!", MSG_CRITICAL);
        }
    }

    WorkQueueDetail::logMessage(
        "DefaultWorkQueue('" + mName + "')::WorkerFunc - thread " + threadId + " stopped.", MSG_NORMAL);
}

void DefaultWorkQueue::notifyWorkers()
{
    // One wake-up is enough per call: busy workers test for work before they sleep again.
    mRequestCondition.notify_one();
}

void DefaultWorkQueue::waitForNextRequest()
{
    std::unique_lock<std::mutex> requestLock(mRequestMutex);
    // The predicate covers spurious wake-ups. A relaxed load is enough because the flag is written
    // under this same mutex.
    mRequestCondition.wait(
        requestLock, [this] { return mShuttingDown.load(std::memory_order_relaxed) || _hasWorkLocked(); });
}

void DefaultWorkQueue::notifyThreadRegistered()
{
    {
        std::lock_guard<std::mutex> initLock(mInitMutex);
        ++mNumThreadsRegisteredWithRS;
    }
    mInitSync.notify_all();
}

} // namespace Vesk

// What the work queue costs: a request's round trip from addRequest to its response handler, the rate at
// which workers get through batches of requests (no-op, and about 30 microseconds of arithmetic each), a
// synchronous request with no thread hand-over, and an empty frame. A silent log at normal detail is
// present, as in an engine, so the trace-line check is paid as well.
#include <VeskDefaultWorkQueue.h>
#include <VeskLogManager.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

class NoOpHandler : public Vesk::WorkQueue::RequestHandler, public Vesk::WorkQueue::ResponseHandler {
public:
    Vesk::WorkQueue::Response* handleRequest(const Vesk::WorkQueue::Request* req, const Vesk::WorkQueue*) override
    {
        return new Vesk::WorkQueue::Response(req, true, Vesk::Any());
    }
    void handleResponse(const Vesk::WorkQueue::Response*, const Vesk::WorkQueue*) override { ++delivered; }

    // Only the thread delivering responses touches it.
    long delivered = 0;
};

/// A stand-in for real work (decoding, parsing): a chain of multiplications, about 30 microseconds here.
class BusyHandler : public NoOpHandler {
public:
    Vesk::WorkQueue::Response* handleRequest(const Vesk::WorkQueue::Request* req, const Vesk::WorkQueue* q) override
    {
        Vesk::uint64 x = req->getID();
        for (int i = 0; i < 20000; ++i)
            x = x * 6364136223846793005ull + 1442695040888963407ull;
        benchmark::DoNotOptimize(x);
        return NoOpHandler::handleRequest(req, q);
    }
};

/// A silent log and a queue with `workers` threads and `handler` on channel 0.
struct QueueSetup {
    QueueSetup(size_t workers, NoOpHandler& handler) : handler(handler), queue("Bench")
    {
        logs.createLog("bench.log", true, false, true);
        queue.setWorkerThreadCount(workers);
        queue.setResponseProcessingTimeLimit(0);
        queue.addRequestHandler(0, &handler);
        queue.addResponseHandler(0, &handler);
        if (workers)
            queue.startup();
    }
    ~QueueSetup() { queue.shutdown(); }

    /// Adds `count` requests at once and delivers their responses, polling either without a pause or
    /// every 200 microseconds, the way a fast frame loop would.
    void runBatch(long count, bool paced)
    {
        const long target = handler.delivered + count;
        for (long i = 0; i < count; ++i)
            queue.addRequest(0, 0, Vesk::Any());
        while (handler.delivered < target) {
            queue.processResponses();
            if (paced)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    Vesk::LogManager logs;
    NoOpHandler& handler;
    Vesk::DefaultWorkQueue queue;
};

/// addRequest on the main thread, handled on a worker, delivered by processResponses polled in a loop.
void BM_WorkQueueRoundTrip(benchmark::State& state)
{
    NoOpHandler handler;
    QueueSetup setup(static_cast<size_t>(state.range(0)), handler);
    for (auto _ : state)
        setup.runBatch(1, false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkQueueRoundTrip)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

/// `count` requests queued at once, then delivered; requests per second in items_per_second. Arguments:
/// workers, paced polling.
template <typename Handler, long count> void BM_WorkQueueBatch(benchmark::State& state)
{
    Handler handler;
    QueueSetup setup(static_cast<size_t>(state.range(0)), handler);
    for (auto _ : state)
        setup.runBatch(count, state.range(1) != 0);
    state.SetItemsProcessed(state.iterations() * count);
}
// 100,000 no-op requests: what the queue itself costs.
BENCHMARK_TEMPLATE(BM_WorkQueueBatch, NoOpHandler, 100000)
    ->Name("BM_WorkQueueThroughput100k")
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->ArgNames({"workers", "paced"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// 20,000 requests of real work: here the workers, not the queue, set the pace.
BENCHMARK_TEMPLATE(BM_WorkQueueBatch, BusyHandler, 20000)
    ->Name("BM_WorkQueueThroughputBusy20k")
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->ArgNames({"workers", "paced"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// A forced-synchronous request: handled and delivered on the calling thread.
void BM_WorkQueueSynchronousRequest(benchmark::State& state)
{
    NoOpHandler handler;
    QueueSetup setup(0, handler);
    for (auto _ : state)
        setup.queue.addRequest(0, 0, Vesk::Any(), 0, true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkQueueSynchronousRequest);

/// processResponses on an empty queue: what every frame pays when there is nothing to deliver.
void BM_WorkQueueEmptyFrame(benchmark::State& state)
{
    NoOpHandler handler;
    QueueSetup setup(0, handler);
    for (auto _ : state)
        setup.queue.processResponses();
}
BENCHMARK(BM_WorkQueueEmptyFrame);

} // namespace

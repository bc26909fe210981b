// The per-frame cost of Root's frame events: listener synchronisation, the three walks over the listeners
// and the event-time smoothing. The render-target update between the events is not part of it.
#include <VeskFrameListener.h>
#include <VeskLogManager.h>
#include <VeskRoot.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct CountingListener : Vesk::FrameListener {
    bool frameStarted(const Vesk::FrameEvent& evt) override
    {
        mSum += evt.timeSinceLastFrame;
        return true;
    }
    bool frameRenderingQueued(const Vesk::FrameEvent& evt) override
    {
        mSum += evt.timeSinceLastEvent;
        return true;
    }
    bool frameEnded(const Vesk::FrameEvent&) override
    {
        ++mFrames;
        return true;
    }
    float mSum = 0;
    long mFrames = 0;
};

class BenchRoot : public Vesk::Root {
public:
    BenchRoot() : Vesk::Root("", "", "") { }
    using Vesk::Root::calculateEventTime;
};

/// A silent log and a Root for one benchmark run.
struct Engine {
    Engine()
    {
        logs.createLog("bench.log", true, false, true);
        root = std::make_unique<BenchRoot>();
    }
    Vesk::LogManager logs;
    std::unique_ptr<BenchRoot> root;
};

} // namespace

// One frame's three events with times filled from the engine timer, as renderOneFrame raises them.
static void BM_FrameEvents(benchmark::State& state)
{
    Engine engine;
    std::vector<CountingListener> listeners(static_cast<size_t>(state.range(0)));
    for (CountingListener& l : listeners)
        engine.root->addFrameListener(&l);
    for (auto _ : state) {
        engine.root->_fireFrameStarted();
        engine.root->_fireFrameRenderingQueued();
        benchmark::DoNotOptimize(engine.root->_fireFrameEnded());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameEvents)->Arg(0)->Arg(10)->Arg(100);

// The same with a listener leaving and coming back every frame, so each event synchronises the sets.
static void BM_FrameEventsWithListenerChurn(benchmark::State& state)
{
    Engine engine;
    std::vector<CountingListener> listeners(10);
    for (CountingListener& l : listeners)
        engine.root->addFrameListener(&l);
    CountingListener churn;
    Vesk::FrameEvent evt;
    for (auto _ : state) {
        engine.root->addFrameListener(&churn);
        engine.root->_fireFrameStarted(evt);
        engine.root->removeFrameListener(&churn);
        engine.root->_fireFrameRenderingQueued(evt);
        benchmark::DoNotOptimize(engine.root->_fireFrameEnded(evt));
    }
}
BENCHMARK(BM_FrameEventsWithListenerChurn);

// Smoothing over a 1 s period at 1000 events per second: a queue of about a thousand stamps.
static void BM_CalculateEventTimeOneSecondPeriod(benchmark::State& state)
{
    Engine engine;
    engine.root->setFrameSmoothingPeriod(1.0f);
    Vesk::uint32 now = 0;
    for (int i = 0; i < 2000; ++i)
        engine.root->calculateEventTime(now++, Vesk::Root::FRAME_TIME_STARTED);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.root->calculateEventTime(now++, Vesk::Root::FRAME_TIME_STARTED));
}
BENCHMARK(BM_CalculateEventTimeOneSecondPeriod);

// Start-up and teardown of Root with the managers it has today.
static void BM_RootConstructDestroy(benchmark::State& state)
{
    Vesk::LogManager logs;
    logs.createLog("bench.log", true, false, true);
    for (auto _ : state) {
        Vesk::Root root("", "", "");
        benchmark::DoNotOptimize(&root);
    }
}
BENCHMARK(BM_RootConstructDestroy);

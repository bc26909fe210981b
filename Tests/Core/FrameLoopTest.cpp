// Frame events: listener changes inside events, event-time smoothing on a controlled clock, frame
// numbers, the process-wide frame counter, and the frame loop's render-system check.
#include <VeskException.h>
#include <VeskFrameUpdateFlag.h>
#include <VeskRoot.h>
#include <VeskTimer.h>

#include "VeskTestSupport.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace Vesk;

/// Records its calls into a shared journal; each event can run an action and return a chosen result.
struct ScriptedListener : FrameListener {
    std::string name;
    std::vector<std::string>* journal = nullptr;
    std::function<bool()> onStarted, onQueued, onEnded;

    bool record(const char* event, const std::function<bool()>& action)
    {
        journal->push_back(name + "." + event);
        return action ? action() : true;
    }
    bool frameStarted(const FrameEvent&) override { return record("started", onStarted); }
    bool frameRenderingQueued(const FrameEvent&) override { return record("queued", onQueued); }
    bool frameEnded(const FrameEvent&) override { return record("ended", onEnded); }
};

/// A Root whose event times can be driven from a test clock.
class ClockedRoot : public Root {
public:
    ClockedRoot() : Root("", "", "") { }
    using Root::calculateEventTime;
    using Root::populateFrameEvent;
};

class FrameLoop : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mRoot = new ClockedRoot();
        // Listeners in an array have increasing addresses, which is the order they are called in.
        for (int i = 0; i < 3; ++i) {
            mListeners[i].name = std::string(1, static_cast<char>('a' + i));
            mListeners[i].journal = &mJournal;
        }
    }
    void TearDown() override
    {
        delete mRoot;
        mRoot = nullptr;
        QuietLogFixture::TearDown();
    }

    bool started() { return mRoot->_fireFrameStarted(mEvent); }
    bool queued() { return mRoot->_fireFrameRenderingQueued(mEvent); }
    bool ended() { return mRoot->_fireFrameEnded(mEvent); }

    ClockedRoot* mRoot = nullptr;
    ScriptedListener mListeners[3];
    std::vector<std::string> mJournal;
    FrameEvent mEvent;
};

using Journal = std::vector<std::string>;

TEST_F(FrameLoop, ListenersChangingInsideEvents)
{
    ScriptedListener& a = mListeners[0];
    ScriptedListener& b = mListeners[1];
    ScriptedListener& c = mListeners[2];
    mRoot->addFrameListener(&a);
    mRoot->addFrameListener(&b);

    // a removes itself and b, and adds c, during frame-started. b comes later in the same event, so it is
    // not called any more; c joins from the next event on.
    a.onStarted = [&] {
        mRoot->removeFrameListener(&a);
        mRoot->removeFrameListener(&b);
        mRoot->addFrameListener(&c);
        return true;
    };
    EXPECT_TRUE(started());
    EXPECT_TRUE(queued());
    EXPECT_TRUE(ended());
    EXPECT_EQ(mJournal, (Journal{"a.started", "c.queued", "c.ended"}));

    // Removing and adding again inside one event keeps the listener.
    mJournal.clear();
    mRoot->addFrameListener(&a);
    a.onStarted = nullptr;
    c.onQueued = [&] {
        mRoot->removeFrameListener(&c);
        mRoot->addFrameListener(&c);
        return true;
    };
    started();
    queued();
    ended();
    EXPECT_EQ(mJournal, (Journal{"a.started", "c.started", "a.queued", "c.queued", "a.ended", "c.ended"}));

    // Adding twice, or removing a listener that was never added, changes nothing.
    mJournal.clear();
    mRoot->addFrameListener(&a);
    mRoot->removeFrameListener(&b);
    started();
    EXPECT_EQ(mJournal, (Journal{"a.started", "c.started"}));
}

TEST_F(FrameLoop, ListenerReturningFalse)
{
    for (ScriptedListener& l : mListeners)
        mRoot->addFrameListener(&l);
    mListeners[0].onStarted = [] { return false; };
    mListeners[0].onQueued = [] { return false; };
    mListeners[0].onEnded = [] { return false; };

    // Started and queued stop at the first false; ended still calls everyone and reports false.
    EXPECT_FALSE(started());
    EXPECT_FALSE(queued());
    EXPECT_FALSE(ended());
    EXPECT_EQ(mJournal, (Journal{"a.started", "a.queued", "a.ended", "b.ended", "c.ended"}));

    mJournal.clear();
    mListeners[0].onEnded = nullptr;
    mListeners[2].onEnded = [] { return false; };
    EXPECT_FALSE(ended());
    EXPECT_EQ(mJournal, (Journal{"a.ended", "b.ended", "c.ended"}));
}

TEST_F(FrameLoop, FrameNumberCountsQueuedEventsOnly)
{
    EXPECT_EQ(mRoot->getNextFrameNumber(), 0u);
    started();
    ended();
    EXPECT_EQ(mRoot->getNextFrameNumber(), 0u);
    queued();
    EXPECT_EQ(mRoot->getNextFrameNumber(), 1u);
    // Also when a listener stops the event.
    mListeners[0].onQueued = [] { return false; };
    mRoot->addFrameListener(&mListeners[0]);
    EXPECT_FALSE(mRoot->_fireFrameRenderingQueued());
    EXPECT_EQ(mRoot->getNextFrameNumber(), 2u);
}

TEST_F(FrameLoop, ProcessWideFrameCounterAdvancesWhenFramesEnd)
{
    FrameUpdateFlag& flag = FrameUpdateFlag::getSingleton();
    EXPECT_EQ(&flag, &FrameUpdateFlag::getSingleton());
    const uint32 before = flag.getFrameCounter();
    started();
    queued();
    EXPECT_EQ(flag.getFrameCounter(), before);
    ended();
    EXPECT_EQ(flag.getFrameCounter(), before + 1);
    ended();
    EXPECT_EQ(flag.getFrameCounter(), before + 2);

    flag.setSomethingMoved(true);
    EXPECT_TRUE(flag.getSomethingMoved());
    flag.setSomethingMoved(false);
    EXPECT_FALSE(flag.getSomethingMoved());
}

namespace {
struct WrappingFlag : FrameUpdateFlag {
    void setCounter(uint32 value) { mFrameCounter = value; }
};
} // namespace

TEST(FrameUpdateFlag, CounterWrapsToZero)
{
    WrappingFlag flag;
    EXPECT_EQ(flag.getFrameCounter(), 0u);
    EXPECT_FALSE(flag.getSomethingMoved());
    flag.setCounter(0xFFFFFFFEu);
    FrameEvent evt;
    EXPECT_TRUE(flag.frameEnded(evt));
    EXPECT_EQ(flag.getFrameCounter(), 0xFFFFFFFFu);
    EXPECT_TRUE(flag.frameEnded(evt));
    EXPECT_EQ(flag.getFrameCounter(), 0u);
    // The other two events leave it alone.
    EXPECT_TRUE(flag.frameStarted(evt));
    EXPECT_TRUE(flag.frameRenderingQueued(evt));
    EXPECT_EQ(flag.getFrameCounter(), 0u);
}

TEST_F(FrameLoop, SmoothingOverAControlledClock)
{
    struct Case {
        const char* label;
        Real period;
        std::vector<uint32> stamps;
        std::vector<Real> expected; // one per stamp
    };
    // 100 ms apart for a second, then one 500 ms gap. Over a 1 s period the last value is the mean of the
    // stamps of the last second (500 .. 1500: six intervals), not the last gap.
    std::vector<uint32> irregular;
    for (uint32 t = 0; t <= 1000; t += 100)
        irregular.push_back(t);
    irregular.push_back(1500);
    std::vector<Real> irregularOverASecond(irregular.size(), 0.1f);
    irregularOverASecond[0] = 0.0f;
    irregularOverASecond.back() = 1.0f / 6.0f;
    std::vector<Real> irregularPeriodZero(irregular.size(), 0.1f);
    irregularPeriodZero[0] = 0.0f;
    irregularPeriodZero.back() = 0.5f;

    // Long steady runs keep a window of the same length while old stamps leave it, at two rates: the
    // stamps kept must stay in order however often the storage behind them wraps or grows.
    std::vector<uint32> steady;
    std::vector<Real> steadyOverASecond;
    for (uint32 i = 0; i < 3000; ++i) {
        steady.push_back(i < 1500 ? i * 16 : 1500 * 16 + (i - 1500) * 4);
        steadyOverASecond.push_back(i == 0 ? 0.0f : i <= 1500 ? 0.016f : 0.004f);
    }

    const Case cases[] = {
        {"period 0: the last interval", 0.0f, {1000, 1016, 1048}, {0.0f, 0.016f, 0.032f}},
        {"period 0, irregular", 0.0f, irregular, irregularPeriodZero},
        {"period 1 s, irregular", 1.0f, irregular, irregularOverASecond},
        // With a period shorter than every gap the newest two stamps still make the value.
        {"period 10 ms", 0.01f, {0, 100, 300}, {0.0f, 0.1f, 0.2f}},
        // The mean over all stamps of the period: 0, 10, 20, 100 within 1 s of 100.
        {"period 1 s, uneven", 1.0f, {0, 10, 20, 100}, {0.0f, 0.01f, 0.01f, 0.1f / 3.0f}},
        // The millisecond timer wraps after 2^32 ms; unsigned differences carry on.
        {"across the timer wrap", 0.0f, {0xFFFFFFF0u, 0x00000010u}, {0.0f, 0.032f}},
        {"negative period acts as 0", -1.0f, {0, 100, 300}, {0.0f, 0.1f, 0.2f}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mRoot->clearEventTimes();
        mRoot->setFrameSmoothingPeriod(c.period);
        for (size_t i = 0; i < c.stamps.size(); ++i)
            EXPECT_FLOAT_EQ(mRoot->calculateEventTime(c.stamps[i], Root::FRAME_TIME_STARTED), c.expected[i]) << i;
    }

    mRoot->clearEventTimes();
    mRoot->setFrameSmoothingPeriod(1.0f);
    for (size_t i = 0; i < steady.size(); ++i) {
        const Real value = mRoot->calculateEventTime(steady[i], Root::FRAME_TIME_STARTED);
        // Where the two rates meet, the window holds intervals of both: those frames are left out.
        const bool mixedWindow = i > 1500 && steady[i] - 1000 < 1500 * 16;
        if (!mixedWindow) {
            EXPECT_NEAR(value, steadyOverASecond[i], 1e-6f) << i;
        }
    }
}

TEST_F(FrameLoop, EventKindsAreTimedSeparately)
{
    EXPECT_EQ(mRoot->calculateEventTime(100, Root::FRAME_TIME_ANY), 0.0f);
    EXPECT_EQ(mRoot->calculateEventTime(100, Root::FRAME_TIME_STARTED), 0.0f);
    EXPECT_FLOAT_EQ(mRoot->calculateEventTime(150, Root::FRAME_TIME_ANY), 0.05f);
    EXPECT_EQ(mRoot->calculateEventTime(150, Root::FRAME_TIME_ENDED), 0.0f);
    EXPECT_FLOAT_EQ(mRoot->calculateEventTime(300, Root::FRAME_TIME_STARTED), 0.2f);

    mRoot->clearEventTimes();
    EXPECT_EQ(mRoot->calculateEventTime(400, Root::FRAME_TIME_STARTED), 0.0f);

    // A filled event takes both values from one reading of the engine timer: the first is 0 for both.
    mRoot->clearEventTimes();
    FrameEvent evt;
    evt.timeSinceLastEvent = evt.timeSinceLastFrame = 5.0f;
    mRoot->populateFrameEvent(Root::FRAME_TIME_QUEUED, evt);
    EXPECT_EQ(evt.timeSinceLastEvent, 0.0f);
    EXPECT_EQ(evt.timeSinceLastFrame, 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    mRoot->populateFrameEvent(Root::FRAME_TIME_QUEUED, evt);
    EXPECT_GE(evt.timeSinceLastFrame, 0.004f);
    EXPECT_EQ(evt.timeSinceLastEvent, evt.timeSinceLastFrame);
}

TEST_F(FrameLoop, FrameLoopNeedsARenderSystem)
{
    mRoot->addFrameListener(&mListeners[0]);
    FrameEvent evt;
    const struct {
        const char* source;
        std::function<void()> call;
    } calls[] = {
        {"Vesk::Root::startRendering", [&] { mRoot->startRendering(); }},
        {"Vesk::Root::renderOneFrame", [&] { mRoot->renderOneFrame(); }},
        {"Vesk::Root::renderOneFrame", [&] { mRoot->renderOneFrame(0.016f); }},
        {"Vesk::Root::_updateAllRenderTargets", [&] { mRoot->_updateAllRenderTargets(); }},
        {"Vesk::Root::_updateAllRenderTargets", [&] { mRoot->_updateAllRenderTargets(evt); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.source);
        VeskTest::expectThrowWith<RuntimeAssertionException>(c.call, "no RenderSystem", c.source);
    }
    // Refused before any event was raised or counted.
    EXPECT_TRUE(mJournal.empty());
    EXPECT_EQ(mRoot->getNextFrameNumber(), 0u);

    mRoot->queueEndRendering();
    EXPECT_TRUE(mRoot->endRenderingQueued());
    mRoot->queueEndRendering(false);
    EXPECT_FALSE(mRoot->endRenderingQueued());
}

TEST(Timer, WallAndProcessorTime)
{
    Timer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    const uint32 ms = timer.getMilliseconds();
    const uint64 us = timer.getMicroseconds();
    EXPECT_GE(ms, 15u);
    EXPECT_GE(us, 15000u);
    EXPECT_GE(us / 1000, ms);

    // Burn processor time; sleeping does not count.
    timer.reset();
    EXPECT_LT(timer.getMilliseconds(), ms);
    volatile uint64 sink = 0;
    while (timer.getMicrosecondsCPU() < 5000)
        sink = sink + 1;
    EXPECT_GE(timer.getMillisecondsCPU(), 5u);
}

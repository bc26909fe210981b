// Render targets and viewports: viewport dimensions and order, the update protocol with its events, frame
// statistics on a hand-driven clock, listeners, texture targets, and viewports clearing through the render
// system.
#include "RenderTestSupport.h"

#include <VeskException.h>
#include <VeskRenderTargetListener.h>
#include <VeskRenderTexture.h>
#include <VeskVector.h>
#include <VeskViewport.h>

using namespace Vesk;
using VeskTest::RecordingRenderSystem;
using Lines = std::vector<std::string>;

namespace {

/// Records every target and viewport event, with the viewport's z-order, into a call log.
class EventRecorder : public RenderTargetListener, public Viewport::Listener {
public:
    // The recorder holds the log by reference, so the log is declared before it and outlives it.
    // The name prefixes each line, which tells two recorders sharing one log apart:
    // "a.viewportAdded(5)" against "b.viewportAdded(5)".
    explicit EventRecorder(VeskTest::CallLog& log, const char* name = "l") : mLog(log), mName(name) { }

    void preRenderTargetUpdate(const RenderTargetEvent& evt) override { target("preRenderTargetUpdate", evt); }
    void postRenderTargetUpdate(const RenderTargetEvent& evt) override { target("postRenderTargetUpdate", evt); }
    void preViewportUpdate(const RenderTargetViewportEvent& evt) override { vp("preViewportUpdate", evt.source); }
    void postViewportUpdate(const RenderTargetViewportEvent& evt) override { vp("postViewportUpdate", evt.source); }
    void viewportAdded(const RenderTargetViewportEvent& evt) override { vp("viewportAdded", evt.source); }
    void viewportRemoved(const RenderTargetViewportEvent& evt) override
    {
        // The viewport is still whole when the listener hears of its removal.
        vp("viewportRemoved", evt.source);
    }
    void viewportCameraChanged(Viewport* v) override { vp("viewportCameraChanged", v); }
    void viewportDimensionsChanged(Viewport* v) override { vp("viewportDimensionsChanged", v); }
    // Reads the z-order of the viewport that is ending, so this event has to arrive while the
    // object can still be used.
    void viewportDestroyed(Viewport* v) override { vp("viewportDestroyed", v); }

private:
    // Target events are logged under the target's name, as in "a.preRenderTargetUpdate(win)";
    // viewport events carry the z-order instead, as in "a.preViewportUpdate(-1)".
    void target(const char* event, const RenderTargetEvent& evt)
    {
        mLog.record(mName + "." + event, {evt.source->getName()});
    }
    void vp(const char* event, Viewport* v) { mLog.record(mName + "." + event, {std::to_string(v->getZOrder())}); }

    VeskTest::CallLog& mLog;
    std::string mName;
};

/// Reaches the file-name maker of writeContentsToTimestampedFile.
struct NamingTarget : VeskTest::RecordingRenderWindow {
    using RenderTarget::makeTimestampedFileName;
};

} // namespace

// Adds a shortcut for windows to the fixture without Root. The render system is rebuilt for each
// test, so window names can be used again from one test to the next.
class RenderTargets : public VeskTest::RecordingRenderSystemTest {
protected:
    VeskTest::RecordingRenderWindow* window(const char* name, unsigned int w, unsigned int h)
    {
        // The cast is unchecked: it relies on the recording render system making its own window
        // type.
        return static_cast<VeskTest::RecordingRenderWindow*>(mRs->makeRenderWindow(name, w, h, false, nullptr));
    }
};

TEST_F(RenderTargets, ViewportDimensionsTruncate)
{
    VeskTest::LogCapture capture;
    RenderWindow* win = window("win", 1023, 767);
    struct Case {
        float left, top, width, height;
        int actualLeft, actualTop, actualWidth, actualHeight;
    };
    // In the last row 0.001 * 1023 = 1.023 leaves a width of 1, while 0.001 * 767 = 0.767 leaves a
    // height of 0. A viewport may therefore have no pixels at all, and creating one is not an
    // error.
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, 0.5f, 0, 0, 511, 383},
        {0.25f, 0.1f, 0.5f, 0.8f, 255, 76, 511, 613},
        {0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 1023, 767},
        {0.999f, 0.999f, 0.001f, 0.001f, 1021, 766, 1, 0},
    };
    int z = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(z);
        // The counter serves as z-order too, so each case gets a z-order of its own; a repeated
        // one would be refused.
        Viewport* vp = win->addViewport(nullptr, z++, c.left, c.top, c.width, c.height);
        int l, t, w, h;
        vp->getActualDimensions(l, t, w, h);
        EXPECT_EQ(l, c.actualLeft);
        EXPECT_EQ(t, c.actualTop);
        EXPECT_EQ(w, c.actualWidth);
        EXPECT_EQ(h, c.actualHeight);
        // A new viewport starts with its updated flag set, so its first use sees it as changed.
        EXPECT_TRUE(vp->_isUpdated());
    }
    EXPECT_TRUE(capture.contains("Creating viewport on target 'win', rendering from camera 'NULL', relative "
                                 "dimensions L: 0.25 T: 0.10 W: 0.50 H: 0.80 Z-order: 1"));
    EXPECT_TRUE(capture.contains("Viewport for camera 'NULL', actual dimensions L: 255 T: 76 W: 511 H: 613"));

    // New relative dimensions are followed at once and announced.
    VeskTest::CallLog events;
    EventRecorder recorder(events);
    Viewport* vp = win->getViewportByZOrder(0);
    // Added twice on purpose: the single viewportDimensionsChanged line expected below shows that
    // a viewport keeps a listener once.
    vp->addListener(&recorder);
    vp->addListener(&recorder);
    // The flag is still set from creation. Without clearing it, the check after setDimensions
    // would pass even if that call never set it.
    vp->_clearUpdatedFlag();
    vp->setDimensions(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(vp->getActualLeft(), 511);
    EXPECT_EQ(vp->getActualTop(), 383);
    EXPECT_EQ(vp->getLeft(), 0.5f);
    EXPECT_TRUE(vp->_isUpdated());
    EXPECT_EQ(events.lines(), (Lines{"l.viewportDimensionsChanged(0)"}));
    // The recorder and its log are locals that end with the test body, while the viewport lives on
    // until the fixture takes the render system down. Left registered, the viewport would hold a
    // dangling listener.
    vp->removeListener(&recorder);
}

TEST_F(RenderTargets, ViewportRegistryAndErrors)
{
    RenderWindow* win = window("main", 64, 64);
    // The higher z-order is added first, so the index checks show sorting and not order of
    // arrival: index 0 is z-order -1 and index 1 is z-order 5.
    Viewport* back = win->addViewport(nullptr, 5);
    Viewport* front = win->addViewport(nullptr, -1);
    EXPECT_EQ(win->getNumViewports(), 2u);
    EXPECT_EQ(win->getViewport(0), front);
    EXPECT_EQ(win->getViewport(1), back);
    EXPECT_EQ(win->getViewportByZOrder(5), back);
    EXPECT_TRUE(win->hasViewportWithZOrder(-1));
    EXPECT_FALSE(win->hasViewportWithZOrder(0));

    // The refused call must leave the registry as it was; the count is still 2 when it is checked
    // further down.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { win->addViewport(nullptr, 5); },
        "Can't create another viewport for main with Z-order 5 because a viewport exists with this Z-order already.",
        "RenderTarget::addViewport");
    // Lookup and update by z-order both refuse an unknown one with the same exception type, but
    // each has its own wording and source, so the texts are compared separately.
    VeskTest::expectThrowWith<ItemIdentityException>(
        [&] { win->getViewportByZOrder(3); }, "No viewport with given Z-order: 3", "RenderTarget::getViewportByZOrder");
    VeskTest::expectThrowWith<ItemIdentityException>(
        [&] { win->_updateViewport(3); }, "No viewport with given zorder : 3", "RenderTarget::_updateViewport");
    // An index past the end is refused instead of reading past the map.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { win->getViewport(2); },
        "No viewport with index 2 on main, which has 2 viewport(s).", "RenderTarget::getViewport");
    // A plain window knows no such attribute. The null output pointer is never needed, as the name
    // is refused.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { win->getCustomAttribute("GLCONTEXT", nullptr); },
        "Attribute not found. GLCONTEXT", " RenderTarget::getCustomAttribute");

    // Removing a z-order without a viewport changes nothing.
    win->removeViewport(42);
    EXPECT_EQ(win->getNumViewports(), 2u);
    win->removeViewport(5);
    EXPECT_EQ(win->getNumViewports(), 1u);
    win->removeAllViewports();
    EXPECT_EQ(win->getNumViewports(), 0u);
}

// Follows one window through adding, updating and removing viewports. Two named recorders share a
// log, so the expected lines fix both the order of events and the order of listeners within each
// event.
TEST_F(RenderTargets, UpdateOrderWithListenerEvents)
{
    VeskTest::CallLog events;
    EventRecorder first(events, "a");
    EventRecorder second(events, "b");
    VeskTest::RecordingRenderWindow* win = window("win", 64, 64);
    win->addListener(&first);
    win->addViewport(nullptr, 5);
    win->addViewport(nullptr, -1);
    // Turned off after it was added, so viewportAdded(2) still appears, but the full update below
    // passes over it.
    win->addViewport(nullptr, 2)->setAutoUpdated(false);
    // Listeners are kept once; an insertion at 0 goes first.
    win->addListener(&first);
    // This recorder joins after the viewports were added and so has no viewportAdded lines. Its
    // place at index 0 makes it come before "a" in each pair of the update.
    win->insertListener(&second, 0);
    EXPECT_EQ(events.lines(), (Lines{"a.viewportAdded(5)", "a.viewportAdded(-1)", "a.viewportAdded(2)"}));

    events.clear();
    mRs->log().clear();
    // The target's pre and post events enclose the viewports, which run in ascending z-order (-1,
    // then 5) and each finish before the next begins. The argument true asks for the buffer swap,
    // the one call expected in the render system's log.
    win->update(true);
    EXPECT_EQ(events.lines(),
        (Lines{"b.preRenderTargetUpdate(win)", "a.preRenderTargetUpdate(win)", "b.preViewportUpdate(-1)",
            "a.preViewportUpdate(-1)", "b.postViewportUpdate(-1)", "a.postViewportUpdate(-1)", "b.preViewportUpdate(5)",
            "a.preViewportUpdate(5)", "b.postViewportUpdate(5)", "a.postViewportUpdate(5)",
            "b.postRenderTargetUpdate(win)", "a.postRenderTargetUpdate(win)"}));
    EXPECT_EQ(mRs->log().lines(), (Lines{"RenderTarget::swapBuffers(win)"}));

    // A viewport that is not auto-updated is updated only when asked.
    events.clear();
    win->removeListener(&second);
    win->_updateViewport(2, true);
    EXPECT_EQ(events.lines(), (Lines{"a.preViewportUpdate(2)", "a.postViewportUpdate(2)"}));

    // Removal is announced before the viewport goes; the viewport's own listeners hear of its end.
    events.clear();
    // The same object now listens to the target and to the viewport. That puts both announcements
    // in one log and fixes their order: the target's viewportRemoved first, then the viewport's
    // own viewportDestroyed.
    win->getViewportByZOrder(5)->addListener(&first);
    win->removeViewport(5);
    EXPECT_EQ(events.lines(), (Lines{"a.viewportRemoved(5)", "a.viewportDestroyed(5)"}));

    // insertListener past the end appends; removeAllListeners empties the list.
    events.clear();
    // The list holds one listener here, so index 7 is past its end. That "a" still reports first
    // shows the newcomer went behind it.
    win->insertListener(&second, 7);
    win->update(false);
    EXPECT_EQ(events.linesOf("a.preRenderTargetUpdate").size() + events.linesOf("b.preRenderTargetUpdate").size(), 2u);
    EXPECT_EQ(events.lines().front(), "a.preRenderTargetUpdate(win)");
    events.clear();
    win->removeAllListeners();
    win->update(false);
    EXPECT_TRUE(events.lines().empty());
}

// Guards the walk over the listener list: a removal from inside a callback must neither end the
// walk nor make it skip the next listener.
TEST_F(RenderTargets, ListenersMayRemoveThemselvesDuringAnEvent)
{
    struct Leaving : RenderTargetListener {
        RenderTarget* target = nullptr;
        int calls = 0;
        void preRenderTargetUpdate(const RenderTargetEvent&) override
        {
            ++calls;
            target->removeListener(this);
        }
    } leaving;
    VeskTest::CallLog events;
    EventRecorder staying(events);
    RenderWindow* win = window("win", 64, 64);
    leaving.target = win;
    // The leaving listener has to come before the staying one. In the other order its removal
    // could not disturb anyone still waiting for the event.
    win->addListener(&leaving);
    win->addListener(&staying);
    win->update(false);
    win->update(false);
    // The listener after the leaving one hears every event.
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(events.count("l.preRenderTargetUpdate"), 2u);
    EXPECT_EQ(events.count("l.postRenderTargetUpdate"), 2u);
}

// The rate is worked out when a frame finds more than 1000 ms gone since the last period began:
// frames in the period, divided by the milliseconds and multiplied by 1000. The clock moves when
// the test moves it, so the figures are exact.
TEST_F(RenderTargets, FrameStatisticsOnAHandDrivenClock)
{
    VeskTest::ManualTimer clock;
    VeskTest::RecordingRenderWindow* win = window("stats", 64, 64);
    // The clock is a local the window keeps using, so the window is destroyed further down, inside
    // the test, while the clock still exists.
    win->useTimer(&clock);
    EXPECT_EQ(win->getLastFPS(), 0.0f);
    // The worst rate and the best frame time start high because they are lowered towards the
    // smallest value seen. Starting at 0 they could never change.
    EXPECT_EQ(win->getWorstFPS(), 1000.0f);
    EXPECT_EQ(win->getBestFrameTime(), 999999u);

    // Draws frames without moving the clock. A period is therefore made of a batch at a standing
    // time, a step of the clock, and one more frame that notices the step.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
            win->update(false);
    };

    // Exactly a second is not yet a period.
    frames(9);
    clock.setMilliseconds(1000);
    frames(1);
    EXPECT_EQ(win->getLastFPS(), 0.0f);

    // 41 frames over 1025 ms: 40 FPS, which starts the average.
    frames(30);
    clock.setMilliseconds(1025);
    frames(1);
    // The frames of the unfinished period still count: 9 + 1 + 30 + 1 = 41, and 41 / 1025 * 1000 =
    // 40.
    EXPECT_FLOAT_EQ(win->getLastFPS(), 40.0f);
    EXPECT_FLOAT_EQ(win->getAverageFPS(), 40.0f);

    // 30 frames over 1500 ms: 20 FPS; the average becomes (40 + 20) / 2.
    frames(29);
    // The previous period ended at 1025, so 2525 gives the 1500 ms.
    clock.setMilliseconds(2525);
    frames(1);
    EXPECT_FLOAT_EQ(win->getLastFPS(), 20.0f);
    EXPECT_FLOAT_EQ(win->getAverageFPS(), 30.0f);
    EXPECT_FLOAT_EQ(win->getBestFPS(), 40.0f);
    EXPECT_FLOAT_EQ(win->getWorstFPS(), 20.0f);
    // Frames drawn while the clock stands still take 0 ms, which sets the best time. The worst is
    // the single step from 1025 to 2525.
    EXPECT_EQ(win->getBestFrameTime(), 0u);
    EXPECT_EQ(win->getWorstFrameTime(), 1500u);

    // Rates below one frame per millisecond need floating point.
    win->resetStatistics();
    frames(2);
    clock.advanceMilliseconds(1001);
    frames(1);
    // Three frames over 1001 ms give about 2.997. Dividing whole numbers first would give 3 / 1001
    // = 0.
    EXPECT_FLOAT_EQ(win->getLastFPS(), 3.0f / 1001.0f * 1000.0f);
    // After the reset the earlier best of 40 is gone. If it were kept, this far slower period
    // could not equal the best.
    EXPECT_EQ(win->getBestFPS(), win->getLastFPS());

    // The target's end reports its averages.
    win->resetStatistics();
    frames(40);
    clock.advanceMilliseconds(1025);
    frames(1);
    VeskTest::LogCapture capture;
    // The summary is written while the window is being destroyed, so the capture has to be in
    // place before this call.
    mRs->destroyRenderWindow("stats");
    EXPECT_TRUE(capture.contains("Render Target 'stats' Average FPS: 40 Best FPS: 40 Worst FPS: 40"));
}

// The name is the prefix, then month, day and year, an underscore, hour, minute, second and three
// digits of milliseconds, then the suffix. Smaller numbers are padded with zeros, so 7 ms becomes
// 007.
TEST_F(RenderTargets, TimestampedFileNames)
{
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so 121 means 2021 and month 2 is March.
    when.tm_year = 2021 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_sec = 6;
    EXPECT_EQ(NamingTarget::makeTimestampedFileName("shot_", ".png", when, 7), "shot_03032021_040506007.png");
    when.tm_mon = 11;
    // In the first case month and day are both 03, which cannot show their order. December 31 can:
    // 1231, then 2021.
    when.tm_mday = 31;
    when.tm_hour = 23;
    EXPECT_EQ(NamingTarget::makeTimestampedFileName("", "", when, 999), "12312021_230506999");
}

TEST_F(RenderTargets, TextureTargets)
{
    VeskTest::RecordingRenderTexture* texture = mRs->createRenderTexture("rtt", 4, 2, PF_A8B8G8R8);
    EXPECT_EQ(texture->getPriority(), 2u);
    EXPECT_FALSE(texture->isAutoUpdated());
    EXPECT_EQ(texture->getColourDepth(), 32u);
    EXPECT_EQ(texture->suggestPixelFormat(), PF_A8B8G8R8);

    // Read back through the engine's buffer check.
    texture->surface().setPixel(3, 1, ColourValue::Green);
    // Eight 32-bit values hold the 4 by 2 pixels of the texture. The pixel box lays its view over
    // this array, so the copy lands here.
    uint32 pixels[8] = {};
    const PixelBox dst(4, 2, 1, PF_A8B8G8R8, pixels);
    texture->copyContentsToMemory(Box(0, 0, 4, 2), dst, RenderTarget::FB_AUTO);
    EXPECT_EQ(dst.getColourAt(3, 1, 0), ColourValue::Green);
    EXPECT_EQ(dst.getColourAt(0, 0, 0), ColourValue::ZERO);
    // A texture target has no separate back buffer to read. Of the two selectors tried, FB_AUTO is
    // accepted and FB_BACK is refused.
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { texture->copyContentsToMemory(Box(0, 0, 4, 2), dst, RenderTarget::FB_BACK); }, "Invalid buffer.",
        "RenderTexture::copyContentsToMemory");

    // Render textures are updated by their owner, not every frame.
    mRs->log().clear();
    mRs->_updateAllRenderTargets(true);
    EXPECT_EQ(mRs->log().count("RenderTarget::swapBuffers"), 0u);

    // A multiple render target binds surfaces by attachment, growing with empty slots.
    MultiRenderTarget* mrt = mRs->makeMultiRenderTarget("mrt");
    EXPECT_EQ(mrt->getPriority(), 2u);
    EXPECT_EQ(mrt->getWidth(), 0u);
    // Binding at attachment 2 stretches the list to three slots, with 0 and 1 left null. The
    // target takes its width from the bound texture, going from 0 to 4.
    mrt->bindSurface(2, texture);
    ASSERT_EQ(mrt->getBoundSurfaceList().size(), 3u);
    EXPECT_EQ(mrt->getBoundSurface(0), nullptr);
    EXPECT_EQ(mrt->getBoundSurface(2), texture);
    EXPECT_EQ(mrt->getWidth(), 4u);
    mrt->unbindSurface(2);
    // Attachment 9 was never bound and lies past the list. Nothing is thrown, the implementation
    // hook is still called, as the log shows, and a later lookup gives null.
    mrt->unbindSurface(9);
    EXPECT_EQ(mrt->getBoundSurface(2), nullptr);
    EXPECT_EQ(mrt->getBoundSurface(9), nullptr);
    EXPECT_EQ(mRs->log().linesOf(std::vector<std::string>{
                  "MultiRenderTarget::bindSurfaceImpl", "MultiRenderTarget::unbindSurfaceImpl"}),
        (Lines{"MultiRenderTarget::bindSurfaceImpl(mrt, 2, rtt)", "MultiRenderTarget::unbindSurfaceImpl(mrt, 2)",
            "MultiRenderTarget::unbindSurfaceImpl(mrt, 9)"}));
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mrt->copyContentsToMemory(Box(0, 0, 4, 2), dst, RenderTarget::FB_AUTO); },
        "Cannot get MultiRenderTargets pixels", "MultiRenderTarget::copyContentsToMemory");
}

TEST_F(RenderTargets, WindowDefaults)
{
    VeskTest::RecordingRenderWindow* win = window("w", 320, 200);
    EXPECT_FALSE(win->isPrimary());
    win->_setPrimary();
    EXPECT_TRUE(win->isPrimary());
    EXPECT_EQ(win->suggestPixelFormat(), PF_B8G8R8);
    // One view point equals one pixel unless a window type says otherwise, so sizes need no
    // conversion here.
    EXPECT_EQ(win->getViewPointToPixelScale(), 1.0f);
    EXPECT_EQ(win->getVSyncInterval(), 1u);
    EXPECT_TRUE(win->isVisible());
    EXPECT_FALSE(win->isHidden());
    EXPECT_TRUE(win->isDeactivatedOnFocusChange());
    win->reposition(10, 20);
    unsigned int w, h, depth;
    int left, top;
    win->getMetrics(w, h, depth, left, top);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(depth, 32u);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 20);

    // A resized window's viewports follow.
    Viewport* vp = win->addViewport(nullptr, 0, 0.5f, 0.0f, 0.5f, 1.0f);
    // The relative values stay and the pixel values are worked out anew: left goes from 0.5 * 320
    // = 160 to 0.5 * 640 = 320, and the full height from 200 to 100.
    win->resize(640, 100);
    EXPECT_EQ(vp->getActualLeft(), 320);
    EXPECT_EQ(vp->getActualHeight(), 100);
}

// Both calls are static and throw, so neither a render system nor a fixture is needed.
TEST(ViewportStatics, OrientationIsNotSupportedAndPointsMap)
{
    VeskTest::expectThrowWith<UnimplementedException>([] { Viewport::setDefaultOrientationMode(OR_DEGREE_90); },
        "Setting default Viewport orientation mode is not supported", "Vesk::Viewport::setDefaultOrientationMode");
    VeskTest::expectThrowWith<UnimplementedException>([] { Viewport::getDefaultOrientationMode(); },
        "Getting default Viewport orientation mode is not supported", "Vesk::Viewport::getDefaultOrientationMode");
}

TEST_F(RenderTargets, ViewportOrientationAndPointMapping)
{
    Viewport* vp = window("w", 100, 100)->addViewport(nullptr);
    VeskTest::expectThrowWith<UnimplementedException>([&] { vp->setOrientationMode(OR_DEGREE_180); },
        "Setting Viewport orientation mode is not supported", "Vesk::Viewport::setOrientationMode");
    VeskTest::expectThrowWith<UnimplementedException>([&] { vp->getOrientationMode(); },
        "Getting Viewport orientation mode is not supported", "Vesk::Viewport::getOrientationMode");

    struct Case {
        int mode;
        float x, y;
    };
    // With the point (x, y) = (0.2, 0.3), mode 1 gives (y, 1 - x) = (0.3, 0.8), mode 2 gives (1 -
    // x, 1 - y) = (0.8, 0.7) and mode 3 gives (1 - y, x) = (0.7, 0.2). Mode 0 and the unknown mode
    // 7 hand the point back unchanged.
    const Case cases[] = {{0, 0.2f, 0.3f}, {1, 0.3f, 0.8f}, {2, 0.8f, 0.7f}, {3, 0.7f, 0.2f}, {7, 0.2f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Vector2 out;
        vp->pointOrientedToScreen(Vector2(0.2f, 0.3f), c.mode, out);
        EXPECT_FLOAT_EQ(out.x, c.x);
        EXPECT_FLOAT_EQ(out.y, c.y);
    }
}

// Gives clearing a selected render system and an initialised Root. No window is made on the way,
// so the test creates its own with known sizes.
class ViewportsWithRoot : public VeskTest::RootWithRecordingTest {
protected:
    void SetUp() override
    {
        RootWithRecordingTest::SetUp();
        mRoot->setRenderSystem(mRs.get());
        mRoot->initialise(false);
    }
};

// Clearing needs the viewport to be the render system's current one. A viewport that is not
// current is applied first, and whichever was current before is applied again afterwards.
TEST_F(ViewportsWithRoot, ClearLeavesTheCurrentViewportCurrent)
{
    auto* win = static_cast<VeskTest::RecordingRenderWindow*>(mRoot->createRenderWindow("win", 8, 4, false));
    // The window is 8 pixels wide, so the left viewport covers columns 0 to 3 and the right one 4
    // to 7. Columns 3 and 4 are the border the pixel checks look at.
    Viewport* left = win->addViewport(nullptr, 0, 0.0f, 0.0f, 0.5f, 1.0f);
    Viewport* right = win->addViewport(nullptr, 1, 0.5f, 0.0f, 0.5f, 1.0f);
    // Viewports start with the render system's scheme.
    EXPECT_EQ(left->getMaterialScheme(), "ShaderGeneratorDefaultScheme");
    // Limits the comparison to the two calls whose order matters here; other recorded calls are
    // left out.
    const std::vector<std::string> slots = {"_applyViewport", "clearTargetBuffers"};

    // With no viewport current, the cleared one stays current: there is none to go back to.
    mRs->log().clear();
    right->clear(FBT_COLOUR, ColourValue::Blue);
    // The record reads: buffer flags, colour, depth, stencil. "win#1" is the viewport with z-order
    // 1 on the window.
    EXPECT_EQ(mRs->log().linesOf(slots), (Lines{"_applyViewport(win#1)", "clearTargetBuffers(1, 0 0 1 1, 1, 0)"}));
    EXPECT_EQ(mRs->_getViewport(), right);
    EXPECT_EQ(win->surface().getPixel(4, 0), ColourValue::Blue);
    // Column 3 belongs to the left viewport and stays untouched, so the clear is held to the
    // viewport's area and does not fill the window.
    EXPECT_EQ(win->surface().getPixel(3, 0), ColourValue::ZERO);

    // Another viewport current: it is current again afterwards.
    mRs->log().clear();
    left->clear(FBT_COLOUR | FBT_DEPTH, ColourValue::Red, 0.5f, 3);
    EXPECT_EQ(mRs->log().linesOf(slots),
        (Lines{"_applyViewport(win#0)", "clearTargetBuffers(3, 1 0 0 1, 0.5, 3)", "_applyViewport(win#1)"}));
    EXPECT_EQ(win->surface().getPixel(0, 3), ColourValue::Red);

    // The current viewport clears directly.
    mRs->log().clear();
    // No _applyViewport is expected: the previous step put this viewport back as current, so there
    // is nothing to switch or restore.
    right->clear(FBT_DEPTH);
    EXPECT_EQ(mRs->log().linesOf(slots), (Lines{"clearTargetBuffers(2, 0 0 0 1, 1, 0)"}));

    // A current viewport that goes stops being current.
    mRs->log().clear();
    // The render system keeps a pointer to its current viewport. It is told to let go during the
    // removal, otherwise it would point to a deleted object.
    win->removeViewport(1);
    EXPECT_EQ(mRs->log().linesOf(slots), (Lines{"_applyViewport(null)"}));
    EXPECT_EQ(mRs->_getViewport(), nullptr);
}

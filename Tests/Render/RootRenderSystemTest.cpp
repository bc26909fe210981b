// Root and its render systems: selection, the configuration file, initialise with the one-time work of the
// first window, custom capabilities, windows, target forwarding and the frame loop over real targets.
#include "RenderTestSupport.h"

#include <VeskConfigDialog.h>
#include <VeskDefaultWorkQueue.h>
#include <VeskException.h>
#include <VeskPlugin.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskViewport.h>

#include <functional>

using namespace Vesk;
using VeskTest::RecordingRenderSystem;
using Lines = std::vector<std::string>;

namespace {

/// Counts its calls by name.
struct CountingPlugin : Plugin {
    String name = "Counting";
    // Reading a name that was never counted creates it with 0, so a check for zero calls needs no
    // special case.
    std::map<std::string, int> calls;
    const String& getName() const override { return name; }
    void install() override { ++calls["install"]; }
    void initialise() override { ++calls["initialise"]; }
    void shutdown() override { ++calls["shutdown"]; }
    void uninstall() override { ++calls["uninstall"]; }
};

// Lets a test decide what happens while the dialog is open. onDisplay must be set before the
// dialog is shown, since calling an empty std::function throws.
struct ScriptedDialog : ConfigDialog {
    std::function<bool()> onDisplay;
    bool display() override { return onDisplay(); }
};

// Keeps the event names in order of arrival and ignores their parameters.
struct SharedEvents : RenderSystem::Listener {
    Lines events;
    void eventOccurred(const String& eventName, const NameValuePairList*) override { events.push_back(eventName); }
};

} // namespace

class RootRenderSystems : public VeskTest::RootWithRecordingTest {
protected:
    /// A second render system, owned by the test.
    RecordingRenderSystem& other()
    {
        // Made on first use and added after the fixture's own render system, which therefore stays
        // first in Root's list. Tests that never call this have a single render system.
        if (!mOther) {
            mOther.reset(new RecordingRenderSystem("Other Render System"));
            mRoot->addRenderSystem(mOther.get());
        }
        return *mOther;
    }
    void TearDown() override
    {
        // Root holds a plain pointer to the second render system, so Root must go first. The base
        // TearDown resets mRoot again, which does nothing on an empty pointer.
        mRoot.reset();
        mOther.reset();
        RootWithRecordingTest::TearDown();
    }

    // Null until other() has been called; tests that use it directly call that first.
    std::unique_ptr<RecordingRenderSystem> mOther;
};

TEST_F(RootRenderSystems, SelectionByNameAndSwitching)
{
    RecordingRenderSystem& second = other();
    EXPECT_EQ(mRoot->getAvailableRenderers(), (RenderSystemList{mRs.get(), &second}));
    EXPECT_EQ(mRoot->getRenderSystemByName("Other Render System"), &second);
    // Neither an empty nor an unknown name throws; both give null.
    EXPECT_EQ(mRoot->getRenderSystemByName(""), nullptr);
    EXPECT_EQ(mRoot->getRenderSystemByName("Direct3D11"), nullptr);

    SharedEvents shared;
    // The shared listener is static and would outlive this test, so it is set back to null before
    // the local recorder ends.
    RenderSystem::setSharedListener(&shared);
    mRoot->setRenderSystem(mRs.get());
    // Choosing the active one again does not shut it down; choosing another does.
    mRoot->setRenderSystem(mRs.get());
    EXPECT_EQ(mRs->log().count("shutdown"), 0u);
    mRoot->setRenderSystem(&second);
    EXPECT_EQ(mRs->log().count("shutdown"), 1u);
    EXPECT_EQ(mRoot->getRenderSystem(), &second);
    RenderSystem::setSharedListener(nullptr);
    // One event for each of the three calls. Choosing the active render system again skips the
    // shutdown but is announced all the same.
    EXPECT_EQ(shared.events, (Lines{"RenderSystemChanged", "RenderSystemChanged", "RenderSystemChanged"}));
}

TEST_F(RootRenderSystems, SaveAndRestoreTheConfiguration)
{
    other();
    mRs->setOptionValue("Video Mode", "1024 x 768");
    mRs->setOptionValue("Full Screen", "Yes");
    mOther->setOptionValue("VSync", "Yes");
    // The active render system is named on the first line of the file. Both get a section, in the
    // order they were added, so the settings of the unselected one are not lost.
    mRoot->setRenderSystem(mOther.get());
    mRoot->saveConfig();
    EXPECT_EQ(VeskTest::readFile(configFile()),
        "Render System=Other Render System\n"
        "\n"
        "[Recording Render System]\n"
        "Full Screen=Yes\n"
        "VSync=No\n"
        "Video Mode=1024 x 768\n"
        "\n"
        "[Other Render System]\n"
        "Full Screen=No\n"
        "VSync=Yes\n"
        "Video Mode=800 x 600\n");

    // A fresh start reads it back: every section's options, and the active render system.
    mRoot.reset();
    // Fresh objects start with default options, so the values checked below can only come from the
    // file. They are declared before Root and so are destroyed after it.
    RecordingRenderSystem first, second("Other Render System");
    Root root("", configFile(), "");
    root.addRenderSystem(&first);
    root.addRenderSystem(&second);
    EXPECT_TRUE(root.restoreConfig());
    EXPECT_EQ(root.getRenderSystem(), &second);
    EXPECT_EQ(first.getOptionTable()["Video Mode"].currentValue, "1024 x 768");
    EXPECT_EQ(first.getOptionTable()["Full Screen"].currentValue, "Yes");
    EXPECT_EQ(second.getOptionTable()["VSync"].currentValue, "Yes");
    // The options are applied one by one in the order of the file, which lists them by name.
    EXPECT_EQ(first.log().linesOf("setOptionValue"),
        (Lines{"setOptionValue(Full Screen, Yes)", "setOptionValue(VSync, No)",
            "setOptionValue(Video Mode, 1024 x 768)"}));
}

TEST_F(RootRenderSystems, RestoreFailures)
{
    // No file: false, nothing chosen.
    EXPECT_FALSE(mRoot->restoreConfig());
    EXPECT_EQ(mRoot->getRenderSystem(), nullptr);

    // A render system that is not available: false, although the available ones took their options.
    mScratch->write("vesk.cfg",
        "Render System=Direct3D11\n\n[Recording Render System]\nVideo Mode=640 x 480\n"
        "[Direct3D11]\nVideo Mode=1 x 1\n");
    // The section for Direct3D11 has no render system to take it and is passed over, while the
    // other section is still applied.
    EXPECT_FALSE(mRoot->restoreConfig());
    EXPECT_EQ(mRoot->getRenderSystem(), nullptr);
    EXPECT_EQ(mRs->getOptionTable()["Video Mode"].currentValue, "640 x 480");

    // Options the render system refuses: false, and it is not chosen.
    mScratch->write("vesk.cfg", "Render System=Recording Render System\n[Recording Render System]\nVideo Mode=3 x 2\n");
    EXPECT_FALSE(mRoot->restoreConfig());
    EXPECT_EQ(mRoot->getRenderSystem(), nullptr);
    // The log was not cleared since the start, so a count of 1 also shows that the two earlier
    // failures ended before any options were checked.
    EXPECT_EQ(mRs->log().count("checkOptionValues"), 1u);

    // No configuration file name: nothing to restore, which is fine; saving writes nothing.
    mRoot.reset();
    mRoot.reset(new Root("", "", ""));
    // True does not mean that a render system is selected here: callers still have to look at
    // getRenderSystem.
    EXPECT_TRUE(mRoot->restoreConfig());
    EXPECT_EQ(mRoot->getRenderSystem(), nullptr);
    mRoot->saveConfig();

    // A file that cannot be created.
    mRoot.reset();
    // Saving does not create missing folders, so opening the file fails and the failure is thrown,
    // not ignored.
    mRoot.reset(new Root("", mScratch->file("missing/folder/vesk.cfg"), ""));
    VeskTest::expectThrowWith<IOException>(
        [&] { mRoot->saveConfig(); }, "Cannot create settings file.", "Root::saveConfig");
}

// The configuration file is read line by line, so a line break inside a value would start a new
// section or setting on the next read. Saving drops carriage returns and line feeds and joins what
// is left.
TEST_F(RootRenderSystems, SavedValuesCannotInjectLines)
{
    mRs->setOptionValue("Video Mode", "800 x 600\r\n[Evil]\nRender System=Evil");
    mRoot->setRenderSystem(mRs.get());
    mRoot->saveConfig();
    const std::string text = VeskTest::readFile(configFile());
    EXPECT_NE(text.find("Video Mode=800 x 600[Evil]Render System=Evil\n"), std::string::npos);
    // The bracketed text is still in the file, but never at the start of a line, where it would
    // count as a section.
    EXPECT_EQ(text.find("\n[Evil]"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // Puts a valid mode back first, so that the refusal below is due to the value read from the
    // file and not to one left in the option table.
    mRs->setOptionValue("Video Mode", "800 x 600");
    EXPECT_FALSE(mRoot->restoreConfig()) << "the joined value is not a video mode";
}

// Covers the three ways through the dialog step: none given, refused and confirmed. The result
// tells whether a choice was made, and the file shows whether it was saved.
TEST_F(RootRenderSystems, ConfigDialog)
{
    // Without a dialog, the first available render system.
    other();
    EXPECT_TRUE(mRoot->showConfigDialog(nullptr));
    EXPECT_EQ(mRoot->getRenderSystem(), mRs.get());

    // A dialog sees the restored configuration; a refusal saves nothing.
    mScratch->write("vesk.cfg", "Render System=Other Render System\n");
    ScriptedDialog dialog;
    RenderSystem* seen = nullptr;
    dialog.onDisplay = [&] {
        // Noted while the dialog is open. It proves that the stored choice replaced the render
        // system picked by the first call before the dialog appeared.
        seen = mRoot->getRenderSystem();
        return false;
    };
    EXPECT_FALSE(mRoot->showConfigDialog(&dialog));
    EXPECT_EQ(seen, mOther.get());
    // A save would have added a section for each render system, so the single line left here means
    // that nothing was written.
    EXPECT_EQ(VeskTest::readFile(configFile()), "Render System=Other Render System\n");

    // A confirmation saves the choice.
    dialog.onDisplay = [&] {
        mRoot->setRenderSystem(mRs.get());
        return true;
    };
    EXPECT_TRUE(mRoot->showConfigDialog(&dialog));
    // Searching backwards from position 0 can match at the very start alone, so this checks how
    // the file begins.
    EXPECT_EQ(VeskTest::readFile(configFile()).rfind("Render System=Recording Render System\n", 0), 0u);

    mRoot.reset();
    mRoot.reset(new Root("", "", ""));
    // This Root has no render systems added, so there is no first one to fall back on.
    EXPECT_FALSE(mRoot->showConfigDialog(nullptr));
}

// Walks through the whole life of Root: refused calls before it is ready, the automatic window,
// later windows, late plug-ins and a repeated shutdown. The plug-in counters show which steps run
// once.
TEST_F(RootRenderSystems, InitialiseRunsTheFirstWindowWorkOnce)
{
    VeskTest::expectThrowWith<InvalidStateException>([&] { mRoot->initialise(true); },
        "Cannot initialise - no render system has been selected.", "Root::initialise");
    VeskTest::expectThrowWith<InvalidStateException>([&] { mRoot->createRenderWindow("w", 8, 8, false); },
        "Cannot create window - Root has not been initialised! Make sure to call Root::initialise before creating a "
        "window.",
        "Root::createRenderWindow");

    CountingPlugin plugin;
    // Installed before any window exists, so its initialise waits for the first window.
    mRoot->installPlugin(&plugin);
    mRs->setOptionValue("Video Mode", "640 x 480");
    mRoot->setRenderSystem(mRs.get());
    VeskTest::LogCapture capture;
    RenderWindow* window = mRoot->initialise(true, "Main");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(mRoot->isInitialised());
    EXPECT_EQ(mRoot->getAutoCreatedWindow(), window);
    EXPECT_EQ(window->getName(), "Main");
    // The size of the automatic window comes from the "640 x 480" option set above.
    EXPECT_EQ(window->getWidth(), 640u);
    EXPECT_TRUE(window->isPrimary());
    EXPECT_EQ(plugin.calls["initialise"], 1);
    EXPECT_TRUE(capture.contains("CPU Identifier & Features"));
    EXPECT_EQ(mRs->log().linesOf("_initialise"), (Lines{"_initialise(true, Main)"}));

    // Later windows do not repeat it and are not primary.
    RenderWindow* second = mRoot->createRenderWindow("second", 32, 32, false);
    EXPECT_FALSE(second->isPrimary());
    RenderWindowDescriptionList more(1);
    more[0].name = "third";
    RenderWindowList created;
    // Creating windows as a list follows the same rule as creating one: a primary window exists
    // already, so the new one is not primary.
    EXPECT_TRUE(mRoot->createRenderWindows(more, created));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_FALSE(created[0]->isPrimary());
    EXPECT_EQ(plugin.calls["initialise"], 1);

    // Plug-ins installed now are initialised at once, and shut down once with Root.
    CountingPlugin late;
    mRoot->installPlugin(&late);
    EXPECT_EQ(late.calls["initialise"], 1);
    mRoot->shutdown();
    // The second call must do nothing. The counts of 1 and the single _applyViewport(null) below
    // cover both calls together.
    mRoot->shutdown();
    EXPECT_EQ(plugin.calls["shutdown"], 1);
    EXPECT_EQ(late.calls["shutdown"], 1);
    EXPECT_EQ(mRs->log().linesOf("_applyViewport"), (Lines{"_applyViewport(null)"}));
    // The plug-ins are locals and end with the test body, before the fixture destroys Root. They
    // are taken out here so that Root does not keep pointers to them.
    mRoot->uninstallPlugin(&late);
    mRoot->uninstallPlugin(&plugin);
}

// Asks when the one-time work runs if initialise brings no window, either because none was
// requested or because the render system made none. In both cases it waits for the first window
// that is created.
TEST_F(RootRenderSystems, FirstWindowLaterOrMissing)
{
    CountingPlugin plugin;
    mRoot->installPlugin(&plugin);
    mRoot->setRenderSystem(mRs.get());
    // False means no automatic window, so null is the normal result here and not a failure.
    EXPECT_EQ(mRoot->initialise(false), nullptr);
    EXPECT_EQ(mRs->getRenderTargets().size(), 0u);
    EXPECT_EQ(plugin.calls["initialise"], 0);

    // A plug-in installed before the first window is initialised with the others, once.
    CountingPlugin between;
    mRoot->installPlugin(&between);
    EXPECT_EQ(between.calls["initialise"], 0);

    RenderWindowDescriptionList descriptions(2);
    descriptions[0].name = "left";
    descriptions[1].name = "right";
    RenderWindowList created;
    // Two windows arrive in one call. The first of the list becomes primary, and the one-time work
    // runs once for the pair.
    EXPECT_TRUE(mRoot->createRenderWindows(descriptions, created));
    ASSERT_EQ(created.size(), 2u);
    EXPECT_TRUE(created[0]->isPrimary());
    EXPECT_FALSE(created[1]->isPrimary());
    EXPECT_EQ(plugin.calls["initialise"], 1);
    EXPECT_EQ(between.calls["initialise"], 1);
    mRoot->uninstallPlugin(&between);
    mRoot->uninstallPlugin(&plugin);

    // A render system that returns no window although one was asked for: a warning, and the first-window
    // work waits for a window.
    mRoot.reset();
    // Declared before Root, so it is destroyed after it. The plug-in below comes after Root and
    // would end first, which is why it is uninstalled by hand.
    RecordingRenderSystem refusing;
    refusing.setRefuseAutoWindow(true);
    Root root("", "", "");
    CountingPlugin waiting;
    root.installPlugin(&waiting);
    root.addRenderSystem(&refusing);
    root.setRenderSystem(&refusing);
    VeskTest::LogCapture capture;
    // The missing window is logged as a warning and not thrown, and Root counts as initialised:
    // the window created next is accepted and becomes primary.
    EXPECT_EQ(root.initialise(true), nullptr);
    EXPECT_TRUE(capture.contains(
        "Root::initialise: render system Recording Render System created no window although one was asked for"));
    EXPECT_EQ(waiting.calls["initialise"], 0);
    EXPECT_TRUE(root.createRenderWindow("late", 16, 16, false)->isPrimary());
    EXPECT_EQ(waiting.calls["initialise"], 1);
    root.uninstallPlugin(&waiting);

    // Windows need a render system as well as an initialised Root.
    root.setRenderSystem(nullptr);
    VeskTest::expectThrowWith<InvalidStateException>([&] { root.createRenderWindow("w", 8, 8, false); },
        "Cannot create window - no render system has been selected.", "Root::createRenderWindow");
    VeskTest::expectThrowWith<InvalidStateException>([&] { root.createRenderWindows(descriptions, created); },
        "Cannot create render windows - no render system has been selected.", "Root::createRenderWindows");
}

TEST_F(RootRenderSystems, CustomCapabilitiesFromACapabilityDatabase)
{
    // The file lies one folder below the one listed in the configuration, so finding it takes a
    // search through subfolders.
    mScratch->write("caps/devices/small.rendercaps",
        "render_system_capabilities \"Small Device\"\n{\n\tnum_texture_units 2\n\tvertex_program false\n}\n");
    // The first setting names the device to use. Each line of the database section pairs an
    // archive type with a place to search, here "FileSystem" with the scratch folder.
    const std::string config = mScratch->write("caps.cfg",
        "Custom Capabilities=Small Device\n"
        "[Capabilities Database]\n"
        "FileSystem=" +
            mScratch->file("caps") + "\n");
    mRoot->setRenderSystem(mRs.get());
    mRoot->initialise(false, "", config);
    // No window was asked for, yet the capabilities are already set: they come from the file and
    // not from a device.
    ASSERT_NE(mRs->getCapabilities(), nullptr);
    EXPECT_EQ(mRs->getCapabilities()->getNumTextureUnits(), 2u);
    EXPECT_FALSE(mRs->getCapabilities()->hasCapability(RSC_VERTEX_PROGRAM));

    // A name no capability file defines.
    mRoot.reset();
    RecordingRenderSystem rs;
    Root root("", "", "");
    root.addRenderSystem(&rs);
    root.setRenderSystem(&rs);
    // There is no database section, so nothing is parsed and the name cannot be found. Initialise
    // throws instead of going on with other capabilities.
    const std::string unknown = mScratch->write("unknown.cfg", "Custom Capabilities=Big Device\n");
    VeskTest::expectThrowWith<ItemIdentityException>([&] { root.initialise(false, "", unknown); },
        "Cannot load a RenderSystemCapability named Big Device", "Root::initialise");
}

// Root passes calls about targets on to the selected render system. Without one they throw, except
// for the colour conversion, which falls back to a fixed layout.
TEST_F(RootRenderSystems, TargetForwarding)
{
    VeskTest::expectThrowWith<InvalidStateException>([&] { mRoot->getRenderTarget("w"); },
        "Cannot get target - no render system has been selected.", "Root::getRenderTarget");
    VeskTest::expectThrowWith<InvalidStateException>([&] { mRoot->detachRenderTarget("w"); },
        "Cannot detach target - no render system has been selected.", "Root::detachRenderTarget");
    VeskTest::expectThrowWith<InvalidStateException>([&] { mRoot->getDisplayMonitorCount(); },
        "Cannot get display monitor count No render system has been selected.", "Root::getDisplayMonitorCount");
    uint32 packed = 0;
    mRoot->convertColourValue(ColourValue::Red, &packed);
    // Without a render system red is packed as alpha, red, green, blue from the highest byte down.
    // With the recording one, below, red sits in the lowest byte: 0xFF0000FF.
    EXPECT_EQ(packed, 0xFFFF0000u);

    mRoot->setRenderSystem(mRs.get());
    mRoot->initialise(false);
    RenderWindow* a = mRoot->createRenderWindow("a", 8, 8, false);
    mRoot->createRenderWindow("b", 8, 8, false);
    EXPECT_EQ(mRoot->getRenderTarget("a"), a);
    EXPECT_EQ(mRoot->getDisplayMonitorCount(), 1u);
    mRoot->convertColourValue(ColourValue::Red, &packed);
    EXPECT_EQ(packed, 0xFF0000FFu);

    // Detaching hands the window to the caller, so the test has to delete it itself further down.
    EXPECT_EQ(mRoot->detachRenderTarget(a), a);
    EXPECT_EQ(mRoot->getRenderTarget("a"), nullptr);
    // A detached target is not Root's to delete, nor is a target that only shares its name.
    RenderWindow* namesake = mRoot->createRenderWindow("a", 8, 8, false);
    mRs->log().clear();
    // The pointer decides, not the name. A window named "a" is registered again, but it is a
    // different object, so nothing is destroyed and the detach below gives null.
    mRoot->destroyRenderTarget(a);
    EXPECT_EQ(mRoot->detachRenderTarget(a), nullptr);
    EXPECT_EQ(mRs->log().count("~RecordingRenderWindow"), 0u);
    EXPECT_EQ(mRoot->getRenderTarget("a"), namesake);
    delete a;
    // Removes any record of the deletion above, so the destructor line expected next can only
    // belong to "b".
    mRs->log().clear();
    mRoot->destroyRenderTarget("b");
    EXPECT_EQ(mRs->log().linesOf("~RecordingRenderWindow"), (Lines{"~RecordingRenderWindow(b)"}));
}

// Sets up one window with a viewport and a frame listener that writes into the render system's
// log. Listener events and render system calls thus share one sequence that can be compared as a
// whole.
class RootFrames : public VeskTest::RootWithRecordingTest {
protected:
    void SetUp() override
    {
        RootWithRecordingTest::SetUp();
        mRoot->setRenderSystem(mRs.get());
        mWindow = mRoot->initialise(true, "Frames");
        mWindow->addViewport(nullptr);
        mRoot->addFrameListener(&mListener);
    }
    void TearDown() override
    {
        // The listener is a member of the fixture; it is taken off while Root still exists.
        mRoot->removeFrameListener(&mListener);
        RootWithRecordingTest::TearDown();
    }

    /// Marks the frame events in the render system's record.
    struct Marker : FrameListener {
        // Null until the test fills it in, and each callback uses it unchecked, so it must be set
        // before the first frame.
        RecordingRenderSystem* rs = nullptr;
        Root* root = nullptr;
        int endAfter = 0;
        bool startResult = true;
        int frames = 0;
        bool frameStarted(const FrameEvent&) override
        {
            rs->log().record("frameStarted");
            return startResult;
        }
        bool frameRenderingQueued(const FrameEvent&) override
        {
            rs->log().record("frameRenderingQueued");
            return true;
        }
        bool frameEnded(const FrameEvent&) override
        {
            rs->log().record("frameEnded");
            // The count is raised before it is compared, so the first frame is 1 and an endAfter
            // of 0 never matches: such a listener does not end the loop.
            if (++frames == endAfter)
                root->queueEndRendering();
            return true;
        }
    } mListener;

    RenderWindow* mWindow = nullptr;
};

// Targets are updated without swapping, the queued event comes next, and the swap follows. Work
// done in frameRenderingQueued therefore runs after the drawing commands were issued and before
// the buffers change.
TEST_F(RootFrames, AFrameUpdatesThenQueuesThenSwaps)
{
    mListener.rs = mRs.get();
    mListener.root = mRoot.get();
    mRs->log().clear();
    EXPECT_TRUE(mRoot->renderOneFrame());
    EXPECT_EQ(mRs->log().lines(),
        (Lines{"frameStarted()", "_updateAllRenderTargets(false)", "frameRenderingQueued()",
            "_swapAllRenderTargetBuffers()", "RenderTarget::swapBuffers(Frames)", "frameEnded()"}));

    // A listener stopping the frame at its start: no target is touched.
    mListener.startResult = false;
    mRs->log().clear();
    // The refusal comes back as the result of renderOneFrame. frameRenderingQueued and frameEnded
    // are left out too, not just the drawing.
    EXPECT_FALSE(mRoot->renderOneFrame());
    EXPECT_EQ(mRs->log().lines(), (Lines{"frameStarted()"}));
}

// The listener asks for the end in its third frameEnded. The running frame is complete by then, so
// the loop stops after exactly three updates and three swaps.
TEST_F(RootFrames, StartRenderingEndsWhenQueued)
{
    mListener.rs = mRs.get();
    mListener.root = mRoot.get();
    mListener.endAfter = 3;
    const uint32 before = mRoot->getNextFrameNumber();
    mRs->log().clear();
    mRoot->startRendering();
    EXPECT_EQ(mRoot->getNextFrameNumber(), before + 3);
    EXPECT_EQ(mRs->log().count("_updateAllRenderTargets"), 3u);
    EXPECT_EQ(mRs->log().count("RenderTarget::swapBuffers"), 3u);
    // The request stays set after the loop has returned.
    EXPECT_TRUE(mRoot->endRenderingQueued());
    // The statistics started again with the loop.
    EXPECT_EQ(mWindow->getWorstFPS(), 1000.0f);
}

// Attaching is enclosed by two calls made around the start of the threads. The recorded order
// shows that the closing call waits until each worker has attached.
TEST_F(RootRenderSystems, WorkersThatMayUseTheRenderSystemAttachToIt)
{
    mRoot->setRenderSystem(mRs.get());
    for (bool mayUse : {false, true}) {
        SCOPED_TRACE(mayUse ? "workers may use the render system" : "workers keep away");
        mRs->log().clear();
        DefaultWorkQueue queue("attach");
        // Both settings are made before startup, which is when the threads are created and
        // attached.
        queue.setWorkerThreadCount(3);
        queue.setWorkersCanAccessRenderSystem(mayUse);
        queue.startup();
        queue.shutdown();
        const Lines calls = mRs->log().linesOf({"beforeWorkerThreads", "attachWorkerThread", "afterWorkerThreads"});
        if (mayUse) {
            // Three workers give three attach lines between the opening and closing calls.
            EXPECT_EQ(calls,
                (Lines{"beforeWorkerThreads()", "attachWorkerThread()", "attachWorkerThread()", "attachWorkerThread()",
                    "afterWorkerThreads()"}));
        }
        else {
            // Workers that keep away from the render system cause none of the three calls, not
            // even the enclosing pair.
            EXPECT_TRUE(calls.empty());
        }
    }
}

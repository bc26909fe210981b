// The recording render system loaded as a plug-in, the way a host loads a real one: through a plug-in list,
// chosen by name from a restored configuration, initialised with a window, driven for a few frames, saved
// and shut down.
#include "VeskTestPlugins.h"
#include "VeskTestSupport.h"

#include <VeskException.h>
#include <VeskRenderSystem.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskRenderWindow.h>
#include <VeskRoot.h>
#include <VeskViewport.h>

using namespace Vesk;

class RecordingPlugin : public VeskTest::QuietLogFixture {
protected:
    VeskTest::ScratchDir mDir{"vesk-rs-plugin"};
};

TEST_F(RecordingPlugin, LoadedChosenInitialisedAndDriven)
{
    const std::string plugins =
        mDir.write("plugins.cfg", "PluginFolder=" + VeskTest::pluginDir() + "\nPlugin=Plugin_RecordingRenderSystem\n");
    const std::string config = mDir.write("vesk.cfg",
        "Render System=Recording Render System\n"
        "\n"
        "[Recording Render System]\n"
        "Video Mode=640 x 480\n"
        "VSync=Yes\n");
    {
        Root root(plugins, config, "");
        ASSERT_EQ(root.getAvailableRenderers().size(), 1u);
        RenderSystem* rs = root.getRenderSystemByName("Recording Render System");
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(root.getRenderSystem(), nullptr);

        ASSERT_TRUE(root.restoreConfig());
        EXPECT_EQ(root.getRenderSystem(), rs);
        EXPECT_EQ(rs->getOptionTable()["Video Mode"].currentValue, "640 x 480");

        RenderWindow* window = root.initialise(true, "Plug-in Window");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Plug-in Window");
        EXPECT_EQ(window->getWidth(), 640u);
        EXPECT_EQ(window->getHeight(), 480u);
        EXPECT_TRUE(window->isPrimary());
        ASSERT_NE(rs->getCapabilities(), nullptr);
        EXPECT_EQ(rs->getCapabilities()->getRenderSystemName(), "Recording Render System");

        Viewport* vp = window->addViewport(nullptr);
        EXPECT_EQ(vp->getActualWidth(), 640);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(root.renderOneFrame());
        EXPECT_EQ(root.getNextFrameNumber(), 3u);

        rs->setOptionValue("Video Mode", "1024 x 768");
        root.saveConfig();
    }
    EXPECT_EQ(VeskTest::readFile(config),
        "Render System=Recording Render System\n"
        "\n"
        "[Recording Render System]\n"
        "Full Screen=No\n"
        "VSync=Yes\n"
        "Video Mode=1024 x 768\n");
    // The window went with the render system, when the plug-in was stopped.
    EXPECT_TRUE(mCapture->containsSubstring("Render Target 'Plug-in Window' Average FPS: "));
    EXPECT_TRUE(mCapture->contains("Plugin successfully uninstalled"));
}

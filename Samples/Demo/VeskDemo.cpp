// The engine's demo. It starts the engine, loading the plug-ins of a plug-in list (the first argument,
// "plugins.cfg" in the working folder, or the "plugins.cfg" the build writes next to the demo), chooses a
// render system (from "VeskDemo.cfg" when present, otherwise the first one available), opens a window, runs
// frames for a little over a second, reports the frame statistics, shuts down and checks the log the engine
// wrote. It grows with the engine.
//
// Options: --frames N renders N frames instead of running for a time.
#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskPlugin.h>
#include <VeskRenderSystem.h>
#include <VeskRenderWindow.h>
#include <VeskRoot.h>
#include <VeskStringConverter.h>
#include <VeskTimer.h>
#include <VeskViewport.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char* const kDemoLog = "VeskDemo.log";
const char* const kDemoConfig = "VeskDemo.cfg";
const char* const kWindowTitle = "Vesk Demo";

bool fileExists(const std::string& path)
{
    return static_cast<bool>(std::ifstream(path));
}

/// The folder of the running executable, with a final "/" (empty when unknown).
std::string executableFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return std::string();
    path[n] = '\0';
    std::string text(path);
    return text.substr(0, text.find_last_of('/') + 1);
}

std::string demoPluginList(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            ++i; // an option's value
            continue;
        }
        return argv[i];
    }
    if (fileExists("plugins.cfg"))
        return "plugins.cfg";
    const std::string besideDemo = executableFolder() + "plugins.cfg";
    if (fileExists(besideDemo))
        return besideDemo;
    return std::string();
}

int demoFrameCount(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    }
    return 0;
}

bool logShows(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

/// Paces the frames at about 60 per second, so the statistics describe a steady loop, and ends the loop
/// after a fixed number of frames or once a little more than a second has passed (one statistics period).
class DemoPacer : public Vesk::FrameListener {
public:
    DemoPacer(Vesk::Root& root, int frames) : mRoot(root), mFrames(frames) { }

    bool frameEnded(const Vesk::FrameEvent&) override
    {
        ++mRendered;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const bool done = mFrames > 0 ? mRendered >= mFrames : mClock.getMilliseconds() > 1250;
        if (done)
            mRoot.queueEndRendering();
        return true;
    }
    int rendered() const { return mRendered; }

private:
    Vesk::Root& mRoot;
    Vesk::Timer mClock;
    int mFrames;
    int mRendered = 0;
};

/// Runs the render system with one window and reports the frames; false when there is no render system.
bool renderDemoFrames(Vesk::Root& root, int frames)
{
    if (!(fileExists(kDemoConfig) && root.restoreConfig()) && !root.showConfigDialog(nullptr)) {
        std::printf("No render system: nothing to draw.\n");
        return false;
    }
    Vesk::RenderSystem* rs = root.getRenderSystem();
    std::printf("Render system: %s\n", rs->getRenderSystemName().c_str());

    Vesk::RenderWindow* window = root.initialise(true, kWindowTitle);
    if (!window)
        VESK_THROW(Vesk::Exception::EXC_RENDERING_API, "The render system opened no window", "VeskDemo");
    window->addViewport(nullptr)->setBackgroundColour(Vesk::ColourValue(0.1f, 0.2f, 0.3f));
    std::printf("Window: %s, %u x %u\n", window->getName().c_str(), window->getWidth(), window->getHeight());

    DemoPacer pacer(root, frames);
    root.addFrameListener(&pacer);
    root.startRendering();
    root.removeFrameListener(&pacer);

    const std::string stats = "Frame statistics of '" + window->getName() + "': frames " +
        Vesk::StringConverter::toString(pacer.rendered()) + ", last FPS " +
        Vesk::StringConverter::toString(window->getLastFPS()) + ", average FPS " +
        Vesk::StringConverter::toString(window->getAverageFPS()) + ", best frame " +
        Vesk::StringConverter::toString(window->getBestFrameTime()) + " ms" + ", worst frame " +
        Vesk::StringConverter::toString(window->getWorstFrameTime()) + " ms" + ", triangles " +
        Vesk::StringConverter::toString(window->getTriangleCount()) + ", batches " +
        Vesk::StringConverter::toString(window->getBatchCount());
    Vesk::LogManager::getSingleton().logMessage(stats);
    std::printf("%s\n", stats.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string pluginList = demoPluginList(argc, argv);
    const int frames = demoFrameCount(argc, argv);
    try {
        bool rendered = false;
        {
            Vesk::Root root(pluginList, kDemoConfig, kDemoLog);
            Vesk::LogManager::getSingleton().logMessage("Vesk demo running engine " + root.getVersion());

            const Vesk::PluginInstanceList& plugins = root.getInstalledPlugins();
            std::printf("Vesk %s\n", root.getVersion().c_str());
            std::printf("Plug-in list: %s\n", pluginList.empty() ? "(none)" : pluginList.c_str());
            std::printf("Plug-ins installed: %zu\n", plugins.size());
            for (const Vesk::Plugin* plugin : plugins)
                std::printf("  %s\n", plugin->getName().c_str());

            rendered = renderDemoFrames(root, frames);
            root.shutdown();
        }

        std::ifstream in(kDemoLog);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        if (!logShows(log, "*-*-* VESK Initialising") || !logShows(log, "*-*-* Version ") ||
            !logShows(log, "*-*-* VESK Shutdown")) {
            std::fprintf(stderr, "%s does not record the engine's start-up and shutdown\n", kDemoLog);
            return 1;
        }
        // The window's own report, written when the render system let it go.
        if (rendered && !logShows(log, std::string("Render Target '") + kWindowTitle + "' Average FPS: ")) {
            std::fprintf(stderr, "%s does not record the window's frame statistics\n", kDemoLog);
            return 1;
        }
        std::printf("Wrote the log to %s\n", kDemoLog);
        return 0;
    }
    catch (const Vesk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.getFullDescription().c_str());
        return 1;
    }
}

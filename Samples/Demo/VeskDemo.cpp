// The engine's demo. It starts the engine, loading the plug-ins of a plug-in list (the first argument,
// "plugins.cfg" in the working folder, or the "plugins.cfg" the build writes next to the demo, which names the
// OpenGL render system), chooses a render system (from "VeskDemo.cfg" when present, otherwise the OpenGL one,
// otherwise the first available), opens a window (headless unless --window is given), makes a scene manager
// and two cameras shown by two viewports of different background colours, runs frames through
// startRendering until it asks for the end, reads the last frame back and writes it as a PNG, reports where
// and the frame statistics, shuts down and checks the log the engine wrote. It grows with the engine.
//
// Options: --frames N renders N frames instead of running for a time; --window opens a real window (when a
// display is there); --size WxH sets the window's size; --output FILE names the image (VeskDemo.png).
#include <VeskCamera.h>
#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskPixelFormat.h>
#include <VeskPlugin.h>
#include <VeskRenderSystem.h>
#include <VeskRenderTargetListener.h>
#include <VeskRenderWindow.h>
#include <VeskRoot.h>
#include <VeskSceneManager.h>
#include <VeskStringConverter.h>
#include <VeskTimer.h>
#include <VeskViewport.h>

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const kDemoLog = "VeskDemo.log";
const char* const kDemoConfig = "VeskDemo.cfg";
const char* const kWindowTitle = "Vesk Demo";
const char* const kGLRenderSystem = "OpenGL Render System";
// Exactly representable in 8 bits: the image holds (51, 102, 153) and, in the inset at the top left,
// (204, 153, 51).
const Vesk::ColourValue kBackground(0.2f, 0.4f, 0.6f);
const Vesk::ColourValue kInsetBackground(0.8f, 0.6f, 0.2f);

struct DemoOptions {
    std::string pluginList;
    int frames = 0;
    bool window = false;
    std::string size;
    std::string output = "VeskDemo.png";
};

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

DemoOptions readOptions(int argc, char** argv)
{
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--window")
            options.window = true;
        else if (arg == "--frames" && hasValue)
            options.frames = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--size" && hasValue)
            options.size = argv[++i];
        else if (arg == "--output" && hasValue)
            options.output = argv[++i];
        else if (arg[0] != '-' && options.pluginList.empty())
            options.pluginList = arg;
    }
    if (options.pluginList.empty()) {
        if (fileExists("plugins.cfg"))
            options.pluginList = "plugins.cfg";
        else if (fileExists(executableFolder() + "plugins.cfg"))
            options.pluginList = executableFolder() + "plugins.cfg";
    }
    return options;
}

bool logShows(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

std::string absolutePath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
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

/// Clears each viewport with its background colour before it is drawn. The scene render will do this itself
/// once the render loop is in; until then the demo asks for it.
class ViewportClearer : public Vesk::RenderTargetListener {
public:
    void preViewportUpdate(const Vesk::RenderTargetViewportEvent& evt) override
    {
        Vesk::Viewport* viewport = evt.source;
        if (viewport->getClearEveryFrame())
            viewport->clear(viewport->getClearBuffers(), viewport->getBackgroundColour(), viewport->getDepthClear());
    }
};

/// Picks the render system: the saved configuration, else the OpenGL render system, else the first one.
Vesk::RenderSystem* selectRenderSystem(Vesk::Root& root)
{
    if (fileExists(kDemoConfig) && root.restoreConfig())
        return root.getRenderSystem();
    if (Vesk::RenderSystem* gl = root.getRenderSystemByName(kGLRenderSystem)) {
        root.setRenderSystem(gl);
        return gl;
    }
    return root.showConfigDialog(nullptr) ? root.getRenderSystem() : nullptr;
}

void setOptionIfKnown(Vesk::RenderSystem& rs, const std::string& name, const std::string& value)
{
    if (rs.getOptionTable().count(name))
        rs.setOptionValue(name, value);
}

/// Reads the window back and writes it as a PNG; returns its pixels, rows top-down.
std::vector<unsigned char> writeLastFrame(Vesk::RenderWindow& window, const std::string& path)
{
    const unsigned width = window.getWidth(), height = window.getHeight();
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    // Red in the first byte: the byte order of an RGBA PNG.
    Vesk::PixelBox box(width, height, 1, Vesk::PF_A8B8G8R8, pixels.data());
    window.copyContentsToMemory(Vesk::Box(0, 0, width, height), box);
    if (!stbi_write_png(path.c_str(), int(width), int(height), 4, pixels.data(), int(width) * 4))
        VESK_THROW(Vesk::Exception::EXC_WRITE_FAILED, "Cannot write the image " + path, "VeskDemo");
    return pixels;
}

void printPixel(const char* what, const std::vector<unsigned char>& pixels, unsigned width, int x, int y)
{
    const unsigned char* p = pixels.data() + (size_t(y) * width + size_t(x)) * 4;
    std::printf("%s pixel: (%d, %d, %d, %d)\n", what, p[0], p[1], p[2], p[3]);
}

/// Runs the render system with one window and reports the frames; false when there is no render system.
bool renderDemoFrames(Vesk::Root& root, const DemoOptions& options)
{
    Vesk::RenderSystem* rs = selectRenderSystem(root);
    if (!rs) {
        std::printf("No render system: nothing to draw.\n");
        return false;
    }
    std::printf("Render system: %s\n", rs->getRenderSystemName().c_str());
    setOptionIfKnown(*rs, "Window Mode", options.window ? "Windowed" : "Headless");
    if (!options.size.empty())
        setOptionIfKnown(*rs, "Video Mode", options.size);

    Vesk::RenderWindow* window = root.initialise(true, kWindowTitle);
    if (!window)
        VESK_THROW(Vesk::Exception::EXC_RENDERING_API, "The render system opened no window", "VeskDemo");
    bool headless = true;
    try {
        window->getCustomAttribute("HEADLESS", &headless);
    }
    catch (const Vesk::InvalidParametersException&) {
        // A render system without headless windows.
        headless = false;
    }
    std::printf("Window: %s, %u x %u%s\n", window->getName().c_str(), window->getWidth(), window->getHeight(),
        headless ? ", headless" : "");

    // A camera for the whole window, and one for an inset at its top left drawn after it.
    Vesk::SceneManager* sceneManager = root.createSceneManager();
    Vesk::Camera* camera = sceneManager->createCamera("DemoCamera");
    camera->setPosition(0, 0, 10);
    camera->lookAt(0, 0, 0);
    camera->setAutoAspectRatio(true);
    Vesk::Camera* insetCamera = sceneManager->createCamera("DemoInsetCamera");
    insetCamera->setPosition(10, 10, 10);
    insetCamera->lookAt(0, 0, 0);
    insetCamera->setAutoAspectRatio(true);
    Vesk::Viewport* viewport = window->addViewport(camera);
    viewport->setBackgroundColour(kBackground);
    Vesk::Viewport* inset = window->addViewport(insetCamera, 1, 0.05f, 0.05f, 0.3f, 0.3f);
    inset->setBackgroundColour(kInsetBackground);
    ViewportClearer clearer;
    window->addListener(&clearer);

    DemoPacer pacer(root, options.frames);
    root.addFrameListener(&pacer);
    root.startRendering();
    root.removeFrameListener(&pacer);
    window->removeListener(&clearer);

    const std::vector<unsigned char> pixels = writeLastFrame(*window, options.output);
    std::printf("Wrote the last frame (%u x %u) to %s\n", window->getWidth(), window->getHeight(),
        absolutePath(options.output).c_str());
    printPixel("Centre", pixels, window->getWidth(), int(window->getWidth() / 2), int(window->getHeight() / 2));
    printPixel("Inset", pixels, window->getWidth(), inset->getActualLeft() + inset->getActualWidth() / 2,
        inset->getActualTop() + inset->getActualHeight() / 2);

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
    // The viewports go before their cameras.
    window->removeAllViewports();
    root.destroySceneManager(sceneManager);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const DemoOptions options = readOptions(argc, argv);
    try {
        bool rendered = false;
        {
            Vesk::Root root(options.pluginList, kDemoConfig, kDemoLog);
            Vesk::LogManager::getSingleton().logMessage("Vesk demo running engine " + root.getVersion());

            const Vesk::PluginInstanceList& plugins = root.getInstalledPlugins();
            std::printf("Vesk %s\n", root.getVersion().c_str());
            std::printf("Plug-in list: %s\n", options.pluginList.empty() ? "(none)" : options.pluginList.c_str());
            std::printf("Plug-ins installed: %zu\n", plugins.size());
            for (const Vesk::Plugin* plugin : plugins)
                std::printf("  %s\n", plugin->getName().c_str());

            rendered = renderDemoFrames(root, options);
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

// The GL render system as a whole: its options and their checks, the configuration round trip through Root,
// the capabilities it reports, the plug-in library, starting and stopping, and the small slots.

#include "GLTestSupport.h"
#include "VeskTestPlugins.h"

#include <VeskException.h>
#include <VeskGLPlugin.h>
#include <VeskHardwareBufferManager.h>
#include <VeskMatrix4.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskRenderWindow.h>
#include <VeskVertexDeclaration.h>

#include <cstdlib>

using namespace Vesk;

namespace {

// The tests create and start their own render systems, since starting, failing to start and
// stopping are part of what they check. The fixture adds only the display check to the log capture
// it inherits.
class RenderSystemGpuTest : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        VESK_REQUIRE_EGL_DISPLAY();
    }
};

// Counts the events a render system fires.
class EventCounter : public RenderSystem::Listener {
public:
    // Names are kept in order of arrival, so comparing the whole list shows both that an event
    // came and that no other did.
    void eventOccurred(const String& eventName, const NameValuePairList*) override { events.push_back(eventName); }
    StringVector events;
};

// Most of this runs with no device: values are first checked as text, and only the last part
// starts the render system and compares a value with the device's limits.
TEST_F(RenderSystemGpuTest, OptionsStartUsableAndBadValuesAreDescribed)
{
    GLRenderSystem rs;
    EXPECT_EQ(rs.getRenderSystemName(), "OpenGL Render System");
    const std::pair<const char*, const char*> defaults[] = {{"Video Mode", "800 x 600"}, {"Full Screen", "No"},
        {"VSync", "Yes"}, {"VSync Interval", "1"}, {"FSAA", "0"}, {"Window Mode", "Headless"}, {"Debug Context", "No"}};
    // The loop below finds a wrong default; the count finds an option that the list does not
    // mention.
    EXPECT_EQ(rs.getOptionTable().size(), 7u);
    for (const auto& entry : defaults)
        EXPECT_EQ(rs.getOptionTable()[entry.first].currentValue, entry.second) << entry.first;
    EXPECT_EQ(rs.checkOptionValues(), "");

    struct Case {
        const char* option;
        const char* value;
        const char* problem;
    };
    // The values sit at the edges of the rules: 0 and 20000 lie on either side of the range 1 to
    // 16384, 'yes' shows that case matters, and FSAA 1 falls in the gap between 0 (off) and 2.
    const Case cases[] = {
        {"Video Mode", "big",
            "Video Mode 'big' is not a window size: write it as width x height, each from 1 to 16384, for example 1280 "
            "x 720."},
        {"Video Mode", "0 x 600",
            "Video Mode '0 x 600' is not a window size: write it as width x height, each from 1 to 16384, for example "
            "1280 x 720."},
        {"Video Mode", "20000 x 10",
            "Video Mode '20000 x 10' is not a window size: write it as width x height, each from 1 to 16384, for "
            "example 1280 x 720."},
        {"Full Screen", "maybe", "Full Screen must be Yes or No, not 'maybe'."},
        {"VSync", "yes", "VSync must be Yes or No, not 'yes'."},
        {"Debug Context", "", "Debug Context must be Yes or No, not ''."},
        {"VSync Interval", "0", "VSync Interval must be a whole number from 1 to 4, not '0'."},
        {"VSync Interval", "2.5", "VSync Interval must be a whole number from 1 to 4, not '2.5'."},
        {"FSAA", "1", "FSAA must be 0 (off) or a number of samples from 2 to 64, not '1'."},
        {"FSAA", "-4", "FSAA must be 0 (off) or a number of samples from 2 to 64, not '-4'."},
        {"Window Mode", "Fullscreen", "Window Mode must be Headless or Windowed, not 'Fullscreen'."},
    };
    for (const Case& c : cases) {
        // A copy of the good value is put back after each case, because problems add up in the
        // result and a leftover one would spoil the next comparison.
        const String before = rs.getOptionTable()[c.option].currentValue;
        rs.setOptionValue(c.option, c.value);
        EXPECT_EQ(rs.checkOptionValues(), c.problem);
        rs.setOptionValue(c.option, before);
    }
    // Any size is fine, with or without blanks around the x.
    rs.setOptionValue("Video Mode", "37x1001");
    EXPECT_EQ(rs.checkOptionValues(), "");

    // Several problems are all told, in option order.
    rs.setOptionValue("VSync", "on");
    rs.setOptionValue("FSAA", "x");
    EXPECT_EQ(rs.checkOptionValues(),
        "VSync must be Yes or No, not 'on'. FSAA must be 0 (off) or a number of samples from 2 to 64, not 'x'.");
    // Starting runs the same check and puts its whole text after a sentence of its own, so both
    // problems set above appear in the exception.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { rs._initialise(false); },
        "The OpenGL render system's options are not usable. VSync must be Yes or No, not 'on'. FSAA must be 0 (off) "
        "or a number of samples from 2 to 64, not 'x'.",
        "GLRenderSystem::_initialise");
    // A refused start leaves no context behind, and the same object can be started further down
    // without a shutdown in between.
    EXPECT_EQ(rs.getGLContext(), nullptr);

    // An unknown option is neither an error nor stored: it is logged and dropped, and the table
    // stays as it was.
    rs.setOptionValue("Colour Depth", "32");
    EXPECT_TRUE(mCapture->contains("GL: the OpenGL render system has no option named 'Colour Depth'; ignored"));
    EXPECT_EQ(rs.getOptionTable().count("Colour Depth"), 0u);

    // Once the device is known, samples it does not offer are refused too.
    rs.setOptionValue("VSync", "Yes");
    rs.setOptionValue("FSAA", "0");
    // Both bad values had to be replaced first, or this start would be refused too. It makes a
    // context without a window, which the glGetIntegerv call needs.
    rs._initialise(false);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // 64 is the highest value the text check lets through, so the device check shows only where
    // the device offers less. With a limit of 8 the message ends in "(at most 8)".
    if (maxSamples < 64) {
        rs.setOptionValue("FSAA", "64");
        EXPECT_EQ(rs.checkOptionValues(),
            "FSAA 64 asks for more samples than this device offers (at most " + std::to_string(maxSamples) + ").");
    }
    rs.shutdown();
}

TEST_F(RenderSystemGpuTest, ConfigurationSurvivesSaveAndRestore)
{
    VeskTest::ScratchDir dir("glcfg");
    const std::string config = dir.file("vesk.cfg");
    // Each value differs from its default, so a value that was not restored cannot pass for one
    // that was. Window Mode is left out and must come back as Headless.
    const std::pair<const char*, const char*> chosen[] = {{"Video Mode", "320 x 200"}, {"Full Screen", "Yes"},
        {"VSync", "No"}, {"VSync Interval", "3"}, {"FSAA", "4"}, {"Debug Context", "Yes"}};
    {
        GLRenderSystem rs;
        // Root is declared after the render system it refers to and so is destroyed before it. The
        // same order is kept in the blocks below.
        Root root("", config, "");
        root.addRenderSystem(&rs);
        root.setRenderSystem(&rs);
        for (const auto& option : chosen)
            rs.setOptionValue(option.first, option.second);
        root.saveConfig();
    }
    const std::string text = VeskTest::readFile(config);
    // Position 0 means the file has to open with the chosen render system. The line breaks in the
    // next two searches make them match whole lines, not parts of longer ones.
    EXPECT_EQ(text.find("Render System=OpenGL Render System\n"), 0u) << text;
    EXPECT_NE(text.find("\n[OpenGL Render System]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nVideo Mode=320 x 200\n"), std::string::npos) << text;

    {
        // A new render system starts from the defaults, so the chosen values can only come from
        // the file. setRenderSystem is not called here: restoreConfig makes the selection.
        GLRenderSystem rs;
        Root root("", config, "");
        root.addRenderSystem(&rs);
        ASSERT_TRUE(root.restoreConfig());
        EXPECT_EQ(root.getRenderSystem(), &rs);
        for (const auto& option : chosen)
            EXPECT_EQ(rs.getOptionTable()[option.first].currentValue, option.second) << option.first;
        EXPECT_EQ(rs.getOptionTable()["Window Mode"].currentValue, "Headless");
    }

    // A file with a value the render system cannot take selects nothing.
    dir.write("bad.cfg", "Render System=OpenGL Render System\n\n[OpenGL Render System]\nFSAA=lots\n");
    GLRenderSystem rs;
    Root root("", dir.file("bad.cfg"), "");
    root.addRenderSystem(&rs);
    EXPECT_FALSE(root.restoreConfig());
    EXPECT_EQ(root.getRenderSystem(), nullptr);
}

TEST_F(RenderSystemGpuTest, CapabilitiesComeFromTheDevice)
{
    GLRenderSystem rs;
    EventCounter events;
    // The event fires during _initialise, so the listener has to be added before it.
    rs.addListener(&events);
    // No window is asked for, hence the null result; the capabilities are still read, from a
    // context that has no window.
    EXPECT_EQ(rs._initialise(false), nullptr);
    EXPECT_EQ(events.events, StringVector{"RenderSystemCapabilitiesCreated"});
    const RenderSystemCapabilities* caps = rs.getCapabilities();
    ASSERT_NE(caps, nullptr);

    EXPECT_FALSE(caps->hasCapability(RSC_FIXED_FUNCTION));
    EXPECT_EQ(rs._getDefaultViewportMaterialScheme(), "ShaderGeneratorDefaultScheme");
    for (Capabilities c : {RSC_VERTEX_PROGRAM, RSC_FRAGMENT_PROGRAM, RSC_GEOMETRY_PROGRAM, RSC_COMPUTE_PROGRAM,
             RSC_TESSELLATION_HULL_PROGRAM, RSC_TESSELLATION_DOMAIN_PROGRAM, RSC_HWSTENCIL, RSC_TWO_SIDED_STENCIL,
             RSC_STENCIL_WRAP, RSC_32BIT_INDEX, RSC_USER_CLIP_PLANES, RSC_HWRENDER_TO_TEXTURE, RSC_SCISSOR_TEST,
             RSC_VERTEX_BUFFER_INSTANCE_DATA, RSC_VERTEX_TEXTURE_FETCH, RSC_VAO, RSC_MAPBUFFER})
        EXPECT_TRUE(caps->hasCapability(c)) << std::hex << c;
    EXPECT_TRUE(caps->isCategoryRelevant(CAPS_CATEGORY_GL));
    EXPECT_TRUE(caps->getVertexTextureUnitsShared());

    GLint value = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
    EXPECT_EQ(caps->getNumVertexAttributes(), value);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
    EXPECT_EQ(caps->getNumMultiRenderTargets(), value);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &value);
    // GL counts single float components while the engine counts constants of four floats: 4096
    // components make 1024 constants.
    EXPECT_EQ(caps->getVertexProgramConstantFloatCount(), value / 4);
    EXPECT_GE(caps->getNumTextureUnits(), 16);
    EXPECT_EQ(caps->getStencilBufferBitDepth(), 8);
    EXPECT_EQ(caps->getDeviceName(), rs.getGLContext()->getRenderer());
    EXPECT_EQ(caps->getRenderSystemName(), "OpenGL Render System");
    EXPECT_TRUE(caps->isShaderProfileSupported("glsl"));
    EXPECT_TRUE(caps->isShaderProfileSupported("glsl430"));
    // A lower bound, not an exact value, because a driver may offer a newer GLSL than the 430 the
    // tests are written in.
    EXPECT_GE(rs.getNativeShadingLanguageVersion(), 430);
    EXPECT_NE(caps->getDriverVersion().major + caps->getDriverVersion().minor, 0);
    EXPECT_TRUE(mCapture->contains("RenderSystem capabilities"));
    // `events` is declared after `rs` and destroyed before it, so it is taken off first; an event
    // fired while `rs` is being destroyed would otherwise reach a dead object.
    rs.removeListener(&events);
}

TEST_F(RenderSystemGpuTest, ThePlugInRegistersTheRenderSystemWithRoot)
{
    // Declared outside the block so that it outlives Root, the buffer manager and the plug-in
    // library that made the buffer.
    HardwareVertexBufferSharedPtr survivor;
    {
        Root root("", "", "");
        root.loadPlugin(VeskTest::pluginFile("RenderSystem_GL"));
        ASSERT_EQ(root.getInstalledPlugins().size(), 1u);
        EXPECT_EQ(root.getInstalledPlugins().front()->getName(), "OpenGL Render System");
        RenderSystem* rs = root.getRenderSystemByName("OpenGL Render System");
        ASSERT_NE(rs, nullptr);
        root.setRenderSystem(rs);
        // Options are set between selecting the render system and initialise, so the window comes
        // out at 24 x 16 and not at the default size.
        rs->setOptionValue("Video Mode", "24 x 16");
        RenderWindow* window = root.initialise(true, "plug-in window");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getWidth(), 24u);
        EXPECT_EQ(window->getHeight(), 16u);
        EXPECT_TRUE(window->isPrimary());
        EXPECT_TRUE(root.renderOneFrame());
        // Geometry made now knows the render system's colour order.
        EXPECT_EQ(VertexElement::getBestColourVertexElementType(), VET_COLOUR_ABGR);
        survivor = HardwareBufferManager::getSingleton().createVertexBuffer(12, 3, HardwareBuffer::BUF_STATIC);
        survivor->setIsInstanceData(true);
    }
    // Root is gone and the library unloaded; the buffer it made still goes away cleanly.
    EXPECT_EQ(HardwareBufferManager::getSingletonPtr(), nullptr);
    EXPECT_TRUE(mCapture->contains("GL: the OpenGL render system has shut down"));
    uint8_t bytes[4];
    // Bytes 0 to 3 lie well inside the buffer's 36 (12 x 3), so the exception is about the
    // vanished buffer manager and not about the range.
    EXPECT_THROW(survivor->readData(0, 4, bytes), InvalidStateException);
    survivor.reset();
}

TEST_F(RenderSystemGpuTest, WindowedWithoutADisplayRendersHeadless)
{
    const char* display = std::getenv("DISPLAY");
    // The value is copied before unsetenv, which may invalidate the pointer from getenv. After
    // that `display` is only tested for null.
    const std::string saved = display ? display : "";
    // This changes the environment of the whole process, so the old value is put back at the end
    // for later tests.
    unsetenv("DISPLAY");
    GLRenderSystem rs;
    rs.setOptionValue("Window Mode", "Windowed");
    rs.setOptionValue("Video Mode", "8 x 8");
    String problems = rs.checkOptionValues();
#ifdef VESK_GL_HAVE_X11
    // With X11 built in, Windowed is a valid choice even when no display answers. The fallback
    // happens at start and is told in the log, not as an option problem.
    EXPECT_EQ(problems, "");
    RenderWindow* window = rs._initialise(true, "window");
    ASSERT_NE(window, nullptr);
    bool headless = false;
    window->getCustomAttribute("HEADLESS", &headless);
    EXPECT_TRUE(headless);
    EXPECT_TRUE(rs.isHeadlessByDefault());
    EXPECT_EQ(rs.countDisplayMonitors(), 0u);
    EXPECT_TRUE(mCapture->contains("GL: Window Mode is Windowed but no X display can be reached (DISPLAY is unset "
                                   "or refuses connections); rendering headless instead"));
#else
    // Without X11 the value itself is refused and nothing is started, so the shutdown below also
    // has to work on a render system that never ran.
    EXPECT_EQ(problems, "Window Mode Windowed needs X11, which this build of the OpenGL render system lacks.");
#endif
    rs.shutdown();
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(RenderSystemGpuTest, StartsAgainAfterShutdown)
{
    GLRenderSystem rs;
    rs.setOptionValue("Video Mode", "4 x 4");
    RenderWindow* first = rs._initialise(true, "first");
    ASSERT_NE(first, nullptr);
    // A second start is refused while the first is running; it does not restart or replace it.
    VeskTest::expectThrowWith<InvalidStateException>([&] { rs._initialise(false); },
        "The OpenGL render system is running already; shut it down first.", "GLRenderSystem::_initialise");
    rs.shutdown();
    // Shutdown has to take down the targets, the context and the buffer manager singleton, since
    // the second start creates them anew.
    EXPECT_EQ(rs.getRenderTarget("first"), nullptr);
    EXPECT_EQ(rs.getGLContext(), nullptr);
    EXPECT_EQ(HardwareBufferManager::getSingletonPtr(), nullptr);
    // After shutdown the object answers as if it had never been started.
    VeskTest::expectThrowWith<InvalidStateException>([&] { rs.makeRenderWindow("late", 4, 4, false); },
        "The OpenGL render system is not initialised.", "GLRenderSystem::makeRenderWindow");

    // Starting is not enough: the new window is cleared and read back to show that the second
    // context really draws.
    RenderWindow* second = rs._initialise(true, "second");
    ASSERT_NE(second, nullptr);
    second->addViewport(nullptr);
    rs._applyViewport(second->getViewport(0));
    rs.clearTargetBuffers(FBT_COLOUR, ColourValue::Green);
    uint32 pixel = 0;
    second->copyContentsToMemory(Box(0, 0, 1, 1), PixelBox(1, 1, 1, PF_A8B8G8R8, &pixel));
    // Green with full alpha in A8B8G8R8 has alpha in the top byte and green in bits 8 to 15, which
    // gives 0xFF00FF00.
    EXPECT_EQ(pixel, 0xFF00FF00u);
    rs.shutdown();
}

TEST_F(RenderSystemGpuTest, TheSmallSlotsAnswerForGL)
{
    GLRenderSystem rs;
    rs._initialise(false);
    EXPECT_EQ(rs.getPackedColourType(), VET_COLOUR_ABGR);
    EXPECT_EQ(rs.texelOffsetHorizontal(), 0.0f);
    EXPECT_EQ(rs.texelOffsetVertical(), 0.0f);
    EXPECT_EQ(rs.depthInputMaximum(), 1.0f);
    // Sixteen different entries make a transposed matrix or a remapped depth row show up; for GL
    // the projection must pass through unchanged.
    Matrix4 projection(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), api;
    rs._toApiProjection(projection, api, true);
    EXPECT_EQ(api, projection);
    EXPECT_EQ(rs.countDisplayMonitors(), 0u);
    EXPECT_TRUE(rs.setDrawBuffer(CBT_BACK));
    EXPECT_FALSE(rs.setDrawBuffer(CBT_BACK_LEFT));
    GLContext* context = nullptr;
    // The attribute is written through the pointer, so the caller passes the address of a variable
    // of the right type, here a GLContext pointer.
    rs.getCustomAttribute("GLCONTEXT", &context);
    EXPECT_EQ(context, rs.getGLContext());
    VeskTest::expectThrowWith<InvalidParametersException>([&] { rs.getCustomAttribute("D3DDEVICE", &context); },
        "Attribute not found.", "RenderSystem::getCustomAttribute");
    // These calls return nothing to compare. The glGetError check after them shows that none left
    // a GL error, including the last one, which gets a null parameter pointer.
    rs.openGpuMarker("frame");
    rs.placeGpuMarker("middle");
    rs.closeGpuMarker("frame");
    rs.beforeWorkerThreads();
    rs.afterWorkerThreads();
    rs._openFrame();
    rs._closeFrame();
    rs.applyProgramParameters(GPT_VERTEX_PROGRAM, GpuProgramParametersSharedPtr(), 0xFFFF);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    uint32 colour = 0;
    rs.convertColourValue(ColourValue(1.0f, 0.0f, 0.0f, 1.0f), &colour);
    // Red lands in the lowest byte and alpha in the highest, in agreement with the VET_COLOUR_ABGR
    // reported above.
    EXPECT_EQ(colour, 0xFF0000FFu);
    rs.shutdown();
}

} // namespace

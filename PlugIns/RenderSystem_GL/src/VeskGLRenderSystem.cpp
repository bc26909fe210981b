/*
 * Drives OpenGL for the engine: it checks the options, creates a context with or without windows,
 * reports what the device can do, and turns viewport, state and draw requests into GL calls.
 * _initialise builds the context, then the state cache, the buffer manager and the samplers;
 * shutdown frees them while the context is still there. Pipeline state goes through the shared
 * state cache, while sampler parameters are set directly. A viewport must be applied before
 * clearing or drawing, because it chooses the target, whose height turns the engine's top-down
 * rows into GL's bottom-up ones.
 */
#include "VeskGLRenderSystem.h"

#include "VeskGLContext.h"
#include "VeskGLConversions.h"
#include "VeskGLFrameBuffer.h"
#include "VeskGLHardwareBuffer.h"
#include "VeskGLHardwareBufferManager.h"
#include "VeskGLRenderTarget.h"
#include "VeskGLStateCache.h"
#include "VeskGLX11Window.h"

#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskRenderOperation.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskStringConverter.h>
#include <VeskStringUtil.h>
#include <VeskVertexIndexData.h>
#include <VeskViewport.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Vesk {

namespace {

const char* const kOptionVideoMode = "Video Mode";
const char* const kOptionFullScreen = "Full Screen";
const char* const kOptionVSync = "VSync";
const char* const kOptionVSyncInterval = "VSync Interval";
const char* const kOptionFSAA = "FSAA";
const char* const kOptionWindowMode = "Window Mode";
const char* const kOptionDebugContext = "Debug Context";

// The largest window a video mode may ask for before the device is known.
const unsigned kLargestVideoMode = 16384;

void logGLMessage(const String& message, LogMessageLevel level = MSG_NORMAL)
{
    if (LogManager* log = LogManager::getSingletonPtr())
        log->logMessage(message, level);
}

// A whole decimal number and nothing else.
bool parseWholeNumber(const String& text, unsigned long& value)
{
    String trimmed = text;
    StringUtil::trim(trimmed);
    // At most nine digits are taken, so the largest value is 999999999, which fits an unsigned
    // long of 32 bits and cannot overflow in strtoul. Signs and decimal points fail, and value is
    // then left as it was.
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != String::npos || trimmed.size() > 9)
        return false;
    value = std::strtoul(trimmed.c_str(), nullptr, 10);
    return true;
}

// "800 x 600" (the blanks are optional).
bool parseVideoMode(const String& text, unsigned& width, unsigned& height)
{
    // The text "1280 x 720" splits at the x into "1280 " and " 720", whose blanks parseWholeNumber
    // trims. The outputs are set only when both halves are numbers, so a caller's defaults survive
    // a failure.
    const size_t x = text.find('x');
    unsigned long w = 0, h = 0;
    if (x == String::npos || !parseWholeNumber(text.substr(0, x), w) || !parseWholeNumber(text.substr(x + 1), h))
        return false;
    width = unsigned(w);
    height = unsigned(h);
    return true;
}

GPUVendor vendorOf(const String& vendor, const String& renderer)
{
    String text = vendor + " " + renderer;
    StringUtil::toLowerCase(text);
    struct Match {
        const char* word;
        GPUVendor vendor;
    };
    // The words are tried in order and the first one found in the lower-case text wins. The longer
    // "ati technologies" is needed because the bare letters "ati" also occur in "corporation".
    static const Match matches[] = {{"nvidia", GPU_NVIDIA}, {"amd", GPU_AMD}, {"ati technologies", GPU_AMD},
        {"intel", GPU_INTEL}, {"imagination", GPU_IMAGINATION_TECHNOLOGIES}, {"apple", GPU_APPLE}, {"arm", GPU_ARM},
        {"qualcomm", GPU_QUALCOMM}, {"microsoft", GPU_MS_SOFTWARE}};
    for (const Match& match : matches) {
        if (text.find(match.word) != String::npos)
            return match.vendor;
    }
    return GPU_UNKNOWN;
}

// The driver's own version: Mesa's after "Mesa ", otherwise whatever follows the GL version.
DriverVersion driverVersionOf(const String& versionString)
{
    String text = versionString;
    // Skipping the five characters of "Mesa " puts the driver's number at the start of the text;
    // the cut below then drops whatever follows the digits and dots.
    const size_t mesa = text.find("Mesa ");
    if (mesa != String::npos)
        text = text.substr(mesa + 5);
    const size_t end = text.find_first_not_of("0123456789.");
    DriverVersion version;
    version.fromString(text.substr(0, end));
    return version;
}

GLint glInteger(GLenum name)
{
    // Stays 0 if GL does not know the name, since a failed query writes nothing.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

ushort toUshort(GLint value)
{
    // Values are clamped rather than cut: 70000 becomes 65535, where a plain cast would give 4464,
    // and a negative value becomes 0.
    return ushort(std::max(0, std::min(value, 65535)));
}

void GLAPIENTRY veskGLDebugMessage(
    GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*)
{
    // Errors count as critical whatever their severity; other messages of low severity and
    // notifications stay trivial.
    LogMessageLevel level = MSG_TRIVIAL;
    if (severity == GL_DEBUG_SEVERITY_HIGH || type == GL_DEBUG_TYPE_ERROR)
        level = MSG_CRITICAL;
    else if (severity == GL_DEBUG_SEVERITY_MEDIUM)
        level = MSG_WARNING;
    logGLMessage(String("GL debug: ") + message, level);
}

} // namespace

// No GL call happens here. Only the options are filled in, so that they can be read and changed
// before _initialise creates the context.
GLRenderSystem::GLRenderSystem()
    : mName("OpenGL Render System"), mClipPlaneBuffer(0), mAppliedClipPlanes(0), mHeadlessByDefault(true),
      mMaxSamples(0), mMaxAnisotropy(1.0f), mDepthCheck(true), mDepthWrite(true), mDepthFunction(CMPF_LESS_EQUAL),
      mScissorEnabled(false), mScissorBox{0, 0, 0, 0}, mAlphaRejectFunction(CMPF_ALWAYS_PASS), mAlphaRejectValue(0)
{
    initialiseOptions();
}

GLRenderSystem::~GLRenderSystem()
{
    shutdown();
}

const String& GLRenderSystem::getRenderSystemName() const
{
    return mName;
}

void GLRenderSystem::initialiseOptions()
{
    auto add = [this](const char* name, const char* value, StringVector possible, bool immutable) {
        ConfigOption& option = mOptions[name];
        option.name = name;
        option.currentValue = value;
        option.possibleValues = std::move(possible);
        option.immutable = immutable;
    };
    // Any size is accepted; these are the usual ones.
    add(kOptionVideoMode, "800 x 600",
        {"640 x 480", "800 x 600", "1024 x 768", "1280 x 720", "1280 x 800", "1366 x 768", "1600 x 900", "1920 x 1080",
            "2560 x 1440", "3840 x 2160"},
        false);
    add(kOptionFullScreen, "No", {"No", "Yes"}, false);
    add(kOptionVSync, "Yes", {"No", "Yes"}, false);
    add(kOptionVSyncInterval, "1", {"1", "2", "3", "4"}, false);
    add(kOptionFSAA, "0", {"0", "2", "4", "8", "16"}, false);
#ifdef VESK_GL_HAVE_X11
    // The windowed choice is offered only when X11 support is compiled in; headless is the default
    // either way.
    add(kOptionWindowMode, "Headless", {"Headless", "Windowed"}, true);
#else
    add(kOptionWindowMode, "Headless", {"Headless"}, true);
#endif
    add(kOptionDebugContext, "No", {"No", "Yes"}, true);
}

// Stores the value unchecked and leaves it to checkOptionValues to judge it. While the system
// runs, only the two VSync options take effect at once; the others are read by the next
// _initialise.
void GLRenderSystem::setOptionValue(const String& name, const String& value)
{
    auto it = mOptions.find(name);
    if (it == mOptions.end()) {
        logGLMessage("GL: the OpenGL render system has no option named '" + name + "'; ignored", MSG_WARNING);
        return;
    }
    it->second.currentValue = value;
    if (!mContext || (name != kOptionVSync && name != kOptionVSyncInterval))
        return;
    // The windows follow the new setting at once.
    unsigned long interval = 1;
    // Both settings are read again whichever one changed, because a window needs the pair. An
    // unreadable or zero interval falls back to 1.
    const bool vsync = mOptions[kOptionVSync].currentValue == "Yes";
    if (!parseWholeNumber(mOptions[kOptionVSyncInterval].currentValue, interval) || interval < 1)
        interval = 1;
    for (auto& entry : mRenderTargets) {
        // Other render targets, such as render textures, have no buffer swap to synchronise and
        // fail the cast.
        if (GLRenderWindow* window = dynamic_cast<GLRenderWindow*>(entry.second)) {
            window->setVSyncInterval(unsigned(interval));
            window->setVSyncEnabled(vsync);
        }
    }
}

// Collects the problems rather than stopping at the first, so that the user can mend them in one
// go. An empty result means that the options are usable; _initialise refuses to start on anything
// else.
String GLRenderSystem::checkOptionValues()
{
    StringVector problems;
    auto value = [this](const char* name) { return mOptions[name].currentValue; };

    unsigned width = 0, height = 0;
    const String mode = value(kOptionVideoMode);
    // The sizes are compared only after the text has been parsed. "0 x 600", for example, parses
    // but fails the lower bound.
    if (!parseVideoMode(mode, width, height) || width < 1 || height < 1 || width > kLargestVideoMode ||
        height > kLargestVideoMode)
        problems.push_back("Video Mode '" + mode +
            "' is not a window size: write it as width x height, each from 1 to 16384, for example 1280 x 720.");

    for (const char* yesNo : {kOptionFullScreen, kOptionVSync, kOptionDebugContext}) {
        if (value(yesNo) != "Yes" && value(yesNo) != "No")
            problems.push_back(String(yesNo) + " must be Yes or No, not '" + value(yesNo) + "'.");
    }

    unsigned long interval = 0;
    if (!parseWholeNumber(value(kOptionVSyncInterval), interval) || interval < 1 || interval > 4)
        problems.push_back(
            "VSync Interval must be a whole number from 1 to 4, not '" + value(kOptionVSyncInterval) + "'.");

    unsigned long samples = 0;
    // 0 switches multisampling off, and 1 is refused because it would mean the same. The device's
    // own limit can be tested only while a context exists, since mMaxSamples is read from it;
    // before that, 64 is the ceiling.
    if (!parseWholeNumber(value(kOptionFSAA), samples) || samples == 1 || samples > 64)
        problems.push_back(
            "FSAA must be 0 (off) or a number of samples from 2 to 64, not '" + value(kOptionFSAA) + "'.");
    else if (mContext && samples > unsigned(mMaxSamples))
        problems.push_back("FSAA " + value(kOptionFSAA) + " asks for more samples than this device offers (at most " +
            StringConverter::toString(mMaxSamples) + ").");

    const String windowMode = value(kOptionWindowMode);
    if (windowMode != "Headless" && windowMode != "Windowed")
        problems.push_back("Window Mode must be Headless or Windowed, not '" + windowMode + "'.");
#ifndef VESK_GL_HAVE_X11
    else if (windowMode == "Windowed")
        problems.push_back("Window Mode Windowed needs X11, which this build of the OpenGL render system lacks.");
#endif

    String text;
    for (const String& problem : problems)
        text += (text.empty() ? "" : " ") + problem;
    return text;
}

void GLRenderSystem::requireContext(const char* source) const
{
    // Guards the methods that go on to use mState, mBufferManager or the samplers, which exist
    // only along with the context.
    if (!mContext)
        VESK_THROW(Exception::EXC_INVALID_STATE, "The OpenGL render system is not initialised.", source);
}

// Tries the X display first when Window Mode is Windowed and falls back to a surfaceless context
// if that display is out of reach or fails. The fallback is only logged, but a failure of the
// surfaceless context itself reaches _initialise, which cleans up.
void GLRenderSystem::createContext()
{
    const bool debug = mOptions[kOptionDebugContext].currentValue == "Yes";
#ifdef VESK_GL_HAVE_X11
    if (mOptions[kOptionWindowMode].currentValue == "Windowed") {
        if (GLX11Display::isAvailable()) {
            try {
                mX11Display.reset(new GLX11Display());
                mContext.reset(new GLContext(GLContext::PLATFORM_X11, mX11Display->getNativeDisplay(), debug));
                mHeadlessByDefault = false;
                return;
            }
            catch (const Exception& e) {
                // The display may have opened before the context failed, so it is dropped here.
                // mContext is still empty, because its reset never ran.
                mX11Display.reset();
                logGLMessage(
                    "GL: windows cannot open on the X display (" + e.getDescription() + "); rendering headless instead",
                    MSG_WARNING);
            }
        }
        else {
            logGLMessage("GL: Window Mode is Windowed but no X display can be reached (DISPLAY is unset or refuses "
                         "connections); rendering headless instead",
                MSG_WARNING);
        }
    }
#endif
    mContext.reset(new GLContext(GLContext::PLATFORM_SURFACELESS, nullptr, debug));
    mHeadlessByDefault = true;
}

// Starts the system from checked options and returns the first window, or null if none was asked
// for. The steps after the base class call run inside the try block, so a failure there ends in
// shutdown, which copes with partly built state, before the exception goes on to the caller.
RenderWindow* GLRenderSystem::_initialise(bool autoCreateWindow, const String& windowTitle)
{
    const char* const source = "GLRenderSystem::_initialise";
    if (mContext)
        VESK_THROW(
            Exception::EXC_INVALID_STATE, "The OpenGL render system is running already; shut it down first.", source);
    const String problems = checkOptionValues();
    if (!problems.empty())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "The OpenGL render system's options are not usable. " + problems,
            source);

    RenderSystem::_initialise(autoCreateWindow, windowTitle);
    try {
        createContext();
        // Read before a window is made, so that _clampSamples has a limit to apply.
        mMaxSamples = glInteger(GL_MAX_SAMPLES);
        mState.reset(new GLStateCache());
        // The vertex array cache inside the manager is given a raw pointer to the state cache, so
        // the state cache must exist first and be destroyed later.
        mBufferManager.reset(new GLHardwareBufferManager(mState.get()));
        createSamplers();

        // The clip-plane block programs read.
        glCreateBuffers(1, &mClipPlaneBuffer);
        // Sixteen bytes for the four floats of each plane and sixteen for the count with its
        // padding, the same layout as Block in _applyClipPlanes. Six planes, for example, would
        // take 6 * 16 + 16 = 112 bytes.
        glNamedBufferData(mClipPlaneBuffer, GLsizeiptr(MAX_CLIP_PLANES * 16 + 16), nullptr, GL_DYNAMIC_DRAW);
        // The buffer stays bound here while later updates change only its contents.
        glBindBufferBase(GL_UNIFORM_BUFFER, CLIP_PLANE_BINDING, mClipPlaneBuffer);

        if (mContext->isDebug()) {
            glEnable(GL_DEBUG_OUTPUT);
            glDebugMessageCallback(veskGLDebugMessage, nullptr);
        }

        // Known starting values, so that clears can put the write masks back.
        mState->setColourMask(true, true, true, true);
        mState->setDepthMask(true);
        mState->setStencilMask(GL_FRONT_AND_BACK, 0xFFFFFFFFu);
        // The front face is fixed here. _applyCullingMode and _applyStencilState answer an
        // inverted winding by swapping faces and leave this setting alone.
        mState->setFrontFace(GL_CCW);
        mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, false);
        // With this on, the point size comes from gl_PointSize in the program rather than from
        // glPointSize.
        mState->setEnabled(GLStateCache::CAP_PROGRAM_POINT_SIZE, true);
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        // Sends the depth and culling values kept in members to the new context, so that settings
        // made before it existed are not lost.
        applyDepthGLState();
        _applyCullingMode(mCullingMode);

        initialiseCapabilities();
        // Errors are checked once for the whole setup, before listeners hear of the capabilities
        // and before a window is made.
        GLError::throwOnGLError("Setting up the OpenGL render system", source);
        fireEvent("RenderSystemCapabilitiesCreated");

        if (!autoCreateWindow)
            return nullptr;
        unsigned width = 800, height = 600;
        parseVideoMode(mOptions[kOptionVideoMode].currentValue, width, height);
        NameValuePairList misc;
        misc["FSAA"] = mOptions[kOptionFSAA].currentValue;
        misc["vsync"] = mOptions[kOptionVSync].currentValue == "Yes" ? "true" : "false";
        misc["vsyncInterval"] = mOptions[kOptionVSyncInterval].currentValue;
        return makeRenderWindow(windowTitle, width, height, mOptions[kOptionFullScreen].currentValue == "Yes", &misc);
    }
    catch (...) {
        shutdown();
        throw;
    }
}

// Gives each unit its own sampler object, bound once; the methods that set filters, addressing and
// the like later change the object's parameters and need not bind it again. A bound sampler
// overrides the sampling settings stored in a texture.
void GLRenderSystem::createSamplers()
{
    for (size_t unit = 0; unit < SAMPLER_UNITS; ++unit) {
        SamplerState& state = mSamplers[unit];
        // Back to the default filters, so that the remembered min and mip agree with the
        // parameters set next.
        state = SamplerState();
        glCreateSamplers(1, &state.sampler);
        glSamplerParameteri(state.sampler, GL_TEXTURE_MIN_FILTER, GLint(GLConvert::minFilter(state.min, state.mip)));
        glSamplerParameteri(state.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindSampler(GLuint(unit), state.sampler);
    }
    // Anisotropic filtering became core in GL 4.6, which epoxy reports as 46; older contexts need
    // one of the extensions. A maximum of 1 means that the feature is missing.
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &mMaxAnisotropy);
    else
        mMaxAnisotropy = 1.0f;
}

// Tells the engine what the device offers. Features that the core profile guarantees are set
// outright, while extensions and numeric limits are asked of the driver. It needs mMaxAnisotropy,
// so createSamplers must have run.
void GLRenderSystem::initialiseCapabilities()
{
    RenderSystemCapabilities* caps = _newRenderSystemCapabilities();
    caps->setRenderSystemName(mName);
    caps->setDeviceName(mContext->getRenderer());
    caps->setVendor(vendorOf(mContext->getVendor(), mContext->getRenderer()));
    caps->setDriverVersion(driverVersionOf(mContext->getVersionString()));
    caps->setCategoryRelevant(CAPS_CATEGORY_GL, true);

    // Programs: every stage of a 4.3 core context. Never fixed function: core profiles have none.
    for (Capabilities c : {RSC_VERTEX_PROGRAM, RSC_FRAGMENT_PROGRAM, RSC_GEOMETRY_PROGRAM,
             RSC_TESSELLATION_HULL_PROGRAM, RSC_TESSELLATION_DOMAIN_PROGRAM, RSC_COMPUTE_PROGRAM, RSC_ATOMIC_COUNTERS,
             RSC_SEPARATE_SHADER_OBJECTS, RSC_GLSL_SSO_REDECLARE})
        caps->setCapability(c);
    // Fixed pipeline features of every core context.
    for (Capabilities c : {RSC_HWSTENCIL, RSC_TWO_SIDED_STENCIL, RSC_STENCIL_WRAP, RSC_USER_CLIP_PLANES,
             RSC_INFINITE_FAR_PLANE, RSC_HWRENDER_TO_TEXTURE, RSC_TEXTURE_FLOAT, RSC_NON_POWER_OF_2_TEXTURES,
             RSC_TEXTURE_3D, RSC_TEXTURE_1D, RSC_32BIT_INDEX, RSC_CUBEMAPPING, RSC_SCISSOR_TEST, RSC_HWOCCLUSION,
             RSC_VERTEX_FORMAT_UBYTE4, RSC_MIPMAP_LOD_BIAS, RSC_VERTEX_TEXTURE_FETCH, RSC_VERTEX_BUFFER_INSTANCE_DATA,
             RSC_POINT_SPRITES, RSC_POINT_EXTENDED_PARAMETERS, RSC_DOT3, RSC_AUTOMIPMAP_COMPRESSED, RSC_VAO,
             RSC_MAPBUFFER, RSC_DEBUG, RSC_ADVANCED_BLEND_OPERATIONS})
        caps->setCapability(c);
    // Compressed formats of the core profile (RGTC, BPTC, ETC2) and the usual extension (S3TC).
    caps->setCapability(RSC_TEXTURE_COMPRESSION);
    caps->setCapability(RSC_TEXTURE_COMPRESSION_BC4_BC5);
    caps->setCapability(RSC_TEXTURE_COMPRESSION_BC6H_BC7);
    caps->setCapability(RSC_TEXTURE_COMPRESSION_ETC2);
    if (epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"))
        caps->setCapability(RSC_TEXTURE_COMPRESSION_DXT);
    if (epoxy_has_gl_extension("GL_KHR_texture_compression_astc_ldr"))
        caps->setCapability(RSC_TEXTURE_COMPRESSION_ASTC);
    if (mMaxAnisotropy > 1.0f)
        caps->setCapability(RSC_ANISOTROPY);
    caps->setMaxSupportedAnisotropy(mMaxAnisotropy);

    // Only SAMPLER_UNITS units have a sampler, so a device with more of them still reports no more
    // than that.
    caps->setNumTextureUnits(toUshort(std::min<GLint>(glInteger(GL_MAX_TEXTURE_IMAGE_UNITS), GLint(SAMPLER_UNITS))));
    caps->setNumVertexTextureUnits(toUshort(glInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS)));
    caps->setVertexTextureUnitsShared(true);
    caps->setStencilBufferBitDepth(8);
    // Each colour target needs both a draw buffer and an attachment point, so the smaller limit
    // counts.
    caps->setNumMultiRenderTargets(
        toUshort(std::min(glInteger(GL_MAX_DRAW_BUFFERS), glInteger(GL_MAX_COLOR_ATTACHMENTS))));
    caps->setNumVertexAttributes(toUshort(glInteger(GL_MAX_VERTEX_ATTRIBS)));
    caps->setNonPOW2TexturesLimited(false);
    caps->setGeometryProgramNumOutputVertices(glInteger(GL_MAX_GEOMETRY_OUTPUT_VERTICES));
    GLfloat pointSizes[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
    // The range holds the smallest and the largest size, and the second is wanted here.
    caps->setMaxPointSize(pointSizes[1]);

    // Constants in four-component registers, as programs see them.
    const ushort vertex = toUshort(glInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS) / 4);
    const ushort fragment = toUshort(glInteger(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS) / 4);
    const ushort geometry = toUshort(glInteger(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS) / 4);
    const ushort hull = toUshort(glInteger(GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS) / 4);
    const ushort domain = toUshort(glInteger(GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS) / 4);
    const ushort compute = toUshort(glInteger(GL_MAX_COMPUTE_UNIFORM_COMPONENTS) / 4);
    // GL takes floats, ints and bools from the same pool of components, so the three counts are
    // equal and cannot all be used up at once.
    caps->setVertexProgramConstantFloatCount(vertex);
    caps->setVertexProgramConstantIntCount(vertex);
    caps->setVertexProgramConstantBoolCount(vertex);
    caps->setFragmentProgramConstantFloatCount(fragment);
    caps->setFragmentProgramConstantIntCount(fragment);
    caps->setFragmentProgramConstantBoolCount(fragment);
    caps->setGeometryProgramConstantFloatCount(geometry);
    caps->setGeometryProgramConstantIntCount(geometry);
    caps->setGeometryProgramConstantBoolCount(geometry);
    caps->setTessellationHullProgramConstantFloatCount(hull);
    caps->setTessellationHullProgramConstantIntCount(hull);
    caps->setTessellationHullProgramConstantBoolCount(hull);
    caps->setTessellationDomainProgramConstantFloatCount(domain);
    caps->setTessellationDomainProgramConstantIntCount(domain);
    caps->setTessellationDomainProgramConstantBoolCount(domain);
    caps->setComputeProgramConstantFloatCount(compute);
    caps->setComputeProgramConstantIntCount(compute);
    caps->setComputeProgramConstantBoolCount(compute);

    // "4.50" becomes 450.
    const GLubyte* glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    const String glslText = glsl ? String(reinterpret_cast<const char*>(glsl)) : String("4.30");
    const size_t dot = glslText.find('.');
    // atoi stops at the first character that is not a digit, so the dot ends the major number and
    // a driver's suffix after the minor one does no harm.
    const int glslMajor = std::atoi(glslText.c_str());
    // At most two digits are taken after the dot. If GL returns no string, the text "4.30" stands
    // in and gives 4 * 100 + 30 = 430.
    const int glslMinor = dot == String::npos ? 0 : std::atoi(glslText.substr(dot + 1, 2).c_str());
    mNativeShadingLanguageVersion = uint16(glslMajor * 100 + glslMinor);
    caps->addShaderProfile("glsl");
    // For version 430 the profiles glsl130 to glsl430 are added, and glsl440 and above are left
    // out.
    for (int version : {130, 140, 150, 330, 400, 410, 420, 430, 440, 450, 460}) {
        if (version <= mNativeShadingLanguageVersion)
            caps->addShaderProfile("glsl" + StringConverter::toString(version));
    }

    if (LogManager* log = LogManager::getSingletonPtr())
        caps->log(log->getDefaultLog());
}

// Frees things in order of dependence. It also runs from the destructor and after a failed
// _initialise, so the GL part is skipped when there is no context, and pieces that were not
// created yet are passed over.
void GLRenderSystem::shutdown()
{
    // The targets and depth buffers are GL objects: they go while the context is still there.
    if (mContext)
        mContext->makeCurrent(EGL_NO_SURFACE);
    RenderSystem::shutdown();
    if (mContext) {
        for (SamplerState& state : mSamplers) {
            if (state.sampler)
                glDeleteSamplers(1, &state.sampler);
            state = SamplerState();
        }
        if (mClipPlaneBuffer)
            glDeleteBuffers(1, &mClipPlaneBuffer);
        mClipPlaneBuffer = 0;
        mAppliedClipPlanes = 0;
        // The manager's destructor clears vertex arrays and deletes buffer names, so the state
        // cache and the context have to go after it.
        mBufferManager.reset();
        mState.reset();
        mContext.reset();
        logGLMessage("GL: the OpenGL render system has shut down");
    }
#ifdef VESK_GL_HAVE_X11
    // The context was created on this display, so the display is closed only after the context is
    // gone.
    mX11Display.reset();
#endif
    // The same values as in the constructor, so that a later _initialise starts from the same
    // depth state.
    mDepthCheck = true;
    mDepthWrite = true;
    mDepthFunction = CMPF_LESS_EQUAL;
    mScissorEnabled = false;
}

// Turns a requested sample count into one the device can give. 0 and 1 both mean no multisampling
// and become 0; with a limit of 8, a request for 16 becomes 8 and is logged. While the limit is
// still 0, the request passes unchanged.
uint32 GLRenderSystem::_clampSamples(uint32 requested, const String& what) const
{
    if (requested <= 1)
        return 0;
    if (mMaxSamples > 0 && requested > uint32(mMaxSamples)) {
        logGLMessage("GL: " + what + " asks for " + StringConverter::toString(requested) +
                " samples; this device offers at most " + StringConverter::toString(mMaxSamples),
            MSG_WARNING);
        return uint32(mMaxSamples);
    }
    return requested;
}

// ---------------------------------------------------------------------------------------------------------
// Targets

RenderWindow* GLRenderSystem::makeRenderWindow(
    const String& name, unsigned int width, unsigned int height, bool fullScreen, const NameValuePairList* miscParams)
{
    requireContext("GLRenderSystem::makeRenderWindow");
    // The checks of the base class for a single window (its name is not taken).
    RenderWindowDescriptionList descriptions(1);
    descriptions[0].name = name;
    descriptions[0].width = width;
    descriptions[0].height = height;
    descriptions[0].useFullScreen = fullScreen;
    // A throwaway list: the real window is made and attached below.
    RenderWindowList none;
    RenderSystem::_createRenderWindows(descriptions, none);

    // The unique_ptr frees the window if create or attachRenderTarget throws, so release must stay
    // the last step.
    std::unique_ptr<GLRenderWindow> window(new GLRenderWindow(*this));
    window->create(name, width, height, fullScreen, miscParams);
    attachRenderTarget(*window);
    return window.release();
}

bool GLRenderSystem::_createRenderWindows(
    const RenderWindowDescriptionList& renderWindowDescriptions, RenderWindowList& createdWindows)
{
    // The base class checks the whole batch before the first window is made; makeRenderWindow then
    // runs the same checks for each one alone.
    if (!RenderSystem::_createRenderWindows(renderWindowDescriptions, createdWindows))
        return false;
    for (const RenderWindowDescription& description : renderWindowDescriptions)
        createdWindows.push_back(makeRenderWindow(description.name, description.width, description.height,
            description.useFullScreen, &description.miscParams));
    return true;
}

namespace {

// Names are the keys of the target map, so a duplicate is refused before the new target is
// constructed.
void checkNewTargetName(const RenderTargetMap& targets, const String& name, const char* source)
{
    if (targets.count(name))
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "A render target named '" + name + "' exists already.", source);
}

} // namespace

MultiRenderTarget* GLRenderSystem::makeMultiRenderTarget(const String& name)
{
    requireContext("GLRenderSystem::makeMultiRenderTarget");
    checkNewTargetName(mRenderTargets, name, "GLRenderSystem::makeMultiRenderTarget");
    std::unique_ptr<GLMultiRenderTarget> target(new GLMultiRenderTarget(*this, name));
    attachRenderTarget(*target);
    return target.release();
}

GLRenderTexture* GLRenderSystem::createRenderTexture(
    const String& name, uint32 width, uint32 height, PixelFormat format, uint32 fsaa)
{
    requireContext("GLRenderSystem::createRenderTexture");
    checkNewTargetName(mRenderTargets, name, "GLRenderSystem::createRenderTexture");
    std::unique_ptr<GLRenderTexture> texture(new GLRenderTexture(*this, name, width, height, format, fsaa));
    attachRenderTarget(*texture);
    return texture.release();
}

DepthBuffer* GLRenderSystem::_makeDepthBufferFor(RenderTarget* renderTarget)
{
    // An empty target gets no depth buffer. Otherwise the buffer takes the target's size and
    // sample count, since GL wants the renderbuffers of one framebuffer to agree on their samples.
    if (!mContext || renderTarget->getWidth() == 0 || renderTarget->getHeight() == 0)
        return nullptr;
    return new GLDepthBuffer(0, renderTarget->getWidth(), renderTarget->getHeight(), renderTarget->getFSAA(), false);
}

// ---------------------------------------------------------------------------------------------------------
// Frames and viewports

void GLRenderSystem::_openFrame()
{
    // GL needs no frame brackets; the context only has to be current on this thread.
    requireContext("GLRenderSystem::_openFrame");
    // Makes the context current again on the surface it used last, in case other code has put
    // another context in its place.
    if (!mContext->isCurrent())
        mContext->makeCurrent(mContext->getCurrentSurface());
}

void GLRenderSystem::_closeFrame()
{
}

void GLRenderSystem::_applyViewport(Viewport* vp)
{
    // The target is dropped too. After this clearTargetBuffers does nothing and _render throws
    // until a viewport is applied again.
    if (!vp) {
        mActiveViewport = nullptr;
        mActiveRenderTarget = nullptr;
        return;
    }
    requireContext("GLRenderSystem::_applyViewport");
    RenderTarget* target = vp->getTarget();
    GLFrameBufferTarget* glTarget = dynamic_cast<GLFrameBufferTarget*>(target);
    if (!glTarget)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "The viewport's target '" + target->getName() + "' is not an OpenGL render target.",
            "GLRenderSystem::_applyViewport");
    // No engine code pairs targets with depth buffers: the first draw into a target does.
    if (!target->getDepthBuffer() && target->getDepthBufferPool() != DepthBuffer::POOL_NO_DEPTH)
        setDepthBufferFor(target);
    // The check runs only when the target changes, and before the new one is stored, so an
    // exception leaves the previous viewport and target recorded as active.
    if (target != mActiveRenderTarget)
        glTarget->_checkDrawable();

    mState->bindDrawFramebuffer(glTarget->_getGLFramebuffer());
    const GLint height = GLint(vp->getActualHeight());
    // GL counts rows from the bottom of the target.
    const GLint y = GLint(target->getHeight()) - vp->getActualTop() - height;
    // In a target 600 rows high, a viewport with top 100 and height 200 starts at GL row 600 - 100
    // - 200 = 300.
    mState->setViewport(vp->getActualLeft(), y, vp->getActualWidth(), height);
    mActiveViewport = vp;
    mActiveRenderTarget = target;
    vp->_clearUpdatedFlag();
    // The scissor box is flipped with the target's height, so it has to be worked out again once
    // the new target is stored.
    applyScissorGLState();
}

// Keeps the box in the engine's top-down coordinates, because the target may change while the box
// stays set. applyScissorGLState does the flip for whichever target is active.
void GLRenderSystem::applyScissor(bool enabled, size_t left, size_t top, size_t right, size_t bottom)
{
    mScissorEnabled = enabled;
    mScissorBox = {GLint(left), GLint(top), GLint(right), GLint(bottom)};
    applyScissorGLState();
}

void GLRenderSystem::applyScissorGLState()
{
    if (!mState)
        return;
    // Without a target there is no height to flip with, so the test stays off until _applyViewport
    // calls this again.
    if (!mScissorEnabled || !mActiveRenderTarget) {
        mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, false);
        return;
    }
    const GLint targetHeight = GLint(mActiveRenderTarget->getHeight());
    // An inverted box ends up with width or height 0, which lets no fragment through; GL refuses
    // negative sizes.
    const GLint width = std::max(0, mScissorBox[2] - mScissorBox[0]);
    const GLint height = std::max(0, mScissorBox[3] - mScissorBox[1]);
    // Right and bottom are edges, not sizes. In a target 600 rows high, top 50 and bottom 150 give
    // the start row 600 - 150 = 450 and the height 100.
    mState->setScissor(mScissorBox[0], targetHeight - mScissorBox[3], width, height);
    mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, true);
}

void GLRenderSystem::clearTargetBuffers(
    unsigned int buffers, const ColourValue& colour, Real depth, unsigned short stencil)
{
    if (!mActiveViewport || !mState)
        return;
    GLbitfield mask = 0;
    // The masks set for drawing must not keep the clear out; they are put back afterwards.
    const unsigned colourMask = mState->getColourMask();
    const bool depthMask = mState->getDepthMask();
    const GLuint frontStencilMask = mState->getStencilMask(GL_FRONT);
    const GLuint backStencilMask = mState->getStencilMask(GL_BACK);
    if (buffers & FBT_COLOUR) {
        mask |= GL_COLOR_BUFFER_BIT;
        mState->setColourMask(true, true, true, true);
        mState->setClearColour(colour.r, colour.g, colour.b, colour.a);
    }
    if (buffers & FBT_DEPTH) {
        mask |= GL_DEPTH_BUFFER_BIT;
        mState->setDepthMask(true);
        mState->setClearDepth(depth);
    }
    if (buffers & FBT_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        mState->setStencilMask(GL_FRONT_AND_BACK, 0xFFFFFFFFu);
        mState->setClearStencil(stencil);
    }
    // No mask has been changed if no known buffer was asked for, so leaving here needs no
    // restoring.
    if (!mask)
        return;

    // Only the viewport's rectangle is cleared.
    const GLint height = GLint(mActiveViewport->getActualHeight());
    const GLint y = GLint(mActiveRenderTarget->getHeight()) - mActiveViewport->getActualTop() - height;
    mState->setScissor(mActiveViewport->getActualLeft(), y, mActiveViewport->getActualWidth(), height);
    // glClear ignores the viewport but obeys the scissor box, so the box takes the viewport's
    // place here, with the same flip as in _applyViewport.
    mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, true);
    glClear(mask);

    // The mask packs red, green, blue and alpha into bits 0 to 3; the value 11, for example, means
    // red, green and alpha.
    mState->setColourMask(colourMask & 1, colourMask & 2, colourMask & 4, colourMask & 8);
    mState->setDepthMask(depthMask);
    mState->setStencilMask(GL_FRONT, frontStencilMask);
    mState->setStencilMask(GL_BACK, backStencilMask);
    // Puts the engine's own scissor box back, or turns the test off if none is set.
    applyScissorGLState();
}

bool GLRenderSystem::setDrawBuffer(ColourBufferType colourBuffer)
{
    // Only the back buffer is accepted, and the call changes nothing in GL.
    return colourBuffer == CBT_BACK;
}

// ---------------------------------------------------------------------------------------------------------
// State

void GLRenderSystem::_applySceneBlend(
    SceneBlendFactor sourceFactor, SceneBlendFactor destFactor, SceneBlendOperation op)
{
    requireContext("GLRenderSystem::_applySceneBlend");
    // Source times one plus destination times zero is just the source, so blending is switched off
    // instead of being computed for nothing.
    if (sourceFactor == SBF_ONE && destFactor == SBF_ZERO && op == SBO_ADD) {
        mState->setEnabled(GLStateCache::CAP_BLEND, false);
        return;
    }
    mState->setEnabled(GLStateCache::CAP_BLEND, true);
    const GLenum source = GLConvert::blendFactor(sourceFactor);
    const GLenum dest = GLConvert::blendFactor(destFactor);
    // Colour and alpha share the same factors and, below, the same equation.
    mState->setBlendFunc(source, dest, source, dest);
    const GLenum equation = GLConvert::blendOperation(op);
    mState->setBlendEquation(equation, equation);
}

void GLRenderSystem::_applyAlphaReject(CompareFunction func, unsigned char value, bool alphaToCoverage)
{
    requireContext("GLRenderSystem::_applyAlphaReject");
    // A core context has no alpha test, so the function and value are only kept for getAlphaReject
    // to hand out. The one thing GL does here is alpha to coverage, and only when the function can
    // reject something.
    mAlphaRejectFunction = func;
    mAlphaRejectValue = value;
    mState->setEnabled(GLStateCache::CAP_SAMPLE_ALPHA_TO_COVERAGE, alphaToCoverage && func != CMPF_ALWAYS_PASS);
}

void GLRenderSystem::getAlphaReject(CompareFunction& func, unsigned char& value) const
{
    func = mAlphaRejectFunction;
    value = mAlphaRejectValue;
}

void GLRenderSystem::_applyCullingMode(CullingMode mode)
{
    mCullingMode = mode;
    if (!mState)
        return;
    if (mode == CULL_NONE) {
        mState->setEnabled(GLStateCache::CAP_CULL_FACE, false);
        return;
    }
    // Front faces wind anticlockwise: culling clockwise triangles culls back faces, unless the winding of
    // the vertices is inverted.
    bool cullBack = mode == CULL_CLOCKWISE;
    // With CULL_CLOCKWISE and an inverted winding, cullBack turns from true to false and GL_FRONT
    // is culled.
    if (windingInverted())
        cullBack = !cullBack;
    mState->setEnabled(GLStateCache::CAP_CULL_FACE, true);
    mState->setCullFace(cullBack ? GL_BACK : GL_FRONT);
}

void GLRenderSystem::applyDepthGLState()
{
    if (!mState)
        return;
    if (mDepthCheck) {
        mState->setEnabled(GLStateCache::CAP_DEPTH_TEST, true);
        mState->setDepthFunc(GLConvert::compareFunction(mDepthFunction));
    }
    else if (mDepthWrite) {
        // GL writes depth only while testing it: a test that always passes writes without checking.
        mState->setEnabled(GLStateCache::CAP_DEPTH_TEST, true);
        mState->setDepthFunc(GL_ALWAYS);
    }
    else {
        mState->setEnabled(GLStateCache::CAP_DEPTH_TEST, false);
    }
    // Set in each of the three cases, so that a draw can test depth without writing it.
    mState->setDepthMask(mDepthWrite);
}

// Stores the three values together and applies them once. The single setters below change one
// value and apply it along with the other two, because the GL state depends on the combination.
void GLRenderSystem::_applyDepthState(bool depthTest, bool depthWrite, CompareFunction depthFunction)
{
    mDepthCheck = depthTest;
    mDepthWrite = depthWrite;
    mDepthFunction = depthFunction;
    applyDepthGLState();
}

void GLRenderSystem::_applyDepthCheck(bool enabled)
{
    mDepthCheck = enabled;
    applyDepthGLState();
}

void GLRenderSystem::_applyDepthWrite(bool enabled)
{
    mDepthWrite = enabled;
    applyDepthGLState();
}

void GLRenderSystem::_applyDepthFunction(CompareFunction func)
{
    mDepthFunction = func;
    applyDepthGLState();
}

void GLRenderSystem::_applyColourWrite(bool red, bool green, bool blue, bool alpha)
{
    requireContext("GLRenderSystem::_applyColourWrite");
    mState->setColourMask(red, green, blue, alpha);
}

void GLRenderSystem::_applyDepthBias(float constantBias, float slopeScaleBias)
{
    requireContext("GLRenderSystem::_applyDepthBias");
    // Fill, line and point offsets switch together, so that the bias holds in each polygon mode. A
    // constant bias of 2 with a slope bias of 1 is passed on as -1 and -2, the slope first.
    const bool enabled = constantBias != 0.0f || slopeScaleBias != 0.0f;
    mState->setEnabled(GLStateCache::CAP_POLYGON_OFFSET_FILL, enabled);
    mState->setEnabled(GLStateCache::CAP_POLYGON_OFFSET_LINE, enabled);
    mState->setEnabled(GLStateCache::CAP_POLYGON_OFFSET_POINT, enabled);
    // A positive bias pulls the fragments towards the camera, where depths are smaller.
    if (enabled)
        mState->setPolygonOffset(-slopeScaleBias, -constantBias);
}

void GLRenderSystem::_toApiProjection(const Matrix4& matrix, Matrix4& dest, bool)
{
    // The matrix is passed on unchanged, and the flag is not used.
    dest = matrix;
}

void GLRenderSystem::_applyPolygonMode(PolygonMode level)
{
    requireContext("GLRenderSystem::_applyPolygonMode");
    mState->setPolygonMode(GLConvert::polygonMode(level));
}

void GLRenderSystem::_applyStencilCheck(bool enabled)
{
    requireContext("GLRenderSystem::_applyStencilCheck");
    mState->setEnabled(GLStateCache::CAP_STENCIL_TEST, enabled);
}

void GLRenderSystem::_applyStencilState(CompareFunction func, uint32 refValue, uint32 compareMask, uint32 writeMask,
    StencilOperation stencilFailOp, StencilOperation depthFailOp, StencilOperation passOp, bool twoSidedOperation, bool)
{
    requireContext("GLRenderSystem::_applyStencilState");
    const GLenum glFunc = GLConvert::compareFunction(func);
    // The reference value and both masks are the same for the two faces; two-sided operation
    // changes only what is done to the stored value.
    mState->setStencilFunc(GL_FRONT_AND_BACK, glFunc, GLint(refValue), compareMask);
    mState->setStencilMask(GL_FRONT_AND_BACK, writeMask);
    if (!twoSidedOperation) {
        mState->setStencilOp(GL_FRONT_AND_BACK, GLConvert::stencilOperation(stencilFailOp),
            GLConvert::stencilOperation(depthFailOp), GLConvert::stencilOperation(passOp));
        return;
    }
    // Back faces count the other way; with inverted winding the faces trade places.
    const bool flip = windingInverted();
    // With normal winding the front face gets the operations as given and the back face the
    // flipped ones. An inverted winding swaps the two, so that the same triangles go on counting
    // in the same direction.
    mState->setStencilOp(GL_FRONT, GLConvert::stencilOperation(stencilFailOp, flip),
        GLConvert::stencilOperation(depthFailOp, flip), GLConvert::stencilOperation(passOp, flip));
    mState->setStencilOp(GL_BACK, GLConvert::stencilOperation(stencilFailOp, !flip),
        GLConvert::stencilOperation(depthFailOp, !flip), GLConvert::stencilOperation(passOp, !flip));
}

void GLRenderSystem::_applyClipPlanes(const PlaneList& clipPlanes)
{
    if (!mState)
        return;
    const size_t count = std::min(clipPlanes.size(), MAX_CLIP_PLANES);
    if (clipPlanes.size() > MAX_CLIP_PLANES)
        logGLMessage("GL: " + StringConverter::toString(clipPlanes.size()) + " clip planes given; only the first " +
                StringConverter::toString(MAX_CLIP_PLANES) + " are used",
            MSG_WARNING);
    // The shape of the uniform block in the buffer: planes of four floats, then the count padded
    // to 16 bytes. The memset below also clears unused planes and padding, so that no leftover
    // stack contents are uploaded.
    struct Block {
        float planes[MAX_CLIP_PLANES][4];
        GLint count;
        GLint padding[3];
    } block;
    std::memset(&block, 0, sizeof(block));
    for (size_t i = 0; i < count; ++i) {
        const Plane& plane = clipPlanes[i];
        block.planes[i][0] = plane.normal.x;
        block.planes[i][1] = plane.normal.y;
        block.planes[i][2] = plane.normal.z;
        block.planes[i][3] = plane.d;
    }
    block.count = GLint(count);
    glNamedBufferSubData(mClipPlaneBuffer, 0, sizeof(block), &block);
    // Each clip distance is set either on or off, so that planes of an earlier, longer list do not
    // linger: going from 4 planes to 2 switches off distances 2 and 3.
    for (size_t i = 0; i < MAX_CLIP_PLANES; ++i)
        mState->setEnabled(GLStateCache::Capability(GLStateCache::CAP_CLIP_DISTANCE0 + i), i < count);
    mAppliedClipPlanes = count;
}

// ---------------------------------------------------------------------------------------------------------
// Texture units: sampler state

void GLRenderSystem::checkUnit(size_t unit, const char* source) const
{
    // The context comes first, because without it there are no samplers. The bound then keeps
    // indexes into mSamplers within the entries that createSamplers filled.
    requireContext(source);
    if (unit >= SAMPLER_UNITS)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Texture unit " + StringConverter::toString(unit) + " is beyond the " +
                StringConverter::toString(SAMPLER_UNITS) + " units of the OpenGL render system.",
            source);
}

void GLRenderSystem::_bindUnitTexture(size_t unit, bool enabled, const TexturePtr& texPtr)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitTexture");
    // Only unbinding works here. A texture that is both enabled and non-null throws, and the other
    // combinations clear the unit by binding texture 0.
    if (enabled && texPtr)
        VESK_THROW(Exception::EXC_NOT_IMPLEMENTED,
            "The OpenGL render system cannot bind textures before its texture classes exist.",
            "GLRenderSystem::_bindUnitTexture");
    glBindTextureUnit(GLuint(unit), 0);
}

void GLRenderSystem::_bindUnitFilter(size_t unit, FilterType ftype, FilterOptions filter)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitFilter");
    SamplerState& state = mSamplers[unit];
    // GL has a single parameter for the minifying and the mipmap filter, so both choices are
    // remembered and combined after the switch. The magnifying filter has its own parameter and
    // returns early.
    switch (ftype) {
    case FT_MIN:
        state.min = filter;
        break;
    case FT_MIP:
        state.mip = filter;
        break;
    case FT_MAG:
        glSamplerParameteri(state.sampler, GL_TEXTURE_MAG_FILTER, GLint(GLConvert::magFilter(filter)));
        return;
    }
    glSamplerParameteri(state.sampler, GL_TEXTURE_MIN_FILTER, GLint(GLConvert::minFilter(state.min, state.mip)));
}

void GLRenderSystem::_bindUnitCompareEnabled(size_t unit, bool compare)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitCompareEnabled");
    // With comparison on, a depth texture lookup returns the result of the test instead of the
    // stored depth.
    glSamplerParameteri(
        mSamplers[unit].sampler, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
}

void GLRenderSystem::_bindUnitCompareFunction(size_t unit, CompareFunction function)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitCompareFunction");
    glSamplerParameteri(mSamplers[unit].sampler, GL_TEXTURE_COMPARE_FUNC, GLint(GLConvert::compareFunction(function)));
}

void GLRenderSystem::_bindUnitAnisotropy(size_t unit, unsigned int maxAnisotropy)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitAnisotropy");
    // GL would refuse the parameter without the feature, so the request is dropped silently.
    if (mMaxAnisotropy <= 1.0f)
        return;
    // GL does not accept values below 1. With a device limit of 16, a request for 0 becomes 1 and
    // a request for 32 becomes 16.
    const float value = std::max(1.0f, std::min(float(maxAnisotropy), mMaxAnisotropy));
    glSamplerParameterf(mSamplers[unit].sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
}

void GLRenderSystem::_bindUnitAddressing(size_t unit, const UVWAddressingMode& uvw)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitAddressing");
    const GLuint sampler = mSamplers[unit].sampler;
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(GLConvert::textureAddressing(uvw.u)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(GLConvert::textureAddressing(uvw.v)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(GLConvert::textureAddressing(uvw.w)));
}

void GLRenderSystem::_bindUnitBorderColour(size_t unit, const ColourValue& colour)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitBorderColour");
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    glSamplerParameterfv(mSamplers[unit].sampler, GL_TEXTURE_BORDER_COLOR, rgba);
}

void GLRenderSystem::_bindUnitMipmapBias(size_t unit, float bias)
{
    checkUnit(unit, "GLRenderSystem::_bindUnitMipmapBias");
    glSamplerParameterf(mSamplers[unit].sampler, GL_TEXTURE_LOD_BIAS, bias);
}

// ---------------------------------------------------------------------------------------------------------
// Programs

void GLRenderSystem::bindGpuProgram(GpuProgram* prg)
{
    RenderSystem::bindGpuProgram(prg);
}

void GLRenderSystem::applyProgramParameters(GpuProgramType, const GpuProgramParametersSharedPtr& params, uint16)
{
    // Null parameters leave nothing to upload and are let through.
    if (!params)
        return;
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED,
        "The OpenGL render system cannot upload program parameters before its GPU program classes exist.",
        "GLRenderSystem::applyProgramParameters");
}

void GLRenderSystem::unbindGpuProgram(GpuProgramType gptype)
{
    RenderSystem::unbindGpuProgram(gptype);
}

void GLRenderSystem::_useGLProgram(GLuint program)
{
    // Goes through the state cache so that its record of the current program stays true; a direct
    // glUseProgram would leave the two out of step.
    requireContext("GLRenderSystem::_useGLProgram");
    mState->useProgram(program);
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

void GLRenderSystem::_render(const RenderOperation& op)
{
    // Draws one operation. It checks the request, brings clip planes and depth bias up to date,
    // gets a vertex array for the layout and buffers, issues one instanced draw and then calls the
    // base class. The checks come first so that a bad request is refused before it changes GL
    // state.
    const char* const source = "GLRenderSystem::_render";
    if (!mActiveRenderTarget)
        VESK_THROW(Exception::EXC_INVALID_STATE, "Nothing can be drawn before a viewport is applied.", source);
    if (!op.vertexData)
        VESK_THROW(
            Exception::EXC_INVALID_PARAMETERS, "A render operation without vertex data cannot be drawn.", source);
    if (op.operationType < RenderOperation::OT_POINT_LIST || op.operationType > RenderOperation::OT_TRIANGLE_FAN)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Render operation type " + StringConverter::toString(int(op.operationType)) + " does not exist.", source);
    const GLenum mode = GLConvert::primitiveType(op.operationType);

    // The planes must hold for this draw already (the base class would apply them after it).
    if (mClipPlanesDirty) {
        _applyClipPlanes(mClipPlanes);
        // Clearing the flag keeps the base class from applying the same planes a second time.
        mClipPlanesDirty = false;
    }
    // Iteration 0 keeps the bias already set, and later ones work out their own. With base 1 and
    // multiplier 0.5, iteration 2 gets 1 + 0.5 * 2 = 2.
    if (mDerivedDepthBias && mCurrentPassIterationNum > 0)
        _applyDepthBias(mDerivedDepthBiasBase + mDerivedDepthBiasMultiplier * float(mCurrentPassIterationNum),
            mDerivedDepthBiasSlopeScale);

    const VertexData* vertexData = op.vertexData;
    // A request for indexes that brings no index data or no index buffer is drawn as plain
    // vertices instead.
    const bool indexed = op.useIndexes && op.indexData && op.indexData->indexBuf;
    HardwareIndexBuffer* indexBuffer = indexed ? op.indexData->indexBuf.get() : nullptr;
    // Global instance data is used only if the operation allows it and both the buffer and its
    // declaration are set; otherwise the cache gets null for the two.
    const bool globalInstances = op.useGlobalInstancingVertexBufferIfAvailable && mGlobalInstanceVertexBuffer &&
        mGlobalInstanceVertexBufferVertexDeclaration;
    const GLuint array =
        mBufferManager->getVertexArrayCache().prepare(vertexData->vertexLayout, vertexData->bufferBinding, indexBuffer,
            globalInstances ? mGlobalInstanceVertexBufferVertexDeclaration : nullptr,
            globalInstances ? mGlobalInstanceVertexBuffer.get() : nullptr);
    // The index buffer is part of the vertex array's state, so the indexed draw below needs no
    // separate binding for it.
    mState->bindVertexArray(array);

    // An instance count of 0 is read as 1. With global instancing the counts multiply: 3 instances
    // and 10 global ones draw 30.
    GLsizei instances = GLsizei(op.numberOfInstances ? op.numberOfInstances : 1);
    if (globalInstances)
        instances *= GLsizei(std::max<size_t>(1, mGlobalNumberOfInstances));

    if (indexed) {
        const IndexData& indexData = *op.indexData;
        const bool wide = indexBuffer->getType() == HardwareIndexBuffer::INDEX_32BIT;
        // GL takes the start as a byte offset into the index buffer, passed in the form of a
        // pointer. First index 6 with indexes of 2 bytes gives 12.
        const size_t offset = size_t(indexData.firstIndex) * indexBuffer->getIndexSize();
        // GL adds firstVertex to each index it reads, so the indexes count from the first vertex
        // of the operation, not from the start of the buffer.
        glDrawElementsInstancedBaseVertex(mode, GLsizei(indexData.numIndexes),
            wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset), instances,
            GLint(vertexData->firstVertex));
    }
    else {
        glDrawArraysInstanced(mode, GLint(vertexData->firstVertex), GLsizei(vertexData->numVertices), instances);
    }

    RenderSystem::_render(op);
}

// ---------------------------------------------------------------------------------------------------------
// Everything else

unsigned int GLRenderSystem::countDisplayMonitors() const
{
#ifdef VESK_GL_HAVE_X11
    // The display exists only when rendering to windows, so a headless system reports 0 monitors.
    if (mX11Display)
        return mX11Display->getScreenCount();
#endif
    return 0;
}

void GLRenderSystem::openGpuMarker(const String& name)
{
    // GL keeps the groups on a stack, so each one opened here needs a closeGpuMarker. The length
    // -1 tells GL that the name ends in a null character.
    if (mContext)
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name.c_str());
}

void GLRenderSystem::closeGpuMarker(const String&)
{
    // The name plays no part: GL closes the group opened last.
    if (mContext)
        glPopDebugGroup();
}

void GLRenderSystem::placeGpuMarker(const String& name)
{
    if (mContext)
        glDebugMessageInsert(
            GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, name.c_str());
}

void GLRenderSystem::getCustomAttribute(const String& name, void* pData)
{
    // The caller must pass the address of a GLContext pointer. It receives null while there is no
    // context; ownership stays here, so the pointer must not be used after shutdown. The state
    // cache below is handed out on the same terms.
    if (name == "GLCONTEXT") {
        *static_cast<GLContext**>(pData) = mContext.get();
        return;
    }
    if (name == "GLSTATECACHE") {
        *static_cast<GLStateCache**>(pData) = mState.get();
        return;
    }
    RenderSystem::getCustomAttribute(name, pData);
}

} // namespace Vesk

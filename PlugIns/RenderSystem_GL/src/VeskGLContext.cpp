/*
 * Opens an EGL display, creates a core-profile OpenGL context on it and tracks which surface that
 * context is current on. The constructor runs openDisplay, eglBindAPI, chooseConfig and
 * createContext in that order, since each step uses what the one before set up, and it leaves the
 * new context current without a surface. Afterwards makeCurrent and endCurrent move the context
 * between surfaces and keep mCurrentSurface in step, which setSwapInterval relies on. Failures are
 * thrown as exceptions that carry the EGL error name. The display is not terminated here, because
 * EGL hands out the same display again for the same native display and other contexts may be using
 * it.
 */
#include "VeskGLContext.h"

#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskStringConverter.h>

#include <cstring>

namespace Vesk {

namespace {

// Finds a whole name in a space-separated list, because a plain substring search would also accept
// longer names. Looking for "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image", the hit at 0 is
// followed by '_' and rejected; the search goes on from 1 and accepts the hit at 19, which has a
// space before it and the terminator after it.
bool extensionListed(const char* list, const char* name)
{
    // eglQueryString returns null when the query fails, for example where EGL has no client
    // extensions; that counts as not listed.
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// eglGetError clears the error it returns, so this must run straight after the failed call, with
// no other EGL call in between.
String eglFailure(const char* call)
{
    return String(call) + " failed with " + GLError::eglErrorName(eglGetError());
}

String glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    // glGetString returns null on an error, and a String must not be built from a null pointer.
    return text ? String(reinterpret_cast<const char*>(text)) : String();
}

const char* platformName(GLContext::Platform platform)
{
    return platform == GLContext::PLATFORM_X11 ? "X11" : "surfaceless";
}

} // namespace

// Uses no state of a context, so that probeDisplay can run it alone. Errors name the constructor
// as their source on both paths.
EGLDisplay GLContext::openDisplay(Platform platform, void* nativeDisplay, int& eglVersion)
{
    const char* const source = "GLContext::GLContext";
    if (!epoxy_has_egl())
        VESK_THROW(Exception::EXC_RENDERING_API, "No EGL library can be loaded.", source);

    // Client extensions name the platforms this EGL can open displays on.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLenum eglPlatform;
    void* native;
    if (platform == PLATFORM_X11) {
        // EGL would take a null native display as a request for its default one, not the
        // connection that the caller's windows belong to.
        if (!nativeDisplay)
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "An X11 context needs an X display.", source);
        // Either extension will do: the KHR and EXT forms define the same value for the platform.
        if (!extensionListed(clientExtensions, "EGL_KHR_platform_x11") &&
            !extensionListed(clientExtensions, "EGL_EXT_platform_x11"))
            VESK_THROW(
                Exception::EXC_RENDERING_API, "This EGL cannot open X11 displays (no EGL_KHR_platform_x11).", source);
        eglPlatform = EGL_PLATFORM_X11_KHR;
        native = nativeDisplay;
    }
    else {
        if (!extensionListed(clientExtensions, "EGL_MESA_platform_surfaceless"))
            VESK_THROW(Exception::EXC_RENDERING_API,
                "This EGL has no surfaceless platform (no EGL_MESA_platform_surfaceless).", source);
        eglPlatform = EGL_PLATFORM_SURFACELESS_MESA;
        native = EGL_DEFAULT_DISPLAY;
    }

    EGLDisplay display = eglGetPlatformDisplayEXT(eglPlatform, native, nullptr);
    if (display == EGL_NO_DISPLAY)
        VESK_THROW(Exception::EXC_RENDERING_API,
            String("Cannot open the EGL ") + platformName(platform) +
                " display: " + eglFailure("eglGetPlatformDisplayEXT") + ".",
            source);

    EGLint major = 0, minor = 0;
    // Initialising an initialised display only reports its version again.
    if (!eglInitialize(display, &major, &minor))
        VESK_THROW(Exception::EXC_RENDERING_API,
            String("Cannot initialise the EGL ") + platformName(platform) + " display: " + eglFailure("eglInitialize") +
                ".",
            source);
    // Packs the version into one number: EGL 1.5 becomes 15, which the constructor splits again
    // with / 10 and % 10 for the log.
    eglVersion = major * 10 + minor;
    return display;
}

// Tries the same steps the constructor begins with and turns an exception into false. `reason` is
// written only on failure, and a successful probe leaves the display initialised.
bool GLContext::probeDisplay(Platform platform, void* nativeDisplay, String& reason)
{
    try {
        int version = 0;
        openDisplay(platform, nativeDisplay, version);
        return true;
    }
    catch (const Exception& e) {
        reason = e.getDescription();
        return false;
    }
}

GLContext::GLContext(Platform platform, void* nativeDisplay, bool debug)
    : mPlatform(platform), mDisplay(EGL_NO_DISPLAY), mConfig(EGL_NO_CONFIG_KHR), mContext(EGL_NO_CONTEXT),
      mCurrentSurface(EGL_NO_SURFACE), mEGLVersion(0), mGLVersion(0), mDebug(debug)
{
    mDisplay = openDisplay(platform, nativeDisplay, mEGLVersion);
    try {
        // The bound API is per-thread state that decides what kind of context eglCreateContext
        // makes. EGL starts out with OpenGL ES bound, so this has to come before createContext.
        if (!eglBindAPI(EGL_OPENGL_API))
            VESK_THROW(Exception::EXC_RENDERING_API, "This EGL cannot run desktop OpenGL: " + eglFailure("eglBindAPI"),
                "GLContext::GLContext");
        chooseConfig();
        createContext();
    }
    catch (...) {
        // The destructor does not run when the constructor throws, so a context made before the
        // failure is destroyed here. It is released first because EGL puts off destroying a
        // context that is still current. If chooseConfig failed, mContext is still EGL_NO_CONTEXT
        // and there is nothing to undo.
        if (mContext != EGL_NO_CONTEXT) {
            eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(mDisplay, mContext);
        }
        throw;
    }

    if (LogManager* log = LogManager::getSingletonPtr()) {
        log->logMessage(String("GL: context on the EGL ") + platformName(platform) + " display (EGL " +
            StringConverter::toString(mEGLVersion / 10) + "." + StringConverter::toString(mEGLVersion % 10) + ")");
        log->logMessage("GL_VERSION = " + mVersionString);
        log->logMessage("GL_VENDOR = " + mVendor);
        log->logMessage("GL_RENDERER = " + mRenderer);
    }
}

GLContext::~GLContext()
{
    if (isCurrent())
        eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(mDisplay, mContext);
    // EGL keeps per-thread state (the bound API, the last error) until told to let it go.
    eglReleaseThread();
}

void GLContext::chooseConfig()
{
    const char* displayExtensions = eglQueryString(mDisplay, EGL_EXTENSIONS);
    const bool needWindows = mPlatform == PLATFORM_X11;
    if (!needWindows && extensionListed(displayExtensions, "EGL_KHR_no_config_context")) {
        // Offscreen rendering goes to framebuffer objects, which need no configuration at all.
        mConfig = EGL_NO_CONFIG_KHR;
        return;
    }
    // Windows get 8-bit colour and nothing else: depth and stencil live in the framebuffer objects the scene
    // is drawn into, which are copied to the window when it is presented.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, needWindows ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
        EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be tested as well.
    if (!eglChooseConfig(mDisplay, attributes, &mConfig, 1, &count) || count < 1)
        VESK_THROW(Exception::EXC_RENDERING_API,
            String("The EGL display offers no OpenGL configuration with 8-bit colour") +
                (needWindows ? " for windows." : "."),
            "GLContext::GLContext");
}

void GLContext::createContext()
{
    const char* displayExtensions = eglQueryString(mDisplay, EGL_EXTENSIONS);
    // Needed for windows too: the context is first made current below, with no surface bound.
    if (!extensionListed(displayExtensions, "EGL_KHR_surfaceless_context"))
        VESK_THROW(Exception::EXC_RENDERING_API,
            "The EGL display cannot make a context current without a surface (no EGL_KHR_surfaceless_context).",
            "GLContext::GLContext");

    // Tried in order, and the first version that works is kept. Each refusal is noted, so the
    // final message can read "4.5: EGL_BAD_MATCH, 4.3: EGL_BAD_MATCH".
    static const int versions[][2] = {{4, 5}, {4, 3}};
    String failures;
    for (const auto& version : versions) {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, version[0], EGL_CONTEXT_MINOR_VERSION, version[1],
            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_CONTEXT_OPENGL_DEBUG,
            mDebug ? EGL_TRUE : EGL_FALSE, EGL_NONE};
        mContext = eglCreateContext(mDisplay, mConfig, EGL_NO_CONTEXT, attributes);
        if (mContext != EGL_NO_CONTEXT)
            break;
        if (!failures.empty())
            failures += ", ";
        failures += StringConverter::toString(version[0]) + "." + StringConverter::toString(version[1]) + ": " +
            GLError::eglErrorName(eglGetError());
    }
    if (mContext == EGL_NO_CONTEXT)
        VESK_THROW(Exception::EXC_RENDERING_API,
            "No OpenGL 4.5 or 4.3 core-profile context can be created (" + failures + ").", "GLContext::GLContext");

    if (!eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, mContext))
        VESK_THROW(Exception::EXC_RENDERING_API, "Cannot make the new context current: " + eglFailure("eglMakeCurrent"),
            "GLContext::GLContext");
    mCurrentSurface = EGL_NO_SURFACE;

    // These queries need a current context, so they must follow eglMakeCurrent.
    mVendor = glString(GL_VENDOR);
    mRenderer = glString(GL_RENDERER);
    mVersionString = glString(GL_VERSION);
    mGLVersion = epoxy_gl_version();
    // epoxy_gl_version gives major * 10 + minor, so 43 stands for 4.3.
    if (mGLVersion < 43)
        VESK_THROW(Exception::EXC_RENDERING_API,
            "The context offers OpenGL " + mVersionString + "; the render system needs 4.3 or later.",
            "GLContext::GLContext");
}

void GLContext::makeCurrent(EGLSurface surface)
{
    // Both tests are needed: mCurrentSurface can still match after another context has been made
    // current on this thread.
    if (mCurrentSurface == surface && eglGetCurrentContext() == mContext)
        return;
    if (!eglMakeCurrent(mDisplay, surface, surface, mContext))
        VESK_THROW(Exception::EXC_RENDERING_API, "Cannot make the context current: " + eglFailure("eglMakeCurrent"),
            "GLContext::makeCurrent");
    mCurrentSurface = surface;
}

// Leaves another context alone if that one is current, but forgets the surface either way, so the
// next makeCurrent with a surface binds it again.
void GLContext::endCurrent()
{
    if (isCurrent())
        eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    mCurrentSurface = EGL_NO_SURFACE;
}

bool GLContext::isCurrent() const
{
    // Without the first test, a missing context would count as current whenever the thread has
    // none, since both sides would be EGL_NO_CONTEXT.
    return mContext != EGL_NO_CONTEXT && eglGetCurrentContext() == mContext;
}

// EGL applies the interval to the surface of the current context, so makeCurrent must have been
// called with a window surface first; without one this returns false.
bool GLContext::setSwapInterval(int interval)
{
    if (mCurrentSurface == EGL_NO_SURFACE)
        return false;
    return eglSwapInterval(mDisplay, interval) == EGL_TRUE;
}

} // namespace Vesk

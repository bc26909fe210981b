#ifndef VESK_GLCONTEXT_H
#define VESK_GLCONTEXT_H

#include "VeskGLPrerequisites.h"

namespace Vesk {

/// An OpenGL core-profile context on an EGL display, with the display it lives on.
///
/// The render system makes one context and draws every target through it: offscreen targets are framebuffer
/// objects, so the context is made current without a surface; a window on a native display has an EGL window
/// surface that the context is made current with when the window is presented.
///
/// EGL displays belong to the whole process: asking twice for the default display of a platform gives the same
/// handle, so a display serves every context made on it. Displays are initialised once and never terminated:
/// terminating makes Mesa unload its driver with some of its allocations still held, and initialising again
/// loads the driver anew, so a render system that is shut down and started again (or a test run making many
/// contexts) would pay for both every time. The process's exit reclaims the display.
class GLContext {
public:
    enum Platform {
        /// No window system: Mesa's surfaceless platform. Everything is drawn into framebuffer objects.
        PLATFORM_SURFACELESS,
        /// An X11 display, which allows window surfaces.
        PLATFORM_X11
    };

    /// Opens the platform's display (for PLATFORM_X11, `nativeDisplay` is the X `Display*`), creates an
    /// OpenGL 4.5 core context (4.3 when 4.5 is refused) and makes it current without a surface. `debug` asks
    /// for a debug context. Raises RenderingAPIException from "GLContext::GLContext" with the reason when the
    /// display cannot be opened or no suitable context exists.
    GLContext(Platform platform, void* nativeDisplay = nullptr, bool debug = false);
    /// Releases the context, making nothing current when it is current.
    ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    /// Whether the platform's display can be opened and initialised here; `reason` says why not.
    static bool probeDisplay(Platform platform, void* nativeDisplay, String& reason);

    /// Makes the context current on this thread with `surface` for drawing and reading (EGL_NO_SURFACE for
    /// framebuffer objects only). Does nothing when that is already so.
    void makeCurrent(EGLSurface surface = EGL_NO_SURFACE);
    /// Makes no context current on this thread.
    void endCurrent();
    bool isCurrent() const;

    /// Sets the swap interval of the current window surface (0: no vertical sync); false when refused.
    bool setSwapInterval(int interval);

    Platform getPlatform() const { return mPlatform; }
    EGLDisplay getEGLDisplay() const { return mDisplay; }
    EGLContext getEGLContext() const { return mContext; }
    /// The configuration window surfaces are made with; EGL_NO_CONFIG_KHR on the surfaceless platform.
    EGLConfig getEGLConfig() const { return mConfig; }
    EGLSurface getCurrentSurface() const { return mCurrentSurface; }

    /// The context's version as 10 × major + minor (45, or 43).
    int getGLVersion() const { return mGLVersion; }
    const String& getVendor() const { return mVendor; }
    const String& getRenderer() const { return mRenderer; }
    const String& getVersionString() const { return mVersionString; }
    /// The EGL version as 10 × major + minor.
    int getEGLVersion() const { return mEGLVersion; }
    bool isDebug() const { return mDebug; }

private:
    // Opens and initialises the display of `platform`; raises with the reason when that fails.
    static EGLDisplay openDisplay(Platform platform, void* nativeDisplay, int& eglVersion);
    void chooseConfig();
    void createContext();

    Platform mPlatform;
    EGLDisplay mDisplay;
    EGLConfig mConfig;
    EGLContext mContext;
    EGLSurface mCurrentSurface;
    int mEGLVersion;
    int mGLVersion;
    bool mDebug;
    String mVendor;
    String mRenderer;
    String mVersionString;
};

} // namespace Vesk

#endif

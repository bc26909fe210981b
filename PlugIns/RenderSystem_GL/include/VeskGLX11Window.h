#ifndef VESK_GLX11WINDOW_H
#define VESK_GLX11WINDOW_H

#include "VeskGLPrerequisites.h"

#ifdef VESK_GL_HAVE_X11

namespace Vesk {

/// A connection to the X server named by the environment (DISPLAY).
class GLX11Display {
public:
    /// Raises RenderingAPIException from "GLX11Display::GLX11Display" when no X server can be reached.
    GLX11Display();
    ~GLX11Display();

    GLX11Display(const GLX11Display&) = delete;
    GLX11Display& operator=(const GLX11Display&) = delete;

    /// Whether an X server can be reached (DISPLAY is set and the connection opens).
    static bool isAvailable();

    /// The Xlib `Display*`.
    void* getNativeDisplay() const { return mDisplay; }
    /// The number of X screens.
    unsigned getScreenCount() const;
    /// The size of the default screen in pixels.
    void getScreenSize(unsigned& width, unsigned& height) const;

private:
    void* mDisplay;
};

/// A top-level X window with an EGL window surface for `context` (which must live on `display`).
///
/// The render system draws a window's frame into a framebuffer object and copies it onto this surface when
/// the window is presented, so the surface needs no depth or stencil of its own.
class GLX11Window {
public:
    /// Raises RenderingAPIException from "GLX11Window::GLX11Window" when the window or its surface cannot be
    /// made.
    GLX11Window(GLX11Display& display, GLContext& context, const String& title, unsigned width, unsigned height,
        bool fullScreen, int left, int top);
    ~GLX11Window();

    GLX11Window(const GLX11Window&) = delete;
    GLX11Window& operator=(const GLX11Window&) = delete;

    EGLSurface getSurface() const { return mSurface; }
    unsigned long getNativeWindow() const { return mWindow; }

    /// Handles the events waiting for the window: size changes and the window manager's close request.
    void processEvents();
    bool isClosed() const { return mClosed; }
    /// The size of the window as the X server last reported it.
    unsigned getWidth() const { return mWidth; }
    unsigned getHeight() const { return mHeight; }
    int getLeft() const { return mLeft; }
    int getTop() const { return mTop; }

    void resize(unsigned width, unsigned height);
    void reposition(int left, int top);
    /// Asks the window manager for (or out of) full-screen state.
    void setFullScreen(bool fullScreen);
    void setVisible(bool visible);
    bool isVisible() const { return mVisible; }

    /// Presents the surface (the context must be current on it).
    void swap();

private:
    GLX11Display& mDisplay;
    GLContext& mContext;
    unsigned long mWindow;
    unsigned long mDeleteAtom;
    EGLSurface mSurface;
    unsigned mWidth;
    unsigned mHeight;
    int mLeft;
    int mTop;
    bool mClosed;
    bool mVisible;
};

} // namespace Vesk

#endif

#endif

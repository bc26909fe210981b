/*
 * Connects to an X server and opens a window there that EGL can draw to. The display object owns
 * the connection, and a window keeps references to it and to the GL context, so both must outlive
 * the window. Size, position and visibility are requests to the server: the methods record the
 * wanted values at once, and processEvents() later replaces them with what the server reports. It
 * must be called regularly, as it is also how a request to close the window is noticed.
 */
#include "VeskGLX11Window.h"

#include "VeskGLContext.h"

#include <VeskException.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace Vesk {

namespace {

Display* xDisplay(void* display)
{
    return static_cast<Display*>(display);
}

// The window manager's full-screen state, through the extended window manager hints.
void sendFullScreenState(Display* display, Window window, bool fullScreen)
{
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // In the window manager hints 1 adds a state and 0 removes it. The remaining fields stay zero
    // from the memset, so no second state is named.
    event.xclient.data.l[0] = fullScreen ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    // Sent to the root window with these masks so that the window manager receives it. Without a
    // window manager that knows the hint, nothing happens.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

// DISPLAY is checked first to give a clearer message; XOpenDisplay(nullptr) reads the same
// variable.
GLX11Display::GLX11Display() : mDisplay(nullptr)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        VESK_THROW(Exception::EXC_RENDERING_API, "No X display: DISPLAY is not set.", "GLX11Display::GLX11Display");
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay)
        VESK_THROW(Exception::EXC_RENDERING_API, String("Cannot open the X display ") + name + ".",
            "GLX11Display::GLX11Display");
}

// Windows must be destroyed before this, as they send their last requests over this connection.
GLX11Display::~GLX11Display()
{
    XCloseDisplay(xDisplay(mDisplay));
}

// Tries a connection and closes it again, reporting failure by its result instead of throwing.
bool GLX11Display::isAvailable()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

unsigned GLX11Display::getScreenCount() const
{
    return static_cast<unsigned>(ScreenCount(xDisplay(mDisplay)));
}

// Gives the size of the default X screen, which may span several monitors joined into one.
void GLX11Display::getScreenSize(unsigned& width, unsigned& height) const
{
    Display* display = xDisplay(mDisplay);
    width = static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display)));
    height = static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display)));
}

GLX11Window::GLX11Window(GLX11Display& display, GLContext& context, const String& title, unsigned width,
    unsigned height, bool fullScreen, int left, int top)
    : mDisplay(display), mContext(context), mWindow(0), mDeleteAtom(0), mSurface(EGL_NO_SURFACE), mWidth(width),
      mHeight(height), mLeft(left), mTop(top), mClosed(false), mVisible(true)
{
    Display* x = xDisplay(display.getNativeDisplay());
    // The window's visual must be the one of the EGL configuration the surface is made with.
    EGLint visualId = 0;
    eglGetConfigAttrib(context.getEGLDisplay(), context.getEGLConfig(), EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo templ;
    std::memset(&templ, 0, sizeof(templ));
    templ.visualid = static_cast<VisualID>(visualId);
    int count = 0;
    // Visual IDs are unique on a screen, so the first match is used. The array belongs to the
    // caller and is released by XFree once the window is made.
    XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &templ, &count);
    if (!visual)
        VESK_THROW(Exception::EXC_RENDERING_API, "The X server has no visual for the EGL configuration.",
            "GLX11Window::GLX11Window");

    const Window root = RootWindow(x, visual->screen);
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    // A window whose visual differs from its parent's needs a colormap made for that visual, or
    // the server refuses to create it.
    attributes.colormap = XCreateColormap(x, root, visual->visual, AllocNone);
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    attributes.background_pixel = 0;
    // Given explicitly because the default is to copy the parent's border, which fails if the
    // depths differ.
    attributes.border_pixel = 0;
    mWindow = XCreateWindow(x, root, left, top, width, height, 0, visual->depth, InputOutput, visual->visual,
        CWColormap | CWEventMask | CWBackPixel | CWBorderPixel, &attributes);
    XFree(visual);
    if (!mWindow)
        VESK_THROW(Exception::EXC_RENDERING_API, "Cannot create the X window.", "GLX11Window::GLX11Window");

    XStoreName(x, mWindow, title.c_str());
    // Asks the window manager to send a message when the user closes the window. Without this it
    // may simply cut the connection, ending the program.
    Atom deleteAtom = XInternAtom(x, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x, mWindow, &deleteAtom, 1);
    mDeleteAtom = deleteAtom;
    XMapWindow(x, mWindow);
    // Sent after mapping, because the message is meant for windows that the window manager already
    // handles.
    if (fullScreen)
        sendFullScreenState(x, mWindow, true);
    XFlush(x);

    Window nativeWindow = mWindow;
    // The platform call for X11 takes a pointer to the window's ID, not the ID itself.
    mSurface = eglCreatePlatformWindowSurface(context.getEGLDisplay(), context.getEGLConfig(), &nativeWindow, nullptr);
    // A constructor that throws gets no destructor call, so the window and colormap are freed
    // here. The EGL error is read before the clean-up.
    if (mSurface == EGL_NO_SURFACE) {
        const EGLint error = eglGetError();
        XDestroyWindow(x, mWindow);
        XFreeColormap(x, attributes.colormap);
        VESK_THROW(Exception::EXC_RENDERING_API,
            "Cannot create the EGL surface of the X window: " + GLError::eglErrorName(error) + ".",
            "GLX11Window::GLX11Window");
    }
}

GLX11Window::~GLX11Window()
{
    Display* x = xDisplay(mDisplay.getNativeDisplay());
    // A surface that is still current would not really be freed by eglDestroySurface, so it is
    // released from the context first.
    if (mContext.getCurrentSurface() == mSurface)
        mContext.makeCurrent(EGL_NO_SURFACE);
    eglDestroySurface(mContext.getEGLDisplay(), mSurface);
    XWindowAttributes attributes;
    // The colormap is not kept in a member, so it is read back while the window still exists.
    const bool known = XGetWindowAttributes(x, mWindow, &attributes) != 0;
    XDestroyWindow(x, mWindow);
    if (known)
        XFreeColormap(x, attributes.colormap);
    XFlush(x);
}

// Handles the waiting events without blocking, and takes only this window's events from the queue.
void GLX11Window::processEvents()
{
    Display* x = xDisplay(mDisplay.getNativeDisplay());
    XEvent event;
    // Two checks are needed: client messages have no event mask, so the first call cannot return
    // them. The loop ends when neither finds anything.
    while (XCheckWindowEvent(x, mWindow, StructureNotifyMask | ExposureMask, &event) ||
        XCheckTypedWindowEvent(x, mWindow, ClientMessage, &event)) {
        switch (event.type) {
        case ConfigureNotify:
            mWidth = static_cast<unsigned>(event.xconfigure.width);
            mHeight = static_cast<unsigned>(event.xconfigure.height);
            mLeft = event.xconfigure.x;
            mTop = event.xconfigure.y;
            break;
        case ClientMessage:
            // Only the flag is set. The window stays until its owner destroys it, and other client
            // messages are ignored.
            if (static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom)
                mClosed = true;
            break;
        case MapNotify:
            mVisible = true;
            break;
        case UnmapNotify:
            mVisible = false;
            break;
        case DestroyNotify:
            mClosed = true;
            break;
        // Expose events end here: they are taken from the queue but cause no redraw.
        default:
            break;
        }
    }
}

// The window manager may grant another size; the ConfigureNotify that follows then corrects the
// values set here.
void GLX11Window::resize(unsigned width, unsigned height)
{
    Display* x = xDisplay(mDisplay.getNativeDisplay());
    XResizeWindow(x, mWindow, width, height);
    XFlush(x);
    mWidth = width;
    mHeight = height;
}

void GLX11Window::reposition(int left, int top)
{
    Display* x = xDisplay(mDisplay.getNativeDisplay());
    XMoveWindow(x, mWindow, left, top);
    XFlush(x);
    mLeft = left;
    mTop = top;
}

// Only a request: the recorded size changes when the resulting ConfigureNotify is processed.
void GLX11Window::setFullScreen(bool fullScreen)
{
    Display* x = xDisplay(mDisplay.getNativeDisplay());
    sendFullScreenState(x, mWindow, fullScreen);
    XFlush(x);
}

void GLX11Window::setVisible(bool visible)
{
    Display* x = xDisplay(mDisplay.getNativeDisplay());
    if (visible)
        XMapWindow(x, mWindow);
    else
        XUnmapWindow(x, mWindow);
    XFlush(x);
    mVisible = visible;
}

// EGL requires the surface to be current on the calling thread; otherwise the swap fails and this
// throws.
void GLX11Window::swap()
{
    if (!eglSwapBuffers(mContext.getEGLDisplay(), mSurface))
        VESK_THROW(Exception::EXC_RENDERING_API,
            "Presenting the X window failed: " + GLError::eglErrorName(eglGetError()) + ".", "GLX11Window::swap");
}

} // namespace Vesk

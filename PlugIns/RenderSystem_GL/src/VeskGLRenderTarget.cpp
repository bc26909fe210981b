/*
 * Renders windows, render textures and multiple render targets through framebuffer objects, with
 * or without an X display. A window draws into its own offscreen framebuffer, and swapBuffers()
 * resolves that, blits it to the native surface if there is one, and then picks up size changes
 * for the next frame. A headless window follows the same path but ends with a flush. A multiple
 * render target starts without colour images and takes them from the render textures bound to it,
 * along with their size and sample count. Sizes are checked against the device limit before a
 * window's or render texture's framebuffer is made.
 */
#include "VeskGLRenderTarget.h"

#include "VeskGLContext.h"
#include "VeskGLConversions.h"
#include "VeskGLRenderSystem.h"
#include "VeskGLStateCache.h"
#include "VeskGLX11Window.h"

#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskStringConverter.h>
#include <VeskViewport.h>

namespace Vesk {

namespace {

// Returns a reference, so the fallback must outlive the use of the result. Callers that pass a
// temporary parse it within the same expression, before it is destroyed. A null list counts as an
// empty one.
const String& miscValue(const NameValuePairList* miscParams, const String& name, const String& fallback)
{
    if (miscParams) {
        auto it = miscParams->find(name);
        if (it != miscParams->end())
            return it->second;
    }
    return fallback;
}

// The fallback serves twice: as text when the name is missing, and as the parser's default when
// the given text cannot be read as a boolean. The two numeric helpers below work the same way.
bool miscBool(const NameValuePairList* miscParams, const String& name, bool fallback)
{
    return StringConverter::parseBool(miscValue(miscParams, name, fallback ? "true" : "false"), fallback);
}

unsigned int miscUnsigned(const NameValuePairList* miscParams, const String& name, unsigned int fallback)
{
    return StringConverter::parseUnsignedInt(
        miscValue(miscParams, name, StringConverter::toString(fallback)), fallback);
}

int miscInt(const NameValuePairList* miscParams, const String& name, int fallback)
{
    return StringConverter::parseInt(miscValue(miscParams, name, StringConverter::toString(fallback)), fallback);
}

void logTargetMessage(const String& message, LogMessageLevel level = MSG_NORMAL)
{
    if (LogManager* log = LogManager::getSingletonPtr())
        log->logMessage(message, level);
}

// Throws unless both sides lie between 1 and the device limit. With a limit of 16384, 16384 x
// 16384 passes while 16385 x 10 is refused. The query needs a current OpenGL context.
void checkTargetSize(uint32 width, uint32 height, const char* what, const char* source)
{
    if (width == 0 || height == 0)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            String(what) + " needs a width and a height of at least 1 pixel, not " + StringConverter::toString(width) +
                " x " + StringConverter::toString(height) + ".",
            source);
    // Starts at 0 so that a query that writes nothing skips the upper check instead of comparing
    // against garbage.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    if (limit > 0 && (width > uint32(limit) || height > uint32(limit)))
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            String(what) + " of " + StringConverter::toString(width) + " x " + StringConverter::toString(height) +
                " is larger than this device's largest surface (" + StringConverter::toString(limit) + " x " +
                StringConverter::toString(limit) + ").",
            source);
}

// Accepts the three named buffers and rejects other values, such as an integer cast to the enum.
// The choice does not alter what a window reads back, as it has one framebuffer for all of them.
void checkFrameBuffer(RenderTarget::FrameBuffer buffer, const char* source)
{
    if (buffer != RenderTarget::FB_FRONT && buffer != RenderTarget::FB_BACK && buffer != RenderTarget::FB_AUTO)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid buffer.", source);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Windows

GLRenderWindow::GLRenderWindow(GLRenderSystem& renderSystem)
    : GLTarget(renderSystem), mClosed(false), mHidden(false), mVSync(false), mVSyncInterval(1)
{
}

// Does nothing more than destroy(), which returns at once for a window that was never created.
GLRenderWindow::~GLRenderWindow()
{
    destroy();
}

void GLRenderWindow::create(
    const String& name, unsigned int width, unsigned int height, bool fullScreen, const NameValuePairList* miscParams)
{
    const char* const source = "GLRenderWindow::create";
    checkTargetSize(width, height, "A window", source);
    ConfigOptionMap& options = mRenderSystem.getOptionTable();
    // The render system's options are only defaults here: a "vsync" or "vsyncInterval" entry in
    // miscParams wins. With the option at "Yes" and "vsync" given as "false", the window starts
    // without vertical sync.
    const bool vsyncOption = options["VSync"].currentValue == "Yes";
    const unsigned int intervalOption = StringConverter::parseUnsignedInt(options["VSync Interval"].currentValue, 1);

    mName = name;
    mWidth = width;
    mHeight = height;
    mColourDepth = 32;
    mIsFullScreen = fullScreen;
    mLeft = miscInt(miscParams, "left", 0);
    mTop = miscInt(miscParams, "top", 0);
    mHidden = miscBool(miscParams, "hidden", false);
    mVSync = miscBool(miscParams, "vsync", vsyncOption);
    // An interval of 0 is raised to 1, because switching synchronisation off is the job of mVSync
    // alone.
    mVSyncInterval = std::max(1u, miscUnsigned(miscParams, "vsyncInterval", intervalOption));
    const uint32 samples = mRenderSystem._clampSamples(miscUnsigned(miscParams, "FSAA", 0), "window '" + name + "'");
    // This is only the request. A window that asks for a display can still end up headless, which
    // is logged as a warning and not treated as an error.
    bool headless = miscBool(miscParams, "headless", mRenderSystem.isHeadlessByDefault());

    if (!headless) {
#ifdef VESK_GL_HAVE_X11
        if (GLX11Display* display = mRenderSystem.getX11Display()) {
            mNative.reset(new GLX11Window(*display, *mRenderSystem.getGLContext(), miscValue(miscParams, "title", name),
                width, height, fullScreen, mLeft, mTop));
            if (mHidden)
                mNative->setVisible(false);
        }
        else {
            logTargetMessage(
                "GL: window '" + name + "' is headless: the render system has no X display open", MSG_WARNING);
        }
#else
        logTargetMessage(
            "GL: window '" + name + "' is headless: this OpenGL render system was built without X11", MSG_WARNING);
#endif
    }
    // Made for headless and X windows alike, so drawing and reading back do not depend on a
    // display.
    mFrameBuffer.reset(new GLFrameBuffer(mRenderSystem.getStateCache(), width, height, {GL_RGBA8}, samples, source));
    // Takes the count the framebuffer reports, which need not be the one requested in miscParams.
    mFSAA = mFrameBuffer->getSamples();
    mClosed = false;
    mActive = true;
    // Has to follow the creation of the native window, since the interval is set on its surface.
    applySwapInterval();
    // Replaces the request with the actual outcome, so that the log line below tells the truth
    // after a fallback.
    headless = isHeadless();
    logTargetMessage("GL: created window '" + name + "', " + StringConverter::toString(width) + " x " +
        StringConverter::toString(height) + (headless ? ", headless" : ", on the X display") +
        (mFSAA ? ", " + StringConverter::toString(mFSAA) + " samples" : String()));
}

// The framebuffer doubles as the mark of a created window: without one there is nothing to tear
// down.
void GLRenderWindow::destroy()
{
    if (!mFrameBuffer)
        return;
#ifdef VESK_GL_HAVE_X11
    mNative.reset();
#endif
    releaseFrameBuffer();
    mClosed = true;
    mActive = false;
}

bool GLRenderWindow::isHeadless() const
{
#ifdef VESK_GL_HAVE_X11
    return !mNative;
#else
    return true;
#endif
}

// Resizes the offscreen framebuffer only, leaving the native window alone, so it can serve both a
// requested resize and one reported by the X server. An unchanged size returns early and keeps the
// current contents and depth buffer.
void GLRenderWindow::resizeFrame(unsigned int width, unsigned int height)
{
    if (!mFrameBuffer || (width == mWidth && height == mHeight))
        return;
    // Comes before the members are updated: if it throws, mWidth and mHeight still hold the old
    // size. The depth buffer test and the viewports below need the new size in place, so they come
    // after.
    mFrameBuffer->resize(width, height);
    mWidth = width;
    mHeight = height;
    // A larger depth buffer is attached when the window is next drawn into.
    if (mDepthBuffer && !mDepthBuffer->isCompatible(this))
        detachDepthBuffer();
    for (auto& entry : mViewportList)
        entry.second->_updateDimensions();
}

// The size is checked first, so a refused one changes neither the native window nor the
// framebuffer.
void GLRenderWindow::resize(unsigned int width, unsigned int height)
{
    checkTargetSize(width, height, "A window", "GLRenderWindow::resize");
#ifdef VESK_GL_HAVE_X11
    if (mNative)
        mNative->resize(width, height);
#endif
    resizeFrame(width, height);
}

void GLRenderWindow::reposition(int left, int top)
{
    mLeft = left;
    mTop = top;
#ifdef VESK_GL_HAVE_X11
    if (mNative)
        mNative->reposition(left, top);
#endif
}

// Events are processed first so that the position and size read afterwards are current. A reported
// width or height of 0 is ignored and the frame keeps its last usable size. Headless windows have
// nothing to poll.
void GLRenderWindow::windowMovedOrResized()
{
#ifdef VESK_GL_HAVE_X11
    if (!mNative)
        return;
    mNative->processEvents();
    mLeft = mNative->getLeft();
    mTop = mNative->getTop();
    if (mNative->getWidth() && mNative->getHeight())
        resizeFrame(mNative->getWidth(), mNative->getHeight());
#endif
}

void GLRenderWindow::setFullscreen(bool fullScreen, unsigned int width, unsigned int height)
{
    mIsFullScreen = fullScreen;
#ifdef VESK_GL_HAVE_X11
    if (mNative)
        mNative->setFullScreen(fullScreen);
#endif
    resize(width, height);
}

// A window counts as closed either after destroy() or once its native window reports it, even
// though the framebuffer still exists in the second case.
bool GLRenderWindow::isClosed() const
{
#ifdef VESK_GL_HAVE_X11
    if (mNative && mNative->isClosed())
        return true;
#endif
    return mClosed;
}

// The native window's own answer takes precedence; mHidden decides only for headless windows.
bool GLRenderWindow::isVisible() const
{
#ifdef VESK_GL_HAVE_X11
    if (mNative)
        return mNative->isVisible();
#endif
    return !mHidden;
}

void GLRenderWindow::setVisible(bool visible)
{
    setHidden(!visible);
}

void GLRenderWindow::setHidden(bool hidden)
{
    mHidden = hidden;
#ifdef VESK_GL_HAVE_X11
    if (mNative)
        mNative->setVisible(!hidden);
#endif
}

// Leaves the stored interval untouched. With an interval of 2, switching off applies 0 and
// switching on again applies 2.
void GLRenderWindow::setVSyncEnabled(bool vsync)
{
    mVSync = vsync;
    applySwapInterval();
}

void GLRenderWindow::setVSyncInterval(unsigned int interval)
{
    mVSyncInterval = std::max(1u, interval);
    applySwapInterval();
}

// The swap interval belongs to the surface that is current, so this window's surface is made
// current first, and it stays so afterwards. A driver's refusal is only logged. Headless windows
// keep the settings without applying them.
void GLRenderWindow::applySwapInterval()
{
#ifdef VESK_GL_HAVE_X11
    if (!mNative)
        return;
    GLContext* context = mRenderSystem.getGLContext();
    context->makeCurrent(mNative->getSurface());
    if (!context->setSwapInterval(mVSync ? int(mVSyncInterval) : 0))
        logTargetMessage("GL: window '" + mName + "' cannot change its swap interval", MSG_WARNING);
#endif
}

void GLRenderWindow::swapBuffers()
{
    if (!mFrameBuffer)
        return;
#ifdef VESK_GL_HAVE_X11
    if (mNative) {
        GLStateCache& state = mRenderSystem.getStateCache();
        // The blit below reads from the framebuffer returned here, so the frame's samples must be
        // resolved before it.
        const GLuint frame = mFrameBuffer->resolve();
        // Framebuffer 0 in the blit means the default framebuffer of the current surface, so this
        // window's surface has to be current by then.
        mRenderSystem.getGLContext()->makeCurrent(mNative->getSurface());
        // The scissor test also clips blits, so a rectangle left over from drawing would cut off
        // part of the picture. Going through the state cache keeps its record in step with OpenGL,
        // and the earlier setting is restored afterwards.
        const bool scissor = state.isEnabled(GLStateCache::CAP_SCISSOR_TEST);
        state.setEnabled(GLStateCache::CAP_SCISSOR_TEST, false);
        const GLint w = GLint(mNative->getWidth()), h = GLint(mNative->getHeight());
        // Equal sizes are copied pixel for pixel. Otherwise, say with an 800 x 600 frame and a
        // 1000 x 750 window, the picture is stretched with linear filtering.
        const bool sameSize = w == GLint(mWidth) && h == GLint(mHeight);
        glBlitNamedFramebuffer(frame, 0, 0, 0, GLint(mWidth), GLint(mHeight), 0, 0, w, h, GL_COLOR_BUFFER_BIT,
            sameSize ? GL_NEAREST : GL_LINEAR);
        state.setEnabled(GLStateCache::CAP_SCISSOR_TEST, scissor);
        mNative->swap();
        // Size changes take effect for the next frame.
        windowMovedOrResized();
        return;
    }
#endif
    // Nothing to present: hand the frame's commands to the driver so that it is drawn meanwhile.
    glFlush();
}

// Reads the offscreen framebuffer and not the screen, so it also works for headless, hidden or
// covered windows.
void GLRenderWindow::copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer)
{
    const char* const source = "GLRenderWindow::copyContentsToMemory";
    checkFrameBuffer(buffer, source);
    if (!mFrameBuffer)
        VESK_THROW(Exception::EXC_INVALID_STATE, "The window '" + mName + "' was destroyed.", source);
    mFrameBuffer->readPixels(src, dst, source);
}

// The caller must pass a pointer to the exact type written for each name: GLuint, bool, EGLSurface
// or unsigned long. The framebuffer name is 0 when the window has none. The last two names are
// answered here only with a native window; otherwise they go to the base class.
void GLRenderWindow::getCustomAttribute(const String& name, void* pData)
{
    if (name == "GLFRAMEBUFFER") {
        *static_cast<GLuint*>(pData) = mFrameBuffer ? mFrameBuffer->getDrawFramebuffer() : 0;
        return;
    }
    if (name == "HEADLESS") {
        *static_cast<bool*>(pData) = isHeadless();
        return;
    }
#ifdef VESK_GL_HAVE_X11
    if (mNative && name == "EGLSURFACE") {
        *static_cast<EGLSurface*>(pData) = mNative->getSurface();
        return;
    }
    if (mNative && name == "WINDOW") {
        *static_cast<unsigned long*>(pData) = mNative->getNativeWindow();
        return;
    }
#endif
    RenderWindow::getCustomAttribute(name, pData);
}

// ---------------------------------------------------------------------------------------------------------
// Render textures

GLRenderTexture::GLRenderTexture(
    GLRenderSystem& renderSystem, const String& name, uint32 width, uint32 height, PixelFormat format, uint32 fsaa)
    : GLTarget(renderSystem, nullptr, 0), mFormat(format)
{
    // The constructor either ends with a framebuffer or throws, which is why the methods below use
    // mFrameBuffer without a null test.
    const char* const source = "GLRenderSystem::createRenderTexture";
    const GLenum glFormat = GLConvert::renderbufferFormat(format);
    if (glFormat == GL_NONE)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Pixel format " + PixelUtil::getFormatName(format) + " cannot be rendered into.", source);
    checkTargetSize(width, height, "A render texture", source);
    mName = name;
    mWidth = width;
    mHeight = height;
    mColourDepth = uint32(PixelUtil::getNumElemBits(format));
    const uint32 samples = mRenderSystem._clampSamples(fsaa, "render texture '" + name + "'");
    mFrameBuffer.reset(new GLFrameBuffer(mRenderSystem.getStateCache(), width, height, {glFormat}, samples, source));
    mFSAA = mFrameBuffer->getSamples();
}

GLRenderTexture::~GLRenderTexture() = default;

// Stricter than the window version: FB_BACK is refused here.
void GLRenderTexture::copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer)
{
    if (buffer != FB_AUTO && buffer != FB_FRONT)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid buffer.", "RenderTexture::copyContentsToMemory");
    mFrameBuffer->readPixels(src, dst, "GLRenderTexture::copyContentsToMemory");
}

void GLRenderTexture::getCustomAttribute(const String& name, void* pData)
{
    if (name == "GLFRAMEBUFFER") {
        *static_cast<GLuint*>(pData) = mFrameBuffer->getDrawFramebuffer();
        return;
    }
    RenderTexture::getCustomAttribute(name, pData);
}

// ---------------------------------------------------------------------------------------------------------
// Multiple render targets

GLMultiRenderTarget::GLMultiRenderTarget(GLRenderSystem& renderSystem, const String& name)
    : GLTarget(renderSystem, name)
{
    // Starts with no size and no colour formats; bindSurfaceImpl() supplies both the images and
    // the size.
    mFrameBuffer.reset(
        new GLFrameBuffer(mRenderSystem.getStateCache(), 0, 0, {}, 0, "GLRenderSystem::makeMultiRenderTarget"));
}

GLMultiRenderTarget::~GLMultiRenderTarget() = default;

// All checks run before the base class is called, so a refused surface leaves the existing
// bindings as they were. A null target fails the cast and is refused as well.
void GLMultiRenderTarget::bindSurface(size_t attachment, RenderTexture* target)
{
    const char* const source = "GLMultiRenderTarget::bindSurface";
    GLRenderTexture* texture = dynamic_cast<GLRenderTexture*>(target);
    if (!texture)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "The surfaces of a multiple render target must be OpenGL render textures.", source);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &limit);
    // Slots count from 0: with a limit of 8, the valid ones are 0 to 7.
    if (attachment >= size_t(limit))
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Attachment " + StringConverter::toString(attachment) + " is beyond the " +
                StringConverter::toString(limit) + " colour attachments this device offers.",
            source);
    // Comparing with one other bound surface is enough, because those already bound had to match
    // each other. The slot being replaced is skipped, so a lone 512 x 512 surface in slot 0 can
    // give way to a 1024 x 1024 one, while adding that one in slot 1 would be refused.
    for (size_t i = 0; i < mBoundSurfaces.size(); ++i) {
        RenderTexture* other = mBoundSurfaces[i];
        if (!other || i == attachment)
            continue;
        if (other->getWidth() != texture->getWidth() || other->getHeight() != texture->getHeight() ||
            other->getFSAA() != texture->getFSAA())
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
                "Render texture '" + texture->getName() + "' (" + StringConverter::toString(texture->getWidth()) +
                    " x " + StringConverter::toString(texture->getHeight()) + ", " +
                    StringConverter::toString(texture->getFSAA()) + " samples) does not match the surfaces bound to '" +
                    mName + "' (" + StringConverter::toString(other->getWidth()) + " x " +
                    StringConverter::toString(other->getHeight()) + ", " + StringConverter::toString(other->getFSAA()) +
                    " samples).",
                source);
        break;
    }
    MultiRenderTarget::bindSurface(attachment, target);
}

void GLMultiRenderTarget::bindSurfaceImpl(size_t attachment, RenderTexture* target)
{
    // The unchecked cast relies on bindSurface() having verified the type.
    GLRenderTexture* texture = static_cast<GLRenderTexture*>(target);
    mFrameBuffer->attachColour(attachment, texture->getFrameBuffer());
    mWidth = texture->getWidth();
    mHeight = texture->getHeight();
    mFSAA = texture->getFSAA();
    // Replacing the only surface can change the size or sample count, and the old depth buffer may
    // then no longer fit.
    if (mDepthBuffer && !mDepthBuffer->isCompatible(this))
        detachDepthBuffer();
}

void GLMultiRenderTarget::unbindSurfaceImpl(size_t attachment)
{
    if (attachment < mBoundSurfaces.size())
        mFrameBuffer->attachColour(attachment, nullptr);
    // Surfaces bound together share one size and sample count, so those values stay valid while at
    // least one is left.
    for (RenderTexture* surface : mBoundSurfaces) {
        if (surface)
            return;
    }
    // Nothing is bound: the target has no size until the next surface.
    mWidth = mHeight = 0;
    if (mDepthBuffer)
        detachDepthBuffer();
}

} // namespace Vesk

#ifndef VESK_GLRENDERTARGET_H
#define VESK_GLRENDERTARGET_H

#include "VeskGLPrerequisites.h"

#include "VeskGLFrameBuffer.h"

#include <VeskException.h>
#include <VeskRenderTexture.h>
#include <VeskRenderWindow.h>

#include <memory>
#include <utility>

namespace Vesk {

class GLRenderSystem;

/// What the GL targets share on top of the engine's target class `Base`: their framebuffer, which follows the
/// depth buffer attached (only GL depth buffers are taken).
template <class Base> class GLTarget : public Base, public GLFrameBufferTarget {
public:
    bool attachDepthBuffer(DepthBuffer* depthBuffer) override
    {
        GLDepthBuffer* glDepth = dynamic_cast<GLDepthBuffer*>(depthBuffer);
        if (!glDepth || !mFrameBuffer || !Base::attachDepthBuffer(depthBuffer))
            return false;
        mFrameBuffer->setDepthBuffer(glDepth);
        return true;
    }
    void detachDepthBuffer() override
    {
        Base::detachDepthBuffer();
        if (mFrameBuffer)
            mFrameBuffer->setDepthBuffer(nullptr);
    }
    void _detachDepthBuffer() override
    {
        Base::_detachDepthBuffer();
        if (mFrameBuffer)
            mFrameBuffer->setDepthBuffer(nullptr);
    }

    GLuint _getGLFramebuffer() override
    {
        if (!mFrameBuffer)
            VESK_THROW(Exception::EXC_INVALID_STATE, "The render target '" + this->mName + "' was destroyed.",
                "GLRenderSystem::_applyViewport");
        return mFrameBuffer->getDrawFramebuffer();
    }
    void _checkDrawable() override
    {
        _getGLFramebuffer();
        mFrameBuffer->checkComplete("GLRenderSystem::_applyViewport");
    }

    /// Null once the target is destroyed.
    GLFrameBuffer* getFrameBuffer() { return mFrameBuffer.get(); }

protected:
    template <typename... Args> explicit GLTarget(GLRenderSystem& renderSystem, Args&&... args)
        : Base(std::forward<Args>(args)...), mRenderSystem(renderSystem)
    {
    }
    ~GLTarget() override { releaseFrameBuffer(); }

    /// Lets go of the depth buffer and deletes the framebuffer.
    void releaseFrameBuffer()
    {
        if (this->mDepthBuffer)
            detachDepthBuffer();
        mFrameBuffer.reset();
    }

    GLRenderSystem& mRenderSystem;
    std::unique_ptr<GLFrameBuffer> mFrameBuffer;
};

/// A window of the OpenGL render system. Its frame is drawn into a framebuffer object of the size asked for,
/// with a depth-stencil surface from the render system's pools. A headless window stops there: the frame
/// is read back with copyContentsToMemory. A window on an X display copies the frame onto its surface when
/// its buffers are swapped.
///
/// Creation parameters (all optional): "headless" ("true" or "false"; the render system's "Window Mode"
/// decides otherwise), "FSAA" (samples), "vsync" ("true"/"false"), "vsyncInterval", "left", "top",
/// "hidden" ("true"/"false") and "title" (the window's caption; its name otherwise).
class GLRenderWindow : public GLTarget<RenderWindow> {
public:
    explicit GLRenderWindow(GLRenderSystem& renderSystem);
    ~GLRenderWindow() override;

    void create(const String& name, unsigned int width, unsigned int height, bool fullScreen,
        const NameValuePairList* miscParams) override;
    void destroy() override;
    /// Resizes the frame (and the window): the viewports follow, and a depth buffer that has become too
    /// small is let go (a larger one is attached when the window is next drawn into).
    void resize(unsigned int width, unsigned int height) override;
    void reposition(int left, int top) override;
    void windowMovedOrResized() override;
    void setFullscreen(bool fullScreen, unsigned int width, unsigned int height) override;
    bool isClosed() const override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    bool isHidden() const override { return mHidden; }
    void setHidden(bool hidden) override;
    void setVSyncEnabled(bool vsync) override;
    bool isVSyncEnabled() const override { return mVSync; }
    void setVSyncInterval(unsigned int interval) override;
    unsigned int getVSyncInterval() const override { return mVSyncInterval; }

    /// Headless: makes sure the frame's drawing is under way. On a display: presents the frame.
    void swapBuffers() override;
    /// Reads the frame (there is one image whatever `buffer` says), rows top-down.
    void copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer = FB_AUTO) override;
    bool needsTextureFlipping() const override { return false; }
    PixelFormat suggestPixelFormat() const override { return PF_A8B8G8R8; }
    /// "GLFRAMEBUFFER" (GLuint, the framebuffer drawn into), "HEADLESS" (bool), and on a display
    /// "EGLSURFACE" (EGLSurface) and "WINDOW" (unsigned long, the X window).
    void getCustomAttribute(const String& name, void* pData) override;

    bool isHeadless() const;

private:
    void resizeFrame(unsigned int width, unsigned int height);
    void applySwapInterval();

#ifdef VESK_GL_HAVE_X11
    std::unique_ptr<GLX11Window> mNative;
#endif
    bool mClosed;
    bool mHidden;
    bool mVSync;
    unsigned int mVSyncInterval;
};

/// A render texture of the OpenGL render system over a surface of its own (texture-backed pixel buffers
/// arrive with textures). Made with GLRenderSystem::createRenderTexture.
class GLRenderTexture : public GLTarget<RenderTexture> {
public:
    /// `format` must have a GL colour format (GLConvert::renderbufferFormat); `fsaa` samples, 0 for none.
    GLRenderTexture(
        GLRenderSystem& renderSystem, const String& name, uint32 width, uint32 height, PixelFormat format, uint32 fsaa);
    ~GLRenderTexture() override;

    /// `buffer` must be FB_AUTO or FB_FRONT; rows come out top-down.
    void copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer = FB_AUTO) override;
    PixelFormat suggestPixelFormat() const override { return mFormat; }
    /// GL's rows run bottom-up: sampled as a texture, the image is upside down.
    bool needsTextureFlipping() const override { return true; }
    /// "GLFRAMEBUFFER" (GLuint).
    void getCustomAttribute(const String& name, void* pData) override;

private:
    PixelFormat mFormat;
};

/// Several GL render textures of one size drawn at once, one per colour attachment.
class GLMultiRenderTarget : public GLTarget<MultiRenderTarget> {
public:
    GLMultiRenderTarget(GLRenderSystem& renderSystem, const String& name);
    ~GLMultiRenderTarget() override;

    /// The texture must be a GL render texture of the size (and sample count) of the surfaces bound already,
    /// and the attachment below the device's limit: InvalidParametersException from
    /// "GLMultiRenderTarget::bindSurface" otherwise, with nothing bound.
    void bindSurface(size_t attachment, RenderTexture* target) override;
    bool needsTextureFlipping() const override { return true; }

protected:
    void bindSurfaceImpl(size_t attachment, RenderTexture* target) override;
    void unbindSurfaceImpl(size_t attachment) override;
};

} // namespace Vesk

#endif

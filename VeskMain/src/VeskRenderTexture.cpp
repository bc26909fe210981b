#include "VeskRenderTexture.h"

#include "VeskException.h"

namespace Vesk {

// [later] Hardware pixel buffers join with the texture manager. Until then no pixel buffer can exist, so a
// render texture is made by a render system that keeps its own surface (mBuffer null) and sets the size
// itself. With pixel buffers, the marked steps read the buffer:
//  - construction: width, height and colour depth (the format's bits per pixel) of the buffer; a PF_DEPTH
//    buffer sets the depth buffer pool to 0;
//  - destruction: buffer->_clearSliceRTT(mZOffset), the slice this texture renders into;
//  - suggestPixelFormat: the buffer's format;
//  - copyContentsToMemory: buffer->blitToMemory(src, dst).

RenderTexture::RenderTexture(HardwarePixelBuffer* buffer, uint32 zoffset) : mBuffer(buffer), mZOffset(zoffset)
{
    mPriority = RENDER_TEXTURE_PRIORITY;
    // Render textures are updated by whoever renders into them (a compositor, a shadow pass), not every
    // frame by the render system.
    mAutoUpdate = false;
}

RenderTexture::~RenderTexture()
{
    // [later] mBuffer->_clearSliceRTT(mZOffset) when there is a buffer.
}

void RenderTexture::copyContentsToMemory(const Box&, const PixelBox&, FrameBuffer buffer)
{
    if (buffer != FB_AUTO && buffer != FB_FRONT)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid buffer.", "RenderTexture::copyContentsToMemory");
    // [later] mBuffer->blitToMemory(src, dst).
    VESK_THROW(Exception::EXC_INVALID_STATE, "Render texture " + mName + " has no pixel buffer to read from.",
        "RenderTexture::copyContentsToMemory");
}

PixelFormat RenderTexture::suggestPixelFormat() const
{
    // [later] mBuffer->getFormat().
    return RenderTarget::suggestPixelFormat();
}

MultiRenderTarget::MultiRenderTarget(const String& name)
{
    mPriority = RENDER_TEXTURE_PRIORITY;
    mName = name;
    // The size is that of the surfaces, unknown until one is bound.
    mWidth = mHeight = 0;
}

void MultiRenderTarget::bindSurface(size_t attachment, RenderTexture* target)
{
    if (mBoundSurfaces.size() <= attachment)
        mBoundSurfaces.resize(attachment + 1, nullptr);
    mBoundSurfaces[attachment] = target;
    bindSurfaceImpl(attachment, target);
}

void MultiRenderTarget::unbindSurface(size_t attachment)
{
    if (attachment < mBoundSurfaces.size())
        mBoundSurfaces[attachment] = nullptr;
    unbindSurfaceImpl(attachment);
}

void MultiRenderTarget::copyContentsToMemory(const Box&, const PixelBox&, FrameBuffer)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot get MultiRenderTargets pixels",
        "MultiRenderTarget::copyContentsToMemory");
}

RenderTexture* MultiRenderTarget::getBoundSurface(size_t index) const
{
    return index < mBoundSurfaces.size() ? mBoundSurfaces[index] : nullptr;
}

} // namespace Vesk

#ifndef VESK_GLFRAMEBUFFER_H
#define VESK_GLFRAMEBUFFER_H

#include "VeskGLPrerequisites.h"

#include <VeskDepthBuffer.h>
#include <VeskPixelFormat.h>

#include <vector>

namespace Vesk {

/// A depth-stencil surface (24-bit depth, 8-bit stencil) that render targets of the same sample count share
/// through the render system's pools.
class GLDepthBuffer : public DepthBuffer {
public:
    /// The pool is the render system's to set; `samples` 0 means single-sampled.
    GLDepthBuffer(uint16 poolId, uint32 width, uint32 height, uint32 samples, bool manual);
    /// Detaches the targets using it (base class), then deletes the surface.
    ~GLDepthBuffer() override;

    GLuint getRenderbuffer() const { return mRenderbuffer; }

private:
    GLuint mRenderbuffer;
};

/// The framebuffer object behind a window or a render texture: its colour surfaces, the depth-stencil surface
/// of its depth buffer, and for multisampled targets the single-sampled copy reads are made from.
class GLFrameBuffer {
public:
    /// `colourFormats`: one GL storage format per colour surface the framebuffer owns (may be empty when
    /// the surfaces come from elsewhere, see attachColour). `samples` 0 means single-sampled; the driver may
    /// give more samples than asked, and raises RenderingAPIException from `source` when it gives fewer.
    GLFrameBuffer(GLStateCache& state, uint32 width, uint32 height, const std::vector<GLenum>& colourFormats,
        uint32 samples, const char* source);
    ~GLFrameBuffer();

    GLFrameBuffer(const GLFrameBuffer&) = delete;
    GLFrameBuffer& operator=(const GLFrameBuffer&) = delete;

    /// New sizes for the surfaces the framebuffer owns (contents undefined).
    void resize(uint32 width, uint32 height);
    /// Uses another framebuffer's colour surface `surface` as colour attachment `attachment` (null: none).
    void attachColour(size_t attachment, GLFrameBuffer* other, size_t surface = 0);
    /// Attaches the depth buffer's surface (null: none).
    void setDepthBuffer(GLDepthBuffer* depthBuffer);

    /// What draws go to.
    GLuint getDrawFramebuffer() const { return mFramebuffer; }
    /// Raises RenderingAPIException from `source` naming the problem when the framebuffer cannot be drawn to.
    void checkComplete(const char* source) const;
    /// The framebuffer with the finished single-sampled image of colour surface `surface` (a multisampled
    /// framebuffer is resolved into its copy first).
    GLuint resolve(size_t surface = 0);

    /// Copies `src` (rows counted from the top) of colour surface `surface` into `dst`, rows top-down,
    /// converting to its format. The boxes must be the same size and `src` must lie in the surface:
    /// InvalidParametersException from `source` otherwise.
    void readPixels(const Box& src, const PixelBox& dst, const char* source, size_t surface = 0);

    uint32 getWidth() const { return mWidth; }
    uint32 getHeight() const { return mHeight; }
    /// The samples the driver gave (0: single-sampled).
    uint32 getSamples() const { return mSamples; }
    size_t getColourCount() const { return mColourFormats.size(); }
    GLenum getColourFormat(size_t surface = 0) const { return mColourFormats[surface]; }
    /// The colour surface drawn into (multisampled for multisampled framebuffers).
    GLuint getColourRenderbuffer(size_t surface = 0) const { return mColour[surface]; }

private:
    void allocate();
    void release();
    void updateDrawBuffers();

    GLStateCache& mState;
    uint32 mWidth;
    uint32 mHeight;
    uint32 mSamples;
    std::vector<GLenum> mColourFormats;
    GLuint mFramebuffer;
    std::vector<GLuint> mColour;
    // Attachments beyond the owned surfaces: renderbuffers of other framebuffers.
    std::vector<GLuint> mAttached;
    // The single-sampled copy of a multisampled framebuffer.
    GLuint mResolveFramebuffer;
    std::vector<GLuint> mResolveColour;
    GLuint mDepthStencil;
};

/// What every GL render target gives the render system: the framebuffer to draw into.
class GLFrameBufferTarget {
public:
    virtual ~GLFrameBufferTarget() = default;
    /// The framebuffer draws go to.
    virtual GLuint _getGLFramebuffer() = 0;
    /// Raises RenderingAPIException when the target cannot be drawn to now.
    virtual void _checkDrawable() = 0;
};

} // namespace Vesk

#endif

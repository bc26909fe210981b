/*
 * Manages the framebuffer objects that render targets draw into, together with their colour
 * renderbuffers and the shared depth-stencil surface. A GLFrameBuffer may own colour surfaces,
 * borrow those of others through attachColour, or both, and updateDrawBuffers keeps the list of
 * draw buffers in line with them. If its own surfaces are multisampled, a second single-sampled
 * framebuffer is kept, and resolve copies into it before readPixels fetches anything. Storage is
 * set up through calls that name the object directly, so bindings are left alone; the scissor
 * switch and the read binding go through the shared GLStateCache.
 */
#include "VeskGLFrameBuffer.h"

#include "VeskGLConversions.h"
#include "VeskGLStateCache.h"

#include <VeskException.h>
#include <VeskStringConverter.h>

namespace Vesk {

namespace {

// Also serves to give an existing renderbuffer new storage. Its name stays the same, so
// framebuffers it is attached to need no new attachment.
void allocateRenderbuffer(GLuint renderbuffer, uint32 samples, GLenum format, uint32 width, uint32 height)
{
    // Zero-sized surfaces are not allowed: a target that is 0 wide keeps a 1-pixel surface.
    const GLsizei w = GLsizei(width ? width : 1);
    const GLsizei h = GLsizei(height ? height : 1);
    if (samples)
        glNamedRenderbufferStorageMultisample(renderbuffer, GLsizei(samples), format, w, h);
    else
        glNamedRenderbufferStorage(renderbuffer, format, w, h);
}

String framebufferStatusName(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE:
        return "complete";
    case GL_FRAMEBUFFER_UNDEFINED:
        return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default:
        return GLError::glErrorName(status);
    }
}

} // namespace

// The 24 passed to the base class is the depth size of GL_DEPTH24_STENCIL8, so the two must change
// together.
GLDepthBuffer::GLDepthBuffer(uint16 poolId, uint32 width, uint32 height, uint32 samples, bool manual)
    : DepthBuffer(poolId, 24, width, height, samples, "", manual), mRenderbuffer(0)
{
    glCreateRenderbuffers(1, &mRenderbuffer);
    allocateRenderbuffer(mRenderbuffer, samples, GL_DEPTH24_STENCIL8, width, height);
}

GLDepthBuffer::~GLDepthBuffer()
{
    // The targets must let go of the surface first (they detach it from their framebuffers).
    detachFromAllRenderTargets();
    // GL detaches a deleted renderbuffer only from the framebuffers bound at that moment; others
    // would keep their attachment to it.
    glDeleteRenderbuffers(1, &mRenderbuffer);
}

GLFrameBuffer::GLFrameBuffer(GLStateCache& state, uint32 width, uint32 height, const std::vector<GLenum>& colourFormats,
    uint32 samples, const char* source)
    : mState(state), mWidth(width), mHeight(height), mSamples(samples), mColourFormats(colourFormats), mFramebuffer(0),
      mResolveFramebuffer(0), mDepthStencil(0)
{
    glCreateFramebuffers(1, &mFramebuffer);
    allocate();
    // GL may give more samples than requested, but must not give fewer. With 3 asked for and 4
    // given, mSamples becomes 4 and later resizes use it; with 16 asked for and 8 given, the
    // constructor throws.
    if (samples && !mColour.empty()) {
        GLint given = 0;
        glGetNamedRenderbufferParameteriv(mColour[0], GL_RENDERBUFFER_SAMPLES, &given);
        if (GLuint(given) < samples) {
            // The destructor does not run for an object whose constructor throws, so its GL
            // objects are deleted here.
            release();
            VESK_THROW(Exception::EXC_RENDERING_API,
                "The device gives " + StringConverter::toString(given) + " samples where " +
                    StringConverter::toString(samples) + " were asked for.",
                source);
        }
        mSamples = uint32(given);
    }
    GLError::throwOnGLError("Creating the framebuffer", source);
}

GLFrameBuffer::~GLFrameBuffer()
{
    release();
}

// Creates one renderbuffer for each colour format; with an empty list the framebuffer starts
// without colour of its own.
void GLFrameBuffer::allocate()
{
    const size_t count = mColourFormats.size();
    mColour.resize(count, 0);
    if (count)
        glCreateRenderbuffers(GLsizei(count), mColour.data());
    for (size_t i = 0; i < count; ++i) {
        allocateRenderbuffer(mColour[i], mSamples, mColourFormats[i], mWidth, mHeight);
        glNamedFramebufferRenderbuffer(mFramebuffer, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER, mColour[i]);
    }
    // The resolve surfaces repeat the formats and size of the multisampled ones, because GL
    // refuses a multisample blit between differing formats or sizes.
    if (mSamples && count) {
        glCreateFramebuffers(1, &mResolveFramebuffer);
        mResolveColour.resize(count, 0);
        glCreateRenderbuffers(GLsizei(count), mResolveColour.data());
        for (size_t i = 0; i < count; ++i) {
            allocateRenderbuffer(mResolveColour[i], 0, mColourFormats[i], mWidth, mHeight);
            glNamedFramebufferRenderbuffer(
                mResolveFramebuffer, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER, mResolveColour[i]);
        }
    }
    updateDrawBuffers();
}

// Deletes only what allocate and the constructor created; borrowed colour surfaces and the depth
// buffer belong to others. Names are zeroed and lists emptied, so a second call deletes nothing.
void GLFrameBuffer::release()
{
    // GL may hand out a deleted name again, so the state cache is told about it before it goes.
    mState._notifyFramebufferDeleted(mFramebuffer);
    glDeleteFramebuffers(1, &mFramebuffer);
    mFramebuffer = 0;
    if (!mColour.empty())
        glDeleteRenderbuffers(GLsizei(mColour.size()), mColour.data());
    mColour.clear();
    if (mResolveFramebuffer) {
        mState._notifyFramebufferDeleted(mResolveFramebuffer);
        glDeleteFramebuffers(1, &mResolveFramebuffer);
        mResolveFramebuffer = 0;
    }
    if (!mResolveColour.empty())
        glDeleteRenderbuffers(GLsizei(mResolveColour.size()), mResolveColour.data());
    mResolveColour.clear();
}

// Draw buffer i is either attachment i or GL_NONE, so a shader output keeps its number even across
// gaps. With no surfaces of its own and mAttached holding {7, 0, 9}, the list becomes attachment
// 0, GL_NONE, attachment 2. It has to run after each change of attachments, since a new
// framebuffer object draws to attachment 0 only.
void GLFrameBuffer::updateDrawBuffers()
{
    const size_t count = std::max(mColour.size(), mAttached.size());
    std::vector<GLenum> buffers(count, GL_NONE);
    for (size_t i = 0; i < count; ++i) {
        const bool owned = i < mColour.size() && mColour[i];
        const bool attached = i < mAttached.size() && mAttached[i];
        if (owned || attached)
            buffers[i] = GLenum(GL_COLOR_ATTACHMENT0 + i);
    }
    if (buffers.empty())
        glNamedFramebufferDrawBuffer(mFramebuffer, GL_NONE);
    else
        glNamedFramebufferDrawBuffers(mFramebuffer, GLsizei(buffers.size()), buffers.data());
}

// Replaces the storage of the owned surfaces, whose previous contents are lost. Framebuffers that
// borrowed them through attachColour see the new size as well. Borrowed surfaces and the depth
// buffer are not resized here, so their owners have to do it.
void GLFrameBuffer::resize(uint32 width, uint32 height)
{
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    for (size_t i = 0; i < mColour.size(); ++i)
        allocateRenderbuffer(mColour[i], mSamples, mColourFormats[i], mWidth, mHeight);
    for (size_t i = 0; i < mResolveColour.size(); ++i)
        allocateRenderbuffer(mResolveColour[i], 0, mColourFormats[i], mWidth, mHeight);
}

// Borrows a colour surface of `other`, or clears the slot when `other` is null, as renderbuffer 0
// detaches. The list grows as needed and does not shrink: using attachment 2 first gives {0, 0,
// name}.
void GLFrameBuffer::attachColour(size_t attachment, GLFrameBuffer* other, size_t surface)
{
    if (mAttached.size() <= attachment)
        mAttached.resize(attachment + 1, 0);
    mAttached[attachment] = other ? other->getColourRenderbuffer(surface) : 0;
    glNamedFramebufferRenderbuffer(
        mFramebuffer, GLenum(GL_COLOR_ATTACHMENT0 + attachment), GL_RENDERBUFFER, mAttached[attachment]);
    updateDrawBuffers();
}

void GLFrameBuffer::setDepthBuffer(GLDepthBuffer* depthBuffer)
{
    const GLuint renderbuffer = depthBuffer ? depthBuffer->getRenderbuffer() : 0;
    // The name is remembered so that setting the same depth buffer again costs no GL call.
    if (renderbuffer == mDepthStencil)
        return;
    mDepthStencil = renderbuffer;
    // The surface holds both depth and stencil, so a single attachment point covers the two.
    glNamedFramebufferRenderbuffer(mFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
}

// Completeness depends on all attachments together, for instance on equal sample counts, so this
// belongs after the last attachment change.
void GLFrameBuffer::checkComplete(const char* source) const
{
    const GLenum status = glCheckNamedFramebufferStatus(mFramebuffer, GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        VESK_THROW(Exception::EXC_RENDERING_API,
            "The render target's framebuffer cannot be drawn to: " + framebufferStatusName(status) + ".", source);
}

// Returns the framebuffer to read `surface` from, with its read buffer already selected. Without a
// resolve framebuffer that is the framebuffer itself and nothing is copied.
GLuint GLFrameBuffer::resolve(size_t surface)
{
    const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + surface);
    if (!mResolveFramebuffer) {
        glNamedFramebufferReadBuffer(mFramebuffer, attachment);
        return mFramebuffer;
    }
    // Blits are clipped by the scissor test.
    const bool scissor = mState.isEnabled(GLStateCache::CAP_SCISSOR_TEST);
    mState.setEnabled(GLStateCache::CAP_SCISSOR_TEST, false);
    glNamedFramebufferReadBuffer(mFramebuffer, attachment);
    // Limits the blit to the one surface asked for; otherwise it would write to each enabled draw
    // buffer.
    glNamedFramebufferDrawBuffer(mResolveFramebuffer, attachment);
    glBlitNamedFramebuffer(mFramebuffer, mResolveFramebuffer, 0, 0, GLint(mWidth), GLint(mHeight), 0, 0, GLint(mWidth),
        GLint(mHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Puts back the caller's scissor setting, which the state cache reported before the copy.
    mState.setEnabled(GLStateCache::CAP_SCISSOR_TEST, scissor);
    glNamedFramebufferReadBuffer(mResolveFramebuffer, attachment);
    return mResolveFramebuffer;
}

// Copies a box given with rows counted from the top, while GL counts from the bottom. With mHeight
// 100 and a box from top 10 to bottom 30, y is 70 and GL delivers rows 70 to 89 upwards; the flip
// then puts row 89, the box's top row, first.
void GLFrameBuffer::readPixels(const Box& src, const PixelBox& dst, const char* source, size_t surface)
{
    // Empty boxes are refused as well, and the depth range has to be exactly 0 to 1.
    if (src.left >= src.right || src.top >= src.bottom || src.right > mWidth || src.bottom > mHeight ||
        src.front != 0 || src.back != 1)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "The box to copy lies outside the render target.", source);
    if (dst.getWidth() != src.getWidth() || dst.getHeight() != src.getHeight() || dst.getDepth() != 1)
        VESK_THROW(
            Exception::EXC_INVALID_PARAMETERS, "The destination box is not the size of the box to copy.", source);
    if (!dst.data)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "The destination box has no memory.", source);
    if (surface >= mColourFormats.size())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "The render target has no such colour surface.", source);

    // Has to come before the read binding, since it decides which of the two framebuffers holds
    // the finished pixels.
    const GLuint framebuffer = resolve(surface);
    const PixelFormat readFormat = GLConvert::readBackFormat(mColourFormats[surface]);
    const GLenum type = readFormat == PF_FLOAT32_RGBA ? GL_FLOAT : GL_UNSIGNED_BYTE;
    const uint32 width = src.getWidth();
    const uint32 height = src.getHeight();
    // GL counts rows from the bottom.
    const GLint y = GLint(mHeight - src.bottom);

    mState.bindReadFramebuffer(framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (dst.format == readFormat) {
        // Straight into the destination, then its rows turned over.
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(dst.rowPitch));
        glReadPixels(GLint(src.left), y, GLsizei(width), GLsizei(height), GL_RGBA, type, dst.getTopLeftFrontPixelPtr());
        // Pixel-store settings outlive the call; a leftover row length would make a later read
        // into a tightly packed buffer stride past its end.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        PixelUtil::bulkPixelVerticalFlip(dst);
    }
    else {
        // A tightly packed buffer takes the pixels in the format GL delivers: 4 by 2 pixels of
        // PF_FLOAT32_RGBA need 4 * 2 * 16 = 128 bytes. They are turned over there and then
        // converted into the destination's own format and pitch.
        std::vector<uchar> pixels(PixelUtil::getMemorySize(width, height, 1, readFormat));
        glReadPixels(GLint(src.left), y, GLsizei(width), GLsizei(height), GL_RGBA, type, pixels.data());
        PixelBox read(width, height, 1, readFormat, pixels.data());
        PixelUtil::bulkPixelVerticalFlip(read);
        PixelUtil::bulkPixelConversion(read, dst);
    }
    GLError::throwOnGLError("Reading the render target's pixels", source);
}

} // namespace Vesk

#ifndef VESK_GLSTATECACHE_H
#define VESK_GLSTATECACHE_H

#include "VeskGLPrerequisites.h"

#include <array>

namespace Vesk {

/// The GL state the render system sets, remembered so that a setting equal to the current one costs no GL
/// call. Passes of one material set the same blend, depth and stencil state draw after draw; this keeps them
/// off the driver.
///
/// Every value starts unknown (the first setting of each is always sent) and `reset` forgets them all again,
/// for code that changed GL state behind the cache's back.
class GLStateCache {
public:
    /// The switches the render system turns on and off.
    enum Capability {
        CAP_BLEND,
        CAP_DEPTH_TEST,
        CAP_CULL_FACE,
        CAP_SCISSOR_TEST,
        CAP_STENCIL_TEST,
        CAP_POLYGON_OFFSET_FILL,
        CAP_POLYGON_OFFSET_LINE,
        CAP_POLYGON_OFFSET_POINT,
        CAP_SAMPLE_ALPHA_TO_COVERAGE,
        CAP_MULTISAMPLE,
        CAP_PROGRAM_POINT_SIZE,
        CAP_DEPTH_CLAMP,
        CAP_CLIP_DISTANCE0,
        CAP_CLIP_DISTANCE7 = CAP_CLIP_DISTANCE0 + 7,
        CAP_COUNT
    };

    GLStateCache();

    /// Forgets every value.
    void reset();

    /// The GL enum of a capability.
    static GLenum glCapability(Capability cap);

    void setEnabled(Capability cap, bool enabled);
    /// The last setting (false when unknown).
    bool isEnabled(Capability cap) const { return mCapabilities[cap].value; }

    void bindDrawFramebuffer(GLuint framebuffer);
    void bindReadFramebuffer(GLuint framebuffer);
    GLuint getDrawFramebuffer() const { return mDrawFramebuffer.value; }
    GLuint getReadFramebuffer() const { return mReadFramebuffer.value; }
    void bindVertexArray(GLuint array);
    GLuint getVertexArray() const { return mVertexArray.value; }
    void useProgram(GLuint program);
    GLuint getProgram() const { return mProgram.value; }

    void setViewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void setScissor(GLint x, GLint y, GLsizei width, GLsizei height);

    void setBlendFunc(GLenum sourceRGB, GLenum destRGB, GLenum sourceAlpha, GLenum destAlpha);
    void setBlendEquation(GLenum modeRGB, GLenum modeAlpha);

    void setDepthFunc(GLenum func);
    void setDepthMask(bool write);
    bool getDepthMask() const { return mDepthMask.value; }
    void setColourMask(bool red, bool green, bool blue, bool alpha);
    /// The last colour mask as bits 1 red, 2 green, 4 blue, 8 alpha.
    unsigned getColourMask() const { return mColourMask.value; }

    /// `face` is GL_FRONT, GL_BACK or GL_FRONT_AND_BACK.
    void setStencilFunc(GLenum face, GLenum func, GLint reference, GLuint mask);
    void setStencilOp(GLenum face, GLenum stencilFail, GLenum depthFail, GLenum pass);
    void setStencilMask(GLenum face, GLuint mask);
    GLuint getStencilMask(GLenum face) const { return mStencilWriteMask[face == GL_BACK ? 1 : 0].value; }

    void setCullFace(GLenum face);
    void setFrontFace(GLenum winding);
    void setPolygonMode(GLenum mode);
    void setPolygonOffset(GLfloat factor, GLfloat units);

    void setClearColour(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    void setClearDepth(GLdouble depth);
    void setClearStencil(GLint stencil);

    /// GL calls the cache has sent (and so not skipped) since construction.
    uint64 getCallCount() const { return mCalls; }

    /// A deleted object's name may be handed out again: a binding of it must not be taken as current.
    void _notifyVertexArrayDeleted(GLuint array);
    void _notifyFramebufferDeleted(GLuint framebuffer);
    void _notifyProgramDeleted(GLuint program);

private:
    template <typename T> struct Cached {
        T value{};
        bool known = false;
        /// True when `v` differs from the known value (and so must be sent); remembers it.
        bool update(const T& v)
        {
            if (known && value == v)
                return false;
            value = v;
            known = true;
            return true;
        }
    };
    typedef std::array<GLint, 4> Rect;
    typedef std::array<GLenum, 4> Enums4;
    typedef std::array<GLenum, 2> Enums2;
    struct StencilFunc {
        GLenum func;
        GLint reference;
        GLuint mask;
        bool operator==(const StencilFunc& rhs) const
        {
            return func == rhs.func && reference == rhs.reference && mask == rhs.mask;
        }
    };
    typedef std::array<GLenum, 3> StencilOp;
    typedef std::array<GLfloat, 2> Offset;
    typedef std::array<GLfloat, 4> Colour;

    // Sends each face whose setting changed; both faces changing the same way is one call.
    template <typename T, typename Send> void updateFaces(Cached<T> (&cached)[2], GLenum face, const T& v, Send send);

    std::array<Cached<bool>, CAP_COUNT> mCapabilities;
    Cached<GLuint> mDrawFramebuffer;
    Cached<GLuint> mReadFramebuffer;
    Cached<GLuint> mVertexArray;
    Cached<GLuint> mProgram;
    Cached<Rect> mViewport;
    Cached<Rect> mScissor;
    Cached<Enums4> mBlendFunc;
    Cached<Enums2> mBlendEquation;
    Cached<GLenum> mDepthFunc;
    Cached<bool> mDepthMask;
    Cached<unsigned> mColourMask;
    Cached<StencilFunc> mStencilFunc[2];
    Cached<StencilOp> mStencilOp[2];
    Cached<GLuint> mStencilWriteMask[2];
    Cached<GLenum> mCullFace;
    Cached<GLenum> mFrontFace;
    Cached<GLenum> mPolygonMode;
    Cached<Offset> mPolygonOffset;
    Cached<Colour> mClearColour;
    Cached<GLdouble> mClearDepth;
    Cached<GLint> mClearStencil;
    uint64 mCalls;
};

} // namespace Vesk

#endif

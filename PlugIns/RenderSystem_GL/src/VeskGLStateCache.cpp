/*
 * Passes OpenGL state changes on to the driver only when they would alter something. Each setter
 * hands the wanted value to a cached copy, whose update() tells whether it has to be sent; if so
 * the setter makes the GL call and adds one to mCalls. The copies are right only while state is
 * changed through this object: after GL calls made elsewhere, reset() has to put them back to
 * their initial state. Deleting an object can change a binding inside GL without a setter, so the
 * _notify methods must be told of deletions.
 */
#include "VeskGLStateCache.h"

namespace Vesk {

GLStateCache::GLStateCache() : mCalls(0)
{
}

// Assigns a newly constructed cache over this one, so a member added later is reset too without
// being listed here. The call counter is carried across as a running total.
void GLStateCache::reset()
{
    const uint64 calls = mCalls;
    *this = GLStateCache();
    mCalls = calls;
}

GLenum GLStateCache::glCapability(Capability cap)
{
    switch (cap) {
    case CAP_BLEND:
        return GL_BLEND;
    case CAP_DEPTH_TEST:
        return GL_DEPTH_TEST;
    case CAP_CULL_FACE:
        return GL_CULL_FACE;
    case CAP_SCISSOR_TEST:
        return GL_SCISSOR_TEST;
    case CAP_STENCIL_TEST:
        return GL_STENCIL_TEST;
    case CAP_POLYGON_OFFSET_FILL:
        return GL_POLYGON_OFFSET_FILL;
    case CAP_POLYGON_OFFSET_LINE:
        return GL_POLYGON_OFFSET_LINE;
    case CAP_POLYGON_OFFSET_POINT:
        return GL_POLYGON_OFFSET_POINT;
    case CAP_SAMPLE_ALPHA_TO_COVERAGE:
        return GL_SAMPLE_ALPHA_TO_COVERAGE;
    case CAP_MULTISAMPLE:
        return GL_MULTISAMPLE;
    case CAP_PROGRAM_POINT_SIZE:
        return GL_PROGRAM_POINT_SIZE;
    case CAP_DEPTH_CLAMP:
        return GL_DEPTH_CLAMP;
    case CAP_COUNT:
        break;
    default:
        // Clip distances are mapped by their distance from the first: CAP_CLIP_DISTANCE0 + 3 gives
        // GL_CLIP_DISTANCE0 + 3. The eight enumerators must therefore stay consecutive and in GL's
        // order.
        if (cap >= CAP_CLIP_DISTANCE0 && cap <= CAP_CLIP_DISTANCE7)
            return GLenum(GL_CLIP_DISTANCE0 + (cap - CAP_CLIP_DISTANCE0));
        break;
    }
    return GL_NONE;
}

// The capability indexes mCapabilities directly, so it must be a real one, not CAP_COUNT.
void GLStateCache::setEnabled(Capability cap, bool enabled)
{
    if (!mCapabilities[cap].update(enabled))
        return;
    if (enabled)
        glEnable(glCapability(cap));
    else
        glDisable(glCapability(cap));
    ++mCalls;
}

// Draw and read bindings are cached apart. Binding to GL_FRAMEBUFFER directly would change both in
// GL and leave both copies here out of date.
void GLStateCache::bindDrawFramebuffer(GLuint framebuffer)
{
    if (mDrawFramebuffer.update(framebuffer)) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        ++mCalls;
    }
}

void GLStateCache::bindReadFramebuffer(GLuint framebuffer)
{
    if (mReadFramebuffer.update(framebuffer)) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        ++mCalls;
    }
}

void GLStateCache::bindVertexArray(GLuint array)
{
    if (mVertexArray.update(array)) {
        glBindVertexArray(array);
        ++mCalls;
    }
}

void GLStateCache::useProgram(GLuint program)
{
    if (mProgram.update(program)) {
        glUseProgram(program);
        ++mCalls;
    }
}

// The four numbers are compared as one value, so a change in one of them sends the whole
// rectangle.
void GLStateCache::setViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (mViewport.update(Rect{x, y, width, height})) {
        glViewport(x, y, width, height);
        ++mCalls;
    }
}

void GLStateCache::setScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (mScissor.update(Rect{x, y, width, height})) {
        glScissor(x, y, width, height);
        ++mCalls;
    }
}

void GLStateCache::setBlendFunc(GLenum sourceRGB, GLenum destRGB, GLenum sourceAlpha, GLenum destAlpha)
{
    if (mBlendFunc.update(Enums4{sourceRGB, destRGB, sourceAlpha, destAlpha})) {
        glBlendFuncSeparate(sourceRGB, destRGB, sourceAlpha, destAlpha);
        ++mCalls;
    }
}

void GLStateCache::setBlendEquation(GLenum modeRGB, GLenum modeAlpha)
{
    if (mBlendEquation.update(Enums2{modeRGB, modeAlpha})) {
        glBlendEquationSeparate(modeRGB, modeAlpha);
        ++mCalls;
    }
}

void GLStateCache::setDepthFunc(GLenum func)
{
    if (mDepthFunc.update(func)) {
        glDepthFunc(func);
        ++mCalls;
    }
}

// The depth mask also applies to glClear: after a pass with writing off, it must be set to true
// again before the depth buffer can be cleared.
void GLStateCache::setDepthMask(bool write)
{
    if (mDepthMask.update(write)) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        ++mCalls;
    }
}

void GLStateCache::setColourMask(bool red, bool green, bool blue, bool alpha)
{
    // Packs the four flags into one number so that a single comparison covers them: red and alpha
    // alone give 1 | 8 = 9.
    const unsigned bits = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
    if (mColourMask.update(bits)) {
        glColorMask(red, green, blue, alpha);
        ++mCalls;
    }
}

// Updates per-face state, with index 0 for the front and 1 for the back, and sends one call for
// just the faces that changed. If both faces are asked for and the front already holds v, only
// GL_BACK is sent.
template <typename T, typename Send>
void GLStateCache::updateFaces(Cached<T> (&cached)[2], GLenum face, const T& v, Send send)
{
    // The face test must come before update(): a face that was not asked for must keep its cached
    // value, since GL keeps it too.
    const bool front = face != GL_BACK && cached[0].update(v);
    const bool back = face != GL_FRONT && cached[1].update(v);
    if (front && back)
        send(GL_FRONT_AND_BACK);
    else if (front)
        send(GL_FRONT);
    else if (back)
        send(GL_BACK);
    else
        return;
    ++mCalls;
}

// The lambda captures the arguments by reference, which works because updateFaces runs it before
// returning.
void GLStateCache::setStencilFunc(GLenum face, GLenum func, GLint reference, GLuint mask)
{
    updateFaces(mStencilFunc, face, StencilFunc{func, reference, mask},
        [&](GLenum faces) { glStencilFuncSeparate(faces, func, reference, mask); });
}

void GLStateCache::setStencilOp(GLenum face, GLenum stencilFail, GLenum depthFail, GLenum pass)
{
    updateFaces(mStencilOp, face, StencilOp{stencilFail, depthFail, pass},
        [&](GLenum faces) { glStencilOpSeparate(faces, stencilFail, depthFail, pass); });
}

void GLStateCache::setStencilMask(GLenum face, GLuint mask)
{
    updateFaces(mStencilWriteMask, face, mask, [&](GLenum faces) { glStencilMaskSeparate(faces, mask); });
}

void GLStateCache::setCullFace(GLenum face)
{
    if (mCullFace.update(face)) {
        glCullFace(face);
        ++mCalls;
    }
}

void GLStateCache::setFrontFace(GLenum winding)
{
    if (mFrontFace.update(winding)) {
        glFrontFace(winding);
        ++mCalls;
    }
}

void GLStateCache::setPolygonMode(GLenum mode)
{
    if (mPolygonMode.update(mode)) {
        // Core profiles accept only GL_FRONT_AND_BACK here, so one cached mode serves both faces.
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        ++mCalls;
    }
}

void GLStateCache::setPolygonOffset(GLfloat factor, GLfloat units)
{
    if (mPolygonOffset.update(Offset{factor, units})) {
        glPolygonOffset(factor, units);
        ++mCalls;
    }
}

void GLStateCache::setClearColour(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    if (mClearColour.update(Colour{red, green, blue, alpha})) {
        glClearColor(red, green, blue, alpha);
        ++mCalls;
    }
}

void GLStateCache::setClearDepth(GLdouble depth)
{
    if (mClearDepth.update(depth)) {
        glClearDepth(depth);
        ++mCalls;
    }
}

void GLStateCache::setClearStencil(GLint stencil)
{
    if (mClearStencil.update(stencil)) {
        glClearStencil(stencil);
        ++mCalls;
    }
}

// Without this call, if array 7 were deleted while bound and GL gave the name 7 to a new array,
// bindVertexArray(7) would be skipped and draws would run with no array. The value becomes 0 and
// stays known, because GL's new binding is certain.
void GLStateCache::_notifyVertexArrayDeleted(GLuint array)
{
    // GL falls back to no array when the bound one is deleted.
    if (mVertexArray.known && mVertexArray.value == array)
        mVertexArray.value = 0;
}

// The two bindings are tested independently, since one framebuffer may be bound for both drawing
// and reading.
void GLStateCache::_notifyFramebufferDeleted(GLuint framebuffer)
{
    // GL falls back to the default framebuffer when a bound one is deleted.
    if (mDrawFramebuffer.known && mDrawFramebuffer.value == framebuffer)
        mDrawFramebuffer.value = 0;
    if (mReadFramebuffer.known && mReadFramebuffer.value == framebuffer)
        mReadFramebuffer.value = 0;
}

void GLStateCache::_notifyProgramDeleted(GLuint program)
{
    // A deleted program stays in use until another is installed, but its name may return: send the next one.
    if (mProgram.known && mProgram.value == program)
        mProgram.known = false;
}

} // namespace Vesk

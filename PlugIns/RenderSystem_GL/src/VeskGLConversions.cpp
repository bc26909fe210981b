/*
 * Translates the engine's render-state, filter and pixel-format values into OpenGL constants, and
 * picks the format in which a surface's pixels are read back. The functions keep no state and make
 * no GL calls, so they can be used without a current context. The switches over state enumerations
 * have no default label, which lets a compiler warn about an enumerator that is not handled; the
 * return after each switch catches values outside the enumeration. The two format functions do use
 * a default, because they cover only some of the possible formats.
 */
#include "VeskGLConversions.h"

namespace Vesk {
namespace GLConvert {

GLenum compareFunction(CompareFunction func)
{
    switch (func) {
    case CMPF_ALWAYS_FAIL:
        return GL_NEVER;
    case CMPF_ALWAYS_PASS:
        return GL_ALWAYS;
    case CMPF_LESS:
        return GL_LESS;
    case CMPF_LESS_EQUAL:
        return GL_LEQUAL;
    case CMPF_EQUAL:
        return GL_EQUAL;
    case CMPF_NOT_EQUAL:
        return GL_NOTEQUAL;
    case CMPF_GREATER_EQUAL:
        return GL_GEQUAL;
    case CMPF_GREATER:
        return GL_GREATER;
    }
    // An unknown value falls back to a comparison that rejects nothing.
    return GL_ALWAYS;
}

GLenum blendFactor(SceneBlendFactor factor)
{
    switch (factor) {
    case SBF_ONE:
        return GL_ONE;
    case SBF_ZERO:
        return GL_ZERO;
    case SBF_DEST_COLOUR:
        return GL_DST_COLOR;
    case SBF_SOURCE_COLOUR:
        return GL_SRC_COLOR;
    case SBF_ONE_MINUS_DEST_COLOUR:
        return GL_ONE_MINUS_DST_COLOR;
    case SBF_ONE_MINUS_SOURCE_COLOUR:
        return GL_ONE_MINUS_SRC_COLOR;
    case SBF_DEST_ALPHA:
        return GL_DST_ALPHA;
    case SBF_SOURCE_ALPHA:
        return GL_SRC_ALPHA;
    case SBF_ONE_MINUS_DEST_ALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case SBF_ONE_MINUS_SOURCE_ALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

GLenum blendOperation(SceneBlendOperation op)
{
    switch (op) {
    case SBO_ADD:
        return GL_FUNC_ADD;
    case SBO_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case SBO_REVERSE_SUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case SBO_MIN:
        return GL_MIN;
    case SBO_MAX:
        return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// With `invert` set, increments and decrements change places and the other operations stay as they
// are: SOP_INCREMENT_WRAP gives GL_DECR_WRAP instead of GL_INCR_WRAP. The plain forms clamp at the
// ends of the stencil range, the WRAP forms run round to the other end, and inverting keeps that
// difference.
GLenum stencilOperation(StencilOperation op, bool invert)
{
    switch (op) {
    case SOP_KEEP:
        return GL_KEEP;
    case SOP_ZERO:
        return GL_ZERO;
    case SOP_REPLACE:
        return GL_REPLACE;
    case SOP_INCREMENT:
        return invert ? GL_DECR : GL_INCR;
    case SOP_DECREMENT:
        return invert ? GL_INCR : GL_DECR;
    case SOP_INCREMENT_WRAP:
        return invert ? GL_DECR_WRAP : GL_INCR_WRAP;
    case SOP_DECREMENT_WRAP:
        return invert ? GL_INCR_WRAP : GL_DECR_WRAP;
    case SOP_INVERT:
        return GL_INVERT;
    }
    return GL_KEEP;
}

GLenum polygonMode(PolygonMode mode)
{
    switch (mode) {
    case PM_POINTS:
        return GL_POINT;
    case PM_WIREFRAME:
        return GL_LINE;
    case PM_SOLID:
        return GL_FILL;
    }
    return GL_FILL;
}

GLenum primitiveType(RenderOperation::OperationType type)
{
    switch (type) {
    case RenderOperation::OT_POINT_LIST:
        return GL_POINTS;
    case RenderOperation::OT_LINE_LIST:
        return GL_LINES;
    case RenderOperation::OT_LINE_STRIP:
        return GL_LINE_STRIP;
    case RenderOperation::OT_TRIANGLE_LIST:
        return GL_TRIANGLES;
    case RenderOperation::OT_TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    case RenderOperation::OT_TRIANGLE_FAN:
        return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

GLenum textureAddressing(TextureAddressingMode mode)
{
    switch (mode) {
    case TAM_WRAP:
        return GL_REPEAT;
    case TAM_MIRROR:
        return GL_MIRRORED_REPEAT;
    case TAM_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case TAM_BORDER:
        return GL_CLAMP_TO_BORDER;
    }
    return GL_REPEAT;
}

// GL joins two choices in one constant: `min` selects the filter inside a mip level and `mip` the
// one between levels. A `min` of FO_POINT with a `mip` of FO_LINEAR gives
// GL_NEAREST_MIPMAP_LINEAR. Anisotropic counts as linear in both places.
GLenum minFilter(FilterOptions min, FilterOptions mip)
{
    const bool linear = min == FO_LINEAR || min == FO_ANISOTROPIC;
    switch (mip) {
    // The constants without MIPMAP in their name sample the base level only.
    case FO_NONE:
        return linear ? GL_LINEAR : GL_NEAREST;
    case FO_POINT:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case FO_LINEAR:
    case FO_ANISOTROPIC:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    return GL_LINEAR;
}

// Magnification never uses mip levels, so a single choice is enough; FO_NONE ends up as
// GL_NEAREST.
GLenum magFilter(FilterOptions mag)
{
    return (mag == FO_LINEAR || mag == FO_ANISOTROPIC) ? GL_LINEAR : GL_NEAREST;
}

// Chooses the storage for a colour surface. The 8-bit formats share GL_RGBA8 whatever their
// channel order, since the order matters only once pixels are copied out. Three-channel formats
// get a fourth channel, as GL does not require RGB renderbuffers to be supported.
GLenum renderbufferFormat(PixelFormat format)
{
    switch (format) {
    case PF_A8B8G8R8:
    case PF_X8B8G8R8:
    case PF_A8R8G8B8:
    case PF_X8R8G8B8:
    case PF_B8G8R8A8:
    case PF_R8G8B8A8:
    case PF_R8G8B8:
    case PF_B8G8R8:
        return GL_RGBA8;
    case PF_FLOAT16_RGBA:
    case PF_FLOAT16_RGB:
        return GL_RGBA16F;
    case PF_FLOAT32_RGBA:
    case PF_FLOAT32_RGB:
        return GL_RGBA32F;
    case PF_FLOAT16_R:
        return GL_R16F;
    case PF_FLOAT32_R:
        return GL_R32F;
    case PF_FLOAT16_GR:
        return GL_RG16F;
    case PF_FLOAT32_GR:
        return GL_RG32F;
    case PF_A2B10G10R10:
        return GL_RGB10_A2;
    case PF_SHORT_RGBA:
        return GL_RGBA16;
    default:
        // GL_NONE tells the caller that the format has no renderbuffer equivalent here.
        return GL_NONE;
    }
}

// Float surfaces are read as four 32-bit floats, the rest as four bytes. GLFrameBuffer::readPixels
// derives the GL component type from this result, so returning another format from here means
// extending the choice there.
PixelFormat readBackFormat(GLenum renderbufferFormat)
{
    switch (renderbufferFormat) {
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
        return PF_FLOAT32_RGBA;
    default:
        return PF_A8B8G8R8;
    }
}

} // namespace GLConvert
} // namespace Vesk

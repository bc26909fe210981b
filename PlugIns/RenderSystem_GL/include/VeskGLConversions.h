#ifndef VESK_GLCONVERSIONS_H
#define VESK_GLCONVERSIONS_H

#include "VeskGLPrerequisites.h"

#include <VeskBlendMode.h>
#include <VeskCommon.h>
#include <VeskPixelFormat.h>
#include <VeskRenderOperation.h>

namespace Vesk {

/// The engine's render-state values as GL enums.
namespace GLConvert {

GLenum compareFunction(CompareFunction func);
GLenum blendFactor(SceneBlendFactor factor);
GLenum blendOperation(SceneBlendOperation op);
/// `invert` swaps increments and decrements (the other face of a two-sided stencil).
GLenum stencilOperation(StencilOperation op, bool invert = false);
GLenum polygonMode(PolygonMode mode);
/// GL_TRIANGLES for a number that names no operation type.
GLenum primitiveType(RenderOperation::OperationType type);
GLenum textureAddressing(TextureAddressingMode mode);
/// The minification filter for a minification and a mip filter.
GLenum minFilter(FilterOptions min, FilterOptions mip);
GLenum magFilter(FilterOptions mag);

/// The storage format of a colour surface of `format`; GL_NONE when GL has none for it.
GLenum renderbufferFormat(PixelFormat format);
/// The pixel format colour surfaces are read back in: RGBA bytes, or 32-bit floats for floating-point
/// surfaces.
PixelFormat readBackFormat(GLenum renderbufferFormat);

} // namespace GLConvert

} // namespace Vesk

#endif

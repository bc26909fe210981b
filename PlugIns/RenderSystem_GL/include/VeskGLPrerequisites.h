#ifndef VESK_GLPREREQUISITES_H
#define VESK_GLPREREQUISITES_H

// The OpenGL render system's shared vocabulary. GL and EGL entry points come from libepoxy, which must be
// included before any other GL header.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <VeskPrerequisites.h>

namespace Vesk {

class GLBufferObject;
class GLContext;
class GLHardwareBufferManager;
class GLHardwareCounterBuffer;
class GLHardwareIndexBuffer;
class GLHardwareUniformBuffer;
class GLHardwareVertexBuffer;
class GLStateCache;
class GLVertexArrayCache;
class GLX11Display;
class GLX11Window;

namespace GLError {

/// The name of a GL error code ("GL_INVALID_OPERATION"), or its number in hex for an unknown one.
String glErrorName(GLenum error);
/// The name of an EGL error code ("EGL_BAD_MATCH"), or its number in hex for an unknown one.
String eglErrorName(EGLint error);
/// Reads every pending GL error; raises RenderingAPIException from `source` naming them and `what` when
/// there was one.
void throwOnGLError(const char* what, const char* source);

} // namespace GLError

} // namespace Vesk

#endif

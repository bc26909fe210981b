/*
 * Turns GL and EGL error codes into readable names and raises an exception when GL has errors
 * pending. The context code uses the EGL names in its messages, while the framebuffer code calls
 * throwOnGLError after a group of GL calls instead of after each one.
 */
#include "VeskGLPrerequisites.h"

#include <VeskException.h>

#include <cstdio>

namespace Vesk {
namespace GLError {

namespace {

// Pads to at least four digits, so 255 gives "0x00FF"; longer values are written in full, and a
// 32-bit value fits the buffer.
String hexCode(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

} // namespace

String glErrorName(GLenum error)
{
    switch (error) {
    case GL_NO_ERROR:
        return "GL_NO_ERROR";
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    default:
        return hexCode(error);
    }
}

String eglErrorName(EGLint error)
{
    switch (error) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default:
        // EGLint is signed, while the hexadecimal format expects an unsigned value.
        return hexCode(static_cast<unsigned>(error));
    }
}

// GL errors stay pending until they are read, so this also reports errors left by calls made
// before the operation named in `what`. Two pending flags give a message such as "Creating the
// framebuffer failed with GL_INVALID_ENUM, GL_INVALID_VALUE."
void throwOnGLError(const char* what, const char* source)
{
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    String names;
    // A context keeps several error flags; read them all so the next check starts clean.
    for (int guard = 0; error != GL_NO_ERROR && guard < 16; ++guard) {
        // The limit of 16 in the loop keeps it finite even if glGetError never returns
        // GL_NO_ERROR.
        if (!names.empty())
            names += ", ";
        names += glErrorName(error);
        error = glGetError();
    }
    VESK_THROW(Exception::EXC_RENDERING_API, String(what) + " failed with " + names + ".", source);
}

} // namespace GLError
} // namespace Vesk

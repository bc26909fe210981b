#ifndef VESK_GL_TEST_SUPPORT_H
#define VESK_GL_TEST_SUPPORT_H

// What the GL tests share: the check for an EGL display, a fixture with a headless context, an offscreen
// framebuffer to draw into and read back, and GLSL programs compiled from test sources.

#include "VeskTestImages.h"
#include "VeskTestSupport.h"

#include <VeskGLContext.h>
#include <VeskGLHardwareBufferManager.h>
#include <VeskGLStateCache.h>

#include <memory>
#include <string>

namespace VeskTest {

/// Whether a headless EGL display can be opened here (probed once per process); `reason` says why not.
bool eglDisplayAvailable(std::string& reason);

/// Skips the running test, saying why, when no EGL display can be opened; under CI the test fails instead, so
/// that CI always runs the GL tests. For a test body or a fixture's SetUp.
#define VESK_REQUIRE_EGL_DISPLAY()                                                                                     \
    do {                                                                                                               \
        std::string veskNoDisplayReason;                                                                               \
        if (!::VeskTest::eglDisplayAvailable(veskNoDisplayReason)) {                                                   \
            if (::VeskTest::runningUnderCI())                                                                          \
                FAIL() << "CI needs an EGL display for the GL tests: " << veskNoDisplayReason;                         \
            GTEST_SKIP() << "No EGL display: " << veskNoDisplayReason;                                                 \
        }                                                                                                              \
    } while (0)

/// A headless GL context with a state cache and the GL buffer manager, for tests that drive the GL classes
/// without a render system.
class GLContextFixture : public QuietLogFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Vesk::GLContext> mContext;
    std::unique_ptr<Vesk::GLStateCache> mState;
    std::unique_ptr<Vesk::GLHardwareBufferManager> mBuffers;
};

/// A framebuffer object with 8-bit RGBA colour and a 24/8 depth-stencil buffer.
class TestFramebuffer {
public:
    TestFramebuffer(unsigned width, unsigned height);
    ~TestFramebuffer();
    TestFramebuffer(const TestFramebuffer&) = delete;
    TestFramebuffer& operator=(const TestFramebuffer&) = delete;

    /// Binds it for drawing and sets the viewport to all of it.
    void bind(Vesk::GLStateCache& state) const;
    /// Clears colour, depth (to 1) and stencil (to 0).
    void clear(Vesk::GLStateCache& state, Rgba colour) const;
    /// Reads the colour back, rows top-down.
    TestImage read() const;
    unsigned width() const { return mWidth; }
    unsigned height() const { return mHeight; }
    GLuint name() const { return mFramebuffer; }

private:
    unsigned mWidth;
    unsigned mHeight;
    GLuint mFramebuffer = 0;
    GLuint mColour = 0;
    GLuint mDepthStencil = 0;
};

/// A GLSL program linked from a vertex and a fragment shader. "#version 430 core" and the render system's
/// attribute location definitions (VESK_ATTRIBUTE_POSITION and so on) come first.
class TestProgram {
public:
    TestProgram(const std::string& vertexSource, const std::string& fragmentSource);
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    GLuint name() const { return mProgram; }
    /// True when it compiled and linked; otherwise log() has the reason.
    bool ok() const { return mOk; }
    const std::string& log() const { return mLog; }

private:
    GLuint mProgram = 0;
    bool mOk = false;
    std::string mLog;
};

/// A program that draws positions (location 0, clip space) in the colour of the diffuse attribute (location 3).
const char* colouredVertexShader();
const char* colouredFragmentShader();

} // namespace VeskTest

#endif

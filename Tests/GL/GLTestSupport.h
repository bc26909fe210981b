#ifndef VESK_GL_TEST_SUPPORT_H
#define VESK_GL_TEST_SUPPORT_H

// What the GL tests share: the check for an EGL display, a fixture with a headless context, an offscreen
// framebuffer to draw into and read back, and GLSL programs compiled from test sources.

#include "VeskTestImages.h"
#include "VeskTestSupport.h"

#include <VeskGLContext.h>
#include <VeskGLHardwareBufferManager.h>
#include <VeskGLRenderSystem.h>
#include <VeskGLStateCache.h>
#include <VeskRenderOperation.h>
#include <VeskRoot.h>

#include <memory>
#include <string>
#include <vector>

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

/// Opaque colours the tests draw with.
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

/// The colour as the engine's floating-point colour.
Vesk::ColourValue toColourValue(Rgba colour);

/// A colour packed for VET_COLOUR_ABGR (red in the lowest byte).
Vesk::uint32 abgr(Rgba colour);

/// A vertex of the test geometry: a clip-space position and a packed colour.
struct TestVertex {
    float x, y, z;
    Vesk::uint32 colour;
};

/// A rectangle of a target in pixels, rows counted from the top; right and bottom exclusive.
struct PixelRect {
    int left, top, right, bottom;
};

/// The four corners of `rect` on a `width` x `height` target in clip space at depth `z`: bottom-left,
/// bottom-right, top-right, top-left (anticlockwise as GL sees them).
std::vector<TestVertex> rectCorners(unsigned width, unsigned height, PixelRect rect, float z, Rgba colour);
/// The same rectangle as two anticlockwise triangles.
std::vector<TestVertex> rectTriangles(unsigned width, unsigned height, PixelRect rect, float z, Rgba colour);
/// The centre of pixel (x, y) in clip space.
TestVertex pixelCentre(unsigned width, unsigned height, int x, int y, Rgba colour, float z = 0.0f);

/// An image of `background` with the rectangles filled in order.
TestImage expectedImage(
    unsigned width, unsigned height, Rgba background, const std::vector<std::pair<PixelRect, Rgba>>& rectangles);

/// Vertex (and index) data in GL buffers: `junkVertices` unused vertices come before the given ones and
/// firstVertex skips them; indexes likewise get `junkIndexes` unused ones in front.
class TestGeometry {
public:
    explicit TestGeometry(const std::vector<TestVertex>& vertices, size_t junkVertices = 0);
    ~TestGeometry();
    TestGeometry(const TestGeometry&) = delete;
    TestGeometry& operator=(const TestGeometry&) = delete;

    void setIndexes(
        const std::vector<Vesk::uint32>& indexes, Vesk::HardwareIndexBuffer::IndexType type, size_t junkIndexes = 0);
    Vesk::RenderOperation operation(Vesk::RenderOperation::OperationType type) const;

    Vesk::VertexData* vertexData;
    Vesk::IndexData* indexData;
};

/// A Root with the GL render system active and initialised, and its headless window of `windowWidth` x
/// `windowHeight` with one viewport over all of it; `mProgram` (positions and colours) is compiled and bound.
class GLRenderSystemFixture : public QuietLogFixture {
protected:
    static constexpr unsigned windowWidth = 32;
    static constexpr unsigned windowHeight = 32;

    void SetUp() override;
    void TearDown() override;

    /// Applies the window's viewport and clears colour, depth and stencil.
    void clearWindow(Rgba colour);
    /// Draws with the current state through _render.
    void draw(const TestGeometry& geometry, Vesk::RenderOperation::OperationType type, Vesk::uint32 instances = 1);
    /// The target's pixels, rows top-down.
    static TestImage readBack(Vesk::RenderTarget& target);

    Vesk::Root* mRoot = nullptr;
    Vesk::GLRenderSystem* mRenderSystem = nullptr;
    Vesk::RenderWindow* mWindow = nullptr;
    Vesk::Viewport* mViewport = nullptr;
    std::unique_ptr<TestProgram> mProgram;
};

} // namespace VeskTest

#endif

/*
 * Gives GL tests a surfaceless context, geometry to draw, targets to draw into and images to
 * compare with. One fixture builds a bare context with its state cache and buffer manager; the
 * other starts a Root with the GL render system and a window. Pixel rectangles are turned into
 * clip-space vertices and put in hardware buffers, while read-backs come out top row first, so
 * drawn and expected images share one pixel grid. GL objects made here need their context current
 * both when created and when deleted, which decides the order of teardown.
 */
#include "GLTestSupport.h"

#include <VeskException.h>
#include <VeskGLVertexArrayCache.h>
#include <VeskPixelFormat.h>
#include <VeskRenderWindow.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexIndexData.h>
#include <VeskViewport.h>

#include <algorithm>
#include <vector>

namespace VeskTest {

// The first answer and its reason stay in statics, so a display that appears later in the process
// goes unnoticed and each skipped test reports the same reason.
bool eglDisplayAvailable(std::string& reason)
{
    static bool probed = false;
    static bool available = false;
    static std::string why;
    if (!probed) {
        probed = true;
        available = Vesk::GLContext::probeDisplay(Vesk::GLContext::PLATFORM_SURFACELESS, nullptr, why);
    }
    reason = why;
    return available;
}

void GLContextFixture::SetUp()
{
    QuietLogFixture::SetUp();
    // The macro returns from SetUp when there is no display. TearDown still runs then, with the
    // three pointers null.
    VESK_REQUIRE_EGL_DISPLAY();
    try {
        mContext.reset(new Vesk::GLContext(Vesk::GLContext::PLATFORM_SURFACELESS));
    }
    catch (const Vesk::Exception& e) {
        FAIL() << "The EGL display opens but no context can be made: " << e.getDescription();
    }
    mState.reset(new Vesk::GLStateCache());
    mBuffers.reset(new Vesk::GLHardwareBufferManager(mState.get()));
}

void GLContextFixture::TearDown()
{
    // Reverse order of SetUp: the buffer manager was given a raw pointer to the state cache, and
    // the context goes last because GL objects can only be deleted while it exists.
    mBuffers.reset();
    mState.reset();
    mContext.reset();
    QuietLogFixture::TearDown();
}

TestFramebuffer::TestFramebuffer(unsigned width, unsigned height) : mWidth(width), mHeight(height)
{
    // The glCreate and glNamed calls work on objects by name, so building the framebuffer leaves
    // the current bindings, and the state cache's record of them, alone.
    glCreateRenderbuffers(1, &mColour);
    glNamedRenderbufferStorage(mColour, GL_RGBA8, GLsizei(width), GLsizei(height));
    glCreateRenderbuffers(1, &mDepthStencil);
    glNamedRenderbufferStorage(mDepthStencil, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    glCreateFramebuffers(1, &mFramebuffer);
    glNamedFramebufferRenderbuffer(mFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColour);
    glNamedFramebufferRenderbuffer(mFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepthStencil);
    // A constructor cannot use the ASSERT macros, so an incomplete framebuffer is recorded as a
    // failure and construction carries on.
    EXPECT_EQ(glCheckNamedFramebufferStatus(mFramebuffer, GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
}

TestFramebuffer::~TestFramebuffer()
{
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteRenderbuffers(1, &mColour);
    glDeleteRenderbuffers(1, &mDepthStencil);
}

void TestFramebuffer::bind(Vesk::GLStateCache& state) const
{
    // Going through the cache keeps what it remembers in step with GL.
    state.bindDrawFramebuffer(mFramebuffer);
    state.setViewport(0, 0, GLsizei(mWidth), GLsizei(mHeight));
}

void TestFramebuffer::clear(Vesk::GLStateCache& state, Rgba colour) const
{
    bind(state);
    const GLfloat rgba[4] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f};
    // These clears name the framebuffer and do not need the bind above, which leaves the target
    // ready for the next draw. The scissor test and write masks still apply to them.
    glClearNamedFramebufferfv(mFramebuffer, GL_COLOR, 0, rgba);
    glClearNamedFramebufferfi(mFramebuffer, GL_DEPTH_STENCIL, 0, 1.0f, 0);
}

TestImage TestFramebuffer::read() const
{
    TestImage image(mWidth, mHeight);
    std::vector<uint8_t> rows(size_t(mWidth) * mHeight * 4);
    glNamedFramebufferReadBuffer(mFramebuffer, GL_COLOR_ATTACHMENT0);
    GLint previous = 0;
    // The read binding is changed behind the state cache's back, so the old one is looked up and
    // put back after the read.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    // Rows must be packed tightly to fit `rows`. With an alignment of 8, a row of 3 pixels (12
    // bytes) would be padded to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(mWidth), GLsizei(mHeight), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    // GL counts rows from the bottom.
    for (unsigned y = 0; y < mHeight; ++y) {
        // With a height of 4, image row 0 comes from GL row 3 and image row 3 from GL row 0.
        const uint8_t* row = rows.data() + size_t(mHeight - 1 - y) * mWidth * 4;
        std::copy(row, row + size_t(mWidth) * 4, image.data() + size_t(y) * mWidth * 4);
    }
    return image;
}

namespace {

// Returns the shader even when it does not compile; the caller learns of the failure from `log`,
// which is appended to so that both stages can report. The caller deletes the shader.
GLuint compileShader(GLenum type, const std::string& body, std::string& log)
{
    // GLSL wants #version before anything else. The #line directive restarts the count, so errors
    // give line numbers within `body` and not within the joined text.
    const std::string source =
        "#version 430 core\n" + Vesk::GLAttributeLocations::glslDefinitions() + "#line 1\n" + body;
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        char info[2048] = {};
        glGetShaderInfoLog(shader, sizeof(info), nullptr, info);
        log += info;
    }
    return shader;
}

} // namespace

TestProgram::TestProgram(const std::string& vertexSource, const std::string& fragmentSource)
{
    const GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource, mLog);
    const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource, mLog);
    mProgram = glCreateProgram();
    glAttachShader(mProgram, vs);
    glAttachShader(mProgram, fs);
    // Linking is tried even after a failed compile, so the log can hold compile errors followed by
    // link errors.
    glLinkProgram(mProgram);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint status = 0;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &status);
    if (!status) {
        char info[2048] = {};
        glGetProgramInfoLog(mProgram, sizeof(info), nullptr, info);
        mLog += info;
    }
    // Logs are fetched only on failure, so warnings from a successful build do not make the
    // program count as bad.
    mOk = status && mLog.empty();
}

TestProgram::~TestProgram()
{
    glDeleteProgram(mProgram);
}

const char* colouredVertexShader()
{
    // `position` is a vec4 although TestVertex has three floats: GL fills in w = 1 for the
    // component the buffer lacks.
    return "layout(location = VESK_ATTRIBUTE_POSITION) in vec4 position;\n"
           "layout(location = VESK_ATTRIBUTE_DIFFUSE) in vec4 colour;\n"
           "out vec4 vColour;\n"
           "void main() { gl_Position = position; vColour = colour; }\n";
}

const char* colouredFragmentShader()
{
    return "in vec4 vColour;\n"
           "out vec4 fragColour;\n"
           "void main() { fragColour = vColour; }\n";
}

} // namespace VeskTest

namespace VeskTest {

Vesk::ColourValue toColourValue(Rgba colour)
{
    return Vesk::ColourValue(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
}

Vesk::uint32 abgr(Rgba colour)
{
    // Widening before the shift matters for alpha: 255 << 24 does not fit a signed int. Opaque red
    // gives 0xFF0000FF.
    return Vesk::uint32(colour.r) | Vesk::uint32(colour.g) << 8 | Vesk::uint32(colour.b) << 16 |
        Vesk::uint32(colour.a) << 24;
}

namespace {

float clipX(unsigned width, float x)
{
    // Maps pixel edges, not centres: on a width of 32, 0 gives -1, 8 gives -0.5 and 32 gives 1.
    return 2.0f * x / float(width) - 1.0f;
}

float clipY(unsigned height, float y)
{
    // Pixel rows count downwards and clip space upwards, hence the flip: row edge 0 gives 1 and
    // `height` gives -1.
    return 1.0f - 2.0f * y / float(height);
}

} // namespace

// Corners lie on pixel edges, so with sampling at pixel centres a rectangle from 8 to 24 covers
// exactly pixels 8 to 23.
std::vector<TestVertex> rectCorners(unsigned width, unsigned height, PixelRect rect, float z, Rgba colour)
{
    const float l = clipX(width, float(rect.left)), r = clipX(width, float(rect.right));
    const float t = clipY(height, float(rect.top)), b = clipY(height, float(rect.bottom));
    const Vesk::uint32 c = abgr(colour);
    return {{l, b, z, c}, {r, b, z, c}, {r, t, z, c}, {l, t, z, c}};
}

std::vector<TestVertex> rectTriangles(unsigned width, unsigned height, PixelRect rect, float z, Rgba colour)
{
    const std::vector<TestVertex> c = rectCorners(width, height, rect, z, colour);
    // Both triangles use the diagonal from bottom-left to top-right, and GL's fill rule draws
    // pixels on a shared edge once.
    return {c[0], c[1], c[2], c[0], c[2], c[3]};
}

TestVertex pixelCentre(unsigned width, unsigned height, int x, int y, Rgba colour, float z)
{
    // Half a pixel moves from the edge to the centre: pixel 0 of 32 lands at x = -0.96875.
    return {clipX(width, float(x) + 0.5f), clipY(height, float(y) + 0.5f), z, abgr(colour)};
}

TestImage expectedImage(
    unsigned width, unsigned height, Rgba background, const std::vector<std::pair<PixelRect, Rgba>>& rectangles)
{
    TestImage image(width, height, background);
    for (const auto& entry : rectangles) {
        // The bounds are clipped to the image, so parts outside are dropped and an empty or
        // inverted rectangle paints nothing.
        for (int y = std::max(0, entry.first.top); y < std::min(int(height), entry.first.bottom); ++y) {
            for (int x = std::max(0, entry.first.left); x < std::min(int(width), entry.first.right); ++x)
                image.at(unsigned(x), unsigned(y)) = entry.second;
        }
    }
    return image;
}

TestGeometry::TestGeometry(const std::vector<TestVertex>& vertices, size_t junkVertices)
    : vertexData(new Vesk::VertexData()), indexData(nullptr)
{
    using namespace Vesk;
    vertexData->vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    vertexData->vertexLayout->addElement(0, 12, VET_COLOUR_ABGR, SEM_DIFFUSE);
    // The junk sits at 9, outside the clip range of -1 to 1, so a draw that ignores firstVertex
    // loses or distorts its shape. With 3 junk and 6 real vertices the buffer holds 9 and
    // firstVertex is 3.
    std::vector<TestVertex> all(junkVertices, TestVertex{9.0f, 9.0f, 0.0f, 0xFF00FFFFu});
    all.insert(all.end(), vertices.begin(), vertices.end());
    // The buffer manager singleton must exist before a TestGeometry is made.
    HardwareVertexBufferSharedPtr buffer = HardwareBufferManager::getSingleton().createVertexBuffer(
        sizeof(TestVertex), all.size(), HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    buffer->writeData(0, all.size() * sizeof(TestVertex), all.data());
    vertexData->bufferBinding->setBinding(0, buffer);
    vertexData->firstVertex = uint32(junkVertices);
    vertexData->numVertices = uint32(vertices.size());
}

TestGeometry::~TestGeometry()
{
    delete indexData;
    delete vertexData;
}

void TestGeometry::setIndexes(
    const std::vector<Vesk::uint32>& indexes, Vesk::HardwareIndexBuffer::IndexType type, size_t junkIndexes)
{
    using namespace Vesk;
    delete indexData;
    indexData = new IndexData();
    // 0xFFFF fits both index widths. The real indexes are stored as given, with no allowance for
    // junk vertices.
    std::vector<uint32> all(junkIndexes, 0xFFFFu);
    all.insert(all.end(), indexes.begin(), indexes.end());
    indexData->indexBuf = HardwareBufferManager::getSingleton().createIndexBuffer(
        type, all.size(), HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    if (type == HardwareIndexBuffer::INDEX_16BIT) {
        // The data must match the buffer's index width. Narrowing keeps the low 16 bits, so 65536
        // would become 0.
        std::vector<uint16> narrow(all.begin(), all.end());
        indexData->indexBuf->writeData(0, narrow.size() * 2, narrow.data());
    }
    else {
        indexData->indexBuf->writeData(0, all.size() * 4, all.data());
    }
    indexData->firstIndex = uint32(junkIndexes);
    indexData->numIndexes = uint32(indexes.size());
}

// The operation borrows both pointers: the geometry must outlive its use, and a later setIndexes
// deletes the IndexData that an earlier operation points to.
Vesk::RenderOperation TestGeometry::operation(Vesk::RenderOperation::OperationType type) const
{
    Vesk::RenderOperation op;
    op.vertexData = vertexData;
    op.indexData = indexData;
    op.useIndexes = indexData != nullptr;
    op.operationType = type;
    return op;
}

void GLRenderSystemFixture::SetUp()
{
    QuietLogFixture::SetUp();
    VESK_REQUIRE_EGL_DISPLAY();
    mRoot = new Vesk::Root("", "", "");
    mRenderSystem = new Vesk::GLRenderSystem();
    mRoot->addRenderSystem(mRenderSystem);
    mRoot->setRenderSystem(mRenderSystem);
    // The size has to be set before initialise, which creates the window from the options.
    mRenderSystem->setOptionValue("Video Mode", std::to_string(windowWidth) + " x " + std::to_string(windowHeight));
    try {
        mWindow = mRoot->initialise(true, "GL test window");
    }
    catch (const Vesk::Exception& e) {
        FAIL() << "The GL render system does not start: " << e.getFullDescription();
    }
    ASSERT_NE(mWindow, nullptr);
    mViewport = mWindow->addViewport(nullptr);
    // The shader writes gl_PointSize because the size of points is undefined when GL takes it from
    // a program that does not set it.
    mProgram.reset(new TestProgram("layout(location = VESK_ATTRIBUTE_POSITION) in vec3 position;\n"
                                   "layout(location = VESK_ATTRIBUTE_DIFFUSE) in vec4 colour;\n"
                                   "out vec4 vColour;\n"
                                   "void main() {\n"
                                   "  gl_Position = vec4(position, 1.0); gl_PointSize = 1.0; vColour = colour;\n"
                                   "}\n",
        colouredFragmentShader()));
    ASSERT_TRUE(mProgram->ok()) << mProgram->log();
    mRenderSystem->_useGLProgram(mProgram->name());
}

void GLRenderSystemFixture::TearDown()
{
    // A test may have made another context current, and the program must be deleted in the one
    // that owns it. The null checks cover a SetUp that stopped early.
    if (mRenderSystem && mRenderSystem->getGLContext())
        mRenderSystem->getGLContext()->makeCurrent();
    mProgram.reset();
    // The targets keep Root's timer: they go before Root.
    if (mRenderSystem)
        mRenderSystem->shutdown();
    delete mRoot;
    mRoot = nullptr;
    // The render system was created by the fixture and is deleted by it, after the Root that
    // refers to it.
    delete mRenderSystem;
    mRenderSystem = nullptr;
    QuietLogFixture::TearDown();
}

void GLRenderSystemFixture::clearWindow(Rgba colour)
{
    // The clear acts on the active viewport's target, so the viewport is applied first.
    mRenderSystem->_applyViewport(mViewport);
    mRenderSystem->clearTargetBuffers(Vesk::FBT_COLOUR | Vesk::FBT_DEPTH | Vesk::FBT_STENCIL, toColourValue(colour));
}

void GLRenderSystemFixture::draw(
    const TestGeometry& geometry, Vesk::RenderOperation::OperationType type, Vesk::uint32 instances)
{
    Vesk::RenderOperation op = geometry.operation(type);
    op.numberOfInstances = instances;
    mRenderSystem->_render(op);
}

TestImage GLRenderSystemFixture::readBack(Vesk::RenderTarget& target)
{
    TestImage image(target.getWidth(), target.getHeight());
    // The box wraps the image's own memory, so the copy writes straight into the result. The
    // format has red in the lowest byte, like abgr().
    Vesk::PixelBox box(target.getWidth(), target.getHeight(), 1, Vesk::PF_A8B8G8R8, image.data());
    target.copyContentsToMemory(Vesk::Box(0, 0, target.getWidth(), target.getHeight()), box);
    return image;
}

} // namespace VeskTest

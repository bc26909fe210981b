#include "GLTestSupport.h"

#include <VeskException.h>
#include <VeskGLVertexArrayCache.h>

#include <vector>

namespace VeskTest {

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
    mBuffers.reset();
    mState.reset();
    mContext.reset();
    QuietLogFixture::TearDown();
}

TestFramebuffer::TestFramebuffer(unsigned width, unsigned height) : mWidth(width), mHeight(height)
{
    glCreateRenderbuffers(1, &mColour);
    glNamedRenderbufferStorage(mColour, GL_RGBA8, GLsizei(width), GLsizei(height));
    glCreateRenderbuffers(1, &mDepthStencil);
    glNamedRenderbufferStorage(mDepthStencil, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    glCreateFramebuffers(1, &mFramebuffer);
    glNamedFramebufferRenderbuffer(mFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mColour);
    glNamedFramebufferRenderbuffer(mFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mDepthStencil);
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
    state.bindDrawFramebuffer(mFramebuffer);
    state.setViewport(0, 0, GLsizei(mWidth), GLsizei(mHeight));
}

void TestFramebuffer::clear(Vesk::GLStateCache& state, Rgba colour) const
{
    bind(state);
    const GLfloat rgba[4] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f};
    glClearNamedFramebufferfv(mFramebuffer, GL_COLOR, 0, rgba);
    glClearNamedFramebufferfi(mFramebuffer, GL_DEPTH_STENCIL, 0, 1.0f, 0);
}

TestImage TestFramebuffer::read() const
{
    TestImage image(mWidth, mHeight);
    std::vector<uint8_t> rows(size_t(mWidth) * mHeight * 4);
    glNamedFramebufferReadBuffer(mFramebuffer, GL_COLOR_ATTACHMENT0);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(mWidth), GLsizei(mHeight), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    // GL counts rows from the bottom.
    for (unsigned y = 0; y < mHeight; ++y) {
        const uint8_t* row = rows.data() + size_t(mHeight - 1 - y) * mWidth * 4;
        std::copy(row, row + size_t(mWidth) * 4, image.data() + size_t(y) * mWidth * 4);
    }
    return image;
}

namespace {

GLuint compileShader(GLenum type, const std::string& body, std::string& log)
{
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
    glLinkProgram(mProgram);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint status = 0;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &status);
    if (!status) {
        char info[2048] = {};
        glGetProgramInfoLog(mProgram, sizeof(info), nullptr, info);
        mLog += info;
    }
    mOk = status && mLog.empty();
}

TestProgram::~TestProgram()
{
    glDeleteProgram(mProgram);
}

const char* colouredVertexShader()
{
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

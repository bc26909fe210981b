// The EGL context layer: a headless core context, sharing of the process-wide display, and the refusals.

#include "GLTestSupport.h"

#include <VeskException.h>

using namespace Vesk;

namespace {

// Derives from the log fixture and not from a context fixture, because every test creates and
// destroys contexts of its own and some read the captured log or expect creation to fail.
class ContextGpuTest : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        VESK_REQUIRE_EGL_DISPLAY();
    }
};

TEST_F(ContextGpuTest, HeadlessContextIsCoreAndCurrentWithoutSurface)
{
    GLContext context(GLContext::PLATFORM_SURFACELESS);
    EXPECT_TRUE(context.isCurrent());
    EXPECT_GE(context.getGLVersion(), 43);
    // The context is made without an EGL config and is current without a surface, so no window or
    // pixel format is needed.
    EXPECT_EQ(context.getEGLConfig(), EGL_NO_CONFIG_KHR);
    EXPECT_EQ(context.getCurrentSurface(), EGL_NO_SURFACE);
    EXPECT_NE(context.getRenderer(), "");
    EXPECT_NE(context.getVersionString().find("Core Profile"), String::npos) << context.getVersionString();

    // The profile mask is the answer GL defines; the wording of the version string is up to the
    // driver.
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // Without a surface the default framebuffer is incomplete: everything must go through framebuffer objects.
    EXPECT_EQ(glCheckNamedFramebufferStatus(0, GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_UNDEFINED));
    EXPECT_TRUE(mCapture->containsSubstring("GL_RENDERER = " + context.getRenderer()));

    // Letting go of the context does not destroy it, so the same object can be made current again.
    context.endCurrent();
    EXPECT_FALSE(context.isCurrent());
    context.makeCurrent();
    EXPECT_TRUE(context.isCurrent());
}

TEST_F(ContextGpuTest, ContextsShareTheProcessDisplay)
{
    // Both contexts get the process's one surfaceless display: the first one going must not take it from
    // the second.
    std::unique_ptr<GLContext> first(new GLContext(GLContext::PLATFORM_SURFACELESS));
    GLContext second(GLContext::PLATFORM_SURFACELESS);
    EXPECT_EQ(first->getEGLDisplay(), second.getEGLDisplay());
    // Terminating an EGL display ends it for every user in the process. If the first context did
    // that here, the second could no longer be made current.
    first.reset();

    // Made current explicitly, so the test does not depend on what destroying the other context
    // left current.
    second.makeCurrent();
    ASSERT_TRUE(second.isCurrent());
    // A framebuffer object is the only possible target here. Clearing and reading back a pixel
    // shows that the surviving context still renders.
    VeskTest::TestFramebuffer target(4, 4);
    GLStateCache state;
    target.clear(state, VeskTest::Rgba{10, 20, 30, 255});
    EXPECT_EQ(target.read().at(2, 2), (VeskTest::Rgba{10, 20, 30, 255}));
}

TEST_F(ContextGpuTest, DebugContextReportsItsFlag)
{
    GLContext context(GLContext::PLATFORM_SURFACELESS, nullptr, true);
    EXPECT_TRUE(context.isDebug());
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT);
}

TEST_F(ContextGpuTest, RefusalsSayWhy)
{
    VeskTest::expectThrowWith<InvalidParametersException>([] { GLContext context(GLContext::PLATFORM_X11, nullptr); },
        "An X11 context needs an X display.", "GLContext::GLContext");

    String reason;
    EXPECT_TRUE(GLContext::probeDisplay(GLContext::PLATFORM_SURFACELESS, nullptr, reason)) << reason;
    // The probe returns false and gives the reason in its last argument, with the same text that
    // the constructor throws.
    EXPECT_FALSE(GLContext::probeDisplay(GLContext::PLATFORM_X11, nullptr, reason));
    EXPECT_EQ(reason, "An X11 context needs an X display.");
}

} // namespace

// Render targets of the GL render system: clearing per viewport, the scissor, reading pixels back, render
// textures, multiple render targets, depth buffers from the pools, resizing and multisampling.

#include "GLTestSupport.h"

#include <VeskDepthBuffer.h>
#include <VeskException.h>
#include <VeskGLFrameBuffer.h>
#include <VeskGLRenderTarget.h>
#include <VeskRenderWindow.h>
#include <VeskViewport.h>

#include <cstring>

using namespace Vesk;
using VeskTest::kBlack;
using VeskTest::kBlue;
using VeskTest::kGreen;
using VeskTest::kRed;
using VeskTest::kWhite;
using VeskTest::PixelRect;
using VeskTest::Rgba;
using VeskTest::TestGeometry;

namespace {

// Clears, draws into and reads back windows, render textures and multiple render targets, and
// checks the pixels, the attached depth buffers and the messages of refused calls. A target is
// made current by applying one of its viewports; clears and draws then go there, and that is also
// when it gets its depth buffer from a pool. Reading back names the target itself and works
// whether or not it is current. Pixel positions count from the top left corner throughout,
// whatever GL's own direction is.
class TargetGpuTest : public VeskTest::GLRenderSystemFixture {
protected:
    // A quad over the whole target, in `colour`.
    void drawFull(Rgba colour, float z = 0.0f)
    {
        // The rectangle fills the 4 x 4 size it is measured against, so the corners land on the
        // edges of the viewport whatever its real size.
        TestGeometry quad(VeskTest::rectCorners(4, 4, {0, 0, 4, 4}, z, colour));
        draw(quad, RenderOperation::OT_TRIANGLE_FAN);
    }
};

TEST_F(TargetGpuTest, ClearsFillEachViewportsRectangleWhateverTheMasks)
{
    // The window is to be covered by the four quarter viewports alone.
    mWindow->removeAllViewports();
    struct Quarter {
        float left, top;
        Rgba colour;
        PixelRect rect;
    };
    const Quarter quarters[] = {{0.0f, 0.0f, kRed, {0, 0, 16, 16}}, {0.5f, 0.0f, kGreen, {16, 0, 32, 16}},
        {0.0f, 0.5f, kBlue, {0, 16, 16, 32}}, {0.5f, 0.5f, kWhite, {16, 16, 32, 32}}};
    std::vector<std::pair<PixelRect, Rgba>> expected;
    // Drawing state that must not keep a clear out.
    mRenderSystem->_applyColourWrite(false, false, false, false);
    mRenderSystem->_applyDepthState(true, false, CMPF_LESS_EQUAL);
    for (int z = 0; z < 4; ++z) {
        const Quarter& q = quarters[z];
        // The loop index becomes the Z order, which is how the viewports are found again below. A
        // fraction of 0.5 in the 32-pixel window is pixel 16, where the expected rectangles meet.
        Viewport* vp = mWindow->addViewport(nullptr, z, q.left, q.top, 0.5f, 0.5f);
        mRenderSystem->_applyViewport(vp);
        // A GL clear ignores the viewport but obeys the scissor and the write masks. The render
        // system therefore has to limit it to the viewport's rectangle and open the masks for its
        // duration.
        mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, VeskTest::toColourValue(q.colour));
        expected.push_back({q.rect, q.colour});
    }
    // Compared after the last clear, so one that spilled over its quarter would have painted over
    // an earlier colour.
    EXPECT_TRUE(VeskTest::imagesMatch("TargetGpuTest-quarters", readBack(*mWindow),
        VeskTest::expectedImage(windowWidth, windowHeight, kBlack, expected), 0));
    // The drawing masks are back.
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // These start as GL_TRUE, so a query that writes nothing cannot pass for a restored mask.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_FALSE(colourMask[0] || colourMask[1] || colourMask[2] || colourMask[3]);
    EXPECT_FALSE(depthMask);
    mRenderSystem->_applyColourWrite(true, true, true, true);

    // Viewport::clear on a viewport that is not current clears it and leaves the current one current.
    Viewport* last = mWindow->getViewportByZOrder(3);
    Viewport* first = mWindow->getViewportByZOrder(0);
    // The last viewport is made current so that the clear below addresses another one. The first
    // quarter must turn green, and later draws must still go to the last.
    mRenderSystem->_applyViewport(last);
    first->clear(FBT_COLOUR, VeskTest::toColourValue(kGreen));
    EXPECT_EQ(mRenderSystem->_getViewport(), last);
    expected[0].second = kGreen;
    EXPECT_TRUE(VeskTest::imagesMatch("TargetGpuTest-viewport-clear", readBack(*mWindow),
        VeskTest::expectedImage(windowWidth, windowHeight, kBlack, expected), 0));
}

TEST_F(TargetGpuTest, ScissorLimitsDrawingButNotClears)
{
    clearWindow(kBlack);
    // Left, top, right and bottom from the top of the window. GL counts from the bottom, so its
    // box has to start at 32 - 16 = 16 with a height of 8. The rectangle is not centred
    // vertically, so a forgotten flip would show.
    mRenderSystem->applyScissor(true, 4, 8, 20, 16);
    drawFull(kRed);
    EXPECT_TRUE(VeskTest::imagesMatch("TargetGpuTest-scissor", readBack(*mWindow),
        VeskTest::expectedImage(windowWidth, windowHeight, kBlack, {{{4, 8, 20, 16}, kRed}}), 0));

    // A clear covers the viewport; the scissor holds again afterwards.
    mRenderSystem->clearTargetBuffers(FBT_COLOUR, VeskTest::toColourValue(kBlue));
    // Nothing sets the scissor again after the clear, so the green stays inside the box only if
    // the clear put it back.
    drawFull(kGreen);
    EXPECT_TRUE(VeskTest::imagesMatch("TargetGpuTest-scissor-after-clear", readBack(*mWindow),
        VeskTest::expectedImage(windowWidth, windowHeight, kBlue, {{{4, 8, 20, 16}, kGreen}}), 0));

    mRenderSystem->applyScissor(false);
    drawFull(kWhite);
    // The bottom left pixel lies outside the old box, so white there shows that the limit is gone.
    EXPECT_EQ(readBack(*mWindow).at(0, 31), kWhite);
}

TEST_F(TargetGpuTest, ContentsAreReadTopDownIntoAnyBoxAndFormat)
{
    clearWindow(kBlack);
    // Four different channel values make a swapped channel visible, and a strip at one edge makes
    // an upside-down image visible.
    TestGeometry top(VeskTest::rectCorners(windowWidth, windowHeight, {0, 0, 32, 2}, 0.0f, Rgba{10, 20, 30, 40}));
    draw(top, RenderOperation::OT_TRIANGLE_FAN);

    // Row 0 is the top of the image.
    const VeskTest::TestImage image = readBack(*mWindow);
    EXPECT_EQ(image.at(5, 0), (Rgba{10, 20, 30, 40}));
    EXPECT_EQ(image.at(5, 2), kBlack);

    // A part of the target into a pitched box of another format: blue in the lowest byte.
    std::vector<uint32> pixels(10 * 3, 0xDEADBEEF);
    PixelBox box(Box(1, 1, 5, 3), PF_A8R8G8B8, pixels.data());
    // The pitches count pixels, not bytes: a row of the box starts 10 elements after the one
    // before it, and a slice is 10 * 3 = 30.
    box.rowPitch = 10;
    box.slicePitch = 30;
    // Both boxes are 4 x 2. Source row 1 is the last row of the coloured strip and lands in row 1
    // of the buffer; source row 2 is black and lands in row 2.
    mWindow->copyContentsToMemory(Box(2, 1, 6, 3), box);
    // From the top byte down this is alpha 40 (0x28), red 10 (0x0A), green 20 (0x14) and blue 30
    // (0x1E).
    EXPECT_EQ(pixels[1 * 10 + 1], 0x280A141Eu) << std::hex << pixels[11];
    EXPECT_EQ(pixels[2 * 10 + 4], 0xFF000000u) << std::hex << pixels[24];
    EXPECT_EQ(pixels[0], 0xDEADBEEFu);
    // Column 5 is one past the right edge of the box, so the marker must survive there.
    EXPECT_EQ(pixels[1 * 10 + 5], 0xDEADBEEFu);

    // Floating point, through the conversion.
    float rgba[4] = {};
    PixelBox floats(1, 1, 1, PF_FLOAT32_RGBA, rgba);
    mWindow->copyContentsToMemory(Box(0, 0, 1, 1), floats);
    EXPECT_FLOAT_EQ(rgba[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[3], 40 / 255.0f);

    // Each of the three refusals below breaks one rule and keeps the others. The first box ends at
    // column 33 of 32 but matches its destination in size, the second lies inside the window but
    // is larger than its destination, and the third fits and names a buffer that does not exist.
    uint32 one = 0;
    PixelBox single(1, 1, 1, PF_A8B8G8R8, &one);
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mWindow->copyContentsToMemory(Box(31, 31, 33, 32), PixelBox(2, 1, 1, PF_A8B8G8R8, pixels.data())); },
        "The box to copy lies outside the render target.", "GLRenderWindow::copyContentsToMemory");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mWindow->copyContentsToMemory(Box(0, 0, 2, 2), single); },
        "The destination box is not the size of the box to copy.", "GLRenderWindow::copyContentsToMemory");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mWindow->copyContentsToMemory(Box(0, 0, 1, 1), single, RenderTarget::FrameBuffer(7)); },
        "Invalid buffer.", "GLRenderWindow::copyContentsToMemory");
}

TEST_F(TargetGpuTest, RenderTexturesAreDrawnAndReadBack)
{
    // The render system registers the texture under its name, which is how the lookup below finds
    // it and why the name cannot be used a second time.
    GLRenderTexture* texture = mRenderSystem->createRenderTexture("offscreen", 16, 8);
    EXPECT_EQ(mRenderSystem->getRenderTarget("offscreen"), texture);
    EXPECT_EQ(texture->getPriority(), RenderTarget::RENDER_TEXTURE_PRIORITY);
    EXPECT_FALSE(texture->isAutoUpdated());
    EXPECT_TRUE(texture->needsTextureFlipping());
    EXPECT_EQ(texture->suggestPixelFormat(), PF_A8B8G8R8);

    // The viewport covers the whole texture, and applying it turns the clear and the draw away
    // from the window.
    Viewport* vp = texture->addViewport(nullptr);
    mRenderSystem->_applyViewport(vp);
    mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, VeskTest::toColourValue(kBlue));
    TestGeometry left(VeskTest::rectCorners(16, 8, {0, 0, 8, 8}, 0.0f, kRed));
    draw(left, RenderOperation::OT_TRIANGLE_FAN);
    EXPECT_TRUE(VeskTest::imagesMatch("TargetGpuTest-render-texture", readBack(*texture),
        VeskTest::expectedImage(16, 8, kBlue, {{{0, 0, 8, 8}, kRed}}), 0));
    // The window was not touched.
    clearWindow(kBlack);
    EXPECT_EQ(readBack(*mWindow).at(2, 2), kBlack);

    // Floating-point surfaces keep their values.
    GLRenderTexture* hdr = mRenderSystem->createRenderTexture("hdr", 4, 4, PF_FLOAT32_RGBA);
    mRenderSystem->_applyViewport(hdr->addViewport(nullptr));
    // 2.5 and -1 lie outside the range of an 8-bit channel and would come back as 1 and 0. They
    // must survive both the clear and the read. The values are exact in binary, so plain equality
    // holds.
    mRenderSystem->clearTargetBuffers(FBT_COLOUR, ColourValue(0.25f, 2.5f, -1.0f, 1.0f));
    float rgba[4] = {};
    hdr->copyContentsToMemory(Box(1, 1, 2, 2), PixelBox(1, 1, 1, PF_FLOAT32_RGBA, rgba));
    EXPECT_EQ(rgba[0], 0.25f);
    EXPECT_EQ(rgba[1], 2.5f);
    EXPECT_EQ(rgba[2], -1.0f);

    uint32 pixel = 0;
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] {
            // Box and format are valid here; it is the request for a back buffer that a render
            // texture refuses.
            texture->copyContentsToMemory(
                Box(0, 0, 1, 1), PixelBox(1, 1, 1, PF_A8B8G8R8, &pixel), RenderTarget::FB_BACK);
        },
        "Invalid buffer.", "RenderTexture::copyContentsToMemory");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mRenderSystem->createRenderTexture("depth", 4, 4, PF_DEPTH); },
        "Pixel format PF_DEPTH cannot be rendered into.", "GLRenderSystem::createRenderTexture");
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mRenderSystem->createRenderTexture("hdr", 4, 4); },
        "A render target named 'hdr' exists already.", "GLRenderSystem::createRenderTexture");
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mRenderSystem->createRenderTexture("flat", 4, 0); },
        "A render texture needs a width and a height of at least 1 pixel, not 4 x 0.",
        "GLRenderSystem::createRenderTexture");
}

TEST_F(TargetGpuTest, MultipleRenderTargetsWriteEverySurface)
{
    GLRenderTexture* first = mRenderSystem->createRenderTexture("first", 8, 8);
    GLRenderTexture* second = mRenderSystem->createRenderTexture("second", 8, 8);
    MultiRenderTarget* mrt = mRenderSystem->makeMultiRenderTarget("both");
    // A multiple render target has no size of its own: it reports 0 until a surface is bound and
    // then takes the size of that surface.
    EXPECT_EQ(mrt->getWidth(), 0u);
    mrt->bindSurface(0, first);
    mrt->bindSurface(1, second);
    EXPECT_EQ(mrt->getWidth(), 8u);
    EXPECT_TRUE(mrt->needsTextureFlipping());

    // The shader's output locations correspond to the attachment numbers: location 0 goes to
    // `first` and location 1 to `second`. The vertex colour is not read, so the white of the
    // rectangle appears nowhere.
    VeskTest::TestProgram program("layout(location = VESK_ATTRIBUTE_POSITION) in vec3 position;\n"
                                  "void main() { gl_Position = vec4(position, 1.0); }\n",
        "layout(location = 0) out vec4 colour0;\nlayout(location = 1) out vec4 colour1;\n"
        "void main() { colour0 = vec4(1, 0, 0, 1); colour1 = vec4(0, 0, 1, 1); }\n");
    ASSERT_TRUE(program.ok()) << program.log();
    mRenderSystem->_useGLProgram(program.name());
    // Added after the surfaces are bound, when the target has a size for the viewport to cover.
    mRenderSystem->_applyViewport(mrt->addViewport(nullptr));
    // A single clear has to reach both surfaces, since both comparisons expect black around the
    // rectangle.
    mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, VeskTest::toColourValue(kBlack));
    TestGeometry quad(VeskTest::rectCorners(8, 8, {2, 2, 6, 6}, 0.0f, kWhite));
    draw(quad, RenderOperation::OT_TRIANGLE_FAN);
    EXPECT_TRUE(VeskTest::imagesMatch(
        "TargetGpuTest-mrt-0", readBack(*first), VeskTest::expectedImage(8, 8, kBlack, {{{2, 2, 6, 6}, kRed}}), 0));
    EXPECT_TRUE(VeskTest::imagesMatch(
        "TargetGpuTest-mrt-1", readBack(*second), VeskTest::expectedImage(8, 8, kBlack, {{{2, 2, 6, 6}, kBlue}}), 0));

    // Same height, other width: a single differing dimension is enough for a refusal.
    GLRenderTexture* other = mRenderSystem->createRenderTexture("other", 4, 8);
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mrt->bindSurface(2, other); },
        "Render texture 'other' (4 x 8, 0 samples) does not match the surfaces bound to 'both' (8 x 8, 0 samples).",
        "GLMultiRenderTarget::bindSurface");
    // A refused bind must leave the slot empty.
    EXPECT_EQ(mrt->getBoundSurface(2), nullptr);
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mrt->bindSurface(64, first); },
        "Attachment 64 is beyond the 8 colour attachments this device offers.", "GLMultiRenderTarget::bindSurface");
    uint32 pixel = 0;
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mrt->copyContentsToMemory(Box(0, 0, 1, 1), PixelBox(1, 1, 1, PF_A8B8G8R8, &pixel)); },
        "Cannot get MultiRenderTargets pixels", "MultiRenderTarget::copyContentsToMemory");
    // With its last surface gone the target goes back to size 0 and gives up its depth buffer as
    // well.
    mrt->unbindSurface(0);
    mrt->unbindSurface(1);
    EXPECT_EQ(mrt->getWidth(), 0u);
    EXPECT_EQ(mrt->getDepthBuffer(), nullptr);
}

TEST_F(TargetGpuTest, TargetsGetDepthBuffersFromTheirPools)
{
    // Using the window attaches its depth buffer, so the pointer is fetched after this.
    clearWindow(kBlack);
    DepthBuffer* windowDepth = mWindow->getDepthBuffer();
    ASSERT_NE(windowDepth, nullptr);
    EXPECT_EQ(windowDepth->getPoolId(), DepthBuffer::POOL_DEFAULT);
    EXPECT_EQ(windowDepth->getWidth(), windowWidth);

    // A smaller target of the same pool shares it; one of another pool, or a multisampled one, gets its own;
    // pool 0 gets none.
    GLRenderTexture* small = mRenderSystem->createRenderTexture("small", 16, 16);
    // The depth buffer is chosen when the target becomes current, so the checks follow the applied
    // viewport. A buffer 32 pixels wide is large enough for a target of 16.
    mRenderSystem->_applyViewport(small->addViewport(nullptr));
    EXPECT_EQ(small->getDepthBuffer(), windowDepth);
    GLRenderTexture* pooled = mRenderSystem->createRenderTexture("pooled", 16, 16);
    // Set before the target is first made current, since that is when it picks a buffer.
    pooled->setDepthBufferPool(7);
    mRenderSystem->_applyViewport(pooled->addViewport(nullptr));
    ASSERT_NE(pooled->getDepthBuffer(), nullptr);
    EXPECT_NE(pooled->getDepthBuffer(), windowDepth);
    EXPECT_EQ(pooled->getDepthBuffer()->getPoolId(), 7);
    // GL wants the attachments of a framebuffer to agree in their number of samples, so the
    // window's single-sampled buffer cannot serve here although it is large enough and in the same
    // pool.
    GLRenderTexture* samples = mRenderSystem->createRenderTexture("samples", 16, 16, PF_A8B8G8R8, 4);
    mRenderSystem->_applyViewport(samples->addViewport(nullptr));
    ASSERT_NE(samples->getDepthBuffer(), nullptr);
    EXPECT_EQ(samples->getDepthBuffer()->getFsaa(), 4u);
    GLRenderTexture* none = mRenderSystem->createRenderTexture("none", 16, 16);
    none->setDepthBufferPool(DepthBuffer::POOL_NO_DEPTH);
    mRenderSystem->_applyViewport(none->addViewport(nullptr));
    EXPECT_EQ(none->getDepthBuffer(), nullptr);
    // The window and `small` share one buffer and `samples` has the other. The one for `pooled` is
    // in pool 7, and `none` adds nothing.
    EXPECT_EQ(mRenderSystem->getDepthBufferPools().at(DepthBuffer::POOL_DEFAULT).size(), 2u);

    // The shared depth buffer really tests depth in both targets: a far quad behind a near one.
    mRenderSystem->_applyDepthState(true, true, CMPF_LESS);
    mRenderSystem->_applyViewport(small->getViewport(0));
    // The depth must be cleared as well, because the buffer is shared and may hold what other
    // targets wrote.
    mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, VeskTest::toColourValue(kBlack));
    TestGeometry nearQuad(VeskTest::rectCorners(16, 16, {0, 0, 8, 16}, -0.5f, kRed));
    TestGeometry farQuad(VeskTest::rectCorners(16, 16, {0, 0, 16, 16}, 0.5f, kBlue));
    draw(nearQuad, RenderOperation::OT_TRIANGLE_FAN);
    // The far quad comes second, so without a working depth test it would cover the red half too.
    draw(farQuad, RenderOperation::OT_TRIANGLE_FAN);
    EXPECT_TRUE(VeskTest::imagesMatch("TargetGpuTest-shared-depth", readBack(*small),
        VeskTest::expectedImage(16, 16, kBlue, {{{0, 0, 8, 16}, kRed}}), 0));

    // A window that grows lets its buffer go and gets a larger one when next drawn into; its viewport
    // follows.
    mWindow->resize(48, 40);
    EXPECT_EQ(mWindow->getDepthBuffer(), nullptr);
    EXPECT_EQ(mViewport->getActualWidth(), 48);
    EXPECT_EQ(mViewport->getActualHeight(), 40);
    mRenderSystem->_applyViewport(mViewport);
    ASSERT_NE(mWindow->getDepthBuffer(), nullptr);
    // At least as wide, not exactly: a pool may hand out a larger buffer than the target needs.
    EXPECT_GE(mWindow->getDepthBuffer()->getWidth(), 48u);
    mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, VeskTest::toColourValue(kGreen));
    const VeskTest::TestImage grown = readBack(*mWindow);
    EXPECT_EQ(grown.width(), 48u);
    // The last pixel of the grown window, outside the old 32 x 32 area, so the clear must follow
    // the new size.
    EXPECT_EQ(grown.at(47, 39), kGreen);
}

TEST_F(TargetGpuTest, MultisampledWindowsResolveWhenRead)
{
    NameValuePairList misc;
    misc["FSAA"] = "4";
    // The sample count travels as text in the option list; the window reports it as a number, and
    // its depth buffer has to match it.
    RenderWindow* window = mRenderSystem->makeRenderWindow("multisampled", 16, 16, false, &misc);
    EXPECT_EQ(window->getFSAA(), 4u);
    Viewport* vp = window->addViewport(nullptr);
    mRenderSystem->_applyViewport(vp);
    ASSERT_NE(window->getDepthBuffer(), nullptr);
    EXPECT_EQ(window->getDepthBuffer()->getFsaa(), 4u);
    mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, VeskTest::toColourValue(kBlack));
    // A diagonal edge: pixels on it are partly covered, the others fully or not at all.
    TestGeometry triangle({VeskTest::rectCorners(16, 16, {0, 0, 16, 16}, 0.0f, kWhite)[0],
        VeskTest::rectCorners(16, 16, {0, 0, 16, 16}, 0.0f, kWhite)[1],
        VeskTest::rectCorners(16, 16, {0, 0, 16, 16}, 0.0f, kWhite)[2]});
    // The first three corners are bottom left, bottom right and top right, so the triangle fills
    // the lower right half. (12, 12) is well inside it and (3, 1) well outside.
    draw(triangle, RenderOperation::OT_TRIANGLE_LIST);
    const VeskTest::TestImage image = readBack(*window);
    EXPECT_EQ(image.at(12, 12), kWhite);
    EXPECT_EQ(image.at(3, 1), kBlack);
    int partial = 0;
    for (unsigned i = 0; i < 16; ++i) {
        // Pixels with x + y = 15 lie along the slanted edge, which cuts them in half. With four
        // samples a half-covered pixel resolves to a grey near 128, while a single sample would
        // give 0 or 255. More than half of the 16 have to be grey, which leaves room for
        // differences between sample patterns.
        const uint8_t v = image.at(i, 15 - i).r;
        partial += v > 0 && v < 255;
    }
    EXPECT_GT(partial, 8) << "the diagonal is not antialiased";

    // Refusals of window creation.
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mRenderSystem->makeRenderWindow("multisampled", 4, 4, false); },
        "A render target of the same name 'multisampled' already exists.  You cannot create a new window with this "
        "name.",
        "RenderSystem::createRenderWindow");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mRenderSystem->makeRenderWindow("empty", 0, 4, false); },
        "A window needs a width and a height of at least 1 pixel, not 0 x 4.", "GLRenderWindow::create");
    // A refused window must not stay behind under its name, or the name could not be used again.
    EXPECT_EQ(mRenderSystem->getRenderTarget("empty"), nullptr);
}

TEST_F(TargetGpuTest, WindowsAnswerTheirAttributes)
{
    GLuint framebuffer = 0;
    // The attribute is written through an untyped pointer, so the variable must have the type that
    // belongs to the name: a GLuint here and a bool for HEADLESS. The compiler cannot check this.
    mWindow->getCustomAttribute("GLFRAMEBUFFER", &framebuffer);
    EXPECT_TRUE(glIsFramebuffer(framebuffer));
    bool headless = false;
    mWindow->getCustomAttribute("HEADLESS", &headless);
    EXPECT_TRUE(headless);
    EXPECT_FALSE(mWindow->needsTextureFlipping());
    EXPECT_TRUE(mWindow->isVisible());
    EXPECT_FALSE(mWindow->isClosed());
    EXPECT_TRUE(mWindow->isPrimary());
    mWindow->setHidden(true);
    EXPECT_FALSE(mWindow->isVisible());
    // Swapping a hidden, headless window must simply return without an exception.
    mWindow->swapBuffers();
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mWindow->getCustomAttribute("NOTHING", &headless); },
        "Attribute not found. NOTHING", " RenderTarget::getCustomAttribute");
    // Closes the window and frees its GL objects at once. The framebuffer name saved above must
    // then no longer be known to GL, while the window object itself can still be asked whether it
    // is closed.
    mWindow->destroy();
    EXPECT_TRUE(mWindow->isClosed());
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
}

} // namespace

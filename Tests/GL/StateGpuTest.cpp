// The state slots of the GL render system, seen in the pixels they produce: depth order, stencil masking
// (one- and two-sided), blending, culling with inverted winding, colour writes, depth bias, polygon modes,
// clip planes, alpha to coverage, and the sampler state of the texture units.

#include "GLTestSupport.h"

#include <VeskException.h>
#include <VeskPlane.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskRenderWindow.h>
#include <VeskViewport.h>

using namespace Vesk;
using VeskTest::kBlack;
using VeskTest::kBlue;
using VeskTest::kGreen;
using VeskTest::kRed;
using VeskTest::kWhite;
using VeskTest::PixelRect;
using VeskTest::Rgba;
using VeskTest::TestGeometry;
using VeskTest::TestVertex;

namespace {

// Draws flat coloured rectangles through the render system under chosen state, reads the window
// back and compares the pixels with an image built from the same kind of rectangles. Where pixels
// cannot tell, as with a state that should be switched off altogether, the tests ask GL directly.
// Settings stay in force from one draw to the next, so the order of calls inside a test matters,
// and the table-driven tests set or clear what they depend on at the start of a round. The sampler
// test at the end draws nothing and reads the sampler object of one texture unit.
class StateGpuTest : public VeskTest::GLRenderSystemFixture {
protected:
    // The rectangle is scaled by the size of the fixture's window, so this helper suits draws into
    // that window; a target of another size needs its own geometry. The corners run round the
    // rectangle, as a triangle fan requires.
    void drawRect(PixelRect rect, Rgba colour, float z = 0.0f)
    {
        TestGeometry quad(VeskTest::rectCorners(windowWidth, windowHeight, rect, z, colour));
        draw(quad, RenderOperation::OT_TRIANGLE_FAN);
    }
    // The rectangle with its corners in clockwise order as GL sees them (a back face).
    void drawClockwiseRect(PixelRect rect, Rgba colour)
    {
        std::vector<TestVertex> corners = VeskTest::rectCorners(windowWidth, windowHeight, rect, 0.0f, colour);
        // Starts at the same corner and walks round the other way. The same pixels are covered,
        // but both triangles of the fan turn their back.
        TestGeometry quad({corners[0], corners[3], corners[2], corners[1]});
        draw(quad, RenderOperation::OT_TRIANGLE_FAN);
    }
    VeskTest::TestImage expected(Rgba background, const std::vector<std::pair<PixelRect, Rgba>>& rects)
    {
        return VeskTest::expectedImage(windowWidth, windowHeight, background, rects);
    }
};

// Left, top, right and bottom in pixels, counted from the top left corner, with right and bottom
// exclusive. The two halves therefore meet at x = 16 without overlapping. The numbers fit a window
// of 32 x 32.
const PixelRect kWholeWindow{0, 0, 32, 32};
const PixelRect kLeftHalf{0, 0, 16, 32};
const PixelRect kRightHalf{16, 0, 32, 32};

TEST_F(StateGpuTest, DepthStateDecidesWhatStaysInFront)
{
    // A near red rectangle on the left half, then a far blue one over everything, then a green probe over
    // everything just behind the blue one: whether it shows tells whether the blue one wrote its depth.
    struct Case {
        const char* name;
        bool check, write;
        CompareFunction func;
        Real clearDepth;
        Rgba left, right;
    };
    // In the first case blue at 0.5 loses to red at -0.5 on the left and wins on the empty right.
    // Writing without checking is the awkward one: GL writes no depth while its depth test is
    // disabled, so the test must stay on with a function that lets everything pass. Were it simply
    // off, the green probe would show. In the last two cases the depth stays at the cleared 1, the
    // probe at 0.8 is nearer, and green covers both halves.
    const Case cases[] = {
        {"check-write-less-equal", true, true, CMPF_LESS_EQUAL, 1.0f, kRed, kBlue},
        {"check-write-greater-equal", true, true, CMPF_GREATER_EQUAL, 0.0f, kBlue, kBlue},
        {"write-without-check", false, true, CMPF_LESS_EQUAL, 1.0f, kBlue, kBlue},
        {"neither", false, false, CMPF_LESS_EQUAL, 1.0f, kGreen, kGreen},
        {"check-without-write", true, false, CMPF_LESS, 1.0f, kGreen, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mRenderSystem->_applyViewport(mViewport);
        mRenderSystem->_applyDepthState(true, true, CMPF_LESS_EQUAL);
        // The cleared depth belongs to the comparison: over a depth of 1 a greater-or-equal check
        // would reject both rectangles, so that case starts from 0.
        mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, ColourValue::Black, c.clearDepth);
        mRenderSystem->_applyDepthState(c.check, c.write, c.func);
        drawRect(kLeftHalf, kRed, -0.5f);
        drawRect(kWholeWindow, kBlue, 0.5f);
        // The probe has its own fixed state, checking without writing, so it reads the depth left
        // by the case and not the case's settings.
        mRenderSystem->_applyDepthState(true, false, CMPF_LESS);
        drawRect(kWholeWindow, kGreen, 0.8f);
        EXPECT_TRUE(VeskTest::imagesMatch(std::string("StateGpuTest-depth-") + c.name, readBack(*mWindow),
            expected(kBlack, {{kLeftHalf, c.left}, {kRightHalf, c.right}}), 0));
    }
    // The three single settings change one part each.
    mRenderSystem->_applyDepthState(true, true, CMPF_LESS_EQUAL);
    mRenderSystem->_applyDepthCheck(false);
    // Writes have to go too before GL's depth test may be off, because depth is written only while
    // that test is enabled.
    mRenderSystem->_applyDepthWrite(false);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    mRenderSystem->_applyDepthCheck(true);
    // Set while the check is on, when the requested function has to be the one GL holds.
    mRenderSystem->_applyDepthFunction(CMPF_GREATER);
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_GREATER);
}

TEST_F(StateGpuTest, StencilMasksWhereLaterDrawsLand)
{
    // The draws below count on a stencil whose lowest bit is clear outside the rectangle; a 1 left
    // there would let red and green through.
    clearWindow(kBlack);
    mRenderSystem->_applyStencilCheck(true);
    // Write 1 into the stencil under a rectangle, without touching the colour.
    mRenderSystem->_applyColourWrite(false, false, false, false);
    // The three operations are for stencil failure, depth failure and pass. Since the comparison
    // lets everything pass, the last one runs and writes the reference 1 wherever the rectangle
    // lands.
    mRenderSystem->_applyStencilState(CMPF_ALWAYS_PASS, 1, 0xFF, 0xFF, SOP_KEEP, SOP_KEEP, SOP_REPLACE, false, false);
    drawRect({8, 8, 24, 24}, kWhite);
    mRenderSystem->_applyColourWrite(true, true, true, true);
    // From here on the operations are all SOP_KEEP, so a draw can test the mask without changing
    // it for the next one. The red draw takes the pixels that hold 1 and the blue draw takes the
    // rest, which leaves no black.
    mRenderSystem->_applyStencilState(CMPF_EQUAL, 1, 0xFF, 0xFF, SOP_KEEP, SOP_KEEP, SOP_KEEP, false, false);
    drawRect(kWholeWindow, kRed);
    mRenderSystem->_applyStencilState(CMPF_NOT_EQUAL, 1, 0xFF, 0xFF, SOP_KEEP, SOP_KEEP, SOP_KEEP, false, false);
    drawRect(kWholeWindow, kBlue);
    EXPECT_TRUE(VeskTest::imagesMatch(
        "StateGpuTest-stencil", readBack(*mWindow), expected(kBlue, {{{8, 8, 24, 24}, kRed}}), 0));

    // The compare mask: only the low bit is compared.
    mRenderSystem->_applyStencilState(CMPF_EQUAL, 3, 0x01, 0xFF, SOP_KEEP, SOP_KEEP, SOP_KEEP, false, false);
    // Inside the rectangle 3 & 1 equals 1 & 1, so green passes; outside the low bit is 0 and blue
    // stays. With the full mask 3 would not equal 1 and nothing would be drawn.
    drawRect(kWholeWindow, kGreen);
    EXPECT_TRUE(VeskTest::imagesMatch(
        "StateGpuTest-stencil-mask", readBack(*mWindow), expected(kBlue, {{{8, 8, 24, 24}, kGreen}}), 0));
    mRenderSystem->_applyStencilCheck(false);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(StateGpuTest, TwoSidedStencilCountsBackFacesTheOtherWay)
{
    // Stencil starts at 1; a front face on the left and a back face on the right, both "incrementing":
    // the front one makes 2, the back one 0. Inverting the winding swaps the faces.
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted winding" : "normal winding");
        mRenderSystem->setInvertVertexWinding(inverted);
        mRenderSystem->_applyViewport(mViewport);
        // Back faces must get as far as the stencil test, so nothing may be culled.
        mRenderSystem->_applyCullingMode(CULL_NONE);
        // Starting from 1 leaves room for one step either way, so neither clamping nor wrapping at
        // the ends of the range can affect the result.
        mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH | FBT_STENCIL, ColourValue::Black, 1.0f, 1);
        mRenderSystem->_applyStencilCheck(true);
        mRenderSystem->_applyColourWrite(false, false, false, false);
        // One operation is given for both sides; with the two-sided flag set, back faces get its
        // opposite. The reference 0 plays no part, because the comparison passes regardless and an
        // increment does not use it.
        mRenderSystem->_applyStencilState(
            CMPF_ALWAYS_PASS, 0, 0xFF, 0xFF, SOP_KEEP, SOP_KEEP, SOP_INCREMENT, true, false);
        drawRect(kLeftHalf, kWhite);
        drawClockwiseRect(kRightHalf, kWhite);
        mRenderSystem->_applyColourWrite(true, true, true, true);
        // One-sided again, so the whole-window rectangles are tested alike whichever way they face
        // under the current winding. Red marks a stencil of 2 and the next draw marks 0 in green;
        // a pixel still at 1 would stay black and fail the comparison.
        mRenderSystem->_applyStencilState(CMPF_EQUAL, 2, 0xFF, 0xFF, SOP_KEEP, SOP_KEEP, SOP_KEEP, false, false);
        drawRect(kWholeWindow, kRed);
        mRenderSystem->_applyStencilState(CMPF_EQUAL, 0, 0xFF, 0xFF, SOP_KEEP, SOP_KEEP, SOP_KEEP, false, false);
        drawRect(kWholeWindow, kGreen);
        mRenderSystem->_applyStencilCheck(false);
        // Inverted, the left rectangle counts as a back face: 1 goes down to 0 and shows green,
        // while the right one goes up to 2 and shows red.
        const Rgba incremented = inverted ? kGreen : kRed;
        const Rgba decremented = inverted ? kRed : kGreen;
        EXPECT_TRUE(VeskTest::imagesMatch(std::string("StateGpuTest-two-sided-") + (inverted ? "inverted" : "normal"),
            readBack(*mWindow), expected(kBlack, {{kLeftHalf, incremented}, {kRightHalf, decremented}}), 0));
    }
    mRenderSystem->setInvertVertexWinding(false);
}

TEST_F(StateGpuTest, BlendingCombinesWithWhatIsThere)
{
    // Half-transparent red over opaque blue.
    struct Case {
        const char* name;
        SceneBlendFactor source, dest;
        SceneBlendOperation op;
        Rgba result;
    };
    // The source is (255, 0, 0, 128) and the window holds (0, 0, 255, 255). For "alpha" the source
    // weighs 128/255: red 128, blue 255 - 128 = 127, alpha 64 + 127 = 191. Sums stop at 255 and
    // differences at 0, so "subtract" gives alpha 128 - 255 = 0 and "reverse-subtract" gives 127.
    // "modulate" multiplies the two: no colour channel is set in both, and alpha stays 128.
    const Case cases[] = {
        {"alpha", SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA, SBO_ADD, {128, 0, 127, 191}},
        {"add", SBF_ONE, SBF_ONE, SBO_ADD, {255, 0, 255, 255}},
        {"subtract", SBF_ONE, SBF_ONE, SBO_SUBTRACT, {255, 0, 0, 0}},
        {"reverse-subtract", SBF_ONE, SBF_ONE, SBO_REVERSE_SUBTRACT, {0, 0, 255, 127}},
        {"min", SBF_ONE, SBF_ONE, SBO_MIN, {0, 0, 0, 128}},
        {"max", SBF_ONE, SBF_ONE, SBO_MAX, {255, 0, 255, 255}},
        {"modulate", SBF_DEST_COLOUR, SBF_ZERO, SBO_ADD, {0, 0, 0, 128}},
        {"replace", SBF_ONE, SBF_ZERO, SBO_ADD, {255, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mRenderSystem->_applySceneBlend(SBF_ONE, SBF_ZERO);
        clearWindow(kBlue);
        mRenderSystem->_applySceneBlend(c.source, c.dest, c.op);
        drawRect({4, 4, 12, 12}, Rgba{255, 0, 0, 128});
        const VeskTest::TestImage image = readBack(*mWindow);
        // One step of tolerance, since GL implementations may round 8-bit blending differently.
        // The pixel at (20, 20) lies outside the rectangle and must keep the cleared blue.
        EXPECT_LE(VeskTest::channelDifference(image.at(8, 8), c.result), 1) << ::testing::PrintToString(image.at(8, 8));
        EXPECT_EQ(image.at(20, 20), kBlue);
    }
    // Replacing is no blending at all.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(StateGpuTest, CullingFollowsTheWindingAndItsInversion)
{
    struct Case {
        CullingMode mode;
        bool inverted;
        bool anticlockwiseShown, clockwiseShown;
    };
    // The mode names the winding that is hidden. Inversion swaps the outcome: CULL_CLOCKWISE
    // normally keeps the anticlockwise rectangle, and with inverted winding it keeps the clockwise
    // one. CULL_NONE shows both either way.
    const Case cases[] = {
        {CULL_NONE, false, true, true},
        {CULL_CLOCKWISE, false, true, false},
        {CULL_ANTICLOCKWISE, false, false, true},
        {CULL_CLOCKWISE, true, false, true},
        {CULL_ANTICLOCKWISE, true, true, false},
        {CULL_NONE, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.inverted ? " inverted" : ""));
        clearWindow(kBlack);
        mRenderSystem->setInvertVertexWinding(c.inverted);
        mRenderSystem->_applyCullingMode(c.mode);
        // The getter must return the mode as it was asked for, even when inversion makes the
        // opposite face disappear.
        EXPECT_EQ(mRenderSystem->_getCullingMode(), c.mode);
        drawRect(kLeftHalf, kRed);
        drawClockwiseRect(kRightHalf, kGreen);
        EXPECT_TRUE(VeskTest::imagesMatch("StateGpuTest-cull-" + std::to_string(c.mode) + (c.inverted ? "-inv" : ""),
            readBack(*mWindow),
            expected(kBlack,
                {{kLeftHalf, c.anticlockwiseShown ? kRed : kBlack}, {kRightHalf, c.clockwiseShown ? kGreen : kBlack}}),
            0));
    }
    mRenderSystem->setInvertVertexWinding(false);
}

TEST_F(StateGpuTest, ColourWritesDepthBiasAndPolygonModes)
{
    clearWindow(kBlack);
    // Green and alpha are masked, so the pixel keeps green 0 and alpha 255 from the clear while
    // red and blue become 255. The drawn alpha of 0 must not arrive.
    mRenderSystem->_applyColourWrite(true, false, true, false);
    drawRect(kWholeWindow, Rgba{255, 255, 255, 0});
    EXPECT_EQ(readBack(*mWindow).at(3, 3), (Rgba{255, 0, 255, 255}));
    mRenderSystem->_applyColourWrite(true, true, true, true);

    // A second rectangle in the same plane passes a strict depth test only when biased towards the camera.
    clearWindow(kBlack);
    mRenderSystem->_applyDepthState(true, true, CMPF_LESS);
    drawRect(kWholeWindow, kRed);
    drawRect(kLeftHalf, kGreen);
    // Blue has the same depth as the red beneath it, so a strict less test lets it through only if
    // the bias lowers its depth. A positive bias therefore means nearer, the opposite of the sign
    // of GL's own polygon offset. The unbiased green on the left fails.
    mRenderSystem->_applyDepthBias(1.0f);
    drawRect(kRightHalf, kBlue);
    mRenderSystem->_applyDepthBias(0.0f);
    // A bias of zero has to switch the offset off, not leave it enabled with zero values.
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_TRUE(VeskTest::imagesMatch(
        "StateGpuTest-depth-bias", readBack(*mWindow), expected(kBlack, {{kLeftHalf, kRed}, {kRightHalf, kBlue}}), 0));

    // Wireframe and points leave the inside of a rectangle empty.
    mRenderSystem->_applyDepthState(false, false, CMPF_ALWAYS_PASS);
    for (PolygonMode mode : {PM_WIREFRAME, PM_POINTS}) {
        clearWindow(kBlack);
        mRenderSystem->_applyPolygonMode(mode);
        drawRect({4, 4, 28, 28}, kRed);
        const VeskTest::TestImage image = readBack(*mWindow);
        // In wireframe the edge shared by the fan's two triangles is drawn as well. It runs from
        // the bottom left to the top right corner through pixels with x + y = 31, such as (15,
        // 16), so (16, 16) lies just beside it. Moving the probe onto that line would break the
        // check.
        EXPECT_EQ(image.at(16, 16), kBlack) << "mode " << mode;
        if (mode == PM_WIREFRAME) {
            // The edge lies exactly on the border between columns 3 and 4, so either column may
            // receive the line.
            EXPECT_TRUE(image.at(3, 16) == kRed || image.at(4, 16) == kRed) << "the left edge is missing";
        }
    }
    mRenderSystem->_applyPolygonMode(PM_SOLID);
    clearWindow(kBlack);
    drawRect({4, 4, 28, 28}, kRed);
    EXPECT_EQ(readBack(*mWindow).at(16, 16), kRed);
}

TEST_F(StateGpuTest, ClipPlanesReachProgramsThroughTheirBlock)
{
    // The block must match what the render system fills in: eight planes, then the count, at
    // binding 14. Distances past the count are written as 1.0, which keeps the vertex, so none is
    // left undefined.
    VeskTest::TestProgram program(
        "layout(location = VESK_ATTRIBUTE_POSITION) in vec3 position;\n"
        "layout(location = VESK_ATTRIBUTE_DIFFUSE) in vec4 colour;\n"
        "layout(std140, binding = 14) uniform VeskClipPlanes { vec4 planes[8]; int count; };\n"
        "out float gl_ClipDistance[8];\n"
        "out vec4 vColour;\n"
        "void main() {\n"
        "  gl_Position = vec4(position, 1.0); vColour = colour;\n"
        "  for (int i = 0; i < 8; ++i)\n"
        "    gl_ClipDistance[i] = i < count ? dot(planes[i], vec4(position, 1.0)) : 1.0;\n"
        "}\n",
        VeskTest::colouredFragmentShader());
    ASSERT_TRUE(program.ok()) << program.log();
    mRenderSystem->_useGLProgram(program.name());

    // Keep x >= 0 (the right half) and y <= 0.5 (all but the top quarter).
    PlaneList planes{Plane(Vector3(1, 0, 0), 0.0f), Plane(Vector3(0, -1, 0), 0.5f)};
    mRenderSystem->setClipPlanes(planes);
    clearWindow(kBlack);
    drawRect(kWholeWindow, kRed);
    EXPECT_EQ(mRenderSystem->_getAppliedClipPlaneCount(), 2u);
    // Two planes use clip distances 0 and 1; distance 2 must stay off.
    EXPECT_TRUE(glIsEnabled(GL_CLIP_DISTANCE1));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE2));
    EXPECT_TRUE(VeskTest::imagesMatch(
        "StateGpuTest-clip-planes", readBack(*mWindow), expected(kBlack, {{{16, 8, 32, 32}, kRed}}), 0));

    mRenderSystem->resetClipPlanes();
    clearWindow(kBlack);
    drawRect(kWholeWindow, kGreen);
    EXPECT_EQ(mRenderSystem->_getAppliedClipPlaneCount(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE0));
    // The same program is still in use, and (2, 2) is a pixel that both planes cut away before.
    // Green there means the planes no longer apply.
    EXPECT_EQ(readBack(*mWindow).at(2, 2), kGreen);
}

TEST_F(StateGpuTest, AlphaToCoverageNeedsSamplesAndKeepsTheRejectForPrograms)
{
    NameValuePairList misc;
    // Coverage needs a target with several samples per pixel, so the test makes its own window
    // with four.
    misc["FSAA"] = "4";
    RenderWindow* window = mRenderSystem->makeRenderWindow("samples", 8, 8, false, &misc);
    mRenderSystem->_applyViewport(window->addViewport(nullptr));
    for (bool coverage : {false, true}) {
        mRenderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, ColourValue::Black);
        mRenderSystem->_applyAlphaReject(CMPF_GREATER_EQUAL, 100, coverage);
        EXPECT_EQ(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), coverage ? GL_TRUE : GL_FALSE);
        // Built for the 8 x 8 window here, because drawRect scales by the size of the fixture's
        // window.
        TestGeometry quad(VeskTest::rectCorners(8, 8, {0, 0, 8, 8}, 0.0f, Rgba{255, 255, 255, 128}));
        draw(quad, RenderOperation::OT_TRIANGLE_FAN);
        const uint8_t red = readBack(*window).at(4, 4).r;
        // An alpha of 128 covers about two of the four samples, which resolve to a red near 128
        // over black. The bounds also accept one sample (about 64) or three (about 191), and rule
        // out none and all. Without coverage the alpha has no effect and red is 255.
        if (coverage)
            EXPECT_TRUE(red > 32 && red < 224) << "alpha 0.5 should cover about half the samples, got " << int(red);
        else
            EXPECT_EQ(red, 255);
    }
    // Both variables start with values other than the expected ones, so a getter that writes
    // nothing is noticed.
    CompareFunction func = CMPF_ALWAYS_FAIL;
    unsigned char value = 0;
    mRenderSystem->getAlphaReject(func, value);
    EXPECT_EQ(func, CMPF_GREATER_EQUAL);
    EXPECT_EQ(value, 100);
    // Coverage is asked for, but with a comparison that rejects nothing it has to stay off.
    mRenderSystem->_applyAlphaReject(CMPF_ALWAYS_PASS, 0, true);
    EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
}

TEST_F(StateGpuTest, TextureUnitsKeepTheirSamplerState)
{
    // The name is fetched once and read throughout the test, so the setters must change this
    // sampler object in place and not replace it.
    const GLuint sampler = mRenderSystem->_getSampler(3);
    ASSERT_TRUE(glIsSampler(sampler));
    auto parameter = [sampler](GLenum name) {
        GLint value = 0;
        glGetSamplerParameteriv(sampler, name, &value);
        return value;
    };
    struct FilterCase {
        FilterOptions min, mip, mag;
        GLint minFilter, magFilter;
    };
    // GL has no separate mipmap filter, so `min` and `mip` together pick one minification value:
    // linear with a point mip gives GL_LINEAR_MIPMAP_NEAREST. FO_NONE gives the values without
    // mipmaps. FO_ANISOTROPIC maps to linear here, and the degree of anisotropy is set separately.
    const FilterCase filters[] = {
        {FO_POINT, FO_NONE, FO_POINT, GL_NEAREST, GL_NEAREST},
        {FO_LINEAR, FO_NONE, FO_LINEAR, GL_LINEAR, GL_LINEAR},
        {FO_POINT, FO_POINT, FO_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR},
        {FO_LINEAR, FO_POINT, FO_POINT, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST},
        {FO_POINT, FO_LINEAR, FO_POINT, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
        {FO_ANISOTROPIC, FO_LINEAR, FO_ANISOTROPIC, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    for (const FilterCase& f : filters) {
        // The call takes min, mag, mip while the struct lists min, mip, mag. Keep that in mind
        // when adding rows.
        mRenderSystem->_setTextureUnitFiltering(3, f.min, f.mag, f.mip);
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), f.minFilter) << f.min << "/" << f.mip;
        EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), f.magFilter) << f.mag;
    }
    // A different mode per axis, so that axes mixed up on the way to S, T and R show.
    mRenderSystem->_bindUnitAddressing(3, UVWAddressingMode{TAM_CLAMP, TAM_MIRROR, TAM_BORDER});
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_R), GL_CLAMP_TO_BORDER);
    mRenderSystem->_bindUnitCompareEnabled(3, true);
    mRenderSystem->_bindUnitCompareFunction(3, CMPF_GREATER);
    EXPECT_EQ(parameter(GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(parameter(GL_TEXTURE_COMPARE_FUNC), GL_GREATER);
    mRenderSystem->_bindUnitBorderColour(3, ColourValue(0.25f, 0.5f, 0.75f, 1.0f));
    GLfloat border[4] = {};
    glGetSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(border[1], 0.5f);
    mRenderSystem->_bindUnitMipmapBias(3, -1.5f);
    GLfloat bias = 0;
    glGetSamplerParameterfv(sampler, GL_TEXTURE_LOD_BIAS, &bias);
    EXPECT_EQ(bias, -1.5f);
    // Without the capability the enum may be unknown to GL, and the error it raises would fail the
    // check at the end of the test.
    if (mRenderSystem->getCapabilities()->hasCapability(RSC_ANISOTROPY)) {
        mRenderSystem->_bindUnitAnisotropy(3, 4);
        GLfloat anisotropy = 0;
        glGetSamplerParameterfv(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        // A request above what the device supports is cut to its maximum, so on a device limited
        // to 2 the result is 2.
        EXPECT_EQ(anisotropy, std::min(4.0f, mRenderSystem->getCapabilities()->getMaxSupportedAnisotropy()));
    }
    GLint bound = 0;
    // GL_SAMPLER_BINDING answers for the active texture unit, so unit 3 is selected on GL directly
    // for the query and unit 0 afterwards.
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(GLuint(bound), sampler);

    // Unbinding works; a unit past the last, or a texture before textures exist, is refused.
    mRenderSystem->_disableTextureUnit(3);
    // Units run from 0 to 15, so SAMPLER_UNITS, 16, is the first index to be refused.
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mRenderSystem->_bindUnitMipmapBias(GLRenderSystem::SAMPLER_UNITS, 0.0f); },
        "Texture unit 16 is beyond the 16 units of the OpenGL render system.", "GLRenderSystem::_bindUnitMipmapBias");
    // GL keeps an error flag until it is read, so this covers the calls before it as well,
    // including the refused one.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

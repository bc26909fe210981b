// Drawing through GLRenderSystem::_render: the six operation types, with and without indexes of 16 and 32
// bits, start offsets, instances with per-instance data and the global instance buffer, interpolated vertex
// colours against a reference image, and the statistics the base class keeps.

#include "GLTestSupport.h"

#include <VeskException.h>
#include <VeskHardwareBufferManager.h>
#include <VeskRenderWindow.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexIndexData.h>

#include <functional>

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

// A draw test clears the window, builds a TestGeometry, draws it through the render system and
// reads the window back. Most images are compared exactly; lines are checked at chosen pixels and
// interpolated colours with a tolerance of one.
class DrawGpuTest : public VeskTest::GLRenderSystemFixture { };

// A shape drawn with one operation type: its vertices in drawing order, the vertices an index buffer picks
// from with its indexes, and what the image must show.
struct Shape {
    RenderOperation::OperationType type;
    const char* name;
    std::vector<TestVertex> vertices;
    std::vector<TestVertex> indexedVertices;
    std::vector<uint32> indexes;
    // Only triangles count as faces: a list of 6 vertices gives 6 / 3 = 2, while a strip or fan of
    // 4 gives 4 - 2 = 2. Lines and points give 0.
    unsigned faces;
    // Checks the image; `what` names the case.
    std::function<void(const VeskTest::TestImage&, const std::string& what)> check;
};

// Positions are given in pixels and converted with `w` and `h`. The checks look as far as column
// 31 and row 30, so the window must be at least that large.
std::vector<Shape> shapes(unsigned w, unsigned h)
{
    // Left, top, right and bottom edge, in pixels.
    const PixelRect rect{4, 6, 20, 26};
    const std::vector<TestVertex> corners = VeskTest::rectCorners(w, h, rect, 0.0f, kRed);
    const VeskTest::TestImage filled = VeskTest::expectedImage(w, h, kBlack, {{rect, kRed}});
    // Captured by value, because the check is stored in the returned list and outlives this
    // function's locals. The same holds for expectPixels in the checks below.
    auto rectangle = [filled](const VeskTest::TestImage& image, const std::string& what) {
        EXPECT_TRUE(VeskTest::imagesMatch("DrawGpuTest-" + what, image, filled, 0));
    };
    auto expectPixels = [](const VeskTest::TestImage& image, const std::vector<std::pair<int, int>>& pixels,
                            Rgba colour, const std::string& what) {
        for (const auto& p : pixels)
            EXPECT_EQ(image.at(unsigned(p.first), unsigned(p.second)), colour)
                << what << " at " << p.first << ", " << p.second;
    };

    std::vector<Shape> list;
    // Triangles: one pixel-aligned rectangle, which every fill rule covers the same way.
    list.push_back({RenderOperation::OT_TRIANGLE_LIST, "triangle-list",
        {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]}, corners, {0, 1, 2, 0, 2, 3}, 2,
        rectangle});
    // The corners run round the rectangle but a strip needs them in a zigzag. The order 0, 1, 3, 2
    // gives the triangles 0-1-3 and 1-3-2, which fill it; 0, 1, 2, 3 would not.
    list.push_back({RenderOperation::OT_TRIANGLE_STRIP, "triangle-strip",
        {corners[0], corners[1], corners[3], corners[2]}, corners, {0, 1, 3, 2}, 2, rectangle});
    // A fan turns around its first vertex, so the ring order works as it is: 0-1-2 and 0-2-3.
    list.push_back({RenderOperation::OT_TRIANGLE_FAN, "triangle-fan", corners, corners, {0, 1, 2, 3}, 2, rectangle});

    // Lines through pixel centres: the pixels well inside them are drawn, their neighbours are not.
    const std::vector<TestVertex> lines{VeskTest::pixelCentre(w, h, 2, 10, kRed),
        VeskTest::pixelCentre(w, h, 28, 10, kRed), VeskTest::pixelCentre(w, h, 2, 20, kRed),
        VeskTest::pixelCentre(w, h, 28, 20, kRed)};
    // The indexed vertices are stored backwards and the indexes 3, 2, 1, 0 turn them round again,
    // so both ways draw the same two lines.
    list.push_back({RenderOperation::OT_LINE_LIST, "line-list", lines, {lines[3], lines[2], lines[1], lines[0]},
        {3, 2, 1, 0}, 0, [expectPixels](const VeskTest::TestImage& image, const std::string& what) {
            // The lines run from x = 2 to x = 28, but the checks keep between 4 and 25: GL's line
            // rules leave some freedom about the pixels at the ends.
            expectPixels(image, {{4, 10}, {15, 10}, {25, 10}, {4, 20}, {15, 20}, {25, 20}}, kRed, what);
            expectPixels(image, {{15, 9}, {15, 11}, {15, 15}, {15, 19}, {15, 21}, {0, 10}, {31, 20}}, kBlack, what);
        }});
    const std::vector<TestVertex> strip{VeskTest::pixelCentre(w, h, 4, 4, kRed),
        VeskTest::pixelCentre(w, h, 24, 4, kRed), VeskTest::pixelCentre(w, h, 24, 28, kRed)};
    // Index 1 picks strip[0], index 2 strip[1] and index 0 strip[2], which restores the drawing
    // order.
    list.push_back({RenderOperation::OT_LINE_STRIP, "line-strip", strip, {strip[2], strip[0], strip[1]}, {1, 2, 0}, 0,
        [expectPixels](const VeskTest::TestImage& image, const std::string& what) {
            expectPixels(image, {{6, 4}, {14, 4}, {22, 4}, {24, 8}, {24, 16}, {24, 25}}, kRed, what);
            // Pixel (14, 16) is the midpoint between the strip's last point (24, 28) and its first
            // (4, 4). It turns red if the strip is closed into a loop, or if the shuffled vertices
            // are drawn without their indexes.
            expectPixels(image, {{14, 3}, {14, 5}, {23, 16}, {25, 16}, {14, 16}, {24, 30}}, kBlack, what);
        }});
    // Points of one pixel (the program writes gl_PointSize = 1).
    const std::vector<TestVertex> points{VeskTest::pixelCentre(w, h, 3, 3, kRed),
        VeskTest::pixelCentre(w, h, 10, 20, kRed), VeskTest::pixelCentre(w, h, 28, 7, kRed)};
    list.push_back({RenderOperation::OT_POINT_LIST, "point-list", points, points, {2, 0, 1}, 0,
        [](const VeskTest::TestImage& image, const std::string& what) {
            // The whole image is compared, so a point drawn from one of the unused leading
            // vertices is noticed too.
            VeskTest::TestImage expected(image.width(), image.height(), kBlack);
            expected.at(3, 3) = expected.at(10, 20) = expected.at(28, 7) = kRed;
            EXPECT_TRUE(VeskTest::imagesMatch("DrawGpuTest-" + what, image, expected, 0));
        }});
    return list;
}

TEST_F(DrawGpuTest, EveryOperationTypeWithAndWithoutIndexesOfBothSizes)
{
    struct Indexing {
        const char* name;
        bool indexed;
        HardwareIndexBuffer::IndexType type;
    };
    // The index type in the unindexed row is never used.
    const Indexing indexings[] = {{"unindexed", false, HardwareIndexBuffer::INDEX_16BIT},
        {"16-bit", true, HardwareIndexBuffer::INDEX_16BIT}, {"32-bit", true, HardwareIndexBuffer::INDEX_32BIT}};
    for (const Shape& shape : shapes(windowWidth, windowHeight)) {
        for (const Indexing& indexing : indexings) {
            const std::string what = std::string(shape.name) + "-" + indexing.name;
            SCOPED_TRACE(what);
            // Unused vertices and indexes come first: the starts must skip them.
            const std::vector<TestVertex>& vertices = indexing.indexed ? shape.indexedVertices : shape.vertices;
            // Three filler vertices come before the real ones and, when indexed, five filler
            // indexes. The index start is therefore 10 bytes into a 16-bit buffer and 20 bytes
            // into a 32-bit one, so a wrong index size reads the wrong entries.
            TestGeometry geometry(vertices, 3);
            if (indexing.indexed)
                geometry.setIndexes(shape.indexes, indexing.type, 5);
            clearWindow(kBlack);
            // Starts the statistics afresh for each case, so the counts below belong to this one
            // draw.
            mRenderSystem->_beginGeometryCount();
            draw(geometry, shape.type);
            shape.check(readBack(*mWindow), what);
            EXPECT_EQ(mRenderSystem->_getFaceCount(), shape.faces);
            EXPECT_EQ(mRenderSystem->_getBatchCount(), 1u);
            // Counts the vertices the operation offers and not the indexes: the indexed triangle
            // list reports 4 although it has 6 indexes, and the unindexed one 6. The filler
            // vertices are left out.
            EXPECT_EQ(mRenderSystem->_getVertexCount(), vertices.size());
        }
    }
}

TEST_F(DrawGpuTest, InterpolatedColoursMatchTheReferenceImage)
{
    // The corners of the reference triangle, computed on the CPU by Tests/Data/GL/make_reference_images.py.
    auto corner = [](float x, float y, Rgba colour) {
        // Turns pixels, counted from the top left, into clip space, where y points up. In the 32
        // pixel wide window x = 2.875 becomes 5.75 / 32 - 1 = -0.8203125.
        return TestVertex{2.0f * x / windowWidth - 1.0f, 1.0f - 2.0f * y / windowHeight, 0.0f, VeskTest::abgr(colour)};
    };
    // The corners are multiples of an eighth of a pixel. GL guarantees at least four subpixel
    // bits, so rasterizing does not shift them.
    TestGeometry geometry(
        {corner(2.875f, 29.125f, kRed), corner(28.875f, 27.625f, kGreen), corner(16.125f, 2.375f, kBlue)});
    clearWindow(kBlack);
    draw(geometry, RenderOperation::OT_TRIANGLE_LIST);
    // Rounding of the interpolated colours may differ by one.
    EXPECT_TRUE(VeskTest::matchesReference("GL/gradient-triangle.png", readBack(*mWindow), 1));
}

TEST_F(DrawGpuTest, InstancesTakeTheirDataFromPerInstanceBuffers)
{
    // The program moves each instance by its offset and paints it in its colour.
    VeskTest::TestProgram program("layout(location = VESK_ATTRIBUTE_POSITION) in vec3 position;\n"
                                  "layout(location = VESK_ATTRIBUTE_TEXCOORD0) in vec2 offset;\n"
                                  "layout(location = VESK_ATTRIBUTE_DIFFUSE) in vec4 colour;\n"
                                  "out vec4 vColour;\n"
                                  "void main() { gl_Position = vec4(position.xy + offset, position.z, 1.0);\n"
                                  "  vColour = colour; }\n",
        VeskTest::colouredFragmentShader());
    ASSERT_TRUE(program.ok()) << program.log();
    // Replaces the fixture's program for this test, because the offset and colour inputs have to
    // be fed per instance.
    mRenderSystem->_useGLProgram(program.name());

    // The layout must match the declaration elements added below: the offset at byte 0 and the
    // colour at byte 8.
    struct Instance {
        float offset[2];
        uint32 colour;
    };
    // Instances 10 pixels apart to the right: a pixel is 2/32 in clip space.
    const Instance instances[3] = {{{0.0f, 0.0f}, VeskTest::abgr(kRed)}, {{0.625f, 0.0f}, VeskTest::abgr(kGreen)},
        {{1.25f, 0.0f}, VeskTest::abgr(kBlue)}};
    HardwareVertexBufferSharedPtr perInstance =
        HardwareBufferManager::getSingleton().createVertexBuffer(sizeof(Instance), 3, HardwareBuffer::BUF_STATIC);
    perInstance->writeData(0, sizeof(instances), instances);
    // Makes the attributes advance once per instance. Read per vertex, the rectangle's four
    // corners would need four records and the buffer holds three.
    perInstance->setIsInstanceData(true);

    // The rectangle's own colour is black like the background, so an instance that took its colour
    // from the wrong buffer would be invisible and fail the comparison.
    TestGeometry geometry(VeskTest::rectCorners(windowWidth, windowHeight, {2, 4, 8, 12}, 0.0f, kBlack));
    VertexDeclaration* decl = geometry.vertexData->vertexLayout;
    // The diffuse colour must come from one source only, so the per-vertex element goes before
    // source 1 supplies it.
    decl->removeElement(SEM_DIFFUSE);
    decl->addElement(1, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0);
    decl->addElement(1, 8, VET_COLOUR_ABGR, SEM_DIFFUSE);
    geometry.vertexData->bufferBinding->setBinding(1, perInstance);
    geometry.setIndexes({0, 1, 2, 0, 2, 3}, HardwareIndexBuffer::INDEX_32BIT, 2);

    const VeskTest::TestImage expected = VeskTest::expectedImage(windowWidth, windowHeight, kBlack,
        {{{2, 4, 8, 12}, kRed}, {{12, 4, 18, 12}, kGreen}, {{22, 4, 28, 12}, kBlue}});
    clearWindow(kBlack);
    mRenderSystem->_beginGeometryCount();
    draw(geometry, RenderOperation::OT_TRIANGLE_LIST, 3);
    EXPECT_TRUE(VeskTest::imagesMatch("DrawGpuTest-instances", readBack(*mWindow), expected, 0));
    // Both counts are multiplied by the instances: 2 triangles times 3 is 6, and 4 vertices times
    // 3 is 12.
    EXPECT_EQ(mRenderSystem->_getFaceCount(), 6u);
    EXPECT_EQ(mRenderSystem->_getVertexCount(), 12u);

    // The same instances from the render system's global instance buffer, for operations that allow it.
    geometry.vertexData->bufferBinding->unsetBinding(1);
    // Without these elements the geometry has neither offset nor colour of its own, so the next
    // image can only come from the global buffer.
    decl->removeElement(SEM_TEXTURE_COORDINATES, 0);
    decl->removeElement(SEM_DIFFUSE);
    VertexDeclaration* instanceDecl = HardwareBufferManager::getSingleton().createVertexDeclaration();
    // The global buffer has a declaration of its own, in which its source is 0 and not 1 as in the
    // geometry's declaration.
    instanceDecl->addElement(0, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0);
    instanceDecl->addElement(0, 8, VET_COLOUR_ABGR, SEM_DIFFUSE);
    mRenderSystem->setGlobalInstanceVertexBuffer(perInstance);
    mRenderSystem->setGlobalInstanceVertexBufferVertexDeclaration(instanceDecl);
    mRenderSystem->setGlobalNumberOfInstances(3);
    clearWindow(kBlack);
    // No instance count is passed here; the three instances come from the global setting.
    draw(geometry, RenderOperation::OT_TRIANGLE_LIST);
    EXPECT_TRUE(VeskTest::imagesMatch("DrawGpuTest-global-instances", readBack(*mWindow), expected, 0));

    // An operation that refuses the global buffer draws once, with the attribute arrays it has.
    RenderOperation op = geometry.operation(RenderOperation::OT_TRIANGLE_LIST);
    op.useGlobalInstancingVertexBufferIfAvailable = false;
    // Gives the geometry its own per-instance elements back, since the program still reads both
    // inputs and the global buffer no longer supplies them.
    decl->addElement(1, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0);
    decl->addElement(1, 8, VET_COLOUR_ABGR, SEM_DIFFUSE);
    geometry.vertexData->bufferBinding->setBinding(1, perInstance);
    clearWindow(kBlack);
    // The global buffer and its count of three are still set. Only the first record, with offset 0
    // and red, may appear.
    mRenderSystem->_render(op);
    EXPECT_TRUE(VeskTest::imagesMatch("DrawGpuTest-no-global-instances", readBack(*mWindow),
        VeskTest::expectedImage(windowWidth, windowHeight, kBlack, {{{2, 4, 8, 12}, kRed}}), 0));

    // The render system must let go of the declaration before it is destroyed below, or it would
    // keep a pointer to freed memory.
    mRenderSystem->setGlobalInstanceVertexBuffer(HardwareVertexBufferSharedPtr());
    mRenderSystem->setGlobalInstanceVertexBufferVertexDeclaration(nullptr);
    HardwareBufferManager::getSingleton().destroyVertexDeclaration(instanceDecl);
}

TEST_F(DrawGpuTest, RefusalsSayWhatIsMissing)
{
    TestGeometry geometry(VeskTest::rectCorners(windowWidth, windowHeight, {0, 0, 4, 4}, 0.0f, kRed));
    RenderOperation op = geometry.operation(RenderOperation::OT_TRIANGLE_FAN);
    mRenderSystem->_applyViewport(nullptr);
    VeskTest::expectThrowWith<InvalidStateException>([&] { mRenderSystem->_render(op); },
        "Nothing can be drawn before a viewport is applied.", "GLRenderSystem::_render");
    // Puts the viewport back so that the next two refusals come from the operation itself.
    mRenderSystem->_applyViewport(mViewport);
    RenderOperation empty;
    VeskTest::expectThrowWith<InvalidParametersException>([&] { mRenderSystem->_render(empty); },
        "A render operation without vertex data cannot be drawn.", "GLRenderSystem::_render");
    // This operation has complete geometry and was refused before only for the missing viewport,
    // so the type is now its one mistake.
    op.operationType = RenderOperation::OperationType(9);
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mRenderSystem->_render(op); }, "Render operation type 9 does not exist.", "GLRenderSystem::_render");
    mRenderSystem->_beginGeometryCount();
    EXPECT_EQ(mRenderSystem->_getBatchCount(), 0u);
}

} // namespace

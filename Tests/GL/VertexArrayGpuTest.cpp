// Vertex-array objects built from declarations and bindings: the attribute location table, the formats of
// the element types, reuse and updates of cached arrays, per-instance data, the lock options under draws that
// are still queued, and the refusals.

#include "GLTestSupport.h"

#include <VeskDefaultHardwareBufferManager.h>
#include <VeskException.h>
#include <VeskGLHardwareBuffer.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexDeclaration.h>

#include <cstring>

using namespace Vesk;
using VeskTest::Rgba;

namespace {

// Most tests here put a quad position stream at source 0 and a second stream at another source,
// ask the vertex-array cache for a matching array, draw into a small off-screen target and compare
// single pixels with the expected colour. The fixture owns the shared declaration, binding and
// position buffer, and its draw helper runs the path from cache to draw call. Binding goes through
// the context's state cache, so later steps can ask it which array is current. Some tests also
// read the cache's counters or query GL directly, because a correct picture alone would not show
// whether an array was reused, rebuilt or released. The location table test needs no GL context,
// and the refusal test draws nothing.
const unsigned kArrayTargetSize = 16;

// Two triangles covering the whole target.
const float kFullQuad[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};

class VertexArrayGpuTest : public VeskTest::GLContextFixture {
protected:
    void SetUp() override
    {
        GLContextFixture::SetUp();
        // The base set-up can skip the test or fail fatally, and a return from it does not stop
        // this function, so the check has to come before anything that needs the context.
        if (IsSkipped() || HasFatalFailure())
            return;
        mTarget.reset(new VeskTest::TestFramebuffer(kArrayTargetSize, kArrayTargetSize));
        mDecl = mBuffers->createVertexDeclaration();
        mBinding = mBuffers->createVertexBufferBinding();
        // A vertex is two floats, 8 bytes, and six of them make the 48 bytes of kFullQuad, so the
        // write below fills the buffer exactly.
        mPositions = mBuffers->createVertexBuffer(8, 6, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
        mPositions->writeData(0, sizeof(kFullQuad), kFullQuad);
        mDecl->addElement(0, 0, VET_FLOAT2, SEM_POSITION);
        mBinding->setBinding(0, mPositions);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped or failed, so the buffer manager may
        // not exist here.
        if (mBuffers) {
            mBuffers->destroyVertexDeclaration(mDecl);
            mBuffers->destroyVertexBufferBinding(mBinding);
        }
        // The members holding GL objects let go before the base class tears its part down;
        // releasing them afterwards would come too late for the context they belong to.
        mPositions.reset();
        mTarget.reset();
        GLContextFixture::TearDown();
    }

    // A colour buffer of `vertices` vertices of `type`, each vertex the same `bytes`.
    HardwareVertexBufferSharedPtr colourBuffer(const void* bytes, size_t size, size_t vertices = 6)
    {
        // The vertex size passed here is also the stride of the source, so elements added for this
        // buffer must fit within `size` bytes. Giving all vertices the same bytes makes the
        // interpolated colour constant over the quad, so a test may sample whichever covered pixel
        // it likes.
        HardwareVertexBufferSharedPtr buffer =
            mBuffers->createVertexBuffer(size, vertices, HardwareBuffer::BUF_DYNAMIC);
        for (size_t i = 0; i < vertices; ++i)
            buffer->writeData(i * size, size, bytes);
        return buffer;
    }

    // Draws without indices from the current mDecl and mBinding. The array is prepared anew on
    // each call, so changes made to either since the last draw are picked up here. The array stays
    // bound afterwards, which lets a test read its name from the state cache.
    void draw(GLuint program, GLint first = 0, GLsizei count = 6, GLsizei instances = 1)
    {
        mTarget->bind(*mState);
        mState->useProgram(program);
        mState->bindVertexArray(mBuffers->getVertexArrayCache().prepare(mDecl, mBinding, nullptr));
        glDrawArraysInstanced(GL_TRIANGLES, first, count, instances);
    }

    std::unique_ptr<VeskTest::TestFramebuffer> mTarget;
    VertexDeclaration* mDecl = nullptr;
    VertexBufferBinding* mBinding = nullptr;
    HardwareVertexBufferSharedPtr mPositions;
};

// Texture coordinate sets take location 8 plus their index, so set 7 lands on 15 and set 8 has no
// place left and gives -1. The other semantics listed have one location each, for index 0; the
// rows for index 1 of position and diffuse expect -1.
TEST(AttributeLocationGpuTest, OneFixedTable)
{
    struct Case {
        VertexElementSemantic semantic;
        unsigned short index;
        int location;
    };
    const Case cases[] = {
        {SEM_POSITION, 0, 0},
        {SEM_BLEND_WEIGHTS, 0, 1},
        {SEM_NORMAL, 0, 2},
        {SEM_DIFFUSE, 0, 3},
        {SEM_SPECULAR, 0, 4},
        {SEM_TANGENT, 0, 5},
        {SEM_BINORMAL, 0, 6},
        {SEM_BLEND_INDICES, 0, 7},
        {SEM_TEXTURE_COORDINATES, 0, 8},
        {SEM_TEXTURE_COORDINATES, 7, 15},
        {SEM_TEXTURE_COORDINATES, 8, -1},
        {SEM_POSITION, 1, -1},
        {SEM_DIFFUSE, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLAttributeLocations::get(c.semantic, c.index), c.location)
            << "semantic " << c.semantic << " index " << c.index;
    const String& glsl = GLAttributeLocations::glslDefinitions();
    // The searches include the line break so that the whole number is compared: without it, a
    // define ending in 30 would also satisfy the search for 3.
    EXPECT_NE(glsl.find("#define VESK_ATTRIBUTE_POSITION 0\n"), String::npos);
    EXPECT_NE(glsl.find("#define VESK_ATTRIBUTE_DIFFUSE 3\n"), String::npos);
    EXPECT_NE(glsl.find("#define VESK_ATTRIBUTE_TEXCOORD7 15\n"), String::npos);
}

TEST_F(VertexArrayGpuTest, ElementTypesReachTheProgramAsColours)
{
    VeskTest::TestProgram program(VeskTest::colouredVertexShader(), VeskTest::colouredFragmentShader());
    ASSERT_TRUE(program.ok()) << program.log();

    // On a little-endian machine this value lies in memory as FF 00 00 FF, which reads directly as
    // red, green, blue, alpha. The ARGB red below lies as 00 00 FF FF, so its red and blue must be
    // swapped on the way to the shader.
    const uint32 abgrRed = 0xFF0000FF;
    const uint32 argbRed = 0xFFFF0000;
    const uint8_t ubyteGreen[4] = {0, 255, 0, 255};
    const float floatBlue[4] = {0, 0, 1, 1};
    // Normalised types divide by their largest value: 65535 becomes 1.0 here, and 32767 becomes
    // 1.0 for the signed shorts below.
    const uint16_t ushortMagenta[4] = {65535, 0, 65535, 65535};
    const int16_t shortYellow[4] = {32767, 32767, 0, 32767};
    // Without normalisation the byte 1 must arrive as 1.0. If it were normalised by mistake it
    // would be 1/255, almost black, and the comparison with full red would fail.
    const uint8_t ubyteUnnormalisedRed[4] = {1, 0, 0, 1};
    const double doubleCyan[4] = {0, 1, 1, 1};
    struct Case {
        VertexElementType type;
        const void* bytes;
        size_t size;
        Rgba expected;
    };
    const Case cases[] = {
        {VET_COLOUR_ABGR, &abgrRed, 4, {255, 0, 0, 255}},
        {VET_COLOUR, &abgrRed, 4, {255, 0, 0, 255}},
        {VET_COLOUR_ARGB, &argbRed, 4, {255, 0, 0, 255}},
        {VET_UBYTE4_NORM, ubyteGreen, 4, {0, 255, 0, 255}},
        {VET_FLOAT4, floatBlue, 16, {0, 0, 255, 255}},
        {VET_USHORT4_NORM, ushortMagenta, 8, {255, 0, 255, 255}},
        {VET_SHORT4_NORM, shortYellow, 8, {255, 255, 0, 255}},
        {VET_UBYTE4, ubyteUnnormalisedRed, 4, {255, 0, 0, 255}},
        {VET_DOUBLE4, doubleCyan, 32, {0, 255, 255, 255}},
    };
    // The type given here is a placeholder that each case replaces. What matters is that this
    // becomes element 1, after the position, since modifyElement addresses it by that index.
    mDecl->addElement(1, 0, VET_FLOAT4, SEM_DIFFUSE);
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Modifying keeps VET_COLOUR as it is, which is then read in the render system's packed order.
        mDecl->modifyElement(1, 1, 0, c.type, SEM_DIFFUSE);
        mBinding->setBinding(1, colourBuffer(c.bytes, c.size));
        // The clear colour has zero alpha while the expected colours are opaque, so neither a draw
        // that wrote nothing nor the previous case's picture can pass.
        mTarget->clear(*mState, Rgba{0, 0, 0, 0});
        draw(program.name());
        EXPECT_EQ(mTarget->read().at(kArrayTargetSize / 2, kArrayTargetSize / 2), c.expected);
    }
}

TEST_F(VertexArrayGpuTest, IntegerTypesArriveAsIntegers)
{
    // The inputs are declared as int and uvec2, so the array must use GL's integer attribute
    // format; the ordinary format would convert the values to float, which does not match such
    // inputs. The comparison happens in the vertex shader, and the result is passed on as flat
    // because GLSL does not interpolate integers.
    VeskTest::TestProgram program("layout(location = VESK_ATTRIBUTE_POSITION) in vec2 position;\n"
                                  "layout(location = VESK_ATTRIBUTE_TEXCOORD0) in int signedValue;\n"
                                  "layout(location = VESK_ATTRIBUTE_TEXCOORD1) in uvec2 unsignedValues;\n"
                                  "flat out int ok;\n"
                                  "void main() {\n"
                                  "  gl_Position = vec4(position, 0, 1);\n"
                                  "  ok = int(signedValue == -70000 && unsignedValues == uvec2(4000000000u, 3u));\n"
                                  "}\n",
        "flat in int ok;\nout vec4 colour;\nvoid main() { colour = ok == 1 ? vec4(0, 1, 0, 1) : vec4(1, 0, 0, 1); }\n");
    ASSERT_TRUE(program.ok()) << program.log();
    struct Vertex {
        int32_t value;
        uint32_t values[2];
    };
    // The values are chosen to expose a wrong width or sign: -70000 does not fit in 16 bits, and
    // 4000000000 is above the signed 32-bit limit of 2147483647, so read as signed it would be
    // -294967296.
    const Vertex vertex{-70000, {4000000000u, 3u}};
    // The offsets follow the struct: the signed value at byte 0 and the unsigned pair at byte 4,
    // in a vertex of 12 bytes.
    mDecl->addElement(1, 0, VET_INT1, SEM_TEXTURE_COORDINATES, 0);
    mDecl->addElement(1, 4, VET_UINT2, SEM_TEXTURE_COORDINATES, 1);
    mBinding->setBinding(1, colourBuffer(&vertex, sizeof(vertex)));
    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    draw(program.name());
    EXPECT_EQ(mTarget->read().at(3, 3), (Rgba{0, 255, 0, 255}));
}

TEST_F(VertexArrayGpuTest, CachedArraysAreReusedAndFollowTheirBindings)
{
    VeskTest::TestProgram program(VeskTest::colouredVertexShader(), VeskTest::colouredFragmentShader());
    ASSERT_TRUE(program.ok()) << program.log();
    GLVertexArrayCache& cache = mBuffers->getVertexArrayCache();
    const uint32 red = 0xFF0000FF, green = 0xFF00FF00;
    mDecl->addElement(1, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
    HardwareVertexBufferSharedPtr reds = colourBuffer(&red, 4);
    mBinding->setBinding(1, reds);

    // The counters are compared with values taken after this first call rather than with fixed
    // numbers, so the work of building the array does not count in the checks below.
    const GLuint array = cache.prepare(mDecl, mBinding, nullptr);
    const uint64 built = cache.getArraysBuilt();
    const uint64 updates = cache.getBindingUpdates();
    // Nothing has changed since the last call, so the same name must come back with no array built
    // and no binding touched.
    EXPECT_EQ(cache.prepare(mDecl, mBinding, nullptr), array);
    EXPECT_EQ(cache.getArraysBuilt(), built);
    EXPECT_EQ(cache.getBindingUpdates(), updates);
    EXPECT_EQ(cache.getEntryCount(), 1u);

    // Another buffer at the same source: the same array with one binding changed.
    mBinding->setBinding(1, colourBuffer(&green, 4));
    EXPECT_EQ(cache.prepare(mDecl, mBinding, nullptr), array);
    EXPECT_EQ(cache.getArraysBuilt(), built);
    EXPECT_EQ(cache.getBindingUpdates(), updates + 1);
    // The counter shows that an update took place; the green pixel shows that the array really
    // reads the new buffer.
    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    draw(program.name());
    EXPECT_EQ(mTarget->read().at(8, 8), (Rgba{0, 255, 0, 255}));

    // A changed declaration rebuilds the array.
    mDecl->modifyElement(1, 1, 0, VET_COLOUR_ARGB, SEM_DIFFUSE);
    // The count of entries stays at 1 because the rebuilt array takes the place of the outdated
    // one. The returned name is not compared, as a rebuild need not keep it.
    cache.prepare(mDecl, mBinding, nullptr);
    EXPECT_EQ(cache.getArraysBuilt(), built + 1);
    EXPECT_EQ(cache.getEntryCount(), 1u);

    // A declaration destroyed through the manager takes its arrays along.
    VertexDeclaration* other = mBuffers->createVertexDeclaration();
    other->addElement(0, 0, VET_FLOAT2, SEM_POSITION);
    // This declaration uses source 0 alone, while mBinding also has a buffer at source 1: a bound
    // source that no element reads is accepted.
    cache.prepare(other, mBinding, nullptr);
    EXPECT_EQ(cache.getEntryCount(), 2u);
    mBuffers->destroyVertexDeclaration(other);
    EXPECT_EQ(cache.getEntryCount(), 1u);
    VertexBufferBinding* otherBinding = mBuffers->createVertexBufferBinding();
    otherBinding->setBinding(0, mPositions);
    otherBinding->setBinding(1, reds);
    // Entries depend on the pair of declaration and binding: the same mDecl with a second binding
    // object gives a second entry, although its sources are filled in the same way.
    cache.prepare(mDecl, otherBinding, nullptr);
    EXPECT_EQ(cache.getEntryCount(), 2u);
    mBuffers->destroyVertexBufferBinding(otherBinding);
    EXPECT_EQ(cache.getEntryCount(), 1u);
}

TEST_F(VertexArrayGpuTest, ADeletedBufferLeavesTheArraysUsingIt)
{
    // GL keeps a deleted buffer alive while an array that is not bound still refers to it, and hands its name
    // out again: the arrays must let go of it, and must not take a new buffer under that name for the old one.
    VeskTest::TestProgram program(VeskTest::colouredVertexShader(), VeskTest::colouredFragmentShader());
    ASSERT_TRUE(program.ok()) << program.log();
    // Read as ABGR, 0xFFFF0000 has its blue byte set and its red byte clear, so it is blue here,
    // although the same number is red in ARGB order.
    const uint32 red = 0xFF0000FF, blue = 0xFFFF0000;
    mDecl->addElement(1, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
    HardwareVertexBufferSharedPtr reds = colourBuffer(&red, 4);
    mBinding->setBinding(1, reds);
    draw(program.name());
    const GLuint array = mState->getVertexArray();
    // Deleting a buffer makes GL detach it from the array that is bound at that moment. Unbinding
    // first rules that out, so the zero expected further down has to come from the library's own
    // clean-up.
    mState->bindVertexArray(0);
    GLint bound = 0;
    // The query names the array directly and leaves it unbound. Index 1 is the binding point that
    // serves source 1.
    glGetVertexArrayIndexediv(array, 1, GL_VERTEX_BINDING_BUFFER, &bound);
    EXPECT_EQ(GLuint(bound), GLBufferObjectOwner::find(reds.get())->getName());

    // Both references have to go, the binding's and then the local one, before the buffer object
    // can be destroyed.
    mBinding->unsetBinding(1);
    reds.reset();
    glGetVertexArrayIndexediv(array, 1, GL_VERTEX_BINDING_BUFFER, &bound);
    EXPECT_EQ(bound, 0);

    // The new buffer may be given the name just freed. A cache that compared names with its old
    // record would see no change and skip the update, leaving the binding point empty.
    HardwareVertexBufferSharedPtr blues = colourBuffer(&blue, 4);
    mBinding->setBinding(1, blues);
    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    draw(program.name());
    // The array itself survives the loss of its buffer and is used again with the new one
    // attached.
    EXPECT_EQ(mState->getVertexArray(), array);
    EXPECT_EQ(mTarget->read().at(8, 8), (Rgba{0, 0, 255, 255}));
}

TEST_F(VertexArrayGpuTest, InstanceDataAdvancesByItsStepRate)
{
    // Four instances side by side, each a quarter of the target wide; the colour buffer has one entry per
    // instance (step rate 1), then one per two instances (step rate 2).
    VeskTest::TestProgram program("layout(location = VESK_ATTRIBUTE_POSITION) in vec2 position;\n"
                                  "layout(location = VESK_ATTRIBUTE_DIFFUSE) in vec4 colour;\n"
                                  "out vec4 vColour;\n"
                                  "void main() {\n"
                                  "  float x = (position.x * 0.5 + 0.5) * 0.5 - 1.0 + 0.5 * float(gl_InstanceID);\n"
                                  "  gl_Position = vec4(x, position.y, 0, 1); vColour = colour;\n"
                                  "}\n",
        VeskTest::colouredFragmentShader());
    ASSERT_TRUE(program.ok()) << program.log();
    const uint32 colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    // There are four entries for a quad of six vertices, so this buffer has to be read by instance
    // and not by vertex.
    HardwareVertexBufferSharedPtr perInstance = mBuffers->createVertexBuffer(4, 4, HardwareBuffer::BUF_STATIC);
    perInstance->writeData(0, sizeof(colours), colours);
    perInstance->setIsInstanceData(true);
    mDecl->addElement(1, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
    mBinding->setBinding(1, perInstance);

    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    draw(program.name(), 0, 6, 4);
    VeskTest::TestImage image = mTarget->read();
    EXPECT_EQ(image.at(2, 8), red);
    EXPECT_EQ(image.at(6, 8), green);
    EXPECT_EQ(image.at(10, 8), blue);
    EXPECT_EQ(image.at(14, 8), white);

    // The step rate changes on a buffer that a cached array already uses, so the next prepare has
    // to notice it. Instance i now reads entry i / 2, rounded down: 0, 0, 1, 1, which gives two
    // red strips and then two green ones.
    perInstance->setInstanceDataStepRate(2);
    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    draw(program.name(), 0, 6, 4);
    image = mTarget->read();
    EXPECT_EQ(image.at(2, 8), red);
    EXPECT_EQ(image.at(6, 8), red);
    EXPECT_EQ(image.at(10, 8), green);
    EXPECT_EQ(image.at(14, 8), green);

    // The global instance buffer feeds its own binding, next to the declaration's sources.
    mDecl->removeElement(1);
    mBinding->unsetBinding(1);
    VertexDeclaration* instanceDecl = mBuffers->createVertexDeclaration();
    // Source 0 is also the source of the positions in mDecl. The two do not collide because the
    // instance declaration is served from a binding point of its own.
    instanceDecl->addElement(0, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
    perInstance->setInstanceDataStepRate(1);
    mTarget->bind(*mState);
    mState->useProgram(program.name());
    // The draw helper passes no instance declaration or buffer, so its steps are repeated here
    // with the two extra arguments.
    const GLuint array =
        mBuffers->getVertexArrayCache().prepare(mDecl, mBinding, nullptr, instanceDecl, perInstance.get());
    mState->bindVertexArray(array);
    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 4);
    image = mTarget->read();
    EXPECT_EQ(image.at(2, 8), red);
    EXPECT_EQ(image.at(14, 8), white);
    // The starting value of -1 is no valid binding point, so a query that wrote nothing cannot
    // pass for a result.
    GLint binding = -1;
    glGetVertexArrayIndexediv(
        array, GLuint(GLAttributeLocations::get(SEM_DIFFUSE, 0)), GL_VERTEX_ATTRIB_BINDING, &binding);
    EXPECT_EQ(binding, GLVertexArrayCache::INSTANCE_BINDING);
    // TearDown destroys just the fixture's own declaration and binding, so this one must be
    // destroyed here.
    mBuffers->destroyVertexDeclaration(instanceDecl);
}

TEST_F(VertexArrayGpuTest, DiscardAndNoOverwriteLocksLeaveQueuedDrawsAlone)
{
    // The rasteriser may still be working on the first draw when the buffer is written again: a discard lock
    // must give the second draw fresh storage, and a no-overwrite lock of a range the first draw does not
    // read must leave that draw's data alone.
    VeskTest::TestProgram program(VeskTest::colouredVertexShader(), VeskTest::colouredFragmentShader());
    ASSERT_TRUE(program.ok()) << program.log();
    mDecl->addElement(1, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
    // Twelve vertices of 4 bytes allow two separate ranges: vertices 0 to 5 in bytes 0 to 23 and
    // vertices 6 to 11 in bytes 24 to 47.
    HardwareVertexBufferSharedPtr colours = mBuffers->createVertexBuffer(4, 12, HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY);
    mBinding->setBinding(1, colours);
    auto fill = [&](size_t first, size_t count, uint32 colour, HardwareBuffer::LockOptions options) {
        // Positions and counts are given in vertices and turned into the byte range that the lock
        // expects. The guard ends the lock when the lambda returns, so the buffer is unlocked
        // before the draw that follows.
        HardwareBufferLockGuard lock(colours.get(), first * 4, count * 4, options);
        for (size_t i = 0; i < count; ++i)
            std::memcpy(static_cast<uint8_t*>(lock.pData) + i * 4, &colour, 4);
    };
    // The quad covers the whole target, so the scissor confines each draw to one half and both
    // results can be seen in a single picture. It is switched off again because it would also
    // limit a later clear.
    auto drawHalf = [&](bool left) {
        mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, true);
        mState->setScissor(left ? 0 : kArrayTargetSize / 2, 0, kArrayTargetSize / 2, kArrayTargetSize);
        draw(program.name());
        mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, false);
    };

    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    fill(0, 6, 0xFF0000FF, HardwareBuffer::LOCK_DISCARD);
    drawHalf(true);
    fill(0, 6, 0xFF00FF00, HardwareBuffer::LOCK_DISCARD);
    drawHalf(false);
    // The target is read after both draws and not between them: reading back in between would make
    // GL finish the first draw and hide an overwrite of its data.
    VeskTest::TestImage image = mTarget->read();
    EXPECT_EQ(image.at(4, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(image.at(12, 8), (Rgba{0, 255, 0, 255}));

    // The second half of the positions buffer repeats the quad, so vertices 6 to 11 draw it again.
    HardwareVertexBufferSharedPtr positions = mBuffers->createVertexBuffer(8, 12, HardwareBuffer::BUF_STATIC);
    positions->writeData(0, sizeof(kFullQuad), kFullQuad);
    // The second copy starts at byte 48, which is vertex 6 at 8 bytes per vertex.
    positions->writeData(sizeof(kFullQuad), sizeof(kFullQuad), kFullQuad);
    mBinding->setBinding(0, positions);
    mTarget->clear(*mState, Rgba{0, 0, 0, 0});
    fill(0, 6, 0xFFFF0000, HardwareBuffer::LOCK_DISCARD);
    // The scissor is set by hand in this part because drawHalf has no way to choose the first
    // vertex, and the second draw must start at 6.
    mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, true);
    mState->setScissor(0, 0, kArrayTargetSize / 2, kArrayTargetSize);
    draw(program.name(), 0, 6);
    // The queued draw reads vertices 0 to 5 and this lock covers 6 to 11, which keeps the promise
    // a no-overwrite lock makes. Writing to the first range instead could turn the left half
    // white.
    fill(6, 6, 0xFFFFFFFF, HardwareBuffer::LOCK_NO_OVERWRITE);
    mState->setScissor(kArrayTargetSize / 2, 0, kArrayTargetSize / 2, kArrayTargetSize);
    draw(program.name(), 6, 6);
    mState->setEnabled(GLStateCache::CAP_SCISSOR_TEST, false);
    image = mTarget->read();
    EXPECT_EQ(image.at(4, 8), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image.at(12, 8), (Rgba{255, 255, 255, 255}));
}

TEST_F(VertexArrayGpuTest, RefusalsNameTheProblemAndLeaveNothingCached)
{
    GLVertexArrayCache& cache = mBuffers->getVertexArrayCache();
    const uint32 red = 0xFF0000FF;
    DefaultHardwareVertexBuffer systemMemory(4, 6, HardwareBuffer::BUF_STATIC);
    struct Case {
        const char* description;
        // A plain function pointer accepts only lambdas without captures, so the buffers are
        // handed in as parameters.
        void (*arrange)(VertexDeclaration*, VertexBufferBinding*, HardwareVertexBufferSharedPtr colours,
            HardwareVertexBufferSharedPtr systemMemory);
    };
    HardwareVertexBufferSharedPtr colours = colourBuffer(&red, 4);
    HardwareVertexBufferSharedPtr systemBuffer(new DefaultHardwareVertexBuffer(4, 6, HardwareBuffer::BUF_STATIC));
    // Each case adds one thing to a declaration and binding that are valid on their own, so the
    // expected message can have no other cause. The last one adds a second position at index 0,
    // which claims location 0 again.
    const Case cases[] = {
        {"No attribute location for the vertex element of semantic 5 and index 1.",
            [](VertexDeclaration* d, VertexBufferBinding* b, HardwareVertexBufferSharedPtr c,
                HardwareVertexBufferSharedPtr) {
                // A buffer is bound for this element, so the missing location for diffuse index 1
                // is the one thing left to refuse.
                d->addElement(1, 0, VET_COLOUR_ABGR, SEM_DIFFUSE, 1);
                b->setBinding(1, c);
            }},
        {"No vertex buffer is bound at source 3.",
            [](VertexDeclaration* d, VertexBufferBinding*, HardwareVertexBufferSharedPtr,
                HardwareVertexBufferSharedPtr) { d->addElement(3, 0, VET_COLOUR_ABGR, SEM_DIFFUSE); }},
        {"The vertex buffer at source 1 is not an OpenGL buffer: system-memory buffers cannot be drawn.",
            [](VertexDeclaration* d, VertexBufferBinding* b, HardwareVertexBufferSharedPtr,
                HardwareVertexBufferSharedPtr s) {
                d->addElement(1, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
                // The size and vertex count equal those of the GL colour buffer, so the refusal
                // rests on where the data lives.
                b->setBinding(1, s);
            }},
        {"Vertex source 15 is too high: sources run from 0 to 14.",
            [](VertexDeclaration* d, VertexBufferBinding* b, HardwareVertexBufferSharedPtr c,
                HardwareVertexBufferSharedPtr) {
                d->addElement(15, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
                // With a buffer bound at source 15, the complaint has to be about the source
                // number and not about an empty source.
                b->setBinding(15, c);
            }},
        {"Two vertex elements use attribute location 0.",
            [](VertexDeclaration* d, VertexBufferBinding*, HardwareVertexBufferSharedPtr,
                HardwareVertexBufferSharedPtr) { d->addElement(0, 0, VET_FLOAT2, SEM_POSITION); }},
    };
    for (const Case& c : cases) {
        // A fresh pair for each case keeps the elements and bindings of one refusal out of the
        // next.
        VertexDeclaration* decl = mBuffers->createVertexDeclaration();
        VertexBufferBinding* binding = mBuffers->createVertexBufferBinding();
        decl->addElement(0, 0, VET_FLOAT2, SEM_POSITION);
        binding->setBinding(0, mPositions);
        c.arrange(decl, binding, colours, systemBuffer);
        VeskTest::expectThrowWith<RenderingAPIException>(
            [&] { cache.prepare(decl, binding, nullptr); }, c.description, "GLVertexArrayCache::prepare");
        // The count is taken before the declaration and binding are destroyed, since destroying
        // them removes their entries and would hide one left behind by the refusal.
        EXPECT_EQ(cache.getEntryCount(), 0u) << c.description;
        mBuffers->destroyVertexDeclaration(decl);
        mBuffers->destroyVertexBufferBinding(binding);
    }
    // A system-memory index buffer cannot be drawn either.
    DefaultHardwareIndexBuffer indexes(HardwareIndexBuffer::INDEX_16BIT, 3, HardwareBuffer::BUF_STATIC);
    // The fixture's declaration and binding are valid here, so the index buffer alone causes the
    // refusal, and the count below shows that no array was kept for the valid vertex part.
    VeskTest::expectThrowWith<RenderingAPIException>([&] { cache.prepare(mDecl, mBinding, &indexes); },
        "The index buffer is not an OpenGL buffer: system-memory buffers cannot be drawn.",
        "GLVertexArrayCache::prepare");
    EXPECT_EQ(cache.getEntryCount(), 0u);
}

} // namespace

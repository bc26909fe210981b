/*
 * Checks the operations that rebuild a VertexData: rearranging its buffers, closing binding gaps,
 * converting packed colours, doubling positions for shadow volumes, adding animation elements and
 * cloning, plus cloning of IndexData. Most tests fill buffers with a byte pattern, take a snapshot
 * of element bytes through the current layout, run the operation and take the snapshot again
 * through the new layout. Equal snapshots mean the data followed its elements wherever they moved.
 * Refused calls are also checked for what they leave unchanged.
 */
#include "GeometryTestSupport.h"

#include <VeskException.h>

using namespace Vesk;
using VeskTest::expectThrowWith;

namespace {

class VertexDataTest : public VeskTest::DefaultManagerFixture {
protected:
    /// The bytes of one element of one vertex, wherever the layout puts it.
    static std::vector<unsigned char> elementBytes(
        VertexData& data, VertexElementSemantic semantic, unsigned short index, size_t vertex)
    {
        // The layout is looked up on each call, so the same request finds the element again after
        // it has moved to another source or offset.
        const VertexElement* e = data.vertexLayout->findElementBySemantic(semantic, index);
        EXPECT_NE(e, nullptr);
        // EXPECT_NE does not stop the function, so this return keeps the null pointer from being
        // used below. ASSERT_NE cannot be used in a function that returns a value.
        if (!e)
            return {};
        auto buf = data.bufferBinding->getBuffer(e->getSource());
        std::vector<unsigned char> out(e->getSize());
        // `vertex` counts from the start of the buffer, not from firstVertex. In the 24-byte
        // buffer of makeTwoBufferData the normal of vertex 2 is read at 2 * 24 + 12 = 60.
        buf->readData(vertex * buf->getVertexSize() + e->getOffset(), out.size(), out.data());
        return out;
    }

    /// Vertex data with interleaved position + normal in source 0 and texture coordinates + colour in source 1;
    /// every byte differs.
    void makeTwoBufferData(VertexData& data, size_t numVerts, HardwareBuffer::Usage usage0 = HardwareBuffer::BUF_STATIC,
        HardwareBuffer::Usage usage1 = HardwareBuffer::BUF_STATIC)
    {
        data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
        data.vertexLayout->addElement(0, 12, VET_FLOAT3, SEM_NORMAL);
        data.vertexLayout->addElement(1, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES);
        data.vertexLayout->addElement(1, 8, VET_COLOUR_ARGB, SEM_DIFFUSE);
        // The strides are exactly the sums of the element sizes, 12 + 12 and 8 + 4. There is no
        // padding, so whole buffers can be compared after a round trip.
        auto b0 = mManager->createVertexBuffer(24, numVerts, usage0);
        auto b1 = mManager->createVertexBuffer(12, numVerts, usage1);
        fillDistinct(*b0, 1);
        fillDistinct(*b1, 101);
        data.bufferBinding->setBinding(0, b0);
        data.bufferBinding->setBinding(1, b1);
        data.numVertices = static_cast<uint32>(numVerts);
    }

    static void fillDistinct(HardwareBuffer& buf, unsigned seed)
    {
        std::vector<unsigned char> bytes(buf.getSizeInBytes());
        // As 13 is odd, the pattern repeats only after 256 bytes: seed 1 gives 1, 14, 27 and so
        // on. The buffers filled here are all smaller, so a wrong offset or vertex within one
        // buffer shows up as different bytes.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(seed + i * 13);
        buf.writeData(0, bytes.size(), bytes.data());
    }

    // One entry per element and vertex, grouped by element. Two snapshots can be compared only if
    // they were taken with the same element list and the same vertex range.
    struct Snapshot {
        std::vector<std::vector<unsigned char>> perElementVertex;
    };
    static Snapshot snapshot(VertexData& data,
        const std::vector<std::pair<VertexElementSemantic, unsigned short>>& elems, size_t fromVertex, size_t toVertex)
    {
        Snapshot s;
        for (auto& e : elems)
            for (size_t v = fromVertex; v < toVertex; ++v)
                s.perElementVertex.push_back(elementBytes(data, e.first, e.second, v));
        return s;
    }

    const std::vector<std::pair<VertexElementSemantic, unsigned short>> mAllElems = {
        {SEM_POSITION, 0}, {SEM_NORMAL, 0}, {SEM_TEXTURE_COORDINATES, 0}, {SEM_DIFFUSE, 0}};
};

TEST_F(VertexDataTest, ReorganiseRoundTripKeepsEveryElementsBytes)
{
    VertexData data;
    makeTwoBufferData(data, 5);
    const Snapshot before = snapshot(data, mAllElems, 0, 5);
    // The raw buffers are kept as well as the snapshot, because the snapshot alone would not show
    // where in a buffer an element ends up.
    const std::vector<unsigned char> original0 = bytesOf(*data.bufferBinding->getBuffer(0));
    const std::vector<unsigned char> original1 = bytesOf(*data.bufferBinding->getBuffer(1));

    // A layout with gapped sources and a new order.
    VertexDeclaration* spread = mManager->createVertexDeclaration();
    spread->addElement(4, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES);
    spread->addElement(4, 8, VET_FLOAT3, SEM_NORMAL);
    spread->addElement(2, 0, VET_COLOUR_ARGB, SEM_DIFFUSE);
    spread->addElement(9, 0, VET_FLOAT3, SEM_POSITION);
    // Sources 2, 4 and 9 are renumbered 0, 1 and 2 in ascending order, so the colour lands in
    // buffer 0 with 4 bytes, texture coordinates and normal in buffer 1 with 8 + 12 = 20, and the
    // position in buffer 2 with 12.
    data.reorganiseBuffers(spread);
    // The declaration passed in is itself adopted and renumbered, not a copy of it.
    EXPECT_EQ(data.vertexLayout, spread);
    EXPECT_EQ(data.bufferBinding->getBufferCount(), 3u);
    EXPECT_FALSE(data.bufferBinding->hasGaps());
    EXPECT_EQ(data.vertexLayout->getMaxSource(), 2);
    EXPECT_EQ(data.bufferBinding->getBuffer(0)->getVertexSize(), 4u);
    EXPECT_EQ(data.bufferBinding->getBuffer(1)->getVertexSize(), 20u);
    EXPECT_EQ(data.bufferBinding->getBuffer(2)->getVertexSize(), 12u);
    EXPECT_EQ(snapshot(data, mAllElems, 0, 5).perElementVertex, before.perElementVertex);

    // And back: the original buffers come out byte for byte.
    VertexDeclaration* back = mManager->createVertexDeclaration();
    back->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    back->addElement(0, 12, VET_FLOAT3, SEM_NORMAL);
    back->addElement(1, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES);
    back->addElement(1, 8, VET_COLOUR_ARGB, SEM_DIFFUSE);
    // The list gives one usage for each new buffer, in source order, so buffer 1 has to become
    // dynamic although everything so far was static.
    data.reorganiseBuffers(back, VertexData::BufferUsageList{HardwareBuffer::BUF_STATIC, HardwareBuffer::BUF_DYNAMIC});
    EXPECT_EQ(bytesOf(*data.bufferBinding->getBuffer(0)), original0);
    EXPECT_EQ(bytesOf(*data.bufferBinding->getBuffer(1)), original1);
    EXPECT_EQ(data.bufferBinding->getBuffer(1)->getUsage(), HardwareBuffer::BUF_DYNAMIC);
}

TEST_F(VertexDataTest, ReorganiseIntoTheAutoOrganisedLayout)
{
    VertexData data;
    makeTwoBufferData(data, 4);
    const Snapshot before = snapshot(data, mAllElems, 0, 4);
    // The test fixes only the number of buffers and the source of the colour; where the other
    // elements go is left to the layout, and the snapshot finds them there.
    data.reorganiseBuffers(data.vertexLayout->getAutoOrganisedDeclaration(true, false, false));
    EXPECT_EQ(data.bufferBinding->getBufferCount(), 2u);
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_DIFFUSE)->getSource(), 1);
    EXPECT_EQ(snapshot(data, mAllElems, 0, 4).perElementVertex, before.perElementVertex);
}

TEST_F(VertexDataTest, ReorganiseRefusesAMissingElementBeforeTouchingAnything)
{
    VertexData data;
    makeTwoBufferData(data, 3);
    VertexDeclaration* oldDecl = data.vertexLayout;
    VertexBufferBinding* oldBinding = data.bufferBinding;
    // Counting the manager's buffers before and after shows whether a refused call created any on
    // its way to the error.
    const size_t buffersBefore = mManager->_getVertexBufferCount();

    VertexDeclaration* bad = mManager->createVertexDeclaration();
    bad->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    // The position before it does exist in the old layout, so the check has to get past a valid
    // element to find the missing tangent.
    bad->addElement(1, 0, VET_FLOAT4, SEM_TANGENT);
    for (int overload = 0; overload < 2; ++overload) {
        expectThrowWith<ItemIdentityException>(
            [&] {
                if (overload == 0)
                    data.reorganiseBuffers(bad);
                else
                    data.reorganiseBuffers(bad, VertexData::BufferUsageList(2, HardwareBuffer::BUF_STATIC));
            },
            "Element not found in old vertex declaration", "VertexData::reorganiseBuffers");
        EXPECT_EQ(data.vertexLayout, oldDecl);
        EXPECT_EQ(data.bufferBinding, oldBinding);
        EXPECT_FALSE(oldBinding->getBuffer(0)->isLocked());
        EXPECT_FALSE(oldBinding->getBuffer(1)->isLocked());
        EXPECT_EQ(mManager->_getVertexBufferCount(), buffersBefore) << "no buffer was made";
    }

    // Here both elements exist and the single usage for two sources is the only error.
    VertexDeclaration* good = mManager->createVertexDeclaration();
    good->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    good->addElement(1, 0, VET_FLOAT3, SEM_NORMAL);
    expectThrowWith<InvalidParametersException>(
        [&] { data.reorganiseBuffers(good, VertexData::BufferUsageList{HardwareBuffer::BUF_STATIC}); },
        "The new vertex declaration has 2 buffers but only 1 buffer usages were given.",
        "VertexData::reorganiseBuffers");
    EXPECT_EQ(data.vertexLayout, oldDecl);
    // The refused declarations were never adopted by `data`, so the test destroys them itself.
    mManager->destroyVertexDeclaration(bad);
    mManager->destroyVertexDeclaration(good);
}

TEST_F(VertexDataTest, DerivedUsagesFollowTheElementsAfterGapsAreClosed)
{
    VertexData data;
    // The two usages differ in both their static or dynamic part and the discardable part, so a
    // buffer that took its usage from the wrong source would be noticed.
    makeTwoBufferData(
        data, 3, HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    VertexDeclaration* decl = mManager->createVertexDeclaration();
    decl->addElement(5, 0, VET_FLOAT3, SEM_POSITION); // from the dynamic buffer
    decl->addElement(2, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES); // from the static one
    decl->addElement(5, 12, VET_COLOUR_ARGB, SEM_DIFFUSE); // static: the mixed buffer keeps dynamic only
    // Closing the gaps turns source 2 into 0 and source 5 into 1, and the usages have to move with
    // them. Buffer 1 mixes elements from both old buffers: it stays dynamic and write-only, but
    // loses discardable, which only one of its origins had.
    data.reorganiseBuffers(decl);
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_TEXTURE_COORDINATES)->getSource(), 0);
    EXPECT_EQ(data.bufferBinding->getBuffer(0)->getUsage(), HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    EXPECT_EQ(data.bufferBinding->getBuffer(1)->getUsage(), HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY);
}

TEST_F(VertexDataTest, ReorganiseKeepsTheDrawnRangeWhenItDoesNotStartAtZero)
{
    VertexData data;
    makeTwoBufferData(data, 6);
    data.firstVertex = 2;
    data.numVertices = 4;
    const Snapshot before = snapshot(data, mAllElems, 2, 6);
    data.reorganiseBuffers(data.vertexLayout->getAutoOrganisedDeclaration(false, true, false));
    EXPECT_EQ(data.firstVertex, 2u);
    // The new buffers hold firstVertex + numVertices = 2 + 4 vertices, so firstVertex stays valid
    // and the drawn vertices keep their numbers.
    EXPECT_EQ(data.bufferBinding->getBuffer(0)->getNumVertices(), 6u);
    EXPECT_EQ(snapshot(data, mAllElems, 2, 6).perElementVertex, before.perElementVertex);

    // A range the buffers cannot hold is refused.
    data.numVertices = 9;
    // A clone of the current layout has every element in place, so the range is the only reason to
    // refuse: 2 + 9 = 11 vertices are asked of buffers that hold 6.
    VertexDeclaration* decl = data.vertexLayout->clone();
    EXPECT_THROW(data.reorganiseBuffers(decl), InvalidParametersException);
    mManager->destroyVertexDeclaration(decl);
}

TEST_F(VertexDataTest, CloseGapsAndRemoveUnusedBuffers)
{
    VertexData data;
    auto b0 = mManager->createVertexBuffer(12, 2, HardwareBuffer::BUF_STATIC);
    auto b1 = mManager->createVertexBuffer(8, 2, HardwareBuffer::BUF_STATIC);
    auto b2 = mManager->createVertexBuffer(4, 2, HardwareBuffer::BUF_STATIC);
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    data.vertexLayout->addElement(3, 0, VET_COLOUR_ARGB, SEM_DIFFUSE);
    data.bufferBinding->setBinding(0, b0);
    data.bufferBinding->setBinding(1, b1);
    data.bufferBinding->setBinding(3, b2);
    // No element reads source 1, so b1 is dropped. Binding 3 then moves down to 1, and the colour
    // element must change its source with it or it would point at nothing.
    data.removeUnusedBuffers();
    EXPECT_EQ(data.bufferBinding->getBufferCount(), 2u);
    EXPECT_EQ(data.bufferBinding->getBuffer(1).get(), b2.get());
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_DIFFUSE)->getSource(), 1);
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_POSITION)->getSource(), 0);

    // With gaps, every element must have its buffer.
    data.bufferBinding->setBinding(4, b1);
    // The bindings are now 0, 1 and 4, so source 2 lies in the gap. Closing the gaps has no new
    // number to give this element.
    data.vertexLayout->addElement(2, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES);
    expectThrowWith<ItemIdentityException>([&] { data.closeGapsInBindings(); },
        "No buffer is bound to that element source.", "VertexData::closeGapsInBindings");
}

TEST_F(VertexDataTest, ConvertPackedColour)
{
    VertexData data;
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    data.vertexLayout->addElement(0, 12, VET_COLOUR_ARGB, SEM_DIFFUSE);
    data.vertexLayout->addElement(0, 16, VET_COLOUR_ABGR, SEM_SPECULAR);
    data.vertexLayout->insertElement(9, 0, 0, VET_FLOAT1, SEM_BLEND_WEIGHTS); // appended, stays float
    data.vertexLayout->insertElement(1, 1, 0, VET_COLOUR, SEM_DIFFUSE, 1); // legacy order, kept as given
    auto b0 = mManager->createVertexBuffer(20, 2, HardwareBuffer::BUF_STATIC);
    auto b1 = mManager->createVertexBuffer(4, 2, HardwareBuffer::BUF_STATIC);
    // The same colour in both orders: alpha FF and green 20 stay where they are, while red 10 and
    // blue 30 trade places.
    const uint32 argb = 0xFF102030, abgr = 0xFF302010;
    for (size_t v = 0; v < 2; ++v) {
        b0->writeData(v * 20 + 12, 4, &argb);
        b0->writeData(v * 20 + 16, 4, &abgr);
        b1->writeData(v * 4, 4, &argb);
    }
    data.bufferBinding->setBinding(0, b0);
    data.bufferBinding->setBinding(1, b1);
    // No element refers to this buffer, so the conversion also meets a binding that has nothing to
    // convert.
    data.bufferBinding->setBinding(2, mManager->createVertexBuffer(4, 2, HardwareBuffer::BUF_STATIC));
    data.numVertices = 2;

    // Converting to the order everything already has changes nothing but the legacy element's label.
    const auto bytes0 = bytesOf(*b0);
    // The source type describes only what a plain VET_COLOUR element holds; the other colour
    // elements go by their own type. So the ARGB element is swapped although both arguments say
    // ABGR, the ABGR one is left alone, and the legacy one gets a new type but keeps its bytes.
    data.convertPackedColour(VET_COLOUR_ABGR, VET_COLOUR_ABGR);
    EXPECT_NE(bytesOf(*b0), bytes0) << "the ARGB element is rewritten";
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_DIFFUSE, 1)->getType(), VET_COLOUR_ABGR);
    for (size_t v = 0; v < 2; ++v) {
        uint32 c;
        b0->readData(v * 20 + 12, 4, &c);
        EXPECT_EQ(c, abgr);
        b0->readData(v * 20 + 16, 4, &c);
        EXPECT_EQ(c, abgr) << "already ABGR";
        b1->readData(v * 4, 4, &c);
        EXPECT_EQ(c, argb) << "VET_COLOUR was said to hold ABGR already";
    }
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_DIFFUSE)->getType(), VET_COLOUR_ABGR);
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_SPECULAR)->getType(), VET_COLOUR_ABGR);
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_BLEND_WEIGHTS)->getType(), VET_FLOAT1);

    const auto settled = bytesOf(*b0);
    // Every colour element is labelled ABGR by now, so the source type applies to none of them. If
    // it were applied to them anyway, red and blue would be swapped back.
    data.convertPackedColour(VET_COLOUR_ARGB, VET_COLOUR_ABGR);
    EXPECT_EQ(bytesOf(*b0), settled) << "nothing left to convert";

    // The target must name a definite byte order, which plain VET_COLOUR does not. Each of these
    // two calls has just one bad argument, so the message shows which check fired.
    expectThrowWith<InvalidParametersException>([&] { data.convertPackedColour(VET_COLOUR_ARGB, VET_COLOUR); },
        "Invalid destType parameter", "VertexData::convertPackedColour");
    expectThrowWith<InvalidParametersException>([&] { data.convertPackedColour(VET_FLOAT1, VET_COLOUR_ARGB); },
        "Invalid srcType parameter", "VertexData::convertPackedColour");
}

class ShadowVolumeTest : public VertexDataTest {
protected:
    // Counts how often the manager ends a licence on a temporary buffer copy.
    class Licensee : public HardwareBufferLicensee {
    public:
        void licenseExpired(HardwareBuffer*) override { ++expired; }
        int expired = 0;
    };
};

TEST_F(ShadowVolumeTest, UnsharedPositionsAreDoubled)
{
    VertexData data;
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    data.vertexLayout->addElement(1, 0, VET_FLOAT3, SEM_NORMAL);
    auto positions = mManager->createVertexBuffer(12, 4, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    fillDistinct(*positions, 3);
    data.bufferBinding->setBinding(0, positions);
    data.bufferBinding->setBinding(1, mManager->createVertexBuffer(12, 4, HardwareBuffer::BUF_STATIC));
    data.numVertices = 4;
    Licensee licensee;
    // The licensee is passed by raw pointer, so it has to live at least until the licence ends,
    // which happens inside prepareForShadowVolume.
    auto copy = mManager->allocateVertexBufferCopy(positions, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);

    data.prepareForShadowVolume();

    auto doubled = data.bufferBinding->getBuffer(0);
    EXPECT_NE(doubled.get(), positions.get());
    EXPECT_EQ(doubled->getNumVertices(), 8u);
    EXPECT_EQ(doubled->getVertexSize(), 12u);
    EXPECT_EQ(doubled->getUsage(), positions->getUsage());
    const auto original = bytesOf(*positions);
    const auto both = bytesOf(*doubled);
    // The first 4 * 12 = 48 bytes and the 48 after them must both equal the old buffer.
    EXPECT_EQ(std::vector<unsigned char>(both.begin(), both.begin() + 48), original);
    EXPECT_EQ(std::vector<unsigned char>(both.begin() + 48, both.end()), original);
    // The position has source 0 to itself, so the doubled buffer can take over the same binding
    // and the layout stays as it was.
    EXPECT_EQ(*data.vertexLayout->findElementBySemantic(SEM_POSITION), VertexElement(0, 0, VET_FLOAT3, SEM_POSITION));
    // Only the buffer grows to eight vertices; the vertex count still describes the original four.
    EXPECT_EQ(data.numVertices, 4u);
    EXPECT_EQ(data.bufferBinding->getBufferCount(), 2u);
    EXPECT_FALSE(data.shadowVolumeWBuffer) << "no vertex programs without a render system";
    EXPECT_EQ(licensee.expired, 1) << "copies of the old buffer are taken back";
    // The expired copy must not turn up in the free pool either, as its original has been
    // replaced.
    EXPECT_EQ(mManager->_getFreeTempVertexBufferCount(), 0u);
}

TEST_F(ShadowVolumeTest, SharedBufferIsSplitIntoPositionsAndTheRest)
{
    VertexData data;
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_NORMAL);
    // The position sits between two other elements, so the split has to deal with one before it,
    // which keeps its offset, and one after it, which does not.
    data.vertexLayout->addElement(0, 12, VET_FLOAT3, SEM_POSITION);
    data.vertexLayout->addElement(0, 24, VET_FLOAT2, SEM_TEXTURE_COORDINATES);
    data.vertexLayout->addElement(1, 0, VET_COLOUR_ARGB, SEM_DIFFUSE);
    auto shared = mManager->createVertexBuffer(32, 3, HardwareBuffer::BUF_DYNAMIC);
    fillDistinct(*shared, 9);
    data.bufferBinding->setBinding(0, shared);
    data.bufferBinding->setBinding(1, mManager->createVertexBuffer(4, 3, HardwareBuffer::BUF_STATIC));
    data.numVertices = 3;
    // Only elements of the shared buffer are compared; the colour buffer was never filled.
    const std::vector<std::pair<VertexElementSemantic, unsigned short>> elems = {
        {SEM_NORMAL, 0}, {SEM_POSITION, 0}, {SEM_TEXTURE_COORDINATES, 0}};
    const Snapshot before = snapshot(data, elems, 0, 3);

    data.prepareForShadowVolume();

    const VertexElement* pos = data.vertexLayout->findElementBySemantic(SEM_POSITION);
    EXPECT_EQ(*pos, VertexElement(2, 0, VET_FLOAT3, SEM_POSITION)) << "positions move to a new binding index";
    EXPECT_EQ(*data.vertexLayout->findElementBySemantic(SEM_NORMAL), VertexElement(0, 0, VET_FLOAT3, SEM_NORMAL));
    // Removing the 12 position bytes moves the offset from 24 to 12 and shrinks the stride from 32
    // to 20.
    EXPECT_EQ(*data.vertexLayout->findElementBySemantic(SEM_TEXTURE_COORDINATES),
        VertexElement(0, 12, VET_FLOAT2, SEM_TEXTURE_COORDINATES))
        << "what followed the position moves down";
    EXPECT_EQ(data.vertexLayout->findElementBySemantic(SEM_DIFFUSE)->getSource(), 1);

    auto rest = data.bufferBinding->getBuffer(0);
    EXPECT_EQ(rest->getVertexSize(), 20u);
    EXPECT_EQ(rest->getUsage(), HardwareBuffer::BUF_DYNAMIC);
    auto doubled = data.bufferBinding->getBuffer(2);
    EXPECT_EQ(doubled->getNumVertices(), 6u);
    EXPECT_EQ(snapshot(data, elems, 0, 3).perElementVertex, before.perElementVertex);
    // The snapshot covered the first half of the doubled buffer. Its second half starts at vertex
    // 3, byte 36, and vertex 3 + v must match vertex v.
    for (size_t v = 0; v < 3; ++v) {
        std::vector<unsigned char> second(12);
        doubled->readData((3 + v) * 12, 12, second.data());
        EXPECT_EQ(second, elementBytes(data, SEM_POSITION, 0, v)) << "the extruded half repeats vertex " << v;
    }
}

TEST_F(ShadowVolumeTest, OnlyThreeFloatPositionsAreAccepted)
{
    for (VertexElementType type : {VET_FLOAT4, VET_FLOAT2, VET_SHORT4}) {
        VertexData data;
        data.vertexLayout->addElement(0, 0, type, SEM_POSITION);
        auto buf = mManager->createVertexBuffer(VertexElement::getTypeSize(type), 2, HardwareBuffer::BUF_STATIC);
        data.bufferBinding->setBinding(0, buf);
        expectThrowWith<InvalidParametersException>([&] { data.prepareForShadowVolume(); },
            "Shadow volumes need a VET_FLOAT3 position element; this one has type " + std::to_string(type) + ".",
            "VertexData::prepareForShadowVolume");
        // The type is checked before any work on the buffers, so the original stays bound and
        // unlocked.
        EXPECT_EQ(data.bufferBinding->getBuffer(0).get(), buf.get());
        EXPECT_FALSE(buf->isLocked());
    }
    // Having no position at all is not an error, unlike having one of the wrong type: the call
    // returns and binds nothing.
    VertexData noPosition;
    noPosition.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_NORMAL);
    noPosition.prepareForShadowVolume();
    EXPECT_EQ(noPosition.bufferBinding->getBufferCount(), 0u);
}

TEST_F(VertexDataTest, HardwareAnimationElements)
{
    VertexData data;
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    data.vertexLayout->addElement(0, 12, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0);
    data.vertexLayout->addElement(0, 20, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 1);
    data.bufferBinding->setBinding(0, mManager->createVertexBuffer(28, 1, HardwareBuffer::BUF_STATIC));

    // The mesh uses two of eight texture coordinate sets, and with normals each slot takes two
    // more. The remaining six sets give three slots, fewer than the four asked for, and the return
    // value reports that.
    EXPECT_EQ(data.allocateHardwareAnimationElements(4, true), 3);
    ASSERT_EQ(data.hardwareAnimationSlots.size(), 3u);
    EXPECT_EQ(data.vertexLayout->getElementCount(), 9u);
    for (unsigned short slot = 0; slot < 3; ++slot) {
        // Each slot has its own source after the mesh's source 0. Slot 1, for example, reads
        // source 2, with the position in set 4 at offset 0 and the normal in set 5 at offset 12.
        const unsigned short source = data.hardwareAnimationSlots[slot].bufferSource;
        EXPECT_EQ(source, slot + 1);
        EXPECT_EQ(*data.vertexLayout->findElementBySemantic(SEM_TEXTURE_COORDINATES, 2 + slot * 2),
            VertexElement(source, 0, VET_FLOAT3, SEM_TEXTURE_COORDINATES, 2 + slot * 2));
        EXPECT_EQ(*data.vertexLayout->findElementBySemantic(SEM_TEXTURE_COORDINATES, 3 + slot * 2),
            VertexElement(source, 12, VET_FLOAT3, SEM_TEXTURE_COORDINATES, 3 + slot * 2));
    }
    // Asking again finds the same three slots rather than counting their sets as taken.
    EXPECT_EQ(data.allocateHardwareAnimationElements(4, true), 3);
    EXPECT_EQ(data.vertexLayout->getElementCount(), 9u);

    VertexData morph;
    morph.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    morph.vertexLayout->addElement(0, 12, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0);
    morph.vertexLayout->addElement(0, 20, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 1);
    morph.bufferBinding->setBinding(0, mManager->createVertexBuffer(28, 1, HardwareBuffer::BUF_STATIC));
    EXPECT_EQ(morph.allocateHardwareAnimationElements(3, false), 3);
    // The three slots from the call above are counted in the result, so this adds only three more
    // and uses sets 5 to 7.
    EXPECT_EQ(morph.allocateHardwareAnimationElements(6, false), 6) << "six sets are free beside the mesh's two";
    EXPECT_EQ(morph.vertexLayout->getNextFreeTextureCoordinate(), 8);
    EXPECT_EQ(morph.allocateHardwareAnimationElements(8, false), 6);
    // The six sets already taken make three pairs when each slot needs two. The next free set
    // remains 8, which shows that nothing was added.
    EXPECT_EQ(morph.allocateHardwareAnimationElements(8, true), 3) << "no set is left for new slots";
    EXPECT_EQ(morph.vertexLayout->getNextFreeTextureCoordinate(), 8);
}

TEST_F(VertexDataTest, CloneCopiesOrSharesBuffers)
{
    VertexData data;
    makeTwoBufferData(data, 3);
    data.firstVertex = 1;
    data.numVertices = 2;
    data.allocateHardwareAnimationElements(1, false);
    data.hardwareAnimationSlotsUsed = 1;
    data.shadowVolumeWBuffer = mManager->createVertexBuffer(4, 6, HardwareBuffer::BUF_STATIC);
    // A third binding with a different usage, so the loop below also checks that the usage is
    // carried over. Its contents are never written; they only have to match in the clone.
    data.bufferBinding->setBinding(2, mManager->createVertexBuffer(12, 3, HardwareBuffer::BUF_DYNAMIC));

    for (bool copyData : {true, false}) {
        SCOPED_TRACE(copyData ? "copy" : "share");
        // clone returns a plain pointer that the caller has to delete.
        std::unique_ptr<VertexData> c(data.clone(copyData));
        EXPECT_TRUE(*c->vertexLayout == *data.vertexLayout);
        // The layouts are equal but separate objects even when the buffers are shared, so changing
        // the layout of one does not change the other.
        EXPECT_NE(c->vertexLayout, data.vertexLayout);
        EXPECT_EQ(c->firstVertex, 1u);
        EXPECT_EQ(c->numVertices, 2u);
        EXPECT_EQ(c->hardwareAnimationSlots.size(), 1u);
        EXPECT_EQ(c->hardwareAnimationSlotsUsed, 1u);
        // This buffer is shared in both modes, even when the vertex buffers are copied.
        EXPECT_EQ(c->shadowVolumeWBuffer.get(), data.shadowVolumeWBuffer.get());
        ASSERT_EQ(c->bufferBinding->getBufferCount(), 3u);
        for (unsigned short i = 0; i < 3; ++i) {
            auto mine = data.bufferBinding->getBuffer(i);
            auto theirs = c->bufferBinding->getBuffer(i);
            // The pointers must be equal exactly when sharing was asked for, so one line covers
            // both modes.
            EXPECT_EQ(theirs.get() == mine.get(), !copyData);
            EXPECT_EQ(theirs->getUsage(), mine->getUsage());
            EXPECT_EQ(bytesOf(*theirs), bytesOf(*mine));
        }
    }
}

TEST_F(VertexDataTest, IndexDataClone)
{
    IndexData data;
    data.indexBuf = mManager->createIndexBuffer(HardwareIndexBuffer::INDEX_16BIT, 6, HardwareBuffer::BUF_DYNAMIC);
    const uint16 idx[] = {0, 1, 2, 2, 1, 3};
    data.indexBuf->writeData(0, sizeof(idx), idx);
    data.firstIndex = 3;
    data.numIndexes = 3;
    std::unique_ptr<IndexData> copy(data.clone(true));
    std::unique_ptr<IndexData> shared(data.clone(false));
    EXPECT_NE(copy->indexBuf.get(), data.indexBuf.get());
    EXPECT_EQ(shared->indexBuf.get(), data.indexBuf.get());
    // The whole buffer is copied, not just the three drawn indexes, so firstIndex = 3 still points
    // at the same triangle in the copy.
    EXPECT_EQ(bytesOf(*copy->indexBuf), bytesOf(*data.indexBuf));
    EXPECT_EQ(copy->indexBuf->getType(), HardwareIndexBuffer::INDEX_16BIT);
    EXPECT_EQ(copy->firstIndex, 3u);
    EXPECT_EQ(copy->numIndexes, 3u);
    // Without an index buffer there is nothing to copy, and the clone must have none either.
    IndexData empty;
    std::unique_ptr<IndexData> emptyCopy(empty.clone());
    EXPECT_FALSE(emptyCopy->indexBuf);
}

// A plain TEST without the fixture, so no manager exists when the constructor runs.
TEST(VertexDataWithoutManager, NeedsABufferManager)
{
    expectThrowWith<InvalidStateException>(
        [] { VertexData data; }, "No hardware buffer manager exists.", "VertexData::VertexData");
}

} // namespace

/*
 * Checks vertex layouts from the smallest unit up: size and component arithmetic on element types,
 * colour packing, editing and sorting of declarations, their regrouping for animation, and the
 * buffers bound to their sources. The tests on element types call static functions and need no
 * set-up, while the declaration and binding tests mostly work on objects created through the
 * fixture's mManager. Steps within a test build on one another: positions, counts and next indexes
 * asserted late follow from the edits before them, so moving or adding a call changes the numbers
 * expected further down.
 */
#include "GeometryTestSupport.h"

#include <VeskColourValue.h>
#include <VeskException.h>

using namespace Vesk;
using VeskTest::expectThrowWith;

namespace {

// Adds nothing to the shared fixture; it gives the TEST_F cases below their suite name and access
// to mManager.
class VertexDeclarationTest : public VeskTest::DefaultManagerFixture { };

TEST(VertexElementTypes, SizeCountAndBaseTable)
{
    struct Row {
        VertexElementType type;
        size_t size;
        unsigned short count;
        VertexElementType base;
    };
    // Where a type has a one-component base, its size is the count times the size of that base:
    // VET_DOUBLE4 is 4 * 8 = 32 bytes. Colours take 4 bytes but count as one component, whereas
    // the four-byte vectors count as four and are their own base. Normalised shorts reduce to the
    // two-component type, so VET_SHORT4_NORM has base VET_SHORT2_NORM.
    const Row rows[] = {
        {VET_FLOAT1, 4, 1, VET_FLOAT1},
        {VET_FLOAT3, 12, 3, VET_FLOAT1},
        {VET_FLOAT4, 16, 4, VET_FLOAT1},
        {VET_COLOUR, 4, 1, VET_COLOUR},
        {VET_SHORT1, 2, 1, VET_SHORT1},
        {VET_SHORT3, 6, 3, VET_SHORT1},
        {VET_SHORT4, 8, 4, VET_SHORT1},
        {VET_UBYTE4, 4, 4, VET_UBYTE4},
        {VET_COLOUR_ARGB, 4, 1, VET_COLOUR_ARGB},
        {VET_COLOUR_ABGR, 4, 1, VET_COLOUR_ABGR},
        {VET_DOUBLE2, 16, 2, VET_DOUBLE1},
        {VET_DOUBLE4, 32, 4, VET_DOUBLE1},
        {VET_USHORT3, 6, 3, VET_USHORT1},
        {VET_INT2, 8, 2, VET_INT1},
        {VET_UINT4, 16, 4, VET_UINT1},
        {VET_BYTE4, 4, 4, VET_BYTE4},
        {VET_BYTE4_NORM, 4, 4, VET_BYTE4_NORM},
        {VET_UBYTE4_NORM, 4, 4, VET_UBYTE4_NORM},
        {VET_SHORT2_NORM, 4, 2, VET_SHORT2_NORM},
        {VET_SHORT4_NORM, 8, 4, VET_SHORT2_NORM},
        {VET_USHORT2_NORM, 4, 2, VET_USHORT2_NORM},
        {VET_USHORT4_NORM, 8, 4, VET_USHORT2_NORM},
    };
    for (const Row& r : rows) {
        // A failure inside the loop would otherwise not tell which row it came from; the trace
        // prints the type's number.
        SCOPED_TRACE(static_cast<int>(r.type));
        EXPECT_EQ(VertexElement::getTypeSize(r.type), r.size);
        EXPECT_EQ(VertexElement::getTypeCount(r.type), r.count);
        EXPECT_EQ(VertexElement::getBaseType(r.type), r.base);
    }
    // The three functions treat an unrecognised type differently: the size is 0, the base falls
    // back to VET_FLOAT1, and only the count throws. Callers cannot rely on an exception from the
    // first two.
    const VertexElementType unknown = static_cast<VertexElementType>(35);
    EXPECT_EQ(VertexElement::getTypeSize(unknown), 0u);
    EXPECT_EQ(VertexElement::getBaseType(unknown), VET_FLOAT1);
    expectThrowWith<InvalidParametersException>(
        [&] { VertexElement::getTypeCount(unknown); }, "Invalid type", "VertexElement::getTypeCount");
}

TEST(VertexElementTypes, MultiplyTypeCount)
{
    // For floats, doubles and 32-bit integers the result has exactly the requested number of
    // components.
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_FLOAT1, 3), VET_FLOAT3);
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_DOUBLE1, 4), VET_DOUBLE4);
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_INT1, 2), VET_INT2);
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_UINT1, 1), VET_UINT1);
    // 16-bit types are rounded up to two or four components, which keeps the element a multiple of
    // 4 bytes: three shorts would be 6 bytes, so the result is VET_SHORT4 with 8.
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_SHORT1, 3), VET_SHORT4);
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_SHORT1, 1), VET_SHORT2);
    // The second argument is the total number of components wanted, not a factor applied to those
    // the type already has: VET_USHORT2 with 2 stays VET_USHORT2.
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_USHORT2, 2), VET_USHORT2);
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_USHORT1, 4), VET_USHORT4);
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_SHORT2_NORM, 3), VET_SHORT4_NORM);
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_USHORT2_NORM, 1), VET_USHORT2_NORM);
    // A four-byte type already holds the largest count allowed, so asking for 2 returns it
    // unchanged.
    EXPECT_EQ(VertexElement::multiplyTypeCount(VET_UBYTE4_NORM, 2), VET_UBYTE4_NORM);

    // Valid counts run from 1 to 4; these are the nearest values outside either end.
    for (unsigned short bad : {0, 5}) {
        expectThrowWith<RuntimeAssertionException>([&] { VertexElement::multiplyTypeCount(VET_FLOAT1, bad); },
            "Count out of range", "Vesk::VertexElement::multiplyTypeCount");
    }
    // The count 2 is valid here, so the type alone causes the exception. VET_FLOAT2 is refused
    // although VET_USHORT2 was accepted above.
    for (VertexElementType bad : {VET_COLOUR, VET_FLOAT2, VET_SHORT4, VET_COLOUR_ARGB}) {
        expectThrowWith<InvalidParametersException>(
            [&] { VertexElement::multiplyTypeCount(bad, 2); }, "Invalid base type", "VertexElement::multiplyTypeCount");
    }
}

TEST(VertexElementTypes, ConvertColourValuePacksInTheElementsOrder)
{
    // Opaque red shows where the red byte lands: bits 16 to 23 for ARGB, bits 0 to 7 for ABGR.
    // Alpha stays in the top byte in both.
    const ColourValue red(1, 0, 0, 1);
    EXPECT_EQ(VertexElement::convertColourValue(red, VET_COLOUR_ARGB), 0xFFFF0000u);
    EXPECT_EQ(VertexElement::convertColourValue(red, VET_COLOUR_ABGR), 0xFF0000FFu);
    EXPECT_EQ(VertexElement::convertColourValue(red, VET_COLOUR), 0xFFFF0000u) << "anything but ABGR packs as ARGB";
    // Four different channels, 51, 102, 153 and 204 when scaled to bytes, so that any two that
    // trade places change the packed word.
    const ColourValue mixed(0.2f, 0.4f, 0.6f, 0.8f);
    uint32 packed = VertexElement::convertColourValue(mixed, VET_COLOUR_ARGB);
    VertexElement::convertColourValue(VET_COLOUR_ARGB, VET_COLOUR_ABGR, &packed);
    EXPECT_EQ(packed, VertexElement::convertColourValue(mixed, VET_COLOUR_ABGR)) << "the swap agrees with packing";
}

TEST(VertexElementTypes, ConvertColourValueSwapsRedAndBlue)
{
    uint32 colour = 0x80112233; // a=0x80 r=0x11 g=0x22 b=0x33 in ARGB
    // Equal source and destination types must leave the value alone; an unconditional swap would
    // fail here.
    VertexElement::convertColourValue(VET_COLOUR_ARGB, VET_COLOUR_ARGB, &colour);
    EXPECT_EQ(colour, 0x80112233u);
    // 0x11 and 0x33 change places while alpha 0x80 and green 0x22 stay. The same exchange undoes
    // itself, so converting back restores the first value.
    VertexElement::convertColourValue(VET_COLOUR_ARGB, VET_COLOUR_ABGR, &colour);
    EXPECT_EQ(colour, 0x80332211u);
    VertexElement::convertColourValue(VET_COLOUR_ABGR, VET_COLOUR_ARGB, &colour);
    EXPECT_EQ(colour, 0x80112233u);

    VertexElement e(2, 8, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 1);
    EXPECT_EQ(e.getSize(), 8u);
    unsigned char vertex[32];
    float* p = nullptr;
    // The offset is counted in bytes from the start of the vertex, even though the result is a
    // float pointer. Only the address is compared, so the vertex data can stay uninitialised.
    e.baseVertexPointerToElement(vertex, &p);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(p), vertex + 8);
    EXPECT_EQ(e, VertexElement(2, 8, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 1));
    // Elements that differ in nothing but their index are unequal.
    EXPECT_NE(e, VertexElement(2, 8, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0));
}

TEST_F(VertexDeclarationTest, AddInsertModifyRemove)
{
    VertexDeclaration* decl = mManager->createVertexDeclaration();
    EXPECT_EQ(decl->addElement(0, 0, VET_COLOUR, SEM_DIFFUSE).getType(), VET_COLOUR_ARGB)
        << "without a render system VET_COLOUR is stored as ARGB";
    // Position 0 is in use, so the diffuse element moves up to position 1.
    EXPECT_EQ(decl->insertElement(0, 0, 4, VET_COLOUR, SEM_SPECULAR).getType(), VET_COLOUR) << "insert keeps it";
    // Two elements exist, so position 9 cannot be honoured and the element lands at position 2.
    // Its colour type changes as it does in addElement, unlike in a true insertion.
    EXPECT_EQ(decl->insertElement(9, 0, 8, VET_COLOUR, SEM_DIFFUSE, 1).getType(), VET_COLOUR_ARGB)
        << "inserting past the end appends";
    ASSERT_EQ(decl->getElementCount(), 3u);
    EXPECT_EQ(decl->getElement(0)->getSemantic(), SEM_SPECULAR);
    EXPECT_EQ(decl->getElement(2)->getIndex(), 1);

    // Replaces the whole element at position 1, including its source. The first diffuse colour is
    // gone afterwards, which leaves source 0 with the specular colour and the second diffuse one.
    decl->modifyElement(1, 3, 16, VET_FLOAT3, SEM_NORMAL);
    EXPECT_EQ(*decl->getElement(1), VertexElement(3, 16, VET_FLOAT3, SEM_NORMAL));
    EXPECT_EQ(decl->findElementBySemantic(SEM_NORMAL), decl->getElement(1));
    EXPECT_EQ(decl->findElementBySemantic(SEM_DIFFUSE, 1), decl->getElement(2));
    EXPECT_EQ(decl->findElementBySemantic(SEM_TANGENT), nullptr);
    EXPECT_EQ(decl->getMaxSource(), 3);
    // The size of a source is the sum of its elements' sizes: two colours give 4 + 4 = 8. The
    // normal gives 12 although it starts at offset 16, so leading gaps are not counted.
    EXPECT_EQ(decl->getVertexSize(0), 8u);
    EXPECT_EQ(decl->getVertexSize(3), 12u);
    EXPECT_EQ(decl->findElementsBySource(0).size(), 2u);

    decl->removeElement(SEM_TANGENT); // absent: nothing happens
    decl->removeElement(SEM_DIFFUSE, 1);
    EXPECT_EQ(decl->getElementCount(), 2u);
    // An integer selects removal by position, since it does not convert to a semantic. Specular
    // goes and the normal moves down from position 1 to 0.
    decl->removeElement(0);
    EXPECT_EQ(decl->getElement(0)->getSemantic(), SEM_NORMAL);

    // One element is left, so position 1 is the first invalid one. The message states both the
    // position and the current count.
    expectThrowWith<InvalidParametersException>([&] { decl->getElement(1); },
        "Element position 1 is out of range (the declaration has 1 elements).", "VertexDeclaration::getElement");
    expectThrowWith<InvalidParametersException>([&] { decl->removeElement(5); },
        "Element position 5 is out of range (the declaration has 1 elements).", "VertexDeclaration::removeElement");
    expectThrowWith<InvalidParametersException>([&] { decl->modifyElement(1, 0, 0, VET_FLOAT1, SEM_POSITION); },
        "Element position 1 is out of range (the declaration has 1 elements).", "VertexDeclaration::modifyElement");

    // An empty declaration reports 0 as its highest source, the same answer as one that uses
    // source 0; use the element count to tell them apart.
    decl->removeAllElements();
    EXPECT_EQ(decl->getElementCount(), 0u);
    EXPECT_EQ(decl->getMaxSource(), 0);
    mManager->destroyVertexDeclaration(decl);
}

// Makes the protected change hook observable by counting its calls. The override does not call the
// base version, so counting is all that happens on a change.
class ChangeCountingDeclaration : public VertexDeclaration {
public:
    int changes = 0;

protected:
    void notifyChanged() override { ++changes; }
};

TEST_F(VertexDeclarationTest, EveryChangeNotifiesOnce)
{
    // Built directly instead of through the manager, because the manager would not create this
    // subclass.
    ChangeCountingDeclaration decl;
    decl.addElement(1, 0, VET_FLOAT3, SEM_POSITION);
    decl.addElement(0, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES);
    decl.insertElement(0, 1, 12, VET_FLOAT3, SEM_NORMAL);
    // Writes back the values the element already has; this still counts as a change.
    decl.modifyElement(0, 1, 12, VET_FLOAT3, SEM_NORMAL);
    decl.sort();
    // Sources 0 and 1 have no gap between them, yet the call notifies. It also sorts, as the next
    // test shows, but the total of 8 for eight calls leaves no room for an extra notification from
    // that.
    decl.closeGapsInSource();
    decl.removeElement(0);
    decl.removeAllElements();
    EXPECT_EQ(decl.changes, 8);
}

TEST_F(VertexDeclarationTest, SortAndCloseGapsInSource)
{
    VertexDeclaration* decl = mManager->createVertexDeclaration();
    // Sources 4, 1 and 7 arrive out of order and with gaps, and the two texture coordinate sets
    // are in reverse index order.
    decl->addElement(4, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 1);
    decl->addElement(1, 12, VET_FLOAT3, SEM_NORMAL);
    decl->addElement(4, 8, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0);
    decl->addElement(1, 0, VET_FLOAT3, SEM_POSITION);
    decl->addElement(7, 0, VET_COLOUR_ABGR, SEM_DIFFUSE);
    // Sorts as well as renumbers, without a separate call to sort: source 1 becomes 0, 4 becomes 1
    // and 7 becomes 2.
    decl->closeGapsInSource();

    // Within a source the order is by semantic and then index, not by offset: texture set 0 at
    // offset 8 precedes set 1 at offset 0. Offsets are left as they were.
    const std::vector<VertexElement> expected = {
        VertexElement(0, 0, VET_FLOAT3, SEM_POSITION),
        VertexElement(0, 12, VET_FLOAT3, SEM_NORMAL),
        VertexElement(1, 8, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 0),
        VertexElement(1, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES, 1),
        VertexElement(2, 0, VET_COLOUR_ABGR, SEM_DIFFUSE),
    };
    EXPECT_EQ(decl->getElements(), expected);

    VertexDeclaration* copy = decl->clone();
    EXPECT_TRUE(*copy == *decl);
    // Position 4 is the diffuse colour. Changing its type in the clone alone makes the two
    // unequal, which shows that they do not share elements.
    copy->modifyElement(4, 2, 0, VET_COLOUR_ARGB, SEM_DIFFUSE);
    EXPECT_TRUE(*copy != *decl);
    mManager->destroyVertexDeclaration(copy);
}

// The layouts meshes get for animation: what changes per frame is kept apart from what never changes.
TEST_F(VertexDeclarationTest, AutoOrganisedLayouts)
{
    struct Elem {
        VertexElementSemantic semantic;
        VertexElementType type;
    };
    // The three flags are passed to getAutoOrganisedDeclaration in this order. The layout lists
    // elements in sorted order, not in the order of the input.
    struct Case {
        const char* name;
        std::vector<Elem> input;
        bool skeletal, vertexAnim, vertexAnimNormals;
        // Per sorted element: source and offset.
        std::vector<std::pair<unsigned short, size_t>> layout;
    };
    const Elem pos{SEM_POSITION, VET_FLOAT3}, nrm{SEM_NORMAL, VET_FLOAT3}, uv{SEM_TEXTURE_COORDINATES, VET_FLOAT2},
        weights{SEM_BLEND_WEIGHTS, VET_FLOAT4}, indices{SEM_BLEND_INDICES, VET_UBYTE4},
        tangent{SEM_TANGENT, VET_FLOAT4}, colour{SEM_DIFFUSE, VET_COLOUR_ARGB};
    // Offsets restart at 0 with each new source and grow by element size: in the static case
    // position and normal take 12 bytes each, giving 0, 12 and 24. Blend weights and indices sort
    // between position and normal and take a source of their own, which pushes the normal to
    // source 2. With tangents, colour (4 bytes) and texture coordinates (8) come first in source
    // 1, so the tangent starts at 12.
    const std::vector<Case> cases = {
        {"static mesh keeps one buffer", {uv, nrm, pos}, false, false, false, {{0, 0}, {0, 12}, {0, 24}}},
        {"skeletal: position and normal, then texture coordinates", {pos, nrm, uv}, true, false, false,
            {{0, 0}, {0, 12}, {1, 0}}},
        {"morph without normals: position alone", {pos, nrm, uv}, false, true, false, {{0, 0}, {1, 0}, {1, 12}}},
        {"morph with normals: position and normal animate together", {pos, nrm, uv}, false, true, true,
            {{0, 0}, {0, 12}, {1, 0}}},
        {"skeletal with blend data", {pos, weights, indices, nrm, uv}, true, false, false,
            {{0, 0}, {1, 0}, {1, 16}, {2, 0}, {3, 0}}},
        {"skeletal with tangents and colour", {tangent, uv, colour, nrm, pos}, true, false, false,
            {{0, 0}, {0, 12}, {1, 0}, {1, 4}, {1, 12}}},
        {"morph without a normal: everything after the position moves", {colour, pos, uv}, false, true, false,
            {{0, 0}, {1, 0}, {1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexDeclaration* decl = mManager->createVertexDeclaration();
        unsigned short source = 0;
        // Every element starts in its own source at offset 0, so any sharing of sources in the
        // result is the work of the call under test.
        for (const Elem& e : c.input)
            decl->addElement(source++, 0, e.type, e.semantic);
        VertexDeclaration* organised = decl->getAutoOrganisedDeclaration(c.skeletal, c.vertexAnim, c.vertexAnimNormals);
        // Must be fatal, because the loop below indexes the organised elements by positions in the
        // expected layout.
        ASSERT_EQ(organised->getElementCount(), c.layout.size());
        for (size_t i = 0; i < c.layout.size(); ++i) {
            const VertexElement& e = organised->getElements()[i];
            EXPECT_EQ(e.getSource(), c.layout[i].first) << "element " << i << " semantic " << e.getSemantic();
            EXPECT_EQ(e.getOffset(), c.layout[i].second) << "element " << i << " semantic " << e.getSemantic();
            // No element may sort before its predecessor, which confirms that the result is
            // already in sorted order.
            if (i > 0) {
                EXPECT_FALSE(VertexDeclaration::vertexElementLess(e, organised->getElements()[i - 1]));
            }
        }
        EXPECT_EQ(decl->getElementCount(), c.input.size()) << "the original is untouched";
        mManager->destroyVertexDeclaration(organised);
        mManager->destroyVertexDeclaration(decl);
    }
}

TEST_F(VertexDeclarationTest, BindingIndexesAndGaps)
{
    VertexBufferBinding* binding = mManager->createVertexBufferBinding();
    auto a = mManager->createVertexBuffer(12, 3, HardwareBuffer::BUF_STATIC);
    auto b = mManager->createVertexBuffer(8, 3, HardwareBuffer::BUF_STATIC);
    EXPECT_FALSE(binding->hasGaps());
    // With nothing bound the result is 0, the value that also follows unsetAllBindings below.
    EXPECT_EQ(binding->getLastBoundIndex(), 0);

    binding->setBinding(0, a);
    // Index 1 stays empty, which makes the gap. The last bound index is one past the highest in
    // use, 3 here, while the buffer count is 2.
    binding->setBinding(2, b);
    EXPECT_TRUE(binding->hasGaps());
    EXPECT_EQ(binding->getBufferCount(), 2u);
    EXPECT_EQ(binding->getLastBoundIndex(), 3);
    // Each call on a non-const binding hands out an index and advances, so asking twice gives 3
    // and then 4.
    EXPECT_EQ(binding->getNextIndex(), 3);
    EXPECT_EQ(binding->getNextIndex(), 4);
    const VertexBufferBinding* constBinding = binding;
    EXPECT_EQ(constBinding->getNextIndex(), 5);

    VertexBufferBinding::BindingIndexMap map;
    map[9] = 9; // cleared by the call
    // Fills the map from old to new indexes so that declarations can be adjusted to match: 0 stays
    // and 2 becomes 1.
    binding->closeGaps(map);
    EXPECT_EQ(map, (VertexBufferBinding::BindingIndexMap{{0, 0}, {2, 1}}));
    EXPECT_FALSE(binding->hasGaps());
    EXPECT_EQ(binding->getBuffer(1).get(), b.get());
    // Closing the gaps also lowered the high index to 2. This call itself moves it on to 3, which
    // is the value expected after unbinding further down.
    EXPECT_EQ(binding->getNextIndex(), 2);

    expectThrowWith<ItemIdentityException>(
        [&] { binding->getBuffer(2); }, "No buffer is bound to that index.", "VertexBufferBinding::getBuffer");
    expectThrowWith<ItemIdentityException>([&] { binding->unsetBinding(7); }, "Cannot find buffer binding for index 7",
        "VertexBufferBinding::unsetBinding");
    binding->unsetBinding(1);
    EXPECT_EQ(binding->getNextIndex(), 3) << "unbinding does not lower the high index";
    EXPECT_FALSE(binding->isBufferBound(1));

    // Unlike unsetBinding, this starts the index count again from 0.
    binding->unsetAllBindings();
    EXPECT_EQ(binding->getNextIndex(), 0);
    mManager->destroyVertexBufferBinding(binding);
}

} // namespace

/*
 * Checks pixel boxes and the bulk operations on them: addressing, sub-volumes, single colours,
 * format conversion and vertical flips. Most conversion tests run bulkPixelConversion and the
 * plain per-pixel referenceConversion on the same source and demand identical bytes. Source data
 * comes from randomBytes with fixed seeds, and PitchedBuffer places a box inside a larger block of
 * memory so that stray writes show up. Row and slice pitches count pixels, so byte addresses are
 * multiplied by the element size.
 */
#include <VeskColourValue.h>
#include <VeskException.h>
#include <VeskPixelFormat.h>

#include "VeskTestSupport.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace Vesk;

namespace {

std::vector<uint8> randomBytes(size_t n, uint32 seed)
{
    std::mt19937 rng(seed);
    // Draws int because the standard does not allow an 8-bit type for this distribution. The
    // generator's sequence is fixed by the standard but the distribution's mapping is not, so the
    // bytes can differ between standard libraries.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8> v(n);
    for (uint8& b : v)
        b = static_cast<uint8>(byte(rng));
    return v;
}

/// What the conversion must give, pixel by pixel: a copy between equal formats, otherwise the X8
/// substitutions and then unpack to floats and pack. Boxes are addressed from their first pixel with their
/// pitches.
void referenceConversion(const PixelBox& src, const PixelBox& dst)
{
    // Copying row by row leaves the padding between rows alone and keeps every bit, including the
    // unused byte of X8 formats, which a trip through floats might change.
    if (src.format == dst.format) {
        const size_t e = PixelUtil::getNumElemBytes(src.format);
        for (uint32 z = 0; z < src.getDepth(); ++z)
            for (uint32 y = 0; y < src.getHeight(); ++y)
                std::memcpy(dst.getTopLeftFrontPixelPtr() + (z * dst.slicePitch + y * dst.rowPitch) * e,
                    src.getTopLeftFrontPixelPtr() + (z * src.slicePitch + y * src.rowPitch) * e, src.getWidth() * e);
        return;
    }
    // Only the interpretation changes below. X8 and A8 formats both use 4 bytes per pixel, so the
    // pitches stay valid.
    PixelFormat sf = src.format;
    PixelFormat df = dst.format;
    // An X8 destination is written as its A8 counterpart, which puts the alpha into the byte that
    // would otherwise be unused.
    if (df == PF_X8R8G8B8)
        df = PF_A8R8G8B8;
    if (df == PF_X8B8G8R8)
        df = PF_A8B8G8R8;
    // Tests the destination after its substitution, so the order matters. From X8R8G8B8 to
    // X8B8G8R8 the destination already counts as having alpha, the source stays X8 and opaque
    // alpha is written. Only for a destination without alpha, such as PF_R8G8B8, is the source
    // read as A8, and there the alpha is dropped.
    if (!PixelUtil::hasAlpha(df) && sf == PF_X8R8G8B8)
        sf = PF_A8R8G8B8;
    if (!PixelUtil::hasAlpha(df) && sf == PF_X8B8G8R8)
        sf = PF_A8B8G8R8;
    const size_t se = PixelUtil::getNumElemBytes(sf);
    const size_t de = PixelUtil::getNumElemBytes(df);
    for (uint32 z = 0; z < src.getDepth(); ++z)
        for (uint32 y = 0; y < src.getHeight(); ++y)
            for (uint32 x = 0; x < src.getWidth(); ++x) {
                const uint8* s = src.getTopLeftFrontPixelPtr() + (z * src.slicePitch + y * src.rowPitch + x) * se;
                uint8* d = dst.getTopLeftFrontPixelPtr() + (z * dst.slicePitch + y * dst.rowPitch + x) * de;
                float c[4];
                PixelUtil::unpackColour(&c[0], &c[1], &c[2], &c[3], sf, s);
                PixelUtil::packColour(c[0], c[1], c[2], c[3], df, d);
            }
}

/// A box of w x h x d pixels at (1, 2, 1) inside a larger zero-filled buffer.
struct PitchedBuffer {
    // Leaves a margin on every side: one pixel left and two right, two rows above and one below,
    // one slice in front and one behind. All bytes, margin included, start with the given fill
    // value. For 5 x 3 x 2 the buffer holds 8 x 6 x 4 pixels.
    PitchedBuffer(PixelFormat pf, uint32 w, uint32 h, uint32 d, uint8 fill)
        : bytes(size_t(w + 3) * (h + 3) * (d + 2) * PixelUtil::getNumElemBytes(pf), fill),
          box(Box(1, 2, 1, 1 + w, 2 + h, 1 + d), pf, bytes.data())
    {
        // The box constructor assumes tight rows of the box's own width, so the pitches of the
        // surrounding buffer have to be set afterwards.
        box.rowPitch = w + 3;
        box.slicePitch = (w + 3) * (h + 3);
    }
    // Must stay declared before box: members are initialised in declaration order and box takes
    // its pointer from here. After assigning new contents, set box.data again, as the storage may
    // have moved.
    std::vector<uint8> bytes;
    PixelBox box;
};

// Every format pair among these has the same answer on the fast paths and the general path.
const PixelFormat kByteFormats[] = {
    PF_L8, PF_L16, PF_R8G8B8, PF_B8G8R8, PF_A8R8G8B8, PF_A8B8G8R8, PF_B8G8R8A8, PF_X8R8G8B8, PF_X8B8G8R8, PF_R8G8B8A8};

} // namespace

TEST(PixelBox, DefaultAndConsecutiveBoxes)
{
    // A default box covers one pixel even though its data pointer is null, so its pitches of 1
    // make it consecutive.
    const PixelBox empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.format, PF_UNKNOWN);
    EXPECT_EQ(empty.rowPitch, 1u);
    EXPECT_EQ(empty.slicePitch, 1u);
    EXPECT_EQ(static_cast<const Box&>(empty), Box(0, 0, 0, 1, 1, 1));
    EXPECT_TRUE(empty.isConsecutive());

    uint8 data[4 * 5 * 6 * 2];
    PixelBox box(4, 5, 6, PF_L16, data);
    EXPECT_EQ(box.rowPitch, 4u);
    EXPECT_EQ(box.slicePitch, 20u);
    EXPECT_TRUE(box.isConsecutive());
    EXPECT_EQ(box.getConsecutiveSize(), sizeof(data));
    EXPECT_EQ(box.getTopLeftFrontPixelPtr(), data);

    // The coordinates are left, top, front, right, bottom, back, with the last three exclusive, so
    // this is 2 x 2 x 2 pixels. Without further information it is taken as tightly packed: row
    // pitch 2, slice pitch 4.
    PixelBox inner(Box(1, 2, 3, 3, 4, 5), PF_L16, data);
    EXPECT_EQ(inner.rowPitch, 2u);
    EXPECT_EQ(inner.slicePitch, 4u);
    inner.rowPitch = 4;
    inner.slicePitch = 20;
    EXPECT_FALSE(inner.isConsecutive());
    // Skips are the pixels between the end of one run and the start of the next: 4 - 2 = 2 per
    // row, and 20 - 2 rows * 4 = 12 per slice.
    EXPECT_EQ(inner.getRowSkip(), 2u);
    EXPECT_EQ(inner.getSliceSkip(), 12u);
    EXPECT_EQ(inner.getTopLeftFrontPixelPtr(), data + (3 * 20 + 2 * 4 + 1) * 2);
    // Derives the pitches from the box's own size again, discarding the 4 and 20 set above; the
    // data is not rearranged.
    inner.setConsecutive();
    EXPECT_TRUE(inner.isConsecutive());
    EXPECT_EQ(inner.slicePitch, 4u);
}

TEST(PixelBox, SubVolumes)
{
    uint8 data[8 * 6 * 4 * 4]; // 8 x 6 x 4 pixels of 4 bytes
    PixelBox box(8, 6, 4, PF_A8R8G8B8, data);
    box.rowPitch = 8;
    // With false the part keeps the parent's data pointer, pitches and coordinates, and its
    // position is expressed by left, top and front alone.
    const PixelBox kept = box.getSubVolume(Box(2, 1, 1, 5, 4, 3), false);
    EXPECT_EQ(static_cast<const Box&>(kept), Box(2, 1, 1, 5, 4, 3));
    EXPECT_EQ(kept.data, data);
    EXPECT_EQ(kept.rowPitch, 8u);
    EXPECT_EQ(kept.slicePitch, 48u);

    // With true the part starts at the origin and the data pointer moves instead: (48 + 8 + 2) * 4
    // = 232 bytes. Both forms address the same first pixel.
    const PixelBox moved = box.getSubVolume(Box(2, 1, 1, 5, 4, 3), true);
    EXPECT_EQ(static_cast<const Box&>(moved), Box(0, 0, 0, 3, 3, 2));
    EXPECT_EQ(moved.data, data + (1 * 48 + 1 * 8 + 2) * 4);
    EXPECT_EQ(moved.getTopLeftFrontPixelPtr(), kept.getTopLeftFrontPixelPtr());

    // The right edge of 9 is one past the width of 8.
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { box.getSubVolume(Box(0, 0, 0, 9, 6, 4)); }, "Bounds out of range", "PixelBox::getSubVolume");
    // Bounds are checked in the parent's own coordinates, not against its size: kept spans 2 to 5
    // in x, so a left edge of 1 lies outside even though the requested part is small enough.
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { kept.getSubVolume(Box(1, 1, 1, 3, 3, 2)); }, "Bounds out of range", "PixelBox::getSubVolume");
}

TEST(PixelBox, CompressedSubVolumesKeepTheirSlices)
{
    // Four 8x8 DXT1 slices of 32 bytes each.
    uint8 data[128];
    const PixelBox box(8, 8, 4, PF_DXT1, data);
    // A cut in x is refused even at 4, which is a block boundary in DXT1; only ranges of whole
    // slices can be taken.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { box.getSubVolume(Box(4, 0, 0, 8, 8, 4)); },
        "Cannot return subvolume of compressed PixelBuffer", "PixelBox::getSubVolume");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { box.getSubVolume(Box(0, 0, 2, 8, 8, 5)); }, "Bounds out of range", "PixelBox::getSubVolume");

    // The data pointer stays at the start of the whole image, so the front slice must be added
    // when addressing: slice 1 starts at byte 32. The two slices come to 64 bytes.
    const PixelBox slices = box.getSubVolume(Box(0, 0, 1, 8, 8, 3), false);
    EXPECT_EQ(slices.front, 1u);
    EXPECT_EQ(slices.back, 3u);
    EXPECT_EQ(slices.data, data);
    EXPECT_EQ(slices.getTopLeftFrontPixelPtr(), data + 32);
    EXPECT_EQ(slices.getConsecutiveSize(), 64u);

    const PixelBox reset = box.getSubVolume(Box(0, 0, 1, 8, 8, 3), true);
    EXPECT_EQ(static_cast<const Box&>(reset), Box(0, 0, 0, 8, 8, 2));
    EXPECT_EQ(reset.data, data + 32);
}

TEST(PixelBox, ColoursAreAddressedFromTheDataPointer)
{
    // A 4 x 3 x 2 buffer of A8R8G8B8; the box covers only its middle, but coordinates count from the data.
    std::vector<uint8> data(4 * 3 * 2 * 4, 0);
    PixelBox box(Box(1, 1, 0, 3, 2, 2), PF_A8R8G8B8, data.data());
    box.rowPitch = 4;
    box.slicePitch = 12;
    // This pixel lies outside the box, whose right edge 3 and bottom edge 2 are exclusive, but it
    // is the last pixel of the buffer: (3 + 8 + 12) * 4 = 92 of 96 bytes.
    box.setColourAt(ColourValue(1.0f, 0.5f, 0.0f, 0.2f), 3, 2, 1);
    const size_t offset = (3 + 2 * 4 + 1 * 12) * 4;
    // Bytes are widened to int so that a failure prints numbers rather than characters. 0.5 is
    // stored as 128 and 0.2 as 51.
    EXPECT_EQ((std::vector<int>(data.begin() + offset, data.begin() + offset + 4)),
        (std::vector<int>{0x00, 0x80, 0xFF, 0x33})); // B, G, R, A
    const ColourValue c = box.getColourAt(3, 2, 1);
    EXPECT_EQ(c.r, 1.0f);
    // Eight bits cannot hold 0.5, so the value read back is 128 / 255.
    EXPECT_FLOAT_EQ(c.g, 128.0f / 255.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 0.2f);
    // Blue was stored as zero, so just three bytes of the buffer may differ from zero; a write to
    // a wrong address would change the count or the bytes checked above.
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), std::ptrdiff_t(data.size() - 3));
    EXPECT_EQ(box.getColourAt(0, 0, 0), ColourValue(0.0f, 0.0f, 0.0f, 0.0f));

    // The ColourValue entry points are the float ones.
    uint8 pixel[8];
    // These values are exact in half precision, which is why the round trip can be compared for
    // equality.
    PixelUtil::packColour(ColourValue(0.25f, 0.5f, 0.75f, 1.0f), PF_FLOAT16_RGBA, pixel);
    ColourValue back;
    PixelUtil::unpackColour(&back, PF_FLOAT16_RGBA, pixel);
    EXPECT_EQ(back, ColourValue(0.25f, 0.5f, 0.75f, 1.0f));
    VeskTest::expectThrowWith<UnimplementedException>([&] { PixelUtil::unpackColour(&back, PF_DXT3, pixel); },
        "unpack from PF_DXT3 not implemented", "PixelUtil::unpackColour");
}

TEST(PixelConversion, FastPathsEqualTheGeneralPath)
{
    // 37 is a multiple of neither 4 nor 8, so code that handles several pixels at a time also has
    // to deal with a remainder.
    const uint32 w = 37, h = 3;
    for (PixelFormat sf : kByteFormats)
        for (PixelFormat df : kByteFormats) {
            SCOPED_TRACE(PixelUtil::getFormatName(sf) + " -> " + PixelUtil::getFormatName(df));
            // The seed depends on both formats, so a failing pair can be repeated by itself with
            // the same bytes.
            std::vector<uint8> src = randomBytes(PixelUtil::getMemorySize(w, h, 1, sf), sf * 131 + df);
            // Both outputs start with the same fill, so the comparison also notices a byte that
            // one conversion writes and the other leaves alone.
            std::vector<uint8> fast(PixelUtil::getMemorySize(w, h, 1, df), 0xCD);
            std::vector<uint8> general(fast.size(), 0xCD);
            PixelUtil::bulkPixelConversion(PixelBox(w, h, 1, sf, src.data()), PixelBox(w, h, 1, df, fast.data()));
            referenceConversion(PixelBox(w, h, 1, sf, src.data()), PixelBox(w, h, 1, df, general.data()));
            ASSERT_EQ(fast, general);
        }
    // Every 8-bit and 16-bit luminance value, not only random ones.
    std::vector<uint8> l8(256);
    for (int i = 0; i < 256; ++i)
        l8[i] = static_cast<uint8>(i);
    std::vector<uint8> l16(512), ref16(512);
    // This overload takes bare pointers and a pixel count, treating the data as one row; the
    // reference needs the same shape spelled out as 256 x 1 x 1 boxes.
    PixelUtil::bulkPixelConversion(l8.data(), PF_L8, l16.data(), PF_L16, 256);
    referenceConversion(PixelBox(256, 1, 1, PF_L8, l8.data()), PixelBox(256, 1, 1, PF_L16, ref16.data()));
    EXPECT_EQ(l16, ref16);
    std::vector<uint8> all16(2 * 65536), down(65536), refDown(65536);
    // Stores the low byte first, as a little-endian machine does: 0x1234 becomes 0x34, 0x12. With
    // all 65536 values every rounding step down to 8 bits is covered.
    for (int i = 0; i < 65536; ++i) {
        all16[2 * i] = static_cast<uint8>(i);
        all16[2 * i + 1] = static_cast<uint8>(i >> 8);
    }
    PixelUtil::bulkPixelConversion(all16.data(), PF_L16, down.data(), PF_L8, 65536);
    referenceConversion(PixelBox(65536, 1, 1, PF_L16, all16.data()), PixelBox(65536, 1, 1, PF_L8, refDown.data()));
    EXPECT_EQ(down, refDown);
}

TEST(PixelConversion, ExplicitChannelMoves)
{
    const uint8 argb[4] = {0x10, 0x20, 0x30, 0x40}; // B, G, R, A of PF_A8R8G8B8
    uint8 out[4] = {};
    // The cast is there because the overload takes a non-const source pointer. Red and blue trade
    // places, 0x10 with 0x30, while green and alpha stay.
    PixelUtil::bulkPixelConversion(const_cast<uint8*>(argb), PF_A8R8G8B8, out, PF_A8B8G8R8, 1);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{0x30, 0x20, 0x10, 0x40}));
    // The unused byte of an X8 destination receives the alpha.
    PixelUtil::bulkPixelConversion(const_cast<uint8*>(argb), PF_A8R8G8B8, out, PF_X8R8G8B8, 1);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{0x10, 0x20, 0x30, 0x40}));
    // An X8 source writes opaque alpha.
    PixelUtil::bulkPixelConversion(const_cast<uint8*>(argb), PF_X8R8G8B8, out, PF_R8G8B8A8, 1);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{0xFF, 0x10, 0x20, 0x30}));
    const uint8 rgb[3] = {0x01, 0x02, 0x03}; // B, G, R of PF_R8G8B8
    // The source has no alpha at all, so the result is opaque; its remaining bytes come out as R,
    // G, B.
    PixelUtil::bulkPixelConversion(const_cast<uint8*>(rgb), PF_R8G8B8, out, PF_B8G8R8A8, 1);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{0xFF, 0x03, 0x02, 0x01}));
}

TEST(PixelConversion, PitchedBoxesOnEveryPath)
{
    struct Pair {
        PixelFormat src, dst;
    };
    const Pair pairs[] = {
        {PF_A8R8G8B8, PF_A8B8G8R8}, // fast
        {PF_R8G8B8, PF_A8R8G8B8}, // fast, 3-byte source
        {PF_A8R8G8B8, PF_R5G6B5}, // general
        {PF_FLOAT32_RGBA, PF_A8R8G8B8}, // general
        {PF_A8R8G8B8, PF_R16G16B16A16_UINT}, {PF_FLOAT16_RGBA, PF_FLOAT16_RGBA}, // copy
    };
    const uint32 w = 5, h = 3, d = 2;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(PixelUtil::getFormatName(p.src) + " -> " + PixelUtil::getFormatName(p.dst));
        PitchedBuffer src(p.src, w, h, d, 0);
        const std::vector<uint8> noise = randomBytes(src.bytes.size(), 7);
        // Random bytes read as floats can be NaN, infinite or huge, and converting those to
        // integers has no dependable result.
        if (PixelUtil::isFloatingPoint(p.src)) {
            // Only valid numbers inside the box.
            std::mt19937 rng(3);
            // The compiler may evaluate the four draws below in any order; that is harmless, as
            // both conversions read the same buffer.
            std::uniform_real_distribution<float> v(0.0f, 1.0f);
            for (uint32 z = 0; z < d; ++z)
                for (uint32 y = 0; y < h; ++y)
                    for (uint32 x = 0; x < w; ++x)
                        PixelUtil::packColour(v(rng), v(rng), v(rng), v(rng), p.src,
                            src.box.getTopLeftFrontPixelPtr() +
                                (z * src.box.slicePitch + y * src.box.rowPitch + x) *
                                    PixelUtil::getNumElemBytes(p.src));
        }
        else {
            // The box still refers to the old contents' address, so it is pointed at the vector
            // again after the assignment.
            src.bytes = noise;
            src.box.data = src.bytes.data();
        }
        // The destination's row pitch is 9 against the source's 8, so code that uses one pitch for
        // both boxes gives wrong results.
        PitchedBuffer dst(p.dst, w + 1, h, d, 0xCD); // a wider buffer than the source
        // Narrows the box back to 5 pixels, because the conversion demands boxes of equal size;
        // the extra column becomes padding.
        dst.box.right = dst.box.left + w;
        PitchedBuffer ref(p.dst, w + 1, h, d, 0xCD);
        ref.box.right = ref.box.left + w;
        PixelUtil::bulkPixelConversion(src.box, dst.box);
        referenceConversion(src.box, ref.box);
        // Everything outside the box, row padding included, keeps its fill.
        ASSERT_EQ(dst.bytes, ref.bytes);

        // A consecutive destination from the pitched source, and back.
        std::vector<uint8> packedBuffer(PixelUtil::getMemorySize(w, h, d, p.dst), 0xCD);
        std::vector<uint8> packedRef(packedBuffer.size(), 0xCD);
        // Now the destination rows are tight, with a pitch of 5, while the source keeps its pitch
        // of 8.
        PixelUtil::bulkPixelConversion(src.box, PixelBox(w, h, d, p.dst, packedBuffer.data()));
        referenceConversion(src.box, PixelBox(w, h, d, p.dst, packedRef.data()));
        ASSERT_EQ(packedBuffer, packedRef);
    }
}

TEST(PixelConversion, WideDestinationsAreWrittenCompletely)
{
    const float rgba[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    const PixelFormat wide[] = {PF_R16G16B16A16_UINT, PF_R32G32B32_UINT, PF_R32G32B32A32_SINT, PF_R16G16B16_SNORM,
        PF_R16G16B16A16_SNORM, PF_R32G32_UINT};
    for (PixelFormat pf : wide) {
        SCOPED_TRACE(PixelUtil::getFormatName(pf));
        const size_t n = PixelUtil::getNumElemBytes(pf);
        // The two buffers start with different fills on purpose. With the same fill, a byte that
        // neither packing nor the bulk call writes would compare equal and go unnoticed.
        std::vector<uint8> viaBulk(n * 3, 0xCD), expected(n * 3, 0x00);
        float src[12];
        // Three pixels rather than one, so that a wrong step between destination pixels shows as
        // well.
        for (int i = 0; i < 3; ++i) {
            std::memcpy(src + 4 * i, rgba, sizeof(rgba));
            PixelUtil::packColour(rgba[0], rgba[1], rgba[2], rgba[3], pf, expected.data() + i * n);
        }
        PixelUtil::bulkPixelConversion(src, PF_FLOAT32_RGBA, viaBulk.data(), pf, 3);
        EXPECT_EQ(viaBulk, expected);
        float back[12];
        PixelUtil::bulkPixelConversion(viaBulk.data(), pf, back, PF_FLOAT32_RGBA, 3);
        // Index 8 is the red of the third pixel. The tolerance allows for rounding, since 0.5 has
        // no exact value in a 16-bit channel, where neighbouring signed normalised values are
        // about 0.00003 apart.
        EXPECT_NEAR(back[8], 1.0f, 1e-4f);
        EXPECT_NEAR(back[9], 0.5f, 1e-4f);
        // PF_R32G32_UINT has no third component, so blue reads back as 0 instead of 0.25.
        EXPECT_NEAR(back[10], PixelUtil::getComponentCount(pf) >= 3 ? 0.25f : 0.0f, 1e-4f);
    }
}

TEST(PixelConversion, CompressedDataIsOnlyCopiedWhole)
{
    // Two 8x8 DXT1 slices.
    const std::vector<uint8> src = randomBytes(64, 11);
    std::vector<uint8> dst(64, 0);
    // Equal formats and whole, tightly packed images are the case in which compressed blocks can
    // be copied as plain bytes.
    PixelUtil::bulkPixelConversion(
        PixelBox(8, 8, 2, PF_DXT1, const_cast<uint8*>(src.data())), PixelBox(8, 8, 2, PF_DXT1, dst.data()));
    EXPECT_EQ(dst, src);

    // One slice of a sub-volume goes to the slice it names.
    std::vector<uint8> second(64, 0);
    const PixelBox srcBox(8, 8, 2, PF_DXT1, const_cast<uint8*>(src.data()));
    const PixelBox dstBox(8, 8, 2, PF_DXT1, second.data());
    // Both parts keep front at 1, so bytes 32 to 63 are copied to the same range. The first slice
    // must remain zero, which fails if front is ignored on the destination.
    PixelUtil::bulkPixelConversion(
        srcBox.getSubVolume(Box(0, 0, 1, 8, 8, 2), false), dstBox.getSubVolume(Box(0, 0, 1, 8, 8, 2), false));
    EXPECT_EQ(std::vector<uint8>(second.begin(), second.begin() + 32), std::vector<uint8>(32, 0));
    EXPECT_EQ(std::vector<uint8>(second.begin() + 32, second.end()), std::vector<uint8>(src.begin() + 32, src.end()));

    const char* message = "This method can not be used to compress or decompress images";
    // Same format and same size on both sides, but the box starts at x = 4, so it is not a run of
    // whole slices.
    PixelBox shifted(Box(4, 0, 8, 8), PF_DXT1, dst.data());
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { PixelUtil::bulkPixelConversion(shifted, shifted); }, message, "PixelUtil::bulkPixelConversion");
    std::vector<uint8> rgba(8 * 8 * 4);
    // Decompression is refused here and compression in the following check, both with the same
    // message as the partial copies.
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] {
            PixelUtil::bulkPixelConversion(
                PixelBox(8, 8, 1, PF_DXT1, dst.data()), PixelBox(8, 8, 1, PF_A8R8G8B8, rgba.data()));
        },
        message, "PixelUtil::bulkPixelConversion");
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] {
            PixelUtil::bulkPixelConversion(
                PixelBox(8, 8, 1, PF_A8R8G8B8, rgba.data()), PixelBox(8, 8, 1, PF_DXT5, dst.data()));
        },
        message, "PixelUtil::bulkPixelConversion");
    // A box narrower than its buffer would copy the wrong bytes.
    PixelBox narrow(Box(0, 0, 4, 4), PF_DXT1, dst.data());
    // A row pitch of 8 for a width of 4 makes the box non-consecutive, and that alone sets it
    // apart from its destination.
    narrow.rowPitch = 8;
    narrow.slicePitch = 64;
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { PixelUtil::bulkPixelConversion(narrow, PixelBox(4, 4, 1, PF_DXT1, second.data())); }, message,
        "PixelUtil::bulkPixelConversion");
}

TEST(PixelConversion, BoxesOfDifferentSizesAreRefused)
{
    // Both boxes hold four pixels and 16 bytes, but 2 x 2 is not 4 x 1: the dimensions themselves
    // have to match, not the totals.
    uint8 a[16], b[16];
    EXPECT_THROW(PixelUtil::bulkPixelConversion(PixelBox(2, 2, 1, PF_A8R8G8B8, a), PixelBox(4, 1, 1, PF_A8R8G8B8, b)),
        RuntimeAssertionException);
}

TEST(PixelFlip, RowsSwapInEverySlice)
{
    // Three rows of two 16-bit pixels, two slices.
    std::vector<uint8> data(2 * 3 * 2 * 2);
    // Every byte gets a different value, so a misplaced row or a swap of bytes within a pixel is
    // visible.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8>(i);
    std::vector<uint8> expected = data;
    // A slice is three rows of 4 bytes. Its first and last rows change places and the middle one
    // stays, separately in each slice, so rows must not cross from one slice to the other.
    for (int z = 0; z < 2; ++z) {
        uint8* slice = expected.data() + z * 12;
        std::swap_ranges(slice, slice + 4, slice + 8);
    }
    PixelUtil::bulkPixelVerticalFlip(PixelBox(2, 3, 2, PF_L16, data.data()));
    EXPECT_EQ(data, expected);

    // Rows wider than any piece the flip moves at once.
    std::vector<uint8> wide = randomBytes(300 * 4 * 3, 9);
    std::vector<uint8> wideFlipped = wide;
    // A row is 300 * 4 = 1200 bytes, so row 0 is exchanged with row 2, which starts at byte 2400.
    std::swap_ranges(wideFlipped.begin(), wideFlipped.begin() + 1200, wideFlipped.begin() + 2400);
    PixelUtil::bulkPixelVerticalFlip(PixelBox(300, 3, 1, PF_A8R8G8B8, wide.data()));
    EXPECT_EQ(wide, wideFlipped);

    // A pitched box flips only its own pixels.
    PitchedBuffer pitched(PF_R8G8B8, 3, 4, 1, 0);
    pitched.bytes = randomBytes(pitched.bytes.size(), 5);
    // Needed because the assignment above may have given the vector new storage.
    pitched.box.data = pitched.bytes.data();
    std::vector<uint8> before = pitched.bytes;
    PixelUtil::bulkPixelVerticalFlip(pitched.box);
    // Row y of the box now holds what row 3 - y held; every other byte is untouched.
    const long row = long(pitched.box.rowPitch) * 3;
    const long start = long(pitched.box.getTopLeftFrontPixelPtr() - pitched.bytes.data());
    for (long i = 0; i < long(before.size()); ++i) {
        const long offset = i - start;
        // Bytes in front of the box need their own case: integer division rounds towards zero, so
        // an offset of -5 would otherwise be taken for row 0.
        const long y = offset >= 0 ? offset / row : -1;
        const bool inside = offset >= 0 && y < 4 && offset % row < 9;
        // The partner of row y lies 3 - 2y rows away: row 0 reads three rows ahead, row 1 one
        // ahead, row 2 one back and row 3 three back. The index is evaluated only for bytes inside
        // the box, which keeps it within the buffer.
        const uint8 want = inside ? before[i + (3 - 2 * y) * row] : before[i];
        ASSERT_EQ(pitched.bytes[i], want) << "byte " << i;
    }

    uint8 dxt[32];
    // A DXT1 block covers four rows of pixels, so exchanging rows of bytes would not turn the
    // picture upside down; the call refuses instead.
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { PixelUtil::bulkPixelVerticalFlip(PixelBox(8, 8, 1, PF_DXT1, dxt)); },
        "This method can not be used for compressed formats", "PixelUtil::bulkPixelVerticalFlip");
}

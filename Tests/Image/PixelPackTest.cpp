/*
 * Checks how PixelUtil turns colours into the bytes of one pixel and back, through both its float
 * and its 8-bit entry points. Small helpers wrap the calls so that a test can compare whole byte
 * vectors, first against fixed values for chosen formats and then, with random pixels, against a
 * second pass through the same functions. The expected bytes are written lowest address first and
 * assume a little-endian machine.
 */
#include <VeskBitwise.h>
#include <VeskException.h>
#include <VeskPixelFormat.h>

#include "VeskTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Vesk;

namespace {

std::vector<uint8> packed(float r, float g, float b, float a, PixelFormat pf)
{
    // Sized for exactly one pixel and filled with a pattern instead of zeros, so that a byte
    // packColour fails to write shows up in the comparison.
    std::vector<uint8> out(PixelUtil::getNumElemBytes(pf), 0xCD);
    PixelUtil::packColour(r, g, b, a, pf, out.data());
    return out;
}

struct Rgba {
    float r, g, b, a;
};

// The vector must hold at least one whole pixel of the format; the length is not checked here.
Rgba unpacked(const std::vector<uint8>& bytes, PixelFormat pf)
{
    Rgba c;
    PixelUtil::unpackColour(&c.r, &c.g, &c.b, &c.a, pf, bytes.data());
    return c;
}

// Takes ints so that values such as 0xFF can be written without casts; each is cut to its low 8
// bits.
std::vector<uint8> bytesOf(std::initializer_list<int> list)
{
    std::vector<uint8> v;
    for (int b : list)
        v.push_back(static_cast<uint8>(b));
    return v;
}

} // namespace

TEST(PixelPack, ReferenceValues)
{
    // Luminance is taken from red alone: green and blue are 0 here and the result is still 128.
    // Reading spreads the stored value over all colour channels, which is why the next line can
    // check green.
    EXPECT_EQ(packed(0.5f, 0, 0, 1, PF_L8), bytesOf({128}));
    EXPECT_FLOAT_EQ(unpacked(bytesOf({128}), PF_L8).g, 128.0f / 255.0f);
    // R5G6B5 with red 1 and green 0.5: 0xF800 | (32 << 5).
    EXPECT_EQ(packed(1, 0.5f, 0, 1, PF_R5G6B5), bytesOf({0x00, 0xFC}));
    // FLOAT16_GR keeps green in its first half and red in its second; blue reads as red.
    EXPECT_EQ(packed(1, 2, 0, 1, PF_FLOAT16_GR), bytesOf({0x00, 0x40, 0x00, 0x3C}));
    const Rgba gr = unpacked(bytesOf({0x00, 0x40, 0x00, 0x3C}), PF_FLOAT16_GR);
    EXPECT_EQ(gr.r, 1.0f);
    EXPECT_EQ(gr.g, 2.0f);
    EXPECT_EQ(gr.b, 1.0f);
    EXPECT_EQ(gr.a, 1.0f);
    // The unused byte of X8 formats never reads as alpha.
    EXPECT_EQ(unpacked(bytesOf({1, 2, 3, 0}), PF_X8R8G8B8).a, 1.0f);
    // The same four bytes through the 8-bit entry point. They form 0x00030201, so red is 3, green
    // 2 and blue 1, and alpha is 255 even though the unused byte is 0.
    uint8 r8, g8, b8, a8;
    const uint8 x8[4] = {1, 2, 3, 0};
    PixelUtil::unpackColour(&r8, &g8, &b8, &a8, PF_X8R8G8B8, x8);
    EXPECT_EQ((std::vector<int>{r8, g8, b8, a8}), (std::vector<int>{3, 2, 1, 255}));
    // Absent colour channels read as 0, absent alpha as 1.
    const Rgba alphaOnly = unpacked(bytesOf({51}), PF_A8);
    EXPECT_EQ(alphaOnly.r + alphaOnly.g + alphaOnly.b, 0.0f);
    EXPECT_FLOAT_EQ(alphaOnly.a, 0.2f);
    const Rgba redOnly = unpacked(bytesOf({255}), PF_R8);
    EXPECT_EQ(redOnly.r, 1.0f);
    EXPECT_EQ(redOnly.g + redOnly.b, 0.0f);
    EXPECT_EQ(redOnly.a, 1.0f);
    // Eight-bit values widen by the fixed-point rule and narrow to the high bits.
    uint8 l16[2];
    // Widening repeats the byte: 128 is 0x80 and becomes 0x8080 = 32896. Narrowing keeps the high
    // byte and returns 128.
    PixelUtil::packColour(uint8(128), 0, 0, 255, PF_L16, l16);
    EXPECT_EQ(l16[0] | (l16[1] << 8), 32896);
    PixelUtil::unpackColour(&r8, &g8, &b8, &a8, PF_L16, l16);
    EXPECT_EQ((std::vector<int>{r8, g8, b8, a8}), (std::vector<int>{128, 128, 128, 255}));
    // Byte formats other than native ones go through floats: 0.5 becomes 128.
    const uint8 half[2] = {0x00, 0x38};
    // The bytes form the half float 0x3800, which is 0.5. A format with red alone in floating
    // point reads as grey, unlike PF_R8 above, where green and blue are 0.
    PixelUtil::unpackColour(&r8, &g8, &b8, &a8, PF_FLOAT16_R, half);
    EXPECT_EQ((std::vector<int>{r8, g8, b8, a8}), (std::vector<int>{128, 128, 128, 255}));
}

TEST(PixelPack, WideFormatsUseEveryComponentAtItsByteOffset)
{
    // Red sits in the highest bytes of these formats.
    const float rgba[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    // Alpha comes first in memory and red last: 0.0 gives 0x0000, 0.25 gives 0x4000, 0.5 gives
    // 0x8000 and 1.0 gives 0xFFFF, each stored low byte first.
    EXPECT_EQ(packed(rgba[0], rgba[1], rgba[2], rgba[3], PF_R16G16B16A16_UINT),
        bytesOf({0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0xFF, 0xFF}));
    EXPECT_EQ(
        packed(rgba[0], rgba[1], rgba[2], rgba[3], PF_R16G16B16_UINT), bytesOf({0x00, 0x40, 0x00, 0x80, 0xFF, 0xFF}));
    EXPECT_EQ(packed(rgba[0], rgba[1], rgba[2], rgba[3], PF_R32G32_SINT),
        bytesOf({0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
    // At 96 bits the pixel no longer fits a 64-bit integer, so each component has to be written at
    // its own offset: blue at byte 0, green at 4, red at 8. Alpha has no place and is dropped.
    EXPECT_EQ(packed(rgba[0], rgba[1], rgba[2], rgba[3], PF_R32G32B32_UINT),
        bytesOf({0, 0, 0, 0x40, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(packed(rgba[0], rgba[1], rgba[2], rgba[3], PF_R32G32B32A32_UINT),
        bytesOf({0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Signed channels scale by 32767: -1 gives -32767 (0x8001), 1 gives 0x7FFF, and -0.5 gives
    // -16383.5, which rounds to -16384 (0xC000). That is why alpha reads back below as -16384 /
    // 32767 and not as exactly -0.5.
    EXPECT_EQ(packed(-1.0f, 1.0f, 0.0f, -0.5f, PF_R16G16B16A16_SNORM),
        bytesOf({0x00, 0xC0, 0x00, 0x00, 0xFF, 0x7F, 0x01, 0x80}));

    const Rgba wide = unpacked(bytesOf({0, 0, 0, 0x40, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}), PF_R32G32B32_UINT);
    EXPECT_EQ(wide.r, 1.0f);
    EXPECT_FLOAT_EQ(wide.g, 0.5f);
    EXPECT_FLOAT_EQ(wide.b, 0.25f);
    EXPECT_EQ(wide.a, 1.0f);
    const Rgba sn = unpacked(bytesOf({0x00, 0xC0, 0x00, 0x00, 0xFF, 0x7F, 0x01, 0x80}), PF_R16G16B16A16_SNORM);
    EXPECT_EQ(sn.r, -1.0f);
    EXPECT_EQ(sn.g, 1.0f);
    EXPECT_EQ(sn.b, 0.0f);
    EXPECT_FLOAT_EQ(sn.a, -16384.0f / 32767.0f);
}

TEST(PixelPack, SignedNormalisedFormatsAreSigned)
{
    // 0x81 is -127 and maps to -1 exactly. 0x80 is -128, which would fall below -1, so it is
    // clamped to the same value.
    EXPECT_EQ(unpacked(bytesOf({0x81}), PF_R8_SNORM).r, -1.0f);
    EXPECT_EQ(unpacked(bytesOf({0x80}), PF_R8_SNORM).r, -1.0f);
    EXPECT_EQ(unpacked(bytesOf({0x7F}), PF_R8_SNORM).r, 1.0f);
    // Input outside [-1, 1] is clamped before packing, and -1 is written as 0x81, never as 0x80.
    EXPECT_EQ(packed(-3.0f, 0, 0, 1, PF_R8_SNORM), bytesOf({0x81}));
    EXPECT_EQ(packed(3.0f, 0, 0, 1, PF_R8_SNORM), bytesOf({0x7F}));
    // RG8 snorm: red in the high byte.
    EXPECT_EQ(packed(-0.5f, 0.5f, 0, 1, PF_R8G8_SNORM), bytesOf({0x40, 0xC0}));
    // The byte entry points treat bytes as [0, 1]: 255 is +1, and -1 reads back as 0.
    uint8 out[1];
    PixelUtil::packColour(uint8(255), 0, 0, 255, PF_R8_SNORM, out);
    EXPECT_EQ(out[0], 0x7F);
    uint8 r8, g8, b8, a8;
    const uint8 minusOne[1] = {0x81};
    PixelUtil::unpackColour(&r8, &g8, &b8, &a8, PF_R8_SNORM, minusOne);
    EXPECT_EQ(r8, 0);
}

TEST(PixelPack, PackedFloatFormats)
{
    // R11G11B10: red in bits 0-10, green in 11-21, blue in 22-31.
    const std::vector<uint8> one = packed(1.0f, 2.0f, 0.5f, 1.0f, PF_R11G11B10_FLOAT);
    // Puts the little-endian bytes back into one word. The top byte is cast first because shifting
    // it by 24 as an int could run into the sign bit.
    const uint32 v = one[0] | (one[1] << 8) | (one[2] << 16) | (uint32(one[3]) << 24);
    // The exponent bias is 15, so 1.0, 2.0 and 0.5 have the exponents 15, 16 and 14 and empty
    // mantissas. Red and green have 6 mantissa bits and blue has 5, hence the different inner
    // shifts.
    EXPECT_EQ(v, (15u << 6) | ((16u << 6) << 11) | ((14u << 5) << 22));
    const Rgba back = unpacked(one, PF_R11G11B10_FLOAT);
    EXPECT_EQ(back.r, 1.0f);
    EXPECT_EQ(back.g, 2.0f);
    EXPECT_EQ(back.b, 0.5f);
    EXPECT_EQ(back.a, 1.0f);
    // The packed floats have no sign bit, so negative input becomes 0.
    EXPECT_EQ(packed(-1.0f, 0, 0, 1, PF_R11G11B10_FLOAT), bytesOf({0, 0, 0, 0}));

    // Alpha goes in as 0 but reads back as 1, since the format has no room for it. The three
    // colours are powers of two and survive the shared exponent exactly.
    const std::vector<uint8> e5 = packed(1.0f, 0.5f, 0.25f, 0.0f, PF_R9G9B9E5_SHAREDEXP);
    const Rgba shared = unpacked(e5, PF_R9G9B9E5_SHAREDEXP);
    EXPECT_EQ(shared.r, 1.0f);
    EXPECT_EQ(shared.g, 0.5f);
    EXPECT_EQ(shared.b, 0.25f);
    EXPECT_EQ(shared.a, 1.0f);
}

TEST(PixelPack, FormatsWithoutARuleThrow)
{
    uint8 buf[16] = {};
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { PixelUtil::packColour(1.0f, 1.0f, 1.0f, 1.0f, PF_DXT1, buf); }, "pack to PF_DXT1 not implemented",
        "PixelUtil::packColour");
    // The uint8 in the first argument selects the 8-bit overload; the call above selects the float
    // one. Both unpack overloads follow, so each of the four entry points is shown to throw.
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { PixelUtil::packColour(uint8(1), 1, 1, 1, PF_UNKNOWN, buf); }, "pack to PF_UNKNOWN not implemented",
        "PixelUtil::packColour");
    float r, g, b, a;
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { PixelUtil::unpackColour(&r, &g, &b, &a, PF_ASTC_RGBA_8X8_LDR, buf); },
        "unpack from PF_ASTC_RGBA_8X8_LDR not implemented", "PixelUtil::unpackColour");
    uint8 r8, g8, b8, a8;
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { PixelUtil::unpackColour(&r8, &g8, &b8, &a8, PF_UNKNOWN, buf); }, "unpack from PF_UNKNOWN not implemented",
        "PixelUtil::unpackColour");
}

// Random pixels of every format the CPU can read, through unpack and pack: once to bring them into the
// form pack writes (unused bits cleared, NaN made quiet), then again, which must change nothing for
// channels of up to 12 bits and floats, and no more than the float precision for 16- and 32-bit channels.
TEST(PixelPack, RoundTripsForEveryAccessibleFormat)
{
    // The fixed seed repeats the same sequence on each run, so a failing sample number can be
    // reproduced.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> value(-0.25f, 1.25f);
    for (int i = 0; i < PF_FORMAT_COUNT; ++i) {
        const PixelFormat pf = static_cast<PixelFormat>(i);
        if (!PixelUtil::isAccessible(pf))
            continue;
        SCOPED_TRACE(PixelUtil::getFormatName(pf));
        const size_t n = PixelUtil::getNumElemBytes(pf);
        int bits[4];
        PixelUtil::getBitDepths(pf, bits);
        const int widest = std::max(std::max(bits[0], bits[1]), std::max(bits[2], bits[3]));
        const bool exact = widest <= 12 || PixelUtil::isFloatingPoint(pf) || pf == PF_R9G9B9E5_SHAREDEXP;
        for (int sample = 0; sample < 64; ++sample) {
            std::vector<uint8> raw(n);
            // Float formats start from packed values, some outside [0, 1], because random bytes
            // could form infinities or NaN. PF_R11G11B10_FLOAT is filled with random bytes all the
            // same.
            if (PixelUtil::isFloatingPoint(pf) && pf != PF_R11G11B10_FLOAT) {
                PixelUtil::packColour(value(rng), value(rng), value(rng), value(rng), pf, raw.data());
            }
            else {
                for (uint8& b : raw)
                    b = static_cast<uint8>(byte(rng));
            }
            float c[4];
            PixelUtil::unpackColour(&c[0], &c[1], &c[2], &c[3], pf, raw.data());
            std::vector<uint8> canonical(n, 0xCD);
            PixelUtil::packColour(c[0], c[1], c[2], c[3], pf, canonical.data());
            float d[4];
            PixelUtil::unpackColour(&d[0], &d[1], &d[2], &d[3], pf, canonical.data());
            // Filled differently from canonical, so a byte that packColour leaves untouched makes
            // the two vectors differ.
            std::vector<uint8> twice(n, 0xAB);
            PixelUtil::packColour(d[0], d[1], d[2], d[3], pf, twice.data());
            if (exact) {
                ASSERT_EQ(twice, canonical) << "sample " << sample;
            }
            else {
                float e[4];
                PixelUtil::unpackColour(&e[0], &e[1], &e[2], &e[3], pf, twice.data());
                for (int ch = 0; ch < 4; ++ch) {
                    // For 16-bit channels the limit is one and a half steps of 1/65535; 32-bit
                    // channels are held to 1e-6, near the precision of a float.
                    const float tolerance = bits[ch] >= 32 ? 1e-6f : 1.5f / 65535.0f;
                    ASSERT_NEAR(e[ch], d[ch], tolerance) << "channel " << ch << " sample " << sample;
                }
            }
            // The byte entry points agree with the float ones on formats of 8-bit channels.
            if (widest <= 8 && PixelUtil::isNativeEndian(pf) && pf != PF_R9G9B9E5_SHAREDEXP) {
                uint8 q[4];
                PixelUtil::unpackColour(&q[0], &q[1], &q[2], &q[3], pf, canonical.data());
                std::vector<uint8> viaBytes(n, 0x11);
                PixelUtil::packColour(q[0], q[1], q[2], q[3], pf, viaBytes.data());
                // Signed formats are left out of the comparison because the 8-bit entry points
                // read negative values as 0, which cannot be packed back into the original bytes.
                const bool snorm = PixelUtil::getFormatName(pf).find("SNORM") != String::npos;
                if (!snorm) {
                    ASSERT_EQ(viaBytes, canonical) << "sample " << sample;
                }
            }
        }
    }
}

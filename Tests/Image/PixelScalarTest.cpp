/*
 * Checks the scalar conversions in Bitwise between floats and fixed-point, signed normalised,
 * half, small unsigned float and shared-exponent encodings. The tests share no state: each feeds
 * literal values in and compares the result with a hand-worked encoding. Most of them then run
 * encodings through a decode and encode pair and expect the same bits back. The pairs differ in
 * how they treat the remainder, since some truncate and others round, so an expected value from
 * one test can't be carried over to another.
 */
#include <VeskBitwise.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Vesk;

namespace {
// Copies the bytes, since reading a float through a uint32 pointer would break the aliasing rules.
// Needed where == is too weak, as with the two zeros.
uint32 bitsOf(float f)
{
    uint32 u;
    std::memcpy(&u, &f, 4);
    return u;
}
float floatOf(uint32 u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
// An exponent of all ones marks both infinity and NaN, and only a non-zero mantissa makes it NaN:
// 0x7C00 is infinity, 0x7C01 is NaN.
bool isHalfNaN(uint16 h)
{
    return (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
}
} // namespace

// Widening scales by the ratio of the two maxima, so full scale stays full scale: 128 * 65535 /
// 255 = 32896, where a plain shift would give 32768. The quotient is truncated: 5 * 63 / 31 =
// 10.16 gives 10. The narrowing rows match keeping the high bits, as 0xABCD to 0xAB.
TEST(PixelScalars, FixedPointRescaling)
{
    struct Case {
        uint64 v;
        unsigned n, p;
        uint64 out;
    };
    const Case cases[] = {
        {128, 8, 16, 32896},
        {255, 8, 16, 65535},
        {0, 8, 16, 0},
        {1, 1, 8, 255},
        {0x3FF, 10, 8, 0xFF},
        {0xABCD, 16, 8, 0xAB},
        {5, 5, 6, 10},
        {7, 3, 32, 0xFFFFFFFFull},
        {3, 3, 32, 1840700269ull},
        {0xFFFFFFFFull, 32, 8, 0xFF},
        {0x80000000ull, 32, 16, 0x8000},
        {42, 8, 8, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bitwise::fixedToFixed(c.v, c.n, c.p), c.out) << c.v << " " << c.n << "->" << c.p;
}

// The scale is 2^n, not 2^n - 1: 0.5 * 256 = 128, while 1.0 gives 256 and has to saturate to 255.
// The way back divides by 2^n - 1, so a round trip lands slightly above the integer and truncation
// recovers it: 5 in 3 bits gives 5 / 7 * 8 = 5.71, hence 5.
TEST(PixelScalars, FloatToFixedTruncatesAndSaturates)
{
    EXPECT_EQ(Bitwise::floatToFixed(0.5f, 8), 128u);
    EXPECT_EQ(Bitwise::floatToFixed(1.0f, 8), 255u);
    EXPECT_EQ(Bitwise::floatToFixed(7.0f, 8), 255u);
    EXPECT_EQ(Bitwise::floatToFixed(-0.1f, 8), 0u);
    EXPECT_EQ(Bitwise::floatToFixed(std::numeric_limits<float>::quiet_NaN(), 8), 0u);
    EXPECT_EQ(Bitwise::floatToFixed(0.999f, 8), 255u); // 255.744 truncated
    EXPECT_EQ(Bitwise::floatToFixed(0.5f, 32), 0x80000000ull);
    // A float can't hold 4294967295 exactly, so this result has to come from saturating in
    // integers.
    EXPECT_EQ(Bitwise::floatToFixed(1.0f, 32), 0xFFFFFFFFull);
    EXPECT_FLOAT_EQ(Bitwise::fixedToFloat(128, 8), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(Bitwise::fixedToFloat(0xFFFFFFFFull, 32), 1.0f);
    // Every value of up to 12 bits survives the trip through a float.
    for (unsigned n = 1; n <= 12; ++n)
        for (uint64 v = 0; v <= Bitwise::fixedMax(n); ++v)
            ASSERT_EQ(Bitwise::floatToFixed(Bitwise::fixedToFloat(v, n), n), v) << n << " bits, value " << v;
}

// Channels are two's complement and divide by 2^(n-1) - 1, so 0x7F is 127 / 127 and 0xC0 is -64 /
// 127. That leaves one code below -1, which the decoder clamps and the encoder doesn't produce
// here.
TEST(PixelScalars, SignedNormalisedChannels)
{
    EXPECT_EQ(Bitwise::snormToFloat(0x7F, 8), 1.0f);
    EXPECT_EQ(Bitwise::snormToFloat(0x81, 8), -1.0f);
    EXPECT_EQ(Bitwise::snormToFloat(0x80, 8), -1.0f); // -128 clamps to -1
    EXPECT_EQ(Bitwise::snormToFloat(0x00, 8), 0.0f);
    EXPECT_FLOAT_EQ(Bitwise::snormToFloat(0xC0, 8), -64.0f / 127.0f);
    EXPECT_FLOAT_EQ(Bitwise::snormToFloat(0x8001, 16), -1.0f);
    EXPECT_EQ(Bitwise::floatToSnorm(1.0f, 8), 0x7Fu);
    EXPECT_EQ(Bitwise::floatToSnorm(2.0f, 8), 0x7Fu);
    EXPECT_EQ(Bitwise::floatToSnorm(-1.0f, 8), 0x81u);
    EXPECT_EQ(Bitwise::floatToSnorm(-5.0f, 8), 0x81u);
    // Unlike floatToFixed, this rounds: -0.5 * 127 = -63.5 becomes -64, or 0xC0. Truncation would
    // give -63, or 0xC1.
    EXPECT_EQ(Bitwise::floatToSnorm(-0.5f, 8), 0xC0u);
    EXPECT_EQ(Bitwise::floatToSnorm(-0.5f, 16), 0xC000u);
    EXPECT_EQ(Bitwise::floatToSnorm(std::numeric_limits<float>::quiet_NaN(), 8), 0u);
    for (uint64 v = 0; v < 256; ++v) {
        if (v == 0x80)
            continue; // -128 and -127 both mean -1
        ASSERT_EQ(Bitwise::floatToSnorm(Bitwise::snormToFloat(v, 8), 8), v) << v;
    }
}

TEST(PixelScalars, HalfFloatBoundaries)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float f;
        uint16 h;
    };
    // float -> half, mantissa truncated.
    const Case toHalf[] = {
        {0.0f, 0x0000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF}, // largest finite half
        {65519.0f, 0x7BFF}, // truncated, not rounded up
        {65520.0f, 0x7BFF}, // still truncated into the largest half
        {65536.0f, 0x7C00}, // too large: infinity
        {1e10f, 0x7C00},
        {-1e10f, 0xFC00},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {1.00048828125f, 0x3C00}, // 1 + 2^-11 truncates to 1
        {1.0009765625f, 0x3C01}, // 1 + 2^-10
        {std::ldexp(1.0f, -14), 0x0400}, // smallest normal
        {std::ldexp(0.75f, -14), 0x0300}, // denormal
        {std::ldexp(1.0f, -24), 0x0001}, // smallest denormal
        {std::ldexp(-1.0f, -24), 0x8001},
        {std::ldexp(1.5f, -24), 0x0001}, // truncated
        {std::ldexp(1.0f, -25), 0x0000}, // below the smallest denormal, exponent 102: a signed zero
        {std::ldexp(-1.0f, -25), 0x8000},
        {std::ldexp(-1.0f, -26), 0x0000}, // exponent 101 and below: +0, sign dropped
        {-1e-30f, 0x0000},
        {-0.0f, 0x0000},
    };
    for (const Case& c : toHalf)
        EXPECT_EQ(Bitwise::floatToHalf(c.f), c.h) << c.f;

    // half -> float, exact.
    EXPECT_EQ(Bitwise::halfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(Bitwise::halfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(Bitwise::halfToFloat(0x0400), std::ldexp(1.0f, -14));
    EXPECT_EQ(Bitwise::halfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(Bitwise::halfToFloat(0x7C00), inf);
    EXPECT_EQ(Bitwise::halfToFloat(0xFC00), -inf);
    // Exponent field 13 and mantissa 341 give (1 + 341 / 1024) * 2^(13 - 15), which a float holds
    // exactly.
    EXPECT_EQ(Bitwise::halfToFloat(0x3555), 0.333251953125f);
    // Compares bits because -0.0f == 0.0f holds, so a lost sign would go unnoticed.
    EXPECT_EQ(bitsOf(Bitwise::halfToFloat(0x8000)), 0x80000000u);
    EXPECT_TRUE(std::isnan(Bitwise::halfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(Bitwise::halfToFloat(0xFC01)));

    // NaN stays NaN, whatever its payload, and keeps its sign.
    EXPECT_TRUE(isHalfNaN(Bitwise::floatToHalf(std::numeric_limits<float>::quiet_NaN())));
    // The payload sits in the lowest of 23 mantissa bits. Keeping just the top ten would leave
    // zero, which reads as infinity.
    EXPECT_TRUE(isHalfNaN(Bitwise::floatToHalf(floatOf(0x7F800001))));
    EXPECT_EQ(Bitwise::floatToHalf(floatOf(0xFFC00000)) & 0x8000, 0x8000);

    // Every half but NaN and -0 comes back unchanged from a float.
    for (uint32 h = 0; h <= 0xFFFF; ++h) {
        // Negative zero is left out because floatToHalf turns -0.0f into 0x0000. NaNs are left out
        // because their payload need not survive. The counter is wider than 16 bits, as a uint16
        // could never pass 0xFFFF and end the loop.
        if (isHalfNaN(static_cast<uint16>(h)) || h == 0x8000)
            continue;
        ASSERT_EQ(Bitwise::floatToHalf(Bitwise::halfToFloat(static_cast<uint16>(h))), h) << std::hex << h;
    }
}

TEST(PixelScalars, PackedSmallFloats)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 11-bit (6-bit mantissa) and 10-bit (5-bit mantissa) unsigned floats.
    EXPECT_EQ(Bitwise::floatToSmallFloat(1.0f, 6, false), 15u << 6);
    EXPECT_EQ(Bitwise::floatToSmallFloat(1.0f, 5, false), 15u << 5);
    EXPECT_EQ(Bitwise::floatToSmallFloat(-1.0f, 6, false), 0u);
    EXPECT_EQ(Bitwise::floatToSmallFloat(-inf, 6, false), 0u);
    EXPECT_EQ(Bitwise::floatToSmallFloat(inf, 6, false), 0x7C0u);
    EXPECT_EQ(Bitwise::floatToSmallFloat(1e6f, 5, false), 0x3E0u);
    // Exponent field 30 and mantissa 63: (1 + 63 / 64) * 2^15 = 65024.
    EXPECT_EQ(Bitwise::floatToSmallFloat(65024.0f, 6, false), 0x7BFu); // largest finite 11-bit float
    EXPECT_EQ(Bitwise::floatToSmallFloat(std::ldexp(1.0f, -20), 6, false), 1u); // smallest denormal
    EXPECT_EQ(Bitwise::floatToSmallFloat(std::ldexp(1.0f, -21), 6, false), 0u);
    // The payload of the result isn't fixed, so the exponent and the non-zero mantissa are checked
    // separately.
    const uint32 nan11 = Bitwise::floatToSmallFloat(std::numeric_limits<float>::quiet_NaN(), 6, false);
    EXPECT_EQ(nan11 & 0x7C0u, 0x7C0u);
    EXPECT_NE(nan11 & 0x3Fu, 0u);
    EXPECT_TRUE(std::isnan(Bitwise::smallFloatToFloat(nan11, 6, false)));
    EXPECT_EQ(Bitwise::smallFloatToFloat(0x7BF, 6, false), 65024.0f);
    EXPECT_EQ(Bitwise::smallFloatToFloat(1, 5, false), std::ldexp(1.0f, -19));
    EXPECT_EQ(Bitwise::smallFloatToFloat(0x3E0, 5, false), inf);
    // Stops just before the infinity code, so the loop covers the zero, denormal and normal
    // encodings.
    for (uint32 v = 0; v < 0x7C0; ++v)
        ASSERT_EQ(Bitwise::floatToSmallFloat(Bitwise::smallFloatToFloat(v, 6, false), 6, false), v) << v;
    for (uint32 v = 0; v < 0x3E0; ++v)
        ASSERT_EQ(Bitwise::floatToSmallFloat(Bitwise::smallFloatToFloat(v, 5, false), 5, false), v) << v;
}

TEST(PixelScalars, SharedExponentPacking)
{
    const uint32 v = Bitwise::floatToSharedExponent(1.0f, 0.5f, 0.25f);
    // Three 9-bit mantissas share the exponent in the top five bits. A channel is mantissa *
    // 2^(exponent - 24), so red is 256 * 2^-8 = 1.
    EXPECT_EQ(v, 256u | (128u << 9) | (64u << 18) | (16u << 27));
    float r, g, b;
    Bitwise::sharedExponentToFloat(v, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.25f);

    // Out-of-range channels clamp: too large to the largest value, negative and NaN to 0.
    Bitwise::sharedExponentToFloat(
        Bitwise::floatToSharedExponent(1e6f, -1.0f, std::numeric_limits<float>::quiet_NaN()), r, g, b);
    // The largest mantissa and exponent give 511 * 2^(31 - 24) = 65408.
    EXPECT_EQ(r, 65408.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(Bitwise::floatToSharedExponent(0.0f, 0.0f, 0.0f), 0u);

    // A mantissa that rounds up to 512 moves to the next exponent.
    Bitwise::sharedExponentToFloat(Bitwise::floatToSharedExponent(1.999f, 0.0f, 0.0f), r, g, b);
    // 1.999 * 256 = 511.7 rounds to 512, which needs a tenth bit. The encoder must store 256 with
    // the exponent raised by one, which decodes to 2.
    EXPECT_EQ(r, 2.0f);

    // Smaller channels lose precision against the largest one, never more than half a step.
    Bitwise::sharedExponentToFloat(Bitwise::floatToSharedExponent(100.0f, 0.3f, 7.7f), r, g, b);
    // 100 is stored as 400 steps of 0.25, and the other channels must use that step. 7.7 is 30.8
    // steps and rounds to 31, or 7.75; truncating to 7.5 would miss the 0.125 tolerance.
    EXPECT_EQ(r, 100.0f);
    EXPECT_NEAR(g, 0.3f, 0.125f);
    EXPECT_NEAR(b, 7.7f, 0.125f);
}

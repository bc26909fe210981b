/*
 * Checks how colours are packed into 32-bit words, converted to and from hue, saturation and
 * brightness, and combined arithmetically. Packing truncates and wraps instead of clamping, so
 * saturate is a separate step for callers who need channels within 0 to 1. The tests build their
 * own colours and share only the NaN constant. Exact comparison is used where the arithmetic
 * should be reproducible, and a tolerance where the hue conversion rounds.
 */
#include <VeskColourValue.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace Vesk;

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
}

// The letters name bytes from the highest to the lowest of the integer, not their order in memory:
// for RGBA, red fills the top eight bits.
TEST(ColourPacking, ByteOrderTable)
{
    struct Case {
        ColourValue c;
        uint32 rgba, argb, bgra, abgr;
    };
    const Case cases[] = {
        {ColourValue::Red, 0xFF0000FFu, 0xFFFF0000u, 0x0000FFFFu, 0xFF0000FFu},
        {ColourValue::Green, 0x00FF00FFu, 0xFF00FF00u, 0x00FF00FFu, 0xFF00FF00u},
        {ColourValue::Blue, 0x0000FFFFu, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u},
        {ColourValue::ZERO, 0u, 0u, 0u, 0u},
        {ColourValue::White, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        // Each channel times 255, truncated: 0.5 → 127, 0.25 → 63, 0.1 → 25.
        {ColourValue(0.5f, 0.25f, 0.1f, 0.75f), 0x7F3F19BFu, 0xBF7F3F19u, 0x193F7FBFu, 0xBF193F7Fu},
        // No clamping: 1.5 → 382 & 0xFF = 126; −0.5 → −127 & 0xFF = 129; 2 → 510 & 0xFF = 254.
        {ColourValue(1.5f, -0.5f, 2.0f, 1.0f), 0x7E81FEFFu, 0xFF7E81FEu, 0xFE817EFFu, 0xFFFE817Eu},
        // Beyond the 32-bit range or NaN: 0, never undefined.
        {ColourValue(1e30f, -1e30f, kNaN, 1.0f), 0x000000FFu, 0xFF000000u, 0x000000FFu, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c);
        EXPECT_EQ(c.c.getAsRGBA(), c.rgba);
        EXPECT_EQ(c.c.getAsARGB(), c.argb);
        EXPECT_EQ(c.c.getAsBGRA(), c.bgra);
        EXPECT_EQ(c.c.getAsABGR(), c.abgr);
        // The portable path gives the same bytes as the SIMD one.
        EXPECT_EQ((c.c.packScalar<0, 1, 2, 3>()), c.rgba);
        EXPECT_EQ((c.c.packScalar<3, 0, 1, 2>()), c.argb);
        EXPECT_EQ((c.c.packScalar<2, 1, 0, 3>()), c.bgra);
        EXPECT_EQ((c.c.packScalar<3, 2, 1, 0>()), c.abgr);
    }
    EXPECT_EQ(MathDetail::colourChannelByte(1.5f), 126u);
    EXPECT_EQ(MathDetail::colourChannelByte(-0.5f), 129u);
    // 0.999 * 255 = 254.7 is truncated, so only a channel that reaches 1 packs to 255.
    EXPECT_EQ(MathDetail::colourChannelByte(0.999f), 254u);
}

// The words use distinct bytes for most channels, so a swapped channel changes the result.
TEST(ColourPacking, UnpackDividesEachByteBy255)
{
    ColourValue c;
    c.setAsRGBA(0xFF8000C0u);
    EXPECT_EQ(c, ColourValue(1.0f, 128 / 255.0f, 0.0f, 192 / 255.0f));
    c.setAsARGB(0x40FF0080u);
    EXPECT_EQ(c, ColourValue(1.0f, 0.0f, 128 / 255.0f, 64 / 255.0f));
    c.setAsBGRA(0x10203040u);
    EXPECT_EQ(c, ColourValue(0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x40 / 255.0f));
    c.setAsABGR(0x10203040u);
    EXPECT_EQ(c, ColourValue(0x40 / 255.0f, 0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f));
    // Packing what was unpacked gives the same bytes back.
    for (uint32 v : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80FF7F01u, 0xDEADBEEFu}) {
        c.setAsRGBA(v);
        // Packing truncates, so a product of (byte / 255) * 255 that fell just under the byte
        // would come back one too low.
        EXPECT_EQ(c.getAsRGBA(), v);
        c.setAsABGR(v);
        EXPECT_EQ(c.getAsABGR(), v);
        c.setAsARGB(v);
        EXPECT_EQ(c.getAsARGB(), v);
        c.setAsBGRA(v);
        EXPECT_EQ(c.getAsBGRA(), v);
    }
}

// Hue runs from 0 to 1 over six sectors. A hue of 0.25 is 1.5 sectors, halfway from yellow to
// green, so red has fallen to 0.5 while green stays 1. The lowest channel is brightness * (1 -
// saturation), which gives 0.5 in the half-saturated row.
TEST(ColourHsb, SetTable)
{
    struct Case {
        float h, s, b;
        ColourValue expected;
    };
    const Case cases[] = {
        {0, 1, 1, ColourValue(1, 0, 0)},
        {1.0f / 6, 1, 1, ColourValue(1, 1, 0)},
        {1.0f / 3, 1, 1, ColourValue(0, 1, 0)},
        {0.5f, 1, 1, ColourValue(0, 1, 1)},
        {2.0f / 3, 1, 1, ColourValue(0, 0, 1)},
        {5.0f / 6, 1, 1, ColourValue(1, 0, 1)},
        {0.25f, 1, 1, ColourValue(0.5f, 1, 0)},
        // A hue of exactly one wraps to red.
        {1, 1, 1, ColourValue(1, 0, 0)},
        {0.3f, 0, 0.4f, ColourValue(0.4f, 0.4f, 0.4f)},
        {0.3f, 1, 0, ColourValue(0, 0, 0)},
        {0, 0.5f, 1, ColourValue(1, 0.5f, 0.5f)},
        // Saturation and brightness are clamped.
        {0, 2, 3, ColourValue(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << " " << c.s << " " << c.b);
        // Starts from unrelated channel values to show that red, green and blue are all
        // overwritten, and from an unusual alpha to show that it is kept.
        ColourValue colour(0.1f, 0.2f, 0.3f, 0.6f);
        colour.setHSB(c.h, c.s, c.b);
        EXPECT_NEAR(colour.r, c.expected.r, 1e-6f);
        EXPECT_NEAR(colour.g, c.expected.g, 1e-6f);
        EXPECT_NEAR(colour.b, c.expected.b, 1e-6f);
        EXPECT_EQ(colour.a, 0.6f);
    }
}

// Whole turns are dropped in both directions: -1.75 + 2 = 0.25. These hues are exact in binary, so
// the results can be compared without a tolerance.
TEST(ColourHsb, HueWrapsAround)
{
    ColourValue reference, above, below, farBelow;
    reference.setHSB(0.25f, 1, 1);
    above.setHSB(1.25f, 1, 1);
    below.setHSB(-0.75f, 1, 1);
    farBelow.setHSB(-1.75f, 1, 1);
    EXPECT_EQ(above, reference);
    EXPECT_EQ(below, reference);
    EXPECT_EQ(farBelow, reference);
    ColourValue nonFinite(0.1f, 0.2f, 0.3f);
    // Infinity has no fractional part to keep, so the result is that of hue 0.
    nonFinite.setHSB(std::numeric_limits<float>::infinity(), 1, 1);
    EXPECT_EQ(nonFinite, ColourValue::Red);
}

TEST(ColourHsb, GetReadsBackWhatSetWrote)
{
    struct Case {
        ColourValue c;
        float h, s, b;
    };
    const Case cases[] = {
        {ColourValue::Red, 0, 1, 1},
        {ColourValue::Green, 1.0f / 3, 1, 1},
        {ColourValue::Blue, 2.0f / 3, 1, 1},
        {ColourValue(1, 0, 1), 5.0f / 6, 1, 1},
        {ColourValue(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
        {ColourValue::Black, 0, 0, 0},
        {ColourValue(0.2f, 0.4f, 0.1f), 0.27777778f, 0.75f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c);
        float h, s, b;
        c.c.getHSB(h, s, b);
        EXPECT_NEAR(h, c.h, 1e-6f);
        EXPECT_NEAR(s, c.s, 1e-6f);
        EXPECT_NEAR(b, c.b, 1e-6f);
        ColourValue back;
        back.setHSB(h, s, b);
        // Alpha isn't compared because HSB doesn't carry it.
        EXPECT_NEAR(back.r, c.c.r, 1e-5f);
        EXPECT_NEAR(back.g, c.c.g, 1e-5f);
        EXPECT_NEAR(back.b, c.c.b, 1e-5f);
    }
}

// Operators act on alpha as on the other channels and don't clamp: 0.25 + 2 stays 2.25 until
// saturated.
TEST(ColourArithmetic, ComponentwiseAndSaturate)
{
    const ColourValue a(0.5f, 0.25f, 1, 1), b(0.5f, 2, 0, 0.5f);
    EXPECT_EQ(a * b, ColourValue(0.25f, 0.5f, 0, 0.5f));
    EXPECT_EQ(a + b, ColourValue(1, 2.25f, 1, 1.5f));
    EXPECT_EQ(a - b, ColourValue(0, -1.75f, 1, 0.5f));
    EXPECT_EQ(a * 2.0f, ColourValue(1, 0.5f, 2, 2));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(a / 2.0f, ColourValue(0.25f, 0.125f, 0.5f, 0.5f));
    EXPECT_EQ((a + b).saturateCopy(), ColourValue(1, 1, 1, 1));
    ColourValue c(-1, 0.5f, 7, -0.1f);
    // Changes the colour in place, unlike saturateCopy above, which returns the clamped colour.
    c.saturate();
    EXPECT_EQ(c, ColourValue(0, 0.5f, 1, 0));
    EXPECT_EQ(c[2], 1.0f);
    EXPECT_EQ(c.ptr()[1], 0.5f);
    EXPECT_EQ(ColourValue(), ColourValue::White);
    // Black is opaque, which sets it apart from ZERO, whose alpha is 0 as well.
    EXPECT_EQ(ColourValue::Black, ColourValue(0, 0, 0, 1));
    std::ostringstream s;
    s << ColourValue(1, 0.5f, 0, 1);
    EXPECT_EQ(s.str(), "ColourValue(1, 0.5, 0, 1)");
}

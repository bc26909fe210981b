/*
 * Checks the pixel format queries of PixelUtil against tables of expected values. The uncompressed
 * formats are spelled out in full, while compressed and signed integer formats are expanded into
 * the same row type, so that one function, expectRow, compares them all with what PixelUtil
 * reports. The other tests cover the answer for out-of-range values, lookup by name, the generated
 * list of quoted names, the substitution of formats for a wanted bit depth, and the byte size of
 * whole images. No test changes shared state, so they can run in any order.
 */
#include <VeskException.h>
#include <VeskPixelFormat.h>

#include "VeskTestSupport.h"

#include <algorithm>
#include <set>
#include <sstream>

using namespace Vesk;

namespace {

// The reference layout of every format: name, element bytes, flags (A alpha, C compressed, F float, D depth,
// N native-endian, L luminance, I integer), component type and count, bits, masks and shifts (R, G, B, A).
struct FormatRow {
    PixelFormat format;
    const char* name;
    // Storage per pixel, padding included: PF_X8R8G8B8 has 24 bits of colour but takes 4 bytes. It
    // is 0 for PF_UNKNOWN and for the block-compressed formats, which have no size per pixel.
    size_t bytes;
    // Letters in any order, turned into PFLAG bits by flagsFromLetters; an empty string means no
    // flags at all. The comparison is exact, so a flag missing here fails the row just as a
    // surplus one does.
    const char* flags;
    PixelComponentType type;
    // Stated separately and not derived from the bit depths. PF_X8R8G8B8 has 3 components although
    // its mask and shift columns fill four places.
    size_t count;
    // Always in the order R, G, B, A, whatever order the format's name uses. Luminance takes the
    // red place, so PF_L8 is {8, 0, 0, 0}, while PF_A8 has only the last entry set.
    int bits[4];
    // Needs 64 bits because red in PF_R16G16B16A16_UINT is 0xFFFF000000000000. Formats wider than
    // that, such as PF_R32G32B32_UINT, list 0 for every mask. The X8 formats keep a mask for their
    // unused byte, the same one as their A8 counterparts, although the bit depth there is 0.
    uint64 masks[4];
    // Position of the channel's lowest bit. In PF_R5G6B5 red has 5 bits at shift 11, which gives
    // the mask 31 << 11 = 0xF800. The 96-bit and 128-bit integer formats list shifts even though
    // their masks are 0, up to 96 for red in PF_R32G32B32A32_UINT.
    uint8 shifts[4];
};

// clang-format off
const FormatRow kUncompressedRows[] = {
    {PF_UNKNOWN, "PF_UNKNOWN", 0, "", PCOMP_BYTE, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_L8, "PF_L8", 1, "NL", PCOMP_BYTE, 1, {8, 0, 0, 0}, {0xFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_L16, "PF_L16", 2, "NL", PCOMP_SHORT, 1, {16, 0, 0, 0}, {0xFFFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_A8, "PF_A8", 1, "AN", PCOMP_BYTE, 1, {0, 0, 0, 8}, {0, 0, 0, 0xFF}, {0, 0, 0, 0}},
    {PF_BYTE_LA, "PF_BYTE_LA", 2, "AL", PCOMP_BYTE, 2, {8, 0, 0, 8}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R5G6B5, "PF_R5G6B5", 2, "N", PCOMP_BYTE, 3, {5, 6, 5, 0}, {0xF800, 0x7E0, 0x1F, 0}, {11, 5, 0, 0}},
    {PF_B5G6R5, "PF_B5G6R5", 2, "N", PCOMP_BYTE, 3, {5, 6, 5, 0}, {0x1F, 0x7E0, 0xF800, 0}, {0, 5, 11, 0}},
    {PF_A4R4G4B4, "PF_A4R4G4B4", 2, "AN", PCOMP_BYTE, 4, {4, 4, 4, 4}, {0xF00, 0xF0, 0xF, 0xF000}, {8, 4, 0, 12}},
    {PF_A1R5G5B5, "PF_A1R5G5B5", 2, "AN", PCOMP_BYTE, 4, {5, 5, 5, 1}, {0x7C00, 0x3E0, 0x1F, 0x8000}, {10, 5, 0, 15}},
    {PF_R8G8B8, "PF_R8G8B8", 3, "N", PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF0000, 0xFF00, 0xFF, 0}, {16, 8, 0, 0}},
    {PF_B8G8R8, "PF_B8G8R8", 3, "N", PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF, 0xFF00, 0xFF0000, 0}, {0, 8, 16, 0}},
    {PF_A8R8G8B8, "PF_A8R8G8B8", 4, "AN", PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {16, 8, 0, 24}},
    {PF_A8B8G8R8, "PF_A8B8G8R8", 4, "AN", PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {0, 8, 16, 24}},
    {PF_B8G8R8A8, "PF_B8G8R8A8", 4, "AN", PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, {8, 16, 24, 0}},
    {PF_A2R10G10B10, "PF_A2R10G10B10", 4, "AN", PCOMP_BYTE, 4, {10, 10, 10, 2}, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, {20, 10, 0, 30}},
    {PF_A2B10G10R10, "PF_A2B10G10R10", 4, "AN", PCOMP_BYTE, 4, {10, 10, 10, 2}, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, {0, 10, 20, 30}},
    {PF_FLOAT16_RGB, "PF_FLOAT16_RGB", 6, "F", PCOMP_FLOAT16, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT16_RGBA, "PF_FLOAT16_RGBA", 8, "AF", PCOMP_FLOAT16, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_RGB, "PF_FLOAT32_RGB", 12, "F", PCOMP_FLOAT32, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_RGBA, "PF_FLOAT32_RGBA", 16, "AF", PCOMP_FLOAT32, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_X8R8G8B8, "PF_X8R8G8B8", 4, "N", PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {16, 8, 0, 24}},
    {PF_X8B8G8R8, "PF_X8B8G8R8", 4, "N", PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {0, 8, 16, 24}},
    {PF_R8G8B8A8, "PF_R8G8B8A8", 4, "AN", PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}},
    {PF_DEPTH, "PF_DEPTH", 2, "DL", PCOMP_SHORT, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_SHORT_RGBA, "PF_SHORT_RGBA", 8, "A", PCOMP_SHORT, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R3G3B2, "PF_R3G3B2", 1, "N", PCOMP_BYTE, 3, {3, 3, 2, 0}, {0xE0, 0x1C, 0x3, 0}, {5, 2, 0, 0}},
    {PF_FLOAT16_R, "PF_FLOAT16_R", 2, "F", PCOMP_FLOAT16, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_R, "PF_FLOAT32_R", 4, "F", PCOMP_FLOAT32, 1, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_SHORT_GR, "PF_SHORT_GR", 4, "N", PCOMP_SHORT, 2, {16, 16, 0, 0}, {0xFFFF, 0xFFFF0000, 0, 0}, {0, 16, 0, 0}},
    {PF_FLOAT16_GR, "PF_FLOAT16_GR", 4, "F", PCOMP_FLOAT16, 2, {16, 16, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_GR, "PF_FLOAT32_GR", 8, "F", PCOMP_FLOAT32, 2, {32, 32, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_SHORT_RGB, "PF_SHORT_RGB", 6, "", PCOMP_SHORT, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R11G11B10_FLOAT, "PF_R11G11B10_FLOAT", 4, "FN", PCOMP_FLOAT32, 1, {11, 11, 10, 0}, {0xFFC00000, 0x3FF800, 0x7FF, 0}, {24, 16, 8, 0}},
    {PF_R8_UINT, "PF_R8_UINT", 1, "NI", PCOMP_UINT, 1, {8, 0, 0, 0}, {0xFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R8G8_UINT, "PF_R8G8_UINT", 2, "NI", PCOMP_UINT, 2, {8, 8, 0, 0}, {0xFF00, 0xFF, 0, 0}, {8, 0, 0, 0}},
    {PF_R8G8B8_UINT, "PF_R8G8B8_UINT", 3, "NI", PCOMP_UINT, 3, {8, 8, 8, 0}, {0xFF0000, 0xFF00, 0xFF, 0}, {16, 8, 0, 0}},
    {PF_R8G8B8A8_UINT, "PF_R8G8B8A8_UINT", 4, "ANI", PCOMP_UINT, 4, {8, 8, 8, 8}, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}},
    {PF_R16_UINT, "PF_R16_UINT", 2, "NI", PCOMP_UINT, 1, {16, 0, 0, 0}, {0xFFFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R16G16_UINT, "PF_R16G16_UINT", 4, "NI", PCOMP_UINT, 2, {16, 16, 0, 0}, {0xFFFF0000, 0xFFFF, 0, 0}, {16, 0, 0, 0}},
    {PF_R16G16B16_UINT, "PF_R16G16B16_UINT", 6, "NI", PCOMP_UINT, 3, {16, 16, 16, 0}, {0xFFFF00000000, 0xFFFF0000, 0xFFFF, 0}, {32, 16, 0, 0}},
    {PF_R16G16B16A16_UINT, "PF_R16G16B16A16_UINT", 8, "ANI", PCOMP_UINT, 4, {16, 16, 16, 16}, {0xFFFF000000000000, 0xFFFF00000000, 0xFFFF0000, 0xFFFF}, {48, 32, 16, 0}},
    {PF_R32_UINT, "PF_R32_UINT", 4, "NI", PCOMP_UINT, 1, {32, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R32G32_UINT, "PF_R32G32_UINT", 8, "NI", PCOMP_UINT, 2, {32, 32, 0, 0}, {0xFFFFFFFF00000000, 0xFFFFFFFF, 0, 0}, {32, 0, 0, 0}},
    {PF_R32G32B32_UINT, "PF_R32G32B32_UINT", 12, "NI", PCOMP_UINT, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {64, 32, 0, 0}},
    {PF_R32G32B32A32_UINT, "PF_R32G32B32A32_UINT", 16, "ANI", PCOMP_UINT, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {96, 64, 32, 0}},
    {PF_R9G9B9E5_SHAREDEXP, "PF_R9G9B9E5_SHAREDEXP", 4, "N", PCOMP_BYTE, 4, {9, 9, 9, 0}, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}},
    {PF_R8, "PF_R8", 1, "N", PCOMP_BYTE, 1, {8, 0, 0, 0}, {0xFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_RG8, "PF_RG8", 2, "N", PCOMP_BYTE, 2, {8, 8, 0, 0}, {0xFF00, 0xFF, 0, 0}, {8, 0, 0, 0}},
    {PF_R8_SNORM, "PF_R8_SNORM", 1, "N", PCOMP_BYTE, 1, {8, 0, 0, 0}, {0xFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R8G8_SNORM, "PF_R8G8_SNORM", 2, "N", PCOMP_BYTE, 2, {8, 8, 0, 0}, {0xFF00, 0xFF, 0, 0}, {8, 0, 0, 0}},
    {PF_R8G8B8_SNORM, "PF_R8G8B8_SNORM", 3, "N", PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF0000, 0xFF00, 0xFF, 0}, {16, 8, 0, 0}},
    {PF_R8G8B8A8_SNORM, "PF_R8G8B8A8_SNORM", 4, "AN", PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}},
    {PF_R16_SNORM, "PF_R16_SNORM", 2, "N", PCOMP_BYTE, 1, {16, 0, 0, 0}, {0xFFFF, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R16G16_SNORM, "PF_R16G16_SNORM", 4, "N", PCOMP_BYTE, 2, {16, 16, 0, 0}, {0xFFFF0000, 0xFFFF, 0, 0}, {16, 0, 0, 0}},
    {PF_R16G16B16_SNORM, "PF_R16G16B16_SNORM", 6, "N", PCOMP_BYTE, 3, {16, 16, 16, 0}, {0xFFFF00000000, 0xFFFF0000, 0xFFFF, 0}, {32, 16, 0, 0}},
    {PF_R16G16B16A16_SNORM, "PF_R16G16B16A16_SNORM", 8, "AN", PCOMP_BYTE, 4, {16, 16, 16, 16}, {0xFFFF000000000000, 0xFFFF00000000, 0xFFFF0000, 0xFFFF}, {48, 32, 16, 0}},
};

// Block-compressed formats: no element bytes, no bits, masks or shifts; byte components.
struct CompressedRow {
    PixelFormat format;
    const char* name;
    // Chooses between the flag strings "AC" and "C" when the row is expanded into a FormatRow.
    bool alpha;
    // Components per pixel. It is independent of the alpha flag: PF_DXT1 has alpha set but counts
    // 3.
    size_t count;
};
// The order of the entries carries no meaning, but each format must appear exactly once in one of
// the tables: a format left out, or listed in place of another, makes the count at the end of the
// row test come out wrong.
const CompressedRow kCompressedRows[] = {
    {PF_DXT1, "PF_DXT1", true, 3}, {PF_DXT2, "PF_DXT2", true, 4}, {PF_DXT3, "PF_DXT3", true, 4},
    {PF_DXT4, "PF_DXT4", true, 4}, {PF_DXT5, "PF_DXT5", true, 4},
    {PF_PVRTC_RGB2, "PF_PVRTC_RGB2", false, 3}, {PF_PVRTC_RGBA2, "PF_PVRTC_RGBA2", true, 4},
    {PF_PVRTC_RGB4, "PF_PVRTC_RGB4", false, 3}, {PF_PVRTC_RGBA4, "PF_PVRTC_RGBA4", true, 4},
    {PF_PVRTC2_2BPP, "PF_PVRTC2_2BPP", true, 4}, {PF_PVRTC2_4BPP, "PF_PVRTC2_4BPP", true, 4},
    {PF_BC4_UNORM, "PF_BC4_UNORM", false, 1}, {PF_BC4_SNORM, "PF_BC4_SNORM", false, 1},
    {PF_BC5_UNORM, "PF_BC5_UNORM", false, 2}, {PF_BC5_SNORM, "PF_BC5_SNORM", false, 2},
    {PF_BC6H_UF16, "PF_BC6H_UF16", false, 3}, {PF_BC6H_SF16, "PF_BC6H_SF16", false, 3},
    {PF_BC7_UNORM, "PF_BC7_UNORM", true, 4},
    {PF_ETC1_RGB8, "PF_ETC1_RGB8", false, 3}, {PF_ETC2_RGB8, "PF_ETC2_RGB8", false, 3},
    {PF_ETC2_RGBA8, "PF_ETC2_RGBA8", true, 4}, {PF_ETC2_RGB8A1, "PF_ETC2_RGB8A1", true, 4},
    {PF_ATC_RGB, "PF_ATC_RGB", false, 3}, {PF_ATC_RGBA_EXPLICIT_ALPHA, "PF_ATC_RGBA_EXPLICIT_ALPHA", true, 4},
    {PF_ATC_RGBA_INTERPOLATED_ALPHA, "PF_ATC_RGBA_INTERPOLATED_ALPHA", true, 4},
    {PF_ASTC_RGBA_4X4_LDR, "PF_ASTC_RGBA_4X4_LDR", true, 4}, {PF_ASTC_RGBA_5X4_LDR, "PF_ASTC_RGBA_5X4_LDR", true, 4},
    {PF_ASTC_RGBA_5X5_LDR, "PF_ASTC_RGBA_5X5_LDR", true, 4}, {PF_ASTC_RGBA_6X5_LDR, "PF_ASTC_RGBA_6X5_LDR", true, 4},
    {PF_ASTC_RGBA_6X6_LDR, "PF_ASTC_RGBA_6X6_LDR", true, 4}, {PF_ASTC_RGBA_8X5_LDR, "PF_ASTC_RGBA_8X5_LDR", true, 4},
    {PF_ASTC_RGBA_8X6_LDR, "PF_ASTC_RGBA_8X6_LDR", true, 4}, {PF_ASTC_RGBA_8X8_LDR, "PF_ASTC_RGBA_8X8_LDR", true, 4},
    {PF_ASTC_RGBA_10X5_LDR, "PF_ASTC_RGBA_10X5_LDR", true, 4}, {PF_ASTC_RGBA_10X6_LDR, "PF_ASTC_RGBA_10X6_LDR", true, 4},
    {PF_ASTC_RGBA_10X8_LDR, "PF_ASTC_RGBA_10X8_LDR", true, 4}, {PF_ASTC_RGBA_10X10_LDR, "PF_ASTC_RGBA_10X10_LDR", true, 4},
    {PF_ASTC_RGBA_12X10_LDR, "PF_ASTC_RGBA_12X10_LDR", true, 4}, {PF_ASTC_RGBA_12X12_LDR, "PF_ASTC_RGBA_12X12_LDR", true, 4},
};
// clang-format on

// The signed integer rows repeat the unsigned ones twelve places earlier with another component type.
const char* const kSignedNames[] = {"PF_R8_SINT", "PF_R8G8_SINT", "PF_R8G8B8_SINT", "PF_R8G8B8A8_SINT", "PF_R16_SINT",
    "PF_R16G16_SINT", "PF_R16G16B16_SINT", "PF_R16G16B16A16_SINT", "PF_R32_SINT", "PF_R32G32_SINT", "PF_R32G32B32_SINT",
    "PF_R32G32B32A32_SINT"};

// Builds the flag word by OR-ing one bit per letter, so order and repeats make no difference: "AN"
// gives PFLAG_HASALPHA | PFLAG_NATIVEENDIAN, and "" gives 0.
uint32 flagsFromLetters(const char* letters)
{
    uint32 f = 0;
    for (const char* p = letters; *p; ++p) {
        switch (*p) {
        case 'A':
            f |= PFLAG_HASALPHA;
            break;
        case 'C':
            f |= PFLAG_COMPRESSED;
            break;
        case 'F':
            f |= PFLAG_FLOAT;
            break;
        case 'D':
            f |= PFLAG_DEPTH;
            break;
        case 'N':
            f |= PFLAG_NATIVEENDIAN;
            break;
        case 'L':
            f |= PFLAG_LUMINANCE;
            break;
        case 'I':
            f |= PFLAG_INTEGER;
            break;
        // A typing error in a table is reported here and the loop goes on with the remaining
        // letters. ADD_FAILURE is used because the fatal macros return without a value, which does
        // not compile in a function that returns uint32.
        default:
            ADD_FAILURE() << "bad flag letter " << *p;
        }
    }
    return f;
}

// Compares one row with every per-format query of PixelUtil. All checks are EXPECT and not ASSERT,
// so a wrong format shows all of its differences in one run and the caller goes on to the next
// row.
void expectRow(const FormatRow& row)
{
    // Adds the format name to every failure below; without it the messages would not tell which
    // row of the table was being checked.
    SCOPED_TRACE(row.name);
    const PixelFormat pf = row.format;
    EXPECT_EQ(PixelUtil::getFormatName(pf), row.name);
    EXPECT_EQ(PixelUtil::getNumElemBytes(pf), row.bytes);
    // The bit size follows from the stored bytes, not from the sum of the channel depths:
    // PF_X8R8G8B8 must answer 32, not 24.
    EXPECT_EQ(PixelUtil::getNumElemBits(pf), row.bytes * 8);
    // The whole flag word is compared first, then each yes/no query against its own bit, so a
    // query that tests the wrong bit is found even when the stored flags are right.
    const uint32 flags = flagsFromLetters(row.flags);
    EXPECT_EQ(PixelUtil::getFlags(pf), flags);
    EXPECT_EQ(PixelUtil::hasAlpha(pf), (flags & PFLAG_HASALPHA) != 0);
    EXPECT_EQ(PixelUtil::isCompressed(pf), (flags & PFLAG_COMPRESSED) != 0);
    EXPECT_EQ(PixelUtil::isFloatingPoint(pf), (flags & PFLAG_FLOAT) != 0);
    EXPECT_EQ(PixelUtil::isDepth(pf), (flags & PFLAG_DEPTH) != 0);
    EXPECT_EQ(PixelUtil::isNativeEndian(pf), (flags & PFLAG_NATIVEENDIAN) != 0);
    EXPECT_EQ(PixelUtil::isLuminance(pf), (flags & PFLAG_LUMINANCE) != 0);
    EXPECT_EQ(PixelUtil::isInteger(pf), (flags & PFLAG_INTEGER) != 0);
    // Accessibility has no column of its own but is derived: any format except PF_UNKNOWN that is
    // neither compressed nor depth. PF_DEPTH is therefore not accessible although it has 2 bytes
    // per element.
    EXPECT_EQ(PixelUtil::isAccessible(pf), pf != PF_UNKNOWN && !(flags & (PFLAG_COMPRESSED | PFLAG_DEPTH)));
    EXPECT_EQ(PixelUtil::getComponentType(pf), row.type);
    EXPECT_EQ(PixelUtil::getComponentCount(pf), row.count);
    // These arrays are left uninitialised, so the comparison below relies on each getter filling
    // all four entries, including those of channels the format does not have.
    int bits[4];
    uint64 masks[4];
    uint8 shifts[4];
    PixelUtil::getBitDepths(pf, bits);
    PixelUtil::getBitMasks(pf, masks);
    PixelUtil::getBitShifts(pf, shifts);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(bits[c], row.bits[c]) << "channel " << c;
        EXPECT_EQ(masks[c], row.masks[c]) << "channel " << c;
        EXPECT_EQ(shifts[c], row.shifts[c]) << "channel " << c;
    }
}

} // namespace

// Runs expectRow over the uncompressed table, the compressed table and the signed integer rows,
// and collects each format on the way. The set at the end shows whether the tables cover the whole
// enumeration, so a new enumerator needs a row here before this test passes again.
TEST(PixelFormatTable, EveryRowMatchesTheReferenceLayout)
{
    std::set<int> seen;
    for (const FormatRow& row : kUncompressedRows) {
        expectRow(row);
        seen.insert(row.format);
    }
    for (const CompressedRow& c : kCompressedRows) {
        // Expands the short form into a full row with zero bytes, depths, masks and shifts.
        // PF_BC4_UNORM, for example, becomes a row with the flags "C", byte components and a count
        // of 1.
        expectRow(
            {c.format, c.name, 0, c.alpha ? "AC" : "C", PCOMP_BYTE, c.count, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        seen.insert(c.format);
    }
    // One pass for each entry of kSignedNames. This needs the twelve unsigned and the twelve
    // signed formats to be numbered consecutively and in the same order as the names; with i = 5
    // the row of PF_R16G16_UINT has to pair with "PF_R16G16_SINT".
    for (int i = 0; i < 12; ++i) {
        // The row is searched by format value and not by array position, because the table does
        // not have to follow the enumeration.
        const FormatRow* unsignedRow = nullptr;
        for (const FormatRow& row : kUncompressedRows)
            if (row.format == PF_R8_UINT + i)
                unsignedRow = &row;
        // Must be fatal, since the next statement dereferences the pointer. A null here means that
        // the table has no row for that unsigned format.
        ASSERT_NE(unsignedRow, nullptr);
        // Works on a copy because the table is constant. Only format, name and component type are
        // replaced; bytes, flags, count, depths, masks and shifts are expected to be the same for
        // signed and unsigned.
        FormatRow row = *unsignedRow;
        row.format = static_cast<PixelFormat>(PF_R8_SINT + i);
        row.name = kSignedNames[i];
        row.type = PCOMP_SINT;
        expectRow(row);
        seen.insert(row.format);
    }
    // A set drops duplicates, so a format listed twice cannot hide one that is absent. A size of
    // PF_FORMAT_COUNT together with a largest value of PF_FORMAT_COUNT - 1 means, for values that
    // start at 0, that each one was checked.
    EXPECT_EQ(seen.size(), size_t(PF_FORMAT_COUNT));
    EXPECT_EQ(*seen.rbegin(), PF_FORMAT_COUNT - 1);
}

TEST(PixelFormatTable, ValuesOutsideTheEnumerationAnswerAsUnknown)
{
    // Lies past the last enumerator, so it has no entry of its own. The queries must answer with
    // the values of PF_UNKNOWN: its name, 0 bytes, not accessible.
    const PixelFormat bad = static_cast<PixelFormat>(PF_FORMAT_COUNT + 3);
    EXPECT_EQ(PixelUtil::getFormatName(bad), "PF_UNKNOWN");
    EXPECT_EQ(PixelUtil::getNumElemBytes(bad), 0u);
    EXPECT_FALSE(PixelUtil::isAccessible(bad));
}

// The second argument limits the lookup to accessible formats, the third makes it case-sensitive.
// The calls differ in one argument at a time, so a failure points to the rule that broke.
TEST(PixelFormatNames, LookupByNameHonoursCaseAndAccessibility)
{
    // Every name must lead back to its own value, which also proves the names distinct: if two
    // formats shared one, the lookup could return only one of them.
    for (int i = 0; i < PF_FORMAT_COUNT; ++i) {
        const PixelFormat pf = static_cast<PixelFormat>(i);
        EXPECT_EQ(PixelUtil::getFormatFromName(PixelUtil::getFormatName(pf), false, true), pf);
    }
    EXPECT_EQ(PixelUtil::getFormatFromName("pf_l8", false, false), PF_L8);
    EXPECT_EQ(PixelUtil::getFormatFromName("pf_l8", false, true), PF_UNKNOWN);
    EXPECT_EQ(PixelUtil::getFormatFromName("PF_DXT1", false, false), PF_DXT1);
    // Same name as in the line above, but limited to accessible formats. PF_DXT1 is compressed and
    // PF_DEPTH is a depth format, so both are treated as not found.
    EXPECT_EQ(PixelUtil::getFormatFromName("PF_DXT1", true, false), PF_UNKNOWN);
    EXPECT_EQ(PixelUtil::getFormatFromName("PF_DEPTH", true, false), PF_UNKNOWN);
    EXPECT_EQ(PixelUtil::getFormatFromName("PF_UNKNOWN", true, false), PF_UNKNOWN);
    EXPECT_EQ(PixelUtil::getFormatFromName("Pf_A8r8G8b8", true, false), PF_A8R8G8B8);
    // A failed lookup is reported by the return value PF_UNKNOWN and not by an exception, so
    // callers cannot tell it from a successful lookup of "PF_UNKNOWN".
    EXPECT_EQ(PixelUtil::getFormatFromName("PF_NOTHING"), PF_UNKNOWN);
    EXPECT_EQ(PixelUtil::getFormatFromName(""), PF_UNKNOWN);
}

// Splits the generated expression into its quoted names, then checks their number, their quoting
// and their order. Because longer names come first, a name that is the beginning of another, such
// as PF_R8 of PF_R8G8B8, is listed after it.
TEST(PixelFormatNames, BnfListsLongestNamesFirstThenHigherValues)
{
    for (bool accessible : {false, true}) {
        SCOPED_TRACE(accessible ? "accessible" : "all");
        const String bnf = PixelUtil::getBNFExpressionOfPixelFormats(accessible);
        std::vector<String> names;
        size_t pos = 0;
        // Cuts at each separator of three characters. For "'A' | 'B'" the first search finds 3 and
        // yields 'A', the next starts at 6, finds nothing and takes the rest, 'B'. The last piece
        // has to be stored before the loop ends, since no separator follows it.
        while (true) {
            const size_t end = bnf.find(" | ", pos);
            names.push_back(bnf.substr(pos, end == String::npos ? String::npos : end - pos));
            if (end == String::npos)
                break;
            pos = end + 3;
        }
        // Counted through isAccessible instead of being written as a number, so the test still
        // holds when formats are added.
        size_t expected = 0;
        for (int i = 0; i < PF_FORMAT_COUNT; ++i)
            if (!accessible || PixelUtil::isAccessible(static_cast<PixelFormat>(i)))
                ++expected;
        ASSERT_EQ(names.size(), expected);
        PixelFormat previous = PF_UNKNOWN;
        for (size_t i = 0; i < names.size(); ++i) {
            const String& quoted = names[i];
            // Fatal because front and back need a non-empty string, and because size() - 2 is
            // unsigned and would wrap around for anything shorter.
            ASSERT_GE(quoted.size(), 2u);
            EXPECT_EQ(quoted.front(), '\'');
            EXPECT_EQ(quoted.back(), '\'');
            const PixelFormat pf = PixelUtil::getFormatFromName(quoted.substr(1, quoted.size() - 2), false, true);
            // Catches names that do not exist: the lookup would give PF_UNKNOWN, whose name then
            // differs from the quoted text.
            EXPECT_EQ(PixelUtil::getFormatName(pf), quoted.substr(1, quoted.size() - 2));
            if (accessible) {
                EXPECT_TRUE(PixelUtil::isAccessible(pf)) << quoted;
            }
            // The first name has no predecessor, so the initial value of previous is never
            // compared. The order is strict, so a repeated name fails too; together with the count
            // above, this means that each expected format is listed exactly once.
            if (i > 0) {
                const size_t lp = PixelUtil::getFormatName(previous).size();
                const size_t lc = PixelUtil::getFormatName(pf).size();
                EXPECT_TRUE(lp > lc || (lp == lc && previous > pf)) << names[i - 1] << " before " << quoted;
            }
            previous = pf;
        }
    }
    // The two longest accessible names are 21 characters; the higher value comes first.
    EXPECT_EQ(PixelUtil::getBNFExpressionOfPixelFormats(true).substr(0, 52),
        "'PF_R16G16B16A16_SNORM' | 'PF_R9G9B9E5_SHAREDEXP' | ");
}

// Checks the replacement of a format by a relative with another integer or float depth. A format
// without a rule for the requested depth must come back unchanged.
TEST(PixelFormatBitDepths, SubstitutesOnlyListedFormats)
{
    // The two depths are requested separately for integer and float formats; 0 in the cases below
    // asks for no change of that kind.
    struct Case {
        PixelFormat in;
        ushort integer;
        ushort floating;
        PixelFormat out;
    };
    // Going to 16 bits and back does not always restore the start. PF_R8G8B8 becomes PF_R5G6B5,
    // which at 32 becomes PF_X8R8G8B8, and PF_B8G8R8A8 ends as PF_A8R8G8B8 by way of PF_A4R4G4B4.
    // The 10-bit PF_A2R10G10B10 does return, through PF_A1R5G5B5.
    const Case cases[] = {
        {PF_R8G8B8, 16, 0, PF_R5G6B5},
        {PF_X8R8G8B8, 16, 0, PF_R5G6B5},
        {PF_B8G8R8, 16, 0, PF_B5G6R5},
        {PF_X8B8G8R8, 16, 0, PF_B5G6R5},
        {PF_A8R8G8B8, 16, 0, PF_A4R4G4B4},
        {PF_A8B8G8R8, 16, 0, PF_A4R4G4B4},
        {PF_B8G8R8A8, 16, 0, PF_A4R4G4B4},
        {PF_R8G8B8A8, 16, 0, PF_A4R4G4B4},
        {PF_A2R10G10B10, 16, 0, PF_A1R5G5B5},
        {PF_A2B10G10R10, 16, 0, PF_A1R5G5B5},
        {PF_R5G6B5, 32, 0, PF_X8R8G8B8},
        {PF_B5G6R5, 32, 0, PF_X8B8G8R8},
        {PF_A4R4G4B4, 32, 0, PF_A8R8G8B8},
        {PF_A1R5G5B5, 32, 0, PF_A2R10G10B10},
        {PF_FLOAT32_RGB, 0, 16, PF_FLOAT16_RGB},
        {PF_FLOAT32_RGBA, 0, 16, PF_FLOAT16_RGBA},
        {PF_FLOAT32_R, 0, 16, PF_FLOAT16_R},
        {PF_FLOAT16_RGB, 0, 32, PF_FLOAT32_RGB},
        {PF_FLOAT16_RGBA, 0, 32, PF_FLOAT32_RGBA},
        {PF_FLOAT16_R, 0, 32, PF_FLOAT32_R},
        // The integer rule first; a format it does not list goes on to the float rule.
        {PF_FLOAT32_RGBA, 16, 16, PF_FLOAT16_RGBA},
        {PF_A8R8G8B8, 16, 32, PF_A4R4G4B4},
        // Unlisted formats and other depths change nothing.
        {PF_A8R8G8B8, 32, 0, PF_A8R8G8B8},
        {PF_R5G6B5, 16, 0, PF_R5G6B5},
        {PF_A8R8G8B8, 24, 0, PF_A8R8G8B8},
        {PF_FLOAT16_GR, 0, 32, PF_FLOAT16_GR},
        {PF_FLOAT32_RGB, 0, 24, PF_FLOAT32_RGB},
        {PF_L8, 16, 16, PF_L8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelUtil::getFormatForBitDepths(c.in, c.integer, c.floating), c.out)
            << PixelUtil::getFormatName(c.in) << " " << c.integer << "/" << c.floating;
}

// Covers the different size rules: whole blocks for DXT, BC, ETC, ATC and ASTC, a minimum size for
// PVRTC, and plain pixels times element bytes for the rest. Depth multiplies the result in each of
// them.
TEST(PixelFormatMemorySize, CompressedAndUncompressedSizes)
{
    struct Case {
        uint32 w, h, d;
        PixelFormat pf;
        size_t bytes;
    };
    // Partial blocks count in full: 5x5 in PF_DXT1 is 2x2 blocks of 8 bytes, 32 in all, and 10x10
    // in PF_ASTC_RGBA_5X4_LDR is 2x3 blocks of 16, or 96. PVRTC has a lower limit, so 4x4 in
    // PF_PVRTC_RGB2 still takes 32 bytes. Uncompressed 7x3x2 in PF_A8R8G8B8 is 42 pixels of 4
    // bytes, 168. A width of 0 gives 0 bytes, not one block.
    const Case cases[] = {
        {5, 5, 1, PF_DXT1, 32},
        {5, 5, 2, PF_DXT5, 128},
        {1, 1, 1, PF_DXT1, 8},
        {4, 4, 1, PF_BC4_SNORM, 8},
        {8, 4, 3, PF_BC5_UNORM, 96},
        {9, 9, 1, PF_BC7_UNORM, 144},
        {4, 4, 1, PF_BC6H_SF16, 16},
        {4, 4, 1, PF_PVRTC_RGB2, 32},
        {32, 16, 1, PF_PVRTC2_2BPP, 128},
        {4, 4, 1, PF_PVRTC_RGBA4, 32},
        {16, 8, 2, PF_PVRTC2_4BPP, 128},
        {10, 10, 1, PF_ASTC_RGBA_5X4_LDR, 96},
        {13, 13, 1, PF_ASTC_RGBA_12X12_LDR, 64},
        {12, 12, 1, PF_ASTC_RGBA_12X12_LDR, 16},
        {10, 8, 1, PF_ASTC_RGBA_8X5_LDR, 64},
        {7, 7, 2, PF_ASTC_RGBA_4X4_LDR, 128},
        {11, 11, 1, PF_ASTC_RGBA_10X10_LDR, 64},
        // ETC, ATC and PVRTC count their layers too: a 4-layer 8x8 array holds four 32-byte layers.
        {8, 8, 4, PF_ETC1_RGB8, 128},
        {8, 8, 1, PF_ETC1_RGB8, 32},
        {4, 4, 3, PF_ETC2_RGBA8, 48},
        {4, 4, 2, PF_ATC_RGBA_EXPLICIT_ALPHA, 32},
        {4, 4, 2, PF_ATC_RGB, 16},
        {7, 3, 2, PF_A8R8G8B8, 168},
        {7, 3, 2, PF_FLOAT32_RGB, 504},
        {7, 3, 2, PF_UNKNOWN, 0},
        {0, 5, 1, PF_DXT1, 0},
    };
    // The format name and the dimensions go into the message because the expression itself shows
    // only the fields of c, not which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(PixelUtil::getMemorySize(c.w, c.h, c.d, c.pf), c.bytes)
            << PixelUtil::getFormatName(c.pf) << " " << c.w << "x" << c.h << "x" << c.d;

    // Sizes that overflow 32 bits are computed in full.
    EXPECT_EQ(PixelUtil::getMemorySize(65536, 65536, 2, PF_FLOAT32_RGBA), size_t(65536) * 65536 * 2 * 16);
}

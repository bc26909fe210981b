/*
 * Answers questions about pixel formats from one constant table and converts pixels by
 * interpreting its rows. A query finds its row through a bounds-checked lookup; packing and
 * unpacking use the row's flags, bit counts, masks and shifts, with separate code for float,
 * shared-exponent and other layouts that masks cannot express. Pixel boxes add extents and
 * pitches, counted in pixels, on top of a raw data pointer, and turn them into byte addresses.
 * Bulk conversion tries the cheapest route first: a whole copy for compressed data, a row copy for
 * equal layouts, a dedicated row loop, and finally unpacking each pixel to floats and packing it
 * again.
 */
#include "VeskPixelFormat.h"

#include "VeskBitwise.h"
#include "VeskColourValue.h"
#include "VeskException.h"
#include "VeskPixelConversion.h"
#include "VeskStringUtil.h"

#include <algorithm>
#include <cstring>

namespace Vesk {

namespace {
namespace PixelFormatTable {

/// One row of the description table.
struct Description {
    // Repeats the row's own enum value, so that the compile-time check below can prove that row
    // number and format agree.
    PixelFormat format;
    // The exact upper-case spelling that name lookups compare against and that error messages
    // print.
    const char* name;
    // Bytes of one pixel. It is 0 for PF_UNKNOWN and for the block-compressed formats, whose sizes
    // come from the block rules in getMemorySize instead.
    uint8 elemBytes;
    // Drives the choice of codec: PFLAG_NATIVEENDIAN sends a pixel through the masks and shifts,
    // except for the two special packed layouts, and a row without it needs its own case in both
    // codec switches.
    uint32 flags;
    PixelComponentType componentType;
    // Reported to callers as it stands. The codecs ignore it and decide by `bits` which channels
    // exist, so the two may differ: PF_R9G9B9E5_SHAREDEXP lists 4 components but three channel
    // widths.
    uint8 componentCount;
    // Channel widths in the order red, green, blue, alpha; 0 marks an absent channel, which the
    // codecs skip whatever its mask says. The X8 formats rely on this, having an alpha mask but 0
    // alpha bits.
    uint8 bits[4];
    // Channel positions within the pixel read as one integer of up to 64 bits. The 12- and 16-byte
    // integer formats do not fit one, so their masks are 0 and the codec goes by `shifts` and
    // `bits`.
    uint64 masks[4];
    // Bit offset of each channel's lowest bit. For elements wider than 8 bytes it serves as a byte
    // offset after division by 8, so it must then be a multiple of 8, as in 96, 64, 32, 0.
    uint8 shifts[4];
};

// Short aliases that keep each table row on one line.
constexpr uint32 FA = PFLAG_HASALPHA;
constexpr uint32 FC = PFLAG_COMPRESSED;
constexpr uint32 FF = PFLAG_FLOAT;
constexpr uint32 FD = PFLAG_DEPTH;
constexpr uint32 FN = PFLAG_NATIVEENDIAN;
constexpr uint32 FL = PFLAG_LUMINANCE;
constexpr uint32 FI = PFLAG_INTEGER;

// clang-format off
// name, element bytes, flags, component type, component count, bits R G B A, masks R G B A, shifts R G B A.
// The masks and shifts of PF_R11G11B10_FLOAT and PF_R9G9B9E5_SHAREDEXP are what the queries report; their
// packed-float and shared-exponent layouts are converted by their own code.
constexpr Description gDescriptions[] = {
    {PF_UNKNOWN, "PF_UNKNOWN", 0, 0, PCOMP_BYTE, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_L8, "PF_L8", 1, FN | FL, PCOMP_BYTE, 1, {8, 0, 0, 0}, {0xFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_L16, "PF_L16", 2, FN | FL, PCOMP_SHORT, 1, {16, 0, 0, 0}, {0xFFFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_A8, "PF_A8", 1, FA | FN, PCOMP_BYTE, 1, {0, 0, 0, 8}, {0, 0, 0, 0xFFull}, {0, 0, 0, 0}},
    {PF_BYTE_LA, "PF_BYTE_LA", 2, FA | FL, PCOMP_BYTE, 2, {8, 0, 0, 8}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R5G6B5, "PF_R5G6B5", 2, FN, PCOMP_BYTE, 3, {5, 6, 5, 0}, {0xF800ull, 0x7E0ull, 0x1Full, 0}, {11, 5, 0, 0}},
    {PF_B5G6R5, "PF_B5G6R5", 2, FN, PCOMP_BYTE, 3, {5, 6, 5, 0}, {0x1Full, 0x7E0ull, 0xF800ull, 0}, {0, 5, 11, 0}},
    {PF_A4R4G4B4, "PF_A4R4G4B4", 2, FA | FN, PCOMP_BYTE, 4, {4, 4, 4, 4}, {0xF00ull, 0xF0ull, 0xFull, 0xF000ull}, {8, 4, 0, 12}},
    {PF_A1R5G5B5, "PF_A1R5G5B5", 2, FA | FN, PCOMP_BYTE, 4, {5, 5, 5, 1}, {0x7C00ull, 0x3E0ull, 0x1Full, 0x8000ull}, {10, 5, 0, 15}},
    {PF_R8G8B8, "PF_R8G8B8", 3, FN, PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF0000ull, 0xFF00ull, 0xFFull, 0}, {16, 8, 0, 0}},
    {PF_B8G8R8, "PF_B8G8R8", 3, FN, PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFFull, 0xFF00ull, 0xFF0000ull, 0}, {0, 8, 16, 0}},
    {PF_A8R8G8B8, "PF_A8R8G8B8", 4, FA | FN, PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF0000ull, 0xFF00ull, 0xFFull, 0xFF000000ull}, {16, 8, 0, 24}},
    {PF_A8B8G8R8, "PF_A8B8G8R8", 4, FA | FN, PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFFull, 0xFF00ull, 0xFF0000ull, 0xFF000000ull}, {0, 8, 16, 24}},
    {PF_B8G8R8A8, "PF_B8G8R8A8", 4, FA | FN, PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF00ull, 0xFF0000ull, 0xFF000000ull, 0xFFull}, {8, 16, 24, 0}},
    {PF_A2R10G10B10, "PF_A2R10G10B10", 4, FA | FN, PCOMP_BYTE, 4, {10, 10, 10, 2}, {0x3FF00000ull, 0xFFC00ull, 0x3FFull, 0xC0000000ull}, {20, 10, 0, 30}},
    {PF_A2B10G10R10, "PF_A2B10G10R10", 4, FA | FN, PCOMP_BYTE, 4, {10, 10, 10, 2}, {0x3FFull, 0xFFC00ull, 0x3FF00000ull, 0xC0000000ull}, {0, 10, 20, 30}},
    {PF_DXT1, "PF_DXT1", 0, FA | FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_DXT2, "PF_DXT2", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_DXT3, "PF_DXT3", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_DXT4, "PF_DXT4", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_DXT5, "PF_DXT5", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT16_RGB, "PF_FLOAT16_RGB", 6, FF, PCOMP_FLOAT16, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT16_RGBA, "PF_FLOAT16_RGBA", 8, FA | FF, PCOMP_FLOAT16, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_RGB, "PF_FLOAT32_RGB", 12, FF, PCOMP_FLOAT32, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_RGBA, "PF_FLOAT32_RGBA", 16, FA | FF, PCOMP_FLOAT32, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_X8R8G8B8, "PF_X8R8G8B8", 4, FN, PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF0000ull, 0xFF00ull, 0xFFull, 0xFF000000ull}, {16, 8, 0, 24}},
    {PF_X8B8G8R8, "PF_X8B8G8R8", 4, FN, PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFFull, 0xFF00ull, 0xFF0000ull, 0xFF000000ull}, {0, 8, 16, 24}},
    {PF_R8G8B8A8, "PF_R8G8B8A8", 4, FA | FN, PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF000000ull, 0xFF0000ull, 0xFF00ull, 0xFFull}, {24, 16, 8, 0}},
    {PF_DEPTH, "PF_DEPTH", 2, FD | FL, PCOMP_SHORT, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_SHORT_RGBA, "PF_SHORT_RGBA", 8, FA, PCOMP_SHORT, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R3G3B2, "PF_R3G3B2", 1, FN, PCOMP_BYTE, 3, {3, 3, 2, 0}, {0xE0ull, 0x1Cull, 0x3ull, 0}, {5, 2, 0, 0}},
    {PF_FLOAT16_R, "PF_FLOAT16_R", 2, FF, PCOMP_FLOAT16, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_R, "PF_FLOAT32_R", 4, FF, PCOMP_FLOAT32, 1, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_SHORT_GR, "PF_SHORT_GR", 4, FN, PCOMP_SHORT, 2, {16, 16, 0, 0}, {0xFFFFull, 0xFFFF0000ull, 0, 0}, {0, 16, 0, 0}},
    {PF_FLOAT16_GR, "PF_FLOAT16_GR", 4, FF, PCOMP_FLOAT16, 2, {16, 16, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_FLOAT32_GR, "PF_FLOAT32_GR", 8, FF, PCOMP_FLOAT32, 2, {32, 32, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_SHORT_RGB, "PF_SHORT_RGB", 6, 0, PCOMP_SHORT, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_PVRTC_RGB2, "PF_PVRTC_RGB2", 0, FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_PVRTC_RGBA2, "PF_PVRTC_RGBA2", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_PVRTC_RGB4, "PF_PVRTC_RGB4", 0, FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_PVRTC_RGBA4, "PF_PVRTC_RGBA4", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_PVRTC2_2BPP, "PF_PVRTC2_2BPP", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_PVRTC2_4BPP, "PF_PVRTC2_4BPP", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R11G11B10_FLOAT, "PF_R11G11B10_FLOAT", 4, FF | FN, PCOMP_FLOAT32, 1, {11, 11, 10, 0}, {0xFFC00000ull, 0x3FF800ull, 0x7FFull, 0}, {24, 16, 8, 0}},
    {PF_R8_UINT, "PF_R8_UINT", 1, FN | FI, PCOMP_UINT, 1, {8, 0, 0, 0}, {0xFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R8G8_UINT, "PF_R8G8_UINT", 2, FN | FI, PCOMP_UINT, 2, {8, 8, 0, 0}, {0xFF00ull, 0xFFull, 0, 0}, {8, 0, 0, 0}},
    {PF_R8G8B8_UINT, "PF_R8G8B8_UINT", 3, FN | FI, PCOMP_UINT, 3, {8, 8, 8, 0}, {0xFF0000ull, 0xFF00ull, 0xFFull, 0}, {16, 8, 0, 0}},
    {PF_R8G8B8A8_UINT, "PF_R8G8B8A8_UINT", 4, FA | FN | FI, PCOMP_UINT, 4, {8, 8, 8, 8}, {0xFF000000ull, 0xFF0000ull, 0xFF00ull, 0xFFull}, {24, 16, 8, 0}},
    {PF_R16_UINT, "PF_R16_UINT", 2, FN | FI, PCOMP_UINT, 1, {16, 0, 0, 0}, {0xFFFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R16G16_UINT, "PF_R16G16_UINT", 4, FN | FI, PCOMP_UINT, 2, {16, 16, 0, 0}, {0xFFFF0000ull, 0xFFFFull, 0, 0}, {16, 0, 0, 0}},
    {PF_R16G16B16_UINT, "PF_R16G16B16_UINT", 6, FN | FI, PCOMP_UINT, 3, {16, 16, 16, 0}, {0xFFFF00000000ull, 0xFFFF0000ull, 0xFFFFull, 0}, {32, 16, 0, 0}},
    {PF_R16G16B16A16_UINT, "PF_R16G16B16A16_UINT", 8, FA | FN | FI, PCOMP_UINT, 4, {16, 16, 16, 16}, {0xFFFF000000000000ull, 0xFFFF00000000ull, 0xFFFF0000ull, 0xFFFFull}, {48, 32, 16, 0}},
    {PF_R32_UINT, "PF_R32_UINT", 4, FN | FI, PCOMP_UINT, 1, {32, 0, 0, 0}, {0xFFFFFFFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R32G32_UINT, "PF_R32G32_UINT", 8, FN | FI, PCOMP_UINT, 2, {32, 32, 0, 0}, {0xFFFFFFFF00000000ull, 0xFFFFFFFFull, 0, 0}, {32, 0, 0, 0}},
    {PF_R32G32B32_UINT, "PF_R32G32B32_UINT", 12, FN | FI, PCOMP_UINT, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {64, 32, 0, 0}},
    {PF_R32G32B32A32_UINT, "PF_R32G32B32A32_UINT", 16, FA | FN | FI, PCOMP_UINT, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {96, 64, 32, 0}},
    {PF_R8_SINT, "PF_R8_SINT", 1, FN | FI, PCOMP_SINT, 1, {8, 0, 0, 0}, {0xFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R8G8_SINT, "PF_R8G8_SINT", 2, FN | FI, PCOMP_SINT, 2, {8, 8, 0, 0}, {0xFF00ull, 0xFFull, 0, 0}, {8, 0, 0, 0}},
    {PF_R8G8B8_SINT, "PF_R8G8B8_SINT", 3, FN | FI, PCOMP_SINT, 3, {8, 8, 8, 0}, {0xFF0000ull, 0xFF00ull, 0xFFull, 0}, {16, 8, 0, 0}},
    {PF_R8G8B8A8_SINT, "PF_R8G8B8A8_SINT", 4, FA | FN | FI, PCOMP_SINT, 4, {8, 8, 8, 8}, {0xFF000000ull, 0xFF0000ull, 0xFF00ull, 0xFFull}, {24, 16, 8, 0}},
    {PF_R16_SINT, "PF_R16_SINT", 2, FN | FI, PCOMP_SINT, 1, {16, 0, 0, 0}, {0xFFFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R16G16_SINT, "PF_R16G16_SINT", 4, FN | FI, PCOMP_SINT, 2, {16, 16, 0, 0}, {0xFFFF0000ull, 0xFFFFull, 0, 0}, {16, 0, 0, 0}},
    {PF_R16G16B16_SINT, "PF_R16G16B16_SINT", 6, FN | FI, PCOMP_SINT, 3, {16, 16, 16, 0}, {0xFFFF00000000ull, 0xFFFF0000ull, 0xFFFFull, 0}, {32, 16, 0, 0}},
    {PF_R16G16B16A16_SINT, "PF_R16G16B16A16_SINT", 8, FA | FN | FI, PCOMP_SINT, 4, {16, 16, 16, 16}, {0xFFFF000000000000ull, 0xFFFF00000000ull, 0xFFFF0000ull, 0xFFFFull}, {48, 32, 16, 0}},
    {PF_R32_SINT, "PF_R32_SINT", 4, FN | FI, PCOMP_SINT, 1, {32, 0, 0, 0}, {0xFFFFFFFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R32G32_SINT, "PF_R32G32_SINT", 8, FN | FI, PCOMP_SINT, 2, {32, 32, 0, 0}, {0xFFFFFFFF00000000ull, 0xFFFFFFFFull, 0, 0}, {32, 0, 0, 0}},
    {PF_R32G32B32_SINT, "PF_R32G32B32_SINT", 12, FN | FI, PCOMP_SINT, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {64, 32, 0, 0}},
    {PF_R32G32B32A32_SINT, "PF_R32G32B32A32_SINT", 16, FA | FN | FI, PCOMP_SINT, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {96, 64, 32, 0}},
    {PF_R9G9B9E5_SHAREDEXP, "PF_R9G9B9E5_SHAREDEXP", 4, FN, PCOMP_BYTE, 4, {9, 9, 9, 0}, {0xFF000000ull, 0xFF0000ull, 0xFF00ull, 0xFFull}, {24, 16, 8, 0}},
    {PF_BC4_UNORM, "PF_BC4_UNORM", 0, FC, PCOMP_BYTE, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_BC4_SNORM, "PF_BC4_SNORM", 0, FC, PCOMP_BYTE, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_BC5_UNORM, "PF_BC5_UNORM", 0, FC, PCOMP_BYTE, 2, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_BC5_SNORM, "PF_BC5_SNORM", 0, FC, PCOMP_BYTE, 2, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_BC6H_UF16, "PF_BC6H_UF16", 0, FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_BC6H_SF16, "PF_BC6H_SF16", 0, FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_BC7_UNORM, "PF_BC7_UNORM", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R8, "PF_R8", 1, FN, PCOMP_BYTE, 1, {8, 0, 0, 0}, {0xFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_RG8, "PF_RG8", 2, FN, PCOMP_BYTE, 2, {8, 8, 0, 0}, {0xFF00ull, 0xFFull, 0, 0}, {8, 0, 0, 0}},
    {PF_R8_SNORM, "PF_R8_SNORM", 1, FN, PCOMP_BYTE, 1, {8, 0, 0, 0}, {0xFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R8G8_SNORM, "PF_R8G8_SNORM", 2, FN, PCOMP_BYTE, 2, {8, 8, 0, 0}, {0xFF00ull, 0xFFull, 0, 0}, {8, 0, 0, 0}},
    {PF_R8G8B8_SNORM, "PF_R8G8B8_SNORM", 3, FN, PCOMP_BYTE, 3, {8, 8, 8, 0}, {0xFF0000ull, 0xFF00ull, 0xFFull, 0}, {16, 8, 0, 0}},
    {PF_R8G8B8A8_SNORM, "PF_R8G8B8A8_SNORM", 4, FA | FN, PCOMP_BYTE, 4, {8, 8, 8, 8}, {0xFF000000ull, 0xFF0000ull, 0xFF00ull, 0xFFull}, {24, 16, 8, 0}},
    {PF_R16_SNORM, "PF_R16_SNORM", 2, FN, PCOMP_BYTE, 1, {16, 0, 0, 0}, {0xFFFFull, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_R16G16_SNORM, "PF_R16G16_SNORM", 4, FN, PCOMP_BYTE, 2, {16, 16, 0, 0}, {0xFFFF0000ull, 0xFFFFull, 0, 0}, {16, 0, 0, 0}},
    {PF_R16G16B16_SNORM, "PF_R16G16B16_SNORM", 6, FN, PCOMP_BYTE, 3, {16, 16, 16, 0}, {0xFFFF00000000ull, 0xFFFF0000ull, 0xFFFFull, 0}, {32, 16, 0, 0}},
    {PF_R16G16B16A16_SNORM, "PF_R16G16B16A16_SNORM", 8, FA | FN, PCOMP_BYTE, 4, {16, 16, 16, 16}, {0xFFFF000000000000ull, 0xFFFF00000000ull, 0xFFFF0000ull, 0xFFFFull}, {48, 32, 16, 0}},
    {PF_ETC1_RGB8, "PF_ETC1_RGB8", 0, FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ETC2_RGB8, "PF_ETC2_RGB8", 0, FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ETC2_RGBA8, "PF_ETC2_RGBA8", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ETC2_RGB8A1, "PF_ETC2_RGB8A1", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ATC_RGB, "PF_ATC_RGB", 0, FC, PCOMP_BYTE, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ATC_RGBA_EXPLICIT_ALPHA, "PF_ATC_RGBA_EXPLICIT_ALPHA", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ATC_RGBA_INTERPOLATED_ALPHA, "PF_ATC_RGBA_INTERPOLATED_ALPHA", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_4X4_LDR, "PF_ASTC_RGBA_4X4_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_5X4_LDR, "PF_ASTC_RGBA_5X4_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_5X5_LDR, "PF_ASTC_RGBA_5X5_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_6X5_LDR, "PF_ASTC_RGBA_6X5_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_6X6_LDR, "PF_ASTC_RGBA_6X6_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_8X5_LDR, "PF_ASTC_RGBA_8X5_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_8X6_LDR, "PF_ASTC_RGBA_8X6_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_8X8_LDR, "PF_ASTC_RGBA_8X8_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_10X5_LDR, "PF_ASTC_RGBA_10X5_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_10X6_LDR, "PF_ASTC_RGBA_10X6_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_10X8_LDR, "PF_ASTC_RGBA_10X8_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_10X10_LDR, "PF_ASTC_RGBA_10X10_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_12X10_LDR, "PF_ASTC_RGBA_12X10_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {PF_ASTC_RGBA_12X12_LDR, "PF_ASTC_RGBA_12X12_LDR", 0, FA | FC, PCOMP_BYTE, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};
// clang-format on

constexpr bool coversEveryFormatInOrder()
{
    // Row i has to describe enum value i, because lookups index the table by the enum value
    // without searching. Inserting a format in the enum therefore means inserting its row at the
    // same place.
    for (int i = 0; i < PF_FORMAT_COUNT; ++i)
        if (gDescriptions[i].format != i)
            return false;
    return true;
}
// Without this check a missing last row would let the lookup, which compares against
// PF_FORMAT_COUNT, run past the end of the table.
static_assert(sizeof(gDescriptions) / sizeof(gDescriptions[0]) == PF_FORMAT_COUNT,
    "the pixel format description table must have one row per format");
static_assert(coversEveryFormatInOrder(), "the pixel format description table must be in format order");

// The row of a format, falling back to the PF_UNKNOWN row for values outside the enum. The callers
// can thus use the result unchecked and see 0 bytes, no flags and no channels.
inline const Description& describe(PixelFormat format)
{
    // As an unsigned number a negative value becomes very large, so the single comparison in the
    // next line catches both ends of the range.
    const unsigned index = static_cast<unsigned>(format);
    return gDescriptions[index < PF_FORMAT_COUNT ? index : 0];
}

} // namespace PixelFormatTable
} // namespace

// Gives 0 for compressed formats, so a pixel offset multiplied by it collapses to 0; callers
// handling compressed data must go through getMemorySize.
size_t PixelUtil::getNumElemBytes(PixelFormat format)
{
    return PixelFormatTable::describe(format).elemBytes;
}

uint32 PixelUtil::getFlags(PixelFormat format)
{
    return PixelFormatTable::describe(format).flags;
}

// Accessible means that single pixels can be addressed and have colour meaning: the format must be
// known and neither compressed nor depth. Testing the row's format instead of the argument also
// rejects out-of-range values, which map to the PF_UNKNOWN row.
bool PixelUtil::isAccessible(PixelFormat format)
{
    const PixelFormatTable::Description& d = PixelFormatTable::describe(format);
    return d.format != PF_UNKNOWN && (d.flags & (PFLAG_COMPRESSED | PFLAG_DEPTH)) == 0;
}

PixelComponentType PixelUtil::getComponentType(PixelFormat format)
{
    return PixelFormatTable::describe(format).componentType;
}

size_t PixelUtil::getComponentCount(PixelFormat format)
{
    return PixelFormatTable::describe(format).componentCount;
}

// Writes four widths in the order red, green, blue, alpha, widening the stored bytes to int;
// absent channels give 0.
void PixelUtil::getBitDepths(PixelFormat format, int rgba[4])
{
    const PixelFormatTable::Description& d = PixelFormatTable::describe(format);
    std::copy(d.bits, d.bits + 4, rgba);
}

// The masks are all 0 for formats that are not described by one integer, such as the half and full
// float formats, so a zero mask does not prove that a channel is absent; getBitDepths tells that.
void PixelUtil::getBitMasks(PixelFormat format, uint64 rgba[4])
{
    const PixelFormatTable::Description& d = PixelFormatTable::describe(format);
    std::copy(d.masks, d.masks + 4, rgba);
}

void PixelUtil::getBitShifts(PixelFormat format, uint8 rgba[4])
{
    const PixelFormatTable::Description& d = PixelFormatTable::describe(format);
    std::copy(d.shifts, d.shifts + 4, rgba);
}

String PixelUtil::getFormatName(PixelFormat format)
{
    return PixelFormatTable::describe(format).name;
}

// Searches the table linearly by name. PF_UNKNOWN is the answer both for a name that matches
// nothing and for an accessible-only search that names a compressed or depth format.
PixelFormat PixelUtil::getFormatFromName(const String& name, bool accessibleOnly, bool caseSensitive)
{
    String wanted = name;
    // The table names are all upper case, so raising the wanted name is enough for a
    // case-insensitive match. A case-sensitive search for "pf_l8" finds nothing.
    if (!caseSensitive)
        StringUtil::toUpperCase(wanted);
    for (int i = 0; i < PF_FORMAT_COUNT; ++i) {
        const PixelFormat pf = static_cast<PixelFormat>(i);
        if (accessibleOnly && !isAccessible(pf))
            continue;
        if (wanted == PixelFormatTable::gDescriptions[i].name)
            return pf;
    }
    return PF_UNKNOWN;
}

// Builds a list of quoted alternatives such as 'PF_A' | 'PF_B' from the table names, ordered for a
// parser that takes the first alternative that fits.
String PixelUtil::getBNFExpressionOfPixelFormats(bool accessibleOnly)
{
    std::vector<int> formats;
    formats.reserve(PF_FORMAT_COUNT);
    for (int i = 0; i < PF_FORMAT_COUNT; ++i)
        if (!accessibleOnly || isAccessible(static_cast<PixelFormat>(i)))
            formats.push_back(i);
    // Longer names come first, because some names begin with another one: with PF_R8 ahead of
    // PF_R8G8B8, a first-match parser would stop after PF_R8. Equal lengths are ordered by
    // descending enum value, which makes the order total and the output the same on every run.
    std::sort(formats.begin(), formats.end(), [](int a, int b) {
        const size_t la = std::strlen(PixelFormatTable::gDescriptions[a].name);
        const size_t lb = std::strlen(PixelFormatTable::gDescriptions[b].name);
        return la != lb ? la > lb : a > b;
    });
    String result;
    for (size_t i = 0; i < formats.size(); ++i) {
        // The separator goes before every name but the first, so an empty list gives an empty
        // string and there is no trailing bar.
        if (i > 0)
            result += " | ";
        result += "'";
        result += PixelFormatTable::gDescriptions[formats[i]].name;
        result += "'";
    }
    return result;
}

// Maps a format to a relative with the requested channel budget, 16 or 32 bits for integer formats
// and 16 or 32 bits per channel for float formats. Any other request, or a format without an
// entry, returns the format unchanged. Going down and up again may change the channel order:
// PF_A8B8G8R8 becomes PF_A4R4G4B4 at 16 bits, and that becomes PF_A8R8G8B8 at 32.
PixelFormat PixelUtil::getFormatForBitDepths(PixelFormat format, ushort integerBits, ushort floatBits)
{
    switch (integerBits) {
    case 16:
        switch (format) {
        case PF_R8G8B8:
        case PF_X8R8G8B8:
            return PF_R5G6B5;
        case PF_B8G8R8:
        case PF_X8B8G8R8:
            return PF_B5G6R5;
        // The four byte orders with alpha share one 16-bit target, so the original order is lost;
        // callers have to convert the pixels, not just relabel them.
        case PF_A8R8G8B8:
        case PF_A8B8G8R8:
        case PF_B8G8R8A8:
        case PF_R8G8B8A8:
            return PF_A4R4G4B4;
        // The 2-bit alpha formats keep most of their bits for colour, so they map to 5 bits per
        // colour and 1 bit of alpha instead of 4 bits for each channel.
        case PF_A2R10G10B10:
        case PF_A2B10G10R10:
            return PF_A1R5G5B5;
        default:
            break;
        }
        // Leaving here without a return means that no integer rule applied, and the float rules
        // get their turn.
        break;
    case 32:
        switch (format) {
        case PF_R5G6B5:
            return PF_X8R8G8B8;
        case PF_B5G6R5:
            return PF_X8B8G8R8;
        case PF_A4R4G4B4:
            return PF_A8R8G8B8;
        case PF_A1R5G5B5:
            return PF_A2R10G10B10;
        default:
            break;
        }
        break;
    default:
        break;
    }

    // None of the formats handled above is a float format, so at most one of the two switches can
    // match and their order does not affect the result.
    switch (floatBits) {
    case 16:
        switch (format) {
        case PF_FLOAT32_RGB:
            return PF_FLOAT16_RGB;
        case PF_FLOAT32_RGBA:
            return PF_FLOAT16_RGBA;
        // The one-, three- and four-channel float formats have pairs here; the two-channel
        // PF_FLOAT32_GR has none and comes back as it is.
        case PF_FLOAT32_R:
            return PF_FLOAT16_R;
        default:
            break;
        }
        break;
    case 32:
        switch (format) {
        case PF_FLOAT16_RGB:
            return PF_FLOAT32_RGB;
        case PF_FLOAT16_RGBA:
            return PF_FLOAT32_RGBA;
        case PF_FLOAT16_R:
            return PF_FLOAT32_R;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return format;
}

// Bytes of a tightly packed volume, without any row padding. Uncompressed formats multiply pixels
// by element size; compressed ones count blocks per slice, rounding partial blocks up, and then
// multiply by the depth.
size_t PixelUtil::getMemorySize(uint32 width, uint32 height, uint32 depth, PixelFormat format)
{
    // Widened before multiplying, so that where size_t has 64 bits a volume of 65536 x 65536
    // pixels does not wrap around in 32-bit arithmetic.
    const size_t w = width;
    const size_t h = height;
    const size_t d = depth;
    if (!isCompressed(format))
        return w * h * d * getNumElemBytes(format);

    // Number of 4x4 blocks, rounded up because a partly covered block is still stored whole: a
    // width of 5 gives (5 + 3) / 4 = 2 blocks, 1 gives 1 and 0 gives 0.
    const size_t bw = (w + 3) / 4;
    const size_t bh = (h + 3) / 4;
    // Every rule counts depth: it is the number of slices or array layers of the blocks.
    switch (format) {
    // 8 bytes per 4x4 block. A 5x5 DXT1 image takes 2 * 2 * 8 = 32 bytes.
    case PF_DXT1:
    case PF_BC4_UNORM:
    case PF_BC4_SNORM:
    case PF_ETC1_RGB8:
    case PF_ETC2_RGB8:
    case PF_ETC2_RGB8A1:
    case PF_ATC_RGB:
        return bw * bh * 8 * d;
    // 16 bytes per 4x4 block, so the same 5x5 image takes 64 bytes in these formats.
    case PF_DXT2:
    case PF_DXT3:
    case PF_DXT4:
    case PF_DXT5:
    case PF_BC5_UNORM:
    case PF_BC5_SNORM:
    case PF_BC6H_UF16:
    case PF_BC6H_SF16:
    case PF_BC7_UNORM:
    case PF_ASTC_RGBA_4X4_LDR:
    case PF_ETC2_RGBA8:
    case PF_ATC_RGBA_EXPLICIT_ALPHA:
    case PF_ATC_RGBA_INTERPOLATED_ALPHA:
        return bw * bh * 16 * d;
    // 2 bits per pixel with a minimum of 16x8 pixels per slice. Even a 1x1 image takes (16 * 8 * 2
    // + 7) / 8 = 32 bytes; the + 7 rounds bits up to whole bytes.
    case PF_PVRTC_RGB2:
    case PF_PVRTC_RGBA2:
    case PF_PVRTC2_2BPP:
        return (std::max<size_t>(w, 16) * std::max<size_t>(h, 8) * 2 + 7) / 8 * d;
    // 4 bits per pixel with a minimum of 8x8 pixels, which again makes the smallest slice 32
    // bytes.
    case PF_PVRTC_RGB4:
    case PF_PVRTC_RGBA4:
    case PF_PVRTC2_4BPP:
        return (std::max<size_t>(w, 8) * std::max<size_t>(h, 8) * 4 + 7) / 8 * d;
    default:
        break;
    }
    // The range test depends on the ASTC formats from 5x4 to 12x12 being consecutive in the enum.
    // PF_ASTC_RGBA_4X4_LDR lies just before them and was handled with the 4x4 block formats above.
    if (format >= PF_ASTC_RGBA_5X4_LDR && format <= PF_ASTC_RGBA_12X12_LDR) {
        // Block width and height, in the order of the formats from 5x4 on.
        static const uint8 blocks[][2] = {{5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6}, {8, 8}, {10, 5}, {10, 6},
            {10, 8}, {10, 10}, {12, 10}, {12, 12}};
        // The distance from the first format of the range picks the row, so a format added in
        // between needs a row at the same position.
        const uint8* b = blocks[format - PF_ASTC_RGBA_5X4_LDR];
        // Each block takes 16 bytes whatever its footprint. For 5x4 blocks a 16x16 image has (16 +
        // 4) / 5 = 4 columns and (16 + 3) / 4 = 4 rows, hence 16 blocks or 256 bytes.
        return ((w + b[0] - 1) / b[0]) * ((h + b[1] - 1) / b[1]) * 16 * d;
    }
    // Reached by a compressed format that has no size rule above, so a newly added one fails
    // loudly instead of reporting a wrong size.
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid compressed pixel format", "PixelUtil::getMemorySize");
}

namespace {
namespace PixelCodec {

using PixelFormatTable::Description;

// Recognises signed normalised formats by enum range, as the table has no flag for them. The eight
// formats have to stay consecutive, from PF_R8_SNORM to PF_R16G16B16A16_SNORM.
inline bool isSnorm(PixelFormat format)
{
    return format >= PF_R8_SNORM && format <= PF_R16G16B16A16_SNORM;
}

/// v / (2^n - 1) for every channel of up to 8 bits, computed once with the same division, so narrow
/// channels unpack by a lookup instead of a division per channel.
struct UnitFloatTable {
    // Fills one row per channel width n with the values 0 to the maximum of that width: 32 entries
    // for 5 bits, 256 for 8 bits.
    UnitFloatTable()
    {
        for (unsigned n = 1; n <= 8; ++n)
            for (uint64 v = 0; v <= Bitwise::fixedMax(n); ++v)
                values[n][v] = Bitwise::fixedToFloat(v, n);
    }
    // Indexed directly by bit count and then raw value, so there are 9 rows and row 0 stays
    // unused. Entries beyond a narrow width's maximum stay 0.
    float values[9][256] = {};
};
// Constant once its constructor has run during static initialisation, so threads can read it
// without a lock.
const UnitFloatTable gUnitFloats;

// `v` must fit in n bits, since for widths up to 8 it is used directly as a table index. The
// callers ensure this by masking the channel or by passing a single byte.
inline float fixedToFloat(uint64 v, unsigned n)
{
    return n <= 8 ? gUnitFloats.values[n][v] : Bitwise::fixedToFloat(v, n);
}

/// Native-endian formats whose channels are plain fixed-point values under the masks and shifts, so they
/// convert between channel widths without going through floats.
inline bool hasFixedPointChannels(const Description& d)
{
    // The two packed float layouts carry the native-endian flag but their bits are not fixed-point
    // values, and signed normalised channels scale differently, so all of these have to take the
    // float route.
    return (d.flags & PFLAG_NATIVEENDIAN) && d.format != PF_R11G11B10_FLOAT && d.format != PF_R9G9B9E5_SHAREDEXP &&
        !isSnorm(d.format);
}

/// The raw value of each channel of a native-endian pixel; absent channels (0 bits) read as 0. Elements of
/// up to 8 bytes are read as one integer; wider ones (12 and 16 bytes, whose channels are 32 bits on
/// 32-bit boundaries) per channel at byte offset shift / 8.
inline void readChannels(const Description& d, const uint8* src, uint64 raw[4])
{
    // For PF_R5G6B5 the word 0xF81F gives red (0xF81F & 0xF800) >> 11 = 31, green 0 and blue 31;
    // alpha has 0 bits and reads as 0.
    if (d.elemBytes <= 8) {
        const uint64 v = Bitwise::intRead(src, d.elemBytes);
        for (int c = 0; c < 4; ++c)
            raw[c] = d.bits[c] ? (v & d.masks[c]) >> d.shifts[c] : 0;
    }
    else {
        // In PF_R32G32B32_UINT red has shift 64 and so starts at byte 8, green at byte 4 and blue
        // at byte 0, each taking 32 / 8 = 4 bytes.
        for (int c = 0; c < 4; ++c)
            raw[c] = d.bits[c] ? Bitwise::intRead(src + d.shifts[c] / 8, d.bits[c] / 8) : 0;
    }
}

/// The inverse of readChannels; the whole element is written, bits of absent channels as 0.
inline void writeChannels(const Description& d, uint8* dest, const uint64 raw[4])
{
    if (d.elemBytes <= 8) {
        uint64 v = 0;
        // Masking after the shift keeps a value that is too wide from spilling into the
        // neighbouring channel.
        for (int c = 0; c < 4; ++c)
            if (d.bits[c])
                v |= (raw[c] << d.shifts[c]) & d.masks[c];
        Bitwise::intWrite(dest, d.elemBytes, v);
    }
    else {
        // The channels of these wide formats fill the element completely, so writing them one by
        // one leaves no byte unset.
        for (int c = 0; c < 4; ++c)
            if (d.bits[c])
                Bitwise::intWrite(dest + d.shifts[c] / 8, d.bits[c] / 8, raw[c]);
    }
}

// `index` counts 16-bit elements, not bytes. Copying through memcpy keeps the read valid at
// addresses that are not aligned for a uint16, which a row of pixels may well have.
inline float readHalf(const uint8* p, int index)
{
    uint16 h;
    std::memcpy(&h, p + 2 * index, 2);
    return Bitwise::halfToFloat(h);
}

inline void writeHalf(uint8* p, int index, float f)
{
    const uint16 h = Bitwise::floatToHalf(f);
    std::memcpy(p + 2 * index, &h, 2);
}

// As with the halves, the copy avoids an aligned float access; the value is passed on unscaled and
// may lie outside 0 to 1.
inline float readFloat(const uint8* p, int index)
{
    float f;
    std::memcpy(&f, p + 4 * index, 4);
    return f;
}

inline void writeFloat(uint8* p, int index, float f)
{
    std::memcpy(p + 4 * index, &f, 4);
}

// Reads an unsigned 16-bit channel as a fraction of its maximum, so 65535 becomes 1.0 and 0
// becomes 0.0.
inline float readShort(const uint8* p, int index)
{
    uint16 v;
    std::memcpy(&v, p + 2 * index, 2);
    return Bitwise::fixedToFloat(v, 16);
}

inline void writeShort(uint8* p, int index, float f)
{
    const uint16 v = static_cast<uint16>(Bitwise::floatToFixed(f, 16));
    std::memcpy(p + 2 * index, &v, 2);
}

// Being marked as not returning, it can end the default branch of the switch in unpackFloats, and
// the compiler knows that `rgba` is filled on every path that does return.
[[noreturn]] void throwNoUnpack(const Description& d)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, String("unpack from ") + d.name + " not implemented",
        "PixelUtil::unpackColour");
}

// Counterpart for packFloats; both report the public method as the source because callers never
// see the codec functions.
[[noreturn]] void throwNoPack(const Description& d)
{
    VESK_THROW(
        Exception::EXC_NOT_IMPLEMENTED, String("pack to ") + d.name + " not implemented", "PixelUtil::packColour");
}

/// One pixel to red, green, blue and alpha floats.
void unpackFloats(const Description& d, const uint8* src, float rgba[4])
{
    // Native-endian formats are decoded from one description-driven path, apart from the two
    // special layouts, which must be caught first because their table masks do not match their
    // real bit positions.
    if (d.flags & PFLAG_NATIVEENDIAN) {
        if (d.format == PF_R11G11B10_FLOAT) {
            const uint32 v = static_cast<uint32>(Bitwise::intRead(src, 4));
            // The real layout has red in bits 0-10, green in 11-21 and blue in 22-31. Blue needs
            // no mask, as the shift by 22 leaves just its 10 bits.
            rgba[0] = Bitwise::smallFloatToFloat(v & 0x7FF, 6, false);
            rgba[1] = Bitwise::smallFloatToFloat((v >> 11) & 0x7FF, 6, false);
            rgba[2] = Bitwise::smallFloatToFloat(v >> 22, 5, false);
            rgba[3] = 1.0f;
            return;
        }
        if (d.format == PF_R9G9B9E5_SHAREDEXP) {
            Bitwise::sharedExponentToFloat(static_cast<uint32>(Bitwise::intRead(src, 4)), rgba[0], rgba[1], rgba[2]);
            rgba[3] = 1.0f;
            return;
        }
        uint64 raw[4];
        readChannels(d, src, raw);
        const bool snorm = isSnorm(d.format);
        // An absent colour reads as 0 and an absent alpha as opaque 1: PF_RG8 gives blue 0 and
        // alpha 1, and PF_A8 gives black with the stored alpha.
        for (int c = 0; c < 4; ++c) {
            if (!d.bits[c])
                rgba[c] = c == 3 ? 1.0f : 0.0f;
            else
                rgba[c] = snorm ? Bitwise::snormToFloat(raw[c], d.bits[c]) : fixedToFloat(raw[c], d.bits[c]);
        }
        // Luminance formats declare a red channel alone, so the loop has set green and blue to 0;
        // copying red over them turns the result into grey.
        if (d.flags & PFLAG_LUMINANCE)
            rgba[1] = rgba[2] = rgba[0];
        return;
    }

    // The remaining formats are arrays of whole elements in memory, so each case reads by element
    // index instead of through masks.
    switch (d.format) {
    // Luminance is the first byte and alpha the second. The order is fixed in memory, so no masks
    // are listed for this format.
    case PF_BYTE_LA:
        rgba[0] = rgba[1] = rgba[2] = fixedToFloat(src[0], 8);
        rgba[3] = fixedToFloat(src[1], 8);
        return;
    case PF_FLOAT16_RGB:
    case PF_FLOAT16_RGBA:
        for (int c = 0; c < 3; ++c)
            rgba[c] = readHalf(src, c);
        rgba[3] = d.format == PF_FLOAT16_RGBA ? readHalf(src, 3) : 1.0f;
        return;
    case PF_FLOAT32_RGB:
    case PF_FLOAT32_RGBA:
        for (int c = 0; c < 3; ++c)
            rgba[c] = readFloat(src, c);
        rgba[3] = d.format == PF_FLOAT32_RGBA ? readFloat(src, 3) : 1.0f;
        return;
    // A single stored value is spread over the three colours and read as grey; packFloats reverses
    // this by storing red alone.
    case PF_FLOAT16_R:
    case PF_DEPTH:
        rgba[0] = rgba[1] = rgba[2] = readHalf(src, 0);
        rgba[3] = 1.0f;
        return;
    case PF_FLOAT32_R:
        rgba[0] = rgba[1] = rgba[2] = readFloat(src, 0);
        rgba[3] = 1.0f;
        return;
    // Green is stored first and red second. Blue repeats red, and a conversion back to this format
    // ignores it.
    case PF_FLOAT16_GR:
        rgba[1] = readHalf(src, 0);
        rgba[0] = rgba[2] = readHalf(src, 1);
        rgba[3] = 1.0f;
        return;
    case PF_FLOAT32_GR:
        rgba[1] = readFloat(src, 0);
        rgba[0] = rgba[2] = readFloat(src, 1);
        rgba[3] = 1.0f;
        return;
    case PF_SHORT_RGBA:
    case PF_SHORT_RGB:
        for (int c = 0; c < 3; ++c)
            rgba[c] = readShort(src, c);
        rgba[3] = d.format == PF_SHORT_RGBA ? readShort(src, 3) : 1.0f;
        return;
    // Compressed formats and PF_UNKNOWN end here, as does any new format that has neither the
    // native-endian flag nor a case above.
    default:
        throwNoUnpack(d);
    }
}

/// One pixel from red, green, blue and alpha floats.
void packFloats(const Description& d, const float rgba[4], uint8* dest)
{
    // Mirrors unpackFloats branch by branch; a layout changed in one function has to change in the
    // other, or a round trip would alter the pixel.
    if (d.flags & PFLAG_NATIVEENDIAN) {
        if (d.format == PF_R11G11B10_FLOAT) {
            // Puts the three small floats at bits 0, 11 and 22, the positions unpackFloats reads.
            // Alpha has no place in this format and is dropped.
            const uint32 v = Bitwise::floatToSmallFloat(rgba[0], 6, false) |
                (Bitwise::floatToSmallFloat(rgba[1], 6, false) << 11) |
                (Bitwise::floatToSmallFloat(rgba[2], 5, false) << 22);
            Bitwise::intWrite(dest, 4, v);
            return;
        }
        if (d.format == PF_R9G9B9E5_SHAREDEXP) {
            Bitwise::intWrite(dest, 4, Bitwise::floatToSharedExponent(rgba[0], rgba[1], rgba[2]));
            return;
        }
        uint64 raw[4];
        const bool snorm = isSnorm(d.format);
        // Channels without bits are set to 0 because writeChannels takes the whole array. For
        // luminance formats this discards green and blue, so the red value is stored as it is, not
        // a weighted sum of the colours.
        for (int c = 0; c < 4; ++c) {
            if (!d.bits[c])
                raw[c] = 0;
            else
                raw[c] = snorm ? Bitwise::floatToSnorm(rgba[c], d.bits[c]) : Bitwise::floatToFixed(rgba[c], d.bits[c]);
        }
        writeChannels(d, dest, raw);
        return;
    }

    switch (d.format) {
    // Red stands for the luminance here too; green and blue are ignored.
    case PF_BYTE_LA:
        dest[0] = static_cast<uint8>(Bitwise::floatToFixed(rgba[0], 8));
        dest[1] = static_cast<uint8>(Bitwise::floatToFixed(rgba[3], 8));
        return;
    case PF_FLOAT16_RGB:
    case PF_FLOAT16_RGBA:
        for (int c = 0; c < (d.format == PF_FLOAT16_RGBA ? 4 : 3); ++c)
            writeHalf(dest, c, rgba[c]);
        return;
    case PF_FLOAT32_RGB:
    case PF_FLOAT32_RGBA:
        for (int c = 0; c < (d.format == PF_FLOAT32_RGBA ? 4 : 3); ++c)
            writeFloat(dest, c, rgba[c]);
        return;
    case PF_FLOAT16_R:
    case PF_DEPTH:
        writeHalf(dest, 0, rgba[0]);
        return;
    case PF_FLOAT32_R:
        writeFloat(dest, 0, rgba[0]);
        return;
    // Green goes first to match the order that unpackFloats reads, and blue and alpha are lost.
    case PF_FLOAT16_GR:
        writeHalf(dest, 0, rgba[1]);
        writeHalf(dest, 1, rgba[0]);
        return;
    case PF_FLOAT32_GR:
        writeFloat(dest, 0, rgba[1]);
        writeFloat(dest, 1, rgba[0]);
        return;
    case PF_SHORT_RGBA:
    case PF_SHORT_RGB:
        for (int c = 0; c < (d.format == PF_SHORT_RGBA ? 4 : 3); ++c)
            writeShort(dest, c, rgba[c]);
        return;
    // By throwing before any write, an unsupported destination leaves the pixel's memory
    // untouched.
    default:
        throwNoPack(d);
    }
}

} // namespace PixelCodec
} // namespace

// Writes one pixel of getNumElemBytes(format) bytes to `dest`, which must have room for them.
// Throws for compressed formats and PF_UNKNOWN.
void PixelUtil::packColour(float r, float g, float b, float a, PixelFormat format, void* dest)
{
    const float rgba[4] = {r, g, b, a};
    PixelCodec::packFloats(PixelFormatTable::describe(format), rgba, static_cast<uint8*>(dest));
}

void PixelUtil::packColour(const ColourValue& colour, PixelFormat format, void* dest)
{
    packColour(colour.r, colour.g, colour.b, colour.a, format, dest);
}

// Takes 8-bit channels and avoids floats where the destination has plain fixed-point channels: for
// PF_R5G6B5 the widths go straight from 8 to 5, 6 and 5 bits. Other formats fall back to the float
// overload.
void PixelUtil::packColour(uint8 r, uint8 g, uint8 b, uint8 a, PixelFormat format, void* dest)
{
    const PixelFormatTable::Description& d = PixelFormatTable::describe(format);
    if (PixelCodec::hasFixedPointChannels(d)) {
        const uint8 in[4] = {r, g, b, a};
        uint64 raw[4];
        for (int c = 0; c < 4; ++c)
            raw[c] = d.bits[c] ? Bitwise::fixedToFixed(in[c], 8, d.bits[c]) : 0;
        PixelCodec::writeChannels(d, static_cast<uint8*>(dest), raw);
        return;
    }
    // Brings 0-255 to the 0-1 range that the float overload expects, so 255 becomes about 1.0.
    const float scale = 1.0f / 255.0f;
    packColour(r * scale, g * scale, b * scale, a * scale, format, dest);
}

// All four pointers are written without a check, so none may be null. If the format cannot be
// unpacked, the exception comes first and the targets keep their values.
void PixelUtil::unpackColour(float* r, float* g, float* b, float* a, PixelFormat format, const void* src)
{
    float rgba[4];
    PixelCodec::unpackFloats(PixelFormatTable::describe(format), static_cast<const uint8*>(src), rgba);
    *r = rgba[0];
    *g = rgba[1];
    *b = rgba[2];
    *a = rgba[3];
}

void PixelUtil::unpackColour(ColourValue* colour, PixelFormat format, const void* src)
{
    unpackColour(&colour->r, &colour->g, &colour->b, &colour->a, format, src);
}

// Gives 8-bit channels, again straight from the raw channels where these are plain fixed point.
// The defaults match the float version: absent colours are 0 and absent alpha is 255.
void PixelUtil::unpackColour(uint8* r, uint8* g, uint8* b, uint8* a, PixelFormat format, const void* src)
{
    const PixelFormatTable::Description& d = PixelFormatTable::describe(format);
    uint8 out[4];
    if (PixelCodec::hasFixedPointChannels(d)) {
        uint64 raw[4];
        PixelCodec::readChannels(d, static_cast<const uint8*>(src), raw);
        for (int c = 0; c < 4; ++c)
            out[c] = d.bits[c] ? static_cast<uint8>(Bitwise::fixedToFixed(raw[c], d.bits[c], 8)) : (c == 3 ? 255 : 0);
        // The loop left green and blue at 0 for luminance formats; they take the already converted
        // red.
        if (d.flags & PFLAG_LUMINANCE)
            out[1] = out[2] = out[0];
    }
    else {
        float rgba[4];
        PixelCodec::unpackFloats(d, static_cast<const uint8*>(src), rgba);
        // Float, signed normalised and two-byte-per-channel array formats arrive here and are
        // brought to 8 bits from the unpacked floats.
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<uint8>(Bitwise::floatToFixed(rgba[c], 8));
    }
    *r = out[0];
    *g = out[1];
    *b = out[2];
    *a = out[3];
}

// ---------------------------------------------------------------------------------------------------------
// PixelBox

PixelBox::PixelBox(const Box& extents, PixelFormat pixelFormat, void* pixelData)
    : Box(extents), data(static_cast<uchar*>(pixelData)), format(pixelFormat), rowPitch(extents.getWidth()),
      slicePitch(extents.getWidth() * extents.getHeight())
{
}

// Describes a tightly packed buffer starting at the origin. Both pitches count pixels, not bytes:
// a 64x32 box has a row pitch of 64 and a slice pitch of 2048. The pointer is stored as given and
// no pixel is copied.
PixelBox::PixelBox(uint32 width, uint32 height, uint32 depth, PixelFormat pixelFormat, void* pixelData)
    : Box(0, 0, 0, width, height, depth), data(static_cast<uchar*>(pixelData)), format(pixelFormat), rowPitch(width),
      slicePitch(width * height)
{
}

// The size the box's pixels would take when packed tightly. The pitches are ignored, so this is
// not the span in memory of a box that views part of a larger buffer.
size_t PixelBox::getConsecutiveSize() const
{
    return PixelUtil::getMemorySize(getWidth(), getHeight(), getDepth(), format);
}

namespace {
namespace PixelBoxDetail {
/// Bytes of one slice of a compressed buffer whose pixel dimensions the pitches give.
size_t compressedSliceBytes(const PixelBox& box)
{
    // A zero row pitch would make the division in the next line fail.
    if (box.rowPitch == 0)
        return 0;
    // The height of the whole buffer is recovered from the pitches, since the box itself may be
    // smaller. With a row pitch of 64 and a slice pitch of 4096 the height is 64, and a DXT1 slice
    // takes 16 * 16 * 8 = 2048 bytes.
    return PixelUtil::getMemorySize(box.rowPitch, box.slicePitch / box.rowPitch, 1, box.format);
}
} // namespace PixelBoxDetail
} // namespace

// Address of the box's first pixel, as `data` points to the origin of the buffer and not to the
// corner of the box.
uchar* PixelBox::getTopLeftFrontPixelPtr() const
{
    // Blocks have no address per pixel, so for compressed data just the slice offset counts;
    // `left` and `top` do not enter the result.
    if (PixelUtil::isCompressed(format))
        return data + front * PixelBoxDetail::compressedSliceBytes(*this);
    // The pitches and offsets are in pixels until the final factor. With left 2, top 1, front 0, a
    // row pitch of 8 and 4 bytes per pixel, the offset is (8 + 2) * 4 = 40 bytes.
    return data +
        (size_t(front) * slicePitch + size_t(top) * rowPitch + size_t(left)) * PixelUtil::getNumElemBytes(format);
}

// Returns a view on part of this box that shares its memory, so writes through the view change the
// original pixels. With `resetOrigin` the view starts at 0, 0, 0 and its pointer moves instead;
// otherwise it keeps the parent's coordinates and pointer.
PixelBox PixelBox::getSubVolume(const Box& def, bool resetOrigin) const
{
    if (PixelUtil::isCompressed(format)) {
        // A compressed box can be narrowed in depth alone, because a cut through width or height
        // could fall inside a block.
        if (def.left != left || def.top != top || def.right != right || def.bottom != bottom)
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot return subvolume of compressed PixelBuffer",
                "PixelBox::getSubVolume");
        if (!contains(def))
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Bounds out of range", "PixelBox::getSubVolume");
        // Copying the whole box carries over the pitches, which later give the size of one slice.
        PixelBox rval(*this);
        rval.front = def.front;
        rval.back = def.back;
        if (resetOrigin) {
            // Whole slices only: the data moves to the first one; left and top stay, as a pointer cannot
            // address a pixel inside a block.
            rval.data = data + size_t(def.front) * PixelBoxDetail::compressedSliceBytes(*this);
            // The slices are renumbered from 0 because the pointer has already moved; leaving
            // `front` as it was would count the offset twice in getTopLeftFrontPixelPtr.
            rval.back = def.back - def.front;
            rval.front = 0;
        }
        return rval;
    }
    if (!contains(def))
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Bounds out of range", "PixelBox::getSubVolume");

    // The constructor derives pitches from the small extents, which would be wrong for a view into
    // a larger buffer, so the parent's pitches replace them at once.
    PixelBox rval(def, format, data);
    rval.rowPitch = rowPitch;
    rval.slicePitch = slicePitch;
    if (resetOrigin) {
        // This must run after the pitches are set and before the coordinates are cleared, since
        // the address is computed from both.
        rval.data = rval.getTopLeftFrontPixelPtr();
        // Far edges are reduced while the near edges still hold their old values: left 4 and right
        // 12 become 0 and 8, and the width stays 8.
        rval.right -= rval.left;
        rval.bottom -= rval.top;
        rval.back -= rval.front;
        rval.left = rval.top = rval.front = 0;
    }
    return rval;
}

// The coordinates count from `data`, not from the box's left, top and front, and the caller has to
// keep them inside the buffer. A compressed format ends in the exception of unpackColour.
ColourValue PixelBox::getColourAt(size_t x, size_t y, size_t z) const
{
    ColourValue colour;
    PixelUtil::unpackColour(
        &colour, format, data + (x + y * rowPitch + z * size_t(slicePitch)) * PixelUtil::getNumElemBytes(format));
    return colour;
}

// Uses the same addressing as getColourAt, so a pixel written here is read back there with the
// same coordinates. Precision is limited by the format.
void PixelBox::setColourAt(const ColourValue& colour, size_t x, size_t y, size_t z)
{
    PixelUtil::packColour(
        colour, format, data + (x + y * rowPitch + z * size_t(slicePitch)) * PixelUtil::getNumElemBytes(format));
}

// ---------------------------------------------------------------------------------------------------------
// Bulk conversion

namespace {
namespace PixelBulk {

/// A compressed box that can be copied as it is: whole slices of a buffer of exactly its width and height.
bool coversWholeSlices(const PixelBox& b)
{
    // `front` may differ from 0, because a run of whole slices is still one contiguous piece of
    // memory.
    return b.left == 0 && b.top == 0 && b.rowPitch == b.getWidth() && b.slicePitch == b.getWidth() * b.getHeight();
}

/// Calls fn(srcRow, dstRow, pixels) for every row of the two boxes (slices, then rows), or once for all
/// pixels when both boxes are consecutive.
template <class RowFn>
void forEachRow(const PixelBox& src, size_t srcElem, const PixelBox& dst, size_t dstElem, RowFn fn)
{
    // Both pointers already include the boxes' own offsets, so the loops below count from 0.
    const uint8* s = src.getTopLeftFrontPixelPtr();
    uint8* d = dst.getTopLeftFrontPixelPtr();
    const size_t width = src.getWidth();
    const size_t height = src.getHeight();
    const size_t depth = src.getDepth();
    // When neither box has gaps between rows or slices, a single call covers everything, which
    // lets the row function work in one long run. It must therefore accept counts larger than one
    // row.
    if (src.isConsecutive() && dst.isConsecutive()) {
        fn(s, d, width * height * depth);
        return;
    }
    // Turns the pitches into byte strides, widening first so the product is computed in size_t.
    // Each side uses its own element size, as the formats may differ.
    const size_t srcRow = size_t(src.rowPitch) * srcElem;
    const size_t srcSlice = size_t(src.slicePitch) * srcElem;
    const size_t dstRow = size_t(dst.rowPitch) * dstElem;
    const size_t dstSlice = size_t(dst.slicePitch) * dstElem;
    for (size_t z = 0; z < depth; ++z)
        for (size_t y = 0; y < height; ++y)
            fn(s + z * srcSlice + y * srcRow, d + z * dstSlice + y * dstRow, width);
}

} // namespace PixelBulk
} // namespace

// Converts all pixels of `src` into the format of `dst`; the sizes must match, as nothing is
// scaled. The boxes may be views with pitches of their own.
void PixelUtil::bulkPixelConversion(const PixelBox& src, const PixelBox& dst)
{
    VESK_CHECK(
        src.getWidth() == dst.getWidth() && src.getHeight() == dst.getHeight() && src.getDepth() == dst.getDepth(),
        "the destination box must have the size of the source box");

    if (isCompressed(src.format) || isCompressed(dst.format)) {
        // Compressed data is copied whole: the same format, whole slices of consecutive boxes.
        if (src.format != dst.format || !PixelBulk::coversWholeSlices(src) || !PixelBulk::coversWholeSlices(dst))
            VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "This method can not be used to compress or decompress images",
                "PixelUtil::bulkPixelConversion");
        // One copy is enough because both boxes have no gaps. The pointers skip the slices before
        // `front`, and the two ranges must not overlap, as memcpy requires.
        std::memcpy(dst.getTopLeftFrontPixelPtr(), src.getTopLeftFrontPixelPtr(),
            getMemorySize(src.getWidth(), src.getHeight(), src.getDepth(), src.format));
        return;
    }

    // These copies merely choose the conversion and may be replaced by a twin format below; the
    // boxes keep their real formats.
    PixelFormat srcFormat = src.format;
    PixelFormat dstFormat = dst.format;
    // The unused byte of an X8 destination receives the alpha; an X8 source feeding a format without alpha
    // reads as its A8 twin, which then finds the same fast paths.
    if (dstFormat == PF_X8R8G8B8)
        dstFormat = PF_A8R8G8B8;
    else if (dstFormat == PF_X8B8G8R8)
        dstFormat = PF_A8B8G8R8;
    // This applies just when the destination stores no alpha, so the undefined fourth byte cannot
    // show up. With an alpha destination the source stays X8, which makes alpha read as 255.
    if (!hasAlpha(dstFormat)) {
        if (srcFormat == PF_X8R8G8B8)
            srcFormat = PF_A8R8G8B8;
        else if (srcFormat == PF_X8B8G8R8)
            srcFormat = PF_A8B8G8R8;
    }

    // Taken from the boxes' real formats, though the twins have the same 4-byte size.
    const size_t srcElem = getNumElemBytes(src.format);
    const size_t dstElem = getNumElemBytes(dst.format);
    // Both tests are needed. X8R8G8B8 to itself has by now an A8 destination and an X8 source and
    // is caught by the first; A8R8G8B8 to X8R8G8B8 is caught by the second, the alpha byte being
    // copied into the unused one.
    if (src.format == dst.format || srcFormat == dstFormat) {
        // memmove allows a row to be copied onto itself or onto an overlapping one.
        PixelBulk::forEachRow(src, srcElem, dst, dstElem,
            [srcElem](const uint8* s, uint8* d, size_t n) { std::memmove(d, s, n * srcElem); });
        return;
    }

    // The dedicated loops give the same bytes as the general path below, so which of them runs
    // changes the speed and not the result.
    if (PixelConversion::RowConverter fast = PixelConversion::findRowConverter(srcFormat, dstFormat)) {
        PixelBulk::forEachRow(src, srcElem, dst, dstElem, fast);
        return;
    }

    // The rows are looked up once, before the loops, so the per-pixel work does not repeat the
    // table access.
    const PixelFormatTable::Description& sd = PixelFormatTable::describe(srcFormat);
    const PixelFormatTable::Description& dd = PixelFormatTable::describe(dstFormat);
    PixelBulk::forEachRow(src, srcElem, dst, dstElem, [&sd, &dd, srcElem, dstElem](const uint8* s, uint8* d, size_t n) {
        float rgba[4];
        for (size_t i = 0; i < n; ++i) {
            // An unsupported source or destination throws at the first pixel that is processed.
            PixelCodec::unpackFloats(sd, s + i * srcElem, rgba);
            PixelCodec::packFloats(dd, rgba, d + i * dstElem);
        }
    });
}

// Treats both buffers as one row of `count` pixels. Such boxes have no gaps, so the box version
// handles them in a single run.
void PixelUtil::bulkPixelConversion(void* src, PixelFormat srcFormat, void* dest, PixelFormat dstFormat, uint32 count)
{
    bulkPixelConversion(PixelBox(count, 1, 1, srcFormat, src), PixelBox(count, 1, 1, dstFormat, dest));
}

// Mirrors the rows of each slice in place; the order of the slices does not change.
void PixelUtil::bulkPixelVerticalFlip(const PixelBox& box)
{
    if (isCompressed(box.format))
        VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "This method can not be used for compressed formats",
            "PixelUtil::bulkPixelVerticalFlip");
    const size_t elem = getNumElemBytes(box.format);
    // Just the box's own pixels are swapped. The stride below may be larger, and bytes between the
    // box's edge and the next row are left alone.
    const size_t rowBytes = box.getWidth() * elem;
    const size_t rowStride = size_t(box.rowPitch) * elem;
    const size_t sliceStride = size_t(box.slicePitch) * elem;
    const size_t height = box.getHeight();
    uint8* first = box.getTopLeftFrontPixelPtr();
    // Rows trade places through a small buffer on the stack, a piece at a time, so no temporary row is
    // allocated whatever the width.
    uint8 piece[512];
    for (size_t z = 0; z < box.getDepth(); ++z) {
        uint8* slice = first + z * sliceStride;
        // Half the height suffices, as each step places two rows. With 5 rows, 0 and 4 trade
        // places, then 1 and 3, and row 2 stays where it is.
        for (size_t y = 0; y < height / 2; ++y) {
            uint8* upper = slice + y * rowStride;
            uint8* lower = slice + (height - 1 - y) * rowStride;
            // A row of 1200 bytes is handled in pieces of 512, 512 and 176 bytes. A piece may
            // split a pixel, which does no harm because the same bytes of both rows are exchanged.
            for (size_t done = 0; done < rowBytes; done += sizeof(piece)) {
                const size_t n = std::min(sizeof(piece), rowBytes - done);
                // The upper piece must be saved before the lower one overwrites it.
                std::memcpy(piece, upper + done, n);
                std::memcpy(upper + done, lower + done, n);
                std::memcpy(lower + done, piece, n);
            }
        }
    }
}

} // namespace Vesk

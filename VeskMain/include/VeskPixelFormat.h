#ifndef VESK_PIXEL_FORMAT_H
#define VESK_PIXEL_FORMAT_H

#include "VeskBox.h"
#include "VeskPrerequisites.h"

namespace Vesk {

/// The layout of a pixel in memory. The numbers are fixed: they are stored in files and cross the
/// render-system boundary.
///
/// For native-endian formats the name lists the channels from the most significant bits of the pixel,
/// read as an integer in the machine's byte order; so `PF_A8R8G8B8` holds blue in its first byte on a
/// little-endian machine.
enum PixelFormat {
    PF_UNKNOWN = 0,
    PF_L8 = 1,
    PF_L16 = 2,
    PF_A8 = 3,
    PF_BYTE_LA = 4,
    PF_R5G6B5 = 5,
    PF_B5G6R5 = 6,
    PF_A4R4G4B4 = 7,
    PF_A1R5G5B5 = 8,
    PF_R8G8B8 = 9,
    PF_B8G8R8 = 10,
    PF_A8R8G8B8 = 11,
    PF_A8B8G8R8 = 12,
    PF_B8G8R8A8 = 13,
    PF_A2R10G10B10 = 14,
    PF_A2B10G10R10 = 15,
    PF_DXT1 = 16,
    PF_DXT2 = 17,
    PF_DXT3 = 18,
    PF_DXT4 = 19,
    PF_DXT5 = 20,
    PF_FLOAT16_RGB = 21,
    PF_FLOAT16_RGBA = 22,
    PF_FLOAT32_RGB = 23,
    PF_FLOAT32_RGBA = 24,
    PF_X8R8G8B8 = 25,
    PF_X8B8G8R8 = 26,
    PF_R8G8B8A8 = 27,
    PF_DEPTH = 28,
    PF_SHORT_RGBA = 29,
    PF_R3G3B2 = 30,
    PF_FLOAT16_R = 31,
    PF_FLOAT32_R = 32,
    PF_SHORT_GR = 33,
    PF_FLOAT16_GR = 34,
    PF_FLOAT32_GR = 35,
    PF_SHORT_RGB = 36,
    PF_PVRTC_RGB2 = 37,
    PF_PVRTC_RGBA2 = 38,
    PF_PVRTC_RGB4 = 39,
    PF_PVRTC_RGBA4 = 40,
    PF_PVRTC2_2BPP = 41,
    PF_PVRTC2_4BPP = 42,
    /// Unsigned small floats: red in bits 0-10 and green in bits 11-21 (5-bit exponent, 6-bit mantissa),
    /// blue in bits 22-31 (5-bit exponent, 5-bit mantissa).
    PF_R11G11B10_FLOAT = 43,
    PF_R8_UINT = 44,
    PF_R8G8_UINT = 45,
    PF_R8G8B8_UINT = 46,
    PF_R8G8B8A8_UINT = 47,
    PF_R16_UINT = 48,
    PF_R16G16_UINT = 49,
    PF_R16G16B16_UINT = 50,
    PF_R16G16B16A16_UINT = 51,
    PF_R32_UINT = 52,
    PF_R32G32_UINT = 53,
    PF_R32G32B32_UINT = 54,
    PF_R32G32B32A32_UINT = 55,
    PF_R8_SINT = 56,
    PF_R8G8_SINT = 57,
    PF_R8G8B8_SINT = 58,
    PF_R8G8B8A8_SINT = 59,
    PF_R16_SINT = 60,
    PF_R16G16_SINT = 61,
    PF_R16G16B16_SINT = 62,
    PF_R16G16B16A16_SINT = 63,
    PF_R32_SINT = 64,
    PF_R32G32_SINT = 65,
    PF_R32G32B32_SINT = 66,
    PF_R32G32B32A32_SINT = 67,
    /// 9-bit mantissas for red (bits 0-8), green (9-17) and blue (18-26) with a shared 5-bit exponent in
    /// bits 27-31.
    PF_R9G9B9E5_SHAREDEXP = 68,
    PF_BC4_UNORM = 69,
    PF_BC4_SNORM = 70,
    PF_BC5_UNORM = 71,
    PF_BC5_SNORM = 72,
    PF_BC6H_UF16 = 73,
    PF_BC6H_SF16 = 74,
    PF_BC7_UNORM = 75,
    PF_R8 = 76,
    PF_RG8 = 77,
    PF_R8_SNORM = 78,
    PF_R8G8_SNORM = 79,
    PF_R8G8B8_SNORM = 80,
    PF_R8G8B8A8_SNORM = 81,
    PF_R16_SNORM = 82,
    PF_R16G16_SNORM = 83,
    PF_R16G16B16_SNORM = 84,
    PF_R16G16B16A16_SNORM = 85,
    PF_ETC1_RGB8 = 86,
    PF_ETC2_RGB8 = 87,
    PF_ETC2_RGBA8 = 88,
    PF_ETC2_RGB8A1 = 89,
    PF_ATC_RGB = 90,
    PF_ATC_RGBA_EXPLICIT_ALPHA = 91,
    PF_ATC_RGBA_INTERPOLATED_ALPHA = 92,
    PF_ASTC_RGBA_4X4_LDR = 93,
    PF_ASTC_RGBA_5X4_LDR = 94,
    PF_ASTC_RGBA_5X5_LDR = 95,
    PF_ASTC_RGBA_6X5_LDR = 96,
    PF_ASTC_RGBA_6X6_LDR = 97,
    PF_ASTC_RGBA_8X5_LDR = 98,
    PF_ASTC_RGBA_8X6_LDR = 99,
    PF_ASTC_RGBA_8X8_LDR = 100,
    PF_ASTC_RGBA_10X5_LDR = 101,
    PF_ASTC_RGBA_10X6_LDR = 102,
    PF_ASTC_RGBA_10X8_LDR = 103,
    PF_ASTC_RGBA_10X10_LDR = 104,
    PF_ASTC_RGBA_12X10_LDR = 105,
    PF_ASTC_RGBA_12X12_LDR = 106,
    PF_FORMAT_COUNT = 107
};

/// Properties of a pixel format.
enum PixelFormatFlags {
    PFLAG_HASALPHA = 0x1,
    PFLAG_COMPRESSED = 0x2,
    PFLAG_FLOAT = 0x4,
    PFLAG_DEPTH = 0x8,
    /// The pixel is an integer of the element size in the machine's byte order; its channels are described
    /// by the bit masks and shifts.
    PFLAG_NATIVEENDIAN = 0x10,
    PFLAG_LUMINANCE = 0x20,
    PFLAG_INTEGER = 0x40
};

/// The type of each component of a pixel.
enum PixelComponentType {
    PCOMP_BYTE = 0,
    PCOMP_SHORT = 1,
    PCOMP_FLOAT16 = 2,
    PCOMP_FLOAT32 = 3,
    PCOMP_SINT = 4,
    PCOMP_UINT = 5,
    PCOMP_COUNT = 6
};

/// A block of pixels in memory. It does not own its data.
///
/// `data` points at the pixel at coordinate (0, 0, 0) of the buffer, not at the box's first pixel; the
/// pitches are in pixels. For compressed formats the pitches describe the pixel dimensions of the whole
/// buffer and whole slices are addressed only.
class VESK_EXPORT PixelBox : public Box {
public:
    /// The box (0, 0, 0)-(1, 1, 1) without data: null data, `PF_UNKNOWN`, pitches of 1.
    PixelBox() = default;
    /// Pitches of a consecutive buffer of the box's width and height.
    PixelBox(const Box& extents, PixelFormat pixelFormat, void* pixelData = nullptr);
    /// The box at the origin with a consecutive buffer.
    PixelBox(uint32 width, uint32 height, uint32 depth, PixelFormat pixelFormat, void* pixelData = nullptr);

    uchar* data = nullptr;
    PixelFormat format = PF_UNKNOWN;
    /// Pixels from the start of one row to the start of the next.
    uint32 rowPitch = 1;
    /// Pixels from the start of one slice to the start of the next.
    uint32 slicePitch = 1;

    /// Row pitch = width and slice pitch = width * height.
    bool isConsecutive() const { return rowPitch == getWidth() && slicePitch == getWidth() * getHeight(); }
    void setConsecutive()
    {
        rowPitch = getWidth();
        slicePitch = getWidth() * getHeight();
    }
    /// Pixels between the end of one row and the start of the next.
    size_t getRowSkip() const { return rowPitch - getWidth(); }
    /// Pixels between the end of one slice and the start of the next.
    size_t getSliceSkip() const { return slicePitch - (getHeight() * rowPitch); }
    /// The bytes the box's pixels take when stored consecutively.
    size_t getConsecutiveSize() const;
    /// The first pixel of the box (left, top, front). Compressed boxes address whole slices: the result is
    /// the start of slice `front`.
    uchar* getTopLeftFrontPixelPtr() const;

    /// A box of the same buffer. With `resetOrigin` the result is moved to the origin and its data pointer
    /// to the old first pixel, so it can be handed to code that expects a box at (0, 0, 0).
    ///
    /// A compressed box gives only whole slices: the box must keep left, top, right and bottom; its front
    /// and back are honoured.
    PixelBox getSubVolume(const Box& def, bool resetOrigin = true) const;

    /// The colour of the pixel at (x, y, z), counted from the data pointer (not from the box).
    ColourValue getColourAt(size_t x, size_t y, size_t z) const;
    /// Writes the colour of the pixel at (x, y, z), counted from the data pointer.
    void setColourAt(const ColourValue& colour, size_t x, size_t y, size_t z);
};

/// Queries and conversions on pixel formats. The description table is a static array indexed by format,
/// so every query is one lookup; values outside the enumeration answer as `PF_UNKNOWN`.
class VESK_EXPORT PixelUtil {
public:
    static size_t getNumElemBytes(PixelFormat format);
    static size_t getNumElemBits(PixelFormat format) { return getNumElemBytes(format) * 8; }
    static uint32 getFlags(PixelFormat format);
    static bool hasAlpha(PixelFormat format) { return (getFlags(format) & PFLAG_HASALPHA) != 0; }
    static bool isFloatingPoint(PixelFormat format) { return (getFlags(format) & PFLAG_FLOAT) != 0; }
    static bool isCompressed(PixelFormat format) { return (getFlags(format) & PFLAG_COMPRESSED) != 0; }
    static bool isDepth(PixelFormat format) { return (getFlags(format) & PFLAG_DEPTH) != 0; }
    static bool isNativeEndian(PixelFormat format) { return (getFlags(format) & PFLAG_NATIVEENDIAN) != 0; }
    static bool isLuminance(PixelFormat format) { return (getFlags(format) & PFLAG_LUMINANCE) != 0; }
    static bool isInteger(PixelFormat format) { return (getFlags(format) & PFLAG_INTEGER) != 0; }
    /// Not `PF_UNKNOWN`, not compressed and not depth: the pixels can be read and written on the CPU.
    static bool isAccessible(PixelFormat format);
    static PixelComponentType getComponentType(PixelFormat format);
    static size_t getComponentCount(PixelFormat format);
    /// Bits of red, green, blue and alpha.
    static void getBitDepths(PixelFormat format, int rgba[4]);
    static void getBitMasks(PixelFormat format, uint64 rgba[4]);
    static void getBitShifts(PixelFormat format, uint8 rgba[4]);
    /// The enumerator's name, such as "PF_A8R8G8B8".
    static String getFormatName(PixelFormat format);

    /// The format of that name, or `PF_UNKNOWN`. Without case sensitivity the name is upper-cased first;
    /// `accessibleOnly` skips `PF_UNKNOWN`, compressed and depth formats.
    static PixelFormat getFormatFromName(const String& name, bool accessibleOnly = false, bool caseSensitive = false);
    /// The format names in single quotes joined by " | ", longest first (among equal lengths the higher
    /// format first), for use as a grammar alternative.
    static String getBNFExpressionOfPixelFormats(bool accessibleOnly = false);
    /// The nearest format of the desired integer (16 or 32) or floating-point (16 or 32) bit depth; other
    /// depths and unlisted formats leave the format unchanged.
    static PixelFormat getFormatForBitDepths(PixelFormat format, ushort integerBits, ushort floatBits);

    /// Bytes of a width x height x depth image, compressed formats included (depth counts slices or array
    /// layers for them too). Throws InvalidParametersException for a compressed format without a size rule.
    static size_t getMemorySize(uint32 width, uint32 height, uint32 depth, PixelFormat format);

    /// Writes one pixel. Throws UnimplementedException "pack to <name> not implemented" for formats without
    /// a rule (`PF_UNKNOWN`, compressed).
    static void packColour(const ColourValue& colour, PixelFormat format, void* dest);
    static void packColour(uint8 r, uint8 g, uint8 b, uint8 a, PixelFormat format, void* dest);
    static void packColour(float r, float g, float b, float a, PixelFormat format, void* dest);
    /// Reads one pixel: absent colour channels read as 0 and absent alpha as 1 (255). Throws
    /// UnimplementedException "unpack from <name> not implemented" for formats without a rule.
    static void unpackColour(ColourValue* colour, PixelFormat format, const void* src);
    static void unpackColour(uint8* r, uint8* g, uint8* b, uint8* a, PixelFormat format, const void* src);
    static void unpackColour(float* r, float* g, float* b, float* a, PixelFormat format, const void* src);

    /// Converts the pixels of `src` into `dst`, which must have the same size. Compressed data is only
    /// copied between boxes of the same format that start at left = top = 0 and are consecutive.
    static void bulkPixelConversion(const PixelBox& src, const PixelBox& dst);
    /// Converts `count` pixels of one row.
    static void bulkPixelConversion(void* src, PixelFormat srcFormat, void* dest, PixelFormat dstFormat, uint32 count);

    /// Turns every slice of the box upside down in place.
    static void bulkPixelVerticalFlip(const PixelBox& box);
};

} // namespace Vesk

#endif

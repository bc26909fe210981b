#ifndef VESK_PIXEL_CONVERSION_H
#define VESK_PIXEL_CONVERSION_H

// Dedicated loops for the common 8-bit RGB, RGBA and luminance conversions. Each one gives exactly the
// bytes the general unpack-to-float / pack path gives; they only avoid its per-pixel work.

#include "VeskPixelFormat.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VESK_PIXEL_BYTE_SHUFFLE 1
#endif

namespace Vesk {
namespace PixelConversion {

/// Converts `count` consecutive pixels of one row.
typedef void (*RowConverter)(const uint8* src, uint8* dst, size_t count);

// Every format below reads a pixel into, and writes it from, one canonical word: red in bits 0-7, green in
// 8-15, blue in 16-23 and alpha in 24-31 (which is PF_A8B8G8R8 as stored on a little-endian machine).
// Formats without alpha read alpha as 255; luminance formats read red into all three colours and write red.

inline uint32 load32(const uint8* p)
{
    uint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8* p, uint32 v)
{
    std::memcpy(p, &v, 4);
}

/// Exchanges the lowest and the third byte: BGRA <-> RGBA as stored.
inline uint32 swapRedBlue(uint32 v)
{
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

struct L8 {
    static constexpr size_t size = 1;
    static uint32 read(const uint8* p)
    {
        const uint32 v = p[0];
        return v | (v << 8) | (v << 16) | 0xFF000000u;
    }
    static void write(uint8* p, uint32 c) { p[0] = static_cast<uint8>(c); }
};

struct L16 { // the high byte is the 8-bit value; 8-bit values widen by 257
    static constexpr size_t size = 2;
    static uint32 read(const uint8* p)
    {
        const uint32 v = p[1];
        return v | (v << 8) | (v << 16) | 0xFF000000u;
    }
    static void write(uint8* p, uint32 c) { p[0] = p[1] = static_cast<uint8>(c); }
};

struct R8G8B8 { // stored B, G, R
    static constexpr size_t size = 3;
    static uint32 read(const uint8* p) { return p[2] | (uint32(p[1]) << 8) | (uint32(p[0]) << 16) | 0xFF000000u; }
    static void write(uint8* p, uint32 c)
    {
        p[0] = static_cast<uint8>(c >> 16);
        p[1] = static_cast<uint8>(c >> 8);
        p[2] = static_cast<uint8>(c);
    }
};

struct B8G8R8 { // stored R, G, B
    static constexpr size_t size = 3;
    static uint32 read(const uint8* p) { return p[0] | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | 0xFF000000u; }
    static void write(uint8* p, uint32 c)
    {
        p[0] = static_cast<uint8>(c);
        p[1] = static_cast<uint8>(c >> 8);
        p[2] = static_cast<uint8>(c >> 16);
    }
};

struct A8R8G8B8 { // stored B, G, R, A
    static constexpr size_t size = 4;
    static uint32 read(const uint8* p) { return swapRedBlue(load32(p)); }
    static void write(uint8* p, uint32 c) { store32(p, swapRedBlue(c)); }
};

struct A8B8G8R8 { // stored R, G, B, A
    static constexpr size_t size = 4;
    static uint32 read(const uint8* p) { return load32(p); }
    static void write(uint8* p, uint32 c) { store32(p, c); }
};

struct B8G8R8A8 { // stored A, R, G, B
    static constexpr size_t size = 4;
    static uint32 read(const uint8* p)
    {
        const uint32 v = load32(p);
        return (v >> 8) | (v << 24);
    }
    static void write(uint8* p, uint32 c) { store32(p, (c << 8) | (c >> 24)); }
};

struct R8G8B8A8 { // stored A, B, G, R
    static constexpr size_t size = 4;
    static uint32 read(const uint8* p) { return __builtin_bswap32(load32(p)); }
    static void write(uint8* p, uint32 c) { store32(p, __builtin_bswap32(c)); }
};

struct X8R8G8B8 { // stored B, G, R, unused; a source only
    static constexpr size_t size = 4;
    static uint32 read(const uint8* p) { return swapRedBlue(load32(p)) | 0xFF000000u; }
};

struct X8B8G8R8 { // stored R, G, B, unused; a source only
    static constexpr size_t size = 4;
    static uint32 read(const uint8* p) { return load32(p) | 0xFF000000u; }
};

template <class Src, class Dst> void convertRow(const uint8* src, uint8* dst, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Dst::write(dst + i * Dst::size, Src::read(src + i * Src::size));
}

#ifdef VESK_PIXEL_BYTE_SHUFFLE
/// Every conversion here only moves bytes and sets some to 255, so four pixels at once are one byte
/// shuffle and one OR.
struct ByteShuffle {
    alignas(16) uint8 index[16]; // source byte of each destination byte, 0x80 for none
    alignas(16) uint8 fill[16]; // OR-ed in afterwards
    bool usable;
};

/// The shuffle that gives what convertRow gives, found by converting four pixels whose bytes are their
/// own offsets, twice with different offsets: a byte that moves with the offsets came from that source
/// byte, a byte that stays is a constant. Anything else leaves the shuffle unusable.
template <class Src, class Dst> ByteShuffle makeByteShuffle()
{
    uint8 in[2][16];
    uint8 out[2][16];
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 16; ++k)
            in[p][k] = static_cast<uint8>(k + 0x20 * p);
    for (int p = 0; p < 2; ++p)
        convertRow<Src, Dst>(in[p], out[p], 4);
    ByteShuffle s;
    s.usable = true;
    for (size_t k = 0; k < 16; ++k) {
        s.index[k] = 0x80;
        s.fill[k] = 0;
        if (k >= 4 * Dst::size)
            continue;
        const uint8 a = out[0][k];
        const uint8 b = out[1][k];
        if (a < 4 * Src::size && b == a + 0x20)
            s.index[k] = a;
        else if (a == b)
            s.fill[k] = a;
        else
            s.usable = false;
    }
    return s;
}

inline bool cpuHasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

/// Four pixels from the 16 bytes at src.
__attribute__((target("ssse3"))) inline __m128i shuffleGroup(const uint8* src, __m128i index, __m128i fill)
{
    return _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), index), fill);
}

/// Stores the first 4 * DstSize bytes of a shuffled group of four pixels.
template <size_t DstSize> __attribute__((target("ssse3"))) inline void storeShuffled(uint8* out, __m128i v)
{
    if (DstSize == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }
    else {
        alignas(16) uint8 bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v);
        std::memcpy(out, bytes, 4 * DstSize);
    }
}

/// Converts groups of four pixels and returns how many pixels it converted; the rest is left to the
/// caller.
template <size_t SrcSize, size_t DstSize>
__attribute__((target("ssse3"))) size_t shuffleRow(const uint8* src, uint8* dst, size_t count, const ByteShuffle& s)
{
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(s.index));
    const __m128i fill = _mm_load_si128(reinterpret_cast<const __m128i*>(s.fill));
    // Four pixels per shuffle, four shuffles per step, while every 16-byte load stays inside the row.
    const size_t safe = count * SrcSize >= 16 ? (count * SrcSize - 16) / SrcSize + 1 : 0;
    size_t i = 0;
    for (; i + 16 <= safe; i += 16) {
        const __m128i a = shuffleGroup(src + i * SrcSize, index, fill);
        const __m128i b = shuffleGroup(src + (i + 4) * SrcSize, index, fill);
        const __m128i c = shuffleGroup(src + (i + 8) * SrcSize, index, fill);
        const __m128i d = shuffleGroup(src + (i + 12) * SrcSize, index, fill);
        storeShuffled<DstSize>(dst + i * DstSize, a);
        storeShuffled<DstSize>(dst + (i + 4) * DstSize, b);
        storeShuffled<DstSize>(dst + (i + 8) * DstSize, c);
        storeShuffled<DstSize>(dst + (i + 12) * DstSize, d);
    }
    for (; i + 4 <= safe; i += 4)
        storeShuffled<DstSize>(dst + i * DstSize,
            _mm_or_si128(
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * SrcSize)), index), fill));
    return i;
}
#endif

/// The loop for a pair: byte shuffles where the processor has them, then pixel by pixel for the rest.
template <class Src, class Dst> struct RowLoop {
    static void run(const uint8* src, uint8* dst, size_t count)
    {
#ifdef VESK_PIXEL_BYTE_SHUFFLE
        static const ByteShuffle shuffle = makeByteShuffle<Src, Dst>();
        if (shuffle.usable && cpuHasByteShuffle()) {
            const size_t done = shuffleRow<Src::size, Dst::size>(src, dst, count, shuffle);
            src += done * Src::size;
            dst += done * Dst::size;
            count -= done;
        }
#endif
        convertRow<Src, Dst>(src, dst, count);
    }
};

/// The dedicated loop for a pair of formats, or null when the pair goes through the general path.
inline RowConverter findRowConverter(PixelFormat src, PixelFormat dst)
{
#define VESK_PIXEL_PAIR(s, d)                                                                                          \
    if (src == PF_##s && dst == PF_##d)                                                                                \
        return &RowLoop<s, d>::run;

    switch (src) {
    case PF_L8:
        VESK_PIXEL_PAIR(L8, L16)
        VESK_PIXEL_PAIR(L8, A8R8G8B8)
        VESK_PIXEL_PAIR(L8, A8B8G8R8)
        VESK_PIXEL_PAIR(L8, B8G8R8A8)
        break;
    case PF_L16:
        VESK_PIXEL_PAIR(L16, L8)
        break;
    case PF_R8G8B8:
        VESK_PIXEL_PAIR(R8G8B8, B8G8R8)
        VESK_PIXEL_PAIR(R8G8B8, A8R8G8B8)
        VESK_PIXEL_PAIR(R8G8B8, A8B8G8R8)
        VESK_PIXEL_PAIR(R8G8B8, B8G8R8A8)
        break;
    case PF_B8G8R8:
        VESK_PIXEL_PAIR(B8G8R8, R8G8B8)
        VESK_PIXEL_PAIR(B8G8R8, A8R8G8B8)
        VESK_PIXEL_PAIR(B8G8R8, A8B8G8R8)
        VESK_PIXEL_PAIR(B8G8R8, B8G8R8A8)
        break;
    case PF_A8R8G8B8:
        VESK_PIXEL_PAIR(A8R8G8B8, L8)
        VESK_PIXEL_PAIR(A8R8G8B8, R8G8B8)
        VESK_PIXEL_PAIR(A8R8G8B8, B8G8R8)
        VESK_PIXEL_PAIR(A8R8G8B8, A8B8G8R8)
        VESK_PIXEL_PAIR(A8R8G8B8, B8G8R8A8)
        VESK_PIXEL_PAIR(A8R8G8B8, R8G8B8A8)
        break;
    case PF_A8B8G8R8:
        VESK_PIXEL_PAIR(A8B8G8R8, L8)
        VESK_PIXEL_PAIR(A8B8G8R8, A8R8G8B8)
        VESK_PIXEL_PAIR(A8B8G8R8, B8G8R8A8)
        VESK_PIXEL_PAIR(A8B8G8R8, R8G8B8A8)
        break;
    case PF_B8G8R8A8:
        VESK_PIXEL_PAIR(B8G8R8A8, L8)
        VESK_PIXEL_PAIR(B8G8R8A8, A8R8G8B8)
        VESK_PIXEL_PAIR(B8G8R8A8, A8B8G8R8)
        VESK_PIXEL_PAIR(B8G8R8A8, R8G8B8A8)
        break;
    case PF_X8R8G8B8:
        VESK_PIXEL_PAIR(X8R8G8B8, A8R8G8B8)
        VESK_PIXEL_PAIR(X8R8G8B8, A8B8G8R8)
        VESK_PIXEL_PAIR(X8R8G8B8, B8G8R8A8)
        VESK_PIXEL_PAIR(X8R8G8B8, R8G8B8A8)
        break;
    case PF_X8B8G8R8:
        VESK_PIXEL_PAIR(X8B8G8R8, A8R8G8B8)
        VESK_PIXEL_PAIR(X8B8G8R8, A8B8G8R8)
        VESK_PIXEL_PAIR(X8B8G8R8, B8G8R8A8)
        VESK_PIXEL_PAIR(X8B8G8R8, R8G8B8A8)
        break;
    case PF_R8G8B8A8:
        VESK_PIXEL_PAIR(R8G8B8A8, A8R8G8B8)
        VESK_PIXEL_PAIR(R8G8B8A8, A8B8G8R8)
        VESK_PIXEL_PAIR(R8G8B8A8, B8G8R8A8)
        break;
    default:
        break;
    }
#undef VESK_PIXEL_PAIR
    return nullptr;
}

} // namespace PixelConversion
} // namespace Vesk

#endif

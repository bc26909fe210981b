#ifndef VESK_BITWISE_H
#define VESK_BITWISE_H

#include "VeskPrerequisites.h"

#include <cmath>
#include <cstring>

namespace Vesk {

/// Scalar conversions between fixed-point, floating-point and packed representations of pixel channels.
///
/// All channel arithmetic is done in 64 bits, so channels of up to 32 bits never shift by their own width;
/// callers skip channels of 0 bits instead of asking for them.
class Bitwise {
public:
    /// The largest value of an unsigned n-bit channel (n at most 32).
    static inline uint64 fixedMax(unsigned n) { return (uint64(1) << n) - 1; }

    /// v / (2^n - 1). n must be 1 to 32.
    static inline float fixedToFloat(uint64 value, unsigned n)
    {
        return static_cast<float>(value) / static_cast<float>(fixedMax(n));
    }

    /// 0 at or below 0, 2^n - 1 at or above 1, otherwise value * 2^n truncated toward zero (NaN gives 0).
    /// n must be 1 to 32.
    static inline uint64 floatToFixed(float value, unsigned n)
    {
        if (!(value > 0.0f))
            return 0;
        if (value >= 1.0f)
            return fixedMax(n);
        return static_cast<uint64>(static_cast<double>(value) * static_cast<double>(uint64(1) << n));
    }

    /// Rescales an n-bit channel to p bits: higher bits are dropped when narrowing; when widening, 0 and the
    /// maximum map to 0 and the maximum and other values scale by 2^p / (2^n - 1), so 8-bit 128 becomes 16-bit
    /// 32896. n and p must be at most 32; a 0-bit source gives 0.
    static inline uint64 fixedToFixed(uint64 value, unsigned n, unsigned p)
    {
        if (n > p)
            return value >> (n - p);
        if (n == p)
            return value;
        if (value == 0 || n == 0)
            return 0;
        if (value == fixedMax(n))
            return fixedMax(p);
        return (value << p) / fixedMax(n);
    }

    /// A signed normalised n-bit channel (two's complement in the low n bits) as a float in [-1, 1].
    static inline float snormToFloat(uint64 value, unsigned n)
    {
        const uint64 signBit = uint64(1) << (n - 1);
        const int64 v = static_cast<int64>(value & fixedMax(n)) - static_cast<int64>((value & signBit) << 1);
        const float f = static_cast<float>(v) / static_cast<float>(signBit - 1);
        return f < -1.0f ? -1.0f : f;
    }

    /// The float clamped to [-1, 1] as a signed normalised n-bit channel: +-(2^(n-1) - 1) at the ends,
    /// otherwise value * 2^(n-1) truncated toward zero, as the unsigned rule does. Two's complement in the
    /// low n bits. NaN gives 0.
    static inline uint64 floatToSnorm(float value, unsigned n)
    {
        const int64 limit = static_cast<int64>((uint64(1) << (n - 1)) - 1);
        int64 v;
        if (!(value == value))
            v = 0;
        else if (value >= 1.0f)
            v = limit;
        else if (value <= -1.0f)
            v = -limit;
        else
            v = static_cast<int64>(static_cast<double>(value) * static_cast<double>(uint64(1) << (n - 1)));
        return static_cast<uint64>(v) & fixedMax(n);
    }

    /// Reads an unsigned little-endian integer of 1 to 8 bytes; other sizes read as 0.
    static inline uint64 intRead(const void* src, size_t n)
    {
        const uint8* p = static_cast<const uint8*>(src);
        // Fixed-size reads for the common element sizes, so no call to memcpy remains in pixel loops.
        switch (n) {
        case 1:
            return p[0];
        case 2:
            return readLittleEndian<2>(p);
        case 3:
            return readLittleEndian<2>(p) | (uint64(p[2]) << 16);
        case 4:
            return readLittleEndian<4>(p);
        case 8:
            return readLittleEndian<8>(p);
        case 5:
        case 6:
        case 7:
            return readLittleEndian<4>(p) | (intRead(p + 4, n - 4) << 32);
        default:
            return 0;
        }
    }

    /// Writes the low n bytes of value (1 to 8) little-endian; other sizes write nothing.
    static inline void intWrite(void* dest, size_t n, uint64 value)
    {
        uint8* p = static_cast<uint8*>(dest);
        switch (n) {
        case 1:
            p[0] = static_cast<uint8>(value);
            break;
        case 2:
            writeLittleEndian<2>(p, value);
            break;
        case 3:
            writeLittleEndian<2>(p, value);
            p[2] = static_cast<uint8>(value >> 16);
            break;
        case 4:
            writeLittleEndian<4>(p, value);
            break;
        case 8:
            writeLittleEndian<8>(p, value);
            break;
        case 5:
        case 6:
        case 7:
            writeLittleEndian<4>(p, value);
            intWrite(p + 4, n - 4, value >> 32);
            break;
        default:
            break;
        }
    }

    /// Packs a float into a small float with a 5-bit exponent (bias 15) and `mantissaBits` mantissa bits,
    /// with a sign bit above the exponent when `withSign` is set (binary16 is 10 bits with sign; the packed
    /// 11- and 10-bit formats are 6 and 5 bits without). The mantissa is truncated, finite values too large
    /// become infinity, NaN stays a (quiet) NaN, values below half of the smallest denormal become +0 and
    /// smaller normals become denormals. Without a sign bit every negative value, and -0, gives 0.
    static inline uint32 floatToSmallFloat(float value, unsigned mantissaBits, bool withSign)
    {
        uint32 i;
        std::memcpy(&i, &value, sizeof(i));
        const uint32 negative = i >> 31;
        const uint32 exponentField = (i >> 23) & 0xFF;
        const uint32 m = i & 0x7FFFFF;
        const uint32 expMax = 0x1F;
        const uint32 sign = withSign ? negative << (mantissaBits + 5) : 0;

        if (exponentField == 0xFF) {
            if (m != 0) // NaN: keep the top of the payload and make sure some mantissa bit is set
                return sign | (expMax << mantissaBits) | (uint32(1) << (mantissaBits - 1)) | (m >> (23 - mantissaBits));
            if (negative && !withSign)
                return 0;
            return sign | (expMax << mantissaBits);
        }
        if (negative && !withSign)
            return 0;
        // Too small even for the smallest denormal: +0, whatever the sign.
        if (exponentField <= 112 - (mantissaBits + 1))
            return 0;
        const int32 e = static_cast<int32>(exponentField) - (127 - 15);
        if (e <= 0) {
            // A denormal: the hidden bit joins the mantissa, which moves right by 1 - e places.
            const uint32 full = (m | 0x800000) >> (1 - e);
            return sign | (full >> (23 - mantissaBits));
        }
        if (e >= static_cast<int32>(expMax))
            return sign | (expMax << mantissaBits);
        return sign | (static_cast<uint32>(e) << mantissaBits) | (m >> (23 - mantissaBits));
    }

    /// The exact float value of a small float written by floatToSmallFloat, denormals, infinities and NaN
    /// included.
    static inline float smallFloatToFloat(uint32 value, unsigned mantissaBits, bool withSign)
    {
        const uint32 m = value & ((uint32(1) << mantissaBits) - 1);
        const uint32 e = (value >> mantissaBits) & 0x1F;
        const uint32 s = withSign ? (value >> (mantissaBits + 5)) & 1 : 0;
        uint32 bits;
        if (e == 0) {
            // Zero or a denormal: m * 2^(-14 - mantissaBits), exact in single precision.
            const float f = std::ldexp(static_cast<float>(m), -14 - static_cast<int>(mantissaBits));
            return s ? -f : f;
        }
        if (e == 0x1F)
            bits = (s << 31) | 0x7F800000 | (m << (23 - mantissaBits));
        else
            bits = (s << 31) | ((e + 127 - 15) << 23) | (m << (23 - mantissaBits));
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }

    /// IEEE 754 binary32 to binary16, mantissa truncated (see floatToSmallFloat).
    static inline uint16 floatToHalf(float value) { return static_cast<uint16>(floatToSmallFloat(value, 10, true)); }

    /// IEEE 754 binary16 to binary32, exact.
    static inline float halfToFloat(uint16 value) { return smallFloatToFloat(value, 10, true); }

    /// Three floats as the shared-exponent format: 9-bit mantissas for red (bits 0-8), green (9-17) and blue
    /// (18-26) and a 5-bit exponent (bias 15) in bits 27-31. Channels are clamped to [0, 65408] (NaN to 0)
    /// and rounded to the nearest step of the shared exponent.
    static inline uint32 floatToSharedExponent(float r, float g, float b)
    {
        const float maxValue = 65408.0f; // (511 / 512) * 2^16
        const float c[3] = {clampShared(r, maxValue), clampShared(g, maxValue), clampShared(b, maxValue)};
        const float maxc = std::fmax(c[0], std::fmax(c[1], c[2]));
        int exp2 = 0;
        std::frexp(maxc, &exp2); // maxc = f * 2^exp2 with f in [0.5, 1), so floor(log2(maxc)) = exp2 - 1
        const int floorLog2 = maxc > 0.0f && exp2 - 1 > -16 ? exp2 - 1 : -16;
        int shared = floorLog2 + 1 + 15;
        double scale = std::ldexp(1.0, shared - 15 - 9);
        if (static_cast<uint32>(std::floor(maxc / scale + 0.5)) == 512) {
            ++shared;
            scale *= 2.0;
        }
        uint32 out = static_cast<uint32>(shared) << 27;
        for (int i = 0; i < 3; ++i)
            out |= (static_cast<uint32>(std::floor(c[i] / scale + 0.5)) & 0x1FF) << (9 * i);
        return out;
    }

    /// Unpacks the shared-exponent format into three floats: mantissa * 2^(exponent - 24).
    static inline void sharedExponentToFloat(uint32 value, float& r, float& g, float& b)
    {
        const int e = static_cast<int>(value >> 27) - 15 - 9;
        r = std::ldexp(static_cast<float>(value & 0x1FF), e);
        g = std::ldexp(static_cast<float>((value >> 9) & 0x1FF), e);
        b = std::ldexp(static_cast<float>((value >> 18) & 0x1FF), e);
    }

private:
    template <size_t N> static inline uint64 readLittleEndian(const uint8* p)
    {
        uint64 v = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(&v, p, N);
#else
        for (size_t i = 0; i < N; ++i)
            v |= uint64(p[i]) << (8 * i);
#endif
        return v;
    }

    template <size_t N> static inline void writeLittleEndian(uint8* p, uint64 v)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(p, &v, N);
#else
        for (size_t i = 0; i < N; ++i)
            p[i] = static_cast<uint8>(v >> (8 * i));
#endif
    }

    static inline float clampShared(float v, float maxValue)
    {
        if (!(v > 0.0f))
            return 0.0f;
        return v > maxValue ? maxValue : v;
    }
};

} // namespace Vesk

#endif

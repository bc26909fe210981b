#ifndef VESK_COLOUR_VALUE_H
#define VESK_COLOUR_VALUE_H

#include "VeskMath.h"

namespace Vesk {

typedef uint32 RGBA;
typedef uint32 ARGB;
typedef uint32 ABGR;
typedef uint32 BGRA;

namespace MathDetail {
/// One packed channel: the value times 255, truncated through a signed 32-bit integer, low 8 bits. Nothing
/// is clamped (1.5 packs as 382 & 0xFF = 126, −0.5 as −127 & 0xFF = 129); a product outside the int32 range
/// or NaN packs as 0, as the SSE conversion does.
inline uint32 colourChannelByte(float v)
{
    const float s = v * 255.0f;
    const int32 i = (s >= -2147483648.0f && s < 2147483648.0f) ? int32(s) : std::numeric_limits<int32>::min();
    return uint32(i) & 0xFFu;
}
} // namespace MathDetail

/// A colour of four floats r, g, b, a, nominally in [0, 1].
class VESK_EXPORT ColourValue {
public:
    float r, g, b, a;

    explicit constexpr ColourValue(float red = 1.0f, float green = 1.0f, float blue = 1.0f, float alpha = 1.0f)
        : r(red), g(green), b(blue), a(alpha)
    {
    }

    bool operator==(const ColourValue& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColourValue& c) const { return !(*this == c); }

    // Packing: each channel times 255, truncated, low 8 bits (saturate first when channels may leave
    // [0, 1]). The name gives the byte order from the most significant byte down.
    RGBA getAsRGBA() const { return pack<0, 1, 2, 3>(); }
    ARGB getAsARGB() const { return pack<3, 0, 1, 2>(); }
    BGRA getAsBGRA() const { return pack<2, 1, 0, 3>(); }
    ABGR getAsABGR() const { return pack<3, 2, 1, 0>(); }
    /// Each byte divided by 255.
    void setAsRGBA(RGBA v) { unpack(v, r, g, b, a); }
    void setAsARGB(ARGB v) { unpack(v, a, r, g, b); }
    void setAsBGRA(BGRA v) { unpack(v, b, g, r, a); }
    void setAsABGR(ABGR v) { unpack(v, a, b, g, r); }

    /// Clamps each channel to [0, 1].
    void saturate()
    {
        r = Math::saturate(r);
        g = Math::saturate(g);
        b = Math::saturate(b);
        a = Math::saturate(a);
    }
    ColourValue saturateCopy() const
    {
        ColourValue c = *this;
        c.saturate();
        return c;
    }

    /// Hue, saturation and brightness in [0, 1]; alpha is unchanged. A hue outside [0, 1] wraps.
    void setHSB(Real hue, Real saturation, Real brightness);
    void getHSB(Real& hue, Real& saturation, Real& brightness) const;
    void getHSB(Real* hue, Real* saturation, Real* brightness) const { getHSB(*hue, *saturation, *brightness); }

    float operator[](size_t i) const { return (&r)[i]; }
    float& operator[](size_t i) { return (&r)[i]; }
    float* ptr() { return &r; }
    const float* ptr() const { return &r; }

    ColourValue operator+(const ColourValue& c) const { return ColourValue(r + c.r, g + c.g, b + c.b, a + c.a); }
    ColourValue operator-(const ColourValue& c) const { return ColourValue(r - c.r, g - c.g, b - c.b, a - c.a); }
    ColourValue operator*(const ColourValue& c) const { return ColourValue(r * c.r, g * c.g, b * c.b, a * c.a); }
    ColourValue operator/(const ColourValue& c) const { return ColourValue(r / c.r, g / c.g, b / c.b, a / c.a); }
    ColourValue operator*(float s) const { return ColourValue(r * s, g * s, b * s, a * s); }
    ColourValue operator/(float s) const
    {
        const float inv = 1.0f / s;
        return ColourValue(r * inv, g * inv, b * inv, a * inv);
    }
    ColourValue& operator+=(const ColourValue& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    ColourValue& operator-=(const ColourValue& c)
    {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        a -= c.a;
        return *this;
    }
    ColourValue& operator*=(const ColourValue& c)
    {
        r *= c.r;
        g *= c.g;
        b *= c.b;
        a *= c.a;
        return *this;
    }
    ColourValue& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }
    ColourValue& operator/=(float s)
    {
        const float inv = 1.0f / s;
        r *= inv;
        g *= inv;
        b *= inv;
        a *= inv;
        return *this;
    }

    static const ColourValue ZERO;
    static const ColourValue Black;
    static const ColourValue White;
    static const ColourValue Red;
    static const ColourValue Green;
    static const ColourValue Blue;

private:
    // Channel indices (0 r, 1 g, 2 b, 3 a) from the most significant byte down.
    template <int B3, int B2, int B1, int B0> uint32 pack() const
    {
#if VESK_MATH_SSE2
        // cvttps2dq truncates like the scalar conversion and gives 0x80000000 (low byte 0) outside the
        // int32 range or for NaN. After masking, the two saturating packs keep every byte as it is.
        const __m128i i =
            _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(&r), _mm_set1_ps(255.0f))), _mm_set1_epi32(0xFF));
        const __m128i ordered = _mm_shuffle_epi32(i, _MM_SHUFFLE(B3, B2, B1, B0));
        const __m128i words = _mm_packs_epi32(ordered, ordered);
        return uint32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
        return packScalar<B3, B2, B1, B0>();
#endif
    }

public:
    /// The portable form of the packing, kept for checking the SIMD one.
    template <int B3, int B2, int B1, int B0> uint32 packScalar() const
    {
        const float* c = &r;
        return (MathDetail::colourChannelByte(c[B3]) << 24) | (MathDetail::colourChannelByte(c[B2]) << 16) |
            (MathDetail::colourChannelByte(c[B1]) << 8) | MathDetail::colourChannelByte(c[B0]);
    }

private:
    static void unpack(uint32 v, float& c3, float& c2, float& c1, float& c0)
    {
        c3 = float((v >> 24) & 0xFF) / 255.0f;
        c2 = float((v >> 16) & 0xFF) / 255.0f;
        c1 = float((v >> 8) & 0xFF) / 255.0f;
        c0 = float(v & 0xFF) / 255.0f;
    }
};

inline ColourValue operator*(float s, const ColourValue& c)
{
    return c * s;
}

/// "ColourValue(" + r + ", " + g + ", " + b + ", " + a + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const ColourValue& c);

} // namespace Vesk

#endif

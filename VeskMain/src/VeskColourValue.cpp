/*
 * Converts colours between red, green and blue channels and hue, saturation and brightness, and
 * prints them as text. Hue is a fraction of one turn of the colour circle, with red at 0, green at
 * 1/3 and blue at 2/3. Greys carry no hue, so they read back with hue and saturation 0 whatever
 * was set. Neither conversion touches alpha.
 */
#include "VeskColourValue.h"

#include <algorithm>
#include <ostream>

namespace Vesk {

const ColourValue ColourValue::ZERO(0, 0, 0, 0);
const ColourValue ColourValue::Black(0, 0, 0);
const ColourValue ColourValue::White(1, 1, 1);
const ColourValue ColourValue::Red(1, 0, 0);
const ColourValue ColourValue::Green(0, 1, 0);
const ColourValue ColourValue::Blue(0, 0, 1);

void ColourValue::setHSB(Real hue, Real saturation, Real brightness)
{
    // Only the fraction of the hue counts; truncating as a float keeps huge values defined.
    if (!std::isfinite(hue))
        hue = 0.0f;
    else if (hue > 1.0f)
        hue -= std::trunc(hue);
    else if (hue < 0.0f)
        hue = hue - std::trunc(hue) + 1.0f;
    saturation = Math::saturate(saturation);
    brightness = Math::saturate(brightness);

    if (brightness == 0.0f) {
        r = g = b = 0.0f;
        return;
    }
    if (saturation == 0.0f) {
        r = g = b = brightness;
        return;
    }

    // The circle is cut into six sectors: the whole part picks one, the fraction blends within it.
    // Hue 0.25 at full saturation and brightness gives 1.5, so sector 1, fraction 0.5 and the
    // colour (0.5, 1, 0).
    Real hueSlice = 6.0f * hue;
    // A hue of exactly 1 gets this far; unwrapped it would reach the default case with fraction 0
    // and come out magenta instead of red.
    if (hueSlice >= 6.0f)
        hueSlice = 0.0f;
    const int sector = int(hueSlice);
    const Real fraction = hueSlice - Real(sector);
    const Real t1 = brightness * (1.0f - saturation);
    const Real t2 = brightness * (1.0f - saturation * fraction);
    const Real t3 = brightness * (1.0f - saturation * (1.0f - fraction));
    switch (sector) {
    case 0:
        r = brightness;
        g = t3;
        b = t1;
        break;
    case 1:
        r = t2;
        g = brightness;
        b = t1;
        break;
    case 2:
        r = t1;
        g = brightness;
        b = t3;
        break;
    case 3:
        r = t1;
        g = t2;
        b = brightness;
        break;
    case 4:
        r = t3;
        g = t1;
        b = brightness;
        break;
    default:
        r = brightness;
        g = t1;
        b = t2;
        break;
    }
}

void ColourValue::getHSB(Real& hue, Real& saturation, Real& brightness) const
{
    const Real vMin = std::min(r, std::min(g, b));
    const Real vMax = std::max(r, std::max(g, b));
    const Real delta = vMax - vMin;
    brightness = vMax;
    // Near-greys leave here, because delta is the divisor of the hue terms below.
    if (delta <= Real(1e-06)) {
        hue = 0;
        saturation = 0;
        return;
    }
    saturation = delta / vMax;
    const Real deltaR = (((vMax - r) / 6.0f) + (delta / 2.0f)) / delta;
    const Real deltaG = (((vMax - g) / 6.0f) + (delta / 2.0f)) / delta;
    const Real deltaB = (((vMax - b) / 6.0f) + (delta / 2.0f)) / delta;
    const Real kTolerance = std::numeric_limits<Real>::epsilon();
    if (Math::RealEqual(r, vMax, kTolerance))
        hue = deltaB - deltaG;
    else if (Math::RealEqual(g, vMax, kTolerance))
        hue = 1.0f / 3.0f + deltaR - deltaB;
    else
        hue = 2.0f / 3.0f + deltaG - deltaR;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives about -0.083, which wraps to
    // 0.917.
    if (hue < 0.0f)
        hue += 1.0f;
    if (hue > 1.0f)
        hue -= 1.0f;
}

std::ostream& operator<<(std::ostream& o, const ColourValue& c)
{
    return o << "ColourValue(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

} // namespace Vesk

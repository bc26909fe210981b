/*
 * Equality of layer blend modes: the shared settings must match, then just the argument pair that
 * the blend type uses, colour or otherwise alpha.
 */
#include "VeskBlendMode.h"

namespace Vesk {

bool LayerBlendModeEx::operator==(const LayerBlendModeEx& rhs) const
{
    if (blendType != rhs.blendType)
        return false;
    if (operation != rhs.operation || source1 != rhs.source1 || source2 != rhs.source2 || factor != rhs.factor)
        return false;
    if (blendType == LBT_COLOUR)
        return colourArg1 == rhs.colourArg1 && colourArg2 == rhs.colourArg2;
    return alphaArg1 == rhs.alphaArg1 && alphaArg2 == rhs.alphaArg2;
}

} // namespace Vesk

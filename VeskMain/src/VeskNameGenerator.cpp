/*
 * Builds successive names from a prefix and a counter.
 */
#include "VeskNameGenerator.h"

namespace Vesk {

String NameGenerator::generate()
{
    // With mNext at 7, appends 7 and leaves 8.
    return mPrefix + std::to_string(mNext++);
}

} // namespace Vesk

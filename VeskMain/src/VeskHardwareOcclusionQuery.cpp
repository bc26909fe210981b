/*
 * Gives the occlusion query's defaulted destructor its out-of-line definition.
 */
#include "VeskHardwareOcclusionQuery.h"

namespace Vesk {

HardwareOcclusionQuery::~HardwareOcclusionQuery() = default;

} // namespace Vesk

#ifndef VESK_CONFIGOPTIONMAP_H
#define VESK_CONFIGOPTIONMAP_H

#include "VeskPrerequisites.h"

#include <map>

namespace Vesk {

/// One configuration option of a render system: its current value, the values it may take (empty when
/// any text is accepted) and whether it can be changed once the render system runs.
struct ConfigOption {
    String name;
    String currentValue;
    StringVector possibleValues;
    bool immutable = false;
};

/// A render system's options by name, in name order.
typedef std::map<String, ConfigOption> ConfigOptionMap;

} // namespace Vesk

#endif

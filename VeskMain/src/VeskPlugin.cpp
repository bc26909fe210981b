#include "VeskPlugin.h"

namespace Vesk {

Plugin::~Plugin() = default;

} // namespace Vesk

#include "VeskScriptLoader.h"

namespace Vesk {

ScriptLoader::~ScriptLoader() = default;

} // namespace Vesk

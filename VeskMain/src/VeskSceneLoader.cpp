#include "VeskSceneLoader.h"

namespace Vesk {

SceneLoader::~SceneLoader() = default;

} // namespace Vesk

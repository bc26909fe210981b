#include "VeskSceneLink.h"

namespace Vesk {
namespace SceneLink {

// The render system and the viewports are not part of the library yet, so nothing can be asked of them:
// every question gets the answer for running without a render system. Once they exist, these ask
// Root::getSingletonPtr()->getRenderSystem() (when both exist) for its projection conversion
// (_convertProjectionMatrix without and with its own depth range) and to _notifyCameraRemoved, and the
// viewport for getActualHeight() and getVisibilityMask().

bool convertProjectionMatrix(const Matrix4&, Matrix4&, Matrix4&)
{
    return false;
}

void notifyCameraRemoved(Camera*)
{
}

int viewportActualHeight(const Viewport*)
{
    return 0;
}

uint32 viewportVisibilityMask(const Viewport*)
{
    return 0xFFFFFFFF;
}

} // namespace SceneLink
} // namespace Vesk

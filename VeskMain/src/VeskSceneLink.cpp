/*
 * Passes the scene classes' questions and notices on to Root's active render system or to a
 * viewport, with a fixed fallback when there is none to ask.
 */
#include "VeskSceneLink.h"

#include "VeskRenderSystem.h"
#include "VeskRoot.h"
#include "VeskViewport.h"

namespace Vesk {
namespace SceneLink {

namespace {

/// The render system the scene renders through: Root's active one, when both exist.
RenderSystem* sceneRenderSystem()
{
    // Looked up on each call and not cached, so a render system that is set or changed later is
    // picked up.
    Root* root = Root::getSingletonPtr();
    return root ? root->getRenderSystem() : nullptr;
}

} // namespace

bool convertProjectionMatrix(const Matrix4& engine, Matrix4& rs, Matrix4& rsDepth)
{
    RenderSystem* renderSystem = sceneRenderSystem();
    if (!renderSystem)
        return false;
    renderSystem->_toApiProjection(engine, rs, false);
    renderSystem->_toApiProjection(engine, rsDepth, true);
    return true;
}

void notifyCameraRemoved(Camera* cam)
{
    if (RenderSystem* renderSystem = sceneRenderSystem())
        renderSystem->_notifyCameraRemoved(cam);
}

int viewportActualHeight(const Viewport* vp)
{
    return vp ? vp->getActualHeight() : 0;
}

uint32 viewportVisibilityMask(const Viewport* vp)
{
    // With every bit set, ANDing this into another mask leaves that mask unchanged.
    return vp ? vp->getVisibilityMask() : 0xFFFFFFFF;
}

} // namespace SceneLink
} // namespace Vesk

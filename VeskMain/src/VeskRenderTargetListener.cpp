/*
 * Empty bodies for the notifications around target and viewport updates and for viewports being
 * added or removed: a listener that keeps one of them does nothing on that event.
 */
#include "VeskRenderTargetListener.h"

namespace Vesk {

RenderTargetListener::~RenderTargetListener() = default;

void RenderTargetListener::preRenderTargetUpdate(const RenderTargetEvent&)
{
}

void RenderTargetListener::postRenderTargetUpdate(const RenderTargetEvent&)
{
}

void RenderTargetListener::preViewportUpdate(const RenderTargetViewportEvent&)
{
}

void RenderTargetListener::postViewportUpdate(const RenderTargetViewportEvent&)
{
}

void RenderTargetListener::viewportAdded(const RenderTargetViewportEvent&)
{
}

void RenderTargetListener::viewportRemoved(const RenderTargetViewportEvent&)
{
}

} // namespace Vesk

#ifndef VESK_RENDERTARGETLISTENER_H
#define VESK_RENDERTARGETLISTENER_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// What a render target event is about: the target being updated.
struct RenderTargetEvent {
    RenderTarget* source;
};

/// What a viewport event of a render target is about: the viewport.
struct RenderTargetViewportEvent {
    Viewport* source;
};

/// Told about the updates of a render target and its viewports, and about viewports coming and going.
/// Register with RenderTarget::addListener; the target does not own its listeners. Every event does
/// nothing by default, so a listener overrides only what it needs.
class VESK_EXPORT RenderTargetListener {
public:
    virtual ~RenderTargetListener();

    /// Before the target's viewports are updated.
    virtual void preRenderTargetUpdate(const RenderTargetEvent& evt);
    /// After all its viewports were updated (before the buffers are swapped).
    virtual void postRenderTargetUpdate(const RenderTargetEvent& evt);
    /// Before one viewport is updated.
    virtual void preViewportUpdate(const RenderTargetViewportEvent& evt);
    virtual void postViewportUpdate(const RenderTargetViewportEvent& evt);
    /// A viewport was added to the target.
    virtual void viewportAdded(const RenderTargetViewportEvent& evt);
    /// A viewport is about to be removed (and deleted).
    virtual void viewportRemoved(const RenderTargetViewportEvent& evt);
};

} // namespace Vesk

#endif

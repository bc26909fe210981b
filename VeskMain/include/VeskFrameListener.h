#ifndef VESK_FRAME_LISTENER_H
#define VESK_FRAME_LISTENER_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// The times handed to frame listeners, in seconds, measured by the engine's timer and smoothed over the
/// period set with Root::setFrameSmoothingPeriod.
struct FrameEvent {
    /// Since the last frame event of any kind.
    float timeSinceLastEvent = 0.0f;
    /// Since the last event of the same kind (started, rendering queued or ended).
    float timeSinceLastFrame = 0.0f;
};

/// Receives the three events of every frame. Returning false from any of them ends the frame early and,
/// in Root::startRendering, the rendering loop.
///
/// Listeners may add or remove listeners (themselves included) from inside an event: the change takes
/// effect at the next event. The engine does not own its listeners.
class VESK_EXPORT FrameListener {
public:
    /// Before any render target is updated.
    virtual bool frameStarted(const FrameEvent& evt);
    /// After every render target has been updated and before the buffers are swapped, while the GPU may
    /// still be drawing: the place for CPU work that should overlap the GPU's.
    virtual bool frameRenderingQueued(const FrameEvent& evt);
    /// After the buffers have been swapped.
    virtual bool frameEnded(const FrameEvent& evt);

    virtual ~FrameListener();
};

} // namespace Vesk

#endif

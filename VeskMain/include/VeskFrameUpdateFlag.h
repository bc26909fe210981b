#ifndef VESK_FRAME_UPDATE_FLAG_H
#define VESK_FRAME_UPDATE_FLAG_H

#include "VeskFrameListener.h"

namespace Vesk {

/// The process-wide frame counter and "something moved this frame" flag. Scene nodes stamp the counter
/// when their transforms are recomputed; the visible-object walk raises the flag when it meets a node
/// stamped in the current frame, so that work that only matters after a change (shadow maps of a static
/// scene, for instance) can be skipped.
///
/// Root registers the instance as a frame listener; the counter advances when a frame ends. Both fields
/// belong to the rendering thread and are not synchronised.
class VESK_EXPORT FrameUpdateFlag : public FrameListener {
public:
    /// The one instance, created on first use (safely, even when two threads ask at once) and kept until
    /// the process ends.
    static FrameUpdateFlag& getSingleton();

    /// Adds one to the counter (0xFFFFFFFF goes back to 0).
    bool frameEnded(const FrameEvent& evt) override;

    uint32 getFrameCounter() const { return mFrameCounter; }
    bool getSomethingMoved() const { return mSomethingMoved; }
    void setSomethingMoved(bool moved) { mSomethingMoved = moved; }

protected:
    FrameUpdateFlag() = default;
    ~FrameUpdateFlag() override;

    uint32 mFrameCounter = 0;
    bool mSomethingMoved = false;
};

} // namespace Vesk

#endif

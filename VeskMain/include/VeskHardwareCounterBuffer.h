#ifndef VESK_HARDWARECOUNTERBUFFER_H
#define VESK_HARDWARECOUNTERBUFFER_H

#include "VeskHardwareBuffer.h"
#include "VeskSharedPtr.h"

namespace Vesk {

/// A named block of raw bytes for render systems that bind counter buffers to programs.
class VESK_EXPORT HardwareCounterBuffer : public HardwareBuffer {
public:
    /// `mgr` (may be null) is told when the buffer is destroyed.
    HardwareCounterBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes, HardwareBuffer::Usage usage,
        bool useShadowBuffer = false, const String& name = "");
    ~HardwareCounterBuffer() override;

    HardwareBufferManagerBase* getManager() const { return mMgr; }
    const String& getName() const { return mName; }

    /// Called by the manager when it is destroyed before this buffer, so the buffer stops reporting to it.
    void _notifyManagerDestroyed() { mMgr = nullptr; }

protected:
    HardwareBufferManagerBase* mMgr;
    String mName;
};

} // namespace Vesk

#endif

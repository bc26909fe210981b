#ifndef VESK_HARDWAREINDEXBUFFER_H
#define VESK_HARDWAREINDEXBUFFER_H

#include "VeskHardwareBuffer.h"
#include "VeskSharedPtr.h"

namespace Vesk {

/// A buffer of 16- or 32-bit vertex indexes.
class VESK_EXPORT HardwareIndexBuffer : public HardwareBuffer {
public:
    /// The values are stored in mesh files.
    enum IndexType { INDEX_16BIT = 0, INDEX_32BIT = 1 };

    /// `mgr` (may be null) is told when the buffer is destroyed. A size that does not fit 32 bits raises
    /// InvalidParametersException.
    HardwareIndexBuffer(HardwareBufferManagerBase* mgr, IndexType idxType, size_t numIndexes,
        HardwareBuffer::Usage usage, bool useSystemMemory, bool useShadowBuffer);
    ~HardwareIndexBuffer() override;

    HardwareBufferManagerBase* getManager() const { return mMgr; }
    IndexType getType() const { return mIndexType; }
    size_t getNumIndexes() const { return mNumIndexes; }
    /// Bytes per index: 2 or 4.
    size_t getIndexSize() const { return mIndexSize; }

    /// Called by the manager when it is destroyed before this buffer, so the buffer stops reporting to it.
    void _notifyManagerDestroyed() { mMgr = nullptr; }

protected:
    HardwareBufferManagerBase* mMgr;
    IndexType mIndexType;
    size_t mNumIndexes;
    size_t mIndexSize;
};

} // namespace Vesk

#endif

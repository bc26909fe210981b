/*
 * Derives an index buffer's byte size from index type and count, adds an optional shadow copy, and
 * reports the buffer's end to its manager.
 */
#include "VeskHardwareIndexBuffer.h"

#include "VeskDefaultHardwareBufferManager.h"
#include "VeskHardwareBufferManager.h"

namespace Vesk {

HardwareIndexBuffer::HardwareIndexBuffer(HardwareBufferManagerBase* mgr, IndexType idxType, size_t numIndexes,
    HardwareBuffer::Usage usage, bool useSystemMemory, bool useShadowBuffer)
    : HardwareBuffer(usage, useSystemMemory, useShadowBuffer), mMgr(mgr), mIndexType(idxType), mNumIndexes(numIndexes),
      mIndexSize(idxType == INDEX_32BIT ? sizeof(uint32) : sizeof(uint16))
{
    // Whatever is not INDEX_32BIT counts as 2 bytes, so 100 indexes need 200 bytes, or 400 as
    // 32-bit.
    mSizeInBytes = checkedBufferSize(mIndexSize, numIndexes, "HardwareIndexBuffer::HardwareIndexBuffer");
    if (useShadowBuffer)
        mShadowBuffer.reset(new DefaultHardwareIndexBuffer(idxType, numIndexes, BUF_DYNAMIC));
}

HardwareIndexBuffer::~HardwareIndexBuffer()
{
    if (mMgr)
        mMgr->_notifyIndexBufferDestroyed(this);
}

} // namespace Vesk

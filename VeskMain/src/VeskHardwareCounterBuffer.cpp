/*
 * Sets up the size and optional shadow copy of a counter buffer, and tells its manager when the
 * buffer dies.
 */
#include "VeskHardwareCounterBuffer.h"

#include "VeskDefaultHardwareBufferManager.h"
#include "VeskHardwareBufferManager.h"

namespace Vesk {

HardwareCounterBuffer::HardwareCounterBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : HardwareBuffer(usage, false, useShadowBuffer), mMgr(mgr), mName(name)
{
    mSizeInBytes = checkedBufferSize(sizeBytes, 1, "HardwareCounterBuffer::HardwareCounterBuffer");
    if (useShadowBuffer)
        mShadowBuffer.reset(new DefaultHardwareCounterBuffer(nullptr, sizeBytes, BUF_DYNAMIC, false, name));
}

HardwareCounterBuffer::~HardwareCounterBuffer()
{
    // Without a manager there is nobody to notify, which is the case for the shadow made above.
    if (mMgr)
        mMgr->_notifyCounterBufferDestroyed(this);
}

} // namespace Vesk

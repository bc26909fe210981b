/*
 * Sets up a uniform buffer's size and optional shadow copy, and reports its destruction to the
 * manager it was created with.
 */
#include "VeskHardwareUniformBuffer.h"

#include "VeskDefaultHardwareBufferManager.h"
#include "VeskHardwareBufferManager.h"

namespace Vesk {

HardwareUniformBuffer::HardwareUniformBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : HardwareBuffer(usage, false, useShadowBuffer), mMgr(mgr), mName(name)
{
    mSizeInBytes = checkedBufferSize(sizeBytes, 1, "HardwareUniformBuffer::HardwareUniformBuffer");
    // The shadow gets a null manager, so its own end is reported to nobody.
    if (useShadowBuffer)
        mShadowBuffer.reset(new DefaultHardwareUniformBuffer(nullptr, sizeBytes, BUF_DYNAMIC, false, name));
}

HardwareUniformBuffer::~HardwareUniformBuffer()
{
    if (mMgr)
        mMgr->_notifyUniformBufferDestroyed(this);
}

} // namespace Vesk

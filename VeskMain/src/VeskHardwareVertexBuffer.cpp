/*
 * Sizes a vertex buffer and its optional shadow, tells the manager when it dies, and guards the
 * two instancing settings, which start as per-vertex data with a step rate of 1.
 */
#include "VeskHardwareVertexBuffer.h"

#include "VeskDefaultHardwareBufferManager.h"
#include "VeskException.h"
#include "VeskGeometryLink.h"
#include "VeskHardwareBufferManager.h"

namespace Vesk {

HardwareVertexBuffer::HardwareVertexBuffer(HardwareBufferManagerBase* mgr, size_t vertexSize, size_t numVertices,
    HardwareBuffer::Usage usage, bool useSystemMemory, bool useShadowBuffer)
    : HardwareBuffer(usage, useSystemMemory, useShadowBuffer), mMgr(mgr), mNumVertices(numVertices),
      mVertexSize(vertexSize), mIsInstanceData(false), mInstanceDataStepRate(1)
{
    mSizeInBytes = checkedBufferSize(vertexSize, numVertices, "HardwareVertexBuffer::HardwareVertexBuffer");
    // The shadow reports to no manager: it is never shared, and it must not outlive a manager's notice.
    if (useShadowBuffer)
        mShadowBuffer.reset(new DefaultHardwareVertexBuffer(nullptr, vertexSize, numVertices, BUF_DYNAMIC));
}

HardwareVertexBuffer::~HardwareVertexBuffer()
{
    // Derived parts are already destroyed when this runs, so the manager must not rely on them.
    if (mMgr)
        mMgr->_notifyVertexBufferDestroyed(this);
}

void HardwareVertexBuffer::checkIfVertexInstanceDataIsSupported()
{
    if (!GeometryLink::renderSystemSupportsVertexInstanceData())
        VESK_THROW(Exception::EXC_RENDERING_API, "vertex instance data is not supported by the render system.",
            "HardwareVertexBuffer::checkIfInstanceDataSupported");
}

void HardwareVertexBuffer::setIsInstanceData(bool val)
{
    // Only the switch from off to on asks the render system; a throw there leaves the flag off,
    // and turning it off needs no support.
    if (val && !mIsInstanceData)
        checkIfVertexInstanceDataIsSupported();
    mIsInstanceData = val;
}

void HardwareVertexBuffer::setInstanceDataStepRate(size_t val)
{
    // Checked before the store, so a rejected 0 leaves the old rate in place.
    if (val == 0)
        VESK_THROW(Exception::EXC_RENDERING_API, "Instance data step rate must be bigger then 0.",
            "HardwareVertexBuffer::setInstanceDataStepRate");
    mInstanceDataStepRate = val;
}

} // namespace Vesk

#ifndef VESK_HARDWAREVERTEXBUFFER_H
#define VESK_HARDWAREVERTEXBUFFER_H

#include "VeskHardwareBuffer.h"
#include "VeskSharedPtr.h"

namespace Vesk {

/// A buffer of vertices of one size, bound to a vertex declaration's source through a VertexBufferBinding.
class VESK_EXPORT HardwareVertexBuffer : public HardwareBuffer {
public:
    /// `mgr` (may be null) is told when the buffer is destroyed. A size that does not fit 32 bits raises
    /// InvalidParametersException.
    HardwareVertexBuffer(HardwareBufferManagerBase* mgr, size_t vertexSize, size_t numVertices,
        HardwareBuffer::Usage usage, bool useSystemMemory, bool useShadowBuffer);
    ~HardwareVertexBuffer() override;

    HardwareBufferManagerBase* getManager() const { return mMgr; }
    size_t getVertexSize() const { return mVertexSize; }
    size_t getNumVertices() const { return mNumVertices; }
    bool isInstanceData() const { return mIsInstanceData; }
    size_t getInstanceDataStepRate() const { return mInstanceDataStepRate; }

    /// Marks the buffer as per-instance data; turning it on asks checkIfVertexInstanceDataIsSupported first.
    void setIsInstanceData(bool val);
    /// How many instances use each element; 0 raises RenderingAPIException.
    void setInstanceDataStepRate(size_t val);

    /// Called by the manager when it is destroyed before this buffer, so the buffer stops reporting to it.
    void _notifyManagerDestroyed() { mMgr = nullptr; }

protected:
    /// Raises RenderingAPIException unless the current render system can draw per-instance vertex data.
    /// Render systems that know the answer themselves override it.
    virtual void checkIfVertexInstanceDataIsSupported();

    HardwareBufferManagerBase* mMgr;
    size_t mNumVertices;
    size_t mVertexSize;
    bool mIsInstanceData;
    size_t mInstanceDataStepRate;
};

} // namespace Vesk

#endif

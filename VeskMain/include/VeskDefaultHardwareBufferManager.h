#ifndef VESK_DEFAULTHARDWAREBUFFERMANAGER_H
#define VESK_DEFAULTHARDWAREBUFFERMANAGER_H

#include "VeskPrerequisites.h"

#include "VeskHardwareBufferManager.h"

#include <utility>

namespace Vesk {

/// The behaviour shared by the system-memory buffers, on top of one of the buffer kinds: the bytes live in one
/// zeroed, aligned block, every access is checked against the buffer's size, lock options are irrelevant and
/// there is nothing to sync.
template <class BufferKind> class SystemMemoryBuffer : public BufferKind {
public:
    ~SystemMemoryBuffer() override { HardwareBuffer::freeSystemMemory(mData); }

    using HardwareBuffer::lock;
    void* lock(size_t offset, size_t length, HardwareBuffer::LockOptions) override
    {
        return this->lockSystemMemory(mData, offset, length);
    }
    void unlock() override { this->mIsLocked = false; }
    void readData(size_t offset, size_t length, void* dest) override
    {
        this->readSystemMemory(mData, offset, length, dest);
    }
    void writeData(size_t offset, size_t length, const void* source, bool = false) override
    {
        this->writeSystemMemory(mData, offset, length, source);
    }

protected:
    template <typename... Args> explicit SystemMemoryBuffer(Args&&... args)
        : BufferKind(std::forward<Args>(args)...), mData(HardwareBuffer::allocateSystemMemory(this->mSizeInBytes))
    {
        this->mSystemMemory = true;
    }
    // Reached only from the owner of a shadow, with a range its own lock has checked.
    void* lockImpl(size_t offset, size_t, HardwareBuffer::LockOptions) override { return mData + offset; }
    void unlockImpl() override { }

    unsigned char* mData;
};

// System-memory buffers: the shadows of GPU buffers, data only the CPU processes (edge lists, shadow volumes,
// software blending sources), and everything when no render system runs.

class VESK_EXPORT DefaultHardwareVertexBuffer : public SystemMemoryBuffer<HardwareVertexBuffer> {
public:
    DefaultHardwareVertexBuffer(size_t vertexSize, size_t numVertices, HardwareBuffer::Usage usage);
    DefaultHardwareVertexBuffer(
        HardwareBufferManagerBase* mgr, size_t vertexSize, size_t numVertices, HardwareBuffer::Usage usage);
    ~DefaultHardwareVertexBuffer() override;
};

class VESK_EXPORT DefaultHardwareIndexBuffer : public SystemMemoryBuffer<HardwareIndexBuffer> {
public:
    /// `mgr` (may be null) is told when the buffer is destroyed.
    DefaultHardwareIndexBuffer(
        IndexType idxType, size_t numIndexes, HardwareBuffer::Usage usage, HardwareBufferManagerBase* mgr = nullptr);
    ~DefaultHardwareIndexBuffer() override;
};

class VESK_EXPORT DefaultHardwareUniformBuffer : public SystemMemoryBuffer<HardwareUniformBuffer> {
public:
    DefaultHardwareUniformBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes, HardwareBuffer::Usage usage,
        bool useShadowBuffer = false, const String& name = "");
    ~DefaultHardwareUniformBuffer() override;
};

class VESK_EXPORT DefaultHardwareCounterBuffer : public SystemMemoryBuffer<HardwareCounterBuffer> {
public:
    DefaultHardwareCounterBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes, HardwareBuffer::Usage usage,
        bool useShadowBuffer = false, const String& name = "");
    ~DefaultHardwareCounterBuffer() override;
};

/// A buffer manager that makes only system-memory buffers. Every buffer it makes is registered, so destroying
/// a source buffer releases its temporary copies.
class VESK_EXPORT DefaultHardwareBufferManagerBase : public HardwareBufferManagerBase {
    friend class DefaultHardwareBufferManager;

public:
    DefaultHardwareBufferManagerBase();
    ~DefaultHardwareBufferManagerBase() override;

    /// The shadow flag is ignored: system-memory buffers need no shadow.
    HardwareVertexBufferSharedPtr createVertexBuffer(
        size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadowBuffer = false) override;
    /// The shadow flag is ignored: system-memory buffers need no shadow.
    HardwareIndexBufferSharedPtr createIndexBuffer(HardwareIndexBuffer::IndexType itype, size_t numIndexes,
        HardwareBuffer::Usage usage, bool useShadowBuffer = false) override;
    /// Raises RenderingAPIException: rendering into vertex buffers needs a GPU.
    RenderToVertexBufferSharedPtr createRenderToVertexBuffer() override;
    HardwareUniformBufferSharedPtr createUniformBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") override;
    HardwareCounterBufferSharedPtr createCounterBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") override;

private:
    // The buffers report to, and are registered with, `owner` rather than this manager: the engine-wide
    // default manager forwards its creators here and must see the buffers as its own.
    explicit DefaultHardwareBufferManagerBase(HardwareBufferManagerBase* owner);

    HardwareBufferManagerBase* mOwner;
};

/// The engine-wide buffer manager for running without a render system.
class VESK_EXPORT DefaultHardwareBufferManager : public HardwareBufferManager {
public:
    DefaultHardwareBufferManager();
    ~DefaultHardwareBufferManager() override;

    HardwareVertexBufferSharedPtr createVertexBuffer(
        size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadowBuffer = false) override;
    HardwareIndexBufferSharedPtr createIndexBuffer(HardwareIndexBuffer::IndexType itype, size_t numIndexes,
        HardwareBuffer::Usage usage, bool useShadowBuffer = false) override;
    RenderToVertexBufferSharedPtr createRenderToVertexBuffer() override;
    HardwareUniformBufferSharedPtr createUniformBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") override;
    HardwareCounterBufferSharedPtr createCounterBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") override;

private:
    DefaultHardwareBufferManagerBase* mImpl;
};

} // namespace Vesk

#endif

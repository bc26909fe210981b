#include "VeskDefaultHardwareBufferManager.h"

#include "VeskAlignedAllocator.h"
#include "VeskException.h"

#include <cstring>
#include <new>

namespace Vesk {

namespace {
// Vertex and constant data is read by SIMD code, so it gets the engine's aligned blocks. Blocks start zeroed:
// a shadow is copied to the GPU by ranges, and bytes nobody wrote should not carry old heap contents there.
unsigned char* allocateAlignedBlock(size_t size)
{
    void* block = AlignedMemory::allocate(size);
    if (!block)
        throw std::bad_alloc();
    std::memset(block, 0, size);
    return static_cast<unsigned char*>(block);
}
} // namespace

DefaultHardwareVertexBuffer::DefaultHardwareVertexBuffer(
    size_t vertexSize, size_t numVertices, HardwareBuffer::Usage usage)
    : DefaultHardwareVertexBuffer(nullptr, vertexSize, numVertices, usage)
{
}

DefaultHardwareVertexBuffer::DefaultHardwareVertexBuffer(
    HardwareBufferManagerBase* mgr, size_t vertexSize, size_t numVertices, HardwareBuffer::Usage usage)
    : SystemMemoryBuffer(mgr, vertexSize, numVertices, usage, true, false)
{
    mData = allocateAlignedBlock(mSizeInBytes);
}

DefaultHardwareVertexBuffer::~DefaultHardwareVertexBuffer()
{
    AlignedMemory::deallocate(mData);
}

DefaultHardwareIndexBuffer::DefaultHardwareIndexBuffer(
    IndexType idxType, size_t numIndexes, HardwareBuffer::Usage usage, HardwareBufferManagerBase* mgr)
    : SystemMemoryBuffer(mgr, idxType, numIndexes, usage, true, false)
{
    mData = new unsigned char[mSizeInBytes]();
}

DefaultHardwareIndexBuffer::~DefaultHardwareIndexBuffer()
{
    delete[] mData;
}

DefaultHardwareUniformBuffer::DefaultHardwareUniformBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : SystemMemoryBuffer(mgr, sizeBytes, usage, useShadowBuffer, name)
{
    mSystemMemory = true;
    mData = allocateAlignedBlock(mSizeInBytes);
}

DefaultHardwareUniformBuffer::~DefaultHardwareUniformBuffer()
{
    AlignedMemory::deallocate(mData);
}

DefaultHardwareCounterBuffer::DefaultHardwareCounterBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : SystemMemoryBuffer(mgr, sizeBytes, usage, useShadowBuffer, name)
{
    mSystemMemory = true;
    mData = allocateAlignedBlock(mSizeInBytes);
}

DefaultHardwareCounterBuffer::~DefaultHardwareCounterBuffer()
{
    AlignedMemory::deallocate(mData);
}

// ---------------------------------------------------------------------------------------------------------------

DefaultHardwareBufferManagerBase::DefaultHardwareBufferManagerBase() : mOwner(this)
{
}

DefaultHardwareBufferManagerBase::DefaultHardwareBufferManagerBase(HardwareBufferManagerBase* owner) : mOwner(owner)
{
}

DefaultHardwareBufferManagerBase::~DefaultHardwareBufferManagerBase()
{
    destroyAllDeclarations();
    destroyAllBindings();
}

HardwareVertexBufferSharedPtr DefaultHardwareBufferManagerBase::createVertexBuffer(
    size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool)
{
    HardwareVertexBufferSharedPtr buf(new DefaultHardwareVertexBuffer(mOwner, vertexSize, numVerts, usage));
    mOwner->_registerVertexBuffer(buf.get());
    return buf;
}

HardwareIndexBufferSharedPtr DefaultHardwareBufferManagerBase::createIndexBuffer(
    HardwareIndexBuffer::IndexType itype, size_t numIndexes, HardwareBuffer::Usage usage, bool)
{
    HardwareIndexBufferSharedPtr buf(new DefaultHardwareIndexBuffer(itype, numIndexes, usage, mOwner));
    mOwner->_registerIndexBuffer(buf.get());
    return buf;
}

RenderToVertexBufferSharedPtr DefaultHardwareBufferManagerBase::createRenderToVertexBuffer()
{
    VESK_THROW(Exception::EXC_RENDERING_API, "Cannot create RenderToVertexBuffer in DefaultHardwareBufferManagerBase",
        "DefaultHardwareBufferManagerBase::createRenderToVertexBuffer");
}

HardwareUniformBufferSharedPtr DefaultHardwareBufferManagerBase::createUniformBuffer(
    size_t sizeBytes, HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
{
    HardwareUniformBufferSharedPtr buf(
        new DefaultHardwareUniformBuffer(mOwner, sizeBytes, usage, useShadowBuffer, name));
    mOwner->_registerUniformBuffer(buf.get());
    return buf;
}

HardwareCounterBufferSharedPtr DefaultHardwareBufferManagerBase::createCounterBuffer(
    size_t sizeBytes, HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
{
    HardwareCounterBufferSharedPtr buf(
        new DefaultHardwareCounterBuffer(mOwner, sizeBytes, usage, useShadowBuffer, name));
    mOwner->_registerCounterBuffer(buf.get());
    return buf;
}

// ---------------------------------------------------------------------------------------------------------------

DefaultHardwareBufferManager::DefaultHardwareBufferManager() : mImpl(new DefaultHardwareBufferManagerBase(this))
{
}

DefaultHardwareBufferManager::~DefaultHardwareBufferManager()
{
    destroyAllDeclarations();
    destroyAllBindings();
    delete mImpl;
}

HardwareVertexBufferSharedPtr DefaultHardwareBufferManager::createVertexBuffer(
    size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadowBuffer)
{
    return mImpl->createVertexBuffer(vertexSize, numVerts, usage, useShadowBuffer);
}

HardwareIndexBufferSharedPtr DefaultHardwareBufferManager::createIndexBuffer(
    HardwareIndexBuffer::IndexType itype, size_t numIndexes, HardwareBuffer::Usage usage, bool useShadowBuffer)
{
    return mImpl->createIndexBuffer(itype, numIndexes, usage, useShadowBuffer);
}

RenderToVertexBufferSharedPtr DefaultHardwareBufferManager::createRenderToVertexBuffer()
{
    return mImpl->createRenderToVertexBuffer();
}

HardwareUniformBufferSharedPtr DefaultHardwareBufferManager::createUniformBuffer(
    size_t sizeBytes, HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
{
    return mImpl->createUniformBuffer(sizeBytes, usage, useShadowBuffer, name);
}

HardwareCounterBufferSharedPtr DefaultHardwareBufferManager::createCounterBuffer(
    size_t sizeBytes, HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
{
    return mImpl->createCounterBuffer(sizeBytes, usage, useShadowBuffer, name);
}

} // namespace Vesk

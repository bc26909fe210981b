/*
 * Creates vertex, index, uniform and counter buffers whose storage comes from SystemMemoryBuffer.
 * DefaultHardwareBufferManagerBase does the work: it constructs a buffer, registers it with the
 * manager in mOwner and returns it in a shared pointer. DefaultHardwareBufferManager is a front
 * that forwards its create calls to such an object, held in mImpl. Because the front passes itself
 * as owner, buffers made through it are tied to and registered with the front, not the inner
 * object.
 */
#include "VeskDefaultHardwareBufferManager.h"

#include "VeskException.h"

namespace Vesk {

// Passes a null manager, for a vertex buffer made outside any manager; nothing in this constructor
// registers it.
DefaultHardwareVertexBuffer::DefaultHardwareVertexBuffer(
    size_t vertexSize, size_t numVertices, HardwareBuffer::Usage usage)
    : SystemMemoryBuffer(nullptr, vertexSize, numVertices, usage, true, false)
{
}

DefaultHardwareVertexBuffer::DefaultHardwareVertexBuffer(
    HardwareBufferManagerBase* mgr, size_t vertexSize, size_t numVertices, HardwareBuffer::Usage usage)
    : SystemMemoryBuffer(mgr, vertexSize, numVertices, usage, true, false)
{
}

// The manager is the last argument here, not the first as in the other buffer classes. The base
// gets fixed flags, so a caller has no say over shadowing.
DefaultHardwareIndexBuffer::DefaultHardwareIndexBuffer(
    IndexType idxType, size_t numIndexes, HardwareBuffer::Usage usage, HardwareBufferManagerBase* mgr)
    : SystemMemoryBuffer(mgr, idxType, numIndexes, usage, true, false)
{
}

// Unlike the vertex and index classes, this one hands the caller's shadow flag and name on to the
// base.
DefaultHardwareUniformBuffer::DefaultHardwareUniformBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : SystemMemoryBuffer(mgr, sizeBytes, usage, useShadowBuffer, name)
{
}

DefaultHardwareCounterBuffer::DefaultHardwareCounterBuffer(HardwareBufferManagerBase* mgr, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : SystemMemoryBuffer(mgr, sizeBytes, usage, useShadowBuffer, name)
{
}

// The destructors anchor the classes' vtables in the engine library.
DefaultHardwareVertexBuffer::~DefaultHardwareVertexBuffer() = default;
DefaultHardwareIndexBuffer::~DefaultHardwareIndexBuffer() = default;
DefaultHardwareUniformBuffer::~DefaultHardwareUniformBuffer() = default;
DefaultHardwareCounterBuffer::~DefaultHardwareCounterBuffer() = default;

// ---------------------------------------------------------------------------------------------------------------

DefaultHardwareBufferManagerBase::DefaultHardwareBufferManagerBase() : mOwner(this)
{
}

// The owner is kept as a bare pointer and not deleted here, so it must stay valid for as long as
// buffers are created through this object.
DefaultHardwareBufferManagerBase::DefaultHardwareBufferManagerBase(HardwareBufferManagerBase* owner) : mOwner(owner)
{
}

DefaultHardwareBufferManagerBase::~DefaultHardwareBufferManagerBase()
{
    // Done in this destructor because the object still has its full type here; a virtual call made
    // from a base class destructor would no longer reach this class.
    destroyAllDeclarations();
    destroyAllBindings();
}

// The unnamed last parameter is ignored: asking for a shadow buffer changes nothing for vertex
// buffers, nor for index buffers below.
HardwareVertexBufferSharedPtr DefaultHardwareBufferManagerBase::createVertexBuffer(
    size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool)
{
    // The shared pointer takes the buffer before registration, so the buffer is freed if
    // registering throws.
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
    // No return follows because the throw leaves the function. Callers must be ready for the
    // exception rather than test for a null result.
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
    // The front clears its own declarations and bindings first, then deletes mImpl, whose
    // destructor does the same for itself. That destructor does not go through mOwner, which by
    // then points at an object being destroyed.
    destroyAllDeclarations();
    destroyAllBindings();
    delete mImpl;
}

HardwareVertexBufferSharedPtr DefaultHardwareBufferManager::createVertexBuffer(
    size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadowBuffer)
{
    // The shadow flag is passed on for the sake of the shared signature; the implementation drops
    // it.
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
    // Here the shadow flag and the name do take effect, since the implementation passes both to
    // the buffer.
    return mImpl->createUniformBuffer(sizeBytes, usage, useShadowBuffer, name);
}

HardwareCounterBufferSharedPtr DefaultHardwareBufferManager::createCounterBuffer(
    size_t sizeBytes, HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
{
    return mImpl->createCounterBuffer(sizeBytes, usage, useShadowBuffer, name);
}

} // namespace Vesk

/*
 * Creates the render system's hardware buffers and keeps the vertex array cache in step with them.
 * The create methods for vertex, index, uniform and counter buffers build a buffer, register its
 * raw pointer and return a shared pointer to it. When a buffer object, declaration or binding goes
 * away, the cache is told first, so that no vertex array refers to something already freed. The
 * state cache passed in must outlive the manager.
 */
#include "VeskGLHardwareBufferManager.h"

#include "VeskGLHardwareBuffer.h"

#include <VeskException.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexDeclaration.h>

namespace Vesk {

GLHardwareBufferManager::GLHardwareBufferManager(GLStateCache* stateCache) : mVertexArrays(stateCache)
{
}

template <class BufferSet> void GLHardwareBufferManager::releaseBufferObjects(const BufferSet& buffers)
{
    for (HardwareBuffer* buffer : buffers) {
        // Buffers without a GL object yield null and are skipped. The released ones remain C++
        // objects for whoever still holds them, but their data calls throw from then on.
        if (GLBufferObject* object = GLBufferObjectOwner::find(buffer))
            object->_release();
    }
}

GLHardwareBufferManager::~GLHardwareBufferManager()
{
    // The base class would destroy the declarations and bindings without the overrides below, leaving their
    // vertex arrays behind.
    destroyAllDeclarations();
    destroyAllBindings();
    // The arrays go before the buffer names they refer to are deleted below.
    mVertexArrays.clear();
    releaseBufferObjects(mVertexBuffers);
    releaseBufferObjects(mIndexBuffers);
    releaseBufferObjects(mUniformBuffers);
    releaseBufferObjects(mCounterBuffers);
}

HardwareVertexBufferSharedPtr GLHardwareBufferManager::createVertexBuffer(
    size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadowBuffer)
{
    GLHardwareVertexBuffer* buffer = new GLHardwareVertexBuffer(this, vertexSize, numVerts, usage, useShadowBuffer);
    _registerVertexBuffer(buffer);
    return HardwareVertexBufferSharedPtr(buffer);
}

HardwareIndexBufferSharedPtr GLHardwareBufferManager::createIndexBuffer(
    HardwareIndexBuffer::IndexType itype, size_t numIndexes, HardwareBuffer::Usage usage, bool useShadowBuffer)
{
    GLHardwareIndexBuffer* buffer = new GLHardwareIndexBuffer(this, itype, numIndexes, usage, useShadowBuffer);
    _registerIndexBuffer(buffer);
    return HardwareIndexBufferSharedPtr(buffer);
}

RenderToVertexBufferSharedPtr GLHardwareBufferManager::createRenderToVertexBuffer()
{
    VESK_THROW(Exception::EXC_RENDERING_API, "The OpenGL render system cannot render into vertex buffers.",
        "GLHardwareBufferManager::createRenderToVertexBuffer");
}

HardwareUniformBufferSharedPtr GLHardwareBufferManager::createUniformBuffer(
    size_t sizeBytes, HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
{
    GLHardwareUniformBuffer* buffer = new GLHardwareUniformBuffer(this, sizeBytes, usage, useShadowBuffer, name);
    _registerUniformBuffer(buffer);
    return HardwareUniformBufferSharedPtr(buffer);
}

HardwareCounterBufferSharedPtr GLHardwareBufferManager::createCounterBuffer(
    size_t sizeBytes, HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
{
    GLHardwareCounterBuffer* buffer = new GLHardwareCounterBuffer(this, sizeBytes, usage, useShadowBuffer, name);
    _registerCounterBuffer(buffer);
    return HardwareCounterBufferSharedPtr(buffer);
}

void GLHardwareBufferManager::_notifyBufferObjectDestroyed(GLBufferObject& object)
{
    // Called from the buffer object's destructor while its GL name still exists.
    mVertexArrays.forgetBufferObject(object);
}

void GLHardwareBufferManager::destroyVertexDeclarationImpl(VertexDeclaration* decl)
{
    // Must come before the base class frees the declaration: a new one could get the same address
    // and be taken for the old one.
    mVertexArrays.forgetOwner(decl);
    HardwareBufferManager::destroyVertexDeclarationImpl(decl);
}

void GLHardwareBufferManager::destroyVertexBufferBindingImpl(VertexBufferBinding* binding)
{
    mVertexArrays.forgetOwner(binding);
    HardwareBufferManager::destroyVertexBufferBindingImpl(binding);
}

} // namespace Vesk

#ifndef VESK_GLHARDWAREBUFFERMANAGER_H
#define VESK_GLHARDWAREBUFFERMANAGER_H

#include "VeskGLPrerequisites.h"

#include "VeskGLVertexArrayCache.h"

#include <VeskHardwareBufferManager.h>

namespace Vesk {

/// The engine-wide buffer manager of the OpenGL render system: every buffer is a GL buffer object, and the
/// manager keeps the vertex-array objects built from the declarations and bindings it hands out.
///
/// The manager must be destroyed while its context is current and before the context goes. Buffers that
/// outlive it (held by the host) give up their GL objects then and refuse later access.
class GLHardwareBufferManager : public HardwareBufferManager {
public:
    /// `stateCache` (may be null) is told when vertex-array objects are deleted.
    explicit GLHardwareBufferManager(GLStateCache* stateCache = nullptr);
    ~GLHardwareBufferManager() override;

    HardwareVertexBufferSharedPtr createVertexBuffer(
        size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadowBuffer = false) override;
    HardwareIndexBufferSharedPtr createIndexBuffer(HardwareIndexBuffer::IndexType itype, size_t numIndexes,
        HardwareBuffer::Usage usage, bool useShadowBuffer = false) override;
    /// Raises RenderingAPIException: rendering into vertex buffers is not offered by this render system.
    RenderToVertexBufferSharedPtr createRenderToVertexBuffer() override;
    HardwareUniformBufferSharedPtr createUniformBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") override;
    HardwareCounterBufferSharedPtr createCounterBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") override;

    GLVertexArrayCache& getVertexArrayCache() { return mVertexArrays; }

    /// Called by a buffer object that is deleted while the manager lives.
    void _notifyBufferObjectDestroyed(GLBufferObject& object);

protected:
    void destroyVertexDeclarationImpl(VertexDeclaration* decl) override;
    void destroyVertexBufferBindingImpl(VertexBufferBinding* binding) override;

private:
    // Deletes the GL objects of every buffer still alive, while the context is still current.
    template <class BufferSet> void releaseBufferObjects(const BufferSet& buffers);

    GLVertexArrayCache mVertexArrays;
};

} // namespace Vesk

#endif

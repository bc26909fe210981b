#ifndef VESK_GLHARDWAREBUFFER_H
#define VESK_GLHARDWAREBUFFER_H

#include "VeskGLPrerequisites.h"

#include <VeskException.h>
#include <VeskHardwareCounterBuffer.h>
#include <VeskHardwareIndexBuffer.h>
#include <VeskHardwareUniformBuffer.h>
#include <VeskHardwareVertexBuffer.h>

#include <utility>

namespace Vesk {

/// One GL buffer object: its storage, mapping and transfers. Every GL hardware buffer holds one.
///
/// Lock options become map flags: a discard lock invalidates the whole buffer (the driver hands out fresh
/// storage instead of waiting for draws still reading the old one), a no-overwrite lock maps unsynchronised,
/// read-only and write-only locks map for that access alone, and a normal lock maps for both.
class GLBufferObject {
public:
    /// Creates the buffer object with `size` bytes of storage (contents undefined) for `target`
    /// (GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER or GL_ATOMIC_COUNTER_BUFFER).
    GLBufferObject(GLHardwareBufferManager* manager, GLenum target, size_t size, HardwareBuffer::Usage usage);
    /// Deletes the buffer object unless the render system's context has already gone.
    ~GLBufferObject();

    GLBufferObject(const GLBufferObject&) = delete;
    GLBufferObject& operator=(const GLBufferObject&) = delete;

    /// The GL name; 0 once released.
    GLuint getName() const { return mName; }
    /// A number no other buffer object of this process ever has (GL names are reused after deletion).
    uint64 getSerial() const { return mSerial; }
    GLenum getTarget() const { return mTarget; }
    size_t getSize() const { return mSize; }
    GLHardwareBufferManager* getManager() const { return mManager; }

    /// Maps a range; the caller has checked it against the size. Raises RenderingAPIException from
    /// "GLHardwareBuffer::lock" when the driver refuses the mapping or the buffer was released.
    void* map(size_t offset, size_t length, HardwareBuffer::LockOptions options);
    void unmap();
    bool isMapped() const { return mMapped; }

    void read(size_t offset, size_t length, void* dest);
    /// With `orphan`, the old storage is given up first (the driver need not wait for draws reading it).
    void write(size_t offset, size_t length, const void* source, bool orphan);
    /// GPU-side copy of a range of `source`.
    void copyFrom(GLBufferObject& source, size_t sourceOffset, size_t offset, size_t length);
    /// Gives up the storage, keeping the name and size (contents become undefined).
    void orphan();

    /// Binds the whole buffer to an indexed binding point of its target (uniform and counter buffers).
    void bindBase(GLuint index);

    /// The context is about to go: delete the GL object now and refuse every later access.
    void _release();

    /// How many vertex-array bindings refer to the buffer (kept by the vertex-array cache).
    void _addVertexArrayUse() { ++mVertexArrayUses; }
    void _removeVertexArrayUse() { --mVertexArrayUses; }
    size_t _getVertexArrayUses() const { return mVertexArrayUses; }

    /// The usage hint given to the driver for an engine usage.
    static GLenum getGLUsage(HardwareBuffer::Usage usage);
    /// The map access flags for a lock option.
    static GLbitfield getMapAccess(HardwareBuffer::LockOptions options);

private:
    void checkAlive(const char* source) const;

    GLHardwareBufferManager* mManager;
    GLenum mTarget;
    size_t mSize;
    GLenum mGLUsage;
    GLuint mName;
    uint64 mSerial;
    bool mMapped;
    bool mMappedEmpty;
    size_t mVertexArrayUses;
};

/// Gives access to the buffer object of a GL hardware buffer seen through an engine base class.
class GLBufferObjectOwner {
public:
    virtual ~GLBufferObjectOwner() = default;
    virtual GLBufferObject& getGLBufferObject() = 0;

    /// The buffer object of `buffer`, or null when it is not a GL buffer.
    static GLBufferObject* find(HardwareBuffer* buffer)
    {
        GLBufferObjectOwner* owner = dynamic_cast<GLBufferObjectOwner*>(buffer);
        return owner ? &owner->getGLBufferObject() : nullptr;
    }
};

/// What every GL buffer kind does on top of the engine's buffer class `Kind`: the real buffer is a GL buffer
/// object; with a shadow, reads are answered from the shadow and writes go to both.
template <class Kind> class GLHardwareBuffer : public Kind, public GLBufferObjectOwner {
public:
    GLBufferObject& getGLBufferObject() override { return mObject; }
    GLuint getGLBufferId() const { return mObject.getName(); }

    void readData(size_t offset, size_t length, void* dest) override
    {
        this->checkRange(offset, length, "HardwareBuffer::readData");
        if (this->mUseShadowBuffer)
            this->mShadowBuffer->readData(offset, length, dest);
        else
            mObject.read(offset, length, dest);
    }

    void writeData(size_t offset, size_t length, const void* source, bool discardWholeBuffer = false) override
    {
        this->checkRange(offset, length, "HardwareBuffer::writeData");
        if (this->mUseShadowBuffer) {
            this->mShadowBuffer->writeData(offset, length, source);
            // The shadow keeps every byte, so the GPU copy may give up its storage only when all of it is
            // rewritten; otherwise the two would disagree about the bytes outside the range.
            discardWholeBuffer = discardWholeBuffer && offset == 0 && length == this->mSizeInBytes;
        }
        mObject.write(offset, length, source, discardWholeBuffer);
    }

    using Kind::copyData;
    void copyData(HardwareBuffer& srcBuffer, size_t srcOffset, size_t dstOffset, size_t length,
        bool discardWholeBuffer = false) override
    {
        GLBufferObject* source = GLBufferObjectOwner::find(&srcBuffer);
        // A shadowed source may hold writes its GPU copy has not seen yet, and a shadowed target must see the
        // bytes too: those go through the CPU.
        if (!source || srcBuffer.hasShadowBuffer() || this->mUseShadowBuffer) {
            Kind::copyData(srcBuffer, srcOffset, dstOffset, length, discardWholeBuffer);
            return;
        }
        this->checkRange(dstOffset, length, "HardwareBuffer::copyData");
        if (srcOffset > srcBuffer.getSizeInBytes() || length > srcBuffer.getSizeInBytes() - srcOffset)
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Lock request out of bounds.", "HardwareBuffer::copyData");
        if (discardWholeBuffer)
            mObject.orphan();
        mObject.copyFrom(*source, srcOffset, dstOffset, length);
    }

protected:
    template <typename... Args> GLHardwareBuffer(GLHardwareBufferManager* manager, GLenum target, Args&&... args)
        : Kind(std::forward<Args>(args)...), mObject(manager, target, this->mSizeInBytes, this->mUsage)
    {
    }

    void* lockImpl(size_t offset, size_t length, HardwareBuffer::LockOptions options) override
    {
        return mObject.map(offset, length, options);
    }
    void unlockImpl() override { mObject.unmap(); }

    GLBufferObject mObject;
};

class GLHardwareVertexBuffer : public GLHardwareBuffer<HardwareVertexBuffer> {
public:
    GLHardwareVertexBuffer(GLHardwareBufferManager* manager, size_t vertexSize, size_t numVertices,
        HardwareBuffer::Usage usage, bool useShadowBuffer);
    ~GLHardwareVertexBuffer() override;

protected:
    /// Per-instance attributes (divisors) are core OpenGL: always supported.
    void checkIfVertexInstanceDataIsSupported() override { }
};

class GLHardwareIndexBuffer : public GLHardwareBuffer<HardwareIndexBuffer> {
public:
    GLHardwareIndexBuffer(GLHardwareBufferManager* manager, HardwareIndexBuffer::IndexType type, size_t numIndexes,
        HardwareBuffer::Usage usage, bool useShadowBuffer);
    ~GLHardwareIndexBuffer() override;
};

class GLHardwareUniformBuffer : public GLHardwareBuffer<HardwareUniformBuffer> {
public:
    GLHardwareUniformBuffer(GLHardwareBufferManager* manager, size_t sizeBytes, HardwareBuffer::Usage usage,
        bool useShadowBuffer, const String& name);
    ~GLHardwareUniformBuffer() override;

    /// Binds the buffer to uniform block binding point `index`.
    void bind(GLuint index) { mObject.bindBase(index); }
};

class GLHardwareCounterBuffer : public GLHardwareBuffer<HardwareCounterBuffer> {
public:
    GLHardwareCounterBuffer(GLHardwareBufferManager* manager, size_t sizeBytes, HardwareBuffer::Usage usage,
        bool useShadowBuffer, const String& name);
    ~GLHardwareCounterBuffer() override;

    /// Binds the buffer to atomic counter binding point `index`.
    void bind(GLuint index) { mObject.bindBase(index); }
};

} // namespace Vesk

#endif

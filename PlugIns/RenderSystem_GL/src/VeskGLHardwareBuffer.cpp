/*
 * Wraps one OpenGL buffer name and the calls that fill, map, copy and bind it, using direct state
 * access so that no binding point changes except in bindBase. The buffer classes at the end choose
 * the GL target and leave the rest to their base. A name of 0 marks an object that has been
 * released: its data calls throw, while unmapping and destruction do nothing. Each map needs an
 * unmap before the buffer is used for drawing again.
 */
#include "VeskGLHardwareBuffer.h"

#include "VeskGLHardwareBufferManager.h"

#include <VeskStringConverter.h>

#include <atomic>

namespace Vesk {

namespace {

// Serials start at 1 and go up by one, whereas GL may reuse a buffer name once it is deleted.
// Relaxed order is enough because only the uniqueness of the number matters, not its timing
// against other memory.
std::atomic<uint64> glBufferObjectSerials{1};

} // namespace

GLBufferObject::GLBufferObject(
    GLHardwareBufferManager* manager, GLenum target, size_t size, HardwareBuffer::Usage usage)
    : mManager(manager), mTarget(target), mSize(size), mGLUsage(getGLUsage(usage)), mName(0),
      mSerial(glBufferObjectSerials.fetch_add(1, std::memory_order_relaxed)), mMapped(false), mMappedEmpty(false),
      mVertexArrayUses(0)
{
    glCreateBuffers(1, &mName);
    glNamedBufferData(mName, static_cast<GLsizeiptr>(size), nullptr, mGLUsage);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        // A constructor that throws gets no destructor call, so the name must be deleted here.
        glDeleteBuffers(1, &mName);
        mName = 0;
        VESK_THROW(Exception::EXC_RENDERING_API,
            "Cannot create an OpenGL buffer of " + StringConverter::toString(size) +
                " bytes: " + GLError::glErrorName(error) + ".",
            "GLHardwareBuffer::GLHardwareBuffer");
    }
}

GLBufferObject::~GLBufferObject()
{
    if (mName == 0)
        return;
    // The manager must hear of it before the name goes, so that vertex arrays using the buffer can
    // be dropped first.
    if (mManager)
        mManager->_notifyBufferObjectDestroyed(*this);
    // Deleting a mapped buffer unmaps it.
    glDeleteBuffers(1, &mName);
}

void GLBufferObject::checkAlive(const char* source) const
{
    if (mName == 0)
        VESK_THROW(Exception::EXC_INVALID_STATE, "The OpenGL buffer was released with its render system.", source);
}

GLenum GLBufferObject::getGLUsage(HardwareBuffer::Usage usage)
{
    // The discardable bit is tested first, so a usage with both this bit and the dynamic one
    // becomes GL_STREAM_DRAW.
    if (usage & HardwareBuffer::BUF_DISCARDABLE)
        return GL_STREAM_DRAW;
    if (usage & HardwareBuffer::BUF_DYNAMIC)
        return GL_DYNAMIC_DRAW;
    return GL_STATIC_DRAW;
}

GLbitfield GLBufferObject::getMapAccess(HardwareBuffer::LockOptions options)
{
    switch (options) {
    case HardwareBuffer::LOCK_DISCARD:
        // Discards the whole buffer even when only part of it is locked; GL forbids this flag
        // together with reading.
        return GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    case HardwareBuffer::LOCK_NO_OVERWRITE:
        // GL does not wait for draws in flight here, so the caller must keep off ranges that they
        // still read.
        return GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    case HardwareBuffer::LOCK_READ_ONLY:
        return GL_MAP_READ_BIT;
    case HardwareBuffer::LOCK_WRITE_ONLY:
        return GL_MAP_WRITE_BIT;
    case HardwareBuffer::LOCK_NORMAL:
    default:
        return GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    }
}

void* GLBufferObject::map(size_t offset, size_t length, HardwareBuffer::LockOptions options)
{
    checkAlive("GLHardwareBuffer::lock");
    if (length == 0) {
        // GL refuses empty mappings; an empty lock gets an address nobody may write through.
        mMapped = true;
        mMappedEmpty = true;
        return &mMappedEmpty;
    }
    void* data = glMapNamedBufferRange(
        mName, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), getMapAccess(options));
    if (!data) {
        const GLenum error = glGetError();
        VESK_THROW(Exception::EXC_RENDERING_API,
            "Cannot map " + StringConverter::toString(length) + " bytes at offset " +
                StringConverter::toString(offset) + " of an OpenGL buffer: " + GLError::glErrorName(error) + ".",
            "GLHardwareBuffer::lock");
    }
    mMapped = true;
    return data;
}

void GLBufferObject::unmap()
{
    if (!mMapped)
        return;
    // The flags are cleared before the GL call, so the buffer counts as unmapped even if the call
    // below throws.
    mMapped = false;
    if (mMappedEmpty) {
        mMappedEmpty = false;
        return;
    }
    if (mName == 0)
        return;
    if (glUnmapNamedBuffer(mName) != GL_TRUE)
        VESK_THROW(Exception::EXC_RENDERING_API,
            "The OpenGL buffer's contents were lost while it was mapped; they must be written again.",
            "GLHardwareBuffer::unlock");
}

void GLBufferObject::read(size_t offset, size_t length, void* dest)
{
    checkAlive("GLHardwareBuffer::readData");
    if (length)
        glGetNamedBufferSubData(mName, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), dest);
}

void GLBufferObject::write(size_t offset, size_t length, const void* source, bool orphanFirst)
{
    checkAlive("GLHardwareBuffer::writeData");
    // Orphaning drops all the contents, not just the range written below, and happens even for a
    // length of 0.
    if (orphanFirst)
        orphan();
    if (length)
        glNamedBufferSubData(mName, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), source);
}

void GLBufferObject::copyFrom(GLBufferObject& source, size_t sourceOffset, size_t offset, size_t length)
{
    checkAlive("GLHardwareBuffer::copyData");
    source.checkAlive("GLHardwareBuffer::copyData");
    if (length)
        glCopyNamedBufferSubData(source.mName, mName, static_cast<GLintptr>(sourceOffset),
            static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void GLBufferObject::orphan()
{
    checkAlive("GLHardwareBuffer::writeData");
    // Allocating again with the same size and usage gives the buffer fresh storage. Draws already
    // queued keep the old one, so the CPU need not wait for them.
    glNamedBufferData(mName, static_cast<GLsizeiptr>(mSize), nullptr, mGLUsage);
}

void GLBufferObject::bindBase(GLuint index)
{
    checkAlive("GLHardwareBuffer::bind");
    glBindBufferBase(mTarget, index, mName);
}

// Called by the manager's destructor while engine code may still hold the buffer. Clearing the
// name makes the later destructor return early instead of calling a manager that is gone, and
// clearing the map flags makes a late unmap do nothing.
void GLBufferObject::_release()
{
    if (mName == 0)
        return;
    glDeleteBuffers(1, &mName);
    mName = 0;
    mManager = nullptr;
    mMapped = false;
    mMappedEmpty = false;
}

GLHardwareVertexBuffer::GLHardwareVertexBuffer(GLHardwareBufferManager* manager, size_t vertexSize, size_t numVertices,
    HardwareBuffer::Usage usage, bool useShadowBuffer)
    : GLHardwareBuffer(manager, GL_ARRAY_BUFFER, manager, vertexSize, numVertices, usage, false, useShadowBuffer)
{
}

GLHardwareVertexBuffer::~GLHardwareVertexBuffer() = default;

GLHardwareIndexBuffer::GLHardwareIndexBuffer(GLHardwareBufferManager* manager, HardwareIndexBuffer::IndexType type,
    size_t numIndexes, HardwareBuffer::Usage usage, bool useShadowBuffer)
    : GLHardwareBuffer(manager, GL_ELEMENT_ARRAY_BUFFER, manager, type, numIndexes, usage, false, useShadowBuffer)
{
}

GLHardwareIndexBuffer::~GLHardwareIndexBuffer() = default;

GLHardwareUniformBuffer::GLHardwareUniformBuffer(GLHardwareBufferManager* manager, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : GLHardwareBuffer(manager, GL_UNIFORM_BUFFER, manager, sizeBytes, usage, useShadowBuffer, name)
{
}

GLHardwareUniformBuffer::~GLHardwareUniformBuffer() = default;

GLHardwareCounterBuffer::GLHardwareCounterBuffer(GLHardwareBufferManager* manager, size_t sizeBytes,
    HardwareBuffer::Usage usage, bool useShadowBuffer, const String& name)
    : GLHardwareBuffer(manager, GL_ATOMIC_COUNTER_BUFFER, manager, sizeBytes, usage, useShadowBuffer, name)
{
}

GLHardwareCounterBuffer::~GLHardwareCounterBuffer() = default;

} // namespace Vesk

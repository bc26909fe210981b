#ifndef VESK_GEOMETRY_TEST_SUPPORT_H
#define VESK_GEOMETRY_TEST_SUPPORT_H

// A recording GPU buffer, a manager that makes it, and the fixtures of the geometry tests.

#include <VeskDefaultHardwareBufferManager.h>
#include <VeskHardwareBufferManager.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexDeclaration.h>
#include <VeskVertexIndexData.h>

#include "VeskTestSupport.h"

#include <cstring>
#include <vector>

namespace VeskTest {

/// One call of lockImpl on the "GPU" side of a buffer.
struct RecordedLock {
    size_t offset;
    size_t length;
    Vesk::HardwareBuffer::LockOptions options;
    bool operator==(const RecordedLock& rhs) const
    {
        return offset == rhs.offset && length == rhs.length && options == rhs.options;
    }
};

inline std::ostream& operator<<(std::ostream& os, const RecordedLock& l)
{
    return os << "{" << l.offset << ", " << l.length << ", options " << l.options << "}";
}

/// A vertex buffer standing in for a GPU buffer: its "video memory" is a plain array, and every mapping of it
/// is recorded, so the tests see exactly what the engine asks a render system for.
class FakeGpuVertexBuffer : public Vesk::HardwareVertexBuffer {
public:
    FakeGpuVertexBuffer(
        Vesk::HardwareBufferManagerBase* mgr, size_t vertexSize, size_t numVertices, Usage usage, bool useShadow)
        : HardwareVertexBuffer(mgr, vertexSize, numVertices, usage, false, useShadow), gpu(mSizeInBytes, 0)
    {
    }

    void readData(size_t offset, size_t length, void* dest) override
    {
        if (mUseShadowBuffer)
            mShadowBuffer->readData(offset, length, dest);
        else
            std::memcpy(dest, gpu.data() + offset, length);
    }
    void writeData(size_t offset, size_t length, const void* source, bool discard = false) override
    {
        writes.push_back(RecordedLock{offset, length, discard ? LOCK_DISCARD : LOCK_NORMAL});
        if (mUseShadowBuffer)
            mShadowBuffer->writeData(offset, length, source);
        std::memcpy(gpu.data() + offset, source, length);
    }

    /// What the shadow holds (the GPU side is `gpu`).
    std::vector<unsigned char> shadowBytes()
    {
        std::vector<unsigned char> out(mSizeInBytes);
        mShadowBuffer->readData(0, mSizeInBytes, out.data());
        return out;
    }

    std::vector<unsigned char> gpu;
    std::vector<RecordedLock> locks;
    std::vector<RecordedLock> writes;
    int unlocks = 0;

protected:
    void* lockImpl(size_t offset, size_t length, LockOptions options) override
    {
        locks.push_back(RecordedLock{offset, length, options});
        return gpu.data() + offset;
    }
    void unlockImpl() override { ++unlocks; }
};

/// A render system's manager in miniature: makes FakeGpuVertexBuffers (registered, as a real one must) and
/// system-memory index buffers, and counts the vertex buffers it creates.
class FakeGpuBufferManager : public Vesk::HardwareBufferManagerBase {
public:
    ~FakeGpuBufferManager() override
    {
        destroyAllDeclarations();
        destroyAllBindings();
    }

    Vesk::HardwareVertexBufferSharedPtr createVertexBuffer(
        size_t vertexSize, size_t numVerts, Vesk::HardwareBuffer::Usage usage, bool useShadow = false) override
    {
        ++vertexBuffersCreated;
        Vesk::HardwareVertexBufferSharedPtr buf(new FakeGpuVertexBuffer(this, vertexSize, numVerts, usage, useShadow));
        _registerVertexBuffer(buf.get());
        return buf;
    }
    Vesk::HardwareIndexBufferSharedPtr createIndexBuffer(Vesk::HardwareIndexBuffer::IndexType itype, size_t numIndexes,
        Vesk::HardwareBuffer::Usage usage, bool = false) override
    {
        Vesk::HardwareIndexBufferSharedPtr buf(new Vesk::DefaultHardwareIndexBuffer(itype, numIndexes, usage, this));
        _registerIndexBuffer(buf.get());
        return buf;
    }
    Vesk::RenderToVertexBufferSharedPtr createRenderToVertexBuffer() override { return nullptr; }
    Vesk::HardwareUniformBufferSharedPtr createUniformBuffer(
        size_t, Vesk::HardwareBuffer::Usage, bool, const Vesk::String&) override
    {
        return nullptr;
    }
    Vesk::HardwareCounterBufferSharedPtr createCounterBuffer(
        size_t, Vesk::HardwareBuffer::Usage, bool, const Vesk::String&) override
    {
        return nullptr;
    }

    int vertexBuffersCreated = 0;
};

/// A quiet log plus the engine-wide default buffer manager, as a host without a render system has.
class DefaultManagerFixture : public QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mManager = new Vesk::DefaultHardwareBufferManager();
    }
    void TearDown() override
    {
        delete mManager;
        QuietLogFixture::TearDown();
    }

    /// A system-memory vertex buffer from the global manager, filled with `bytes`.
    Vesk::HardwareVertexBufferSharedPtr makeFilledBuffer(size_t vertexSize, const std::vector<unsigned char>& bytes)
    {
        auto buf = mManager->createVertexBuffer(
            vertexSize, bytes.size() / vertexSize, Vesk::HardwareBuffer::BUF_STATIC_WRITE_ONLY);
        buf->writeData(0, bytes.size(), bytes.data());
        return buf;
    }

    static std::vector<unsigned char> bytesOf(Vesk::HardwareBuffer& buf)
    {
        std::vector<unsigned char> out(buf.getSizeInBytes());
        buf.readData(0, out.size(), out.data());
        return out;
    }

    Vesk::DefaultHardwareBufferManager* mManager = nullptr;
};

} // namespace VeskTest

#endif

#ifndef VESK_HARDWAREBUFFER_H
#define VESK_HARDWAREBUFFER_H

#include "VeskPrerequisites.h"

#include "VeskMemoryAllocatorConfig.h"

#include <memory>

namespace Vesk {

/// Abstract base of every buffer the GPU reads geometry and constants from.
///
/// A buffer may keep a system-memory shadow copy. Locks then go to the shadow, and unlocking copies the
/// written range into the real buffer in one mapping, so reads never stall on the GPU and the real buffer can
/// be write-only. While hardware updates are suppressed the written ranges accumulate and are copied together
/// when suppression ends.
///
/// A render system derives its GPU buffers from the vertex, index, uniform and counter subclasses and supplies
/// `lockImpl`, `unlockImpl`, `readData` and `writeData`.
class VESK_EXPORT HardwareBuffer : public AllocatedObject {
public:
    /// Bit flags; the values are stored in mesh files and passed to render systems.
    enum Usage {
        /// Contents rarely change.
        BUF_STATIC = 1,
        /// Contents change often.
        BUF_DYNAMIC = 2,
        /// The application never reads the buffer back (reads, if needed, are served from a shadow).
        BUF_WRITE_ONLY = 4,
        /// The whole contents are replaced on every update.
        BUF_DISCARDABLE = 8,
        BUF_STATIC_WRITE_ONLY = 5,
        BUF_DYNAMIC_WRITE_ONLY = 6,
        BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE = 14
    };

    enum LockOptions {
        /// Read and write.
        LOCK_NORMAL = 0,
        /// The previous contents of the whole buffer may be thrown away.
        LOCK_DISCARD = 1,
        LOCK_READ_ONLY = 2,
        /// The caller will not touch data the GPU may still be using; interpreted by the render system.
        LOCK_NO_OVERWRITE = 3,
        LOCK_WRITE_ONLY = 4
    };

protected:
    /// Maps `length` bytes of the real buffer from `offset`.
    virtual void* lockImpl(size_t offset, size_t length, LockOptions options) = 0;
    virtual void unlockImpl() = 0;

public:
    /// With a shadow, a static or dynamic usage becomes its write-only form (reads are answered by the shadow).
    HardwareBuffer(Usage usage, bool systemMemory, bool useShadowBuffer);
    virtual ~HardwareBuffer();

    HardwareBuffer(const HardwareBuffer&) = delete;
    HardwareBuffer& operator=(const HardwareBuffer&) = delete;

    /// Locks a range for access and returns a pointer to its first byte. A range outside the buffer raises
    /// InvalidParametersException and locks nothing.
    virtual void* lock(size_t offset, size_t length, LockOptions options);
    /// Releases the lock; with a shadow, copies what was written into the real buffer unless hardware updates
    /// are suppressed.
    virtual void unlock();

    /// Copies `length` bytes from `offset` into `dest`.
    virtual void readData(size_t offset, size_t length, void* dest) = 0;
    /// Copies `length` bytes from `source` to `offset`; `discardWholeBuffer` allows the rest of the contents
    /// to be thrown away.
    virtual void writeData(size_t offset, size_t length, const void* source, bool discardWholeBuffer = false) = 0;

    /// Copies the smaller of the two sizes from the start of `srcBuffer` to the start of this buffer, discarding
    /// the old contents only when the whole buffer is overwritten.
    virtual void copyData(HardwareBuffer& srcBuffer);
    /// Copies a range of `srcBuffer` into this buffer through a read-only lock of the source.
    virtual void copyData(
        HardwareBuffer& srcBuffer, size_t srcOffset, size_t dstOffset, size_t length, bool discardWholeBuffer = false);

    /// Copies the written part of the shadow into the real buffer, when there is something to copy and
    /// hardware updates are not suppressed.
    virtual void _updateFromShadow();

    /// Locks the whole buffer.
    void* lock(LockOptions options) { return this->lock(0, mSizeInBytes, options); }

    /// True while the real buffer or its shadow is locked.
    bool isLocked() const { return mIsLocked || (mUseShadowBuffer && mShadowBuffer && mShadowBuffer->isLocked()); }
    size_t getSizeInBytes() const { return mSizeInBytes; }
    Usage getUsage() const { return mUsage; }
    bool isSystemMemory() const { return mSystemMemory; }
    bool hasShadowBuffer() const { return mUseShadowBuffer; }

    /// Postpones copying the shadow into the real buffer (for data written by several locks per frame).
    /// Switching it off copies at once everything written meanwhile.
    void suppressHardwareUpdate(bool suppress);

protected:
    /// Raises "Lock request out of bounds." (InvalidParametersException from `source`) unless
    /// [offset, offset + length) lies inside the buffer. Safe against overflow of offset + length.
    void checkRange(size_t offset, size_t length, const char* source) const;

    /// `elementSize` × `count` computed in 64 bits; a product that does not fit the engine's 32-bit buffer sizes
    /// raises InvalidParametersException from `source`.
    static size_t checkedBufferSize(size_t elementSize, size_t count, const char* source);

    // Behaviour shared by the buffers that live in one system-memory block: the range is checked, the lock
    // options are irrelevant and nothing needs syncing. Blocks are aligned for SIMD reads and start zeroed.
    static unsigned char* allocateSystemMemory(size_t size);
    static void freeSystemMemory(unsigned char* block);
    void* lockSystemMemory(unsigned char* data, size_t offset, size_t length);
    void readSystemMemory(const unsigned char* data, size_t offset, size_t length, void* dest) const;
    void writeSystemMemory(unsigned char* data, size_t offset, size_t length, const void* source) const;

    size_t mSizeInBytes;
    Usage mUsage;
    bool mIsLocked;
    size_t mLockStart;
    size_t mLockSize;
    bool mSystemMemory;
    bool mUseShadowBuffer;
    std::unique_ptr<HardwareBuffer> mShadowBuffer;
    bool mShadowUpdated;
    bool mSuppressHardwareUpdate;

private:
    // The smallest range holding every write to the shadow since the last sync (empty when start == end).
    size_t mDirtyStart;
    size_t mDirtyEnd;
};

/// Locks a buffer for the lifetime of the guard, so that an exception between lock and unlock cannot leave
/// the buffer locked.
class VESK_EXPORT HardwareBufferLockGuard {
public:
    HardwareBufferLockGuard() : pData(nullptr), mBuffer(nullptr) { }
    HardwareBufferLockGuard(HardwareBuffer* buffer, HardwareBuffer::LockOptions options)
        : pData(nullptr), mBuffer(nullptr)
    {
        lock(buffer, options);
    }
    HardwareBufferLockGuard(HardwareBuffer* buffer, size_t offset, size_t length, HardwareBuffer::LockOptions options)
        : pData(nullptr), mBuffer(nullptr)
    {
        lock(buffer, offset, length, options);
    }
    ~HardwareBufferLockGuard() { unlock(); }

    HardwareBufferLockGuard(const HardwareBufferLockGuard&) = delete;
    HardwareBufferLockGuard& operator=(const HardwareBufferLockGuard&) = delete;

    void lock(HardwareBuffer* buffer, HardwareBuffer::LockOptions options)
    {
        unlock();
        pData = buffer->lock(options);
        mBuffer = buffer;
    }
    void lock(HardwareBuffer* buffer, size_t offset, size_t length, HardwareBuffer::LockOptions options)
    {
        unlock();
        pData = buffer->lock(offset, length, options);
        mBuffer = buffer;
    }
    void unlock()
    {
        if (mBuffer) {
            HardwareBuffer* buffer = mBuffer;
            mBuffer = nullptr;
            pData = nullptr;
            buffer->unlock();
        }
    }

    void* pData;

private:
    HardwareBuffer* mBuffer;
};

} // namespace Vesk

#endif

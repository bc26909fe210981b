/*
 * Implements the locking and copying shared by hardware buffers, with an optional system-memory
 * shadow. A write lock on a shadowed buffer goes to the shadow and widens a dirty range; unlock
 * then copies that range to the real buffer through lockImpl and unlockImpl, unless uploads are
 * suppressed. Buffers kept in plain system memory use the helpers at the end, which do the bounds
 * checks and memory copies on a block the caller passes in.
 */
#include "VeskHardwareBuffer.h"

#include "VeskAlignedAllocator.h"
#include "VeskException.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Vesk {

HardwareBuffer::HardwareBuffer(Usage usage, bool systemMemory, bool useShadowBuffer)
    : mSizeInBytes(0), mUsage(usage), mIsLocked(false), mLockStart(0), mLockSize(0), mSystemMemory(systemMemory),
      mUseShadowBuffer(useShadowBuffer), mShadowUpdated(false), mSuppressHardwareUpdate(false), mDirtyStart(0),
      mDirtyEnd(0)
{
    // Reads are answered by the shadow, so the real buffer never needs to be read back.
    if (useShadowBuffer) {
        if (usage == BUF_STATIC)
            mUsage = BUF_STATIC_WRITE_ONLY;
        else if (usage == BUF_DYNAMIC)
            mUsage = BUF_DYNAMIC_WRITE_ONLY;
    }
}

HardwareBuffer::~HardwareBuffer() = default;

void HardwareBuffer::checkRange(size_t offset, size_t length, const char* source) const
{
    // Comparing with the space left avoids the overflow that offset + length could have. For 100
    // bytes, offset 90 and length 20 fail because 20 > 10, while offset 100 with length 0 passes.
    if (offset > mSizeInBytes || length > mSizeInBytes - offset)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Lock request out of bounds.", source);
}

size_t HardwareBuffer::checkedBufferSize(size_t elementSize, size_t count, const char* source)
{
    const uint64 limit = std::numeric_limits<uint32>::max();
    const uint64 a = elementSize;
    const uint64 b = count;
    // Dividing first keeps the product from overflowing. With 32-byte elements the limit is
    // 4294967295 / 32 = 134217727 elements; one more throws. A zero element size skips the
    // division and yields 0.
    if (a != 0 && b > limit / a)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Buffer size " + std::to_string(a) + " x " + std::to_string(b) + " exceeds the largest buffer size.",
            source);
    return static_cast<size_t>(a * b);
}

void* HardwareBuffer::lock(size_t offset, size_t length, LockOptions options)
{
    checkRange(offset, length, "HardwareBuffer::lock");

    void* ret;
    if (mUseShadowBuffer) {
        ret = mShadowBuffer->lock(offset, length, options);
        if (options != LOCK_READ_ONLY) {
            mShadowUpdated = true;
            // Equal ends mean nothing is pending. Otherwise the range grows to cover both writes:
            // bytes 0 to 64 and then 256 to 320 give 0 to 320, including the untouched gap.
            if (mDirtyStart == mDirtyEnd) {
                mDirtyStart = offset;
                mDirtyEnd = offset + length;
            }
            else {
                mDirtyStart = std::min(mDirtyStart, offset);
                mDirtyEnd = std::max(mDirtyEnd, offset + length);
            }
        }
    }
    else {
        ret = lockImpl(offset, length, options);
        mIsLocked = true;
    }
    mLockStart = offset;
    mLockSize = length;
    return ret;
}

void HardwareBuffer::unlock()
{
    // A shadowed lock does not set this buffer's own locked flag, so the shadow is the one to ask.
    if (mUseShadowBuffer && mShadowBuffer->isLocked()) {
        mShadowBuffer->unlock();
        _updateFromShadow();
    }
    else {
        unlockImpl();
        mIsLocked = false;
    }
}

void HardwareBuffer::_updateFromShadow()
{
    if (!mUseShadowBuffer || !mShadowUpdated || mSuppressHardwareUpdate)
        return;

    // Normally the range is everything written since the last sync; a subclass that raises the updated flag
    // by itself gets the range of the last lock.
    size_t start = mLockStart;
    size_t size = mLockSize;
    if (mDirtyStart != mDirtyEnd) {
        start = mDirtyStart;
        size = mDirtyEnd - mDirtyStart;
    }

    // The Impl calls bypass lock(), which would send this upload back into the shadow and mark it
    // dirty again.
    const void* src = mShadowBuffer->lockImpl(start, size, LOCK_READ_ONLY);
    // Discarding is allowed only when the whole buffer is rewritten, since a partial upload must
    // keep the remaining bytes.
    const LockOptions option = (start == 0 && size == mSizeInBytes) ? LOCK_DISCARD : LOCK_WRITE_ONLY;
    void* dst = lockImpl(start, size, option);
    if (size)
        std::memcpy(dst, src, size);
    unlockImpl();
    mShadowBuffer->unlockImpl();

    mShadowUpdated = false;
    mDirtyStart = mDirtyEnd = 0;
}

void HardwareBuffer::copyData(HardwareBuffer& srcBuffer)
{
    const size_t length = std::min(srcBuffer.getSizeInBytes(), mSizeInBytes);
    // Discarding when the source is shorter would lose the tail of this buffer on render systems that honour it.
    copyData(srcBuffer, 0, 0, length, length == mSizeInBytes);
}

void HardwareBuffer::copyData(
    HardwareBuffer& srcBuffer, size_t srcOffset, size_t dstOffset, size_t length, bool discardWholeBuffer)
{
    // The guard holds the source locked until writeData has finished reading through its pointer.
    HardwareBufferLockGuard srcLock(&srcBuffer, srcOffset, length, LOCK_READ_ONLY);
    writeData(dstOffset, length, srcLock.pData, discardWholeBuffer);
}

void HardwareBuffer::suppressHardwareUpdate(bool suppress)
{
    // Writes made while suppressed stay in the dirty range; lifting the suppression uploads them
    // at once.
    mSuppressHardwareUpdate = suppress;
    if (!suppress)
        _updateFromShadow();
}

unsigned char* HardwareBuffer::allocateSystemMemory(size_t size)
{
    void* block = AlignedMemory::allocate(size);
    if (!block)
        throw std::bad_alloc();
    // A shadow is copied to the GPU by ranges: bytes nobody wrote must not carry old heap contents there.
    std::memset(block, 0, size);
    return static_cast<unsigned char*>(block);
}

void HardwareBuffer::freeSystemMemory(unsigned char* block)
{
    AlignedMemory::deallocate(block);
}

void* HardwareBuffer::lockSystemMemory(unsigned char* data, size_t offset, size_t length)
{
    checkRange(offset, length, "HardwareBuffer::lock");
    mIsLocked = true;
    mLockStart = offset;
    mLockSize = length;
    return data + offset;
}

void HardwareBuffer::readSystemMemory(const unsigned char* data, size_t offset, size_t length, void* dest) const
{
    checkRange(offset, length, "HardwareBuffer::readData");
    if (length)
        std::memcpy(dest, data + offset, length);
}

void HardwareBuffer::writeSystemMemory(unsigned char* data, size_t offset, size_t length, const void* source) const
{
    checkRange(offset, length, "HardwareBuffer::writeData");
    if (length)
        std::memcpy(data + offset, source, length);
}

} // namespace Vesk

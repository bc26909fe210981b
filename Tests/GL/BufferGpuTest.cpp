// GL hardware buffers and the GL buffer manager: storage, lock options, shadows, transfers, the manager's
// registry and what happens to buffers that outlive it.

#include "GLTestSupport.h"

#include <VeskException.h>
#include <VeskGLHardwareBuffer.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexIndexData.h>

#include <cstring>
#include <numeric>
#include <vector>

using namespace Vesk;

namespace {

// Each test builds its buffers through mBuffers and then compares two views of them: what the
// engine's own methods report, and what raw GL calls find in the object behind the buffer.
// GLBufferObjectOwner::find gives that object, and the glNamed... calls reach it by name, so
// looking at it disturbs no binding.
class BufferGpuTest : public VeskTest::GLContextFixture { };

// What the GPU holds, read behind the engine's back.
std::vector<uint8_t> bufferBytesOnGpu(HardwareBuffer& buffer)
{
    // The result is used unchecked, so callers must pass a buffer that still owns its GL object.
    GLBufferObject* object = GLBufferObjectOwner::find(&buffer);
    std::vector<uint8_t> bytes(buffer.getSizeInBytes());
    // GL refuses this read while the buffer is mapped, so callers must have unlocked the buffer
    // first. That is why the tests close the scope of a lock guard before they compare bytes.
    glGetNamedBufferSubData(object->getName(), 0, GLsizeiptr(bytes.size()), bytes.data());
    return bytes;
}

// Steps of 7 wrap modulo 256: with seed 1 the bytes run 1, 8, 15 and so on, up to 253 at index 36
// and then 4 at index 37. As 7 is odd, no value repeats within 256 bytes, so data landing at a
// wrong offset shows up.
std::vector<uint8_t> bytePattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// One row of the table below. `make` is a plain function pointer, so the lambdas stored in it must
// not capture anything; the manager comes in as an argument instead.
struct BufferKind {
    const char* name;
    GLenum target;
    HardwareBuffer* (*make)(GLHardwareBufferManager&, bool shadow, SharedPtr<HardwareBuffer>& holder);
};

// Brings the four typed shared pointers down to the common base. The argument is a temporary that
// ends with the calling statement, so the reference stored in `holder` is what keeps the returned
// raw pointer valid.
template <typename T> HardwareBuffer* hold(const SharedPtr<T>& buffer, SharedPtr<HardwareBuffer>& holder)
{
    holder = buffer;
    return holder.get();
}

// The arguments differ but every row makes 256 bytes: 16 vertices of 16 bytes, 64 indexes of 4
// bytes, and 256 given directly for the last two. One set of offsets therefore fits all the kinds.
const BufferKind kBufferKinds[] = {
    {"vertex", GL_ARRAY_BUFFER,
        [](GLHardwareBufferManager& m, bool shadow, SharedPtr<HardwareBuffer>& h) {
            return hold(m.createVertexBuffer(16, 16, HardwareBuffer::BUF_DYNAMIC, shadow), h);
        }},
    {"index", GL_ELEMENT_ARRAY_BUFFER,
        [](GLHardwareBufferManager& m, bool shadow, SharedPtr<HardwareBuffer>& h) {
            return hold(
                m.createIndexBuffer(HardwareIndexBuffer::INDEX_32BIT, 64, HardwareBuffer::BUF_DYNAMIC, shadow), h);
        }},
    {"uniform", GL_UNIFORM_BUFFER,
        [](GLHardwareBufferManager& m, bool shadow, SharedPtr<HardwareBuffer>& h) {
            return hold(m.createUniformBuffer(256, HardwareBuffer::BUF_DYNAMIC, shadow, "block"), h);
        }},
    {"counter", GL_ATOMIC_COUNTER_BUFFER,
        [](GLHardwareBufferManager& m, bool shadow, SharedPtr<HardwareBuffer>& h) {
            return hold(m.createCounterBuffer(256, HardwareBuffer::BUF_DYNAMIC, shadow, "counters"), h);
        }},
};

TEST_F(BufferGpuTest, EveryKindStoresAndReturnsItsBytesWithAndWithoutShadow)
{
    for (const BufferKind& kind : kBufferKinds) {
        for (bool shadow : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (shadow ? " with shadow" : " without shadow"));
            // Declared inside the loop, so each buffer is released before the next one is made.
            SharedPtr<HardwareBuffer> holder;
            HardwareBuffer* buffer = kind.make(*mBuffers, shadow, holder);
            const size_t size = buffer->getSizeInBytes();
            // An assertion rather than an expectation, because the fixed offsets used below reach
            // up to byte 95.
            ASSERT_EQ(size, 256u);
            EXPECT_EQ(buffer->hasShadowBuffer(), shadow);
            EXPECT_FALSE(buffer->isSystemMemory());
            EXPECT_EQ(GLBufferObjectOwner::find(buffer)->getTarget(), kind.target);

            // writeData reaches the GPU at once, also past a shadow.
            const std::vector<uint8_t> first = bytePattern(size, 1);
            buffer->writeData(0, size, first.data());
            EXPECT_EQ(bufferBytesOnGpu(*buffer), first);

            // A write lock of a part reaches the GPU when unlocked; the rest stays.
            std::vector<uint8_t> expected = first;
            {
                // LOCK_NORMAL keeps the bytes outside the range. LOCK_DISCARD would invalidate the
                // whole buffer and leave everything outside bytes 64 to 95 undefined.
                HardwareBufferLockGuard lock(buffer, 64, 32, HardwareBuffer::LOCK_NORMAL);
                std::memset(lock.pData, 0xAB, 32);
            }
            std::memset(expected.data() + 64, 0xAB, 32);
            EXPECT_EQ(bufferBytesOnGpu(*buffer), expected);

            std::vector<uint8_t> back(size);
            buffer->readData(0, size, back.data());
            EXPECT_EQ(back, expected);
            {
                // The range straddles the start of the patch at byte 64: four pattern bytes (165,
                // 172, 179, 186) and then four of 0xAB. It also shows that pData points at the
                // locked offset and not at the start of the buffer.
                HardwareBufferLockGuard lock(buffer, 60, 8, HardwareBuffer::LOCK_READ_ONLY);
                EXPECT_EQ(std::memcmp(lock.pData, expected.data() + 60, 8), 0);
            }
            EXPECT_FALSE(buffer->isLocked());
        }
    }
}

TEST_F(BufferGpuTest, UsagesBecomeDriverHints)
{
    struct Case {
        HardwareBuffer::Usage usage;
        GLint hint;
    };
    // The write-only variants share the hint of their readable partners, and discardable wins over
    // dynamic: both discardable usages give a stream hint.
    const Case cases[] = {
        {HardwareBuffer::BUF_STATIC, GL_STATIC_DRAW},
        {HardwareBuffer::BUF_STATIC_WRITE_ONLY, GL_STATIC_DRAW},
        {HardwareBuffer::BUF_DYNAMIC, GL_DYNAMIC_DRAW},
        {HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY, GL_DYNAMIC_DRAW},
        {HardwareBuffer::BUF_DISCARDABLE, GL_STREAM_DRAW},
        {HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, GL_STREAM_DRAW},
    };
    for (const Case& c : cases) {
        HardwareVertexBufferSharedPtr buffer = mBuffers->createVertexBuffer(12, 3, c.usage);
        GLint hint = 0;
        // GL hands back the hint given to glBufferData. Storage made with glBufferStorage would
        // report GL_DYNAMIC_DRAW whatever the usage, and the static and stream rows would fail.
        glGetNamedBufferParameteriv(GLBufferObjectOwner::find(buffer.get())->getName(), GL_BUFFER_USAGE, &hint);
        EXPECT_EQ(hint, c.hint) << "usage " << int(c.usage);
        EXPECT_EQ(buffer->getUsage(), c.usage);
    }
    // With a shadow the real buffer is never read: a static buffer becomes static write-only.
    EXPECT_EQ(mBuffers->createVertexBuffer(12, 3, HardwareBuffer::BUF_STATIC, true)->getUsage(),
        HardwareBuffer::BUF_STATIC_WRITE_ONLY);
}

TEST_F(BufferGpuTest, LockOptionsBecomeMapAccess)
{
    struct Case {
        HardwareBuffer::LockOptions options;
        GLbitfield access;
    };
    // GL does not allow the invalidate and unsynchronized bits together with the read bit, so
    // LOCK_DISCARD and LOCK_NO_OVERWRITE have to map for writing alone.
    const Case cases[] = {
        {HardwareBuffer::LOCK_NORMAL, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT},
        {HardwareBuffer::LOCK_DISCARD, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT},
        {HardwareBuffer::LOCK_READ_ONLY, GL_MAP_READ_BIT},
        {HardwareBuffer::LOCK_NO_OVERWRITE, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT},
        {HardwareBuffer::LOCK_WRITE_ONLY, GL_MAP_WRITE_BIT},
    };
    HardwareVertexBufferSharedPtr buffer = mBuffers->createVertexBuffer(4, 64, HardwareBuffer::BUF_DYNAMIC);
    const GLuint name = GLBufferObjectOwner::find(buffer.get())->getName();
    for (const Case& c : cases) {
        EXPECT_EQ(GLBufferObject::getMapAccess(c.options), c.access) << "option " << int(c.options);
        // The buffer really is mapped with those flags while locked.
        buffer->lock(8, 16, c.options);
        // Unmapping resets these values in GL, so all four are fetched between lock and unlock and
        // compared afterwards.
        GLint mapped = 0, access = 0, offset = 0, length = 0;
        glGetNamedBufferParameteriv(name, GL_BUFFER_MAPPED, &mapped);
        glGetNamedBufferParameteriv(name, GL_BUFFER_ACCESS_FLAGS, &access);
        glGetNamedBufferParameteriv(name, GL_BUFFER_MAP_OFFSET, &offset);
        glGetNamedBufferParameteriv(name, GL_BUFFER_MAP_LENGTH, &length);
        buffer->unlock();
        EXPECT_TRUE(mapped);
        EXPECT_EQ(GLbitfield(access), c.access);
        EXPECT_EQ(offset, 8);
        EXPECT_EQ(length, 16);
        // The next round maps the same buffer again, which GL refuses while an earlier mapping is
        // still open.
        glGetNamedBufferParameteriv(name, GL_BUFFER_MAPPED, &mapped);
        EXPECT_FALSE(mapped);
    }
}

TEST_F(BufferGpuTest, ShadowAnswersReadsAndSyncsWritesOnUnlock)
{
    // A write-only buffer with a shadow: reads never touch the GPU copy, writes reach it at unlock, and while
    // updates are suppressed they wait.
    HardwareVertexBufferSharedPtr buffer =
        mBuffers->createVertexBuffer(4, 16, HardwareBuffer::BUF_STATIC_WRITE_ONLY, true);
    const std::vector<uint8_t> data = bytePattern(64, 3);
    // Fills the shadow and the GPU copy alike, so both start from the same 64 bytes.
    buffer->writeData(0, 64, data.data());

    // Change the GPU copy behind the engine's back: what the engine reads must still be the shadow's.
    const std::vector<uint8_t> other(64, 0xEE);
    // From here on the two copies differ on purpose, the pattern in the shadow and 0xEE on the
    // GPU, so each later check can tell which copy it was answered from.
    glNamedBufferSubData(GLBufferObjectOwner::find(buffer.get())->getName(), 0, 64, other.data());
    std::vector<uint8_t> back(64);
    buffer->readData(0, 64, back.data());
    EXPECT_EQ(back, data);
    {
        // If the unlock uploaded the shadow here, the pattern would replace the 0xEE bytes and the
        // GPU check after this block would fail.
        HardwareBufferLockGuard lock(buffer.get(), HardwareBuffer::LOCK_READ_ONLY);
        EXPECT_EQ(std::memcmp(lock.pData, data.data(), 64), 0);
    }
    // A read-only lock copies nothing to the GPU.
    EXPECT_EQ(bufferBytesOnGpu(*buffer), other);

    buffer->suppressHardwareUpdate(true);
    {
        // The eight bytes go into the shadow only. The unlock would normally send them on, but
        // suppression holds them back.
        HardwareBufferLockGuard lock(buffer.get(), 0, 8, HardwareBuffer::LOCK_NORMAL);
        std::memset(lock.pData, 0x11, 8);
    }
    EXPECT_EQ(bufferBytesOnGpu(*buffer), other);
    // Lifting the suppression sends the waiting bytes by itself, with no further lock or write.
    buffer->suppressHardwareUpdate(false);
    // Expected are 8 bytes of 0x11 followed by 56 of 0xEE. Uploading the whole shadow instead of
    // the changed range would bring the pattern back from byte 8 on.
    std::vector<uint8_t> expected = other;
    std::memset(expected.data(), 0x11, 8);
    EXPECT_EQ(bufferBytesOnGpu(*buffer), expected);
}

TEST_F(BufferGpuTest, ReadsWithoutShadowComeFromTheGpu)
{
    // Neither buffer has a shadow, so the engine has no copy of its own that could answer a read.
    HardwareIndexBufferSharedPtr source =
        mBuffers->createIndexBuffer(HardwareIndexBuffer::INDEX_16BIT, 8, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    HardwareIndexBufferSharedPtr target =
        mBuffers->createIndexBuffer(HardwareIndexBuffer::INDEX_16BIT, 8, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    const uint16_t indexes[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    source->writeData(0, sizeof(indexes), indexes);
    // Only the GPU has the copied bytes.
    glCopyNamedBufferSubData(GLBufferObjectOwner::find(source.get())->getName(),
        GLBufferObjectOwner::find(target.get())->getName(), 0, 0, sizeof(indexes));
    uint16_t back[8] = {};
    // The engine was never told of the raw GL copy, so the right answer can only come from the GPU
    // storage. The write-only usage does not stop readData.
    target->readData(0, sizeof(back), back);
    EXPECT_EQ(std::memcmp(back, indexes, sizeof(back)), 0);
}

TEST_F(BufferGpuTest, CopiesBetweenBuffers)
{
    // The sizes are 32, 64 and 64 bytes.
    HardwareVertexBufferSharedPtr small = mBuffers->createVertexBuffer(4, 8, HardwareBuffer::BUF_STATIC);
    HardwareVertexBufferSharedPtr large = mBuffers->createVertexBuffer(4, 16, HardwareBuffer::BUF_STATIC);
    HardwareVertexBufferSharedPtr shadowed = mBuffers->createVertexBuffer(4, 16, HardwareBuffer::BUF_STATIC, true);
    const std::vector<uint8_t> smallBytes = bytePattern(32, 50);
    // With seeds 50 and 90, bytes at the same index of the two patterns always differ by 40, so a
    // byte that was wrongly copied or wrongly kept cannot match by chance.
    const std::vector<uint8_t> largeBytes = bytePattern(64, 90);
    small->writeData(0, 32, smallBytes.data());
    large->writeData(0, 64, largeBytes.data());

    // GPU to GPU: the smaller size, the rest of the target kept.
    large->copyData(*small);
    // Bytes 0 to 31 now come from the small buffer, and bytes 32 to 63 are still the large
    // buffer's own.
    std::vector<uint8_t> expected = largeBytes;
    std::copy(smallBytes.begin(), smallBytes.end(), expected.begin());
    EXPECT_EQ(bufferBytesOnGpu(*large), expected);

    // A ranged copy.
    small->copyData(*large, 40, 4, 8, false);
    // Bytes 40 to 47 of the large buffer go to bytes 4 to 11 of the small one: the source offset
    // comes first, then the target offset, then the length. The bytes around the target range must
    // survive.
    std::vector<uint8_t> expectedSmall = smallBytes;
    std::copy(expected.begin() + 40, expected.begin() + 48, expectedSmall.begin() + 4);
    EXPECT_EQ(bufferBytesOnGpu(*small), expectedSmall);

    // Into a shadowed buffer both copies must change: reads come from the shadow.
    shadowed->copyData(*large);
    // readData is answered by the shadow and bufferBytesOnGpu by the GL object, so the two
    // comparisons cover one copy each.
    std::vector<uint8_t> back(64);
    shadowed->readData(0, 64, back.data());
    EXPECT_EQ(back, expected);
    EXPECT_EQ(bufferBytesOnGpu(*shadowed), expected);

    // Each call breaks one side only: first the source range ends at 68 of 64 bytes, then the
    // target range ends at 36 of 32. The error names copyData, so both ranges are checked there
    // and not left to an inner lock.
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { small->copyData(*large, 60, 0, 8, false); }, "Lock request out of bounds.", "HardwareBuffer::copyData");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { small->copyData(*large, 0, 28, 8, false); }, "Lock request out of bounds.", "HardwareBuffer::copyData");
}

TEST_F(BufferGpuTest, RangesAreChecked)
{
    HardwareUniformBufferSharedPtr buffer = mBuffers->createUniformBuffer(64);
    uint8_t bytes[16] = {};
    // Three ranges that end past 64 bytes, at 68, 72 and 65. The last one starts exactly at the
    // end, where a single byte is already too much.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { buffer->lock(60, 8, HardwareBuffer::LOCK_NORMAL); },
        "Lock request out of bounds.", "HardwareBuffer::lock");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { buffer->readData(56, 16, bytes); }, "Lock request out of bounds.", "HardwareBuffer::readData");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { buffer->writeData(64, 1, bytes); }, "Lock request out of bounds.", "HardwareBuffer::writeData");
    // A refused request must leave the lock state untouched, or the valid locks below would meet a
    // buffer that counts as locked.
    EXPECT_FALSE(buffer->isLocked());
    // The last bytes and an empty range at the end are fine.
    buffer->lock(60, 4, HardwareBuffer::LOCK_NORMAL);
    buffer->unlock();
    // The range passes because 64 + 0 does not exceed 64. GL itself refuses to map zero bytes, so
    // a plain mapping cannot serve this lock, and the unlock has to cope with that.
    buffer->lock(64, 0, HardwareBuffer::LOCK_DISCARD);
    buffer->unlock();
    // Starts at 1 so that a query that writes nothing fails the check below.
    GLint mapped = 1;
    glGetNamedBufferParameteriv(GLBufferObjectOwner::find(buffer.get())->getName(), GL_BUFFER_MAPPED, &mapped);
    EXPECT_FALSE(mapped);
}

TEST_F(BufferGpuTest, ManagerKeepsItsBuffersAndLendsShadowedGpuCopies)
{
    HardwareVertexBufferSharedPtr vertices = mBuffers->createVertexBuffer(12, 10, HardwareBuffer::BUF_STATIC);
    HardwareIndexBufferSharedPtr indexes =
        mBuffers->createIndexBuffer(HardwareIndexBuffer::INDEX_16BIT, 30, HardwareBuffer::BUF_STATIC);
    HardwareUniformBufferSharedPtr uniforms = mBuffers->createUniformBuffer(64);
    HardwareCounterBufferSharedPtr counters = mBuffers->createCounterBuffer(16);
    // Each kind has its own count, so creating a buffer of one kind leaves the other three alone.
    EXPECT_EQ(mBuffers->_getVertexBufferCount(), 1u);
    EXPECT_EQ(mBuffers->_getIndexBufferCount(), 1u);
    EXPECT_EQ(mBuffers->_getUniformBufferCount(), 1u);
    EXPECT_EQ(mBuffers->_getCounterBufferCount(), 1u);
    EXPECT_EQ(HardwareBufferManager::getSingletonPtr(), mBuffers.get());
    EXPECT_EQ(vertices->getManager(), mBuffers.get());
    EXPECT_EQ(uniforms->getName(), "");
    EXPECT_EQ(mBuffers->createUniformBuffer(16, HardwareBuffer::BUF_DYNAMIC, false, "Lights")->getName(), "Lights");

    // Per-instance data needs no capability check on GL.
    vertices->setIsInstanceData(true);
    EXPECT_TRUE(vertices->isInstanceData());

    // The copies software blending borrows are GPU buffers written through a shadow.
    const std::vector<uint8_t> bytes = bytePattern(120, 9);
    // 12 bytes for each of 10 vertices make the 120 bytes that the copy must later show.
    vertices->writeData(0, 120, bytes.data());
    HardwareVertexBufferSharedPtr copy =
        mBuffers->allocateVertexBufferCopy(vertices, HardwareBufferManagerBase::LICENCE_MANUAL, nullptr, true);
    EXPECT_TRUE(GLBufferObjectOwner::find(copy.get()) != nullptr);
    EXPECT_TRUE(copy->hasShadowBuffer());
    EXPECT_EQ(copy->getUsage(), HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE);
    // Read from the GL object and not through the copy's shadow, so this also proves that the
    // copied data was passed on to the GPU.
    EXPECT_EQ(bufferBytesOnGpu(*copy), bytes);
    mBuffers->releaseVertexBufferCopy(copy);

    // The registry does not keep buffers alive: dropping the last pointer to the source takes it
    // from the count, which was 2 with the copy.
    vertices.reset();
    EXPECT_EQ(mBuffers->_getVertexBufferCount(), 1u); // the copy still held here
    mBuffers->_releaseBufferCopies(true);
    // The test's own pointer has to go before unused copies are freed. A copy still referenced
    // here would stay alive and stay in the count.
    copy.reset();
    mBuffers->_freeUnusedBufferCopies();
    EXPECT_EQ(mBuffers->_getVertexBufferCount(), 0u);

    VeskTest::expectThrowWith<RenderingAPIException>([&] { mBuffers->createRenderToVertexBuffer(); },
        "The OpenGL render system cannot render into vertex buffers.",
        "GLHardwareBufferManager::createRenderToVertexBuffer");
}

TEST_F(BufferGpuTest, BuffersOutlivingTheManagerGiveUpTheirObjects)
{
    HardwareVertexBufferSharedPtr survivor = mBuffers->createVertexBuffer(4, 4, HardwareBuffer::BUF_STATIC);
    HardwareVertexBufferSharedPtr shadowed = mBuffers->createVertexBuffer(4, 4, HardwareBuffer::BUF_STATIC, true);
    // The name is noted while the object exists, since the buffer gives it up together with the
    // manager.
    const GLuint name = GLBufferObjectOwner::find(survivor.get())->getName();
    // glIsBuffer is true only for a name with a living object. Checking it first makes the later
    // false mean that the object was deleted.
    ASSERT_TRUE(glIsBuffer(name));
    // The manager goes first, while two of its buffers are still held here.
    mBuffers.reset();
    EXPECT_FALSE(glIsBuffer(name));
    // The pointer back to the manager must be cleared, because a surviving buffer would otherwise
    // be left with a dangling one.
    EXPECT_EQ(survivor->getManager(), nullptr);

    uint8_t bytes[16] = {};
    // All three requests are within the 16 bytes, so the missing object is the only reason to
    // refuse them. Each entry point reports under its own name.
    VeskTest::expectThrowWith<InvalidStateException>([&] { survivor->lock(HardwareBuffer::LOCK_NORMAL); },
        "The OpenGL buffer was released with its render system.", "GLHardwareBuffer::lock");
    VeskTest::expectThrowWith<InvalidStateException>([&] { survivor->writeData(0, 16, bytes); },
        "The OpenGL buffer was released with its render system.", "GLHardwareBuffer::writeData");
    VeskTest::expectThrowWith<InvalidStateException>([&] { survivor->readData(0, 16, bytes); },
        "The OpenGL buffer was released with its render system.", "GLHardwareBuffer::readData");
    // The shadow still answers reads.
    shadowed->readData(0, 16, bytes);
    // Destroying them later is harmless.
    survivor.reset();
    shadowed.reset();
}

} // namespace

/*
 * Checks how single hardware buffers behave: locking with and without a shadow, range and size
 * checks, copying, instance data and the system-memory kinds. The tests work through the public
 * calls and then compare the mappings and bytes recorded by FakeGpuVertexBuffer. With a shadow, a
 * lock hands out shadow memory, and the unlock or the end of suppression maps the GPU side to pass
 * on the changed range. Without one, the lock maps the buffer itself. Many buffers are built
 * directly with a null manager, so these tests depend on no pool or registry.
 */
#include "GeometryTestSupport.h"

#include <VeskException.h>

#include <functional>
#include <limits>
#include <numeric>

using namespace Vesk;
using VeskTest::expectThrowWith;
using VeskTest::FakeGpuVertexBuffer;
using VeskTest::RecordedLock;

namespace {

class HardwareBufferTest : public VeskTest::QuietLogFixture { };

// 16 vertices of 4 bytes.
const size_t kVertexSize = 4;
const size_t kNumVertices = 16;
// This gives 64 bytes, and the offsets and lengths written out in the tests below are chosen to
// fit that size.
const size_t kSize = kVertexSize * kNumVertices;

void fill(void* p, size_t n, unsigned char value)
{
    std::memset(p, value, n);
}

TEST_F(HardwareBufferTest, ShadowRewritesStaticAndDynamicUsageToWriteOnly)
{
    struct Case {
        HardwareBuffer::Usage asked;
        HardwareBuffer::Usage withShadow;
    };
    // With a shadow, reads are served from system memory, so the GPU side can become write-only.
    // The last two usages must come through unchanged.
    const Case cases[] = {
        {HardwareBuffer::BUF_STATIC, HardwareBuffer::BUF_STATIC_WRITE_ONLY},
        {HardwareBuffer::BUF_DYNAMIC, HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY},
        {HardwareBuffer::BUF_DISCARDABLE, HardwareBuffer::BUF_DISCARDABLE},
        {HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE},
    };
    for (const Case& c : cases) {
        // Both buffers are asked for the same usage, so any difference comes from the shadow
        // alone.
        FakeGpuVertexBuffer shadowed(nullptr, kVertexSize, kNumVertices, c.asked, true);
        FakeGpuVertexBuffer plain(nullptr, kVertexSize, kNumVertices, c.asked, false);
        EXPECT_EQ(shadowed.getUsage(), c.withShadow) << "usage " << c.asked;
        EXPECT_EQ(plain.getUsage(), c.asked) << "usage " << c.asked;
        EXPECT_TRUE(shadowed.hasShadowBuffer());
        EXPECT_FALSE(plain.hasShadowBuffer());
    }
}

// What a sequence of locks on a shadowed buffer asks of the GPU buffer, and what ends up in it.
TEST_F(HardwareBufferTest, ShadowSyncTable)
{
    typedef std::function<void(FakeGpuVertexBuffer&)> Steps;
    // Writes one range through a lock. The unlock passes it on to the GPU side at once unless
    // updates are suppressed.
    auto write = [](FakeGpuVertexBuffer& b, size_t offset, size_t length, HardwareBuffer::LockOptions options,
                     unsigned char value) {
        fill(b.lock(offset, length, options), length, value);
        b.unlock();
    };
    // The expected mappings are compared in order, so a row fixes their number and sequence as
    // well as their ranges.
    struct Case {
        const char* name;
        Steps steps;
        std::vector<RecordedLock> gpuLocks;
        // Ranges of the GPU buffer that must hold 0xAB afterwards (all other bytes stay 0).
        std::vector<std::pair<size_t, size_t>> written;
    };
    // The steps capture the write helper by reference, so the table must not be used outside this
    // test.
    const std::vector<Case> cases = {
        {"read-only lock syncs nothing",
            [](FakeGpuVertexBuffer& b) {
                // Nothing can have changed under a read-only lock, so its unlock must not map the
                // GPU buffer.
                b.lock(0, kSize, HardwareBuffer::LOCK_READ_ONLY);
                b.unlock();
            },
            {}, {}},
        {"whole write with discard syncs with a discard lock",
            [&](FakeGpuVertexBuffer& b) { write(b, 0, kSize, HardwareBuffer::LOCK_DISCARD, 0xAB); },
            {{0, kSize, HardwareBuffer::LOCK_DISCARD}}, {{0, kSize}}},
        {"whole write with a normal lock also discards",
            [&](FakeGpuVertexBuffer& b) { write(b, 0, kSize, HardwareBuffer::LOCK_NORMAL, 0xAB); },
            {{0, kSize, HardwareBuffer::LOCK_DISCARD}}, {{0, kSize}}},
        {"partial write syncs exactly that range write-only",
            [&](FakeGpuVertexBuffer& b) { write(b, 8, 16, HardwareBuffer::LOCK_NORMAL, 0xAB); },
            {{8, 16, HardwareBuffer::LOCK_WRITE_ONLY}}, {{8, 24}}},
        {"suppressed locks sync the range holding all of them when suppression ends",
            [&](FakeGpuVertexBuffer& b) {
                // The writes cover bytes 4 to 12, 12 to 20 and 40 to 44. The smallest range
                // holding them runs from 4 to 44, hence one mapping at offset 4 with length 40.
                b.suppressHardwareUpdate(true);
                write(b, 4, 8, HardwareBuffer::LOCK_NORMAL, 0xAB);
                write(b, 12, 8, HardwareBuffer::LOCK_NORMAL, 0xAB);
                // Writing zeros stretches the synced range without changing a byte, so only 4 to
                // 20 is expected to hold 0xAB.
                write(b, 40, 4, HardwareBuffer::LOCK_NORMAL, 0);
                EXPECT_TRUE(b.locks.empty()) << "no sync while suppressed";
                b.suppressHardwareUpdate(false);
            },
            {{4, 40, HardwareBuffer::LOCK_WRITE_ONLY}}, {{4, 20}}},
        {"a read-only lock after a suppressed write does not narrow the sync",
            [&](FakeGpuVertexBuffer& b) {
                b.suppressHardwareUpdate(true);
                write(b, 8, 8, HardwareBuffer::LOCK_NORMAL, 0xAB);
                // The bytes read lie outside the range written. If this lock replaced the
                // remembered range, bytes 8 to 16 would never reach the GPU buffer.
                b.lock(48, 8, HardwareBuffer::LOCK_READ_ONLY);
                b.unlock();
                b.suppressHardwareUpdate(false);
            },
            {{8, 8, HardwareBuffer::LOCK_WRITE_ONLY}}, {{8, 16}}},
        {"suppressed writes covering the whole buffer sync with discard",
            [&](FakeGpuVertexBuffer& b) {
                // The halves 0 to 32 and 32 to 64 add up to all 64 bytes, so the sync may discard
                // even though neither write was whole.
                b.suppressHardwareUpdate(true);
                write(b, 0, 32, HardwareBuffer::LOCK_NORMAL, 0xAB);
                write(b, 32, 32, HardwareBuffer::LOCK_NORMAL, 0xAB);
                b.suppressHardwareUpdate(false);
            },
            {{0, kSize, HardwareBuffer::LOCK_DISCARD}}, {{0, kSize}}},
        {"each unsuppressed lock syncs its own range",
            [&](FakeGpuVertexBuffer& b) {
                // Each unlock syncs and then forgets its range. Were the first remembered, the
                // second mapping would stretch from 0 to 64.
                write(b, 0, 4, HardwareBuffer::LOCK_NORMAL, 0xAB);
                write(b, 60, 4, HardwareBuffer::LOCK_NORMAL, 0xAB);
            },
            {{0, 4, HardwareBuffer::LOCK_WRITE_ONLY}, {60, 4, HardwareBuffer::LOCK_WRITE_ONLY}}, {{0, 4}, {60, 64}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new buffer, so no recorded lock or pending range carries over from the
        // row before.
        FakeGpuVertexBuffer buf(nullptr, kVertexSize, kNumVertices, HardwareBuffer::BUF_DYNAMIC, true);
        c.steps(buf);
        EXPECT_EQ(buf.locks, c.gpuLocks);
        // Each mapping of the GPU side must also have been ended.
        EXPECT_EQ(buf.unlocks, static_cast<int>(c.gpuLocks.size()));
        EXPECT_FALSE(buf.isLocked());
        for (size_t i = 0; i < kSize; ++i) {
            // These ranges are start and end with the end excluded, unlike the offset and length
            // of a RecordedLock: a lock of {8, 16} writes {8, 24}.
            bool written = false;
            for (const auto& range : c.written)
                written = written || (i >= range.first && i < range.second);
            ASSERT_EQ(buf.gpu[i], written ? 0xAB : 0) << "GPU byte " << i;
        }
    }
}

TEST_F(HardwareBufferTest, ShadowedLockLeavesTheGpuBufferAlone)
{
    FakeGpuVertexBuffer buf(nullptr, kVertexSize, kNumVertices, HardwareBuffer::BUF_DYNAMIC, true);
    void* p = buf.lock(HardwareBuffer::LOCK_NORMAL);
    EXPECT_TRUE(buf.isLocked()) << "locked through the shadow";
    // The pointer leads into the shadow, and the GPU side is not mapped until the unlock.
    EXPECT_NE(p, buf.gpu.data());
    EXPECT_TRUE(buf.locks.empty());
    fill(p, kSize, 7);
    buf.unlock();
    // The unlock has copied the whole shadow across, so both sides hold the same bytes.
    EXPECT_EQ(buf.gpu, buf.shadowBytes());
}

TEST_F(HardwareBufferTest, UnshadowedLockMapsTheBufferItself)
{
    FakeGpuVertexBuffer buf(nullptr, kVertexSize, kNumVertices, HardwareBuffer::BUF_DYNAMIC, false);
    // The offset and the lock option must reach the GPU side unchanged, and the pointer returned
    // is the mapped one.
    void* p = buf.lock(12, 20, HardwareBuffer::LOCK_NO_OVERWRITE);
    EXPECT_EQ(p, buf.gpu.data() + 12);
    EXPECT_TRUE(buf.isLocked());
    buf.unlock();
    EXPECT_FALSE(buf.isLocked());
    EXPECT_EQ(buf.locks, (std::vector<RecordedLock>{{12, 20, HardwareBuffer::LOCK_NO_OVERWRITE}}));
    EXPECT_EQ(buf.unlocks, 1);
}

// Every kind of buffer, the system-memory ones included, refuses ranges outside itself.
TEST_F(HardwareBufferTest, OutOfBoundsAccessIsRefusedByEveryBuffer)
{
    // The buffers are held by their base type so that one loop can put the same ranges to each
    // kind.
    std::vector<std::unique_ptr<HardwareBuffer>> buffers;
    buffers.emplace_back(new FakeGpuVertexBuffer(nullptr, kVertexSize, kNumVertices, HardwareBuffer::BUF_STATIC, true));
    buffers.emplace_back(
        new FakeGpuVertexBuffer(nullptr, kVertexSize, kNumVertices, HardwareBuffer::BUF_STATIC, false));
    buffers.emplace_back(new DefaultHardwareVertexBuffer(kVertexSize, kNumVertices, HardwareBuffer::BUF_STATIC));
    buffers.emplace_back(
        new DefaultHardwareIndexBuffer(HardwareIndexBuffer::INDEX_32BIT, kNumVertices, HardwareBuffer::BUF_STATIC));
    buffers.emplace_back(new DefaultHardwareUniformBuffer(nullptr, kSize, HardwareBuffer::BUF_STATIC));
    buffers.emplace_back(new DefaultHardwareCounterBuffer(nullptr, kSize, HardwareBuffer::BUF_STATIC));

    const size_t huge = std::numeric_limits<size_t>::max();
    struct Range {
        size_t offset, length;
    };
    // The first range ends at 68 and the second starts at 65, past the 64 bytes even though it is
    // empty. The other two wrap around when added: 4 + huge gives 3 and huge + 2 gives 1, so
    // comparing a plain sum with the size would let them through.
    const Range bad[] = {{kSize - 4, 8}, {kSize + 1, 0}, {4, huge}, {huge, 2}};
    unsigned char scratch[16] = {};

    for (auto& buf : buffers) {
        // The ranges are worked out for 64 bytes and prove nothing about a buffer of another size.
        ASSERT_EQ(buf->getSizeInBytes(), kSize);
        // The last four bytes end exactly at 64, which is still inside.
        EXPECT_NE(buf->lock(kSize - 4, 4, HardwareBuffer::LOCK_NORMAL), nullptr);
        buf->unlock();
        EXPECT_NE(buf->lock(kSize, 0, HardwareBuffer::LOCK_NORMAL), nullptr) << "an empty range at the end is fine";
        buf->unlock();

        for (const Range& r : bad) {
            SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.length));
            expectThrowWith<InvalidParametersException>(
                [&] { buf->lock(r.offset, r.length, HardwareBuffer::LOCK_NORMAL); }, "Lock request out of bounds.",
                "HardwareBuffer::lock");
            // A refused lock must leave the buffer unlocked, or the next range could not be tried.
            EXPECT_FALSE(buf->isLocked());
        }
        if (dynamic_cast<FakeGpuVertexBuffer*>(buf.get()))
            continue; // the fake's own readData/writeData stand for a render system's
        // The message is the same as for lock, but the reported source names the call that was
        // made.
        expectThrowWith<InvalidParametersException>(
            [&] { buf->readData(kSize - 4, 8, scratch); }, "Lock request out of bounds.", "HardwareBuffer::readData");
        expectThrowWith<InvalidParametersException>(
            [&] { buf->writeData(kSize - 4, 8, scratch); }, "Lock request out of bounds.", "HardwareBuffer::writeData");
    }
}

TEST_F(HardwareBufferTest, SizesThatOverflowAreRefused)
{
    // 65536 * 65537 is 65536 more than 32 bits can hold. Cut down to 32 bits it would be 65536 and
    // pass for a small, valid buffer.
    EXPECT_THROW(DefaultHardwareVertexBuffer(65536, 65537, HardwareBuffer::BUF_STATIC), InvalidParametersException);
    // Four bytes times 2^30 is 2^32, which cut down to 32 bits would be 0.
    EXPECT_THROW(
        DefaultHardwareIndexBuffer(HardwareIndexBuffer::INDEX_32BIT, size_t(1) << 30, HardwareBuffer::BUF_STATIC),
        InvalidParametersException);
    // This product overflows size_t itself, so testing the result of the multiplication would be
    // too late. The base constructor throws before the fake allocates its array.
    EXPECT_THROW(
        FakeGpuVertexBuffer(nullptr, std::numeric_limits<size_t>::max() / 2, 3, HardwareBuffer::BUF_STATIC, false),
        InvalidParametersException);
    // The throw itself is demanded above; this second attempt is only there to read the source
    // from the exception.
    try {
        DefaultHardwareVertexBuffer(65536, 65537, HardwareBuffer::BUF_STATIC);
    }
    catch (const InvalidParametersException& e) {
        EXPECT_EQ(e.getSource(), "HardwareVertexBuffer::HardwareVertexBuffer");
    }
    // The largest size that fits is fine (and costs nothing when the vertex count is 0).
    DefaultHardwareVertexBuffer empty(std::numeric_limits<uint32>::max(), 0, HardwareBuffer::BUF_STATIC);
    EXPECT_EQ(empty.getSizeInBytes(), 0u);
}

TEST_F(HardwareBufferTest, CopyDataCopiesTheSmallerSizeAndDiscardsOnlyAWholeTarget)
{
    struct Case {
        size_t srcVerts, dstVerts;
        bool discard;
    };
    // With 4-byte vertices, 16 to 16 and 16 to 8 fill the whole target and may discard. Copying 8
    // to 16 fills 32 of 64 bytes, and a discard would lose the rest.
    const Case cases[] = {{16, 16, true}, {8, 16, false}, {16, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcVerts) + " -> " + std::to_string(c.dstVerts));
        DefaultHardwareVertexBuffer src(kVertexSize, c.srcVerts, HardwareBuffer::BUF_STATIC);
        std::vector<unsigned char> pattern(src.getSizeInBytes());
        // The pattern counts up from 1 and reaches at most 64, so it can never be mistaken for the
        // 0xEE filler.
        std::iota(pattern.begin(), pattern.end(), 1);
        src.writeData(0, pattern.size(), pattern.data());

        FakeGpuVertexBuffer dst(nullptr, kVertexSize, c.dstVerts, HardwareBuffer::BUF_STATIC, false);
        // The array is filled directly so that no write is recorded before the copy; bytes that
        // keep 0xEE were not copied.
        fill(dst.gpu.data(), dst.gpu.size(), 0xEE);
        dst.copyData(src);

        const size_t copied = std::min(src.getSizeInBytes(), dst.getSizeInBytes());
        // The copy has to arrive as a single write, and the assertion also guards the access to
        // the first entry.
        ASSERT_EQ(dst.writes.size(), 1u);
        EXPECT_EQ(dst.writes[0],
            (RecordedLock{0, copied, c.discard ? HardwareBuffer::LOCK_DISCARD : HardwareBuffer::LOCK_NORMAL}));
        for (size_t i = 0; i < dst.gpu.size(); ++i)
            ASSERT_EQ(dst.gpu[i], i < copied ? pattern[i] : 0xEE) << "byte " << i;
        // Copying locks the source for reading and must release it again.
        EXPECT_FALSE(src.isLocked());
    }
}

TEST_F(HardwareBufferTest, RangedCopyUnlocksTheSourceWhenTheTargetRefuses)
{
    DefaultHardwareVertexBuffer src(kVertexSize, kNumVertices, HardwareBuffer::BUF_STATIC);
    DefaultHardwareVertexBuffer dst(kVertexSize, 4, HardwareBuffer::BUF_STATIC);
    // Bytes 8 to 24 do not fit a target of 4 * 4 = 16 bytes. The source is unlocked even though
    // the copy ends in an exception.
    EXPECT_THROW(dst.copyData(src, 0, 8, 16), InvalidParametersException);
    EXPECT_FALSE(src.isLocked());
    // Bytes 4 to 12 fit both buffers, which shows that the source can be locked again after the
    // failure.
    dst.copyData(src, 4, 4, 8);
    EXPECT_FALSE(src.isLocked());
}

class CountingInstanceBuffer : public FakeGpuVertexBuffer {
public:
    CountingInstanceBuffer() : FakeGpuVertexBuffer(nullptr, 4, 4, BUF_STATIC, false) { }
    int asked = 0;

protected:
    // Returning without an exception means that instance data is supported; the counter shows when
    // the question was asked.
    void checkIfVertexInstanceDataIsSupported() override { ++asked; }
};

TEST_F(HardwareBufferTest, InstanceData)
{
    DefaultHardwareVertexBuffer buf(kVertexSize, kNumVertices, HardwareBuffer::BUF_STATIC);
    EXPECT_FALSE(buf.isInstanceData());
    EXPECT_EQ(buf.getInstanceDataStepRate(), 1u);
    // Switching the flag off needs no support, so it must not throw even on a buffer that cannot
    // hold instance data.
    buf.setIsInstanceData(false);
    expectThrowWith<RenderingAPIException>([&] { buf.setIsInstanceData(true); },
        "vertex instance data is not supported by the render system.",
        "HardwareVertexBuffer::checkIfInstanceDataSupported");
    // The check comes before the change, so a refused request leaves the flag as it was.
    EXPECT_FALSE(buf.isInstanceData());
    expectThrowWith<RenderingAPIException>([&] { buf.setInstanceDataStepRate(0); },
        "Instance data step rate must be bigger then 0.", "HardwareVertexBuffer::setInstanceDataStepRate");
    // A refused step rate likewise leaves the old value in place.
    EXPECT_EQ(buf.getInstanceDataStepRate(), 1u);
    buf.setInstanceDataStepRate(3);
    EXPECT_EQ(buf.getInstanceDataStepRate(), 3u);

    // A render system answers the question itself.
    CountingInstanceBuffer own;
    own.setIsInstanceData(false);
    // The question is put only when the flag is switched on.
    EXPECT_EQ(own.asked, 0);
    own.setIsInstanceData(true);
    EXPECT_EQ(own.asked, 1);
    EXPECT_TRUE(own.isInstanceData());
}

TEST_F(HardwareBufferTest, DefaultManagerMakesSystemMemoryBuffersWithoutShadows)
{
    DefaultHardwareBufferManagerBase mgr;
    // The last argument asks for a shadow, which a buffer already in system memory does not get.
    auto vb = mgr.createVertexBuffer(12, 10, HardwareBuffer::BUF_DYNAMIC, true);
    auto ib = mgr.createIndexBuffer(HardwareIndexBuffer::INDEX_16BIT, 30, HardwareBuffer::BUF_STATIC, true);
    auto ub = mgr.createUniformBuffer(64, HardwareBuffer::BUF_DYNAMIC, false, "lights");
    auto cb = mgr.createCounterBuffer(16, HardwareBuffer::BUF_DYNAMIC, false, "");
    for (HardwareBuffer* b : std::initializer_list<HardwareBuffer*>{vb.get(), ib.get(), ub.get(), cb.get()}) {
        EXPECT_TRUE(b->isSystemMemory());
        EXPECT_FALSE(b->hasShadowBuffer());
    }
    EXPECT_EQ(vb->getSizeInBytes(), 120u);
    EXPECT_EQ(vb->getManager(), &mgr);
    // With no shadow there is nothing to rewrite the usage, so it stays as requested.
    EXPECT_EQ(vb->getUsage(), HardwareBuffer::BUF_DYNAMIC);
    EXPECT_EQ(ib->getSizeInBytes(), 60u);
    EXPECT_EQ(ib->getIndexSize(), 2u);
    EXPECT_EQ(ub->getName(), "lights");
    EXPECT_EQ(ub->getSizeInBytes(), 64u);

    expectThrowWith<RenderingAPIException>([&] { mgr.createRenderToVertexBuffer(); },
        "Cannot create RenderToVertexBuffer in DefaultHardwareBufferManagerBase",
        "DefaultHardwareBufferManagerBase::createRenderToVertexBuffer");

    // Bytes go in and come out unchanged.
    const uint16 indexes[] = {0, 1, 2, 2, 1, 3};
    // The 12 bytes go in at offset 6 and end at 18 of 60, so reading and locking are tried away
    // from the start.
    ib->writeData(6, sizeof(indexes), indexes);
    uint16 back[6] = {};
    ib->readData(6, sizeof(back), back);
    EXPECT_EQ(std::memcmp(indexes, back, sizeof(back)), 0);
    // The pointer starts at the locked offset, not at the start of the buffer, so element 3 is the
    // fourth index written, which is 2.
    const uint16* locked = static_cast<const uint16*>(ib->lock(6, sizeof(back), HardwareBuffer::LOCK_READ_ONLY));
    EXPECT_EQ(locked[3], 2);
    ib->unlock();
}

TEST_F(HardwareBufferTest, LockGuardUnlocksOnScopeExit)
{
    DefaultHardwareVertexBuffer buf(kVertexSize, kNumVertices, HardwareBuffer::BUF_STATIC);
    {
        // The guard locks the whole buffer and offers its start as pData; the end of the block
        // unlocks it.
        HardwareBufferLockGuard guard(&buf, HardwareBuffer::LOCK_DISCARD);
        EXPECT_TRUE(buf.isLocked());
        fill(guard.pData, kSize, 3);
    }
    EXPECT_FALSE(buf.isLocked());
    unsigned char b = 0;
    // Reading the very last byte shows that the lock reached to the end of the buffer.
    buf.readData(kSize - 1, 1, &b);
    EXPECT_EQ(b, 3);
}

} // namespace

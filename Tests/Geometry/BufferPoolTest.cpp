/*
 * Exercises the lending of temporary vertex buffer copies: a manager hands out a copy of a source
 * buffer under a licence, takes it back into a pool, and lends it again for the same source. The
 * pool tests run against two managers and make time pass by calling _releaseBufferCopies, one call
 * standing for one frame. Licensees show which copies came back, and the licensed and free counts
 * show where each copy is now. Further tests put TempBlendedBufferInfo on top of that pool. The
 * last group builds its own managers to look at delayed uploads, at buffers that outlive their
 * manager and at the registries.
 */
#include "GeometryTestSupport.h"

#include <VeskException.h>

#include <memory>

using namespace Vesk;
using VeskTest::expectThrowWith;

namespace {

/// Remembers every copy the manager took back.
class RecordingLicensee : public HardwareBufferLicensee {
public:
    // Stores the bare address without owning the buffer, so an entry may be compared later but
    // must not be dereferenced once the copy could be gone.
    void licenseExpired(HardwareBuffer* buffer) override { expired.push_back(buffer); }
    std::vector<HardwareBuffer*> expired;
};

enum class ManagerKind { FakeGpu, Default };

// The pool behaves the same whether a render system's manager or the system-memory one lends the copies.
class BufferPoolTest : public VeskTest::QuietLogFixture, public ::testing::WithParamInterface<ManagerKind> {
protected:
    // The base fixture comes first so that its log is in place before a manager exists; TearDown
    // undoes the two in reverse.
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        if (GetParam() == ManagerKind::FakeGpu)
            mMgr.reset(new VeskTest::FakeGpuBufferManager);
        else
            mMgr.reset(new DefaultHardwareBufferManagerBase);
    }
    void TearDown() override
    {
        // The manager reports on its pool through the log, so it has to go before the base fixture
        // is torn down.
        mMgr.reset();
        QuietLogFixture::TearDown();
    }

    // Each call makes a distinct source, which matters because copies are pooled per source. With
    // 12-byte vertices the default of 8 gives 96 bytes.
    HardwareVertexBufferSharedPtr makeSource(size_t numVerts = 8)
    {
        return mMgr->createVertexBuffer(12, numVerts, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
    }
    // Passing false lets automatic licences run out by their own frame count; true would force
    // them back at once.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            mMgr->_releaseBufferCopies(false);
    }

    // Buffers held by a test body are destroyed when the body returns, before TearDown resets
    // this, so they die while their manager still lives.
    std::unique_ptr<HardwareBufferManagerBase> mMgr;
};

TEST_P(BufferPoolTest, AutomaticLicenceReturnsOnTheFifthUntouchedFrame)
{
    // Declared before the source so that it is destroyed after it: a dying source ends its open
    // licences, and that calls the licensee.
    RecordingLicensee licensee;
    auto source = makeSource();
    auto copy = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->getVertexSize(), 12u);
    EXPECT_EQ(copy->getNumVertices(), 8u);
    // The copy takes its vertex size and count from the source but not its usage: the source is
    // static, the copy dynamic and discardable.
    EXPECT_EQ(copy->getUsage(), HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE);

    // The count runs from the loan. After 4 frames the copy is still licensed; the fifth moves it
    // over, leaving 0 licensed and 1 free.
    frames(4);
    EXPECT_TRUE(licensee.expired.empty());
    EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 1u);
    frames(1);
    ASSERT_EQ(licensee.expired.size(), 1u);
    EXPECT_EQ(licensee.expired[0], copy.get());
    EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 0u);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 1u);

    // The returned copy is lent again for the same source, and only for it.
    auto again = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
    EXPECT_EQ(again.get(), copy.get());
    // This source is a temporary that dies at the end of the statement, which ends the new licence
    // too. The variable still keeps the copy alive, so comparing addresses stays meaningful.
    auto other = mMgr->allocateVertexBufferCopy(makeSource(), HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    EXPECT_NE(other.get(), copy.get());
}

TEST_P(BufferPoolTest, TouchingEveryFrameKeepsTheLicence)
{
    RecordingLicensee licensee;
    auto source = makeSource();
    auto copy = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
    // A hundred frames are twenty times the limit of five, so the licence can only last if each
    // touch starts the count afresh.
    for (int i = 0; i < 100; ++i) {
        mMgr->touchVertexBufferCopy(copy);
        frames(1);
    }
    EXPECT_TRUE(licensee.expired.empty());
    // Touching once more buys exactly five more frames.
    mMgr->touchVertexBufferCopy(copy);
    // Four frames after the last touch the licence still stands, and the fifth ends it, just as
    // after a fresh loan.
    frames(4);
    EXPECT_TRUE(licensee.expired.empty());
    frames(1);
    EXPECT_EQ(licensee.expired.size(), 1u);
}

TEST_P(BufferPoolTest, ManualLicencesReturnOnlyWhenReleased)
{
    RecordingLicensee licensee;
    auto source = makeSource();
    auto copy = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    // Fifty frames are ten times the automatic limit, and the forced release that follows must
    // pass over manual licences as well.
    frames(50);
    mMgr->_releaseBufferCopies(true);
    EXPECT_TRUE(licensee.expired.empty());
    // The licensee is told before this call returns, so its list and the free count can be checked
    // straight away.
    mMgr->releaseVertexBufferCopy(copy);
    ASSERT_EQ(licensee.expired.size(), 1u);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 1u);
    // Releasing again, or releasing a buffer that was never lent, is ignored.
    mMgr->releaseVertexBufferCopy(copy);
    // The source belongs to the manager but has no licence. Had it been pooled, the free count
    // would rise to 2.
    mMgr->releaseVertexBufferCopy(source);
    EXPECT_EQ(licensee.expired.size(), 1u);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 1u);
}

// A licensee that drops its copy when told, while the caller returns that very member.
class DroppingLicensee : public HardwareBufferLicensee {
public:
    // Runs in the middle of the release and empties the same pointer the test passed to
    // releaseVertexBufferCopy.
    void licenseExpired(HardwareBuffer*) override { held.reset(); }
    HardwareVertexBufferSharedPtr held;
};

TEST_P(BufferPoolTest, ReturningTheLicenseesOwnReferencePoolsTheCopy)
{
    DroppingLicensee licensee;
    auto source = makeSource();
    licensee.held = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    // The address is taken now because held is empty after the release; it serves only to
    // recognise the copy later.
    HardwareVertexBuffer* lent = licensee.held.get();
    // The manager needs a reference of its own across the callback. Without one, the callback
    // could empty the argument before it is pooled, and the next loan would hand out a null
    // pointer.
    mMgr->releaseVertexBufferCopy(licensee.held);
    // An empty member proves that the callback ran, so the awkward case was really reached.
    EXPECT_FALSE(licensee.held);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 1u);
    auto again = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    ASSERT_TRUE(again) << "the pool must hold the copy, not the emptied reference";
    EXPECT_EQ(again.get(), lent);
}

TEST_P(BufferPoolTest, CopyDataFillsTheCopy)
{
    auto source = makeSource(4);
    std::vector<unsigned char> bytes(source->getSizeInBytes());
    // The buffer has 4 * 12 = 48 bytes. Because 7 is odd, the values differ from each other even
    // after wrapping at 256 (byte 36 is 252, byte 37 is 3), so a shifted or partial copy would
    // show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    source->writeData(0, bytes.size(), bytes.data());
    // The last argument asks for the source's contents as well as its shape. Only the bytes matter
    // here, so no licensee is given.
    auto copy = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, nullptr, true);
    std::vector<unsigned char> back(bytes.size());
    copy->readData(0, back.size(), back.data());
    EXPECT_EQ(back, bytes);
}

TEST_P(BufferPoolTest, ForcedReleaseTakesBackAutomaticLicencesAndFreesUnheldCopies)
{
    RecordingLicensee licensee;
    auto source = makeSource();
    // Three copies of one source, each in a different state when the forced release comes: lent
    // automatically, lent manually, and pooled while the test still refers to it.
    auto lent = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
    auto manual = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    auto heldElsewhere = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    mMgr->releaseVertexBufferCopy(heldElsewhere); // pooled, but still referenced here
    // Releasing heldElsewhere has already called the licensee once; clearing leaves only the calls
    // made by the forced release.
    licensee.expired.clear();

    // The weak pointer watches the copy without keeping it alive. After the reset below, the
    // manager holds the only reference.
    std::weak_ptr<HardwareVertexBuffer> lentWatch = lent;
    lent.reset();
    mLog->setLogDetail(DETAIL_VERBOSE); // the pool reports at the trivial level
    mCapture->clear();
    // The automatic copy goes from licensed to pooled and is then destroyed, as nothing else
    // refers to it. That leaves the manual copy as the 1 licensed and heldElsewhere as the 1 free.
    mMgr->_releaseBufferCopies(true);

    EXPECT_EQ(licensee.expired.size(), 1u) << "only the automatic licence is taken back";
    EXPECT_TRUE(lentWatch.expired()) << "the copy nobody holds is destroyed";
    EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 1u);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 1u) << "the copy held elsewhere stays pooled";
    EXPECT_TRUE(mCapture->contains("HardwareBufferManager: Freed 1 unused temporary vertex buffers."));
    // Calling back() on an empty list is undefined, so the test has to stop here if nothing was
    // logged.
    ASSERT_FALSE(mCapture->entries().empty());
    EXPECT_EQ(mCapture->entries().back().level, MSG_TRIVIAL);

    mCapture->clear();
    // The pool is not empty at this point, but its one copy is still referenced by the test and so
    // does not count as unused.
    mMgr->_freeUnusedBufferCopies();
    EXPECT_TRUE(mCapture->contains("HardwareBufferManager: No unused temporary vertex buffers found."));
    (void)manual;
}

TEST_P(BufferPoolTest, IdleCopiesAreFreedAfterALongUnderUse)
{
    RecordingLicensee licensee;
    auto source = makeSource();
    auto copy = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    mMgr->releaseVertexBufferCopy(copy);
    // The pool must hold the last reference, because a copy that is still held elsewhere is not
    // freed.
    copy.reset();

    // More idle copies than lent ones for a long run; a frame with a loan starts the count again.
    frames(20000);
    // Borrowing takes the only idle copy, so the next frame sees 0 free and 1 lent.
    auto borrowed = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    // The balance is judged once a frame, so a frame has to pass during the loan for the count to
    // start again. If the earlier 20000 frames still counted, the copy would be gone before the
    // check below.
    frames(1);
    mMgr->releaseVertexBufferCopy(borrowed);
    borrowed.reset();
    // One frame short of the threshold the copy must still be there; the single frame after it
    // makes the difference.
    frames(static_cast<int>(HardwareBufferManagerBase::UNDER_USED_FRAME_THRESHOLD) - 1);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 1u);
    frames(1);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 0u);
}

TEST_P(BufferPoolTest, DestroyingASourceEndsItsLicencesAndEmptiesItsPool)
{
    RecordingLicensee licensee;
    auto source = makeSource();
    // A second source with its own licence, to show that destroying the first touches nothing
    // else.
    auto keep = makeSource();
    auto lent = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
    auto idle = mMgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    auto unrelated = mMgr->allocateVertexBufferCopy(keep, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    mMgr->releaseVertexBufferCopy(idle);
    std::weak_ptr<HardwareVertexBuffer> idleWatch = idle;
    idle.reset();
    // Returning idle has already called the licensee; from here on the list shows only what the
    // source's destruction causes.
    licensee.expired.clear();

    HardwareBuffer* lentPtr = lent.get();
    // This is the last reference, so the source is destroyed here and the manager reacts before
    // the next line runs.
    source.reset();

    // Only the open licence is announced: idle was returned earlier, and unrelated belongs to the
    // other source.
    EXPECT_EQ(licensee.expired, std::vector<HardwareBuffer*>{lentPtr});
    EXPECT_TRUE(idleWatch.expired());
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 0u);
    EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 1u) << "the other source's licence stays";

    // A new source, wherever it lands in memory, starts with no copies: it gets a fresh one of its own size.
    auto fresh = makeSource(3);
    auto copy = mMgr->allocateVertexBufferCopy(fresh, HardwareBufferManagerBase::LICENCE_MANUAL, &licensee);
    // Copies left behind under the old source's address would have 8 vertices, so 3 shows that
    // none were reused.
    EXPECT_EQ(copy->getNumVertices(), 3u);
    // The old copy is still alive through lent, so its address cannot have been given to the new
    // one.
    EXPECT_NE(copy.get(), lentPtr);
}

TEST_P(BufferPoolTest, TemporaryBlendCopiesGoBackWithoutLeavingHoles)
{
    RecordingLicensee other; // outlives the sources, whose destruction ends its licences
    VertexData data(mMgr.get());
    // Each element sits in a buffer of its own. Blending copies positions and normals only, so two
    // copies are expected and the texture coordinates stay out of it.
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    data.vertexLayout->addElement(1, 0, VET_FLOAT3, SEM_NORMAL);
    data.vertexLayout->addElement(2, 0, VET_FLOAT2, SEM_TEXTURE_COORDINATES);
    auto positions = makeSource(5);
    auto normals = makeSource(5);
    data.bufferBinding->setBinding(0, positions);
    data.bufferBinding->setBinding(1, normals);
    data.bufferBinding->setBinding(2, mMgr->createVertexBuffer(8, 5, HardwareBuffer::BUF_STATIC));
    data.numVertices = 5;

    {
        // The inner scope makes the destructor run before the final counts are taken.
        TempBlendedBufferInfo info;
        EXPECT_FALSE(info.buffersCheckedOut());
        info.extractFrom(&data);
        info.checkoutTempCopies(true, true);
        EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 2u);
        EXPECT_TRUE(info.buffersCheckedOut(true, true));

        VertexData target(mMgr.get());
        // The copies go to the same binding indexes as their originals, 0 and 1. The false means
        // that uploads are not held back.
        info.bindTempCopies(&target, false);
        ASSERT_TRUE(target.bufferBinding->isBufferBound(0));
        ASSERT_TRUE(target.bufferBinding->isBufferBound(1));
        EXPECT_NE(target.bufferBinding->getBuffer(0).get(), positions.get());
        EXPECT_NE(target.bufferBinding->getBuffer(1).get(), normals.get());
        EXPECT_FALSE(target.bufferBinding->isBufferBound(2));

        // Extracting again returns the copies first; then the destructor returns the new ones.
        info.extractFrom(&data);
        // The two loans have become 2 free copies, although target still refers to them: a copy
        // can be pooled while it is bound somewhere.
        EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 0u);
        EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 2u);
        info.checkoutTempCopies(true, true);
        EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 0u) << "the pooled copies are lent again";
    }
    // Leaving the scope destroyed info with its loans open, so its destructor must have returned
    // both.
    EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 0u);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 2u);

    // Every pooled entry is a usable buffer.
    auto a = mMgr->allocateVertexBufferCopy(positions, HardwareBufferManagerBase::LICENCE_MANUAL, &other);
    auto b = mMgr->allocateVertexBufferCopy(normals, HardwareBufferManagerBase::LICENCE_MANUAL, &other);
    // A hole in the pool would come out here as a null copy, so this is checked before the copies
    // are used.
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->getNumVertices(), 5u);
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 0u);
}

TEST_P(BufferPoolTest, TemporaryBlendCopiesExpireWhenNotTouched)
{
    VertexData data(mMgr.get());
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    // Position and normal share one 24-byte vertex, at offsets 0 and 12, so a single copy serves
    // both.
    data.vertexLayout->addElement(0, 12, VET_FLOAT3, SEM_NORMAL);
    data.bufferBinding->setBinding(0, mMgr->createVertexBuffer(24, 4, HardwareBuffer::BUF_STATIC));

    TempBlendedBufferInfo info;
    info.extractFrom(&data);
    info.checkoutTempCopies(true, true);
    EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), 1u) << "positions and normals share one copy";
    // Asking also renews the licence. If the query only looked, the copy would be returned after
    // five frames and the sixth round would fail.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(info.buffersCheckedOut(true, true));
        frames(1);
    }
    // Five frames without a query are enough for the copy to go back to the pool, after which the
    // query answers no.
    frames(5);
    EXPECT_FALSE(info.buffersCheckedOut(true, true));
    EXPECT_EQ(mMgr->_getFreeTempVertexBufferCount(), 1u);
}

TEST_P(BufferPoolTest, BlendInfoNeedsAPosition)
{
    VertexData data(mMgr.get());
    // A normal alone is not enough: extractFrom itself refuses the data, so the error appears
    // before a checkout is tried.
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_NORMAL);
    data.bufferBinding->setBinding(0, makeSource());
    TempBlendedBufferInfo info;
    expectThrowWith<InvalidParametersException>([&] { info.extractFrom(&data); },
        "The vertex data has no position element to blend.", "TempBlendedBufferInfo::extractFrom");
}

// Software skinning in the steady state creates no buffers: every frame reuses the copies of the last.
TEST_P(BufferPoolTest, SteadyStateCreatesNoBuffers)
{
    const int users = 10;
    std::vector<std::unique_ptr<VertexData>> sources;
    // Declared after the sources so that the infos are destroyed first and return their copies
    // while the sources still exist.
    std::vector<std::unique_ptr<TempBlendedBufferInfo>> infos;
    for (int i = 0; i < users; ++i) {
        sources.emplace_back(new VertexData(mMgr.get()));
        sources.back()->vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
        sources.back()->bufferBinding->setBinding(0, makeSource(16));
        infos.emplace_back(new TempBlendedBufferInfo);
        infos.back()->extractFrom(sources.back().get());
    }
    VertexData target(mMgr.get());
    // One round stands for a rendered frame: renew or check out, bind, then let the manager count
    // the frame.
    auto oneFrame = [&] {
        for (auto& info : infos) {
            // The query renews the licence on each frame, so the checkout is needed on the first
            // frame only.
            if (!info->buffersCheckedOut(true, false))
                info->checkoutTempCopies(true, false);
            // All infos bind to slot 0 of one target, each replacing the copy bound before it.
            info->bindTempCopies(&target, false);
        }
        mMgr->_releaseBufferCopies(false);
    };
    // The first frame makes one copy per source, so the count taken next is 10 sources plus 10
    // copies.
    oneFrame();
    const size_t buffersAfterFirstFrame = mMgr->_getVertexBufferCount();
    for (int f = 0; f < 200; ++f)
        oneFrame();
    EXPECT_EQ(mMgr->_getVertexBufferCount(), buffersAfterFirstFrame);
    EXPECT_EQ(mMgr->_getLicensedTempVertexBufferCount(), static_cast<size_t>(users));
    // The registry counts living buffers and would miss one that was destroyed and replaced. The
    // fake manager counts creations, so a total of 20 rules that out too.
    if (auto* fake = dynamic_cast<VeskTest::FakeGpuBufferManager*>(mMgr.get())) {
        EXPECT_EQ(fake->vertexBuffersCreated, 2 * users);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, BufferPoolTest, ::testing::Values(ManagerKind::FakeGpu, ManagerKind::Default),
    [](const ::testing::TestParamInfo<ManagerKind>& info) {
        // Gives the test names a readable suffix instead of an index; such names may hold only
        // letters, digits and underscores.
        return info.param == ManagerKind::FakeGpu ? std::string("FakeGpu") : std::string("Default");
    });

// These tests build the manager they need themselves, so they take no parameter.
class BufferManagerTest : public VeskTest::QuietLogFixture { };

TEST_F(BufferManagerTest, BoundBlendCopiesUploadOnceWhenUploadsAreSuppressed)
{
    VeskTest::FakeGpuBufferManager mgr;
    VertexData data(&mgr);
    data.vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    data.bufferBinding->setBinding(0, mgr.createVertexBuffer(12, 4, HardwareBuffer::BUF_STATIC_WRITE_ONLY));
    VertexData target(&mgr);
    TempBlendedBufferInfo info;
    info.extractFrom(&data);
    info.checkoutTempCopies(true, false);
    // The true holds back uploads on the bound copy until the test lifts the suppression.
    info.bindTempCopies(&target, true);

    // The cast holds because this manager makes no other kind of vertex buffer.
    auto* copy = static_cast<VeskTest::FakeGpuVertexBuffer*>(target.bufferBinding->getBuffer(0).get());
    ASSERT_TRUE(copy->hasShadowBuffer());
    EXPECT_EQ(copy->getUsage(), HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE);
    // Two passes of 24 bytes at offsets 0 and 24 fill the 48 bytes of 4 vertices, written in
    // pieces as successive blends would do.
    for (size_t pass = 0; pass < 2; ++pass) {
        std::memset(copy->lock(pass * 24, 24, HardwareBuffer::LOCK_NORMAL), 0x5A, 24);
        copy->unlock();
    }
    EXPECT_TRUE(copy->locks.empty());
    // Both ranges are uploaded now in one mapping. Together they cover the whole buffer, so the
    // old contents can be discarded.
    copy->suppressHardwareUpdate(false);
    EXPECT_EQ(copy->locks, (std::vector<VeskTest::RecordedLock>{{0, 48, HardwareBuffer::LOCK_DISCARD}}));
    EXPECT_EQ(copy->gpu, std::vector<unsigned char>(48, 0x5A));
}

TEST_F(BufferManagerTest, BuffersThatOutliveTheirManagerAreDetached)
{
    // Declared outside the block so that the buffers, one of each kind and a lent copy, outlive
    // the manager.
    HardwareVertexBufferSharedPtr vb, copy;
    HardwareIndexBufferSharedPtr ib;
    HardwareUniformBufferSharedPtr ub;
    HardwareCounterBufferSharedPtr cb;
    RecordingLicensee licensee;
    {
        DefaultHardwareBufferManagerBase mgr;
        vb = mgr.createVertexBuffer(12, 4, HardwareBuffer::BUF_STATIC);
        ib = mgr.createIndexBuffer(HardwareIndexBuffer::INDEX_16BIT, 6, HardwareBuffer::BUF_STATIC);
        ub = mgr.createUniformBuffer(64);
        cb = mgr.createCounterBuffer(16);
        // This licence is still open when the manager is destroyed, so the copy has to be detached
        // along with the rest.
        copy = mgr.allocateVertexBufferCopy(vb, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
        EXPECT_EQ(mgr._getVertexBufferCount(), 2u);
    }
    EXPECT_EQ(vb->getManager(), nullptr);
    EXPECT_EQ(ib->getManager(), nullptr);
    EXPECT_EQ(ub->getManager(), nullptr);
    EXPECT_EQ(cb->getManager(), nullptr);
    EXPECT_EQ(copy->getManager(), nullptr);
    // Still usable; destroying them reports to nobody (the sanitizers catch a report to the dead manager).
    float v[3] = {1, 2, 3};
    // The memory belongs to the buffer, not the manager, so writing the first of its 4 vertices
    // still works.
    vb->writeData(0, sizeof(v), v);
    vb.reset();
    ib.reset();
    ub.reset();
    cb.reset();
    copy.reset();
}

TEST_F(BufferManagerTest, RegistriesFollowTheBuffersLifetimes)
{
    // The fixture makes no engine-wide manager, so this one can take the singleton's place for the
    // test.
    DefaultHardwareBufferManager mgr;
    EXPECT_EQ(HardwareBufferManager::getSingletonPtr(), &mgr);
    {
        // The last argument asks for a shadow, yet the vertex count below is 1: no second buffer
        // enters the registry.
        auto vb = mgr.createVertexBuffer(12, 4, HardwareBuffer::BUF_STATIC, true);
        auto ib = mgr.createIndexBuffer(HardwareIndexBuffer::INDEX_32BIT, 6, HardwareBuffer::BUF_STATIC);
        auto ub = mgr.createUniformBuffer(64, HardwareBuffer::BUF_DYNAMIC, true, "u");
        auto cb = mgr.createCounterBuffer(16);
        // The engine-wide manager owns what it makes; the buffers report to it.
        EXPECT_EQ(vb->getManager(), &mgr);
        EXPECT_EQ(ib->getManager(), &mgr);
        EXPECT_EQ(mgr._getVertexBufferCount(), 1u);
        EXPECT_EQ(mgr._getIndexBufferCount(), 1u);
        EXPECT_EQ(mgr._getUniformBufferCount(), 1u);
        EXPECT_EQ(mgr._getCounterBufferCount(), 1u);
    }
    EXPECT_EQ(mgr._getVertexBufferCount(), 0u);
    EXPECT_EQ(mgr._getIndexBufferCount(), 0u);
    EXPECT_EQ(mgr._getUniformBufferCount(), 0u);
    EXPECT_EQ(mgr._getCounterBufferCount(), 0u);

    // Declarations and bindings the manager made are destroyed with it (ASan reports a leak otherwise).
    mgr.createVertexDeclaration()->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
    // The binding holds the only reference to this buffer, which therefore lives until the manager
    // destroys the binding.
    mgr.createVertexBufferBinding()->setBinding(0, mgr.createVertexBuffer(12, 1, HardwareBuffer::BUF_STATIC));
    VertexDeclaration* decl = mgr.createVertexDeclaration();
    // The manager must also forget a declaration destroyed early, or its own cleanup would free it
    // a second time.
    mgr.destroyVertexDeclaration(decl);
}

} // namespace

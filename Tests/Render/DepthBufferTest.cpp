// Depth buffers: compatibility, attaching and detaching, and the render system's pools.
#include "RenderTestSupport.h"

#include <VeskException.h>
#include <VeskRenderTexture.h>

using namespace Vesk;
using VeskTest::RecordingRenderSystem;
using Lines = std::vector<std::string>;

class DepthBufferPools : public VeskTest::RecordingRenderSystemTest {
protected:
    RenderWindow* window(const char* name, unsigned int w, unsigned int h)
    {
        return mRs->makeRenderWindow(name, w, h, false, nullptr);
    }
};

TEST_F(DepthBufferPools, CompatibilityIsSizeAndFsaa)
{
    RenderWindow* small = window("small", 800, 600);
    RenderWindow* exact = window("exact", 1024, 1024);
    RenderWindow* big = window("big", 1025, 600);
    RenderWindow* tall = window("tall", 800, 1025);

    VeskTest::CallLog log;
    VeskTest::RecordingDepthBuffer buffer(log, "d", 1, 1024, 1024, 0, false);
    EXPECT_TRUE(buffer.isCompatible(small));
    EXPECT_TRUE(buffer.isCompatible(exact));
    EXPECT_FALSE(buffer.isCompatible(big));
    EXPECT_FALSE(buffer.isCompatible(tall));

    // FSAA must match exactly, in both directions.
    VeskTest::RecordingDepthBuffer multisampled(log, "d4", 1, 1024, 1024, 4, false);
    EXPECT_FALSE(multisampled.isCompatible(small));
    struct FsaaTarget : VeskTest::RecordingRenderWindow {
        explicit FsaaTarget(VeskTest::CallLog& l) : RecordingRenderWindow(l)
        {
            create("fsaa", 800, 600, false, nullptr);
            mFSAA = 4;
        }
    } fsaaTarget(log);
    EXPECT_FALSE(buffer.isCompatible(&fsaaTarget));
    EXPECT_TRUE(multisampled.isCompatible(&fsaaTarget));
}

TEST_F(DepthBufferPools, AttachDetachAndPoolChanges)
{
    RenderWindow* target = window("t", 64, 64);
    RenderWindow* other = window("o", 64, 64);
    auto* a = mRs->createManualDepthBuffer("a", 1, 64, 64, 0);
    auto* b = mRs->createManualDepthBuffer("b", 1, 64, 64, 0);
    auto* tooSmall = mRs->createManualDepthBuffer("s", 1, 32, 32, 0);

    // A refused buffer leaves the current one in place.
    EXPECT_TRUE(target->attachDepthBuffer(a));
    EXPECT_FALSE(target->attachDepthBuffer(tooSmall));
    EXPECT_EQ(target->getDepthBuffer(), a);
    EXPECT_EQ(a->getNumAttachedRenderTargets(), 1u);
    EXPECT_EQ(tooSmall->getNumAttachedRenderTargets(), 0u);

    // Attaching another one tells the previous one.
    EXPECT_TRUE(target->attachDepthBuffer(b));
    EXPECT_EQ(a->getNumAttachedRenderTargets(), 0u);
    EXPECT_EQ(b->getNumAttachedRenderTargets(), 1u);

    // Changing the pool detaches; setting the same pool does not.
    target->setDepthBufferPool(1);
    EXPECT_EQ(target->getDepthBuffer(), b);
    target->setDepthBufferPool(2);
    EXPECT_EQ(target->getDepthBuffer(), nullptr);
    EXPECT_EQ(b->getNumAttachedRenderTargets(), 0u);

    // A buffer moved to another pool, or deleted, lets go of its targets.
    EXPECT_TRUE(target->attachDepthBuffer(b));
    EXPECT_TRUE(other->attachDepthBuffer(b));
    b->_setPoolId(7);
    EXPECT_EQ(b->getPoolId(), 7u);
    EXPECT_EQ(target->getDepthBuffer(), nullptr);
    EXPECT_EQ(other->getDepthBuffer(), nullptr);
    EXPECT_TRUE(other->attachDepthBuffer(a));
    delete a;
    EXPECT_EQ(other->getDepthBuffer(), nullptr);
    delete b;
    delete tooSmall;
}

TEST_F(DepthBufferPools, TargetsShareSuitedBuffersOfTheirPool)
{
    RenderWindow* first = window("first", 640, 480);
    RenderWindow* second = window("second", 320, 240);
    RenderWindow* larger = window("larger", 1024, 768);
    RenderWindow* otherPool = window("other", 320, 240);
    otherPool->setDepthBufferPool(5);

    mRs->setDepthBufferFor(first);
    mRs->setDepthBufferFor(second);
    mRs->setDepthBufferFor(larger);
    mRs->setDepthBufferFor(otherPool);

    // The second target fits the first one's buffer; the larger one needs its own; pools do not mix.
    EXPECT_EQ(mRs->log().linesOf("_makeDepthBufferFor"),
        (Lines{"_makeDepthBufferFor(first)", "_makeDepthBufferFor(larger)", "_makeDepthBufferFor(other)"}));
    ASSERT_NE(first->getDepthBuffer(), nullptr);
    EXPECT_EQ(second->getDepthBuffer(), first->getDepthBuffer());
    EXPECT_NE(larger->getDepthBuffer(), first->getDepthBuffer());
    EXPECT_EQ(first->getDepthBuffer()->getPoolId(), 1u);
    EXPECT_EQ(otherPool->getDepthBuffer()->getPoolId(), 5u);
    const DepthBufferMap& pools = mRs->getDepthBufferPools();
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools.at(1).size(), 2u);
    EXPECT_EQ(pools.at(5).size(), 1u);

    // Pool 0 never gets a buffer and never asks for one.
    RenderWindow* none = window("none", 64, 64);
    none->setDepthBufferPool(0);
    mRs->log().clear();
    mRs->setDepthBufferFor(none);
    EXPECT_EQ(none->getDepthBuffer(), nullptr);
    EXPECT_EQ(mRs->log().count("_makeDepthBufferFor"), 0u);

    // Render textures start in pool 1 like other targets, but are not auto-updated.
    VeskTest::RecordingRenderTexture* texture = mRs->createRenderTexture("rtt", 64, 64);
    EXPECT_EQ(texture->getDepthBufferPool(), 1u);
    EXPECT_EQ(texture->getPriority(), 2u);
    EXPECT_FALSE(texture->isAutoUpdated());

    // Cleaning up without the manual buffers keeps them alive for their owner.
    auto* manual = mRs->createManualDepthBuffer("manual", 1, 4096, 4096, 0);
    mRs->addToDepthBufferPool(manual);
    mRs->log().clear();
    mRs->_cleanupDepthBuffers(false);
    EXPECT_EQ(mRs->log().count("~RecordingDepthBuffer"), 3u);
    EXPECT_TRUE(mRs->getDepthBufferPools().empty());
    EXPECT_EQ(first->getDepthBuffer(), nullptr);
    delete manual;
}

TEST_F(DepthBufferPools, MissingOrRefusedNewBuffers)
{
    VeskTest::LogCapture capture;
    RenderWindow* target = window("needy", 64, 64);

    // The plug-in cannot make one: a warning, and the target goes without.
    mRs->setDepthBufferPolicy(RecordingRenderSystem::DEPTH_NONE);
    mRs->setDepthBufferFor(target);
    EXPECT_EQ(target->getDepthBuffer(), nullptr);
    ASSERT_FALSE(capture.entries().empty());
    EXPECT_EQ(capture.entries().back().message, "Couldn't create a suited DepthBufferfor RT: needy");
    EXPECT_EQ(capture.entries().back().level, MSG_WARNING);

    // The plug-in makes one the target then refuses: the render system's contract is broken.
    mRs->setDepthBufferPolicy(RecordingRenderSystem::DEPTH_TOO_SMALL);
    VeskTest::expectThrowWith<RuntimeAssertionException>([&] { mRs->setDepthBufferFor(target); },
        "A new DepthBuffer for a RenderTarget was created, but after creation it says it's incompatible with that RT",
        "Vesk::RenderSystem::setDepthBufferFor");
    // The refused buffer stays in its pool, where shutdown deletes it.
    EXPECT_EQ(mRs->getDepthBufferPools().at(1).size(), 1u);
}

#include <VeskBlockPool.h>
#include <VeskException.h>
#include <VeskMovableObject.h>
#include <VeskSceneManager.h>
#include <VeskSceneNode.h>

#include "VeskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace Vesk;

namespace {

uintptr_t addressOf(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

/// Blocks of one size, given back at the end whatever the test did.
class Blocks {
public:
    explicit Blocks(size_t size) : mSize(size) { }
    ~Blocks()
    {
        for (void* p : mBlocks)
            BlockPool::deallocate(p, mSize);
    }
    void* take()
    {
        mBlocks.push_back(BlockPool::allocate(mSize));
        return mBlocks.back();
    }
    void give(size_t i)
    {
        BlockPool::deallocate(mBlocks[i], mSize);
        mBlocks[i] = nullptr;
    }
    void* operator[](size_t i) const { return mBlocks[i]; }
    size_t size() const { return mBlocks.size(); }
    std::vector<void*>& all() { return mBlocks; }

private:
    size_t mSize;
    std::vector<void*> mBlocks;
};

TEST(BlockPoolTest, BlocksMadeInARowLieInARowOnCacheLines)
{
    // 100 bytes round up to two lines: each block starts where the last one ends.
    ASSERT_EQ(BlockPool::blocksInUse(100), 0u);
    Blocks blocks(100);
    for (int i = 0; i < 40; ++i)
        blocks.take();
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(addressOf(blocks[i]) % BlockPool::GRANULE, 0u) << i;
        if (i > 0) {
            EXPECT_EQ(addressOf(blocks[i]), addressOf(blocks[i - 1]) + 128) << i;
        }
    }
    EXPECT_EQ(BlockPool::blocksInUse(100), 40u);
    EXPECT_EQ(BlockPool::blocksInUse(128), 40u) << "sizes share the block size they round up to";
    std::memset(blocks[39], 0xAB, 100);
}

TEST(BlockPoolTest, FreedBlocksAreReusedLowestFirst)
{
    ASSERT_EQ(BlockPool::blocksInUse(200), 0u);
    Blocks blocks(200);
    for (int i = 0; i < 10; ++i)
        blocks.take();
    const std::vector<void*> first = blocks.all();
    blocks.give(7);
    blocks.give(2);
    blocks.give(5);
    EXPECT_EQ(blocks.take(), first[2]);
    EXPECT_EQ(blocks.take(), first[5]);
    EXPECT_EQ(blocks.take(), first[7]);
    EXPECT_EQ(addressOf(blocks.take()), addressOf(first[9]) + 256) << "then the next unused block";
}

TEST(BlockPoolTest, ARebuiltSetLiesInItsFirstOrderAndSlabsGoBack)
{
    // Large blocks, so that the set spans several slabs; freed in a shuffled order, as a scene's nodes are.
    const size_t size = BlockPool::MAX_BLOCK_SIZE;
    ASSERT_EQ(BlockPool::blocksInUse(size), 0u);
    // A slab's own header takes a few blocks' room: two and a half slabs' worth of blocks fill three.
    const size_t count = BlockPool::SLAB_SIZE / size * 5 / 2;
    Blocks blocks(size);
    for (size_t i = 0; i < count; ++i)
        blocks.take();
    const std::vector<void*> first = blocks.all();
    EXPECT_EQ(BlockPool::slabCount(size), 3u);
    const auto slabOf = [](const void* p) { return addressOf(p) & ~uintptr_t(BlockPool::SLAB_SIZE - 1); };
    const size_t perSlab = static_cast<size_t>(
        std::count_if(first.begin(), first.end(), [&](const void* p) { return slabOf(p) == slabOf(first[0]); }));
    std::set<void*> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), count);

    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (size_t i : order)
        blocks.give(i);
    EXPECT_EQ(BlockPool::blocksInUse(size), 0u);
    EXPECT_EQ(BlockPool::slabCount(size), 1u) << "one empty slab is kept, the others go back";

    blocks.all().clear();
    for (size_t i = 0; i < count; ++i)
        blocks.take();
    // The kept slab, the first, is filled first and in the first order; then new slabs (which the system
    // may map where the old ones were), each filled front to back.
    size_t sameAsBefore = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && slabOf(blocks[i]) == slabOf(blocks[i - 1])) {
            EXPECT_EQ(addressOf(blocks[i]), addressOf(blocks[i - 1]) + size) << i;
        }
        if (i < perSlab)
            sameAsBefore += blocks[i] == first[i];
    }
    EXPECT_EQ(sameAsBefore, perSlab);
}

TEST(BlockPoolTest, LargeRequestsGoToTheHeap)
{
    const size_t size = BlockPool::MAX_BLOCK_SIZE + 1;
    void* p = BlockPool::allocate(size);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0, size);
    EXPECT_EQ(BlockPool::blocksInUse(size), 0u);
    EXPECT_EQ(BlockPool::slabCount(size), 0u);
    BlockPool::deallocate(p, size);
    BlockPool::deallocate(nullptr, 64);
}

TEST(BlockPoolDeathTest, ABrokenGiveBackStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* p = BlockPool::allocate(64);
            BlockPool::deallocate(p, 64);
            BlockPool::deallocate(p, 64);
        },
        "given back twice");
    EXPECT_DEATH(
        {
            void* p = BlockPool::allocate(64);
            BlockPool::deallocate(p, 300);
        },
        "size other than its own");
}

TEST(BlockPoolTest, ThreadsGetDistinctBlocks)
{
    // Each thread fills its blocks with its own mark and checks them before giving them back: a block
    // handed to two threads at once shows as a foreign mark.
    constexpr size_t size = 192;
    constexpr int threads = 4;
    std::atomic<int> foreign{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &foreign] {
            std::mt19937 rng(static_cast<unsigned>(t));
            std::vector<unsigned char*> mine;
            for (int step = 0; step < 4000; ++step) {
                if (mine.size() < 64 && (mine.empty() || rng() % 3 != 0)) {
                    auto* p = static_cast<unsigned char*>(BlockPool::allocate(size));
                    std::memset(p, t + 1, size);
                    mine.push_back(p);
                }
                else {
                    const size_t i = rng() % mine.size();
                    unsigned char* p = mine[i];
                    if (std::count(p, p + size, static_cast<unsigned char>(t + 1)) != static_cast<long>(size))
                        ++foreign;
                    mine[i] = mine.back();
                    mine.pop_back();
                    BlockPool::deallocate(p, size);
                }
            }
            for (unsigned char* p : mine)
                BlockPool::deallocate(p, size);
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(BlockPool::blocksInUse(size), 0u);
}

// ---------------------------------------------------------------------------------------------------------
// Scene objects

/// A scene node type bigger than the base, as a host's own nodes are.
class BigSceneNode : public SceneNode {
public:
    explicit BigSceneNode(SceneManager* creator) : SceneNode(creator) { std::memset(mExtra, 1, sizeof(mExtra)); }

private:
    char mExtra[300];
};

class ThrowingSceneNode : public SceneNode {
public:
    ThrowingSceneNode() : SceneNode(nullptr) { VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "refused", "test"); }
};

using PoolTestObject = VeskTest::EmptyMovableObject;

/// Blocks in use for each block size that the given object sizes fall in.
std::map<size_t, size_t> inUseBySize(std::initializer_list<size_t> sizes)
{
    std::map<size_t, size_t> counts;
    for (size_t size : sizes)
        counts[(size + BlockPool::GRANULE - 1) / BlockPool::GRANULE] = BlockPool::blocksInUse(size);
    return counts;
}

TEST(BlockPoolTest, SceneObjectsOfEveryTypeComeFromThePoolAndGoBack)
{
    const auto sizes = {sizeof(SceneNode), sizeof(BigSceneNode), sizeof(PoolTestObject)};
    const std::map<size_t, size_t> before = inUseBySize(sizes);
    ASSERT_NE((sizeof(SceneNode) - 1) / BlockPool::GRANULE, (sizeof(BigSceneNode) - 1) / BlockPool::GRANULE);
    {
        std::unique_ptr<SceneNode> plain(new SceneNode(nullptr));
        std::unique_ptr<SceneNode> big(new BigSceneNode(nullptr));
        std::unique_ptr<MovableObject> obj(new PoolTestObject());
        EXPECT_EQ(addressOf(plain.get()) % BlockPool::GRANULE, 0u);
        std::map<size_t, size_t> expected = before;
        for (size_t size : sizes)
            ++expected[(size + BlockPool::GRANULE - 1) / BlockPool::GRANULE];
        EXPECT_EQ(inUseBySize(sizes), expected);
        plain->attachObject(obj.get());
        plain->detachAllObjects();
    }
    // Deleted through base pointers: each block went back to its own size.
    EXPECT_EQ(inUseBySize(sizes), before);

    const size_t throwing = BlockPool::blocksInUse(sizeof(ThrowingSceneNode));
    EXPECT_THROW(new ThrowingSceneNode(), InvalidParametersException);
    EXPECT_EQ(BlockPool::blocksInUse(sizeof(ThrowingSceneNode)), throwing) << "a failed constructor gives it back";
}

TEST(BlockPoolTest, ASceneBuiltInOneGoLiesInCreationOrder)
{
    DefaultSceneManager sm("pool");
    SceneNode* root = sm.getRootSceneNode();
    std::vector<SceneNode*> made;
    for (int i = 0; i < 50; ++i)
        made.push_back(root->createChildSceneNode());
    size_t ascending = 0;
    for (size_t i = 1; i < made.size(); ++i)
        ascending += addressOf(made[i]) > addressOf(made[i - 1]);
    EXPECT_EQ(ascending, made.size() - 1);
    sm.clearScene();
}

} // namespace

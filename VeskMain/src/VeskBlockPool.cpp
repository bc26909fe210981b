#include "VeskBlockPool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

// Under AddressSanitizer the slabs come from the heap instead: its leak checker scans heap blocks for
// pointers, and would take whatever only a node points to (its child list, its name) for a leak.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define VESK_POOL_MAPPED_SLABS 1
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VESK_POOL_POISON(addr, size) ASAN_POISON_MEMORY_REGION(addr, size)
#define VESK_POOL_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION(addr, size)
#else
#define VESK_POOL_POISON(addr, size) ((void)(addr), (void)(size))
#define VESK_POOL_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace Vesk {

namespace {

constexpr size_t kPoolSizeCount = BlockPool::MAX_BLOCK_SIZE / BlockPool::GRANULE;
constexpr size_t kPoolMostBlocks = BlockPool::SLAB_SIZE / BlockPool::GRANULE;
constexpr size_t kPoolWords = kPoolMostBlocks / 64;

static_assert(BlockPool::MAX_BLOCK_SIZE % BlockPool::GRANULE == 0, "block sizes are whole granules");
static_assert((BlockPool::SLAB_SIZE & (BlockPool::SLAB_SIZE - 1)) == 0, "a block finds its slab by masking");

/// The start of every slab. Only the free bits and the count change after the slab is made, always under the
/// size's lock; the rest is read without it by whoever gives a block back.
struct PoolSlab {
    /// One bit per block, set while the block is free.
    uint64_t freeBits[kPoolWords];
    uint32_t blockSize;
    uint32_t capacity;
    /// Where the slab sits in its size's list.
    uint32_t index;
    /// Every word of free bits before this one is zero.
    uint32_t firstFreeWord;
};

constexpr size_t kPoolFirstBlock = BlockPool::blockSize(sizeof(PoolSlab));

[[noreturn]] void poolFault(const char* what, const void* block)
{
    // Reached only through a broken delete (a double free, or a size that is not the one allocated):
    // carrying on would hand the same memory out twice.
    std::fprintf(stderr, "Vesk::BlockPool: %s (block %p)\n", what, block);
    std::abort();
}

struct PoolSizeState {
    std::mutex mutex;
    /// By index; a null entry is a place for a new slab.
    std::vector<PoolSlab*> slabs;
    /// Free blocks per slab, beside the list so that finding room does not touch every slab's header (a
    /// null entry counts as a whole slab's worth).
    std::vector<uint32_t> room;
    /// Every slab before this one is full.
    size_t firstWithRoom = 0;
    size_t inUse = 0;
    size_t slabCount = 0;
    /// The one slab kept while all its blocks are free: the lowest such, so that a set rebuilt after being
    /// freed starts where it started before. SIZE_MAX when none is.
    size_t keptEmpty = SIZE_MAX;
};

/// Made once and never destroyed: nodes owned by static objects may be given back after every
/// function-local static of this file has been torn down.
PoolSizeState* poolSizeStates()
{
    alignas(PoolSizeState) static unsigned char storage[sizeof(PoolSizeState) * kPoolSizeCount];
    static PoolSizeState* states = [] {
        PoolSizeState* first = reinterpret_cast<PoolSizeState*>(storage);
        for (size_t i = 0; i < kPoolSizeCount; ++i)
            new (first + i) PoolSizeState();
        return first;
    }();
    return states;
}

size_t poolSizeIndex(size_t size)
{
    return (size == 0 ? 0 : (size - 1) / BlockPool::GRANULE);
}

uint32_t poolCapacity(size_t blockSize)
{
    return static_cast<uint32_t>((BlockPool::SLAB_SIZE - kPoolFirstBlock) / blockSize);
}

/// A slab-aligned slab from the system. On Linux it is mapped on its own, away from the heap's small blocks,
/// and asked for as huge pages: a walk over a large graph then misses the TLB once per slab rather than once
/// per 4 KiB page.
void* poolMapSlab()
{
    constexpr size_t size = BlockPool::SLAB_SIZE;
#if defined(VESK_POOL_MAPPED_SLABS)
    // Twice the size, so that an aligned slab lies inside; the ends are given back.
    void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + size - 1) & ~uintptr_t(size - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (aligned + size < start + 2 * size)
        munmap(reinterpret_cast<void*>(aligned + size), start + 2 * size - (aligned + size));
    void* slab = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(slab, size, MADV_HUGEPAGE);
#endif
    return slab;
#else
    void* slab = std::aligned_alloc(size, size);
    if (!slab)
        throw std::bad_alloc();
    return slab;
#endif
}

PoolSlab* poolMakeSlab(size_t blockSize, size_t index)
{
    void* memory = poolMapSlab();
    PoolSlab* slab = new (memory) PoolSlab();
    slab->blockSize = static_cast<uint32_t>(blockSize);
    slab->capacity = poolCapacity(blockSize);
    slab->index = static_cast<uint32_t>(index);
    slab->firstFreeWord = 0;
    for (uint32_t i = 0; i < slab->capacity; ++i)
        slab->freeBits[i / 64] |= uint64_t(1) << (i % 64);
    VESK_POOL_POISON(static_cast<char*>(memory) + kPoolFirstBlock, BlockPool::SLAB_SIZE - kPoolFirstBlock);
    return slab;
}

void poolFreeSlab(PoolSlab* slab)
{
    // Unpoisoned first: memory mapped here later must not inherit the marks.
    VESK_POOL_UNPOISON(slab, BlockPool::SLAB_SIZE);
#if defined(VESK_POOL_MAPPED_SLABS)
    munmap(slab, BlockPool::SLAB_SIZE);
#else
    std::free(slab);
#endif
}

char* poolBlockAt(PoolSlab* slab, size_t slot)
{
    return reinterpret_cast<char*>(slab) + kPoolFirstBlock + slot * slab->blockSize;
}

} // namespace

void* BlockPool::allocate(size_t size)
{
    if (size > MAX_BLOCK_SIZE)
        return ::operator new(size);
    const size_t sizeIdx = poolSizeIndex(size);
    const size_t blockSize = (sizeIdx + 1) * GRANULE;
    PoolSizeState& state = poolSizeStates()[sizeIdx];
    char* block;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        size_t i = state.firstWithRoom;
        const size_t count = state.room.size();
        while (i < count && state.room[i] == 0)
            ++i;
        if (i == count) {
            // Both lists grow together, or neither does.
            state.room.push_back(poolCapacity(blockSize));
            try {
                state.slabs.push_back(nullptr);
            }
            catch (...) {
                state.room.pop_back();
                throw;
            }
        }
        PoolSlab* slab = state.slabs[i];
        if (!slab) {
            slab = poolMakeSlab(blockSize, i);
            state.slabs[i] = slab;
            ++state.slabCount;
        }
        else if (i == state.keptEmpty) {
            state.keptEmpty = SIZE_MAX;
        }
        size_t word = slab->firstFreeWord;
        while (slab->freeBits[word] == 0)
            ++word;
        slab->firstFreeWord = static_cast<uint32_t>(word);
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(slab->freeBits[word]));
        slab->freeBits[word] &= ~(uint64_t(1) << bit);
        --state.room[i];
        ++state.inUse;
        state.firstWithRoom = i;
        block = poolBlockAt(slab, word * 64 + bit);
    }
    VESK_POOL_UNPOISON(block, size);
    return block;
}

void BlockPool::deallocate(void* block, size_t size) noexcept
{
    if (!block)
        return;
    if (size > MAX_BLOCK_SIZE) {
        ::operator delete(block);
        return;
    }
    const size_t sizeIdx = poolSizeIndex(size);
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    PoolSlab* slab = reinterpret_cast<PoolSlab*>(address & ~uintptr_t(SLAB_SIZE - 1));
    const size_t offset = address - reinterpret_cast<uintptr_t>(slab);
    if (slab->blockSize != (sizeIdx + 1) * GRANULE || offset < kPoolFirstBlock ||
        (offset - kPoolFirstBlock) % slab->blockSize != 0)
        poolFault("a block was given back with a size other than its own", block);
    const size_t slot = (offset - kPoolFirstBlock) / slab->blockSize;
    PoolSizeState& state = poolSizeStates()[sizeIdx];
    PoolSlab* toFree = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        uint64_t& word = slab->freeBits[slot / 64];
        const uint64_t bit = uint64_t(1) << (slot % 64);
        if (word & bit)
            poolFault("a block was given back twice", block);
        VESK_POOL_POISON(block, slab->blockSize);
        word |= bit;
        if (slot / 64 < slab->firstFreeWord)
            slab->firstFreeWord = static_cast<uint32_t>(slot / 64);
        const size_t i = slab->index;
        ++state.room[i];
        --state.inUse;
        if (i < state.firstWithRoom)
            state.firstWithRoom = i;
        if (state.room[i] == slab->capacity) {
            size_t release = i;
            if (state.keptEmpty == SIZE_MAX || i < state.keptEmpty) {
                release = state.keptEmpty;
                state.keptEmpty = i;
            }
            if (release != SIZE_MAX) {
                toFree = state.slabs[release];
                state.slabs[release] = nullptr;
                --state.slabCount;
            }
        }
    }
    if (toFree)
        poolFreeSlab(toFree);
}

namespace {

/// One of a block size's counts, read under its lock; 0 for sizes the pool does not serve.
size_t poolCount(size_t size, size_t PoolSizeState::*count)
{
    if (size > BlockPool::MAX_BLOCK_SIZE)
        return 0;
    PoolSizeState& state = poolSizeStates()[poolSizeIndex(size)];
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.*count;
}

} // namespace

size_t BlockPool::blocksInUse(size_t size)
{
    return poolCount(size, &PoolSizeState::inUse);
}

size_t BlockPool::totalBlocksInUse()
{
    size_t total = 0;
    for (size_t i = 0; i < kPoolSizeCount; ++i)
        total += poolCount((i + 1) * GRANULE, &PoolSizeState::inUse);
    return total;
}

size_t BlockPool::slabCount(size_t size)
{
    return poolCount(size, &PoolSizeState::slabCount);
}

} // namespace Vesk

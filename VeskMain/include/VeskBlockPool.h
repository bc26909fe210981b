#ifndef VESK_BLOCK_POOL_H
#define VESK_BLOCK_POOL_H

#include "VeskPrerequisites.h"

#include <cstddef>

namespace Vesk {

/// Small fixed-size blocks for objects that are walked every frame, such as nodes.
///
/// Blocks come in sizes that are multiples of a cache line, carved from 2 MiB slabs mapped apart from the
/// heap (as huge pages where the system allows), and each request is served from the first slab that has
/// room, at its lowest free block. Objects made one after the other therefore lie one after the other in
/// memory, and a tree rebuilt after its nodes were freed lies in creation order again instead of scattered
/// over the heap. A walk in creation order then reads memory front to back, which is what bounds the cost
/// of updating a large graph.
///
/// Requests above `MAX_BLOCK_SIZE` go to the ordinary heap. Every call may come from any thread; each block
/// size has its own lock. A slab goes back to the system once all its blocks are free, except the last empty
/// one of each size, which is kept for the next request. Giving a block back twice, or with another size,
/// aborts with a message: carrying on would hand the same memory out twice.
class VESK_EXPORT BlockPool {
public:
    static constexpr size_t SLAB_SIZE = 2048 * 1024;
    /// Block sizes are multiples of this, and blocks start on a boundary of it.
    static constexpr size_t GRANULE = 64;
    static constexpr size_t MAX_BLOCK_SIZE = 1024;
    /// The size of the block a pooled request of `size` bytes is given: objects of one type made one after
    /// the other lie this far apart.
    static constexpr size_t blockSize(size_t size) { return (size + GRANULE - 1) / GRANULE * GRANULE; }

    /// A block of at least `size` bytes, aligned to `GRANULE` when pooled. Throws std::bad_alloc when
    /// memory runs out.
    static void* allocate(size_t size);
    /// Gives back a block from `allocate` with the same `size`; null does nothing.
    static void deallocate(void* block, size_t size) noexcept;

    /// @name What a block size holds
    /// @{
    /// Blocks handed out and not yet given back.
    static size_t blocksInUse(size_t size);
    /// Blocks handed out and not yet given back, over every size: scene objects still alive.
    static size_t totalBlocksInUse();
    /// Slabs held, in use or kept empty.
    static size_t slabCount(size_t size);
    /// @}
};

} // namespace Vesk

#endif

#ifndef VESK_MEMORY_ALLOCATOR_CONFIG_H
#define VESK_MEMORY_ALLOCATOR_CONFIG_H

#include "VeskBlockPool.h"

#include <new>

namespace Vesk {

/// Memory categories of engine objects. General objects come from the ordinary heap; scene objects (nodes
/// and movable objects, of every derived type) from the block pool.
enum MemoryCategory { MEMCATEGORY_GENERAL = 0, MEMCATEGORY_SCENE_OBJECTS = 1 };

/// Empty base of engine objects, tagged with the memory category their allocations count against.
template <int Category = MEMCATEGORY_GENERAL> class AllocatedObjectBase {
public:
    static constexpr int category = Category;

protected:
    ~AllocatedObjectBase() = default;
};

/// Scene objects are walked every frame, node by node and object by object: from the block pool, a graph
/// built in one go lies in memory in the order it was built, which is the order the walks visit it.
template <> class AllocatedObjectBase<MEMCATEGORY_SCENE_OBJECTS> {
public:
    static constexpr int category = MEMCATEGORY_SCENE_OBJECTS;

    static void* operator new(size_t size) { return BlockPool::allocate(size); }
    static void operator delete(void* block, size_t size) noexcept { BlockPool::deallocate(block, size); }
    static void* operator new(size_t size, std::align_val_t alignment)
    {
        if (static_cast<size_t>(alignment) <= BlockPool::GRANULE)
            return BlockPool::allocate(size);
        return ::operator new(size, alignment);
    }
    static void operator delete(void* block, size_t size, std::align_val_t alignment) noexcept
    {
        if (static_cast<size_t>(alignment) <= BlockPool::GRANULE)
            BlockPool::deallocate(block, size);
        else
            ::operator delete(block, alignment);
    }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept { }

protected:
    ~AllocatedObjectBase() = default;
};

typedef AllocatedObjectBase<MEMCATEGORY_GENERAL> AllocatedObject;
typedef AllocatedObjectBase<MEMCATEGORY_SCENE_OBJECTS> SceneObjAllocatedObject;

} // namespace Vesk

#endif

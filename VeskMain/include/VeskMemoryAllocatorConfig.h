#ifndef VESK_MEMORY_ALLOCATOR_CONFIG_H
#define VESK_MEMORY_ALLOCATOR_CONFIG_H

namespace Vesk {

/// Memory categories of engine objects. Only the general category is used; allocation goes to the
/// ordinary heap.
enum MemoryCategory { MEMCATEGORY_GENERAL = 0 };

/// Empty base of engine objects, tagged with the memory category their allocations count against.
template <int Category = MEMCATEGORY_GENERAL> class AllocatedObjectBase {
public:
    static constexpr int category = Category;

protected:
    ~AllocatedObjectBase() = default;
};

typedef AllocatedObjectBase<MEMCATEGORY_GENERAL> AllocatedObject;

} // namespace Vesk

#endif

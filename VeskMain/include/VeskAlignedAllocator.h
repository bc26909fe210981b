#ifndef VESK_ALIGNED_ALLOCATOR_H
#define VESK_ALIGNED_ALLOCATOR_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// Aligned blocks for bone matrices, pixel rows and software buffers.
///
/// `allocate` takes size + alignment bytes from the heap and moves the pointer forward by 1 to alignment
/// bytes so that it is aligned; the distance is kept in the byte just before the returned pointer, which is
/// how `deallocate` finds the start of the block again.
class VESK_EXPORT AlignedMemory {
public:
    /// `alignment` must be a power of two of at most 128. Returns null only when the heap is exhausted.
    static void* allocate(size_t size, size_t alignment = 16);
    /// Ignores null.
    static void deallocate(void* p);
};

} // namespace Vesk

#endif

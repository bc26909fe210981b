#include "VeskAlignedAllocator.h"

#include "VeskException.h"

#include <cstdlib>

namespace Vesk {

void* AlignedMemory::allocate(size_t size, size_t alignment)
{
    VESK_CHECK(alignment > 0 && alignment <= 128 && (alignment & (alignment - 1)) == 0,
        "alignment must be a power of two of at most 128");
    unsigned char* raw = static_cast<unsigned char*>(malloc(size + alignment));
    if (!raw)
        return nullptr;
    // Always move forward by 1 to alignment bytes, so there is room for the distance before the result.
    const size_t offset = alignment - (reinterpret_cast<uintptr_t>(raw) & (alignment - 1));
    unsigned char* p = raw + offset;
    p[-1] = static_cast<unsigned char>(offset);
    return p;
}

void AlignedMemory::deallocate(void* p)
{
    if (!p)
        return;
    unsigned char* mem = static_cast<unsigned char*>(p);
    free(mem - mem[-1]);
}

} // namespace Vesk

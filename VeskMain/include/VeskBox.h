#ifndef VESK_BOX_H
#define VESK_BOX_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// A block of pixels in a 1-, 2- or 3-dimensional buffer: left, top and front are inclusive, right, bottom
/// and back exclusive.
struct Box {
    uint32 left = 0;
    uint32 top = 0;
    uint32 front = 0;
    uint32 right = 1;
    uint32 bottom = 1;
    uint32 back = 1;

    /// The single pixel at the origin.
    Box() = default;
    /// A 2-D box on the first slice.
    Box(uint32 l, uint32 t, uint32 r, uint32 b) : left(l), top(t), front(0), right(r), bottom(b), back(1) { }
    Box(uint32 l, uint32 t, uint32 ff, uint32 r, uint32 b, uint32 bb)
        : left(l), top(t), front(ff), right(r), bottom(b), back(bb)
    {
    }

    /// True when `def` lies inside this box.
    bool contains(const Box& def) const
    {
        return def.left >= left && def.top >= top && def.front >= front && def.right <= right && def.bottom <= bottom &&
            def.back <= back;
    }

    uint32 getWidth() const { return right - left; }
    uint32 getHeight() const { return bottom - top; }
    uint32 getDepth() const { return back - front; }

    bool operator==(const Box& rhs) const
    {
        return left == rhs.left && top == rhs.top && front == rhs.front && right == rhs.right && bottom == rhs.bottom &&
            back == rhs.back;
    }
    bool operator!=(const Box& rhs) const { return !(*this == rhs); }
};

} // namespace Vesk

#endif

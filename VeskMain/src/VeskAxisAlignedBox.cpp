/*
 * Box operations that need full matrix or sphere types, plus text output that prints limits for
 * finite boxes only.
 */
#include "VeskAxisAlignedBox.h"

#include "VeskSphere.h"

#include <ostream>

namespace Vesk {

void AxisAlignedBox::transform(const Matrix4& matrix)
{
    if (mExtent != BOX_FINITE)
        return;
    // The corners are copied before setNull() clears the box; merging the transformed ones then
    // gives an axis-aligned box around them.
    const Corners corners = getAllCorners();
    setNull();
    for (const Vector3& corner : corners)
        merge(matrix * corner);
}

bool AxisAlignedBox::intersects(const Sphere& s) const
{
    return Math::intersects(s, *this);
}

std::ostream& operator<<(std::ostream& o, const AxisAlignedBox& box)
{
    switch (box.getExtent()) {
    case AxisAlignedBox::BOX_NULL:
        return o << "AABB(null)";
    case AxisAlignedBox::BOX_INFINITE:
        return o << "AABB(infinite)";
    default:
        return o << "AABB(min=" << box.getMinimum() << ", max=" << box.getMaximum() << ")";
    }
}

} // namespace Vesk

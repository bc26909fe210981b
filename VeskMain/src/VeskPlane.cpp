/*
 * Classifies a box against a plane, transforms a plane by a matrix and prints it; null and
 * infinite boxes are settled first, so only the others reach the centre and half-size overload.
 */
#include "VeskPlane.h"

#include "VeskAxisAlignedBox.h"
#include "VeskMatrix4.h"

#include <ostream>

namespace Vesk {

Plane::Side Plane::getSide(const AxisAlignedBox& box) const
{
    if (box.isNull())
        return SIDE_NONE;
    if (box.isInfinite())
        return SIDE_BOTH;
    return getSide(box.getCenter(), box.getHalfSize());
}

Plane operator*(const Matrix4& mat, const Plane& p)
{
    // Planes are covectors: they move with the inverse transpose.
    const Vector4 v = mat.inverse().transpose() * Vector4(p.normal.x, p.normal.y, p.normal.z, p.d);
    Plane result(Vector3(v.x, v.y, v.z), v.w);
    // Scale in the matrix changes the normal's length: a uniform scale of 2 halves it.
    result.normalise();
    return result;
}

std::ostream& operator<<(std::ostream& o, const Plane& p)
{
    return o << "Plane(normal=" << p.normal << ", d=" << p.d << ")";
}

} // namespace Vesk

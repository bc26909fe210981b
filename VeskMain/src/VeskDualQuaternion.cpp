/*
 * Converts dual quaternions to and from affine transforms by way of a rotation and a translation,
 * and prints them.
 */
#include "VeskDualQuaternion.h"

#include "VeskMatrix4.h"

#include <ostream>

namespace Vesk {

void DualQuaternion::fromTransformationMatrix(const Affine3& kTrans)
{
    Vector3 pos, scale;
    Quaternion q;
    // The scale is discarded: a matrix scaled by 2 comes back from toTransformationMatrix with
    // unit scale.
    kTrans.decomposition(pos, scale, q);
    fromRotationTranslation(q, pos);
}

void DualQuaternion::toTransformationMatrix(Affine3& kTrans) const
{
    Vector3 pos;
    Quaternion q;
    toRotationTranslation(q, pos);
    kTrans.makeTransform(pos, Vector3::UNIT_SCALE, q);
}

std::ostream& operator<<(std::ostream& o, const DualQuaternion& q)
{
    return o << "DualQuaternion(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ", " << q.dw << ", " << q.dx
             << ", " << q.dy << ", " << q.dz << ")";
}

} // namespace Vesk

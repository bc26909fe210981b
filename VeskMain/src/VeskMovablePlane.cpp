/*
 * A plane that can hang from a node, with its world form computed on demand and cached.
 * _getDerivedPlane() recomputes only after the node's orientation or position changes. Linked
 * frusta are told when the plane is destroyed.
 */
#include "VeskMovablePlane.h"

#include "VeskFrustum.h"
#include "VeskNode.h"

#include <algorithm>

namespace Vesk {

MovablePlane::MovablePlane(const String& name)
    : Plane(), MovableObject(name), mLastTranslate(Vector3::ZERO), mLastRotate(Quaternion::IDENTITY), mDirty(true)
{
}

MovablePlane::MovablePlane(const Plane& rhs)
    : Plane(rhs), mLastTranslate(Vector3::ZERO), mLastRotate(Quaternion::IDENTITY), mDirty(true)
{
}

MovablePlane::MovablePlane(const Vector3& rkNormal, Real fConstant)
    : Plane(rkNormal, fConstant), mLastTranslate(Vector3::ZERO), mLastRotate(Quaternion::IDENTITY), mDirty(true)
{
}

MovablePlane::MovablePlane(const Vector3& rkNormal, const Vector3& rkPoint)
    : Plane(rkNormal, rkPoint), mLastTranslate(Vector3::ZERO), mLastRotate(Quaternion::IDENTITY), mDirty(true)
{
}

MovablePlane::MovablePlane(const Vector3& rkPoint0, const Vector3& rkPoint1, const Vector3& rkPoint2)
    : Plane(rkPoint0, rkPoint1, rkPoint2), mLastTranslate(Vector3::ZERO), mLastRotate(Quaternion::IDENTITY),
      mDirty(true)
{
}

MovablePlane::~MovablePlane()
{
    std::vector<Frustum*> linked;
    // Emptying the member first means that a frustum calling _unlinkFrustum() from its
    // notification cannot alter the vector being walked.
    linked.swap(mLinkedFrusta);
    for (Frustum* frustum : linked)
        frustum->_notifyMovablePlaneDestroyed(this);
}

void MovablePlane::_unlinkFrustum(Frustum* frustum) const
{
    auto it = std::find(mLinkedFrusta.begin(), mLinkedFrusta.end(), frustum);
    if (it != mLinkedFrusta.end())
        mLinkedFrusta.erase(it);
}

const String& MovablePlane::getMovableType() const
{
    static const String type = "MovablePlane";
    return type;
}

const Plane& MovablePlane::_getDerivedPlane() const
{
    if (!mParentNode)
        return *this;
    const Quaternion& rotate = mParentNode->_getDerivedOrientation();
    const Vector3& translate = mParentNode->_getDerivedPosition();
    // mDirty forces the first computation: a node at the origin without rotation already equals
    // the initial mLast values.
    if (mDirty || rotate != mLastRotate || translate != mLastTranslate) {
        mLastRotate = rotate;
        mLastTranslate = translate;
        mDerivedPlane.normal = rotate * normal;
        // Uses the rotated normal, so it must follow the line above. Normal (0, 1, 0), d = -2 and
        // a move of 3 along y give d = -5: the plane y = 2 becomes y = 5.
        mDerivedPlane.d = d - mDerivedPlane.normal.dotProduct(translate);
        mDirty = false;
    }
    return mDerivedPlane;
}

} // namespace Vesk

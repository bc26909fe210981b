#ifndef VESK_RAY_H
#define VESK_RAY_H

#include "VeskPlaneBoundedVolume.h"
#include "VeskSphere.h"

namespace Vesk {

/// A half-line from an origin along a direction, which need not be unit length: distances along the ray
/// are in multiples of the direction.
class VESK_EXPORT Ray {
public:
    /// From the origin along +Z.
    constexpr Ray() : mOrigin(0, 0, 0), mDirection(0, 0, 1) { }
    constexpr Ray(const Vector3& origin, const Vector3& direction) : mOrigin(origin), mDirection(direction) { }

    void setOrigin(const Vector3& origin) { mOrigin = origin; }
    const Vector3& getOrigin() const { return mOrigin; }
    void setDirection(const Vector3& dir) { mDirection = dir; }
    const Vector3& getDirection() const { return mDirection; }

    /// origin + direction × t.
    Vector3 getPoint(Real t) const { return mOrigin + mDirection * t; }
    Vector3 operator*(Real t) const { return getPoint(t); }

    RayTestResult intersects(const Plane& p) const { return Math::intersects(*this, p); }
    /// An origin inside the sphere hits at 0.
    RayTestResult intersects(const Sphere& s) const { return Math::intersects(*this, s, true); }
    RayTestResult intersects(const AxisAlignedBox& box) const { return Math::intersects(*this, box); }
    RayTestResult intersects(const PlaneBoundedVolume& p) const { return p.intersects(*this); }
    RayTestResult intersects(const PlaneList& planes, bool normalIsOutside) const
    {
        return Math::intersects(*this, planes, normalIsOutside);
    }

private:
    Vector3 mOrigin;
    Vector3 mDirection;
};

/// "Ray(origin=" + origin + ", direction=" + direction + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Ray& r);

} // namespace Vesk

#endif

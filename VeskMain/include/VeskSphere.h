/*
 * Holds a centre and radius, answers overlap queries by comparing squared distances here or by
 * handing boxes and planes to Math, and can grow to enclose another sphere.
 */
#ifndef VESK_SPHERE_H
#define VESK_SPHERE_H

#include "VeskVector.h"

namespace Vesk {

/// A sphere for bounds and queries.
class VESK_EXPORT Sphere {
public:
    /// Radius 1 about the origin.
    constexpr Sphere() : mRadius(1), mCenter(0, 0, 0) { }
    constexpr Sphere(const Vector3& center, Real radius) : mRadius(radius), mCenter(center) { }

    Real getRadius() const { return mRadius; }
    void setRadius(Real radius) { mRadius = radius; }
    const Vector3& getCenter() const { return mCenter; }
    void setCenter(const Vector3& center) { mCenter = center; }

    /// Touching counts.
    bool intersects(const Sphere& s) const
    {
        const Real r = s.mRadius + mRadius;
        return (s.mCenter - mCenter).squaredLength() <= r * r;
    }
    bool intersects(const AxisAlignedBox& box) const { return Math::intersects(*this, box); }
    bool intersects(const Plane& plane) const { return Math::intersects(*this, plane); }
    /// Inside or on the surface.
    bool intersects(const Vector3& v) const { return (v - mCenter).squaredLength() <= mRadius * mRadius; }

    /// Grows to the smallest sphere enclosing both.
    void merge(const Sphere& other)
    {
        const Vector3 diff = other.mCenter - mCenter;
        const Real lengthSq = diff.squaredLength();
        const Real radiusDiff = other.mRadius - mRadius;
        // Squaring drops the sign, so one test covers containment either way. Internal tangency
        // and coincident centres fail it, which keeps the length divided by below above zero.
        if (radiusDiff * radiusDiff < lengthSq) {
            // Neither contains the other.
            const Real length = std::sqrt(lengthSq);
            // Fraction of the way to the other centre. With centres 0 and 10 on x and radii 1 and
            // 3, t = 12 / 20 = 0.6, giving centre 6 and radius 7, which spans -1 to 13.
            const Real t = (length + radiusDiff) / (Real(2) * length);
            mCenter = mCenter + diff * t;
            mRadius = Real(0.5) * (length + mRadius + other.mRadius);
        }
        else if (radiusDiff > 0) {
            // The other sphere contains this one, so it is taken over whole; in the remaining case
            // this one already encloses it and stays unchanged.
            mCenter = other.mCenter;
            mRadius = other.mRadius;
        }
    }

private:
    Real mRadius;
    Vector3 mCenter;
};

} // namespace Vesk

#endif

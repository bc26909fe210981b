#ifndef VESK_PLANE_H
#define VESK_PLANE_H

#include "VeskVector.h"

namespace Vesk {

/// The points p with normal · p + d = 0. The positive side is the one the normal points to.
class VESK_EXPORT Plane {
public:
    enum Side { SIDE_NONE = 0, SIDE_POSITIVE = 1, SIDE_NEGATIVE = 2, SIDE_BOTH = 3 };

    Vector3 normal;
    Real d;

    constexpr Plane() : normal(0, 0, 0), d(0) { }
    constexpr Plane(const Vector3& rkNormal, Real fConstant) : normal(rkNormal), d(fConstant) { }
    constexpr Plane(Real a, Real b, Real c, Real fConstant) : normal(a, b, c), d(fConstant) { }
    /// Through `point`.
    Plane(const Vector3& rkNormal, const Vector3& point) : normal(rkNormal), d(-rkNormal.dotProduct(point)) { }
    /// Through the three points, facing the side from which they run anticlockwise.
    Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2) { redefine(p0, p1, p2); }

    /// normal · point + d: the true distance when the normal is unit length.
    Real getDistance(const Vector3& point) const { return normal.dotProduct(point) + d; }
    /// SIDE_NONE only exactly on the plane.
    Side getSide(const Vector3& point) const
    {
        const Real distance = getDistance(point);
        if (distance < 0)
            return SIDE_NEGATIVE;
        if (distance > 0)
            return SIDE_POSITIVE;
        return SIDE_NONE;
    }
    /// SIDE_NONE for a null box, SIDE_BOTH for an infinite one.
    Side getSide(const AxisAlignedBox& box) const;
    /// The side of the box with this centre and half size; SIDE_BOTH when the plane cuts or touches it.
    Side getSide(const Vector3& centre, const Vector3& halfSize) const
    {
        const Real distance = getDistance(centre);
        const Real maxAbsDist = normal.absDotProduct(halfSize);
        if (distance < -maxAbsDist)
            return SIDE_NEGATIVE;
        if (distance > maxAbsDist)
            return SIDE_POSITIVE;
        return SIDE_BOTH;
    }

    /// Divides normal and d by the normal's length, which it returns (a zero normal stays).
    Real normalise()
    {
        const Real len = normal.length();
        if (len > Real(0)) {
            const Real inv = Real(1) / len;
            normal *= inv;
            d *= inv;
        }
        return len;
    }
    /// The part of `v` that lies in the plane: (I − n nᵀ) v, for a unit normal.
    Vector3 projectVector(const Vector3& v) const { return v - normal * normal.dotProduct(v); }

    void redefine(const Vector3& p0, const Vector3& p1, const Vector3& p2)
    {
        normal = (p1 - p0).crossProduct(p2 - p0);
        normal.normalise();
        d = -normal.dotProduct(p0);
    }
    void redefine(const Vector3& rkNormal, const Vector3& point)
    {
        normal = rkNormal;
        d = -rkNormal.dotProduct(point);
    }

    bool operator==(const Plane& p) const { return p.d == d && p.normal == normal; }
    bool operator!=(const Plane& p) const { return !(*this == p); }
    /// The same plane facing the other way.
    Plane operator-() const { return Plane(-normal, -d); }
};

/// The plane moved by the transform (through its inverse transpose); the result's normal is unit length.
VESK_EXPORT Plane operator*(const Matrix4& mat, const Plane& p);

typedef std::vector<Plane> PlaneList;

/// "Plane(normal=" + the normal as a Vector3 + ", d=" + d + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const Plane& p);

} // namespace Vesk

#endif

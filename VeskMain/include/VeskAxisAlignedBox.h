#ifndef VESK_AXIS_ALIGNED_BOX_H
#define VESK_AXIS_ALIGNED_BOX_H

#include "VeskMatrix4.h"
#include "VeskPlane.h"

#include <array>

namespace Vesk {

/// A box aligned with the axes, which may also be null (empty) or infinite. Only a finite box's minimum,
/// maximum and corners have meaning.
class VESK_EXPORT AxisAlignedBox {
public:
    enum Extent { BOX_NULL = 0, BOX_FINITE = 1, BOX_INFINITE = 2 };

    /// With min = (x0, y0, z0) and max = (x1, y1, z1): "far" is z0, "left" x0, "bottom" y0.
    enum CornerEnum {
        CORNER_FAR_LEFT_BOTTOM = 0,
        CORNER_FAR_LEFT_TOP = 1,
        CORNER_FAR_RIGHT_TOP = 2,
        CORNER_FAR_RIGHT_BOTTOM = 3,
        CORNER_NEAR_RIGHT_TOP = 4,
        CORNER_NEAR_LEFT_TOP = 5,
        CORNER_NEAR_LEFT_BOTTOM = 6,
        CORNER_NEAR_RIGHT_BOTTOM = 7
    };
    typedef std::array<Vector3, 8> Corners;

    /// A null box (its stored extents are ±0.5).
    constexpr AxisAlignedBox() : mMinimum(-0.5f, -0.5f, -0.5f), mMaximum(0.5f, 0.5f, 0.5f), mExtent(BOX_NULL) { }
    explicit constexpr AxisAlignedBox(Extent e) : mMinimum(-0.5f, -0.5f, -0.5f), mMaximum(0.5f, 0.5f, 0.5f), mExtent(e)
    {
    }
    /// A finite box.
    constexpr AxisAlignedBox(const Vector3& min, const Vector3& max) : mMinimum(min), mMaximum(max), mExtent(BOX_FINITE)
    {
    }
    constexpr AxisAlignedBox(Real mx, Real my, Real mz, Real Mx, Real My, Real Mz)
        : mMinimum(mx, my, mz), mMaximum(Mx, My, Mz), mExtent(BOX_FINITE)
    {
    }

    const Vector3& getMinimum() const { return mMinimum; }
    Vector3& getMinimum() { return mMinimum; }
    const Vector3& getMaximum() const { return mMaximum; }
    Vector3& getMaximum() { return mMaximum; }

    // Every setter makes the box finite.
    void setMinimum(const Vector3& v)
    {
        mExtent = BOX_FINITE;
        mMinimum = v;
    }
    void setMinimum(Real x, Real y, Real z) { setMinimum(Vector3(x, y, z)); }
    void setMinimumX(Real x)
    {
        mExtent = BOX_FINITE;
        mMinimum.x = x;
    }
    void setMinimumY(Real y)
    {
        mExtent = BOX_FINITE;
        mMinimum.y = y;
    }
    void setMinimumZ(Real z)
    {
        mExtent = BOX_FINITE;
        mMinimum.z = z;
    }
    void setMaximum(const Vector3& v)
    {
        mExtent = BOX_FINITE;
        mMaximum = v;
    }
    void setMaximum(Real x, Real y, Real z) { setMaximum(Vector3(x, y, z)); }
    void setMaximumX(Real x)
    {
        mExtent = BOX_FINITE;
        mMaximum.x = x;
    }
    void setMaximumY(Real y)
    {
        mExtent = BOX_FINITE;
        mMaximum.y = y;
    }
    void setMaximumZ(Real z)
    {
        mExtent = BOX_FINITE;
        mMaximum.z = z;
    }
    void setExtents(const Vector3& min, const Vector3& max)
    {
        mExtent = BOX_FINITE;
        mMinimum = min;
        mMaximum = max;
    }
    void setExtents(Real mx, Real my, Real mz, Real Mx, Real My, Real Mz)
    {
        setExtents(Vector3(mx, my, mz), Vector3(Mx, My, Mz));
    }

    void setNull() { mExtent = BOX_NULL; }
    void setInfinite() { mExtent = BOX_INFINITE; }
    bool isNull() const { return mExtent == BOX_NULL; }
    bool isFinite() const { return mExtent == BOX_FINITE; }
    bool isInfinite() const { return mExtent == BOX_INFINITE; }
    Extent getExtent() const { return mExtent; }

    Vector3 getCorner(CornerEnum corner) const
    {
        switch (corner) {
        case CORNER_FAR_LEFT_BOTTOM:
            return mMinimum;
        case CORNER_FAR_LEFT_TOP:
            return Vector3(mMinimum.x, mMaximum.y, mMinimum.z);
        case CORNER_FAR_RIGHT_TOP:
            return Vector3(mMaximum.x, mMaximum.y, mMinimum.z);
        case CORNER_FAR_RIGHT_BOTTOM:
            return Vector3(mMaximum.x, mMinimum.y, mMinimum.z);
        case CORNER_NEAR_RIGHT_TOP:
            return mMaximum;
        case CORNER_NEAR_LEFT_TOP:
            return Vector3(mMinimum.x, mMaximum.y, mMaximum.z);
        case CORNER_NEAR_LEFT_BOTTOM:
            return Vector3(mMinimum.x, mMinimum.y, mMaximum.z);
        case CORNER_NEAR_RIGHT_BOTTOM:
            return Vector3(mMaximum.x, mMinimum.y, mMaximum.z);
        }
        return mMinimum;
    }
    /// The eight corners in CornerEnum order.
    Corners getAllCorners() const
    {
        const Vector3& lo = mMinimum;
        const Vector3& hi = mMaximum;
        return Corners{lo, Vector3(lo.x, hi.y, lo.z), Vector3(hi.x, hi.y, lo.z), Vector3(hi.x, lo.y, lo.z), hi,
            Vector3(lo.x, hi.y, hi.z), Vector3(lo.x, lo.y, hi.z), Vector3(hi.x, lo.y, hi.z)};
    }

    Vector3 getCenter() const
    {
        return Vector3((mMaximum.x + mMinimum.x) * Real(0.5), (mMaximum.y + mMinimum.y) * Real(0.5),
            (mMaximum.z + mMinimum.z) * Real(0.5));
    }
    /// Zero for a null box and infinite for an infinite one.
    Vector3 getSize() const
    {
        switch (mExtent) {
        case BOX_FINITE:
            return mMaximum - mMinimum;
        case BOX_INFINITE:
            return Vector3(Math::POS_INFINITY);
        default:
            return Vector3(0, 0, 0);
        }
    }
    Vector3 getHalfSize() const
    {
        switch (mExtent) {
        case BOX_FINITE:
            return (mMaximum - mMinimum) * Real(0.5);
        case BOX_INFINITE:
            return Vector3(Math::POS_INFINITY);
        default:
            return Vector3(0, 0, 0);
        }
    }
    /// Null 0, infinite +∞.
    Real volume() const
    {
        switch (mExtent) {
        case BOX_FINITE: {
            const Vector3 diff = mMaximum - mMinimum;
            return diff.x * diff.y * diff.z;
        }
        case BOX_INFINITE:
            return Math::POS_INFINITY;
        default:
            return 0;
        }
    }

    /// Grows to enclose `rhs`.
    void merge(const AxisAlignedBox& rhs)
    {
        if (rhs.mExtent == BOX_NULL || mExtent == BOX_INFINITE)
            return;
        if (rhs.mExtent == BOX_INFINITE) {
            mExtent = BOX_INFINITE;
            return;
        }
        if (mExtent == BOX_NULL) {
            setExtents(rhs.mMinimum, rhs.mMaximum);
            return;
        }
        mMinimum.makeFloor(rhs.mMinimum);
        mMaximum.makeCeil(rhs.mMaximum);
    }
    /// Grows to enclose `point`; a null box becomes that point.
    void merge(const Vector3& point)
    {
        switch (mExtent) {
        case BOX_NULL:
            setExtents(point, point);
            return;
        case BOX_FINITE:
            mMaximum.makeCeil(point);
            mMinimum.makeFloor(point);
            return;
        case BOX_INFINITE:
            return;
        }
    }

    /// The box enclosing the eight transformed corners (each divided by its w). Only finite boxes change.
    void transform(const Matrix4& matrix);
    /// The box enclosing the transformed box, from its centre and half size. Only finite boxes change.
    inline void transform(const Affine3& m);

    /// Multiplies minimum and maximum componentwise; negative factors leave min > max, so mirror through
    /// transform instead.
    void scale(const Vector3& s)
    {
        if (mExtent != BOX_FINITE)
            return;
        mMinimum *= s;
        mMaximum *= s;
    }

    /// Touching counts.
    bool intersects(const AxisAlignedBox& b2) const
    {
        if (isNull() || b2.isNull())
            return false;
        if (isInfinite() || b2.isInfinite())
            return true;
        return !(mMaximum.x < b2.mMinimum.x || mMaximum.y < b2.mMinimum.y || mMaximum.z < b2.mMinimum.z ||
            mMinimum.x > b2.mMaximum.x || mMinimum.y > b2.mMaximum.y || mMinimum.z > b2.mMaximum.z);
    }
    bool intersects(const Sphere& s) const;
    bool intersects(const Plane& p) const { return Math::intersects(p, *this); }
    /// Bounds inclusive.
    bool intersects(const Vector3& v) const
    {
        switch (mExtent) {
        case BOX_FINITE:
            return v.x >= mMinimum.x && v.x <= mMaximum.x && v.y >= mMinimum.y && v.y <= mMaximum.y &&
                v.z >= mMinimum.z && v.z <= mMaximum.z;
        case BOX_INFINITE:
            return true;
        default:
            return false;
        }
    }
    /// The overlap, null unless it has positive size on all three axes.
    AxisAlignedBox intersection(const AxisAlignedBox& b2) const
    {
        if (isNull() || b2.isNull())
            return AxisAlignedBox();
        if (isInfinite())
            return b2;
        if (b2.isInfinite())
            return *this;
        Vector3 intMin = mMinimum;
        Vector3 intMax = mMaximum;
        intMin.makeCeil(b2.mMinimum);
        intMax.makeFloor(b2.mMaximum);
        if (intMin.x < intMax.x && intMin.y < intMax.y && intMin.z < intMax.z)
            return AxisAlignedBox(intMin, intMax);
        return AxisAlignedBox();
    }

    /// Bounds inclusive.
    bool contains(const Vector3& v) const { return intersects(v); }
    /// Every box contains a null box; an infinite box contains every box.
    bool contains(const AxisAlignedBox& other) const
    {
        if (other.isNull() || isInfinite())
            return true;
        if (isNull() || other.isInfinite())
            return false;
        return mMinimum.x <= other.mMinimum.x && mMinimum.y <= other.mMinimum.y && mMinimum.z <= other.mMinimum.z &&
            other.mMaximum.x <= mMaximum.x && other.mMaximum.y <= mMaximum.y && other.mMaximum.z <= mMaximum.z;
    }

    /// 0 inside the box or for an infinite box; +∞ for a null box, which has no points.
    Real squaredDistance(const Vector3& v) const
    {
        if (mExtent == BOX_NULL)
            return Math::POS_INFINITY;
        if (mExtent == BOX_INFINITE)
            return 0;
        Real sum = 0;
        for (int i = 0; i < 3; ++i) {
            Real outside = 0;
            if (v[i] < mMinimum[i])
                outside = mMinimum[i] - v[i];
            else if (v[i] > mMaximum[i])
                outside = v[i] - mMaximum[i];
            sum += outside * outside;
        }
        return sum;
    }
    Real distance(const Vector3& v) const { return std::sqrt(squaredDistance(v)); }

    /// Null and infinite boxes equal every box of their kind.
    bool operator==(const AxisAlignedBox& rhs) const
    {
        if (mExtent != rhs.mExtent)
            return false;
        if (mExtent != BOX_FINITE)
            return true;
        return mMinimum == rhs.mMinimum && mMaximum == rhs.mMaximum;
    }
    bool operator!=(const AxisAlignedBox& rhs) const { return !(*this == rhs); }

protected:
    Vector3 mMinimum;
    Vector3 mMaximum;
    Extent mExtent;
};

namespace MathDetail {
/// New centre = M · centre, new half size[i] = Σ_j |M[i][j]| × half[j]; returns them as min and max.
inline void transformBoxAffineScalar(
    const Affine3& m, const Vector3& lo, const Vector3& hi, Vector3& outMin, Vector3& outMax)
{
    const Vector3 centre = (hi + lo) * Real(0.5);
    const Vector3 half = (hi - lo) * Real(0.5);
    const Vector3 newCentre = transformAffineScalar(m, centre);
    const Vector3 newHalf(std::fabs(m[0][0]) * half.x + std::fabs(m[0][1]) * half.y + std::fabs(m[0][2]) * half.z,
        std::fabs(m[1][0]) * half.x + std::fabs(m[1][1]) * half.y + std::fabs(m[1][2]) * half.z,
        std::fabs(m[2][0]) * half.x + std::fabs(m[2][1]) * half.y + std::fabs(m[2][2]) * half.z);
    outMin = newCentre - newHalf;
    outMax = newCentre + newHalf;
}
#if VESK_MATH_SSE2
// The same with the matrix turned into columns: centre' = Σ c_j centre_j + t, half' = Σ |c_j| half_j.
inline void transformBoxAffineSse(
    const Affine3& m, const Vector3& lo, const Vector3& hi, Vector3& outMin, Vector3& outMax)
{
    __m128 c0, c1, c2, t;
    affineColumnsSse(m, c0, c1, c2, t);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const Real cx = (hi.x + lo.x) * Real(0.5), cy = (hi.y + lo.y) * Real(0.5), cz = (hi.z + lo.z) * Real(0.5);
    const Real hx = (hi.x - lo.x) * Real(0.5), hy = (hi.y - lo.y) * Real(0.5), hz = (hi.z - lo.z) * Real(0.5);
    const __m128 centre = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(cx)), _mm_mul_ps(c1, _mm_set1_ps(cy))),
        _mm_add_ps(_mm_mul_ps(c2, _mm_set1_ps(cz)), t));
    const __m128 half = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(c0, absMask), _mm_set1_ps(hx)),
                                       _mm_mul_ps(_mm_and_ps(c1, absMask), _mm_set1_ps(hy))),
        _mm_mul_ps(_mm_and_ps(c2, absMask), _mm_set1_ps(hz)));
    const __m128 newMin = _mm_sub_ps(centre, half);
    const __m128 newMax = _mm_add_ps(centre, half);
    storeVector3Sse(outMin, newMin);
    storeVector3Sse(outMax, newMax);
}
#endif
} // namespace MathDetail

inline void AxisAlignedBox::transform(const Affine3& m)
{
    if (mExtent != BOX_FINITE)
        return;
#if VESK_MATH_SSE2
    MathDetail::transformBoxAffineSse(m, mMinimum, mMaximum, mMinimum, mMaximum);
#else
    MathDetail::transformBoxAffineScalar(m, mMinimum, mMaximum, mMinimum, mMaximum);
#endif
}

/// "AABB(min=" + minimum + ", max=" + maximum + ")", "AABB(null)" or "AABB(infinite)".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const AxisAlignedBox& box);

} // namespace Vesk

#endif

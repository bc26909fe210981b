#ifndef VESK_DUAL_QUATERNION_H
#define VESK_DUAL_QUATERNION_H

#include "VeskQuaternion.h"

namespace Vesk {

/// A rigid transform (rotation then translation) as a dual quaternion: the rotation part (w, x, y, z) and
/// the dual part (dw, dx, dy, dz) = ½ (0, translation) · rotation. Blends well for skinning.
class VESK_EXPORT DualQuaternion {
public:
    Real w, x, y, z, dw, dx, dy, dz;

    /// The identity transform.
    constexpr DualQuaternion() : w(1), x(0), y(0), z(0), dw(0), dx(0), dy(0), dz(0) { }
    constexpr DualQuaternion(Real fw, Real fx, Real fy, Real fz, Real fdw, Real fdx, Real fdy, Real fdz)
        : w(fw), x(fx), y(fy), z(fz), dw(fdw), dx(fdx), dy(fdy), dz(fdz)
    {
    }
    DualQuaternion(const Quaternion& q, const Vector3& trans) { fromRotationTranslation(q, trans); }
    /// Rotation and translation of the transform; a scale is dropped.
    explicit DualQuaternion(const Affine3& rot) { fromTransformationMatrix(rot); }
    /// From the eight values in storage order.
    explicit DualQuaternion(const Real* values)
        : w(values[0]), x(values[1]), y(values[2]), z(values[3]), dw(values[4]), dx(values[5]), dy(values[6]),
          dz(values[7])
    {
    }

    Real operator[](size_t i) const { return (&w)[i]; }
    Real& operator[](size_t i) { return (&w)[i]; }
    Real* ptr() { return &w; }
    const Real* ptr() const { return &w; }

    bool operator==(const DualQuaternion& o) const
    {
        return w == o.w && x == o.x && y == o.y && z == o.z && dw == o.dw && dx == o.dx && dy == o.dy && dz == o.dz;
    }
    bool operator!=(const DualQuaternion& o) const { return !(*this == o); }
    bool isNaN() const
    {
        return std::isnan(w) || std::isnan(x) || std::isnan(y) || std::isnan(z) || std::isnan(dw) || std::isnan(dx) ||
            std::isnan(dy) || std::isnan(dz);
    }
    void swap(DualQuaternion& o)
    {
        DualQuaternion t = *this;
        *this = o;
        o = t;
    }

    /// `q` must be unit length.
    void fromRotationTranslation(const Quaternion& q, const Vector3& trans)
    {
        w = q.w;
        x = q.x;
        y = q.y;
        z = q.z;
        const Real hx = Real(0.5) * trans.x, hy = Real(0.5) * trans.y, hz = Real(0.5) * trans.z;
        dw = -(hx * q.x + hy * q.y + hz * q.z);
        dx = hx * q.w + hy * q.z - hz * q.y;
        dy = -hx * q.z + hy * q.w + hz * q.x;
        dz = hx * q.y - hy * q.x + hz * q.w;
    }
    void toRotationTranslation(Quaternion& q, Vector3& translation) const
    {
        q = Quaternion(w, x, y, z);
        // 2 · dual · conjugate(rotation), vector part.
        translation = Vector3(Real(2) * (w * dx - dw * x + (y * dz - z * dy)),
            Real(2) * (w * dy - dw * y + (z * dx - x * dz)), Real(2) * (w * dz - dw * z + (x * dy - y * dx)));
    }
    /// From the rotation and translation of the transform; a scale is dropped.
    void fromTransformationMatrix(const Affine3& kTrans);
    /// The transform without scale.
    void toTransformationMatrix(Affine3& kTrans) const;
};

/// "DualQuaternion(" + the eight values in storage order, separated by ", " + ")".
VESK_EXPORT std::ostream& operator<<(std::ostream& o, const DualQuaternion& q);

} // namespace Vesk

#endif

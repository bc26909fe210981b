/*
 * Converts rotations between quaternions, matrices, axes, angle-axis form and single angles, and
 * interpolates between them. Components are ordered w, x, y, z, and most formulas presume unit
 * length. The axis conversions go through a Matrix3. For a spline, Intermediate derives the
 * control points a and b from four successive keys, using Log and Exp; Squad then blends between
 * the middle two keys with them.
 */
#include "VeskQuaternion.h"

#include <ostream>

namespace Vesk {

const Quaternion Quaternion::ZERO(0, 0, 0, 0);
const Quaternion Quaternion::IDENTITY(1, 0, 0, 0);

namespace {
// The control point at q1 between its neighbours q0 and q2.
Quaternion squadControlPoint(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2)
{
    // UnitInverse presumes a unit q1. When q0 and q2 lie evenly about q1 the two logs cancel and
    // the control point is q1 itself.
    const Quaternion q1Inv = q1.UnitInverse();
    const Quaternion sum = (q1Inv * q0).Log() + (q1Inv * q2).Log();
    return q1 * (sum * Real(-0.25)).Exp();
}
} // namespace

void Quaternion::FromRotationMatrix(const Matrix3& rot)
{
    // For a rotation matrix, trace + 1 equals 4 * w * w. The identity has trace 3, so root is 2, w
    // is 1 and the remaining factor is 0.25.
    const Real trace = rot[0][0] + rot[1][1] + rot[2][2];
    if (trace > Real(0)) {
        Real root = std::sqrt(trace + Real(1));
        w = Real(0.5) * root;
        root = Real(0.5) / root;
        x = (rot[2][1] - rot[1][2]) * root;
        y = (rot[0][2] - rot[2][0]) * root;
        z = (rot[1][0] - rot[0][1]) * root;
        return;
    }
    // Start from the largest diagonal element, where the square root is best conditioned.
    static const int kNext[3] = {1, 2, 0};
    int i = 0;
    if (rot[1][1] > rot[0][0])
        i = 1;
    if (rot[2][2] > rot[i][i])
        i = 2;
    // i, j, k stay in cyclic order, which keeps the signs of the differences right. A half turn
    // about x has diagonal 1, -1, -1: i is 0, root is 2, x becomes 1 and w 0.
    const int j = kNext[i];
    const int k = kNext[j];
    Real root = std::sqrt(rot[i][i] - rot[j][j] - rot[k][k] + Real(1));
    Real* axis[3] = {&x, &y, &z};
    *axis[i] = Real(0.5) * root;
    root = Real(0.5) / root;
    w = (rot[k][j] - rot[j][k]) * root;
    *axis[j] = (rot[j][i] + rot[i][j]) * root;
    *axis[k] = (rot[k][i] + rot[i][k]) * root;
}

void Quaternion::ToAngleAxis(Radian& angle, Vector3& axis) const
{
    const Real sqrLength = x * x + y * y + z * z;
    if (sqrLength > Real(0)) {
        // atan2 keeps the precision of small angles, whose w rounds to 1, and ignores the norm.
        const Real length = std::sqrt(sqrLength);
        // With length above 0, atan2 lies between 0 and pi, so the angle lies between 0 and 2 pi;
        // a negative w gives more than a half turn.
        angle = Radian(Real(2) * std::atan2(length, w));
        const Real invLength = Real(1) / length;
        axis = Vector3(x * invLength, y * invLength, z * invLength);
    }
    else {
        // Without a vector part no axis is defined, so a fixed unit axis is returned.
        angle = Radian(0);
        axis = Vector3::UNIT_X;
    }
}

void Quaternion::FromAxes(const Vector3* axes)
{
    FromAxes(axes[0], axes[1], axes[2]);
}

void Quaternion::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
{
    Matrix3 rot;
    rot.FromAxes(xAxis, yAxis, zAxis);
    FromRotationMatrix(rot);
}

void Quaternion::ToAxes(Vector3* axes) const
{
    ToAxes(axes[0], axes[1], axes[2]);
}

void Quaternion::ToAxes(Vector3& xAxisOut, Vector3& yAxisOut, Vector3& zAxisOut) const
{
    Matrix3 rot;
    ToRotationMatrix(rot);
    xAxisOut = rot.GetColumn(0);
    yAxisOut = rot.GetColumn(1);
    zAxisOut = rot.GetColumn(2);
}

Quaternion Quaternion::Exp() const
{
    // w is ignored, and the vector's length is half the rotation angle: (0, pi/2, 0, 0) becomes
    // (0, 1, 0, 0), a half turn about x.
    const Real angle = std::sqrt(x * x + y * y + z * z);
    const Real s = std::sin(angle);
    // sin(angle) / angle tends to 1.
    const Real coeff = std::fabs(s) >= msEpsilon ? s / angle : Real(1);
    return Quaternion(std::cos(angle), coeff * x, coeff * y, coeff * z);
}

Quaternion Quaternion::Log() const
{
    // Rounding can push w past 1, where acos would return NaN. Near w = 1 the ratio angle / s
    // tends to 1, so the vector part is returned unscaled.
    if (std::fabs(w) < Real(1)) {
        const Real angle = std::acos(w);
        const Real s = std::sin(angle);
        if (std::fabs(s) >= msEpsilon) {
            const Real coeff = angle / s;
            return Quaternion(0, coeff * x, coeff * y, coeff * z);
        }
    }
    return Quaternion(0, x, y, z);
}

Radian Quaternion::getRoll(bool reprojectAxis) const
{
    // For a unit quaternion both forms agree, as 1 equals the sum of the four squares.
    if (reprojectAxis)
        return Math::ATan2(Real(2) * (x * y + w * z), Real(1) - Real(2) * (y * y + z * z));
    return Math::ATan2(Real(2) * (w * z + x * y), w * w + x * x - y * y - z * z);
}

Radian Quaternion::getPitch(bool reprojectAxis) const
{
    // Here the two forms differ: the first measures the rotated y axis within the yz plane, the
    // second uses the matrix's last row.
    if (reprojectAxis)
        return Math::ATan2(Real(2) * (y * z + w * x), Real(1) - Real(2) * (x * x + z * z));
    return Math::ATan2(Real(2) * (w * x + y * z), w * w - x * x - y * y + z * z);
}

Radian Quaternion::getYaw(bool reprojectAxis) const
{
    // The first form covers the full circle, the arcsine only -pi/2 to pi/2: a turn of 120 degrees
    // about y reads as 120 in the first and 60 in the second.
    if (reprojectAxis)
        return Math::ATan2(Real(2) * (x * z + w * y), Real(1) - Real(2) * (x * x + y * y));
    return Math::ASin(Real(-2) * (x * z - w * y));
}

Quaternion Quaternion::SlerpExtraSpins(Real t, const Quaternion& p, const Quaternion& q, int extraSpins)
{
    const Real c = p.Dot(q);
    const Real angle = Math::ACos(c).valueRadians();
    // Nearly equal inputs would divide by a sine close to 0.
    if (std::fabs(angle) < msEpsilon)
        return p;
    const Real s = std::sin(angle);
    // Opposite quaternions span no single great circle.
    if (std::fabs(s) < msEpsilon)
        return Slerp(t, p, q);
    // The phase is 0 at t = 0 and adds pi per spin by t = 1. One extra spin therefore ends at -q,
    // which is the same rotation as q.
    const Real phase = Math::PI * Real(extraSpins) * t;
    const Real invSin = Real(1) / s;
    const Real coeff0 = std::sin((Real(1) - t) * angle - phase) * invSin;
    const Real coeff1 = std::sin(t * angle + phase) * invSin;
    return p * coeff0 + q * coeff1;
}

void Quaternion::Intermediate(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, const Quaternion& q3,
    Quaternion& a, Quaternion& b)
{
    a = squadControlPoint(q0, q1, q2);
    b = squadControlPoint(q1, q2, q3);
}

Quaternion Quaternion::Squad(
    Real t, const Quaternion& p, const Quaternion& a, const Quaternion& b, const Quaternion& q, bool shortestPath)
{
    // This weight is 0 at both ends and peaks at 0.5 for t = 0.5, so the curve meets p and q
    // exactly and is drawn towards a and b only in between.
    const Real slerpT = Real(2) * t * (Real(1) - t);
    const Quaternion slerpP = Slerp(t, p, q, shortestPath);
    const Quaternion slerpQ = Slerp(t, a, b);
    return Slerp(slerpT, slerpP, slerpQ);
}

std::ostream& operator<<(std::ostream& o, const Quaternion& q)
{
    return o << "Quaternion(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}

} // namespace Vesk

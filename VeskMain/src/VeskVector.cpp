/*
 * Defines the constant vectors, the stream output and the less trivial geometry of the vector
 * types: random deviation, angles, nearest axis and the rotation between two directions. The 3D
 * rotations are built as quaternions, while the 2D one is written out as sine and cosine.
 */
#include "VeskVector.h"

#include "VeskQuaternion.h"

#include <ostream>

namespace Vesk {

const Vector2 Vector2::ZERO(0, 0);
const Vector2 Vector2::UNIT_X(1, 0);
const Vector2 Vector2::UNIT_Y(0, 1);
const Vector2 Vector2::NEGATIVE_UNIT_X(-1, 0);
const Vector2 Vector2::NEGATIVE_UNIT_Y(0, -1);
const Vector2 Vector2::UNIT_SCALE(1, 1);

const Vector3 Vector3::ZERO(0, 0, 0);
const Vector3 Vector3::UNIT_X(1, 0, 0);
const Vector3 Vector3::UNIT_Y(0, 1, 0);
const Vector3 Vector3::UNIT_Z(0, 0, 1);
const Vector3 Vector3::NEGATIVE_UNIT_X(-1, 0, 0);
const Vector3 Vector3::NEGATIVE_UNIT_Y(0, -1, 0);
const Vector3 Vector3::NEGATIVE_UNIT_Z(0, 0, -1);
const Vector3 Vector3::UNIT_SCALE(1, 1, 1);

const Vector4 Vector4::ZERO(0, 0, 0, 0);

Vector2 Vector2::randomDeviant(const Radian& angle) const
{
    const Real turn = angle.valueRadians() * Math::SymmetricRandom();
    const Real c = std::cos(turn), s = std::sin(turn);
    return Vector2(c * x - s * y, s * x + c * y);
}

Radian Vector2::angleBetween(const Vector2& other) const
{
    Real lenProduct = length() * other.length();
    // The floor keeps the division defined for zero-length vectors; their dot product is 0, so f
    // becomes 0.
    if (lenProduct < Real(1e-6))
        lenProduct = Real(1e-6);
    Real f = dotProduct(other) / lenProduct;
    // Rounding can push the quotient of parallel vectors just past 1, outside the domain of the
    // arc cosine.
    f = f < Real(-1) ? Real(-1) : (f > Real(1) ? Real(1) : f);
    return Math::ACos(f);
}

Vector2 Vector2::primaryAxis() const
{
    // A tie goes to the X axis: (-3, 3) gives NEGATIVE_UNIT_X, and the zero vector gives UNIT_X.
    if (std::fabs(x) >= std::fabs(y))
        return x >= 0 ? UNIT_X : NEGATIVE_UNIT_X;
    return y >= 0 ? UNIT_Y : NEGATIVE_UNIT_Y;
}

Vector3 Vector3::randomDeviant(const Radian& angle, const Vector3& up) const
{
    Vector3 newUp = up == ZERO ? perpendicular() : up;
    // Spin the axis a random amount about this vector, then tilt this vector about it.
    Quaternion q;
    q.FromAngleAxis(Radian(Math::UnitRandom() * Math::TWO_PI), normalisedCopy());
    newUp = q * newUp;
    newUp.normalise();
    q.FromAngleAxis(angle, newUp);
    return q * (*this);
}

Quaternion Vector3::getRotationTo(const Vector3& dest, const Vector3& fallbackAxis) const
{
    const Real s = std::sqrt(squaredLength() * dest.squaredLength());
    // With s the product of the lengths, w is s(1 + cos) and the cross product has length s·sin,
    // so normalising yields the half-angle quaternion. From X to Y, w is 1 and the axis is (0, 0,
    // 1): a quarter turn about Z.
    const Real w = dotProduct(dest) + s;
    Quaternion q;
    if (w < s * Real(1e-06)) {
        // Opposite directions: any half turn about an axis at right angles will do.
        if (fallbackAxis != ZERO) {
            q = Quaternion(0, fallbackAxis.x, fallbackAxis.y, fallbackAxis.z);
        }
        else {
            // Both candidates have a zero dot product with this vector. Comparing x with z avoids
            // the candidate that would vanish, such as the first one for (0, 0, 1).
            const Vector3 axis = std::fabs(x) > std::fabs(z) ? Vector3(-y, x, 0) : Vector3(0, -z, y);
            q = Quaternion(0, axis.x, axis.y, axis.z);
        }
    }
    else {
        const Vector3 axis = crossProduct(dest);
        q = Quaternion(w, axis.x, axis.y, axis.z);
    }
    q.normalise();
    return q;
}

std::ostream& operator<<(std::ostream& o, const Vector2& v)
{
    return o << "Vector2(" << v.x << ", " << v.y << ")";
}

std::ostream& operator<<(std::ostream& o, const Vector3& v)
{
    return o << "Vector3(" << v.x << ", " << v.y << ", " << v.z << ")";
}

std::ostream& operator<<(std::ostream& o, const Vector4& v)
{
    return o << "Vector4(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

} // namespace Vesk

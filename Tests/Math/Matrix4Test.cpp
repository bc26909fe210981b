/*
 * Checks 4×4 matrices and Affine3, the kind whose last row is 0, 0, 0, 1, together with view and
 * reflection matrices. A shared table of positions, scales and orientations feeds the tests that
 * compose, invert and decompose transforms, and the results are held against plain vector
 * arithmetic. Casting an Affine3 to a Matrix4 reference selects the general routines on the same
 * storage, which lets the two kinds be compared. Points are column vectors, so in a product the
 * right-hand matrix acts first.
 */
#include <VeskMatrix4.h>
#include <VeskPlane.h>

#include "MathTestHelpers.h"

#include <sstream>

using namespace Vesk;
using VeskMathTest::axisAngle;
using VeskMathTest::matrix3Near;
using VeskMathTest::matrix4Near;
using VeskMathTest::sameRotation;
using VeskMathTest::vectorNear;

namespace {
struct TransformCase {
    Vector3 position, scale;
    Quaternion orientation;
};

// The scales are positive throughout, so each transform can be inverted and its scale read back
// without doubt about signs.
std::vector<TransformCase> transformCases()
{
    return {
        {{0, 0, 0}, {1, 1, 1}, Quaternion::IDENTITY},
        {{1, -2, 3}, {2, 3, 0.5f}, axisAngle(35, Vector3(1, 2, -1))},
        {{-10, 0, 5}, {1, 1, 4}, axisAngle(170, Vector3::UNIT_Y)},
        {{0.5f, 0.5f, 0.5f}, {0.1f, 10, 1}, axisAngle(-80, Vector3(0.3f, -1, 0.2f))},
    };
}

// The last row is not 0, 0, 0, 1, so this matrix exercises the parts that the affine routines may
// leave out.
const Matrix4 kProjective(2, 0.5f, 0, 1, 0, 1.5f, -1, 0, 0.25f, 0, 1, -3, 0.1f, 0.2f, -0.3f, 1);
} // namespace

TEST(TransformConvention, MakeTransformIsTranslateRotateScale)
{
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.3f, -2, 5}, {-1, -1, -1}};
    for (const TransformCase& c : transformCases()) {
        SCOPED_TRACE(c.orientation);
        Affine3 m;
        m.makeTransform(c.position, c.scale, c.orientation);
        EXPECT_EQ(m[3][0], 0.0f);
        EXPECT_EQ(m[3][3], 1.0f);
        EXPECT_EQ(m.getTrans(), c.position);
        for (const Vector3& v : points) {
            // The scale acts per component in the object's own axes, then the rotation turns the
            // result, and the position is added last.
            const Vector3 expected = c.position + c.orientation * (c.scale * v);
            EXPECT_TRUE(vectorNear(m * v, expected, 1e-5f));
            // The cast runs the general product, which divides by w; here w is 1, so the same
            // point must come out.
            EXPECT_TRUE(vectorNear(static_cast<const Matrix4&>(m) * v, expected, 1e-5f));
        }
        // This constructor takes the orientation before the scale, while makeTransform takes the
        // scale first.
        EXPECT_TRUE(matrix4Near(Affine3(c.position, c.orientation, c.scale), m, 0));
        // The same as composing the three pieces, translation last.
        const Affine3 composed = Affine3::getTrans(c.position) * Affine3(Matrix3(Matrix4(c.orientation).linear())) *
            Affine3::getScale(c.scale);
        EXPECT_TRUE(matrix4Near(composed, m, 1e-6f));
    }
}

TEST(TransformConvention, MakeInverseTransformUndoesMakeTransform)
{
    for (const TransformCase& c : transformCases()) {
        SCOPED_TRACE(c.orientation);
        Affine3 forward, inverse;
        forward.makeTransform(c.position, c.scale, c.orientation);
        // Takes the same arguments as the forward transform, not their inverses.
        inverse.makeInverseTransform(c.position, c.scale, c.orientation);
        EXPECT_TRUE(matrix4Near(inverse * forward, Matrix4::IDENTITY, 1e-5f));
        EXPECT_TRUE(matrix4Near(forward * inverse, Matrix4::IDENTITY, 1e-4f));
        EXPECT_TRUE(matrix4Near(forward.inverse(), inverse, 1e-5f));
    }
}

TEST(TransformConvention, DecompositionReturnsPositionScaleOrientation)
{
    for (const TransformCase& c : transformCases()) {
        SCOPED_TRACE(c.orientation);
        const Affine3 m(c.position, c.orientation, c.scale);
        Vector3 position, scale;
        Quaternion orientation;
        m.decomposition(position, scale, orientation);
        // The position is expected back exactly, while scale and rotation have to be computed from
        // the block and are compared within a tolerance.
        EXPECT_EQ(position, c.position);
        EXPECT_TRUE(vectorNear(scale, c.scale, 1e-5f));
        EXPECT_TRUE(sameRotation(orientation, c.orientation, 1e-5f));
    }
    // Without scale the rotation comes straight out of the block.
    const Quaternion q = axisAngle(64, Vector3(1, -3, 2));
    EXPECT_TRUE(sameRotation(Affine3(Vector3(4, 5, 6), q).extractQuaternion(), q, 1e-6f));
}

TEST(TransformProducts, ExactProductsAndTheSimdPathAgreeWithTheScalarOne)
{
    const Matrix4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Matrix4 b(2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 1, 0, 2, 1, 0);
    // Small integers are exact in floats, so equality is fair. The first row is 1·(2, 0, 1, 0) +
    // 2·(0, 1, 0, 3) + 3·(1, 0, 0, 1) + 4·(0, 2, 1, 0) = (5, 10, 5, 9).
    const Matrix4 expected(5, 10, 5, 9, 17, 22, 13, 25, 29, 34, 21, 41, 41, 46, 29, 57);
    EXPECT_EQ(a * b, expected);
    EXPECT_EQ(a.concatenate(b), expected);
    Matrix4 scalar;
    // The scalar routine is called by name so that it is tested even where the operator takes the
    // SIMD path.
    MathDetail::multiply4x4Scalar(a, b, scalar);
    EXPECT_EQ(scalar, expected);

    const Affine3 p(Vector3(1, 2, 3), axisAngle(30, Vector3(1, 1, 0)), Vector3(2, 1, 0.5f));
    const Affine3 q(Vector3(-4, 0, 1), axisAngle(-75, Vector3(0, 1, 3)), Vector3(1, 3, 1));
    const Affine3 pq = p * q;
    // The affine product is checked against the general one on the same operands.
    EXPECT_TRUE(matrix4Near(pq, static_cast<const Matrix4&>(p) * static_cast<const Matrix4&>(q), 1e-6f));
    EXPECT_TRUE(pq.isAffine());
    EXPECT_TRUE(static_cast<const Matrix4&>(pq).isAffine());
    Affine3 affineScalar;
    MathDetail::multiplyAffineScalar(p, q, affineScalar);
    EXPECT_TRUE(matrix4Near(affineScalar, pq, 1e-6f));
#if VESK_MATH_SSE2
    // Built only where SSE2 is enabled. The two versions may add terms in a different order, so
    // they are compared within a tolerance.
    Matrix4 sse;
    MathDetail::multiply4x4Sse(kProjective, a, sse);
    MathDetail::multiply4x4Scalar(kProjective, a, scalar);
    EXPECT_TRUE(matrix4Near(sse, scalar, 1e-5f));
    Affine3 affineSse;
    MathDetail::multiplyAffineSse(p, q, affineSse);
    EXPECT_TRUE(matrix4Near(affineSse, affineScalar, 1e-6f));
#endif
    // A point goes through B first.
    const Vector3 v(0.5f, -1, 2);
    EXPECT_TRUE(vectorNear(pq * v, p * (q * v), 1e-5f));
}

TEST(TransformProducts, Affine3IsAMatrix4WithoutCopying)
{
    const Affine3 a(Vector3(1, 2, 3), axisAngle(10, Vector3::UNIT_X));
    const Matrix4& m = a;
    // Equal addresses show that the base part starts at the beginning of the object, so passing an
    // Affine3 as a Matrix4 needs no conversion.
    EXPECT_EQ(static_cast<const void*>(&m), static_cast<const void*>(&a));
    EXPECT_EQ(m.ptr(), a.ptr());
    // Aligned SSE loads and stores need addresses that are multiples of 16, even for a local
    // variable such as this one.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.ptr()) % 16, 0u);
    // From a general matrix, the last row is dropped.
    const Affine3 dropped(kProjective);
    EXPECT_TRUE(dropped.isAffine());
    EXPECT_EQ(dropped[0][3], kProjective[0][3]);
    EXPECT_EQ(dropped[3][0], 0.0f);
    EXPECT_EQ(Affine3(), Affine3::IDENTITY);
    // The zero transform still keeps its 1 in the corner, because the last row of an Affine3 is
    // fixed.
    EXPECT_EQ(Affine3::ZERO[3][3], 1.0f);
    EXPECT_EQ(Affine3::ZERO[0][0], 0.0f);
}

TEST(TransformInverse, GeneralAndAffine)
{
    EXPECT_TRUE(matrix4Near(kProjective * kProjective.inverse(), Matrix4::IDENTITY, 1e-5f));
    // The adjoint is the inverse times the determinant.
    EXPECT_TRUE(matrix4Near(kProjective.adjoint(), kProjective.inverse() * kProjective.determinant(), 1e-5f));
    EXPECT_FLOAT_EQ(Matrix4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5).determinant(), 120.0f);
    // The first and third rows add up to twice the second, so the rows are dependent and the
    // determinant is 0.
    EXPECT_FLOAT_EQ(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16).determinant(), 0.0f);
    EXPECT_FALSE(kProjective.isAffine());

    for (const TransformCase& c : transformCases()) {
        const Affine3 m(c.position, c.orientation, c.scale);
        EXPECT_TRUE(matrix4Near(m.inverse(), static_cast<const Matrix4&>(m).inverse(), 1e-5f));
        // A rotation has determinant 1, so only the scales count: 2 × 3 × 0.5 = 3 for the second
        // case.
        EXPECT_NEAR(m.determinant(), c.scale.x * c.scale.y * c.scale.z, 1e-5f);
        EXPECT_NEAR(static_cast<const Matrix4&>(m).determinant(), m.determinant(), 1e-5f);
    }
    // The twelve values fill the upper three rows, with the translation (2, −1, 3) in the last
    // column. The shear covers a block that the table of rotations and scales does not.
    const Affine3 shear(1, 0.5f, 0, 2, 0, 1, 0.25f, -1, 0.1f, 0, 1, 3);
    EXPECT_TRUE(matrix4Near(shear * shear.inverse(), Matrix4::IDENTITY, 1e-6f));
}

TEST(TransformVectors, ProjectiveDivisionAndRowVectors)
{
    // w = 2 halves the result.
    const Matrix4 halve(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2);
    // A Vector3 is taken with w = 1 and divided by the resulting w, whereas the Vector4 product
    // below keeps w and leaves the division to the caller.
    EXPECT_EQ(halve * Vector3(2, 4, 6), Vector3(1, 2, 3));
    EXPECT_EQ(halve * Vector4(2, 4, 6, 1), Vector4(2, 4, 6, 2));
    const Matrix4 perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0);
    // The last row makes w = −z = 2, so (2, 4, −2) becomes (1, 2, −1), as in a camera looking
    // along −Z.
    EXPECT_TRUE(vectorNear(perspective * Vector3(2, 4, -2), Vector3(1, 2, -1), 1e-6f));
    EXPECT_EQ(
        Vector4(1, 0, 0, 0) * Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), Vector4(1, 2, 3, 4));
    EXPECT_EQ(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16).transpose()[0][3], 13.0f);

    // Clip space to image space: x and y from [−1, 1] to [0, 1], y pointing down.
    struct Clip {
        Vector3 clip, image;
    };
    // The mapping is x' = (x + 1) / 2 and y' = (1 − y) / 2 with depth unchanged, so the lower left
    // corner (−1, −1) lands at (0, 1).
    const Clip clips[] = {
        {{-1, -1, 0}, {0, 1, 0}}, {{1, 1, 0}, {1, 0, 0}}, {{0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}}, {{-1, 1, 1}, {0, 0, 1}}};
    for (const Clip& c : clips)
        EXPECT_EQ(Matrix4::CLIPSPACE2DTOIMAGESPACE * c.clip, c.image);
}

TEST(TransformBuilders, PiecesAndAccessors)
{
    EXPECT_EQ(Affine3::getTrans(1, 2, 3) * Vector3(1, 1, 1), Vector3(2, 3, 4));
    EXPECT_EQ(Affine3::getScale(Vector3(1, 2, 3)) * Vector3(1, 1, 1), Vector3(1, 2, 3));
    EXPECT_EQ(Affine3::getScale(2, 2, 2) * Vector3(1, -1, 0), Vector3(2, -2, 0));
    Affine3 m;
    m.makeTrans(Vector3(5, 6, 7));
    EXPECT_EQ(m, Affine3::getTrans(5, 6, 7));
    m.setTrans(Vector3(1, 1, 1));
    // Overwrites the diagonal and leaves the translation alone: (1, 1, 1) becomes (2, 3, 4) and
    // then (3, 4, 5).
    m.setScale(Vector3(2, 3, 4));
    EXPECT_EQ(m * Vector3(1, 1, 1), Vector3(3, 4, 5));
    // Replaces the whole block, so the earlier scale is gone, but keeps the translation: (1, 0, 0)
    // turns to (0, 1, 0) and moves to (1, 2, 1).
    m.set3x3Matrix(Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(m * Vector3(1, 0, 0), Vector3(1, 2, 1));
    Matrix3 block;
    m.extract3x3Matrix(block);
    EXPECT_EQ(block, m.linear());
    EXPECT_EQ(block, Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_FALSE(m.hasScale());
    EXPECT_TRUE(Affine3::getScale(1, 2, 1).hasScale());
    EXPECT_TRUE(Affine3::getScale(1, -1, 1).hasNegativeScale());
    EXPECT_EQ(Matrix4(Matrix3::IDENTITY), Matrix4::IDENTITY);
    std::ostringstream s;
    s << Matrix4::IDENTITY;
    EXPECT_EQ(s.str(), "Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)");
}

TEST(ViewMatrix, LookAtTable)
{
    struct Case {
        Vector3 position, target;
    };
    const Case cases[] = {
        {{0, 0, 10}, {0, 0, 0}}, {{5, 0, 0}, {0, 0, 0}}, {{1, 2, 3}, {4, -2, 3}}, {{0, 5, 0.001f}, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // A camera looks along its −Z axis.
        const Quaternion orientation = Vector3::NEGATIVE_UNIT_Z.getRotationTo(c.target - c.position);
        const Affine3 view = Math::makeViewMatrix(c.position, orientation);
        EXPECT_TRUE(vectorNear(view * c.position, Vector3::ZERO, 1e-5f));
        // The target must lie straight ahead at its true distance; for the third case the offset
        // (3, −4, 0) has length 5, giving (0, 0, −5). The roll is left open, since the shortest
        // rotation used above takes no up direction.
        EXPECT_TRUE(vectorNear(view * c.target, Vector3(0, 0, -(c.target - c.position).length()), 1e-5f));
    }
    // A camera turned a quarter turn about +Y looks along −X, with its right along −Z.
    const Affine3 view = Math::makeViewMatrix(Vector3::ZERO, axisAngle(90, Vector3::UNIT_Y));
    EXPECT_TRUE(vectorNear(view * Vector3(-3, 0, 0), Vector3(0, 0, -3), 1e-6f));
    EXPECT_TRUE(vectorNear(view * Vector3(0, 0, -1), Vector3(1, 0, 0), 1e-6f));
    EXPECT_TRUE(vectorNear(view * Vector3(0, 2, 0), Vector3(0, 2, 0), 1e-6f));
    const Affine3 identityView = Math::makeViewMatrix(Vector3(0, 0, 10), Quaternion::IDENTITY);
    // The view undoes the camera's placement, so depth 0 seen from z = 10 becomes −10.
    EXPECT_EQ(identityView * Vector3(1, 2, 0), Vector3(1, 2, -10));
}

TEST(ViewMatrix, ReflectionMatrixAndReflectedView)
{
    // The plane y = 2.
    const Plane mirror(Vector3::UNIT_Y, -2);
    const Affine3 r = Math::buildReflectionMatrix(mirror);
    // Reflection is p − 2(n·p + d)n. With n = +Y and d = −2, y becomes 4 − y, so 5 turns into −1.
    EXPECT_EQ(r, Affine3(1, 0, 0, 0, 0, -1, 0, 4, 0, 0, 1, 0));
    EXPECT_EQ(r * Vector3(1, 5, 3), Vector3(1, -1, 3));
    EXPECT_TRUE(matrix4Near(r * r, Matrix4::IDENTITY, 0));
    // The formula needs a unit normal, hence the normalised copy.
    const Plane tilted(Vector3(1, 1, 0).normalisedCopy(), 1);
    const Affine3 rt = Math::buildReflectionMatrix(tilted);
    const Vector3 p(3, -1, 2);
    // A mirrored point lies as far from the plane as before, on the other side, so the signed
    // distance changes sign.
    EXPECT_NEAR(tilted.getDistance(rt * p), -tilted.getDistance(p), 1e-5f);
    EXPECT_TRUE(vectorNear(rt * (rt * p), p, 1e-5f));

    const Vector3 position(0, 0, 10);
    // The optional reflection acts on the world before the view does: (1, 5, 3) is mirrored to (1,
    // −1, 3) and then seen at (1, −1, −7).
    const Affine3 reflected = Math::makeViewMatrix(position, Quaternion::IDENTITY, &r);
    EXPECT_TRUE(matrix4Near(reflected, Math::makeViewMatrix(position, Quaternion::IDENTITY) * r, 0));
    EXPECT_EQ(reflected * Vector3(1, 5, 3), Vector3(1, -1, -7));
}

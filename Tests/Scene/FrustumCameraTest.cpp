// Frusta and cameras: projection matrices and planes against hand-computed values, refused degenerate
// projections, visibility tests, reflection and oblique near planes, placement and viewport rays.
#include <VeskCamera.h>
#include <VeskDefaultHardwareBufferManager.h>
#include <VeskException.h>
#include <VeskFrustum.h>
#include <VeskMovablePlane.h>
#include <VeskRenderOperation.h>
#include <VeskSceneManager.h>
#include <VeskSceneNode.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexIndexData.h>

#include "SceneTestSupport.h"

#include <cmath>
#include <sstream>

using namespace Vesk;
using VeskMathTest::matrixNear;
using VeskSceneTest::quaternionNear;
using VeskSceneTest::setUpSquareCamera;
using VeskSceneTest::vectorNear;
using VeskTest::expectThrowWith;

namespace {

::testing::AssertionResult planeNear(const Plane& actual, const Vector3& normal, Real d, Real tol = 1e-5f)
{
    // The normal and the distance are checked separately with one tolerance. A plane here is
    // normal · p + d = 0 with the normal pointing into the frustum, so for normal (0, 0, −1) and d
    // = −1 a point at z = −5 gives 5 − 1 = 4, inside. A flipped plane fails even though it is the
    // same surface.
    if (actual.normal.positionEquals(normal, tol) && std::fabs(actual.d - d) <= tol)
        return ::testing::AssertionSuccess();
    std::ostringstream s;
    s << actual << " is not Plane(normal=" << normal << ", d=" << d << ")";
    return ::testing::AssertionFailure() << s.str();
}

// Catches the result of dividing by an empty extent or a zero-length normal. It reads the planes
// through getFrustumPlanes, so it sees what the current settings produce and can be called again
// after a change of projection.
bool allPlanesFinite(const Frustum& f)
{
    const Plane* planes = f.getFrustumPlanes();
    for (int i = 0; i < 6; ++i) {
        if (planes[i].normal.isNaN() || std::isnan(planes[i].d) || std::isinf(planes[i].d))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Projections

TEST(Frustum, Defaults)
{
    Frustum f;
    EXPECT_EQ(f.getProjectionType(), PT_PERSPECTIVE);
    // The default field of view is 45° and is vertical; the horizontal one follows from the aspect
    // ratio.
    EXPECT_FLOAT_EQ(f.getFOVy().valueRadians(), Math::PI / 4);
    EXPECT_EQ(f.getNearClipDistance(), 100);
    EXPECT_EQ(f.getFarClipDistance(), 100000);
    EXPECT_FLOAT_EQ(f.getAspectRatio(), 1.3333334f);
    EXPECT_EQ(f.getOrthoWindowHeight(), 1000);
    EXPECT_FALSE(f.getVisible()) << "frusta are drawn only for debugging";
    EXPECT_EQ(f.getMovableType(), "Frustum");
    EXPECT_EQ(f.getTypeFlags(), SceneManager::FRUSTUM_TYPE_MASK);
    // The bounding radius equals the far distance, not the length to a far corner.
    EXPECT_EQ(f.getBoundingRadius(), 100000);
}

TEST(Frustum, PerspectiveMatrixAndPlanes)
{
    Frustum f;
    // The setup gives a 90° field of view, near 1 and far 100. Half the window height is then
    // tan(45°) · 1 = 1, and the aspect ratio of 2 makes half the width 2.
    setUpSquareCamera(f, 2);
    // Window at the near plane: left −2, right 2, bottom −1, top 1.
    const Matrix4 expected(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99, -200.0f / 99, 0, 0, -1, 0);
    // Worked from the extents: 2 · near / width = 2 / 4 = 0.5, 2 · near / height = 2 / 2 = 1,
    // −(far + near) / (far − near) = −101 / 99 and −2 · far · near / (far − near) = −200 / 99. The
    // −1 in the last row puts the view depth into w.
    EXPECT_TRUE(matrixNear(f.getProjectionMatrix(), expected, 4, 1e-6f));
    EXPECT_TRUE(matrixNear(f.getProjectionMatrixRS(), expected, 4, 1e-6f)) << "no render system: the same";

    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_NEAR), Vector3(0, 0, -1), -1));
    // The far plane equals the last matrix row minus the third: z is −1 + 101/99 = 2/99 and d is
    // 200/99, which normalises to (0, 0, 1) and 100. Subtracting two nearly equal numbers loses
    // digits, hence the wider tolerance.
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_FAR), Vector3(0, 0, 1), 100, 1e-3f));
    // The left plane is the last row plus the first, (0.5, 0, −1), of length √(0.25 + 1) = √1.25.
    // The right plane is their difference, which flips the sign of x. Both pass through the eye,
    // so d is 0.
    const Real s = 1 / std::sqrt(1.25f);
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_LEFT), Vector3(0.5f * s, 0, -s), 0));
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_RIGHT), Vector3(-0.5f * s, 0, -s), 0));
    // With a vertical scale of 1 the top and bottom planes lean by 45°, so both components of
    // their normals are 1 / √2.
    const Real t = 1 / std::sqrt(2.0f);
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_TOP), Vector3(0, -t, -t), 0));
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_BOTTOM), Vector3(0, t, -t), 0));

    Real l, r, top, b;
    f.getFrustumExtents(l, r, top, b);
    EXPECT_FLOAT_EQ(l, -2);
    EXPECT_FLOAT_EQ(r, 2);
    EXPECT_FLOAT_EQ(top, 1);
    EXPECT_FLOAT_EQ(b, -1);
    // The view-space box reaches the far rectangle.
    EXPECT_EQ(f.getBoundingBox(), AxisAlignedBox(-200, -100, -100, 200, 100, 0));
}

TEST(Frustum, OffsetAndManualExtents)
{
    Frustum f;
    setUpSquareCamera(f);
    // The shift at the near plane is offset · near / focal length: 1 · 1 / 2 = 0.5 sideways and
    // 0.5 · 1 / 2 = 0.25 upwards. The square window of ±1 becomes −0.5 to 1.5 and −0.75 to 1.25.
    f.setFocalLength(2);
    f.setFrustumOffset(1, 0.5f);
    // Offsets are given at the focal length: at the near plane (1) they are halved.
    Real l, r, t, b;
    f.getFrustumExtents(l, r, t, b);
    EXPECT_FLOAT_EQ(l, -0.5f);
    EXPECT_FLOAT_EQ(r, 1.5f);
    EXPECT_FLOAT_EQ(t, 1.25f);
    EXPECT_FLOAT_EQ(b, -0.75f);
    // The off-centre term is (right + left) / (right − left) = 1 / 2. It is 0 for a centred
    // window.
    EXPECT_FLOAT_EQ(f.getProjectionMatrix()[0][2], 0.5f);

    // The arguments are left, right, top, bottom, measured at the near plane. They replace the
    // window computed from field of view and offset: the width is now 4, so the horizontal scale
    // is 2 · 1 / 4 = 0.5.
    f.setFrustumExtents(-1, 3, 2, -2);
    f.getFrustumExtents(l, r, t, b);
    EXPECT_FLOAT_EQ(l, -1);
    EXPECT_FLOAT_EQ(r, 3);
    EXPECT_FLOAT_EQ(f.getProjectionMatrix()[0][0], 0.5f);
    // Dropping the manual extents brings back the computed window with its offset still applied,
    // so left is −0.5 again and not −1.
    f.resetFrustumExtents();
    f.getFrustumExtents(l, r, t, b);
    EXPECT_FLOAT_EQ(l, -0.5f);
}

TEST(Frustum, OrthographicMatrix)
{
    Frustum f;
    f.setProjectionType(PT_ORTHOGRAPHIC);
    f.setNearClipDistance(1);
    f.setFarClipDistance(11);
    f.setOrthoWindow(20, 10);
    // Setting the window changes the aspect ratio too: 20 / 10 = 2. The matrix below has 2 / 20 =
    // 0.1, 2 / 10 = 0.2, −2 / (11 − 1) = −0.2 and −(11 + 1) / 10 = −1.2.
    EXPECT_FLOAT_EQ(f.getAspectRatio(), 2);
    const Matrix4 expected(0.1f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, -0.2f, -1.2f, 0, 0, 0, 1);
    EXPECT_TRUE(matrixNear(f.getProjectionMatrix(), expected, 4, 1e-6f));
    // The sides are parallel to the view direction, so d is half the width instead of 0.
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_LEFT), Vector3(1, 0, 0), 10));
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_NEAR), Vector3(0, 0, -1), -1));

    // The height goes first because the width is kept as a ratio to it: 800 / 1000 = 0.8.
    f.setOrthoWindowHeight(1000);
    f.setOrthoWindowWidth(800);
    EXPECT_FLOAT_EQ(f.getAspectRatio(), 0.8f);
    EXPECT_FLOAT_EQ(f.getOrthoWindowWidth(), 800);
}

TEST(Frustum, InfiniteFarDistance)
{
    Frustum f;
    setUpSquareCamera(f);
    // A far distance of 0 stands for infinity. The depth row then uses a small adjustment of
    // 0.00001 in place of a far distance: 0.00001 − 1 = −0.99999, and near · (0.00001 − 2) =
    // −1.99999.
    f.setFarClipDistance(0);
    const Matrix4& m = f.getProjectionMatrix();
    EXPECT_FLOAT_EQ(m[2][2], -0.99999f);
    EXPECT_FLOAT_EQ(m[2][3], -1.99999f);
    // The far plane is ignored by every test.
    const Vector3 veryFar(0, 0, -1e6f);
    EXPECT_TRUE(f.isVisible(veryFar));
    EXPECT_TRUE(f.isVisible(Sphere(veryFar, 1)));
    EXPECT_TRUE(f.isVisible(AxisAlignedBox(-1, -1, -1e6f - 1, 1, 1, -1e6f + 1)));
    EXPECT_EQ(f.getPlaneBoundedVolume().planes.size(), 5u);
    // The radius must stay a usable number, so an infinite frustum reports 100000 and not 0.
    EXPECT_EQ(f.getBoundingRadius(), 100000);

    // The same point against a finite far distance.
    f.setFarClipDistance(100);
    // Starts with a plane that is not the expected answer, so the check below also proves that
    // isVisible wrote to it.
    FrustumPlane culledBy = FRUSTUM_PLANE_NEAR;
    EXPECT_FALSE(f.isVisible(veryFar, &culledBy));
    EXPECT_EQ(culledBy, FRUSTUM_PLANE_FAR);
    EXPECT_EQ(f.getPlaneBoundedVolume().planes.size(), 6u);

    Frustum ortho;
    ortho.setProjectionType(PT_ORTHOGRAPHIC);
    ortho.setNearClipDistance(2);
    ortho.setFarClipDistance(0);
    // The orthographic form divides the adjustment by the near distance: −0.00001 / 2 = −0.000005.
    // At z = −2 the depth is 0.00001 − 1.00001 = −1, so the near plane still maps to −1.
    EXPECT_FLOAT_EQ(ortho.getProjectionMatrix()[2][2], -0.000005f);
    EXPECT_FLOAT_EQ(ortho.getProjectionMatrix()[2][3], -1.00001f);
}

TEST(Frustum, ObliqueNearPlaneClipsAtThePlaneAndKeepsTheFarPlane)
{
    Frustum f;
    setUpSquareCamera(f);
    // The clip plane is z = −5, well beyond the near distance of 1. It replaces the near plane in
    // the depth row of the matrix.
    f.enableCustomNearClipPlane(Plane(Vector3(0, 0, -1), -5));
    EXPECT_TRUE(f.isCustomNearClipPlaneEnabled());
    const Matrix4& m = f.getProjectionMatrix();
    // The depth row is c times the clip plane, minus the last row. The far plane lies 95 beyond
    // the clip plane, and depth 1 there needs 95c − 100 = 100, so c = 200 / 95 = 2 / 0.95. That
    // leaves 1 − c for z and −5c = −10 / 0.95 for the constant.
    EXPECT_NEAR(m[2][2], 1 - 2 / 0.95f, 1e-5f);
    EXPECT_NEAR(m[2][3], -10 / 0.95f, 1e-4f);
    // Depth −1 at the clip plane, +1 at the far plane.
    const Vector4 atPlane = m * Vector4(0, 0, -5, 1);
    const Vector4 atFar = m * Vector4(0, 0, -100, 1);
    EXPECT_NEAR(atPlane.z / atPlane.w, -1, 1e-5f);
    EXPECT_NEAR(atFar.z / atFar.w, 1, 1e-4f);
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_NEAR), Vector3(0, 0, -1), -5));
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_FAR), Vector3(0, 0, 1), 100, 1e-3f));

    // A plane through the eye has no such projection: the ordinary near plane stays, nothing is NaN.
    f.enableCustomNearClipPlane(Plane(Vector3(0, 1, 0), 0));
    EXPECT_TRUE(allPlanesFinite(f));
    // Turning the custom plane off restores the plane at the near distance, 1, which was kept all
    // along.
    f.disableCustomNearClipPlane();
    EXPECT_TRUE(planeNear(f.getFrustumPlane(FRUSTUM_PLANE_NEAR), Vector3(0, 0, -1), -1));
}

TEST(Frustum, DegenerateProjectionsAreRefused)
{
    Frustum f;
    setUpSquareCamera(f);
    const char* fov = "Field of view must be greater than zero and less than pi.";
    const char* aspect = "Aspect ratio must be a finite number other than zero.";
    const char* height = "Ortho window height must be a finite number other than zero.";
    // Each row holds a label, a call that must throw, and the description and source expected in
    // the exception. The calls share one frustum, so a call that changed a value before throwing
    // would show in the checks after the loop. The far and near rows rely on the setup's near 1
    // and far 100.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* description;
        const char* source;
    } cases[] = {
        {"fov 0", [&] { f.setFOVy(Radian(0)); }, fov, "Frustum::setFOVy"},
        {"fov pi", [&] { f.setFOVy(Radian(Math::PI)); }, fov, "Frustum::setFOVy"},
        {"fov 4", [&] { f.setFOVy(Radian(4)); }, fov, "Frustum::setFOVy"},
        {"fov NaN", [&] { f.setFOVy(Radian(std::nanf(""))); }, fov, "Frustum::setFOVy"},
        {"aspect 0", [&] { f.setAspectRatio(0); }, aspect, "Frustum::setAspectRatio"},
        {"ortho height 0", [&] { f.setOrthoWindowHeight(0); }, height, "Frustum::setOrthoWindowHeight"},
        {"ortho window height 0", [&] { f.setOrthoWindow(10, 0); }, height, "Frustum::setOrthoWindow"},
        {"ortho window width 0", [&] { f.setOrthoWindow(0, 10); }, aspect, "Frustum::setOrthoWindow"},
        {"ortho width 0", [&] { f.setOrthoWindowWidth(0); }, aspect, "Frustum::setOrthoWindowWidth"},
        {"far equal to near", [&] { f.setFarClipDistance(1); },
            "Far clip distance must differ from the near clip distance.", "Frustum::setFarClipDistance"},
        {"near equal to far", [&] { f.setNearClipDistance(100); },
            "Near clip distance must differ from the far clip distance.", "Frustum::setNearClipDistance"},
        {"near 0", [&] { f.setNearClipDistance(0); }, "Near clip distance must be greater than zero.",
            "Frustum::setNearClipDistance"},
        {"focal length 0", [&] { f.setFocalLength(0); }, "Focal length must be greater than zero.",
            "Frustum::setFocalLength"},
        {"equal extents", [&] { f.setFrustumExtents(1, 1, 2, -2); },
            "Frustum extents must not be empty: left must differ from right and top from bottom.",
            "Frustum::setFrustumExtents"},
    };
    for (const auto& c : cases) {
        // Adds the row's label to a failure message, which otherwise could not tell which call
        // went wrong.
        SCOPED_TRACE(c.what);
        expectThrowWith<InvalidParametersException>(c.call, c.description, c.source);
    }
    // Nothing changed, nothing is NaN, in both projections.
    EXPECT_FLOAT_EQ(f.getFOVy().valueDegrees(), 90);
    EXPECT_EQ(f.getAspectRatio(), 1);
    EXPECT_EQ(f.getNearClipDistance(), 1);
    EXPECT_TRUE(allPlanesFinite(f));
    // The orthographic planes depend on the window height and aspect ratio, which the perspective
    // checks would not fully show. A zero height let in by one of the refused calls would surface
    // here.
    f.setProjectionType(PT_ORTHOGRAPHIC);
    EXPECT_TRUE(allPlanesFinite(f));

    expectThrowWith<UnimplementedException>([&] { f.setOrientationMode(OR_DEGREE_90); },
        "Setting Frustrum orientation mode is not supported", "Vesk::Frustum::setOrientationMode");
    expectThrowWith<UnimplementedException>([&] { f.getOrientationMode(); },
        "Getting Frustrum orientation mode is not supported", "Vesk::Frustum::getOrientationMode");
}

TEST(Frustum, BoxCulledByTheLeftPlaneIsReportedAsPlaneTwo)
{
    Frustum f;
    setUpSquareCamera(f);
    FrustumPlane culledBy = FRUSTUM_PLANE_NEAR;
    // At depth 11 the left plane stands at x = −11, while the box reaches no further right than x
    // = −90. The next box crosses that plane with its corner at x = −9.5, z = −11, and so counts
    // as visible.
    EXPECT_FALSE(f.isVisible(AxisAlignedBox(-100, -1, -11, -90, 1, -9), &culledBy));
    EXPECT_EQ(culledBy, FRUSTUM_PLANE_LEFT);
    EXPECT_TRUE(f.isVisible(AxisAlignedBox(-11, -1, -11, -9.5f, 1, -9)));
    // A default box is empty and has nothing to show, whereas an infinite one cannot be outside
    // any plane.
    EXPECT_FALSE(f.isVisible(AxisAlignedBox()));
    EXPECT_TRUE(f.isVisible(AxisAlignedBox(AxisAlignedBox::BOX_INFINITE)));
    // The signed distance to the top plane is (−20 + 10) / √2 ≈ −7.07, beyond the radius of 5. At
    // height 14 it is −4 / √2 ≈ −2.83, so that sphere still reaches in although its centre is
    // outside.
    EXPECT_FALSE(f.isVisible(Sphere(Vector3(0, 20, -10), 5), &culledBy));
    EXPECT_EQ(culledBy, FRUSTUM_PLANE_TOP);
    EXPECT_TRUE(f.isVisible(Sphere(Vector3(0, 14, -10), 5)));
    EXPECT_FALSE(f.isVisible(Vector3(0, 0, -0.5f), &culledBy));
    EXPECT_EQ(culledBy, FRUSTUM_PLANE_NEAR);
}

TEST(Frustum, WorldSpaceCornersAndOutline)
{
    Frustum f;
    setUpSquareCamera(f);
    // Corners 0 to 3 are the near rectangle, counter-clockwise from the top right as seen from the
    // eye. Corners 4 to 7 are the far rectangle in the same order. At 90° the half size of each
    // rectangle equals its depth.
    const Frustum::Corners& c = f.getWorldSpaceCorners();
    EXPECT_TRUE(vectorNear(c[0], Vector3(1, 1, -1), 1e-5f));
    EXPECT_TRUE(vectorNear(c[1], Vector3(-1, 1, -1), 1e-5f));
    EXPECT_TRUE(vectorNear(c[2], Vector3(-1, -1, -1), 1e-5f));
    EXPECT_TRUE(vectorNear(c[3], Vector3(1, -1, -1), 1e-5f));
    EXPECT_TRUE(vectorNear(c[4], Vector3(100, 100, -100), 1e-3f));
    EXPECT_TRUE(vectorNear(c[6], Vector3(-100, -100, -100), 1e-3f));
    f.setFOVy(Degree(60));
    // Half of 60° is 30°, so the near rectangle at distance 1 reaches tan(30°) ≈ 0.577.
    const Real half = std::tan(Math::PI / 6);
    EXPECT_TRUE(vectorNear(f.getWorldSpaceCorners()[0], Vector3(half, half, -1), 1e-5f))
        << "corners follow a change of the projection";
    f.setFarClipDistance(0);
    // With an infinite far distance the corners still need a finite place, and they are put at
    // depth 100000.
    EXPECT_NEAR(f.getWorldSpaceCorners()[4].z, -100000, 1e-1f);

    std::array<Vector3, 32> outline;
    // The far distance must be finite again before the outline is compared. The frustum stands
    // unturned at the origin, so its world corners and its own coordinates agree. Positions come
    // in pairs, one pair to a line: 0 and 1 are the top edge of the near rectangle.
    f.setFarClipDistance(100);
    f._getOutlinePositions(outline);
    EXPECT_TRUE(vectorNear(outline[0], f.getWorldSpaceCorners()[0], 1e-5f));
    EXPECT_TRUE(vectorNear(outline[1], f.getWorldSpaceCorners()[1], 1e-5f));
    EXPECT_EQ(outline[6], Vector3::ZERO) << "lines from the eye";
}

namespace VeskFrustumTests {
/// Reaches the outline's vertex data.
class OutlineFrustum : public Frustum {
public:
    using Frustum::updateVertexData;
};

// Reads the buffer at binding 0 as 32 tightly packed positions of three floats. This holds while
// the position is the sole element of the layout, which the test checks before reading. The data
// must not be null.
std::vector<float> readOutline(VertexData* data)
{
    std::vector<float> floats(32 * 3);
    data->bufferBinding->getBuffer(0)->readData(0, floats.size() * sizeof(float), floats.data());
    return floats;
}

// Flattens the positions into the order the buffer uses, so the two vectors can be compared with
// ==. No tolerance applies: the buffer must hold exactly these floats.
std::vector<float> expectedOutline(const Frustum& f)
{
    std::array<Vector3, 32> positions;
    f._getOutlinePositions(positions);
    std::vector<float> floats;
    for (const Vector3& p : positions)
        floats.insert(floats.end(), {p.x, p.y, p.z});
    return floats;
}
} // namespace VeskFrustumTests

TEST(Frustum, OutlineVertexData)
{
    using VeskFrustumTests::OutlineFrustum;
    {
        // This block has to come before the buffer manager is made, because the manager is found
        // through its singleton. Without one the call returns null and does not throw.
        OutlineFrustum noManager;
        EXPECT_EQ(noManager.updateVertexData(), nullptr) << "nothing to make buffers with";
    }
    // Declared before the frustum, so it is destroyed after it and the frustum can give back its
    // buffers normally. The next test covers the opposite order.
    DefaultHardwareBufferManager manager;
    OutlineFrustum f;
    setUpSquareCamera(f);
    VertexData* data = f.updateVertexData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->numVertices, 32u);
    EXPECT_EQ(data->vertexLayout->getElementCount(), 1u);
    EXPECT_EQ(VeskFrustumTests::readOutline(data), VeskFrustumTests::expectedOutline(f));

    // A new projection rewrites the same buffer.
    f.setFOVy(Degree(60));
    // The same pointer proves that the vertex data is kept and refilled. A renderer holding it
    // from an earlier frame sees the new shape.
    EXPECT_EQ(f.updateVertexData(), data);
    EXPECT_EQ(VeskFrustumTests::readOutline(data), VeskFrustumTests::expectedOutline(f));

    // What the debug display draws.
    RenderOperation op;
    f.getRenderOperation(op);
    EXPECT_EQ(op.operationType, RenderOperation::OT_LINE_LIST);
    EXPECT_FALSE(op.useIndexes);
    EXPECT_EQ(op.vertexData, data);

    // The pointer in data must not be used from here on. The next update builds new vertex data.
    f._releaseManualHardwareResources();
    ASSERT_NE(f.updateVertexData(), nullptr) << "made again";
}

TEST(Frustum, OutlineOutlivingItsBufferManager)
{
    // A frustum destroyed after the manager that made its outline must not ask that manager for anything
    // (the sanitizers watch this one).
    VeskFrustumTests::OutlineFrustum f;
    {
        // The manager dies at the end of this block while the frustum, declared outside, still
        // holds an outline made by it.
        DefaultHardwareBufferManager manager;
        ASSERT_NE(f.updateVertexData(), nullptr);
    }
    EXPECT_EQ(HardwareBufferManager::getSingletonPtr(), nullptr);
}

TEST(Frustum, ProjectSphere)
{
    Frustum f;
    setUpSquareCamera(f);
    Real left, top, right, bottom;
    // Around the camera: false, the whole screen.
    EXPECT_FALSE(f.projectSphere(Sphere(Vector3(0, 0, -1), 5), &left, &top, &right, &bottom));
    // The outputs are written even when the result is false, so a caller may use them without
    // looking at the return value.
    EXPECT_EQ(left, -1);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(bottom, -1);
    // Radius 1 at distance 10: the tangents lean by atan(1 / sqrt(99)).
    EXPECT_TRUE(f.projectSphere(Sphere(Vector3(0, 0, -10), 1), &left, &top, &right, &bottom));
    // A sphere of radius 1 at distance 10 is touched by rays at asin(1 / 10), whose tangent is 1 /
    // √99 ≈ 0.1005. With a 90° field of view a slope equals a screen coordinate, so this is the
    // extent itself, slightly more than 1 / 10.
    const Real extent = 1 / std::sqrt(99.0f);
    EXPECT_NEAR(left, -extent, 1e-5f);
    EXPECT_NEAR(right, extent, 1e-5f);
    EXPECT_NEAR(top, extent, 1e-5f);
    EXPECT_NEAR(bottom, -extent, 1e-5f);
}

// ---------------------------------------------------------------------------------------------------------
// Reflection

TEST(Frustum, ReflectionMirrorsTheDerivedPlacementOnly)
{
    Camera cam("cam", nullptr);
    setUpSquareCamera(cam);
    cam.setPosition(0, 10, 0);
    cam.setDirection(Vector3(0, -1, -1));
    // The mirror is the ground plane y = 0, so height 10 becomes −10 and the downward part of the
    // direction turns upward. The real values stay as set and the derived ones carry the
    // reflection.
    cam.enableReflection(Plane(Vector3::UNIT_Y, 0));
    EXPECT_TRUE(cam.isReflected());
    EXPECT_TRUE(vectorNear(cam.getRealPosition(), Vector3(0, 10, 0), 0));
    EXPECT_TRUE(vectorNear(cam.getDerivedPosition(), Vector3(0, -10, 0), 1e-5f));
    EXPECT_TRUE(vectorNear(cam.getRealDirection(), Vector3(0, -1, -1).normalisedCopy(), 1e-5f));
    EXPECT_TRUE(vectorNear(cam.getDerivedDirection(), Vector3(0, 1, -1).normalisedCopy(), 1e-5f));
    // The view sees the mirror image: the world point below the plane lands where its mirror image would
    // land in the unreflected view.
    const Affine3 unreflected = Math::makeViewMatrix(cam.getRealPosition(), cam.getRealOrientation());
    EXPECT_TRUE(vectorNear(cam.getViewMatrix() * Vector3(2, -3, -20), unreflected * Vector3(2, 3, -20), 1e-4f));

    // Turning the camera turns its real direction, reflected or not.
    cam.setFixedYawAxis(false);
    cam.setDirection(Vector3(1, 0, 0));
    EXPECT_TRUE(vectorNear(cam.getRealDirection(), Vector3(1, 0, 0), 1e-5f));
    // The position set at the start returns, as the reflection was applied on top of it and not
    // stored in it.
    cam.disableReflection();
    EXPECT_TRUE(vectorNear(cam.getDerivedPosition(), Vector3(0, 10, 0), 1e-5f));
}

TEST(Frustum, LinkedPlanesFollowTheirNodeAndUnlinkWhenDestroyed)
{
    SceneNode planeNode(nullptr, "water");
    // Held by pointer so that the test can destroy the plane while the node and the camera that
    // refer to it live on.
    std::unique_ptr<MovablePlane> water(new MovablePlane(Vector3::UNIT_Y, 0));
    EXPECT_EQ(water->getMovableType(), "MovablePlane");
    planeNode.attachObject(water.get());
    planeNode.setPosition(0, 2, 0);
    // The plane has moved up to y = 2. A point on it satisfies y + d = 0, so d is −2.
    EXPECT_TRUE(planeNear(water->_getDerivedPlane(), Vector3::UNIT_Y, -2));

    Camera cam("cam", nullptr);
    setUpSquareCamera(cam);
    cam.setPosition(0, 10, 0);
    cam.enableReflection(water.get());
    cam.enableCustomNearClipPlane(water.get());
    // Mirroring height 10 in y = 2 gives 2 · 2 − 10 = −6, and in y = 4 it gives 2 · 4 − 10 = −2.
    // The second value arrives without another call to enableReflection, since the camera rereads
    // the linked plane.
    EXPECT_TRUE(vectorNear(cam.getDerivedPosition(), Vector3(0, -6, 0), 1e-5f));
    planeNode.setPosition(0, 4, 0);
    EXPECT_TRUE(vectorNear(cam.getDerivedPosition(), Vector3(0, -2, 0), 1e-5f)) << "the mirror moved";

    // The plane goes: the camera keeps its last mirror and near plane and keeps working.
    planeNode.detachAllObjects();
    water.reset();
    // A camera still linked to the node would now mirror in y = 8 and stand at 6. It stays at −2.
    planeNode.setPosition(0, 8, 0);
    EXPECT_TRUE(cam.isReflected());
    EXPECT_TRUE(vectorNear(cam.getDerivedPosition(), Vector3(0, -2, 0), 1e-5f));
    EXPECT_TRUE(allPlanesFinite(cam));
    cam.disableReflection();
    cam.disableCustomNearClipPlane();
}

TEST(Frustum, FrustumDestroyedBeforeItsLinkedPlane)
{
    MovablePlane plane(Vector3::UNIT_Y, 0);
    {
        Frustum f;
        f.enableReflection(&plane);
    }
    // The plane no longer knows the frustum: destroying it later touches nothing.
    SUCCEED();
}

// ---------------------------------------------------------------------------------------------------------
// Cameras

TEST(Camera, FixedYawDirectionAlongTheYawAxisKeepsTheOrientation)
{
    Camera cam("cam", nullptr);
    cam.setOrientation(Quaternion(Degree(20), Vector3::UNIT_Y));
    const Quaternion before = cam.getOrientation();
    // With a fixed yaw axis the right vector comes from the yaw axis and the view direction. When
    // the two are parallel, up or down, it has no length, so the call leaves the orientation
    // alone. A zero direction is treated the same way.
    cam.setDirection(Vector3(0, -5, 0));
    EXPECT_EQ(cam.getOrientation(), before);
    cam.lookAt(Vector3(0, 100, 0));
    EXPECT_EQ(cam.getOrientation(), before);
    EXPECT_FALSE(cam.getOrientation().isNaN());
    cam.setDirection(Vector3::ZERO);
    EXPECT_EQ(cam.getOrientation(), before);

    // An ordinary direction keeps the camera level.
    cam.setDirection(Vector3(1, -1, 0));
    EXPECT_TRUE(vectorNear(cam.getDirection(), Vector3(1, -1, 0).normalisedCopy(), 1e-5f));
    // A right vector without a vertical part is what level means here: the camera has pitched down
    // by 45° but not rolled.
    EXPECT_NEAR(cam.getRight().y, 0, 1e-6f);
}

TEST(Camera, FreeHalfTurnTurnsAboutTheUpAxis)
{
    Camera cam("cam", nullptr);
    cam.setFixedYawAxis(false);
    // The target is exactly opposite the default direction −Z, so infinitely many shortest turns
    // lead there. Turning about the up axis keeps up at +Y; turning about the right axis would
    // leave the camera upside down.
    cam.setDirection(Vector3(0, 0, 1));
    EXPECT_TRUE(vectorNear(cam.getDirection(), Vector3(0, 0, 1), 1e-5f));
    EXPECT_TRUE(vectorNear(cam.getUp(), Vector3(0, 1, 0), 1e-5f));
}

TEST(Camera, PlacementMovesAndTurns)
{
    Camera cam("cam", nullptr);
    cam.setPosition(1, 2, 3);
    // move works along the parent's axes and gives (2, 2, 3). moveRelative works along the
    // camera's own axes, so after the yaw one step forward goes along −X and brings it back to (1,
    // 2, 3).
    cam.move(Vector3(1, 0, 0));
    cam.yaw(Degree(90));
    cam.moveRelative(Vector3(0, 0, -1));
    // Yawed left by 90°: forward is −X.
    EXPECT_TRUE(vectorNear(cam.getPosition(), Vector3(1, 2, 3), 1e-5f));
    EXPECT_TRUE(vectorNear(cam.getDirection(), Vector3(-1, 0, 0), 1e-5f));
    // Pitch turns about the camera's own right axis, so it leads from −X straight up whatever the
    // yaw was.
    cam.pitch(Degree(90));
    EXPECT_TRUE(vectorNear(cam.getDirection(), Vector3(0, 1, 0), 1e-5f));
    cam.roll(Degree(90));
    EXPECT_TRUE(vectorNear(cam.getDirection(), Vector3(0, 1, 0), 1e-5f)) << "roll keeps the direction";
}

TEST(Camera, FollowsItsNodeWithoutAnExplicitUpdate)
{
    SceneNode node(nullptr, "n");
    Camera cam("cam", nullptr);
    cam.setPosition(0, 0, 1);
    node.attachObject(&cam);
    node.setPosition(10, 0, 0);
    node.setOrientation(Quaternion(Degree(90), Vector3::UNIT_Y));
    // The node's quarter turn takes the camera's offset (0, 0, 1) to (1, 0, 0), and the node's
    // position adds 10. No update call is made between moving the node and reading the camera.
    EXPECT_TRUE(vectorNear(cam.getDerivedPosition(), Vector3(11, 0, 0), 1e-5f));
    EXPECT_TRUE(vectorNear(cam.getDerivedDirection(), Vector3(-1, 0, 0), 1e-5f));
    node.translate(Vector3(0, 5, 0));
    EXPECT_TRUE(vectorNear(cam.getDerivedPosition(), Vector3(11, 5, 0), 1e-5f));
    // Looking at a world point under a parent.
    cam.lookAt(Vector3(11, 5, -10));
    // The target is straight ahead along −Z in world space. The camera's own orientation must
    // therefore undo the node's 90° turn.
    EXPECT_TRUE(vectorNear(cam.getDerivedDirection(), Vector3(0, 0, -1), 1e-5f));
    // Both objects are on the stack, so they are separated before either is destroyed.
    node.detachAllObjects();
}

TEST(Camera, AutoTrackingLooksAtTheTargetsOffset)
{
    SceneNode target(nullptr, "target");
    target.setPosition(0, 0, -10);
    target.setScale(2, 2, 2);
    Camera cam("cam", nullptr);
    cam.setAutoTracking(true, &target, Vector3(5, 0, 0));
    // Setting a target does not turn the camera; this call does. If the scale were ignored, the
    // camera would look at (5, 0, −10) and the direction would be (1, 0, −2).
    cam._autoTrack();
    // The offset goes through the target's full transform: (10, 0, −10).
    EXPECT_TRUE(vectorNear(cam.getDirection(), Vector3(1, 0, -1).normalisedCopy(), 1e-5f));
}

TEST(Camera, LodCameraAndBias)
{
    Camera cam("cam", nullptr);
    Camera other("other", nullptr);
    // A camera that is its own LOD camera and one with none set both report themselves, so
    // getLodCamera can be used without a null check.
    cam.setLodCamera(&cam);
    EXPECT_EQ(cam.getLodCamera(), &cam);
    cam.setLodCamera(&other);
    EXPECT_EQ(cam.getLodCamera(), &other);
    cam.setLodCamera(nullptr);
    EXPECT_EQ(cam.getLodCamera(), &cam);
    cam.setLodBias(4);
    EXPECT_EQ(cam.getLodBias(), 4);
    EXPECT_EQ(cam._getLodBiasInverse(), 0.25f);
    EXPECT_EQ(cam.getMovableType(), "Camera");
    EXPECT_EQ(cam.getPolygonMode(), PM_SOLID);
}

TEST(Camera, ViewportRays)
{
    Camera cam("cam", nullptr);
    setUpSquareCamera(cam);
    // Viewport coordinates run from 0 to 1 with y pointing down. The ray starts on the near plane,
    // not at the eye, which is why its origin has z = −1.
    Ray centre = cam.getCameraToViewportRay(0.5f, 0.5f);
    EXPECT_TRUE(vectorNear(centre.getOrigin(), Vector3(0, 0, -1), 1e-5f));
    EXPECT_TRUE(vectorNear(centre.getDirection(), Vector3(0, 0, -1), 1e-5f));
    Ray corner = cam.getCameraToViewportRay(1, 0);
    EXPECT_TRUE(vectorNear(corner.getOrigin(), Vector3(1, 1, -1), 1e-5f));
    EXPECT_TRUE(vectorNear(corner.getDirection(), Vector3(1, 1, -1).normalisedCopy(), 1e-5f));

    // Moved and turned to look along +X.
    cam.setPosition(5, 0, 0);
    cam.setDirection(Vector3(1, 0, 0));
    centre = cam.getCameraToViewportRay(0.5f, 0.5f);
    // One near distance ahead of (5, 0, 0) along +X is (6, 0, 0).
    EXPECT_TRUE(vectorNear(centre.getOrigin(), Vector3(6, 0, 0), 1e-5f));
    EXPECT_TRUE(vectorNear(centre.getDirection(), Vector3(1, 0, 0), 1e-5f));
    // The top of the viewport is up.
    EXPECT_GT(cam.getCameraToViewportRay(0.5f, 0).getDirection().y, 0);

    Camera ortho("ortho", nullptr);
    ortho.setProjectionType(PT_ORTHOGRAPHIC);
    ortho.setNearClipDistance(1);
    ortho.setFarClipDistance(50);
    ortho.setOrthoWindow(20, 10);
    // Orthographic rays are parallel: the screen position moves the origin, here to the left edge
    // at −20 / 2 = −10, and leaves the direction unchanged.
    const Ray left = ortho.getCameraToViewportRay(0, 0.5f);
    EXPECT_TRUE(vectorNear(left.getOrigin(), Vector3(-10, 0, -1), 1e-4f));
    EXPECT_TRUE(vectorNear(left.getDirection(), Vector3(0, 0, -1), 1e-5f));
}

TEST(Camera, ViewportBoxVolume)
{
    Camera cam("cam", nullptr);
    setUpSquareCamera(cam);
    // The right half of the screen.
    const PlaneBoundedVolume volume = cam.getCameraToViewportBoxVolume(0.5f, 0, 1, 1, false);
    // Four sides and the near plane; the last argument adds the far plane as a sixth. At depth 10
    // the right half covers x from 0 to 10, so 5 is inside while −5 and 20 are out.
    EXPECT_EQ(volume.planes.size(), 5u);
    EXPECT_TRUE(volume.intersects(Sphere(Vector3(5, 0, -10), 0.5f)));
    EXPECT_FALSE(volume.intersects(Sphere(Vector3(-5, 0, -10), 0.5f)));
    EXPECT_FALSE(volume.intersects(Sphere(Vector3(20, 0, -10), 0.5f)));
    EXPECT_TRUE(volume.intersects(Sphere(Vector3(1, 0, -1e5f), 0.5f))) << "no far plane";
    EXPECT_EQ(cam.getCameraToViewportBoxVolume(0.5f, 0, 1, 1, true).planes.size(), 6u);

    Camera ortho("ortho", nullptr);
    ortho.setProjectionType(PT_ORTHOGRAPHIC);
    ortho.setNearClipDistance(1);
    ortho.setFarClipDistance(50);
    ortho.setOrthoWindow(20, 10);
    // The upper left quarter of a 20 by 10 window covers x from −10 to 0 and y from 0 to 5. The
    // two refused spheres differ from the accepted one in a single sign each, testing one side at
    // a time.
    const PlaneBoundedVolume box = ortho.getCameraToViewportBoxVolume(0, 0, 0.5f, 0.5f, true);
    EXPECT_TRUE(box.intersects(Sphere(Vector3(-5, 2, -10), 0.1f)));
    EXPECT_FALSE(box.intersects(Sphere(Vector3(5, 2, -10), 0.1f)));
    EXPECT_FALSE(box.intersects(Sphere(Vector3(-5, -2, -10), 0.1f)));
}

TEST(Camera, WindowPlanes)
{
    Camera cam("cam", nullptr);
    setUpSquareCamera(cam);
    EXPECT_TRUE(cam.getWindowPlanes().empty());
    // The window is given in viewport coordinates as left, top, right, bottom. From 0.25 to 0.75
    // is the middle half of the screen, half the tangent of the full view.
    cam.setWindow(0.25f, 0.25f, 0.75f, 0.75f);
    EXPECT_TRUE(cam.isWindowSet());
    PlaneBoundedVolume window;
    window.planes = cam.getWindowPlanes();
    // The window has side planes alone, without near or far, and the volume is used here just for
    // its intersection test.
    ASSERT_EQ(window.planes.size(), 4u);
    // At depth 10 the window spans ±5.
    EXPECT_TRUE(window.intersects(Sphere(Vector3(4, 4, -10), 0.1f)));
    EXPECT_FALSE(window.intersects(Sphere(Vector3(6, 0, -10), 0.1f)));
    EXPECT_FALSE(window.intersects(Sphere(Vector3(0, -6, -10), 0.1f)));
    // The planes follow the camera.
    cam.setPosition(100, 0, 0);
    // The volume holds its own copy of the planes, so it has to be filled again after the camera
    // moves.
    window.planes = cam.getWindowPlanes();
    EXPECT_TRUE(window.intersects(Sphere(Vector3(104, 4, -10), 0.1f)));
    cam.resetWindow();
    EXPECT_FALSE(cam.isWindowSet());
}

TEST(Camera, ForwardIntersect)
{
    Camera cam("cam", nullptr);
    setUpSquareCamera(cam);
    std::vector<Vector4> points;
    cam.forwardIntersect(Plane(Vector3::UNIT_Y, 10), &points);
    // One entry for each corner ray, whether it meets the plane or not. w tells them apart: 1
    // marks a point and 0 a ray that misses. At 45° the lower rays fall 10 over a depth of 10,
    // giving (±10, −10, −10).
    ASSERT_EQ(points.size(), 4u);
    // The lower edge rays meet the ground y = −10; the upper ones never do.
    EXPECT_EQ(points[0].w, 0);
    EXPECT_EQ(points[1].w, 0);
    EXPECT_EQ(points[2].w, 1);
    EXPECT_EQ(points[3].w, 1);
    EXPECT_TRUE(vectorNear(points[2].xyz(), Vector3(-10, -10, -10), 1e-3f));
    EXPECT_TRUE(vectorNear(points[3].xyz(), Vector3(10, -10, -10), 1e-3f));
}

TEST(Camera, TextForm)
{
    Camera cam("cam", nullptr);
    std::ostringstream s;
    s << cam;
    const std::string text = s.str();
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests the prefix.
    EXPECT_EQ(text.rfind("Camera(Name='cam', pos=", 0), 0u) << text;
    // The field of view is written in degrees, and 1.33333 follows from the stream's default of
    // six digits. The doubled comma after the aspect ratio is part of the text form.
    EXPECT_NE(text.find(",near=100, far=100000, FOVy=45, aspect=1.33333, , xoffset=0, yoffset=0, focalLength=1, "
                        "NearFrustumPlane=Plane("),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(", BottomFrustumPlane=Plane("), std::string::npos) << text;
    EXPECT_EQ(text.back(), ')');
}

namespace {
// Stores names and not camera pointers, so the record can still be read after the camera is
// destroyed.
class RecordingCameraListener : public Camera::Listener {
public:
    void cameraPreRenderScene(Camera*) override { events.push_back("pre"); }
    void cameraPostRenderScene(Camera*) override { events.push_back("post"); }
    void cameraDestroyed(Camera*) override { events.push_back("destroyed"); }
    std::vector<std::string> events;
};
} // namespace

TEST(Camera, RenderSceneTellsListenersAroundTheSceneRender)
{
    // Made before the root and therefore destroyed after it, so logging is available throughout
    // the root's life.
    LogManager logManager;
    logManager.createLog("camera.log", true, false, true);
    Root root("", "", "");
    SceneManager* sm = root.createSceneManager();
    Camera* cam = sm->createCamera("cam");
    RecordingCameraListener listener;
    cam->addListener(&listener);
    SceneNode* moved = sm->getRootSceneNode()->createChildSceneNode("moved");
    moved->setPosition(3, 0, 0);
    // Rendering without a viewport is accepted: the listeners are still told and the camera
    // becomes the scene manager's current one.
    cam->_renderScene(nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"pre", "post"}));
    EXPECT_EQ(sm->getCurrentCamera(), cam);
    EXPECT_EQ(cam->getPixelDisplayRatio(), 0) << "no viewport to measure";
    // Destroyed here while the listener is alive. The listener is declared after the root and
    // would be gone by the time the root is torn down.
    sm->destroyCamera(cam);
    EXPECT_EQ(listener.events.back(), "destroyed");
}

// Lights: range tests, derived values, the factory's parameters, shadow distances, clip volumes, custom
// parameters and animable values.
#include <VeskAnimable.h>
#include <VeskCamera.h>
#include <VeskException.h>
#include <VeskLight.h>
#include <VeskSceneManager.h>
#include <VeskSceneNode.h>

#include "SceneTestSupport.h"

#include <cmath>

using namespace Vesk;
using VeskSceneTest::vectorNear;
using VeskTest::expectThrowWith;

namespace VeskLightTests {

// Supplies mSceneMgr to the tests that need nodes, cameras or the light factory. Tests that can
// work with a Light built on the stack use plain TEST under the suite name Light instead.
class LightTest : public VeskSceneTest::SceneFixture { };

/// A point light at `at` with attenuation range `range`.
void makePointLight(Light& l, Real range, const Vector3& at = Vector3::ZERO)
{
    l.setPosition(at);
    // Constant 1 with zero linear and quadratic terms means no falloff with distance, so the range
    // is the one attenuation value that can affect a result.
    l.setAttenuation(range, 1, 0, 0);
}

} // namespace VeskLightTests

using VeskLightTests::LightTest;
using VeskLightTests::makePointLight;

// Settings are compared exactly, but the two angles go through FLOAT_EQ because a conversion
// between degrees and radians may round them.
TEST(Light, Defaults)
{
    Light l("l");
    EXPECT_EQ(l.getType(), Light::LT_POINT);
    EXPECT_EQ(l.getDiffuseColour(), ColourValue::White);
    EXPECT_EQ(l.getSpecularColour(), ColourValue::Black);
    EXPECT_EQ(l.getDirection(), Vector3::NEGATIVE_UNIT_Z);
    EXPECT_FLOAT_EQ(l.getSpotlightOuterAngle().valueDegrees(), 40);
    EXPECT_FLOAT_EQ(l.getSpotlightInnerAngle().valueDegrees(), 30);
    EXPECT_EQ(l.getAttenuationRange(), 100000);
    EXPECT_EQ(l.getAttenuationConstant(), 1);
    // The negative value means that no distance was set. ShadowDistances relies on this: a fresh
    // light takes the camera's near clip distance there.
    EXPECT_EQ(l.getShadowNearClipDistance(), -1);
    EXPECT_EQ(l.getMovableType(), "Light");
    EXPECT_EQ(l.getTypeFlags(), SceneManager::LIGHT_TYPE_MASK);
    EXPECT_TRUE(l.getBoundingBox().isNull());
    EXPECT_EQ(l.getBoundingRadius(), 0);
    EXPECT_EQ(l.getRenderingMinPixelSize(), 0);
}

// The spotlight keeps its default position and direction, the origin and negative Z, so spheres
// with negative z lie in front of it and those with positive z behind.
TEST(Light, SphereRangeTable)
{
    Light spot("spot");
    spot.setType(Light::LT_SPOTLIGHT);
    spot.setAttenuation(10, 1, 0, 0);
    spot.setSpotlightOuterAngle(Degree(40));
    Light sun("sun");
    sun.setType(Light::LT_DIRECTIONAL);
    // A range of 1 is far too short for the sphere at x = 1e6, so that row passes only if a
    // directional light ignores its range.
    sun.setAttenuation(1, 1, 0, 0);
    Light point("point");
    makePointLight(point, 10);

    // The point light reaches 10, so a sphere of radius 1 touches at 10 + 1 = 11 and misses at
    // 11.01. The centre (5, 0, -5) is 45 degrees off the spot's axis and 7.07 away. Taking 40
    // degrees as the full opening, it is 7.07 * sin 25, about 3.0, from the cone's edge: a radius
    // of 0.1 misses and 3.5 reaches.
    const struct {
        const char* what;
        const Light* light;
        Sphere sphere;
        bool reached;
    } cases[] = {
        {"point, just touching", &point, Sphere(Vector3(11, 0, 0), 1), true},
        {"point, just out", &point, Sphere(Vector3(11.01f, 0, 0), 1), false},
        {"spot, behind", &spot, Sphere(Vector3(0, 0, 5), 0.1f), false},
        {"spot, in the cone", &spot, Sphere(Vector3(0, 0, -5), 0.1f), true},
        {"spot, beside the cone", &spot, Sphere(Vector3(5, 0, -5), 0.1f), false},
        {"spot, cone edge widened by the radius", &spot, Sphere(Vector3(5, 0, -5), 3.5f), true},
        {"spot, around the light", &spot, Sphere(Vector3(0, 0, 1), 2), true},
        {"spot, out of range", &spot, Sphere(Vector3(0, 0, -20), 1), false},
        {"directional, anywhere", &sun, Sphere(Vector3(1e6f, 0, 0), 1), true},
    };
    for (const auto& c : cases) {
        // Every row goes through the same assertion, so the label is what tells a reader which row
        // failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.light->isInLightRange(c.sphere), c.reached);
    }
}

// Repeats the range checks for the box overload, with the spotlight left at its default cone.
TEST(Light, BoxRangeTable)
{
    Light spot("spot");
    spot.setType(Light::LT_SPOTLIGHT);
    spot.setAttenuation(10, 1, 0, 0);
    Light sun("sun");
    sun.setType(Light::LT_DIRECTIONAL);
    Light point("point");
    makePointLight(point, 10);

    // The box at z 3 to 4 is well inside the spot's range of 10 and is refused for lying behind
    // it. A null box is out of reach for the point light but in reach for the directional one, so
    // a true result does not prove that the box has any extent.
    const struct {
        const char* what;
        const Light* light;
        AxisAlignedBox box;
        bool reached;
    } cases[] = {
        {"point, around the light", &point, AxisAlignedBox(-1, -1, -1, 1, 1, 1), true},
        {"point, in range", &point, AxisAlignedBox(5, -1, -1, 6, 1, 1), true},
        {"point, out of range", &point, AxisAlignedBox(20, 20, 20, 21, 21, 21), false},
        {"point, infinite", &point, AxisAlignedBox(AxisAlignedBox::BOX_INFINITE), true},
        {"point, null", &point, AxisAlignedBox(), false},
        {"spot, behind but in range", &spot, AxisAlignedBox(-1, -1, 3, 1, 1, 4), false},
        {"spot, in front", &spot, AxisAlignedBox(-1, -1, -6, 1, 1, -5), true},
        {"directional, far away", &sun, AxisAlignedBox(1e6f, 1e6f, 1e6f, 2e6f, 2e6f, 2e6f), true},
        {"directional, null", &sun, AxisAlignedBox(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.light->isInLightRange(c.box), c.reached);
    }
}

// Follows one light through node transform, camera-relative position and change of type. The steps
// build on each other: the later expectations use the position left by the translation.
TEST_F(LightTest, DerivedValuesFollowTheNode)
{
    Light* light = mSceneMgr->createLight("l");
    light->setPosition(0, 0, 1);
    light->setDirection(0, 0, -2);
    SceneNode* node = mSceneMgr->getRootSceneNode()->createChildSceneNode("n", Vector3(10, 0, 0));
    node->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Y));
    node->attachObject(light);
    // The derived values depend on the node's derived transform, so the graph is updated before
    // they are read. Turning (0, 0, 1) by 90 degrees about Y gives (1, 0, 0), and adding the
    // node's (10, 0, 0) gives (11, 0, 0). The direction (0, 0, -2) turns to (-2, 0, 0) and keeps
    // its length of 2.
    mSceneMgr->getRootSceneNode()->_update(true, false);
    EXPECT_TRUE(vectorNear(light->getDerivedPosition(), Vector3(11, 0, 0), 1e-5f));
    EXPECT_TRUE(vectorNear(light->getDerivedDirection(), Vector3(-2, 0, 0), 1e-5f)) << "not normalised";
    EXPECT_TRUE(vectorNear(light->getAs4DVector().xyz(), Vector3(11, 0, 0), 1e-5f));
    EXPECT_EQ(light->getAs4DVector().w, 1);

    // Moves the node and not the light, so a derived position kept from the earlier read would
    // fail here.
    node->translate(Vector3(0, 3, 0));
    mSceneMgr->getRootSceneNode()->_update(true, false);
    EXPECT_TRUE(vectorNear(light->getDerivedPosition(), Vector3(11, 3, 0), 1e-5f));

    // Relative to a camera.
    Camera* cam = mSceneMgr->createCamera("cam");
    cam->setPosition(1, 1, 1);
    // The camera's position is subtracted: (11, 3, 0) - (1, 1, 1) = (10, 2, -1). The argument of
    // getDerivedPosition picks between this and the world position; once the camera is cleared,
    // both are the world position.
    light->_setCameraRelative(cam);
    EXPECT_TRUE(vectorNear(light->getDerivedPosition(true), Vector3(10, 2, -1), 1e-5f));
    EXPECT_TRUE(vectorNear(light->getDerivedPosition(false), Vector3(11, 3, 0), 1e-5f));
    light->_setCameraRelative(nullptr);
    EXPECT_TRUE(vectorNear(light->getDerivedPosition(true), Vector3(11, 3, 0), 1e-5f));

    light->setType(Light::LT_DIRECTIONAL);
    // A directional light's vector is the negated derived direction, pointing back towards the
    // source, with w = 0. A positional light gives its position with w = 1.
    EXPECT_TRUE(vectorNear(light->getAs4DVector().xyz(), Vector3(2, 0, 0), 1e-5f));
    EXPECT_EQ(light->getAs4DVector().w, 0);
    light->_calcTempSquareDist(Vector3(100, 0, 0));
    // Zero, whatever the point asked about, places directional lights ahead of others when lights
    // are sorted by distance. As a point light, the same light is 4 units from (11, 3, 4), which
    // gives 16.
    EXPECT_EQ(light->tempSquareDist, 0);
    light->setType(Light::LT_POINT);
    light->_calcTempSquareDist(Vector3(11, 3, 4));
    EXPECT_FLOAT_EQ(light->tempSquareDist, 16);
}

TEST_F(LightTest, FactoryParameters)
{
    // Every value arrives as text and is parsed by the factory. The attenuation string holds
    // range, constant, linear and quadratic terms in that order, and a colour may be given with
    // three components.
    const NameValuePairList params = {{"type", "spotlight"}, {"diffuseColour", "1 0 0"},
        {"specularColour", "not a colour"}, {"attenuation", "50 1 0.5 0.25"}, {"castShadows", "false"},
        {"visible", "false"}, {"powerScale", "2"}, {"shadowFarDistance", "30"}, {"spotlightInner", "10"},
        {"spotlightOuter", "50"}, {"spotlightFalloff", "3"}};
    // createMovableObject returns the base type. The cast is valid because the type name "Light"
    // selects the light factory.
    Light* l = static_cast<Light*>(mSceneMgr->createMovableObject("made", "Light", &params));
    EXPECT_EQ(l->getType(), Light::LT_SPOTLIGHT);
    EXPECT_EQ(l->getDiffuseColour(), ColourValue(1, 0, 0));
    EXPECT_EQ(l->getSpecularColour(), ColourValue::Black) << "unreadable colours are black";
    EXPECT_EQ(l->getAttenuationRange(), 50);
    EXPECT_EQ(l->getAttenuationLinear(), 0.5f);
    EXPECT_EQ(l->getAttenuationQuadric(), 0.25f);
    EXPECT_FALSE(l->getCastShadows());
    EXPECT_FALSE(l->getVisible());
    EXPECT_EQ(l->getPowerScale(), 2);
    EXPECT_EQ(l->getShadowFarDistance(), 30);
    EXPECT_FLOAT_EQ(l->getSpotlightInnerAngle().valueDegrees(), 10) << "degrees, the default angle unit";
    EXPECT_FLOAT_EQ(l->getSpotlightOuterAngle().valueDegrees(), 50);
    EXPECT_EQ(l->getSpotlightFalloff(), 3);

    // An unknown type name is an error, unlike the unreadable colour above, which falls back to
    // black.
    const NameValuePairList bad = {{"type", "ambient"}};
    expectThrowWith<InvalidParametersException>([&] { mSceneMgr->createMovableObject("bad", "Light", &bad); },
        "Invalid light type 'ambient'.", "LightFactory::createInstance");
    // The failed creation must leave nothing registered under the name.
    EXPECT_FALSE(mSceneMgr->hasLight("bad"));
}

TEST_F(LightTest, ShadowDistances)
{
    Light* l = mSceneMgr->createLight("l");
    // A light without a far distance of its own answers with the scene manager's, and the squared
    // value has to follow the same choice: 7 and 49, then 50 and 2500 with its own, then 49 again
    // after the reset.
    mSceneMgr->setShadowFarDistance(7);
    EXPECT_EQ(l->getShadowFarDistance(), 7);
    EXPECT_EQ(l->getShadowFarDistanceSquared(), 49);
    l->setShadowFarDistance(50);
    EXPECT_EQ(l->getShadowFarDistance(), 50);
    EXPECT_EQ(l->getShadowFarDistanceSquared(), 2500);
    l->resetShadowFarDistance();
    EXPECT_EQ(l->getShadowFarDistanceSquared(), 49);

    Camera* cam = mSceneMgr->createCamera("cam");
    cam->setNearClipDistance(3);
    EXPECT_EQ(l->_deriveShadowNearClipDistance(cam), 3);
    // A distance set on the light takes precedence over the camera's 3.
    l->setShadowNearClipDistance(5);
    EXPECT_EQ(l->_deriveShadowNearClipDistance(cam), 5);
    // With no far clip distance set, a point light uses its attenuation range. A directional light
    // does not, so the same call gives 0 after the type change until a distance is set explicitly.
    l->setAttenuation(40, 1, 0, 0);
    EXPECT_EQ(l->_deriveShadowFarClipDistance(cam), 40);
    l->setType(Light::LT_DIRECTIONAL);
    EXPECT_EQ(l->_deriveShadowFarClipDistance(cam), 0);
    l->setShadowFarClipDistance(12);
    EXPECT_EQ(l->_deriveShadowFarClipDistance(cam), 12);
}

// Checks the volume between a light and the camera's near rectangle, where an object could cast a
// shadow onto the near plane. Spheres of radius 0.01 stand in for points, so each check tells on
// which side of the boundary a place lies.
TEST(Light, NearClipVolume)
{
    Camera cam("cam", nullptr);
    VeskSceneTest::setUpSquareCamera(cam);

    Light light("light");
    makePointLight(light, 1000, Vector3(0, 0, -10));
    // Held by reference, so all checks on it come before the light is moved and asked again.
    const PlaneBoundedVolume& volume = light._getNearClipVolume(&cam);
    ASSERT_EQ(volume.planes.size(), 6u);
    EXPECT_TRUE(volume.intersects(Sphere(Vector3(0, 0, -5), 0.01f))) << "between the near plane and the light";
    EXPECT_TRUE(volume.intersects(Sphere(Vector3(0, 0, -0.5f), 0.01f))) << "between the camera and the near plane";
    EXPECT_FALSE(volume.intersects(Sphere(Vector3(0, 0, -12), 0.01f))) << "past the light";
    EXPECT_FALSE(volume.intersects(Sphere(Vector3(0, 0, 1), 0.01f))) << "behind the camera";
    EXPECT_FALSE(volume.intersects(Sphere(Vector3(3, 0, -5), 0.01f))) << "beside the pyramid";

    // On the near plane: no volume.
    light.setPosition(0.2f, 0, -1);
    // A light lying in the near plane spans no space with the near rectangle. The result is then a
    // volume without planes, which callers have to tell apart from a usable one.
    EXPECT_TRUE(light._getNearClipVolume(&cam).planes.empty());

    Light sun("sun");
    sun.setType(Light::LT_DIRECTIONAL);
    sun.setDirection(0, 0, 1);
    // A directional light has no position to close the volume at, so there is one plane fewer than
    // for a point light.
    EXPECT_EQ(sun._getNearClipVolume(&cam).planes.size(), 5u);
}

// Expects one volume for each frustum face that the light shines in through from outside. A light
// inside the frustum therefore yields an empty list.
TEST(Light, FrustumClipVolumes)
{
    Camera cam("cam", nullptr);
    VeskSceneTest::setUpSquareCamera(cam);

    Light inside("inside");
    makePointLight(inside, 1000, Vector3(0, 0, -10));
    EXPECT_TRUE(inside._getFrustumClipVolumes(&cam).empty());

    Light left("left");
    makePointLight(left, 1000, Vector3(-100, 0, -10));
    const PlaneBoundedVolumeList& volumes = left._getFrustumClipVolumes(&cam);
    // ASSERT rather than EXPECT, because the following lines index element 0 and must not run on
    // an empty list.
    ASSERT_EQ(volumes.size(), 1u);
    ASSERT_EQ(volumes[0].planes.size(), 6u);
    EXPECT_TRUE(volumes[0].intersects(Sphere(Vector3(-65, 0, -20), 0.01f))) << "between the light and the face";
    EXPECT_FALSE(volumes[0].intersects(Sphere(Vector3(0, 0, -30), 0.01f))) << "inside the frustum";
    EXPECT_FALSE(volumes[0].intersects(Sphere(Vector3(-150, 0, 0), 0.01f))) << "behind the light";

    Light sun("sun");
    sun.setType(Light::LT_DIRECTIONAL);
    // Light travelling along positive X enters through the left face. It runs parallel to the
    // near, far, top and bottom faces and leaves through the right one, so one volume remains.
    sun.setDirection(1, 0, 0);
    const PlaneBoundedVolumeList& sunVolumes = sun._getFrustumClipVolumes(&cam);
    ASSERT_EQ(sunVolumes.size(), 1u);
    EXPECT_EQ(sunVolumes[0].planes.size(), 5u);

    // An infinite far plane has no face to cast through.
    Light beyond("beyond");
    makePointLight(beyond, 1000, Vector3(0, 0, -500));
    EXPECT_EQ(beyond._getFrustumClipVolumes(&cam).size(), 1u);
    // A far distance of 0 means infinite. The light at z = -500 was past the far face before and
    // now lies within the endless frustum.
    cam.setFarClipDistance(0);
    EXPECT_TRUE(beyond._getFrustumClipVolumes(&cam).empty());
}

TEST(Light, CustomParameters)
{
    Light l("l");
    // Reading an index that was never set throws; it does not return a zero vector.
    expectThrowWith<ItemIdentityException>(
        [&] { l.getCustomParameter(3); }, "Parameter at the given index was not found.", "Light::getCustomParameter");
    l.setCustomParameter(3, Vector4(1, 2, 3, 4));
    EXPECT_EQ(l.getCustomParameter(3), Vector4(1, 2, 3, 4));

    // A slot of 16 floats (a matrix constant) gets the four floats and zeros; a slot of 2 only two.
    float wide[17];
    // Filling with -1 makes an untouched float differ from a written zero. Index 4 is the first
    // padding zero, index 15 the last, and index 16 a guard just past the slot.
    std::fill(wide, wide + 17, -1.0f);
    Detail::writeCustomParameterFloats(Vector4(1, 2, 3, 4), 16, wide);
    EXPECT_EQ(std::vector<float>(wide, wide + 5), (std::vector<float>{1, 2, 3, 4, 0}));
    EXPECT_EQ(wide[15], 0);
    EXPECT_EQ(wide[16], -1) << "nothing past the slot";
    float narrow[3] = {-1, -1, -1};
    Detail::writeCustomParameterFloats(Vector4(1, 2, 3, 4), 2, narrow);
    EXPECT_EQ(std::vector<float>(narrow, narrow + 3), (std::vector<float>{1, 2, -1}));
}

TEST(Light, AnimableValues)
{
    Light l("l");
    // Compared as a list, so the order of the names is checked as well as their presence.
    EXPECT_EQ(l.getAnimableValueNames(),
        (StringVector{
            "diffuseColour", "specularColour", "attenuation", "spotlightInner", "spotlightOuter", "spotlightFalloff"}));

    AnimableValuePtr diffuse = l.createAnimableValue("diffuseColour");
    EXPECT_EQ(diffuse->getType(), AnimableValue::VALUE_COLOUR);
    diffuse->storeCurrentAsBaseValue();
    diffuse->setValue(ColourValue(0.5f, 0.5f, 0.5f));
    // The delta is added to all four channels, so its alpha is given as 0 to keep the light's
    // alpha at 1. Red becomes 0.5 + 0.25 = 0.75.
    diffuse->applyDeltaValue(ColourValue(0.25f, 0, 0, 0));
    EXPECT_EQ(l.getDiffuseColour(), ColourValue(0.75f, 0.5f, 0.5f, 1));
    // Returns to the white stored before the first setValue, not to the grey that the delta was
    // applied to.
    diffuse->resetToBaseValue();
    EXPECT_EQ(l.getDiffuseColour(), ColourValue::White);
    diffuse->setValue(Any(ColourValue::Red));
    EXPECT_EQ(l.getDiffuseColour(), ColourValue::Red);
    // A value of the wrong type fails in two ways: the typed overload is not implemented for a
    // colour, while an Any holding the wrong type is rejected as an invalid parameter.
    expectThrowWith<UnimplementedException>([&] { diffuse->setValue(Real(1)); }, "", "AnimableValue::setValue");
    EXPECT_THROW(diffuse->setValue(Any(Real(1))), InvalidParametersException);

    AnimableValuePtr attenuation = l.createAnimableValue("attenuation");
    attenuation->setValue(Vector4(10, 1, 2, 3));
    EXPECT_EQ(l.getAttenuationRange(), 10);
    EXPECT_EQ(l.getAttenuationQuadric(), 3);
    AnimableValuePtr outer = l.createAnimableValue("spotlightOuter");
    // A delta works on the current value without a stored base: the default 40 degrees plus 10
    // gives 50.
    outer->applyDeltaValue(Radian(Degree(10)));
    EXPECT_FLOAT_EQ(l.getSpotlightOuterAngle().valueDegrees(), 50);
    AnimableValuePtr falloff = l.createAnimableValue("spotlightFalloff");
    falloff->setValue(Real(2));
    EXPECT_EQ(l.getSpotlightFalloff(), 2);

    expectThrowWith<ItemIdentityException>([&] { l.createAnimableValue("brightness"); },
        "No animable value named 'brightness' present.", "AnimableObject::createAnimableValue");
}

TEST_F(LightTest, DefaultMinPixelSizeReachesObjectsButNotLights)
{
    // Set before either object is created, so both could pick the default up at creation. The
    // light still reports 0.
    mRoot->setDefaultMinPixelSize(5);
    EXPECT_EQ(createBox("box")->getRenderingMinPixelSize(), 5);
    EXPECT_EQ(mSceneMgr->createLight("l")->getRenderingMinPixelSize(), 0);
}

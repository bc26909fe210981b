/*
 * Implements a light that is placed in the scene like other movable objects, and the factory that
 * builds it from name and value pairs. Position and direction are kept in local space; their
 * setters and the node notifications only raise a dirty flag, and update() refreshes the cached
 * world and camera-relative values when a getter asks. The range tests and clip volumes read the
 * light's placement through those getters. Clip volumes are rebuilt in member storage on each
 * call, so a returned reference shows the latest call's result. Small adapter objects let
 * animations read and write the light's parameters.
 */
#include "VeskLight.h"

#include "VeskCamera.h"
#include "VeskException.h"
#include "VeskNode.h"
#include "VeskSceneManager.h"
#include "VeskStringConverter.h"

#include <cmath>

namespace Vesk {

namespace {

const AxisAlignedBox kLightNullBox;

/// How far inside a plane a light must be before it counts as outside of it.
constexpr Real kLightPlaneTolerance = Real(1e-6);

/// A plane through `a` and `b` and containing `along` (the way to the light), facing `inside`.
Plane lightSidePlane(const Vector3& a, const Vector3& b, const Vector3& along, const Vector3& inside)
{
    // Perpendicular to both the edge and the way to the light; which of the two sides it points to
    // depends on the order of a and b.
    Vector3 normal = (b - a).crossProduct(along);
    normal.normalise();
    Plane plane(normal, a);
    // With a at the origin, b at (1,0,0) and along (0,0,1) the normal is (0,-1,0). An inside point
    // (0.5,1,0) then lies at distance -1, so the plane is flipped to face (0,1,0).
    return plane.getDistance(inside) < 0 ? -plane : plane;
}

// The animable values of a light.

class LightDiffuseColourValue : public AnimableValue {
public:
    explicit LightDiffuseColourValue(Light* l) : AnimableValue(VALUE_COLOUR), mLight(l) { }
    void setValue(const ColourValue& val) override { mLight->setDiffuseColour(val); }
    // Deltas add to the light's present colour, not to the stored base value, so successive deltas
    // accumulate until setValue overwrites them.
    void applyDeltaValue(const ColourValue& val) override { setValue(mLight->getDiffuseColour() + val); }
    void storeCurrentAsBaseValue() override { setAsBaseValue(mLight->getDiffuseColour()); }

private:
    // Not owned: the value does not keep its light alive, so it must not be used after the light
    // is destroyed.
    Light* mLight;
};

class LightSpecularColourValue : public AnimableValue {
public:
    explicit LightSpecularColourValue(Light* l) : AnimableValue(VALUE_COLOUR), mLight(l) { }
    void setValue(const ColourValue& val) override { mLight->setSpecularColour(val); }
    void applyDeltaValue(const ColourValue& val) override { setValue(mLight->getSpecularColour() + val); }
    void storeCurrentAsBaseValue() override { setAsBaseValue(mLight->getSpecularColour()); }

private:
    Light* mLight;
};

class LightAttenuationValue : public AnimableValue {
public:
    explicit LightAttenuationValue(Light* l) : AnimableValue(VALUE_VECTOR4), mLight(l) { }
    void setValue(const Vector4& val) override { mLight->setAttenuation(val.x, val.y, val.z, val.w); }
    void applyDeltaValue(const Vector4& val) override { setValue(current() + val); }
    void storeCurrentAsBaseValue() override { setAsBaseValue(current()); }

private:
    // Packs range, constant, linear and quadratic as x, y, z, w, the order in which setValue
    // unpacks them; both must change together or a delta would land on the wrong factor.
    Vector4 current() const
    {
        return Vector4(mLight->getAttenuationRange(), mLight->getAttenuationConstant(), mLight->getAttenuationLinear(),
            mLight->getAttenuationQuadric());
    }
    Light* mLight;
};

class LightSpotlightInnerValue : public AnimableValue {
public:
    explicit LightSpotlightInnerValue(Light* l) : AnimableValue(VALUE_RADIAN), mLight(l) { }
    void setValue(const Radian& val) override { mLight->setSpotlightInnerAngle(val); }
    void applyDeltaValue(const Radian& val) override { setValue(mLight->getSpotlightInnerAngle() + val); }
    void storeCurrentAsBaseValue() override { setAsBaseValue(mLight->getSpotlightInnerAngle()); }

private:
    Light* mLight;
};

class LightSpotlightOuterValue : public AnimableValue {
public:
    explicit LightSpotlightOuterValue(Light* l) : AnimableValue(VALUE_RADIAN), mLight(l) { }
    void setValue(const Radian& val) override { mLight->setSpotlightOuterAngle(val); }
    void applyDeltaValue(const Radian& val) override { setValue(mLight->getSpotlightOuterAngle() + val); }
    void storeCurrentAsBaseValue() override { setAsBaseValue(mLight->getSpotlightOuterAngle()); }

private:
    Light* mLight;
};

class LightSpotlightFalloffValue : public AnimableValue {
public:
    explicit LightSpotlightFalloffValue(Light* l) : AnimableValue(VALUE_REAL), mLight(l) { }
    void setValue(Real val) override { mLight->setSpotlightFalloff(val); }
    void applyDeltaValue(Real val) override { setValue(mLight->getSpotlightFalloff() + val); }
    void storeCurrentAsBaseValue() override { setAsBaseValue(mLight->getSpotlightFalloff()); }

private:
    Light* mLight;
};

} // namespace

Light::Light() : Light(String())
{
}

// The derived values start equal to the local ones, so the dirty flag can start false. The shadow
// clip distances start at -1, which the two derive methods read as not set.
Light::Light(const String& name)
    : MovableObject(name), tempSquareDist(0), mLightType(LT_POINT), mPosition(Vector3::ZERO),
      mDiffuse(ColourValue::White), mSpecular(ColourValue::Black), mDirection(Vector3::NEGATIVE_UNIT_Z),
      mSpotOuter(Degree(40)), mSpotInner(Degree(30)), mSpotFalloff(1), mSpotNearClip(0), mAttenuationRange(100000),
      mAttenuationConst(1), mAttenuationLinear(0), mAttenuationQuad(0), mPowerScale(1), mIndexInFrame(0),
      mOwnShadowFarDist(false), mShadowFarDist(0), mShadowFarDistSquared(0), mShadowNearClipDist(-1),
      mShadowFarClipDist(-1), mDerivedPosition(Vector3::ZERO), mDerivedDirection(Vector3::NEGATIVE_UNIT_Z),
      mDerivedCamRelativePosition(Vector3::ZERO), mDerivedCamRelativeDirty(false), mCameraToBeRelativeTo(nullptr),
      mNearClipVolume(Plane::SIDE_NEGATIVE), mDerivedTransformDirty(false)
{
    // Lights have no size on screen.
    mMinPixelSize = 0;
}

Light::~Light() = default;

// ---------------------------------------------------------------------------------------------------------
// As a movable object

const String& Light::getMovableType() const
{
    return LightFactory::FACTORY_TYPE_NAME;
}

void Light::_notifyAttached(Node* parent, bool isTagPoint)
{
    // A different parent means a different transform for the same local values.
    mDerivedTransformDirty = true;
    MovableObject::_notifyAttached(parent, isTagPoint);
}

void Light::_notifyMoved()
{
    // Nothing is recomputed here, so many moves between two reads cost one recomputation.
    mDerivedTransformDirty = true;
    MovableObject::_notifyMoved();
}

const AxisAlignedBox& Light::getBoundingBox() const
{
    return kLightNullBox;
}

void Light::_updateRenderQueue(RenderableCollactor*)
{
}

uint32 Light::getTypeFlags() const
{
    return SceneManager::LIGHT_TYPE_MASK;
}

void Light::visitRenderables(Renderable::Visitor*, bool)
{
}

const String& Light::getAnimableDictionaryName() const
{
    return LightFactory::FACTORY_TYPE_NAME;
}

// Each name here needs a matching branch in createAnimableValue, which compares the same strings.
void Light::initialiseAnimableDictionary(StringVector& names) const
{
    names.push_back("diffuseColour");
    names.push_back("specularColour");
    names.push_back("attenuation");
    names.push_back("spotlightInner");
    names.push_back("spotlightOuter");
    names.push_back("spotlightFalloff");
}

AnimableValuePtr Light::createAnimableValue(const String& valueName)
{
    if (valueName == "diffuseColour")
        return AnimableValuePtr(new LightDiffuseColourValue(this));
    if (valueName == "specularColour")
        return AnimableValuePtr(new LightSpecularColourValue(this));
    if (valueName == "attenuation")
        return AnimableValuePtr(new LightAttenuationValue(this));
    if (valueName == "spotlightInner")
        return AnimableValuePtr(new LightSpotlightInnerValue(this));
    if (valueName == "spotlightOuter")
        return AnimableValuePtr(new LightSpotlightOuterValue(this));
    if (valueName == "spotlightFalloff")
        return AnimableValuePtr(new LightSpotlightFalloffValue(this));
    return MovableObject::createAnimableValue(valueName);
}

// ---------------------------------------------------------------------------------------------------------
// Placement

void Light::setPosition(const Vector3& vec)
{
    mPosition = vec;
    mDerivedTransformDirty = true;
}

void Light::setDirection(const Vector3& vec)
{
    mDirection = vec;
    mDerivedTransformDirty = true;
}

// Works in two stages, world values first and the camera-relative position second, because the
// second subtracts from the result of the first. It is const but writes those caches, so a plain
// read can change the object.
void Light::update() const
{
    if (mDerivedTransformDirty) {
        if (mParentNode) {
            mDerivedDirection = mParentNode->convertLocalToWorldDirection(mDirection, false);
            mDerivedPosition = mParentNode->convertLocalToWorldPosition(mPosition);
        }
        else {
            mDerivedPosition = mPosition;
            mDerivedDirection = mDirection;
        }
        mDerivedTransformDirty = false;
        mDerivedCamRelativeDirty = true;
    }
    // Without a camera the flag stays raised, so the offset is computed once one is set. A light
    // at (10,0,0) with the camera at (4,0,0) gets (6,0,0).
    if (mCameraToBeRelativeTo && mDerivedCamRelativeDirty) {
        mDerivedCamRelativePosition = mDerivedPosition - mCameraToBeRelativeTo->getDerivedPosition();
        mDerivedCamRelativeDirty = false;
    }
}

const Vector3& Light::getDerivedPosition(bool cameraRelativeIfSet) const
{
    update();
    // Asking for the relative position without a camera set falls back to the world position. The
    // reference is to a cached member, whose value changes with a later refresh.
    return cameraRelativeIfSet && mCameraToBeRelativeTo ? mDerivedCamRelativePosition : mDerivedPosition;
}

const Vector3& Light::getDerivedDirection() const
{
    update();
    return mDerivedDirection;
}

Vector4 Light::getAs4DVector(bool cameraRelativeIfSet) const
{
    update();
    // A direction becomes a vector towards the light with w 0: shining along (0,-1,0) gives
    // (0,1,0,0). A point light at (2,3,4) gives (2,3,4,1). The w lets one plane formula serve
    // both, as the plane's offset drops out for directions.
    if (mLightType == LT_DIRECTIONAL)
        return Vector4(-mDerivedDirection, 0);
    return Vector4(getDerivedPosition(cameraRelativeIfSet), 1);
}

void Light::_setCameraRelative(const Camera* cam)
{
    // update() does not watch the camera, so after the camera alone has moved this must be called
    // again to refresh the offset.
    mCameraToBeRelativeTo = cam;
    mDerivedCamRelativeDirty = true;
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

void Light::setAttenuation(Real range, Real constant, Real linear, Real quadratic)
{
    mAttenuationRange = range;
    mAttenuationConst = constant;
    mAttenuationLinear = linear;
    mAttenuationQuad = quadratic;
}

void Light::setSpotlightRange(const Radian& innerAngle, const Radian& outerAngle, Real falloff)
{
    // The outer angle spans the whole cone, as isInLightRange halves it. No order between inner
    // and outer is enforced here.
    mSpotInner = innerAngle;
    mSpotOuter = outerAngle;
    mSpotFalloff = falloff;
}

void Light::setShadowFarDistance(Real distance)
{
    // From here on the light ignores the manager's distance, even when the given distance is 0.
    mOwnShadowFarDist = true;
    mShadowFarDist = distance;
    mShadowFarDistSquared = distance * distance;
}

Real Light::getShadowFarDistance() const
{
    if (mOwnShadowFarDist)
        return mShadowFarDist;
    return mManager ? mManager->getShadowFarDistance() : Real(0);
}

Real Light::getShadowFarDistanceSquared() const
{
    if (mOwnShadowFarDist)
        return mShadowFarDistSquared;
    return mManager ? mManager->getShadowFarDistanceSquared() : Real(0);
}

Real Light::_deriveShadowNearClipDistance(const Camera* maincam) const
{
    // Only a positive distance counts as set; 0 and the initial -1 fall back to the camera's near
    // distance.
    return mShadowNearClipDist > 0 ? mShadowNearClipDist : maincam->getNearClipDistance();
}

Real Light::_deriveShadowFarClipDistance(const Camera*) const
{
    // Unlike the near distance, 0 counts as set here; negative values fall through. A directional
    // light then yields 0, having no range to stop at, and the others their attenuation range.
    if (mShadowFarClipDist >= 0)
        return mShadowFarClipDist;
    return mLightType == LT_DIRECTIONAL ? Real(0) : mAttenuationRange;
}

const Vector4& Light::getCustomParameter(uint16 index) const
{
    auto it = mCustomParameters.find(index);
    if (it == mCustomParameters.end()) {
        VESK_THROW(
            Exception::EXC_ITEM_IDENTITY, "Parameter at the given index was not found.", "Light::getCustomParameter");
    }
    return it->second;
}

void Light::_updateCustomGpuParameter(uint16, const AutoConstantEntry&, GpuProgramParameters*) const
{
    // Program parameters are not part of the library yet. Once they are: when a custom parameter exists at
    // `paramIndex`, Detail::writeCustomParameterFloats writes it at the entry's physical index with the
    // entry's element count (at most four floats, zeros after them).
}

// ---------------------------------------------------------------------------------------------------------
// Range tests

void Light::_calcTempSquareDist(const Vector3& position)
{
    // A directional light has no distance, so it gets 0, which no other light can undercut.
    if (mLightType == LT_DIRECTIONAL) {
        tempSquareDist = 0;
        return;
    }
    tempSquareDist = position.squaredDistance(getDerivedPosition());
}

bool Light::isInLightRange(const Sphere& sphere) const
{
    if (mLightType == LT_DIRECTIONAL)
        return true;
    const Vector3& lightPos = getDerivedPosition();
    const Vector3 toCentre = sphere.getCenter() - lightPos;
    const Real distSq = toCentre.squaredLength();
    const Real reach = sphere.getRadius() + mAttenuationRange;
    // Squares are compared to avoid a root. Radius 2 and range 10 reach 12: distance 11 passes
    // with 144 against 121, while 13 fails with 144 against 169.
    if (reach * reach < distSq)
        return false;
    if (mLightType == LT_SPOTLIGHT) {
        const Real radius = sphere.getRadius();
        // The light inside the sphere lights it whatever its cone.
        if (radius * radius >= distSq)
            return true;
        // The centre is farther away than the radius here, so the division below is not by zero
        // and the asin argument does not exceed 1.
        const Real dist = std::sqrt(distSq);
        const Radian halfCone = mSpotOuter * Real(0.5);
        const Radian angle = getDerivedDirection().angleBetween(toCentre);
        // The asin term is half the angle the sphere covers as seen from the light. With a 40
        // degree cone, radius 5 and distance 10, the centre may lie 20 + 30 = 50 degrees off the
        // axis.
        return angle.valueRadians() <= halfCone.valueRadians() + std::asin(radius / dist);
    }
    return true;
}

bool Light::isInLightRange(const AxisAlignedBox& box) const
{
    if (mLightType == LT_DIRECTIONAL)
        return true;
    if (box.isInfinite())
        return true;
    const Vector3& lightPos = getDerivedPosition();
    if (box.isFinite() && box.contains(lightPos))
        return true;
    if (!Sphere(lightPos, mAttenuationRange).intersects(box))
        return false;

    // Past 180 degrees a cone also reaches behind the light, where a box built only forwards would
    // miss it, so such wide spotlights pass on range alone.
    if (mLightType == LT_SPOTLIGHT && mSpotOuter.valueRadians() <= Math::PI) {
        // The box around the cone (up to the range) must meet the box as well.
        const Real r = mAttenuationRange;
        // Range 10 and an outer angle of 60 degrees give 10 * sin(30) = 5, so the far corners sit
        // 5 to each side and 10 ahead along -Z before they are turned to the light's direction.
        const Real side = r * std::sin(mSpotOuter.valueRadians() * Real(0.5));
        const Quaternion toDirection = Vector3::NEGATIVE_UNIT_Z.getRotationTo(getDerivedDirection());
        AxisAlignedBox coneBox;
        coneBox.merge(lightPos);
        coneBox.merge(lightPos + toDirection * Vector3(side, side, -r));
        coneBox.merge(lightPos + toDirection * Vector3(-side, side, -r));
        coneBox.merge(lightPos + toDirection * Vector3(side, -side, -r));
        coneBox.merge(lightPos + toDirection * Vector3(-side, -side, -r));
        if (!coneBox.intersects(box))
            return false;
        // The coarse box overlap is followed by the cone angle test on the sphere around the box;
        // a half size of (1,2,2) gives radius 3.
        return isInLightRange(Sphere(box.getCenter(), box.getHalfSize().length()));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Clip volumes

const PlaneBoundedVolume& Light::_getNearClipVolume(const Camera* cam) const
{
    mNearClipVolume.planes.clear();
    // The planes face inwards, so whatever lies on the negative side of one of them is outside the
    // volume.
    mNearClipVolume.outside = Plane::SIDE_NEGATIVE;

    const Vector4 light = getAs4DVector();
    const Plane& nearPlane = cam->getFrustumPlane(FRUSTUM_PLANE_NEAR);
    // The light's distance to the near plane: for a direction, how far it leans towards the plane's front.
    const Real d = nearPlane.normal.dotProduct(light.xyz()) + nearPlane.d * light.w;
    // A light lying in the near plane spans no volume with it, so the plane list is returned
    // empty.
    if (std::fabs(d) <= kLightPlaneTolerance)
        return mNearClipVolume;

    const Frustum::Corners& corners = cam->getWorldSpaceCorners();
    const Vector3 nearCentre = (corners[0] + corners[1] + corners[2] + corners[3]) * Real(0.25);
    for (int i = 0; i < 4; ++i) {
        const Vector3& a = corners[i];
        const Vector3& b = corners[(i + 1) % 4];
        // Rays to a positioned light differ per corner; for a directional light xyz is already the
        // shared way to it.
        const Vector3 towardsLight = light.w != 0 ? light.xyz() - a : light.xyz();
        mNearClipVolume.planes.push_back(lightSidePlane(a, b, towardsLight, nearCentre));
    }

    // Closed at the camera, facing the light's side of it.
    Plane cameraPlane(nearPlane.normal, cam->getDerivedPosition());
    // A negative d puts the light behind the near plane, so the cap is turned to face that side.
    if (d < 0)
        cameraPlane = -cameraPlane;
    // With four sides and this cap, a directional light ends at five planes; other lights get a
    // sixth at their own position.
    mNearClipVolume.planes.push_back(cameraPlane);
    // And at the light, facing the camera.
    if (mLightType != LT_DIRECTIONAL)
        mNearClipVolume.planes.push_back(Plane(-cameraPlane.normal, light.xyz()));
    return mNearClipVolume;
}

const PlaneBoundedVolumeList& Light::_getFrustumClipVolumes(const Camera* cam) const
{
    // The faces by their corners (getWorldSpaceCorners order), indexed like the frustum planes.
    static const int kFaceCorners[6][4] = {
        {0, 1, 2, 3}, // near
        {4, 5, 6, 7}, // far
        {1, 2, 6, 5}, // left
        {0, 4, 7, 3}, // right
        {0, 1, 5, 4}, // top
        {2, 3, 7, 6} // bottom
    };

    const Vector4 light = getAs4DVector();
    const Frustum::Corners& corners = cam->getWorldSpaceCorners();
    const Plane* planes = cam->getFrustumPlanes();
    // A far distance of 0 stands for an infinite frustum, which has no far face to build on.
    const bool infiniteFar = cam->getFarClipDistance() == 0;

    size_t used = 0;
    for (int face = 0; face < 6; ++face) {
        if (face == FRUSTUM_PLANE_FAR && infiniteFar)
            continue;
        const Plane& facePlane = planes[face];
        // Frustum planes face inwards, so a negative distance means the light is beyond this face.
        // A distance of -2 builds a volume; 0 or 3 skips the face, and a light inside the frustum
        // ends up with an empty list.
        const Real distance = facePlane.normal.dotProduct(light.xyz()) + facePlane.d * light.w;
        if (distance >= -kLightPlaneTolerance)
            continue;

        // Reuses the volumes of earlier calls.
        if (used == mFrustumClipVolumes.size())
            mFrustumClipVolumes.push_back(PlaneBoundedVolume(Plane::SIDE_NEGATIVE));
        // Taken after the push_back, which may move the elements; the reference must not be kept
        // into the next round.
        PlaneBoundedVolume& volume = mFrustumClipVolumes[used++];
        volume.planes.clear();
        volume.outside = Plane::SIDE_NEGATIVE;

        Vector3 faceCorners[4];
        Vector3 faceCentre = Vector3::ZERO;
        for (int k = 0; k < 4; ++k) {
            faceCorners[k] = corners[static_cast<size_t>(kFaceCorners[face][k])];
            faceCentre += faceCorners[k];
        }
        // The average of the corners lies within the face and serves to turn its side planes
        // inwards.
        faceCentre *= Real(0.25);
        for (int k = 0; k < 4; ++k) {
            const Vector3& a = faceCorners[k];
            const Vector3& b = faceCorners[(k + 1) % 4];
            const Vector3 towardsLight = light.w != 0 ? light.xyz() - a : light.xyz();
            volume.planes.push_back(lightSidePlane(a, b, towardsLight, faceCentre));
        }
        // The face itself, reversed: the volume lies on the light's side of it.
        volume.planes.push_back(-facePlane);
        // Caps the volume at the light, facing the frustum, so what lies behind the light is left
        // out. A directional light has no position to cap at, and its volume stays open on that
        // side.
        if (mLightType != LT_DIRECTIONAL)
            volume.planes.push_back(Plane(facePlane.normal, light.xyz()));
    }
    // If an earlier call filled five volumes and this one two, the last three are dropped.
    mFrustumClipVolumes.resize(used);
    return mFrustumClipVolumes;
}

// ---------------------------------------------------------------------------------------------------------
// Factory

const String LightFactory::FACTORY_TYPE_NAME = "Light";

LightFactory::~LightFactory() = default;

const String& LightFactory::getType() const
{
    return FACTORY_TYPE_NAME;
}

MovableObject* LightFactory::createInstanceImpl(const String& name, const NameValuePairList* params)
{
    // Owned here until the end, so an exception from a bad type or a parser frees the
    // half-configured light.
    std::unique_ptr<Light> light(new Light(name));
    if (params) {
        NameValuePairList::const_iterator ni;
        // Each key is optional; a missing one leaves the constructor's value.
        if ((ni = params->find("type")) != params->end()) {
            if (ni->second == "directional")
                light->setType(Light::LT_DIRECTIONAL);
            else if (ni->second == "point")
                light->setType(Light::LT_POINT);
            else if (ni->second == "spotlight")
                light->setType(Light::LT_SPOTLIGHT);
            else {
                // An unknown or differently cased name throws instead of falling back to a point
                // light.
                VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid light type '" + ni->second + "'.",
                    "LightFactory::createInstance");
            }
        }
        if ((ni = params->find("diffuseColour")) != params->end())
            light->setDiffuseColour(StringConverter::parseColourValue(ni->second));
        if ((ni = params->find("specularColour")) != params->end())
            light->setSpecularColour(StringConverter::parseColourValue(ni->second));
        if ((ni = params->find("attenuation")) != params->end()) {
            // The order is range, constant, linear, quadratic: the vector (100, 1, 0.5, 0) sets
            // range 100 and linear 0.5.
            const Vector4 att = StringConverter::parseVector4(ni->second);
            light->setAttenuation(att.x, att.y, att.z, att.w);
        }
        if ((ni = params->find("castShadows")) != params->end())
            light->setCastShadows(StringConverter::parseBool(ni->second));
        if ((ni = params->find("visible")) != params->end())
            light->setVisible(StringConverter::parseBool(ni->second));
        if ((ni = params->find("powerScale")) != params->end())
            light->setPowerScale(StringConverter::parseReal(ni->second));
        // Giving this key also detaches the light from the manager's shadow distance.
        if ((ni = params->find("shadowFarDistance")) != params->end())
            light->setShadowFarDistance(StringConverter::parseReal(ni->second));
        if ((ni = params->find("spotlightInner")) != params->end()) {
            light->setSpotlightInnerAngle(Radian(Math::AngleUnitsToRadians(StringConverter::parseReal(ni->second))));
        }
        if ((ni = params->find("spotlightOuter")) != params->end()) {
            light->setSpotlightOuterAngle(Radian(Math::AngleUnitsToRadians(StringConverter::parseReal(ni->second))));
        }
        if ((ni = params->find("spotlightFalloff")) != params->end())
            light->setSpotlightFalloff(StringConverter::parseReal(ni->second));
    }
    // Ownership passes to the caller; destroyInstance is the matching release.
    return light.release();
}

void LightFactory::destroyInstance(MovableObject* obj)
{
    // Deletes through the base type, so it relies on MovableObject having a virtual destructor.
    delete obj;
}

} // namespace Vesk

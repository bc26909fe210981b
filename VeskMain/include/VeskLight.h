#ifndef VESK_LIGHT_H
#define VESK_LIGHT_H

#include "VeskColourValue.h"
#include "VeskMovableObject.h"
#include "VeskMovableObjectFactory.h"
#include "VeskPlaneBoundedVolume.h"

#include <map>

namespace Vesk {

/// A light source: point, directional or spot, with colours, attenuation, a spot cone and shadow settings.
/// Attached to a scene node, its world position and direction follow the node. Lights draw nothing; the
/// scene render asks them what they reach, and programs receive their values through the automatic
/// parameters.
///
/// Lights are made by the scene manager through the "Light" factory.
class VESK_EXPORT Light : public MovableObject {
public:
    enum LightTypes : int {
        /// Shines in every direction from a position.
        LT_POINT = 0,
        /// Shines along a direction from infinitely far away.
        LT_DIRECTIONAL = 1,
        /// A cone from a position along a direction.
        LT_SPOTLIGHT = 2
    };

    /// The squared distance to the point last given to _calcTempSquareDist, for sorting lights.
    Real tempSquareDist;

    Light();
    explicit Light(const String& name);
    ~Light() override;

    // MovableObject slots.
    /// "Light".
    const String& getMovableType() const override;
    /// Mark the derived transform for recomputation.
    void _notifyAttached(Node* parent, bool isTagPoint = false) override;
    void _notifyMoved() override;
    /// A null box.
    const AxisAlignedBox& getBoundingBox() const override;
    Real getBoundingRadius() const override { return 0; }
    /// Lights draw nothing.
    void _updateRenderQueue(RenderableCollactor* collector) override;
    /// SceneManager::LIGHT_TYPE_MASK.
    uint32 getTypeFlags() const override;
    void visitRenderables(Renderable::Visitor* visitor, bool debugRenderables = false) override;
    AnimableValuePtr createAnimableValue(const String& valueName) override;

    // Light slots.
    /// The volume between the light and the camera's near rectangle (inside positive); no planes when the
    /// light lies on the near plane. Rebuilt on each call.
    virtual const PlaneBoundedVolume& _getNearClipVolume(const Camera* cam) const;
    /// For each frustum face the light lies outside of, the volume between the light and that face.
    /// Rebuilt on each call.
    virtual const PlaneBoundedVolumeList& _getFrustumClipVolumes(const Camera* cam) const;
    /// Writes the custom parameter at `paramIndex` into the program parameters at the entry's place, when
    /// the light has one: at most its four floats, zeros for the rest of a wider slot.
    virtual void _updateCustomGpuParameter(
        uint16 paramIndex, const AutoConstantEntry& constantEntry, GpuProgramParameters* params) const;

protected:
    /// Recomputes the derived position and direction after a move, and the camera-relative position.
    virtual void update() const;
    const String& getAnimableDictionaryName() const override;
    void initialiseAnimableDictionary(StringVector& names) const override;

public:
    /// @name Type and placement
    /// @{
    void setType(LightTypes type) { mLightType = type; }
    LightTypes getType() const { return mLightType; }
    /// Relative to the node.
    void setPosition(Real x, Real y, Real z) { setPosition(Vector3(x, y, z)); }
    void setPosition(const Vector3& vec);
    const Vector3& getPosition() const { return mPosition; }
    /// Relative to the node; need not be unit length.
    void setDirection(Real x, Real y, Real z) { setDirection(Vector3(x, y, z)); }
    void setDirection(const Vector3& vec);
    const Vector3& getDirection() const { return mDirection; }
    /// In the world (relative to the camera given to _setCameraRelative when `cameraRelativeIfSet`).
    const Vector3& getDerivedPosition(bool cameraRelativeIfSet = false) const;
    /// In the world; not normalised.
    const Vector3& getDerivedDirection() const;
    /// Directional lights (−direction, 0), the others (position, 1).
    Vector4 getAs4DVector(bool cameraRelativeIfSet = false) const;
    /// @}

    /// @name Colours
    /// @{
    void setDiffuseColour(Real red, Real green, Real blue) { setDiffuseColour(ColourValue(red, green, blue)); }
    void setDiffuseColour(const ColourValue& colour) { mDiffuse = colour; }
    const ColourValue& getDiffuseColour() const { return mDiffuse; }
    void setSpecularColour(Real red, Real green, Real blue) { setSpecularColour(ColourValue(red, green, blue)); }
    void setSpecularColour(const ColourValue& colour) { mSpecular = colour; }
    const ColourValue& getSpecularColour() const { return mSpecular; }
    /// Scales the colours for high dynamic range lighting.
    void setPowerScale(Real power) { mPowerScale = power; }
    Real getPowerScale() const { return mPowerScale; }
    /// @}

    /// @name Attenuation
    /// @{
    void setAttenuation(Real range, Real constant, Real linear, Real quadratic);
    Real getAttenuationRange() const { return mAttenuationRange; }
    Real getAttenuationConstant() const { return mAttenuationConst; }
    Real getAttenuationLinear() const { return mAttenuationLinear; }
    Real getAttenuationQuadric() const { return mAttenuationQuad; }
    /// @}

    /// @name Spot light cone
    /// @{
    void setSpotlightRange(const Radian& innerAngle, const Radian& outerAngle, Real falloff = 1.0);
    void setSpotlightInnerAngle(const Radian& val) { mSpotInner = val; }
    void setSpotlightOuterAngle(const Radian& val) { mSpotOuter = val; }
    void setSpotlightFalloff(Real val) { mSpotFalloff = val; }
    const Radian& getSpotlightInnerAngle() const { return mSpotInner; }
    const Radian& getSpotlightOuterAngle() const { return mSpotOuter; }
    Real getSpotlightFalloff() const { return mSpotFalloff; }
    void setSpotlightNearClipDistance(Real nearClip) { mSpotNearClip = nearClip; }
    Real getSpotlightNearClipDistance() const { return mSpotNearClip; }
    /// @}

    /// @name Shadows
    /// @{
    /// This light's own shadow far distance, instead of the scene manager's.
    void setShadowFarDistance(Real distance);
    void resetShadowFarDistance() { mOwnShadowFarDist = false; }
    /// The light's own distance when set, else the scene manager's (0 without one).
    Real getShadowFarDistance() const;
    Real getShadowFarDistanceSquared() const;
    /// Negative: derived from the camera (see _deriveShadowNearClipDistance).
    void setShadowNearClipDistance(Real nearClip) { mShadowNearClipDist = nearClip; }
    Real getShadowNearClipDistance() const { return mShadowNearClipDist; }
    Real _deriveShadowNearClipDistance(const Camera* maincam) const;
    /// Negative: 0 for directional lights, the attenuation range otherwise.
    void setShadowFarClipDistance(Real farClip) { mShadowFarClipDist = farClip; }
    Real getShadowFarClipDistance() const { return mShadowFarClipDist; }
    Real _deriveShadowFarClipDistance(const Camera* maincam) const;
    void setCustomShadowCameraSetup(const ShadowCameraSetupPtr& customShadowSetup)
    {
        mCustomShadowCameraSetup = customShadowSetup;
    }
    void resetCustomShadowCameraSetup() { mCustomShadowCameraSetup.reset(); }
    const ShadowCameraSetupPtr& getCustomShadowCameraSetup() const { return mCustomShadowCameraSetup; }
    /// @}

    /// @name Frame use
    /// @{
    /// Stores the squared distance from `position` in tempSquareDist (0 for directional lights).
    void _calcTempSquareDist(const Vector3& position);
    /// Whether the light reaches the sphere (always, for directional lights).
    bool isInLightRange(const Sphere& sphere) const;
    /// Whether the light reaches the box (always, for directional lights).
    bool isInLightRange(const AxisAlignedBox& box) const;
    void _notifyIndexInFrame(size_t i) { mIndexInFrame = i; }
    size_t _getIndexInFrame() const { return mIndexInFrame; }
    /// getDerivedPosition(true) is then relative to `cam`'s derived position; null turns it off.
    void _setCameraRelative(const Camera* cam);
    /// @}

    /// @name Custom parameters for programs
    /// @{
    void setCustomParameter(uint16 index, const Vector4& value) { mCustomParameters[index] = value; }
    /// ItemIdentityException when there is no parameter at `index`.
    const Vector4& getCustomParameter(uint16 index) const;
    /// @}

protected:
    typedef std::map<uint16, Vector4> CustomParameterMap;

    LightTypes mLightType;
    Vector3 mPosition;
    ColourValue mDiffuse;
    ColourValue mSpecular;
    Vector3 mDirection;
    Radian mSpotOuter;
    Radian mSpotInner;
    Real mSpotFalloff;
    Real mSpotNearClip;
    Real mAttenuationRange;
    Real mAttenuationConst;
    Real mAttenuationLinear;
    Real mAttenuationQuad;
    Real mPowerScale;
    size_t mIndexInFrame;
    bool mOwnShadowFarDist;
    Real mShadowFarDist;
    Real mShadowFarDistSquared;
    Real mShadowNearClipDist;
    Real mShadowFarClipDist;
    mutable Vector3 mDerivedPosition;
    mutable Vector3 mDerivedDirection;
    mutable Vector3 mDerivedCamRelativePosition;
    mutable bool mDerivedCamRelativeDirty;
    const Camera* mCameraToBeRelativeTo;
    mutable PlaneBoundedVolume mNearClipVolume;
    mutable PlaneBoundedVolumeList mFrustumClipVolumes;
    mutable bool mDerivedTransformDirty;
    ShadowCameraSetupPtr mCustomShadowCameraSetup;
    CustomParameterMap mCustomParameters;
};

/// Makes lights for scene managers. Creation parameters (all optional): "type" ("point", "directional",
/// "spotlight"), "diffuseColour", "specularColour", "attenuation" (range, constant, linear, quadratic),
/// "castShadows", "visible", "powerScale", "shadowFarDistance", "spotlightInner", "spotlightOuter" (angles
/// in the current angle unit) and "spotlightFalloff".
class VESK_EXPORT LightFactory : public MovableObjectFactory {
public:
    static const String FACTORY_TYPE_NAME;

    LightFactory() = default;
    ~LightFactory() override;

    const String& getType() const override;
    /// InvalidParametersException for an unknown "type".
    MovableObject* createInstanceImpl(const String& name, const NameValuePairList* params = nullptr) override;
    void destroyInstance(MovableObject* obj) override;
};

} // namespace Vesk

#endif

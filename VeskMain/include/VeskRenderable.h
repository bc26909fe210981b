#ifndef VESK_RENDERABLE_H
#define VESK_RENDERABLE_H

#include "VeskHashedVector.h"
#include "VeskSharedPtr.h"
#include "VeskUserObjectBindings.h"
#include "VeskVector.h"

#include <map>

namespace Vesk {

/// Anything that can be drawn: it names its material, fills a render operation and supplies its world
/// transforms and lights. Movable objects hand their renderables to a RenderableCollactor; the scene render
/// draws them pass by pass.
class VESK_EXPORT Renderable {
public:
    /// Opaque data a render system keeps with a renderable (settable on a const renderable).
    class VESK_EXPORT RenderSystemData {
    public:
        virtual ~RenderSystemData();
    };

    /// Walks the renderables of a movable object (MovableObject::visitRenderables).
    class VESK_EXPORT Visitor {
    public:
        virtual ~Visitor();
        /// `lodIndex` is the level of detail the renderable belongs to (0 for the object's own), `isDebug`
        /// marks renderables drawn only for debugging, `pAny` is whatever the object passes along.
        virtual void visit(Renderable* rend, uint16 lodIndex, bool isDebug, Any* pAny = nullptr) = 0;
    };

    Renderable();
    // 1
    virtual ~Renderable();
    // 2. The material to draw with (may be null: the render queue then uses the default material).
    virtual const MaterialPtr& getMaterial() const = 0;
    // 3. The technique to draw with: the material's best technique for this renderable.
    virtual Technique* getTechnique() const;
    // 4
    virtual void getRenderOperation(RenderOperation& op) = 0;
    // 5. False skips the draw of this renderable for this pass (postRender still runs).
    virtual bool preRender(SceneManager* sm, RenderSystem* rsys);
    // 6
    virtual void postRender(SceneManager* sm, RenderSystem* rsys);
    // 7. The colour of the object, for programs that ask for it; the default leaves `colour` unchanged.
    virtual void getWorldColour(ColourValue* colour) const;
    // 8. Fills getNumWorldTransforms() matrices.
    virtual void getWorldTransforms(Matrix4* xform) const = 0;
    // 9
    virtual uint16 getNumWorldTransforms() const;
    // 10
    virtual Real getSquaredViewDepth(const Camera* cam) const = 0;
    // 11
    virtual const LightList& getLights() const = 0;
    // 12
    virtual bool getCastsShadows() const;
    // 13. Writes the custom parameter at the entry's data index into the program parameters.
    virtual void _updateCustomGpuParameter(const AutoConstantEntry& constantEntry, GpuProgramParameters* params) const;

    /// @name Custom parameters, read by program parameters bound to them
    /// @{
    /// Inserts or overwrites.
    void setCustomParameter(uint32 index, const Vector4& value) { mCustomParameters[index] = value; }
    /// Throws ItemIdentityException when there is no parameter at `index`.
    const Vector4& getCustomParameter(uint32 index) const;
    bool hasCustomParameter(uint32 index) const { return mCustomParameters.count(index) != 0; }
    void removeCustomParameter(uint32 index) { mCustomParameters.erase(index); }
    /// @}

    /// Whether the camera's polygon mode may replace the pass's (default true).
    void setPolygonModeOverrideable(bool override) { mPolygonModeOverrideable = override; }
    bool getPolygonModeOverrideable() const { return mPolygonModeOverrideable; }
    /// Draw with an identity projection (screen-space geometry); default false.
    void setUseIdentityProjection(bool useIdentityProjection) { mUseIdentityProjection = useIdentityProjection; }
    bool getUseIdentityProjection() const { return mUseIdentityProjection; }
    /// Draw with an identity view matrix; default false.
    void setUseIdentityView(bool useIdentityView) { mUseIdentityView = useIdentityView; }
    bool getUseIdentityView() const { return mUseIdentityView; }

    UserObjectBindings& getUserObjectBindings() { return mUserObjectBindings; }
    const UserObjectBindings& getUserObjectBindings() const { return mUserObjectBindings; }
    void setUserAny(const Any& anything) { mUserObjectBindings.setUserAny(anything); }
    const Any& getUserAny() const { return mUserObjectBindings.getUserAny(); }

    const SharedPtr<RenderSystemData>& getRenderSystemData() const { return mRenderSystemData; }
    void setRenderSystemData(const SharedPtr<RenderSystemData>& val) const { mRenderSystemData = val; }

protected:
    typedef std::map<uint32, Vector4> CustomParameterMap;

    CustomParameterMap mCustomParameters;
    bool mPolygonModeOverrideable;
    bool mUseIdentityProjection;
    bool mUseIdentityView;
    UserObjectBindings mUserObjectBindings;
    mutable SharedPtr<RenderSystemData> mRenderSystemData;
};

namespace Detail {
/// Writes a four-float custom parameter into a constant slot of `elementCount` floats: at most the four
/// floats the parameter has, then zeros for the rest of the slot, so a slot wider than a Vector4 (a matrix
/// constant) never reads past the parameter.
VESK_EXPORT void writeCustomParameterFloats(const Vector4& value, size_t elementCount, float* dest);
} // namespace Detail

} // namespace Vesk

#endif

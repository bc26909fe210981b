#ifndef VESK_RENDERSYSTEM_H
#define VESK_RENDERSYSTEM_H

#include "VeskPrerequisites.h"

#include "VeskBlendMode.h"
#include "VeskColourValue.h"
#include "VeskCommon.h"
#include "VeskConfigOptionMap.h"
#include "VeskMatrix4.h"
#include "VeskPlane.h"
#include "VeskSharedPtr.h"
#include "VeskVector.h"
#include "VeskVertexDeclaration.h"

#include <list>
#include <map>
#include <memory>
#include <vector>

namespace Vesk {

typedef std::map<String, RenderTarget*> RenderTargetMap;
typedef std::multimap<uint8, RenderTarget*> RenderTargetPriorityMap;
typedef std::vector<DepthBuffer*> DepthBufferVec;
typedef std::map<uint16, DepthBufferVec> DepthBufferMap;

/// What RenderSystem::_createRenderWindows makes: one window each.
struct RenderWindowDescription {
    String name;
    unsigned int width = 0;
    unsigned int height = 0;
    bool useFullScreen = false;
    NameValuePairList miscParams;
};

/// What _pauseFrame hands out and _resumeFrame takes back: whatever a render system needs to continue a
/// frame it interrupted. Opaque to the engine.
class VESK_EXPORT RenderSystemContext {
public:
    virtual ~RenderSystemContext();
};

/// The boundary between the engine and a graphics API. Render-system plug-ins derive from it, register with
/// Root::addRenderSystem from their plug-in's install, and implement the pure operations; the base keeps
/// what every render system shares: the render targets (owned) and their update order, the depth-buffer
/// pools, the geometry statistics, the clip planes, the order in which a texture unit is applied, which
/// program stages are bound, pass iterations, the global instance data, the capabilities, and the event
/// listeners.
///
/// Operations a plug-in extends (_initialise, shutdown, _render, bindGpuProgram, unbindGpuProgram,
/// _createRenderWindows) must call the base version.
class VESK_EXPORT RenderSystem {
public:
    /// Told about render-system events (device lost and restored, capabilities created, the render system
    /// changed). Not owned.
    class VESK_EXPORT Listener {
    public:
        virtual ~Listener();
        /// `parameters` may be null.
        virtual void eventOccurred(const String& eventName, const NameValuePairList* parameters = nullptr) = 0;
    };

    /// What the texture-unit application order applies, taken from a texture unit state: the texture, its
    /// stage, coordinates, comparison, filters, blending, addressing, generated coordinates and transform.
    struct TextureUnitSettings {
        TexturePtr texture;
        TextureBindingType bindingType = BT_FRAGMENT;
        size_t textureCoordSet = 0;
        bool compareEnabled = false;
        CompareFunction compareFunction = CMPF_GREATER_EQUAL;
        FilterOptions minFilter = FO_LINEAR;
        FilterOptions magFilter = FO_LINEAR;
        FilterOptions mipFilter = FO_POINT;
        unsigned int maxAnisotropy = 1;
        float mipmapBias = 0.0f;
        LayerBlendModeEx colourBlendMode;
        LayerBlendModeEx alphaBlendMode;
        UVWAddressingMode addressingMode = {TAM_WRAP, TAM_WRAP, TAM_WRAP};
        ColourValue borderColour = ColourValue::Black;
        TexCoordCalcMethod texCoordCalcMethod = TEXCALC_NONE;
        /// The projecting frustum of TEXCALC_PROJECTIVE_TEXTURE (not owned), otherwise null.
        const Frustum* texCoordFrustum = nullptr;
        Matrix4 textureMatrix = Matrix4::IDENTITY;

        TextureUnitSettings();
    };

    /// Sets the base state to its defaults.
    RenderSystem();
    /// Shuts the base state down (deleting every target and depth buffer still held).
    virtual ~RenderSystem();

    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    /// The render system's name: Root matches configuration sections and getRenderSystemByName with it.
    virtual const String& getRenderSystemName() const = 0;
    /// The configuration options by name, each with its current value.
    virtual ConfigOptionMap& getOptionTable() = 0;
    virtual void setOptionValue(const String& name, const String& value) = 0;
    /// Removes an occlusion query made by this render system from its list and deletes it.
    virtual void destroyHardwareOcclusionQuery(HardwareOcclusionQuery* hq);
    /// What is wrong with the current options; empty when they are acceptable.
    virtual String checkOptionValues() = 0;
    /// Starts the render system. The base clears the bound-program flags and returns null; a plug-in
    /// creates its device and, when asked, the first window (named after `windowTitle`) and returns it.
    virtual RenderWindow* _initialise(bool autoCreateWindow, const String& windowTitle = "Vesk Render Window");
    /// Whether buffers made static can still be locked (true in the base).
    virtual bool isStaticBufferLockable() const;
    /// Stops the render system: deletes the occlusion queries, every depth buffer (manual ones too) and every
    /// render target, the primary window last. Plug-ins extend it to release their device.
    virtual void shutdown();

    /// @name Fixed-function state
    /// The engine renders through programs only and never relies on these; the base ignores them.
    /// @{
    virtual void setAmbientLight(float r, float g, float b);
    virtual void setShadingType(ShadeOptions so);
    virtual void setLightingEnabled(bool enabled);
    /// @}

    /// Creates a window and returns it; the render system owns it (attachRenderTarget).
    virtual RenderWindow* makeRenderWindow(const String& name, unsigned int width, unsigned int height, bool fullScreen,
        const NameValuePairList* miscParams = nullptr) = 0;
    /// Creates several windows at once. The base only validates the descriptions (names not yet taken, no
    /// mix of full-screen and windowed) and creates nothing; plug-ins extend it.
    virtual bool _createRenderWindows(
        const RenderWindowDescriptionList& renderWindowDescriptions, RenderWindowList& createdWindows);
    /// Creates a multiple render target by name.
    virtual MultiRenderTarget* makeMultiRenderTarget(const String& name) = 0;
    /// Detach the named target, then delete it (unknown names do nothing).
    virtual void destroyRenderWindow(const String& name);
    virtual void destroyRenderTexture(const String& name);
    virtual void destroyRenderTarget(const String& name);
    /// Gives up the named target without deleting it and returns it (null when unknown). The active target
    /// stops being active.
    virtual RenderTarget* detachRenderTarget(const String& name);

    virtual void _useLights(const LightList& lights, unsigned short limit);
    virtual bool areFixedFunctionLightsInViewSpace() const;
    virtual void _setWorldMatrix(const Matrix4& m);
    virtual void _setViewMatrix(const Matrix4& m);
    virtual void _setProjectionMatrix(const Matrix4& m);

    /// @name Texture units
    /// @{
    /// Applies a texture unit state to `texUnit` through the steps of _applyTextureUnitSettings.
    virtual void _setTextureUnitSettings(size_t texUnit, TextureUnitState& tl);
    virtual void _setBindingType(TextureBindingType bindingType);
    /// Unbinds the unit's texture.
    virtual void _disableTextureUnit(size_t texUnit);
    /// Disables every unit from `texUnit` up to the units enabled before (at most 16) and remembers
    /// `texUnit` as the number of enabled units.
    virtual void _disableTextureUnitsFrom(size_t texUnit);
    virtual void _setSurfaceParams(const ColourValue& ambient, const ColourValue& diffuse, const ColourValue& specular,
        const ColourValue& emissive, Real shininess, TrackVertexColourType tracking = TVC_NONE);
    virtual void _setPointSpritesEnabled(bool enabled);
    virtual void _setPointParameters(
        Real size, bool attenuationEnabled, Real constant, Real linear, Real quadratic, Real minSize, Real maxSize);
    virtual void _setLineWidth(float width);
    /// Binds `texPtr` to the unit (or unbinds the unit's texture when `enabled` is false).
    virtual void _bindUnitTexture(size_t unit, bool enabled, const TexturePtr& texPtr) = 0;
    /// Binds a texture for vertex-program sampling on render systems with separate vertex samplers; the base
    /// raises UnimplementedException.
    virtual void _setVertexTexture(size_t unit, const TexturePtr& tex);
    virtual void _setTextureCoordSet(size_t unit, size_t index);
    virtual void _setTextureCoordCalculation(size_t unit, TexCoordCalcMethod m, const Frustum* frustum = nullptr);
    virtual void _setTextureBlendMode(size_t unit, const LayerBlendModeEx& bm);
    /// Binds the three filters: _bindUnitFilter for FT_MIN, FT_MAG, then FT_MIP.
    virtual void _setTextureUnitFiltering(
        size_t unit, FilterOptions minFilter, FilterOptions magFilter, FilterOptions mipFilter);
    virtual void _bindUnitFilter(size_t unit, FilterType ftype, FilterOptions filter) = 0;
    virtual void _bindUnitCompareEnabled(size_t unit, bool compare) = 0;
    virtual void _bindUnitCompareFunction(size_t unit, CompareFunction function) = 0;
    virtual void _bindUnitAnisotropy(size_t unit, unsigned int maxAnisotropy) = 0;
    virtual void _bindUnitAddressing(size_t unit, const UVWAddressingMode& uvw) = 0;
    virtual void _bindUnitBorderColour(size_t unit, const ColourValue& colour) = 0;
    virtual void _bindUnitMipmapBias(size_t unit, float bias) = 0;
    virtual void _setTextureMatrix(size_t unit, const Matrix4& xform);
    /// @}

    virtual void _applySceneBlend(
        SceneBlendFactor sourceFactor, SceneBlendFactor destFactor, SceneBlendOperation op = SBO_ADD) = 0;
    virtual void _applyAlphaReject(CompareFunction func, unsigned char value, bool alphaToCoverage) = 0;
    /// Whether projective texturing works relative to `pos` (camera-relative rendering); stored.
    virtual void _setTextureProjectionRelativeTo(bool enabled, const Vector3& pos);
    /// A new depth buffer suited to the target, or null when the render system cannot make one.
    virtual DepthBuffer* _makeDepthBufferFor(RenderTarget* renderTarget) = 0;

    /// @name Frames
    /// @{
    virtual void _openFrame() = 0;
    /// Interrupts the current frame (_closeFrame) and returns what _resumeFrame needs to continue it.
    virtual RenderSystemContext* _pauseFrame();
    /// Opens the frame again (_openFrame) and deletes the context.
    virtual void _resumeFrame(RenderSystemContext* context);
    virtual void _closeFrame() = 0;
    /// @}

    /// Makes the viewport current: its target and rectangle (null: none). Plug-ins store it in
    /// mActiveViewport (and its target in mActiveRenderTarget).
    virtual void _applyViewport(Viewport* vp) = 0;
    virtual Viewport* _getViewport();
    /// Plug-ins store the mode in mCullingMode for _getCullingMode.
    virtual void _applyCullingMode(CullingMode mode) = 0;
    virtual CullingMode _getCullingMode() const;
    virtual void _applyDepthState(bool depthTest, bool depthWrite, CompareFunction depthFunction) = 0;
    virtual void _applyDepthCheck(bool enabled) = 0;
    virtual void _applyDepthWrite(bool enabled) = 0;
    virtual void _applyDepthFunction(CompareFunction func) = 0;
    virtual void _applyColourWrite(bool red, bool green, bool blue, bool alpha) = 0;
    virtual void _applyDepthBias(float constantBias, float slopeScaleBias = 0.0f) = 0;
    virtual void _setFog(FogMode mode, const ColourValue& colour, Real expDensity, Real linearStart, Real linearEnd);

    /// @name Geometry statistics
    /// What _render counted since _beginGeometryCount.
    /// @{
    virtual void _beginGeometryCount();
    virtual unsigned int _getFaceCount() const;
    virtual unsigned int _getBatchCount() const;
    virtual unsigned int _getVertexCount() const;
    /// @}

    /// The packed colour order of VET_COLOUR vertex elements and convertColourValue.
    virtual VertexElementType getPackedColourType() const = 0;
    /// Converts an engine projection matrix to the API's conventions (depth range, handedness).
    virtual void _toApiProjection(const Matrix4& matrix, Matrix4& dest, bool forGpuProgram) = 0;
    virtual void _applyPolygonMode(PolygonMode level) = 0;
    virtual void _applyStencilCheck(bool enabled) = 0;
    virtual void _applyStencilState(CompareFunction func, uint32 refValue, uint32 compareMask, uint32 writeMask,
        StencilOperation stencilFailOp, StencilOperation depthFailOp, StencilOperation passOp, bool twoSidedOperation,
        bool readBackAsTexture) = 0;
    virtual void setNormaliseNormals(bool normalise);

    /// Draws `op`. Plug-ins draw, then call the base, which counts the faces, batches and vertices and
    /// applies the clip planes when they changed.
    virtual void _render(const RenderOperation& op);

    /// @name GPU programs
    /// @{
    /// Binds a program for its stage; the base records the stage as bound.
    virtual void bindGpuProgram(GpuProgram* prg);
    /// Uploads the parameters of a stage whose variability matches the mask (GPV_* bits).
    virtual void applyProgramParameters(
        GpuProgramType gptype, const GpuProgramParametersSharedPtr& params, uint16 variabilityMask) = 0;
    /// Unbinds the stage's program; the base clears the stage's bound flag.
    virtual void unbindGpuProgram(GpuProgramType gptype);
    /// @}

    /// Replaces the user clip planes (nothing changes when the list equals the current one).
    virtual void setClipPlanes(const PlaneList& clipPlanes);

    /// Updates every active, auto-updated target in ascending priority.
    virtual void _updateAllRenderTargets(bool swapBuffers = true);
    /// Swaps the buffers of every active, auto-updated target in ascending priority.
    virtual void _swapAllRenderTargetBuffers();

    virtual void applyScissor(
        bool enabled, size_t left = 0, size_t top = 0, size_t right = 800, size_t bottom = 600) = 0;
    /// Clears buffers (FrameBufferType bits) of the current viewport.
    virtual void clearTargetBuffers(unsigned int buffers, const ColourValue& colour = ColourValue::Black,
        Real depth = 1.0f, unsigned short stencil = 0) = 0;
    /// The offsets in pixels from a texel's corner to where the API samples it.
    virtual Real texelOffsetHorizontal() = 0;
    virtual Real texelOffsetVertical() = 0;
    /// The largest depth value the API's clip space accepts.
    virtual Real depthInputMaximum() = 0;
    /// How often the current pass is drawn again (pass iterations); stored for _render and
    /// updatePassIterationRenderState.
    virtual void setCurrentPassIterationCount(const size_t count);

    /// @name Worker threads that share the GPU
    /// @{
    virtual void beforeWorkerThreads() = 0;
    virtual void afterWorkerThreads() = 0;
    /// Called on each such worker thread.
    virtual void attachWorkerThread() = 0;
    /// @}

    virtual unsigned int countDisplayMonitors() const = 0;

    /// GPU profiling markers.
    virtual void openGpuMarker(const String& name) = 0;
    virtual void closeGpuMarker(const String& name) = 0;
    virtual void placeGpuMarker(const String& name) = 0;

    /// Render-system specific values by name; the base raises InvalidParametersException.
    virtual void getCustomAttribute(const String& name, void* pData);
    /// Chooses the colour buffer of the current target drawn into; false when not supported (the base).
    virtual bool setDrawBuffer(ColourBufferType colourBuffer);

    /// @name Render targets
    /// @{
    /// Takes ownership of a target made by the plug-in and files it by name and by priority.
    void attachRenderTarget(RenderTarget& target);
    /// The target of that name, or null.
    RenderTarget* getRenderTarget(const String& name);
    /// Starts the statistics of every target again.
    void _initRenderTargets();
    /// Every viewport of every target showing `cam` stops showing it.
    void _notifyCameraRemoved(const Camera* cam);
    const RenderTargetMap& getRenderTargets() const { return mRenderTargets; }
    /// @}

    /// @name Depth buffers
    /// @{
    /// Gives the target a depth buffer of its pool: an existing one that accepts it, or a new one from
    /// _makeDepthBufferFor. Pool 0 gets none. Render systems call it when a target without a depth
    /// buffer is about to be rendered into.
    void setDepthBufferFor(RenderTarget* renderTarget);
    /// Deletes the depth buffers (the manual ones too when asked) and forgets the pools.
    void _cleanupDepthBuffers(bool cleanManualBuffers = true);
    const DepthBufferMap& getDepthBufferPools() const { return mDepthBufferPool; }
    /// @}

    /// @name Clip planes
    /// @{
    void addClipPlane(const Plane& p);
    void resetClipPlanes();
    const PlaneList& getClipPlanes() const { return mClipPlanes; }
    /// @}

    /// @name Events
    /// @{
    /// Listeners are told in the order they were added; not owned.
    void addListener(Listener* l);
    void removeListener(Listener* l);
    /// A listener told about every render system's events after their own listeners (null: none).
    static void setSharedListener(Listener* listener);
    static Listener* getSharedListener();
    /// The names of the events this render system may fire.
    const StringVector& getRenderSystemEvents() const { return mEventNames; }
    /// @}

    /// @name Capabilities
    /// @{
    /// What the render system (or the custom capabilities it was given) can do; null before _initialise.
    const RenderSystemCapabilities* getCapabilities() const { return mCurrentCapabilities; }
    RenderSystemCapabilities* getMutableCapabilities() { return mCurrentCapabilities; }
    /// Makes the render system behave as the given capabilities describe (not owned). Allowed only before
    /// the render system is initialised (InternalErrorException otherwise).
    void useCustomRenderSystemCapabilities(RenderSystemCapabilities* capabilities);
    /// For plug-ins during _initialise: a fresh capabilities object, owned by the render system, named after
    /// it, for the plug-in to fill. It becomes the current capabilities unless custom ones were given. Once
    /// it is filled, the plug-in fires "RenderSystemCapabilitiesCreated".
    RenderSystemCapabilities* _newRenderSystemCapabilities();
    /// The driver version of the current capabilities.
    DriverVersion getDriverVersion() const;
    uint16 getNativeShadingLanguageVersion() const { return mNativeShadingLanguageVersion; }
    /// @}

    /// The scheme viewports start with: the material manager's default scheme when the capabilities have
    /// "fixed_function", else "ShaderGeneratorDefaultScheme".
    String _getDefaultViewportMaterialScheme() const;
    /// Packs a colour in getPackedColourType() order.
    void convertColourValue(const ColourValue& colour, uint32* pDest);

    bool isGpuProgramBound(GpuProgramType gptype) const;
    /// Moves on to the next iteration of the current pass: false when none is left (fewer than 2).
    bool updatePassIterationRenderState();

    /// @name Global instance data
    /// @{
    /// A buffer of per-instance data added to every draw that allows it. Must be an instance-data buffer
    /// (InvalidParametersException otherwise); a null buffer removes it.
    void setGlobalInstanceVertexBuffer(const HardwareVertexBufferSharedPtr& val);
    const HardwareVertexBufferSharedPtr& getGlobalInstanceVertexBuffer() const { return mGlobalInstanceVertexBuffer; }
    /// The layout of the global instance buffer (not owned).
    void setGlobalInstanceVertexBufferVertexDeclaration(VertexDeclaration* val);
    VertexDeclaration* getGlobalInstanceVertexBufferVertexDeclaration() const;
    void setGlobalNumberOfInstances(const size_t val) { mGlobalNumberOfInstances = val; }
    size_t getGlobalNumberOfInstances() const { return mGlobalNumberOfInstances; }
    /// @}

    void setInvertVertexWinding(bool invert) { mInvertVertexWinding = invert; }
    bool getInvertVertexWinding() const { return mInvertVertexWinding; }
    void setWBufferEnabled(bool enabled) { mWBuffer = enabled; }
    bool getWBufferEnabled() const { return mWBuffer; }
    /// Whether the depth bias follows pass iterations: bias = base + multiplier x iteration, with the
    /// slope-scaled part `slopeScale`.
    void setDeriveDepthBias(bool derive, float baseValue = 0.0f, float multiplier = 0.0f, float slopeScale = 0.0f);

    /// The number of units enabled since the last _disableTextureUnitsFrom.
    size_t _getDisabledTexUnitsFrom() const { return mDisabledTexUnitsFrom; }

protected:
    /// The ten steps that apply a texture unit, in this order: texture (with the vertex-texture branch),
    /// coordinate set, comparison, filtering, anisotropy and mipmap bias, colour then alpha blending,
    /// addressing (and the border colour when one coordinate uses it), generated coordinates, transform.
    void _applyTextureUnitSettings(size_t texUnit, const TextureUnitSettings& settings);
    /// Records a stage as bound or unbound; binding or unbinding the vertex stage makes non-empty clip planes
    /// dirty, since the planes are applied differently with and without a vertex program.
    void _setGpuProgramBound(GpuProgramType gptype, bool bound);
    /// Sets the current clip planes on the device.
    virtual void _applyClipPlanes(const PlaneList& clipPlanes) = 0;
    /// Fires an event to every listener in order, then to the shared listener.
    void fireEvent(const String& name, const NameValuePairList* params = nullptr);
    /// Deletes every render target, the primary one last, and empties both maps.
    void destroyAllRenderTargets();

    typedef std::list<Listener*> ListenerList;
    typedef std::list<HardwareOcclusionQuery*> HardwareOcclusionQueryList;

    RenderTargetMap mRenderTargets;
    RenderTargetPriorityMap mPrioritisedRenderTargets;
    DepthBufferMap mDepthBufferPool;
    RenderTarget* mActiveRenderTarget;
    Viewport* mActiveViewport;
    GpuProgramParametersSharedPtr mActiveVertexGpuProgramParameters;
    GpuProgramParametersSharedPtr mActiveGeometryGpuProgramParameters;
    GpuProgramParametersSharedPtr mActiveFragmentGpuProgramParameters;
    GpuProgramParametersSharedPtr mActiveTessellationHullGpuProgramParameters;
    GpuProgramParametersSharedPtr mActiveTessellationDomainGpuProgramParameters;
    GpuProgramParametersSharedPtr mActiveComputeGpuProgramParameters;
    CullingMode mCullingMode;
    bool mWBuffer;
    uint32 mVertexCount;
    uint32 mFaceCount;
    uint32 mBatchCount;
    ColourValue mManualBlendColours[32];
    bool mVSync;
    size_t mDisabledTexUnitsFrom;
    size_t mCurrentPassIterationCount;
    size_t mCurrentPassIterationNum;
    bool mDerivedDepthBias;
    float mDerivedDepthBiasBase;
    float mDerivedDepthBiasMultiplier;
    float mDerivedDepthBiasSlopeScale;
    bool mInvertVertexWinding;
    HardwareVertexBufferSharedPtr mGlobalInstanceVertexBuffer;
    VertexDeclaration* mGlobalInstanceVertexBufferVertexDeclaration;
    size_t mGlobalNumberOfInstances;

    StringVector mEventNames;
    ListenerList mEventListeners;
    HardwareOcclusionQueryList mHwOcclusionQueries;
    bool mVertexProgramBound;
    bool mGeometryProgramBound;
    bool mFragmentProgramBound;
    bool mTessellationHullProgramBound;
    bool mTessellationDomainProgramBound;
    bool mComputeProgramBound;
    PlaneList mClipPlanes;
    bool mClipPlanesDirty;
    /// The capabilities in use: the render system's own, or the custom ones it was given.
    RenderSystemCapabilities* mCurrentCapabilities;
    bool mUseCustomCapabilities;
    bool mTexProjRelative;
    Vector3 mTexProjRelativeOrigin;
    uint16 mNativeShadingLanguageVersion;

private:
    /// The capabilities made by _newRenderSystemCapabilities, owned; kept when custom ones are in use.
    std::unique_ptr<RenderSystemCapabilities> mRealCapabilities;
    /// Set by _initialise, cleared by shutdown: custom capabilities may no longer be given.
    bool mInitialised;

    static Listener* msSharedEventListener;
};

} // namespace Vesk

#endif

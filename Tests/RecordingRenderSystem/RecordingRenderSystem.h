#ifndef VESK_TEST_RECORDINGRENDERSYSTEM_H
#define VESK_TEST_RECORDINGRENDERSYSTEM_H

// A render system for engine-logic tests: it draws nothing, keeps its windows and render textures in system
// memory, and records every slot call it receives, with its arguments, in the order received. Tests read the
// record to see what the engine asked of the render system.
//
// Built twice: as a static library linked into test executables, and as the plug-in module
// Plugin_RecordingRenderSystem that registers one instance with Root.

#include <VeskDepthBuffer.h>
#include <VeskPixelFormat.h>
#include <VeskRenderSystem.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskRenderTexture.h>
#include <VeskRenderWindow.h>
#include <VeskTimer.h>

#include <functional>
#include <string>
#include <mutex>
#include <vector>

namespace VeskTest {

/// One slot call: the slot's name and its arguments as text.
struct RecordedCall {
    std::string slot;
    std::vector<std::string> args;

    /// "slot(arg1, arg2)".
    std::string toString() const;
    bool operator==(const RecordedCall& o) const { return slot == o.slot && args == o.args; }
};

/// The calls a render system and its targets received, in order. Recording is safe from several threads
/// (work-queue workers attach to the render system); reading is for after they are done.
class CallLog {
public:
    void record(const std::string& slot, std::vector<std::string> args = {});
    const std::vector<RecordedCall>& calls() const { return mCalls; }
    /// Every call as text ("slot(args)").
    std::vector<std::string> lines() const;
    /// The calls of one slot, as text, in order.
    std::vector<std::string> linesOf(const std::string& slot) const;
    /// The calls whose slot is one of `slots`, as text, in order.
    std::vector<std::string> linesOf(const std::vector<std::string>& slots) const;
    size_t count(const std::string& slot) const;
    void clear() { mCalls.clear(); }

private:
    std::vector<RecordedCall> mCalls;
    std::mutex mMutex;
};

/// A wall clock moved by hand, for frame statistics that depend on time.
class ManualTimer : public Vesk::Timer {
public:
    void setMilliseconds(Vesk::uint32 ms) { mNanoseconds = static_cast<Vesk::uint64>(ms) * 1000000u; }
    void advanceMilliseconds(Vesk::uint32 ms) { mNanoseconds += static_cast<Vesk::uint64>(ms) * 1000000u; }

protected:
    Vesk::uint64 elapsedNanoseconds() const override { return mNanoseconds; }

private:
    Vesk::uint64 mNanoseconds = 0;
};

/// Pixels of a target in system memory: clears fill them, read-backs convert them.
class SystemMemorySurface {
public:
    SystemMemorySurface(Vesk::uint32 width, Vesk::uint32 height, Vesk::PixelFormat format);

    void resize(Vesk::uint32 width, Vesk::uint32 height);
    Vesk::PixelFormat getFormat() const { return mFormat; }
    /// Fills a rectangle (clipped to the surface) with a colour.
    void fill(int left, int top, int width, int height, const Vesk::ColourValue& colour);
    void setPixel(Vesk::uint32 x, Vesk::uint32 y, const Vesk::ColourValue& colour);
    Vesk::ColourValue getPixel(Vesk::uint32 x, Vesk::uint32 y) const;
    /// Copies `src` into `dst`, converting the format.
    void copyTo(const Vesk::Box& src, const Vesk::PixelBox& dst) const;

private:
    Vesk::uint32 mWidth;
    Vesk::uint32 mHeight;
    Vesk::PixelFormat mFormat;
    std::vector<Vesk::uchar> mPixels;
};

class RecordingRenderSystem;

/// A window whose "screen" is system memory.
class RecordingRenderWindow : public Vesk::RenderWindow {
public:
    explicit RecordingRenderWindow(CallLog& log);
    ~RecordingRenderWindow() override;

    void create(const Vesk::String& name, unsigned int width, unsigned int height, bool fullScreen,
        const Vesk::NameValuePairList* miscParams) override;
    void destroy() override;
    void resize(unsigned int width, unsigned int height) override;
    void reposition(int left, int top) override;
    bool isClosed() const override { return mClosed; }
    void swapBuffers() override;
    void copyContentsToMemory(const Vesk::Box& src, const Vesk::PixelBox& dst, FrameBuffer buffer) override;
    bool needsTextureFlipping() const override { return false; }
    void setVSyncEnabled(bool vsync) override { mVSync = vsync; }
    bool isVSyncEnabled() const override { return mVSync; }

    SystemMemorySurface& surface() { return mSurface; }
    /// Frame statistics from now on run on `timer` (not owned).
    void useTimer(Vesk::Timer* timer);
    /// Marks the window closed, as a user closing it would.
    void close() { mClosed = true; }

private:
    CallLog& mLog;
    SystemMemorySurface mSurface;
    bool mClosed = false;
    bool mVSync = false;
};

/// A render texture over system memory instead of a hardware pixel buffer.
class RecordingRenderTexture : public Vesk::RenderTexture {
public:
    RecordingRenderTexture(
        CallLog& log, const Vesk::String& name, Vesk::uint32 width, Vesk::uint32 height, Vesk::PixelFormat format);
    ~RecordingRenderTexture() override;

    void swapBuffers() override;
    void copyContentsToMemory(const Vesk::Box& src, const Vesk::PixelBox& dst, FrameBuffer buffer) override;
    Vesk::PixelFormat suggestPixelFormat() const override { return mSurface.getFormat(); }
    bool needsTextureFlipping() const override { return true; }

    SystemMemorySurface& surface() { return mSurface; }
    void useTimer(Vesk::Timer* timer);

private:
    CallLog& mLog;
    SystemMemorySurface mSurface;
};

class RecordingMultiRenderTarget : public Vesk::MultiRenderTarget {
public:
    RecordingMultiRenderTarget(CallLog& log, const Vesk::String& name);
    bool needsTextureFlipping() const override { return true; }

protected:
    void bindSurfaceImpl(size_t attachment, Vesk::RenderTexture* target) override;
    void unbindSurfaceImpl(size_t attachment) override;

private:
    CallLog& mLog;
};

/// A depth buffer with nothing behind it; it logs its end, so tests can follow the pools.
class RecordingDepthBuffer : public Vesk::DepthBuffer {
public:
    RecordingDepthBuffer(CallLog& log, const Vesk::String& name, Vesk::uint16 poolId, Vesk::uint32 width,
        Vesk::uint32 height, Vesk::uint32 fsaa, bool manual);
    ~RecordingDepthBuffer() override;

    const Vesk::String& getName() const { return mName; }

private:
    CallLog& mLog;
    Vesk::String mName;
};

/// See the file comment. Every override records itself first and then does what a real render system's
/// engine-visible part would: targets are attached, viewports and culling modes are stored, clears fill the
/// current viewport's pixels, and the base operations run where the base has behaviour.
class RecordingRenderSystem : public Vesk::RenderSystem {
public:
    static const char* const NAME;

    /// What _makeDepthBufferFor hands out.
    enum DepthBufferPolicy {
        /// A buffer of the target's size and FSAA.
        DEPTH_SUITED,
        /// None (null).
        DEPTH_NONE,
        /// One too small for the target, which the target refuses.
        DEPTH_TOO_SMALL
    };

    explicit RecordingRenderSystem(const Vesk::String& name = NAME);
    ~RecordingRenderSystem() override;

    /// @name What tests read and set
    /// @{
    CallLog& log() { return mLog; }
    const CallLog& log() const { return mLog; }
    /// Run on the capabilities _initialise makes, after the defaults (programs, stencil, 16 units).
    void setCapabilitySetup(std::function<void(Vesk::RenderSystemCapabilities&)> setup)
    {
        mCapabilitySetup = std::move(setup);
    }
    void setDepthBufferPolicy(DepthBufferPolicy policy) { mDepthBufferPolicy = policy; }
    void setPackedColourType(Vesk::VertexElementType type) { mPackedColourType = type; }
    /// _initialise returns no window even when asked for one.
    void setRefuseAutoWindow(bool refuse) { mRefuseAutoWindow = refuse; }
    /// A render texture in system memory, attached as a target of this render system.
    RecordingRenderTexture* createRenderTexture(const Vesk::String& name, Vesk::uint32 width, Vesk::uint32 height,
        Vesk::PixelFormat format = Vesk::PF_A8B8G8R8);
    /// A depth buffer made by hand for the host's own targets (never pooled automatically).
    RecordingDepthBuffer* createManualDepthBuffer(
        const Vesk::String& name, Vesk::uint16 poolId, Vesk::uint32 width, Vesk::uint32 height, Vesk::uint32 fsaa);
    /// Adds a manual buffer to a pool (as a render system does with the host's buffers).
    void addToDepthBufferPool(Vesk::DepthBuffer* buffer);

    /// Hands an occlusion query to the render system, as its query factory would.
    void adoptOcclusionQuery(Vesk::HardwareOcclusionQuery* query) { mHwOcclusionQueries.push_back(query); }
    Vesk::RenderTarget* getActiveRenderTarget() const { return mActiveRenderTarget; }
    size_t getCurrentPassIterationCount() const { return mCurrentPassIterationCount; }
    size_t getCurrentPassIterationNum() const { return mCurrentPassIterationNum; }
    bool areClipPlanesDirty() const { return mClipPlanesDirty; }
    bool isTextureProjectionRelative() const { return mTexProjRelative; }
    const Vesk::Vector3& getTextureProjectionRelativeOrigin() const { return mTexProjRelativeOrigin; }

    using RenderSystem::_applyTextureUnitSettings;
    using RenderSystem::_setGpuProgramBound;
    using RenderSystem::fireEvent;
    /// @}

    // Every slot, in slot order.
    const Vesk::String& getRenderSystemName() const override { return mName; }
    Vesk::ConfigOptionMap& getOptionTable() override;
    void setOptionValue(const Vesk::String& name, const Vesk::String& value) override;
    void destroyHardwareOcclusionQuery(Vesk::HardwareOcclusionQuery* hq) override;
    Vesk::String checkOptionValues() override;
    Vesk::RenderWindow* _initialise(bool autoCreateWindow, const Vesk::String& windowTitle) override;
    bool isStaticBufferLockable() const override;
    void shutdown() override;
    void setAmbientLight(float r, float g, float b) override;
    void setShadingType(Vesk::ShadeOptions so) override;
    void setLightingEnabled(bool enabled) override;
    Vesk::RenderWindow* makeRenderWindow(const Vesk::String& name, unsigned int width, unsigned int height,
        bool fullScreen, const Vesk::NameValuePairList* miscParams) override;
    bool _createRenderWindows(const Vesk::RenderWindowDescriptionList& renderWindowDescriptions,
        Vesk::RenderWindowList& createdWindows) override;
    Vesk::MultiRenderTarget* makeMultiRenderTarget(const Vesk::String& name) override;
    void destroyRenderWindow(const Vesk::String& name) override;
    void destroyRenderTexture(const Vesk::String& name) override;
    void destroyRenderTarget(const Vesk::String& name) override;
    Vesk::RenderTarget* detachRenderTarget(const Vesk::String& name) override;
    void _useLights(const Vesk::LightList& lights, unsigned short limit) override;
    bool areFixedFunctionLightsInViewSpace() const override;
    void _setWorldMatrix(const Vesk::Matrix4& m) override;
    void _setViewMatrix(const Vesk::Matrix4& m) override;
    void _setProjectionMatrix(const Vesk::Matrix4& m) override;
    void _setTextureUnitSettings(size_t texUnit, Vesk::TextureUnitState& tl) override;
    void _setBindingType(Vesk::TextureBindingType bindingType) override;
    void _disableTextureUnit(size_t texUnit) override;
    void _disableTextureUnitsFrom(size_t texUnit) override;
    void _setSurfaceParams(const Vesk::ColourValue& ambient, const Vesk::ColourValue& diffuse,
        const Vesk::ColourValue& specular, const Vesk::ColourValue& emissive, Vesk::Real shininess,
        Vesk::TrackVertexColourType tracking) override;
    void _setPointSpritesEnabled(bool enabled) override;
    void _setPointParameters(Vesk::Real size, bool attenuationEnabled, Vesk::Real constant, Vesk::Real linear,
        Vesk::Real quadratic, Vesk::Real minSize, Vesk::Real maxSize) override;
    void _setLineWidth(float width) override;
    void _bindUnitTexture(size_t unit, bool enabled, const Vesk::TexturePtr& texPtr) override;
    void _setVertexTexture(size_t unit, const Vesk::TexturePtr& tex) override;
    void _setTextureCoordSet(size_t unit, size_t index) override;
    void _setTextureCoordCalculation(size_t unit, Vesk::TexCoordCalcMethod m, const Vesk::Frustum* frustum) override;
    void _setTextureBlendMode(size_t unit, const Vesk::LayerBlendModeEx& bm) override;
    void _setTextureUnitFiltering(size_t unit, Vesk::FilterOptions minFilter, Vesk::FilterOptions magFilter,
        Vesk::FilterOptions mipFilter) override;
    void _bindUnitFilter(size_t unit, Vesk::FilterType ftype, Vesk::FilterOptions filter) override;
    void _bindUnitCompareEnabled(size_t unit, bool compare) override;
    void _bindUnitCompareFunction(size_t unit, Vesk::CompareFunction function) override;
    void _bindUnitAnisotropy(size_t unit, unsigned int maxAnisotropy) override;
    void _bindUnitAddressing(size_t unit, const Vesk::UVWAddressingMode& uvw) override;
    void _bindUnitBorderColour(size_t unit, const Vesk::ColourValue& colour) override;
    void _bindUnitMipmapBias(size_t unit, float bias) override;
    void _setTextureMatrix(size_t unit, const Vesk::Matrix4& xform) override;
    void _applySceneBlend(
        Vesk::SceneBlendFactor sourceFactor, Vesk::SceneBlendFactor destFactor, Vesk::SceneBlendOperation op) override;
    void _applyAlphaReject(Vesk::CompareFunction func, unsigned char value, bool alphaToCoverage) override;
    void _setTextureProjectionRelativeTo(bool enabled, const Vesk::Vector3& pos) override;
    Vesk::DepthBuffer* _makeDepthBufferFor(Vesk::RenderTarget* renderTarget) override;
    void _openFrame() override;
    Vesk::RenderSystemContext* _pauseFrame() override;
    void _resumeFrame(Vesk::RenderSystemContext* context) override;
    void _closeFrame() override;
    void _applyViewport(Vesk::Viewport* vp) override;
    Vesk::Viewport* _getViewport() override;
    void _applyCullingMode(Vesk::CullingMode mode) override;
    Vesk::CullingMode _getCullingMode() const override;
    void _applyDepthState(bool depthTest, bool depthWrite, Vesk::CompareFunction depthFunction) override;
    void _applyDepthCheck(bool enabled) override;
    void _applyDepthWrite(bool enabled) override;
    void _applyDepthFunction(Vesk::CompareFunction func) override;
    void _applyColourWrite(bool red, bool green, bool blue, bool alpha) override;
    void _applyDepthBias(float constantBias, float slopeScaleBias) override;
    void _setFog(Vesk::FogMode mode, const Vesk::ColourValue& colour, Vesk::Real expDensity, Vesk::Real linearStart,
        Vesk::Real linearEnd) override;
    void _beginGeometryCount() override;
    unsigned int _getFaceCount() const override;
    unsigned int _getBatchCount() const override;
    unsigned int _getVertexCount() const override;
    Vesk::VertexElementType getPackedColourType() const override;
    void _toApiProjection(const Vesk::Matrix4& matrix, Vesk::Matrix4& dest, bool forGpuProgram) override;
    void _applyPolygonMode(Vesk::PolygonMode level) override;
    void _applyStencilCheck(bool enabled) override;
    void _applyStencilState(Vesk::CompareFunction func, Vesk::uint32 refValue, Vesk::uint32 compareMask,
        Vesk::uint32 writeMask, Vesk::StencilOperation stencilFailOp, Vesk::StencilOperation depthFailOp,
        Vesk::StencilOperation passOp, bool twoSidedOperation, bool readBackAsTexture) override;
    void setNormaliseNormals(bool normalise) override;
    void _render(const Vesk::RenderOperation& op) override;
    void bindGpuProgram(Vesk::GpuProgram* prg) override;
    void applyProgramParameters(Vesk::GpuProgramType gptype, const Vesk::GpuProgramParametersSharedPtr& params,
        Vesk::uint16 variabilityMask) override;
    void unbindGpuProgram(Vesk::GpuProgramType gptype) override;
    void setClipPlanes(const Vesk::PlaneList& clipPlanes) override;
    void _updateAllRenderTargets(bool swapBuffers) override;
    void _swapAllRenderTargetBuffers() override;
    void applyScissor(bool enabled, size_t left, size_t top, size_t right, size_t bottom) override;
    void clearTargetBuffers(
        unsigned int buffers, const Vesk::ColourValue& colour, Vesk::Real depth, unsigned short stencil) override;
    Vesk::Real texelOffsetHorizontal() override;
    Vesk::Real texelOffsetVertical() override;
    Vesk::Real depthInputMaximum() override;
    void setCurrentPassIterationCount(const size_t count) override;
    void beforeWorkerThreads() override;
    void afterWorkerThreads() override;
    void attachWorkerThread() override;
    unsigned int countDisplayMonitors() const override;
    void openGpuMarker(const Vesk::String& name) override;
    void closeGpuMarker(const Vesk::String& name) override;
    void placeGpuMarker(const Vesk::String& name) override;
    void getCustomAttribute(const Vesk::String& name, void* pData) override;
    bool setDrawBuffer(Vesk::ColourBufferType colourBuffer) override;

protected:
    void _applyClipPlanes(const Vesk::PlaneList& clipPlanes) override;

private:
    void initOptions();
    /// The current viewport's surface, or null when the current target is not one of ours.
    SystemMemorySurface* currentSurface();

    // `const` slots record too: the log is the fixture's, not part of the render system's state.
    mutable CallLog mLog;
    Vesk::String mName;
    Vesk::ConfigOptionMap mOptions;
    std::function<void(Vesk::RenderSystemCapabilities&)> mCapabilitySetup;
    DepthBufferPolicy mDepthBufferPolicy = DEPTH_SUITED;
    Vesk::VertexElementType mPackedColourType = Vesk::VET_COLOUR_ABGR;
    bool mRefuseAutoWindow = false;
    unsigned int mDepthBuffersMade = 0;
};

} // namespace VeskTest

#endif

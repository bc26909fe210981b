#ifndef VESK_GLRENDERSYSTEM_H
#define VESK_GLRENDERSYSTEM_H

#include "VeskGLPrerequisites.h"

#include <VeskConfigOptionMap.h>
#include <VeskPixelFormat.h>
#include <VeskRenderSystem.h>

#include <array>
#include <memory>

namespace Vesk {

class GLRenderTexture;

/// The OpenGL render system: OpenGL 4.5 core (4.3 where 4.5 is missing) through EGL. Without a display, or
/// when asked to, it renders headless through Mesa's surfaceless platform: every window is then a
/// framebuffer object read back with copyContentsToMemory. With an X display and "Window Mode" set to
/// "Windowed" its windows are real X windows.
///
/// Drawing needs a GLSL program bound; GPU programs arrive with their own classes, and until then the host
/// binds a linked GL program with _useGLProgram. Vertex elements reach programs at the fixed locations of
/// GLAttributeLocations. User clip planes reach programs as a uniform block at binding point
/// CLIP_PLANE_BINDING: `layout(std140, binding = 14) uniform VeskClipPlanes { vec4 planes[8]; int count; }`
/// in world space; the render system enables gl_ClipDistance[0 .. count - 1].
class GLRenderSystem : public RenderSystem {
public:
    /// The uniform block binding point of the clip planes.
    static constexpr GLuint CLIP_PLANE_BINDING = 14;
    /// How many user clip planes reach programs.
    static constexpr size_t MAX_CLIP_PLANES = 8;
    /// Texture units with their own sampler state.
    static constexpr size_t SAMPLER_UNITS = 16;

    GLRenderSystem();
    /// Shuts down (GL objects go before the context).
    ~GLRenderSystem() override;

    const String& getRenderSystemName() const override;
    ConfigOptionMap& getOptionTable() override { return mOptions; }
    /// Stores the value (checkOptionValues judges it); an unknown name is ignored with a warning. Changes of
    /// "VSync" and "VSync Interval" reach the windows at once; the others apply at the next initialisation.
    void setOptionValue(const String& name, const String& value) override;
    /// Each option with a value it cannot take, described in words; empty when all are fine.
    String checkOptionValues() override;

    /// Opens the context (raising RenderingAPIException when none can be made), fills the capabilities and,
    /// when asked, creates the first window from the options.
    RenderWindow* _initialise(bool autoCreateWindow, const String& windowTitle = "Vesk Render Window") override;
    /// Deletes the targets, depth buffers and buffers, then the context.
    void shutdown() override;

    RenderWindow* makeRenderWindow(const String& name, unsigned int width, unsigned int height, bool fullScreen,
        const NameValuePairList* miscParams = nullptr) override;
    bool _createRenderWindows(
        const RenderWindowDescriptionList& renderWindowDescriptions, RenderWindowList& createdWindows) override;
    MultiRenderTarget* makeMultiRenderTarget(const String& name) override;
    /// A render texture over a surface of its own, attached to the render system (which owns it). `format`
    /// needs a GL colour format: InvalidParametersException otherwise.
    GLRenderTexture* createRenderTexture(
        const String& name, uint32 width, uint32 height, PixelFormat format = PF_A8B8G8R8, uint32 fsaa = 0);

    /// @name Texture units
    /// Textures arrive with the texture classes: until then only unbinding is possible (a texture raises
    /// UnimplementedException). The sampler state of units 0 to SAMPLER_UNITS - 1 is complete.
    /// @{
    void _bindUnitTexture(size_t unit, bool enabled, const TexturePtr& texPtr) override;
    void _bindUnitFilter(size_t unit, FilterType ftype, FilterOptions filter) override;
    void _bindUnitCompareEnabled(size_t unit, bool compare) override;
    void _bindUnitCompareFunction(size_t unit, CompareFunction function) override;
    void _bindUnitAnisotropy(size_t unit, unsigned int maxAnisotropy) override;
    void _bindUnitAddressing(size_t unit, const UVWAddressingMode& uvw) override;
    void _bindUnitBorderColour(size_t unit, const ColourValue& colour) override;
    void _bindUnitMipmapBias(size_t unit, float bias) override;
    /// The sampler object of a unit (0 for a unit past SAMPLER_UNITS).
    GLuint _getSampler(size_t unit) const { return unit < SAMPLER_UNITS ? mSamplers[unit].sampler : 0; }
    /// @}

    void _applySceneBlend(
        SceneBlendFactor sourceFactor, SceneBlendFactor destFactor, SceneBlendOperation op = SBO_ADD) override;
    /// Core GL has no alpha test: the function and value are kept for programs (getAlphaReject); alpha to
    /// coverage is switched here.
    void _applyAlphaReject(CompareFunction func, unsigned char value, bool alphaToCoverage) override;
    void getAlphaReject(CompareFunction& func, unsigned char& value) const;

    DepthBuffer* _makeDepthBufferFor(RenderTarget* renderTarget) override;

    void _openFrame() override;
    void _closeFrame() override;
    /// Binds the viewport's target (giving it a depth buffer from its pool when it has none) and sets the
    /// viewport's rectangle; null unbinds.
    void _applyViewport(Viewport* vp) override;
    void _applyCullingMode(CullingMode mode) override;
    /// Without a depth check, depth writes still happen (the test passes always).
    void _applyDepthState(bool depthTest, bool depthWrite, CompareFunction depthFunction) override;
    void _applyDepthCheck(bool enabled) override;
    void _applyDepthWrite(bool enabled) override;
    void _applyDepthFunction(CompareFunction func) override;
    void _applyColourWrite(bool red, bool green, bool blue, bool alpha) override;
    /// A positive bias moves fragments towards the camera.
    void _applyDepthBias(float constantBias, float slopeScaleBias = 0.0f) override;
    VertexElementType getPackedColourType() const override { return VET_COLOUR_ABGR; }
    /// GL's clip space is the engine's (depth -1 to 1): the matrix is kept.
    void _toApiProjection(const Matrix4& matrix, Matrix4& dest, bool forGpuProgram) override;
    void _applyPolygonMode(PolygonMode level) override;
    void _applyStencilCheck(bool enabled) override;
    /// With `twoSidedOperation` back faces get the operations with increments and decrements swapped
    /// (as stencil shadow volumes need); the inverted vertex winding swaps which face that is.
    void _applyStencilState(CompareFunction func, uint32 refValue, uint32 compareMask, uint32 writeMask,
        StencilOperation stencilFailOp, StencilOperation depthFailOp, StencilOperation passOp, bool twoSidedOperation,
        bool readBackAsTexture) override;

    /// Draws the operation with the bound program, then counts it (base class). Indexes of 16 or 32 bits,
    /// the vertex and index starts, instances, per-instance buffers and the global instance buffer are
    /// honoured. Raises InvalidStateException without a viewport and InvalidParametersException for an
    /// operation without vertex data or of an unknown type.
    void _render(const RenderOperation& op) override;

    void bindGpuProgram(GpuProgram* prg) override;
    /// Program parameters arrive with GPU programs: a null set is ignored, any other raises
    /// UnimplementedException.
    void applyProgramParameters(
        GpuProgramType gptype, const GpuProgramParametersSharedPtr& params, uint16 variabilityMask) override;
    void unbindGpuProgram(GpuProgramType gptype) override;
    /// Draws with a linked GL program (0: none), until GPU programs bind their own.
    void _useGLProgram(GLuint program);

    /// `left`, `top`, `right` and `bottom` in pixels of the current target, from its top-left corner.
    void applyScissor(bool enabled, size_t left = 0, size_t top = 0, size_t right = 800, size_t bottom = 600) override;
    /// Clears the current viewport's rectangle, whatever the write masks and the scissor say (they are
    /// restored afterwards).
    void clearTargetBuffers(unsigned int buffers, const ColourValue& colour = ColourValue::Black, Real depth = 1.0f,
        unsigned short stencil = 0) override;
    Real texelOffsetHorizontal() override { return 0.0f; }
    Real texelOffsetVertical() override { return 0.0f; }
    Real depthInputMaximum() override { return 1.0f; }

    /// Worker threads may not use the render system: these do nothing.
    void beforeWorkerThreads() override { }
    void afterWorkerThreads() override { }
    void attachWorkerThread() override { }

    /// The X screens; 0 headless.
    unsigned int countDisplayMonitors() const override;

    /// Debug groups and markers (visible in GL debuggers).
    void openGpuMarker(const String& name) override;
    void closeGpuMarker(const String& name) override;
    void placeGpuMarker(const String& name) override;

    /// "GLCONTEXT" (GLContext*), "GLSTATECACHE" (GLStateCache*).
    void getCustomAttribute(const String& name, void* pData) override;
    /// Targets have one colour buffer: only CBT_BACK is accepted.
    bool setDrawBuffer(ColourBufferType colourBuffer) override;

    GLContext* getGLContext() const { return mContext.get(); }
    GLStateCache& getStateCache() { return *mState; }
    GLHardwareBufferManager* getBufferManager() const { return mBufferManager.get(); }
#ifdef VESK_GL_HAVE_X11
    /// The X display windows open on; null headless.
    GLX11Display* getX11Display() const
    {
        return mX11Display.get();
    }
#endif
    /// Whether windows default to headless.
    bool isHeadlessByDefault() const
    {
        return mHeadlessByDefault;
    }
    /// Samples a target may have: `requested` when the device offers that many, else the most it offers
    /// (with a warning naming `what`).
    uint32 _clampSamples(uint32 requested, const String& what) const;
    /// The current clip planes as uploaded to programs (world space).
    size_t _getAppliedClipPlaneCount() const
    {
        return mAppliedClipPlanes;
    }

protected:
    void _applyClipPlanes(const PlaneList& clipPlanes) override;

private:
    struct SamplerState {
        GLuint sampler = 0;
        FilterOptions min = FO_LINEAR;
        FilterOptions mip = FO_POINT;
    };

    void initialiseOptions();
    void createContext();
    void initialiseCapabilities();
    void createSamplers();
    void applyDepthGLState();
    void applyScissorGLState();
    // Which GL target faces the engine's culling and two-sided stencil mean under the current winding.
    bool windingInverted() const
    {
        return mInvertVertexWinding;
    }
    void checkUnit(size_t unit, const char* source) const;
    void requireContext(const char* source) const;

    String mName;
    ConfigOptionMap mOptions;
#ifdef VESK_GL_HAVE_X11
    std::unique_ptr<GLX11Display> mX11Display;
#endif
    std::unique_ptr<GLContext> mContext;
    std::unique_ptr<GLStateCache> mState;
    std::unique_ptr<GLHardwareBufferManager> mBufferManager;
    std::array<SamplerState, SAMPLER_UNITS> mSamplers;
    GLuint mClipPlaneBuffer;
    size_t mAppliedClipPlanes;
    bool mHeadlessByDefault;
    int mMaxSamples;
    float mMaxAnisotropy;

    bool mDepthCheck;
    bool mDepthWrite;
    CompareFunction mDepthFunction;
    bool mScissorEnabled;
    std::array<GLint, 4> mScissorBox;
    CompareFunction mAlphaRejectFunction;
    unsigned char mAlphaRejectValue;
};

} // namespace Vesk

#endif

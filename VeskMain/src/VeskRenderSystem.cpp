/*
 * Keeps the API-independent state of a renderer: render targets, pooled depth buffers,
 * capabilities, clip planes, listeners and draw statistics. Targets are attached under a name and
 * a priority and updated in prioritised order; detaching one also clears the current target and
 * viewport if they belong to it. For a draw, _render counts geometry and passes on changed clip
 * planes, then updatePassIterationRenderState steps through repeated passes. Many state setters
 * are empty defaults for a concrete render system to override. Custom capabilities have to be set
 * before _initialise, and shutdown releases queries, depth buffers and targets in that order.
 */
#include "VeskRenderSystem.h"

#include "VeskDepthBuffer.h"
#include "VeskException.h"
#include "VeskHardwareOcclusionQuery.h"
#include "VeskHardwareVertexBuffer.h"
#include "VeskLogManager.h"
#include "VeskRenderOperation.h"
#include "VeskRenderSystemCapabilities.h"
#include "VeskRenderTarget.h"
#include "VeskRenderWindow.h"
#include "VeskVertexIndexData.h"
#include "VeskViewport.h"

#include <algorithm>

namespace Vesk {

// Shared by all RenderSystem instances; fireEvent calls it after the instance's own listeners, and
// null means there is none.
RenderSystem::Listener* RenderSystem::msSharedEventListener = nullptr;

namespace {

/// _disableTextureUnitsFrom never walks past this many units.
constexpr size_t kMaxTextureUnitsDisabled = 16;

/// The scheme viewports use on render systems that run fixed-function materials.
const char* const kFixedFunctionViewportScheme = "Default";
const char* const kShaderViewportScheme = "ShaderGeneratorDefaultScheme";

const char* const kCapabilitiesCreatedEvent = "RenderSystemCapabilitiesCreated";

} // namespace

RenderSystemContext::~RenderSystemContext() = default;

RenderSystem::Listener::~Listener() = default;

RenderSystem::TextureUnitSettings::TextureUnitSettings()
{
    colourBlendMode.blendType = LBT_COLOUR;
    colourBlendMode.operation = LBX_MODULATE;
    colourBlendMode.source1 = LBS_TEXTURE;
    colourBlendMode.source2 = LBS_CURRENT;
    colourBlendMode.alphaArg1 = 1.0f;
    colourBlendMode.alphaArg2 = 1.0f;
    colourBlendMode.factor = 0.0f;
    // Copied after every colour field is set, so both modes start alike and only the blend type
    // differs.
    alphaBlendMode = colourBlendMode;
    alphaBlendMode.blendType = LBT_ALPHA;
}

// Some starting values matter to later calls. An iteration count of 1 makes _render count a plain
// draw once, and dirty clip planes make the first _render call _applyClipPlanes even for an empty
// list. With mDisabledTexUnitsFrom at 0, the first _disableTextureUnitsFrom disables nothing and
// just records its argument.
RenderSystem::RenderSystem()
    : mActiveRenderTarget(nullptr), mActiveViewport(nullptr), mCullingMode(CULL_CLOCKWISE), mWBuffer(false),
      mVertexCount(0), mFaceCount(0), mBatchCount(0), mVSync(false), mDisabledTexUnitsFrom(0),
      mCurrentPassIterationCount(1), mCurrentPassIterationNum(0), mDerivedDepthBias(false), mDerivedDepthBiasBase(0.0f),
      mDerivedDepthBiasMultiplier(0.0f), mDerivedDepthBiasSlopeScale(0.0f), mInvertVertexWinding(false),
      mGlobalInstanceVertexBufferVertexDeclaration(nullptr), mGlobalNumberOfInstances(1), mVertexProgramBound(false),
      mGeometryProgramBound(false), mFragmentProgramBound(false), mTessellationHullProgramBound(false),
      mTessellationDomainProgramBound(false), mComputeProgramBound(false), mClipPlanesDirty(true),
      mCurrentCapabilities(nullptr), mUseCustomCapabilities(false), mTexProjRelative(false),
      mTexProjRelativeOrigin(Vector3::ZERO), mNativeShadingLanguageVersion(0), mInitialised(false)
{
    for (ColourValue& colour : mManualBlendColours)
        colour = ColourValue::White;
    mEventNames.push_back(kCapabilitiesCreatedEvent);
}

RenderSystem::~RenderSystem()
{
    // Only the base state can be released here: the plug-in's part is gone already, so its extensions of
    // shutdown must have run from its own destructor.
    RenderSystem::shutdown();
}

// Deletes only a query found in mHwOcclusionQueries, so a pointer that is not registered is
// ignored, and erasing it keeps shutdown from deleting it again.
void RenderSystem::destroyHardwareOcclusionQuery(HardwareOcclusionQuery* hq)
{
    auto it = std::find(mHwOcclusionQueries.begin(), mHwOcclusionQueries.end(), hq);
    if (it != mHwOcclusionQueries.end()) {
        mHwOcclusionQueries.erase(it);
        delete hq;
    }
}

// Base step of initialisation: it creates no window and returns null whatever the arguments. All
// program types start as unbound, and setting mInitialised makes useCustomRenderSystemCapabilities
// throw from here until shutdown.
RenderWindow* RenderSystem::_initialise(bool, const String&)
{
    for (int type = 0; type < GPT_COUNT; ++type)
        _setGpuProgramBound(static_cast<GpuProgramType>(type), false);
    mInitialised = true;
    return nullptr;
}

bool RenderSystem::isStaticBufferLockable() const
{
    return true;
}

// Can run more than once, for example explicitly and then from the destructor: each container is
// left empty, so a second run finds nothing to release. Capabilities, listeners and clip planes
// are kept.
void RenderSystem::shutdown()
{
    for (HardwareOcclusionQuery* query : mHwOcclusionQueries)
        delete query;
    mHwOcclusionQueries.clear();

    _cleanupDepthBuffers(true);

    // Nothing is current any more; the viewports going with their targets must not try to unbind
    // themselves through a render system that may be half destroyed.
    mActiveViewport = nullptr;
    mActiveRenderTarget = nullptr;
    destroyAllRenderTargets();

    mInitialised = false;
}

void RenderSystem::destroyAllRenderTargets()
{
    // The swap empties the registry before anything is deleted, so a destructor that looks up or
    // detaches a target by name finds no entry and cannot disturb the loop below.
    RenderTargetMap targets;
    targets.swap(mRenderTargets);
    mPrioritisedRenderTargets.clear();

    // The primary window goes last: on most APIs the other targets live in its context.
    RenderTarget* primary = nullptr;
    for (auto& entry : targets) {
        if (!primary && entry.second->isPrimary())
            primary = entry.second;
        else
            delete entry.second;
    }
    delete primary;
}

void RenderSystem::setAmbientLight(float, float, float)
{
}

void RenderSystem::setShadingType(ShadeOptions)
{
}

void RenderSystem::setLightingEnabled(bool)
{
}

// Checks the request and creates nothing: no name may belong to an attached target, and all
// windows must agree on full screen. A derived version that calls this first gets the exception
// before any window exists. An empty list passes.
bool RenderSystem::_createRenderWindows(const RenderWindowDescriptionList& renderWindowDescriptions, RenderWindowList&)
{
    bool fullscreenMode = false;
    for (size_t i = 0; i < renderWindowDescriptions.size(); ++i) {
        const RenderWindowDescription& desc = renderWindowDescriptions[i];
        if (mRenderTargets.count(desc.name)) {
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
                "A render target of the same name '" + desc.name +
                    "' already exists.  You cannot create a new window with this name.",
                "RenderSystem::createRenderWindow");
        }
        // The first description sets the mode for all: full screen, full screen, windowed throws
        // at index 2.
        if (i == 0) {
            fullscreenMode = desc.useFullScreen;
        }
        else if (desc.useFullScreen != fullscreenMode) {
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
                "Can not create mix of full screen and windowed rendering windows",
                "RenderSystem::createRenderWindows");
        }
    }
    return true;
}

void RenderSystem::destroyRenderWindow(const String& name)
{
    destroyRenderTarget(name);
}

void RenderSystem::destroyRenderTexture(const String& name)
{
    destroyRenderTarget(name);
}

void RenderSystem::destroyRenderTarget(const String& name)
{
    delete detachRenderTarget(name);
}

// Removes the target from both containers without deleting it, so the caller becomes its owner. An
// unknown name returns null and changes nothing, which destroyRenderTarget relies on because
// deleting null has no effect.
RenderTarget* RenderSystem::detachRenderTarget(const String& name)
{
    auto it = mRenderTargets.find(name);
    if (it == mRenderTargets.end())
        return nullptr;
    RenderTarget* target = it->second;

    // Searched by pointer rather than by priority: the priority may have changed since the target came.
    for (auto p = mPrioritisedRenderTargets.begin(); p != mPrioritisedRenderTargets.end(); ++p) {
        if (p->second == target) {
            mPrioritisedRenderTargets.erase(p);
            break;
        }
    }
    mRenderTargets.erase(it);

    if (target == mActiveRenderTarget)
        mActiveRenderTarget = nullptr;
    // The current viewport leaves with its target (whoever deletes the target deletes the viewport).
    if (mActiveViewport && mActiveViewport->getTarget() == target)
        mActiveViewport = nullptr;
    return target;
}

void RenderSystem::_useLights(const LightList&, unsigned short)
{
}

bool RenderSystem::areFixedFunctionLightsInViewSpace() const
{
    return false;
}

void RenderSystem::_setWorldMatrix(const Matrix4&)
{
}

void RenderSystem::_setViewMatrix(const Matrix4&)
{
}

void RenderSystem::_setProjectionMatrix(const Matrix4&)
{
}

void RenderSystem::_setTextureUnitSettings(size_t, TextureUnitState&)
{
    // [later] Texture unit states join with the material model. This fills a TextureUnitSettings from the
    // unit (its current frame's texture, binding type, coordinate set, comparison, the three filters,
    // anisotropy, mipmap bias, both blend modes, addressing, border colour, the coordinate calculation of the
    // last environment-map or projective effect and the texture transform) and hands it to
    // _applyTextureUnitSettings. No texture unit state can exist before then.
}

// Sends a complete set of settings through one hook per step. Nothing is compared with the unit's
// former state, so each call repeats all steps except the conditional border colour.
void RenderSystem::_applyTextureUnitSettings(size_t texUnit, const TextureUnitSettings& settings)
{
    // 1. and 2. The texture. Render systems with separate vertex samplers bind a vertex-stage texture
    // there and leave the unit's regular sampler empty.
    const bool separateVertexSamplers = mCurrentCapabilities &&
        mCurrentCapabilities->hasCapability(RSC_VERTEX_TEXTURE_FETCH) &&
        !mCurrentCapabilities->getVertexTextureUnitsShared();
    // Without capabilities this is false and the regular sampler is used. A render system that
    // reports vertex texture fetch with unshared units must override _setVertexTexture, because
    // this branch calls it for every binding type and the base version throws.
    if (separateVertexSamplers) {
        if (settings.bindingType == BT_VERTEX) {
            _setVertexTexture(texUnit, settings.texture);
            _bindUnitTexture(texUnit, true, TexturePtr());
        }
        else {
            // An empty texture clears the vertex sampler, so one bound there earlier does not stay
            // in use.
            _setVertexTexture(texUnit, TexturePtr());
            _bindUnitTexture(texUnit, true, settings.texture);
        }
    }
    else {
        _bindUnitTexture(texUnit, true, settings.texture);
    }

    // 3. Texture coordinate set.
    _setTextureCoordSet(texUnit, settings.textureCoordSet);
    // 4. Comparison (depth textures).
    _bindUnitCompareEnabled(texUnit, settings.compareEnabled);
    _bindUnitCompareFunction(texUnit, settings.compareFunction);
    // 5. Filtering.
    _setTextureUnitFiltering(texUnit, settings.minFilter, settings.magFilter, settings.mipFilter);
    // 6. Anisotropy and mipmap bias.
    _bindUnitAnisotropy(texUnit, settings.maxAnisotropy);
    _bindUnitMipmapBias(texUnit, settings.mipmapBias);
    // 7. Blending: colour, then alpha.
    _setTextureBlendMode(texUnit, settings.colourBlendMode);
    _setTextureBlendMode(texUnit, settings.alphaBlendMode);
    // 8. Addressing, and the border colour only when a coordinate samples it.
    _bindUnitAddressing(texUnit, settings.addressingMode);
    const UVWAddressingMode& uvw = settings.addressingMode;
    if (uvw.u == TAM_BORDER || uvw.v == TAM_BORDER || uvw.w == TAM_BORDER)
        _bindUnitBorderColour(texUnit, settings.borderColour);
    // 9. Generated coordinates.
    _setTextureCoordCalculation(texUnit, settings.texCoordCalcMethod, settings.texCoordFrustum);
    // 10. Texture transform.
    _setTextureMatrix(texUnit, settings.textureMatrix);
}

void RenderSystem::_setBindingType(TextureBindingType)
{
}

void RenderSystem::_disableTextureUnit(size_t texUnit)
{
    _bindUnitTexture(texUnit, false, TexturePtr());
}

// Disables units from texUnit up to the boundary left by the last call, since those beyond it were
// dealt with then. With a boundary of 5, a call with 2 disables 2, 3 and 4; a following call with
// 4 disables none but moves the boundary to 4, so that a later call with 2 covers units 2 and 3
// again.
void RenderSystem::_disableTextureUnitsFrom(size_t texUnit)
{
    // Has to be read before the member is overwritten. A boundary of 20 is capped at 16, so
    // texUnit 14 disables units 14 and 15.
    const size_t disableTo = std::min(kMaxTextureUnitsDisabled, mDisabledTexUnitsFrom);
    mDisabledTexUnitsFrom = texUnit;
    for (size_t i = texUnit; i < disableTo; ++i)
        _disableTextureUnit(i);
}

void RenderSystem::_setSurfaceParams(
    const ColourValue&, const ColourValue&, const ColourValue&, const ColourValue&, Real, TrackVertexColourType)
{
}

void RenderSystem::_setPointSpritesEnabled(bool)
{
}

void RenderSystem::_setPointParameters(Real, bool, Real, Real, Real, Real, Real)
{
}

void RenderSystem::_setLineWidth(float)
{
}

void RenderSystem::_setVertexTexture(size_t, const TexturePtr&)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED,
        "This rendersystem does not support separate vertex texture samplers, you should use the regular texture "
        "samplers which are shared between the vertex and fragment units.",
        "RenderSystem::_setVertexTexture");
}

void RenderSystem::_setTextureCoordSet(size_t, size_t)
{
}

void RenderSystem::_setTextureCoordCalculation(size_t, TexCoordCalcMethod, const Frustum*)
{
}

void RenderSystem::_setTextureBlendMode(size_t, const LayerBlendModeEx&)
{
}

void RenderSystem::_setTextureUnitFiltering(
    size_t unit, FilterOptions minFilter, FilterOptions magFilter, FilterOptions mipFilter)
{
    _bindUnitFilter(unit, FT_MIN, minFilter);
    _bindUnitFilter(unit, FT_MAG, magFilter);
    _bindUnitFilter(unit, FT_MIP, mipFilter);
}

void RenderSystem::_setTextureMatrix(size_t, const Matrix4&)
{
}

void RenderSystem::_setTextureProjectionRelativeTo(bool enabled, const Vector3& pos)
{
    mTexProjRelative = enabled;
    mTexProjRelativeOrigin = pos;
}

// Closes the frame and returns a new context, which the caller owns until it passes it to
// _resumeFrame. Without that call the context leaks and the frame stays closed.
RenderSystemContext* RenderSystem::_pauseFrame()
{
    _closeFrame();
    return new RenderSystemContext();
}

// Frees the context, so it must not be used again. Nothing is read from it here, and null is
// accepted.
void RenderSystem::_resumeFrame(RenderSystemContext* context)
{
    _openFrame();
    delete context;
}

Viewport* RenderSystem::_getViewport()
{
    return mActiveViewport;
}

CullingMode RenderSystem::_getCullingMode() const
{
    return mCullingMode;
}

void RenderSystem::_setFog(FogMode, const ColourValue&, Real, Real, Real)
{
}

void RenderSystem::_beginGeometryCount()
{
    mBatchCount = mFaceCount = mVertexCount = 0;
}

unsigned int RenderSystem::_getFaceCount() const
{
    return mFaceCount;
}

unsigned int RenderSystem::_getBatchCount() const
{
    return mBatchCount;
}

unsigned int RenderSystem::_getVertexCount() const
{
    return mVertexCount;
}

void RenderSystem::setNormaliseNormals(bool)
{
}

// Does the bookkeeping of a draw but issues none itself. A derived version has to call it before
// drawing so that changed clip planes are in place, and the iteration count must be set earlier
// still because the statistics include it.
void RenderSystem::_render(const RenderOperation& op)
{
    const uint32 vertexCount = op.vertexData ? op.vertexData->numVertices : 0;
    const uint32 instances = op.numberOfInstances ? op.numberOfInstances : 1;

    // Indexed draws count indexes, others count vertices. A triangle list of 36 indexes with 2
    // instances and 3 iterations gives 36 * 2 * 3 = 216, which adds 72 faces.
    uint32 val = op.useIndexes ? (op.indexData ? op.indexData->numIndexes : 0) : vertexCount;
    val *= instances;
    if (mCurrentPassIterationCount > 1)
        val *= static_cast<uint32>(mCurrentPassIterationCount);
    mCurrentPassIterationNum = 0;

    switch (op.operationType) {
    case RenderOperation::OT_TRIANGLE_LIST:
        mFaceCount += val / 3;
        break;
    case RenderOperation::OT_TRIANGLE_STRIP:
    case RenderOperation::OT_TRIANGLE_FAN:
        // A strip or fan of fewer than three vertices draws nothing.
        if (val > 2)
            mFaceCount += val - 2;
        break;
    default:
        break;
    }

    // Each iteration counts as a batch, so 3 iterations add 3. Vertices are multiplied by
    // instances alone: 24 vertices in 2 instances add 48.
    mBatchCount += static_cast<uint32>(mCurrentPassIterationCount);
    mVertexCount += instances * vertexCount;

    // Waiting until a draw lets several plane changes cost one _applyClipPlanes call. The flag is
    // cleared last, so if that call throws, the planes stay pending.
    if (mClipPlanesDirty) {
        _applyClipPlanes(mClipPlanes);
        mClipPlanesDirty = false;
    }
}

void RenderSystem::bindGpuProgram(GpuProgram*)
{
    // [later] GPU programs: _setGpuProgramBound(prg->getType(), true). No program can exist before then.
}

void RenderSystem::unbindGpuProgram(GpuProgramType gptype)
{
    _setGpuProgramBound(gptype, false);
}

void RenderSystem::_setGpuProgramBound(GpuProgramType gptype, bool bound)
{
    switch (gptype) {
    case GPT_VERTEX_PROGRAM:
        // User clip planes are applied differently with and without a vertex program.
        if (mVertexProgramBound != bound && !mClipPlanes.empty())
            mClipPlanesDirty = true;
        // Stored after the comparison above, which needs the old value to notice a change.
        mVertexProgramBound = bound;
        break;
    case GPT_FRAGMENT_PROGRAM:
        mFragmentProgramBound = bound;
        break;
    case GPT_GEOMETRY_PROGRAM:
        mGeometryProgramBound = bound;
        break;
    case GPT_DOMAIN_PROGRAM:
        mTessellationDomainProgramBound = bound;
        break;
    case GPT_HULL_PROGRAM:
        mTessellationHullProgramBound = bound;
        break;
    case GPT_COMPUTE_PROGRAM:
        mComputeProgramBound = bound;
        break;
    default:
        break;
    }
}

bool RenderSystem::isGpuProgramBound(GpuProgramType gptype) const
{
    switch (gptype) {
    case GPT_VERTEX_PROGRAM:
        return mVertexProgramBound;
    case GPT_FRAGMENT_PROGRAM:
        return mFragmentProgramBound;
    case GPT_GEOMETRY_PROGRAM:
        return mGeometryProgramBound;
    case GPT_DOMAIN_PROGRAM:
        return mTessellationDomainProgramBound;
    case GPT_HULL_PROGRAM:
        return mTessellationHullProgramBound;
    case GPT_COMPUTE_PROGRAM:
        return mComputeProgramBound;
    default:
        return false;
    }
}

// An equal list is ignored, so setting the same planes repeatedly causes no further
// _applyClipPlanes call.
void RenderSystem::setClipPlanes(const PlaneList& clipPlanes)
{
    if (clipPlanes == mClipPlanes)
        return;
    mClipPlanes = clipPlanes;
    mClipPlanesDirty = true;
}

void RenderSystem::addClipPlane(const Plane& p)
{
    mClipPlanes.push_back(p);
    mClipPlanesDirty = true;
}

void RenderSystem::resetClipPlanes()
{
    // Removing planes has to mark the list dirty, because the next _render must pass on the empty
    // list to replace the old planes.
    if (!mClipPlanes.empty()) {
        mClipPlanes.clear();
        mClipPlanesDirty = true;
    }
}

// Updates active, auto-updated targets in the order given by the priority each had when attached.
// With swapBuffers false, _swapAllRenderTargetBuffers can swap the same selection afterwards.
void RenderSystem::_updateAllRenderTargets(bool swapBuffers)
{
    for (auto& entry : mPrioritisedRenderTargets) {
        RenderTarget* target = entry.second;
        if (target->isActive() && target->isAutoUpdated())
            target->update(swapBuffers);
    }
}

void RenderSystem::_swapAllRenderTargetBuffers()
{
    for (auto& entry : mPrioritisedRenderTargets) {
        RenderTarget* target = entry.second;
        if (target->isActive() && target->isAutoUpdated())
            target->swapBuffers();
    }
}

// Has to be set again before each repeated draw, because updatePassIterationRenderState counts it
// down to 1.
void RenderSystem::setCurrentPassIterationCount(const size_t count)
{
    mCurrentPassIterationCount = count;
}

void RenderSystem::getCustomAttribute(const String&, void*)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Attribute not found.", "RenderSystem::getCustomAttribute");
}

bool RenderSystem::setDrawBuffer(ColourBufferType)
{
    return false;
}

// Registers the target under its current name and priority and takes ownership: the destroy
// methods delete it, so it must come from new. A later priority change does not reorder it until
// it is detached and attached again.
void RenderSystem::attachRenderTarget(RenderTarget& target)
{
    VESK_CHECK(!mRenderTargets.count(target.getName()), "render target names must be unique");
    mRenderTargets.emplace(target.getName(), &target);
    mPrioritisedRenderTargets.emplace(target.getPriority(), &target);
}

RenderTarget* RenderSystem::getRenderTarget(const String& name)
{
    auto it = mRenderTargets.find(name);
    return it == mRenderTargets.end() ? nullptr : it->second;
}

void RenderSystem::_initRenderTargets()
{
    for (auto& entry : mRenderTargets)
        entry.second->resetStatistics();
}

void RenderSystem::_notifyCameraRemoved(const Camera* cam)
{
    for (auto& entry : mRenderTargets)
        entry.second->_notifyCameraRemoved(cam);
}

// Looks in the pool the target asks for and tries existing buffers first, so compatible targets
// can share one. A new buffer is made only if none attaches. If creation fails, a warning is
// logged and the pool stays unchanged.
void RenderSystem::setDepthBufferFor(RenderTarget* renderTarget)
{
    const uint16 poolId = renderTarget->getDepthBufferPool();
    if (poolId == DepthBuffer::POOL_NO_DEPTH)
        return;

    auto pool = mDepthBufferPool.find(poolId);
    if (pool != mDepthBufferPool.end()) {
        for (DepthBuffer* buffer : pool->second) {
            // This call is both test and action: the first buffer that accepts is already attached
            // when the search ends.
            if (renderTarget->attachDepthBuffer(buffer))
                return;
        }
    }

    DepthBuffer* newBuffer = _makeDepthBufferFor(renderTarget);
    if (!newBuffer) {
        if (LogManager* lm = LogManager::getSingletonPtr())
            lm->logMessage("Couldn't create a suited DepthBufferfor RT: " + renderTarget->getName(), MSG_WARNING);
        return;
    }
    newBuffer->_setPoolId(poolId);
    // Pooled before it is attached, so _cleanupDepthBuffers can still find the buffer if attaching
    // fails.
    mDepthBufferPool[poolId].push_back(newBuffer);
    // Kept outside the check, so attaching does not depend on the macro evaluating its argument.
    const bool attached = renderTarget->attachDepthBuffer(newBuffer);
    VESK_CHECK(attached,
        "A new DepthBuffer for a RenderTarget was created, but after creation it says it's incompatible with that RT");
}

// Deletes the pooled buffers, sparing manual ones when cleanManualBuffers is false. The pool
// forgets those as well, so setDepthBufferFor no longer finds them and a later shutdown does not
// delete them.
void RenderSystem::_cleanupDepthBuffers(bool cleanManualBuffers)
{
    for (auto& pool : mDepthBufferPool) {
        for (DepthBuffer* buffer : pool.second) {
            if (cleanManualBuffers || !buffer->isManual())
                delete buffer;
        }
    }
    // A manual buffer that stays is the host's again.
    mDepthBufferPool.clear();
}

// Stores the bare pointer, so a listener has to be removed before it is destroyed. Adding it twice
// makes fireEvent call it twice, and one removeListener call drops both entries.
void RenderSystem::addListener(Listener* l)
{
    mEventListeners.push_back(l);
}

void RenderSystem::removeListener(Listener* l)
{
    mEventListeners.remove(l);
}

void RenderSystem::setSharedListener(Listener* listener)
{
    msSharedEventListener = listener;
}

RenderSystem::Listener* RenderSystem::getSharedListener()
{
    return msSharedEventListener;
}

void RenderSystem::fireEvent(const String& name, const NameValuePairList* params)
{
    for (Listener* l : mEventListeners)
        l->eventOccurred(name, params);
    if (msSharedEventListener)
        msSharedEventListener->eventOccurred(name, params);
}

// Stores the pointer without copying, so the object has to stay alive while it is current. The
// flag then keeps _newRenderSystemCapabilities from replacing it with the render system's own
// record.
void RenderSystem::useCustomRenderSystemCapabilities(RenderSystemCapabilities* capabilities)
{
    if (mInitialised) {
        VESK_THROW(Exception::EXC_INTERNAL_ERROR,
            "Custom render capabilities must be set before the RenderSystem is initialised.",
            "RenderSystem::useCustomRenderSystemCapabilities");
    }
    mCurrentCapabilities = capabilities;
    mUseCustomCapabilities = true;
}

// Makes a new record carrying only the render system's name, for the caller to fill. It becomes
// current unless a custom set was given, and is returned either way. Another call replaces it, so
// earlier returned pointers must not be kept.
RenderSystemCapabilities* RenderSystem::_newRenderSystemCapabilities()
{
    mRealCapabilities.reset(new RenderSystemCapabilities());
    mRealCapabilities->setRenderSystemName(getRenderSystemName());
    if (!mUseCustomCapabilities)
        mCurrentCapabilities = mRealCapabilities.get();
    return mRealCapabilities.get();
}

DriverVersion RenderSystem::getDriverVersion() const
{
    return mCurrentCapabilities ? mCurrentCapabilities->getDriverVersion() : DriverVersion();
}

// Without capabilities the shader scheme is chosen, just as for a set that lacks
// RSC_FIXED_FUNCTION.
String RenderSystem::_getDefaultViewportMaterialScheme() const
{
    // [later] The material manager's MaterialManager::DEFAULT_SCHEME_NAME ("Default").
    if (mCurrentCapabilities && mCurrentCapabilities->hasCapability(RSC_FIXED_FUNCTION))
        return kFixedFunctionViewportScheme;
    return kShaderViewportScheme;
}

void RenderSystem::convertColourValue(const ColourValue& colour, uint32* pDest)
{
    *pDest = VertexElement::convertColourValue(colour, getPackedColourType());
}

// Advances to the next iteration and tells the caller whether to draw again. With a count of 3,
// the first draw is followed by true (number 1, count 2), true (number 2, count 1) and then false,
// which makes three draws. _render sets the number back to 0 for the next operation.
bool RenderSystem::updatePassIterationRenderState()
{
    if (mCurrentPassIterationCount <= 1)
        return false;
    ++mCurrentPassIterationNum;
    --mCurrentPassIterationCount;
    // [later] Program parameters: each bound parameter set (vertex, geometry, fragment, hull, domain,
    // compute) advances its pass-iteration auto constant (incPassIterationNumber). None can be bound before
    // program parameters exist.
    return true;
}

// Null is accepted and removes the buffer. A buffer without instance data throws before the member
// changes, so the former one stays set.
void RenderSystem::setGlobalInstanceVertexBuffer(const HardwareVertexBufferSharedPtr& val)
{
    if (val && !val->isInstanceData()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "A none instance data vertex buffer was set to be the global instance vertex buffer.",
            "RenderSystem::setGlobalInstanceVertexBuffer");
    }
    mGlobalInstanceVertexBuffer = val;
}

void RenderSystem::setGlobalInstanceVertexBufferVertexDeclaration(VertexDeclaration* val)
{
    mGlobalInstanceVertexBufferVertexDeclaration = val;
}

VertexDeclaration* RenderSystem::getGlobalInstanceVertexBufferVertexDeclaration() const
{
    return mGlobalInstanceVertexBufferVertexDeclaration;
}

void RenderSystem::setDeriveDepthBias(bool derive, float baseValue, float multiplier, float slopeScale)
{
    mDerivedDepthBias = derive;
    mDerivedDepthBiasBase = baseValue;
    mDerivedDepthBiasMultiplier = multiplier;
    mDerivedDepthBiasSlopeScale = slopeScale;
}

} // namespace Vesk

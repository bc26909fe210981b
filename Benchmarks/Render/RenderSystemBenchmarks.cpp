// The render-system base's own cost, measured over a render system whose plug-in slots do nothing: the
// statistics and clip-plane check of a draw, the ten steps of a texture unit, and a frame of targets and
// viewports without a scene. Heap allocations are counted per operation; none is expected.
#include <VeskLogManager.h>
#include <VeskRenderOperation.h>
#include <VeskRenderSystem.h>
#include <VeskRenderWindow.h>
#include <VeskRoot.h>
#include <VeskVertexIndexData.h>
#include <VeskViewport.h>

#include "VeskBenchmarkAllocations.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace Vesk;

// A window without a surface. create only fills in the base's fields, and the remaining operations
// do nothing or report an open window that needs no flipping, so what gets timed is the base's own
// bookkeeping.
class NullWindow : public RenderWindow {
public:
    void create(
        const String& name, unsigned int width, unsigned int height, bool fullScreen, const NameValuePairList*) override
    {
        mName = name;
        mWidth = width;
        mHeight = height;
        mIsFullScreen = fullScreen;
    }
    void destroy() override { }
    void resize(unsigned int, unsigned int) override { }
    void reposition(int, int) override { }
    bool isClosed() const override { return false; }
    void copyContentsToMemory(const Box&, const PixelBox&, FrameBuffer) override { }
    bool needsTextureFlipping() const override { return false; }
};

/// Every plug-in slot does nothing; only the base's work is measured.
class NullRenderSystem : public RenderSystem {
public:
    // Called here and not left to the base destructor, because by then this class's overrides are
    // gone and a virtual call could no longer reach them.
    ~NullRenderSystem() override { shutdown(); }
    const String& getRenderSystemName() const override { return mName; }
    ConfigOptionMap& getOptionTable() override { return mOptions; }
    void setOptionValue(const String&, const String&) override { }
    String checkOptionValues() override { return String(); }
    // create runs before attachRenderTarget, so the window already has its name and size when it
    // is registered. The pointer then goes to the base and the caller; this class keeps no copy
    // and deletes nothing itself.
    RenderWindow* makeRenderWindow(const String& name, unsigned int width, unsigned int height, bool fullScreen,
        const NameValuePairList* miscParams) override
    {
        auto* window = new NullWindow();
        window->create(name, width, height, fullScreen, miscParams);
        attachRenderTarget(*window);
        return window;
    }
    MultiRenderTarget* makeMultiRenderTarget(const String&) override { return nullptr; }
    // The memory barrier stands in for the side effect of a real bind: the compiler has to finish
    // earlier stores and cannot discard the state the base prepared for this call. The filter and
    // clip-plane slots use it for the same reason.
    void _bindUnitTexture(size_t, bool, const TexturePtr&) override { benchmark::ClobberMemory(); }
    void _bindUnitFilter(size_t, FilterType, FilterOptions) override { benchmark::ClobberMemory(); }
    void _bindUnitCompareEnabled(size_t, bool) override { }
    void _bindUnitCompareFunction(size_t, CompareFunction) override { }
    void _bindUnitAnisotropy(size_t, unsigned int) override { }
    void _bindUnitAddressing(size_t, const UVWAddressingMode&) override { }
    void _bindUnitBorderColour(size_t, const ColourValue&) override { }
    void _bindUnitMipmapBias(size_t, float) override { }
    void _applySceneBlend(SceneBlendFactor, SceneBlendFactor, SceneBlendOperation) override { }
    void _applyAlphaReject(CompareFunction, unsigned char, bool) override { }
    DepthBuffer* _makeDepthBufferFor(RenderTarget*) override { return nullptr; }
    void _openFrame() override { }
    void _closeFrame() override { }
    // This slot and the culling one do record their argument, since the current viewport and
    // culling mode live in fields of the base that would otherwise go stale.
    void _applyViewport(Viewport* vp) override { mActiveViewport = vp; }
    void _applyCullingMode(CullingMode mode) override { mCullingMode = mode; }
    void _applyDepthState(bool, bool, CompareFunction) override { }
    void _applyDepthCheck(bool) override { }
    void _applyDepthWrite(bool) override { }
    void _applyDepthFunction(CompareFunction) override { }
    void _applyColourWrite(bool, bool, bool, bool) override { }
    void _applyDepthBias(float, float) override { }
    VertexElementType getPackedColourType() const override { return VET_COLOUR_ABGR; }
    // Passes the projection through unchanged, so no conversion cost enters the figures.
    void _toApiProjection(const Matrix4& matrix, Matrix4& dest, bool) override { dest = matrix; }
    void _applyPolygonMode(PolygonMode) override { }
    void _applyStencilCheck(bool) override { }
    void _applyStencilState(CompareFunction, uint32, uint32, uint32, StencilOperation, StencilOperation,
        StencilOperation, bool, bool) override
    {
    }
    void applyProgramParameters(GpuProgramType, const GpuProgramParametersSharedPtr&, uint16) override { }
    void applyScissor(bool, size_t, size_t, size_t, size_t) override { }
    void clearTargetBuffers(unsigned int, const ColourValue&, Real, unsigned short) override { }
    Real texelOffsetHorizontal() override { return 0.0f; }
    Real texelOffsetVertical() override { return 0.0f; }
    Real depthInputMaximum() override { return 1.0f; }
    void beforeWorkerThreads() override { }
    void afterWorkerThreads() override { }
    void attachWorkerThread() override { }
    unsigned int countDisplayMonitors() const override { return 1; }
    void openGpuMarker(const String&) override { }
    void closeGpuMarker(const String&) override { }
    void placeGpuMarker(const String&) override { }

    using RenderSystem::_applyTextureUnitSettings;

protected:
    void _applyClipPlanes(const PlaneList&) override { benchmark::ClobberMemory(); }

private:
    // Returned by reference from getRenderSystemName, so it has to live as long as the render
    // system. The option map below is handed out in the same way and stays empty here.
    String mName = "Null Render System";
    ConfigOptionMap mOptions;
};

/// A silent log for one run.
struct QuietLog {
    // The log manager member is built before this constructor body uses it. Each benchmark
    // declares its QuietLog first, so logging exists before the render system is created and is
    // destroyed after it.
    QuietLog() { logs.createLog("render-bench.log", true, false, true); }
    LogManager logs;
};

// Divides the allocations since `before` by the iteration count, so it has to be called after the
// timed loop; 2000 allocations over 1000 iterations show as 2. Take `before` once the set-up is
// finished, or its allocations are counted as well.
void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/op"] = benchmark::Counter(
        static_cast<double>(VeskBench::allocationCount() - before) / static_cast<double>(state.iterations()));
}

} // namespace

// One draw's statistics and clip-plane check.
static void BM_RenderBase(benchmark::State& state)
{
    QuietLog log;
    NullRenderSystem rs;
    VertexData vertexData(nullptr, nullptr);
    // Only the counts are filled in. The plug-in slots draw nothing, so no vertex or index buffers
    // are needed behind them.
    vertexData.numVertices = 24;
    IndexData indexData;
    indexData.numIndexes = 36;
    RenderOperation op;
    // The operation stores plain pointers to the locals above, which must stay alive for as long
    // as it is rendered.
    op.vertexData = &vertexData;
    op.indexData = &indexData;
    // One draw before the count starts keeps anything allocated on first use out of the per-draw
    // figure.
    rs._render(op);
    const long before = VeskBench::allocationCount();
    for (auto _ : state) {
        rs._render(op);
        // Reading the face count on each pass makes the statistics an observed result, so their
        // update cannot be removed.
        benchmark::DoNotOptimize(rs._getFaceCount());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RenderBase);

// The ten steps of one texture unit (about a dozen plug-in calls).
static void BM_TextureUnitSettings(benchmark::State& state)
{
    QuietLog log;
    NullRenderSystem rs;
    NullRenderSystem::TextureUnitSettings unit;
    // Border addressing on one axis makes the border colour a meaningful part of the unit's state;
    // the other two axes clamp.
    unit.addressingMode = {TAM_BORDER, TAM_CLAMP, TAM_CLAMP};
    // No warm-up call comes first, so an allocation made by the first pass would show up here,
    // spread over the iterations.
    const long before = VeskBench::allocationCount();
    for (auto _ : state)
        rs._applyTextureUnitSettings(3, unit);
    reportAllocations(state, before);
}
BENCHMARK(BM_TextureUnitSettings);

// A frame of state.range(0) windows with two viewports each and no scene, through Root: the frame events,
// the target updates in priority order with their events and statistics, and the swaps.
static void BM_IdleFrame(benchmark::State& state)
{
    QuietLog log;
    NullRenderSystem rs;
    {
        // The inner block destroys Root before the render system it points to and before the log.
        // Declaring all three at the same level in another order could leave Root with a dangling
        // pointer.
        Root root("", "", "");
        root.addRenderSystem(&rs);
        root.setRenderSystem(&rs);
        // The render system has to be chosen before this call. false means that no window is
        // created automatically, so the loop below alone decides how many there are.
        root.initialise(false);
        for (int64_t i = 0; i < state.range(0); ++i) {
            RenderWindow* window = root.createRenderWindow("window" + std::to_string(i), 640, 480, false);
            // The two viewports split the window into a left and a right half and have different
            // z-orders, 0 and 1. The null camera is what leaves them without a scene.
            window->addViewport(nullptr, 0, 0.0f, 0.0f, 0.5f, 1.0f);
            window->addViewport(nullptr, 1, 0.5f, 0.0f, 0.5f, 1.0f);
        }
        // A first frame outside the measurement takes the one-time work, such as containers
        // growing to their working size.
        root.renderOneFrame();
        const long before = VeskBench::allocationCount();
        for (auto _ : state)
            benchmark::DoNotOptimize(root.renderOneFrame());
        reportAllocations(state, before);
        // Shut down after the report, so its allocations are not counted, and inside the block,
        // while the render system is still alive.
        root.shutdown();
    }
}
// The argument is the number of windows, so the runs cover 2, 8 and 32 viewports and show how the
// cost grows with the targets.
BENCHMARK(BM_IdleFrame)->Arg(1)->Arg(4)->Arg(16);

// The same targets updated by the render system alone, without Root's frame events.
static void BM_UpdateAllRenderTargets(benchmark::State& state)
{
    QuietLog log;
    NullRenderSystem rs;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // Calls the render system directly; makeRenderWindow attaches the window itself, so the
        // update below finds it without Root.
        RenderWindow* window = rs.makeRenderWindow("window" + std::to_string(i), 640, 480, false, nullptr);
        window->addViewport(nullptr, 0, 0.0f, 0.0f, 0.5f, 1.0f);
        window->addViewport(nullptr, 1, 0.5f, 0.0f, 0.5f, 1.0f);
    }
    const long before = VeskBench::allocationCount();
    for (auto _ : state) {
        // The update is asked not to swap, and the swap follows as a separate pass over the
        // targets.
        rs._updateAllRenderTargets(false);
        rs._swapAllRenderTargetBuffers();
    }
    reportAllocations(state, before);
}
// Four windows match the middle case of BM_IdleFrame, so the gap between the two figures is
// roughly what Root adds to a frame.
BENCHMARK(BM_UpdateAllRenderTargets)->Arg(4);

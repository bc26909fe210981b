// What the OpenGL render system adds to a draw and costs per frame, on the headless context:
// - a draw of cached state through _render, next to the same GL draw call made directly (the driver's share),
//   and draws alternating between two vertex arrays;
// - an empty frame on the headless window: applying the viewport, clearing colour and depth, swapping (a
//   flush), with and without waiting for the GPU to finish.
// Heap allocations are counted per operation; none is expected in the steady state.
#include <VeskGLContext.h>
#include <VeskGLHardwareBufferManager.h>
#include <VeskGLRenderSystem.h>
#include <VeskGLStateCache.h>
#include <VeskGLVertexArrayCache.h>
#include <VeskLogManager.h>
#include <VeskRenderOperation.h>
#include <VeskRenderWindow.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexIndexData.h>
#include <VeskViewport.h>

#include "VeskBenchmarkAllocations.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace Vesk;

const char* const kVertexShader = "#version 430 core\n"
                                  "layout(location = 0) in vec3 position;\n"
                                  "void main() { gl_Position = vec4(position, 1.0); }\n";
const char* const kFragmentShader = "#version 430 core\n"
                                    "out vec4 colour;\n"
                                    "void main() { colour = vec4(1.0); }\n";

GLuint linkProgram()
{
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &kVertexShader, nullptr);
    glCompileShader(vs);
    const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fs, 1, &kFragmentShader, nullptr);
    glCompileShader(fs);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

/// A render system with a headless window, a viewport, a program and two small indexed meshes whose
/// triangles have no area (so the rasteriser has nothing to do and the CPU side is what is measured).
struct GLBench {
    std::unique_ptr<LogManager> logs;
    std::unique_ptr<GLRenderSystem> renderSystem;
    RenderWindow* window = nullptr;
    Viewport* viewport = nullptr;
    GLuint program = 0;
    std::unique_ptr<VertexData> vertexData[2];
    std::unique_ptr<IndexData> indexData[2];
    std::string failure;

    GLBench()
    {
        logs.reset(new LogManager());
        logs->createLog("glbench.log", true, false, true);
        String reason;
        if (!GLContext::probeDisplay(GLContext::PLATFORM_SURFACELESS, nullptr, reason)) {
            failure = "no EGL display: " + reason;
            return;
        }
        renderSystem.reset(new GLRenderSystem());
        renderSystem->setOptionValue("Video Mode", "800 x 600");
        window = renderSystem->_initialise(true, "bench");
        viewport = window->addViewport(nullptr);
        program = linkProgram();
        for (int i = 0; i < 2; ++i) {
            vertexData[i].reset(new VertexData());
            vertexData[i]->vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
            const float vertices[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            HardwareVertexBufferSharedPtr buffer =
                HardwareBufferManager::getSingleton().createVertexBuffer(12, 4, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
            buffer->writeData(0, sizeof(vertices), vertices);
            vertexData[i]->bufferBinding->setBinding(0, buffer);
            vertexData[i]->numVertices = 4;
            indexData[i].reset(new IndexData());
            const uint16 indexes[6] = {0, 1, 2, 0, 2, 3};
            indexData[i]->indexBuf = HardwareBufferManager::getSingleton().createIndexBuffer(
                HardwareIndexBuffer::INDEX_16BIT, 6, HardwareBuffer::BUF_STATIC_WRITE_ONLY);
            indexData[i]->indexBuf->writeData(0, sizeof(indexes), indexes);
            indexData[i]->numIndexes = 6;
        }
        renderSystem->_applyViewport(viewport);
        renderSystem->_useGLProgram(program);
    }
    ~GLBench()
    {
        if (!renderSystem)
            return;
        for (int i = 0; i < 2; ++i) {
            indexData[i].reset();
            vertexData[i].reset();
        }
        glDeleteProgram(program);
        renderSystem->shutdown();
    }
    RenderOperation operation(int i) const
    {
        RenderOperation op;
        op.vertexData = vertexData[i].get();
        op.indexData = indexData[i].get();
        return op;
    }
};

GLBench& bench()
{
    static GLBench instance;
    return instance;
}

/// The shared set-up, or null (the benchmark marked as skipped, with the reason) without an EGL display.
GLBench* benchOrSkip(benchmark::State& state)
{
    GLBench& b = bench();
    if (!b.failure.empty()) {
        state.SkipWithError(b.failure.c_str());
        return nullptr;
    }
    return &b;
}

void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/op"] =
        benchmark::Counter(double(VeskBench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}

// Draw calls queue up in the driver; a flush now and then keeps the queue from growing without bound.
const int kFlushEvery = 4096;

void BM_GLDrawElementsDirect(benchmark::State& state)
{
    GLBench* ready = benchOrSkip(state);
    if (!ready)
        return;
    GLBench& b = *ready;
    const GLuint array = b.renderSystem->getBufferManager()->getVertexArrayCache().prepare(
        b.vertexData[0]->vertexLayout, b.vertexData[0]->bufferBinding, b.indexData[0]->indexBuf.get());
    b.renderSystem->getStateCache().bindVertexArray(array);
    int count = 0;
    for (auto _ : state) {
        glDrawElementsInstancedBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 1, 0);
        if (++count % kFlushEvery == 0)
            glFlush();
    }
    glFinish();
}
BENCHMARK(BM_GLDrawElementsDirect);

void BM_RenderCachedState(benchmark::State& state)
{
    GLBench* ready = benchOrSkip(state);
    if (!ready)
        return;
    GLBench& b = *ready;
    const RenderOperation op = b.operation(0);
    b.renderSystem->_render(op);
    int count = 0;
    const long before = VeskBench::allocationCount();
    for (auto _ : state) {
        b.renderSystem->_render(op);
        if (++count % kFlushEvery == 0)
            glFlush();
    }
    reportAllocations(state, before);
    glFinish();
}
BENCHMARK(BM_RenderCachedState);

void BM_RenderAlternatingArrays(benchmark::State& state)
{
    GLBench* ready = benchOrSkip(state);
    if (!ready)
        return;
    GLBench& b = *ready;
    const RenderOperation ops[2] = {b.operation(0), b.operation(1)};
    b.renderSystem->_render(ops[0]);
    b.renderSystem->_render(ops[1]);
    int count = 0;
    const long before = VeskBench::allocationCount();
    for (auto _ : state) {
        b.renderSystem->_render(ops[count & 1]);
        if (++count % kFlushEvery == 0)
            glFlush();
    }
    reportAllocations(state, before);
    glFinish();
}
BENCHMARK(BM_RenderAlternatingArrays);

void BM_VertexArrayCachePrepare(benchmark::State& state)
{
    GLBench* ready = benchOrSkip(state);
    if (!ready)
        return;
    GLBench& b = *ready;
    GLVertexArrayCache& cache = b.renderSystem->getBufferManager()->getVertexArrayCache();
    const long before = VeskBench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.prepare(
            b.vertexData[0]->vertexLayout, b.vertexData[0]->bufferBinding, b.indexData[0]->indexBuf.get()));
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_VertexArrayCachePrepare);

// An empty frame on the 800 x 600 headless window: the work the CPU hands over.
void BM_EmptyFrame(benchmark::State& state)
{
    GLBench* ready = benchOrSkip(state);
    if (!ready)
        return;
    GLBench& b = *ready;
    const long before = VeskBench::allocationCount();
    for (auto _ : state) {
        b.renderSystem->_applyViewport(b.viewport);
        b.renderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, ColourValue(0.2f, 0.3f, 0.4f, 1.0f));
        b.window->swapBuffers();
    }
    reportAllocations(state, before);
    glFinish();
}
BENCHMARK(BM_EmptyFrame);

// The same frame, waiting until the GPU (llvmpipe's threads) has cleared the window.
void BM_EmptyFrameFinished(benchmark::State& state)
{
    GLBench* ready = benchOrSkip(state);
    if (!ready)
        return;
    GLBench& b = *ready;
    for (auto _ : state) {
        b.renderSystem->_applyViewport(b.viewport);
        b.renderSystem->clearTargetBuffers(FBT_COLOUR | FBT_DEPTH, ColourValue(0.2f, 0.3f, 0.4f, 1.0f));
        b.window->swapBuffers();
        glFinish();
    }
}
BENCHMARK(BM_EmptyFrameFinished)->UseRealTime();

} // namespace

// Buffer locking through a shadow, the temporary-copy pool in the steady state, and the vertex-cache
// optimiser on large grids.

#include <VeskDefaultHardwareBufferManager.h>
#include <VeskHardwareBufferManager.h>
#include <VeskVertexBufferBinding.h>
#include <VeskVertexDeclaration.h>
#include <VeskVertexIndexData.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Vesk;

namespace {

// A GPU buffer whose video memory is a plain block: what remains is the engine's own cost.
class MemoryGpuVertexBuffer : public HardwareVertexBuffer {
public:
    // The base class is constructed before mGpu, so mSizeInBytes already holds the buffer's byte
    // size when it sizes the block standing in for video memory.
    MemoryGpuVertexBuffer(
        HardwareBufferManagerBase* mgr, size_t vertexSize, size_t numVertices, Usage usage, bool useShadow)
        : HardwareVertexBuffer(mgr, vertexSize, numVertices, usage, false, useShadow), mGpu(mSizeInBytes)
    {
    }
    // Offset and length are trusted as given, so the caller must keep offset + length within mGpu.
    void readData(size_t offset, size_t length, void* dest) override
    {
        std::memcpy(dest, mGpu.data() + offset, length);
    }
    void writeData(size_t offset, size_t length, const void* source, bool) override
    {
        std::memcpy(mGpu.data() + offset, source, length);
    }

protected:
    // Hands out a pointer straight into mGpu, so what is written through it is already in place
    // and unlockImpl has nothing to copy back. The pointer stays good because mGpu is never
    // resized after construction.
    void* lockImpl(size_t offset, size_t, LockOptions) override { return mGpu.data() + offset; }
    void unlockImpl() override { }

private:
    std::vector<unsigned char> mGpu;
};

// Makes vertex buffers backed by plain memory and counts them. BM_TempCopiesSteadyState reads the
// count at two moments and reports the growth between them.
class CountingGpuManager : public DefaultHardwareBufferManagerBase {
public:
    HardwareVertexBufferSharedPtr createVertexBuffer(
        size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadow) override
    {
        ++created;
        HardwareVertexBufferSharedPtr buf(new MemoryGpuVertexBuffer(this, vertexSize, numVerts, usage, useShadow));
        // The manager is given the raw pointer while the caller receives the shared one. Buffers
        // also carry this manager as their owner, so the benchmark below lets go of them before
        // the manager is destroyed.
        _registerVertexBuffer(buf.get());
        return buf;
    }
    long created = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// A discard write and unlock of a shadowed dynamic buffer (the CPU writes the shadow, unlock uploads it), next
// to a plain memcpy of the same size.

void BM_Memcpy(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    // Filling both vectors up front touches their memory before timing starts, so the first
    // iteration does not pay for it.
    std::vector<unsigned char> src(size, 1), dst(size);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size);
        // Exposing the destination pointer and then clobbering memory makes the compiler treat the
        // copied bytes as used. Without the pair it could drop the memcpy as dead work.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_Memcpy)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// Shared by both discard benchmarks, so they run an identical loop and differ only in the buffer
// type. Bytes are counted once per iteration, as in BM_Memcpy, which makes the three throughput
// figures comparable.
template <typename Buffer> void discardWriteUnlock(benchmark::State& state, Buffer& buf)
{
    const size_t size = buf.getSizeInBytes();
    std::vector<unsigned char> src(size, 1);
    for (auto _ : state) {
        void* p = buf.lock(HardwareBuffer::LOCK_DISCARD);
        std::memcpy(p, src.data(), size);
        buf.unlock();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_ShadowedDiscardWriteUnlock(benchmark::State& state)
{
    // Built directly with no manager, since only lock and unlock are exercised. With 32-byte
    // vertices, 65536 bytes gives 2048 vertices, so the buffer is exactly as large as the
    // argument. An argument that is not a multiple of 32 would be rounded down.
    MemoryGpuVertexBuffer buf(nullptr, 32, static_cast<size_t>(state.range(0)) / 32,
        HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, true);
    discardWriteUnlock(state, buf);
}
BENCHMARK(BM_ShadowedDiscardWriteUnlock)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_SystemMemoryDiscardWriteUnlock(benchmark::State& state)
{
    DefaultHardwareVertexBuffer buf(
        32, static_cast<size_t>(state.range(0)) / 32, HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE);
    discardWriteUnlock(state, buf);
}
BENCHMARK(BM_SystemMemoryDiscardWriteUnlock)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// ---------------------------------------------------------------------------------------------------------------
// Software skinning's temporary copies: 100 skinned users for 1,000 frames. Each frame every user checks its
// copies out (borrowing again only if they were taken back), binds them and writes its positions; the frame
// ends with the pool's release step. Goal: no buffer is created after the first frame.

void BM_TempCopiesSteadyState(benchmark::State& state)
{
    const int users = static_cast<int>(state.range(0));
    const int framesPerRun = 1000;
    long createdAfterFirstFrame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh manager for each run starts with an empty pool, so the first frame always has to
        // create the copies. It is declared before the containers and therefore outlives the
        // buffers they hold.
        CountingGpuManager mgr;
        std::vector<std::unique_ptr<VertexData>> sources;
        std::vector<std::unique_ptr<VertexData>> targets;
        std::vector<std::unique_ptr<TempBlendedBufferInfo>> infos;
        for (int i = 0; i < users; ++i) {
            sources.emplace_back(new VertexData(&mgr));
            sources.back()->vertexLayout->addElement(0, 0, VET_FLOAT3, SEM_POSITION);
            // The normal follows the 12 bytes of the position, giving the 24-byte vertex used for
            // the buffer below: 500 vertices, or 12000 bytes per user.
            sources.back()->vertexLayout->addElement(0, 12, VET_FLOAT3, SEM_NORMAL);
            sources.back()->bufferBinding->setBinding(
                0, mgr.createVertexBuffer(24, 500, HardwareBuffer::BUF_STATIC_WRITE_ONLY, false));
            // The temporary copies are bound to a clone, which leaves the source's own bindings
            // untouched for the whole run.
            targets.emplace_back(sources.back()->clone(false, &mgr));
            infos.emplace_back(new TempBlendedBufferInfo);
            infos.back()->extractFrom(sources.back().get());
        }
        const long createdBefore = mgr.created;
        long createdAtFirstFrameEnd = 0;
        state.ResumeTiming();

        for (int f = 0; f < framesPerRun; ++f) {
            for (int i = 0; i < users; ++i) {
                TempBlendedBufferInfo& info = *infos[i];
                if (!info.buffersCheckedOut(true, true))
                    info.checkoutTempCopies(true, true);
                info.bindTempCopies(targets[i].get(), false);
                HardwareVertexBuffer* dest = targets[i]->bufferBinding->getBuffer(0).get();
                // Only the first float is written, so the frame time shows the cost of checkout,
                // binding and locking rather than of skinning arithmetic.
                float* p = static_cast<float*>(dest->lock(HardwareBuffer::LOCK_DISCARD));
                p[0] = static_cast<float>(f);
                dest->unlock();
            }
            mgr._releaseBufferCopies(false);
            // The baseline is taken after the first frame's release step, so the source buffers
            // and the first round of copies are both left out of the growth measured later.
            if (f == 0)
                createdAtFirstFrameEnd = mgr.created;
        }

        state.PauseTiming();
        // Summed over all benchmark iterations and reported as a total, not an average, so a
        // single late creation in any run is enough to make the counter non-zero.
        createdAfterFirstFrame += mgr.created - createdAtFirstFrameEnd;
        benchmark::DoNotOptimize(createdBefore);
        // Cleared by hand while the timer is paused, so freeing the users' buffers is not charged
        // to the frames.
        infos.clear();
        targets.clear();
        sources.clear();
        state.ResumeTiming();
    }
    // A rate counter divides by the measured time: one iteration of 1000 frames taking 50 ms
    // reports 20000 frames per second.
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * framesPerRun, benchmark::Counter::kIsRate);
    state.counters["created_after_first_frame"] = static_cast<double>(createdAfterFirstFrame);
}
BENCHMARK(BM_TempCopiesSteadyState)->Arg(100)->Unit(benchmark::kMillisecond);

// The once-a-frame release step with many licences that stay touched.
void BM_ReleaseBufferCopies(benchmark::State& state)
{
    const int licences = static_cast<int>(state.range(0));
    DefaultHardwareBufferManagerBase mgr;
    auto source = mgr.createVertexBuffer(12, 4, HardwareBuffer::BUF_STATIC);
    // Holding the pointers keeps all the copies borrowed, and the loop touches each one before
    // every release, so every iteration walks the same set. The reported time therefore covers
    // touching as well as releasing.
    std::vector<HardwareVertexBufferSharedPtr> copies;
    for (int i = 0; i < licences; ++i)
        copies.push_back(mgr.allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, nullptr));
    for (auto _ : state) {
        for (auto& c : copies)
            mgr.touchVertexBufferCopy(c);
        mgr._releaseBufferCopies(false);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * licences);
}
BENCHMARK(BM_ReleaseBufferCopies)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------------------------
// The vertex-cache optimiser on grids of 100k and 1M triangles, in row order and shuffled, with the misses of a
// 16-entry FIFO cache before and after.

std::vector<uint32> gridIndexes(uint32 w, uint32 h, bool shuffled)
{
    std::vector<std::array<uint32, 3>> tris;
    tris.reserve(static_cast<size_t>(w) * h * 2);
    for (uint32 y = 0; y < h; ++y) {
        for (uint32 x = 0; x < w; ++x) {
            // Vertices are numbered row by row, w + 1 to a row. With w = 250, cell x = 0, y = 1
            // has v0 = 251, v1 = 252, v2 = 502 and v3 = 503. The two triangles share the edge
            // v1-v2 and wind the same way.
            const uint32 v0 = y * (w + 1) + x, v1 = v0 + 1, v2 = v0 + w + 1, v3 = v2 + 1;
            tris.push_back({v0, v1, v2});
            tris.push_back({v2, v1, v3});
        }
    }
    if (shuffled) {
        // The fixed seed repeats the same order on every run. Whole triangles are shuffled, never
        // single indexes, so the mesh stays the same and only its drawing order changes.
        std::mt19937 rng(7);
        std::shuffle(tris.begin(), tris.end(), rng);
    }
    std::vector<uint32> flat;
    flat.reserve(tris.size() * 3);
    for (auto& t : tris)
        flat.insert(flat.end(), t.begin(), t.end());
    return flat;
}

void BM_OptimiseVertexCacheTriList(benchmark::State& state)
{
    const uint32 w = static_cast<uint32>(state.range(0));
    const uint32 h = static_cast<uint32>(state.range(1));
    const bool shuffled = state.range(2) != 0;
    const std::vector<uint32> flat = gridIndexes(w, h, shuffled);
    // The largest index is one less than the vertex count, so 65536 vertices still fit 16 bits.
    // The 250 x 200 grid has 251 * 201 = 50451 vertices and uses 16-bit indexes; 1000 x 500 has
    // 501501 and needs 32-bit ones.
    const HardwareIndexBuffer::IndexType type =
        (w + 1) * (h + 1) <= 65536 ? HardwareIndexBuffer::INDEX_16BIT : HardwareIndexBuffer::INDEX_32BIT;

    DefaultHardwareBufferManagerBase mgr;
    IndexData data;
    data.indexBuf = mgr.createIndexBuffer(type, flat.size(), HardwareBuffer::BUF_STATIC);
    data.numIndexes = static_cast<uint32>(flat.size());
    auto upload = [&] {
        if (type == HardwareIndexBuffer::INDEX_32BIT) {
            data.indexBuf->writeData(0, flat.size() * 4, flat.data());
        }
        else {
            // Narrowing loses nothing here, because this branch is taken only when every index is
            // at most 65535.
            std::vector<uint16> narrow(flat.begin(), flat.end());
            data.indexBuf->writeData(0, narrow.size() * 2, narrow.data());
        }
    };
    VertexCacheProfiler profiler(16);
    upload();
    profiler.profile(data.indexBuf);
    const double missesBefore = profiler.getMisses();

    for (auto _ : state) {
        state.PauseTiming();
        // The optimiser rewrites the buffer in place, so the original order is restored before
        // each pass. Otherwise every iteration after the first would be timed on indexes that are
        // already optimised.
        upload();
        state.ResumeTiming();
        data.optimiseVertexCacheTriList();
    }

    // Without the reset, the misses and cache contents of the first profile would carry into the
    // second. The buffer now holds the result of the last timed pass.
    profiler.reset();
    profiler.profile(data.indexBuf);
    const double tris = static_cast<double>(flat.size() / 3);
    state.counters["triangles"] = tris;
    // Misses per triangle: 70000 misses over 100000 triangles give 0.7. The worst case is 3, when
    // every index misses.
    state.counters["acmr_before"] = missesBefore / tris;
    state.counters["acmr_after"] = profiler.getMisses() / tris;
    state.counters["misses_before"] = missesBefore;
    state.counters["misses_after"] = profiler.getMisses();
}
// Width, height and shuffle flag. Two triangles per cell make 250 x 200 the 100k case and 1000 x
// 500 the 1M case.
BENCHMARK(BM_OptimiseVertexCacheTriList)
    ->Args({250, 200, 0})
    ->Args({250, 200, 1})
    ->Args({1000, 500, 0})
    ->Args({1000, 500, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

// Megapixels per second of bulk pixel conversion on 1024 x 1024 images, consecutive and pitched, next to
// memcpy of the same bytes. The "allocs" counter reports heap allocations per conversion.

#include <VeskPixelFormat.h>

#include "VeskBenchmarkAllocations.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace Vesk;

const uint32 kSize = 1024;
// A pitched box sits inside a buffer 64 pixels wider and 8 rows taller, one pixel in from the left.
const uint32 kPadX = 64;
const uint32 kPadY = 8;

// Owns the pixels and a box describing them. The box points into bytes, so the vector must not be
// resized, and a copied Image would have a box that still refers to the original's pixels.
struct Image {
    Image(PixelFormat pf, bool pitched)
        : bytes(
              size_t(kSize + (pitched ? kPadX : 0)) * (kSize + (pitched ? kPadY : 0)) * PixelUtil::getNumElemBytes(pf))
    {
        // A fixed seed gives each run the same pixels. The whole buffer is filled, padding
        // included.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> v(0.0f, 1.0f);
        const size_t elem = PixelUtil::getNumElemBytes(pf);
        for (size_t i = 0; i + elem <= bytes.size(); i += elem)
            PixelUtil::packColour(v(rng), v(rng), v(rng), v(rng), pf, bytes.data() + i);
        if (pitched) {
            // The box spans 1 to 1025 in both directions, so it is still 1024 x 1024 pixels and
            // fits inside the 1088 x 1032 buffer.
            box = PixelBox(Box(1, 1, 1 + kSize, 1 + kSize), pf, bytes.data());
            // Pitches are counted in pixels, not bytes, and must describe the whole buffer rather
            // than the box: 1088 per row and 1088 * 1032 = 1122816 per slice.
            box.rowPitch = kSize + kPadX;
            box.slicePitch = (kSize + kPadX) * (kSize + kPadY);
        }
        else {
            box = PixelBox(kSize, kSize, 1, pf, bytes.data());
        }
    }
    std::vector<uint8> bytes;
    PixelBox box;
};

void convert(benchmark::State& state, PixelFormat from, PixelFormat to, bool pitched)
{
    Image src(from, pitched);
    Image dst(to, pitched);
    long allocations = 0;
    for (auto _ : state) {
        // Read right around the conversion, so only its own allocations are counted and the set-up
        // of the images is left out.
        const long before = VeskBench::allocationCount();
        PixelUtil::bulkPixelConversion(src.box, dst.box);
        allocations += VeskBench::allocationCount() - before;
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    const int64_t pixels = int64_t(kSize) * kSize;
    state.SetItemsProcessed(state.iterations() * pixels);
    // Counts bytes read plus bytes written: R8G8B8 to A8R8G8B8 is 3 + 4 = 7 per pixel.
    state.SetBytesProcessed(
        state.iterations() * pixels * int64_t(PixelUtil::getNumElemBytes(from) + PixelUtil::getNumElemBytes(to)));
    // One conversion is 1048576 pixels, or about 1.05 megapixels, so 1 ms per conversion shows as
    // roughly 1049 MPix/s.
    state.counters["MPix/s"] =
        benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
    state.counters["allocs"] = double(allocations) / double(state.iterations());
}

// memcpy of a 1024 x 1024 image of n bytes per pixel.
void copyBytes(benchmark::State& state, size_t bytesPerPixel)
{
    const size_t n = size_t(kSize) * kSize * bytesPerPixel;
    std::vector<uint8> src(n, 1), dst(n, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    const int64_t pixels = int64_t(kSize) * kSize;
    state.SetItemsProcessed(state.iterations() * pixels);
    // Doubled to count both the read and the write, as convert does, so the byte rates can be
    // compared directly.
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 2);
    state.counters["MPix/s"] =
        benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

// The three sizes match the 3-byte, 4-byte and four-float pixels converted below, giving each a
// memcpy figure to be held against.
BENCHMARK_CAPTURE(copyBytes, memcpy_3_bytes, 3);
BENCHMARK_CAPTURE(copyBytes, memcpy_4_bytes, 4);
BENCHMARK_CAPTURE(copyBytes, memcpy_16_bytes, 16);

// Source and destination formats are equal, so no channel has to change; compare it with
// memcpy_4_bytes.
BENCHMARK_CAPTURE(convert, A8R8G8B8_to_A8R8G8B8_copy, PF_A8R8G8B8, PF_A8R8G8B8, false);
BENCHMARK_CAPTURE(convert, R8G8B8_to_A8R8G8B8, PF_R8G8B8, PF_A8R8G8B8, false);
BENCHMARK_CAPTURE(convert, A8R8G8B8_to_A8B8G8R8, PF_A8R8G8B8, PF_A8B8G8R8, false);
BENCHMARK_CAPTURE(convert, A8R8G8B8_to_B8G8R8A8, PF_A8R8G8B8, PF_B8G8R8A8, false);
BENCHMARK_CAPTURE(convert, A8B8G8R8_to_R8G8B8A8, PF_A8B8G8R8, PF_R8G8B8A8, false);
BENCHMARK_CAPTURE(convert, L8_to_A8B8G8R8, PF_L8, PF_A8B8G8R8, false);
BENCHMARK_CAPTURE(convert, A8R8G8B8_to_R5G6B5, PF_A8R8G8B8, PF_R5G6B5, false);
BENCHMARK_CAPTURE(convert, FLOAT32_RGBA_to_A8R8G8B8, PF_FLOAT32_RGBA, PF_A8R8G8B8, false);

// The same conversions on pitched boxes, where rows are not adjacent in memory and the image
// cannot be treated as one continuous run.
BENCHMARK_CAPTURE(convert, pitched_A8R8G8B8_to_A8R8G8B8_copy, PF_A8R8G8B8, PF_A8R8G8B8, true);
BENCHMARK_CAPTURE(convert, pitched_R8G8B8_to_A8R8G8B8, PF_R8G8B8, PF_A8R8G8B8, true);
BENCHMARK_CAPTURE(convert, pitched_A8R8G8B8_to_A8B8G8R8, PF_A8R8G8B8, PF_A8B8G8R8, true);
BENCHMARK_CAPTURE(convert, pitched_L8_to_A8B8G8R8, PF_L8, PF_A8B8G8R8, true);
BENCHMARK_CAPTURE(convert, pitched_A8R8G8B8_to_R5G6B5, PF_A8R8G8B8, PF_R5G6B5, true);
BENCHMARK_CAPTURE(convert, pitched_FLOAT32_RGBA_to_A8R8G8B8, PF_FLOAT32_RGBA, PF_A8R8G8B8, true);

namespace {
// The flip works in place on one image, so each iteration turns over what the previous one left.
// The amount of work does not depend on which way up it is.
void flip(benchmark::State& state)
{
    Image img(PF_A8R8G8B8, false);
    long allocations = 0;
    for (auto _ : state) {
        const long before = VeskBench::allocationCount();
        PixelUtil::bulkPixelVerticalFlip(img.box);
        allocations += VeskBench::allocationCount() - before;
        benchmark::ClobberMemory();
    }
    const int64_t pixels = int64_t(kSize) * kSize;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["MPix/s"] =
        benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
    // Averaged over the iterations, so a value below one means that only some of the flips
    // allocated.
    state.counters["allocs"] = double(allocations) / double(state.iterations());
}
} // namespace
BENCHMARK(flip);

/*
 * Measures reading text line by line through three kinds of data stream, and moving arrays of
 * floats through a serializer, with a plain memcpy as the yardstick. The line benchmarks read the
 * same generated text, from memory or from a file written out of it on first use, so their rates
 * can be compared directly. The float benchmarks copy between two buffers of equal size, in native
 * or big-endian byte order. Where one stream serves all passes it is rewound before each, because
 * a pass leaves it at its end.
 */
#include <VeskDataStream.h>
#include <VeskSerializer.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

// About 10 MB of script-like text: lines of 5 to 90 characters, some indented, some with Windows line ends.
const std::string& scriptText()
{
    // The lambda runs once, on the first call; later calls return the same string, so pointers
    // into it stay good until exit.
    static const std::string text = [] {
        std::string t;
        t.reserve(10u << 20);
        const char* const words[] = {"material", "{", "pass", "texture_unit", "ambient", "0.5", "}", "scene_blend"};
        // The size is tested before a line is added, so the text ends with a complete line at or
        // just past 10 MiB.
        for (size_t i = 0; t.size() < (10u << 20); ++i) {
            if (i % 3 == 0)
                t += "    ";
            // Runs through 5, 42, 79, 30 and so on; 37 and 86 share no factor, so 86 lines in a
            // row cover each length from 5 to 90 once. The indent comes on top of this.
            const size_t length = 5 + (i * 37) % 86;
            std::string line;
            for (size_t w = i; line.size() < length; ++w) {
                line += words[w % 8];
                line += ' ';
            }
            line.resize(length);
            t += line;
            t += (i % 5 == 0) ? "\r\n" : "\n";
        }
        return t;
    }();
    return text;
}

size_t lineCount()
{
    size_t n = 0;
    // The comparison adds 1 for each newline. Windows line ends count once too, since only '\n' is
    // matched.
    for (char c : scriptText())
        n += c == '\n';
    return n;
}

// The text as a file in the temporary folder, written once per run and removed at exit.
struct ScriptFile {
    // The process id in the name keeps benchmark processes running side by side from overwriting
    // each other's file.
    ScriptFile() : path("/tmp/vesk-bench-script-" + std::to_string(getpid()) + ".txt")
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << scriptText();
    }
    ~ScriptFile() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& scriptFile()
{
    static const ScriptFile file;
    return file.path;
}

size_t readAllLines(DataStream& s)
{
    size_t lines = 0;
    // Reads from the current position to the end, so the caller must supply a stream at its start;
    // one already at its end gives 0.
    while (!s.eof()) {
        benchmark::DoNotOptimize(s.getLine());
        ++lines;
    }
    return lines;
}

void BM_GetLine_Memory(benchmark::State& state)
{
    const std::string& text = scriptText();
    // The bytes belong to the static string, which outlives the stream; the cast only fits the
    // constructor's parameter type.
    MemoryDataStream s(const_cast<char*>(text.data()), text.size(), false, true);
    size_t lines = 0;
    for (auto _ : state) {
        // Without this, every pass after the first would find the stream at its end and read
        // nothing.
        s.seek(0);
        lines += readAllLines(s);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["lines"] = static_cast<double>(lineCount());
}
BENCHMARK(BM_GetLine_Memory)->Unit(benchmark::kMillisecond);

void BM_GetLine_FileStream(benchmark::State& state)
{
    const std::string& path = scriptFile();
    size_t lines = 0;
    for (auto _ : state) {
        // A new stream per pass starts at the beginning without a seek, and puts opening and
        // closing the file into the measured time.
        FileStreamDataStream s("script.txt", new std::ifstream(path, std::ios::in | std::ios::binary));
        lines += readAllLines(s);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scriptText().size()));
}
BENCHMARK(BM_GetLine_FileStream)->Unit(benchmark::kMillisecond);

void BM_GetLine_FileHandle(benchmark::State& state)
{
    const std::string& path = scriptFile();
    size_t lines = 0;
    for (auto _ : state) {
        // Opened anew in each pass, as in BM_GetLine_FileStream, so the two file figures include
        // the same kind of work.
        FileHandleDataStream s("script.txt", fopen(path.c_str(), "rb"));
        lines += readAllLines(s);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scriptText().size()));
}
BENCHMARK(BM_GetLine_FileHandle)->Unit(benchmark::kMillisecond);

// Bulk floats --------------------------------------------------------------------------------------------------

class BulkSerializer : public Serializer {
public:
    explicit BulkSerializer(Endian order) { determineEndianness(order); }
    using Serializer::readFloats;
    using Serializer::writeFloats;
    // writeFloats takes no stream argument, so the target has to be set here before the first
    // write.
    void setOutput(const DataStreamPtr& s) { mStream = s; }
};

struct FloatBuffers {
    // Sizes are in bytes and rounded down to whole floats: 65,536 bytes make 16,384 floats. Both
    // vectors are filled before timing starts.
    explicit FloatBuffers(size_t bytes) : src(bytes / sizeof(float)), dst(bytes / sizeof(float))
    {
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<float>(i) * 0.25f;
    }
    size_t bytes() const { return src.size() * sizeof(float); }
    std::vector<float> src;
    std::vector<float> dst;
};

void BM_Memcpy(benchmark::State& state)
{
    FloatBuffers b(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        memcpy(b.dst.data(), b.src.data(), b.bytes());
        // Makes the compiler treat the copied data as used, so it can't drop copies nobody reads.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void readFloatsBench(benchmark::State& state, Serializer::Endian order)
{
    FloatBuffers b(static_cast<size_t>(state.range(0)));
    BulkSerializer s(order);
    // The stream works directly on b.src, so b must outlive it; declaring b first sees to that.
    DataStreamPtr in(new MemoryDataStream(b.src.data(), b.bytes(), false, true));
    for (auto _ : state) {
        in->seek(0);
        s.readFloats(in, b.dst.data(), b.dst.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void writeFloatsBench(benchmark::State& state, Serializer::Endian order)
{
    FloatBuffers b(static_cast<size_t>(state.range(0)));
    BulkSerializer s(order);
    SharedPtr<MemoryDataStream> out(new MemoryDataStream(b.dst.data(), b.bytes()));
    // The serializer and out share one stream object, so the seek in the loop also moves the place
    // where writeFloats writes.
    s.setOutput(out);
    for (auto _ : state) {
        out->seek(0);
        s.writeFloats(b.src.data(), b.src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void BM_ReadFloats_Native(benchmark::State& state)
{
    readFloatsBench(state, Serializer::BYTE_ORDER_NATIVE);
}
void BM_ReadFloats_Swapped(benchmark::State& state)
{
    // Big-endian order means swapping only on a little-endian machine; on a big-endian one this
    // would measure the same as the native case.
    readFloatsBench(state, Serializer::BYTE_ORDER_BIG);
}
void BM_WriteFloats_Native(benchmark::State& state)
{
    writeFloatsBench(state, Serializer::BYTE_ORDER_NATIVE);
}
void BM_WriteFloats_Swapped(benchmark::State& state)
{
    writeFloatsBench(state, Serializer::BYTE_ORDER_BIG);
}

// A vertex buffer that stays in cache, and one that does not.
#define VESK_BULK_SIZES Arg(64 << 10)->Arg(16 << 20)
// The sizes come to 16,384 and 4,194,304 floats per buffer, and one list for all five keeps each
// result comparable with memcpy at the same size.
BENCHMARK(BM_Memcpy)->VESK_BULK_SIZES;
BENCHMARK(BM_ReadFloats_Native)->VESK_BULK_SIZES;
BENCHMARK(BM_ReadFloats_Swapped)->VESK_BULK_SIZES;
BENCHMARK(BM_WriteFloats_Native)->VESK_BULK_SIZES;
BENCHMARK(BM_WriteFloats_Swapped)->VESK_BULK_SIZES;
#undef VESK_BULK_SIZES

} // namespace

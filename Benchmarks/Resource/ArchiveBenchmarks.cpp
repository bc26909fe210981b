/*
 * Times reading, searching and opening entries in zip archives and in an ordinary folder with the
 * same contents. The first call to benchData() writes the test archives with ZipWriter and fills
 * the folder; later calls share that data. A benchmark makes a factory, wraps an archive in
 * LoadedArchive so that it is loaded before timing and released afterwards, and then repeats one
 * operation. Sizes and match counts are compared with what the generator wrote, so a wrong result
 * is reported as an error and not as a fast time.
 */
#include <VeskArchive.h>
#include <VeskFileSystem.h>
#include <VeskZip.h>

#include <benchmark/benchmark.h>

#include <zlib.h>
#include <zzip/zzip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Vesk;

namespace ArchiveBenchmarks {

// A plain zip writer over zlib, for archives too large or too many-entried to commit: stored or deflated
// entries, local headers, the central directory and its end record.
class ZipWriter {
public:
    explicit ZipWriter(const std::string& path) : mOut(path, std::ios::binary | std::ios::trunc) { }

    // Writes one entry straight away and remembers what the central directory will need. Call it
    // before finish(). Sizes and offsets are stored in 32 bits, so an entry and the whole archive
    // must stay below 4 GiB.
    void add(const std::string& name, const std::string& data, bool deflate)
    {
        Entry e;
        e.name = name;
        e.method = deflate ? 8 : 0;
        // A zip checksum covers the uncompressed bytes, so it is taken from data and not from
        // body.
        e.crc =
            static_cast<uint32>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        e.usize = static_cast<uint32>(data.size());
        // Taken before the header is written, because the central directory must point to the
        // start of the local header.
        e.offset = static_cast<uint32>(mOffset);
        const std::string body = deflate ? deflateRaw(data) : data;
        e.csize = static_cast<uint32>(body.size());

        std::string h;
        put32(h, 0x04034b50);
        put16(h, 20);
        // No flags are needed: the checksum and both sizes are known before the header goes out,
        // so no data descriptor has to follow the body.
        put16(h, 0);
        put16(h, e.method);
        put16(h, 0);
        put16(h, 0x21);
        put32(h, e.crc);
        put32(h, e.csize);
        put32(h, e.usize);
        put16(h, static_cast<uint16>(name.size()));
        // No extra field, so the name comes straight after the fixed part of the header and the
        // body straight after the name.
        put16(h, 0);
        h += name;
        write(h);
        write(body);
        mEntries.push_back(e);
    }

    // Writes a directory record for each entry, then the end record, and closes the file. Readers
    // find the entries through these, so without this call, which the destructor does not make,
    // the file is not a usable zip.
    void finish()
    {
        const size_t cdStart = mOffset;
        for (const Entry& e : mEntries) {
            std::string c;
            put32(c, 0x02014b50);
            put16(c, 20);
            put16(c, 20);
            put16(c, 0);
            put16(c, e.method);
            put16(c, 0);
            put16(c, 0x21);
            put32(c, e.crc);
            put32(c, e.csize);
            put32(c, e.usize);
            put16(c, static_cast<uint16>(e.name.size()));
            put16(c, 0);
            put16(c, 0);
            put16(c, 0);
            put16(c, 0);
            put32(c, 0);
            put32(c, e.offset);
            c += e.name;
            write(c);
        }
        std::string end;
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        // The entry count is written twice, for this disk and for the whole archive, and is 16
        // bits wide. At most 65535 entries fit; the 10000 used here do.
        put16(end, static_cast<uint16>(mEntries.size()));
        put16(end, static_cast<uint16>(mEntries.size()));
        // mOffset has moved on with each directory record, so the difference is the size of the
        // directory, and cdStart is where it begins.
        put32(end, static_cast<uint32>(mOffset - cdStart));
        put32(end, static_cast<uint32>(cdStart));
        put16(end, 0);
        write(end);
        mOut.close();
    }

private:
    struct Entry {
        std::string name;
        uint16 method;
        uint32 crc, csize, usize, offset;
    };

    // Zip fields are little-endian, so the low byte goes first whatever the host's byte order:
    // put32 of 0x04034b50 gives the bytes 50 4b 03 04.
    static void put16(std::string& s, uint16 v)
    {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, uint32 v)
    {
        put16(s, static_cast<uint16>(v & 0xffff));
        put16(s, static_cast<uint16>(v >> 16));
    }
    static std::string deflateRaw(const std::string& data)
    {
        z_stream zs;
        memset(&zs, 0, sizeof(zs));
        // The negative window size asks zlib for a raw deflate stream without its own header and
        // checksum, which is the form a zip entry holds.
        deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound is asked after the set-up because it depends on the chosen settings. With
        // that much room, a single deflate call with Z_FINISH completes the stream and no loop is
        // needed.
        std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs.avail_in = static_cast<uInt>(data.size());
        zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FINISH);
        // Cuts the buffer from the upper bound down to the bytes produced; total_out has to be
        // read while the stream still exists.
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    }
    // All output goes through here so that mOffset stays equal to the file position. Writing to
    // mOut directly would shift the offsets recorded after it.
    void write(const std::string& s)
    {
        mOut.write(s.data(), static_cast<std::streamsize>(s.size()));
        mOffset += s.size();
    }

    std::ofstream mOut;
    std::vector<Entry> mEntries;
    size_t mOffset = 0;
};

// Text of script-like words picked by a fixed pseudo-random sequence: it deflates to about a third, like
// real resource scripts, so inflation rather than copying dominates.
std::string wordText(size_t bytes)
{
    const char* const words[] = {"material", "technique", "pass", "texture_unit", "ambient", "diffuse", "0.5", "1.0",
        "scene_blend", "alpha_blend", "{", "}", "vertex_program_ref", "param_named", "float4", "depth_write", "off",
        "on", "cull_hardware", "none", "filtering", "trilinear", "tex_coord_set", "colour_op"};
    std::string text;
    // The spare 32 bytes cover the last word and its separator, which may run past the target; the
    // longest word has 18 characters.
    text.reserve(bytes + 32);
    uint32 seed = 12345;
    size_t lineLength = 0;
    while (text.size() < bytes) {
        // Unsigned wrap-around is part of the generator. The word is picked from the upper bits,
        // as the low bits of such a sequence repeat after a short period.
        seed = seed * 1664525u + 1013904223u;
        text += words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))];
        // Counts a flat 8 per word, whatever its length, so a line ends at the eighth word at the
        // latest. The seed bits end about one line in eight earlier at each word, which varies the
        // line lengths.
        lineLength += 8;
        if (lineLength > 60 || (seed & 0x700) == 0) {
            text += '\n';
            lineLength = 0;
        }
        else
            text += ' ';
    }
    // Trims to the exact size, even in the middle of a word, because the read benchmarks compare
    // byte totals.
    text.resize(bytes);
    return text;
}

const size_t kBigEntryBytes = 64u << 20;
const int kManyEntries = 10000;

// The generated archives and folder, made once per run in a temporary folder and removed at exit.
struct BenchData {
    BenchData()
    {
        char pattern[] = "/tmp/vesk-archive-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a temporary folder");
        dir = pattern;

        bigZip = dir + "/big.zip";
        {
            ZipWriter zip(bigZip);
            zip.add("big.txt", wordText(kBigEntryBytes), true);
            zip.finish();
        }

        scriptZip = dir + "/script.zip";
        {
            ZipWriter zip(scriptZip);
            // Kept as a member because BM_ZipEntryGetLine needs its size for the throughput
            // figure.
            scriptText = wordText(5u << 20);
            zip.add("script.material", scriptText, true);
            zip.finish();
        }

        manyZip = dir + "/many.zip";
        folder = dir + "/folder";
        const char* const extensions[] = {".material", ".png", ".mesh", ".program", ".skeleton"};
        ZipWriter zip(manyZip);
        for (int i = 0; i < kManyEntries; ++i) {
            char name[64];
            // File i goes to folder i % 100 with extension i % 5, which fixes the counts the
            // searches expect: 100 files per folder and 2000 per extension. File 9999 becomes
            // dir099/file09999.skeleton, the name the open benchmarks use.
            snprintf(name, sizeof(name), "dir%03d/file%05d%s", i % 100, i, extensions[i % 5]);
            const std::string content = "entry " + std::to_string(i) + "\n";
            zip.add(name, content, false);
            const std::string path = folder + "/" + name;
            // The folder must exist before the file can be opened. Once it does, the call changes
            // nothing.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << content;
        }
        zip.finish();
    }
    ~BenchData()
    {
        std::error_code ec;
        // The overload with an error code reports failure without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir, bigZip, scriptZip, manyZip, folder, scriptText;
};

BenchData& benchData()
{
    static BenchData data;
    return data;
}

// Ties a loaded archive to a scope. The factory is held by reference and is needed again to
// destroy the archive, so it must be declared first and outlive this object.
struct LoadedArchive {
    LoadedArchive(ArchiveFactory& f, const std::string& name) : factory(f), arch(f.createInstance(name, true))
    {
        arch->load();
    }
    ~LoadedArchive() { factory.destroyInstance(arch); }
    ArchiveFactory& factory;
    Archive* arch;
};

// Called after the loop, when the iteration count is final. One short or failed read makes the
// total differ and marks the run as an error.
void reportEntryRead(benchmark::State& state, size_t total)
{
    if (total != kBigEntryBytes * state.iterations())
        state.SkipWithError("short read");
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_ZipEntryRead_ArchiveStream(benchmark::State& state)
{
    ZipArchiveFactory factory;
    LoadedArchive zip(factory, benchData().bigZip);
    std::vector<char> buf(static_cast<size_t>(state.range(0)));
    size_t total = 0;
    for (auto _ : state) {
        // A new stream on each pass starts again at the first byte, so the entry is inflated in
        // full every time.
        DataStreamPtr s = zip.arch->open("big.txt");
        size_t got;
        while ((got = s->read(buf.data(), buf.size())) != 0)
            total += got;
        benchmark::DoNotOptimize(buf.data());
    }
    reportEntryRead(state, total);
}
BENCHMARK(BM_ZipEntryRead_ArchiveStream)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_ZipEntryRead_PlainZziplib(benchmark::State& state)
{
    zzip_error_t err;
    // The directory is read once outside the loop, just as LoadedArchive loads once, so both
    // versions time opening, inflating and closing one entry.
    ZZIP_DIR* dir = zzip_dir_open(benchData().bigZip.c_str(), &err);
    std::vector<char> buf(static_cast<size_t>(state.range(0)));
    size_t total = 0;
    for (auto _ : state) {
        ZZIP_FILE* f = zzip_file_open(dir, "big.txt", ZZIP_ONLYZIP);
        zzip_ssize_t got;
        // Stops at the end of the entry and also on a negative error result, which must not be
        // added to the unsigned total.
        while ((got = zzip_file_read(f, buf.data(), buf.size())) > 0)
            total += static_cast<size_t>(got);
        zzip_file_close(f);
        benchmark::DoNotOptimize(buf.data());
    }
    zzip_dir_close(dir);
    reportEntryRead(state, total);
}
BENCHMARK(BM_ZipEntryRead_PlainZziplib)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// A script read line by line: every line reader's chunk ends with a short backward skip.
void BM_ZipEntryGetLine(benchmark::State& state)
{
    ZipArchiveFactory factory;
    LoadedArchive zip(factory, benchData().scriptZip);
    size_t lines = 0;
    for (auto _ : state) {
        DataStreamPtr s = zip.arch->open("script.material");
        while (!s->eof()) {
            benchmark::DoNotOptimize(s->getLine(false));
            ++lines;
        }
    }
    // Lines are summed over all iterations, and kIsRate divides them by the measured time.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * benchData().scriptText.size()));
}
BENCHMARK(BM_ZipEntryGetLine)->Unit(benchmark::kMillisecond);

void runFind(benchmark::State& state, Archive* arch, const char* pattern, size_t expected)
{
    size_t found = 0;
    for (auto _ : state) {
        StringVectorPtr names = arch->find(pattern, true, false);
        found = names->size();
        benchmark::DoNotOptimize(names);
    }
    // Checks the count from the last pass, outside the timed loop.
    if (found != expected)
        state.SkipWithError(("found " + std::to_string(found)).c_str());
    state.counters["entries"] = kManyEntries;
    state.counters["found"] = static_cast<double>(found);
}

void BM_Find_Zip10k(benchmark::State& state)
{
    ZipArchiveFactory factory;
    LoadedArchive zip(factory, benchData().manyZip);
    // Argument 0 searches by extension across all folders and expects 10000 / 5 = 2000 names;
    // argument 1 searches inside one folder and expects 10000 / 100 = 100.
    runFind(state, zip.arch, state.range(0) ? "dir042/*" : "*.material", state.range(0) ? 100 : 2000);
}
BENCHMARK(BM_Find_Zip10k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Find_Folder10k(benchmark::State& state)
{
    FileSystemArchiveFactory factory;
    LoadedArchive folder(factory, benchData().folder);
    // The folder holds the same names as many.zip, so the expected counts are the same and the two
    // times can be compared directly.
    runFind(state, folder.arch, state.range(0) ? "dir042/*" : "*.material", state.range(0) ? 100 : 2000);
}
BENCHMARK(BM_Find_Folder10k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Opens the last entry that was added, out of 10000. The returned stream is a temporary, so
// letting go of it is timed together with the open.
void BM_Open_Zip10k(benchmark::State& state)
{
    ZipArchiveFactory factory;
    LoadedArchive zip(factory, benchData().manyZip);
    for (auto _ : state)
        benchmark::DoNotOptimize(zip.arch->open("dir099/file09999.skeleton"));
}
BENCHMARK(BM_Open_Zip10k)->Unit(benchmark::kMicrosecond);

void BM_Open_Folder10k(benchmark::State& state)
{
    FileSystemArchiveFactory factory;
    LoadedArchive folder(factory, benchData().folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(folder.arch->open("dir099/file09999.skeleton"));
}
BENCHMARK(BM_Open_Folder10k)->Unit(benchmark::kMicrosecond);

} // namespace ArchiveBenchmarks

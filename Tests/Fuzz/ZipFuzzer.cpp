// A zip archive opened from memory through the embedded-zip path: resource packs arrive as zip files, and
// zziplib reads their directories and entries through the engine's image handles.
//
// The input is the zip image. The archive is loaded, listed and searched; every entry is opened and read
// whole, line by line, with skips and seeks, copied into a memory stream as loaders do, and walked as a
// chunked binary file. Every block the image handles give zziplib must lie within the image.

#include "VeskFuzzSupport.h"

#include <VeskArchive.h>
#include <VeskZip.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace ZipFuzz {

using Vesk::Archive;
using Vesk::DataStreamPtr;
using Vesk::String;

const char* const kImageName = "fuzz.zip";
size_t gImageSize = 0;

// Decodes nothing; it is there to check where the image handles read.
bool checkBlock(size_t pos, void*, size_t len)
{
    VeskFuzz::check(pos <= gImageSize && len <= gImageSize - pos, "a block read from an image lies within it");
    return true;
}

// Bounds the work one input can cause: a small image may legitimately inflate to a lot, and many entries may
// share the same compressed data.
const size_t kMaxEntries = 64;
const size_t kMaxBytesPerEntry = 1 << 20;
const size_t kMaxBytesPerImage = 8 << 20;

size_t gBytesLeft = 0;

void readWhole(const DataStreamPtr& s)
{
    char buf[4096];
    size_t total = 0;
    size_t chunk = 1;
    while (total < kMaxBytesPerEntry && gBytesLeft > 0) {
        const size_t want = std::min({chunk, sizeof(buf), gBytesLeft});
        const size_t got = s->read(buf, want);
        if (got == 0)
            break;
        VeskFuzz::check(got <= want, "a read delivers at most what was asked for");
        total += got;
        gBytesLeft -= std::min(got, gBytesLeft);
        chunk = chunk * 3 + 1;
    }
}

void readLines(const DataStreamPtr& s)
{
    size_t total = 0;
    for (size_t n = 0; n < 4096 && !s->eof() && total < kMaxBytesPerEntry && gBytesLeft > 0; ++n) {
        const String line = s->getLine(false);
        total += line.size() + 1;
        gBytesLeft -= std::min(line.size() + 1, gBytesLeft);
    }
}

void moveAround(const DataStreamPtr& s)
{
    char buf[300];
    const size_t size = s->size();
    s->read(buf, 100);
    s->skip(-50);
    s->read(buf, 30);
    s->skip(-300);
    s->skip(20);
    s->read(buf, sizeof(buf));
    s->seek(size / 2);
    s->read(buf, 10);
    s->seek(size + 10);
    VeskFuzz::check(s->read(buf, 10) == 0 || s->tell() <= size, "nothing is read past the end");
    s->seek(0);
    s->read(buf, 1);
    s->skip(static_cast<long>(size));
    s->tell();
    s->eof();
}

void exploreEntry(Archive& archive, const String& name)
{
    if (gBytesLeft == 0)
        return;
    VeskFuzz::engineErrorsAllowed([&] { readWhole(archive.open(name)); });
    VeskFuzz::engineErrorsAllowed([&] { readLines(archive.open(name)); });
    VeskFuzz::engineErrorsAllowed([&] { moveAround(archive.open(name)); });
    VeskFuzz::engineErrorsAllowed([&] {
        // As a loader takes an entry: whole into memory, whatever size the directory claims for it.
        Vesk::MemoryDataStream copy(archive.open(name));
        gBytesLeft -= std::min(copy.size(), gBytesLeft);
    });
    VeskFuzz::engineErrorsAllowed(
        [&] { VeskFuzz::walkSerializerChunks(archive.open(name), VeskFuzz::ChunkWalkStart::Native, nullptr); });
}

void explore(Archive& archive)
{
    archive.load();
    const Vesk::StringVectorPtr files = archive.list(true, false);
    archive.list(false, false);
    archive.list(true, true);
    archive.list(false, true);
    const Vesk::FileInfoListPtr infos = archive.listFileInfo(true, false);
    archive.listFileInfo(true, true);
    VeskFuzz::check(infos->size() == files->size(), "listing names and infos gives as many entries");

    archive.find("*", true, false);
    archive.find("*/*", false, false);
    archive.findFileInfo("*", true, true);
    const size_t count = std::min(files->size(), kMaxEntries);
    for (size_t i = 0; i < count; ++i) {
        const String& name = (*files)[i];
        const Vesk::FileInfo& info = (*infos)[i];
        VeskFuzz::check(info.filename == name && archive.exists(name), "a listed entry exists");
        // The path has "/" where the name may have a backslash.
        String slashed = info.filename;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        VeskFuzz::check(info.path + info.basename == slashed, "an entry's name is its path and base name");
        archive.find(info.basename, false, false);
        archive.findFileInfo(name, true, false);
        exploreEntry(archive, name);
    }
    // Folder entries and names that are not there.
    const Vesk::StringVectorPtr folders = archive.list(true, true);
    for (size_t i = 0; i < std::min(folders->size(), kMaxEntries); ++i)
        VeskFuzz::engineErrorsAllowed([&] { archive.open((*folders)[i]); });
    VeskFuzz::engineErrorsAllowed([&] { archive.open("not in the archive"); });
    archive.unload();
}

} // namespace ZipFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ZipFuzz;
    VeskFuzz::ensureQuietLog();

    // The image stays the fuzzer's own block of exactly its size, so that a read past it is caught.
    gImageSize = size;
    gBytesLeft = kMaxBytesPerImage;
    Vesk::EmbeddedZipArchiveFactory factory;
    factory.addEmbbeddedFile(kImageName, data, size, &checkBlock);
    {
        std::unique_ptr<Archive, std::function<void(Archive*)>> archive(
            factory.createInstance(kImageName, true), [&factory](Archive* a) { factory.destroyInstance(a); });
        VeskFuzz::engineErrorsAllowed([&] { explore(*archive); });
    }
    Vesk::EmbeddedZipArchiveFactory::removeEmbbeddedFile(kImageName);
    return 0;
}

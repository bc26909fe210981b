/*
 * Checks reading zip archives, from fixture files and from images registered in memory, down to
 * the error texts. A test gets an archive from a factory, calls load, then lists, searches or
 * opens entries; opened streams are compared with text rebuilt in the test. The embedded tests
 * reuse these helpers, but register an encoded image before each test and remove it afterwards.
 * Their decode callback records its calls in a shared global log, which shows when the image is
 * read. The last test drives the handle functions under the embedded archives directly.
 */
#include <VeskArchive.h>
#include <VeskException.h>
#include <VeskZip.h>

#include "VeskEmbeddedZipImages.h"
#include "VeskTestSupport.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace Vesk;

namespace ZipArchiveTests {

// The fixtures are made by Info-ZIP's zip and by Python's zipfile (Tests/Data/Archive/make_fixtures.sh).
std::string fixturePath(const std::string& name)
{
    return std::string(VESK_TEST_DATA_DIR) + "/Archive/" + name;
}

// Rebuilds the contents of lines.txt. Each line is 35 bytes with its newline, so the text has
// 105000 bytes and line n starts at (n - 1) * 35.
std::string linesText()
{
    std::string text;
    char line[64];
    for (int i = 1; i <= 3000; ++i) {
        snprintf(line, sizeof(line), "line %05d of the deflated fixture\n", i);
        text += line;
    }
    return text;
}

// An archive has to go back to the factory that made it, so the deleter is a function that can
// hold that factory instead of a plain delete.
typedef std::unique_ptr<Archive, std::function<void(Archive*)>> ArchiveHandle;

class ZipArchiveTest : public VeskTest::QuietLogFixture {
protected:
    // Creates the archive without loading it, so tests can check load errors. The deleter keeps a
    // reference to the factory, which must outlive the handle; the factories here are fixture
    // members and outlive the locals of a test body.
    ArchiveHandle make(ArchiveFactory& factory, const std::string& name)
    {
        return ArchiveHandle(
            factory.createInstance(name, true), [&factory](Archive* a) { factory.destroyInstance(a); });
    }
    ArchiveHandle loaded(const std::string& fixture)
    {
        ArchiveHandle arch = make(mZipFactory, fixturePath(fixture));
        arch->load();
        return arch;
    }
    // Expects a single read to deliver the whole entry, so the stream must be at its start.
    static std::string readAll(const DataStreamPtr& stream)
    {
        std::string text(stream->size(), '\0');
        EXPECT_EQ(stream->read(&text[0], text.size()), text.size());
        return text;
    }

    ZipArchiveFactory mZipFactory;
};

TEST_F(ZipArchiveTest, ListsFilesAndFolderEntriesSeparately)
{
    ArchiveHandle zip = loaded("infozip.zip");
    EXPECT_EQ(zip->getType(), "Zip");
    EXPECT_TRUE(zip->isCaseSensitive());
    EXPECT_TRUE(zip->isReadOnly());

    // The arguments are recursive and dirs. The comparison includes the order of the names, which
    // later tests rely on when they pick entries by index.
    EXPECT_EQ(*zip->list(true, false),
        (StringVector{
            "readme.txt", "stored.raw", "scripts/main.material", "scripts/sub/deep.material", "textures/Wall.PNG"}));
    // Without recursion, names with a folder part are left out.
    EXPECT_EQ(*zip->list(false, false), (StringVector{"readme.txt", "stored.raw"}));
    EXPECT_EQ(*zip->list(true, true), (StringVector{"scripts", "scripts/sub", "textures"}));
    EXPECT_EQ(*zip->list(false, true), (StringVector{"scripts", "textures"}));

    // A folder that has no entry of its own (Python writes none for "docs/nested/") is not listed.
    ArchiveHandle py = loaded("python.zip");
    // bzip2.txt is listed although its compression is not supported; the refusal comes when it is
    // opened.
    EXPECT_EQ(
        *py->list(true, false), (StringVector{"top.txt", "docs/guide.txt", "docs/nested/inner.cfg", "bzip2.txt"}));
    EXPECT_EQ(*py->list(true, true), (StringVector{"docs"}));
}

TEST_F(ZipArchiveTest, FileInfoCarriesPathsAndTheSizesOfTheDirectory)
{
    ArchiveHandle zip = loaded("infozip.zip");
    const FileInfoListPtr files = zip->listFileInfo(true, false);
    ASSERT_EQ(files->size(), 5u);
    const FileInfo& readme = (*files)[0];
    EXPECT_EQ(readme.archive, zip.get());
    EXPECT_EQ(readme.filename, "readme.txt");
    // The path of a top-level entry is empty; otherwise it keeps its final slash, so path +
    // basename gives the filename.
    EXPECT_EQ(readme.path, "");
    EXPECT_EQ(readme.basename, "readme.txt");
    // As "unzip -lv" reports them: deflated 1280 to 45 bytes.
    EXPECT_EQ(readme.uncompressedSize, 1280u);
    EXPECT_EQ(readme.compressedSize, 45u);
    const FileInfo& deep = (*files)[3];
    EXPECT_EQ(deep.filename, "scripts/sub/deep.material");
    EXPECT_EQ(deep.path, "scripts/sub/");
    EXPECT_EQ(deep.basename, "deep.material");
    EXPECT_EQ(deep.compressedSize, 18u);

    const FileInfoListPtr folders = zip->listFileInfo(true, true);
    ASSERT_EQ(folders->size(), 3u);
    // Folder names lose their final slash, and the path is then that of the parent folder.
    EXPECT_EQ((*folders)[1].filename, "scripts/sub");
    EXPECT_EQ((*folders)[1].path, "scripts/");
    EXPECT_EQ((*folders)[1].basename, "sub");
    EXPECT_EQ((*folders)[1].compressedSize, static_cast<size_t>(-1)) << "folder entries carry the all-ones mark";

    // The entry is named Wall.PNG: searching ignores case, unlike exists and open.
    ASSERT_EQ(zip->findFileInfo("*.png")->size(), 1u);
    EXPECT_EQ(zip->findFileInfo("*.png")->front().uncompressedSize, 320u);
}

TEST_F(ZipArchiveTest, FindFollowsTheZipRules)
{
    ArchiveHandle zip = loaded("infozip.zip");
    struct Case {
        const char* pattern;
        bool recursive;
        bool dirs;
        StringVector expected;
    };
    const StringVector materials{"scripts/main.material", "scripts/sub/deep.material"};
    // find differs from list here: "*" with dirs but without recursion also returns scripts/sub,
    // which list(false, true) leaves out.
    const Case cases[] = {
        {"*.material", true, false, materials},
        // A pattern with "*" tests every entry's base name, at any depth, even without recursion.
        {"*.material", false, false, materials},
        // A plain name is tested only by a recursive search.
        {"readme.txt", false, false, {}},
        {"readme.txt", true, false, {"readme.txt"}},
        {"deep.material", true, false, {"scripts/sub/deep.material"}},
        // Without regard to case.
        {"README.TXT", true, false, {"readme.txt"}},
        // A pattern with a folder part is matched against whole names; "*" runs across "/".
        {"scripts/*", false, false, materials},
        {"scripts/sub/*", true, false, {"scripts/sub/deep.material"}},
        {"Scripts/*.MATERIAL", false, false, materials},
        {"sub", true, true, {"scripts/sub"}},
        {"*", false, true, {"scripts", "scripts/sub", "textures"}},
        {"*", true, false,
            {"readme.txt", "stored.raw", "scripts/main.material", "scripts/sub/deep.material", "textures/Wall.PNG"}},
        {"*.nothing", true, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*zip->find(c.pattern, c.recursive, c.dirs), c.expected)
            << c.pattern << " recursive " << c.recursive << " dirs " << c.dirs;
        // The detailed search must select the same entries in the same order as the plain one.
        const FileInfoListPtr infos = zip->findFileInfo(c.pattern, c.recursive, c.dirs);
        StringVector names;
        for (const FileInfo& fi : *infos)
            names.push_back(fi.filename);
        EXPECT_EQ(names, c.expected) << "findFileInfo " << c.pattern;
    }
}

TEST_F(ZipArchiveTest, ExistsIsExactAndCaseSensitive)
{
    // The exact counterpart to find: the full name is needed, in the right case, and a base name
    // alone is not enough.
    ArchiveHandle zip = loaded("infozip.zip");
    EXPECT_TRUE(zip->exists("scripts/main.material"));
    EXPECT_TRUE(zip->exists("scripts")) << "folder entries are known by their name without the final /";
    EXPECT_FALSE(zip->exists("Scripts/main.material"));
    EXPECT_FALSE(zip->exists("main.material"));
    EXPECT_FALSE(zip->exists("missing"));
}

TEST_F(ZipArchiveTest, ReadsStoredAndDeflatedEntriesOfBothTools)
{
    ArchiveHandle zip = loaded("infozip.zip");
    DataStreamPtr stored = zip->open("stored.raw");
    EXPECT_EQ(stored->getName(), "stored.raw");
    EXPECT_TRUE(stored->isReadable());
    EXPECT_FALSE(stored->isWriteable());
    EXPECT_EQ(readAll(stored), "stored bytes, never compressed\n");
    EXPECT_TRUE(stored->eof());

    // 40 lines of 32 bytes make the 1280 bytes that the file info test expects for this entry.
    std::string readme;
    for (int i = 0; i < 40; ++i)
        readme += "Readme of the Info-ZIP fixture.\n";
    EXPECT_EQ(readAll(zip->open("readme.txt")), readme);
    EXPECT_EQ(readAll(zip->open("scripts/sub/deep.material")), "material Deep\n{\n}\n");

    ArchiveHandle py = loaded("python.zip");
    EXPECT_EQ(readAll(py->open("top.txt")), "stored at the top\n");
    std::string guide;
    for (int i = 0; i < 50; ++i)
        guide += "guide line\n";
    EXPECT_EQ(readAll(py->open("docs/guide.txt")), guide);
    DataStreamPtr inner = py->open("docs/nested/inner.cfg");
    EXPECT_EQ(inner->size(), 200u);
    EXPECT_EQ(inner->getLine(), "key=value");
}

TEST_F(ZipArchiveTest, StreamSeeksWithinTheEntryOnly)
{
    ArchiveHandle zip = loaded("lines.zip");
    const std::string text = linesText();
    DataStreamPtr s = zip->open("lines.txt");
    ASSERT_EQ(s->size(), text.size());

    char buf[32];
    s->seek(70000);
    EXPECT_EQ(s->tell(), 70000u);
    ASSERT_EQ(s->read(buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), text.substr(70000, 10));
    // Goes back about 70000 bytes, far more than the stream caches, so the entry has to be
    // decompressed from its start again.
    s->seek(5);
    ASSERT_EQ(s->read(buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), text.substr(5, 10));
    s->skip(1000);
    // The position was 15 after the read, and 15 + 1000 = 1015.
    EXPECT_EQ(s->tell(), 1015u);
    ASSERT_EQ(s->read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), text.substr(1015, 5));

    // Moves stop at either end of the entry instead of failing where they are.
    s->skip(1L << 40);
    EXPECT_EQ(s->tell(), text.size());
    EXPECT_TRUE(s->eof());
    EXPECT_EQ(s->read(buf, 10), 0u);
    s->skip(-(1L << 40));
    // Going back past the start stops at 0 and also clears the end-of-file state.
    EXPECT_EQ(s->tell(), 0u);
    EXPECT_FALSE(s->eof());
    s->seek(static_cast<size_t>(-1));
    EXPECT_EQ(s->tell(), text.size());
    // Three bytes are left and ten are asked for: the read delivers what there is and does not
    // fail.
    s->seek(text.size() - 3);
    EXPECT_EQ(s->read(buf, 10), 3u);

    // A closed stream has no position: tell says so with the all-ones value, never a plausible offset.
    s->close();
    EXPECT_EQ(s->read(buf, 10), 0u);
    EXPECT_EQ(s->tell(), static_cast<size_t>(-1));
    EXPECT_TRUE(s->eof());
    // Moves on a closed stream are accepted without an error and have no effect; the read after
    // them still returns 0.
    s->seek(10);
    s->skip(-5);
    EXPECT_EQ(s->read(buf, 10), 0u);
}

TEST_F(ZipArchiveTest, LinesOfALongDeflatedEntry)
{
    ArchiveHandle zip = loaded("lines.zip");
    DataStreamPtr s = zip->open("lines.txt");
    char expected[64];
    for (int i = 1; i <= 3000; ++i) {
        snprintf(expected, sizeof(expected), "line %05d of the deflated fixture", i);
        // Stops at the first wrong line instead of reporting thousands of follow-up failures.
        ASSERT_EQ(s->getLine(), expected) << "line " << i;
    }
    EXPECT_TRUE(s->eof());
    // The stream stands at its end here, yet the whole entry comes back: getAsString starts from
    // the beginning.
    EXPECT_EQ(s->getAsString(), linesText());
}

TEST_F(ZipArchiveTest, AStreamOutlivesItsArchive)
{
    DataStreamPtr s;
    {
        ArchiveHandle zip = loaded("lines.zip");
        // The handle destroys the archive at the closing brace while the stream is still open and
        // unread, so all the data is read afterwards.
        s = zip->open("lines.txt");
    }
    EXPECT_EQ(s->getAsString(), linesText());
}

TEST_F(ZipArchiveTest, ErrorsCarryTheZziplibTexts)
{
    ArchiveHandle py = loaded("python.zip");
    const std::string pyName = fixturePath("python.zip");
    // The message is made of the zip's path, the entry name and the reason.
    VeskTest::expectThrowWith<FileNotFoundException>([&] { py->open("missing.txt"); },
        pyName + " Cannot open file: missing.txt - File not in archive.", "ZipArchive::open");
    VeskTest::expectThrowWith<FileNotFoundException>(
        [&] { py->open("Top.txt"); }, pyName + " Cannot open file: Top.txt - File not in archive.", "ZipArchive::open");
    // The entry exists, so this reason must differ from the one for a missing file.
    VeskTest::expectThrowWith<FileNotFoundException>([&] { py->open("bzip2.txt"); },
        pyName + " Cannot open file: bzip2.txt - Unsupported compression format.", "ZipArchive::open");
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { py->create("new.txt"); }, "Modification of zipped archives is not supported", "ZipArchive::create");
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { py->remove("top.txt"); }, "Modification of zipped archives is not supported", "ZipArchive::remove");

    VeskTest::ScratchDir dir("vesk-zip");
    const std::string text(3000, 'x');
    struct Case {
        std::string file;
        std::string contents;
        const char* text;
    };
    // file() gives just a path and creates nothing, while write() makes the file. Four bytes
    // cannot hold the 22-byte end record of a zip; 3000 letters are long enough but contain none,
    // so the two fail with different texts.
    const Case cases[] = {
        {dir.file("missing.zip"), "", "Unable to read zip file."},
        {dir.write("short.zip", "PK\x05\x06"), "", "Zip file is too short."},
        {dir.write("plain.zip", text), "", "Zip-file's central directory record missing. Is this a 7z file?"},
    };
    for (const Case& c : cases) {
        ArchiveHandle arch = make(mZipFactory, c.file);
        VeskTest::expectThrowWith<InternalErrorException>([&] { arch->load(); },
            std::string(c.text) + " - error whilst opening archive: " + c.file, "ZipArchive::checkZzipError");
        // An archive whose load failed can still be asked for its list, which is empty.
        EXPECT_TRUE(arch->list()->empty());
    }

    // Damaged deflate data surfaces at read time, with zlib's code, which the table does not name.
    std::string damaged = VeskTest::readFile(fixturePath("lines.zip"));
    // Guards the indexing below, and leaves the damaged range far from the central directory at
    // the end of the file.
    ASSERT_GT(damaged.size(), 3000u);
    // Just after the local header of the only entry, where the first deflate block begins.
    for (size_t i = 60; i < 200; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x55);
    ArchiveHandle broken = make(mZipFactory, dir.write("broken.zip", damaged));
    // Loading succeeds, because it needs the directory and that is intact.
    broken->load();
    DataStreamPtr s = broken->open("lines.txt");
    VeskTest::expectThrowWith<InternalErrorException>(
        [&] { s->getAsString(); }, "lines.txt - error from zziplib: Unknown error.", "ZipDataStream::read");
}

TEST_F(ZipArchiveTest, ModifiedTimeIsThatOfTheZipFile)
{
    VeskTest::ScratchDir dir("vesk-zip");
    // A fresh copy has a modification time of its own, which stat reads below. The archive reports
    // this time for the entry, not the one stored in the zip.
    const std::string copy = dir.write("copy.zip", VeskTest::readFile(fixturePath("python.zip")));
    ArchiveHandle zip = make(mZipFactory, copy);
    zip->load();
    struct stat st;
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(zip->getModifiedTime("top.txt"), static_cast<int64>(st.st_mtime));
}

// Embedded images ------------------------------------------------------------------------------------------------

// The decode callback of the embedded tests: undoes an XOR over the image and records where each block came
// from, so that the tests see every read zziplib makes.
struct DecodeLog {
    // The start offset in the image for each call, in call order; refused calls are recorded too.
    std::vector<size_t> positions;
    // Set by a test to make later decode calls report failure.
    bool fail = false;
    size_t calls = 0;
};
// The callback is a plain function without a context argument, so it can reach its log only
// through a global. SetUp resets it for each test.
DecodeLog gDecodeLog;

bool xorDecode(size_t pos, void* buf, size_t len)
{
    gDecodeLog.positions.push_back(pos);
    ++gDecodeLog.calls;
    if (gDecodeLog.fail)
        return false;
    // XOR with the same value undoes itself, so this matches the encoding in SetUp. The mask is
    // the same for every byte, so pos is needed for the log alone.
    unsigned char* p = static_cast<unsigned char*>(buf);
    for (size_t i = 0; i < len; ++i)
        p[i] ^= 0x5A;
    return true;
}

class EmbeddedZipTest : public ZipArchiveTest {
protected:
    void SetUp() override
    {
        ZipArchiveTest::SetUp();
        gDecodeLog = DecodeLog();
        mImage = VeskTest::readFile(fixturePath("lines.zip"));
        ASSERT_FALSE(mImage.empty());
        // The image is encoded in memory, so it reads as a zip only through the callback.
        for (char& c : mImage)
            c = static_cast<char>(c ^ 0x5A);
        // The registration gets a pointer into mImage, a member that stays alive and unchanged
        // until TearDown has removed the name.
        EmbeddedZipArchiveFactory::addEmbbeddedFile(
            "lines-image", reinterpret_cast<const uint8*>(mImage.data()), mImage.size(), &xorDecode);
    }
    void TearDown() override
    {
        // Also runs after the test that has already removed this name itself.
        EmbeddedZipArchiveFactory::removeEmbbeddedFile("lines-image");
        ZipArchiveTest::TearDown();
    }
    /// Whether zziplib read some block of the image again (the decompressor started over).
    static bool rereadSince(size_t mark)
    {
        // The highest start offset of the reads so far. Reads before the mark raise it too, but a
        // lower offset counts only from the mark on: offsets 0, 400, 200 give true for mark 2 and
        // false for mark 3.
        size_t highest = 0;
        for (size_t i = 0; i < gDecodeLog.positions.size(); ++i) {
            if (i >= mark && gDecodeLog.positions[i] < highest)
                return true;
            highest = std::max(highest, gDecodeLog.positions[i]);
        }
        return false;
    }

    EmbeddedZipArchiveFactory mEmbeddedFactory;
    std::string mImage;
};

TEST_F(EmbeddedZipTest, ReadsARegisteredImageThroughTheDecodeCallback)
{
    EXPECT_EQ(mEmbeddedFactory.getType(), "EmbeddedZip");
    ArchiveHandle zip = make(mEmbeddedFactory, "lines-image");
    EXPECT_EQ(zip->getType(), "EmbeddedZip");
    zip->load();
    EXPECT_GT(gDecodeLog.calls, 0u) << "the directory is read through the callback";
    EXPECT_EQ(*zip->list(), (StringVector{"lines.txt"}));
    EXPECT_EQ(zip->open("lines.txt")->getAsString(), linesText());
    // An image in memory has no file time, so 0 is reported.
    EXPECT_EQ(zip->getModifiedTime("lines.txt"), 0);
}

TEST_F(EmbeddedZipTest, ShortBackwardSkipsAreServedFromTheCache)
{
    ArchiveHandle zip = make(mEmbeddedFactory, "lines-image");
    zip->load();
    const std::string text = linesText();
    DataStreamPtr s = zip->open("lines.txt");

    char buf[300];
    ASSERT_EQ(s->read(buf, 100), 100u);
    // Reading the directory and opening the entry jump around the image; from here on it is only read on.
    const size_t reads = gDecodeLog.positions.size();
    // The steps back stay within the 100 bytes read so far: from 100 to 50, from 100 to 20, and
    // later from 30 to 0.
    s->skip(-50);
    EXPECT_EQ(s->tell(), 50u);
    ASSERT_EQ(s->read(buf, 50), 50u);
    EXPECT_EQ(std::string(buf, 50), text.substr(50, 50));
    s->seek(20);
    ASSERT_EQ(s->read(buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), text.substr(20, 10));
    // Past the cached bytes not yet delivered, then on from zziplib.
    s->skip(-30);
    // The first 100 of these bytes were delivered before and come from the cache; the other 100
    // are new from the decompressor.
    ASSERT_EQ(s->read(buf, 200), 200u);
    EXPECT_EQ(std::string(buf, 200), text.substr(0, 200));
    EXPECT_EQ(gDecodeLog.positions.size(), reads) << "the image was not read again";

    // A line reader gives back the rest of each chunk; the decompressor only ever moves on.
    for (int i = 0; i < 1000; ++i)
        s->getLine();
    EXPECT_FALSE(rereadSince(reads));
    EXPECT_EQ(s->getLine(), "line 01006 of the deflated fixture");

    // The check can fail: a skip back beyond the 256 cached bytes starts the entry over.
    const size_t mark = gDecodeLog.positions.size();
    // One byte more than the cache holds, the smallest step back that forces a restart.
    s->skip(-257);
    ASSERT_EQ(s->read(buf, 10), 10u);
    EXPECT_TRUE(rereadSince(mark));
}

TEST_F(EmbeddedZipTest, ARefusedBlockFailsTheRead)
{
    ArchiveHandle zip = make(mEmbeddedFactory, "lines-image");
    zip->load();
    DataStreamPtr s = zip->open("lines.txt");
    // Set after load and open, which also read through the callback and must succeed first. It
    // stays set, so the second archive below fails while loading its directory.
    gDecodeLog.fail = true;
    VeskTest::expectThrowWith<InternalErrorException>(
        [&] { s->getAsString(); }, "lines.txt - error from zziplib: Unable to read zip file.", "ZipDataStream::read");

    ArchiveHandle again = make(mEmbeddedFactory, "lines-image");
    VeskTest::expectThrowWith<InternalErrorException>([&] { again->load(); },
        "Unable to read zip file. - error whilst opening archive: lines-image", "ZipArchive::checkZzipError");
}

TEST_F(EmbeddedZipTest, AForgottenImageCannotBeLoaded)
{
    ArchiveHandle zip = make(mEmbeddedFactory, "lines-image");
    zip->load();
    // Removing the name affects later loads only: the open archive can still open and read
    // entries, while a new one fails as if its file were missing.
    EmbeddedZipArchiveFactory::removeEmbbeddedFile("lines-image");
    // The archive already reading it keeps its view.
    EXPECT_EQ(zip->open("lines.txt")->getLine(), "line 00001 of the deflated fixture");

    ArchiveHandle unknown = make(mEmbeddedFactory, "lines-image");
    VeskTest::expectThrowWith<InternalErrorException>([&] { unknown->load(); },
        "Unable to read zip file. - error whilst opening archive: lines-image", "ZipArchive::checkZzipError");
}

TEST(EmbeddedZipImages, PositionLikeLseek)
{
    const uint8 data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // With a null callback the bytes are delivered as they are.
    EmbeddedZipImages::add("ten", data, sizeof(data), nullptr);
    const int h = EmbeddedZipImages::open("ten");
    ASSERT_GE(h, 0);
    EXPECT_EQ(EmbeddedZipImages::size(h), 10);

    uint8 buf[4];
    // The offset is added to the size: 10 - 4 = 6. The four bytes read next are 6 to 9.
    EXPECT_EQ(EmbeddedZipImages::seek(h, -4, SEEK_END), 6) << "the end is the size plus the offset";
    EXPECT_EQ(EmbeddedZipImages::read(h, buf, 4), 4);
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(EmbeddedZipImages::seek(h, 0, SEEK_END), 10) << "the size itself is a valid position";
    EXPECT_EQ(EmbeddedZipImages::read(h, buf, 4), 0);
    EXPECT_EQ(EmbeddedZipImages::seek(h, 5, SEEK_END), 15) << "as is any position past it";
    EXPECT_EQ(EmbeddedZipImages::read(h, buf, 4), 0);
    EXPECT_EQ(EmbeddedZipImages::seek(h, 2, SEEK_SET), 2);
    EXPECT_EQ(EmbeddedZipImages::seek(h, 3, SEEK_CUR), 5);
    // 5 - 6 would be -1, before the start, so the call returns -1 and the position remains 5. The
    // next refusal, 10 - 11, leaves it there too, as the read after both shows.
    EXPECT_EQ(EmbeddedZipImages::seek(h, -6, SEEK_CUR), -1) << "nothing before the start";
    EXPECT_EQ(EmbeddedZipImages::seek(h, -11, SEEK_END), -1);
    EXPECT_EQ(EmbeddedZipImages::read(h, buf, 2), 2);
    EXPECT_EQ(buf[0], 5) << "a refused seek moves nothing";
    // A value that is none of the three SEEK constants is refused.
    EXPECT_EQ(EmbeddedZipImages::seek(h, 0, 42), -1);

    // Forgetting the name leaves an open handle its view of the image.
    EmbeddedZipImages::remove("ten");
    // The name is gone, so no new handle can be opened, but the old one goes on reading at
    // position 7.
    EXPECT_EQ(EmbeddedZipImages::open("ten"), -1);
    EXPECT_EQ(EmbeddedZipImages::read(h, buf, 1), 1);
    EXPECT_EQ(EmbeddedZipImages::close(h), 0);
    // A handle can be closed once; a second close and any read after it return -1.
    EXPECT_EQ(EmbeddedZipImages::close(h), -1);
    EXPECT_EQ(EmbeddedZipImages::read(h, buf, 1), -1);
}

} // namespace ZipArchiveTests

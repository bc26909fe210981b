/*
 * Checks a folder-backed archive against a real directory tree: listing, pattern search, lookup
 * without regard to letter case, reading, writing, removing, and the refusal to leave the folder.
 * The fixture builds a fresh scratch tree of files and symbolic links before a test and drops it
 * afterwards, and the tests open archives on it through a handle that returns them to the factory.
 * Results are compared with fixed lists, and writes are confirmed by reading the disk directly.
 * The switch for hidden files is static rather than per archive, so the fixture sets it on both
 * sides of a test.
 */
#include <VeskArchive.h>
#include <VeskException.h>
#include <VeskFileSystem.h>

#include "VeskTestSupport.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Vesk;

namespace FileSystemArchiveTests {

// The deleter is a std::function because an archive has to go back to the factory that made it.
typedef std::unique_ptr<Archive, std::function<void(Archive*)>> FolderHandle;

bool pathExists(const std::string& path)
{
    // lstat looks at the link itself, so a link whose target is gone still counts as present; stat
    // would follow it and fail.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A folder archive over this tree, beside a folder it must never reach:
//
//   res/  a.txt  B.TXT  .hidden.txt  .hiddendir/x.txt  Other/f.txt
//         sub/c.txt  sub/e.material  sub/deeper/d.material
//         inlink -> sub/c.txt    indir -> sub            loop -> .        (links that stay inside)
//         outlink -> ../outside/secret.txt  outdir -> ../outside  up -> ..  (links that lead out)
//   outside/secret.txt
//   resX/sibling.txt                                                 (shares the folder's name as a prefix)
class FileSystemArchiveTest : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mScratch.reset(new VeskTest::ScratchDir("vesk-folder"));
        mRoot = mScratch->file("res");
        mScratch->write("res/a.txt", "alpha");
        mScratch->write("res/B.TXT", "bravo");
        mScratch->write("res/.hidden.txt", "hidden");
        mScratch->write("res/.hiddendir/x.txt", "x");
        mScratch->write("res/Other/f.txt", "foxtrot");
        mScratch->write("res/sub/c.txt", "charlie");
        mScratch->write("res/sub/e.material", "echo!");
        mScratch->write("res/sub/deeper/d.material", "delta");
        mSecret = mScratch->write("outside/secret.txt", "secret");
        mSibling = mScratch->write("resX/sibling.txt", "sibling");
        // A relative target is resolved from the folder that holds the link, so
        // "../outside/secret.txt" placed in res reaches outside/secret.txt beside it.
        link("sub/c.txt", "res/inlink");
        link("sub", "res/indir");
        link(".", "res/loop");
        link("../outside/secret.txt", "res/outlink");
        link("../outside", "res/outdir");
        link("..", "res/up");
        FileSystemArchiveFactory::setIgnoreHidden(true);
    }
    void TearDown() override
    {
        // One test leaves the static switch off, which would change the listings of later tests in
        // the same process.
        FileSystemArchiveFactory::setIgnoreHidden(true);
        mScratch.reset();
        QuietLogFixture::TearDown();
    }
    void link(const std::string& target, const std::string& at) const
    {
        ASSERT_EQ(symlink(target.c_str(), mScratch->file(at).c_str()), 0) << at;
    }
    // The deleter reaches mFactory through this, so a handle must not outlive the fixture. The
    // tests keep it as a local, which ends before TearDown removes the tree.
    FolderHandle folder(const std::string& name, bool readOnly = true)
    {
        return FolderHandle(
            mFactory.createInstance(name, readOnly), [this](Archive* a) { mFactory.destroyInstance(a); });
    }
    static StringVector names(const FileInfoListPtr& infos)
    {
        StringVector out;
        for (const FileInfo& fi : *infos)
            out.push_back(fi.filename);
        return out;
    }

    FileSystemArchiveFactory mFactory;
    std::unique_ptr<VeskTest::ScratchDir> mScratch;
    std::string mRoot;
    std::string mSecret;
    std::string mSibling;
};

TEST_F(FileSystemArchiveTest, ListsFilesAndFoldersWithoutEnteringLinkedFolders)
{
    FolderHandle res = folder(mRoot);
    EXPECT_EQ(res->getType(), "FileSystem");
    EXPECT_FALSE(res->isCaseSensitive());
    EXPECT_EQ(mFactory.getType(), "FileSystem");

    // Names come in byte order per folder, a folder's own files before those of its sub-folders. Links count
    // for what they point at when that is inside; the loop back to the folder itself ends nothing but itself.
    EXPECT_EQ(*res->list(true, false),
        (StringVector{
            "B.TXT", "a.txt", "inlink", "Other/f.txt", "sub/c.txt", "sub/e.material", "sub/deeper/d.material"}));
    EXPECT_EQ(*res->list(false, false), (StringVector{"B.TXT", "a.txt", "inlink"}));
    // indir and loop are listed as folders, yet nothing below them appears, such as indir/deeper;
    // outdir and up lead out of the folder and are absent.
    EXPECT_EQ(*res->list(true, true), (StringVector{"Other", "indir", "loop", "sub", "sub/deeper"}));
    EXPECT_EQ(*res->list(false, true), (StringVector{"Other", "indir", "loop", "sub"}));
    EXPECT_EQ(names(res->listFileInfo(true, false)), *res->list(true, false));

    // The archive is already open here, so the switch has to take effect at the next listing, not
    // when the archive is made.
    FileSystemArchiveFactory::setIgnoreHidden(false);
    EXPECT_FALSE(FileSystemArchiveFactory::getIgnoreHidden());
    EXPECT_EQ(*res->list(false, false), (StringVector{".hidden.txt", "B.TXT", "a.txt", "inlink"}));
    EXPECT_EQ(*res->find("*.txt", true, false),
        (StringVector{".hidden.txt", "B.TXT", "a.txt", ".hiddendir/x.txt", "Other/f.txt", "sub/c.txt"}));
}

TEST_F(FileSystemArchiveTest, FindMatchesPatternsWithAFolderPart)
{
    FolderHandle res = folder(mRoot);
    struct Case {
        const char* pattern;
        bool recursive;
        bool dirs;
        StringVector expected;
    };
    const Case cases[] = {
        {"*.material", true, false, {"sub/e.material", "sub/deeper/d.material"}},
        {"*.material", false, false, {}},
        {"sub/*", true, false, {"sub/c.txt", "sub/e.material", "sub/deeper/d.material"}},
        {"sub/*", false, false, {"sub/c.txt", "sub/e.material"}},
        {"sub\\*.material", false, false, {"sub\\e.material"}},
        // Wildcards "*" and "?", without regard to case; the folder part is resolved the same way and kept as
        // it was written.
        {"*.TXT", false, false, {"B.TXT", "a.txt"}},
        {"?.txt", false, false, {"B.TXT", "a.txt"}},
        {"SUB/*.MATERIAL", false, false, {"SUB/e.material"}},
        {"d*", true, true, {"sub/deeper"}},
        {"a.txt", true, false, {"a.txt"}},
        // A linked folder inside may be searched when named, but is never entered by recursion.
        {"indir/*", false, false, {"indir/c.txt", "indir/e.material"}},
        // Nothing outside the folder is ever listed.
        {"../*", true, false, {}},
        {"sub/../../*", true, false, {}},
        {"/etc/*", false, false, {}},
        {"outdir/*", false, false, {}},
        {"up/outside/*", false, false, {}},
        {"missing/*", true, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*res->find(c.pattern, c.recursive, c.dirs), c.expected) << c.pattern;
        EXPECT_EQ(names(res->findFileInfo(c.pattern, c.recursive, c.dirs)), c.expected) << c.pattern;
    }

    const FileInfoListPtr deep = res->findFileInfo("sub/deeper/*");
    ASSERT_EQ(deep->size(), 1u);
    EXPECT_EQ(deep->front().archive, res.get());
    EXPECT_EQ(deep->front().filename, "sub/deeper/d.material");
    // path keeps its closing slash, so path followed by basename gives filename again.
    EXPECT_EQ(deep->front().path, "sub/deeper/");
    EXPECT_EQ(deep->front().basename, "d.material");
    EXPECT_EQ(deep->front().compressedSize, 5u);
    EXPECT_EQ(deep->front().uncompressedSize, 5u);
}

TEST_F(FileSystemArchiveTest, NamesResolveWithoutRegardToCase)
{
    FolderHandle res = folder(mRoot);
    EXPECT_EQ(res->open("A.TXT")->getAsString(), "alpha");
    EXPECT_EQ(res->open("b.txt")->getAsString(), "bravo");
    DataStreamPtr deep = res->open("SUB/Deeper/D.MATERIAL");
    // The stream carries the name as it was requested, not the spelling on disk,
    // sub/deeper/d.material.
    EXPECT_EQ(deep->getName(), "SUB/Deeper/D.MATERIAL");
    EXPECT_EQ(deep->size(), 5u);
    EXPECT_EQ(deep->getAsString(), "delta");
    EXPECT_TRUE(res->exists("other/F.txt"));
    EXPECT_TRUE(res->exists("sub"));
    EXPECT_FALSE(res->exists("sub/missing.txt"));

    struct stat st;
    ASSERT_EQ(stat((mRoot + "/sub/c.txt").c_str(), &st), 0);
    EXPECT_EQ(res->getModifiedTime("Sub/C.txt"), static_cast<int64>(st.st_mtime));
    EXPECT_EQ(res->getModifiedTime("missing.txt"), 0);

    // Of two names that differ only in case, the exact one wins, and otherwise the first in byte order.
    mScratch->write("res/Dup.txt", "upper");
    mScratch->write("res/dup.txt", "lower");
    // Both files were written after the archive was opened and must still be found. "DUP.TXT"
    // matches neither exactly, so Dup.txt is taken: 'D' is 68 and 'd' is 100.
    EXPECT_EQ(res->open("dup.txt")->getAsString(), "lower");
    EXPECT_EQ(res->open("DUP.TXT")->getAsString(), "upper");

    // An absolute name inside the folder is a name of the archive too.
    EXPECT_TRUE(res->exists(mRoot + "/sub/c.txt"));
    EXPECT_EQ(res->open(mRoot + "/SUB/c.txt")->getAsString(), "charlie");
}

TEST_F(FileSystemArchiveTest, OpenRefusesWhatItCannotRead)
{
    FolderHandle res = folder(mRoot);
    VeskTest::expectThrowWith<FileNotFoundException>(
        [&] { res->open("missing.txt"); }, "Cannot open file: missing.txt", "FileSystemArchive::open");
    // exists("sub") is true, but a folder has no content to stream, so open reports it like a
    // missing file.
    VeskTest::expectThrowWith<FileNotFoundException>(
        [&] { res->open("sub"); }, "Cannot open file: sub", "FileSystemArchive::open");
    // The second argument, false, asks for a writable stream. a.txt exists, so it is the archive's
    // mode that causes the refusal.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { res->open("a.txt", false); },
        "Cannot open a file in read-write mode in a read-only archive", "FileSystemArchive::open");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { res->create("new.txt"); }, "Cannot create a file in a read-only archive", "FileSystemArchive::create");
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { res->remove("a.txt"); }, "Cannot remove a file from a read-only archive", "FileSystemArchive::remove");
    EXPECT_TRUE(res->exists("a.txt"));
}

TEST_F(FileSystemArchiveTest, CreateGivesAStreamThatReadsAndWrites)
{
    FolderHandle res = folder(mRoot, false);
    EXPECT_FALSE(res->isReadOnly());
    DataStreamPtr made = res->create("sub/made.txt");
    ASSERT_TRUE(made->isReadable());
    ASSERT_TRUE(made->isWriteable());
    EXPECT_EQ(made->write("written", 7), 7u);
    // The write left the position at 7, the end of the data; without the seek the read would find
    // nothing.
    made->seek(0);
    char back[8] = {};
    EXPECT_EQ(made->read(back, 7), 7u);
    EXPECT_STREQ(back, "written");
    made->close();
    EXPECT_EQ(VeskTest::readFile(mRoot + "/sub/made.txt"), "written");

    // A case-insensitive archive has one file for "A.TXT" and "a.txt".
    res->create("A.TXT")->write("replaced", 8);
    EXPECT_EQ(VeskTest::readFile(mRoot + "/a.txt"), "replaced");
    EXPECT_FALSE(pathExists(mRoot + "/A.TXT"));

    DataStreamPtr rw = res->open("b.txt", false);
    ASSERT_TRUE(rw->isWriteable());
    rw->write("B", 1);
    rw->close();
    // Opening for writing keeps the content: one byte written at position 0 turns "bravo" into
    // "Bravo".
    EXPECT_EQ(VeskTest::readFile(mRoot + "/B.TXT"), "Bravo");

    VeskTest::expectThrowWith<FileNotFoundException>(
        [&] { res->create("nofolder/new.txt"); }, "Cannot open file: nofolder/new.txt", "FileSystemArchive::create");
}

TEST_F(FileSystemArchiveTest, RemoveDeletesAndLogsWhatItCannotDelete)
{
    FolderHandle res = folder(mRoot, false);
    res->remove("SUB/c.txt");
    EXPECT_FALSE(res->exists("sub/c.txt"));
    EXPECT_FALSE(pathExists(mRoot + "/sub/c.txt"));

    mCapture->clear();
    res->remove("missing.txt");
    // A failed removal throws nothing; it is reported as one warning that ends in the system's
    // text for the error.
    ASSERT_EQ(mCapture->entries().size(), 1u);
    EXPECT_EQ(mCapture->entries()[0].level, MSG_WARNING);
    EXPECT_EQ(mCapture->entries()[0].message,
        "FileSystemArchive::remove - cannot remove missing.txt from " + mRoot + ": No such file or directory");
}

TEST_F(FileSystemArchiveTest, NamesThatLeadOutOfTheFolderAreNotFound)
{
    // These names point outside by several routes: parent steps, backslashes, absolute paths and
    // links. In "./sub/./../../outside/secret.txt" the first ".." returns to res and the second
    // leaves it. mSibling starts with the same characters as the root, so comparing leading
    // characters without the separator would let it in.
    const std::string hostile[] = {
        "../outside/secret.txt",
        "sub/../../outside/secret.txt",
        "./sub/./../../outside/secret.txt",
        "..\\outside\\secret.txt",
        mSecret,
        mSibling,
        "/etc/passwd",
        "outlink",
        "outdir/secret.txt",
        "up/outside/secret.txt",
        "loop/up/outside/secret.txt",
    };
    // Writable, so that create and remove are refused for where the name leads and not for the
    // archive's mode.
    FolderHandle res = folder(mRoot, false);
    for (const std::string& name : hostile) {
        EXPECT_FALSE(res->exists(name)) << name;
        EXPECT_EQ(res->getModifiedTime(name), 0) << name;
        VeskTest::expectThrowWith<FileNotFoundException>(
            [&] { res->open(name); }, "Cannot open file: " + name, "FileSystemArchive::open");
        VeskTest::expectThrowWith<FileNotFoundException>(
            [&] { res->create(name); }, "Cannot open file: " + name, "FileSystemArchive::create");
        // remove tells an outside name from a missing one: outside throws, while missing only logs
        // a warning.
        VeskTest::expectThrowWith<InvalidParametersException>([&] { res->remove(name); },
            "Cannot remove a file outside the archive: " + name, "FileSystemArchive::remove");
    }
    // open, create and remove were tried on both files, so unchanged content shows that they were
    // neither emptied nor deleted.
    EXPECT_EQ(VeskTest::readFile(mSecret), "secret");
    EXPECT_EQ(VeskTest::readFile(mSibling), "sibling");
    struct stat st;
    EXPECT_EQ(lstat((mRoot + "/outlink").c_str(), &st), 0) << "the link itself is left alone too";

    // A link whose target is missing would create the target wherever it points.
    link("../outside/planted.txt", "res/dangling");
    VeskTest::expectThrowWith<FileNotFoundException>(
        [&] { res->create("dangling"); }, "Cannot open file: dangling", "FileSystemArchive::create");
    EXPECT_FALSE(pathExists(mScratch->file("outside/planted.txt")));

    // The same names are plain paths to the whole-computer archive (relative ones from the working folder).
    char saved[PATH_MAX];
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    ASSERT_TRUE(getcwd(saved, sizeof(saved)));
    ASSERT_EQ(chdir(mRoot.c_str()), 0);
    {
        FolderHandle computer = folder("FullComputer");
        for (const std::string& name : hostile) {
            // /etc/passwd is the one name the fixture did not create, so it is skipped on a system
            // that has none.
            if (name == "/etc/passwd" && !pathExists(name))
                continue;
            EXPECT_TRUE(computer->exists(name)) << name;
            EXPECT_NE(computer->getModifiedTime(name), 0) << name;
            EXPECT_FALSE(computer->open(name)->getAsString().empty()) << name;
        }
        EXPECT_EQ(computer->open("../OUTSIDE/Secret.txt")->getAsString(), "secret") << "letter case resolves too";
        // A search gives nothing for this archive, even though the working folder holds files that
        // "*" would match.
        EXPECT_TRUE(computer->findFileInfo("*")->empty());
    }
    ASSERT_EQ(chdir(saved), 0);
}

} // namespace FileSystemArchiveTests

/*
 * Checks how archives are created, shared by name, unloaded and destroyed, both through
 * ArchiveManager and directly on memory archives. A journalling archive and its factory write each
 * step into one shared event list, so the tests can compare the exact order of create, load,
 * unload, destroy and delete. The manager hands archives back to the factory that made them, so
 * factories have to outlive it. Further tests run the built-in kinds through the manager and
 * through Root, and check that memory archive names become free again after destruction.
 */
#include <VeskArchive.h>
#include <VeskArchiveManager.h>
#include <VeskException.h>
#include <VeskFileSystem.h>
#include <VeskMemoryArchive.h>
#include <VeskRoot.h>
#include <VeskZip.h>

#include "VeskTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace Vesk;

namespace ArchiveManagerTests {

// An archive kind that records what happens to its archives.
struct Journal {
    std::vector<std::string> events;
};

// Holds no files: lookups come back empty and open gives a null stream, so the events are all
// there is to observe. The journal is held by reference and must outlive the archive, because the
// destructor still writes to it.
class JournalArchive : public Archive {
public:
    JournalArchive(const String& name, bool readOnly, Journal& journal, bool failLoad)
        : Archive(name, "Journal"), mJournal(journal), mFailLoad(failLoad)
    {
        // The base constructor is given just the name and type here, so the flag is set in the
        // body. The manager compares it when the same name is loaded again.
        mReadOnly = readOnly;
    }
    ~JournalArchive() override { mJournal.events.push_back("delete " + mName); }
    bool isCaseSensitive() const override { return true; }
    void load() override
    {
        // Recorded before the possible throw, so a failed load still shows up in the journal.
        mJournal.events.push_back("load " + mName);
        if (mFailLoad)
            VESK_THROW(Exception::EXC_FILE_NOT_FOUND, "cannot load " + mName, "JournalArchive::load");
    }
    void unload() override { mJournal.events.push_back("unload " + mName); }
    DataStreamPtr open(const String&, bool) override { return DataStreamPtr(); }
    StringVectorPtr list(bool, bool) const override { return StringVectorPtr(new StringVector()); }
    FileInfoListPtr listFileInfo(bool, bool) const override { return FileInfoListPtr(new FileInfoList()); }
    StringVectorPtr find(const String&, bool, bool) const override { return StringVectorPtr(new StringVector()); }
    FileInfoListPtr findFileInfo(const String&, bool, bool) const override
    {
        return FileInfoListPtr(new FileInfoList());
    }
    bool exists(const String&) const override { return false; }
    int64 getModifiedTime(const String&) const override { return 0; }

private:
    Journal& mJournal;
    bool mFailLoad;
};

// Makes journalling archives and deletes them again. The using-declaration keeps the base's other
// createInstance overloads visible, which the override below would otherwise hide.
class JournalArchiveFactory : public ArchiveFactory {
public:
    explicit JournalArchiveFactory(Journal& journal) : mJournal(journal) { }
    const String& getType() const override
    {
        static const String type = "Journal";
        return type;
    }
    using ArchiveFactory::createInstance;
    Archive* createInstance(const String& name, bool readOnly) override
    {
        mJournal.events.push_back("create " + name + (readOnly ? " ro" : " rw"));
        // Any name containing "broken" gives an archive whose load throws, so a test picks the
        // failure by name alone.
        return new JournalArchive(name, readOnly, mJournal, name.find("broken") != String::npos);
    }
    void destroyInstance(Archive* arch) override
    {
        // The name is read before the delete. The archive's destructor then adds its own event,
        // which gives the pair "destroy media", "delete media".
        mJournal.events.push_back("destroy " + arch->getName());
        delete arch;
    }

private:
    Journal& mJournal;
};

class ArchiveManagerTest : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        // The log capture has to be in place before the manager exists, as the tests look for the
        // messages logged when factories register.
        QuietLogFixture::SetUp();
        mManager.reset(new ArchiveManager());
    }
    void TearDown() override
    {
        // Destroying the manager unloads what is still loaded and calls the factory, which writes
        // to the journal. It therefore goes first, while both members and the log capture are
        // still there.
        mManager.reset();
        QuietLogFixture::TearDown();
    }

    Journal mJournal;
    JournalArchiveFactory mJournalFactory{mJournal};
    // Declared last so that it is also destroyed first, ahead of the factory and journal it
    // depends on.
    std::unique_ptr<ArchiveManager> mManager;
};

TEST_F(ArchiveManagerTest, ArchivesAreSharedByNameAndKeepTheirReadOnlySetting)
{
    mManager->addArchiveFactory(&mJournalFactory);
    EXPECT_TRUE(mCapture->contains("ArchiveFactory for archive type Journal registered."));
    EXPECT_EQ(&ArchiveManager::getSingleton(), mManager.get());

    Archive* first = mManager->load("media", "Journal", true);
    EXPECT_EQ(mManager->load("media", "Journal", true), first);
    // No factory is registered for "AnyType". The load succeeds because a name already loaded is
    // found before the type matters.
    EXPECT_EQ(mManager->load("media", "AnyType", true), first) << "archives are known by name only";
    EXPECT_EQ(mJournal.events, (std::vector<std::string>{"create media ro", "load media"}));
    // A shared archive has one read-only setting, so asking for the other one throws instead of
    // returning an archive that behaves differently from the request.
    VeskTest::expectThrowWith<RuntimeAssertionException>([&] { mManager->load("media", "Journal", false); },
        "existing archive location has different readOnly status", "Vesk::ArchiveManager::load");

    Archive* writable = mManager->load("output", "Journal", false);
    EXPECT_FALSE(writable->isReadOnly());

    ArchiveManager::ArchiveMapIterator it = mManager->getArchiveIterator();
    std::vector<std::string> names;
    while (it.hasMoreElements()) {
        names.push_back(it.peekNextKey());
        it.moveNext();
    }
    // The iterator walks the names in sorted order, and the refused load above has added no second
    // entry.
    EXPECT_EQ(names, (std::vector<std::string>{"media", "output"}));
}

TEST_F(ArchiveManagerTest, UnloadGoesBackThroughTheFactory)
{
    mManager->addArchiveFactory(&mJournalFactory);
    Archive* media = mManager->load("media", "Journal");
    mManager->load("other", "Journal");
    // Drops the create and load events, so the next comparison sees the unload alone. "other"
    // stays loaded for the manager's destructor to clean up.
    mJournal.events.clear();

    mManager->unload(media);
    EXPECT_EQ(mJournal.events, (std::vector<std::string>{"unload media", "destroy media", "delete media"}));
    // The pointer is dangling by now, so the repeated unload goes by name. It finds no entry and
    // adds no event to the three.
    mManager->unload("media");
    mManager->unload("never-loaded");
    EXPECT_EQ(mJournal.events.size(), 3u) << "unknown names are ignored";

    // A load after an unload makes a new archive.
    mManager->load("media", "Journal");
    mJournal.events.clear();
    // "media" was loaded again after "other" yet is unloaded first: the manager goes through its
    // archives by name, not in the order of loading.
    mManager.reset();
    EXPECT_EQ(mJournal.events,
        (std::vector<std::string>{
            "unload media", "destroy media", "delete media", "unload other", "destroy other", "delete other"}));
}

TEST_F(ArchiveManagerTest, FailuresLeaveNothingLoaded)
{
    // With no factory registered the load fails before an archive is made, which is why the
    // journal below starts with the later "create broken ro".
    VeskTest::expectThrowWith<ItemIdentityException>([&] { mManager->load("media", "Journal"); },
        "Cannot find an archive factory to deal with archive of type Journal", "ArchiveManager::load");

    mManager->addArchiveFactory(&mJournalFactory);
    EXPECT_THROW(mManager->load("broken", "Journal"), FileNotFoundException);
    // The archive was created but did not load, so it is destroyed without an unload event. The
    // "ro" shows that a load without the flag asks for read-only.
    EXPECT_EQ(mJournal.events,
        (std::vector<std::string>{"create broken ro", "load broken", "destroy broken", "delete broken"}));
    EXPECT_FALSE(mManager->getArchiveIterator().hasMoreElements());
}

TEST_F(ArchiveManagerTest, BuiltInKindsLoadThroughTheManager)
{
    // These factories are locals and would be gone before TearDown runs. The test therefore resets
    // the manager itself while they are still alive, which leaves TearDown nothing to destroy.
    FileSystemArchiveFactory folderFactory;
    ZipArchiveFactory zipFactory;
    EmbeddedZipArchiveFactory embeddedFactory;
    MemoryArchiveFactory memoryFactory;
    mManager->addArchiveFactory(&folderFactory);
    mManager->addArchiveFactory(&zipFactory);
    mManager->addArchiveFactory(&embeddedFactory);
    mManager->addArchiveFactory(&memoryFactory);
    for (const char* type : {"FileSystem", "Zip", "EmbeddedZip", "Memory"})
        EXPECT_TRUE(mCapture->contains("ArchiveFactory for archive type " + std::string(type) + " registered."));

    const std::string zipPath = std::string(VESK_TEST_DATA_DIR) + "/Archive/python.zip";
    Archive* zip = mManager->load(zipPath, "Zip");
    EXPECT_EQ(zip->getType(), "Zip");
    EXPECT_EQ(zip->open("top.txt")->getAsString(), "stored at the top\n");

    const std::string image = VeskTest::readFile(zipPath);
    // The zip's bytes are registered under a name that then serves as the archive name. The string
    // holding them lives until the end of the test, past the removal of the registration.
    EmbeddedZipArchiveFactory::addEmbbeddedFile(
        "python-image", reinterpret_cast<const uint8*>(image.data()), image.size(), nullptr);
    Archive* embedded = mManager->load("python-image", "EmbeddedZip");
    EXPECT_EQ(embedded->getType(), "EmbeddedZip");
    // The search goes down into subfolders by default and returns the path from the archive's
    // root, not just the file name.
    EXPECT_EQ(*embedded->find("*.cfg"), (StringVector{"docs/nested/inner.cfg"}));

    VeskTest::ScratchDir dir("vesk-manager");
    dir.write("file.txt", "in a folder");
    Archive* folder = mManager->load(dir.path(), "FileSystem");
    // The file was written as file.txt, so this open depends on the folder archive matching names
    // without regard to case.
    EXPECT_EQ(folder->open("FILE.TXT")->getAsString(), "in a folder");

    Archive* memory = mManager->load("mem", "Memory");
    // The manager's load and the static getArchive reach the same registry of memory archives, so
    // both give the same pointer.
    EXPECT_EQ(memory, MemoryArchiveFactory::getArchive("mem"));

    // The manager's destruction hands each archive back, the memory archive included, whose name is then
    // free again.
    mManager.reset();
    // Removed after the manager has destroyed the embedded archive, so the registration is there
    // for as long as the archive is.
    EmbeddedZipArchiveFactory::removeEmbbeddedFile("python-image");
    MemoryArchive* fresh = MemoryArchiveFactory::getArchive("mem");
    EXPECT_FALSE(fresh->exists("anything"));
    memoryFactory.destroyInstance(fresh);
}

// Root makes its own ArchiveManager singleton, so these tests use a fixture that has not made one
// already.
class RootArchivesTest : public VeskTest::QuietLogFixture { };

TEST_F(RootArchivesTest, RootMakesTheManagerAndRegistersTheFourKindsInOrder)
{
    const std::string zipPath = std::string(VESK_TEST_DATA_DIR) + "/Archive/python.zip";
    {
        // The inner block ends Root's life before the checks that follow it, which look at what
        // the teardown left behind.
        Root root("", "", "");
        ASSERT_NE(ArchiveManager::getSingletonPtr(), nullptr);
        std::vector<std::string> registered;
        // Keeps just the registration messages, in logged order. Searching backwards from position
        // 0 can match only at the start, so this is a prefix test.
        for (const std::string& message : mCapture->messages())
            if (message.rfind("ArchiveFactory for archive type ", 0) == 0)
                registered.push_back(message);
        EXPECT_EQ(registered,
            (std::vector<std::string>{"ArchiveFactory for archive type FileSystem registered.",
                "ArchiveFactory for archive type Zip registered.",
                "ArchiveFactory for archive type EmbeddedZip registered.",
                "ArchiveFactory for archive type Memory registered."}));

        ArchiveManager& manager = ArchiveManager::getSingleton();
        EXPECT_EQ(manager.load(zipPath, "Zip")->open("top.txt")->getAsString(), "stored at the top\n");
        char data[] = "kept";
        MemoryArchive* memory = static_cast<MemoryArchive*>(manager.load("root-memory", "Memory"));
        // The length 4 leaves out the terminating zero of the five-byte array.
        memory->appendFile("kept.txt", data, 4);
    }
    // Root's teardown gave every archive back before the factories went.
    EXPECT_EQ(ArchiveManager::getSingletonPtr(), nullptr);
    // The name registry does not belong to Root, so it can be asked after the teardown. Had the
    // old archive survived, it would come back here with kept.txt still in it.
    MemoryArchive* fresh = MemoryArchiveFactory::getArchive("root-memory");
    EXPECT_FALSE(fresh->exists("kept.txt"));
    // A temporary factory can destroy an archive it did not create itself, because the factories
    // share one registry.
    MemoryArchiveFactory().destroyInstance(fresh);
}

// Memory archives ------------------------------------------------------------------------------------------------

TEST(MemoryArchive, OpensTheFirstFileOfAnExactName)
{
    MemoryArchiveFactory factory;
    MemoryArchive* arch = MemoryArchiveFactory::getArchive("memory-open");
    // getArchive has already made the archive, so createInstance finds the name and returns the
    // existing one instead of a second.
    EXPECT_EQ(factory.createInstance("memory-open", false), arch) << "one archive per name, whatever the flag";
    EXPECT_EQ(arch->getType(), "Memory");
    EXPECT_TRUE(arch->isCaseSensitive());

    char first[] = "first";
    char second[] = "second!";
    arch->appendFile("doc.txt", first, 5);
    // A second entry under the same name is accepted but does not replace the first: the open
    // below gives 5 bytes, not 7.
    arch->appendFile("doc.txt", second, 7);
    EXPECT_TRUE(arch->exists("doc.txt"));
    EXPECT_FALSE(arch->exists("DOC.TXT"));

    DataStreamPtr s = arch->open("doc.txt");
    ASSERT_FALSE(s.isNull());
    EXPECT_EQ(s->getName(), "");
    EXPECT_EQ(s->size(), 5u);
    EXPECT_FALSE(s->isWriteable());
    EXPECT_EQ(s->getAsString(), "first");
    // The stream reads the caller's array, which lies on the stack here. Closing it must neither
    // free nor change that block.
    s->close();
    EXPECT_STREQ(first, "first") << "the block stays the caller's";

    EXPECT_TRUE(arch->open("DOC.TXT").isNull());
    EXPECT_TRUE(arch->open("missing").isNull());

    // Never listed: the resource groups find memory files by asking for them.
    EXPECT_TRUE(arch->list()->empty());
    EXPECT_TRUE(arch->listFileInfo()->empty());
    EXPECT_TRUE(arch->find("*")->empty());
    EXPECT_TRUE(arch->findFileInfo("*")->empty());
    EXPECT_EQ(arch->getModifiedTime("doc.txt"), 0);

    char late[] = "late";
    // Files can be added after others have been opened, and the next open finds them without a
    // reload.
    arch->appendFile("late.txt", late, 4);
    EXPECT_EQ(arch->open("late.txt")->getAsString(), "late");

    // Forgets the entries but leaves their blocks alone, which are arrays of this test.
    arch->clear();
    EXPECT_FALSE(arch->exists("doc.txt"));
    factory.destroyInstance(arch);
}

TEST(MemoryArchive, ADestroyedArchiveIsNeverHandedOutAgain)
{
    MemoryArchiveFactory factory;
    MemoryArchive* arch = MemoryArchiveFactory::getArchive("memory-destroy");
    char data[] = "data";
    arch->appendFile("a", data, 4);
    factory.destroyInstance(arch);

    MemoryArchive* again = MemoryArchiveFactory::getArchive("memory-destroy");
    // Compares contents and not pointers, since the new archive may be given the same address as
    // the deleted one.
    EXPECT_FALSE(again->exists("a")) << "a new, empty archive";
    factory.destroyInstance(again);
    // Only its own registered archives are the factory's to delete: a second destroy does nothing.
    factory.destroyInstance(again);
}

TEST(MemoryArchive, RefusesBlocksItCannotRead)
{
    MemoryArchiveFactory factory;
    MemoryArchive* arch = MemoryArchiveFactory::getArchive("memory-refuse");
    char data[] = "data";
    // Sizes are signed, so a negative one has to be refused explicitly, even with a valid pointer.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { arch->appendFile("neg", data, -1); },
        "Invalid block for file neg of memory archive memory-refuse", "MemoryArchive::appendFile");
    VeskTest::expectThrowWith<InvalidParametersException>([&] { arch->appendFile("null", nullptr, 3); },
        "Invalid block for file null of memory archive memory-refuse", "MemoryArchive::appendFile");
    // A null block is refused only when it claims to have bytes: with size 0 there is nothing to
    // read, and the file exists as an empty one.
    arch->appendFile("empty", nullptr, 0);
    EXPECT_EQ(arch->open("empty")->size(), 0u);
    // The check comes before the entry is added, so a refused block leaves no file behind.
    EXPECT_FALSE(arch->exists("neg"));
    factory.destroyInstance(arch);
}

TEST(Archive, BaseRefusesModification)
{
    // Declared before the archive so that it is destroyed after it, as the archive's destructor
    // writes a last event here.
    Journal journal;
    // JournalArchive overrides neither create nor remove, so the calls below reach the base class
    // versions, which throw.
    JournalArchive arch("plain", true, journal, false);
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { arch.create("x"); }, "This archive does not support creation of files.", "Archive::create");
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { arch.remove("x"); }, "This archive does not support removal of files.", "Archive::remove");
}

} // namespace ArchiveManagerTests

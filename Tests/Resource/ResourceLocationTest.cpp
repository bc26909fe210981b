// Resource groups over real locations: folders, zip files and memory archives, made by a Root as a host
// has them. Lookups, listings, file creation, script parsing and the resources whose files move them.
#include "CountingResource.h"
#include "VeskRootFixture.h"

#include <VeskArchive.h>
#include <VeskArchiveFactory.h>
#include <VeskArchiveManager.h>
#include <VeskDataStream.h>
#include <VeskMemoryArchive.h>
#include <VeskRoot.h>
#include <VeskScriptLoader.h>

#include <fstream>
#include <functional>

using namespace Vesk;
using VeskTest::CountingResource;
using VeskTest::CountingResourcePtr;
using VeskTest::expectThrowWith;

namespace {

// Builds the path of a checked-in data file under the test data directory, which the build
// supplies as a string literal macro.
std::string fixture(const std::string& name)
{
    return std::string(VESK_TEST_DATA_DIR) + "/Resource/" + name;
}

std::string contentsOf(const DataStreamPtr& stream)
{
    // A null stream becomes the text "<null>", so a failed open shows up as an ordinary mismatch
    // in the test output instead of a crash on a null pointer.
    return stream ? stream->getAsString() : std::string("<null>");
}

/// An archive kind that lists one file ("ghost.txt") and then has no stream for it.
class ListingOnlyArchive : public Archive {
public:
    // The type string given to the base has to equal the one the factory reports, because
    // locations name their archive kind by that string.
    explicit ListingOnlyArchive(const String& name) : Archive(name, "ListingOnly") { }
    bool isCaseSensitive() const override { return true; }
    void load() override { }
    void unload() override { }
    // Contradicts list(), find() and exists() on purpose: they all report ghost.txt, while every
    // open yields null.
    DataStreamPtr open(const String&, bool) override { return DataStreamPtr(); }
    // The flags are ignored here, and find() ignores its pattern too, so any listing or search
    // returns the same one name.
    StringVectorPtr list(bool, bool) const override { return names(); }
    FileInfoListPtr listFileInfo(bool, bool) const override { return FileInfoListPtr(new FileInfoList()); }
    StringVectorPtr find(const String&, bool, bool) const override { return names(); }
    FileInfoListPtr findFileInfo(const String&, bool, bool) const override
    {
        return FileInfoListPtr(new FileInfoList());
    }
    bool exists(const String& name) const override { return name == "ghost.txt"; }
    int64 getModifiedTime(const String&) const override { return 0; }

private:
    // Makes a new vector for each call, so a caller that changes its list does not affect later
    // ones.
    static StringVectorPtr names() { return StringVectorPtr(new StringVector{"ghost.txt"}); }
};

class ListingOnlyArchiveFactory : public ArchiveFactory {
public:
    const String& getType() const override
    {
        // A function-local static, because the method returns a reference that must stay valid
        // after the call.
        static const String type = "ListingOnly";
        return type;
    }
    using ArchiveFactory::createInstance;
    // Overriding this overload would hide the base class's other createInstance overloads; the
    // using declaration above keeps them visible. The bool is ignored.
    Archive* createInstance(const String& name, bool) override { return new ListingOnlyArchive(name); }
    void destroyInstance(Archive* a) override { delete a; }
};

/// Hands every script to a callback with the loader's name.
class FakeScriptLoader : public ScriptLoader {
public:
    // Patterns and callback are taken by value and then moved into the members, so one sink can be
    // passed to several loaders and each holds its own copy.
    FakeScriptLoader(const std::string& name, Real order, StringVector patterns,
        std::function<void(const std::string&, DataStreamPtr&, const String&)> sink)
        : mName(name), mOrder(order), mPatterns(std::move(patterns)), mSink(std::move(sink))
    {
    }
    const StringVector& getScriptPatterns() const override { return mPatterns; }
    // Passes the stream on by reference and reads nothing itself, so the sink sees it exactly as
    // the group manager handed it over.
    void parseScript(DataStreamPtr& stream, const String& group) override { mSink(mName, stream, group); }
    Real getLoadingOrder() const override { return mOrder; }

private:
    std::string mName;
    Real mOrder;
    StringVector mPatterns;
    std::function<void(const std::string&, DataStreamPtr&, const String&)> mSink;
};

// Fixture that adds a resource manager and a scratch folder to a running Root. The base SetUp
// comes first, as the group manager singleton is fetched right after it. The extra manager is
// deleted before the base TearDown, so it never outlives the Root.
class ResourceLocationTest : public VeskTest::RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        mRgm = ResourceGroupManager::getSingletonPtr();
        mMgr = new VeskTest::CountingResourceManager();
    }
    void TearDown() override
    {
        delete mMgr;
        RootFixture::TearDown();
    }

    ResourceGroupManager* mRgm = nullptr;
    VeskTest::CountingResourceManager* mMgr = nullptr;
    // As a member, the folder is destroyed after TearDown has run, so its files outlast the
    // archives that the Root has open on them.
    VeskTest::ScratchDir mDir{"vesk-resource-locations"};
};

// ---------------------------------------------------------------------------------------------------------------
// Locations

TEST_F(ResourceLocationTest, AddingAndRemovingLocations)
{
    // Two depths of file, so that the recursive and the flat location give different results for
    // the same folder.
    mDir.write("shared/a.txt", "a");
    mDir.write("shared/sub/b.txt", "b");
    const std::string folder = mDir.file("shared");

    mRgm->addResourceLocation(folder, "FileSystem", "Level", true);
    EXPECT_TRUE(mCapture->contains("Added resource location '" + folder +
        "' of type 'FileSystem' to resource group "
        "'Level' with recursive option"));
    // A group that did not exist is made outside the global pool.
    EXPECT_FALSE(mRgm->isResourceGroupInGlobalPool("Level"));
    mRgm->addResourceLocation(folder, "FileSystem", "Other");
    EXPECT_TRUE(
        mCapture->contains("Added resource location '" + folder + "' of type 'FileSystem' to resource group 'Other'"));

    // One archive serves both groups.
    ASSERT_EQ(mRgm->getResourceLocationList("Level").size(), 1u);
    // Compares archive pointers: adding the folder a second time reuses the loaded archive.
    // Recursion belongs to each group's location entry, which is why "Level" below sees sub/b.txt
    // and "Other" does not.
    EXPECT_EQ(
        mRgm->getResourceLocationList("Level").front().archive, mRgm->getResourceLocationList("Other").front().archive);
    EXPECT_TRUE(mRgm->getResourceLocationList("Level").front().recursive);
    EXPECT_TRUE(mRgm->resourceLocationExists(folder, "Level"));
    EXPECT_EQ(*mRgm->listResourceLocations("Level"), StringVector{folder});
    // Patterns for finding locations match by exact case, so "*SHARED" finds nothing. The location
    // pattern of createResource, used in a later test, does ignore case.
    EXPECT_EQ(*mRgm->findResourceLocation("Level", "*shared"), StringVector{folder});
    EXPECT_TRUE(mRgm->findResourceLocation("Level", "*SHARED")->empty());

    EXPECT_TRUE(mRgm->resourceExists("Level", "sub/b.txt"));
    EXPECT_FALSE(mRgm->resourceExists("Other", "sub/b.txt"));
    EXPECT_TRUE(mRgm->resourceExists("Other", "a.txt"));

    mRgm->removeResourceLocation(folder, "Level");
    EXPECT_TRUE(mCapture->contains("Removed resource location " + folder));
    EXPECT_FALSE(mRgm->resourceExists("Level", "a.txt"));
    EXPECT_FALSE(mRgm->resourceLocationExists(folder, "Level"));
    // The other group keeps its index, and the archive stays loaded.
    EXPECT_TRUE(mRgm->resourceExists("Other", "a.txt"));
    EXPECT_EQ(contentsOf(mRgm->openResource("a.txt", "Other")), "a");

    mCapture->clear();
    // Removing a location that was never added does not throw, and the same message is logged as
    // for a real removal.
    mRgm->removeResourceLocation("never-added", "Level");
    EXPECT_TRUE(mCapture->contains("Removed resource location never-added"));
}

// ---------------------------------------------------------------------------------------------------------------
// Lookups

TEST_F(ResourceLocationTest, TheIndexIgnoresLetterCaseAndOpensTheRealFile)
{
    mDir.write("assets/textures/brick.png", "lower-case file");
    mRgm->addResourceLocation(mDir.file("assets"), "FileSystem", "Level", true);
    // The request is in upper case and the file on disk in lower case. The index has to map the
    // one to the stored spelling, or the open would fail on a file system that tells case apart.
    EXPECT_EQ(contentsOf(mRgm->openResource("TEXTURES/BRICK.PNG", "Level")), "lower-case file");
    EXPECT_TRUE(mRgm->resourceExists("Level", "Textures/Brick.png"));
    // The modified time goes through the same case-blind lookup; a miss would give 0, as the next
    // test shows for a group without the file.
    EXPECT_GT(mRgm->resourceModifiedTime("Level", "TEXTURES/BRICK.PNG"), 0);

    // Two names that differ only by case both stay reachable by their own spelling.
    mDir.write("cased/Name.txt", "upper");
    // Needs a file system that keeps both spellings as separate files; elsewhere this write would
    // replace the file above. An exact match must win over the case-blind one for both
    // expectations below to hold.
    mDir.write("cased/name.txt", "lower");
    mRgm->addResourceLocation(mDir.file("cased"), "FileSystem", "Cased");
    EXPECT_EQ(contentsOf(mRgm->openResource("Name.txt", "Cased")), "upper");
    EXPECT_EQ(contentsOf(mRgm->openResource("name.txt", "Cased")), "lower");

    // A zip archive is indexed the same way.
    mRgm->addResourceLocation(fixture("resources.zip"), "Zip", "Zipped");
    EXPECT_EQ(contentsOf(mRgm->openResource("mixed.case", "Zipped")), "mixed case file in a zip\n");
    EXPECT_EQ(contentsOf(mRgm->openResource("zipped.txt", "Zipped")), "zipped data\n");
}

TEST_F(ResourceLocationTest, WhichGroupsALookupSearches)
{
    mDir.write("alpha/both.txt", "alpha's");
    mDir.write("alpha/only-alpha.txt", "alpha only");
    mDir.write("beta/both.txt", "beta's");
    // Beta is added before Alpha, so "alpha's" in the fallback lookups below can come from name
    // order but not from the order of creation.
    mRgm->addResourceLocation(mDir.file("beta"), "FileSystem", "Beta");
    mRgm->addResourceLocation(mDir.file("alpha"), "FileSystem", "Alpha");
    // The false keeps this group outside the global pool, and it has no locations, so whatever it
    // finds must come from another group.
    mRgm->createResourceGroup("Empty", false);

    // A global group falls back to every group in name order.
    EXPECT_EQ(contentsOf(mRgm->openResource("both.txt", "General")), "alpha's");
    EXPECT_EQ(
        contentsOf(mRgm->openResource("both.txt", ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)), "alpha's");
    // A group's own locations come before any fallback: Alpha sorts first, yet Beta's file is the
    // one opened.
    EXPECT_EQ(contentsOf(mRgm->openResource("both.txt", "Beta")), "beta's");
    // One outside the pool only when asked to.
    expectThrowWith<FileNotFoundException>([&] { mRgm->openResource("only-alpha.txt", "Empty"); },
        "Cannot locate resource only-alpha.txt in resource group Empty.", "ResourceGroupManager::openResource");
    // The third argument asks for the search through other groups, which turns the failure just
    // above into a hit.
    EXPECT_EQ(contentsOf(mRgm->openResource("only-alpha.txt", "Empty", true)), "alpha only");

    EXPECT_TRUE(mRgm->resourceExistsInAnyGroup("only-alpha.txt"));
    EXPECT_FALSE(mRgm->resourceExistsInAnyGroup("nowhere.txt"));
    EXPECT_EQ(mRgm->findGroupContainingResource("both.txt"), "Alpha");
    expectThrowWith<ItemIdentityException>([&] { mRgm->findGroupContainingResource("nowhere.txt"); },
        "Unable to derive resource group for nowhere.txt automatically since the resource was not found.",
        "ResourceGroupManager::findGroupContainingResource");
    // A missing file has a modified time of 0 rather than an exception. The file exists in Alpha
    // and Beta, so this also shows that the time lookup does not leave a group outside the pool.
    EXPECT_EQ(mRgm->resourceModifiedTime("Empty", "both.txt"), 0);
    // An empty name is a broken precondition, so it raises an assertion exception instead of the
    // not-found one.
    expectThrowWith<RuntimeAssertionException>([&] { mRgm->openResource("", "General"); },
        "resourceName is empty string", "Vesk::ResourceGroupManager::openResourceImpl");
}

TEST_F(ResourceLocationTest, DocEmbedAsksItsLocationsForFilesTheyDoNotList)
{
    // Static, so the bytes stay valid for as long as the archive may refer to them. The size
    // passed below is sizeof minus one, 14 - 1 = 13, which leaves out the terminating zero.
    static char late[] = "appended late";
    MemoryArchive* memory = MemoryArchiveFactory::getArchive("embedded");
    // Archives are fetched by name from the factory, so one called "embedded" may still hold files
    // from earlier use. It is emptied here and again at the end.
    memory->clear();
    mRgm->addResourceLocation("embedded", "Memory", "DocEmbed");
    mRgm->addResourceLocation("embedded", "Memory", "Plain");
    // Appended after both locations were added, so an index built when a location is added cannot
    // contain it.
    memory->appendFile("late.txt", late, static_cast<int>(sizeof(late) - 1));

    // The index has no entry for this file; DocEmbed gets it by asking its archives directly.
    // "Plain" has the very same archive and misses it.
    EXPECT_EQ(contentsOf(mRgm->openResource("late.txt", "DocEmbed")), "appended late");
    EXPECT_TRUE(mRgm->resourceExists("DocEmbed", "late.txt"));
    // Memory archives list nothing, so any other group does not see the file.
    EXPECT_FALSE(mRgm->resourceExists("Plain", "late.txt"));
    EXPECT_THROW(mRgm->openResource("late.txt", "Plain"), FileNotFoundException);
    // Matching is the archive's: exact case.
    EXPECT_THROW(mRgm->openResource("LATE.TXT", "DocEmbed"), FileNotFoundException);
    memory->clear();
}

TEST_F(ResourceLocationTest, DirectLookupsKeepToTheFolder)
{
    mDir.write("inside/ok.txt", "inside");
    // Lies one level above the location and really exists, so the misses below cannot be put down
    // to an absent file.
    mDir.write("secret.txt", "outside the location");
    mRgm->addResourceLocation(mDir.file("inside"), "FileSystem", "Computer");
    EXPECT_EQ(contentsOf(mRgm->openResource("ok.txt", "Computer")), "inside");
    // Names from scripts reach files only through the archive, which keeps them inside its folder.
    for (const std::string& name : {std::string("../secret.txt"), mDir.file("secret.txt")}) {
        // Two ways out of the folder are tried: climbing with ".." and giving the full path. The
        // trace says which one failed.
        SCOPED_TRACE(name);
        EXPECT_FALSE(mRgm->resourceExists("Computer", name));
        EXPECT_THROW(mRgm->openResource(name, "Computer"), FileNotFoundException);
    }
}

TEST_F(ResourceLocationTest, AnArchiveWithoutAStreamForAListedFileHasNotFoundIt)
{
    ListingOnlyArchiveFactory factory;
    ArchiveManager::getSingleton().addArchiveFactory(&factory);
    mRgm->addResourceLocation("listing", "ListingOnly", "Level");
    EXPECT_TRUE(mRgm->resourceExists("Level", "ghost.txt"));
    expectThrowWith<FileNotFoundException>([&] { mRgm->openResource("ghost.txt", "Level"); },
        "Cannot locate resource ghost.txt in resource group Level.", "ResourceGroupManager::openResource");
    // An open over a pattern leaves out files without a stream, so callers get a shorter list and
    // not one with null entries.
    EXPECT_TRUE(mRgm->openResources("*", "Level").empty());
    // The group goes first because its location refers to the archive, which is unloaded next.
    mRgm->destroyResourceGroup("Level");
    ArchiveManager::getSingleton().unload("listing");
}

TEST_F(ResourceLocationTest, TheLoadingListenerSuppliesAndReplacesStreams)
{
    struct Listener : ResourceLoadingListener {
        std::vector<std::string> ready;
        // Returning null means "not mine": the group manager then goes on with its normal lookup,
        // as it does for replaced.txt and plain.txt.
        DataStreamPtr supplyResourceStream(const String& name, const String&, Resource*) override
        {
            if (name != "supplied.txt")
                return DataStreamPtr();
            static char text[] = "from the listener";
            return DataStreamPtr(new MemoryDataStream(text, sizeof(text) - 1, false, true));
        }
        void resourceStreamReady(const String& name, const String& group, Resource* r, DataStreamPtr& s) override
        {
            // Records whether a resource came with the request, which tells loads through a
            // manager from plain openResource calls.
            ready.push_back(name + "@" + group + (r ? " for " + r->getName() : ""));
            if (name == "replaced.txt") {
                static char other[] = "replacement";
                // The stream is passed by reference, so assigning to it swaps what the caller of
                // openResource receives.
                s = DataStreamPtr(new MemoryDataStream(other, sizeof(other) - 1, false, true));
            }
        }
        bool resolveResourceCollision(Resource*, ResourceManager*) override { return false; }
    } listener;
    mDir.write("files/replaced.txt", "original");
    mDir.write("files/plain.txt", "plain");
    mRgm->addResourceLocation(mDir.file("files"), "FileSystem", "Level");
    mRgm->setLoadingListener(&listener);

    // The listener is asked before the group is looked up, so even a group name that does not
    // exist causes no error here.
    EXPECT_EQ(contentsOf(mRgm->openResource("supplied.txt", "NoSuchGroupEither")), "from the listener");
    EXPECT_EQ(contentsOf(mRgm->openResource("replaced.txt", "Level")), "replacement");
    CountingResourcePtr r = mMgr->create("plain.txt", "Level");
    r->readFile = true;
    r->load();
    EXPECT_EQ(r->contents, "plain");
    // Two entries for three opens: a stream supplied by the listener is not announced through
    // resourceStreamReady. The second entry names the resource, because that open came from its
    // load.
    EXPECT_EQ(listener.ready, (std::vector<std::string>{"replaced.txt@Level", "plain.txt@Level for plain.txt"}));
    // The listener is a local object, so the manager must drop its pointer before the test
    // returns.
    mRgm->setLoadingListener(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Listings and files

TEST_F(ResourceLocationTest, ListingsFollowTheLocationsInOrder)
{
    mDir.write("first/one.txt", "1");
    mDir.write("first/sub/deep.txt", "deep");
    mDir.write("second/two.txt", "2");
    mDir.write("second/two.dat", "data");
    // Both folders are added without recursion, so sub/deep.txt stays out of the listings, while
    // the zip is added with it.
    mRgm->addResourceLocation(mDir.file("first"), "FileSystem", "Level");
    mRgm->addResourceLocation(mDir.file("second"), "FileSystem", "Level");
    mRgm->addResourceLocation(fixture("resources.zip"), "Zip", "Level", true);

    EXPECT_EQ(*mRgm->findResourceNames("Level", "*.txt"), (StringVector{"one.txt", "two.txt", "zipped.txt"}));
    const FileInfoListPtr infos = mRgm->findResourceFileInfo("Level", "*.txt");
    ASSERT_EQ(infos->size(), 3u);
    // Results follow the order in which locations were added, so the third match is the one from
    // the zip.
    EXPECT_EQ(infos->at(2).archive->getType(), "Zip");
    const StringVectorPtr all = mRgm->listResourceNames("Level");
    // Three files from the folders (one.txt, two.txt, two.dat) plus four from the zip, where
    // scripts/nested.alpha counts because that location is recursive.
    EXPECT_EQ(all->size(), 3u + 4u);
    EXPECT_EQ(mRgm->listResourceFileInfo("Level")->size(), all->size());
    // Folders: the first location's top level only, the zip's at every depth.
    EXPECT_EQ(*mRgm->listResourceNames("Level", true), (StringVector{"sub", "scripts"}));

    std::vector<std::string> opened;
    for (const DataStreamPtr& s : mRgm->openResources("two.*", "Level"))
        opened.push_back(s->getAsString());
    // Sorted because the order of files within a folder is not part of what is tested; "2" sorts
    // before "data".
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"2", "data"}));
}

TEST_F(ResourceLocationTest, CreatingAndDeletingFiles)
{
    mDir.write("readonly/keep.txt", "kept");
    mDir.write("writable/old.txt", "old");
    // Locations are read-only unless told otherwise, which is why the create below finds nowhere
    // to write.
    mRgm->addResourceLocation(mDir.file("readonly"), "FileSystem", "Level");
    expectThrowWith<ItemIdentityException>([&] { mRgm->createResource("new.txt", "Level"); },
        "Cannot find a writable location in group Level", "ResourceGroupManager::createResource");

    // The last two arguments are recursive and read-only; the second false makes this the one
    // location that accepts new files.
    mRgm->addResourceLocation(mDir.file("writable"), "FileSystem", "Level", false, false);
    // The fourth argument limits the create to locations whose name matches. With no match the
    // error is the same as with no writable location.
    expectThrowWith<ItemIdentityException>([&] { mRgm->createResource("new.txt", "Level", false, "*nomatch*"); },
        "Cannot find a writable location in group Level", "ResourceGroupManager::createResource");
    expectThrowWith<ItemIdentityException>([&] { mRgm->createResource("old.txt", "Level"); },
        "Cannot overwrite existing file old.txt", "ResourceGroupManager::createResource");

    {
        // The surrounding block closes the stream before the file is read back, so the written
        // bytes have reached the disk. The pattern is in upper case and still matches the folder
        // "writable".
        DataStreamPtr s = mRgm->createResource("new.txt", "Level", false, "*WRITABLE");
        ASSERT_TRUE(s);
        s->write("fresh", 5);
    }
    EXPECT_EQ(VeskTest::readFile(mDir.file("writable/new.txt")), "fresh");
    // What was created is found through the group at once.
    EXPECT_EQ(contentsOf(mRgm->openResource("new.txt", "Level")), "fresh");
    // The third argument allows overwriting. The returned stream is a temporary that is released
    // at the end of the statement, so the read on the next line sees the new contents.
    mRgm->createResource("old.txt", "Level", true)->write("new", 3);
    EXPECT_EQ(VeskTest::readFile(mDir.file("writable/old.txt")), "new");

    // Root creates bare names in the group and anything else as a plain path.
    Root::createFileStream("rooted.txt", "Level")->write("via root", 8);
    EXPECT_EQ(VeskTest::readFile(mDir.file("writable/rooted.txt")), "via root");
    EXPECT_EQ(contentsOf(Root::openFileStream("ROOTED.TXT", "Level")), "via root");

    // Deleting from a read-only location changes nothing and does not throw.
    mRgm->deleteResource("keep.txt", "Level");
    EXPECT_EQ(VeskTest::readFile(mDir.file("readonly/keep.txt")), "kept");
    mRgm->deleteResource("new.txt", "Level");
    EXPECT_FALSE(mRgm->resourceExists("Level", "new.txt"));
    // readFile gives an empty string for a file that is not there, so "" means the file is gone
    // from the disk as well as from the index.
    EXPECT_EQ(VeskTest::readFile(mDir.file("writable/new.txt")), "");
    // The pattern *.txt also matches keep.txt; the location pattern and the read-only flag both
    // keep it out of this delete.
    mRgm->deleteMatchingResources("*.txt", "Level", "*writable");
    EXPECT_FALSE(mRgm->resourceExists("Level", "old.txt"));
    EXPECT_TRUE(mRgm->resourceExists("Level", "keep.txt"));

    // Names stay inside the writable folder.
    EXPECT_ANY_THROW(mRgm->createResource("../escaped.txt", "Level"));
    EXPECT_EQ(VeskTest::readFile(mDir.file("escaped.txt")), "");
}

// ---------------------------------------------------------------------------------------------------------------
// Scripts

TEST_F(ResourceLocationTest, ScriptsAreParsedByLoaderOrderThenPatternOrder)
{
    mDir.write("scripts/b.beta", "b");
    mDir.write("scripts/a.alpha", "a");
    mDir.write("scripts/skip.alpha", "skipped");
    mDir.write("scripts/c.gamma", "c");
    // One byte over 1 MiB (1048576 + 1), while edge.beta is exactly 1 MiB, so the pair pins down
    // on which side of the limit equality falls.
    mDir.write("scripts/big.beta", std::string(1048577, 'x'));
    mDir.write("scripts/edge.beta", std::string(1048576, 'y'));
    mRgm->addResourceLocation(mDir.file("scripts"), "FileSystem", "Level");
    mRgm->addResourceLocation(fixture("resources.zip"), "Zip", "Level", true);
    static char embedded[] = "never listed";
    // Its name matches *.alpha, but a memory archive lists nothing, so this file must not show up
    // among the parsed scripts. The 12 is the text's length without the terminating zero.
    MemoryArchiveFactory::getArchive("scriptless")->appendFile("m.alpha", embedded, 12);
    mRgm->addResourceLocation("scriptless", "Memory", "Level");

    struct Parsed {
        std::string loader, stream, group, contents;
        bool inMemory;
    };
    std::vector<Parsed> parsed;
    auto sink = [&](const std::string& loader, DataStreamPtr& s, const String& group) {
        // The stream's dynamic type shows whether the script was read into memory before it
        // reached the loader.
        const bool inMemory = dynamic_cast<MemoryDataStream*>(s.get()) != nullptr;
        const std::string text = s->getAsString();
        // Long texts are shortened so that the two files of about 1 MiB are not kept. "zipped
        // alpha script" with its newline is exactly 20 characters, so it still passes through
        // whole.
        parsed.push_back({loader, s->getName(), group, text.size() > 20 ? "<long>" : text, inMemory});
    };
    // Registered out of order: the loading order decides.
    FakeScriptLoader late("late", 200, {"*.gamma"}, sink);
    FakeScriptLoader early("early", 100, {"*.beta", "*.alpha"}, sink);
    mRgm->_registerScriptLoader(&late);
    mRgm->_registerScriptLoader(&early);

    struct Listener : ResourceGroupListener {
        std::vector<std::string> lines;
        void resourceGroupScriptingStarted(const String& g, size_t n) override
        {
            lines.push_back("start " + g + " " + std::to_string(n));
        }
        // Sets the flag on every call, true for skip.alpha alone. A skipped script never reaches a
        // loader but still gets its scriptParseEnded call.
        void scriptParseStarted(const String& s, bool& skip) override { skip = s == "skip.alpha"; }
        void scriptParseEnded(const String& s, bool skipped) override
        {
            lines.push_back(s + (skipped ? " skipped" : ""));
        }
        void resourceGroupScriptingEnded(const String& g) override { lines.push_back("end " + g); }
    } listener;
    mRgm->addResourceGroupListener(&listener);
    // This call does the parsing. The listener and both loaders are locals, so they are taken off
    // again straight afterwards.
    mRgm->initialiseResourceGroup("Level");
    mRgm->removeResourceGroupListener(&listener);
    mRgm->_unregisterScriptLoader(&late);
    mRgm->_unregisterScriptLoader(&early);

    // Within one pattern the folder's files come in the folder's order; sort them to compare.
    std::vector<std::string> order;
    for (const Parsed& p : parsed)
        order.push_back(p.loader + ":" + p.stream);
    // Three .beta files, three .alpha files (a, top and nested, with skip.alpha left out) and one
    // .gamma file.
    ASSERT_EQ(order.size(), 7u);
    // Sorts just the .beta files, the one pattern with several parsed files from the same folder.
    // The rest must already be in order: the folder's a.alpha before the zip's scripts, and the
    // late loader last.
    std::sort(order.begin(), order.begin() + 3);
    EXPECT_EQ(order,
        (std::vector<std::string>{"early:b.beta", "early:big.beta", "early:edge.beta", "early:a.alpha",
            "early:top.alpha", "early:scripts/nested.alpha", "late:c.gamma"}));
    // Folder scripts up to 1 MiB are read into memory first; bigger ones and zipped ones are not.
    const std::map<std::string, bool> inMemory{{"b.beta", true}, {"big.beta", false}, {"edge.beta", true},
        {"a.alpha", true}, {"top.alpha", false}, {"scripts/nested.alpha", false}, {"c.gamma", true}};
    for (const Parsed& p : parsed) {
        SCOPED_TRACE(p.stream);
        EXPECT_EQ(p.group, "Level");
        EXPECT_EQ(p.inMemory, inMemory.at(p.stream));
        if (p.stream == "c.gamma" || p.stream == "top.alpha") {
            EXPECT_EQ(p.contents, p.stream == "c.gamma" ? "c" : "zipped alpha script\n");
        }
    }
    // The announced count is 8, the seven parsed scripts plus the skipped one, since it is given
    // before any script can be skipped.
    EXPECT_EQ(listener.lines.front(), "start Level 8");
    EXPECT_NE(std::find(listener.lines.begin(), listener.lines.end(), "skip.alpha skipped"), listener.lines.end());
    EXPECT_EQ(listener.lines.back(), "end Level");
    // One start line, eight ended lines including the skipped script, and one end line: 1 + 8 + 1
    // = 10.
    EXPECT_EQ(listener.lines.size(), 10u);
    EXPECT_TRUE(mCapture->contains("Skipping script skip.alpha"));
    EXPECT_TRUE(mCapture->contains("Parsing script a.alpha"));
    EXPECT_FALSE(mCapture->contains("Parsing script skip.alpha"));
    // The archive is found by name, so its file is removed for any later user of "scriptless".
    MemoryArchiveFactory::getArchive("scriptless")->clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Resources and their files

TEST_F(ResourceLocationTest, AutodetectResourcesMoveToTheGroupOfTheirFile)
{
    mDir.write("alpha/a.res", "in alpha");
    mDir.write("beta/b.res", "in beta");
    mDir.write("beta/c.res", "also in beta");
    mRgm->addResourceLocation(mDir.file("alpha"), "FileSystem", "Alpha");
    mRgm->addResourceLocation(mDir.file("beta"), "FileSystem", "Beta");
    const String autodetect = ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME;
    // The parameter makes each resource read its file when it loads, which is what fills in
    // contents below.
    NameValuePairList params{{"read_file", "true"}};
    CountingResourcePtr a = mMgr->create("a.res", autodetect, false, nullptr, &params);
    CountingResourcePtr b = mMgr->create("b.res", autodetect, false, nullptr, &params);
    CountingResourcePtr c = mMgr->create("c.res", autodetect, false, nullptr, &params);
    CountingResourcePtr lost = mMgr->create("lost.res", autodetect, false, nullptr, &params);

    // No group holds lost.res, so the group cannot be worked out and the load throws. The state
    // must fall back to unloaded and not stay halfway.
    EXPECT_THROW(lost->load(), ItemIdentityException);
    EXPECT_EQ(lost->getLoadingState(), Resource::STATE_UNLOADED);
    // Taken out before the group load below, which would otherwise run into the same failure.
    mMgr->remove(lost);

    // Each moves while the group is walked; none is missed or loaded twice.
    mRgm->loadResourceGroup(autodetect);
    for (const CountingResourcePtr& r : {a, b, c})
        EXPECT_EQ(r->loadCalls, 1) << r->getName();
    EXPECT_EQ(a->getGroup(), "Alpha");
    EXPECT_EQ(b->getGroup(), "Beta");
    EXPECT_EQ(c->getGroup(), "Beta");
    EXPECT_EQ(a->contents, "in alpha");
    EXPECT_EQ(c->contents, "also in beta");
    // Lookups with and without a group give the same object, so the manager's own table has
    // followed the move.
    EXPECT_EQ(mMgr->byName("b.res", "Beta"), b);
    EXPECT_EQ(mMgr->byName("b.res"), b);

    // Unloading goes by the new group: b was created under autodetect but now unloads with Beta,
    // while a stays loaded in Alpha.
    mRgm->unloadResourceGroup("Beta");
    EXPECT_FALSE(b->isLoaded());
    EXPECT_TRUE(a->isLoaded());
}

TEST_F(ResourceLocationTest, AResourceWhoseFileIsInAnotherGroupMovesThere)
{
    mDir.write("assets/shared.res", "shared file");
    mRgm->addResourceLocation(mDir.file("assets"), "FileSystem", "Assets");
    mRgm->createResourceGroup("Level", false);
    CountingResourcePtr r = mMgr->create("shared.res", "Level");
    r->onLoad = [this](CountingResource& self) {
        // The true asks for the search through other groups, and passing the resource lets the
        // group manager move it to where the file was found.
        self.contents = contentsOf(mRgm->openResource(self.getName(), self.getGroup(), true, &self));
    };
    mRgm->loadResourceGroup("Level");
    EXPECT_EQ(r->contents, "shared file");
    EXPECT_EQ(r->getGroup(), "Assets");
    EXPECT_EQ(mMgr->byName("shared.res", "Assets"), r);
    // One reference for r plus those the resource system holds, so the move neither leaked nor
    // dropped one. The callback gets the resource as a parameter and does not capture r, which
    // would raise the count.
    EXPECT_EQ(r.useCount(), 1 + ResourceGroupManager::RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS);

    // Without the search, a group outside the pool does not look elsewhere, and a global one does not
    // move the resource.
    CountingResourcePtr stays = mMgr->create("shared.res", "General");
    stays->readFile = true;
    stays->load();
    EXPECT_EQ(stays->contents, "shared file");
    EXPECT_EQ(stays->getGroup(), "General");
}

} // namespace

// Root's life: start-up record, failed constructions, shutdown, the factory table with its type flags and
// the current scene manager stack.
#include <VeskArchiveManager.h>
#include <VeskDynLibManager.h>
#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskMovableObjectFactory.h>
#include <VeskRoot.h>
#include <VeskSceneLoaderManager.h>

#include "VeskRootFixture.h"
#include "VeskTestPlugins.h"
#include "VeskTestSupport.h"

#include <sstream>

using namespace Vesk;

namespace {

// Reads the whole log file and returns its lines without their time stamps, so that tests can
// compare complete messages. The stamp is 10 characters long, and a line of 10 characters or fewer
// is kept as it is.
std::vector<std::string> logLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(VeskTest::readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        // Strip the "hh:mm:ss: " stamp.
        lines.push_back(line.size() > 10 ? line.substr(10) : line);
    }
    return lines;
}

// The complete line has to match, not just a part of it.
bool hasLine(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

} // namespace

TEST(RootLifecycle, LogFileRecordsStartAndShutdown)
{
    VeskTest::ScratchDir dir;
    const std::string logPath = dir.file("Vesk.log");
    {
        // The scope makes Root close its log before the file is read; otherwise the shutdown lines
        // would not be there.
        Root root("", "", logPath);
        EXPECT_EQ(root.getVersion(), "1.11.2 (Kestrel)");
        ASSERT_NE(LogManager::getSingletonPtr(), nullptr);
        // The default log takes its name from the path given to Root.
        EXPECT_EQ(LogManager::getSingleton().getDefaultLog()->getName(), logPath);
    }
    // Root made the log manager, so Root removed it.
    EXPECT_EQ(LogManager::getSingletonPtr(), nullptr);

    const std::vector<std::string> lines = logLines(logPath);
    // Yields an iterator, and the end iterator if the text is missing.
    const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text); };
    // Must stop the test on failure: with the line missing, adding 1 to the end iterator below
    // would be undefined.
    ASSERT_TRUE(hasLine(lines, "*-*-* VESK Initialising")) << VeskTest::readFile(logPath);
    // The version has to be on the very next line, not merely somewhere after it.
    EXPECT_EQ(at("*-*-* VESK Initialising") + 1, at("*-*-* Version 1.11.2 (Kestrel)"));
    ASSERT_TRUE(hasLine(lines, "*-*-* VESK Shutdown"));
    EXPECT_LT(at("*-*-* VESK Initialising"), at("*-*-* VESK Shutdown"));
}

TEST(RootLifecycle, FailedConstructionReleasesEverythingItMade)
{
    VeskTest::ScratchDir dir;
    const std::string list = dir.write("plugins.cfg", "PluginFolder=.\nPlugin=Plugin_Missing\n");
    // The list names a library that does not exist, so the constructor throws after it has already
    // created its log and several managers.
    EXPECT_THROW(Root root(list, "", dir.file("failed.log")), InternalErrorException);
    // All of these managers are made by Root itself, so a failed construction has to destroy them
    // again.
    EXPECT_EQ(Root::getSingletonPtr(), nullptr);
    EXPECT_EQ(LogManager::getSingletonPtr(), nullptr);
    EXPECT_EQ(DynLibManager::getSingletonPtr(), nullptr);
    EXPECT_EQ(ArchiveManager::getSingletonPtr(), nullptr);
    EXPECT_EQ(SceneLoaderManager::getSingletonPtr(), nullptr);
    // The error reached the log before it went.
    EXPECT_NE(VeskTest::readFile(dir.file("failed.log")).find("Could not load dynamic library"), std::string::npos);

    // A second Root in the same process proves that nothing was left behind: a surviving singleton
    // would make this construction throw.
    const std::string logPath = dir.file("second.log");
    {
        Root root("", "", logPath);
        EXPECT_EQ(Root::getSingletonPtr(), &root);
    }
    EXPECT_TRUE(hasLine(logLines(logPath), "*-*-* VESK Initialising"));
}

TEST(RootLifecycle, ManagerThatAlreadyExistsFailsConstruction)
{
    VeskTest::ScratchDir dir;
    // Stands for a host program that made its own library manager before Root. Root creates one as
    // well, and the second instance is refused.
    auto hostManager = std::make_unique<DynLibManager>();
    VeskTest::expectThrowWith<RuntimeAssertionException>([&] { Root root("", "", dir.file("dup.log")); },
        "There can be only one singleton", "Vesk::Singleton<class Vesk::DynLibManager>::Singleton");
    EXPECT_EQ(Root::getSingletonPtr(), nullptr);
    // The log manager was made before the failure and is taken down again.
    EXPECT_EQ(LogManager::getSingletonPtr(), nullptr);
    // Root must not destroy a manager it did not create, and the refused second instance must not
    // clear the pointer of the first.
    EXPECT_EQ(DynLibManager::getSingletonPtr(), hostManager.get());

    // With the host's manager gone the singleton slot is free, and the same construction succeeds.
    hostManager.reset();
    Root root("", "", dir.file("ok.log"));
    EXPECT_NE(DynLibManager::getSingletonPtr(), nullptr);
}

using RootFixture = VeskTest::RootFixture;

TEST_F(RootFixture, SecondRootFailsAndLeavesTheFirstAlone)
{
    // The fixture already holds a Root, so this one is refused by its own singleton base.
    VeskTest::expectThrowWith<RuntimeAssertionException>([] { Root second("", "", ""); },
        "There can be only one singleton", "Vesk::Singleton<class Vesk::Root>::Singleton");
    // The failed attempt must neither replace nor clear the pointer to the first Root, and the
    // first Root's managers must survive as well.
    EXPECT_EQ(Root::getSingletonPtr(), mRoot);
    EXPECT_NE(DynLibManager::getSingletonPtr(), nullptr);
    // The host's log manager is not Root's to delete.
    EXPECT_EQ(LogManager::getSingletonPtr(), mLogManager);
}

TEST_F(RootFixture, ShutdownTwiceThenDestroy)
{
    // The "already shut down" message is counted below, so the log has to let detailed messages
    // through.
    mLog->setLogDetail(DETAIL_VERBOSE);
    mRoot->shutdown();
    EXPECT_FALSE(mRoot->isInitialised());
    mRoot->shutdown();
    // Deleted here rather than by the fixture, because the destructor's own shutdown call is part
    // of what is counted. The pointer is then cleared so that the fixture does not hold a dangling
    // one.
    delete mRoot;
    mRoot = nullptr;
    EXPECT_EQ(VeskTest::countMessages(*mCapture, "*-*-* VESK Shutdown"), 1);
    // One from the second call and one from the destructor.
    EXPECT_EQ(VeskTest::countMessages(*mCapture, "Root::shutdown: already shut down"), 2);
    EXPECT_EQ(LogManager::getSingletonPtr(), mLogManager);
}

TEST_F(RootFixture, DefaultsOfThePlainSettings)
{
    // The fixture only constructs Root, so these are the values a host sees before it picks a
    // render system or opens a window.
    EXPECT_FALSE(mRoot->isInitialised());
    EXPECT_EQ(mRoot->getRenderSystem(), nullptr);
    EXPECT_EQ(mRoot->getAutoCreatedWindow(), nullptr);
    EXPECT_NE(mRoot->getTimer(), nullptr);
    EXPECT_EQ(mRoot->getFrameSmoothingPeriod(), 0.0f);
    EXPECT_EQ(mRoot->getNextFrameNumber(), 0u);
    EXPECT_FALSE(mRoot->getRemoveRenderQueueStructuresOnClear());
    EXPECT_EQ(mRoot->getDefaultMinPixelSize(), 0.0f);
    EXPECT_TRUE(mRoot->isBlendIndicesGpuRedundant());
    EXPECT_TRUE(mRoot->isBlendWeightsGpuRedundant());
    EXPECT_FALSE(mRoot->endRenderingQueued());
    EXPECT_TRUE(mRoot->getInstalledPlugins().empty());
}

TEST_F(RootFixture, CurrentSceneManagerStack)
{
    // Only the addresses matter here.
    SceneManager* a = reinterpret_cast<SceneManager*>(0x1000);
    SceneManager* b = reinterpret_cast<SceneManager*>(0x2000);
    EXPECT_EQ(mRoot->_getCurrentSceneManager(), nullptr);
    mRoot->_popCurrentSceneManager(a); // empty: nothing happens
    mRoot->_pushCurrentSceneManager(a);
    mRoot->_pushCurrentSceneManager(b);
    EXPECT_EQ(mRoot->_getCurrentSceneManager(), b);
    // Passing a still removes b, which is on top. A caller has to pair its pushes and pops, since
    // a wrong order is not noticed.
    mRoot->_popCurrentSceneManager(a); // the argument is not compared
    EXPECT_EQ(mRoot->_getCurrentSceneManager(), a);
    mRoot->_popCurrentSceneManager(a);
    EXPECT_EQ(mRoot->_getCurrentSceneManager(), nullptr);
    // Popping the emptied stack again is harmless, and the current scene manager stays null.
    mRoot->_popCurrentSceneManager(a);
    EXPECT_EQ(mRoot->_getCurrentSceneManager(), nullptr);
}

namespace {
// Creates no objects. The tests need only a type name and the answer to whether the factory wants
// a type flag of its own.
class TestFactory : public MovableObjectFactory {
public:
    TestFactory(const String& type, bool wantsFlag) : mType(type), mWantsFlag(wantsFlag) { }
    const String& getType() const override { return mType; }
    MovableObject* createInstanceImpl(const String&, const NameValuePairList*) override { return nullptr; }
    void destroyInstance(MovableObject*) override { }
    bool requestTypeFlags() const override { return mWantsFlag; }

private:
    String mType;
    bool mWantsFlag;
};
} // namespace

TEST_F(RootFixture, TwentySixTypeFlagsThenAnError)
{
    std::vector<uint32> flags;
    // Each flag is a single bit and they are handed out from bit 0 upwards, so the 26th is 1 << 25
    // = 0x02000000.
    for (int i = 0; i < 26; ++i)
        flags.push_back(mRoot->_allocateNextMovableObjectTypeFlag());
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(flags[i], 1u << i) << i;
    EXPECT_EQ(flags.back(), 0x02000000u);

    // The 27th request throws instead of handing out a bit above bit 25.
    VeskTest::expectThrowWith<ItemIdentityException>([&] { mRoot->_allocateNextMovableObjectTypeFlag(); },
        "Cannot allocate a type flag since all the available flags have been used.",
        "Root::_allocateNextMovableObjectTypeFlag");
    // A factory asking for a flag now fails to register.
    TestFactory late("Late", true);
    EXPECT_THROW(mRoot->addMovableObjectFactory(&late), ItemIdentityException);
    // The flag is requested before the factory enters the table, so the failed registration leaves
    // no entry without a flag.
    EXPECT_FALSE(mRoot->hasMovableObjectFactory("Late"));
}

TEST_F(RootFixture, FactoryTableAndFlagReuse)
{
    // Three of the four share the type "Thing", as the table is keyed by the type name and allows
    // one factory for each.
    TestFactory plain("Plain", false);
    TestFactory first("Thing", true);
    TestFactory replacement("Thing", true);
    TestFactory duplicate("Thing", false);

    mCapture->clear();
    mRoot->addMovableObjectFactory(&plain);
    // A factory that asks for no flag has all bits set, so it uses up none of the 26.
    EXPECT_EQ(plain.getTypeFlags(), 0xFFFFFFFFu);
    mRoot->addMovableObjectFactory(&first);
    // The first bit is still free at this point, which shows that Root's own light factory did not
    // take one.
    EXPECT_EQ(first.getTypeFlags(), 1u);
    EXPECT_TRUE(mCapture->contains("MovableObjectFactory for type 'Thing' registered."));

    // Without the second argument an existing type is never replaced, whether or not the new
    // factory wants a flag.
    VeskTest::expectThrowWith<ItemIdentityException>([&] { mRoot->addMovableObjectFactory(&duplicate); },
        "A factory of type 'Thing' already exists.", "Root::addMovableObjectFactory");
    EXPECT_EQ(mRoot->getMovableObjectFactory("Thing"), &first);

    // Both ask for a flag: the replacement takes over the old one and nothing new is allocated.
    mRoot->addMovableObjectFactory(&replacement, true);
    EXPECT_EQ(replacement.getTypeFlags(), 1u);
    EXPECT_EQ(mRoot->getMovableObjectFactory("Thing"), &replacement);
    // Had the replacement been given a new flag, it would hold 2 and this call would return 4.
    EXPECT_EQ(mRoot->_allocateNextMovableObjectTypeFlag(), 2u);

    // The old one had no flag: the replacement gets a fresh one.
    TestFactory flagged("Plain", true);
    mRoot->addMovableObjectFactory(&flagged, true);
    // Flag 1 belongs to "Thing" and 2 was taken by the direct call above, so 4 is next.
    EXPECT_EQ(flagged.getTypeFlags(), 4u);

    std::vector<std::string> types;
    // The iterator walks the table in order of type name, not of registration: "Thing" was added
    // before the second "Plain", yet comes last. Each replacement took over its key, so there are
    // three entries rather than five.
    for (MovableObjectFactoryIterator it = mRoot->getMovableObjectFactoryIterator(); it.hasMoreElements();
         it.moveNext())
        types.push_back(it.peekNextKey());
    // With Root's own light factory.
    EXPECT_EQ(types, (std::vector<std::string>{"Light", "Plain", "Thing"}));

    mRoot->removeMovableObjectFactory(&replacement);
    EXPECT_FALSE(mRoot->hasMovableObjectFactory("Thing"));
    // Looking up an unknown type throws, so a caller that is not sure has to ask
    // hasMovableObjectFactory first.
    VeskTest::expectThrowWith<ItemIdentityException>([&] { mRoot->getMovableObjectFactory("Thing"); },
        "MovableObjectFactory of type Thing does not exist", "Root::getMovableObjectFactory");
}

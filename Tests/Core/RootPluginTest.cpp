// Plug-in lists and plug-in libraries as Root loads them, followed through the messages the test plug-in
// library logs for each of its calls.
#include <VeskDynLibManager.h>
#include <VeskException.h>
#include <VeskPlugin.h>
#include <VeskRoot.h>
#include <VeskSceneLoaderManager.h>

#include "VeskTestPlugins.h"
#include "VeskTestSupport.h"

#include <filesystem>
#include <memory>

using namespace Vesk;
using VeskTest::countMessages;
using VeskTest::countMessagesStartingWith;
using VeskTest::indexOfMessage;

class RootPlugins : public VeskTest::QuietLogFixture {
protected:
    // Returns the path of the written file, ready to be passed to Root as its plug-in list.
    std::string list(const std::string& relative, const std::string& text) { return mDir.write(relative, text); }

    int messages(const std::string& text) const { return countMessages(*mCapture, text); }
    // Position of the message in the capture. Tests compare two positions to prove that one step
    // came before another.
    int index(const std::string& text) const { return indexOfMessage(*mCapture, text); }

    VeskTest::ScratchDir mDir{"vesk-plugins"};
};

namespace {

std::string canonicalPath(const std::string& path)
{
    // Resolves symbolic links and dots, because the "loaded from" message shows the resolved path,
    // which may differ from the scratch directory's own spelling. The file has to exist, otherwise
    // canonical throws.
    return std::filesystem::canonical(path).string();
}

} // namespace

TEST_F(RootPlugins, FolderRulesAndLibraryNames)
{
    const std::string d = mDir.path();
    const std::string built = VeskTest::pluginDir();
    // Two paths are expected per case: expectedName is what Root composes from folder and entry,
    // with any dot left in, while expectedFile is the real file on disk.
    struct Case {
        const char* label;
        std::string listFile;
        std::string text;
        std::string copyTo; // empty: the library is used where it was built
        std::string expectedName;
        std::string expectedFile;
    };
    // A relative folder is joined to the directory of the list file, not to the working directory:
    // "./sub" in c3 gives c3/./sub/Plugin_VeskTest. An absolute folder is used as it stands, and a
    // final slash is not doubled. The last case also shows that a colon or a tab separates key
    // from value, and that a given .so stays in the library name.
    const Case cases[] = {
        {"no folder: the list's own folder", "c1/plugins.cfg", "Plugin=Plugin_VeskTest\n", d + "/c1/Plugin_VeskTest.so",
            d + "/c1/Plugin_VeskTest", d + "/c1/Plugin_VeskTest.so"},
        {"dot", "c2/plugins.cfg", "PluginFolder=.\nPlugin=Plugin_VeskTest\n", d + "/c2/Plugin_VeskTest.so",
            d + "/c2/./Plugin_VeskTest", d + "/c2/Plugin_VeskTest.so"},
        {"dot sub-folder, blanks trimmed", "c3/plugins.cfg", "PluginFolder =  ./sub  \nPlugin = Plugin_VeskTest\n",
            d + "/c3/sub/Plugin_VeskTest.so", d + "/c3/./sub/Plugin_VeskTest", d + "/c3/sub/Plugin_VeskTest.so"},
        {"absolute", "c4/plugins.cfg", "PluginFolder=" + built + "\nPlugin=Plugin_VeskTest\n", "",
            built + "/Plugin_VeskTest", built + "/Plugin_VeskTest.so"},
        {"absolute with a final slash", "c5/plugins.cfg", "PluginFolder=" + built + "/\nPlugin=Plugin_VeskTest\n", "",
            built + "/Plugin_VeskTest", built + "/Plugin_VeskTest.so"},
        {"suffix given", "c6/plugins.cfg", "PluginFolder:.\nPlugin\tPlugin_VeskTest.so\n", d + "/c6/Plugin_VeskTest.so",
            d + "/c6/./Plugin_VeskTest.so", d + "/c6/Plugin_VeskTest.so"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The copy must be in place before Root is constructed, since the constructor already
        // loads the list.
        if (!c.copyTo.empty())
            VeskTest::copyPlugin("Plugin_VeskTest", c.copyTo);
        const std::string listPath = list(c.listFile, c.text);
        // One capture serves all cases, so it is emptied here to let the counts below belong to
        // this case alone.
        mCapture->clear();
        {
            // The inner scope ends Root's life before the stop, uninstall and unload messages are
            // counted.
            Root root(listPath, "", "");
            ASSERT_EQ(root.getInstalledPlugins().size(), 1u);
            EXPECT_EQ(root.getInstalledPlugins()[0]->getName(), "Plugin_VeskTest");
            // The library is announced under the composed name, and the second message adds the
            // resolved file. For "dot" the name holds c2/./Plugin_VeskTest while the file is
            // c2/Plugin_VeskTest.so.
            EXPECT_EQ(messages("Loading library " + c.expectedName), 1);
            EXPECT_EQ(messages("Library " + c.expectedName + " loaded from " + canonicalPath(c.expectedFile)), 1);
            EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: dllStartPlugin "), 1);
            EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: install "), 1);
            // Plug-ins are initialised with the first window, which needs a render system.
            EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: initialise "), 0);
        }
        // Nothing was unloaded by hand, so these three messages come from Root's destructor.
        EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: dllStopPlugin "), 1);
        EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: uninstall "), 1);
        EXPECT_EQ(messages("Unloading library " + c.expectedName), 1);
    }
}

TEST_F(RootPlugins, SameLibraryIsStartedOnce)
{
    const std::string built = VeskTest::pluginDir();
    const std::string path = built + "/Plugin_VeskTest";
    // The folder and entry compose to exactly the string in path, so the two list entries and the
    // explicit call below all ask for the same library name.
    Root root(
        list("twice.cfg", "PluginFolder=" + built + "\nPlugin=Plugin_VeskTest\nPlugin=Plugin_VeskTest\n"), "", "");
    root.loadPlugin(path);

    // A repeated request must not run the start function again, or the plug-in would be installed
    // twice and the list would hold two entries.
    EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: dllStartPlugin "), 1);
    EXPECT_EQ(root.getInstalledPlugins().size(), 1u);
    // The library is asked for three times but opened once.
    EXPECT_EQ(messages("Loading library " + path), 1);
    EXPECT_EQ(countMessagesStartingWith(*mCapture, "Library " + path + " loaded from "), 1);
}

TEST_F(RootPlugins, UnloadStopsUninstallsAndUnloads)
{
    const std::string path = VeskTest::pluginDir() + "/Plugin_VeskTest";
    Root root("", "", "");
    root.loadPlugin(path);
    ASSERT_EQ(root.getInstalledPlugins().size(), 1u);

    // Drops the loading messages, so the comparison below sees only what unloading wrote.
    mCapture->clear();
    root.unloadPlugin(path);
    // The complete log is compared, which fixes the order as well as the content. The library is
    // stopped first, its plug-in is uninstalled next, and the unloading comes last because
    // uninstall is code inside that library.
    EXPECT_EQ(mCapture->messages(),
        (std::vector<std::string>{"Plugin_VeskTest: dllStopPlugin 1", "Uninstalling plugin: Plugin_VeskTest",
            "Plugin_VeskTest: uninstall 1", "Plugin successfully uninstalled", "Unloading library " + path}));
    EXPECT_TRUE(root.getInstalledPlugins().empty());

    // Unknown names, and the same name again, are ignored.
    mCapture->clear();
    root.unloadPlugin(path);
    root.unloadPlugin("no such library");
    EXPECT_TRUE(mCapture->entries().empty());

    // Loading again starts a fresh copy of the library.
    root.loadPlugin(path);
    // The number after the call is 1 again rather than 2, which shows that the counter kept in the
    // library did not survive the unloading.
    EXPECT_EQ(messages("Plugin_VeskTest: dllStartPlugin 1"), 1);
    EXPECT_EQ(root.getInstalledPlugins().size(), 1u);
}

TEST_F(RootPlugins, DestructionStopsEachLibraryOnceAfterShutdown)
{
    const std::string path = VeskTest::pluginDir() + "/Plugin_VeskTest";
    {
        Root root("", "", "");
        root.loadPlugin(path);
        mCapture->clear();
        // Raised before the shutdown calls so that the "already shut down" messages counted below
        // get through to the capture.
        mLog->setLogDetail(DETAIL_VERBOSE);
        root.shutdown();
        // Calling shutdown again is allowed. It repeats none of the work and only logs that there
        // is nothing left to do.
        root.shutdown();
    }
    EXPECT_EQ(messages("*-*-* VESK Shutdown"), 1);
    // One message comes from the second explicit call and one from the destructor, which calls
    // shutdown itself.
    EXPECT_EQ(messages("Root::shutdown: already shut down"), 2);
    const int stop = index("Plugin_VeskTest: dllStopPlugin 1");
    const int uninstall = index("Plugin_VeskTest: uninstall 1");
    const int unload = index("Unloading library " + path);
    // Root shuts down while the plug-in library is still running. Only then is the library
    // stopped, its plug-in uninstalled and its code unloaded, in that order.
    EXPECT_LT(index("*-*-* VESK Shutdown"), stop);
    EXPECT_LT(stop, uninstall);
    EXPECT_LT(uninstall, unload);
    EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: dllStopPlugin "), 1);
    // The plug-in was never initialised, as no window was created, so its shutdown must not be
    // called either.
    EXPECT_EQ(countMessagesStartingWith(*mCapture, "Plugin_VeskTest: shutdown "), 0);
}

TEST_F(RootPlugins, MissingStartSymbolFailsConstructionCleanly)
{
    const std::string built = VeskTest::pluginDir();
    const std::string noStart = built + "/Plugin_VeskTestNoStart";
    const std::string bad = list("nostart.cfg", "PluginFolder=" + built + "\nPlugin=Plugin_VeskTestNoStart\n");

    // The lambda only constructs a Root. The exception leaves the constructor, so no destructor of
    // Root runs and the constructor has to clean up after itself.
    VeskTest::expectThrowWith<ItemIdentityException>(
        [&] { Root root(bad, "", ""); }, "Cannot find symbol dllStartPlugin in library " + noStart, "Root::loadPlugin");
    // Each singleton pointer must be null again, because a leftover manager would make the next
    // construction fail with the "only one singleton" error.
    EXPECT_EQ(Root::getSingletonPtr(), nullptr);
    EXPECT_EQ(DynLibManager::getSingletonPtr(), nullptr);
    EXPECT_EQ(SceneLoaderManager::getSingletonPtr(), nullptr);
    // The library did open, since only the symbol was missing, so it has to be closed again.
    EXPECT_EQ(messages("Unloading library " + noStart), 1);
    // The plug-in list is worked through before this line is logged, so a failed load never
    // reaches it.
    EXPECT_EQ(messages("*-*-* VESK Initialising"), 0);

    // Nothing of the failed Root is left in the way of the next one.
    Root root(list("good.cfg", "PluginFolder=" + built + "\nPlugin=Plugin_VeskTest\n"), "", "");
    EXPECT_EQ(root.getInstalledPlugins().size(), 1u);

    // The same error from a running Root leaves it running.
    VeskTest::expectThrowWith<ItemIdentityException>([&] { root.loadPlugin(noStart); },
        "Cannot find symbol dllStartPlugin in library " + noStart, "Root::loadPlugin");
    // The count is still 1: the plug-in loaded from good.cfg stays and the failed library added
    // nothing.
    EXPECT_EQ(root.getInstalledPlugins().size(), 1u);
}

TEST_F(RootPlugins, MissingStopSymbolIsAWarningAndKeepsTheLibraryLoaded)
{
    const std::string path = VeskTest::pluginDir() + "/Plugin_VeskTestNoStop";
    // The same text is expected twice, once from unloadPlugin and once from the destruction of
    // Root.
    const std::string warning = "Cannot find symbol dllStopPlugin in library " + path +
        "; the library is not stopped and stays loaded while its plug-ins may be in use";
    {
        Root root("", "", "");
        root.loadPlugin(path);
        ASSERT_EQ(root.getInstalledPlugins().size(), 1u);

        mCapture->clear();
        root.unloadPlugin(path);
        // Exactly one entry means that the warning is all that happened: no uninstall and no
        // unloading were logged.
        ASSERT_EQ(mCapture->entries().size(), 1u);
        EXPECT_EQ(mCapture->entries()[0].message, warning);
        EXPECT_EQ(mCapture->entries()[0].level, MSG_WARNING);
        // The plug-in object lives in the library, so it may stay in the list only because the
        // library stays loaded too.
        EXPECT_EQ(root.getInstalledPlugins().size(), 1u);
        // Without this the warning from unloadPlugin would be counted along with the one from the
        // destructor below.
        mCapture->clear();
    }
    // At destruction the plug-in is uninstalled by Root while its code is still mapped; the library goes
    // with the dynamic library manager afterwards.
    EXPECT_EQ(messages(warning), 1);
    const int uninstall = index("Plugin_VeskTestNoStop: uninstall 1");
    const int unload = index("Unloading library " + path);
    // Checked separately because a negative position for a message that was not found would
    // satisfy the next comparison.
    EXPECT_GE(uninstall, 0);
    EXPECT_GT(unload, uninstall);
}

TEST_F(RootPlugins, MissingLibraryFailsConstructionCleanly)
{
    const std::string d = mDir.path();
    const std::string bad = list("missing.cfg", "PluginFolder=.\nPlugin=Plugin_Missing\n");
    try {
        Root root(bad, "", "");
        FAIL() << "a missing library must fail the construction";
    }
    catch (const InternalErrorException& e) {
        // The text after "System Error: " comes from the operating system's loader, so only the
        // fixed start and the file name are compared.
        const std::string prefix = "Could not load dynamic library " + d + "/./Plugin_Missing.  System Error: ";
        EXPECT_EQ(e.getDescription().compare(0, prefix.size(), prefix), 0) << e.getDescription();
        // The list says Plugin_Missing without a suffix, so finding Plugin_Missing.so shows that
        // the suffix was added for the system call.
        EXPECT_NE(e.getDescription().find("Plugin_Missing.so"), std::string::npos) << e.getDescription();
        EXPECT_EQ(e.getSource(), "DynLib::load");
    }
    EXPECT_EQ(Root::getSingletonPtr(), nullptr);
    EXPECT_EQ(DynLibManager::getSingletonPtr(), nullptr);

    Root root("", "", "");
    EXPECT_TRUE(root.getInstalledPlugins().empty());
}

TEST_F(RootPlugins, MissingOrEmptyListLoadsNothing)
{
    const std::string absent = mDir.file("absent.cfg");
    {
        // A list that cannot be found is not an error: construction goes on, no plug-in is loaded
        // and one message names the file.
        Root root(absent, "", "");
        EXPECT_TRUE(root.getInstalledPlugins().empty());
    }
    EXPECT_EQ(messages("automatic plugin loading disabled: '" + absent + "' file not found!"), 1);

    mCapture->clear();
    {
        Root root("", "", "");
        EXPECT_TRUE(root.getInstalledPlugins().empty());
    }
    EXPECT_EQ(countMessagesStartingWith(*mCapture, "automatic plugin loading disabled"), 0);
    EXPECT_EQ(countMessagesStartingWith(*mCapture, "Loading library"), 0);
}

namespace {
// A plug-in that belongs to the test rather than to a library. Each call is appended to mCalls, so
// both the order and the number of calls can be compared afterwards.
struct HostPlugin : Plugin {
    const String& getName() const override { return mName; }
    void install() override { mCalls.push_back("install"); }
    void initialise() override { mCalls.push_back("initialise"); }
    void shutdown() override { mCalls.push_back("shutdown"); }
    void uninstall() override { mCalls.push_back("uninstall"); }
    String mName = "HostPlugin";
    std::vector<std::string> mCalls;
};
} // namespace

TEST_F(RootPlugins, HostPluginsAreInstalledAndUninstalledOnce)
{
    // Declared outside Root's scope because Root keeps plain pointers: b is uninstalled by the
    // destructor, and its calls are read after that.
    HostPlugin a, b;
    {
        Root root("", "", "");
        mCapture->clear();
        root.installPlugin(&a);
        EXPECT_EQ(mCapture->messages(),
            (std::vector<std::string>{"Installing plugin: HostPlugin", "Plugin successfully installed"}));
        root.installPlugin(&b);
        // The list keeps the order of installation.
        EXPECT_EQ(root.getInstalledPlugins(), (PluginInstanceList{&a, &b}));

        // Both plug-ins have the same name, so removing a and keeping b proves that Root goes by
        // the pointer and not by the name.
        root.uninstallPlugin(&a);
        EXPECT_EQ(a.mCalls, (std::vector<std::string>{"install", "uninstall"}));
        EXPECT_EQ(root.getInstalledPlugins(), (PluginInstanceList{&b}));

        // Not installed: logged, nothing called.
        mCapture->clear();
        root.uninstallPlugin(&a);
        EXPECT_EQ(mCapture->messages(),
            (std::vector<std::string>{"Uninstalling plugin: HostPlugin", "Plugin successfully uninstalled"}));
        // Still the two calls from before. The success message is logged even though uninstall was
        // not called again.
        EXPECT_EQ(a.mCalls.size(), 2u);
    }
    // Still installed at destruction: uninstalled by Root.
    EXPECT_EQ(b.mCalls, (std::vector<std::string>{"install", "uninstall"}));
}

TEST(RootPluginAbi, OnlyPluginsOfThisBinaryInterfaceMayStart)
{
    // The check is static and needs no Root, so the test makes its own log manager for the message
    // to arrive in.
    LogManager lm;
    Log* log = lm.createLog("abi.log", true, false, true);
    VeskTest::LogCapture capture(log);
    // A matching number passes without any message.
    EXPECT_TRUE(Root::isPluginCompatible(VESK_PLUGIN_ABI, "Current"));
    EXPECT_TRUE(capture.entries().empty());
    // One above the engine's number is already refused, as no range is accepted. The message
    // quotes both numbers and is logged as critical.
    EXPECT_FALSE(Root::isPluginCompatible(VESK_PLUGIN_ABI + 1, "Stale"));
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message,
        "Plug-in Stale was built for engine binary interface " + std::to_string(VESK_PLUGIN_ABI + 1) +
            ", this engine has " + std::to_string(VESK_PLUGIN_ABI) + ": the plug-in is not started");
    EXPECT_EQ(capture.entries()[0].level, MSG_CRITICAL);
}

// Dynamic libraries: the suffix rule, symbols, load and unload errors, and the manager's one object per name.
#include <VeskDynLib.h>
#include <VeskDynLibManager.h>
#include <VeskException.h>

#include "VeskTestPlugins.h"
#include "VeskTestSupport.h"

using namespace Vesk;

class DynLibTest : public VeskTest::QuietLogFixture {
protected:
    VeskTest::ScratchDir mDir{"vesk-dynlib"};
};

TEST_F(DynLibTest, SuffixRule)
{
    const struct {
        const char* name;
        const char* loaded;
    } cases[] = {
        {"plugin", "plugin.so"},
        {"plugin.so", "plugin.so"},
        {"dir.so/plugin", "dir.so/plugin.so"},
        {"plugin.SO", "plugin.SO.so"},
        {"libx.so.1", "libx.so.1.so"},
        {"plugin.dll", "plugin.dll.so"},
        {"a.b", "a.b.so"},
        {"so", "so"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DynLib(c.name).getLoadName(), c.loaded) << c.name;
}

TEST_F(DynLibTest, LoadsTheSuffixedFileAndFindsSymbols)
{
    // The case-sensitive rule: "Upper.SO" is not a library name with a suffix, so "Upper.SO.so" is loaded.
    const std::string copy = VeskTest::copyPlugin("Plugin_VeskTest", mDir.file("Upper.SO.so"));
    DynLib lib(mDir.file("Upper.SO"));
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_EQ(lib.getSymbol("dllStartPlugin"), nullptr);
    lib.load();
    EXPECT_TRUE(lib.isLoaded());
    EXPECT_TRUE(mCapture->contains("Loading library " + mDir.file("Upper.SO")));
    EXPECT_TRUE(mCapture->contains("Library " + mDir.file("Upper.SO") + " loaded from " + copy));
    EXPECT_NE(lib.getSymbol("dllStartPlugin"), nullptr);
    EXPECT_NE(lib.getSymbol("dllStopPlugin"), nullptr);
    EXPECT_EQ(lib.getSymbol("noSuchSymbol"), nullptr);
    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_TRUE(mCapture->contains("Unloading library " + mDir.file("Upper.SO")));

    DynLib noStop(VeskTest::pluginDir() + "/Plugin_VeskTestNoStop.so");
    noStop.load();
    EXPECT_NE(noStop.getSymbol("dllStartPlugin"), nullptr);
    EXPECT_EQ(noStop.getSymbol("dllStopPlugin"), nullptr);
    noStop.unload();
}

TEST_F(DynLibTest, LoadFailureNamesTheLibraryAndTheSystemError)
{
    const std::string name = mDir.file("absent");
    DynLib lib(name);
    try {
        lib.load();
        FAIL() << "loading a missing library must throw";
    }
    catch (const InternalErrorException& e) {
        const std::string prefix = "Could not load dynamic library " + name + ".  System Error: ";
        ASSERT_EQ(e.getDescription().compare(0, prefix.size(), prefix), 0) << e.getDescription();
        // The system's own text names the file it tried.
        EXPECT_NE(e.getDescription().find(name + ".so"), std::string::npos) << e.getDescription();
        EXPECT_EQ(e.getSource(), "DynLib::load");
    }
    EXPECT_FALSE(lib.isLoaded());
    // A file that is not a library fails the same way.
    DynLib notALibrary(mDir.write("text.so", "not a shared object"));
    EXPECT_THROW(notALibrary.load(), InternalErrorException);
}

TEST_F(DynLibTest, ManagerKeepsOneLibraryPerName)
{
    const std::string path = VeskTest::pluginDir() + "/Plugin_VeskTest";
    {
        DynLibManager manager;
        DynLib* a = manager.load(path);
        EXPECT_EQ(manager.load(path), a);
        EXPECT_TRUE(a->isLoaded());
        manager.unload(a);
        EXPECT_TRUE(mCapture->contains("Unloading library " + path));

        // A failed load leaves nothing behind: the next try loads again.
        EXPECT_THROW(manager.load(mDir.file("absent")), InternalErrorException);
        mCapture->clear();
        EXPECT_THROW(manager.load(mDir.file("absent")), InternalErrorException);
        EXPECT_TRUE(mCapture->contains("Loading library " + mDir.file("absent")));

        manager.load(path);
        mCapture->clear();
    }
    // The manager unloads what is left when it goes.
    EXPECT_TRUE(mCapture->contains("Unloading library " + path));
}

/*
 * Checks where the per-user and configuration folders are found, which copy of a configuration
 * file wins, and the basic file operations. A scoped guard swaps environment variables before the
 * layer is built, so that the home path comes from the swapped values. Scratch folders take the
 * place of the real user configuration.
 */
#include <VeskFileSystemLayer.h>

#include "VeskTestSupport.h"

#include <cstdlib>
#include <string>

#include <climits>
#include <unistd.h>

using namespace Vesk;

namespace FileSystemLayerTests {

// Points the per-user configuration folder somewhere else for the life of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        const char* old = getenv(name);
        mHad = old != nullptr;
        // Copied, because a later setenv may invalidate the pointer that getenv returned.
        if (old)
            mOld = old;
        // A null value means the variable should be absent, which differs from being empty.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::string mOld;
    // Tells a variable that was unset from one that was empty; mOld is empty in both cases.
    bool mHad;
};

std::string executableFolder()
{
    char buf[PATH_MAX];
    // readlink writes no terminator and returns -1 on failure, so the string is built from the
    // length, and a failure gives an empty one.
    const ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    const std::string exe(buf, len > 0 ? static_cast<size_t>(len) : 0);
    // The closing slash is kept: "/a/b" gives "/a/". Without a slash, npos + 1 wraps to 0 and the
    // result is empty.
    return exe.substr(0, exe.find_last_of('/') + 1);
}

TEST(FileSystemLayer, HomeIsTheUserConfigurationFolder)
{
    VeskTest::ScratchDir dir("vesk-layer");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() + "/xdg").c_str());
        FileSystemLayer layer("VeskTest");
        EXPECT_EQ(layer.getHomePath(), dir.path() + "/xdg/VeskTest/");
        EXPECT_TRUE(FileSystemLayer::fileExists(dir.path() + "/xdg/VeskTest")) << "made when missing";
        EXPECT_EQ(layer.getWritablePath("vesk.cfg"), dir.path() + "/xdg/VeskTest/vesk.cfg");
        EXPECT_EQ(layer.getConfigPaths(), (StringVector{executableFolder()}));
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, in favour of the home folder's .config.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        ScopedEnv home("HOME", (dir.path() + "/home").c_str());
        FileSystemLayer layer("VeskTest");
        EXPECT_EQ(layer.getHomePath(), dir.path() + "/home/.config/VeskTest/");
        EXPECT_TRUE(FileSystemLayer::fileExists(dir.path() + "/home/.config/VeskTest"));
    }
}

TEST(FileSystemLayer, ConfigFilePathTakesTheFirstCandidateThatExists)
{
    VeskTest::ScratchDir dir("vesk-layer");
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
    FileSystemLayer layer("App");
    // One folder comes without a closing slash and one with it; both are returned with it.
    layer.setConfigPaths({dir.path() + "/first", dir.path() + "/second/"});
    EXPECT_EQ(layer.getConfigPaths(), (StringVector{dir.path() + "/first/", dir.path() + "/second/"}));

    // None exists: the writable path, where the host may create the file.
    EXPECT_EQ(layer.getConfigFilePath("plugins.cfg"), dir.path() + "/App/plugins.cfg");
    // The files appear from lowest rank to highest, so each new one must displace the one before:
    // second, first, then App.
    dir.write("second/plugins.cfg", "2");
    EXPECT_EQ(layer.getConfigFilePath("plugins.cfg"), dir.path() + "/second/plugins.cfg");
    dir.write("first/plugins.cfg", "1");
    EXPECT_EQ(layer.getConfigFilePath("plugins.cfg"), dir.path() + "/first/plugins.cfg");
    dir.write("App/plugins.cfg", "home");
    EXPECT_EQ(layer.getConfigFilePath("plugins.cfg"), dir.path() + "/App/plugins.cfg") << "the user's copy first";

    layer.setHomePath(dir.path() + "/elsewhere");
    EXPECT_EQ(layer.getWritablePath("x"), dir.path() + "/elsewhere/x");
}

TEST(FileSystemLayer, FileOperations)
{
    VeskTest::ScratchDir dir("vesk-layer");
    const std::string folder = dir.path() + "/made";
    EXPECT_TRUE(FileSystemLayer::createDirectory(folder));
    EXPECT_TRUE(FileSystemLayer::createDirectory(folder)) << "already there";
    const std::string file = dir.write("made/f.txt", "f");
    EXPECT_FALSE(FileSystemLayer::createDirectory(file)) << "a file of that name is no folder";
    EXPECT_FALSE(FileSystemLayer::removeDirectory(folder)) << "not empty";

    EXPECT_TRUE(FileSystemLayer::renameFile(file, folder + "/g.txt"));
    EXPECT_FALSE(FileSystemLayer::fileExists(file));
    EXPECT_EQ(VeskTest::readFile(folder + "/g.txt"), "f");
    EXPECT_TRUE(FileSystemLayer::removeFile(folder + "/g.txt"));
    EXPECT_FALSE(FileSystemLayer::removeFile(folder + "/g.txt"));
    // Works now that the folder is empty, after failing above while f.txt was inside.
    EXPECT_TRUE(FileSystemLayer::removeDirectory(folder));
    EXPECT_FALSE(FileSystemLayer::fileExists(folder));
    EXPECT_EQ(FileSystemLayer::resolveBundlePath("a/b/"), "a/b/");
}

} // namespace FileSystemLayerTests

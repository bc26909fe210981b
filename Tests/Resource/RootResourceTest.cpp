// Root's part in the resource system: the resource group manager's place in start-up and shutdown, and the
// file streams Root opens and creates through the groups or as plain paths.
#include "CountingResource.h"
#include "VeskRootFixture.h"

#include <VeskDataStream.h>
#include <VeskRoot.h>

using namespace Vesk;
using VeskTest::expectThrowWith;

namespace {

class RootResourceTest : public VeskTest::RootFixture {
protected:
    VeskTest::ScratchDir mDir{"vesk-root-files"};
};

TEST_F(RootResourceTest, RootOwnsTheResourceGroupManager)
{
    ASSERT_NE(ResourceGroupManager::getSingletonPtr(), nullptr);
    delete mRoot;
    mRoot = nullptr;
    EXPECT_EQ(ResourceGroupManager::getSingletonPtr(), nullptr);
}

TEST_F(RootResourceTest, ShutdownRemovesTheResourcesOfEveryManager)
{
    VeskTest::CountingResourceManager manager;
    VeskTest::CountingResourcePtr held = manager.create("kept-by-host", "General");
    manager.create("engine-only", "General")->load();
    mRoot->shutdown();
    EXPECT_EQ(manager.getResourceCount(), 0u);
    EXPECT_EQ(held.useCount(), 1);
}

TEST_F(RootResourceTest, OpenFileStreamFallsBackToAPlainPath)
{
    const std::string path = mDir.write("plain.txt", "plain contents");
    DataStreamPtr stream = Root::openFileStream(path);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->getAsString(), "plain contents");
    EXPECT_EQ(stream->getName(), path);

    expectThrowWith<FileNotFoundException>([&] { Root::openFileStream(mDir.file("absent.txt")); },
        "'" + mDir.file("absent.txt") + "' file not found!", "Vesk::Root::openFileStream");
    // Only a missing file falls back; a missing group is the caller's error.
    EXPECT_THROW(Root::openFileStream(path, "NoSuchGroup"), ItemIdentityException);
}

TEST_F(RootResourceTest, CreateFileStreamWritesAPlainPathWhenNoLocationTakesIt)
{
    const std::string path = mDir.file("made.bin");
    {
        DataStreamPtr stream = Root::createFileStream(path);
        ASSERT_TRUE(stream);
        EXPECT_TRUE(stream->isWriteable());
        EXPECT_EQ(stream->write("abc", 3), 3u);
        // The same stream reads back what it wrote.
        stream->seek(0);
        char back[3] = {};
        EXPECT_EQ(stream->read(back, 3), 3u);
        EXPECT_EQ(std::string(back, 3), "abc");
    }
    EXPECT_EQ(VeskTest::readFile(path), "abc");
    // Truncated when created again.
    Root::createFileStream(path)->close();
    EXPECT_EQ(VeskTest::readFile(path), "");

    const std::string unwritable = mDir.file("no-such-folder/file.bin");
    expectThrowWith<IOException>([&] { Root::createFileStream(unwritable); },
        "Can't open " + unwritable + " for writing", "Vesk::Root::createFileStream");
}

} // namespace

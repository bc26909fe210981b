/*
 * Checks how the capabilities manager lives and dies with Root and how it takes in capability
 * scripts from a stream and from a folder. Each Root sits in an inner block, so that its end can
 * be observed while the scratch folder still exists. Parsed entries are looked up by device name,
 * and an unknown name gives null. The last test builds a manager without Root to show what
 * archives depend on.
 */
#include <VeskDataStream.h>
#include <VeskException.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskRenderSystemCapabilitiesManager.h>
#include <VeskRoot.h>

#include "VeskTestSupport.h"

#include <cstring>

using namespace Vesk;

TEST(RootCapabilitiesManager, RootOwnsTheManagerForItsLifetime)
{
    VeskTest::ScratchDir dir;
    {
        Root root("", "", dir.file("caps.log"));
        RenderSystemCapabilitiesManager* manager = RenderSystemCapabilitiesManager::getSingletonPtr();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->getScriptPattern(), "*.rendercaps");

        const char text[] = "render_system_capabilities \"Host Device\"\n{\n\tnum_texture_units 4\n}\n";
        // The length from strlen leaves out the closing zero byte, so the parser sees just the
        // script text.
        DataStreamPtr stream(new MemoryDataStream("host.rendercaps", const_cast<char*>(text), std::strlen(text)));
        manager->parseCapabilitiesFromStream(stream);
        ASSERT_NE(manager->loadParsedCapabilities("Host Device"), nullptr);
        EXPECT_EQ(manager->loadParsedCapabilities("Host Device")->getNumTextureUnits(), 4);
        // Shutdown alone leaves the manager in place; it goes when the block ends and Root is
        // destroyed.
        root.shutdown();
        EXPECT_EQ(RenderSystemCapabilitiesManager::getSingletonPtr(), manager);
    }
    // The manager and everything it parsed go with Root.
    EXPECT_EQ(RenderSystemCapabilitiesManager::getSingletonPtr(), nullptr);
}

TEST(RootCapabilitiesManager, CapabilityFilesFromAnArchive)
{
    VeskTest::ScratchDir dir("rendercaps-archive");
    dir.write("devices.rendercaps",
        "render_system_capabilities \"Top A\"\n{\n\tnum_texture_units 2\n}\n"
        "render_system_capabilities \"Top B\"\n{\n\tnum_texture_units 3\n}\n");
    dir.write("deeper/more.rendercaps", "render_system_capabilities \"Nested\"\n{\n\thwstencil true\n}\n");
    dir.write("readme.txt", "not a capability file\n");
    {
        Root root("", "", dir.file("caps.log"));
        RenderSystemCapabilitiesManager& manager = *RenderSystemCapabilitiesManager::getSingletonPtr();
        // Without recursion the file in "deeper" is passed over, so the two entries come from
        // devices.rendercaps.
        manager.parseCapabilitiesFromArchive(dir.path(), "FileSystem", false);
        EXPECT_EQ(manager.getCapabilities().size(), 2u);
        ASSERT_NE(manager.loadParsedCapabilities("Top B"), nullptr);
        EXPECT_EQ(manager.loadParsedCapabilities("Top B")->getNumTextureUnits(), 3);
        EXPECT_EQ(manager.loadParsedCapabilities("Nested"), nullptr);

        manager.parseCapabilitiesFromArchive(dir.path(), "FileSystem", true);
        // The top file is parsed a second time here. The count is 3 and not 5, because entries are
        // kept by name.
        EXPECT_EQ(manager.getCapabilities().size(), 3u);
        ASSERT_NE(manager.loadParsedCapabilities("Nested"), nullptr);
        EXPECT_TRUE(manager.loadParsedCapabilities("Nested")->hasCapability(RSC_HWSTENCIL));

        EXPECT_THROW(
            manager.parseCapabilitiesFromArchive(dir.file("deeper"), "NoSuchType", true), ItemIdentityException);
    }
    // No file names the text file, and nothing it holds was reported as a capability error.
    EXPECT_EQ(VeskTest::readFile(dir.file("caps.log")).find("Error in .rendercaps"), std::string::npos);
}

TEST(RootCapabilitiesManager, ArchivesNeedTheArchiveManager)
{
    VeskTest::ScratchDir dir("rendercaps-none");
    // Built directly, without Root, so there is no archive manager to open the folder, and the
    // call throws.
    RenderSystemCapabilitiesManager manager;
    EXPECT_THROW(manager.parseCapabilitiesFromArchive(dir.path(), "FileSystem", true), RuntimeAssertionException);
}

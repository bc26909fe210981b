#include <VeskDataStream.h>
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
        DataStreamPtr stream(new MemoryDataStream("host.rendercaps", const_cast<char*>(text), std::strlen(text)));
        manager->parseCapabilitiesFromStream(stream);
        ASSERT_NE(manager->loadParsedCapabilities("Host Device"), nullptr);
        EXPECT_EQ(manager->loadParsedCapabilities("Host Device")->getNumTextureUnits(), 4);
        root.shutdown();
        EXPECT_EQ(RenderSystemCapabilitiesManager::getSingletonPtr(), manager);
    }
    // The manager and everything it parsed go with Root.
    EXPECT_EQ(RenderSystemCapabilitiesManager::getSingletonPtr(), nullptr);
}

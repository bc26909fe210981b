// Scene loader registration: names, shadowed extensions and their warnings.
#include <VeskException.h>
#include <VeskSceneLoader.h>
#include <VeskSceneLoaderManager.h>

#include "VeskTestSupport.h"

using namespace Vesk;

struct NullSceneLoader : SceneLoader {
    void load(const DataStreamPtr&, const String&, SceneNode*) override { }
};

class SceneLoaders : public VeskTest::QuietLogFixture {
protected:
    NullSceneLoader mA, mB;
};

TEST_F(SceneLoaders, RegisterFindAndUnregister)
{
    SceneLoaderManager manager;
    manager.registerSceneLoader("Alpha", {"scene", "xml"}, &mA);
    EXPECT_EQ(mCapture->messages(), (std::vector<std::string>{"Registering SceneLoader Alpha"}));
    EXPECT_EQ(manager._getSceneLoader("Alpha"), &mA);
    EXPECT_EQ(manager._getSceneLoader("Beta"), nullptr);

    VeskTest::expectThrowWith<ItemIdentityException>([&] { manager.registerSceneLoader("Alpha", {"dat"}, &mB); },
        "a SceneLoader with the name \"Alpha\" already exists", "SceneLoaderManager::registerSceneLoader");
    EXPECT_EQ(manager._getSceneLoader("Alpha"), &mA);

    manager.unregisterSceneLoader("Alpha");
    manager.unregisterSceneLoader("Alpha");
    EXPECT_EQ(manager._getSceneLoader("Alpha"), nullptr);
}

TEST_F(SceneLoaders, ShadowedExtensionsAreWarnings)
{
    SceneLoaderManager manager;
    manager.registerSceneLoader("Alpha", {"scene", "xml"}, &mA);
    mCapture->clear();
    manager.registerSceneLoader("Beta", {"xml", "dat", "scene"}, &mB);

    const auto& entries = mCapture->entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].message, "Registering SceneLoader Beta");
    EXPECT_EQ(entries[1].message,
        "support for file extension \"xml\" has already been registered by the SceneLoader Alpha. This extension "
        "will be shadowed");
    EXPECT_EQ(entries[2].message,
        "support for file extension \"scene\" has already been registered by the SceneLoader Alpha. This "
        "extension will be shadowed");
    EXPECT_EQ(entries[3].message, "registering with 2 shadowed extension(s) out of 3");
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].level, MSG_WARNING) << i;
    EXPECT_EQ(manager._getSceneLoader("Beta"), &mB);
}

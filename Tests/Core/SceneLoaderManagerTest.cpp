// Scene loader registration: names, shadowed extensions and their warnings.
#include <VeskDataStream.h>
#include <VeskException.h>
#include <VeskSceneLoader.h>
#include <VeskSceneLoaderManager.h>

#include "VeskTestSupport.h"

using namespace Vesk;

// Records the stream name and the group instead of loading anything, so a test can tell which
// loader the manager picked and what it passed on.
struct NullSceneLoader : SceneLoader {
    void load(const DataStreamPtr& stream, const String& group, SceneNode*) override
    {
        loaded.push_back(stream->getName() + "|" + group);
    }
    std::vector<std::string> loaded;
};

class SceneLoaders : public VeskTest::QuietLogFixture {
protected:
    // Held by the fixture so that they outlive the managers, which are locals of the tests and are
    // given plain pointers.
    NullSceneLoader mA, mB;
};

TEST_F(SceneLoaders, RegisterFindAndUnregister)
{
    SceneLoaderManager manager;
    manager.registerSceneLoader("Alpha", {"scene", "xml"}, &mA);
    EXPECT_EQ(mCapture->messages(), (std::vector<std::string>{"Registering SceneLoader Alpha"}));
    EXPECT_EQ(manager._getSceneLoader("Alpha"), &mA);
    // An unknown name gives null here, whereas load throws when it finds no loader.
    EXPECT_EQ(manager._getSceneLoader("Beta"), nullptr);

    // The name alone decides: another extension and another loader object do not help, and the
    // first registration stays in place.
    VeskTest::expectThrowWith<ItemIdentityException>([&] { manager.registerSceneLoader("Alpha", {"dat"}, &mB); },
        "a SceneLoader with the name \"Alpha\" already exists", "SceneLoaderManager::registerSceneLoader");
    EXPECT_EQ(manager._getSceneLoader("Alpha"), &mA);

    manager.unregisterSceneLoader("Alpha");
    // Removing a name that is no longer registered is silently accepted.
    manager.unregisterSceneLoader("Alpha");
    EXPECT_EQ(manager._getSceneLoader("Alpha"), nullptr);
}

TEST_F(SceneLoaders, ShadowedExtensionsAreWarnings)
{
    SceneLoaderManager manager;
    manager.registerSceneLoader("Alpha", {"scene", "xml"}, &mA);
    mCapture->clear();
    // Two of Beta's three extensions already belong to Alpha. The warnings follow the order in
    // which Beta lists them, so "xml" comes before "scene", and "dat" gives none.
    manager.registerSceneLoader("Beta", {"xml", "dat", "scene"}, &mB);

    const auto& entries = mCapture->entries();
    // One registration line, two warnings and one summary make four. The entries are indexed
    // below, hence the ASSERT.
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
    // Shadowing is only a warning: Beta is registered all the same and can be found by name.
    EXPECT_EQ(manager._getSceneLoader("Beta"), &mB);
}

TEST_F(SceneLoaders, LoadPicksTheFirstLoaderByNameForTheExtension)
{
    SceneLoaderManager manager;
    // Beta is registered first on purpose. Alpha still wins "scene", because loaders are searched
    // in order of name and not of registration.
    manager.registerSceneLoader("Beta", {"scene", "dat"}, &mB);
    manager.registerSceneLoader("Alpha", {"scene"}, &mA);
    // Four bytes for three letters and the terminating zero; the streams are given a length of 3.
    char bytes[4] = "abc";
    const auto streamNamed = [&](const std::string& name) {
        return DataStreamPtr(new MemoryDataStream(name, bytes, 3, false, true));
    };

    // The extension is compared without regard to case, so "SCENE" finds "scene", but the loader
    // receives the stream under its original name.
    manager.load(streamNamed("levels/one.SCENE"), "Group", nullptr);
    // Only the part after the last dot counts: "two.v1.dat" is looked up as "dat", which Alpha
    // does not handle.
    manager.load(streamNamed("two.v1.dat"), "Other", nullptr);
    EXPECT_EQ(mA.loaded, (std::vector<std::string>{"levels/one.SCENE|Group"}));
    EXPECT_EQ(mB.loaded, (std::vector<std::string>{"two.v1.dat|Other"}));

    // A name without a dot and one that ends in a dot both leave no extension, and both are
    // refused before any loader is searched.
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { manager.load(streamNamed("noextension"), "G", nullptr); },
        "could not get file extension from filename \"noextension\"", "SceneLoaderManager::load");
    VeskTest::expectThrowWith<InvalidParametersException>([&] { manager.load(streamNamed("dot."), "G", nullptr); },
        "could not get file extension from filename \"dot.\"", "SceneLoaderManager::load");
    // The message shows "mesh" for "a.Mesh", as the extension is put in lower case before the
    // search.
    VeskTest::expectThrowWith<ItemIdentityException>([&] { manager.load(streamNamed("a.Mesh"), "G", nullptr); },
        "no SceneLoader for extension \"mesh\" was found", "SceneLoaderManager::load");
}

#ifndef VESK_SCENE_LOADER_MANAGER_H
#define VESK_SCENE_LOADER_MANAGER_H

#include "VeskPrerequisites.h"
#include "VeskSingleton.h"

namespace Vesk {

/// Finds the SceneLoader for a scene file by its extension. Loaders are registered by name and stay
/// their owner's; when several serve one extension, the first by name wins.
class VESK_EXPORT SceneLoaderManager : public Singleton<SceneLoaderManager> {
public:
    SceneLoaderManager();
    ~SceneLoaderManager();

    /// `extensions` are compared with the lower-cased text after the last "." of a file name, so they are
    /// given in lower case and without the dot ("scene"). Throws ItemIdentityException when the name is
    /// taken; an extension another loader already serves is logged as a warning.
    void registerSceneLoader(const String& name, const StringVector& extensions, SceneLoader* loader);
    /// Unknown names are ignored.
    void unregisterSceneLoader(const String& name);

    /// Hands the stream to the first loader (by name) that serves its extension: the lower-cased text after
    /// the last "." of the stream's name. Throws InvalidParametersException when the name has no
    /// extension and ItemIdentityException when no loader serves it.
    void load(const DataStreamPtr& stream, const String& groupName, SceneNode* rootNode);
    /// Opens the file of the resource group through the resource group manager and loads that stream.
    void load(const String& filename, const String& groupName, SceneNode* rootNode);

    /// The loader registered under `name`, or null.
    SceneLoader* _getSceneLoader(const String& name) const;

private:
    struct Entry {
        StringVector extensions;
        SceneLoader* loader;
    };
    /// By name: the search order when several loaders serve one extension.
    std::map<String, Entry> mSceneLoaders;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(SceneLoaderManager)

#endif

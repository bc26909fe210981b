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

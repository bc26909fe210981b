/*
 * Keeps scene loaders under unique names and hands a scene stream to one that serves its file
 * extension. Loading by file name opens the resource first and then takes the same path as loading
 * from a stream, where the stream's own name supplies the extension. The manager only refers to
 * the loaders: neither unregistering nor destruction deletes them.
 */
#include "VeskSceneLoaderManager.h"

#include "VeskDataStream.h"
#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskResourceGroupManager.h"
#include "VeskSceneLoader.h"
#include "VeskStringConverter.h"
#include "VeskStringUtil.h"

#include <algorithm>

VESK_DEFINE_SINGLETON(SceneLoaderManager)

namespace Vesk {

namespace {
void logSceneLoaderMessage(const String& text, LogMessageLevel level)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}
} // namespace

SceneLoaderManager::SceneLoaderManager() = default;

SceneLoaderManager::~SceneLoaderManager() = default;

void SceneLoaderManager::registerSceneLoader(const String& name, const StringVector& extensions, SceneLoader* loader)
{
    logSceneLoaderMessage("Registering SceneLoader " + name, MSG_NORMAL);
    if (mSceneLoaders.count(name)) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "a SceneLoader with the name \"" + name + "\" already exists",
            "SceneLoaderManager::registerSceneLoader");
    }

    // Counts extensions, not clashing loaders, because the inner loop stops at the first match.
    // Two extensions of which one is taken give "1 shadowed extension(s) out of 2"; the loader is
    // registered all the same.
    size_t shadowed = 0;
    for (const String& ext : extensions) {
        for (const auto& other : mSceneLoaders) {
            const StringVector& served = other.second.extensions;
            if (std::find(served.begin(), served.end(), ext) != served.end()) {
                logSceneLoaderMessage("support for file extension \"" + ext +
                        "\" has already been registered by the SceneLoader " + other.first +
                        ". This extension will be shadowed",
                    MSG_WARNING);
                ++shadowed;
                break;
            }
        }
    }
    if (shadowed) {
        logSceneLoaderMessage("registering with " + StringConverter::toString(shadowed) +
                " shadowed extension(s) out of " + StringConverter::toString(extensions.size()),
            MSG_WARNING);
    }
    // Extensions are stored as given, while load compares a lower-case one, so they have to be
    // registered in lower case and without the dot.
    mSceneLoaders[name] = Entry{extensions, loader};
}

void SceneLoaderManager::unregisterSceneLoader(const String& name)
{
    mSceneLoaders.erase(name);
}

void SceneLoaderManager::load(const String& filename, const String& groupName, SceneNode* rootNode)
{
    load(ResourceGroupManager::getSingleton().openResource(filename, groupName), groupName, rootNode);
}

void SceneLoaderManager::load(const DataStreamPtr& stream, const String& groupName, SceneNode* rootNode)
{
    const String& filename = stream->getName();
    // The text after the last dot counts: "level.tar.SCENE" has it at index 9 and gives "scene".
    // Both "level" and "level." give an empty extension and throw.
    const String::size_type dot = filename.find_last_of('.');
    String ext = dot == String::npos ? String() : filename.substr(dot + 1);
    StringUtil::toLowerCase(ext);
    if (ext.empty()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "could not get file extension from filename \"" + filename + "\"",
            "SceneLoaderManager::load");
    }

    // The first match in the map's own order gets the stream, and no other loader is tried after
    // it.
    for (const auto& entry : mSceneLoaders) {
        const StringVector& served = entry.second.extensions;
        if (std::find(served.begin(), served.end(), ext) != served.end()) {
            entry.second.loader->load(stream, groupName, rootNode);
            return;
        }
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "no SceneLoader for extension \"" + ext + "\" was found",
        "SceneLoaderManager::load");
}

SceneLoader* SceneLoaderManager::_getSceneLoader(const String& name) const
{
    auto it = mSceneLoaders.find(name);
    return it == mSceneLoaders.end() ? nullptr : it->second.loader;
}

} // namespace Vesk

#include "VeskSceneLoaderManager.h"

#include "VeskException.h"
#include "VeskLogManager.h"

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
        logSceneLoaderMessage("registering with " + std::to_string(shadowed) + " shadowed extension(s) out of " +
                std::to_string(extensions.size()),
            MSG_WARNING);
    }
    mSceneLoaders[name] = Entry{extensions, loader};
}

void SceneLoaderManager::unregisterSceneLoader(const String& name)
{
    mSceneLoaders.erase(name);
}

SceneLoader* SceneLoaderManager::_getSceneLoader(const String& name) const
{
    auto it = mSceneLoaders.find(name);
    return it == mSceneLoaders.end() ? nullptr : it->second.loader;
}

} // namespace Vesk

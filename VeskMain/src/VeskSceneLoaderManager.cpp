#include "VeskSceneLoaderManager.h"

#include "VeskDataStream.h"
#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskSceneLoader.h"

#include <algorithm>
#include <cctype>

VESK_DEFINE_SINGLETON(SceneLoaderManager)

namespace Vesk {

namespace {
void logSceneLoaderMessage(const String& text, LogMessageLevel level)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}
// TEMPORARY until the string utilities land: StringUtil::toLowerCase.
void lowerSceneFileExtension(String& s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

void SceneLoaderManager::load(const DataStreamPtr& stream, const String& groupName, SceneNode* rootNode)
{
    const String& filename = stream->getName();
    const String::size_type dot = filename.find_last_of('.');
    String ext = dot == String::npos ? String() : filename.substr(dot + 1);
    lowerSceneFileExtension(ext);
    if (ext.empty()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "could not get file extension from filename \"" + filename + "\"",
            "SceneLoaderManager::load");
    }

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

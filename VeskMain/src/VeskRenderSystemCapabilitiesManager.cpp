/*
 * Keeps a table of named capability sets and fills it from script files. An archive is searched
 * for names matching mScriptPattern, and each match is opened as a stream and handed to the
 * serializer, which calls back into _addRenderSystemCapabilities for every header it accepts.
 * Lookups then go through loadParsedCapabilities. The table owns its objects, so pointers handed
 * out stay valid only until the manager dies or the name is redefined.
 */
#include "VeskRenderSystemCapabilitiesManager.h"

#include "VeskArchive.h"
#include "VeskArchiveManager.h"
#include "VeskDataStream.h"
#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskRenderSystemCapabilities.h"
#include "VeskRenderSystemCapabilitiesSerializer.h"

VESK_DEFINE_SINGLETON(RenderSystemCapabilitiesManager)

namespace Vesk {

RenderSystemCapabilitiesManager::RenderSystemCapabilitiesManager()
    : mSerializer(new RenderSystemCapabilitiesSerializer()), mScriptPattern("*.rendercaps")
{
}

RenderSystemCapabilitiesManager::~RenderSystemCapabilitiesManager()
{
    for (auto& entry : mCapabilitiesMap)
        delete entry.second;
    mCapabilitiesMap.clear();
    delete mSerializer;
}

void RenderSystemCapabilitiesManager::parseCapabilitiesFromArchive(
    const String& filename, const String& archiveType, bool recursive)
{
    ArchiveManager* archives = ArchiveManager::getSingletonPtr();
    VESK_CHECK(archives, "capability files are read through the ArchiveManager, which does not exist");
    Archive* arch = archives->load(filename, archiveType, true);
    const StringVectorPtr files = arch->find(mScriptPattern, recursive);
    for (const String& file : *files) {
        DataStreamPtr stream = arch->open(file);
        parseCapabilitiesFromStream(stream);
        stream->close();
    }
}

void RenderSystemCapabilitiesManager::parseCapabilitiesFromStream(DataStreamPtr& stream)
{
    mSerializer->parseScript(stream);
}

RenderSystemCapabilities* RenderSystemCapabilitiesManager::loadParsedCapabilities(const String& name)
{
    // Uses find rather than operator[], which would insert a null entry for an unknown name.
    const auto it = mCapabilitiesMap.find(name);
    return it == mCapabilitiesMap.end() ? nullptr : it->second;
}

// Takes ownership of caps, which must come from new because both this method and the destructor
// release entries with delete.
void RenderSystemCapabilitiesManager::_addRenderSystemCapabilities(const String& name, RenderSystemCapabilities* caps)
{
    const auto it = mCapabilitiesMap.find(name);
    if (it == mCapabilitiesMap.end()) {
        mCapabilitiesMap[name] = caps;
        return;
    }
    // Registering the same object again must stop here, or the delete below would free the pointer
    // about to be stored.
    if (it->second == caps)
        return;
    // The last definition of a name wins; the one it replaces is no longer reachable, so it goes.
    delete it->second;
    it->second = caps;
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage("RenderSystemCapabilities \"" + name +
                "\" are defined more than once; the last definition replaces the earlier one",
            MSG_WARNING);
}

} // namespace Vesk

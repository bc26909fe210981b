#include "VeskRenderSystemCapabilitiesManager.h"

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

void RenderSystemCapabilitiesManager::parseCapabilitiesFromStream(DataStreamPtr& stream)
{
    mSerializer->parseScript(stream);
}

RenderSystemCapabilities* RenderSystemCapabilitiesManager::loadParsedCapabilities(const String& name)
{
    const auto it = mCapabilitiesMap.find(name);
    return it == mCapabilitiesMap.end() ? nullptr : it->second;
}

void RenderSystemCapabilitiesManager::_addRenderSystemCapabilities(const String& name, RenderSystemCapabilities* caps)
{
    const auto it = mCapabilitiesMap.find(name);
    if (it == mCapabilitiesMap.end()) {
        mCapabilitiesMap[name] = caps;
        return;
    }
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

#ifndef VESK_RENDER_SYSTEM_CAPABILITIES_MANAGER_H
#define VESK_RENDER_SYSTEM_CAPABILITIES_MANAGER_H

#include "VeskPrerequisites.h"
#include "VeskSingleton.h"

#include <map>

namespace Vesk {

/// Keeps the capabilities read from capability files, by name, so that a render system can be made to
/// behave as one of them. Owns them and its serializer.
class VESK_EXPORT RenderSystemCapabilitiesManager : public Singleton<RenderSystemCapabilitiesManager> {
public:
    typedef std::map<String, RenderSystemCapabilities*> CapabilitiesMap;

    RenderSystemCapabilitiesManager();
    /// Deletes every registered capabilities object.
    ~RenderSystemCapabilitiesManager();

    /// Loads the archive through the ArchiveManager (which must exist) and parses every entry matching
    /// "*.rendercaps", in sub-folders too when `recursive` is set. The archive stays loaded.
    void parseCapabilitiesFromArchive(const String& filename, const String& archiveType, bool recursive = true);
    /// Parses the blocks of one capability file; see RenderSystemCapabilitiesSerializer.
    void parseCapabilitiesFromStream(DataStreamPtr& stream);
    /// The capabilities registered under that name, or null.
    RenderSystemCapabilities* loadParsedCapabilities(const String& name);
    const CapabilitiesMap& getCapabilities() const { return mCapabilitiesMap; }
    /// Takes ownership. A name already registered is replaced: the earlier object is deleted and a
    /// warning is logged.
    void _addRenderSystemCapabilities(const String& name, RenderSystemCapabilities* caps);

    /// The file pattern capability files are found by: "*.rendercaps".
    const String& getScriptPattern() const { return mScriptPattern; }

private:
    RenderSystemCapabilitiesSerializer* mSerializer;
    CapabilitiesMap mCapabilitiesMap;
    const String mScriptPattern;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(RenderSystemCapabilitiesManager)

#endif

#ifndef VESK_ARCHIVE_MANAGER_H
#define VESK_ARCHIVE_MANAGER_H

#include "VeskIteratorWrapper.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskSingleton.h"

namespace Vesk {

/// Loads archives by name through the factories registered for their types. Archives are shared by name
/// and not counted: every load of a name returns the same archive, and one unload removes it for all users.
///
/// The manager takes no locks.
class VESK_EXPORT ArchiveManager : public Singleton<ArchiveManager>, public AllocatedObject {
public:
    typedef std::map<String, Archive*> ArchiveMap;
    typedef MapIterator<ArchiveMap> ArchiveMapIterator;

    ArchiveManager();
    /// Unloads every archive still loaded and destroys it through its factory.
    ~ArchiveManager();

    /// The archive of that name, loading it through the factory of `archiveType` when it is not loaded yet.
    /// Throws ItemIdentityException for an unknown type, and fails an assertion when the archive is loaded
    /// already with the other read-only setting.
    Archive* load(const String& filename, const String& archiveType, bool readOnly = true);
    /// Unloads the archive and destroys it through its factory; unknown names are ignored.
    void unload(Archive* arch);
    void unload(const String& filename);
    ArchiveMapIterator getArchiveIterator();

    /// Registers a factory under its type, replacing any earlier one of that type. Not owned.
    void addArchiveFactory(ArchiveFactory* factory);

private:
    typedef std::map<String, ArchiveFactory*> ArchiveFactoryMap;

    ArchiveFactory* factoryFor(const String& archiveType) const;
    void destroyThroughFactory(Archive* arch);

    ArchiveFactoryMap mArchFactories;
    ArchiveMap mArchives;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(ArchiveManager)

#endif

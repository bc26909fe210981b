#ifndef VESK_ARCHIVE_FACTORY_H
#define VESK_ARCHIVE_FACTORY_H

#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"

namespace Vesk {

/// Makes the archives of one type ("FileSystem", "Zip", ...). A factory is registered with the
/// ArchiveManager, which stays its user but not its owner.
class VESK_EXPORT ArchiveFactory : public AllocatedObject {
public:
    ArchiveFactory() = default;
    ArchiveFactory(const ArchiveFactory&) = delete;
    ArchiveFactory& operator=(const ArchiveFactory&) = delete;

    virtual ~ArchiveFactory();

    /// The archive type this factory makes.
    virtual const String& getType() const = 0;
    /// A read-only archive.
    virtual Archive* createInstance(const String& name) { return createInstance(name, true); }
    /// Destroys an archive this factory made.
    virtual void destroyInstance(Archive* ptr) = 0;
    virtual Archive* createInstance(const String& name, bool readOnly) = 0;
};

} // namespace Vesk

#endif

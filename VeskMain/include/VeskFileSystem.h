#ifndef VESK_FILE_SYSTEM_H
#define VESK_FILE_SYSTEM_H

#include "VeskArchiveFactory.h"
#include "VeskPrerequisites.h"

namespace Vesk {

/// Makes "FileSystem" archives: a folder of the file system, whose names are matched without regard to
/// letter case.
///
/// A folder archive keeps every name inside its folder: a name that leads out of it through "..", an
/// absolute path or a symbolic link is not found (it is refused by create and remove), and searches never
/// descend into linked folders. The archive named exactly "FullComputer" is the exception: it takes every
/// name as a path of the whole file system (absolute, or relative to the working folder), since opening any
/// path is what it is for. Only the host should add it, never a name taken from a file.
class VESK_EXPORT FileSystemArchiveFactory : public ArchiveFactory {
public:
    const String& getType() const override;
    using ArchiveFactory::createInstance;
    Archive* createInstance(const String& name, bool readOnly) override;
    void destroyInstance(Archive* ptr) override;

    /// Whether searches pass over hidden files and folders (those whose names begin with "."). Process-wide;
    /// starts true.
    static void setIgnoreHidden(bool ignore);
    static bool getIgnoreHidden();
};

} // namespace Vesk

#endif

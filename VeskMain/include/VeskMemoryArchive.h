#ifndef VESK_MEMORY_ARCHIVE_H
#define VESK_MEMORY_ARCHIVE_H

#include "VeskArchive.h"
#include "VeskArchiveFactory.h"

namespace Vesk {

/// An archive the host fills file by file with blocks of memory it keeps (type "Memory"). Names are
/// case-sensitive; the first of several files of one name wins.
///
/// Memory archives never appear in listings: the resource system finds their files through `exists` and
/// `open`, so a file appended after the archive became a resource location can be opened at once.
class VESK_EXPORT MemoryArchive : public Archive {
public:
    MemoryArchive(const String& name, const String& archType);
    ~MemoryArchive() override;

    bool isCaseSensitive() const override { return true; }
    void load() override { }
    void unload() override { }

    /// A read-only stream over the first file of that exact name, which the archive does not free; a null
    /// stream when there is none.
    DataStreamPtr open(const String& filename, bool readOnly = true) override;
    /// Always empty.
    StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    StringVectorPtr find(const String& pattern, bool recursive = true, bool dirs = false) const override;
    FileInfoListPtr findFileInfo(const String& pattern, bool recursive = true, bool dirs = false) const override;
    bool exists(const String& filename) const override;
    /// Always 0.
    int64 getModifiedTime(const String&) const override { return 0; }

    /// Adds a file over the caller's block, which is neither copied nor ever freed by the archive: it must
    /// stay alive while the archive uses it. A negative size, or a missing block for a positive one, throws
    /// InvalidParametersException.
    void appendFile(const char* name, char* data, int size);
    /// Forgets every file (their blocks stay the caller's).
    void clear();

private:
    struct Entry {
        char* data;
        int size;
        String name;
    };
    std::vector<Entry> mEntries;
};

/// Makes "Memory" archives. There is one memory archive per name in the process: the archive manager and
/// the host share it through `getArchive`.
///
/// The registry is process-wide and takes no locks.
class VESK_EXPORT MemoryArchiveFactory : public ArchiveFactory {
public:
    const String& getType() const override;
    using ArchiveFactory::createInstance;
    /// The archive of that name from `getArchive`; the read-only flag does not apply.
    Archive* createInstance(const String& name, bool readOnly) override;
    /// Deletes the archive and forgets its name: a later `getArchive` makes a new, empty one.
    void destroyInstance(Archive* ptr) override;

    /// The process-wide memory archive of that name, created on first use.
    static MemoryArchive* getArchive(const String& name);
};

} // namespace Vesk

#endif

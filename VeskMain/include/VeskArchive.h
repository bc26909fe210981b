#ifndef VESK_ARCHIVE_H
#define VESK_ARCHIVE_H

#include "VeskDataStream.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskSharedPtr.h"

namespace Vesk {

/// One file (or folder) found in an archive.
struct FileInfo {
    /// The archive holding the file.
    const Archive* archive;
    /// The path of the file within the archive.
    String filename;
    /// The folder part of `filename` with its trailing "/", empty at the top level.
    String path;
    /// `filename` without its folder part.
    String basename;
    /// Size as stored. A zip archive marks its folder entries with the all-ones value.
    size_t compressedSize;
    size_t uncompressedSize;
};

/// A named container of files that the resource system lists, searches and opens: a folder, a zip file,
/// a zip image held in memory or a memory archive filled by the host. Each kind comes from an ArchiveFactory
/// registered with the ArchiveManager under its type name; archives are reached through the manager.
class VESK_EXPORT Archive : public AllocatedObject {
public:
    Archive(const String& name, const String& archType) : mName(name), mType(archType), mReadOnly(true) { }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    virtual ~Archive();

    /// Whether names of the archive differ by letter case.
    virtual bool isCaseSensitive() const = 0;
    /// Makes the archive ready for use (reads a zip directory, for instance).
    virtual void load() = 0;
    /// Releases what load acquired.
    virtual void unload() = 0;
    virtual bool isReadOnly() const { return mReadOnly; }

    /// Opens a file. The archives that cannot find it throw FileNotFoundException; a memory archive returns a
    /// null stream instead.
    virtual DataStreamPtr open(const String& filename, bool readOnly = true) = 0;
    /// Creates (or truncates) a file and returns a stream that can read and write it. The base throws
    /// UnimplementedException.
    virtual DataStreamPtr create(const String& filename);
    /// Deletes a file. The base throws UnimplementedException.
    virtual void remove(const String& filename);

    /// The names of the files (or, with `dirs`, of the folders) of the archive; with `recursive` those of
    /// the sub-folders too.
    virtual StringVectorPtr list(bool recursive = true, bool dirs = false) const = 0;
    virtual FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const = 0;
    /// The names matching a wildcard pattern, which may carry a folder part ("sub/*.png").
    virtual StringVectorPtr find(const String& pattern, bool recursive = true, bool dirs = false) const = 0;
    virtual bool exists(const String& filename) const = 0;
    /// Seconds since the epoch; 0 when the archive cannot tell.
    virtual int64 getModifiedTime(const String& filename) const = 0;
    virtual FileInfoListPtr findFileInfo(const String& pattern, bool recursive = true, bool dirs = false) const = 0;

    const String& getName() const { return mName; }
    const String& getType() const { return mType; }

protected:
    String mName;
    String mType;
    bool mReadOnly;
};

} // namespace Vesk

#endif

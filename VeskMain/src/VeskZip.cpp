/*
 * Presents zip files, and zip images registered in memory, as read-only archives read through
 * zziplib. A factory creates a ZipArchive, whose load reads the directory into a list; listing,
 * finding and exists answer from that list, while open loads on demand and hands back a
 * ZipDataStream for one entry. For an image the same archive class gets a handler table that sends
 * zziplib's file calls to EmbeddedZipImages, so the image must be registered before its archive is
 * loaded. A stream's position is zziplib's position minus the cached bytes not yet read again.
 */
#include "VeskZip.h"

#include "VeskArchive.h"
#include "VeskEmbeddedZipImages.h"
#include "VeskException.h"
#include "VeskStringUtil.h"

#include <zzip/plugin.h>
#include <zzip/zzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

#include <sys/stat.h>

namespace Vesk {

namespace ZipSupport {

// The result is a string literal, so callers must not free it. Codes without a case of their own
// end in the default text.
const char* zzipErrorText(int zzipError)
{
    switch (zzipError) {
    case ZZIP_NO_ERROR:
        return "";
    case ZZIP_OUTOFMEM:
        return "Out of memory.";
    case ZZIP_DIR_OPEN:
    case ZZIP_DIR_STAT:
    case ZZIP_DIR_SEEK:
    case ZZIP_DIR_READ:
        return "Unable to read zip file.";
    case ZZIP_DIR_TOO_SHORT:
        return "Zip file is too short.";
    case ZZIP_DIR_EDH_MISSING:
        return "Zip-file's central directory record missing. Is this a 7z file?";
    case ZZIP_ENOENT:
        return "File not in archive.";
    case ZZIP_UNSUPP_COMPR:
        return "Unsupported compression format.";
    case ZZIP_CORRUPTED:
        return "Corrupted archive.";
    default:
        return "Unknown error.";
    }
}

/// zziplib keeps sizes in ints filled from the unsigned 32-bit fields of the zip directory.
size_t zipSize(int value)
{
    // The step through uint32 keeps sizes of 2 GiB and more intact: 3221225472 arrives as the int
    // -1073741824, and widening that straight to a 64-bit size_t would give a huge number instead
    // of the original one.
    return static_cast<size_t>(static_cast<uint32>(value));
}

// Stored as compressedSize to mark a folder entry. With a 64-bit size_t no real entry can carry
// it, because zipSize yields 4294967295 at most.
const size_t kFolderMark = std::numeric_limits<size_t>::max();

} // namespace ZipSupport

// Embedded images ------------------------------------------------------------------------------------------------

namespace EmbeddedZipIo {

// zziplib's file functions over the image handles.

int ioOpen(zzip_char_t* name, int, ...)
{
    // The open flags and any further arguments are ignored. The returned handle has meaning to
    // EmbeddedZipImages alone and must not reach the system's file functions.
    return EmbeddedZipImages::open(name);
}

int ioClose(int fd)
{
    return EmbeddedZipImages::close(fd);
}

zzip_ssize_t ioRead(int fd, void* buf, zzip_size_t len)
{
    return static_cast<zzip_ssize_t>(EmbeddedZipImages::read(fd, buf, static_cast<size_t>(len)));
}

zzip_off_t ioSeeks(int fd, zzip_off_t offset, int whence)
{
    return static_cast<zzip_off_t>(EmbeddedZipImages::seek(fd, static_cast<int64>(offset), whence));
}

zzip_off_t ioFilesize(int fd)
{
    return static_cast<zzip_off_t>(EmbeddedZipImages::size(fd));
}

zzip_ssize_t ioWrite(int, _zzip_const void*, zzip_size_t)
{
    // Images are read-only, so a write fails the way it would on a descriptor not open for
    // writing.
    errno = EBADF;
    return -1;
}

zzip_plugin_io_t handlers()
{
    // Built once, on first use, and kept for the life of the program, because archives hold on to
    // the pointer returned here.
    static zzip_plugin_io_handlers io = [] {
        zzip_plugin_io_handlers h;
        memset(&h, 0, sizeof(h));
        // No memory mapping: the handles are not file descriptors.
        zzip_init_io(&h, 0);
        // These assignments must follow zzip_init_io, which fills the table with zziplib's
        // handlers for real files and would overwrite them.
        h.fd.open = &ioOpen;
        h.fd.close = &ioClose;
        h.fd.read = &ioRead;
        h.fd.seeks = &ioSeeks;
        h.fd.filesize = &ioFilesize;
        h.fd.write = &ioWrite;
        return h;
    }();
    return &io;
}

} // namespace EmbeddedZipIo

// ZipDataStream --------------------------------------------------------------------------------------------------

/// An entry of a zip archive, read-only. The last bytes delivered stay in a small cache, so that a line
/// reader's backward skip over the rest of its chunk is served from memory: repositioning a deflated entry
/// backwards restarts its decompression from the start of the entry.
class ZipDataStream : public DataStream {
public:
    // Takes ownership of zzipFile, which close or the destructor gives back to zziplib.
    ZipDataStream(const String& name, ZZIP_FILE* zzipFile, size_t uncompressedSize);
    ~ZipDataStream() override;

    size_t read(void* buf, size_t count) override;
    /// Moves within the cached bytes when it can; otherwise repositions the entry, stopping at its start and
    /// its end.
    void skip(long count) override;
    void seek(size_t pos) override;
    /// The position, or the all-ones value when zziplib cannot tell it.
    size_t tell() const override;
    bool eof() const override;
    void close() override;

private:
    static const size_t kCacheSize = 256;

    /// The position as a signed number; -1 when zziplib cannot tell it.
    int64 signedTell() const;
    // This is also the distance by which zziplib's position is ahead of the stream's own.
    size_t unreadCached() const { return mCacheFill - mCachePos; }
    void cacheDelivered(const uchar* data, size_t count);
    void dropCache() { mCacheFill = mCachePos = 0; }
    void repositionTo(int64 target);

    // Null once the stream is closed; reads then return 0, moves do nothing and eof is true.
    ZZIP_FILE* mZzipFile;
    /// The most recent bytes taken from zziplib; those from mCachePos on were given back by a backward skip
    /// and come before zziplib's own position.
    uchar mCache[kCacheSize];
    // mCachePos <= mCacheFill <= kCacheSize holds throughout. The two are equal unless a backward
    // move has given bytes back.
    size_t mCacheFill;
    size_t mCachePos;
};

ZipDataStream::ZipDataStream(const String& name, ZZIP_FILE* zzipFile, size_t uncompressedSize)
    : DataStream(name, READ), mZzipFile(zzipFile), mCacheFill(0), mCachePos(0)
{
    // The uncompressed size is the upper limit for seek and skip and the position at which eof
    // becomes true.
    mSize = uncompressedSize;
}

ZipDataStream::~ZipDataStream()
{
    close();
}

// Appends newly read bytes and pushes out the oldest. The cache must have no unread bytes at this
// point, since both positions are set to the end of the new data.
void ZipDataStream::cacheDelivered(const uchar* data, size_t count)
{
    // A large read replaces the whole cache with its own last 256 bytes.
    if (count >= kCacheSize) {
        memcpy(mCache, data + count - kCacheSize, kCacheSize);
        mCacheFill = mCachePos = kCacheSize;
        return;
    }
    // With 200 bytes cached and 100 new ones, keep is 156: the oldest 44 bytes go, the other 156
    // move to the front and the new ones follow, filling all 256. A read of 0 bytes leaves the
    // contents as they are.
    const size_t keep = std::min(mCacheFill, kCacheSize - count);
    memmove(mCache, mCache + mCacheFill - keep, keep);
    memcpy(mCache + keep, data, count);
    mCacheFill = mCachePos = keep + count;
}

size_t ZipDataStream::read(void* buf, size_t count)
{
    if (!mZzipFile || count == 0)
        return 0;
    uchar* out = static_cast<uchar*>(buf);
    // Cached bytes come first because they lie before zziplib's position. With 10 unread and 100
    // wanted, 10 come from here and 90 from zziplib.
    const size_t fromCache = std::min(count, unreadCached());
    if (fromCache) {
        memcpy(out, mCache + mCachePos, fromCache);
        mCachePos += fromCache;
        if (fromCache == count)
            return count;
    }

    // The cache is used up when this line is reached, as cacheDelivered requires. Fewer bytes than
    // asked for may arrive, and 0 at the end of the entry.
    const zzip_ssize_t got = zzip_file_read(mZzipFile, out + fromCache, count - fromCache);
    if (got < 0) {
        // zziplib records the error on the directory handle, so it is fetched from there and not
        // from the file.
        const int zerr = zzip_error(zzip_dirhandle(mZzipFile));
        VESK_THROW(Exception::EXC_INTERNAL_ERROR, mName + " - error from zziplib: " + ZipSupport::zzipErrorText(zerr),
            "ZipDataStream::read");
    }
    cacheDelivered(out + fromCache, static_cast<size_t>(got));
    return fromCache + static_cast<size_t>(got);
}

int64 ZipDataStream::signedTell() const
{
    if (!mZzipFile)
        return -1;
    const int64 zpos = static_cast<int64>(zzip_tell(mZzipFile));
    if (zpos < 0)
        return -1;
    // With zziplib at 500 and 56 cached bytes unread, the stream stands at 444.
    return zpos - static_cast<int64>(unreadCached());
}

void ZipDataStream::repositionTo(int64 target)
{
    // Within the entry only: zziplib refuses a position past the end and would stay where it was.
    target = std::max<int64>(0, std::min<int64>(target, static_cast<int64>(mSize)));
    // The cached bytes belong in front of zziplib's old position, so keeping them across the move
    // would deliver wrong data and falsify signedTell.
    dropCache();
    zzip_seek(mZzipFile, static_cast<zzip_off_t>(target), SEEK_SET);
}

void ZipDataStream::skip(long count)
{
    if (!mZzipFile)
        return;
    // A forward move must fit in the unread bytes, a backward one in those before mCachePos.
    // Negating count + 1 instead of count avoids overflow for the lowest long: for -3 it compares
    // 2 < mCachePos, which holds from 3 upwards.
    if (count >= 0 ? static_cast<size_t>(count) <= unreadCached()
                   : static_cast<unsigned long>(-(count + 1)) < static_cast<unsigned long>(mCachePos)) {
        mCachePos = static_cast<size_t>(static_cast<long>(mCachePos) + count);
        return;
    }
    const int64 current = signedTell();
    if (current < 0) {
        // Without a position only a relative move is possible.
        const int64 relative = static_cast<int64>(count) - static_cast<int64>(unreadCached());
        dropCache();
        zzip_seek(mZzipFile, static_cast<zzip_off_t>(relative), SEEK_CUR);
        return;
    }
    const int64 room = static_cast<int64>(mSize) - current;
    const int64 delta = static_cast<int64>(count);
    // delta is compared with the room on either side before it is added, so the sum cannot
    // overflow. In an entry of 1000 bytes at position 900, a skip of 200 exceeds the room of 100
    // and ends at 1000, and a skip of -950 ends at 0.
    repositionTo(delta > room ? static_cast<int64>(mSize) : (delta < -current ? 0 : current + delta));
}

void ZipDataStream::seek(size_t pos)
{
    if (!mZzipFile)
        return;
    // A position past the end is taken as the end.
    const int64 target = static_cast<int64>(std::min(pos, mSize));
    const int64 current = signedTell();
    if (current < 0) {
        // A failed tell is never taken for a position.
        repositionTo(target);
        return;
    }
    const int64 delta = target - current;
    // With zziplib at 500 and a full cache already read, seeking to 300 gives a delta of -200;
    // mCachePos drops from 256 to 56 and zziplib does not move.
    if (delta >= 0 ? static_cast<size_t>(delta) <= unreadCached() : static_cast<size_t>(-delta) <= mCachePos) {
        mCachePos = static_cast<size_t>(static_cast<int64>(mCachePos) + delta);
        return;
    }
    repositionTo(target);
}

size_t ZipDataStream::tell() const
{
    const int64 pos = signedTell();
    return pos < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(pos);
}

bool ZipDataStream::eof() const
{
    const int64 pos = signedTell();
    // An unknown position counts as the end, so that a loop reading until eof stops.
    return pos < 0 || static_cast<size_t>(pos) >= mSize;
}

void ZipDataStream::close()
{
    dropCache();
    if (mZzipFile) {
        zzip_file_close(mZzipFile);
        // Makes a second close harmless, such as the destructor's after an explicit one.
        mZzipFile = nullptr;
    }
}

// ZipArchive -----------------------------------------------------------------------------------------------------

/// A zip file (or a registered zip image) as a read-only, case-sensitive archive. The directory is read
/// on load; entries are opened through zziplib.
class ZipArchive : public Archive {
public:
    // Without pluginIo, zziplib opens name as a file on disk; with it, name goes to the given
    // handlers.
    ZipArchive(const String& name, const String& archType, zzip_plugin_io_t pluginIo = nullptr);
    ~ZipArchive() override;

    bool isCaseSensitive() const override { return true; }
    void load() override;
    void unload() override;

    DataStreamPtr open(const String& filename, bool readOnly = true) override;
    DataStreamPtr create(const String& filename) override;
    void remove(const String& filename) override;

    StringVectorPtr list(bool recursive = true, bool dirs = false) const override;
    FileInfoListPtr listFileInfo(bool recursive = true, bool dirs = false) const override;
    StringVectorPtr find(const String& pattern, bool recursive = true, bool dirs = false) const override;
    FileInfoListPtr findFileInfo(const String& pattern, bool recursive = true, bool dirs = false) const override;
    bool exists(const String& filename) const override;
    int64 getModifiedTime(const String& filename) const override;

private:
    void checkZzipError(int zzipError, const String& operation) const;
    /// Entries for list (an empty pattern) or find, in directory order.
    template <typename Visit> void visitMatches(const String* pattern, bool recursive, bool dirs, Visit visit) const;

    // Owned by the archive; null means not loaded.
    ZZIP_DIR* mZzipDir;
    zzip_plugin_io_t mPluginIo;
    FileInfoList mFileList;
};

ZipArchive::ZipArchive(const String& name, const String& archType, zzip_plugin_io_t pluginIo)
    : Archive(name, archType), mZzipDir(nullptr), mPluginIo(pluginIo)
{
}

ZipArchive::~ZipArchive()
{
    unload();
}

// Does nothing for ZZIP_NO_ERROR. Otherwise the operation becomes part of the message, as in "Zip
// file is too short. - error whilst opening archive: " and the archive's name.
void ZipArchive::checkZzipError(int zzipError, const String& operation) const
{
    if (zzipError != ZZIP_NO_ERROR) {
        VESK_THROW(Exception::EXC_INTERNAL_ERROR,
            String(ZipSupport::zzipErrorText(zzipError)) + " - error whilst " + operation + ": " + mName,
            "ZipArchive::checkZzipError");
    }
}

void ZipArchive::load()
{
    // open calls load each time and relies on this, as a second pass would append every entry
    // again.
    if (mZzipDir)
        return;
    zzip_error_t zzipError = ZZIP_NO_ERROR;
    mZzipDir = zzip_dir_open_ext_io(mName.c_str(), &zzipError, nullptr, mPluginIo);
    // A failed open that reports no code would otherwise pass the check below and leave the loop
    // with a null directory.
    if (!mZzipDir && zzipError == ZZIP_NO_ERROR)
        zzipError = ZZIP_DIR_OPEN;
    checkZzipError(zzipError, "opening archive");

    ZZIP_DIRENT zzipEntry;
    while (zzip_dir_read(mZzipDir, &zzipEntry)) {
        FileInfo info;
        info.archive = this;
        info.filename = zzipEntry.d_name;
        // A directory record without a name (a damaged file) names nothing that could be opened.
        if (info.filename.empty())
            continue;
        StringUtil::splitFilename(info.filename, info.basename, info.path);
        info.compressedSize = ZipSupport::zipSize(zzipEntry.d_csize);
        info.uncompressedSize = ZipSupport::zipSize(zzipEntry.st_size);
        // "textures/" splits into the path "textures/" and no basename. After the final slash is
        // removed, the second split gives the basename "textures" and an empty path, so a
        // non-recursive list of folders finds it at the top level.
        if (info.basename.empty()) {
            // A folder entry ("textures/"): named without its final "/" and marked by its size.
            info.filename.pop_back();
            StringUtil::splitFilename(info.filename, info.basename, info.path);
            info.compressedSize = ZipSupport::kFolderMark;
        }
        mFileList.push_back(info);
    }
}

void ZipArchive::unload()
{
    if (mZzipDir) {
        zzip_dir_close(mZzipDir);
        mZzipDir = nullptr;
    }
    // load appends to the list, so it must be empty before the archive is loaded again.
    mFileList.clear();
}

// Loads the archive if needed and ignores the read-only argument. The returned stream takes over
// the zziplib file handle.
DataStreamPtr ZipArchive::open(const String& filename, bool)
{
    load();
    ZZIP_FILE* zzipFile = zzip_file_open(mZzipDir, filename.c_str(), ZZIP_ONLYZIP);
    if (!zzipFile) {
        const int zerr = zzip_error(mZzipDir);
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND,
            mName + " Cannot open file: " + filename + " - " + ZipSupport::zzipErrorText(zerr), "ZipArchive::open");
    }
    ZZIP_STAT zstat;
    // Gives st_size a defined value of 0 should the call below fill nothing in.
    memset(&zstat, 0, sizeof(zstat));
    zzip_file_stat(zzipFile, &zstat);
    return DataStreamPtr(new ZipDataStream(filename, zzipFile, ZipSupport::zipSize(zstat.st_size)));
}

DataStreamPtr ZipArchive::create(const String&)
{
    VESK_THROW(
        Exception::EXC_NOT_IMPLEMENTED, "Modification of zipped archives is not supported", "ZipArchive::create");
}

void ZipArchive::remove(const String&)
{
    VESK_THROW(
        Exception::EXC_NOT_IMPLEMENTED, "Modification of zipped archives is not supported", "ZipArchive::remove");
}

// Serves all four list and find methods; a null pattern means list. The answers come from
// mFileList, so they are empty until the archive is loaded.
template <typename Visit>
void ZipArchive::visitMatches(const String* pattern, bool recursive, bool dirs, Visit visit) const
{
    const bool fullMatch = pattern && pattern->find_first_of("/\\") != String::npos;
    const bool wildCard = pattern && pattern->find('*') != String::npos;
    for (const FileInfo& info : mFileList) {
        // Visits either folders or files, as dirs asks, and never both in one call.
        if ((info.compressedSize == ZipSupport::kFolderMark) != dirs)
            continue;
        if (!pattern) {
            if (recursive || info.path.empty())
                visit(info);
        }
        else if ((recursive || fullMatch || wildCard) &&
            StringUtil::match(fullMatch ? info.filename : info.basename, *pattern, false)) {
            visit(info);
        }
    }
}

StringVectorPtr ZipArchive::list(bool recursive, bool dirs) const
{
    StringVectorPtr ret(new StringVector());
    visitMatches(nullptr, recursive, dirs, [&](const FileInfo& info) { ret->push_back(info.filename); });
    return ret;
}

FileInfoListPtr ZipArchive::listFileInfo(bool recursive, bool dirs) const
{
    FileInfoListPtr ret(new FileInfoList());
    visitMatches(nullptr, recursive, dirs, [&](const FileInfo& info) { ret->push_back(info); });
    return ret;
}

StringVectorPtr ZipArchive::find(const String& pattern, bool recursive, bool dirs) const
{
    StringVectorPtr ret(new StringVector());
    visitMatches(&pattern, recursive, dirs, [&](const FileInfo& info) { ret->push_back(info.filename); });
    return ret;
}

FileInfoListPtr ZipArchive::findFileInfo(const String& pattern, bool recursive, bool dirs) const
{
    FileInfoListPtr ret(new FileInfoList());
    visitMatches(&pattern, recursive, dirs, [&](const FileInfo& info) { ret->push_back(info); });
    return ret;
}

// Compares exact full names in a linear search. Folders count too, under their stored name:
// "textures" can be found, "textures/" cannot. It does not load the archive.
bool ZipArchive::exists(const String& filename) const
{
    return std::any_of(
        mFileList.begin(), mFileList.end(), [&](const FileInfo& info) { return info.filename == filename; });
}

int64 ZipArchive::getModifiedTime(const String&) const
{
    // Entries carry no time of their own here: they are as old as the zip file. An image in memory has no
    // time at all.
    struct stat st;
    // mPluginIo is tested first because an image's name is not a path, and a file that happens to
    // have the same name must not supply its time. A failed stat also gives 0.
    if (!mPluginIo && stat(mName.c_str(), &st) == 0)
        return static_cast<int64>(st.st_mtime);
    return 0;
}

// Factories ------------------------------------------------------------------------------------------------------

const String& ZipArchiveFactory::getType() const
{
    static const String name = "Zip";
    return name;
}

Archive* ZipArchiveFactory::createInstance(const String& name, bool)
{
    // The zip file is not touched until load or open. The caller gives the archive back through
    // destroyInstance.
    return new ZipArchive(name, getType());
}

void ZipArchiveFactory::destroyInstance(Archive* ptr)
{
    // The virtual destructor unloads the archive, which closes the zziplib directory.
    delete ptr;
}

const String& EmbeddedZipArchiveFactory::getType() const
{
    static const String name = "EmbeddedZip";
    return name;
}

Archive* EmbeddedZipArchiveFactory::createInstance(const String& name, bool)
{
    // The name must be one given to addEmbbeddedFile, since the handlers look the image up by it
    // when the archive loads.
    return new ZipArchive(name, getType(), EmbeddedZipIo::handlers());
}

void EmbeddedZipArchiveFactory::addEmbbeddedFile(
    const String& name, const uint8* fileData, size_t fileSize, DecryptEmbeddedZipFileFunc decryptFunc)
{
    // Null data is accepted just for an image of size 0.
    VESK_CHECK(fileData || fileSize == 0, "an embedded zip image needs its data");
    EmbeddedZipImages::add(name, fileData, fileSize, decryptFunc);
}

void EmbeddedZipArchiveFactory::removeEmbbeddedFile(const String& name)
{
    EmbeddedZipImages::remove(name);
}

} // namespace Vesk

#include "VeskFileSystem.h"

#include "VeskArchive.h"
#include "VeskException.h"
#include "VeskLogManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk {

namespace FileSystemPaths {

const char* const kWholeComputer = "FullComputer";

std::atomic<bool>& ignoreHiddenSetting()
{
    static std::atomic<bool> ignore(true);
    return ignore;
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

/// "C:..." (a drive letter), or a leading slash or backslash.
bool isAbsoluteName(const String& name)
{
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return true;
    return !name.empty() && isSeparator(name[0]);
}

String concatenatePath(const String& base, const String& name)
{
    if (base.empty() || isAbsoluteName(name))
        return name;
    return base + "/" + name;
}

/// Appends one name to a path that may be empty (the working folder) or end in a separator.
String appendSegment(const String& path, const String& segment)
{
    if (path.empty())
        return segment;
    if (path.back() == '/')
        return path + segment;
    return path + "/" + segment;
}

bool equalsIgnoringCase(const String& a, const String& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

/// The wildcards of folder searches: "*" for any run of characters, "?" for any one, letter case ignored.
bool wildcardMatches(const char* name, const char* pattern)
{
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        const int p = std::tolower(static_cast<unsigned char>(*pattern));
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern && (*pattern == '?' || p == std::tolower(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        }
        else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

/// The non-empty pieces of a name between slashes and backslashes.
StringVector splitSegments(const String& name)
{
    StringVector segments;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        if (end > start)
            segments.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

/// The segments of a name without "." segments, each ".." taking the segment before it away. False when a
/// ".." has nothing left to take, that is when the name climbs above where it starts (unless allowed, for
/// absolute paths, where ".." at the top stays at the top).
bool containedSegments(const String& name, StringVector& out, bool climbAllowed = false)
{
    out.clear();
    for (String& segment : splitSegments(name)) {
        if (segment == "..") {
            if (!out.empty())
                out.pop_back();
            else if (!climbAllowed)
                return false;
        }
        else if (segment != ".")
            out.push_back(std::move(segment));
    }
    return true;
}

String joinSegments(const String& base, const StringVector& segments)
{
    String path = base;
    for (const String& segment : segments)
        path = appendSegment(path, segment);
    return path;
}

/// The name of an entry of `folder` that equals `segment` without regard to case; of several, the first in
/// byte order, so that the choice never depends on the order of the folder. Empty when there is none.
String findCaseless(const String& folder, const String& segment)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return String();
    String best;
    while (const dirent* entry = readdir(dir)) {
        const String entryName(entry->d_name);
        if (equalsIgnoringCase(entryName, segment) && (best.empty() || entryName < best))
            best = entryName;
    }
    closedir(dir);
    return best;
}

/// Follows `segments` down from `base`. A segment that does not exist as written stands for the entry of
/// its folder that differs from it only in letter case; from the first one that cannot be found either, the
/// rest is kept as given.
String resolveSegments(const String& base, const StringVector& segments)
{
    const String exact = joinSegments(base, segments);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0)
        return exact;

    String path = base;
    bool searching = true;
    for (const String& segment : segments) {
        String next = appendSegment(path, segment);
        if (searching && lstat(next.c_str(), &st) != 0) {
            const String found = findCaseless(path, segment);
            if (found.empty())
                searching = false;
            else
                next = appendSegment(path, found);
        }
        path = next;
    }
    return path;
}

/// The canonical form of an existing path: absolute, with every link followed. Empty when it cannot be had.
String canonicalPath(const String& path)
{
    char* resolved = realpath(path.empty() ? "." : path.c_str(), nullptr);
    if (!resolved)
        return String();
    String result(resolved);
    free(resolved);
    return result;
}

bool isWithin(const String& canonical, const String& canonicalRoot)
{
    if (canonical.empty() || canonicalRoot.empty())
        return false;
    if (canonicalRoot == "/")
        return true;
    return canonical == canonicalRoot ||
        (canonical.size() > canonicalRoot.size() && canonical.compare(0, canonicalRoot.size(), canonicalRoot) == 0 &&
            canonical[canonicalRoot.size()] == '/');
}

/// Whether the file system object a path names (following any links) lies in the root. A path that does
/// not exist counts when its folder does; a link whose target is missing never counts, since writing
/// through it would create the target wherever it points.
bool staysWithin(const String& path, const String& canonicalRoot)
{
    const String canonical = canonicalPath(path);
    if (!canonical.empty())
        return isWithin(canonical, canonicalRoot);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        return false;
    const size_t slash = path.find_last_of('/');
    const String parent = slash == String::npos ? String() : (slash == 0 ? String("/") : path.substr(0, slash));
    const String canonicalParent = canonicalPath(parent);
    return isWithin(canonicalParent, canonicalRoot);
}

String currentFolder()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof(buf)) ? String(buf) : String();
}

/// Whether the canonical folder of a folder entry reached through a link stays in the root.
bool linkStaysWithin(const String& path, const String& canonicalRoot)
{
    return isWithin(canonicalPath(path), canonicalRoot);
}

/// A data stream that owns a file just opened (an input or a read-write file stream), measured by seeking
/// to its end. A file that would not open throws FileNotFoundException with `source`.
template <typename FileStream> DataStreamPtr streamOver(FileStream* opened, const String& filename, const char* source)
{
    std::unique_ptr<FileStream> file(opened);
    if (!file->is_open())
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND, "Cannot open file: " + filename, source);
    DataStreamPtr stream(new FileStreamDataStream(filename, file.get(), true));
    file.release();
    return stream;
}

} // namespace FileSystemPaths

/// A folder of the file system as an archive. See FileSystemArchiveFactory for the rules on names.
class FileSystemArchive : public Archive {
public:
    FileSystemArchive(const String& name, const String& archType, bool readOnly);

    bool isCaseSensitive() const override { return false; }
    void load() override { }
    void unload() override { }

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
    /// The file system path of a name of the archive, or false when the name leads out of the folder.
    bool resolve(const String& filename, String& outPath) const;
    /// The names of the archive within a name given as an absolute path, or false when it does not lie in
    /// the folder.
    bool segmentsOfAbsoluteName(const String& filename, StringVector& outSegments) const;

    void findFiles(
        const String& pattern, bool recursive, bool dirs, StringVector* simpleList, FileInfoList* detailList) const;
    void searchFolder(const String& folderPath, const String& dirPart, const String& namePattern,
        const String& canonicalRoot, bool recursive, bool dirs, StringVector* simpleList,
        FileInfoList* detailList) const;

    bool mWholeComputer;
};

FileSystemArchive::FileSystemArchive(const String& name, const String& archType, bool readOnly)
    : Archive(name, archType), mWholeComputer(name == FileSystemPaths::kWholeComputer)
{
    mReadOnly = readOnly;
}

bool FileSystemArchive::segmentsOfAbsoluteName(const String& filename, StringVector& outSegments) const
{
    using namespace FileSystemPaths;
    // A drive letter names no folder here.
    if (!isSeparator(filename[0]))
        return false;
    String absoluteRoot = mName;
    if (!isAbsoluteName(absoluteRoot))
        absoluteRoot = appendSegment(currentFolder(), absoluteRoot);
    StringVector rootSegments;
    StringVector nameSegments;
    containedSegments(absoluteRoot, rootSegments, true);
    containedSegments(filename, nameSegments, true);
    if (nameSegments.size() < rootSegments.size())
        return false;
    for (size_t i = 0; i < rootSegments.size(); ++i)
        if (!equalsIgnoringCase(rootSegments[i], nameSegments[i]))
            return false;
    outSegments.assign(nameSegments.begin() + static_cast<std::ptrdiff_t>(rootSegments.size()), nameSegments.end());
    return true;
}

bool FileSystemArchive::resolve(const String& filename, String& outPath) const
{
    using namespace FileSystemPaths;
    if (filename.find('\0') != String::npos)
        return false;

    if (mWholeComputer) {
        // In this mode a name is a path of the whole file system, ".." and all; only its letter case may be
        // resolved.
        struct stat st;
        if (lstat(filename.c_str(), &st) == 0) {
            outPath = filename;
            return true;
        }
        outPath = resolveSegments(isSeparator(filename[0]) ? "/" : "", splitSegments(filename));
        return true;
    }

    StringVector segments;
    if (isAbsoluteName(filename)) {
        if (!segmentsOfAbsoluteName(filename, segments))
            return false;
    }
    else if (!containedSegments(filename, segments))
        return false;

    outPath = resolveSegments(mName, segments);
    return staysWithin(outPath, canonicalPath(mName));
}

DataStreamPtr FileSystemArchive::open(const String& filename, bool readOnly)
{
    String fullPath;
    struct stat st;
    const bool found = resolve(filename, fullPath) && stat(fullPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);

    if (!readOnly && isReadOnly()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot open a file in read-write mode in a read-only archive",
            "FileSystemArchive::open");
    }
    if (!found)
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND, "Cannot open file: " + filename, "FileSystemArchive::open");

    if (readOnly)
        return FileSystemPaths::streamOver(
            new std::ifstream(fullPath.c_str(), std::ios::in | std::ios::binary), filename, "FileSystemArchive::open");
    return FileSystemPaths::streamOver(
        new std::fstream(fullPath.c_str(), std::ios::in | std::ios::out | std::ios::binary), filename,
        "FileSystemArchive::open");
}

DataStreamPtr FileSystemArchive::create(const String& filename)
{
    if (isReadOnly()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot create a file in a read-only archive",
            "FileSystemArchive::create");
    }
    String fullPath;
    if (!resolve(filename, fullPath))
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND, "Cannot open file: " + filename, "FileSystemArchive::create");

    // Opened for reading as well, so that the stream can read back what it wrote.
    return FileSystemPaths::streamOver(
        new std::fstream(fullPath.c_str(), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary), filename,
        "FileSystemArchive::create");
}

void FileSystemArchive::remove(const String& filename)
{
    if (isReadOnly()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot remove a file from a read-only archive",
            "FileSystemArchive::remove");
    }
    String fullPath;
    if (!resolve(filename, fullPath)) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot remove a file outside the archive: " + filename,
            "FileSystemArchive::remove");
    }
    if (::remove(fullPath.c_str()) != 0) {
        const int err = errno;
        if (LogManager* lm = LogManager::getSingletonPtr())
            lm->logMessage(
                "FileSystemArchive::remove - cannot remove " + filename + " from " + mName + ": " + std::strerror(err),
                MSG_WARNING);
    }
}

bool FileSystemArchive::exists(const String& filename) const
{
    String fullPath;
    struct stat st;
    return resolve(filename, fullPath) && stat(fullPath.c_str(), &st) == 0;
}

int64 FileSystemArchive::getModifiedTime(const String& filename) const
{
    String fullPath;
    struct stat st;
    if (resolve(filename, fullPath) && stat(fullPath.c_str(), &st) == 0)
        return static_cast<int64>(st.st_mtime);
    return 0;
}

StringVectorPtr FileSystemArchive::list(bool recursive, bool dirs) const
{
    return find("*", recursive, dirs);
}

FileInfoListPtr FileSystemArchive::listFileInfo(bool recursive, bool dirs) const
{
    FileInfoListPtr ret(new FileInfoList());
    findFiles("*", recursive, dirs, nullptr, ret.get());
    return ret;
}

StringVectorPtr FileSystemArchive::find(const String& pattern, bool recursive, bool dirs) const
{
    StringVectorPtr ret(new StringVector());
    findFiles(pattern, recursive, dirs, ret.get(), nullptr);
    return ret;
}

FileInfoListPtr FileSystemArchive::findFileInfo(const String& pattern, bool recursive, bool dirs) const
{
    FileInfoListPtr ret(new FileInfoList());
    if (!mWholeComputer)
        findFiles(pattern, recursive, dirs, nullptr, ret.get());
    return ret;
}

void FileSystemArchive::findFiles(
    const String& pattern, bool recursive, bool dirs, StringVector* simpleList, FileInfoList* detailList) const
{
    using namespace FileSystemPaths;
    const size_t lastSeparator = pattern.find_last_of("/\\");
    const String dirPart = lastSeparator == String::npos ? String() : pattern.substr(0, lastSeparator + 1);
    const String namePattern = lastSeparator == String::npos ? pattern : pattern.substr(lastSeparator + 1);

    String folderPath;
    String canonicalRoot;
    if (mWholeComputer) {
        folderPath = concatenatePath(mName, dirPart);
    }
    else {
        // The folder part of a pattern follows the rules of any other name of the archive.
        StringVector segments;
        if (isAbsoluteName(dirPart) || !containedSegments(dirPart, segments))
            return;
        canonicalRoot = canonicalPath(mName);
        folderPath = resolveSegments(mName, segments);
        if (!staysWithin(folderPath, canonicalRoot))
            return;
    }
    searchFolder(folderPath, dirPart, namePattern, canonicalRoot, recursive, dirs, simpleList, detailList);
}

void FileSystemArchive::searchFolder(const String& folderPath, const String& dirPart, const String& namePattern,
    const String& canonicalRoot, bool recursive, bool dirs, StringVector* simpleList, FileInfoList* detailList) const
{
    using namespace FileSystemPaths;
    DIR* dir = opendir(folderPath.empty() ? "." : folderPath.c_str());
    if (!dir)
        return;
    const int dirFd = dirfd(dir);

    struct Entry {
        String name;
        unsigned char type;
    };
    std::vector<Entry> entries;
    while (const dirent* ent = readdir(dir))
        entries.push_back({String(ent->d_name), ent->d_type});
    // A folder hands its entries out in no particular order; results come in byte order of the names.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    const bool ignoreHidden = FileSystemArchiveFactory::getIgnoreHidden();
    std::vector<String> subFolders;
    for (const Entry& entry : entries) {
        const String& name = entry.name;
        if (name == "." || name == "..")
            continue;
        if (ignoreHidden && name[0] == '.')
            continue;

        bool isLink = entry.type == DT_LNK;
        bool isDir = entry.type == DT_DIR;
        struct stat st;
        bool haveStat = false;
        if (entry.type == DT_UNKNOWN) {
            if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            isLink = S_ISLNK(st.st_mode);
            isDir = S_ISDIR(st.st_mode);
            haveStat = !isLink;
        }
        if (isLink) {
            // A link is taken for what it points at, and only when that lies in the archive's folder too.
            if (fstatat(dirFd, name.c_str(), &st, 0) != 0)
                continue;
            if (!mWholeComputer && !linkStaysWithin(appendSegment(folderPath, name), canonicalRoot))
                continue;
            isDir = S_ISDIR(st.st_mode);
            haveStat = true;
        }
        else if (isDir && recursive) {
            // Never into a linked folder: a link to an ancestor would make the search endless.
            subFolders.push_back(name);
        }

        if (isDir != dirs || !wildcardMatches(name.c_str(), namePattern.c_str()))
            continue;
        if (simpleList) {
            simpleList->push_back(dirPart + name);
            continue;
        }
        if (!haveStat && fstatat(dirFd, name.c_str(), &st, 0) != 0)
            continue;
        FileInfo fi;
        fi.archive = this;
        fi.filename = dirPart + name;
        fi.path = dirPart;
        fi.basename = name;
        fi.compressedSize = static_cast<size_t>(st.st_size);
        fi.uncompressedSize = fi.compressedSize;
        detailList->push_back(fi);
    }
    closedir(dir);

    for (const String& sub : subFolders) {
        searchFolder(appendSegment(folderPath, sub), dirPart + sub + "/", namePattern, canonicalRoot, recursive, dirs,
            simpleList, detailList);
    }
}

// FileSystemArchiveFactory ---------------------------------------------------------------------------------------

const String& FileSystemArchiveFactory::getType() const
{
    static const String name = "FileSystem";
    return name;
}

Archive* FileSystemArchiveFactory::createInstance(const String& name, bool readOnly)
{
    return new FileSystemArchive(name, getType(), readOnly);
}

void FileSystemArchiveFactory::destroyInstance(Archive* ptr)
{
    delete ptr;
}

void FileSystemArchiveFactory::setIgnoreHidden(bool ignore)
{
    FileSystemPaths::ignoreHiddenSetting().store(ignore);
}

bool FileSystemArchiveFactory::getIgnoreHidden()
{
    return FileSystemPaths::ignoreHiddenSetting().load();
}

} // namespace Vesk

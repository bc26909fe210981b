/*
 * Finds an application's configuration files and wraps a few POSIX file calls. The constructor
 * makes the executable's folder the first search folder in mConfigPaths and creates a per-user
 * folder, mHomePath, for files that are written. A lookup tries mHomePath first and then the
 * search folders in order, so a user's copy hides a shipped one. Folder and file name are joined
 * by plain concatenation, so the stored folders have to end in a separator.
 */
#include "VeskFileSystemLayer.h"

#include "VeskStringUtil.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk {

namespace FileSystemLayerPaths {

/// The per-user configuration folder, without its final "/"; empty when the user has no home.
String userConfigFolder()
{
    // A relative value is to be ignored: it would depend on the working folder.
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = getenv("HOME");
    // With HOME unset or empty the password database supplies the folder; pw is null when the user
    // has no entry there.
    if (!home || !home[0]) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !home[0])
        return String();
    return String(home) + "/.config";
}

/// The folder of the running executable with its final "/", or "./" when it cannot be found.
String executableFolder()
{
    char buf[PATH_MAX];
    // readlink() writes no terminator, so the string below is built from the returned length.
    const ssize_t len = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (len <= 0)
        return "./";
    const String exe(buf, static_cast<size_t>(len));
    const size_t slash = exe.find_last_of('/');
    return slash == String::npos ? String("./") : exe.substr(0, slash + 1);
}

/// Makes a folder and any folders above it that are missing.
void createFolders(const String& path)
{
    // Starting at index 1 skips the root slash: /home/me/.config makes /home, then /home/me, and
    // the call after the loop makes the whole path.
    for (size_t slash = path.find('/', 1); slash != String::npos; slash = path.find('/', slash + 1))
        FileSystemLayer::createDirectory(path.substr(0, slash));
    FileSystemLayer::createDirectory(path);
}

} // namespace FileSystemLayerPaths

FileSystemLayer::FileSystemLayer(const String& subdir)
{
    mConfigPaths.push_back(FileSystemLayerPaths::executableFolder());
    const String configFolder = FileSystemLayerPaths::userConfigFolder();
    if (configFolder.empty()) {
        mHomePath = mConfigPaths.front();
        return;
    }
    mHomePath = configFolder + "/" + subdir;
    FileSystemLayerPaths::createFolders(mHomePath);
    mHomePath = StringUtil::standardisePath(mHomePath);
}

String FileSystemLayer::getConfigFilePath(const String& filename) const
{
    const String writable = getWritablePath(filename);
    if (fileExists(writable))
        return writable;
    for (const String& folder : mConfigPaths) {
        const String candidate = folder + filename;
        if (fileExists(candidate))
            return candidate;
    }
    // Returned even though no such file exists, so a caller that wants to read must be ready for a
    // failed open.
    return writable;
}

String FileSystemLayer::getWritablePath(const String& filename) const
{
    return mHomePath + filename;
}

void FileSystemLayer::setHomePath(const String& path)
{
    mHomePath = StringUtil::standardisePath(path);
}

void FileSystemLayer::setConfigPaths(const StringVector& paths)
{
    // Replaces the whole list, including the executable's folder that the constructor added.
    mConfigPaths.clear();
    for (const String& p : paths)
        mConfigPaths.push_back(StringUtil::standardisePath(p));
}

bool FileSystemLayer::fileExists(const String& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool FileSystemLayer::createDirectory(const String& name)
{
    if (mkdir(name.c_str(), 0755) == 0)
        return true;
    struct stat st;
    // An existing folder counts as success, an existing file of that name does not. errno is read
    // before stat() can change it.
    return errno == EEXIST && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystemLayer::removeDirectory(const String& name)
{
    return rmdir(name.c_str()) == 0;
}

bool FileSystemLayer::removeFile(const String& path)
{
    return unlink(path.c_str()) == 0;
}

bool FileSystemLayer::renameFile(const String& oldpath, const String& newpath)
{
    return rename(oldpath.c_str(), newpath.c_str()) == 0;
}

} // namespace Vesk

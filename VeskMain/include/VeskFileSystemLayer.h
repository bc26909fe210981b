#ifndef VESK_FILE_SYSTEM_LAYER_H
#define VESK_FILE_SYSTEM_LAYER_H

#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"

namespace Vesk {

/// Where a host keeps its configuration files: a writable folder of the user's own, and read-only folders
/// that come with the program. Also a few plain file operations.
///
/// The writable (home) folder is the per-user configuration folder, "$XDG_CONFIG_HOME/<subdir>/", or
/// "$HOME/.config/<subdir>/" when that variable is not set to an absolute path. The configuration folders
/// are the folder of the running executable, or "./" when it cannot be found.
class VESK_EXPORT FileSystemLayer : public AllocatedObject {
public:
    /// Creates the home folder (and the configuration folder above it) when missing.
    explicit FileSystemLayer(const String& subdir);

    /// The first candidate that exists among the home folder + `filename` and each configuration folder +
    /// `filename`; when none does, the writable path, where the host may create the file.
    String getConfigFilePath(const String& filename) const;
    /// The home folder + `filename`.
    String getWritablePath(const String& filename) const;

    /// A "/" is added to a folder that does not end in one, since names are appended to it.
    void setHomePath(const String& path);
    void setConfigPaths(const StringVector& paths);
    const String& getHomePath() const { return mHomePath; }
    const StringVector& getConfigPaths() const { return mConfigPaths; }

    /// Whether a file or folder of that path exists.
    static bool fileExists(const String& path);
    /// True when the folder exists afterwards (made now or before).
    static bool createDirectory(const String& name);
    /// Removes an empty folder; true on success.
    static bool removeDirectory(const String& name);
    static bool removeFile(const String& path);
    static bool renameFile(const String& oldpath, const String& newpath);
    /// On this platform a path names no application bundle: it is returned unchanged.
    static String resolveBundlePath(const String& path) { return path; }

private:
    StringVector mConfigPaths;
    String mHomePath;
};

} // namespace Vesk

#endif

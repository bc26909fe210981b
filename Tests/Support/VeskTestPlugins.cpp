/*
 * Builds plug-in library paths from a target name and the folder in VESK_TEST_PLUGIN_DIR, copies
 * libraries to where a test wants them, and searches what a LogCapture has recorded so far.
 */
#include "VeskTestPlugins.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace VeskTest {

std::string pluginDir()
{
    return VESK_TEST_PLUGIN_DIR;
}

std::string pluginFile(const std::string& target)
{
    return pluginDir() + "/" + target + ".so";
}

std::string copyPlugin(const std::string& target, const std::string& destination)
{
    const fs::path to(destination);
    if (to.has_parent_path())
        fs::create_directories(to.parent_path());
    fs::copy_file(pluginFile(target), to, fs::copy_options::overwrite_existing);
    return destination;
}

int countMessages(const LogCapture& capture, const std::string& text)
{
    const auto& entries = capture.entries();
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [&](const LogCapture::Entry& e) { return e.message == text; }));
}

int countMessagesStartingWith(const LogCapture& capture, const std::string& prefix)
{
    const auto& entries = capture.entries();
    // A message shorter than the prefix compares unequal and is not counted; an empty prefix
    // matches every message.
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
        [&](const LogCapture::Entry& e) { return e.message.compare(0, prefix.size(), prefix) == 0; }));
}

// Passing the last result plus one as `from` finds the next occurrence. A `from` past the end
// gives -1.
int indexOfMessage(const LogCapture& capture, const std::string& text, size_t from)
{
    const auto& entries = capture.entries();
    for (size_t i = from; i < entries.size(); ++i) {
        if (entries[i].message == text)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace VeskTest

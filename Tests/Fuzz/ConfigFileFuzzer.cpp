// ConfigFile::load: the plug-in list and the engine's configuration are files a user edits by hand.
//
// The input is the whole file. It is loaded from a memory stream, from a stream that hands its bytes over in
// small pieces (so the line reader meets lines split across reads) and from a file on disk, with the
// separators and trimming Root uses and with others; all three must give the same settings.

#include "VeskFuzzSupport.h"

#include <VeskConfigFile.h>

#include <map>
#include <utility>
#include <vector>

namespace ConfigFileFuzz {

using Vesk::ConfigFile;
using Vesk::String;

typedef std::map<String, std::vector<std::pair<String, String>>> Settings;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

Settings settingsOf(ConfigFile& config, const String& separators, bool trimmed)
{
    Settings all;
    ConfigFile::SectionIterator sections = config.getSectionIterator();
    while (sections.hasMoreElements()) {
        const String section = sections.peekNextKey();
        const ConfigFile::SettingsMultiMap* settings = sections.getNext();
        VeskFuzz::check(&config.getSettings(section) == settings, "every listed section can be looked up");
        std::vector<std::pair<String, String>>& out = all[section];
        for (const auto& kv : *settings) {
            out.push_back(kv);
            VeskFuzz::check(kv.first.find_first_of(separators) == String::npos, "a key holds no separator");
            const Vesk::StringVector values = config.getMultiSetting(kv.first, section);
            VeskFuzz::check(!values.empty() && config.getSetting(kv.first, section, "\x01") == values.front(),
                "a setting is the first of its values");
            if (trimmed) {
                VeskFuzz::check(kv.first.empty() || (!isBlank(kv.first.front()) && !isBlank(kv.first.back())),
                    "trimmed keys have no blanks at their ends");
                VeskFuzz::check(kv.second.empty() || (!isBlank(kv.second.front()) && !isBlank(kv.second.back())),
                    "trimmed values have no blanks at their ends");
            }
        }
    }
    VeskFuzz::check(all.count(String()) == 1, "the unnamed section exists after a load");
    return all;
}

} // namespace ConfigFileFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ConfigFileFuzz;
    VeskFuzz::ensureQuietLog();

    struct Form {
        const char* separators;
        bool trim;
    };
    // Root reads the plug-in list and its configuration with the first.
    const Form forms[] = {{"\t:=", true}, {"=", false}, {" \t", true}};
    const String& path = VeskFuzz::writeScratchFile(data, size);

    for (const Form& form : forms) {
        ConfigFile fromMemory;
        fromMemory.load(VeskFuzz::makeMemoryStream(data, size), form.separators, form.trim);
        const Settings expected = settingsOf(fromMemory, form.separators, form.trim);

        ConfigFile piecewise;
        piecewise.load(Vesk::DataStreamPtr(new VeskFuzz::PiecewiseStream(data, size, 1 + size % 7, size)),
            form.separators, form.trim);
        VeskFuzz::check(settingsOf(piecewise, form.separators, form.trim) == expected,
            "a stream read in pieces gives the same settings");

        ConfigFile fromFile;
        fromFile.load(path, form.separators, form.trim);
        VeskFuzz::check(settingsOf(fromFile, form.separators, form.trim) == expected, "a file gives the same settings");
    }
    return 0;
}

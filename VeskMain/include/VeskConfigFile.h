#ifndef VESK_CONFIG_FILE_H
#define VESK_CONFIG_FILE_H

#include "VeskIteratorWrapper.h"
#include "VeskPrerequisites.h"

namespace Vesk {

/// A configuration file of "key=value" lines grouped in "[Section]"s, such as the plug-in list and the
/// engine's configuration file.
///
/// Lines are trimmed; empty lines and lines starting with "#" or "@" are skipped. A key is separated from
/// its value by the first separator character; a run of separators counts as one. A key may occur several
/// times; its values keep file order. Lines before the first section header belong to the unnamed section
/// "", which always exists after a load.
class VESK_EXPORT ConfigFile {
public:
    typedef std::multimap<String, String> SettingsMultiMap;
    typedef MapIterator<SettingsMultiMap> SettingsIterator;
    typedef std::map<String, SettingsMultiMap*> SettingsBySection;
    typedef MapIterator<SettingsBySection> SectionIterator;

    ConfigFile();
    ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    /// Reads a plain file (see loadDirect).
    void load(const String& filename, const String& separators = "\t:=", bool trimWhitespace = true);
    /// Reads a file of a resource group, opened through the resource group manager. (There is no load
    /// overload of these arguments: load(filename, "=") would then be ambiguous.)
    void loadFromResourceSystem(const String& filename, const String& resourceGroup,
        const String& separators = "\t:=", bool trimWhitespace = true);
    /// Reads a plain file; throws FileNotFoundException when it cannot be opened.
    void loadDirect(const String& filename, const String& separators = "\t:=", bool trimWhitespace = true);
    /// Reads the stream from its current position to its end.
    void load(const DataStreamPtr& stream, const String& separators = "\t:=", bool trimWhitespace = true);

    /// The first value of `key` in `section`, or `defaultValue` when either is missing.
    String getSetting(const String& key, const String& section = "", const String& defaultValue = "") const;
    /// Every value of `key` in `section`, in file order; empty when either is missing.
    StringVector getMultiSetting(const String& key, const String& section = "") const;
    /// Throws ItemIdentityException when there is no such section.
    const SettingsMultiMap& getSettings(const String& section = "") const;

    /// Sections in name order; each value is that section's settings.
    SectionIterator getSectionIterator();
    /// Throws ItemIdentityException when there is no such section.
    SettingsIterator getSettingsIterator(const String& section = "");

    void clear();

private:
    void parseLine(const String& line, const String& separators, bool trimWhitespace);

    std::map<String, SettingsMultiMap> mSettings;
    SettingsBySection mSettingsPtr;
    SettingsMultiMap* mCurrentSection;
};

} // namespace Vesk

#endif

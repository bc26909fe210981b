/*
 * Reads text settings, grouped in sections, from a file, a resource or an open stream, and answers
 * lookups on them. Each way of loading ends in the stream overload of load, which drops the old
 * settings and feeds parseLine one line at a time. mCurrentSection carries the open section from
 * one line to the next. mSettings owns the data, while mSettingsPtr holds pointers into it for
 * walking the sections, so the two must be filled and cleared together.
 */
#include "VeskConfigFile.h"

#include "VeskDataStream.h"
#include "VeskException.h"
#include "VeskResourceGroupManager.h"
#include "VeskStringUtil.h"

#include <fstream>
#include <memory>

namespace Vesk {

ConfigFile::ConfigFile() : mCurrentSection(nullptr)
{
}

ConfigFile::~ConfigFile() = default;

void ConfigFile::clear()
{
    mSettingsPtr.clear();
    mSettings.clear();
    mCurrentSection = nullptr;
}

// Needs mCurrentSection to be set, as load does before its first line; after clear it is null.
void ConfigFile::parseLine(const String& line, const String& separators, bool trimWhitespace)
{
    if (line.empty() || line[0] == '#' || line[0] == '@')
        return;

    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        const String section = line.substr(1, line.size() - 2);
        // A section header that appears again reopens the existing section, so later settings join
        // the earlier ones.
        mCurrentSection = &mSettings[section];
        mSettingsPtr[section] = mCurrentSection;
        return;
    }

    const String::size_type separator = line.find_first_of(separators);
    if (separator == String::npos)
        return;
    String key = line.substr(0, separator);
    // A run of separators counts as one, and later ones belong to the value: with "=" as
    // separator, "path==a=b" gives key "path" and value "a=b". A line such as "path=" stores an
    // empty value.
    const String::size_type valueStart = line.find_first_not_of(separators, separator);
    String value = valueStart == String::npos ? String() : line.substr(valueStart);
    if (trimWhitespace) {
        StringUtil::trim(key);
        StringUtil::trim(value);
    }
    mCurrentSection->emplace(std::move(key), std::move(value));
}

void ConfigFile::load(const String& filename, const String& separators, bool trimWhitespace)
{
    loadDirect(filename, separators, trimWhitespace);
}

void ConfigFile::loadFromResourceSystem(
    const String& filename, const String& resourceGroup, const String& separators, bool trimWhitespace)
{
    DataStreamPtr stream = ResourceGroupManager::getSingleton().openResource(filename, resourceGroup);
    load(stream, separators, trimWhitespace);
}

void ConfigFile::loadDirect(const String& filename, const String& separators, bool trimWhitespace)
{
    std::unique_ptr<std::ifstream> file(new std::ifstream(filename.c_str(), std::ios::in | std::ios::binary));
    if (!file->is_open())
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND, "'" + filename + "' file not found!", "ConfigFile::load");
    // Ownership of the file passes to the stream here; the true flag makes it delete the file
    // object when it closes.
    DataStreamPtr stream(new FileStreamDataStream(filename, file.release(), true));
    load(stream, separators, trimWhitespace);
}

void ConfigFile::load(const DataStreamPtr& stream, const String& separators, bool trimWhitespace)
{
    clear();
    // Settings that come before the first header go to the section with the empty name, which
    // therefore exists after a load even if nothing is in it.
    mCurrentSection = &mSettings[String()];
    mSettingsPtr[String()] = mCurrentSection;

    while (!stream->eof())
        parseLine(stream->getLine(true), separators, trimWhitespace);
}

String ConfigFile::getSetting(const String& key, const String& section, const String& defaultValue) const
{
    auto sec = mSettings.find(section);
    if (sec == mSettings.end())
        return defaultValue;
    auto it = sec->second.find(key);
    // A key stored with an empty value returns that empty string; the default is only for a
    // missing section or key.
    return it == sec->second.end() ? defaultValue : it->second;
}

StringVector ConfigFile::getMultiSetting(const String& key, const String& section) const
{
    StringVector values;
    auto sec = mSettings.find(section);
    if (sec == mSettings.end())
        return values;
    auto range = sec->second.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

const ConfigFile::SettingsMultiMap& ConfigFile::getSettings(const String& section) const
{
    auto sec = mSettings.find(section);
    if (sec == mSettings.end())
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot find section " + section, "ConfigFile::getSettings");
    // The reference points into mSettings, so it must not be used after the next clear or load.
    return sec->second;
}

ConfigFile::SectionIterator ConfigFile::getSectionIterator()
{
    return SectionIterator(mSettingsPtr.begin(), mSettingsPtr.end());
}

ConfigFile::SettingsIterator ConfigFile::getSettingsIterator(const String& section)
{
    auto sec = mSettings.find(section);
    if (sec == mSettings.end())
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot find section " + section, "ConfigFile::getSettingsIterator");
    return SettingsIterator(sec->second.begin(), sec->second.end());
}

} // namespace Vesk

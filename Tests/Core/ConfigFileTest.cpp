// The configuration file reader: comments, sections, separators, repeated keys, trimming and its errors.
#include <VeskConfigFile.h>
#include <VeskDataStream.h>
#include <VeskException.h>

#include "VeskTestSupport.h"

using namespace Vesk;

namespace {

// The one line ending in "\r\n" checks that the carriage return does not stay in the value. "top"
// stands before any section header, and "[Sec A]" is opened twice with another section between.
const char* const kSample = "# a comment\n"
                            "@ also a comment\n"
                            "top = level\n"
                            "\n"
                            "   [Sec A]   \n"
                            "key=value\n"
                            "key = second\r\n"
                            "spaced   =  padded value  \n"
                            "multi:=:=sep\n"
                            "novalue=\n"
                            "no separator here\n"
                            "  # indented comment\n"
                            "tab\tseparated\n"
                            "[Empty]\n"
                            "[Sec A]\n"
                            "key=third\n";

// A vector rather than a map, so that comparisons also check the order and keep repeated keys.
typedef std::vector<std::pair<std::string, std::string>> Pairs;

// Lists a section in the map's order: sorted by key, equal keys in the order they were added. A
// section that does not exist throws in getSettings, so an empty result means that the section is
// there but holds nothing.
Pairs settingsOf(const ConfigFile& cfg, const std::string& section)
{
    const ConfigFile::SettingsMultiMap& map = cfg.getSettings(section);
    return Pairs(map.begin(), map.end());
}

} // namespace

class ConfigFileTest : public VeskTest::QuietLogFixture {
protected:
    VeskTest::ScratchDir mDir{"vesk-config"};
};

TEST_F(ConfigFileTest, TrimmedSectionsKeysAndValues)
{
    ConfigFile cfg;
    cfg.load(mDir.write("sample.cfg", kSample));

    // Settings ahead of the first header belong to the section named by the empty string.
    EXPECT_EQ(settingsOf(cfg, ""), (Pairs{{"top", "level"}}));
    // Repeated keys keep file order, also across a reopened section; a run of separators is one.
    EXPECT_EQ(settingsOf(cfg, "Sec A"),
        (Pairs{{"key", "value"}, {"key", "second"}, {"key", "third"}, {"multi", "sep"}, {"novalue", ""},
            {"spaced", "padded value"}, {"tab", "separated"}}));
    EXPECT_TRUE(settingsOf(cfg, "Empty").empty());

    // Of the three values for "key", the single lookup gives the first one in the file.
    EXPECT_EQ(cfg.getSetting("key", "Sec A"), "value");
    EXPECT_EQ(cfg.getMultiSetting("key", "Sec A"), (StringVector{"value", "second", "third"}));
    EXPECT_EQ(cfg.getSetting("top"), "level");
    // A missing key and a missing section both yield the caller's default here, whereas
    // getSettings throws for a missing section.
    EXPECT_EQ(cfg.getSetting("absent", "Sec A", "fallback"), "fallback");
    EXPECT_EQ(cfg.getSetting("key", "No Such Section", "fallback"), "fallback");
    EXPECT_TRUE(cfg.getMultiSetting("key", "No Such Section").empty());

    std::vector<std::string> sections;
    // Sections come in name order, not file order, and the reopened "Sec A" appears once.
    for (ConfigFile::SectionIterator it = cfg.getSectionIterator(); it.hasMoreElements(); it.moveNext()) {
        sections.push_back(it.peekNextKey());
        // Compares addresses: the iterator must hand out the section's own map, not a copy.
        EXPECT_EQ(it.peekNextValue(), &cfg.getSettings(it.peekNextKey()));
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"", "Empty", "Sec A"}));

    size_t count = 0;
    for (ConfigFile::SettingsIterator it = cfg.getSettingsIterator("Sec A"); it.hasMoreElements(); it.moveNext())
        ++count;
    // Three values of "key" plus "multi", "novalue", "spaced" and "tab".
    EXPECT_EQ(count, 7u);
}

TEST_F(ConfigFileTest, UntrimmedKeepsBlanksAroundTheSeparator)
{
    ConfigFile cfg;
    cfg.load(mDir.write("untrimmed.cfg", "spaced   =  padded value  \nkey=value\n"), "=", false);
    // The line itself is always trimmed; the key keeps the blanks before the separator and the value
    // starts at the first character that is not a separator.
    EXPECT_EQ(settingsOf(cfg, ""), (Pairs{{"key", "value"}, {"spaced   ", "  padded value"}}));
}

TEST_F(ConfigFileTest, SeparatorsAreTheCallersChoice)
{
    ConfigFile cfg;
    // With "=" as the only separator, "d:e=f" splits into "d:e" and "f"; were ":" a separator too,
    // the key would be "d".
    cfg.load(mDir.write("sep.cfg", "a=b:c\nd:e=f\n"), "=");
    EXPECT_EQ(settingsOf(cfg, ""), (Pairs{{"a", "b:c"}, {"d:e", "f"}}));
}

TEST_F(ConfigFileTest, ReloadReplacesEverything)
{
    ConfigFile cfg;
    cfg.load(mDir.write("one.cfg", "[One]\nx=1\n"));
    cfg.load(mDir.write("two.cfg", "y=2\n"));
    EXPECT_EQ(settingsOf(cfg, ""), (Pairs{{"y", "2"}}));
    EXPECT_THROW(cfg.getSettings("One"), ItemIdentityException);

    // Clearing removes even the unnamed section, which a load puts back.
    cfg.clear();
    EXPECT_THROW(cfg.getSettings(""), ItemIdentityException);
    EXPECT_FALSE(cfg.getSectionIterator().hasMoreElements());

    // An empty file still has the unnamed section.
    cfg.loadDirect(mDir.write("empty.cfg", ""));
    EXPECT_TRUE(settingsOf(cfg, "").empty());
}

TEST_F(ConfigFileTest, ErrorTexts)
{
    ConfigFile cfg;
    const std::string missing = mDir.file("missing.cfg");
    VeskTest::expectThrowWith<FileNotFoundException>(
        [&] { cfg.load(missing); }, "'" + missing + "' file not found!", "ConfigFile::load");
    // The direct entry point reports the same source as load, so both give one error text.
    VeskTest::expectThrowWith<FileNotFoundException>(
        [&] { cfg.loadDirect(missing); }, "'" + missing + "' file not found!", "ConfigFile::load");

    cfg.load(mDir.write("ok.cfg", "a=b\n"));
    VeskTest::expectThrowWith<ItemIdentityException>(
        [&] { cfg.getSettings("Nope"); }, "Cannot find section Nope", "ConfigFile::getSettings");
    // The iterator lookup names itself as the source, not getSettings.
    VeskTest::expectThrowWith<ItemIdentityException>(
        [&] { cfg.getSettingsIterator("Nope"); }, "Cannot find section Nope", "ConfigFile::getSettingsIterator");
}

TEST_F(ConfigFileTest, FromAStream)
{
    // Read from the current position on; a last line without a line end counts.
    std::string text = "skipped=1\r\n[S]\r\na = 1\r\nb=2";
    DataStreamPtr stream(new MemoryDataStream("mem.cfg", &text[0], text.size(), false, true));
    // Moves past "skipped=1"; a load that rewound the stream would put that key in the unnamed
    // section and fail the first check below.
    stream->skipLine();
    ConfigFile cfg;
    cfg.load(stream);
    EXPECT_TRUE(settingsOf(cfg, "").empty());
    EXPECT_EQ(settingsOf(cfg, "S"), (Pairs{{"a", "1"}, {"b", "2"}}));
}

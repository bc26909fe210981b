/*
 * Pins down the exact results of the string helpers, and of the command line scanner, by comparing
 * them with literal expectations. Most tests walk a table of rows whose columns are the arguments
 * and the expected result, so a new case is normally a new row. Helpers that return a string or
 * list are compared directly, while those that edit their argument or fill output parameters work
 * on strings created afresh for the row. The command line tests also read captured log messages,
 * apart from the last one, which runs without that fixture.
 */
#include <VeskStringUtil.h>

#include "VeskTestSupport.h"

using namespace Vesk;

namespace {

// One call of split and its result. A maxSplits of 0 means no limit, and preserve asks for the
// delimiters to be returned as elements too.
struct SplitRow {
    const char* text;
    const char* delims;
    unsigned int maxSplits;
    bool preserve;
    StringVector expected;
};

// A limit counts cuts, not elements: "a b c d" with 2 is cut after "a" and after "b", and the
// third element keeps the rest, "c d". A preserved run of delimiters is one element and uses up no
// cut, so "a  b  c" with 1 gives three elements. Blanks alone give an empty list, but an empty
// text gives a list with one empty string.
const SplitRow kSplitRows[] = {
    {"a  b\t", " \t", 0, false, {"a", "b"}},
    {"a  b\t", " \t", 0, true, {"a", "  ", "b", "\t"}},
    {"a b c", " ", 1, false, {"a", "b c"}},
    {"a b c d", " ", 2, false, {"a", "b", "c d"}},
    {"a  b  c", " ", 1, true, {"a", "  ", "b  c"}},
    {"  lead", " ", 0, false, {"lead"}},
    // A text that ends in a run of delimiters must not index past its end.
    {"trail   ", " ", 0, false, {"trail"}},
    {"x,,y,", ",", 0, false, {"x", "y"}},
    {"one", " ", 0, false, {"one"}},
    {"   ", " ", 0, false, {}},
    {"", " ", 0, false, {""}},
    {"line1\nline2\tcol", "\t\n ", 0, false, {"line1", "line2", "col"}},
};

} // namespace

TEST(StringUtil, SplitTable)
{
    for (const SplitRow& row : kSplitRows) {
        EXPECT_EQ(StringUtil::split(row.text, row.delims, row.maxSplits, row.preserve), row.expected)
            << "'" << row.text << "' max " << row.maxSplits << " preserve " << row.preserve;
        // The result is compared at once because the next splitPtr call overwrites it.
        EXPECT_EQ(StringUtil::splitPtr(row.text, row.delims, row.maxSplits, row.preserve), row.expected);
    }
    // Relies on the default arguments: space, tab and line feed all separate, and there is no
    // limit.
    EXPECT_EQ(StringUtil::split("a b\tc\nd"), (StringVector{"a", "b", "c", "d"}));
}

TEST(StringUtil, SplitPtrIsSharedAndOverwritten)
{
    const StringVector& first = StringUtil::splitPtr("a b");
    // This call refills the list that first already refers to, so a caller who needs the earlier
    // pieces has to copy them before calling again.
    const StringVector& second = StringUtil::splitPtr("c d e");
    // Compares addresses, since equal contents alone would not prove that the storage is shared.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, (StringVector{"c", "d", "e"}));
}

namespace {

struct TokeniseRow {
    const char* text;
    unsigned int maxSplits;
    StringVector expected;
};

// Delimiters between quotes belong to the token and the quotes themselves are dropped. A quote
// that is never closed runs to the end of the text. The limit works as in split: "a b c" with 1
// leaves "b c" whole.
const TokeniseRow kTokeniseRows[] = {
    {"a b \"c d\" e", 0, {"a", "b", "c d", "e"}},
    {"\"quoted first\" x", 0, {"quoted first", "x"}},
    {"x \"tab\tinside\"", 0, {"x", "tab\tinside"}},
    {"x \"unclosed rest", 0, {"x", "unclosed rest"}},
    {"  padded   words  ", 0, {"padded", "words"}},
    // A closing quote right after the opening one is an empty token, not a new quote.
    {"\"\" after", 0, {"", "after"}},
    {"a b c", 1, {"a", "b c"}},
    {"one", 0, {"one"}},
};

} // namespace

TEST(StringUtil, TokeniseTable)
{
    for (const TokeniseRow& row : kTokeniseRows)
        EXPECT_EQ(StringUtil::tokenise(row.text, " \t\n", "\"", row.maxSplits), row.expected) << row.text;
    // Several quote characters, each closed only by itself.
    EXPECT_EQ(StringUtil::tokenise("'a \"b' \"c 'd\"", " ", "\"'"), (StringVector{"a \"b", "c 'd"}));
}

TEST(StringUtil, Trim)
{
    struct Row {
        const char* text;
        bool left;
        bool right;
        const char* expected;
    };
    // The two flags act independently, and with both false the text stays as it is. A text of
    // blanks alone becomes empty.
    const Row rows[] = {
        {" \t\r\nmid dle\n\r\t ", true, true, "mid dle"}, {"  x  ", true, false, "x  "}, {"  x  ", false, true, "  x"},
        {"  x  ", false, false, "  x  "}, {" \t ", true, true, ""}, {"", true, true, ""},
        {"\vx\f", true, true, "\vx\f"}, // only the four characters named
    };
    for (const Row& row : rows) {
        // trim edits its argument in place, so it gets a copy of the row's text.
        String s = row.text;
        StringUtil::trim(s, row.left, row.right);
        EXPECT_EQ(s, row.expected) << "'" << row.text << "'";
    }
}

TEST(StringUtil, CaseChangesTreatBytesAsUnsigned)
{
    // Bytes above 0x7F (UTF-8 here) must pass through unchanged in the "C" locale, and must not reach
    // the C library as negative values (the sanitizers check the table lookups).
    const String utf8 = "Gr\xC3\xBC\xC3\x9F"
                        "e \xFF\x80";
    String lower = utf8;
    StringUtil::toLowerCase(lower);
    // The literals are cut before the "e" because a hexadecimal escape takes in every hex digit
    // that follows: written together, \x9F and e would be read as one escape too large for a char.
    EXPECT_EQ(lower,
        "gr\xC3\xBC\xC3\x9F"
        "e \xFF\x80");
    String upper = utf8;
    StringUtil::toUpperCase(upper);
    EXPECT_EQ(upper,
        "GR\xC3\xBC\xC3\x9F"
        "E \xFF\x80");

    String all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    String allLower = all;
    StringUtil::toLowerCase(allLower);
    for (int c = 1; c < 256; ++c) {
        // Only the 26 ASCII capitals may change: 'A' is 65 and becomes 97, which is 'a'.
        const char expected = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
        // The string starts with byte 1, so byte c sits at index c - 1.
        ASSERT_EQ(allLower[c - 1], expected) << c;
    }

    struct Row {
        const char* text;
        const char* expected;
    };
    // A letter is raised at the start of the text or after a space. A tab starts no new word, and
    // the other letters keep their case, so "mIxEd" becomes "MIxEd" and not "Mixed".
    const Row titles[] = {
        {"hello big world", "Hello Big World"},
        {"already Title", "Already Title"},
        {"a  b", "A  B"},
        {"mIxEd", "MIxEd"},
        {"tab\tnot blank", "Tab\tnot Blank"},
        {"x", "X"},
        {"", ""},
    };
    for (const Row& row : titles) {
        String s = row.text;
        StringUtil::toTitleCase(s);
        EXPECT_EQ(s, row.expected);
    }
}

TEST(StringUtil, StartsAndEndsWith)
{
    struct Row {
        const char* text;
        const char* pattern;
        bool lowerCase;
        bool starts;
        bool ends;
    };
    // With lowerCase set, case is ignored on both sides: ".SCRIPT" matches the end of
    // "Material.Script". An empty pattern matches nothing, not even an empty text, and a pattern
    // longer than the text is simply no match.
    const Row rows[] = {
        {"Material.Script", "material", true, true, false},
        {"Material.Script", "material", false, false, false},
        {"Material.Script", "Material", false, true, false},
        {"Material.Script", ".SCRIPT", true, false, true},
        {"Material.Script", ".SCRIPT", false, false, false},
        {"abc", "", true, false, false},
        {"", "", true, false, false},
        {"ab", "abc", true, false, false},
        {"abc", "abc", false, true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StringUtil::startsWith(row.text, row.pattern, row.lowerCase), row.starts)
            << row.text << " / " << row.pattern;
        EXPECT_EQ(StringUtil::endsWith(row.text, row.pattern, row.lowerCase), row.ends)
            << row.text << " / " << row.pattern;
    }
}

TEST(StringUtil, MatchTable)
{
    struct Row {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        bool expected;
    };
    // The pattern must cover the whole text, so "abc" does not match "abcd", and a star may stand
    // for nothing, as in "ac" against "a*c". For "abcbc" against "a*bc", stopping at the first
    // "bc" would leave text over, so the star has to stretch over it and let the second one match.
    const Row rows[] = {
        {"file.material", "*.material", true, true}, {"abc", "a*", true, true}, {"abc", "*b", true, false},
        {"abc", "*", true, true}, {"", "*", true, true}, {"", "", true, true}, {"a", "", true, false},
        {"", "a", true, false}, {"a.b.material", "*.material", true, true},
        {"a.material.bak", "*.material", true, false}, {"File.MATERIAL", "*.material", true, false},
        {"File.MATERIAL", "*.material", false, true}, {"abc", "abc", true, true}, {"abcd", "abc", true, false},
        {"abc", "a*c", true, true}, {"ac", "a*c", true, true}, {"abcbc", "a*bc", true, true},
        {"abcbd", "a*bc", true, false}, {"mesh_lod1.mesh", "*_lod*.mesh", true, true},
        // The star has to give back characters it already passed.
        {"aaab", "*aab", true, true}, {"xa", "**a", true, true}, {"abc", "a**", true, true}, {"a*c", "a*c", true, true},
        {"ab", "a?", true, false}, // "?" is no wildcard
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StringUtil::match(row.text, row.pattern, row.caseSensitive), row.expected)
            << "'" << row.text << "' against '" << row.pattern << "'";
    }
}

TEST(StringUtil, ReplaceAll)
{
    struct Row {
        const char* source;
        const char* what;
        const char* with;
        const char* expected;
    };
    // The search goes from left to right and resumes behind each match, so "aaaa" holds two
    // matches of "aa", not three. An empty search text returns the source unchanged.
    const Row rows[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "a", "aa", "aaaaaa"}, // the inserted text is not searched again
        {"aaaa", "aa", "b", "bb"},
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"abcabc", "abc", "", ""},
        {"", "a", "b", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StringUtil::replaceAll(row.source, row.what, row.with), row.expected) << row.source;
        // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(StringUtil::replaceAllPointer(row.source, row.what, row.with), row.expected);
    }
}

TEST(StringUtil, Paths)
{
    EXPECT_EQ(StringUtil::standardisePath("a\\b\\c"), "a/b/c/");
    EXPECT_EQ(StringUtil::standardisePath("a/b/"), "a/b/");
    EXPECT_EQ(StringUtil::standardisePath("/"), "/");
    // An empty path gets no closing slash, which would turn it into the root.
    EXPECT_EQ(StringUtil::standardisePath(""), "");

    struct Row {
        const char* path;
        bool lower;
        const char* expected;
    };
    // A ".." removes the segment before it if there is one and is kept otherwise: in
    // "a/b/../../../../c" the first two remove "b" and "a", and the other two stay in front of
    // "c". Leading and doubled separators disappear, and a final "." without a separator is kept
    // like a final "..".
    const Row rows[] = {
        {"./a/../b//C.txt", true, "b/c.txt"},
        {"./a/../b//C.txt", false, "b/C.txt"},
        {"../x", true, "../x"},
        {"a/../../x", true, "../x"},
        {"../../a/../b", true, "../../b"},
        {"a/b/../../../../c", true, "../../c"},
        {"/abs/path", true, "abs/path"},
        {"\\\\server\\Share\\F.png", true, "server/share/f.png"},
        {"a/./b/.", true, "a/b/."},
        {".hidden/..x/y..", true, ".hidden/..x/y.."},
        {"a/b/..", true, "a/b/.."}, // a final ".." without a separator is a plain segment
        {"", true, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StringUtil::normalizeFilePath(row.path, row.lower), row.expected) << row.path;
}

TEST(StringUtil, FilenameSplitters)
{
    struct Row {
        const char* qualified;
        const char* base;
        const char* path;
        const char* baseNoExt;
        const char* ext;
    };
    // The path keeps its closing separator, with backslashes turned into slashes. The extension
    // starts behind the last dot and excludes it, so "file.tar.gz" gives "file.tar" and "gz", and
    // ".profile" is all extension with an empty base.
    const Row rows[] = {
        {"dir/sub/file.tar.gz", "file.tar.gz", "dir/sub/", "file.tar", "gz"},
        {"dir\\file.png", "file.png", "dir/", "file", "png"},
        {"file", "file", "", "file", ""},
        {"dir/", "", "dir/", "", ""},
        {"/root.cfg", "root.cfg", "/", "root", "cfg"},
        {".profile", ".profile", "", "", "profile"},
    };
    for (const Row& row : rows) {
        // Declared inside the loop so that no output of one row can be mistaken for a result of
        // the next.
        String base, path, baseNoExt, ext, fullPath;
        StringUtil::splitFilename(row.qualified, base, path);
        EXPECT_EQ(base, row.base) << row.qualified;
        EXPECT_EQ(path, row.path) << row.qualified;
        StringUtil::splitFullFilename(row.qualified, baseNoExt, ext, fullPath);
        EXPECT_EQ(baseNoExt, row.baseNoExt) << row.qualified;
        EXPECT_EQ(ext, row.ext) << row.qualified;
        EXPECT_EQ(fullPath, row.path) << row.qualified;
    }
}

// The base fixture supplies mCapture, through which the tests read what was logged.
class CommandLineOpts : public VeskTest::QuietLogFixture { };

TEST_F(CommandLineOpts, UnaryBinaryAndPlainArguments)
{
    const char* argv[] = {"program", "-v", "-f", "x", "file", nullptr};
    // The keys of both lists are the options that will be accepted, and the values are the
    // defaults, which stay in place for options not given.
    UnaryOptionList unary{{"-v", false}, {"-q", false}};
    BinaryOptionList binary{{"-f", ""}, {"-o", "default"}};
    // The count leaves out the closing null. The result starts at 1 for the program name, and
    // recognised options add what they consume: one for -v and two for -f with its value, which
    // makes 4.
    EXPECT_EQ(findCommandLineOpts(5, argv, unary, binary), 4);
    EXPECT_TRUE(unary["-v"]);
    EXPECT_FALSE(unary["-q"]);
    EXPECT_EQ(binary["-f"], "x");
    EXPECT_EQ(binary["-o"], "default");
    EXPECT_TRUE(mCapture->entries().empty());
}

TEST_F(CommandLineOpts, UnknownOptionIsLoggedAndSkipped)
{
    const char* argv[] = {"program", "-q", "-v", "plain", nullptr};
    UnaryOptionList unary{{"-v", false}};
    BinaryOptionList binary;
    // The unknown -q adds nothing to the result, so it is 1 for the program name plus 1 for -v.
    // Scanning goes on behind -q, which is why -v is still set.
    EXPECT_EQ(findCommandLineOpts(4, argv, unary, binary), 2);
    EXPECT_TRUE(unary["-v"]);
    // An assertion that ends the test here, because the next lines read element 0.
    ASSERT_EQ(mCapture->entries().size(), 1u);
    EXPECT_EQ(mCapture->entries()[0].message, "Invalid option -q");
    EXPECT_EQ(mCapture->entries()[0].level, MSG_CRITICAL);
}

TEST_F(CommandLineOpts, BinaryOptionWithoutValueIsInvalid)
{
    // The vector ends with its null terminator, as main's does; reading a value past -f would build a
    // string from it.
    char program[] = "program";
    char verbose[] = "-v";
    char file[] = "-f";
    // The elements are char*, as main receives them, and a string literal cannot initialise one,
    // hence the arrays above.
    char* argv[] = {program, verbose, file, nullptr};
    UnaryOptionList unary{{"-v", false}};
    BinaryOptionList binary{{"-f", "unchanged"}};
    // -f is last, so it has no value and counts as invalid: only the program name and -v are
    // counted, and the preset value of -f stays.
    EXPECT_EQ(findCommandLineOpts(3, argv, unary, binary), 2);
    EXPECT_TRUE(unary["-v"]);
    EXPECT_EQ(binary["-f"], "unchanged");
    EXPECT_EQ(mCapture->messages(), (std::vector<std::string>{"Invalid option -f"}));
}

// Uses no fixture, so the test itself sets up no log for the invalid option to be reported to.
TEST(CommandLineOptsWithoutLog, InvalidOptionNeedsNoLogManager)
{
    const char* argv[] = {"program", "-bad", nullptr};
    UnaryOptionList unary;
    BinaryOptionList binary;
    EXPECT_EQ(findCommandLineOpts(2, argv, unary, binary), 1);
    // A count of 1 covers the program name alone, so -bad is not looked at and the result is the
    // same.
    EXPECT_EQ(findCommandLineOpts(1, argv, unary, binary), 1);
}

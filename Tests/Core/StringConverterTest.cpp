/*
 * Checks the texts that StringConverter writes and the values it reads back, using tables of
 * inputs and expected results. Number writing is compared in bulk with a classic-locale string
 * stream through streamed(), and literal texts then pin single cases. Number parsing is compared
 * with literals and, for integers, with strtol, strtoul and sscanf. A small set of these checks
 * runs again while the C++ or the C locale uses a decimal comma, and the locale is reset
 * afterwards so that later tests are unaffected. The long limits written out here assume a 64-bit
 * long.
 */
#include <VeskException.h>
#include <VeskStringConverter.h>

#include "VeskTestSupport.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

using namespace Vesk;

namespace {

// What a "C"-locale text stream writes; the converter has to agree with it byte for byte.
template <typename T>
std::string streamed(T value, int precision, unsigned short width, char fill, std::ios::fmtflags flags)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    // A negative precision leaves the stream at its default of 6. The integer tests pass -1, as
    // precision has no effect on integers.
    if (precision >= 0)
        s.precision(precision);
    s.width(width);
    s.fill(fill);
    // A new stream starts with dec set and setf() only adds bits. Without this step hex would
    // stand beside dec, the base would be ambiguous and the stream would fall back to decimal: 255
    // would come out as "255" instead of "ff".
    if (flags & std::ios::basefield)
        s.unsetf(std::ios::basefield);
    s.setf(flags);
    s << value;
    return s.str();
}

// Leaves the stream's initial decimal base and general float notation in place.
const std::ios::fmtflags kNoFlags = std::ios::fmtflags(0);

} // namespace

TEST(StringConverter, RealsAreWrittenAsAClassicStreamWritesThem)
{
    // Covers signed zeros, infinities, NaNs and both sides of the switch to an exponent. At
    // precision 6, 123456 stays as it is but 1234567 becomes 1.23457e+06, and 1e-4 is written
    // 0.0001 but 1e-5 is written 1e-05.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 1.5, 0.1, 2.0 / 3.0, 123456.0, 1234567.0, 1e-5, 1e-4, 0.0001234,
        3.14159265358979, -2.5e10, 1e100, static_cast<double>(std::numeric_limits<float>::max()),
        static_cast<double>(std::numeric_limits<float>::min()),
        static_cast<double>(std::numeric_limits<float>::denorm_min()), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN()};
    // Precision 0 counts as 1 in general notation. 40 and 60 go far past the 17 digits that
    // identify a double and make the texts long: 1e100 in fixed notation with 60 decimals takes
    // 101 + 1 + 60 = 162 characters.
    const unsigned short precisions[] = {0, 1, 3, 6, 9, 17, 40, 60};
    const std::ios::fmtflags flagSets[] = {kNoFlags, std::ios::fixed, std::ios::scientific, std::ios::left,
        std::ios::showpos, std::ios::fixed | std::ios::showpos, std::ios::internal, std::ios::uppercase,
        std::ios::showpoint};
    for (double v : values) {
        for (unsigned short p : precisions) {
            for (std::ios::fmtflags flags : flagSets) {
                for (unsigned short width : {0, 12}) {
                    // A visible fill shows where the padding lands: before the number by default,
                    // after it with left, and between sign and digits with internal.
                    const char fill = width ? '*' : ' ';
                    EXPECT_EQ(StringConverter::toString(v, p, width, fill, flags), streamed(v, p, width, fill, flags))
                        << v << " precision " << p << " flags " << flags << " width " << width;
                    // The float overload is checked on its own because narrowing changes the
                    // digits: at precision 17, 0.1f is written 0.10000000149011612.
                    const float f = static_cast<float>(v);
                    EXPECT_EQ(StringConverter::toString(f, p, width, fill, flags), streamed(f, p, width, fill, flags))
                        << f << " precision " << p << " flags " << flags << " width " << width;
                }
            }
        }
    }
}

TEST(StringConverter, WritesNumbersWithExactTexts)
{
    EXPECT_EQ(StringConverter::toString(1.5f), "1.5");
    EXPECT_EQ(StringConverter::toString(0.1f), "0.1");
    // Six significant digits are the default, so the seventh is rounded away and the exponent form
    // is used.
    EXPECT_EQ(StringConverter::toString(1234567.0f), "1.23457e+06");
    EXPECT_EQ(StringConverter::toString(-0.000012345f), "-1.2345e-05");
    EXPECT_EQ(StringConverter::toString(100.0f), "100");
    // Without fixed or scientific the precision counts significant digits, hence 0.667. With fixed
    // it counts decimals, which is why 2.5f at precision 2 gives "2.50" below.
    EXPECT_EQ(StringConverter::toString(2.0f / 3.0f, 3), "0.667");
    EXPECT_EQ(StringConverter::toString(3.0f, 6, 5, '0'), "00003");
    EXPECT_EQ(StringConverter::toString(2.5, 6, 6, ' ', std::ios::left), "2.5   ");
    EXPECT_EQ(StringConverter::toString(2.5f, 2, 0, ' ', std::ios::fixed), "2.50");
    // Integers have no precision argument, so the second argument here is the width, while for
    // reals it is the precision.
    EXPECT_EQ(StringConverter::toString(-7, 4), "  -7");
    // internal puts the zeros after the sign. With the default alignment the text would be "00-7".
    EXPECT_EQ(StringConverter::toString(-7, 4, '0', std::ios::internal), "-007");
    EXPECT_EQ(StringConverter::toString(255, 0, ' ', std::ios::hex), "ff");
    EXPECT_EQ(StringConverter::toString(255u, 4, '0', std::ios::hex | std::ios::uppercase), "00FF");
    EXPECT_EQ(StringConverter::toString(8ul, 0, ' ', std::ios::oct | std::ios::showbase), "010");
    EXPECT_EQ(StringConverter::toString(std::numeric_limits<long>::min()), "-9223372036854775808");
    EXPECT_EQ(StringConverter::toString(std::numeric_limits<unsigned long>::max()), "18446744073709551615");
    // The number takes 11 characters, so a width of 14 adds three fill characters.
    EXPECT_EQ(StringConverter::toString(std::numeric_limits<int>::min(), 14, '.'), "...-2147483648");
    EXPECT_EQ(StringConverter::toString(4000000000u), "4000000000");

    // A call with flags must not leave them on the shared stream for the next call.
    EXPECT_EQ(StringConverter::toString(1.0f, 3, 0, ' ', std::ios::fixed | std::ios::showpos), "+1.000");
    // A fixed flag left over from the call above would give "1.000". showpoint alone keeps
    // trailing zeros up to three significant digits.
    EXPECT_EQ(StringConverter::toString(1.0f, 3, 0, ' ', std::ios::showpoint), "1.00");
    EXPECT_EQ(StringConverter::toString(10, 0, ' ', std::ios::hex), "a");
    // A hex flag left over from the call above would give "a" here.
    EXPECT_EQ(StringConverter::toString(10, 0, ' ', std::ios::showpos), "+10");
}

TEST(StringConverter, IntegersAreWrittenAsAClassicStreamWritesThem)
{
    const long values[] = {0, 1, -1, 42, -42, 65535, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
        std::numeric_limits<long>::min(), std::numeric_limits<long>::max()};
    // Hex and octal write a negative number as its two's complement bits, so -1 gives 8 hex digits
    // as an int and 16 as a long. The stream does the same.
    const std::ios::fmtflags flagSets[] = {kNoFlags, std::ios::hex, std::ios::oct, std::ios::left, std::ios::showpos,
        std::ios::internal | std::ios::showpos, std::ios::hex | std::ios::showbase};
    for (long v : values) {
        for (std::ios::fmtflags flags : flagSets) {
            // Width 3 is shorter than many of these texts and must not cut them. Width 25 is
            // longer than the longest, the 22 octal digits of a 64-bit value, so it pads every
            // one.
            for (unsigned short width : {0, 3, 25}) {
                const char fill = '_';
                EXPECT_EQ(StringConverter::toString(v, width, fill, flags), streamed(v, -1, width, fill, flags)) << v;
                // Each value also runs through the other integer overloads. The casts keep the low
                // bits, so -1 becomes the largest unsigned value and the largest long becomes -1
                // as an int.
                const unsigned long u = static_cast<unsigned long>(v);
                EXPECT_EQ(StringConverter::toString(u, width, fill, flags), streamed(u, -1, width, fill, flags)) << u;
                const int i = static_cast<int>(v);
                EXPECT_EQ(StringConverter::toString(i, width, fill, flags), streamed(i, -1, width, fill, flags)) << i;
                const unsigned int ui = static_cast<unsigned int>(v);
                EXPECT_EQ(StringConverter::toString(ui, width, fill, flags), streamed(ui, -1, width, fill, flags))
                    << ui;
            }
        }
    }
}

TEST(StringConverter, WritesOtherValues)
{
    EXPECT_EQ(StringConverter::toString(true), "true");
    EXPECT_EQ(StringConverter::toString(false), "false");
    // The second argument selects yes and no instead of true and false.
    EXPECT_EQ(StringConverter::toString(true, true), "yes");
    EXPECT_EQ(StringConverter::toString(false, true), "no");

    // Pieces are joined with one blank and no quoting, so the blank inside "b c" can't be told
    // from a separator. Splitting this text again would give four pieces, not three.
    EXPECT_EQ(StringConverter::toString(StringVector{"a", "b c", "d"}), "a b c d");
    EXPECT_EQ(StringConverter::toString(StringVector{"one"}), "one");
    EXPECT_EQ(StringConverter::toString(StringVector{}), "");

    // The returned pointer refers to storage that the next call reuses. The first text must be
    // read before the second call, which overwrites "0042" with "7".
    const char* first = StringConverter::toStringPointer(42u, 4, '0');
    EXPECT_STREQ(first, "0042");
    const char* second = StringConverter::toStringPointer(7u);
    // Compares addresses, not texts.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "7");
}

TEST(StringConverter, ColourBufferAndStereoModeTexts)
{
    struct BufferRow {
        ColourBufferType value;
        const char* text;
    };
    const BufferRow buffers[] = {{CBT_BACK, "Back"}, {CBT_BACK_LEFT, "Back Left"}, {CBT_BACK_RIGHT, "Back Right"}};
    for (const BufferRow& row : buffers) {
        EXPECT_EQ(StringConverter::toString(row.value), row.text);
        EXPECT_EQ(StringConverter::parseColourBuffer(row.text, CBT_BACK_RIGHT), row.value);
    }
    // Names must match exactly, including case. Anything else, the empty text included, gives the
    // default.
    EXPECT_EQ(StringConverter::parseColourBuffer("back left", CBT_BACK_RIGHT), CBT_BACK_RIGHT);
    EXPECT_EQ(StringConverter::parseColourBuffer("", CBT_BACK_LEFT), CBT_BACK_LEFT);
    // Without a default argument an unknown name gives CBT_BACK.
    EXPECT_EQ(StringConverter::parseColourBuffer("Front"), CBT_BACK);

    EXPECT_EQ(StringConverter::toString(SMT_NONE), "None");
    EXPECT_EQ(StringConverter::toString(SMT_FRAME_SEQUENTIAL), "Frame Sequential");
    EXPECT_EQ(StringConverter::parseStereoMode("Frame Sequential"), SMT_FRAME_SEQUENTIAL);
    // The default differs from the expected value, so the result can only come from reading the
    // text.
    EXPECT_EQ(StringConverter::parseStereoMode("None", SMT_FRAME_SEQUENTIAL), SMT_NONE);
    EXPECT_EQ(StringConverter::parseStereoMode("frame sequential", SMT_NONE), SMT_NONE);

    // A value without a text must throw instead of giving some name or an empty string.
    VeskTest::expectThrowWith<UnimplementedException>(
        [] { StringConverter::toString(static_cast<ColourBufferType>(3)); }, "Unsupported colour buffer value",
        "StringConverter::toString(const ColourBufferType& val)");
    VeskTest::expectThrowWith<UnimplementedException>([] { StringConverter::toString(static_cast<StereoModeType>(2)); },
        "Unsupported stereo mode value", "StringConverter::toString(const StereoModeType& val)");
}

TEST(StringConverter, ParseRealTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* text;
        float defaultValue;
        float expected;
    };
    // Leading white space is skipped, the longest readable start is used and the rest is ignored:
    // "1e" gives 1, and "0x10" gives 0 because reading stops at the x. The default is returned
    // only when no number can be read at all. Out-of-range input is not such a case: "1e39" gives
    // infinity, and "1e-50" gives 0 although the default is 5.
    const Row rows[] = {
        {"1.5", 0, 1.5f},
        {"1.5abc", 0, 1.5f},
        {"abc", 7, 7},
        {"", 7, 7},
        {"  -2.25", 0, -2.25f},
        {"\t\n3", 0, 3},
        {"+3", 0, 3},
        {"1e3", 0, 1000},
        {"1E-2", 0, 0.01f},
        {".5", 0, 0.5f},
        {"5.", 0, 5},
        {"-.5e1", 0, -5},
        {"1e", 0, 1},
        {"1,5", 0, 1},
        {"0x10", 9, 0},
        {"0.1", 0, 0.1f},
        {"3.4028235e38", 0, std::numeric_limits<float>::max()},
        {"1e39", 0, inf},
        {"-1e39", 0, -inf},
        {"1e-50", 5, 0},
        {"inf", 0, inf},
        {"-Infinity", 0, -inf},
        {"-", 4, 4},
        {"+-1", 4, 4},
        {"--1", 4, 4},
        {"++1", 4, 4},
        {". 5", 4, 4},
    };
    for (const Row& row : rows) {
        const float got = StringConverter::parseReal(row.text, row.defaultValue);
        EXPECT_EQ(got, row.expected) << "'" << row.text << "'";
        // 0 and -0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), std::signbit(row.expected)) << "'" << row.text << "'";
    }
    // NaN is unequal even to itself and so can't be a row of the table.
    EXPECT_TRUE(std::isnan(StringConverter::parseReal("nan", 1)));
    EXPECT_EQ(StringConverter::parseReal("-0"), 0.0f);
    EXPECT_TRUE(std::signbit(StringConverter::parseReal("-0")));
}

TEST(StringConverter, RealsSurviveARoundTrip)
{
    // Nine significant digits are enough to restore any float exactly. With the default six, 1/3
    // would be written 0.333333 and read back as a different float. The last two values are the
    // largest float and the smallest normal one.
    const float values[] = {0.1f, 1.0f / 3.0f, 123.456f, -7.25e-12f, 3.4028235e38f, 1.17549435e-38f};
    for (float v : values)
        EXPECT_EQ(StringConverter::parseReal(StringConverter::toString(v, 9)), v) << v;
}

namespace {

// Used by both the int and the long table, so the numbers are held as long.
struct IntRow {
    const char* text;
    long defaultValue;
    long expected;
};

} // namespace

TEST(StringConverter, ParseIntTable)
{
    const int intMax = std::numeric_limits<int>::max();
    const int intMin = std::numeric_limits<int>::min();
    // The prefix chooses the base: 0x means hex, a leading 0 octal, anything else decimal. "08"
    // reads the octal 0 and stops at the 8, and "0x" without a hex digit reads just its 0, so both
    // give 0 and not the default 3. Values out of range are clamped to the nearest limit, not
    // wrapped.
    const IntRow rows[] = {
        {"010", 0, 8},
        {"0x10", 0, 16},
        {"0X1f", 0, 31},
        {"-0x10", 0, -16},
        {"42", 0, 42},
        {"-42", 0, -42},
        {"+7", 0, 7},
        {"  12 rest", 0, 12},
        {"12abc", 0, 12},
        {"1.9", 0, 1},
        {"08", 3, 0},
        {"0x", 3, 0},
        {"0xg", 3, 0},
        {"abc", 5, 5},
        {"", 5, 5},
        {"-", 5, 5},
        {"+", 5, 5},
        {"x12", 5, 5},
        {"2147483647", 0, intMax},
        {"2147483648", 0, intMax},
        {"-2147483648", 0, intMin},
        {"-2147483649", 0, intMin},
        {"99999999999999999999999", 0, intMax},
        {"0x7fffffff", 0, intMax},
    };
    for (const IntRow& row : rows)
        EXPECT_EQ(StringConverter::parseInt(row.text, static_cast<int>(row.defaultValue)), row.expected) << row.text;
}

TEST(StringConverter, ParseUnsignedAndLongTables)
{
    // There are two expected columns because the types clamp at different limits.
    struct URow {
        const char* text;
        unsigned long expectedUint;
        unsigned long expectedUlong;
    };
    const unsigned long uintMax = std::numeric_limits<unsigned int>::max();
    const unsigned long ulongMax = std::numeric_limits<unsigned long>::max();
    // "-5" shows that parseUnsignedInt negates in its own type: with 32 bits that gives
    // 4294967291, whereas negating as unsigned long and then clamping would give 4294967295.
    // "4294967296" must clamp to the limit and not wrap to 0.
    const URow urows[] = {
        {"0x10", 16, 16},
        {"017", 15, 15},
        {"-1", uintMax, ulongMax}, // negated in the unsigned type, as the C library does
        {"-5", uintMax - 4, ulongMax - 4},
        {"4294967295", uintMax, 4294967295ul},
        {"4294967296", uintMax, 4294967296ul},
        {"18446744073709551615", uintMax, ulongMax},
        {"18446744073709551616", uintMax, ulongMax},
        {"0xffffffffffffffff", uintMax, ulongMax},
    };
    for (const URow& row : urows) {
        EXPECT_EQ(StringConverter::parseUnsignedInt(row.text), row.expectedUint) << row.text;
        EXPECT_EQ(StringConverter::parseUnsignedLong(row.text), row.expectedUlong) << row.text;
    }
    EXPECT_EQ(StringConverter::parseUnsignedInt("none", 9u), 9u);
    EXPECT_EQ(StringConverter::parseUnsignedLong("", 9ul), 9ul);

    const long longMax = std::numeric_limits<long>::max();
    const long longMin = std::numeric_limits<long>::min();
    // "0x8000000000000000" is one above the largest long and must clamp, not turn negative. "-077"
    // is octal, so -(7 * 8 + 7) = -63. "4294967296" would become 0 if the value passed through 32
    // bits.
    const IntRow lrows[] = {
        {"9223372036854775807", 0, longMax},
        {"9223372036854775808", 0, longMax},
        {"-9223372036854775808", 0, longMin},
        {"-9223372036854775809", 0, longMin},
        {"0x8000000000000000", 0, longMax},
        {"-077", 0, -63},
        {"4294967296", 0, 4294967296l},
        {"?", -3, -3},
    };
    for (const IntRow& row : lrows)
        EXPECT_EQ(StringConverter::parseLong(row.text, row.defaultValue), row.expected) << row.text;
}

TEST(StringConverter, IntegerParsingAgreesWithTheCLibrary)
{
    // Wherever strtol/strtoul read something and report no range error, the converter must read the same.
    const char* texts[] = {"0", "7", "-7", "+7", "010", "-010", "0x1A", "0XbeeF", "  \t99", "123abc", "0x", "09", "0xg",
        "-0", "2147483647", "-2147483648", "4294967295", "9223372036854775807", "-9223372036854775808",
        "18446744073709551615", "-1", "0777777", " +0x7f"};
    for (const char* text : texts) {
        char* end = nullptr;
        // strtol sets errno on failure but doesn't clear it on success. A range error left from an
        // earlier text would make the check below be skipped.
        errno = 0;
        const long l = std::strtol(text, &end, 0);
        // end equal to text means that nothing was read. A text too large for long, such as
        // "18446744073709551615", is left to the strtoul comparison.
        if (end != text && errno == 0) {
            // No text here has the value 12345, so a default returned by mistake shows up.
            EXPECT_EQ(StringConverter::parseLong(text, 12345), l) << text;
        }
        errno = 0;
        const unsigned long ul = std::strtoul(text, &end, 0);
        if (end != text && errno == 0) {
            EXPECT_EQ(StringConverter::parseUnsignedLong(text, 12345), ul) << text;
        }

        size_t z = 0;
        // %zu reads decimal whatever the prefix, so "010" gives 10 and "0x1A" gives 0, unlike the
        // base 0 used above.
        if (std::sscanf(text, "%zu", &z) == 1) {
            EXPECT_EQ(StringConverter::parseSizeT(text, 12345), z) << text;
        }
        else {
            EXPECT_EQ(StringConverter::parseSizeT(text, 12345), 12345u) << text;
        }
    }
    EXPECT_EQ(StringConverter::parseSizeT("010"), 10u); // always decimal
    EXPECT_EQ(StringConverter::parseSizeT("0x10"), 0u);
    EXPECT_EQ(StringConverter::parseSizeT("", 3), 3u);
}

TEST(StringConverter, ParseBoolTable)
{
    struct Row {
        const char* text;
        bool defaultValue;
        bool expected;
    };
    // The start of the text decides, and case is ignored: "none" is false because it begins with
    // "no", and "10" is true because it begins with "1". An incomplete word such as "tru" matches
    // nothing and gives the default.
    const Row rows[] = {
        {"true", false, true},
        {"TRUE", false, true},
        {"Yes please", false, true},
        {"1", false, true},
        {"10", false, true},
        {"on", false, true},
        {"On", false, true},
        {"false", true, false},
        {"No", true, false},
        {"none", true, false},
        {"0", true, false},
        {"off", true, false},
        {"OFF", true, false},
        {"maybe", true, true},
        {"maybe", false, false},
        {"", true, true},
        {" yes", false, false}, // no white space is skipped
        {"tru", true, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StringConverter::parseBool(row.text, row.defaultValue), row.expected) << row.text;
}

TEST(StringConverter, IsNumberTable)
{
    struct Row {
        const char* text;
        bool expected;
    };
    // The whole text has to be a number, so "1.5abc" is refused although parseReal reads 1.5 from
    // it. White space is accepted in front but not behind.
    const Row rows[] = {
        {"1.5", true},
        {"-1e5", true},
        {"+1", true},
        {"42", true},
        {" 1", true},
        {"1 ", false},
        {"1.5abc", false},
        {"", false},
        {"abc", false},
        {".", false},
        {"-", false},
        {"0x10", false},
        {"1,5", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StringConverter::isNumber(row.text), row.expected) << "'" << row.text << "'";
}

TEST(StringConverter, ParseStringVector)
{
    // Blanks, tabs and newlines separate pieces, and a run of them counts as one, so no empty
    // pieces appear.
    EXPECT_EQ(StringConverter::parseStringVector("a b\tc\nd  e"), (StringVector{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(StringConverter::parseStringVector(" x "), (StringVector{"x"}));
}

namespace {

// A locale that writes "1.234.567,5", as many European locales do.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // One group size of three, as a character with the value 3, which repeats to the left: 1234567
    // becomes 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocaleGuard {
public:
    // locale::global returns the locale it replaces, which is kept for the destructor. The new
    // locale owns the facet and deletes it. As it has no name, the C library's locale stays as it
    // was, so that one is tested separately with setlocale.
    GlobalLocaleGuard() : mPrevious(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))) { }
    // Also runs when a failed ASSERT leaves the test early, so the comma can't leak into other
    // tests.
    ~GlobalLocaleGuard() { std::locale::global(mPrevious); }

private:
    std::locale mPrevious;
};

// Call this with a decimal-comma locale in force. The values are picked so that following the
// locale would show: 1234567 would gain separators and 1.5 a comma.
void expectLocaleFreeResults()
{
    EXPECT_EQ(StringConverter::toString(1.5f), "1.5");
    EXPECT_EQ(StringConverter::toString(1234567.5, 10), "1234567.5");
    EXPECT_EQ(StringConverter::toString(1.5f, 3, 0, ' ', std::ios::fixed), "1.500");
    EXPECT_EQ(StringConverter::toString(1234567), "1234567");
    EXPECT_EQ(StringConverter::toString(1234567, 0, ' ', std::ios::showpos), "+1234567");
    EXPECT_EQ(StringConverter::parseReal("1.5"), 1.5f);
    // Reading has to stop at the comma. A reader that followed the locale would give 1.5.
    EXPECT_EQ(StringConverter::parseReal("1,5"), 1.0f);
    // A reader that took the point for a thousands separator would give 1234.
    EXPECT_EQ(StringConverter::parseInt("1.234"), 1);
    EXPECT_TRUE(StringConverter::isNumber("1.5"));
    EXPECT_FALSE(StringConverter::isNumber("1,5"));
}

} // namespace

TEST(StringConverter, NumbersIgnoreTheProcessLocale)
{
    {
        GlobalLocaleGuard guard;
        // A stream takes the global locale when it is constructed, so it has to be created after
        // the guard.
        std::ostringstream check;
        check << 1.5;
        ASSERT_EQ(check.str(), "1,5"); // the guard really changed what a plain stream writes
        expectLocaleFreeResults();
    }

    // The C library's locale, when the machine has one with a decimal comma.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
    for (const char* name : names) {
        // setlocale returns null for a locale that isn't installed. If none of them is, this part
        // checks nothing.
        if (std::setlocale(LC_ALL, name)) {
            expectLocaleFreeResults();
            // The C locale belongs to the whole process, so it is reset before other tests run.
            // One working locale is enough.
            std::setlocale(LC_ALL, "C");
            break;
        }
    }
}

TEST(StringConverterCompound, WritesComponentsSeparatedByBlanks)
{
    EXPECT_EQ(StringConverter::toString(Vector2(1.5f, -2)), "1.5 -2");
    EXPECT_EQ(StringConverter::toString(Vector3(1, 2, 3)), "1 2 3");
    EXPECT_EQ(StringConverter::toString(Vector4(1, 2, 3, 0.25f)), "1 2 3 0.25");
    EXPECT_EQ(StringConverter::toString(Quaternion(1, 2, 3, 4)), "1 2 3 4"); // w x y z
    EXPECT_EQ(StringConverter::toString(ColourValue(0.5f, 0, 1, 0.75f)), "0.5 0 1 0.75");
    EXPECT_EQ(StringConverter::toString(Matrix3::IDENTITY), "1 0 0 0 1 0 0 0 1");
    // Matrices are written row by row. The identity above is symmetric and can't show that; here
    // the fourth number, 0.5, is the last element of the first row.
    EXPECT_EQ(StringConverter::toString(Matrix4::CLIPSPACE2DTOIMAGESPACE), "0.5 0 0 0.5 0 -0.5 0 0.5 0 0 1 0 0 0 0 1");
    EXPECT_STREQ(StringConverter::toStringPointer(Vector3(4, 5, 6)), "4 5 6");
    EXPECT_STREQ(StringConverter::toStringPointer(Quaternion::IDENTITY), "1 0 0 0");
}

TEST(StringConverterCompound, PieceCountsAndUnreadablePieces)
{
    const Vector3 def(7, 8, 9);
    // With the right number of pieces, an unreadable one takes only its own component from the
    // default, here y = 8. With a wrong number, as in the next two checks, the whole default is
    // returned.
    EXPECT_EQ(StringConverter::parseVector3("1 x 3", def), Vector3(1, 8, 3));
    EXPECT_EQ(StringConverter::parseVector3("1 2", def), def);
    EXPECT_EQ(StringConverter::parseVector3("1 2 3 4", def), def);
    EXPECT_EQ(StringConverter::parseVector3("\t1\n2  3 ", def), Vector3(1, 2, 3));
    EXPECT_EQ(StringConverter::parseVector2("3 4"), Vector2(3, 4));
    EXPECT_EQ(StringConverter::parseVector2("3"), Vector2::ZERO);
    EXPECT_EQ(StringConverter::parseVector4("1 2 3 4"), Vector4(1, 2, 3, 4));

    // The first piece is w, matching the order in which quaternions are written.
    const Quaternion q = StringConverter::parseQuaternion("0.5 1 2 3");
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(q.z, 3.0f);
    EXPECT_EQ(StringConverter::parseQuaternion("1 2 3"), Quaternion::IDENTITY);
    EXPECT_EQ(StringConverter::parseQuaternionPointer("0 1 0 0"), Quaternion(0, 1, 0, 0));
    // A null pointer gives the default.
    EXPECT_EQ(StringConverter::parseQuaternionPointer(nullptr, Quaternion::ZERO), Quaternion::ZERO);

    // A colour may have three or four pieces, and three leave alpha at 1.
    EXPECT_EQ(StringConverter::parseColourValue("1 0 0"), ColourValue(1, 0, 0, 1));
    EXPECT_EQ(StringConverter::parseColourValue("0 1 0 0.5"), ColourValue(0, 1, 0, 0.5f));
    EXPECT_EQ(StringConverter::parseColourValue("0 1", ColourValue::White), ColourValue::White);
    // Red and alpha are unreadable and come from the default, 0.25 and 0.5.
    EXPECT_EQ(StringConverter::parseColourValue("? 1 0 ?", ColourValue(0.25f, 0, 0, 0.5f)),
              ColourValue(0.25f, 1, 0, 0.5f));
}

TEST(StringConverterCompound, MatricesRoundTrip)
{
    Matrix4 m;
    // All sixteen elements differ, so swapped rows and columns would be noticed: m[0][1] is -6.5
    // and m[1][0] is -3.5. Each is a multiple of one half with few digits, so six-digit text
    // restores it exactly.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = static_cast<Real>(r * 4 + c) - 7.5f;
    EXPECT_EQ(StringConverter::parseMatrix4(StringConverter::toString(m)), m);
    EXPECT_EQ(StringConverter::parseMatrix4("1 2 3", m), m);

    Matrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(StringConverter::parseMatrix3(StringConverter::toString(m3)), m3);
    // Eight pieces for nine elements give the default, not a partly filled matrix.
    EXPECT_EQ(StringConverter::parseMatrix3("1 2 3 4 5 6 7 8", Matrix3::ZERO), Matrix3::ZERO);
}

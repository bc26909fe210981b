// StringConverter's parse functions: every number, flag, vector and colour in a configuration file, a
// capability file or a script is read through them.
//
// The input is the text. Every parse function reads it; the integer readers must agree with the C library's
// readers in the "C" locale, the real reader too (apart from the hexadecimal floats only the C library
// reads), and what is read must survive being written and read again. The last two bytes also choose a
// precision, width and fill for writing.

#include "VeskFuzzSupport.h"

#include <VeskStringConverter.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <locale.h>
#include <stdlib.h>

namespace StringConverterFuzz {

using Vesk::Real;
using Vesk::String;
using Vesk::StringConverter;

locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The C library's reading of the text: from its start to the first zero byte, as a C string.
template <typename T, typename Read> bool cRead(const String& text, Read read, T& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    out = read(start, &end);
    return end != start;
}

template <typename T> T clampTo(long long v)
{
    if (v < static_cast<long long>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (v > static_cast<long long>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

bool sameReal(Real a, Real b)
{
    return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof(Real)) == 0;
}

// After blanks and a sign, "0x" starts a hexadecimal float, which only the C library reads.
bool looksHexadecimal(const String& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

void checkIntegers(const String& text)
{
    const int intDefault = 0x5eed;
    long long ll = 0;
    const bool cHas = cRead<long long>(
        text, [](const char* s, char** e) { return strtoll(s, e, 0); }, ll);
    // The engine reads the whole text, the C library up to a zero byte: they can only be compared on texts
    // without one before the number ends, which is every text without a zero byte.
    if (text.find('\0') != String::npos)
        return;

    const int i = StringConverter::parseInt(text, intDefault);
    VeskFuzz::check(cHas ? i == clampTo<int>(ll) : i == intDefault, "parseInt reads as strtol does");
    const long l = StringConverter::parseLong(text, 7);
    VeskFuzz::check(cHas ? l == static_cast<long>(ll) : l == 7, "parseLong reads as strtol does");

    unsigned long long ull = 0;
    cRead<unsigned long long>(
        text, [](const char* s, char** e) { return strtoull(s, e, 0); }, ull);
    const unsigned long ul = StringConverter::parseUnsignedLong(text, 7);
    VeskFuzz::check(cHas ? ul == static_cast<unsigned long>(ull) : ul == 7, "parseUnsignedLong reads as strtoul does");

    unsigned long long dec = 0;
    const bool cHasDecimal = cRead<unsigned long long>(
        text, [](const char* s, char** e) { return strtoull(s, e, 10); }, dec);
    const size_t z = StringConverter::parseSizeT(text, 7);
    VeskFuzz::check(cHasDecimal ? z == static_cast<size_t>(dec) : z == 7, "parseSizeT reads as %zu does");

    if (cHas) {
        VeskFuzz::check(StringConverter::parseInt(StringConverter::toString(i)) == i, "an int is read back");
        VeskFuzz::check(StringConverter::parseLong(StringConverter::toString(l)) == l, "a long is read back");
        VeskFuzz::check(
            StringConverter::parseUnsignedLong(StringConverter::toString(ul)) == ul, "an unsigned long is read back");
    }
    StringConverter::parseUnsignedInt(text, 7);
}

void checkReals(const String& text, unsigned short precision, unsigned short width, char fill)
{
    const Real fallback = 12345.5f;
    const Real r = StringConverter::parseReal(text, fallback);
    if (text.find('\0') == String::npos && !looksHexadecimal(text)) {
        float c = 0;
        const bool cHas = cRead<float>(
            text, [](const char* s, char** e) { return strtof_l(s, e, cLocale()); }, c);
        VeskFuzz::check(cHas ? sameReal(r, c) : sameReal(r, fallback), "parseReal reads as strtof does");
        VeskFuzz::check(StringConverter::isNumber(text) ==
                (cHas && !text.empty() &&
                    [&] {
                        char* end = nullptr;
                        strtof_l(text.c_str(), &end, cLocale());
                        return *end == '\0';
                    }()),
            "isNumber is true when the number is the whole text");
    }
    // Nine significant digits write any float exactly.
    VeskFuzz::check(sameReal(StringConverter::parseReal(StringConverter::toString(r, 9)), r), "a real is read back");
    StringConverter::toString(r, precision, width, fill);
    StringConverter::toString(static_cast<double>(r), precision, width, fill, std::ios::fixed);
    StringConverter::toString(r, precision, width, fill, std::ios::scientific | std::ios::showpos);
}

} // namespace StringConverterFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace StringConverterFuzz;
    VeskFuzz::ensureQuietLog();

    VeskFuzz::InputSplitter in(data, size);
    const uint8_t formatChoice = in.takeByte();
    const uint8_t fill = in.takeByte();
    const String text(reinterpret_cast<const char*>(in.restData()), in.restSize());
    const unsigned short precision = static_cast<unsigned short>(formatChoice % 40);
    const unsigned short width = static_cast<unsigned short>((formatChoice / 40) * 16);

    checkIntegers(text);
    checkReals(text, precision, width, static_cast<char>(fill));

    StringConverter::parseBool(text, true);
    StringConverter::parseBool(text, false);
    const Vesk::StringVector pieces = StringConverter::parseStringVector(text);
    // An empty text is one empty piece; otherwise pieces are never empty.
    for (const String& piece : pieces)
        VeskFuzz::check((!piece.empty() || text.empty()) && piece.find_first_of(" \t\n") == String::npos,
            "the pieces of a text hold no separators and are never empty");

    const Vesk::Vector3 v3 = StringConverter::parseVector3(text, Vesk::Vector3(1, 2, 3));
    if (pieces.size() != 3)
        VeskFuzz::check(v3 == Vesk::Vector3(1, 2, 3), "a vector of the wrong count is the default");
    StringConverter::parseVector2(text);
    StringConverter::parseVector4(text);
    const Vesk::Quaternion q = StringConverter::parseQuaternion(text);
    const Vesk::Quaternion qp = StringConverter::parseQuaternionPointer(String(text.c_str()).c_str());
    if (text.find('\0') == String::npos)
        VeskFuzz::check(memcmp(&q, &qp, sizeof(q)) == 0, "both quaternion readers read the same");
    StringConverter::parseMatrix3(text);
    StringConverter::parseMatrix4(text);
    const Vesk::ColourValue c = StringConverter::parseColourValue(text, Vesk::ColourValue(0.5f, 0.5f, 0.5f, 0.5f));
    if (pieces.size() == 3)
        VeskFuzz::check(c.a == 1.0f, "a colour of three pieces is opaque");
    StringConverter::parseColourBuffer(text);
    StringConverter::parseStereoMode(text);

    // What is read is written back the same way.
    if (pieces.size() == 3 && std::isfinite(v3.x) && std::isfinite(v3.y) && std::isfinite(v3.z)) {
        const Vesk::Vector3 again = StringConverter::parseVector3(StringConverter::toString(v3));
        VeskFuzz::check(again.distance(v3) <= 1e-5f * (1 + v3.length()), "a vector survives writing and reading");
    }
    StringConverter::toString(pieces);
    return 0;
}

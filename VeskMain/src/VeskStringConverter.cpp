/*
 * Turns numbers, flags, enumerations, vectors and matrices into text and back. The public methods
 * are thin: formatReal and formatInteger write numbers, readReal and readInteger read them, and
 * compound values are handled component by component with the same routines. Parsing reports no
 * errors: text that cannot be read gives the caller's default, whereas writing an unlisted
 * enumeration value throws. Numbers follow the "C" locale, so the decimal point does not depend on
 * the user's settings. Formatting with stream flags shares one stream per thread, and each
 * toStringPointer overload shares one static string between its calls.
 */
#include "VeskStringConverter.h"

#include "VeskException.h"
#include "VeskStringUtil.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

// newlocale, strtof_l, strtod_l (POSIX 2008)
#include <locale.h>
#include <stdlib.h>

namespace Vesk {

namespace StringConverterDetail {

// Each overload gives the address of the first component, and callers step through the rest from
// there, so a type must keep its components side by side in the order in which they are written as
// text.
inline Real* componentsOf(Vector2& v)
{
    return &v.x;
}
inline Real* componentsOf(Vector3& v)
{
    return &v.x;
}
inline Real* componentsOf(Vector4& v)
{
    return &v.x;
}
// Starts at w, so w comes first in a quaternion's text and the identity is "1 0 0 0".
inline Real* componentsOf(Quaternion& q)
{
    return &q.w;
}
inline Real* componentsOf(Matrix3& m)
{
    return m[0];
}
inline Real* componentsOf(Matrix4& m)
{
    return m[0];
}
inline const Real* componentsOf(const Vector2& v)
{
    return &v.x;
}
inline const Real* componentsOf(const Vector3& v)
{
    return &v.x;
}
inline const Real* componentsOf(const Vector4& v)
{
    return &v.x;
}
inline const Real* componentsOf(const Quaternion& q)
{
    return &q.w;
}
inline const Real* componentsOf(const ColourValue& c)
{
    return &c.r;
}
inline const Real* componentsOf(const Matrix3& m)
{
    return m[0];
}
inline const Real* componentsOf(const Matrix4& m)
{
    return m[0];
}

// Numbers are written with std::to_chars and read with std::from_chars wherever these give exactly what a
// "C"-locale text stream would: both are locale-free and neither allocates. Everything else (stream
// format flags) goes through one classic-locale stream per thread.

const std::locale& numLocale()
{
    return std::locale::classic();
}

// Sets the locale in the constructor, once per stream; without it the stream would start with the
// global locale, which the program may have changed.
struct ClassicStream {
    std::ostringstream stream;
    ClassicStream() { stream.imbue(numLocale()); }
};

// The stream is shared by the conversions on this thread, so its contents are good until the next
// call and the caller must take its text before then. width holds for one insertion only, so
// insert just the value.
std::ostringstream& freshClassicStream(unsigned short width, char fill, std::ios::fmtflags flags)
{
    thread_local ClassicStream tls;
    std::ostringstream& s = tls.stream;
    s.str(String());
    s.clear();
    // Drops flags left by the previous conversion, such as hex or fixed, before the requested ones
    // are added.
    s.flags(std::ios::dec | std::ios::skipws);
    s.width(width);
    s.fill(fill);
    // The default decimal base would otherwise win over a requested hex or oct base.
    if (flags & std::ios::basefield)
        s.unsetf(std::ios::basefield);
    s.setf(flags);
    return s;
}

// Pads on the left and never shortens: "42" with width 5 and fill '0' gives "00042". The fill goes
// before a sign too, so "-7" with width 4 becomes "00-7", as a stream does by default.
String padLeft(const char* text, size_t length, unsigned short width, char fill)
{
    if (width <= length)
        return String(text, length);
    String out(width - length, fill);
    out.append(text, length);
    return out;
}

String formatReal(double val, unsigned short precision, unsigned short width, char fill, std::ios::fmtflags flags)
{
    if (flags == std::ios::fmtflags(0)) {
        // The default notation of a stream is printf's "%.*g", which is what to_chars does for general.
        char buf[64];
        // precision counts significant digits here: with 6, 0.1 gives "0.1" and 1234567 gives
        // "1.23457e+06".
        const std::to_chars_result r =
            std::to_chars(buf, buf + sizeof(buf), val, std::chars_format::general, static_cast<int>(precision));
        // Text too long for buf ends in an error, and the value then goes through the stream,
        // which has no such limit.
        if (r.ec == std::errc())
            return padLeft(buf, static_cast<size_t>(r.ptr - buf), width, fill);
    }
    std::ostringstream& s = freshClassicStream(width, fill, flags);
    s.precision(precision);
    s << val;
    return s.str();
}

template <typename T> String formatInteger(T val, unsigned short width, char fill, std::ios::fmtflags flags)
{
    if (flags == std::ios::fmtflags(0)) {
        // The longest 64-bit value takes 20 characters, sign included, so to_chars cannot run out
        // of room and its error code is not looked at.
        char buf[24];
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), val);
        return padLeft(buf, static_cast<size_t>(r.ptr - buf), width, fill);
    }
    std::ostringstream& s = freshClassicStream(width, fill, flags);
    s << val;
    return s.str();
}

// White space as the "C" locale's isspace sees it.
inline bool isCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline const char* skipCSpace(const char* first, const char* last)
{
    while (first != last && isCSpace(*first))
        ++first;
    return first;
}

// Reads a floating-point number at the start of [first, last) after white space; returns the end of what
// was read, or null when there is no number.
template <typename T> const char* readReal(const char* first, const char* last, T& out)
{
    first = skipCSpace(first, last);
    const char* p = first;
    if (p != last && *p == '+') {
        ++p;
        // from_chars takes a "-" of its own; a second sign is no number.
        if (p != last && (*p == '-' || *p == '+'))
            return nullptr;
    }
    T value;
    // Stops at the first character that does not fit, so "12abc" gives 12 with the end at 'a', and
    // "0x10" gives 0 with the end at 'x'. Callers that need the whole text to be a number compare
    // the returned pointer with last.
    const std::from_chars_result r = std::from_chars(p, last, value, std::chars_format::general);
    if (r.ec == std::errc()) {
        out = value;
        return r.ptr;
    }
    if (r.ec != std::errc::result_out_of_range)
        return nullptr;

    // Out of range: from_chars leaves the value alone, while the C library gives the infinity or the zero
    // that the number rounds to. Rare, so the slower C-locale reader is fine here.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // The C functions need terminated text, hence the copy, cut at the end from_chars found. For a
    // float, "1e60" becomes infinity and "1e-60" becomes 0.
    const String number(first, r.ptr);
    if constexpr (std::is_same<T, float>::value)
        out = strtof_l(number.c_str(), nullptr, cLocale);
    else
        out = strtod_l(number.c_str(), nullptr, cLocale);
    return r.ptr;
}

inline bool isHexDigit(char c)
{
    const char lower = static_cast<char>(c | 0x20);
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
}

// Reads an integer at the start of [first, last) after white space and an optional sign, in `base`, or in
// the base the text gives when `base` is 0. Magnitudes beyond T saturate; for unsigned T a "-" negates in
// the unsigned type. Returns the end of what was read, or null when there are no digits.
template <typename T> const char* readInteger(const char* first, const char* last, int base, T& out)
{
    first = skipCSpace(first, last);
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // The prefix picks the base: "0x1F" is 31, "010" is 8 and "10" is 10. A leading zero means
    // octal, so "08" gives 0 and stops at the 8.
    if (base == 0) {
        base = 10;
        if (first != last && *first == '0') {
            base = 8;
            const char* x = first + 1;
            if (x != last && (*x == 'x' || *x == 'X') && x + 1 != last && isHexDigit(x[1])) {
                base = 16;
                first += 2;
            }
        }
    }

    typedef typename std::make_unsigned<T>::type U;
    // A constant base lets from_chars use its specialised digit loops.
    unsigned long long magnitude = 0;
    // Read unsigned, so a second sign is refused. A base other than 10 and 16 is read as octal
    // here; the callers pass 0 or 10.
    const std::from_chars_result r = base == 10 ? std::from_chars(first, last, magnitude, 10)
        : base == 16                            ? std::from_chars(first, last, magnitude, 16)
                                                : std::from_chars(first, last, magnitude, 8);
    if (r.ec == std::errc::invalid_argument)
        return nullptr;
    // On overflow from_chars still consumes every digit, so the end of the number is right.
    const bool overflow = r.ec == std::errc::result_out_of_range;

    if constexpr (std::is_signed<T>::value) {
        // The negative range reaches one further than the positive: for a 32-bit int, 2147483648
        // fits with a minus and saturates to 2147483647 without it. The negation is done in U,
        // where it wraps instead of overflowing.
        const unsigned long long maxPositive = static_cast<U>(std::numeric_limits<T>::max());
        if (negative) {
            if (overflow || magnitude > maxPositive + 1)
                out = std::numeric_limits<T>::min();
            else
                out = static_cast<T>(0 - static_cast<U>(magnitude));
        }
        else {
            out = (overflow || magnitude > maxPositive) ? std::numeric_limits<T>::max() : static_cast<T>(magnitude);
        }
    }
    else {
        // The limit is checked before the sign, so a magnitude that is too big gives the maximum
        // even with a minus, while "-1" gives 4294967295 for a 32-bit type.
        if (overflow || magnitude > std::numeric_limits<T>::max())
            out = std::numeric_limits<T>::max();
        else
            out = negative ? static_cast<T>(0 - static_cast<T>(magnitude)) : static_cast<T>(magnitude);
    }
    return r.ptr;
}

template <typename T> T parseIntegerOr(const String& val, int base, T defaultValue)
{
    // result is set whenever readInteger returns non-null, and is read only then. Text after the
    // digits is ignored: "42px" gives 42.
    T result;
    return readInteger(val.data(), val.data() + val.size(), base, result) ? result : defaultValue;
}

// The components of a compound value, written as the float overload writes them and joined by blanks.
String joinComponents(const Real* components, size_t count)
{
    String out;
    out.reserve(count * 8);
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += StringConverter::toString(components[i]);
    }
    return out;
}

// Reads `count` components into `components` (which holds the default) when the text has exactly that many
// pieces; unreadable pieces keep their default. Returns false, touching nothing, for any other count.
bool readComponents(const String& val, Real* components, size_t count)
{
    const StringVector pieces = StringUtil::split(val);
    if (pieces.size() != count)
        return false;
    // Each component is its own default: pieces 1, x, 3 over 7, 8, 9 leave 1, 8, 3.
    for (size_t i = 0; i < count; ++i)
        components[i] = StringConverter::parseReal(pieces[i], components[i]);
    return true;
}

template <typename T> T parseCompound(const String& val, const T& defaultValue, size_t count)
{
    T result = defaultValue;
    readComponents(val, componentsOf(result), count);
    return result;
}

} // namespace StringConverterDetail

String StringConverter::toString(
    float val, unsigned short precision, unsigned short width, char fill, std::ios::fmtflags flags)
{
    // A stream writes a float as the double it converts to.
    return StringConverterDetail::formatReal(static_cast<double>(val), precision, width, fill, flags);
}

String StringConverter::toString(
    double val, unsigned short precision, unsigned short width, char fill, std::ios::fmtflags flags)
{
    return StringConverterDetail::formatReal(val, precision, width, fill, flags);
}

String StringConverter::toString(int val, unsigned short width, char fill, std::ios::fmtflags flags)
{
    return StringConverterDetail::formatInteger(val, width, fill, flags);
}

String StringConverter::toString(unsigned int val, unsigned short width, char fill, std::ios::fmtflags flags)
{
    return StringConverterDetail::formatInteger(val, width, fill, flags);
}

String StringConverter::toString(long val, unsigned short width, char fill, std::ios::fmtflags flags)
{
    return StringConverterDetail::formatInteger(val, width, fill, flags);
}

String StringConverter::toString(unsigned long val, unsigned short width, char fill, std::ios::fmtflags flags)
{
    return StringConverterDetail::formatInteger(val, width, fill, flags);
}

String StringConverter::toString(bool val, bool yesNo)
{
    if (yesNo)
        return val ? "yes" : "no";
    return val ? "true" : "false";
}

String StringConverter::toString(const StringVector& val)
{
    String out;
    for (StringVector::const_iterator i = val.begin(); i != val.end(); ++i) {
        if (i != val.begin())
            out += ' ';
        out += *i;
    }
    return out;
}

// parseColourBuffer compares with these exact names, so change both together. A value outside the
// list falls out of the switch and throws.
String StringConverter::toString(const ColourBufferType& val)
{
    switch (val) {
    case CBT_BACK:
        return "Back";
    case CBT_BACK_LEFT:
        return "Back Left";
    case CBT_BACK_RIGHT:
        return "Back Right";
    }
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Unsupported colour buffer value",
        "StringConverter::toString(const ColourBufferType& val)");
}

String StringConverter::toString(const StereoModeType& val)
{
    switch (val) {
    case SMT_NONE:
        return "None";
    case SMT_FRAME_SEQUENTIAL:
        return "Frame Sequential";
    }
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Unsupported stereo mode value",
        "StringConverter::toString(const StereoModeType& val)");
}

String StringConverter::toString(const Vector2& val)
{
    return StringConverterDetail::joinComponents(StringConverterDetail::componentsOf(val), 2);
}
String StringConverter::toString(const Vector3& val)
{
    return StringConverterDetail::joinComponents(StringConverterDetail::componentsOf(val), 3);
}
String StringConverter::toString(const Vector4& val)
{
    return StringConverterDetail::joinComponents(StringConverterDetail::componentsOf(val), 4);
}
String StringConverter::toString(const Quaternion& val)
{
    return StringConverterDetail::joinComponents(StringConverterDetail::componentsOf(val), 4);
}
String StringConverter::toString(const ColourValue& val)
{
    return StringConverterDetail::joinComponents(StringConverterDetail::componentsOf(val), 4);
}
String StringConverter::toString(const Matrix3& val)
{
    return StringConverterDetail::joinComponents(StringConverterDetail::componentsOf(val), 9);
}
String StringConverter::toString(const Matrix4& val)
{
    return StringConverterDetail::joinComponents(StringConverterDetail::componentsOf(val), 16);
}

// The pointer leads into a static string: the next call of this overload replaces the text and may
// move it, so copy it first. Two calls in one expression end up showing the same text. The other
// toStringPointer overloads work alike.
const char* StringConverter::toStringPointer(const Quaternion& val)
{
    static String shared;
    shared = toString(val);
    return shared.c_str();
}

const char* StringConverter::toStringPointer(const Vector3& val)
{
    static String shared;
    shared = toString(val);
    return shared.c_str();
}

Vector2 StringConverter::parseVector2(const String& val, const Vector2& defaultValue)
{
    return StringConverterDetail::parseCompound(val, defaultValue, 2);
}
Vector3 StringConverter::parseVector3(const String& val, const Vector3& defaultValue)
{
    return StringConverterDetail::parseCompound(val, defaultValue, 3);
}
Vector4 StringConverter::parseVector4(const String& val, const Vector4& defaultValue)
{
    return StringConverterDetail::parseCompound(val, defaultValue, 4);
}
Quaternion StringConverter::parseQuaternion(const String& val, const Quaternion& defaultValue)
{
    return StringConverterDetail::parseCompound(val, defaultValue, 4);
}
// A null val is answered with the default before a String is made from it, which null would not
// allow.
Quaternion StringConverter::parseQuaternionPointer(const char* val, const Quaternion& defaultValue)
{
    return val ? parseQuaternion(String(val), defaultValue) : defaultValue;
}
Matrix3 StringConverter::parseMatrix3(const String& val, const Matrix3& defaultValue)
{
    return StringConverterDetail::parseCompound(val, defaultValue, 9);
}
Matrix4 StringConverter::parseMatrix4(const String& val, const Matrix4& defaultValue)
{
    return StringConverterDetail::parseCompound(val, defaultValue, 16);
}

ColourValue StringConverter::parseColourValue(const String& val, const ColourValue& defaultValue)
{
    const StringVector pieces = StringUtil::split(val);
    if (pieces.size() != 3 && pieces.size() != 4)
        return defaultValue;
    ColourValue result = defaultValue;
    result.r = parseReal(pieces[0], defaultValue.r);
    result.g = parseReal(pieces[1], defaultValue.g);
    result.b = parseReal(pieces[2], defaultValue.b);
    // Three pieces mean an opaque colour: alpha becomes 1 and not the default's alpha, which
    // serves only for a fourth piece that cannot be read.
    result.a = pieces.size() == 4 ? parseReal(pieces[3], defaultValue.a) : 1.0f;
    return result;
}

const char* StringConverter::toStringPointer(
    unsigned int val, unsigned short width, char fill, std::ios::fmtflags flags)
{
    static String shared;
    shared = toString(val, width, fill, flags);
    return shared.c_str();
}

// Leading white space and trailing text are both accepted, so "3.5m" gives 3.5; isNumber is the
// strict test.
Real StringConverter::parseReal(const String& val, Real defaultValue)
{
    Real result;
    return StringConverterDetail::readReal(val.data(), val.data() + val.size(), result) ? result : defaultValue;
}

// Base 0 lets the text choose, so "0x10" gives 16 and "010" gives 8; the other integer parsers
// behave alike, except parseSizeT.
int StringConverter::parseInt(const String& val, int defaultValue)
{
    return StringConverterDetail::parseIntegerOr(val, 0, defaultValue);
}

unsigned int StringConverter::parseUnsignedInt(const String& val, unsigned int defaultValue)
{
    return StringConverterDetail::parseIntegerOr(val, 0, defaultValue);
}

long StringConverter::parseLong(const String& val, long defaultValue)
{
    return StringConverterDetail::parseIntegerOr(val, 0, defaultValue);
}

unsigned long StringConverter::parseUnsignedLong(const String& val, unsigned long defaultValue)
{
    return StringConverterDetail::parseIntegerOr(val, 0, defaultValue);
}

// Decimal only, unlike the others: "010" gives 10, and "0x10" gives 0 as reading stops at the x.
size_t StringConverter::parseSizeT(const String& val, size_t defaultValue)
{
    return StringConverterDetail::parseIntegerOr(val, 10, defaultValue);
}

// Compares prefixes, so longer words count too: "10" is true, "none" and "0.5" are false. Text
// that starts with none of these gives the default.
bool StringConverter::parseBool(const String& val, bool defaultValue)
{
    if (StringUtil::startsWith(val, "true") || StringUtil::startsWith(val, "yes") || StringUtil::startsWith(val, "1") ||
        StringUtil::startsWith(val, "on"))
        return true;
    if (StringUtil::startsWith(val, "false") || StringUtil::startsWith(val, "no") || StringUtil::startsWith(val, "0") ||
        StringUtil::startsWith(val, "off"))
        return false;
    return defaultValue;
}

StringVector StringConverter::parseStringVector(const String& val)
{
    return StringUtil::split(val);
}

// Needs the exact name, case and blanks included; "back" gives the default.
ColourBufferType StringConverter::parseColourBuffer(const String& val, ColourBufferType defaultValue)
{
    if (val == "Back")
        return CBT_BACK;
    if (val == "Back Left")
        return CBT_BACK_LEFT;
    if (val == "Back Right")
        return CBT_BACK_RIGHT;
    return defaultValue;
}

StereoModeType StringConverter::parseStereoMode(const String& val, StereoModeType defaultValue)
{
    if (val == "None")
        return SMT_NONE;
    if (val == "Frame Sequential")
        return SMT_FRAME_SEQUENTIAL;
    return defaultValue;
}

// True only if reading ends exactly at the end of the text: " 12" passes, while "12 ", "0x10" and
// empty text do not. parseInt does accept "0x10", so the two can disagree.
bool StringConverter::isNumber(const String& val)
{
    Real ignored;
    const char* end = val.data() + val.size();
    return StringConverterDetail::readReal(val.data(), end, ignored) == end;
}

} // namespace Vesk

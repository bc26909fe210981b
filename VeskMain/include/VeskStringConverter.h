#ifndef VESK_STRINGCONVERTER_H
#define VESK_STRINGCONVERTER_H

#include "VeskColourValue.h"
#include "VeskCommon.h"
#include "VeskMatrix3.h"
#include "VeskMatrix4.h"
#include "VeskPrerequisites.h"
#include "VeskQuaternion.h"
#include "VeskVector.h"

#include <ios>

namespace Vesk {

/// Reads and writes values as text, the same way everywhere: text parameters, configuration files and
/// scripts all go through here.
///
/// Numbers are always written and read as in the "C" locale ("." as decimal point, no grouping), whatever
/// locale the process or the host set. Reading never throws: text that holds no value gives the default.
///
/// Reentrant, except `toStringPointer`, whose result lives in a process-wide string per overload that the
/// next call from any thread overwrites.
class VESK_EXPORT StringConverter {
public:
    StringConverter() = delete;

    /// As a text stream writes it in the "C" locale with this precision (significant digits in the
    /// default notation), field width and fill character. `flags` are stream format flags added to the
    /// defaults; a base flag (std::ios::hex, oct) replaces the default decimal base.
    static String toString(float val, unsigned short precision = 6, unsigned short width = 0, char fill = ' ',
        std::ios::fmtflags flags = std::ios::fmtflags(0));
    static String toString(double val, unsigned short precision = 6, unsigned short width = 0, char fill = ' ',
        std::ios::fmtflags flags = std::ios::fmtflags(0));
    static String toString(
        int val, unsigned short width = 0, char fill = ' ', std::ios::fmtflags flags = std::ios::fmtflags(0));
    static String toString(
        unsigned int val, unsigned short width = 0, char fill = ' ', std::ios::fmtflags flags = std::ios::fmtflags(0));
    static String toString(
        long val, unsigned short width = 0, char fill = ' ', std::ios::fmtflags flags = std::ios::fmtflags(0));
    static String toString(
        unsigned long val, unsigned short width = 0, char fill = ' ', std::ios::fmtflags flags = std::ios::fmtflags(0));

    /// "true"/"false", or "yes"/"no" when `yesNo` is set.
    static String toString(bool val, bool yesNo = false);
    /// The elements separated by single blanks.
    static String toString(const StringVector& val);

    /// "Back", "Back Left" or "Back Right"; other values throw UnimplementedException.
    static String toString(const ColourBufferType& val);
    /// "None" or "Frame Sequential"; other values throw UnimplementedException.
    static String toString(const StereoModeType& val);

    /// The components, each written as the float overload writes it with its defaults, separated by single
    /// blanks: quaternions as w x y z, colours as r g b a, matrices row by row.
    static String toString(const Vector2& val);
    static String toString(const Vector3& val);
    static String toString(const Vector4& val);
    static String toString(const Quaternion& val);
    static String toString(const ColourValue& val);
    static String toString(const Matrix3& val);
    static String toString(const Matrix4& val);

    /// `toString` into a process-wide string per overload, overwritten by the next call.
    static const char* toStringPointer(const Quaternion& val);
    static const char* toStringPointer(const Vector3& val);
    /// `toString` of an unsigned int into a process-wide string, overwritten by the next call.
    static const char* toStringPointer(
        unsigned int val, unsigned short width = 0, char fill = ' ', std::ios::fmtflags flags = std::ios::fmtflags(0));

    /// A floating-point number from the start of the text (after leading white space); what follows it
    /// is ignored. Decimal notation with an optional exponent, "inf" and "nan" are read; a value beyond the
    /// range of a float gives an infinity.
    static Real parseReal(const String& val, Real defaultValue = 0);
    /// An integer from the start of the text (after leading white space and an optional sign), in the base
    /// the text gives: "0x" or "0X" hexadecimal, a leading "0" octal, else decimal. What follows the digits
    /// is ignored. Values beyond the type's range give its limit. For the unsigned types a leading "-"
    /// negates in the unsigned type, as the C library does ("-1" is the largest value).
    static int parseInt(const String& val, int defaultValue = 0);
    static unsigned int parseUnsignedInt(const String& val, unsigned int defaultValue = 0);
    static long parseLong(const String& val, long defaultValue = 0);
    static unsigned long parseUnsignedLong(const String& val, unsigned long defaultValue = 0);
    /// A decimal number as the C library's "%zu" conversion reads it.
    static size_t parseSizeT(const String& val, size_t defaultValue = 0);

    /// True when the text begins, ignoring case, with "true", "yes", "1" or "on"; false when it begins with
    /// "false", "no", "0" or "off"; otherwise the default.
    static bool parseBool(const String& val, bool defaultValue = false);
    /// The text split at tabs, line feeds and blanks.
    static StringVector parseStringVector(const String& val);

    /// Compound values from text split at tabs, line feeds and blanks. With exactly the number of pieces the
    /// type has (2, 3, 4, 4 as w x y z, 9, 16 row by row) each component is read as `parseReal` reads it, an
    /// unreadable piece keeping the default's component; any other count gives the default whole.
    static Vector2 parseVector2(const String& val, const Vector2& defaultValue = Vector2::ZERO);
    static Vector3 parseVector3(const String& val, const Vector3& defaultValue = Vector3::ZERO);
    static Vector4 parseVector4(const String& val, const Vector4& defaultValue = Vector4::ZERO);
    static Quaternion parseQuaternion(const String& val, const Quaternion& defaultValue = Quaternion::IDENTITY);
    static Quaternion parseQuaternionPointer(const char* val, const Quaternion& defaultValue = Quaternion::IDENTITY);
    static Matrix3 parseMatrix3(const String& val, const Matrix3& defaultValue = Matrix3::IDENTITY);
    static Matrix4 parseMatrix4(const String& val, const Matrix4& defaultValue = Matrix4::IDENTITY);
    /// Four pieces give r g b a, three give r g b with alpha 1; other counts give the default, and
    /// unreadable pieces keep the default's component.
    static ColourValue parseColourValue(const String& val, const ColourValue& defaultValue = ColourValue::Black);

    /// "Back", "Back Left", "Back Right", else the default.
    static ColourBufferType parseColourBuffer(const String& val, ColourBufferType defaultValue = CBT_BACK);
    /// "None", "Frame Sequential", else the default.
    static StereoModeType parseStereoMode(const String& val, StereoModeType defaultValue = SMT_NONE);

    /// True when reading a floating-point number as `parseReal` does consumes the whole text.
    static bool isNumber(const String& val);
};

} // namespace Vesk

#endif

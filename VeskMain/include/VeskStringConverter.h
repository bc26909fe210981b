#ifndef VESK_STRINGCONVERTER_H
#define VESK_STRINGCONVERTER_H

#include "VeskCommon.h"
#include "VeskPrerequisites.h"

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

    /// "Back", "Back Left", "Back Right", else the default.
    static ColourBufferType parseColourBuffer(const String& val, ColourBufferType defaultValue = CBT_BACK);
    /// "None", "Frame Sequential", else the default.
    static StereoModeType parseStereoMode(const String& val, StereoModeType defaultValue = SMT_NONE);

    /// True when reading a floating-point number as `parseReal` does consumes the whole text.
    static bool isNumber(const String& val);
};

} // namespace Vesk

#endif

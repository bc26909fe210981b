#ifndef VESK_STRINGUTIL_H
#define VESK_STRINGUTIL_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// Text handling shared by configuration files, scripts, resource paths and text parameters. Every
/// operation treats a String as a sequence of bytes.
///
/// The operations are reentrant, except `splitPtr` and `replaceAllPointer`, which hand back storage shared
/// by the whole process and overwritten by the next call from any thread.
class VESK_EXPORT StringUtil {
public:
    StringUtil() = delete;

    /// Blank, tab, carriage return and line feed.
    static const char* const WHITESPACE;
    /// The empty string, for operations that return a reference to "nothing".
    static const String BLANK;

    /// Removes blanks, tabs, carriage returns and line feeds from the chosen ends.
    static void trim(String& str, bool left = true, bool right = true);

    /// Splits at any of `delims`. Runs of delimiters never give empty pieces and delimiters at either end
    /// are ignored; only an empty text gives one (empty) piece. With `maxSplits` > 0 the text after that
    /// many splits is the last piece, delimiters included. With `preserveDelims` each run of delimiters that
    /// ends a piece is returned as a piece of its own, after it.
    static StringVector split(
        const String& str, const String& delims = "\t\n ", unsigned int maxSplits = 0, bool preserveDelims = false);
    /// `split` into a process-wide vector, overwritten by the next call.
    static const StringVector& splitPtr(
        const String& str, const String& delims = "\t\n ", unsigned int maxSplits = 0, bool preserveDelims = false);

    /// Like `split` over both delimiter sets, where a character of `doubleDelims` met where a piece would
    /// start opens a quoted piece that runs, delimiters included, to the next occurrence of the same
    /// character (or to the end of the text when none follows). The quotes are not part of the piece.
    static StringVector tokenise(const String& str, const String& singleDelims = "\t\n ",
        const String& doubleDelims = "\"", unsigned int maxSplits = 0);

    /// Every byte through the C library's conversion, read as an unsigned value.
    static void toLowerCase(String& str);
    static void toUpperCase(String& str);
    /// Upper-cases the first character and every character after a blank; nothing else changes.
    static void toTitleCase(String& str);

    /// False for an empty pattern. With `lowerCase` the comparison ignores case.
    static bool startsWith(const String& str, const String& pattern, bool lowerCase = true);
    /// False for an empty pattern or a text shorter than the pattern.
    static bool endsWith(const String& str, const String& pattern, bool lowerCase = true);

    /// Wildcard match in which "*" stands for any run of characters, the empty run included. There is no
    /// other wildcard.
    static bool match(const String& str, const String& pattern, bool caseSensitive = true);

    /// Replaces every occurrence from left to right; the replacement text is never searched again. An empty
    /// search text leaves the source unchanged.
    static String replaceAll(const String& source, const String& replaceWhat, const String& replaceWithWhat);
    /// `replaceAll` into a process-wide string, overwritten by the next call.
    static const char* replaceAllPointer(
        const String& source, const String& replaceWhat, const String& replaceWithWhat);

    /// Backslashes become "/" and a "/" ends the result. An empty path stays empty: it names the current
    /// folder, and a lone "/" would name the root instead.
    static String standardisePath(const String& init);

    /// Collapses repeated separators and drops a leading one, drops "./" segments and lets "../" remove
    /// the segment before it; a "../" with nothing above it is kept. Separators come out as "/".
    ///
    /// The result may still begin with "../": it is not confined to any folder.
    static String normalizeFilePath(const String& init, bool makeLowerCase = true);

    /// The part after the last "/" (backslashes count as "/") and the part up to and including it. Without
    /// a separator the path is empty and the base name is the name unchanged.
    static void splitFilename(const String& qualifiedName, String& outBasename, String& outPath);
    /// Splits at the last "."; without one the extension is empty.
    static void splitBaseFilename(const String& fullName, String& outBasename, String& outExtension);
    /// `splitFilename`, then `splitBaseFilename` of its base name.
    static void splitFullFilename(
        const String& qualifiedName, String& outBasename, String& outExtension, String& outPath);
};

/// Reads the options of a command line from argument 1 on. An argument that is a key of `unaryOptList` sets
/// its entry to true; one that is a key of `binOptList` takes the next argument as its value. Other
/// arguments beginning with "-" are logged as invalid; arguments without "-" are passed over. A binary
/// option with no argument after it is logged as invalid too.
///
/// Returns 1 plus the number of arguments the options used, so that a caller whose options all come first
/// finds its first plain argument there.
VESK_EXPORT int findCommandLineOpts(
    int numargs, const char* const* argv, UnaryOptionList& unaryOptList, BinaryOptionList& binOptList);

} // namespace Vesk

#endif

#include "VeskStringUtil.h"

#include "VeskLogManager.h"

#include <algorithm>
#include <cctype>

namespace Vesk {

namespace StringUtilDetail {

// The C library's case tables are indexed by unsigned char: a byte above 0x7F held in a signed char would
// otherwise arrive as a negative index.
inline char lowerByte(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

inline char upperByte(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

inline bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool equalRange(const char* a, const char* b, size_t n, bool ignoreCase)
{
    if (!ignoreCase)
        return std::equal(a, a + n, b);
    for (size_t i = 0; i < n; ++i) {
        if (lowerByte(a[i]) != lowerByte(b[i]))
            return false;
    }
    return true;
}

void splitInto(StringVector& ret, const String& str, const String& delims, unsigned int maxSplits, bool preserveDelims)
{
    ret.clear();
    unsigned int numSplits = 0;
    String::size_type start = 0;
    String::size_type pos;
    do {
        pos = str.find_first_of(delims, start);
        if (pos == start) {
            // A delimiter where a piece would begin: nothing to add.
        }
        else if (pos == String::npos || (maxSplits && numSplits == maxSplits)) {
            ret.push_back(str.substr(start));
            break;
        }
        else {
            ret.push_back(str.substr(start, pos - start));
            if (preserveDelims) {
                const String::size_type runEnd = str.find_first_not_of(delims, pos);
                ret.push_back(runEnd == String::npos ? str.substr(pos) : str.substr(pos, runEnd - pos));
            }
        }
        start = str.find_first_not_of(delims, pos + 1);
        ++numSplits;
        // A text that ends in delimiters leaves nothing to start the next piece from.
    } while (start != String::npos);
}

} // namespace StringUtilDetail

const char* const StringUtil::WHITESPACE = " \t\r\n";
const String StringUtil::BLANK;

void StringUtil::trim(String& str, bool left, bool right)
{
    if (right)
        str.erase(str.find_last_not_of(WHITESPACE) + 1);
    if (left)
        str.erase(0, str.find_first_not_of(WHITESPACE));
}

StringVector StringUtil::split(const String& str, const String& delims, unsigned int maxSplits, bool preserveDelims)
{
    StringVector ret;
    ret.reserve(maxSplits ? maxSplits + 1 : 10);
    StringUtilDetail::splitInto(ret, str, delims, maxSplits, preserveDelims);
    return ret;
}

const StringVector& StringUtil::splitPtr(
    const String& str, const String& delims, unsigned int maxSplits, bool preserveDelims)
{
    static StringVector shared;
    StringUtilDetail::splitInto(shared, str, delims, maxSplits, preserveDelims);
    return shared;
}

StringVector StringUtil::tokenise(
    const String& str, const String& singleDelims, const String& doubleDelims, unsigned int maxSplits)
{
    StringVector ret;
    ret.reserve(maxSplits ? maxSplits + 1 : 10);

    const String delims = singleDelims + doubleDelims;
    unsigned int numSplits = 0;
    String::size_type start = 0;
    String::size_type pos;
    char openQuote = 0;
    do {
        pos = openQuote ? str.find(openQuote, start) : str.find_first_of(delims, start);
        if (pos == start && !openQuote) {
            // A delimiter where a token would begin; a quote character opens a quoted token.
            const char c = str[pos];
            if (doubleDelims.find(c) != String::npos)
                openQuote = c;
            start = pos + 1;
        }
        else if (pos == String::npos || (maxSplits && numSplits == maxSplits)) {
            // An unclosed quote takes the rest of the text.
            ret.push_back(str.substr(start));
            break;
        }
        else {
            // Ends a token, closing an open quote; a closing quote right after the opening one gives an
            // empty token rather than reopening the quote and swallowing the rest of the line.
            openQuote = 0;
            ret.push_back(str.substr(start, pos - start));
            start = pos + 1;
        }
        if (!openQuote)
            start = str.find_first_not_of(singleDelims, start);
        ++numSplits;
    } while (start != String::npos);
    return ret;
}

void StringUtil::toLowerCase(String& str)
{
    std::transform(str.begin(), str.end(), str.begin(), StringUtilDetail::lowerByte);
}

void StringUtil::toUpperCase(String& str)
{
    std::transform(str.begin(), str.end(), str.begin(), StringUtilDetail::upperByte);
}

void StringUtil::toTitleCase(String& str)
{
    if (str.empty())
        return;
    str[0] = StringUtilDetail::upperByte(str[0]);
    for (size_t i = 1; i < str.size(); ++i) {
        if (str[i - 1] == ' ')
            str[i] = StringUtilDetail::upperByte(str[i]);
    }
}

bool StringUtil::startsWith(const String& str, const String& pattern, bool lowerCase)
{
    if (pattern.empty() || str.size() < pattern.size())
        return false;
    return StringUtilDetail::equalRange(str.data(), pattern.data(), pattern.size(), lowerCase);
}

bool StringUtil::endsWith(const String& str, const String& pattern, bool lowerCase)
{
    if (pattern.empty() || str.size() < pattern.size())
        return false;
    return StringUtilDetail::equalRange(
        str.data() + (str.size() - pattern.size()), pattern.data(), pattern.size(), lowerCase);
}

bool StringUtil::match(const String& str, const String& pattern, bool caseSensitive)
{
    // Greedy matching with one level of backtracking: when a literal part fails, the most recent "*"
    // takes one more character and the literal part is tried again from there. That is enough for "*"
    // as the only wildcard, and it never misses a match (a text such as "aaab" against "*aab" needs the
    // star to give characters back that a single forward scan would already have passed).
    const size_t n = str.size();
    const size_t m = pattern.size();
    size_t s = 0;
    size_t p = 0;
    size_t starP = String::npos;
    size_t starS = 0;
    while (s < n) {
        if (p < m && pattern[p] == '*') {
            starP = p++;
            starS = s;
        }
        else if (p < m &&
            (caseSensitive ? pattern[p] == str[s]
                           : StringUtilDetail::lowerByte(pattern[p]) == StringUtilDetail::lowerByte(str[s]))) {
            ++p;
            ++s;
        }
        else if (starP != String::npos) {
            p = starP + 1;
            s = ++starS;
        }
        else {
            return false;
        }
    }
    while (p < m && pattern[p] == '*')
        ++p;
    return p == m;
}

String StringUtil::replaceAll(const String& source, const String& replaceWhat, const String& replaceWithWhat)
{
    if (replaceWhat.empty())
        return source;
    String result;
    result.reserve(source.size());
    String::size_type from = 0;
    for (String::size_type pos = source.find(replaceWhat); pos != String::npos; pos = source.find(replaceWhat, from)) {
        result.append(source, from, pos - from);
        result.append(replaceWithWhat);
        from = pos + replaceWhat.size();
    }
    result.append(source, from, String::npos);
    return result;
}

const char* StringUtil::replaceAllPointer(
    const String& source, const String& replaceWhat, const String& replaceWithWhat)
{
    static String shared;
    shared = replaceAll(source, replaceWhat, replaceWithWhat);
    return shared.c_str();
}

String StringUtil::standardisePath(const String& init)
{
    String path = init;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

String StringUtil::normalizeFilePath(const String& init, bool makeLowerCase)
{
    const size_t n = init.size();
    String out;
    out.reserve(n);
    // Length of the leading "../" segments that were kept because nothing above them could be removed.
    size_t metaPathArea = 0;
    size_t i = 0;
    while (i < n) {
        if (StringUtilDetail::isPathSeparator(init[i])) {
            ++i;
            continue;
        }
        if (init[i] == '.') {
            if (i + 1 < n && StringUtilDetail::isPathSeparator(init[i + 1])) {
                i += 2;
                continue;
            }
            if (i + 2 < n && init[i + 1] == '.' && StringUtilDetail::isPathSeparator(init[i + 2])) {
                if (out.size() > metaPathArea) {
                    size_t end = out.size();
                    do {
                        --end;
                    } while (end > metaPathArea && out[end - 1] != '/');
                    out.resize(end);
                    i += 3;
                    continue;
                }
                metaPathArea += 3;
            }
        }
        while (i < n) {
            char c = init[i++];
            if (makeLowerCase)
                c = StringUtilDetail::lowerByte(c);
            if (StringUtilDetail::isPathSeparator(c))
                c = '/';
            out.push_back(c);
            if (c == '/')
                break;
        }
    }
    return out;
}

void StringUtil::splitFilename(const String& qualifiedName, String& outBasename, String& outPath)
{
    String path = qualifiedName;
    std::replace(path.begin(), path.end(), '\\', '/');
    const String::size_type i = path.find_last_of('/');
    if (i == String::npos) {
        outPath.clear();
        outBasename = qualifiedName;
    }
    else {
        outBasename = path.substr(i + 1);
        outPath = path.substr(0, i + 1);
    }
}

void StringUtil::splitBaseFilename(const String& fullName, String& outBasename, String& outExtension)
{
    const String::size_type i = fullName.find_last_of('.');
    if (i == String::npos) {
        outExtension.clear();
        outBasename = fullName;
    }
    else {
        outExtension = fullName.substr(i + 1);
        outBasename = fullName.substr(0, i);
    }
}

void StringUtil::splitFullFilename(
    const String& qualifiedName, String& outBasename, String& outExtension, String& outPath)
{
    String fullName;
    splitFilename(qualifiedName, fullName, outPath);
    splitBaseFilename(fullName, outBasename, outExtension);
}

namespace StringUtilDetail {
void logInvalidOption(const char* arg)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage("Invalid option " + String(arg), MSG_CRITICAL);
}
} // namespace StringUtilDetail

int findCommandLineOpts(
    int numargs, const char* const* argv, UnaryOptionList& unaryOptList, BinaryOptionList& binOptList)
{
    int startIndex = 1;
    for (int i = 1; i < numargs; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-')
            continue;

        UnaryOptionList::iterator ui = unaryOptList.find(arg);
        if (ui != unaryOptList.end()) {
            ui->second = true;
            ++startIndex;
            continue;
        }

        BinaryOptionList::iterator bi = binOptList.find(arg);
        if (bi != binOptList.end()) {
            if (i + 1 < numargs) {
                bi->second = argv[++i];
                startIndex += 2;
                continue;
            }
            // Its value would be the terminating null of the argument vector.
        }

        StringUtilDetail::logInvalidOption(arg);
    }
    return startIndex;
}

} // namespace Vesk

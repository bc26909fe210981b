/*
 * Small string helpers for archives: lowercasing in place, splitting a path at its last separator,
 * and wildcard matching, which lowercases copies of its arguments when case does not matter.
 */
#ifndef VESK_ARCHIVE_TEXT_H
#define VESK_ARCHIVE_TEXT_H

// TEMPORARY: the few text rules the archives need, until the engine's string utilities are available.

#include "VeskPrerequisites.h"

#include <cctype>

namespace Vesk {
namespace ArchiveText {

inline void toLowerCase(String& str)
{
    for (char& c : str)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

inline void splitFilename(const String& qualifiedName, String& outBasename, String& outPath)
{
    String path = qualifiedName;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // The path part keeps its trailing slash, so outPath + outBasename rebuilds the name:
    // "a\b.txt" gives "a/" and "b.txt".
    const size_t i = path.find_last_of('/');
    if (i == String::npos) {
        outPath.clear();
        outBasename = qualifiedName;
    }
    else {
        outBasename = path.substr(i + 1);
        outPath = path.substr(0, i + 1);
    }
}

inline bool match(const String& str, const String& pattern, bool caseSensitive)
{
    String s = str;
    String p = pattern;
    if (!caseSensitive) {
        toLowerCase(s);
        toLowerCase(p);
    }
    size_t si = 0, pi = 0, star = String::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        }
        else if (pi < p.size() && p[pi] == s[si]) {
            ++pi;
            ++si;
        }
        else if (star != String::npos) {
            // On a mismatch the last '*' swallows one more character and matching resumes after
            // it. For "*bc" against "abbc", the star first takes "a", then "ab".
            pi = star + 1;
            si = ++mark;
        }
        else
            return false;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace ArchiveText
} // namespace Vesk

#endif

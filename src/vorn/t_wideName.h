// Names as the system keeps them (UTF-16) beside the code page's form that
// the rest of the library uses.
//
// The code page's listing functions (RegEnumValueA, FindFirstFileA, ...) do
// not only write "?" for a character the code page lacks: they also replace
// it by a look-alike ("best fit"), so that a value named with a full-width
// letter is listed under the name of a plain one, and a call by that name
// reaches another item. A name is used by its code page form only when that
// form converts back to exactly the same UTF-16 name; every other name is an
// item of its own that only its UTF-16 name reaches.
#pragma once

#include "t_string.h"

#include <string>

// The code page's form of `wide` (`length` units, -1: up to its terminator)
// in `out`, without look-alikes: "?" for a character the code page lacks.
// True when `out` converts back to exactly `wide` (the name can be used by
// its code page form); false otherwise, and for an empty conversion of a
// non-empty name.
bool tnameToAnsi(const wchar_t* wide, tstr& out, int length = -1);

// `wide` for display in the code page: each character the code page writes
// exactly as it is, every other one as "[U+XXXX]" (a pair of surrogates as
// the one character it makes, "[U+1F600]").
void tnameDescribe(const wchar_t* wide, tstr& out);

// The name under which a snapshot (an ini file of the code page) keeps a
// name: the code page form itself when it reaches exactly that name and
// holds no "&#", as the snapshots have always kept names; otherwise a form
// that holds "&#" (so that no name of the first kind has it), in which "&",
// the characters an ini name cannot hold ("=", ";", "[", "]", "\", control
// characters, blanks at either end) are "&#N;" with the decimal code, and
// each UTF-16 unit of a character the code page lacks is "&#xHHHH;".
// tnameFromStored gives the name back from either form.
void tnameToStored(const wchar_t* wide, tstr& out);
std::wstring tnameFromStored(const char* stored);

// Conversions: the code page's text to UTF-16, UTF-16 to UTF-8 and back (a
// problem keeps a UTF-16 name in UTF-8: its texts are byte strings).
std::wstring tnameFromAnsi(const char* text);
void tnameToUtf8(const wchar_t* wide, tstr& out);
std::wstring tnameFromUtf8(const char* utf8);

// True when `path` holds "?" or "*": a call that expands wildcards
// (FindFirstFile, the shell's file operations) would take it for a pattern
// and reach other files than the one named.
bool tnameHasWildcard(const char* path);
bool tnameHasWildcard(const wchar_t* path);

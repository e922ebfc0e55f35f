// UTF-16 names and their code page forms.
#include "t_wideName.h"

#include "t_assert.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <vector>

namespace {

// WC_NO_BEST_FIT_CHARS and the used-default flag are refused for UTF-8
// (a code page Windows 10 lets the user choose as the ANSI one).
bool convertsWithFlags()
{
    // UTF-7 is refused along with UTF-8. In both cases the later conversion passes neither the
    // flag nor the used-default pointer, and only the read-back check in readsBackAs decides
    // whether a name is exact.
    UINT codePage = GetACP();
    return codePage != CP_UTF8 && codePage != CP_UTF7;
}

// The code page form of `length` units; `usedDefault` when a character had none.
bool toAnsi(const wchar_t* wide, int length, std::string& out, bool* usedDefault)
{
    out.clear();
    *usedDefault = false;
    // WideCharToMultiByte fails on a zero count, so an empty name is handled here as an exact
    // empty conversion.
    if (length == 0)
        return true;
    bool flags = convertsWithFlags();
    DWORD how = flags ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL defaulted = FALSE;
    // The first call only measures the output size, so it needs no used-default pointer.
    int size = WideCharToMultiByte(CP_ACP, how, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    out.resize(size);
    size =
        WideCharToMultiByte(CP_ACP, how, wide, length, &out[0], size, nullptr, flags ? &defaulted : nullptr);
    if (size <= 0) {
        out.clear();
        return false;
    }
    out.resize(size);
    *usedDefault = defaulted != FALSE;
    return true;
}

// True when `ansi` reads back as the `length` units of `wide`.
bool readsBackAs(const std::string& ansi, const wchar_t* wide, int length)
{
    // MB_ERR_INVALID_CHARS makes bytes that are not valid text fail the conversion. A "?" written
    // for a missing character reads back as L'?', so either the unit count or wmemcmp below shows
    // the mismatch.
    int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), (int)ansi.size(), nullptr, 0);
    if (size != length)
        return false;
    // One extra unit keeps &back[0] valid when size is 0 (an empty name, which then compares
    // equal).
    std::vector<wchar_t> back(size + 1);
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), (int)ansi.size(), &back[0], size);
    return wmemcmp(&back[0], wide, length) == 0;
}

// True when the `length` units at `wide` have an exact code page form.
bool isExact(const wchar_t* wide, int length, std::string& ansi)
{
    bool usedDefault = false;
    if (!toAnsi(wide, length, ansi, &usedDefault))
        return false;
    return !usedDefault && readsBackAs(ansi, wide, length);
}

bool isHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

bool tnameToAnsi(const wchar_t* wide, tstr& out, int length)
{
    out = "";
    if (wide == nullptr)
        return false;
    if (length < 0)
        length = (int)wcslen(wide);
    std::string ansi;
    bool exact = isExact(wide, length, ansi);
    // A non-empty name that produced no bytes is never reported as exact.
    if (ansi.empty() && length > 0) {
        bool usedDefault;
        toAnsi(wide, length, ansi, &usedDefault);
        exact = false;
    }
    // A zero inside the name cannot stand in a text of the code page.
    if (ansi.find('\0') != std::string::npos)
        exact = false;
    // assign(c_str()) stops at the first zero byte, which is why a zero inside the name has
    // already cleared `exact`.
    out.assign(ansi.c_str());
    return exact;
}

void tnameDescribe(const wchar_t* wide, tstr& out)
{
    out = "";
    if (wide == nullptr)
        return;
    std::string ansi, shown;
    for (const wchar_t* p = wide; *p;) {
        // Reading p[1] stays inside the text: p[0] is not the terminator, so p[1] is at worst the
        // terminator.
        int units = isHighSurrogate(p[0]) && isLowSurrogate(p[1]) ? 2 : 1;
        if (p[0] != 0 && isExact(p, units, ansi) && ansi.find('\0') == std::string::npos) {
            shown += ansi;
        } else {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unsigned long code =
                units == 2 ? 0x10000 + (((unsigned long)p[0] - 0xD800) << 10) + ((unsigned long)p[1] - 0xDC00)
                           : (unsigned long)p[0];
            char number[16];
            snprintf(number, sizeof number, "[U+%04lX]", code);
            shown += number;
        }
        p += units;
    }
    out.assign(shown.c_str());
}

void tnameToStored(const wchar_t* wide, tstr& out)
{
    out = "";
    if (wide == nullptr)
        return;
    tstr ansi;
    // A name that itself holds "&#" is always escaped, so tnameFromStored never mistakes its text
    // for an escape.
    if (tnameToAnsi(wide, ansi) && strstr(ansi, "&#") == nullptr) {
        out = ansi;
        return;
    }
    size_t length = wcslen(wide);
    std::string stored, piece;
    char number[16];
    for (size_t i = 0; i < length;) {
        // `i + 1 < length` keeps the look-ahead inside the name; a lone high surrogate counts as
        // one unit.
        int units = isHighSurrogate(wide[i]) && i + 1 < length && isLowSurrogate(wide[i + 1]) ? 2 : 1;
        bool exact = isExact(wide + i, units, piece) && piece.find('\0') == std::string::npos;
        bool edge = wide[i] == L' ' && (i == 0 || i + 1 == length);
        // Only single-byte characters are escaped, by their byte value. For example, "a=b" becomes
        // "a&#61;b", "&" becomes "&#38;", and a leading blank becomes "&#32;".
        if (exact && piece.size() == 1 &&
            (strchr("&=;[]\\", piece[0]) != nullptr || (unsigned char)piece[0] < 0x20 || edge)) {
            snprintf(number, sizeof number, "&#%d;", (unsigned char)piece[0]);
            stored += number;
        } else if (exact) {
            stored += piece;
        } else {
            // Each unit is written separately, so a surrogate pair becomes two escapes, such as
            // "&#xD83D;&#xDE00;".
            for (int k = 0; k < units; ++k) {
                snprintf(number, sizeof number, "&#x%04X;", (unsigned)wide[i + k]);
                stored += number;
            }
        }
        i += units;
    }
    out.assign(stored.c_str());
}

std::wstring tnameFromStored(const char* stored)
{
    if (stored == nullptr || strstr(stored, "&#") == nullptr)
        return tnameFromAnsi(stored);
    std::wstring wide;
    // Decimal escapes stand for code page bytes. They join this run so that a multi-byte character
    // split across escapes converts as a whole.
    std::string run; // code page bytes not yet converted
    for (const char* p = stored; *p;) {
        if (p[0] == '&' && p[1] == '#') {
            bool hex = p[2] == 'x';
            char* end = nullptr;
            unsigned long code = strtoul(p + (hex ? 3 : 2), &end, hex ? 16 : 10);
            // An escape counts only when it has digits and ends with ";". Anything else, such as
            // "&#;" or "&#12", is kept as plain text, starting with its "&".
            if (end != p + (hex ? 3 : 2) && *end == ';') {
                if (hex) {
                    // The pending bytes are converted before the UTF-16 unit is added, which keeps
                    // the characters in order.
                    wide += tnameFromAnsi(run.c_str());
                    run.clear();
                    wide.push_back((wchar_t)code);
                } else {
                    run.push_back((char)code);
                }
                p = end + 1;
                continue;
            }
        }
        run.push_back(*p++);
    }
    wide += tnameFromAnsi(run.c_str());
    return wide;
}

std::wstring tnameFromAnsi(const char* text)
{
    if (text == nullptr || *text == 0)
        return std::wstring();
    // With a length of -1 the count includes the terminator, so 1 means an empty result and is
    // treated as nothing.
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
    // Drops the terminator that the conversion wrote into the string.
    wide.resize(size - 1);
    return wide;
}

void tnameToUtf8(const wchar_t* wide, tstr& out)
{
    out = "";
    if (wide == nullptr || *wide == 0)
        return;
    // The size includes the terminator, and assign(c_str()) below leaves it out of `out`.
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return;
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], size, nullptr, nullptr);
    out.assign(utf8.c_str());
}

std::wstring tnameFromUtf8(const char* utf8)
{
    if (utf8 == nullptr || *utf8 == 0)
        return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], size);
    wide.resize(size - 1);
    return wide;
}

bool tnameHasWildcard(const char* path)
{
    return path != nullptr && strpbrk(path, "?*") != nullptr;
}

bool tnameHasWildcard(const wchar_t* path)
{
    return path != nullptr && wcspbrk(path, L"?*") != nullptr;
}

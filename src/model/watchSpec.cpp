#include "model/watchSpec.h"

#include "t_util.h"
#include "tprofile.h"
#include "win32/wutil.h"

#include <string.h>

namespace {

const char* const WINDOWS_PREFIX = "$windows";

// True when `text` holds one of the characters of `set`; the second byte of a
// double-byte character (which may have the code of "|") is not one.
bool hasCharacterOf(const char* text, const char* set)
{
    for (const char* p = text; *p != 0; p = CharNextA(p))
        if (strchr(set, *p) != nullptr)
            return true;
    return false;
}

// The last "\" of `text` that is not the trail byte of a double-byte character.
char* lastBackslash(char* text)
{
    char* last = nullptr;
    for (char* p = text; *p; ++p) {
        if (IsDBCSLeadByte((BYTE)*p) && p[1])
            ++p;
        else if (*p == '\\')
            last = p;
    }
    return last;
}

} // namespace

// ---- Key specifications

bool parseKeySpec(const char* spec, MonitoredKeySpec& parsed)
{
    parsed.root = nullptr;
    parsed.mode = 0;
    tstr text(spec ? spec : "");
    bool explicitName = false;
    char* bar = strchr(text.buffer(), '|');
    if (bar != nullptr) {
        parsed.snapshotName.assign(bar + 1);
        explicitName = true;
        *bar = 0;
    }
    char* last = lastBackslash(text.buffer());
    if (last == nullptr)
        return false;
    if (last[1] == '*') {
        const char* p = last + 2;
        if (*p == '*') {
            parsed.mode |= KS_RECURSIVE;
            ++p;
        }
        if (*p == '%') {
            parsed.mode |= KS_FILTERED;
            ++p;
        }
        if (*p != 0)
            return false;
        *last = 0;
        if (!explicitName)
            parsed.snapshotName.assign(text);
    } else {
        parsed.mode = KS_SINGLE;
        parsed.valueName.assign(last + 1);
        if (!explicitName)
            parsed.snapshotName.assign(text);
        *last = 0;
    }
    // An empty name would put the key's values at the top of the area.
    if (parsed.snapshotName.isEmpty())
        return false;
    tstrReplaceChar(parsed.snapshotName.buffer(), '\\', '-');

    char* first = strchr(text.buffer(), '\\');
    if (first == nullptr || first[1] == 0)
        return false;
    *first = 0;
    parsed.root = TREG_rootFromName(text);
    if (parsed.root == nullptr)
        return false;
    parsed.rootName.assign(text);
    parsed.keyPath.assign(first + 1);
    return true;
}

// ---- File specifications

bool parseFileSpec(const char* spec, FileSpec& out)
{
    out.path = "";
    out.directory = false;
    out.filtered = false;
    if (!tisText(spec) || hasCharacterOf(spec, "|?\"<>"))
        return false;
    tstr path(spec);
    size_t length = strlen(spec);
    if (length >= 3 && strcmp(spec + length - 3, "\\*%") == 0) {
        out.directory = out.filtered = true;
        path.assign(spec, (int)length - 3);
    } else if (length >= 2 && strcmp(spec + length - 2, "\\*") == 0) {
        out.directory = true;
        path.assign(spec, (int)length - 2);
    }
    // No other wildcard: it would name no file, and no folder would list.
    if (hasCharacterOf(path, "*"))
        return false;
    // "$windows" alone or before a "\": "$windowsXP" is no Windows folder.
    size_t prefix = strlen(WINDOWS_PREFIX);
    if (_strnicmp(path, WINDOWS_PREFIX, prefix) == 0 && (path[prefix] == 0 || path[prefix] == '\\'))
        out.path.format("%s%s", WU_getWindowsDirectory(), path.c_str() + prefix);
    else
        out.path = path;
    // A relative path would depend on the current folder of the process.
    const char* p = out.path;
    bool drive = ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':' &&
                 (p[2] == '\\' || (p[2] == 0 && out.directory));
    bool unc = p[0] == '\\' && p[1] == '\\' && p[2] != 0;
    return drive || unc;
}

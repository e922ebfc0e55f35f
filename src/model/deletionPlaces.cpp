#include "model/deletionPlaces.h"

#include "model/messages.h"

#include <string.h>

namespace {

// clang-format off
const DeletionPlace PLACES[] = {
    // The libraries the system maps at its start and every process then
    // takes from the system folder; without its entry a library is searched
    // for, the program's own folder first.
    {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", "*", MSG_KNOWN_DLL_DELETED},
};
// clang-format on

// The length of the key level at `path` (up to its "\" or end).
size_t levelLength(const char* path)
{
    const char* end = strchr(path, '\\');
    return end != nullptr ? (size_t)(end - path) : strlen(path);
}

} // namespace

bool deletionKeyMatches(const char* pattern, const char* keyPath)
{
    if (pattern == nullptr || keyPath == nullptr)
        return false;
    for (;;) {
        size_t patternLevel = levelLength(pattern), pathLevel = levelLength(keyPath);
        bool any = patternLevel == 1 && *pattern == '*';
        if (pathLevel == 0 ||
            (!any && (patternLevel != pathLevel || _strnicmp(pattern, keyPath, pathLevel) != 0)))
            return false;
        pattern += patternLevel;
        keyPath += pathLevel;
        if (*pattern == 0 || *keyPath == 0)
            return *pattern == 0 && *keyPath == 0;
        ++pattern;
        ++keyPath;
    }
}

int deletionConsequence(HKEY root, const char* keyPath, const char* name)
{
    if (name == nullptr)
        name = "";
    for (const DeletionPlace& place : PLACES)
        if (place.root == root && deletionKeyMatches(place.keyPath, keyPath) &&
            (strcmp(place.valueName, "*") == 0 || _stricmp(place.valueName, name) == 0))
            return place.consequence;
    return 0;
}

// The registry places where the deletion of a value is itself the change to
// see. Most values that go are an uninstall, and the registry scanner drops
// them from the snapshot without a word; at these places the deletion makes
// code start or hides it: an entry gone from KnownDLLs lets the loader take
// that library from a program's own folder. Each place names the message
// that says what its deletion does.
//
//     int consequence = deletionConsequence(HKEY_LOCAL_MACHINE,
//         "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", "kernel32");
//     // MSG_KNOWN_DLL_DELETED
#pragma once

#include <windows.h>

// One place: values under `root` whose key path matches `keyPath` (case
// ignored; a level "*" matches any one key name) and whose name matches
// `valueName` ("*" any name). `consequence` is the message telling what the
// deletion does.
struct DeletionPlace {
    HKEY root;
    const char* keyPath;
    const char* valueName;
    int consequence;
};

// The message that tells what the deletion of the value `name` (null: the
// default value) of `keyPath` under `root` does, or 0 when its deletion is
// an ordinary one. The registry view does not matter.
int deletionConsequence(HKEY root, const char* keyPath, const char* name);

// True when the key path `keyPath` matches the pattern `pattern` as above.
bool deletionKeyMatches(const char* pattern, const char* keyPath);

// What the user may do to a watched item, by where it lies. Some places do
// not take a marker or a deletion: the machine's Winlogon values start the
// logon itself, the open commands of the program file types start every
// program from the shell, a multi-string value of the system holds the
// system's own entries beside an added one, and Windows replaces and repairs
// its own files. The scanners ask these rules for a problem's flags; the
// registry scanner asks again, when it carries an action out, how to do it.
#pragma once

#include "t_string.h"

#include <windows.h>

// How the actions treat a registry value.
enum ValueRule {
    RULE_ORDINARY,   // the actions its watched key allows
    RULE_CRITICAL,   // the system needs it: no Disable, no Remove; Restore when changed
    RULE_USER_CLASS, // a class the user registers over the machine's: Remove deletes the override key
    RULE_NEW_SERVICE // a new service's ImagePath: disabled through its start type
};

// The rule of the value `name` of `keyPath` under `root` (a predefined root),
// of registry type `regType`; `isNew` when the snapshot does not hold it.
ValueRule valueRule(HKEY root, const char* keyPath, const char* name, int regType, bool isNew);

// The problem flags of a value: `keyFlags` are the watched key's
// KS_DISABLEABLE or KS_REMOVABLE, `canRestore` that the snapshot holds a former text that can
// be written back. Without PROBLEM_UNCHANGED or PROBLEM_CAN_BE_VOLATILE,
// which the caller adds.
unsigned valueActionFlags(ValueRule rule, unsigned keyFlags, int regType, bool canRestore);

// True for an ini entry that the system starts as it is: the shell of
// system.ini, which a marker or a deletion would leave without a shell.
bool isCriticalIniEntry(const char* file, const char* section, const char* entry);

// The user's override key of a per-user class value (below
// HKEY_CURRENT_USER): "Software\Classes\CLSID\{...}" or
// "Software\Classes\<name>". False for another key.
bool userClassOverrideKey(const char* keyPath, tstr& key);

// The service whose key is `keyPath` (System\CurrentControlSet\Services\<name>,
// the name alone); false for another key.
bool serviceOfKey(const char* keyPath, tstr& service);

// True when `path` lies in the Windows folder or below it (its system
// folders), whose files Windows replaces and repairs itself.
bool isWindowsFile(const char* path);

/*
 * Classifies watched registry values, ini entries and files by where they lie, so that the
 * scanners know which actions a problem may offer. valueRule tests a value's root, key path, name,
 * type and newness against fixed places in a fixed order, and the first match wins.
 * valueActionFlags turns that rule and the watched key's flags into problem flags. The other
 * helpers cut a key path down to the user's class override key or to a service name, and test
 * whether a path lies under the Windows folder. Every comparison of paths and names here ignores
 * case.
 */
#include "scan/actionRules.h"

#include "model/problem.h"
#include "model/watchSpec.h"

#include <string.h>

#include <string>

namespace {

const char WINLOGON[] = "software\\microsoft\\windows NT\\currentVersion\\Winlogon";
// The machine's Winlogon values that the logon starts: a marker in front of
// one, or its deletion, and the next logon fails.
const char* const LOGON_VALUES[] = {"Userinit", "Shell", "UIHost", "VmApplet"};
// The file types whose open command starts every program of that type.
const char* const PROGRAM_TYPES[] = {"exefile", "comfile", "batfile", "cmdfile", "scrfile", "piffile"};
const char OPEN_COMMAND[] = "\\shell\\open\\command";
const char USER_CLASSES[] = "Software\\Classes\\";
const char MACHINE_CLASSES[] = "Software\\Classes\\";
const char SERVICES[] = "System\\CurrentControlSet\\Services\\";
const char SYSTEM_KEY[] = "System\\";

bool startsWith(const char* text, const char* start)
{
    // Compares only the first strlen(start) characters, so "System\Setup" starts with "System\"
    // whatever its case.
    return _strnicmp(text, start, strlen(start)) == 0;
}

bool endsWith(const char* text, const char* end)
{
    size_t length = strlen(text), endLength = strlen(end);
    // The length test keeps the pointer arithmetic inside `text` when `end` is longer than it.
    return length >= endLength && _stricmp(text + length - endLength, end) == 0;
}

bool isOneOf(const char* name, const char* const* names, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (_stricmp(name, names[i]) == 0)
            return true;
    return false;
}

// "<type>\shell\open\command" of a program file type.
bool isProgramOpenCommand(const char* classPath)
{
    if (!endsWith(classPath, OPEN_COMMAND))
        return false;
    // Cuts the suffix off to leave the file type, e.g. "exefile\shell\open\command" gives
    // "exefile". "\shell\open\command" alone leaves "", which is in no list.
    std::string type(classPath, strlen(classPath) - strlen(OPEN_COMMAND));
    return isOneOf(type.c_str(), PROGRAM_TYPES, sizeof PROGRAM_TYPES / sizeof PROGRAM_TYPES[0]);
}

} // namespace

ValueRule valueRule(HKEY root, const char* keyPath, const char* name, int regType, bool isNew)
{
    if (keyPath == nullptr)
        return RULE_ORDINARY;
    // A null name is compared as the default value "".
    if (name == nullptr)
        name = "";
    if (root == HKEY_LOCAL_MACHINE && _stricmp(keyPath, WINLOGON) == 0 &&
        isOneOf(name, LOGON_VALUES, sizeof LOGON_VALUES / sizeof LOGON_VALUES[0]))
        return RULE_CRITICAL;
    if (root == HKEY_CLASSES_ROOT && isProgramOpenCommand(keyPath))
        return RULE_CRITICAL;
    // The same class path seen through the machine's own Software\Classes: the prefix is skipped
    // and the rest is tested like a HKEY_CLASSES_ROOT path.
    if (root == HKEY_LOCAL_MACHINE && startsWith(keyPath, MACHINE_CLASSES) &&
        isProgramOpenCommand(keyPath + strlen(MACHINE_CLASSES)))
        return RULE_CRITICAL;
    // Any multi-string value under the machine's System key is critical. Because this test comes
    // first, such a value under a service key never reaches RULE_NEW_SERVICE.
    if (root == HKEY_LOCAL_MACHINE && regType == REG_MULTI_SZ && startsWith(keyPath, SYSTEM_KEY))
        return RULE_CRITICAL;
    if (root == HKEY_CURRENT_USER && startsWith(keyPath, USER_CLASSES)) {
        // A changed open command of the user's is written back, never
        // deleted with the rest of the user's class; a new one is the
        // user's override, which Remove takes away.
        if (!isNew && endsWith(keyPath, OPEN_COMMAND))
            return RULE_CRITICAL;
        return RULE_USER_CLASS;
    }
    tstr service;
    // Only ImagePath set directly in a service's own key counts; serviceOfKey refuses the
    // service's subkeys.
    if (isNew && root == HKEY_LOCAL_MACHINE && serviceOfKey(keyPath, service) &&
        _stricmp(name, "ImagePath") == 0)
        return RULE_NEW_SERVICE;
    return RULE_ORDINARY;
}

unsigned valueActionFlags(ValueRule rule, unsigned keyFlags, int regType, bool canRestore)
{
    // Restore is offered in every rule, whenever the snapshot holds a former text.
    unsigned flags = canRestore ? PROBLEM_CAN_RESTORE : 0;
    switch (rule) {
    case RULE_CRITICAL:
        return flags;
    case RULE_USER_CLASS:
        return flags | ((keyFlags & (KS_DISABLEABLE | KS_REMOVABLE)) ? PROBLEM_CAN_REMOVE : 0);
    case RULE_NEW_SERVICE:
        return flags | PROBLEM_CAN_DISABLE;
    case RULE_ORDINARY:
        break;
    }
    // Example: an ordinary REG_SZ value of a disableable key with a former text gives
    // PROBLEM_CAN_RESTORE | PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE. As REG_MULTI_SZ it gives
    // PROBLEM_CAN_RESTORE | PROBLEM_CAN_REMOVE.
    if (keyFlags & KS_DISABLEABLE)
        // A multi-string value cannot carry a marker in front of its text.
        return flags |
               (regType == REG_MULTI_SZ ? PROBLEM_CAN_REMOVE : PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE);
    if (keyFlags & KS_REMOVABLE)
        return flags | PROBLEM_CAN_REMOVE;
    return flags;
}

bool isCriticalIniEntry(const char* file, const char* section, const char* entry)
{
    return _stricmp(file, "system.ini") == 0 && _stricmp(section, "boot") == 0 &&
           _stricmp(entry, "shell") == 0;
}

bool userClassOverrideKey(const char* keyPath, tstr& key)
{
    if (keyPath == nullptr || !startsWith(keyPath, USER_CLASSES))
        return false;
    // Traces: "Software\Classes\txtfile\shell\open\command" gives "Software\Classes\txtfile".
    // "Software\Classes\CLSID\{X}\InprocServer32" gives "Software\Classes\CLSID\{X}".
    const char* level = keyPath + strlen(USER_CLASSES);
    const char* end = strchr(level, '\\');
    bool clsid = _strnicmp(level, "CLSID", 5) == 0 && (level[5] == 0 || level[5] == '\\');
    if (clsid)
        // Below CLSID each class is the level under it.
        end = level[5] != 0 ? strchr(level + 6, '\\') : nullptr;
    size_t length = end != nullptr ? (size_t)(end - keyPath) : strlen(keyPath);
    // Refuses a path that names no class: CLSID with nothing below it, Software\Classes itself, or
    // a path whose cut would end in a backslash.
    if ((clsid && length <= (size_t)(level + 6 - keyPath)) || length == strlen(USER_CLASSES) ||
        keyPath[length - 1] == '\\')
        return false;
    key.assign(keyPath, (int)length);
    return true;
}

bool serviceOfKey(const char* keyPath, tstr& service)
{
    if (keyPath == nullptr || !startsWith(keyPath, SERVICES))
        return false;
    const char* name = keyPath + strlen(SERVICES);
    // Only the service key itself qualifies. "...Services\Foo" gives "Foo", while
    // "...Services\Foo\Parameters" and "...Services\" give false.
    if (*name == 0 || strchr(name, '\\') != nullptr)
        return false;
    service.assign(name);
    return true;
}

bool isWindowsFile(const char* path)
{
    char folder[MAX_PATH];
    // The call returns 0 on failure, and a length of MAX_PATH or more when the buffer is too
    // small; both cases make the function return false.
    UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (path == nullptr || length == 0 || length >= MAX_PATH)
        return false;
    // Trailing backslashes are trimmed so that a root folder such as "C:\" compares as "C:".
    while (length > 0 && folder[length - 1] == '\\')
        folder[--length] = 0;
    // The path must go on with a backslash after the folder, so "C:\Windows2\x" is not taken for a
    // file under "C:\Windows".
    return _strnicmp(path, folder, length) == 0 && path[length] == '\\';
}

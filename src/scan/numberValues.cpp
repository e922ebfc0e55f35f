/*
 * Registry values that are compared as numbers: the GlobalFlag of a program's Image File Execution
 * Options key, LoadAppInit_DLLs of the Windows key, a service's Start value and Winsock catalog
 * records. numberValueKind picks the kind of a value and goesByNumber decides whether this path
 * applies to it. readLiveNumber and readStoredNumber then fill a NumberValue from the registry and
 * from the snapshot. sameNumberValue compares the two, and describeNumberChange, isQuietWhenNew
 * and numberActionFlags shape the report. storeNumber, storeVolatileNumber and restoreNumber write
 * the snapshot or the registry back. Winsock records are kept as the path text that
 * winsockProviderPath decodes, never as numbers.
 */
#include "scan/numberValues.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/util.h"
#include "model/valueRestore.h"
#include "scan/actionRules.h"
#include "scan/serviceStart.h"
#include "scan/winsockCatalog.h"

#include "t_assert.h"
#include "t_ini.h"
#include "tprofile.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// The trailing backslash matters: the key path is matched on this prefix, and the program's key
// name must follow it directly.
const char IMAGE_OPTIONS[] =
    "software\\microsoft\\windows NT\\currentVersion\\Image File Execution Options\\";
const char WINDOWS_KEY[] = "software\\microsoft\\windows NT\\currentVersion\\Windows";

// The GlobalFlag bits that make Windows start or load code of another
// program, with their descriptions.
const struct {
    unsigned bit;
    int message;
} STARTING_FLAGS[] = {
    {0x200, MSG_FLAG_SILENT_PROCESS_EXIT},  // FLG_MONITOR_SILENT_PROCESS_EXIT: SilentProcessExit\<program>
    {0x100, MSG_FLAG_APPLICATION_VERIFIER}, // FLG_APPLICATION_VERIFIER: the VerifierDlls load
};

// The start types by number (SERVICE_BOOT_START ... SERVICE_DISABLED).
const int START_TYPES[] = {MSG_START_BOOT, MSG_START_SYSTEM, MSG_START_AUTOMATIC, MSG_START_DEMAND,
                           MSG_START_DISABLED};

// Only space and tab are skipped around a number; any other character makes the text fail to
// parse.
bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// A text that is a number alone, as Windows reads a number from a text:
// decimal, or hexadecimal after "0x".
bool parseNumber(const char* text, unsigned long long& number)
{
    // Examples: " 0x1F " gives 31, "12a" fails, and "0x" alone fails because it has no digits; a
    // sign is never accepted.
    const char* p = text;
    while (isSpace(*p))
        ++p;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    unsigned long long value = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        // Checks that value * base + digit still fits in 64 bits before computing it, so
        // "18446744073709551616" fails instead of wrapping.
        if (value > (~0ULL - digit) / base)
            return false; // beyond 64 bits
        value = value * base + digit;
    }
    while (isSpace(*p))
        ++p;
    if (digits == 0 || *p != 0)
        return false;
    number = value;
    return true;
}

void setText(NumberValue& out, const char* text, NumberValueKind kind)
{
    out.text.assign(text);
    // A Winsock text is never taken as a number, so it is always compared as text.
    out.isNumber = kind != NUMBER_WINSOCK_PROVIDER && parseNumber(text, out.number);
}

// The number in hexadecimal, as the tools that set GlobalFlag write it.
void hexNumber(unsigned long long number, tstr& out)
{
    // When the high half is set, the low half is padded: 0x100000200 gives high 1 and low 0x200,
    // written "0x100000200".
    unsigned high = (unsigned)(number >> 32), low = (unsigned)number;
    if (high != 0)
        out.format("0x%X%08X", high, low);
    else
        out.format("0x%X", low);
}

// Room for a value of another type: an entry of the ini tree keeps its type.
void makeRoom(tProfile& snapshot, const char* snapshotName, tValueType type)
{
    // Deletes only when an entry exists with another type; an absent entry or one of the same type
    // is left to be overwritten.
    tValueType stored = snapshot.getType(snapshotName);
    if (stored != VT_NONE && stored != type)
        snapshot.deleteValue(snapshotName);
}

} // namespace

NumberValueKind numberValueKind(HKEY root, const char* keyPath, const char* name)
{
    if (root != HKEY_LOCAL_MACHINE || keyPath == nullptr || name == nullptr)
        return NUMBER_NONE;
    // Case-insensitive prefix match on the Image File Execution Options path.
    if (_stricmp(name, "GlobalFlag") == 0 &&
        _strnicmp(keyPath, IMAGE_OPTIONS, sizeof IMAGE_OPTIONS - 1) == 0) {
        const char* program = keyPath + sizeof IMAGE_OPTIONS - 1;
        // Only a key one level below the options key counts: "...Options\app.exe" does, while
        // "...Options\" alone and "...Options\app.exe\sub" do not.
        return *program != 0 && strchr(program, '\\') == nullptr ? NUMBER_GLOBAL_FLAG : NUMBER_NONE;
    }
    if (_stricmp(name, "LoadAppInit_DLLs") == 0 && _stricmp(keyPath, WINDOWS_KEY) == 0)
        return NUMBER_LOAD_APPINIT;
    tstr service;
    if (_stricmp(name, "Start") == 0 && serviceOfKey(keyPath, service))
        return NUMBER_SERVICE_START;
    if (isWinsockProviderRecord(keyPath, name))
        return NUMBER_WINSOCK_PROVIDER;
    return NUMBER_NONE;
}

bool goesByNumber(NumberValueKind kind, int liveRegType, int storedType)
{
    if (kind == NUMBER_NONE)
        return false;
    // Winsock records always go this way; other kinds only when one side holds an integer type, so
    // a text on both sides returns false.
    return kind == NUMBER_WINSOCK_PROVIDER || liveRegType == REG_DWORD || liveRegType == REG_QWORD ||
           storedType == VT_INT32 || storedType == VT_INT64;
}

bool readLiveNumber(NumberValueKind kind, HKEY key, const char* name, NumberValue& out)
{
    out = NumberValue();
    DWORD type = REG_NONE, size = 0;
    // The first query only learns the size and type of the data.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> data(size + 2, 0); // a text stored without its zero still ends
    if (RegQueryValueExA(key, name, nullptr, &type, size ? &data[0] : nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (kind == NUMBER_WINSOCK_PROVIDER) {
        std::string path;
        winsockProviderPath(&data[0], size, path);
        out.text.assign(path.c_str());
        return true;
    }
    // A DWORD or QWORD of the wrong size, or any other type, leaves out empty and not a number,
    // yet still returns true.
    if (type == REG_DWORD && size == 4) {
        DWORD number;
        memcpy(&number, &data[0], sizeof number);
        out.isNumber = true;
        out.number = number;
    } else if (type == REG_QWORD && size == 8) {
        memcpy(&out.number, &data[0], sizeof out.number);
        out.isNumber = true;
    } else if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        setText(out, (const char*)&data[0], kind);
    }
    return true;
}

bool readStoredNumber(NumberValueKind kind, tProfile& snapshot, const char* name, NumberValue& out,
                      bool& volatileMark)
{
    out = NumberValue();
    volatileMark = false;
    switch (snapshot.getType(name)) {
    case VT_INT32: {
        int number = 0;
        snapshot.getInt(name, &number, 0);
        out.isNumber = true;
        // The cast through DWORD makes a stored -1 come back as 4294967295, equal to the live
        // DWORD it was copied from.
        out.number = (DWORD)number;
        return true;
    }
    case VT_INT64: {
        long long number = 0;
        snapshot.getInt64(name, &number, 0);
        out.isNumber = true;
        out.number = (unsigned long long)number;
        return true;
    }
    case VT_STRING: {
        tstr text;
        snapshot.getString(name, text, nullptr, '\t');
        // The volatile marker is matched exactly. The marker text is still kept as the value, so
        // it compares unequal to any live value.
        volatileMark = strcmp(text, msg(MSG_MARKER_VOLATILE)) == 0;
        setText(out, text, kind);
        return true;
    }
    case VT_NONE:
        return false;
    default:
        // An entry of another type yields an empty value that is not a number; false is kept for
        // no entry at all.
        return true; // another type: neither a number nor a text
    }
}

bool sameNumberValue(const NumberValue& a, const NumberValue& b)
{
    // A number never equals a text; two texts compare case-insensitively.
    if (a.isNumber || b.isNumber)
        return a.isNumber && b.isNumber && a.number == b.number;
    return lstrcmpiA(a.text, b.text) == 0;
}

bool isLessAutomatic(const NumberValue& former, const NumberValue& now)
{
    // The start type must rise to demand (3) or disabled (4): 2 to 3 and 2 to 4 count, while 3 to
    // 2 and 0 to 1 do not.
    return former.isNumber && now.isNumber && now.number > former.number &&
           (now.number == SERVICE_DEMAND_START || now.number == SERVICE_DISABLED);
}

void describeNumber(NumberValueKind kind, const NumberValue& value, tstr& out)
{
    if (!value.isNumber) {
        out.assign(value.text);
        return;
    }
    unsigned long long number = value.number;
    switch (kind) {
    case NUMBER_GLOBAL_FLAG: {
        hexNumber(number, out);
        std::string meaning;
        // Names each starting bit in table order, so 0x300 gives "0x300 (" followed by the
        // silent-exit message, then the verifier one, then ")".
        for (const auto& flag : STARTING_FLAGS)
            if (number & flag.bit)
                meaning += std::string(meaning.empty() ? "" : ", ") + msg(flag.message);
        if (!meaning.empty())
            out.appendFormat(" (%s)", meaning.c_str());
        return;
    }
    case NUMBER_LOAD_APPINIT:
        out.format("%u (%s)", (unsigned)number,
                   msg(number != 0 ? MSG_APPINIT_LOADED : MSG_APPINIT_NOT_LOADED));
        return;
    case NUMBER_SERVICE_START:
        // Numbers 0 to 4 index START_TYPES; 5 or more are printed as the bare number.
        if (number < sizeof START_TYPES / sizeof START_TYPES[0])
            out.assign(msg(START_TYPES[number]));
        else
            out.format("%u", (unsigned)number);
        return;
    default:
        out.format("%u", (unsigned)number);
        return;
    }
}

void describeNumberChange(NumberValueKind kind, const char* name, const NumberValue* former,
                          const NumberValue& now, tstr& out)
{
    tstr nowText, formerText;
    describeNumber(kind, now, nowText);
    if (former != nullptr)
        describeNumber(kind, *former, formerText);
    // A Winsock record is described only by its new path. A new value shows its name and value, a
    // service start shows the old and new types, and any other kind shows the name and both
    // values.
    if (kind == NUMBER_WINSOCK_PROVIDER)
        out.format(msg(former ? MSG_WINSOCK_PROVIDER_CHANGED : MSG_WINSOCK_PROVIDER_NEW), nowText.c_str());
    else if (former == nullptr)
        out.format(msg(MSG_NUMBER_SET), name, nowText.c_str());
    else if (kind == NUMBER_SERVICE_START)
        out.format(msg(MSG_START_TYPE_CHANGED), formerText.c_str(), nowText.c_str());
    else
        out.format(msg(MSG_NUMBER_CHANGED), name, formerText.c_str(), nowText.c_str());
}

bool isQuietWhenNew(NumberValueKind kind, const NumberValue& value)
{
    // A new service Start is always quiet. A new GlobalFlag or LoadAppInit_DLLs is quiet only as
    // the number 0, never as a text.
    switch (kind) {
    case NUMBER_SERVICE_START:
        return true;
    case NUMBER_GLOBAL_FLAG:
    case NUMBER_LOAD_APPINIT:
        return value.isNumber && value.number == 0;
    default:
        return false;
    }
}

unsigned numberActionFlags(NumberValueKind kind, bool isNew)
{
    // A new value has no former value to restore, so only its removal is offered. LoadAppInit_DLLs
    // is the exception: restoreNumber writes 0 when the snapshot has no entry.
    unsigned restore = isNew ? 0 : PROBLEM_CAN_RESTORE;
    switch (kind) {
    case NUMBER_GLOBAL_FLAG:
        return PROBLEM_CAN_REMOVE | restore;
    case NUMBER_LOAD_APPINIT:
        return PROBLEM_CAN_RESTORE;
    case NUMBER_SERVICE_START:
        return restore;
    default:
        // A catalog record is written by Winsock's own installer: one
        // written or deleted by hand breaks the network of every program.
        return 0;
    }
}

int keptNumberType(NumberValueKind kind, int liveRegType)
{
    // Winsock records are kept as text and integers keep their width. Anything else, a text
    // included, is kept as a string.
    if (kind == NUMBER_WINSOCK_PROVIDER)
        return VT_STRING;
    if (liveRegType == REG_DWORD)
        return VT_INT32;
    if (liveRegType == REG_QWORD)
        return VT_INT64;
    return VT_STRING;
}

bool storeNumber(NumberValueKind kind, tProfile& snapshot, const char* snapshotName, tProfile& live,
                 const char* name)
{
    if (kind == NUMBER_WINSOCK_PROVIDER) {
        NumberValue value;
        if (!readLiveNumber(kind, live.registryKey(), name, value))
            return false;
        // The decoded path is stored rather than the raw record, matching what readStoredNumber
        // reads back as text.
        makeRoom(snapshot, snapshotName, VT_STRING);
        return snapshot.setString(snapshotName, value.text);
    }
    // makeRoom runs first, so that copyValue can store a value whose type changed since the last
    // snapshot.
    makeRoom(snapshot, snapshotName, (tValueType)keptNumberType(kind, live.getRegType(name)));
    return snapshot.copyValue(live, name, snapshotName);
}

bool storeVolatileNumber(tProfile& snapshot, const char* snapshotName)
{
    makeRoom(snapshot, snapshotName, VT_STRING);
    return snapshot.setString(snapshotName, msg(MSG_MARKER_VOLATILE));
}

bool restoreNumber(RunContext& run, NumberValueKind kind, const char* keyPath, tProfile& live,
                   tProfile& snapshot, const char* name, const char* snapshotName)
{
    // LoadAppInit_DLLs absent loads nothing, as 0 does; 0 is what Windows writes.
    if (kind == NUMBER_LOAD_APPINIT && !snapshot.hasValue(snapshotName))
        return restoreNumberAction(run, live, name, REG_DWORD, 0);
    tstr service;
    DWORD current = 0;
    int former = 0;
    // This path needs an integer snapshot entry, a key that names a service, and a start type the
    // service manager can report; otherwise the plain registry restore is used.
    if (kind == NUMBER_SERVICE_START && snapshot.getType(snapshotName) == VT_INT32 &&
        serviceOfKey(keyPath, service) && serviceStartType(service, &current)) {
        // Known to the service control manager: through it, so that its
        // own record of the service changes with the registry's.
        snapshot.getInt(snapshotName, &former, 0);
        // The failure is reported under the full HKEY_LOCAL_MACHINE path of the key.
        if (!setServiceStartType(service, (DWORD)former)) {
            tstr where;
            where.format("HKEY_LOCAL_MACHINE\\%s", keyPath);
            return reportAccessFailure(run, where);
        }
        VORN_log(msg(MSG_ITEM_RESTORED), name);
        return true;
    }
    return restoreAction(run, live, snapshot, name, snapshotName);
}

/*
 * Writes back into a live registry value or ini entry the former text or number that the snapshot
 * holds for it. restoreAction reads the snapshot value's type: integers go to restoreNumberAction,
 * texts to restoreIniEntry or restoreRegistryValue, and the registry path picks its type through
 * restoredRegistryType. Every failed write ends in reportRestoreFailure, which names the key or
 * file and returns false. The snapshot is only read here.
 */
#include "model/valueRestore.h"

#include "model/messages.h"
#include "model/util.h"

#include "t_assert.h"
#include "t_handle.h"
#include "t_ini.h"
#include "tprofile.h"

#include <ctype.h>
#include <string.h>

#include <string>

namespace {

// True when the text holds "%NAME%" with a name of letters, digits, "_",
// "(" or ")" ("%SystemRoot%", "%ProgramFiles(x86)%"); "%1" and "%*" are not.
bool namesVariable(const char* text)
{
    // Tries each "%" as a start: in "%1 %SystemRoot%" the first run stops at a space, and the next
    // "%" begins "%SystemRoot%", which counts. "%%" is refused by the length check.
    for (const char* start = strchr(text, '%'); start != nullptr; start = strchr(start + 1, '%')) {
        const char* end = start + 1;
        while (isalnum((unsigned char)*end) || *end == '_' || *end == '(' || *end == ')')
            ++end;
        if (*end == '%' && end > start + 1)
            return true;
    }
    return false;
}

REGSAM viewAccess(int flags)
{
    // Neither flag gives 0, the process's default view.
    return ((flags & PF_VIEW64) ? KEY_WOW64_64KEY : 0) | ((flags & PF_VIEW32) ? KEY_WOW64_32KEY : 0);
}

bool restoreRegistryValue(tProfile& live, const char* name, const char* formerText)
{
    tRegKey key;
    REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE | viewAccess(live.flags());
    if (RegOpenKeyExA(live.registryRoot(), live.keyPath(), 0, access, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD liveType = REG_NONE;
    // Null buffers make this read only the type; any failure is taken as a deleted value.
    if (RegQueryValueExA(key.get(), name, nullptr, &liveType, nullptr, nullptr) != ERROR_SUCCESS)
        liveType = REG_NONE; // deleted: the former value comes back
    DWORD type = restoredRegistryType(formerText, liveType);
    std::string data(formerText);
    // Tabs joined the strings: "a\tb\t\t" loses its trailing tabs, becomes "a\0b\0", and the size
    // below adds the c_str terminator, writing the 5 bytes a,0,b,0,0.
    if (type == REG_MULTI_SZ) {
        // Empty strings at the end are the end of the list as it was read.
        while (!data.empty() && data.back() == '\t')
            data.pop_back();
        for (char& c : data)
            if (c == '\t')
                c = 0;
        data += '\0'; // the empty string that ends the list
    }
    return RegSetValueExA(key.get(), name, 0, type, (const BYTE*)data.c_str(), (DWORD)data.size() + 1) ==
           ERROR_SUCCESS;
}

bool restoreRegistryNumber(tProfile& live, const char* name, DWORD regType, unsigned long long value)
{
    tRegKey key;
    REGSAM access = KEY_SET_VALUE | viewAccess(live.flags());
    // Numbers are written only to the registry, so an ini profile fails here.
    if (live.isIni() ||
        RegOpenKeyExA(live.registryRoot(), live.keyPath(), 0, access, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD dword = (DWORD)value;
    // A REG_DWORD keeps only the low 32 bits of `value`.
    const BYTE* data = regType == REG_QWORD ? (const BYTE*)&value : (const BYTE*)&dword;
    DWORD size = regType == REG_QWORD ? (DWORD)sizeof value : (DWORD)sizeof dword;
    return RegSetValueExA(key.get(), name, 0, regType, data, size) == ERROR_SUCCESS;
}

bool reportRestoreFailure(RunContext& run, tProfile& live)
{
    tstr where;
    // The location reads "file [section]" for an ini file and "ROOT\key path" for the registry.
    if (live.isIni())
        where.format("%s [%s]", live.getFilePath() ? live.getFilePath() : "", live.keyPath());
    else
        where.format("%s\\%s", TREG_rootName(live.registryRoot()), live.keyPath());
    return reportAccessFailure(run, where);
}

// Only the entry's own line changes: its present text goes, the former
// text comes in its place, and the line must then read as the former text.
bool restoreIniEntry(tProfile& live, const char* name, const char* formerText)
{
    const char* path = live.getFilePath();
    const char* section = live.keyPath();
    tIniLineFile file;
    tstr liveText, raw;
    // The entry's present text is needed to find what removeFromValue takes out of the line.
    if (path == nullptr || live.isUnreadable() || !file.load(path) ||
        !live.getString(name, liveText, nullptr, '\t'))
        return false;
    // The steps short-circuit, so save runs only once the rewritten line reads back as the former
    // text.
    return file.removeFromValue(section, name, liveText) &&
           file.insertBeforeValue(section, name, formerText) && file.getRaw(section, name, raw) &&
           iniValueReadsAs(raw, formerText) && file.save();
}

} // namespace

DWORD restoredRegistryType(const char* formerText, DWORD liveType)
{
    // Examples: "a\tb" gives REG_MULTI_SZ; "%TEMP%\x" over a REG_EXPAND_SZ keeps it; the same text
    // over a deleted value becomes REG_EXPAND_SZ; "%1" over a deleted value stays REG_SZ.
    if (strchr(formerText, '\t') != nullptr)
        return REG_MULTI_SZ;
    if (strchr(formerText, '%') != nullptr && (liveType == REG_SZ || liveType == REG_EXPAND_SZ))
        return liveType;
    if (liveType == REG_NONE && namesVariable(formerText))
        return REG_EXPAND_SZ;
    return REG_SZ;
}

bool restoreAction(RunContext& run, tProfile& live, tProfile& snapshot, const char* name,
                   const char* snapshotName)
{
    tAssert::trace(TL_CALLS, "+restoreAction(name=%s)", name ? name : "(null)");
    tValueType storedType = snapshot.getType(snapshotName);
    // The cast keeps the bit pattern: a stored -1 is written as 0xFFFFFFFF.
    if (storedType == VT_INT32) {
        int former = 0;
        snapshot.getInt(snapshotName, &former, 0);
        return restoreNumberAction(run, live, name, REG_DWORD, (DWORD)former);
    }
    if (storedType == VT_INT64) {
        long long former = 0;
        snapshot.getInt64(snapshotName, &former, 0);
        return restoreNumberAction(run, live, name, REG_QWORD, (unsigned long long)former);
    }
    tstr formerText;
    // A text equal to the volatile marker counts as no former text, as does a value of another
    // type.
    bool held = snapshot.getType(snapshotName) == VT_STRING &&
                snapshot.getString(snapshotName, formerText, nullptr, '\t') &&
                strcmp(formerText, msg(MSG_MARKER_VOLATILE)) != 0;
    VORN_ASSERT_MSG(held, "restoreAction: the snapshot holds no former text");
    if (!held)
        return false;
    bool restored =
        live.isIni() ? restoreIniEntry(live, name, formerText) : restoreRegistryValue(live, name, formerText);
    if (!restored)
        return reportRestoreFailure(run, live);
    // An empty name is the key's default value.
    VORN_log(msg(MSG_ITEM_RESTORED), *name ? name : "(default)");
    tAssert::trace(TL_CALLS, "-restoreAction");
    return true;
}

bool restoreNumberAction(RunContext& run, tProfile& live, const char* name, DWORD regType,
                         unsigned long long value)
{
    tAssert::trace(TL_CALLS, "+restoreNumberAction(name=%s, type=%u)", name ? name : "(null)",
                   (unsigned)regType);
    VORN_ASSERT(regType == REG_DWORD || regType == REG_QWORD);
    if (!restoreRegistryNumber(live, name, regType, value))
        return reportRestoreFailure(run, live);
    VORN_log(msg(MSG_ITEM_RESTORED), *name ? name : "(default)");
    tAssert::trace(TL_CALLS, "-restoreNumberAction");
    return true;
}

// The registry scanner's values and keys whose names the code page cannot
// write. The code page's listing shows such a name with "?" or with a
// look-alike letter ("One" + full-width "D" + "rive" is listed as
// "OneDrive"), and a read or a delete by that form reaches another value or
// none. So the scanner lists every key by its UTF-16 names; a name whose
// code page form does not convert back to it is an item of its own: shown by
// its own characters (those the code page lacks as "[U+XXXX]"), read, walked
// and removed by its UTF-16 name, never by a look-alike.
//
// The snapshot keeps such a value under the stored form of its name
// (tnameToStored: "One&#xFF24;rive"), which holds "&#" as no name kept as
// it stands does, and its text as shown ("[U+XXXX]" for what the code page
// lacks), so that it is compared, confirmed and made volatile like any
// other value. Disable, which writes a marker into the value, is left to the
// values of the code page.
#include "scan/chkRegistry.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/runContext.h"
#include "model/util.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_handle.h"
#include "t_wideName.h"
#include "tprofile.h"

#include <string.h>

namespace {

REGSAM wideViewAccess(int view)
{
    return ((view & PF_VIEW64) ? KEY_WOW64_64KEY : 0) | ((view & PF_VIEW32) ? KEY_WOW64_32KEY : 0);
}

// The text of a string value as the snapshot keeps it: the strings of a
// multi-string joined by tabs, what the code page lacks as "[U+XXXX]".
bool readShownText(HKEY key, const wchar_t* name, tstr& text)
{
    std::wstring wide;
    DWORD type;
    if (!WU_readStringW(key, name, wide, &type, L'\t'))
        return false;
    tnameDescribe(wide.c_str(), text);
    return true;
}

} // namespace

// The names of the live key's values; where the system has no UTF-16
// listing (the 9x family), the code page's names, which are its own there.
void RegistryScanner::_listValues(tProfile& live, std::vector<WU_KeyName>& names)
{
    if (WU_listValueNames(live.registryKey(), names))
        return;
    names.clear();
    tstr name;
    for (int i = 0; live.enumValue(i, name); ++i)
        names.push_back(WU_KeyName{tnameFromAnsi(name), name.c_str(), true});
}

void RegistryScanner::_listSubkeys(tProfile& live, std::vector<WU_KeyName>& names)
{
    if (WU_listSubkeyNames(live.registryKey(), names))
        return;
    names.clear();
    tstr name;
    for (int i = 0; live.enumSubkey(i, name); ++i)
        names.push_back(WU_KeyName{tnameFromAnsi(name), name.c_str(), true});
}

// The name under which the snapshot keeps a listed name.
void RegistryScanner::_storedName(const WU_KeyName& name, tstr& stored)
{
    if (name.exact && name.ansi.find("&#") == std::string::npos)
        stored.assign(name.ansi.c_str());
    else
        tnameToStored(name.wide.c_str(), stored);
}

// The key `subkey` (one or more levels) below `parent`, whose path is
// `parentPath`, kept in the snapshot at `snapshotPath` below the area: the
// one value of a single-value spec, or every value, and with KS_RECURSIVE
// every subkey, each by its UTF-16 name.
void RegistryScanner::_checkWideKey(unsigned flags, HKEY parent, const std::wstring& parentPath,
                                    const wchar_t* subkey, tProfile& area, const char* snapshotPath,
                                    const MonitoredKeySpec* single)
{
    tRegKey key;
    if (m_run.cancelled() ||
        WU_openKeyW(parent, subkey, KEY_READ | wideViewAccess(m_view), key) != ERROR_SUCCESS)
        return;
    std::wstring keyPath = parentPath + L"\\" + subkey;
    tProfile snapshot(area, nullptr);
    bool opened = false;
    if (single != nullptr && (single->mode & KS_SINGLE)) {
        std::wstring name = tnameFromAnsi(single->valueName);
        tstr text;
        if (readShownText(key.get(), name.c_str(), text)) {
            _checkWideValue(flags, key.get(), keyPath, name, snapshot, snapshotPath, opened,
                            single->valueName);
        } else if (area.hasSubkey(snapshotPath)) {
            tProfile stored(area, snapshotPath);
            stored.deleteValue(single->valueName);
        }
        return;
    }
    NameSet values, subkeys;
    std::vector<WU_KeyName> names;
    tstr stored, childPath;
    if (WU_listValueNames(key.get(), names))
        for (const WU_KeyName& name : names) {
            _storedName(name, stored);
            values.insert(stored.c_str());
            _checkWideValue(flags, key.get(), keyPath, name.wide, snapshot, snapshotPath, opened, stored);
        }
    if ((flags & KS_RECURSIVE) && WU_listSubkeyNames(key.get(), names))
        for (const WU_KeyName& name : names) {
            _storedName(name, stored);
            subkeys.insert(stored.c_str());
            childPath.format("%s\\%s", snapshotPath, stored.c_str());
            _checkWideKey(flags, key.get(), keyPath, name.wide.c_str(), area, childPath, nullptr);
        }
    if (!m_run.cancelled())
        _pruneStored(area, snapshotPath, values, subkeys);
}

// The records of values and subkeys of a key reached by its UTF-16 name that
// the key no longer has; the names met are all in the sets.
void RegistryScanner::_pruneStored(tProfile& area, const char* snapshotPath, const NameSet& values,
                                   const NameSet& subkeys)
{
    if (!area.hasSubkey(snapshotPath))
        return;
    tProfile snapshot(area, snapshotPath);
    tstr name;
    for (int i = 0; snapshot.enumValue(i, name);) {
        if (values.count(name.c_str()) == 0 && snapshot.deleteValue(name))
            continue;
        ++i;
    }
    for (int i = 0; snapshot.enumSubkey(i, name);) {
        bool gone = subkeys.count(name.c_str()) == 0;
        if (!gone) {
            tProfile child(snapshot, name);
            gone = child.isEmpty();
        }
        if (gone && snapshot.deleteKey(name, true))
            continue;
        ++i;
    }
}

// One string value reached by its UTF-16 name, compared with its record as
// checkValue compares the others.
void RegistryScanner::_checkWideValue(unsigned flags, HKEY key, const std::wstring& keyPath,
                                      const std::wstring& name, tProfile& snapshot,
                                      const char* snapshotSubkey, bool& snapshotOpened,
                                      const char* storedName)
{
    tstr text, shownPath, shownName;
    if (!readShownText(key, name.c_str(), text))
        return; // only string values are watched
    tnameDescribe(keyPath.c_str(), shownPath);
    tnameDescribe(name.c_str(), shownName);
    progress(shownPath);
    if (!snapshotOpened && (snapshotSubkey == nullptr || snapshot.hasSubkey(snapshotSubkey))) {
        if (snapshotSubkey != nullptr)
            snapshot.moveToSubkey(snapshotSubkey);
        snapshotOpened = true;
    }
    bool isNew = !snapshotOpened || !snapshot.hasValue(storedName);
    tstr snapshotText;
    if (!isNew)
        snapshot.getString(storedName, snapshotText, nullptr, '\t');
    bool review = m_run.options().review;
    bool differs = isNew || strcmp(snapshotText, text) != 0;
    if (!differs && (!review || !(flags & KS_REVIEW)))
        return;
    if (isIgnoredEntry(m_run.options(), shownName))
        return;
    bool notMonitored = (flags & KS_FILTERED) && !isMonitoredEntry(m_run.options(), shownName, text);
    if (notMonitored && (isNew || snapshotText.isEmpty()))
        return;
    if (!isNew && strcmp(snapshotText, msg(MSG_MARKER_VOLATILE)) == 0)
        return;
    if (!snapshotOpened) {
        snapshot.moveToSubkey(snapshotSubkey);
        snapshotOpened = true;
    }
    if (text.isEmpty() && !(flags & KS_NAMED)) {
        snapshot.setString(storedName, text);
        return;
    }
    if (!isNew && !review && lstrcmpiA(text, snapshotText) == 0) {
        snapshot.setString(storedName, text); // a change of letter case alone
        return;
    }
    _reportWide(flags, keyPath, name, text, isNew, review && !differs, snapshotText, snapshot, storedName);
}

void RegistryScanner::_reportWide(unsigned flags, const std::wstring& keyPath, const std::wstring& name,
                                  const char* text, bool isNew, bool reviewItem, const char* snapshotText,
                                  tProfile& snapshot, const char* storedName)
{
    tstr shownPath, shownName, displayed, item, description, shownText(text);
    tnameDescribe(keyPath.c_str(), shownPath);
    tnameDescribe(name.c_str(), shownName);
    displayKeyPath(shownPath, m_view, displayed);
    tstrReplaceChar(shownText.buffer(), '\t', ';');
    item.format("%s \"%s\\%s\\%s\"", msg(MSG_REGISTRY_ENTRY), m_rootName, displayed.c_str(),
                shownName.c_str());
    int helpTopic;
    if (isNew) {
        helpTopic = HELP_REGISTRY_NEW;
        item.appendFormat(" (%s)", msg(MSG_CREATED));
        description.format(msg(MSG_NEW_ENTRY_SET), shownText.c_str());
    } else if (reviewItem) {
        helpTopic = HELP_REGISTRY_REVIEW;
        description.assign(shownText);
    } else {
        helpTopic = HELP_REGISTRY_CHANGED;
        item.appendFormat(" (%s)", snapshotText);
        description.format(msg(MSG_ENTRY_CHANGED), shownText.c_str());
    }
    unsigned problemFlags = (flags & (KS_DISABLEABLE | KS_REMOVABLE)) ? PROBLEM_CAN_REMOVE : 0;
    problemFlags |= reviewItem ? PROBLEM_UNCHANGED : PROBLEM_CAN_BE_VOLATILE;
    Problem* problem = new Problem(this, KIND_REGISTRY_VALUE, helpTopic, item, description, problemFlags);
    problem->m_numbers[REG_NUMBER_ROOT] = (int)(LONG_PTR)m_root;
    problem->m_numbers[REG_NUMBER_VIEW] = m_view;
    problem->m_numbers[REG_NUMBER_WIDE] = 1;
    tnameToUtf8(keyPath.c_str(), problem->m_texts[REG_TEXT_KEY_PATH]);
    problem->m_texts[REG_TEXT_NAME].assign(shownName);
    problem->m_texts[REG_TEXT_SNAPSHOT_NAME].assign(storedName);
    problem->m_texts[REG_TEXT_SNAPSHOT_KEY].assign(snapshot.keyPath());
    tnameToUtf8(name.c_str(), problem->m_texts[REG_TEXT_WIDE_NAME]);
    m_reporter->report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
}

// Confirm, Volatile and Remove on a value reached by its UTF-16 name; Remove
// deletes that value and no other.
bool RegistryScanner::_applyWideAction(Problem* problem)
{
    HKEY root = (HKEY)(LONG_PTR)problem->m_numbers[REG_NUMBER_ROOT];
    int view = problem->m_numbers[REG_NUMBER_VIEW] & (PF_VIEW64 | PF_VIEW32);
    std::wstring keyPath = tnameFromUtf8(problem->m_texts[REG_TEXT_KEY_PATH]);
    std::wstring name = tnameFromUtf8(problem->m_texts[REG_TEXT_WIDE_NAME]);
    const char* storedName = problem->m_texts[REG_TEXT_SNAPSHOT_NAME];
    tstr shownPath, where;
    tnameDescribe(keyPath.c_str(), shownPath);
    where.format("%s\\%s", TREG_rootName(root), shownPath.c_str());
    tRegKey key;
    switch (problem->m_action) {
    case ACTION_CONFIRM: {
        tstr text;
        tProfile snapshot(PF_INI, problem->m_texts[REG_TEXT_SNAPSHOT_KEY], nullptr);
        return WU_openKeyW(root, keyPath.c_str(), KEY_QUERY_VALUE | wideViewAccess(view), key) ==
                   ERROR_SUCCESS &&
               readShownText(key.get(), name.c_str(), text) && snapshot.setString(storedName, text);
    }
    case ACTION_VOLATILE: {
        tProfile snapshot(PF_INI, problem->m_texts[REG_TEXT_SNAPSHOT_KEY], nullptr);
        return snapshot.setString(storedName, msg(MSG_MARKER_VOLATILE));
    }
    case ACTION_REMOVE:
        if (WU_openKeyW(root, keyPath.c_str(), KEY_SET_VALUE | wideViewAccess(view), key) != ERROR_SUCCESS ||
            RegDeleteValueW(key.get(), name.c_str()) != ERROR_SUCCESS)
            return reportAccessFailure(m_run, where);
        VORN_log(msg(MSG_ITEM_DELETED), problem->m_texts[REG_TEXT_NAME].c_str());
        return true;
    default:
        VORN_ASSERT_MSG(false, "RegistryScanner: Disable needs a name of the code page");
        return false;
    }
}

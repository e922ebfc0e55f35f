// The registry scanner's values and keys whose names the code page cannot
// write. The code page's listing shows such a name with "?" or with a
// look-alike letter ("One" + full-width "D" + "rive" is listed as
// "OneDrive"), and a read or a delete by that form reaches another value or
// none. So the scanner lists every key by its UTF-16 names; a name whose
// code page form does not convert back to it is reported by its own
// characters (those the code page lacks as "[U+XXXX]"), its subkeys are
// walked by their UTF-16 names, and Remove deletes exactly that value.
//
// Such values are not kept in the snapshot: its entry names are the code
// page's, and no form of them could stand for a name the code page lacks
// without being the name of another value. They are reported at every run
// (never taken in as normal) until they are removed or renamed.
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

namespace {

REGSAM wideViewAccess(int view)
{
    return ((view & PF_VIEW64) ? KEY_WOW64_64KEY : 0) | ((view & PF_VIEW32) ? KEY_WOW64_32KEY : 0);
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

// The key `subkey` (one or more levels) below `parent`, whose path is
// `parentPath`: the one value of a single-value spec, or every value, and
// with KS_RECURSIVE every subkey, each by its UTF-16 name.
void RegistryScanner::_checkWideKey(unsigned flags, HKEY parent, const std::wstring& parentPath,
                                    const wchar_t* subkey, const MonitoredKeySpec* single)
{
    tRegKey key;
    if (m_run.cancelled() ||
        WU_openKeyW(parent, subkey, KEY_READ | wideViewAccess(m_view), key) != ERROR_SUCCESS)
        return;
    std::wstring keyPath = parentPath + L"\\" + subkey;
    if (single != nullptr && (single->mode & KS_SINGLE)) {
        std::wstring name = tnameFromAnsi(single->valueName);
        std::wstring text;
        DWORD type;
        if (WU_readStringW(key.get(), name.c_str(), text, &type, L';'))
            _checkWideValue(flags, key.get(), keyPath, name);
        return;
    }
    std::vector<WU_KeyName> names;
    if (WU_listValueNames(key.get(), names))
        for (const WU_KeyName& name : names)
            _checkWideValue(flags, key.get(), keyPath, name.wide);
    if ((flags & KS_RECURSIVE) && WU_listSubkeyNames(key.get(), names))
        for (const WU_KeyName& name : names)
            _checkWideKey(flags, key.get(), keyPath, name.wide.c_str(), nullptr);
}

// One string value reached by its UTF-16 name: reported as new at every run.
void RegistryScanner::_checkWideValue(unsigned flags, HKEY key, const std::wstring& keyPath,
                                      const std::wstring& name)
{
    std::wstring wideText;
    DWORD type;
    if (!WU_readStringW(key, name.c_str(), wideText, &type, L';'))
        return; // only string values are watched
    tstr shownPath, shownName, text;
    tnameDescribe(keyPath.c_str(), shownPath);
    tnameDescribe(name.c_str(), shownName);
    tnameDescribe(wideText.c_str(), text);
    progress(shownPath);
    if (isIgnoredEntry(m_run.options(), shownName) ||
        ((flags & KS_FILTERED) && !isMonitoredEntry(m_run.options(), shownName, text)))
        return;
    tstr item, description, displayed;
    displayKeyPath(shownPath, m_view, displayed);
    item.format("%s \"%s\\%s\\%s\" (%s)", msg(MSG_REGISTRY_ENTRY), m_rootName, displayed.c_str(),
                shownName.c_str(), msg(MSG_CREATED));
    description.format(msg(MSG_NEW_ENTRY_SET), text.c_str());
    unsigned problemFlags = PROBLEM_NEVER_NORMAL;
    if (flags & (KS_DISABLEABLE | KS_REMOVABLE))
        problemFlags |= PROBLEM_CAN_REMOVE;
    Problem* problem =
        new Problem(this, KIND_REGISTRY_VALUE, HELP_REGISTRY_NEW, item, description, problemFlags);
    problem->m_numbers[REG_NUMBER_ROOT] = (int)(LONG_PTR)m_root;
    problem->m_numbers[REG_NUMBER_VIEW] = m_view;
    problem->m_numbers[REG_NUMBER_WIDE] = 1;
    tnameToUtf8(keyPath.c_str(), problem->m_texts[REG_TEXT_KEY_PATH]);
    problem->m_texts[REG_TEXT_NAME].assign(shownName);
    tnameToUtf8(name.c_str(), problem->m_texts[REG_TEXT_WIDE_NAME]);
    m_reporter->report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
}

// Remove, the one action on a value reached by its UTF-16 name: deletes
// that value and no other.
bool RegistryScanner::_removeWideValue(Problem* problem)
{
    VORN_ASSERT_MSG(problem->m_action == ACTION_REMOVE,
                    "RegistryScanner: only Remove reaches a name outside the code page");
    if (problem->m_action != ACTION_REMOVE)
        return false;
    HKEY root = (HKEY)(LONG_PTR)problem->m_numbers[REG_NUMBER_ROOT];
    int view = problem->m_numbers[REG_NUMBER_VIEW] & (PF_VIEW64 | PF_VIEW32);
    std::wstring keyPath = tnameFromUtf8(problem->m_texts[REG_TEXT_KEY_PATH]);
    std::wstring name = tnameFromUtf8(problem->m_texts[REG_TEXT_WIDE_NAME]);
    tstr shownPath, where;
    tnameDescribe(keyPath.c_str(), shownPath);
    where.format("%s\\%s", TREG_rootName(root), shownPath.c_str());
    tRegKey key;
    if (WU_openKeyW(root, keyPath.c_str(), KEY_SET_VALUE | wideViewAccess(view), key) != ERROR_SUCCESS ||
        RegDeleteValueW(key.get(), name.c_str()) != ERROR_SUCCESS)
        return reportAccessFailure(m_run, where);
    VORN_log(msg(MSG_ITEM_DELETED), problem->m_texts[REG_TEXT_NAME].c_str());
    return true;
}

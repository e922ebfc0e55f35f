// The registry scanner's values that go by their number or record
// (numberValues.h): a GlobalFlag, LoadAppInit_DLLs, a service's Start, a
// Winsock catalog record. They are compared by what they mean, described
// by it ("GlobalFlag set to 0x200 (silent process exit monitoring)",
// "Start type changed from demand to automatic"), and kept in the snapshot
// with their type. What a snapshot of an earlier layout lacks of them was
// there before: it is taken in silently, once.
#include "scan/chkRegistry.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/runContext.h"
#include "scan/actionRules.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_ini.h"
#include "tprofile.h"

#include <string.h>

// Returns false when the value does not go by its number, so this path leaves it alone; true means
// it was taken here, even when nothing is written or reported. `snapshotOpened` is shared with the
// caller: once this opens `snapshotSubkey`, later values of the same key reuse it.
bool RegistryScanner::_checkNumber(const char* keyPath, tProfile& live, tProfile& snapshot,
                                   const char* snapshotSubkey, bool& snapshotOpened, const char* name,
                                   const char* snapshotName)
{
    NumberValueKind kind = numberValueKind(m_root, keyPath, name);
    if (kind == NUMBER_NONE)
        return false;
    int liveType = live.getRegType(name);
    // Before the subkey is opened, nothing can be stored, so the stored type counts as VT_NONE for
    // `goesByNumber`.
    tValueType storedType = snapshotOpened ? snapshot.getType(snapshotName) : VT_NONE;
    if (!goesByNumber(kind, liveType, storedType))
        return false;
    NumberValue now, former;
    // A live value that cannot be read as its kind is neither stored nor reported.
    if (!readLiveNumber(kind, live.registryKey(), name, now))
        return true;
    bool volatileMark = false;
    // A value counts as new when the snapshot subkey is not open yet or holds nothing readable
    // under `snapshotName`. A volatile mark found there ends the check at once.
    bool isNew = !snapshotOpened || !readStoredNumber(kind, snapshot, snapshotName, former, volatileMark);
    if (volatileMark)
        return true;
    bool quiet;
    if (isNew) {
        // A snapshot of a layout older than NUMBER_VALUES_SINCE never held these values, so each
        // is taken in without a report.
        quiet = isQuietWhenNew(kind, now) || m_numberLayout < NUMBER_VALUES_SINCE;
    } else {
        bool same = sameNumberValue(former, now);
        // Kept as it is already: nothing to write.
        if (same && storedType == keptNumberType(kind, liveType) &&
            (now.isNumber || strcmp(former.text, now.text) == 0))
            return true;
        // The same meaning with another stored type or text is rewritten quietly. A service Start
        // that becomes less automatic is also quiet. Any other change is reported.
        quiet = same || (kind == NUMBER_SERVICE_START && isLessAutomatic(former, now));
    }
    // The subkey is opened only when something will be written or reported, because
    // `_reportNumber` records `snapshot.keyPath()`.
    if (!snapshotOpened) {
        snapshot.moveToSubkey(snapshotSubkey);
        snapshotOpened = true;
    }
    if (quiet) {
        storeNumber(kind, snapshot, snapshotName, live, name);
        return true;
    }
    // A reported value is not stored here; the snapshot changes only when an action on the problem
    // is applied.
    _reportNumber(kind, keyPath, name, isNew ? nullptr : &former, now, snapshot, snapshotName);
    return true;
}

void RegistryScanner::_reportNumber(NumberValueKind kind, const char* keyPath, const char* name,
                                    const NumberValue* former, const NumberValue& now, tProfile& snapshot,
                                    const char* snapshotName)
{
    // A new value (`former` null) can get other action flags than a changed one, and every such
    // problem may also be marked volatile.
    unsigned flags = numberActionFlags(kind, former == nullptr) | PROBLEM_CAN_BE_VOLATILE;
    tstr item, description, shownPath, formerText;
    displayKeyPath(keyPath, m_view, shownPath);
    item.format("%s \"%s\\%s\\%s\"", msg(MSG_REGISTRY_ENTRY), m_rootName, shownPath.c_str(), name);
    if (former != nullptr) {
        describeNumber(kind, *former, formerText);
        item.appendFormat(" (%s)", formerText.c_str());
    } else {
        item.appendFormat(" (%s)", msg(MSG_CREATED));
    }
    describeNumberChange(kind, name, former, now, description);
    int helpTopic = former != nullptr ? HELP_REGISTRY_CHANGED : HELP_REGISTRY_NEW;
    Problem* problem = new Problem(this, KIND_REGISTRY_VALUE, helpTopic, item, description, flags);
    // The root handle travels as an int; `_applyNumberAction` casts it back to HKEY.
    problem->m_numbers[REG_NUMBER_ROOT] = (int)(LONG_PTR)m_root;
    problem->m_numbers[REG_NUMBER_VIEW] = m_view;
    problem->m_numbers[REG_NUMBER_RULE] = RULE_ORDINARY;
    problem->m_texts[REG_TEXT_KEY_PATH].assign(keyPath);
    problem->m_texts[REG_TEXT_NAME].assign(name);
    problem->m_texts[REG_TEXT_SNAPSHOT_NAME].assign(snapshotName);
    // The snapshot subkey path lets the action reopen the same section without a scan.
    problem->m_texts[REG_TEXT_SNAPSHOT_KEY].assign(snapshot.keyPath());
    m_reporter->report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
}

bool RegistryScanner::_applyNumberAction(Problem* problem, NumberValueKind kind)
{
    HKEY root = (HKEY)(LONG_PTR)problem->m_numbers[REG_NUMBER_ROOT];
    const char* keyPath = problem->m_texts[REG_TEXT_KEY_PATH];
    const char* name = problem->m_texts[REG_TEXT_NAME];
    const char* snapshotName = problem->m_texts[REG_TEXT_SNAPSHOT_NAME];
    // Only the 64-bit and 32-bit view bits are taken from the stored view when the key is
    // reopened.
    int view = problem->m_numbers[REG_NUMBER_VIEW] & (PF_VIEW64 | PF_VIEW32);
    tProfile live(root, keyPath, PF_READONLY | view);
    tProfile snapshot(PF_INI, problem->m_texts[REG_TEXT_SNAPSHOT_KEY], nullptr);
    switch (problem->m_action) {
    case ACTION_CONFIRM:
        // Confirm stores the value as the live key holds it at this moment, so it fails when the
        // key can no longer be opened.
        return live.isOpen() && storeNumber(kind, snapshot, snapshotName, live, name);
    case ACTION_VOLATILE:
        return storeVolatileNumber(snapshot, snapshotName);
    case ACTION_RESTORE:
        return restoreNumber(m_run, kind, keyPath, live, snapshot, name, snapshotName);
    default:
        VORN_ASSERT_MSG(false, "RegistryScanner::_applyNumberAction: not an action on a number");
        return false;
    }
}

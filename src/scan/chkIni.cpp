// The ini-entry scanner.
#include "scan/chkIni.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/valueRestore.h"
#include "scan/actionRules.h"
#include "model/util.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"
#include "tprofile.h"
#include "win32/wutil.h"

namespace {

// One watched entry: the ini file as a bare name (iniPath joins it to the Windows folder), the
// section to open and the entry read from it.
struct WatchedEntry {
    const char* file;
    const char* section;
    const char* entry;
};

// The order is the checking order; a problem keeps the index.
const WatchedEntry WATCHED[] = {
    {"win.ini", "windows", "load"},
    {"win.ini", "windows", "run"},
    {"system.ini", "boot", "shell"},
    {"system.ini", "boot", "scrnsave.exe"},
};

const int WATCHED_COUNT = (int)(sizeof WATCHED / sizeof WATCHED[0]);
const char* const AREA_KEY = "iniEntries";
// run and applyAction open the live ini file with the same flags, so both see the entry the same
// way.
const int LIVE_FLAGS = PF_INI | PF_READONLY | PF_COMMON;

// Builds the snapshot value name of entry `index`: index 0 gives "win.ini-windows-load", so each
// of the four entries has its own value in the area.
void snapshotName(int index, tstr& name)
{
    name.format("%s-%s-%s", WATCHED[index].file, WATCHED[index].section, WATCHED[index].entry);
}

} // namespace

IniScanner::IniScanner(RunContext& run) : Scanner(run)
{
}

int IniScanner::entryCount()
{
    return WATCHED_COUNT;
}

void IniScanner::iniPath(int index, tstr& path)
{
    tjoinPath(WU_getWindowsDirectory(), WATCHED[index].file, path);
}

// Walks WATCHED in order between startSnapshot and endSnapshot; when startSnapshot refuses the
// area, nothing is checked and the snapshot is left as it is.
void IniScanner::run()
{
    tAssert::trace(TL_CALLS, "+IniScanner::run()");
    tProfile area(PF_INI, AREA_KEY, nullptr);
    if (!m_reporter->startSnapshot(area, MSG_AREA_INI_ENTRIES, false))
        return;
    tstr path, name;
    for (int i = 0; i < WATCHED_COUNT; ++i) {
        iniPath(i, path);
        // Each entry gets its own live profile on its section, since the entries sit in different
        // files and sections.
        tProfile live(LIVE_FLAGS, WATCHED[i].section, path);
        m_run.pace();
        snapshotName(i, name);
        // A file that cannot be read hides its entries: they are not gone.
        if (live.isUnreadable()) {
            m_run.warnUnreadableFile(path);
            continue;
        }
        // A missing file or section, or an entry that is no text, is absent.
        if (live.getType(WATCHED[i].entry) == VT_STRING)
            _checkEntry(i, area, live, name, path);
        else
            area.deleteValue(name);
    }
    m_reporter->endSnapshot();
    tAssert::trace(TL_CALLS, "-IniScanner::run");
}

void IniScanner::_checkEntry(int index, tProfile& area, tProfile& live, const char* snapshotName,
                             const char* path)
{
    const WatchedEntry& watched = WATCHED[index];
    bool reviewItem = false;
    // An entry that matches its snapshot is reported only in a review, and then as an unchanged
    // item to look over.
    if (area.compareValue(live, snapshotName, watched.entry)) {
        if (!m_run.options().review)
            return;
        reviewItem = true;
    }
    tstr text, stored;
    live.getString(watched.entry, text, nullptr, '\t');
    // isNew is true when the area has no value under the name; otherwise `stored` holds the
    // accepted text, which the item shows in brackets.
    bool isNew = !area.getString(snapshotName, stored, nullptr, '\t');

    tstr item, description;
    item.format(msg(MSG_INI_ENTRY_ITEM), watched.file, watched.section, watched.entry);
    int helpTopic;
    if (reviewItem) {
        helpTopic = HELP_INI_REVIEW;
        description.assign(text);
    } else {
        helpTopic = isNew ? HELP_INI_NEW : HELP_INI_CHANGED;
        item.appendFormat(" (%s)", isNew ? msg(MSG_CREATED) : stored.c_str());
        description.format(msg(isNew ? MSG_NEW_ENTRY_SET : MSG_ENTRY_CHANGED), text.c_str());
    }
    // Critical entries can be neither disabled nor removed; Restore is offered only for a changed
    // entry, whose accepted value exists to go back to.
    unsigned flags = isCriticalIniEntry(watched.file, watched.section, watched.entry)
                         ? 0
                         : PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;
    if (!isNew && !reviewItem)
        flags |= PROBLEM_CAN_RESTORE;
    if (reviewItem)
        flags |= PROBLEM_UNCHANGED;
    // Text that already carries the disable marker is shown as disabled, so Enable rather than
    // Disable applies.
    if (findDisabledMarker(text) != 0)
        flags |= PROBLEM_DISABLED;

    Problem* problem = new Problem(this, KIND_INI_ENTRY, helpTopic, item, description, flags);
    // applyAction finds WATCHED again by this index, and acts on the file path as the scan found
    // it.
    problem->m_numbers[INI_NUMBER_ENTRY] = index;
    problem->m_texts[INI_TEXT_FILE].assign(path);
    m_reporter->report(TCOUNT::count(TC_PROBLEM, problem, __FILE__, __LINE__));
}

bool IniScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr)
        return false;
    int index = problem->m_numbers[INI_NUMBER_ENTRY];
    VORN_ASSERT_MSG(index >= 0 && index < WATCHED_COUNT, "IniScanner::applyAction: no such entry");
    // An out-of-range index is refused rather than read past the end of WATCHED.
    if (index < 0 || index >= WATCHED_COUNT)
        return false;
    const WatchedEntry& watched = WATCHED[index];
    tProfile area(PF_INI, AREA_KEY, nullptr);
    tProfile live(LIVE_FLAGS, watched.section, problem->m_texts[INI_TEXT_FILE]);
    tstr name;
    snapshotName(index, name);
    switch (problem->m_action) {
    case ACTION_CONFIRM:
        // Confirm copies the live text into the snapshot value, so the next run finds them equal.
        return area.copyValue(live, watched.entry, name);
    case ACTION_DISABLE:
    case ACTION_ENABLE:
    case ACTION_REMOVE:
        return registryAction(m_run, problem->m_action, live, area, watched.entry, name);
    case ACTION_RESTORE:
        return restoreAction(m_run, live, area, watched.entry, name);
    default:
        // Ini entries cannot be made volatile.
        VORN_ASSERT_MSG(false, "IniScanner::applyAction: unsupported action");
        return false;
    }
}

/*
 * Walks the configured shortcut folders and reads each ".lnk" file's target and arguments as
 * "target|arguments". That text is compared with the value stored under the shortcut's entry name
 * in the "shortcuts" snapshot section. A shortcut missing from the snapshot is stored silently;
 * one whose text differs is reported. The problem carries the entry name and the new text, so a
 * Confirm can write them. Every entry met during the walk goes into one zero-separated string, and
 * after all folders `_prune` deletes the values that were not met. Both the walk and the prune are
 * skipped once the run is cancelled.
 */
#include "scan/chkShortcuts.h"

#include "scan/fileInfo.h"
#include "model/messages.h"
#include "model/problem.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"
#include "tprofile.h"
#include "win32/wutil.h"

#include <windows.h>
#include <shlobj.h>

#include <string.h>

namespace {

const char* const SNAPSHOT_KEY = "shortcuts";
const char* const PINNED = "\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned";
const unsigned KIND_SHORTCUT = 0x200000; // a changed file
const int HELP_SHORTCUT_CHANGED = 32;    // as a modified file

std::string shellFolder(int csidl)
{
    char path[MAX_PATH + 1];
    // On failure the result is empty, and callers drop empty folders.
    return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path)) ? path : "";
}

bool isShortcutName(const char* name)
{
    const char* dot = strrchr(name, '.');
    // Only the text after the last dot counts, in any case: "App.LNK" matches, "app.lnk.txt" does
    // not.
    return dot != nullptr && lstrcmpiA(dot, ".lnk") == 0;
}

} // namespace

std::vector<ShortcutFolder> ShortcutScanner::userFolders()
{
    std::vector<ShortcutFolder> folders;
    const struct {
        int csidl;
        bool allLevels;
    } shell[] = {{CSIDL_DESKTOPDIRECTORY, false},
                 {CSIDL_COMMON_DESKTOPDIRECTORY, false},
                 {CSIDL_STARTMENU, true},
                 {CSIDL_COMMON_STARTMENU, true}};
    for (const auto& each : shell) {
        std::string folder = shellFolder(each.csidl);
        if (!folder.empty())
            folders.push_back({folder, each.allLevels});
    }
    char appData[MAX_PATH + 1];
    // GetEnvironmentVariableA returns 0 when "AppData" is unset and the needed size when the
    // buffer is too small. In both cases the shell's roaming folder is used instead.
    DWORD length = GetEnvironmentVariableA("AppData", appData, sizeof appData);
    std::string roaming = length > 0 && length < sizeof appData ? appData : shellFolder(CSIDL_APPDATA);
    if (!roaming.empty())
        folders.push_back({roaming + PINNED, true});
    return folders;
}

// Given folders are copied; with none, the user's own folders are computed once here.
ShortcutScanner::ShortcutScanner(RunContext& run, const std::vector<ShortcutFolder>* folders)
    : Scanner(run), m_folders(folders != nullptr ? *folders : userFolders())
{
    for (int csidl : {CSIDL_STARTUP, CSIDL_COMMON_STARTUP}) {
        std::string folder = shellFolder(csidl);
        if (!folder.empty())
            m_skipped.push_back(folder);
    }
}

void ShortcutScanner::run()
{
    tAssert::trace(TL_CALLS, "+ShortcutScanner::run()");
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    // Nothing is walked in review mode, or when the reporter does not start a snapshot.
    if (!m_run.options().review && m_reporter->startSnapshot(area, MSG_AREA_SHORTCUTS, false)) {
        // Each entry name seen, followed by a zero byte.
        std::string seen;
        for (const ShortcutFolder& folder : m_folders)
            if (!m_run.cancelled())
                _walk(area, folder.path, folder.allLevels, seen);
        // A cancelled walk has not seen every shortcut, so pruning after it would delete entries
        // that still exist.
        if (!m_run.cancelled())
            _prune(area, seen);
        m_reporter->endSnapshot();
    }
    tAssert::trace(TL_CALLS, "-ShortcutScanner::run");
}

void ShortcutScanner::_walk(tProfile& area, const std::string& folder, bool allLevels, std::string& seen)
{
    // A skipped folder is matched by its whole path in any case, and the walk stops there, so its
    // subfolders are skipped too.
    for (const std::string& skipped : m_skipped)
        if (lstrcmpiA(skipped.c_str(), folder.c_str()) == 0)
            return;
    tFileFinder finder;
    if (!finder.start(folder.c_str(), "*"))
        return;
    // Subfolders are walked after the finder ends, so only one search is open per level. Below the
    // first level, every level is walked.
    std::vector<std::string> subfolders;
    while (!m_run.cancelled() && finder.next()) {
        const char* name = finder.name();
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (finder.isFolder()) {
            if (allLevels)
                subfolders.push_back(folder + "\\" + name);
        } else if (isShortcutName(name))
            _check(area, folder + "\\" + name, name, seen);
    }
    finder.end();
    for (const std::string& subfolder : subfolders)
        _walk(area, subfolder, true, seen);
}

void ShortcutScanner::_check(tProfile& area, const std::string& path, const char* name, std::string& seen)
{
    progress(path.c_str());
    tShellLink link;
    // A shortcut that cannot be read is left as the snapshot has it.
    tstr target, arguments, entry;
    FileInfo::entryName(path.c_str(), entry);
    // The entry is marked as seen before the load, so an unreadable shortcut keeps its snapshot
    // value instead of being pruned.
    seen.append(entry.c_str(), entry.length() + 1);
    if (!link.load(path.c_str()))
        return;
    link.getPath(target);
    link.getArguments(arguments);
    tstr runs, stored;
    runs.format("%s|%s", target.c_str(), arguments.c_str());
    // A shortcut new to the snapshot came with an install: taken in.
    if (!area.getString(entry, stored, nullptr)) {
        area.setString(entry, runs);
        return;
    }
    // The comparison ignores case, so a change only in case is not reported.
    if (lstrcmpiA(stored, runs) == 0)
        return;
    tstr before(stored.c_str());
    // Only the first bar becomes a blank for display: "C:\a.exe|-x" shows as "C:\a.exe -x".
    char* bar = strchr(before.buffer(), '|');
    if (bar != nullptr)
        *bar = ' ';
    tstr item, description;
    item.format(msg(MSG_SHORTCUT_ITEM), name, path.c_str());
    item.appendFormat(" %s", before.c_str());
    description.format("%s%s %s", msg(MSG_SHORTCUT_RUNNING), target.c_str(), arguments.c_str());
    Problem* problem = TCOUNT::count(
        TC_PROBLEM, new Problem(this, KIND_SHORTCUT, HELP_SHORTCUT_CHANGED, item, description, 0), __FILE__,
        __LINE__);
    problem->m_texts[SHORTCUT_TEXT_ENTRY].assign(entry);
    problem->m_texts[SHORTCUT_TEXT_RUNS].assign(runs);
    problem->m_texts[SHORTCUT_TEXT_PATH].assign(path.c_str());
    m_reporter->report(problem);
}

// Shortcuts gone are forgotten, as a removal makes them go.
void ShortcutScanner::_prune(tProfile& area, const std::string& seen)
{
    tstr name;
    // `i` advances only past a kept value, because a deleted value moves the next one into its
    // index. The "snapshotDate" value is always kept.
    for (int i = 0; area.enumValue(i, name);) {
        bool found = strcmp(name, "snapshotDate") == 0;
        for (size_t at = 0; at < seen.size() && !found; at += strlen(seen.c_str() + at) + 1)
            found = lstrcmpiA(seen.c_str() + at, name) == 0;
        // When a delete fails, the index moves on so the loop cannot stall on that value.
        if (!found && area.deleteValue(name))
            continue;
        ++i;
    }
}

bool ShortcutScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    // The assertion fires for any non-null problem whose action is not Confirm; a null problem
    // just returns false.
    if (problem == nullptr || problem->m_action != ACTION_CONFIRM) {
        VORN_ASSERT_MSG(problem == nullptr, "ShortcutScanner::applyAction: only Confirm fits");
        return false;
    }
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    // Writing the found text under the entry makes the next run see this shortcut as unchanged.
    return area.setString(problem->m_texts[SHORTCUT_TEXT_ENTRY], problem->m_texts[SHORTCUT_TEXT_RUNS]);
}

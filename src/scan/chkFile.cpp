// The file scanner: startup folders, monitored specs, one folder, one file,
// deleted entries, and the file actions.
#include "scan/chkFile.h"
#include "scan/actionRules.h"

#include "scan/fileInfo.h"
#include "scan/placeFolders.h"
#include "model/messages.h"
#include "model/problem.h"
#include "model/settings.h"
#include "model/util.h"

#include "t_assert.h"
#include "t_codepage.h"
#include "t_count.h"
#include "t_file.h"
#include "tprofile.h"
#include "win32/wrecycleBin.h"
#include "win32/wutil.h"
#include "win32/wwow64.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const char* const KEY_STARTUP_FOLDERS = "startupFolders";
const char* const KEY_FILES = "files";
const char* const KEY_TOTAL = "TotalNbFiles";
const char* const KEY_SNAPSHOT_DATE = "snapshotDate";
const char* const KEY_OLD_SNAPSHOT = "directories";
// In "files" on 64-bit Windows: 1 once the system folder's keys hold the
// real system folder. Before, the 32-bit program saw SysWOW64 there.
const char* const KEY_REAL_SYSTEM_FOLDER = "realSystemFolder";
// In "startupFolders" and "files": the layout level of the built-in folders
// the snapshot covers (none before level 2, which added the folders of
// "User Shell Folders" and the shim databases).
const char* const KEY_LAYOUT = "layout";
const int CURRENT_LAYOUT = 3;

// Subfolders of the system folder that 64-bit Windows does not redirect for
// 32-bit programs: what the 32-bit program saw there is the real folder.
const char* const NOT_REDIRECTED[] = {"\\catroot",      "\\catroot2", "\\driverstore",
                                      "\\drivers\\etc", "\\logfiles", "\\spool"};
const char* const SHELL_FOLDERS = "software\\microsoft\\windows\\currentVersion\\Explorer\\Shell Folders";
const char* const USER_SHELL_FOLDERS =
    "software\\microsoft\\windows\\currentVersion\\Explorer\\User Shell Folders";
const int DEFAULT_TOTAL = 2500;

// The built-in monitored specs, in the order of their value names.
const char* const DEFAULT_SPECS[] = {
    "c:\\*",
    "$windows\\*%",
    "$windows\\system32\\*%",
    "$windows\\system32\\drivers\\*%",
    "$windows\\system\\*%",
    "$windows\\system\\iosubsys\\*%",
    "$windows\\system\\vmm32\\*%",
    "$windows\\wininit.ini",
    "$windows\\system\\autoexec.nt",
    "$windows\\system\\config.nt",
    "$windows\\system32\\drivers\\etc\\hosts",
};

// Folders watched whatever the user's list holds: the application
// compatibility databases installed outside the system's own.
const char* const BUILT_IN_SPECS[] = {
    "$windows\\apppatch\\Custom\\*",
    "$windows\\apppatch\\Custom\\Custom64\\*",
};

// The startup folders of the machine, then of the user: where "User Shell
// Folders" puts them (Explorer's own setting, which "Shell Folders" only
// mirrors), else "Shell Folders" (the 9x family has no other).
const struct {
    HKEY root;
    const char* userShellValue;
    const char* shellValue;
} STARTUP_FOLDERS[] = {
    {HKEY_LOCAL_MACHINE, "Common Startup", "common startup"},
    {HKEY_CURRENT_USER, "Startup", "startup"},
};

// The folder of a startup folder entry, its environment variables expanded;
// empty when neither key names it.
void startupFolderPath(HKEY root, const char* userShellValue, const char* shellValue, tstr& path)
{
    path = "";
    tProfile userShellFolders(root, USER_SHELL_FOLDERS, PF_READONLY);
    if (userShellFolders.isOpen() && userShellFolders.getString(userShellValue, path, "") &&
        !path.isEmpty()) {
        char expanded[MAX_PATH + 1];
        DWORD length = ExpandEnvironmentStringsA(path, expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded)
            path.assign(expanded);
        // A variable left unexpanded names no folder of this user.
        if (strchr(path, '%') == nullptr)
            return;
    }
    tProfile shellFolders(root, SHELL_FOLDERS, PF_READONLY);
    if (!shellFolders.getString(shellValue, path, ""))
        path = "";
}

bool hasCurrentLayout(tProfile& area)
{
    int layout = 0;
    return area.getInt(KEY_LAYOUT, &layout, 0) && layout >= CURRENT_LAYOUT;
}

void setCurrentLayout(tProfile& area)
{
    if (!hasCurrentLayout(area))
        area.setInt(KEY_LAYOUT, CURRENT_LAYOUT);
}

// `text` in lower case, as the code page has it.
std::string folded(const char* text)
{
    std::string out(text);
    tCodePage::ansi().lower(&out[0], out.size());
    return out;
}

// No two of `hashes` are the same: no two names of a listing (a folder that
// tells case apart may hold "A" and "a") share one snapshot record.
bool allDistinct(std::vector<unsigned>& hashes)
{
    std::sort(hashes.begin(), hashes.end());
    return std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end();
}

// Asked of every name for every suffix pattern: the last characters, which
// tell most suffixes apart, are compared first.
bool endsWith(const std::string& text, const std::string& suffix)
{
    size_t length = suffix.size();
    return text.size() >= length &&
           (length == 0 || (text.back() == suffix.back() &&
                            text.compare(text.size() - length, length, suffix) == 0));
}

bool hasDisabledMarker(const char* path)
{
    return findDisabledMarker(tsplitPath(path)) > 0;
}

// The path by which this process reaches the file the system calls `path`.
tstr nativeOf(const char* path)
{
    tstr native;
    WU_nativePath(path, native);
    return native;
}

// Present when the system tells its attributes or a listing finds it.
bool pathExists(const char* systemPath)
{
    tstr path = nativeOf(systemPath);
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        return true;
    tFileFinder finder;
    return finder.start(path, nullptr) && finder.next();
}

// True for a path in the system folder that 64-bit Windows redirects for
// 32-bit programs (to SysWOW64).
bool isRedirectedSystemPath(const char* path)
{
    const char* rest = WU_inSystemDirectory(path);
    if (rest == nullptr)
        return false;
    for (const char* exempt : NOT_REDIRECTED) {
        size_t length = strlen(exempt);
        if (_strnicmp(rest, exempt, length) == 0 && (rest[length] == 0 || rest[length] == '\\'))
            return false;
    }
    return true;
}

// In the system folder or in SysWOW64.
bool isSystemFolderPath(const char* path)
{
    const char* wow64 = WU_getSysWow64Directory();
    size_t length = strlen(wow64);
    return WU_inSystemDirectory(path) != nullptr ||
           (length > 0 && _strnicmp(path, wow64, length) == 0 && (path[length] == 0 || path[length] == '\\'));
}

// The long form of a folder path, the system folder reached as the system
// names it.
//
// The system makes every short (8.3) name it gives with a "~", so a path
// without one has nothing to expand. It stays as it was given, letter case
// included (folder keys and paths are compared without regard to case),
// spared a directory search per level (under Wine, a listing of each parent
// folder) that would otherwise be paid at every run for every watched folder.
void longFolderPath(const char* path, tstr& out)
{
    const char* rest = WU_inSystemDirectory(path);
    if (strchr(path, '~') == nullptr) {
        if (rest != nullptr)
            out.format("%s%s", WU_getSystemDirectory(), rest);
        else
            out = path;
        return;
    }
    tstr native = nativeOf(path);
    if (rest == nullptr || strcmp(native, path) == 0) {
        WU_getLongPathName(path, out);
        return;
    }
    int prefix = native.length() - (int)strlen(rest);
    tstr longNative;
    if (WU_getLongPathName(native, longNative) && longNative.length() >= prefix &&
        _strnicmp(longNative, native, prefix) == 0)
        out.format("%s%s", WU_getSystemDirectory(), longNative.c_str() + prefix);
    else
        out = path;
}

// A snapshot key's name for a folder, and back.
void folderKeyName(const char* folder, tstr& out)
{
    out = folder;
    tstrReplaceChar(out.buffer(), '\\', '/');
}

// " (hidden+system)", " (hidden)", " (system)" or nothing.
void appendAttributes(tstr& text, DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    bool hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    bool system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    if (hidden && system)
        text.appendFormat(" (%s+%s)", msg(MSG_HIDDEN), msg(MSG_SYSTEM));
    else if (hidden || system)
        text.appendFormat(" (%s)", msg(hidden ? MSG_HIDDEN : MSG_SYSTEM));
}

// The shortcut description of the snapshot record when it is a shortcut,
// else of the live one; empty for an ordinary file.
void shortcutDescription(const FileInfo& live, const FileInfo& snapshot, tstr& out)
{
    out = "";
    if (snapshot.isShortcut())
        snapshot.describeShortcut(out);
    else if (live.isShortcut())
        live.describeShortcut(out);
}

// "Shortcut name (path)" or "File path (attributes)".
void fileTitle(const char* path, const FileInfo& live, const FileInfo& snapshot, tstr& out)
{
    if (live.isShortcut() || snapshot.isShortcut()) {
        out.format(msg(MSG_SHORTCUT_ITEM), snapshot.getName(), path);
    } else {
        out.format(msg(MSG_FILE_ITEM), path);
        appendAttributes(out, live.attributes());
    }
}

void appendDescription(tstr& title, const char* description)
{
    if (description[0] == 0)
        return;
    title.append(" ");
    title.append(description);
}

void showFailure(RunContext& run, int message, const char* path)
{
    tstr text;
    text.format(msg(message), path);
    VORN_log("%s", text.c_str());
    run.ask(text, MB_OK | MB_ICONWARNING);
}

// The path of a disabled (action 2) or re-enabled (action 3) file; false when
// the path is not in the state the action needs.
bool renamedPath(int action, const char* path, tstr& out)
{
    // The marker in the name only, as for the problem's flag: a folder of
    // the path may carry one in its own name.
    const char* fileName = tsplitPath(path);
    int position = 0;
    int length = findDisabledMarker(fileName, &position);
    if (length > 0)
        position += (int)(fileName - path);
    int pathLength = (int)strlen(path);
    bool endsWithMarker = length > 0 && position + length == pathLength;
    if (action == ACTION_DISABLE) {
        if (endsWithMarker)
            return false;
        out.format("%s%c%s", path, '.', disabledMarker());
        return true;
    }
    if (!endsWithMarker || position < 1 || path[position - 1] != '.')
        return false;
    out.assign(path, position - 1);
    return true;
}

}  // namespace

// The names of one folder listing, without regard to case: a snapshot entry
// whose file was listed needs no further look at the disk.
class NameSet {
public:
    // `names`: each name followed by a zero byte.
    explicit NameSet(const std::string& names)
    {
        for (size_t at = 0; at < names.size(); at += strlen(names.c_str() + at) + 1)
            m_names.insert(_fold(names.c_str() + at));
    }
    bool contains(const char* name) const { return m_names.count(_fold(name)) != 0; }

private:
    static std::string _fold(const char* name) { return folded(name); }
    std::unordered_set<std::string> m_names;
};

// ---- Name patterns

void NamePatterns::assign(const xstr_array& patterns)
{
    m_suffixes.clear();
    m_names.clear();
    m_others.clear();
    for (int i = 0; i < patterns.count(); ++i) {
        const char* pattern = patterns[i];
        // An empty piece (a list ending with ",") matches no name.
        if (pattern[0] == 0)
            continue;
        bool wild = strpbrk(pattern + 1, "*?") != nullptr;
        if (pattern[0] == '*' && !wild)
            m_suffixes.push_back(folded(pattern + 1));
        else if (pattern[0] != '*' && pattern[0] != '?' && !wild)
            m_names.push_back(folded(pattern));
        else
            m_others.push_back(folded(pattern));
    }
}

bool NamePatterns::matches(const char* name) const
{
    return matchesFolded(folded(name));
}

bool NamePatterns::matchesFolded(const std::string& lower) const
{
    for (const std::string& suffix : m_suffixes)
        if (endsWith(lower, suffix))
            return true;
    for (const std::string& plain : m_names)
        if (lower == plain)
            return true;
    for (const std::string& pattern : m_others)
        if (twildcardMatch(lower.c_str(), pattern.c_str(), false))
            return true;
    return false;
}

// ---- Defaults, migration

void storeFileScannerDefaults()
{
    {
        tProfile settings(PF_INI | PF_READONLY, nullptr, nullptr);
        tProfile specs(settings, KEY_MONITORED_FILES);
        if (specs.isOpen() && !specs.isEmpty())
            return;
    }
    // The program's own change (after the user emptied the list, say): the
    // digest of Orvane.ini follows it, so the next run does not take it for
    // a change from outside.
    SettingsChange change;
    {
        tProfile specs(PF_INI, KEY_MONITORED_FILES, nullptr);
        if (!specs.isEmpty())
            return;
        int number = 1;
        for (const char* spec : DEFAULT_SPECS) {
            char name[8];
            tsprintf(name, sizeof name, "%04d", number++);
            specs.setString(name, spec);
        }
    }
    change.finish();
}

void migrateFileSnapshot(const char* oldVersion)
{
    if (oldVersion == nullptr || strcmp(oldVersion, "1.500") >= 0)
        return;
    tProfile root(PF_INI, nullptr, nullptr);
    if (root.hasSubkey(KEY_OLD_SNAPSHOT))
        root.deleteKey(KEY_OLD_SNAPSHOT, true);
}

// ---- The run

FileScanner::FileScanner(RunContext& run, bool quick)
    : Scanner(run), m_quick(quick), m_firstRealSystemFolder(false), m_recordNewFolders(false),
      m_executablesOnly(false), m_reportingLive(nullptr)
{
}

void FileScanner::run()
{
    tAssert::trace(TL_CALLS, "+FileScanner::run(quick=%d)", (int)m_quick);
    // Held for the whole run: every profile below shares its tree.
    tProfile root(PF_INI, nullptr, nullptr);
    m_ignored.assign(m_run.options().ignoredFiles);
    m_volatile.assign(m_run.options().volatileFiles);
    m_count = 0;
    if (m_run.options().review) {
        // Only the startup folders: a gauge without a known total.
        m_total = 0;
        _scanStartupFolders(root);
    } else {
        if (!m_quick)
            VORN_log("%s", msg(MSG_AREA_DEEP_FILE_SCAN));
        root.getInt(KEY_TOTAL, &m_total, DEFAULT_TOTAL);
        _scanStartupFolders(root);
        _scanMonitoredSpecs(root);
        // An unchanged total is not written: a run that found nothing new
        // then leaves Orvane.ini as it was.
        if (!m_run.incomplete() && ((int)m_count != m_total || !root.hasValue(KEY_TOTAL)))
            root.setInt(KEY_TOTAL, (int)m_count);
    }
    tAssert::trace(TL_CALLS, "-FileScanner::run");
}

// One step of progress, over a file or folder path the scan has made.
void FileScanner::_step(const char* path)
{
    progress(path);
}

void FileScanner::_scanStartupFolders(tProfile& root)
{
    tProfile area(root, KEY_STARTUP_FOLDERS);
    if (!m_reporter->startSnapshot(area, MSG_AREA_STARTUP_FOLDERS, false))
        return;
    // A snapshot of an earlier layout may lack a folder that "User Shell
    // Folders" redirects: what it holds was there before, taken in once.
    m_recordNewFolders = !m_run.recording() && !hasCurrentLayout(area);
    for (const auto& folder : STARTUP_FOLDERS) {
        if (m_run.cancelled())
            break;
        tstr path;
        startupFolderPath(folder.root, folder.userShellValue, folder.shellValue, path);
        // A shortcut's content is read at each run anyway: no quick scan here.
        if (!path.isEmpty())
            _scanDirectory(path, area, true, false);
    }
    m_recordNewFolders = false;
    if (!m_run.cancelled() && !m_run.options().review)
        setCurrentLayout(area);
    m_reporter->endSnapshot();
}

void FileScanner::_scanMonitoredSpecs(tProfile& root)
{
    tProfile area(root, KEY_FILES);
    tProfile specs(root, KEY_MONITORED_FILES, PF_READONLY);
    int areaMessage = m_quick ? MSG_AREA_QUICK_FILE_SCAN : MSG_AREA_DEEP_FILE_SCAN;
    bool before =
        WU_is64BitWindows() && area.hasValue(KEY_SNAPSHOT_DATE) && !area.hasValue(KEY_REAL_SYSTEM_FOLDER);
    if (!m_reporter->startSnapshot(area, areaMessage, false))
        return;
    m_firstRealSystemFolder = before && !m_run.recording();
    if (m_firstRealSystemFolder)
        _moveRedirectedRecords(area);
    tstr name, spec;
    for (int i = 0; !m_run.cancelled() && specs.enumValue(i, name); ++i) {
        specs.getString(name, spec, "");
        _scanSpec(area, spec);
    }
    // Built-in folders first watched by this layout: recorded, not reported.
    m_recordNewFolders = !m_run.recording() && !hasCurrentLayout(area);
    for (int i = 0; !m_run.cancelled() && i < (int)(sizeof BUILT_IN_SPECS / sizeof BUILT_IN_SPECS[0]); ++i)
        _scanSpec(area, BUILT_IN_SPECS[i]);
    _scanPlaces(area);
    m_recordNewFolders = false;
    if (!m_run.cancelled())
        setCurrentLayout(area);
    if (!m_run.cancelled())
        _checkDeletedEntries(area, nullptr, nullptr);
    if (WU_is64BitWindows() && !m_run.cancelled())
        area.setInt(KEY_REAL_SYSTEM_FOLDER, 1);
    m_firstRealSystemFolder = false;
    m_reporter->endSnapshot();
}

// A snapshot of the files made by the 32-bit program on 64-bit Windows before
// it watched the real system folder: what it recorded under the system
// folder's redirected paths was SysWOW64's content, and moves to SysWOW64's
// keys; the real system folder is then seen for the first time.
void FileScanner::_moveRedirectedRecords(tProfile& area)
{
    tAssert::trace(TL_CALLS, " FileScanner::_moveRedirectedRecords");
    tstr name, path, twin, twinName;
    std::vector<std::string> folders;
    for (int i = 0; area.enumSubkey(i, name); ++i)
        folders.push_back(name.c_str());
    for (const std::string& folder : folders) {
        path = folder.c_str();
        tstrReplaceChar(path.buffer(), '/', '\\');
        if (!isRedirectedSystemPath(path) || !WU_sysWow64Twin(path, twin))
            continue;
        folderKeyName(twin, twinName);
        if (area.hasSubkey(twinName))
            continue;
        tProfile from(area, folder.c_str());
        tProfile to(area, twinName);
        if (to.copyKey(from))
            area.deleteKey(folder.c_str(), true);
    }
    // Single files, named by their paths.
    tstr entry, text;
    for (int i = 0; area.enumValue(i, entry);) {
        path = entry;
        tstrHtmlDecode(path.buffer(), path.length() + 1, path.c_str(), path.length());
        if (isRedirectedSystemPath(path) && WU_sysWow64Twin(path, twin)) {
            FileInfo record(area, path);
            if (!record.isMissing() && area.getString(entry, text, nullptr)) {
                FileInfo moved(area, twin);
                if (moved.isMissing()) {
                    FileInfo::entryName(twin, twinName);
                    area.setString(twinName, text);
                }
                if (area.deleteValue(entry))
                    continue;
            }
        }
        ++i;
    }
}

// The places where code is picked up, named by this user's and machine's
// folders. A file or folder that the snapshot lacks while the layout is
// older was there before: recorded, as a new folder is.
void FileScanner::_scanPlaces(tProfile& area)
{
    for (const PlaceFolder& place : placeFolderSpecs()) {
        FileSpec parsed;
        // A folder whose path the code page cannot write (a "?" for a
        // character it lacks) is left out: the user cannot mend a built-in
        // watch entry.
        if (m_run.cancelled() || !parseFileSpec(place.spec.c_str(), parsed))
            continue;
        RecordingScope recording(m_run, m_recordNewFolders && !parsed.directory &&
                                            FileInfo(area, parsed.path).isMissing());
        m_executablesOnly = place.executablesOnly;
        _scanSpec(area, place.spec.c_str());
        m_executablesOnly = false;
    }
}

void FileScanner::_scanSpec(tProfile& area, const char* spec)
{
    FileSpec parsed;
    if (!parseFileSpec(spec, parsed)) {
        m_reporter->reportWarning(this, msg(MSG_INVALID_CONFIGURATION), spec, PROBLEM_NEVER_NORMAL);
        return;
    }
    _scanPath(area, parsed);
    // On 64-bit Windows the system folder's twin in SysWOW64 holds the
    // 32-bit system files: watched the same way.
    FileSpec twin = parsed;
    if (isRedirectedSystemPath(parsed.path) && WU_sysWow64Twin(parsed.path, twin.path) && !m_run.cancelled())
        _scanPath(area, twin);
}

void FileScanner::_scanPath(tProfile& area, const FileSpec& parsed)
{
    // A single file is compared by content: one file costs little, and the
    // files named singly are those whose times may be kept when changed.
    if (parsed.directory) {
        _scanDirectory(parsed.path, area, parsed.filtered, m_quick);
    } else {
        // Met for the first time with the real system folder: recorded.
        RecordingScope recording(m_run, m_firstRealSystemFolder && isSystemFolderPath(parsed.path) &&
                                            FileInfo(area, parsed.path).isMissing());
        _checkFile(parsed.path, parsed.path, area, false, false, nullptr);
    }
}

void FileScanner::_scanDirectory(const char* path, tProfile& area, bool filter, bool quick)
{
    tstrBuf<MAX_PATH> folder;
    longFolderPath(path, folder);
    _step(folder);
    tFileFinder finder;
    // A folder that cannot be listed (missing, no access) keeps its records.
    if (!finder.start(nativeOf(folder), "*"))
        return;
    tstr keyName;
    folderKeyName(folder, keyName);
    // A folder of the system folders met for the first time when the real
    // system folder is watched at last is recorded as a new area is.
    RecordingScope recording(
        m_run, ((m_firstRealSystemFolder && isSystemFolderPath(folder)) || m_recordNewFolders) &&
                   !area.hasSubkey(keyName));
    tProfile key(area, keyName);
    // Records met in the listing: when every record of the folder was, none
    // is of a file that went, and the records need no second look.
    int records = key.valueCount(), met = 0;
    std::string listed; // each name followed by a zero byte: one block for them all
    std::vector<unsigned> hashes;
    tstrBuf<MAX_PATH> full;
    while (!m_run.cancelled() && finder.next()) {
        const WIN32_FIND_DATAA& entry = finder.data();
        const char* name = entry.cFileName;
        // A name the code page cannot write names another entry or none:
        // the entry is reported by its own name and reached by it alone.
        if (!finder.isExact()) {
            _reportWideEntry(folder, finder.wideName(), entry.dwFileAttributes, filter);
            continue;
        }
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        tjoinPath(folder, name, full);
        listed.append(name, strlen(name) + 1);
        hashes.push_back(TINI_nameHash(name));
        if (m_executablesOnly &&
            ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !isExecutableFileName(name)))
            continue;
        bool recorded = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                            ? _checkSubdirectory(name, full, key, entry)
                            : _checkFile(name, full, key, filter, quick, &entry);
        met += recorded ? 1 : 0;
    }
    finder.end();
    if (!m_run.cancelled() && !(met == records && allDistinct(hashes))) {
        NameSet names(listed);
        _checkDeletedEntries(key, folder, &names);
    }
}

bool FileScanner::_checkFile(const char* name, const char* path, tProfile& key, bool filter, bool quick,
                             const WIN32_FIND_DATAA* entry)
{
    std::string lower = filter ? folded(name) : std::string();
    if (filter && m_ignored.matchesFolded(lower))
        return false;
    _step(path);
    FileInfo snapshot(key, name);
    bool recorded = !snapshot.isMissing();
    FileInfo live(path, quick, entry);
    if ((live.flags() & FI_UNREADABLE) && !pathExists(path))
        return recorded;
    bool isVolatile = filter && m_volatile.matchesFolded(lower);
    bool compared = !(snapshot.flags() & FI_VOLATILE_USER) && !isVolatile;
    bool changed = false;
    if (compared) {
        live.computeHash(HASH_OWN);
        changed = !live.compareWith(snapshot) && !snapshot.isMissing();
    }

    int topic = 0;
    if (snapshot.isMissing()) {
        topic = HELP_FILE_CREATED;
    } else if (live.flags() & FI_UNREADABLE) {
        if (!(snapshot.flags() & FI_UNREADABLE))
            topic = HELP_FILE_UNREADABLE;
    } else if (!compared) {
        if (isVolatile && !(snapshot.flags() & FI_VOLATILE_PATTERN)) {
            snapshot.addFlags(FI_VOLATILE_PATTERN);
            snapshot.save();
        }
    } else if (changed) {
        if (snapshot.flags() & FI_VOLATILE_PATTERN) {
            // Volatile by a pattern that no longer matches: compare from now on.
            snapshot.clearFlags(FI_VOLATILE_PATTERN);
            snapshot.copyFrom(live);
            snapshot.save();
        } else {
            topic = HELP_FILE_MODIFIED;
        }
    }
    if (topic == 0 && m_run.options().review)
        topic = HELP_FILE_REVIEW;
    if (topic != 0)
        _reportFile(topic, name, path, key, live, snapshot, isVolatile, changed);
    return recorded;
}

bool FileScanner::_checkSubdirectory(const char* name, const char* path, tProfile& key,
                                     const WIN32_FIND_DATAA& entry)
{
    _step(path);
    FileInfo snapshot(key, name);
    if (!snapshot.isMissing() && !snapshot.isFile())
        return true;
    tstr item;
    item.format(msg(MSG_DIRECTORY_ITEM), path);
    appendAttributes(item, entry.dwFileAttributes);
    unsigned flags = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE;
    if (hasDisabledMarker(path))
        flags |= PROBLEM_DISABLED;
    _report(KIND_FILE_NEW, HELP_DIRECTORY_CREATED, item, msg(MSG_DIRECTORY_CREATED), flags, path, name, key);
    return !snapshot.isMissing();
}

// Entries whose file or folder is gone: forgotten, or reported with
// MonitorDeletedFiles. `folder` is null for the single files of the area.
void FileScanner::_checkDeletedEntries(tProfile& key, const char* folder, const NameSet* listed)
{
    tstr entry, name, path;
    for (int i = 0; !m_run.cancelled() && key.enumValue(i, entry);) {
        // The area's own values are no file records. They stand in the
        // area's key only: in a folder's key every entry is a file's.
        if (folder == nullptr && (TINI_sameName(entry, KEY_SNAPSHOT_DATE) || TINI_sameName(entry, KEY_LAYOUT) ||
                                  TINI_sameName(entry, KEY_REAL_SYSTEM_FOLDER))) {
            ++i;
            continue;
        }
        name = entry;
        tstrHtmlDecode(name.buffer(), name.length() + 1, name.c_str(), name.length());
        if (listed != nullptr && listed->contains(name)) {
            ++i;
            continue;
        }
        FileInfo record(key, name);
        if (folder != nullptr)
            tjoinPath(folder, name, path);
        else
            path = name;
        if (record.isMissing() || (record.flags() & FI_VOLATILE_USER) || pathExists(path)) {
            ++i;
            continue;
        }
        if (m_run.options().monitorDeletedFiles) {
            _reportDeleted(name, path, key, record);
            // Taken in at once while the area is recorded: the next entry
            // has moved into its place.
            if (key.hasValue(entry))
                ++i;
        } else if (!record.remove()) {
            ++i;  // the same index holds the next entry only when this one went
        }
    }
}

// ---- Problems

void FileScanner::_reportFile(int helpTopic, const char* name, const char* path, tProfile& key, FileInfo& live,
                              FileInfo& snapshot, bool isVolatile, bool changed)
{
    bool review = helpTopic == HELP_FILE_REVIEW;
    tstr item, description, shortcut;
    fileTitle(path, live, snapshot, item);
    shortcutDescription(live, snapshot, shortcut);
    if (review) {
        // The item as it was before it was disabled.
        removeDisabledMarker(item);
        removeDisabledMarker(item);
        description = shortcut;
    } else {
        appendDescription(item, shortcut);
        if (helpTopic == HELP_FILE_CREATED) {
            description = msg(MSG_FILE_CREATED);
        } else if (helpTopic == HELP_FILE_UNREADABLE) {
            description = msg(MSG_FILE_UNREADABLE);
        } else if (live.isShortcut()) {
            live.describeShortcut(shortcut);
            description.format("%s%s", msg(MSG_SHORTCUT_RUNNING), shortcut.c_str());
        } else {
            description = msg(MSG_FILE_MODIFIED);
        }
    }
    unsigned flags = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE;
    // Windows replaces and repairs its own files: a changed one is confirmed
    // or left alone, never renamed or recycled.
    if ((helpTopic == HELP_FILE_MODIFIED || helpTopic == HELP_FILE_UNREADABLE) && isWindowsFile(path))
        flags = PROBLEM_SYSTEM_FILE;
    if (review)
        flags |= PROBLEM_UNCHANGED;
    if (snapshot.isMissing() || changed)
        flags |= PROBLEM_CAN_BE_VOLATILE;
    if (hasDisabledMarker(path))
        flags |= PROBLEM_DISABLED;
    unsigned kind = helpTopic == HELP_FILE_CREATED ? KIND_FILE_NEW : KIND_FILE_CHANGED;
    Problem* problem = TCOUNT::count(TC_PROBLEM, new Problem(this, kind, helpTopic, item, description, flags),
                                     __FILE__, __LINE__);
    problem->m_numbers[FILE_NUMBER_STATE] =
        (isVolatile ? FILE_STATE_VOLATILE : 0) | ((live.flags() & FI_UNREADABLE) ? FILE_STATE_UNREADABLE : 0);
    problem->m_texts[FILE_TEXT_PATH] = path;
    problem->m_texts[FILE_TEXT_NAME] = name;
    problem->m_texts[FILE_TEXT_SNAPSHOT_KEY] = key.keyPath();
    problem->m_texts[FILE_TEXT_QUICK_HASH] = live.quickHash();
    problem->m_texts[FILE_TEXT_DEEP_HASH] = live.deepHash();
    m_reportingLive = &live;
    m_reporter->report(problem);
    m_reportingLive = nullptr;
}

void FileScanner::_reportDeleted(const char* name, const char* path, tProfile& key, const FileInfo& record)
{
    tstr item;
    if (!record.isFile()) {
        item.format(msg(MSG_DIRECTORY_ITEM), path);
    } else if (record.isShortcut()) {
        tstr shortcut;
        item.format(msg(MSG_SHORTCUT_ITEM), name, path);
        record.describeShortcut(shortcut);
        appendDescription(item, shortcut);
    } else {
        item.format(msg(MSG_FILE_ITEM), path);
    }
    int topic = record.isFile() ? HELP_FILE_DELETED : HELP_DIRECTORY_DELETED;
    Problem* problem =
        TCOUNT::count(TC_PROBLEM, new Problem(this, KIND_FILE_CHANGED, topic, item, msg(record.isFile() ? 143 : 145),
                                              PROBLEM_CAN_BE_VOLATILE),
                      __FILE__, __LINE__);
    problem->m_texts[FILE_TEXT_NAME] = name;
    problem->m_texts[FILE_TEXT_SNAPSHOT_KEY] = key.keyPath();
    m_reporter->report(problem);
}

void FileScanner::_report(unsigned kind, int helpTopic, const char* item, const char* description, unsigned flags,
                          const char* path, const char* name, tProfile& key)
{
    Problem* problem = TCOUNT::count(TC_PROBLEM, new Problem(this, kind, helpTopic, item, description, flags),
                                     __FILE__, __LINE__);
    problem->m_texts[FILE_TEXT_PATH] = path;
    problem->m_texts[FILE_TEXT_NAME] = name;
    problem->m_texts[FILE_TEXT_SNAPSHOT_KEY] = key.keyPath();
    m_reporter->report(problem);
}

// ---- Actions

bool FileScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr)
        return false;
    if (problem->m_numbers[FILE_NUMBER_WIDE] != 0)
        return _removeWideEntry(problem);
    tProfile key(PF_INI, problem->m_texts[FILE_TEXT_SNAPSHOT_KEY], nullptr);
    FileInfo record(key, problem->m_texts[FILE_TEXT_NAME]);
    int action = problem->m_action;
    bool keep = action == ACTION_CONFIRM || action == ACTION_VOLATILE;
    bool change = action == ACTION_DISABLE || action == ACTION_ENABLE || action == ACTION_REMOVE;
    switch (problem->m_helpTopic) {
    case HELP_DIRECTORY_CREATED:
        if (keep) {
            FileInfo live(problem->m_texts[FILE_TEXT_PATH], true);
            record.copyFrom(live);
            if (action == ACTION_VOLATILE)
                record.addFlags(FI_VOLATILE_USER);
            return record.save();
        }
        if (change)
            return _fileAction(problem, record);
        break;
    case HELP_FILE_DELETED:
    case HELP_DIRECTORY_DELETED:
        if (action == ACTION_CONFIRM)
            return record.remove();
        if (action == ACTION_VOLATILE) {
            // Never reported again, never forgotten.
            record.addFlags(FI_VOLATILE_USER);
            return record.save();
        }
        break;
    case HELP_FILE_CREATED:
    case HELP_FILE_UNREADABLE:
    case HELP_FILE_MODIFIED:
    case HELP_FILE_REVIEW:
        if (keep)
            return _confirmFile(problem, record);
        if (change)
            return _fileAction(problem, record);
        break;
    }
    VORN_ASSERT_MSG(false, "FileScanner::applyAction: unsupported action");
    return false;
}

// Confirm or Volatile: the file as the scan saw it goes into the snapshot.
bool FileScanner::_confirmFile(Problem* problem, FileInfo& record)
{
    // Taken in while _reportFile reports it: the record it has at hand
    // holds the same hashes (a shortcut is read again: a volatile one was
    // not read by the scan).
    if (m_reportingLive != nullptr && !m_reportingLive->isShortcut() &&
        strcmp(m_reportingLive->getName(), problem->m_texts[FILE_TEXT_PATH]) == 0) {
        record.copyFrom(*m_reportingLive);
    } else {
        FileInfo live(problem->m_texts[FILE_TEXT_PATH], true);
        if (live.isShortcut())
            live.computeHash(HASH_OWN);
        else
            live.setHashes(problem->m_texts[FILE_TEXT_QUICK_HASH], problem->m_texts[FILE_TEXT_DEEP_HASH]);
        record.copyFrom(live);
    }
    if (problem->m_action == ACTION_VOLATILE)
        record.addFlags(FI_VOLATILE_USER);
    if (problem->m_numbers[FILE_NUMBER_STATE] & FILE_STATE_VOLATILE)
        record.addFlags(FI_VOLATILE_PATTERN);
    if (problem->m_numbers[FILE_NUMBER_STATE] & FILE_STATE_UNREADABLE)
        record.addFlags(FI_UNREADABLE);
    if (!record.save())
        return false;
    m_run.programTakenIn(problem->m_texts[FILE_TEXT_PATH]);
    return true;
}

bool FileScanner::_fileAction(Problem* problem, FileInfo& record)
{
    if (problem->m_action == ACTION_REMOVE)
        return _recycle(problem, record);
    return _rename(problem, record);
}

// Disable or re-enable: the file changes its name, its record follows.
bool FileScanner::_rename(Problem* problem, FileInfo& record)
{
    int action = problem->m_action;
    tstr oldPath(problem->m_texts[FILE_TEXT_PATH]);
    tstr newPath;
    if (!renamedPath(action, oldPath, newPath)) {
        VORN_ASSERT_MSG(false, action == ACTION_DISABLE ? "FileScanner: the file is disabled already"
                                                        : "FileScanner: the file is not disabled");
        return false;
    }
    if (pathExists(newPath)) {
        // A file that took the original name since the Disable (a program
        // installed again) is not ours to throw away: the user decides.
        if (action == ACTION_ENABLE) {
            tstr text;
            text.format(msg(MSG_NAME_TAKEN), oldPath.c_str(), newPath.c_str());
            VORN_log("%s", text.c_str());
            m_run.ask(text, MB_OK | MB_ICONWARNING);
            return false;
        }
        // An earlier disabled copy of the file: to the recycle bin, where it
        // can be had back.
        if (!_discard(newPath))
            return false;
    }
    if (!MoveFileA(nativeOf(oldPath), nativeOf(newPath))) {
        showFailure(m_run, 62, oldPath);
        return false;
    }
    FileInfo live(newPath, true);
    live.computeHash(HASH_DEEP);
    live.computeHash(HASH_QUICK);
    record.copyFrom(live);
    // A single file's entry is named by its path, a folder's by the file name.
    bool single = strcmp(problem->m_texts[FILE_TEXT_NAME], oldPath) == 0;
    const char* newName = single ? newPath.c_str() : tsplitPath(newPath);
    record.rename(newName);
    VORN_log(msg(action == ACTION_DISABLE ? 126 : 128), oldPath.c_str());
    problem->m_texts[FILE_TEXT_NAME] = newName;
    problem->m_texts[FILE_TEXT_PATH] = newPath;
    // The row shows the file by the name it has now.
    const char* at = tstristr(problem->m_item.c_str(), oldPath);
    if (at != nullptr) {
        int offset = (int)(at - problem->m_item.c_str());
        tstr item;
        item.assign(problem->m_item.c_str(), offset);
        item.append(newPath);
        item.append(at + oldPath.length());
        problem->m_item = item;
    }
    return true;
}

bool FileScanner::_recycle(Problem* problem, FileInfo& record)
{
    if (!_discard(problem->m_texts[FILE_TEXT_PATH]))
        return false;
    record.remove();
    return true;
}

// To the recycle bin; what the bin does not take is deleted for good only
// when the user says so. The log says which happened.
bool FileScanner::_discard(const char* path)
{
    tstr native(nativeOf(path)), why;
    if (WU_recycleBinTakes(native, &why)) {
        if (!WU_recycle(native, false)) {
            showFailure(m_run, 63, path);
            return false;
        }
        VORN_log(msg(MSG_FILE_RECYCLED), path);
        return true;
    }
    tAssert::trace(TL_CALLS, " FileScanner::_discard: %s: %s", path, why.c_str());
    tstr question;
    question.format(msg(MSG_DELETE_PERMANENTLY), path);
    if (m_run.ask(question, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES)
        return false;
    if (!WU_deletePermanently(native)) {
        showFailure(m_run, 63, path);
        return false;
    }
    VORN_log(msg(MSG_FILE_DELETED_PERMANENTLY), path);
    return true;
}

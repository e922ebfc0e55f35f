// The process scanner: the process list through Toolhelp, the paths of the
// executables through Toolhelp module lists or psapi.dll, their digests
// through tHashCodeSha1.
#include "scan/chkProcess.h"

#include "model/messages.h"
#include "model/problem.h"

#include "hashcode/sha1.h"
#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"
#include "t_handle.h"
#include "tprofile.h"
#include "win32/wutil.h"
#include "win32/wwow64.h"

#include <tlhelp32.h>

#include <string.h>

#include <utility>

const char TC_PROCESS_INFO[] = "ProcessInfo";

namespace {

const char* const SNAPSHOT_KEY = "progSnapshot";
const char* const KEY_LOGON_DONE = "logonTimeSnapshotDone";
const char* const KEY_EXE_PATH = "exePath";
const char* const KEY_HASHCODE = "hashcode";
const char* const KEY_FLAGS = "flags";
const char* const KEY_NB_PROCESS = "nbProcess";
const char* const KEY_CRC = "crc"; // the digest of versions before 1.500
// Set once the paths of processes were read by their image names: before,
// the processes of the other bitness had no path (64-bit ones, seen from
// the 32-bit program).
const char* const KEY_IMAGE_PATHS = "imagePaths";

const DWORD TERMINATE_TIMEOUT_MS = 5000;

// ---- psapi.dll, loaded at run time: the 9x family and old NT have none.

typedef BOOL(WINAPI* EnumProcessesFunction)(DWORD* ids, DWORD size, DWORD* needed);
typedef DWORD(WINAPI* GetModuleFileNameExFunction)(HANDLE process, HMODULE module, LPSTR name, DWORD size);

BOOL WINAPI enumProcessesFails(DWORD*, DWORD, DWORD*)
{
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
}

DWORD WINAPI getModuleFileNameExFails(HANDLE, HMODULE, LPSTR, DWORD)
{
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
}

// kernel32 from Windows Vista on: the path of any process, 64-bit ones too.
typedef BOOL(WINAPI* QueryFullProcessImageNameFunction)(HANDLE process, DWORD flags, LPSTR name, DWORD* size);

QueryFullProcessImageNameFunction queryFullProcessImageName()
{
    static const QueryFullProcessImageNameFunction query =
        (QueryFullProcessImageNameFunction)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                 "QueryFullProcessImageNameA");
    return query;
}

EnumProcessesFunction g_enumProcesses = nullptr;
GetModuleFileNameExFunction g_getModuleFileNameEx = nullptr;

// Once per process (the library stays loaded); a missing function is
// replaced by one that always fails, so that callers need no test.
void loadPsapi()
{
    if (g_enumProcesses != nullptr)
        return;
    HMODULE psapi = LoadLibraryA("psapi.dll");
    if (psapi != nullptr) {
        g_enumProcesses = (EnumProcessesFunction)(void*)GetProcAddress(psapi, "EnumProcesses");
        g_getModuleFileNameEx =
            (GetModuleFileNameExFunction)(void*)GetProcAddress(psapi, "GetModuleFileNameExA");
    }
    if (g_enumProcesses == nullptr)
        g_enumProcesses = &enumProcessesFails;
    if (g_getModuleFileNameEx == nullptr)
        g_getModuleFileNameEx = &getModuleFileNameExFails;
}

// True only when the process can be seen to have ended; one that cannot be
// opened may still run.
bool hasEnded(DWORD pid)
{
    tHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
    if (!process)
        return false;
    DWORD code = 0;
    return GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE;
}

// The SHA-1 digest of the file as 40 hex digits; false when it cannot be
// opened or read to the end.
bool digestOf(const char* path, char digest[tHashCode::HEX_DIGEST_SIZE])
{
    digest[0] = 0;
    // The path is the system's: a 32-bit process reaches the real system
    // folder by another name.
    tstr native;
    WU_nativePath(path, native);
    tHashCodeSha1 hash;
    if (!hash.hashFile(native))
        return false;
    hash.getHexDigest(digest, tHashCode::HEX_DIGEST_SIZE);
    return true;
}

bool isNamed(const char* path, const char* name)
{
    return lstrcmpiA(tsplitPath(path), name) == 0;
}

// An accepted digest; none when there is none to accept, so that the next
// check stores the digest it computes instead of reporting a change.
bool storeDigest(tProfile& section, const char* digest)
{
    if (digest[0] != 0)
        return section.setString(KEY_HASHCODE, digest);
    return section.deleteValue(KEY_HASHCODE) || !section.hasValue(KEY_HASHCODE);
}

// A confirmed executable's signer goes into the snapshot with it.
bool takenIn(RunContext& run, bool stored, const char* path)
{
    if (stored)
        run.programTakenIn(path);
    return stored;
}

bool addFlag(tProfile& section, int flag)
{
    int flags = 0;
    section.getInt(KEY_FLAGS, &flags, 0);
    return section.setInt(KEY_FLAGS, flags | flag);
}

} // namespace

ProcessInfo::ProcessInfo(const char* name)
    : m_pid1(0), m_pid2(0), m_state(0), m_count(0), m_pathKnown(false), m_newlyReachable(true), m_name(name)
{
}

ProcessScanner::ProcessScanner(RunContext& run)
    : Scanner(run), m_entryCount(0), m_progressIndex(0), m_recordingCounts(false), m_countsCleared(false),
      m_beforeImagePaths(false), m_lastPathNewlyReachable(false),
      // True until the sessions are counted. The count comes before any
      // comparison or recording of instance counts, so a machine found to
      // run several sessions gets none of them, and its logon-time snapshot
      // is not marked as taken.
      m_singleSession(true)
{
}

ProcessScanner::~ProcessScanner()
{
    for (ProcessMap::value_type& item : m_processes)
        delete TCOUNT::uncount(TC_PROCESS_INFO, item.second);
}

const ProcessInfo* ProcessScanner::find(const char* name) const
{
    ProcessMap::const_iterator found = m_processes.find(name);
    return found == m_processes.end() ? nullptr : found->second;
}

// ---- The check

void ProcessScanner::run()
{
    tAssert::trace(TL_CALLS, "+ProcessScanner::run()");
    if (m_run.options().review) {
        tAssert::trace(TL_CALLS, "-ProcessScanner::run: not in a startup review");
        return;
    }
    loadPsapi();
    tProfile profile(PF_INI, SNAPSHOT_KEY, nullptr);
    m_beforeImagePaths = profile.hasValue("snapshotDate") && !profile.hasValue(KEY_IMAGE_PATHS);
    // The list first: the sessions it shows choose the area, and whether the
    // instance counts are recorded, before anything is logged or cleared.
    bool listed = _listProcesses();
    bool atLogon = m_run.options().logon && m_singleSession;
    // The instance counts are recorded by the scanner itself, not by a
    // forced recording of the area: that would accept every new, moved or
    // modified executable of the moment without asking.
    if (m_reporter->startSnapshot(profile, atLogon ? MSG_AREA_LOGON_PROCESSES : MSG_AREA_PROCESSES, false)) {
        int done = 0;
        profile.getInt(KEY_LOGON_DONE, &done, 0);
        m_recordingCounts = atLogon && (done == 0 || m_run.recording());
        if (m_recordingCounts && !m_run.recording())
            VORN_log(msg(MSG_AREA_SNAPSHOT_CREATION), msg(MSG_AREA_LOGON_PROCESSES));
        _checkRunningProcesses(profile, listed);
        m_reporter->endSnapshot();
        // Once the counts are cleared, only counts taken in full, in a single
        // session, make the logon-time snapshot; otherwise the next logon run
        // records them again (instead of comparing with counts of 0).
        if (m_countsCleared) {
            bool taken = m_recordingCounts && m_singleSession && !m_run.cancelled();
            profile.setInt(KEY_LOGON_DONE, taken ? 1 : 0);
        }
        if (listed && !m_run.cancelled() && !profile.hasValue(KEY_IMAGE_PATHS))
            profile.setInt(KEY_IMAGE_PATHS, 1);
    }
    tAssert::trace(TL_CALLS, "-ProcessScanner::run");
}

// The process list: every entry collected under its name, the entries
// counted, and the sessions told by the csrss.exe and winlogon.exe
// instances. False when the list cannot be taken.
bool ProcessScanner::_listProcesses()
{
    m_entryCount = 0;
    int csrss = 0, winlogon = 0;
    tFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    bool listed = snapshot && Process32First(snapshot.get(), &entry) && entry.dwSize == sizeof entry;
    if (listed) {
        do {
            // Sessions are counted on the list itself: the paths of these
            // system processes are often out of reach.
            if (isNamed(entry.szExeFile, "csrss.exe"))
                csrss++;
            else if (isNamed(entry.szExeFile, "winlogon.exe"))
                winlogon++;
            if (entry.th32ProcessID != 0)
                _collect(entry.th32ProcessID, entry.th32ModuleID, entry.szExeFile);
            m_entryCount++;
            entry.dwSize = sizeof entry;
        } while (Process32Next(snapshot.get(), &entry));
    }
    snapshot.reset();

    tAssert::trace(TL_CALLS, " ProcessScanner::_checkRunningProcesses: nbCsrss=%d, nbWinlogon=%d", csrss,
                   winlogon);
    if (csrss != winlogon)
        tAssert::trace(TL_ERR,
                       " ProcessScanner::_checkRunningProcesses: nbCsrss=%d, nbWinlogon=%d (these should "
                       "have been equal)",
                       csrss, winlogon);
    // Each interactive session has its csrss.exe and winlogon.exe.
    m_singleSession = !(csrss >= 2 && winlogon == csrss);
    return listed;
}

void ProcessScanner::_checkRunningProcesses(tProfile& profile, bool listed)
{
    if (!listed) {
        m_reporter->reportWarning(this, nullptr, nullptr, WARNING_FLAGS);
    } else if (m_run.recording() || m_recordingCounts) {
        _clearCounts(profile);
        m_countsCleared = true;
    }
    m_progressIndex = 0;
    for (ProcessMap::value_type& item : m_processes) {
        if (m_run.cancelled())
            break;
        _checkProcess(profile, *item.second);
    }
}

// The instance counts of every name are recorded afresh.
void ProcessScanner::_clearCounts(tProfile& profile)
{
    tstr name;
    for (int index = 0; profile.enumSubkey(index, name); index++) {
        tProfile section(profile, name);
        section.deleteValue(KEY_NB_PROCESS);
    }
}

// One process entry of the list: its path, and the instance counted under
// its name.
void ProcessScanner::_collect(DWORD pid, DWORD moduleId, const char* listedName)
{
    tstrBuf<MAX_PATH> name(listedName), path;
    m_lastPathNewlyReachable = false;
    if (!_getProcessPath(pid, moduleId, name, path)) {
        if (lstrcmpiA(name, "System") == 0) // the system's own pseudo-process
            return;
        if (!_isStillRunning(pid, name)) // it ended meanwhile
            return;
        // Without the debug privilege many system processes are out of
        // reach: they are ignored, and get no entry that would report them.
        if (!m_run.options().debugPrivilege)
            return;
    }
    ProcessInfo*& slot = m_processes[name.c_str()];
    if (slot == nullptr)
        slot = TCOUNT::count(TC_PROCESS_INFO, new ProcessInfo(name), __FILE__, __LINE__);
    ProcessInfo& info = *slot;

    bool known = !path.isEmpty();
    if (known)
        info.m_pathKnown = true;
    if (!known || !m_lastPathNewlyReachable)
        info.m_newlyReachable = false;
    const char* shown = known ? path.c_str() : msg(MSG_UNRETRIEVABLE_PATH);
    info.m_count++;
    if (info.m_state == 0) {
        info.m_state = 1;
        info.m_path1 = shown;
        info.m_pid1 = pid;
    } else if (info.m_state == 1 && lstrcmpiA(shown, info.m_path1) != 0) {
        info.m_state = 2;
        info.m_path2 = shown;
        info.m_pid2 = pid;
    }
}

void ProcessScanner::_checkProcess(tProfile& profile, ProcessInfo& info)
{
    m_run.progress((int)m_progressIndex, (int)m_entryCount, info.m_name);
    m_progressIndex++;

    tProfile section(profile, info.m_name);
    int accepted = 0;
    section.getInt(KEY_FLAGS, &accepted, 0);
    tstr exePath;
    section.getString(KEY_EXE_PATH, exePath, "");
    tstr item, description;

    if (info.m_state == 2) {
        // The instance that runs from the accepted path is the first one.
        if (lstrcmpiA(info.m_path2, exePath) == 0) {
            std::swap(info.m_path1, info.m_path2);
            std::swap(info.m_pid1, info.m_pid2);
        }
        item.format(msg(MSG_PROCESS_ITEM_WITH_PATH), info.m_name.c_str(), info.m_path1.c_str());
        description.format(msg(MSG_PROCESS_SAME_NAME_OTHER_FILE), info.m_path2.c_str());
        _report(KIND_PROCESS_TWO_PATHS, HELP_PROCESS_TWO_PATHS, item, description,
                PROBLEM_NEVER_NORMAL | PROBLEM_CAN_REMOVE, info, "");
        return;
    }

    if (!(accepted & PROCESS_ACCEPT_NO_PATH) && !info.m_pathKnown) {
        item.format(msg(MSG_PROCESS_ITEM), info.m_name.c_str());
        _report(KIND_PROCESS_NO_PATH, HELP_PROCESS_NO_PATH, item, msg(MSG_NO_EXECUTABLE_PATH),
                PROBLEM_CAN_REMOVE, info, "");
    }

    // A file that opens but cannot be read to the end counts as unreadable:
    // no partial digest is compared or stored.
    char digest[tHashCode::HEX_DIGEST_SIZE] = "";
    bool readable = info.m_pathKnown && digestOf(info.m_path1, digest);
    if (!(accepted & PROCESS_ACCEPT_UNREADABLE) && info.m_pathKnown && !readable) {
        item.format(msg(MSG_PROCESS_ITEM_WITH_PATH), info.m_name.c_str(), info.m_path1.c_str());
        _report(KIND_PROCESS_UNREADABLE, HELP_PROCESS_UNREADABLE, item, msg(MSG_CANNOT_ACCESS_EXECUTABLE),
                PROBLEM_CAN_REMOVE, info, "");
    }

    bool modified = false;
    if (readable) {
        tstr stored;
        if (section.getString(KEY_HASHCODE, stored, ""))
            modified = strcmp(stored, digest) != 0;
        else
            section.setString(KEY_HASHCODE, digest);
    }

    bool newOrMoved = false;
    if (info.m_pathKnown && lstrcmpiA(info.m_path1, exePath) != 0) {
        newOrMoved = true;
        if (!exePath.isEmpty()) {
            item.format(msg(MSG_PROCESS_ITEM_WITH_PATH), info.m_name.c_str(), exePath.c_str());
            description.format(msg(MSG_PROCESS_PATH_CHANGED), info.m_path1.c_str());
            _report(KIND_PROCESS_MOVED, HELP_PROCESS_MOVED, item, description, PROBLEM_CAN_REMOVE, info,
                    digest);
            modified = false; // the move says it all
        } else {
            item.format(msg(MSG_PROCESS_ITEM_WITH_PATH), info.m_name.c_str(), info.m_path1.c_str());
            // A process whose path only the image name could tell, met for
            // the first time by a snapshot made before: recorded as a new
            // area is, not reported as new.
            RecordingScope recording(m_run, m_beforeImagePaths && info.m_newlyReachable);
            if (m_run.recording()) {
                description.format(msg(MSG_INSTANCE_COUNT), info.m_count);
            } else {
                description = msg(MSG_PROCESS_FIRST_SEEN);
                if (info.m_count > 1)
                    description.appendFormat(msg(MSG_INSTANCES_SUFFIX), info.m_count);
            }
            _report(KIND_PROCESS_NEW, HELP_PROCESS_NEW, item, description, PROBLEM_CAN_REMOVE, info, digest);
        }
        exePath = info.m_path1;
    }

    if (modified) {
        item.format(msg(MSG_PROCESS_ITEM_WITH_PATH), info.m_name.c_str(), exePath.c_str());
        _report(KIND_PROCESS_MODIFIED, HELP_PROCESS_MODIFIED, item, msg(MSG_PROCESS_FILE_MODIFIED),
                PROBLEM_CAN_REMOVE, info, digest);
    }

    if (m_run.options().logon && m_singleSession)
        _checkCount(section, info, exePath, newOrMoved);
}

// The number of instances at logon time: recorded afresh (written to the
// log as a recording of the area would), or compared with the accepted one
// (fewer instances are normal).
void ProcessScanner::_checkCount(tProfile& section, ProcessInfo& info, const char* exePath, bool newOrMoved)
{
    tstr item, description;
    if (exePath[0] != 0)
        item.format(msg(MSG_PROCESS_ITEM_WITH_PATH), info.m_name.c_str(), exePath);
    else
        item.format(msg(MSG_PROCESS_ITEM), info.m_name.c_str());
    if (m_recordingCounts) {
        description.format(msg(MSG_INSTANCES_AT_LOGON), info.m_count);
        VORN_log("%s : %s", item.c_str(), description.c_str());
        section.setInt(KEY_NB_PROCESS, info.m_count);
        return;
    }
    if (newOrMoved)
        return;
    int accepted = 0;
    section.getInt(KEY_NB_PROCESS, &accepted, 0);
    if (info.m_count <= accepted)
        return;
    description.format(msg(MSG_INSTANCES_CHANGED), info.m_count, accepted);
    _report(KIND_PROCESS_MORE_INSTANCES, HELP_PROCESS_MORE_INSTANCES, item, description, 0, info, "");
}

// texts[0] the digest computed, texts[1] the snapshot section, texts[2] the
// name, by which applyAction finds the ProcessInfo again (a pointer does not
// fit in the problem's 32-bit numbers on a 64-bit build).
void ProcessScanner::_report(unsigned kind, int helpTopic, const char* item, const char* description,
                             unsigned flags, const ProcessInfo& info, const char* digest)
{
    Problem* problem = TCOUNT::count(TC_PROBLEM, new Problem(this, kind, helpTopic, item, description, flags),
                                     __FILE__, __LINE__);
    problem->m_texts[PROCESS_TEXT_DIGEST] = digest;
    problem->m_texts[PROCESS_TEXT_SNAPSHOT_KEY].format("%s\\%s", SNAPSHOT_KEY, info.m_name.c_str());
    problem->m_texts[PROCESS_TEXT_NAME] = info.m_name;
    m_reporter->report(problem);
}

// ---- Paths of processes

bool ProcessScanner::_getProcessPath(DWORD pid, DWORD moduleId, tstr& name, tstr& path)
{
    tAssert::trace(TL_DETAILS, "_getProcessPath: processName=%s processId=%x hmodule=%x", name.c_str(),
                   (unsigned)pid, (unsigned)moduleId);
    VORN_ASSERT(pid != 0);
    path = "";
    if (strchr(name, '\\') != nullptr) {
        // The 9x family lists the full path.
        path = name;
        name = tsplitPath(path);
    } else if (_getProcessPathImage(pid, path)) {
        // Before the image names, the 32-bit program could not tell the
        // path of a 64-bit process.
        m_lastPathNewlyReachable = m_beforeImagePaths && WU_is64BitProcess(pid);
    } else if (!_getProcessPathTh32(pid, name, path) && !_getProcessPathPsApi(pid, moduleId, path)) {
        tAssert::trace(TL_DETAILS, "_getProcessPath failed");
        return false;
    }
    _normalizePath(path, name);
    return !path.isEmpty();
}

// The image name of the process, of either bitness (Windows Vista on).
bool ProcessScanner::_getProcessPathImage(DWORD pid, tstr& path)
{
    QueryFullProcessImageNameFunction query = queryFullProcessImageName();
    if (query == nullptr)
        return false;
    tHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    char buffer[MAX_PATH + 1] = "";
    DWORD length = MAX_PATH;
    bool read = process && query(process.get(), 0, buffer, &length) && length > 0 && length < MAX_PATH;
    process.reset();
    if (!read) {
        tAssert::trace(TL_DETAILS, "_getProcessPathImage failed on %x", (unsigned)pid);
        return false;
    }
    path = buffer;
    tAssert::trace(TL_DETAILS, "_getProcessPathImage: path=%s", path.c_str());
    return true;
}

// The first module of the process is its executable.
bool ProcessScanner::_getProcessPathTh32(DWORD pid, const char* name, tstr& path)
{
    tFileHandle modules(hasEnded(pid) ? INVALID_HANDLE_VALUE
                                      : CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    bool found = modules && Module32First(modules.get(), &module) && module.szExePath[0] != 0;
    modules.reset();
    if (!found) {
        tAssert::trace(TL_DETAILS, "_getProcessPathTh32 failed on %s", name);
        return false;
    }
    path = module.szExePath;
    tAssert::trace(TL_DETAILS, "_getProcessPathTh32: path=%s", path.c_str());
    return true;
}

bool ProcessScanner::_getProcessPathPsApi(DWORD pid, DWORD moduleId, tstr& path)
{
    loadPsapi();
    tHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    HANDLE opened = process.get(); // for the trace, after it is closed
    char buffer[MAX_PATH + 1] = "";
    DWORD length = 0;
    if (process) {
        length = g_getModuleFileNameEx(process.get(), (HMODULE)(ULONG_PTR)moduleId, buffer, MAX_PATH);
        process.reset();
    }
    if (length == 0 || length >= MAX_PATH) {
        tAssert::trace(TL_DETAILS, "_getProcessPathPsApi failed (hprocess=%x)", (unsigned)(ULONG_PTR)opened);
        return false;
    }
    path = buffer;
    tAssert::trace(TL_DETAILS, "_getProcessPathPsApi: path=%s", path.c_str());
    return true;
}

// Native paths as the system lists some of its own processes.
void ProcessScanner::_normalizePath(tstr& path, tstr& name)
{
    static const char NT_PREFIX[] = "\\??\\";
    static const char SYSTEM_ROOT[] = "\\SystemRoot\\";
    if (strncmp(path, NT_PREFIX, sizeof NT_PREFIX - 1) == 0) {
        tstr rest(path.c_str() + sizeof NT_PREFIX - 1);
        path = rest;
    } else if (_strnicmp(path, SYSTEM_ROOT, sizeof SYSTEM_ROOT - 1) == 0) {
        // Keeps the backslash after "\SystemRoot".
        tstr rest(path.c_str() + sizeof SYSTEM_ROOT - 2);
        path.format("%s%s", WU_getWindowsDirectory(), rest.c_str());
    }
    tstrBuf<MAX_PATH> longPath;
    if (WU_getLongPathName(path, longPath)) {
        path = longPath;
        name = tsplitPath(path);
    }
}

bool ProcessScanner::_isStillRunning(DWORD pid, const char* name)
{
    tHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
    if (process) {
        DWORD code = 0;
        return GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
    }
    loadPsapi();
    DWORD ids[1024];
    DWORD bytes = 0;
    if (g_enumProcesses(ids, sizeof ids, &bytes)) {
        for (DWORD index = 0; index < bytes / sizeof ids[0]; index++)
            if (ids[index] == pid)
                return true;
        return false;
    }
    return lstrcmpiA(name, "csrss.exe") == 0;
}

// ---- Actions

ProcessInfo* ProcessScanner::_infoOf(Problem* problem)
{
    ProcessMap::iterator found = m_processes.find(problem->m_texts[PROCESS_TEXT_NAME].c_str());
    return found == m_processes.end() ? nullptr : found->second;
}

bool ProcessScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr || problem->m_actions != this)
        return false;
    ProcessInfo* info = _infoOf(problem);
    VORN_ASSERT(info != nullptr);
    if (info == nullptr)
        return false;
    if (problem->m_action == ACTION_REMOVE)
        return _terminate(problem, *info);
    if (problem->m_action == ACTION_CONFIRM) {
        tProfile section(PF_INI, problem->m_texts[PROCESS_TEXT_SNAPSHOT_KEY], nullptr);
        switch (problem->m_helpTopic) {
        case HELP_PROCESS_NO_PATH:
            return addFlag(section, PROCESS_ACCEPT_NO_PATH);
        case HELP_PROCESS_UNREADABLE:
            return addFlag(section, PROCESS_ACCEPT_UNREADABLE);
        case HELP_PROCESS_NEW:
            if (m_run.options().logon && m_singleSession && !section.setInt(KEY_NB_PROCESS, info->m_count))
                return false;
            return takenIn(m_run, section.setString(KEY_EXE_PATH, info->m_path1), info->m_path1);
        case HELP_PROCESS_MOVED:
            return takenIn(m_run,
                           storeDigest(section, problem->m_texts[PROCESS_TEXT_DIGEST]) &&
                               section.setString(KEY_EXE_PATH, info->m_path1),
                           info->m_path1);
        case HELP_PROCESS_MODIFIED:
            return takenIn(m_run, storeDigest(section, problem->m_texts[PROCESS_TEXT_DIGEST]), info->m_path1);
        case HELP_PROCESS_MORE_INSTANCES:
            return section.setInt(KEY_NB_PROCESS, info->m_count);
        }
    }
    VORN_ASSERT_MSG(false, "ProcessScanner::applyAction: action not supported for this problem");
    return false;
}

const char* ProcessScanner::actionQuestion(const Problem& problem) const
{
    return problem.m_action == ACTION_REMOVE ? msg(MSG_CONFIRM_TERMINATE) : nullptr;
}

// Remove: the process is ended by force (the user has said Yes to the
// question of actionQuestion).
bool ProcessScanner::_terminate(Problem* problem, ProcessInfo& info)
{
    bool other = problem->m_helpTopic == HELP_PROCESS_TWO_PATHS;
    DWORD pid = other ? info.m_pid2 : info.m_pid1;
    const char* path = other ? info.m_path2 : info.m_path1;
    // The review may have stayed open a long time: the identifier may belong
    // to another process by now, which must not be ended in its place. The
    // handle is taken before the check and the process ended through it:
    // while it is open the identifier cannot pass to another process.
    tHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process || !_isSameProcess(pid, info, path)) {
        tAssert::trace(TL_ERR, " ProcessScanner::_terminate: process %x is no longer %s", (unsigned)pid,
                       path);
        return false;
    }
    if (!TerminateProcess(process.get(), 0))
        return false;
    WaitForSingleObject(process.get(), TERMINATE_TIMEOUT_MS);
    return true;
}

bool ProcessScanner::_isSameProcess(DWORD pid, const ProcessInfo& info, const char* expectedPath)
{
    tFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    bool same = false;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        if (entry.th32ProcessID != pid)
            continue;
        tstrBuf<MAX_PATH> name(entry.szExeFile), path;
        if (_getProcessPath(pid, entry.th32ModuleID, name, path))
            same = lstrcmpiA(path, expectedPath) == 0;
        else
            same = lstrcmpiA(expectedPath, msg(MSG_UNRETRIEVABLE_PATH)) == 0 &&
                   lstrcmpiA(name, info.m_name) == 0;
        break;
    }
    return same;
}

// ---- Outside a run

bool ProcessScanner::resetLogonCounters()
{
    tProfile profile(PF_INI, SNAPSHOT_KEY, nullptr);
    return profile.setInt(KEY_LOGON_DONE, 0);
}

bool ProcessScanner::upgradeSnapshot(const char* oldVersion)
{
    VORN_ASSERT(tisText(oldVersion));
    if (!tisText(oldVersion) || strcmp(oldVersion, "1.500") >= 0)
        return true;
    tProfile old(PF_READONLY, SNAPSHOT_KEY, nullptr);
    if (!old.isOpen())
        return true;
    tProfile snapshot(PF_INI, SNAPSHOT_KEY, nullptr);
    bool copied = snapshot.copyKey(old);
    tstr name;
    for (int index = 0; snapshot.enumSubkey(index, name); index++) {
        tProfile section(snapshot, name);
        section.deleteValue(KEY_CRC);
        tstr path;
        char digest[tHashCode::HEX_DIGEST_SIZE];
        if (section.getString(KEY_EXE_PATH, path, "") && !path.isEmpty() && digestOf(path, digest))
            section.setString(KEY_HASHCODE, digest);
    }
    return copied;
}

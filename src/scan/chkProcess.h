// The process scanner: the running processes compared with the snapshot of
// processes. For each executable name the snapshot remembers the path of the
// executable, the SHA-1 digest of the file and, for runs at logon, how many
// instances of it ran. Its one action on the live system is to terminate a
// process (Remove).
//
// Snapshot: the section "progSnapshot" of Orvane.ini, with
//   logonTimeSnapshotDone   1 once the instance counts at logon were recorded
//   <name>\exePath          the accepted path of the executable
//   <name>\hashcode         its accepted SHA-1 digest, 40 lower-case hex digits
//   <name>\flags            PROCESS_ACCEPT_* bits
//   <name>\nbProcess        the accepted number of instances at logon time
//   imagePaths              1 once the paths were read by the processes' image
//                           names, which reach 64-bit processes from 32-bit code
// where <name> is the executable's file name (explorer.exe).
#pragma once

#include "scan/scanner.h"

#include "t_string.h"

#include <windows.h>

#include <map>
#include <string>

class tProfile;

extern const char TC_PROCESS_INFO[]; // "ProcessInfo", for the resource counters

// Kinds of the process scanner's problems.
enum ProcessKind {
    KIND_PROCESS_TWO_PATHS = 4,       // two executables run under one name
    KIND_PROCESS_NO_PATH = 2,         // no instance's path could be obtained
    KIND_PROCESS_UNREADABLE = 8,      // the executable cannot be read
    KIND_PROCESS_NEW = 16,            // the snapshot has no path for the name
    KIND_PROCESS_MOVED = 32,          // the path differs from the snapshot's
    KIND_PROCESS_MODIFIED = 64,       // the digest differs from the snapshot's
    KIND_PROCESS_MORE_INSTANCES = 128 // more instances at logon than accepted
};

// Help topics of the process problems; they also tell applyAction what a
// Confirm means.
enum ProcessHelpTopic {
    HELP_PROCESS_NO_PATH = 40,
    HELP_PROCESS_TWO_PATHS = 41,
    HELP_PROCESS_UNREADABLE = 42,
    HELP_PROCESS_NEW = 43,
    HELP_PROCESS_MOVED = 44,
    HELP_PROCESS_MODIFIED = 45,
    HELP_PROCESS_MORE_INSTANCES = 46
};

// Bits of the snapshot value "flags" of a process name.
enum {
    PROCESS_ACCEPT_UNREADABLE = 0x01, // the user accepted that the executable cannot be read
    PROCESS_ACCEPT_NO_PATH = 0x02     // the user accepted that its path cannot be obtained
};

// One executable name of the running processes, as seen in this run.
struct ProcessInfo {
    explicit ProcessInfo(const char* name);

    DWORD m_pid1;     // first instance seen with m_path1
    DWORD m_pid2;     // first instance seen with m_path2
    int m_state;      // 0 no instance yet, 1 all instances share m_path1, 2 a second path was seen
    int m_count;      // running instances with this name
    bool m_pathKnown; // the path of at least one instance could be obtained
    bool m_newlyReachable; // every path came from the image name alone (see ProcessScanner)
    tstr m_name;      // the executable's file name
    tstr m_path1;     // path of the first instance
    tstr m_path2;     // the first path that differs from m_path1 (case ignored)

private:
    ProcessInfo(const ProcessInfo&);
    ProcessInfo& operator=(const ProcessInfo&);
};

// Orders names without regard to case.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    }
};

// The slots of a process problem's data, for its actions (m_texts).
enum ProcessProblemSlot {
    PROCESS_TEXT_DIGEST = 0,       // the SHA-1 digest of the executable
    PROCESS_TEXT_SNAPSHOT_KEY = 1, // the process's key in the snapshot
    PROCESS_TEXT_NAME = 2          // the process name, by which the scanner finds its ProcessInfo
};

class ProcessScanner : public Scanner {
public:
    explicit ProcessScanner(RunContext& run);
    ~ProcessScanner() override;

    // Checks the running processes (area 33), or at logon in a single
    // session the processes with their instance counts (area 72).
    void run() override;
    // Confirm writes the snapshot; Remove terminates the process.
    bool applyAction(Problem* problem) override;
    // Remove asks message 131 (the process is ended by force) first.
    const char* actionQuestion(const Problem& problem) const override;

    // False when the process list showed several interactive sessions (a
    // server with several users logged on): the instance counts of a logon
    // run are then neither compared nor recorded. True until the list is
    // taken.
    bool singleSession() const { return m_singleSession; }

    // Makes the next logon-time run record the instance counts afresh.
    static bool resetLogonCounters();
    // Versions before "1.500" kept the snapshot in the registry with a CRC:
    // copies it into Orvane.ini with SHA-1 digests instead. True when done
    // (or nothing to do).
    static bool upgradeSnapshot(const char* oldVersion);

    // What this run saw; for tests and diagnostics.
    const ProcessInfo* find(const char* name) const;
    unsigned entryCount() const { return m_entryCount; }

protected:
    // The executable's path of process `pid`; `name` is its name from the
    // process list, which may be corrected (9x reports full paths; the long
    // form of the path gives the long name). False (empty `path`) when the
    // path cannot be obtained. Tests replace it to simulate such processes.
    // The image name first (any bitness; Windows Vista on), then Toolhelp's
    // first module, then psapi.
    virtual bool _getProcessPath(DWORD pid, DWORD moduleId, tstr& name, tstr& path);
    bool _getProcessPathImage(DWORD pid, tstr& path);
    bool _getProcessPathTh32(DWORD pid, const char* name, tstr& path);
    bool _getProcessPathPsApi(DWORD pid, DWORD moduleId, tstr& path);
    // "\??\" dropped, "\SystemRoot\" replaced by the Windows folder, then the
    // long form of the path when there is one (and `name` its file name).
    static void _normalizePath(tstr& path, tstr& name);
    // Whether a process whose path could not be read is still running.
    static bool _isStillRunning(DWORD pid, const char* name);

    // Collects the process list; false when it cannot be taken.
    bool _listProcesses();
    // Checks what was collected; `listed` false reports the list's failure.
    void _checkRunningProcesses(tProfile& profile, bool listed);
    void _checkProcess(tProfile& profile, ProcessInfo& info);

private:
    typedef std::map<std::string, ProcessInfo*, NoCaseLess> ProcessMap;

    void _collect(DWORD pid, DWORD moduleId, const char* listedName);
    void _clearCounts(tProfile& profile);
    void _checkCount(tProfile& section, ProcessInfo& info, const char* exePath, bool newOrMoved);
    void _report(unsigned kind, int helpTopic, const char* item, const char* description, unsigned flags,
                 const ProcessInfo& info, const char* digest);
    bool _terminate(Problem* problem, ProcessInfo& info);
    bool _isSameProcess(DWORD pid, const ProcessInfo& info, const char* expectedPath);
    ProcessInfo* _infoOf(Problem* problem);

    ProcessMap m_processes;   // owned ProcessInfo by name
    unsigned m_entryCount;    // process entries enumerated in this run (gauge range)
    unsigned m_progressIndex; // names checked so far (gauge position)
    bool m_recordingCounts;   // this logon run records the instance counts afresh
    bool m_countsCleared;     // the instance counts of the snapshot were cleared in this run
    // The snapshot was made before the paths were read by image names: a
    // process only they reach (64-bit ones, from the 32-bit program) is
    // recorded silently, as a new area is.
    bool m_beforeImagePaths;
    bool m_lastPathNewlyReachable; // the last path found came from the image name alone
    bool m_singleSession;          // one interactive session runs (see singleSession)
};

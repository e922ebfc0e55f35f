// The file scanner: the Start-menu startup folders and the monitored
// directories and single files, compared file by file with their records in
// the snapshot (fileInfo.h), and the file side of the item actions.
//
// Monitored specs are the string values of the settings key "MonitoredFiles":
//   "$windows..."  the Windows folder at the start of the entry
//   "dir\*"        every entry of the folder (not the contents of its subfolders)
//   "dir\*%"       the same with the name filters IgnoredFiles and VolatileFiles
//   anything else  one file
//
// Snapshot: the areas "startupFolders" and "files" of Orvane.ini, each with a
// subkey per folder (its long path with "/" for "\") holding one entry per
// file or subfolder; single files are entries of "files" under their path.
//
// On 64-bit Windows a folder or file in the system folder ("system32") is
// the real one, whichever build runs, and its twin in SysWOW64 (the 32-bit
// system files) is watched with it; "files" then holds "realSystemFolder" = 1.
// A snapshot without it was made by the 32-bit program, which saw SysWOW64
// under the system folder's name: its records move to SysWOW64's names, and
// the real system folder is recorded as a new area is.
#pragma once

#include "model/watchSpec.h"
#include "scan/scanner.h"

#include "t_string.h"

#include <windows.h>

#include <string>
#include <vector>

class FileInfo;
class Problem;
class tProfile;
class NameSet;

// Kinds of the file scanner's problems.
enum { KIND_FILE_NEW = 0x100000, KIND_FILE_CHANGED = 0x200000 };

// Help topics of the file scanner's problems; they also tell applyAction
// what the problem is about.
enum FileHelpTopic {
    HELP_FILE_CREATED = 30,
    HELP_FILE_UNREADABLE = 31,
    HELP_FILE_MODIFIED = 32,
    HELP_FILE_REVIEW = 33,
    HELP_FILE_DELETED = 34,
    HELP_DIRECTORY_CREATED = 35,
    HELP_DIRECTORY_DELETED = 36
};

// Bits of a file problem's m_numbers[FILE_NUMBER_STATE].
enum { FILE_STATE_VOLATILE = 1, FILE_STATE_UNREADABLE = 2 };

// A list of file-name patterns (IgnoredFiles, VolatileFiles) made ready for
// the thousands of names of a scan: the common "*.ext" patterns and plain
// names are compared with the folded name directly, the others go through
// the wildcard match, folded as well. Case is ignored.
class NamePatterns {
public:
    void assign(const xstr_array& patterns);
    bool matches(const char* name) const;
    // The same for a name already in lower case, as the code page has it.
    bool matchesFolded(const std::string& lower) const;

private:
    std::vector<std::string> m_suffixes;  // "*.ext" folded, without the "*"
    std::vector<std::string> m_names;     // plain names, folded
    std::vector<std::string> m_others;    // the other patterns, folded
};

// Writes the built-in monitored specs as "0001", "0002", ... when
// "MonitoredFiles" holds nothing.
void storeFileScannerDefaults();
// Versions before 1.500 kept their file snapshot under "directories": it goes.
void migrateFileSnapshot(const char* oldVersion);

// The slots of a file problem's data, for its actions.
enum FileProblemSlot {
    FILE_NUMBER_STATE = 0,      // m_numbers: FILE_STATE_VOLATILE and FILE_STATE_UNREADABLE bits
    FILE_NUMBER_WIDE = 1,       // m_numbers: 1 for an entry whose name the code page cannot write;
                                // FILE_TEXT_PATH then holds its path in UTF-8
    FILE_TEXT_PATH = 0,         // m_texts: the file's path
    FILE_TEXT_NAME = 1,         // m_texts: its name in the snapshot
    FILE_TEXT_SNAPSHOT_KEY = 2, // m_texts: the snapshot key of its folder
    FILE_TEXT_QUICK_HASH = 3,   // m_texts: the quick hash the scan found
    FILE_TEXT_DEEP_HASH = 4     // m_texts: the deep hash the scan found
};

class FileScanner : public Scanner {
public:
    // `quick`: compare files by their times (content only when they changed)
    // rather than by their content.
    FileScanner(RunContext& run, bool quick);

    void run() override;
    bool applyAction(Problem* problem) override;

private:
    void _scanStartupFolders(tProfile& root);
    void _scanMonitoredSpecs(tProfile& root);
    void _scanPlaces(tProfile& area);
    void _scanSpec(tProfile& area, const char* spec);
    void _scanPath(tProfile& area, const FileSpec& parsed);
    void _moveRedirectedRecords(tProfile& area);
    void _scanDirectory(const char* path, tProfile& area, bool filter, bool quick);
    // Each checks one listed entry; true when the snapshot held a record of it.
    bool _checkFile(const char* name, const char* path, tProfile& key, bool filter, bool quick,
                    const WIN32_FIND_DATAA* entry);
    bool _checkSubdirectory(const char* name, const char* path, tProfile& key, const WIN32_FIND_DATAA& entry);
    void _checkDeletedEntries(tProfile& key, const char* folder, const NameSet* listed);
    // An entry whose name the code page cannot write (chkFileNames.cpp).
    void _reportWideEntry(const char* folder, const wchar_t* name, DWORD attributes, bool filter);
    bool _removeWideEntry(Problem* problem);

    void _reportFile(int helpTopic, const char* name, const char* path, tProfile& key, FileInfo& live,
                     FileInfo& snapshot, bool isVolatile, bool changed);
    void _reportDeleted(const char* name, const char* path, tProfile& key, const FileInfo& record);
    void _report(unsigned kind, int helpTopic, const char* item, const char* description, unsigned flags,
                 const char* path, const char* name, tProfile& key);

    void _step(const char* path);
    bool _confirmFile(Problem* problem, FileInfo& record);
    bool _fileAction(Problem* problem, FileInfo& record);
    bool _rename(Problem* problem, FileInfo& record);
    bool _recycle(Problem* problem, FileInfo& record);
    bool _discard(const char* path);

    bool m_quick;             // quick scan of the monitored folders
    bool m_firstRealSystemFolder; // this run meets the real system folder first (64-bit Windows)
    bool m_recordNewFolders;      // a folder without a snapshot key is recorded (built-in folders new to the
                                  // layout)
    bool m_executablesOnly;       // the folder being listed: only its programs, libraries and scripts
    NamePatterns m_ignored;   // IgnoredFiles of this run
    NamePatterns m_volatile;  // VolatileFiles of this run
    // While _reportFile reports a file: the live record the scan has just
    // made, so that a problem taken in at once (a recording run) needs no
    // second look at the file.
    const FileInfo* m_reportingLive;
};

// FileInfo: the one-line record of a watched file or directory.
//
// A record has two roles. A live record describes the file on disk (its
// attributes, its hash codes or, for a shortcut, what the shortcut runs); a
// snapshot record is the entry of the same name in a directory's snapshot
// key. The file scanner builds one of each and compares them.
//
// Hash codes: the quick hash is the CRC-32 of the creation and last-write
// times (no file content is read), the deep hash the SHA-1 of the content.
//
// Snapshot entry of a record (a string value of the directory's key):
//   name   the file name (a full path for a single-file entry) with "&"
//          written "&amp;" and "=" written "&#61;"
//   text   "%d" with the flags alone, for a directory, an unreadable file or a
//          file volatile by pattern; "%d,0,%s,%s,%s" for a shortcut (flags,
//          target, arguments, working directory, each with "&" and ","
//          escaped the same way); "%d,%s,%s" for another file (flags, quick
//          hash, deep hash).
#pragma once

#include "t_string.h"

#include <windows.h>

class tProfile;

// Record flags, stored in the snapshot.
enum FileInfoFlag {
    FI_FILE = 1,             // a file; clear for a directory
    FI_UNREADABLE = 2,       // cannot be read
    FI_VOLATILE_PATTERN = 4, // its name matches VolatileFiles: changes are normal
    FI_SHORTCUT = 8,         // a shortcut (.lnk, possibly disabled)
    FI_VOLATILE_USER = 16    // declared volatile by the user: never compared
};

// Which hash computeHash fills and differsFrom compares.
enum FileHashKind {
    HASH_OWN = -1,  // the live record's own choice (its quick byte)
    HASH_DEEP = 0,  // SHA-1 of the content
    HASH_QUICK = 1  // CRC-32 of the file times
};

class FileInfo {
public:
    // A live record of the file or directory at `path`. `findData`, when
    // given, is the directory-listing entry of the path; it supplies the
    // attributes and times without a further system call and must outlive
    // the record. `quick` makes the quick hash the primary comparison.
    FileInfo(const char* path, bool quick, const WIN32_FIND_DATAA* findData = nullptr);
    // The snapshot record named `name` (unescaped) in `profile`, loaded at
    // once; the profile must outlive the record.
    FileInfo(tProfile& profile, const char* name);

    // Live records only: fills the deep hash, the quick hash, or for a
    // shortcut its target, arguments and working directory. Adds
    // FI_UNREADABLE when that fails. Directories are left alone.
    void computeHash(int kind = HASH_OWN);
    // True when this live record differs from `snapshot` in the kind of hash
    // asked (a shortcut: in what it runs).
    bool differsFrom(const FileInfo& snapshot, int kind) const;
    // True when the live file counts as unchanged against `snapshot`. When
    // only the times changed (same content), the snapshot record takes this
    // record's hashes and is saved.
    bool compareWith(FileInfo& snapshot);
    // Snapshot side: takes over the hashes (or shortcut texts) and the flags
    // of the live record `live`.
    void copyFrom(const FileInfo& live);

    // Snapshot records only: write the entry; delete the old entry and save
    // under `newName`; delete the entry. True when the profile accepted it.
    bool save();
    bool rename(const char* newName);
    bool remove();

    // "target arguments; working dir=..." of a shortcut record.
    void describeShortcut(tstr& out) const;
    // The entry name, unescaped (a live record: its path).
    const char* getName() const { return m_name.c_str(); }

    // The entry text the record is saved as.
    void entryText(tstr& out) const;
    // The escaped entry name of a file name.
    static void entryName(const char* name, tstr& out);

    // Live records: the hashes computed elsewhere (the scanner keeps them in
    // its problems until the user confirms).
    void setHashes(const char* quickHash, const char* deepHash);

    bool isMissing() const { return m_missing; }
    bool isLive() const { return m_profile == nullptr; }
    bool isFile() const { return (m_flags & FI_FILE) != 0; }
    bool isShortcut() const { return (m_flags & FI_SHORTCUT) != 0; }
    bool isQuick() const { return m_quick; }
    unsigned flags() const { return m_flags; }
    void addFlags(unsigned flags) { m_flags |= flags; }
    void clearFlags(unsigned flags) { m_flags &= ~flags; }
    // The attributes read by the live constructor (INVALID_FILE_ATTRIBUTES
    // when they could not be read).
    DWORD attributes() const { return m_attributes; }
    const char* quickHash() const { return m_quickHash.c_str(); }
    const char* deepHash() const { return m_deepHash.c_str(); }
    const char* target() const { return m_target.c_str(); }
    const char* arguments() const { return m_arguments.c_str(); }
    const char* workingDirectory() const { return m_workingDirectory.c_str(); }

private:
    FileInfo(const FileInfo&);
    FileInfo& operator=(const FileInfo&);

    void _load();
    bool _parse(const char* text);
    void _readShortcut();
    void _hashContent();
    void _hashTimes();

    bool m_missing;                   // snapshot: no entry, or one that does not parse
    tProfile* m_profile;              // snapshot: the key holding the entry; null for a live record
    tstrBuf<MAX_PATH> m_name;         // live: the full path; snapshot: the entry name, unescaped
    tstrBuf<MAX_PATH> m_nativePath;   // live: the path by which this process opens it (WU_nativePath)
    unsigned m_flags;                 // FileInfoFlag bits
    const WIN32_FIND_DATAA* m_find;   // live: the listing entry, or null
    DWORD m_attributes;               // live: attributes, INVALID_FILE_ATTRIBUTES when unknown
    bool m_quick;                     // live: the quick hash is the primary comparison
    tstrBuf<40> m_deepHash;           // 40 hex digits, or empty
    tstrBuf<8> m_quickHash;           // "%x" of the CRC-32, or empty
    tstr m_target;                    // shortcut: the path it runs
    tstr m_arguments;                 // shortcut: its arguments
    tstr m_workingDirectory;          // shortcut: its working directory
};

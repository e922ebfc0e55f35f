// Folders, paths, text files with byte-order marks, directory enumeration and
// local date and time: the library's thin layer over the file system.
//
// Wrappers return false (or null) on failure and leave their out-parameters
// at the default stated beside them; they report nothing themselves except
// the assertions named here.
#pragma once

#include "t_handle.h"
#include "t_string.h"

#include <time.h>
#include <windows.h>

#include <string>

// ---- Folders. Each is computed once per process, on first use, and kept in
// a process-wide buffer: the returned text belongs to the library and lives
// until the process ends. None of them is created here (see tmakeDirs).

// The user's folders: which 0 = data folder (<AppData>\<maker>\<product>),
// which 1 = maker folder (<AppData>\<maker>), by the names the product handed
// in (VORN_setProductNames); another value is an assertion (and gives the
// data folder).
const char* tdataFolder(int which = 0);
// The same under the all-users application-data folder.
const char* tcommonDataFolder(int which = 0);
// The folder of the running executable, without a trailing "\".
const char* texeFolder();

// ---- Paths. "\" and "/" are both separators.

// Returns the file-name part of `path` (a pointer into it: everything after
// the last separator, or the whole path). `folder`, when given, receives what
// comes before that separator (empty when there is none).
const char* tsplitPath(const char* path, tstr* folder = nullptr);
// out = folder "\" name, or folder name when name already starts with a separator.
void tjoinPath(const char* folder, const char* name, tstr& out);
// Creates every missing folder of `path` (without its last part when
// `endsInFileName`). False when a folder could not be created.
bool tmakeDirs(const char* path, bool endsInFileName);

// ---- Files, through the system's file handles. A file that begins with
// FF FE is UTF-16 little-endian ("unicode") and is seen as multibyte text.

// Opens an existing file for reading (others may read) and skips an FF FE
// mark. False when it cannot be opened: *handle = INVALID_HANDLE_VALUE, *unicode = false.
bool tfileOpenRead(const char* path, HANDLE* handle, bool* unicode);
// Creates or truncates a file for reading and writing (others may read), with
// FF FE first when `unicode`; a new file gets `attributes`. False: *handle =
// INVALID_HANDLE_VALUE, nothing left open.
bool tfileCreate(const char* path, HANDLE* handle, bool unicode, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
// Reads up to `size` bytes. With `read`: true when the read call succeeded,
// *read = the count (0 on failure); without it: true only when exactly `size` bytes came.
bool tfileRead(HANDLE handle, void* buffer, int size, int* read = nullptr);
// Reads text into `buffer` of `size` bytes, terminator included: at most
// size - 1 bytes, or size - 2 bytes (whole UTF-16 units) when `unicode`, which
// are converted in place to multibyte text. The text is always terminated.
// *length = its multibyte length; false (*length = 0, empty text) when the read fails.
bool tfileReadText(HANDLE handle, bool unicode, char* buffer, int size, int* length);
// Writes `length` bytes of text (-1: up to its terminator), as UTF-16 units
// when `unicode`. True when every byte was written.
bool tfileWriteText(HANDLE handle, bool unicode, const char* text, int length = -1);
// The whole file as one multibyte text. False when it cannot be opened or
// read (a failed read is also an assertion) or is too large to be read whole
// (no assertion; see tfileWholeSize): `text` is then empty.
bool treadTextFile(const char* path, tstr& text);
// Deletes every file (not folder) of `folder` that matches `pattern`. True
// when every deletion succeeded.
bool tdeleteFiles(const char* folder, const char* pattern);

// ---- Whole-file reads. Settings, snapshot, ini, table and language files
// are read into memory whole. None of ours comes near this size; a larger
// file would exhaust the memory of a 32-bit process, so it is treated as
// unreadable (and never overwritten) instead.
const DWORD TFILE_MAX_WHOLE_READ = 64 * 1024 * 1024;

// True and *size = the size of the open file when it may be read whole.
// False (*size = 0) when its size is not known or above TFILE_MAX_WHOLE_READ;
// a file too large is then noted under `path` for tfileTakeTooLarge.
bool tfileWholeSize(HANDLE handle, const char* path, DWORD* size);
// Hands out, once each, the paths of the files found too large to read
// (compared without regard to case), oldest first: the caller tells the
// user. False when every noted path was handed out.
bool tfileTakeTooLarge(tstr& path);

// ---- Replacing a file by a new version of it, so that the target always
// holds either its old or its new content whole.
//
//     tstr temporary;
//     tFileHandle file;
//     if (tfileCreateReplacement(target, temporary, file.put(), unicode)) {
//         bool ok = write(file.get()) && FlushFileBuffers(file.get());
//         ok = file.close() && ok; // closed before the move
//         if (!ok || !treplaceFile(temporary, target))
//             DeleteFileA(temporary);
//     }

// Creates the file that is to replace `target`, beside it: "<target>.new",
// or another name of the same folder when that one is a folder, is held by
// another program or would make the path too long. A stale file of that name
// (read-only or hidden, left by a crash) is removed first. The new file gets
// the target's hidden, system, archive and not-indexed attributes.
// False: `temporary` empty, *handle = INVALID_HANDLE_VALUE.
bool tfileCreateReplacement(const char* target, tstr& temporary, HANDLE* handle, bool unicode);
// Moves the complete, closed file `source` over `target` and gives it the
// target's attributes. While another program holds the target (a sharing
// or lock violation), tries again for up to two seconds. A read-only target
// and a folder are never replaced. Where the system has no MoveFileEx
// (Windows 95, 98, Me), the target is renamed to "<target>.old" first and
// put back when the move fails. False: the target as it was, `source` left
// for the caller to delete.
bool treplaceFile(const char* source, const char* target);
// The name the fallback above keeps the old target under until the new one
// is in place: "<target>.old". A reader that finds the target missing and
// this file present reads it instead (a crash between the two renames).
void tfileBackupName(const char* target, tstr& backup);
// Tests: replace files as on Windows 95, 98 and Me, without MoveFileEx.
void tfileUseRenameFallback(bool on);

// ---- Directory enumeration. Entries include folders and "." and "..".
//
//     tFileFinder finder;
//     if (finder.start(folder, "*.ini"))
//         while (finder.next()) use(finder.name());
//     finder.end();
class tFileFinder {
public:
    tFileFinder();
    ~tFileFinder(); // ends a running search

    // Starts a search for folder "\" pattern (the folder alone when `pattern`
    // is null), with the system's critical-error boxes off until the last
    // running search ends. The finder must not be running (assertion). True
    // when something was found. A folder holding "?" or "*" is no folder but
    // a pattern, which would find other entries: false. Entries are listed by
    // their UTF-16 names where the system has them (see isExact).
    bool start(const char* folder, const char* pattern);
    // The first call after start gives the entry start found; later calls the next one.
    bool next();
    // Closes the search; nothing when none runs.
    void end();

    bool isRunning() const { return m_handle.valid(); }
    // The current entry (valid after next() returned true).
    const WIN32_FIND_DATAA& data() const { return m_data; }
    const char* name() const { return m_data.cFileName; }
    bool isFolder() const { return (m_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // True when name() (and a path made of it) reaches exactly this entry;
    // false for a name the code page cannot write (name() then holds "?" in
    // place of what it lacks and names no entry, or another one): such an
    // entry is reached by wideName() alone.
    bool isExact() const { return m_exact; }
    // The entry's name as the system has it (UTF-16).
    const wchar_t* wideName() const { return m_wideName.c_str(); }

private:
    void _take(const WIN32_FIND_DATAW& wide);

    tFileFinder(const tFileFinder&);
    tFileFinder& operator=(const tFileFinder&);

    bool m_first;
    bool m_wide;  // the search runs with the UTF-16 functions
    bool m_exact; // name() reaches the current entry
    WIN32_FIND_DATAA m_data;
    std::wstring m_wideName;
    tFindHandle m_handle;
};

// ---- Local date and time of a time value (seconds since 1 January 1970
// UTC). Every out-parameter is optional. -1, or a time the system cannot
// convert, is an assertion and gives zeros.

// Year with century, month 1-12, day 1-31, weekday 0 (Sunday) to 6.
void tlocalDate(time_t time, int* year, int* month, int* day, int* weekday = nullptr);
// 24-hour clock.
void tlocalTime(time_t time, int* hour, int* minute, int* second);

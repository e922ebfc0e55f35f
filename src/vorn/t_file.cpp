// Folders, paths, text files, directory enumeration and local time.
#include "t_file.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_codepage.h"
#include "t_handle.h"
#include "t_wideName.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

const char SHELL_FOLDERS_KEY[] = "software\\microsoft\\windows\\currentVersion\\Explorer\\Shell Folders";

// One set of folders (the user's, or all users'): filled once, on first use.
struct tFolders {
    bool m_done;
    char m_data[MAX_PATH + 1];
    char m_maker[MAX_PATH + 1];
};

tFolders g_user;
tFolders g_common;
char g_exeFolder[MAX_PATH + 1];

bool _isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Paths may hold double-byte characters whose second byte is "\": every walk
// over a path steps over the lead bytes.
const char* _nextChar(const char* p)
{
    return tCodePage::ansi().next(p);
}

// The last separator of a path, or null.
const char* _lastSeparator(const char* path)
{
    const tCodePage& codePage = tCodePage::ansi();
    // Without lead bytes every byte is a character: the name is read from
    // the end, not the whole path from the start.
    if (!codePage.hasLeadBytes()) {
        for (const char* p = path + strlen(path); p > path;)
            if (_isSeparator(*--p))
                return p;
        return nullptr;
    }
    const char* last = nullptr;
    for (const char* p = path; *p; p = codePage.next(p))
        if (_isSeparator(*p))
            last = p;
    return last;
}

// A path's last character is a separator (and not the second byte of a
// double-byte character).
bool _endsWithSeparator(const char* path)
{
    const tCodePage& codePage = tCodePage::ansi();
    const char* last = nullptr;
    for (const char* p = path; *p; p = codePage.next(p))
        last = p;
    return last != nullptr && _isSeparator(*last);
}

// An environment variable into `buffer`; false when it is missing, empty or too long.
bool _getEnv(const char* name, char* buffer, int size)
{
    DWORD n = GetEnvironmentVariableA(name, buffer, (DWORD)size);
    if (n == 0 || n >= (DWORD)size) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

// A text value of the Shell Folders key; false when missing or not a text.
bool _getShellFolder(HKEY root, const char* name, char* buffer, int size)
{
    buffer[0] = 0;
    tRegKey key;
    if (RegOpenKeyExA(root, SHELL_FOLDERS_KEY, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD bytes = (DWORD)size - 1;
    LONG rc = RegQueryValueExA(key.get(), name, nullptr, &type, (BYTE*)buffer, &bytes);
    key.reset();
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        buffer[0] = 0;
        return false;
    }
    buffer[bytes] = 0; // the registry does not promise a terminator
    return buffer[0] != 0;
}

// The Windows folder: windir, or the system's answer when the variable is missing.
void _getWindowsFolder(char* buffer, int size)
{
    if (_getEnv("windir", buffer, size))
        return;
    UINT n = GetWindowsDirectoryA(buffer, (UINT)size);
    if (n == 0 || n >= (UINT)size)
        buffer[0] = 0;
}

// Drops trailing separators so that appending "\name" gives one separator.
void _trimSeparators(char* path)
{
    while (_endsWithSeparator(path))
        path[strlen(path) - 1] = 0;
}

void _fillFolders(tFolders& folders, const char* appData)
{
    char base[MAX_PATH + 1];
    tstrcpy(base, sizeof base, appData);
    _trimSeparators(base);
    // The folders are kept for the whole process: named before the product
    // handed in its names, they would stay wrong.
    const tProductNames& names = VORN_productNames();
    VORN_ASSERT_MSG(strcmp(names.maker, "?") != 0, "folders: VORN_setProductNames must come first");
    tsprintf(folders.m_maker, sizeof folders.m_maker, "%s%c%s", base, '\\', names.maker);
    tsprintf(folders.m_data, sizeof folders.m_data, "%s%c%s", folders.m_maker, '\\', names.product);
    folders.m_done = true;
}

void _computeUserFolders()
{
    char appData[MAX_PATH + 1];
    if (!_getEnv("AppData", appData, sizeof appData) &&
        !_getShellFolder(HKEY_CURRENT_USER, "AppData", appData, sizeof appData)) {
        char windows[MAX_PATH + 1];
        _getWindowsFolder(windows, sizeof windows);
        tsprintf(appData, sizeof appData, "%s%cApplication Data", windows, '\\');
    }
    _fillFolders(g_user, appData);
}

void _computeCommonFolders()
{
    char appData[MAX_PATH + 1];
    char profile[MAX_PATH + 1];
    if (_getEnv("AllUsersProfile", profile, sizeof profile)) {
        _trimSeparators(profile);
        tsprintf(appData, sizeof appData, "%s%cApplication Data", profile, '\\');
    } else if (!_getShellFolder(HKEY_LOCAL_MACHINE, "Common AppData", appData, sizeof appData)) {
        char windows[MAX_PATH + 1];
        _getWindowsFolder(windows, sizeof windows);
        tsprintf(appData, sizeof appData, "%s%cAll Users%cApplication Data", windows, '\\', '\\');
    }
    _fillFolders(g_common, appData);
}

const char* _pick(const tFolders& folders, int which)
{
    VORN_ASSERT_MSG(which == 0 || which == 1, "folder: which must be 0 (data) or 1 (maker)");
    return which == 1 ? folders.m_maker : folders.m_data;
}

bool _exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Creates the folder `path[0..length)` when it is missing.
bool _makeDir(const char* path, int length)
{
    char folder[MAX_PATH + 1];
    if (length >= (int)sizeof folder)
        return false;
    memcpy(folder, path, length);
    folder[length] = 0;
    if (_exists(folder))
        return true;
    // Another process may create it at the same moment.
    return CreateDirectoryA(folder, nullptr) != 0 || _exists(folder);
}

// Where tmakeDirs may start creating: after the drive ("C:"), or after the
// server and share of a network path ("\\server\share"), which cannot be made.
const char* _firstCreatable(const char* path)
{
    if (_isSeparator(path[0]) && _isSeparator(path[1])) {
        const char* p = path + 2;
        for (int parts = 0; *p; p = _nextChar(p)) {
            if (_isSeparator(*p) && ++parts == 2)
                return p;
        }
        return p;
    }
    return path;
}

} // namespace

// ---- Folders

const char* tdataFolder(int which)
{
    if (!g_user.m_done)
        _computeUserFolders();
    return _pick(g_user, which);
}

const char* tcommonDataFolder(int which)
{
    if (!g_common.m_done)
        _computeCommonFolders();
    return _pick(g_common, which);
}

const char* texeFolder()
{
    if (g_exeFolder[0] == 0) {
        char path[MAX_PATH + 1];
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        VORN_ASSERT_MSG(n > 0 && n < MAX_PATH, "texeFolder: cannot get the program's path");
        if (n == 0 || n >= MAX_PATH)
            return g_exeFolder;
        path[n] = 0;
        const char* separator = _lastSeparator(path);
        VORN_ASSERT_MSG(separator != nullptr, "texeFolder: the program's path has no folder");
        if (separator != nullptr)
            tstrcpy(g_exeFolder, sizeof g_exeFolder, path, (int)(separator - path));
    }
    return g_exeFolder;
}

// ---- Paths

const char* tsplitPath(const char* path, tstr* folder)
{
    VORN_ASSERT(path != nullptr);
    if (path == nullptr) {
        if (folder)
            folder->assign("");
        return "";
    }
    const char* separator = _lastSeparator(path);
    if (folder) {
        if (separator)
            folder->assign(path, (int)(separator - path));
        else
            folder->assign("");
    }
    return separator ? separator + 1 : path;
}

void tjoinPath(const char* folder, const char* name, tstr& out)
{
    VORN_ASSERT(folder != nullptr && name != nullptr);
    if (folder == nullptr)
        folder = "";
    if (name == nullptr)
        name = "";
    bool folderEnds = _endsWithSeparator(folder);
    bool nameStarts = _isSeparator(name[0]);
    if (folderEnds && nameStarts)
        ++name;
    int folderLength = (int)strlen(folder), nameLength = (int)strlen(name);
    int separator = !folderEnds && !nameStarts && folder[0] != 0 ? 1 : 0;
    // A folder or name that lies in `out` itself is copied before `out` is
    // written; any other is copied once, straight into `out`.
    const char* own = out.c_str();
    if ((folder >= own && folder <= own + out.capacity()) || (name >= own && name <= own + out.capacity())) {
        tstrBuf<MAX_PATH> joined(folder);
        joined.append("\\", separator);
        joined.append(name);
        out.assign(joined);
        return;
    }
    int length = folderLength + separator + nameLength;
    out.reserve(length);
    char* p = out.buffer();
    memcpy(p, folder, (size_t)folderLength);
    if (separator)
        p[folderLength] = '\\';
    memcpy(p + folderLength + separator, name, (size_t)nameLength);
    p[length] = 0;
}

bool tmakeDirs(const char* path, bool endsInFileName)
{
    VORN_ASSERT(path != nullptr);
    if (path == nullptr)
        return false;
    if (_exists(path) || (strchr(path, '\\') == nullptr && strchr(path, '/') == nullptr))
        return true;
    const char* start = _firstCreatable(path);
    for (const char* p = start; *p; p = _nextChar(p)) {
        if (!_isSeparator(*p) || p == path || p == start || p[-1] == ':' || _isSeparator(p[-1]))
            continue;
        if (!_makeDir(path, (int)(p - path)))
            return false;
    }
    if (!endsInFileName && !_endsWithSeparator(path))
        return _makeDir(path, (int)strlen(path));
    return true;
}

// ---- Files

bool tfileOpenRead(const char* path, HANDLE* handle, bool* unicode)
{
    *handle = INVALID_HANDLE_VALUE;
    *unicode = false;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    unsigned char mark[2];
    int n = 0;
    if (tfileRead(h, mark, 2, &n) && n == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        *unicode = true;
    } else {
        VORN_ASSERT_MSG(!(n == 2 && mark[0] == 0xFE && mark[1] == 0xFF), "big endian Unicode not handled");
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    }
    *handle = h;
    return true;
}

bool tfileCreate(const char* path, HANDLE* handle, bool unicode, DWORD attributes)
{
    *handle = INVALID_HANDLE_VALUE;
    tFileHandle h(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              attributes, nullptr));
    if (!h)
        return false;
    static const unsigned char mark[2] = {0xFF, 0xFE};
    DWORD written = 0;
    if (unicode && (!WriteFile(h.get(), mark, 2, &written, nullptr) || written != 2))
        return false;
    *handle = h.release();
    return true;
}

bool tfileRead(HANDLE handle, void* buffer, int size, int* read)
{
    if (read)
        *read = 0;
    VORN_ASSERT(size >= 0);
    if (size < 0)
        return false;
    DWORD n = 0;
    if (!ReadFile(handle, buffer, (DWORD)size, &n, nullptr))
        return false;
    if (read) {
        *read = (int)n;
        return true;
    }
    return (int)n == size;
}

bool tfileReadText(HANDLE handle, bool unicode, char* buffer, int size, int* length)
{
    *length = 0;
    VORN_ASSERT(buffer != nullptr && size >= 2);
    if (buffer == nullptr || size < 2) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return false;
    }
    buffer[0] = 0;
    // Room is kept for the terminator: one byte, or a whole unit, since a
    // UTF-16 text may turn into as many bytes as it had.
    int room = unicode ? ((size - 2) & ~1) : size - 1;
    int n = 0;
    if (!tfileRead(handle, buffer, room, &n))
        return false;
    if (unicode) {
        *length = twcstombsInPlace(buffer, n / 2);
    } else {
        buffer[n] = 0;
        *length = n;
    }
    return true;
}

bool tfileWriteText(HANDLE handle, bool unicode, const char* text, int length)
{
    VORN_ASSERT(text != nullptr);
    if (text == nullptr)
        return false;
    if (length < 0)
        length = (int)strlen(text);
    const void* bytes = text;
    DWORD count = (DWORD)length;
    std::vector<wchar_t> wide;
    if (unicode) {
        // Each multibyte character gives one unit: `length` units are enough.
        wide.resize(length + 1);
        int units = tmbstowcs(&wide[0], length + 1, text, length);
        bytes = &wide[0];
        count = (DWORD)units * sizeof(wchar_t);
    }
    if (count == 0)
        return true;
    DWORD written = 0;
    return WriteFile(handle, bytes, count, &written, nullptr) && written == count;
}

bool treadTextFile(const char* path, tstr& text)
{
    text.assign("");
    tFileHandle handle;
    bool unicode;
    if (!tfileOpenRead(path, handle.put(), &unicode))
        return false;
    DWORD size = 0;
    if (!tfileWholeSize(handle.get(), path, &size))
        return false;
    // Three bytes more than the file: the terminator after whole units.
    text.reserve((int)size + 2, 0);
    int length = 0;
    bool ok = tfileReadText(handle.get(), unicode, text.buffer(), text.capacity() + 1, &length);
    handle.reset();
    VORN_ASSERT_MSG(ok, "treadTextFile: the file could not be read");
    if (!ok)
        text.assign("");
    return ok;
}

bool tdeleteFiles(const char* folder, const char* pattern)
{
    bool ok = true;
    tFileFinder finder;
    if (finder.start(folder, pattern)) {
        tstrBuf<MAX_PATH> path;
        while (finder.next()) {
            if (finder.isFolder())
                continue;
            // A name the code page cannot write names another file or none.
            if (!finder.isExact()) {
                ok = false;
                continue;
            }
            tjoinPath(folder, finder.name(), path);
            if (!DeleteFileA(path))
                ok = false;
        }
    }
    finder.end();
    return ok;
}

// ---- Whole-file reads

namespace {

// The files found too large, in the order met; the first `taken` were handed out.
struct tTooLarge {
    std::vector<std::string> paths;
    size_t taken = 0;
};

tTooLarge g_tooLarge;

void _noteTooLarge(const char* path)
{
    if (path == nullptr)
        path = "";
    for (const std::string& noted : g_tooLarge.paths)
        if (lstrcmpiA(noted.c_str(), path) == 0)
            return;
    g_tooLarge.paths.push_back(path);
}

} // namespace

bool tfileWholeSize(HANDLE handle, const char* path, DWORD* size)
{
    *size = 0;
    DWORD high = 0;
    DWORD low = GetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    if (high != 0 || low > TFILE_MAX_WHOLE_READ) {
        tAssert::trace(TL_ERR, "tfileWholeSize: \"%s\" is too large to be read", path ? path : "");
        _noteTooLarge(path);
        return false;
    }
    *size = low;
    return true;
}

bool tfileTakeTooLarge(tstr& path)
{
    if (g_tooLarge.taken >= g_tooLarge.paths.size()) {
        path.assign("");
        return false;
    }
    path.assign(g_tooLarge.paths[g_tooLarge.taken++].c_str());
    return true;
}

// ---- Replacing a file

namespace {

bool g_renameFallback = false;

// While another program holds the target, a replace is tried again this long.
const DWORD REPLACE_RETRY_MS = 2000;
const DWORD REPLACE_PAUSE_MS = 50;

// The attributes a replaced file keeps (read-only files are not replaced).
const DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Where the last character of a path starts (a double-byte character counts once).
int _lastCharStart(const char* path)
{
    int last = -1;
    for (const char* p = path; *p; p = _nextChar(p))
        last = (int)(p - path);
    return last;
}

// A name beside `target`: the target and `suffix` (four characters) when
// that fits in MAX_PATH; otherwise the target with its last character
// replaced by `mark`, so that the name is no longer than the target's.
// False when that gives no other name.
bool _siblingName(const char* target, const char* suffix, char mark, tstr& out)
{
    int length = (int)strlen(target);
    if (length + (int)strlen(suffix) < MAX_PATH) {
        out.format("%s%s", target, suffix);
        return true;
    }
    int last = _lastCharStart(target);
    if (last < 0 || _isSeparator(target[last]) || (target[last] == mark && last == length - 1))
        return false;
    out.assign(target, last);
    out.append(&mark, 1);
    return true;
}

// The candidates for the temporary file: "<target>.new", ".ne1" to ".ne9"
// (or the target with "~", "1" to "9" as its last character).
bool _temporaryName(const char* target, int attempt, tstr& out)
{
    const char* marks = "~123456789";
    char suffix[5] = ".new";
    if (attempt > 0)
        suffix[3] = marks[attempt];
    return _siblingName(target, suffix, marks[attempt], out);
}

// Removes a file left at `path` by an earlier attempt, whatever its
// attributes. False when a folder is there or the file cannot go.
bool _removeStale(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path) != 0 || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
}

bool _isSharingError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool _moveOver(const char* source, const char* target)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD error = GetLastError();
        if (!_isSharingError(error) || GetTickCount() - start >= REPLACE_RETRY_MS) {
            SetLastError(error);
            return false;
        }
        Sleep(REPLACE_PAUSE_MS);
    }
}

// Without MoveFileEx a file cannot be moved over another: the old one steps
// aside under the backup name and comes back when the move fails, so that
// one of the two is always there.
bool _replaceByRenames(const char* source, const char* target, bool targetExists)
{
    tstr backup;
    tfileBackupName(target, backup);
    if (targetExists) {
        // A backup left by a crash is older than the target.
        if (!_removeStale(backup) || !MoveFileA(target, backup))
            return false;
    }
    if (!MoveFileA(source, target)) {
        DWORD error = GetLastError();
        if (targetExists)
            MoveFileA(backup, target);
        SetLastError(error);
        return false;
    }
    _removeStale(backup);
    return true;
}

} // namespace

void tfileBackupName(const char* target, tstr& backup)
{
    if (!_siblingName(target, ".old", '#', backup))
        _siblingName(target, ".old", '!', backup);
}

void tfileUseRenameFallback(bool on)
{
    g_renameFallback = on;
}

bool tfileCreateReplacement(const char* target, tstr& temporary, HANDLE* handle, bool unicode)
{
    *handle = INVALID_HANDLE_VALUE;
    temporary.assign("");
    VORN_ASSERT(target != nullptr && target[0] != 0);
    if (target == nullptr || target[0] == 0)
        return false;
    DWORD attributes = GetFileAttributesA(target);
    DWORD kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & KEPT_ATTRIBUTES;
    if (kept == 0)
        kept = FILE_ATTRIBUTE_NORMAL;
    tstrBuf<MAX_PATH> name;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!_temporaryName(target, attempt, name) || !_removeStale(name))
            continue;
        if (tfileCreate(name, handle, unicode, kept)) {
            temporary.assign(name);
            return true;
        }
    }
    return false;
}

bool treplaceFile(const char* source, const char* target)
{
    VORN_ASSERT(source != nullptr && target != nullptr);
    if (source == nullptr || target == nullptr)
        return false;
    DWORD attributes = GetFileAttributesA(target);
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    bool moved = !g_renameFallback && _moveOver(source, target);
    if (!moved && (g_renameFallback || GetLastError() == ERROR_CALL_NOT_IMPLEMENTED))
        moved = _replaceByRenames(source, target, exists);
    if (!moved)
        return false;
    // The new file was made with the kept attributes; this is for those
    // the file system did not take at creation.
    DWORD now = GetFileAttributesA(target);
    if (exists && now != INVALID_FILE_ATTRIBUTES && (now & KEPT_ATTRIBUTES) != (attributes & KEPT_ATTRIBUTES))
        SetFileAttributesA(target, (attributes & KEPT_ATTRIBUTES) ? attributes & KEPT_ATTRIBUTES
                                                                  : FILE_ATTRIBUTE_NORMAL);
    return true;
}

// ---- tFileFinder

namespace {

// The system's critical-error boxes stay off while any search runs: an empty
// removable drive would otherwise ask the user to insert a disk. The first
// search to start turns them off and the last to end puts the mode back,
// instead of each call doing both: under Wine every change of the mode is
// a call into the server, which doubled the cost of a listing.
class SearchErrorMode {
public:
    SearchErrorMode() : m_searches(0), m_previous(0) { InitializeCriticalSection(&m_section); }
    ~SearchErrorMode() { DeleteCriticalSection(&m_section); }

    void acquire()
    {
        EnterCriticalSection(&m_section);
        if (m_searches++ == 0)
            m_previous = SetErrorMode(SEM_FAILCRITICALERRORS);
        LeaveCriticalSection(&m_section);
    }
    void release()
    {
        EnterCriticalSection(&m_section);
        if (m_searches > 0 && --m_searches == 0)
            SetErrorMode(m_previous);
        LeaveCriticalSection(&m_section);
    }

private:
    CRITICAL_SECTION m_section;
    int m_searches;
    UINT m_previous; // the mode before the first running search
};

SearchErrorMode& searchErrorMode()
{
    static SearchErrorMode mode;
    return mode;
}

} // namespace

tFileFinder::tFileFinder() : m_first(false), m_wide(false), m_exact(false)
{
    memset(&m_data, 0, sizeof m_data);
}

tFileFinder::~tFileFinder()
{
    end();
}

bool tFileFinder::start(const char* folder, const char* pattern)
{
    VORN_ASSERT_MSG(!isRunning(), "tFileFinder::start: a search is already running");
    end();
    VORN_ASSERT(folder != nullptr);
    if (folder == nullptr || tnameHasWildcard(folder))
        return false;
    tstrBuf<MAX_PATH> search;
    if (pattern)
        search.format("%s%c%s", folder, '\\', pattern);
    else
        search.assign(folder);
    searchErrorMode().acquire();
    WIN32_FIND_DATAW wide;
    m_handle.reset(FindFirstFileW(tnameFromAnsi(search).c_str(), &wide));
    m_wide = m_handle.valid();
    if (m_wide)
        _take(wide);
    else if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) // the 9x family
        m_handle.reset(FindFirstFileA(search, &m_data));
    if (!m_wide && m_handle.valid()) {
        m_exact = strchr(m_data.cFileName, '?') == nullptr;
        m_wideName = tnameFromAnsi(m_data.cFileName);
    }
    m_first = true;
    if (!m_handle) {
        searchErrorMode().release();
        memset(&m_data, 0, sizeof m_data);
    }
    return isRunning();
}

// The entry of a UTF-16 search, with its code page names in m_data.
void tFileFinder::_take(const WIN32_FIND_DATAW& wide)
{
    m_data.dwFileAttributes = wide.dwFileAttributes;
    m_data.ftCreationTime = wide.ftCreationTime;
    m_data.ftLastAccessTime = wide.ftLastAccessTime;
    m_data.ftLastWriteTime = wide.ftLastWriteTime;
    m_data.nFileSizeHigh = wide.nFileSizeHigh;
    m_data.nFileSizeLow = wide.nFileSizeLow;
    m_data.dwReserved0 = wide.dwReserved0;
    m_data.dwReserved1 = wide.dwReserved1;
    m_wideName.assign(wide.cFileName);
    tstr ansi;
    m_exact = tnameToAnsi(wide.cFileName, ansi) && ansi.length() < (int)sizeof m_data.cFileName;
    lstrcpynA(m_data.cFileName, ansi, (int)sizeof m_data.cFileName);
    bool shortExact =
        tnameToAnsi(wide.cAlternateFileName, ansi) && ansi.length() < (int)sizeof m_data.cAlternateFileName;
    tstrcpy(m_data.cAlternateFileName, sizeof m_data.cAlternateFileName, shortExact ? ansi.c_str() : "");
}

bool tFileFinder::next()
{
    if (!isRunning())
        return false;
    if (m_first) {
        m_first = false;
        return true;
    }
    if (!m_wide) {
        if (FindNextFileA(m_handle.get(), &m_data) == 0)
            return false;
        m_exact = strchr(m_data.cFileName, '?') == nullptr;
        m_wideName = tnameFromAnsi(m_data.cFileName);
        return true;
    }
    WIN32_FIND_DATAW wide;
    if (FindNextFileW(m_handle.get(), &wide) == 0)
        return false;
    _take(wide);
    return true;
}

void tFileFinder::end()
{
    if (!isRunning())
        return;
    bool closed = m_handle.close();
    VORN_ASSERT_MSG(closed, "tFileFinder::end: the search could not be closed");
    m_first = false;
    searchErrorMode().release();
}

// ---- Local date and time

namespace {

// The broken-down local time, or false (an assertion) for a time the system cannot convert.
bool _localTime(time_t time, struct tm& out)
{
    memset(&out, 0, sizeof out);
    VORN_ASSERT_MSG(time != (time_t)-1, "local time of an invalid time value");
    if (time == (time_t)-1)
        return false;
    // The runtime keeps localtime's result per thread.
    const struct tm* local = localtime(&time);
    VORN_ASSERT_MSG(local != nullptr, "local time: the time value cannot be converted");
    if (local == nullptr)
        return false;
    out = *local;
    return true;
}

void _store(int* out, int value)
{
    if (out)
        *out = value;
}

} // namespace

void tlocalDate(time_t time, int* year, int* month, int* day, int* weekday)
{
    struct tm local;
    bool ok = _localTime(time, local);
    _store(year, ok ? local.tm_year + 1900 : 0);
    _store(month, ok ? local.tm_mon + 1 : 0);
    _store(day, local.tm_mday);
    _store(weekday, local.tm_wday);
}

void tlocalTime(time_t time, int* hour, int* minute, int* second)
{
    struct tm local;
    _localTime(time, local);
    _store(hour, local.tm_hour);
    _store(minute, local.tm_min);
    _store(second, local.tm_sec);
}

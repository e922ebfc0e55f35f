// Shell and system services: processes, documents, recycle bin, paths, file
// times, versions, error texts, COM and shell shortcuts.
#include "win32/wutil.h"

#include "t_assert.h"
#include "t_file.h"
#include "t_handle.h"
#include "t_util.h"
#include "tprofile.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>

#include <string>

namespace {

const char BROWSER_KEY[] = "http\\shell\\open\\command";
const char FILE_URL_PREFIX[] = "file:///";
const int MAX_DOCUMENT_COMMAND = 1023;

tComInit* g_com = nullptr; // from WU_comInit to WU_comTerm

bool _isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The backslashes that end `text`, counted by characters: the second byte of
// a double-byte character may have the value of "\" and is not one.
int _trailingBackslashes(const char* text)
{
    int count = 0;
    for (const char* p = text; *p;) {
        if (IsDBCSLeadByte((BYTE)*p) && p[1] != 0) {
            count = 0;
            p += 2;
            continue;
        }
        count = *p == '\\' ? count + 1 : 0;
        ++p;
    }
    return count;
}

struct tCloseSearch {
    DWORD m_processId;
};

BOOL CALLBACK _postCloseToProcessWindow(HWND window, LPARAM param)
{
    const tCloseSearch* search = (const tCloseSearch*)param;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->m_processId)
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool _readWindowsDirectory(char* buffer, int size)
{
    UINT n = GetWindowsDirectoryA(buffer, (UINT)size);
    if (n == 0 || n >= (UINT)size) {
        VORN_ASSERT_MSG(false, "WU_getWindowsDirectory: cannot read the Windows folder");
        buffer[0] = 0;
        return false;
    }
    // Only a Windows installed at the root of a drive ends with "\".
    char* last = CharPrevA(buffer, buffer + n);
    if (*last == '\\')
        *last = 0;
    return true;
}

// One text query of a shell link into `result`, which may grow to `maxLength`.
template <typename Query> bool _linkQuery(IShellLinkA* link, tstr& result, int maxLength, Query query)
{
    result = "";
    if (link == nullptr)
        return false;
    result.reserve(maxLength, 0);
    char* buffer = result.buffer();
    buffer[0] = 0;
    // Only S_OK gives a text: GetPath answers S_FALSE when there is no path.
    if (query(buffer, maxLength + 1) != S_OK) {
        buffer[0] = 0;
        return false;
    }
    buffer[maxLength] = 0;
    result.check();
    return true;
}

} // namespace

// ---- Processes and shell

HANDLE WU_runCommand(const char* commandLine, bool wait)
{
    VORN_ASSERT(tisText(commandLine));
    if (!tisText(commandLine))
        return INVALID_HANDLE_VALUE;
    // CreateProcessA may write into the command line: give it a copy.
    tstr command(commandLine);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    memset(&info, 0, sizeof info);
    if (!CreateProcessA(nullptr, command.buffer(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startup, &info)) {
        tAssert::trace(TL_ERR, " WU_runCommand: cannot start %s: error %lu", commandLine,
                       (unsigned long)GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    tHandle process(info.hProcess);
    tHandle thread(info.hThread);
    thread.reset(); // of no use here
    if (wait)
        WaitForSingleObject(process.get(), INFINITE);
    return process.release();
}

bool WU_closeProcess(DWORD processId, bool force, DWORD timeoutMs)
{
    if (force) {
        tHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
        if (!process)
            return false;
        return TerminateProcess(process.get(), 0) != FALSE;
    }
    tCloseSearch search = {processId};
    EnumWindows(&_postCloseToProcessWindow, (LPARAM)&search);
    tHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process)
        return false;
    return WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool WU_getBrowserCommand(char* buffer, int size)
{
    VORN_ASSERT(size > 0 && tisWritable(buffer, (size_t)size));
    if (size <= 0 || !tisWritable(buffer, (size_t)size))
        return false;
    buffer[0] = 0;
    tProfile classes(HKEY_CLASSES_ROOT, BROWSER_KEY, PF_READONLY);
    tstrBuf<MAX_PATH> command;
    if (!classes.getString(nullptr, command, "", '\t'))
        return false;
    tstrBuf<MAX_PATH> browser;
    // A cut path would name another program: one that does not fit is none.
    if (!WU_browserFromOpenCommand(command, browser) || browser.length() >= size)
        return false;
    tstrcpy(buffer, size, browser);
    return true;
}

bool WU_openDocument(const char* target, bool useBrowser)
{
    VORN_ASSERT(tisText(target));
    if (!tisText(target))
        return false;
    if (useBrowser) {
        char browser[MAX_PATH + 3];
        tstrBuf<MAX_DOCUMENT_COMMAND> commandLine;
        if (WU_getBrowserCommand(browser, sizeof browser) &&
            WU_browserDocumentCommand(browser, target, commandLine)) {
            // INVALID_HANDLE_VALUE when it could not start, as a file's.
            tFileHandle process(WU_runCommand(commandLine, false));
            if (process)
                return true;
        }
    }
    tstrBuf<MAX_PATH> file;
    WU_shellDocumentTarget(target, file);
    HINSTANCE result = ShellExecuteA(tmainWindow(), "open", file, nullptr, nullptr, SW_SHOWNORMAL);
    return (INT_PTR)result > 32;
}

bool WU_recycle(const char* path, bool confirm)
{
    VORN_ASSERT(tisText(path));
    if (!tisText(path))
        return false;
    // The shell takes a list of paths, each ended by a zero, and one more zero.
    std::string from(path);
    from.push_back('\0');
    SHFILEOPSTRUCTA operation;
    memset(&operation, 0, sizeof operation);
    operation.hwnd = GetFocus();
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO;
    if (!confirm)
        operation.fFlags |= FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // A "no" to the shell's question ends the call with 0 too: only the
    // aborted flag tells it.
    return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

// ---- Browser command and document rules

bool WU_browserFromOpenCommand(const char* openCommand, tstr& browser)
{
    browser = "";
    VORN_ASSERT(tisText(openCommand));
    if (!tisText(openCommand))
        return false;
    tstr upper(openCommand);
    if (upper.isEmpty())
        return false;
    CharUpperBuffA(upper.buffer(), (DWORD)upper.length());
    // A double quote or a dot is never the second byte of a double-byte
    // character, so the byte-wise searches below stop at real characters.
    const char* text = upper;
    if (text[0] == '"') {
        const char* closing = strchr(text + 1, '"');
        if (closing == nullptr)
            return false;
        browser.assign(text, (int)(closing - text) + 1);
        return true;
    }
    const char* exe = strstr(text, ".EXE");
    if (exe == nullptr)
        return false;
    int length = (int)(exe - text) + 4;
    if (memchr(text, ' ', (size_t)length) == nullptr) {
        browser.assign(text, length);
        return true;
    }
    browser = "\"";
    browser.append(text, length);
    browser.append("\"");
    return true;
}

void WU_plainTarget(const char* target, tstr& plain)
{
    plain = "";
    VORN_ASSERT(tisText(target));
    if (!tisText(target))
        return;
    int start = 0;
    int end = (int)strlen(target);
    if (end > 0 && target[0] == '"') {
        start = 1;
        if (end > 1 && target[end - 1] == '"')
            --end;
    }
    // The target may come from names chosen by another program: a double
    // quote left inside must not close the quoted argument it is put in.
    plain.reserve(end - start, 0);
    for (int i = start; i < end;) {
        const char* quote = (const char*)memchr(target + i, '"', (size_t)(end - i));
        int run = quote ? (int)(quote - target) - i : end - i;
        plain.append(target + i, run);
        i += run;
        if (quote) {
            plain.append("%22");
            ++i;
        }
    }
}

bool WU_browserDocumentCommand(const char* browser, const char* target, tstr& commandLine)
{
    commandLine = "";
    VORN_ASSERT(tisText(browser) && tisText(target));
    if (!tisText(browser) || !tisText(target))
        return false;
    tstr plain;
    WU_plainTarget(target, plain);
    bool drive = _isAsciiLetter(plain[0]) && plain[1] == ':';
    // The texts go in as texts, never as a format: a "%" stays a "%".
    commandLine = browser;
    commandLine.append(" \"");
    if (drive)
        commandLine.append(FILE_URL_PREFIX);
    commandLine.append(plain);
    // The argument parser of the browser reads "\" before a double quote as
    // an escape: backslashes that end the target are doubled to stay
    // backslashes, so that the closing quote still closes.
    for (int n = _trailingBackslashes(plain); n > 0; --n)
        commandLine.append("\\");
    commandLine.append("\"");
    if (commandLine.length() > MAX_DOCUMENT_COMMAND) {
        commandLine = "";
        return false;
    }
    return true;
}

void WU_shellDocumentTarget(const char* target, tstr& file)
{
    WU_plainTarget(target, file);
    const char* anchor = tstrrstr(file.c_str(), "#");
    if (anchor)
        file.assign(file.c_str(), (int)(anchor - file.c_str()));
}

// ---- Files and versions

bool WU_getLongPathName(const char* path, tstr& result)
{
    VORN_ASSERT(tisText(path));
    if (!tisText(path)) {
        result = "";
        return false;
    }
    // `path` may be the text of `result`, which the query overwrites.
    tstrBuf<MAX_PATH> source(path);
    // The shared empty text cannot be written: give it room first.
    if (result.capacity() == 0)
        result.reserve(MAX_PATH, 0);
    int capacity = result.capacity();
    DWORD n = GetLongPathNameA(source, result.buffer(), (DWORD)capacity + 1);
    if (n > (DWORD)capacity) {
        // Too small: n is the size needed, terminator included.
        result.reserve((int)n, 0);
        n = GetLongPathNameA(source, result.buffer(), (DWORD)result.capacity() + 1);
        VORN_ASSERT_MSG(n != 0 && n <= (DWORD)result.capacity(), "WU_getLongPathName: second query failed");
        if (n > (DWORD)result.capacity())
            n = 0;
    }
    if (n == 0) {
        result = source;
        return false;
    }
    result.check();
    return true;
}

bool WU_getFileTimes(const char* path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    FILETIME* outputs[3] = {creation, lastAccess, lastWrite};
    for (FILETIME* time : outputs)
        if (time)
            memset(time, 0, sizeof *time);
    VORN_ASSERT(tisText(path));
    if (!tisText(path))
        return false;
    tFileFinder finder;
    if (!finder.start(path, nullptr) || !finder.next())
        return false;
    const WIN32_FIND_DATAA& data = finder.data();
    if (creation)
        *creation = data.ftCreationTime;
    if (lastAccess)
        *lastAccess = data.ftLastAccessTime;
    if (lastWrite)
        *lastWrite = data.ftLastWriteTime;
    return true;
}

const char* WU_getWindowsDirectory()
{
    static char folder[MAX_PATH + 1];
    static const bool read = _readWindowsDirectory(folder, sizeof folder);
    (void)read;
    return folder;
}

int WU_getDllVersion(const char* dllName)
{
    VORN_ASSERT(tisText(dllName));
    if (!tisText(dllName))
        return 0;
    // The system folder, not "<Windows>\system32": Windows 95, 98 and Me keep
    // their DLLs in "<Windows>\system".
    char folder[MAX_PATH + 1];
    UINT n = GetSystemDirectoryA(folder, sizeof folder);
    if (n == 0 || n >= sizeof folder)
        return 0;
    tstrBuf<MAX_PATH> path;
    tjoinPath(folder, dllName, path);
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr)
        return 0;
    int version = 0;
    DLLGETVERSIONPROC getVersion = (DLLGETVERSIONPROC)(void*)GetProcAddress(library, "DllGetVersion");
    if (getVersion) {
        DLLVERSIONINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info; // 20 bytes: the first version of the record
        if (SUCCEEDED(getVersion(&info)))
            version = (int)(((info.dwMajorVersion & 0xFFFF) << 16) | (info.dwMinorVersion & 0xFFFF));
    }
    FreeLibrary(library);
    return version;
}

int WU_classifyWindowsVersion(DWORD platform, DWORD major, DWORD minor)
{
    switch (platform) {
    case VER_PLATFORM_WIN32s:
        VORN_ASSERT_MSG(false, "WU_getWindowsVersion: Win32s is not supported");
        return -1;
    case VER_PLATFORM_WIN32_WINDOWS:
        if (major != 4)
            return -1;
        return minor == 0 ? 0 : 1;
    default:
        return (int)platform;
    }
}

int WU_getWindowsVersion(WORD* version)
{
    if (version)
        *version = 0;
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
        VORN_ASSERT_MSG(false, "WU_getWindowsVersion: GetVersionEx failed");
        return -1;
    }
    if (version)
        *version = (WORD)(((info.dwMajorVersion & 0xFF) << 8) | (info.dwMinorVersion & 0xFF));
    return WU_classifyWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

bool WU_getErrorText(char* buffer, int size, DWORD code)
{
    if (code == 0)
        code = GetLastError(); // before any other call can change it
    VORN_ASSERT(size > 0 && tisWritable(buffer, (size_t)size));
    if (size <= 0 || !tisWritable(buffer, (size_t)size))
        return false;
    buffer[0] = 0;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, (DWORD)size, nullptr);
    if (n == 0) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

void WU_assertLastError()
{
    DWORD code = GetLastError();
    char text[512];
    if (!WU_getErrorText(text, sizeof text, code))
        tsprintf(text, sizeof text, "error %lu", (unsigned long)code);
    VORN_ASSERT_MSG(false, text);
}

bool WU_comInit()
{
    // A second call without WU_comTerm between ends the first one's count.
    delete g_com;
    g_com = new tComInit;
    return g_com->ok();
}

void WU_comTerm()
{
    delete g_com;
    g_com = nullptr;
}

// ---- tShellLink

tShellLink::tShellLink()
{
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                m_link.putVoid())))
        m_link.release(); // whatever the failed call left there is no object
}

tShellLink::~tShellLink()
{
}

bool tShellLink::load(const char* path)
{
    VORN_ASSERT(tisText(path));
    if (!m_link || !tisText(path))
        return false;
    tComPtr<IPersistFile> file;
    if (FAILED(m_link->QueryInterface(IID_IPersistFile, file.putVoid()))) {
        file.release(); // whatever the failed call left there is no object
        return false;
    }
    wchar_t* widePath = tmbstowcsdup(path);
    bool loaded = widePath && SUCCEEDED(file->Load(widePath, STGM_READ));
    twcsfree(widePath);
    return loaded;
}

bool tShellLink::getPath(tstr& result)
{
    return _linkQuery(m_link.get(), result, MAX_PATH, [this](char* buffer, int size) {
        return m_link->GetPath(buffer, size, nullptr, SLGP_UNCPRIORITY);
    });
}

bool tShellLink::getArguments(tstr& result)
{
    return _linkQuery(m_link.get(), result, 400,
                      [this](char* buffer, int size) { return m_link->GetArguments(buffer, size); });
}

bool tShellLink::getWorkingDirectory(tstr& result)
{
    return _linkQuery(m_link.get(), result, MAX_PATH,
                      [this](char* buffer, int size) { return m_link->GetWorkingDirectory(buffer, size); });
}

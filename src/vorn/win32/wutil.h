// Shell and system services that are not windows: starting and ending
// processes, opening documents in the browser or through the shell, the
// recycle bin, long path names, file times, Windows and DLL versions, system
// error texts, COM start-up and shell shortcuts.
//
// Wrappers return false (or INVALID_HANDLE_VALUE, or 0) on failure and leave
// their out-parameters at the default stated beside them.
#pragma once

#include "t_string.h"
#include "win32/wcom.h"

#include <windows.h>

struct IShellLinkA;

// ---- Processes and shell

// Starts `commandLine` (no application name, no inherited handles, normal
// priority) and, with `wait`, waits without limit until it ends. Returns the
// process handle, which the caller closes, or INVALID_HANDLE_VALUE.
HANDLE WU_runCommand(const char* commandLine, bool wait);

// With `force`, terminates the process with exit code 0. Otherwise posts
// WM_CLOSE to each of its top-level windows and waits up to `timeoutMs`. True
// when it was terminated, or ended in time.
bool WU_closeProcess(DWORD processId, bool force, DWORD timeoutMs);

// The user's web browser, from the open command of the "http" class: its
// executable in upper case, without arguments, quoted when it holds a blank.
// False (empty `buffer`) when there is none or it does not fit in `size` bytes.
bool WU_getBrowserCommand(char* buffer, int size);

// Opens a URL or a local document: with `useBrowser` in the browser when one
// is found and starts, otherwise through the shell's open verb (without an
// anchor "#..."). True when something was started.
bool WU_openDocument(const char* target, bool useBrowser);

// Sends one file or folder to the recycle bin; with `confirm` the shell asks,
// without it the shell shows neither questions nor errors. True on success.
bool WU_recycle(const char* path, bool confirm);

// ---- The decisions behind the two functions above, on given texts.

// The browser executable named by an open command as the registry holds it.
// False (empty `browser`) when it names none.
bool WU_browserFromOpenCommand(const char* openCommand, tstr& browser);

// `target` reduced to one piece that cannot leave a quoted argument:
// enclosing double quotes removed, and every double quote left written "%22"
// (no file name holds one; in a URL it is the same character).
void WU_plainTarget(const char* target, tstr& plain);

// The browser's command line for `target`: the browser, a blank and the plain
// target in double quotes, after "file:///" when it starts with a drive
// ("C:"). False (empty `commandLine`) when it would exceed 1023 characters.
bool WU_browserDocumentCommand(const char* browser, const char* target, tstr& commandLine);

// The file that the shell's open verb receives: the plain target without its
// anchor, the part from the last "#" on.
void WU_shellDocumentTarget(const char* target, tstr& file);

// ---- Files and versions

// The long form of `path`; `result` may be the very string `path` points to.
// False when the system cannot give it: `result` is then `path` unchanged.
bool WU_getLongPathName(const char* path, tstr& result);

// The times of the first directory entry matching `path`; any pointer may be
// null. False when nothing matches: the times are then zero.
bool WU_getFileTimes(const char* path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);

// The Windows folder without a trailing "\", read once; the text belongs to
// the library and lives until the process ends.
const char* WU_getWindowsDirectory();

// The version of a system DLL from its "DllGetVersion" export, as
// (major << 16) | minor; 0 when the DLL, the export or the call fails.
int WU_getDllVersion(const char* dllName);

// The Windows family: 0 Windows 95, 1 Windows 98 or Me, -1 another 9x
// version, 2 the NT family (higher platform numbers as they are). `version`,
// when given, receives (major << 8) | minor (0 when the query fails).
int WU_getWindowsVersion(WORD* version = nullptr);
// The same decision on given values; the Win32s platform (0) is an assertion
// and gives -1.
int WU_classifyWindowsVersion(DWORD platform, DWORD major, DWORD minor);

// The system's text for the error `code` (0: the calling thread's last error),
// in the default language, as the system writes it (with its line end).
// False (empty `buffer`) when there is no text or it does not fit.
bool WU_getErrorText(char* buffer, int size, DWORD code = 0);

// Fails an assertion whose text is the last error's text.
void WU_assertLastError();

// Initialises COM (single-threaded apartment) for the calling thread and
// remembers it; WU_comTerm uninitialises it only when WU_comInit succeeded.
// (A tComInit of win32/wcom.h does the same for a scope.)
bool WU_comInit();
void WU_comTerm();

// ---- Shell shortcuts (.lnk). Needs COM on the calling thread.
//
//     tShellLink link;
//     tstrBuf<MAX_PATH> target;
//     if (link.load(path) && link.getPath(target)) use(target);
class tShellLink {
public:
    tShellLink();  // creates the shell-link object; isValid() is false when that fails
    ~tShellLink(); // releases it

    bool isValid() const { return m_link.valid(); }
    // Reads the shortcut file at `path`. False when it cannot be read.
    bool load(const char* path);
    // Each gives false and an empty `result` when the query fails.
    bool getPath(tstr& result);             // target, at most 260 characters, UNC form preferred
    bool getArguments(tstr& result);        // at most 400 characters
    bool getWorkingDirectory(tstr& result); // at most 260 characters

private:
    tShellLink(const tShellLink&);
    tShellLink& operator=(const tShellLink&);

    tComPtr<IShellLinkA> m_link;
};

// 64-bit Windows as either build of a program sees it: the two views of the
// registry and the two system folders.
//
// On 64-bit Windows a 32-bit process runs under WOW64: its "system32" is
// redirected to "SysWOW64" and its HKEY_LOCAL_MACHINE\Software to the
// 32-bit view (Wow6432Node). A 64-bit process sees the real ones and reaches
// the 32-bit ones explicitly. These functions let the same sources reach both
// from either side; on 32-bit Windows there is one view and one folder, and
// they change nothing.
#pragma once

#include "t_string.h"

#include <windows.h>

// The registry views, as the REGSAM bits that select them (WU_VIEW_DEFAULT:
// the process's own, the only one on 32-bit Windows).
enum {
    WU_VIEW_DEFAULT = 0,
    WU_VIEW_64 = 0x0100, // KEY_WOW64_64KEY
    WU_VIEW_32 = 0x0200  // KEY_WOW64_32KEY
};

// True on 64-bit Windows: always in a 64-bit build; in a 32-bit one when the
// system says this process runs under WOW64 (false where it cannot say: 9x,
// Windows 2000).
bool WU_is64BitWindows();

// True when this process is a 32-bit process on 64-bit Windows, whose file
// accesses to the system folder are redirected.
bool WU_isRedirected();

// True when the process `pid` is a 64-bit process: on 64-bit Windows, one
// that does not run under WOW64. False when it cannot be opened to tell.
bool WU_is64BitProcess(DWORD pid);

// The view this process reads without asking: WU_VIEW_64 or WU_VIEW_32 on
// 64-bit Windows, WU_VIEW_DEFAULT on 32-bit Windows.
int WU_ownRegistryView();

// True when `keyPath` under `root` may differ between the two views (names
// compared without case): HKEY_LOCAL_MACHINE\Software and its subkeys, and
// the subkeys of the user's HKEY_CURRENT_USER\Software\Classes, the parts
// of the registry that WOW64 redirects. Many keys there are shared all the
// same (Policies, App Paths, the file types of the classes, and more from
// one Windows version to the next, or under Wine): WU_sameKeyInBothViews
// tells them apart where they exist.
bool WU_hasTwoViews(HKEY root, const char* keyPath);
// True when `keyPath` under `root` opens the same key in both views: a key
// that the system shares although WU_hasTwoViews expects two (Wine shares
// the user's CLSID, for one). False when it is missing in a view or the
// system cannot tell.
bool WU_sameKeyInBothViews(HKEY root, const char* keyPath);
// The path under which the registry editor of 64-bit Windows shows the
// 32-bit view of `keyPath`: "Wow6432Node" after Software, or after
// Software\Classes for a class registration.
void WU_wow6432Path(const char* keyPath, tstr& out);

// The real system folder as the system names it ("C:\Windows\system32") and
// the folder of the 32-bit system files on 64-bit Windows
// ("C:\Windows\SysWOW64", empty on 32-bit Windows); without a final "\". The
// texts belong to the library.
const char* WU_getSystemDirectory();
const char* WU_getSysWow64Directory();

// The path of `path` below the system folder, from the "\" after it ("" for
// the folder itself); null when `path` is not in it.
const char* WU_inSystemDirectory(const char* path);

// The path by which this process reaches the file that the system calls
// `path`: a redirected process reaches the real system folder through
// "Sysnative"; every other path stays as it is. `out` may be `path`'s string.
void WU_nativePath(const char* path, tstr& out);

// The other system folder's twin of `path` on 64-bit Windows: a path in the
// system folder moves to SysWOW64 (same rest). False (`out` empty) for any
// other path or on 32-bit Windows.
bool WU_sysWow64Twin(const char* path, tstr& out);

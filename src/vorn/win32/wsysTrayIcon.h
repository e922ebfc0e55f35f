// tSysTrayIcon: the program's icon in the notification area (the tray), with
// a tip and a balloon. Mouse events on it reach the owner window as
// WM_TRAY_CALLBACK; a tWindow turns them into onTrayEvent. When Explorer
// starts again (its "TaskbarCreated" message), every shown icon of a tWindow
// is added again by itself.
//
//     tSysTrayIcon* icon = new tSysTrayIcon();   // counts itself as "tSysTrayIcon"
//     icon->setWindow(dialog);
//     icon->setIcon(IDI_TRAY);
//     icon->showBalloon(text, nullptr, 10, 0);
//     ...
//     delete icon;                                // removes it
//
// The shell's record has grown with its versions: a balloon uses the size the
// running shell knows (shell32 below 5: the first record, no balloon; 5: with
// balloon; 6 and later: with the item's GUID). Tray icons belong to one
// thread, the one of their owner window.
#pragma once

#include "t_string.h"
#include "win32/wresource.h"

#include <windows.h>

#include <shellapi.h>

class tSysTrayIcon {
public:
    // The identifier of the program's icon for the shell; the icon shown
    // until the owner sets its own (setIcon) is the program's icon.
    enum { ICON_ID = 666, DEFAULT_ICON = WR_APP_ICON };

    // Reads the shell's version; the tip is the program's name (VORN_Init).
    tSysTrayIcon();
    // Removes the icon when it is shown.
    ~tSysTrayIcon();

    // The owner of the icon, before it is shown.
    void setWindow(HWND owner);
    // The icon's resource id, and the tip: updated at once when shown.
    void setIcon(int resourceId);
    void setTip(const char* text);
    // Adds (or updates) the icon, or removes it. True when the shell took it.
    bool show(bool visible);
    // Adds the icon with a balloon: `text` (at most 255 characters), `title`
    // (at most 63; null: the program's name), shown for `timeoutSeconds`;
    // `flags` bit 0 a warning icon, else bit 1 an error icon, else an
    // information icon. The icon must not be shown yet (assertion). Without
    // a shell version, only the icon is shown.
    bool showBalloon(const char* text, const char* title, int timeoutSeconds, unsigned flags);
    bool isShown() const { return m_shown; }
    // Adds the icon again when it was shown (Explorer restarted).
    void onTaskbarCreated();

    int shellVersion() const { return m_shellVersion; }
    // The record size for the shell's major version: for a balloon, or for
    // the plain icon (always the first record).
    static DWORD recordSize(int shellMajor, bool balloon);
    // The longest tip the shell's version takes.
    static int tipLimit(int shellMajor);

    // Tests: the shell call, and the shell's version as if read.
    typedef BOOL(WINAPI* NotifyFunction)(DWORD message, PNOTIFYICONDATAA data);
    static NotifyFunction setNotifyFunction(NotifyFunction function);
    void _setShellVersion(int major) { m_shellVersion = major; }
    // The window framework's part: `owner` got "TaskbarCreated".
    static void _taskbarCreated(HWND owner);

private:
    tSysTrayIcon(const tSysTrayIcon&);
    tSysTrayIcon& operator=(const tSysTrayIcon&);

    bool _notify(DWORD message, DWORD size, UINT extraFlags, const char* text, const char* title,
                 int timeoutSeconds, unsigned flags);

    bool m_shown;
    int m_shellVersion; // major version of shell32; 0 when unknown
    tstr m_tip;
    int m_iconId;
    HWND m_owner;
    UINT m_callbackMessage;
};

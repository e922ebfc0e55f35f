// tSysTrayIcon: Shell_NotifyIcon with the record size of the running shell.
#include "win32/wsysTrayIcon.h"

#include "win32/wdpi.h"

#include "win32/twindow.h"
#include "win32/wutil.h"
#include "win32/wwindowUtil.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

// The record of each shell version, whatever this program's own headers know:
// up to the tip of 64 characters, up to the balloon's fields, up to the
// item's GUID.
const DWORD RECORD_V1 = offsetof(NOTIFYICONDATAA, szTip) + 64;
// In a 32-bit program szTip starts at byte 24, so RECORD_V1 is 24 + 64 = 88. RECORD_V2 ends just
// before guidItem at 488, and RECORD_V3 adds the 16-byte GUID for 504.
const DWORD RECORD_V2 = offsetof(NOTIFYICONDATAA, guidItem);
const DWORD RECORD_V3 = offsetof(NOTIFYICONDATAA, guidItem) + sizeof(GUID);
static_assert(sizeof(void*) != 4 || (RECORD_V1 == 88 && RECORD_V2 == 488 && RECORD_V3 == 504),
              "the shell's record sizes of a 32-bit program");

const int MAX_BALLOON_TEXT = 255;
const int MAX_BALLOON_TITLE = 63;

// Every notification goes through this call. setNotifyFunction swaps it, and passing null puts
// Shell_NotifyIconA back.
tSysTrayIcon::NotifyFunction g_notify = &Shell_NotifyIconA;

// The icons that exist, so that "TaskbarCreated" finds those of a window.
std::vector<tSysTrayIcon*>& _icons()
{
    static std::vector<tSysTrayIcon*> icons;
    return icons;
}

// Copies at most `limit` bytes and terminates: the shell's fields are fixed.
void _copyField(char* field, int limit, const char* text)
{
    // lstrcpynA's count includes the terminating null, hence limit + 1. A limit of 63 copies 63
    // characters plus the null, which fills the first record's 64-byte tip.
    lstrcpynA(field, text ? text : "", limit + 1);
}

} // namespace

DWORD tSysTrayIcon::recordSize(int shellMajor, bool balloon)
{
    // Shell 6 with a balloon gives RECORD_V3 and shell 5 gives RECORD_V2. Shell 4, or any icon
    // without a balloon, gives RECORD_V1.
    if (!balloon || shellMajor < 5)
        return RECORD_V1;
    return shellMajor == 5 ? RECORD_V2 : RECORD_V3;
}

int tSysTrayIcon::tipLimit(int shellMajor)
{
    // The limit is in characters, not counting the terminator.
    return shellMajor < 5 ? 63 : 127;
}

tSysTrayIcon::NotifyFunction tSysTrayIcon::setNotifyFunction(NotifyFunction function)
{
    NotifyFunction previous = g_notify;
    g_notify = function ? function : &Shell_NotifyIconA;
    return previous;
}

// The high 16 bits of WU_getDllVersion's result are kept as the major version. A result of 0 makes
// showBalloon show only the plain icon.
tSysTrayIcon::tSysTrayIcon()
    : m_shown(false), m_shellVersion(WU_getDllVersion("shell32.dll") >> 16), m_tip(VORN_identity().appName),
      m_iconId(DEFAULT_ICON), m_owner(nullptr), m_callbackMessage(WM_TRAY_CALLBACK)
{
    VORN_COUNT(TC_TSYSTRAYICON, this);
    // Registered so that _taskbarCreated can find this icon; the destructor removes it from the
    // list again.
    _icons().push_back(this);
}

tSysTrayIcon::~tSysTrayIcon()
{
    // This tells the shell to delete the icon only when it is shown, and it must run while m_owner
    // still names the window the shell knows.
    show(false);
    std::vector<tSysTrayIcon*>& icons = _icons();
    icons.erase(std::remove(icons.begin(), icons.end(), this), icons.end());
    VORN_UNCOUNT(TC_TSYSTRAYICON, this);
}

void tSysTrayIcon::setWindow(HWND owner)
{
    VORN_ASSERT_MSG(!m_shown, "tSysTrayIcon::setWindow: the icon is shown");
    m_owner = owner;
    // Each owner gets WM_TRAY_CALLBACK as its callback message.
    m_callbackMessage = WM_TRAY_CALLBACK;
}

void tSysTrayIcon::setIcon(int resourceId)
{
    m_iconId = resourceId;
    if (m_shown)
        show(true);
}

void tSysTrayIcon::setTip(const char* text)
{
    m_tip = text ? text : "";
    if (m_shown)
        show(true);
}

bool tSysTrayIcon::_notify(DWORD message, DWORD size, UINT extraFlags, const char* text, const char* title,
                           int timeoutSeconds, unsigned flags)
{
    NOTIFYICONDATAA data;
    memset(&data, 0, sizeof data);
    // The zeroed record is cut to `size`, so the shell reads only the fields its version knows.
    data.cbSize = size;
    data.hWnd = m_owner;
    data.uID = ICON_ID;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | extraFlags;
    data.uCallbackMessage = m_callbackMessage;
    // The notification area shows small icons, at the system's scale.
    data.hIcon = WD_loadIcon(m_iconId, true, WD_systemDpi());
    _copyField(data.szTip, tipLimit(m_shellVersion), m_tip);
    if (extraFlags & NIF_INFO) {
        _copyField(data.szInfo, MAX_BALLOON_TEXT, text);
        _copyField(data.szInfoTitle, MAX_BALLOON_TITLE, title ? title : VORN_identity().appName);
        // The timeout is given in seconds and sent in milliseconds: 10 becomes 10000.
        data.uTimeout = (UINT)timeoutSeconds * 1000;
        // Bit 0 is tested first, so flags 3 shows a warning.
        if (flags & 1)
            data.dwInfoFlags = NIIF_WARNING;
        else
            data.dwInfoFlags = (flags & 2) ? NIIF_ERROR : NIIF_INFO;
    }
    return g_notify(message, &data) != FALSE;
}

bool tSysTrayIcon::show(bool visible)
{
    if (!visible) {
        if (!m_shown)
            return true;
        m_shown = false;
        // m_shown is cleared before the call, so the icon counts as hidden even when the shell
        // refuses the delete.
        return _notify(NIM_DELETE, RECORD_V1, 0, nullptr, nullptr, 0, 0);
    }
    // An icon already shown is modified, otherwise it is added. m_shown is set even when the shell
    // refuses.
    bool done = _notify(m_shown ? NIM_MODIFY : NIM_ADD, RECORD_V1, 0, nullptr, nullptr, 0, 0);
    m_shown = true;
    return done;
}

bool tSysTrayIcon::showBalloon(const char* text, const char* title, int timeoutSeconds, unsigned flags)
{
    VORN_ASSERT_MSG(!m_shown, "tSysTrayIcon::showBalloon: the icon is shown already");
    if (m_shellVersion == 0)
        return show(true);
    // The balloon uses the record size of the running shell, while every plain notification keeps
    // RECORD_V1.
    bool done = _notify(m_shown ? NIM_MODIFY : NIM_ADD, recordSize(m_shellVersion, true), NIF_INFO, text,
                        title, timeoutSeconds, flags);
    m_shown = true;
    return done;
}

void tSysTrayIcon::onTaskbarCreated()
{
    // A new shell holds no icons, so a shown icon is added again with NIM_ADD, without its
    // balloon.
    if (m_shown)
        _notify(NIM_ADD, RECORD_V1, 0, nullptr, nullptr, 0, 0);
}

void tSysTrayIcon::_taskbarCreated(HWND owner)
{
    // Only the icons owned by the window that got "TaskbarCreated" are added again.
    for (tSysTrayIcon* icon : _icons())
        if (icon->m_owner == owner)
            icon->onTaskbarCreated();
}

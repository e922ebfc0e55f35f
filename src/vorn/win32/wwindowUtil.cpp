// Window and text helpers.
#include "win32/wwindowUtil.h"

#include "win32/wdpi.h"
#include "win32/wsysCount.h"

#include "t_assert.h"

#include <string.h>

namespace {

BOOL CALLBACK _setFont(HWND child, LPARAM font)
{
    SendMessageA(child, WM_SETFONT, (WPARAM)font, TRUE);
    return TRUE;
}

// Mode 1: what belongs to a word. Bytes above 127 are letters of the code
// page (or parts of double-byte characters), never separators.
bool _isPathWordChar(unsigned c)
{
    if (c >= 0x80)
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && strchr("{[(<\"", (int)c) != nullptr;
}

// On bytes (an ANSI control) or on UTF-16 units (a Unicode one).
template <typename Unit> int _pathBreak(const Unit* s, int position, int length, int code)
{
    if (position < 0)
        position = 0;
    if (position > length)
        position = length;
    switch (code) {
    case WB_LEFT: {
        int i = position;
        while (i > 0 && !_isPathWordChar(s[i - 1]))
            --i;
        while (i > 0 && _isPathWordChar(s[i - 1]))
            --i;
        return i;
    }
    case WB_RIGHT: {
        int i = position;
        while (i < length && !_isPathWordChar(s[i]))
            ++i;
        while (i < length && _isPathWordChar(s[i]))
            ++i;
        return i;
    }
    case WB_ISDELIMITER:
        return position < length && !_isPathWordChar(s[position]) ? 1 : 0;
    }
    return 0;
}

int CALLBACK _pathBreakProc(LPSTR text, int position, int length, int code)
{
    return WU_wordBreak(1, text, position, length, code);
}

int CALLBACK _anywhereBreakProc(LPSTR text, int position, int length, int code)
{
    return WU_wordBreak(2, text, position, length, code);
}

// A Unicode control (the common controls 6 edit of Wine is one, whatever
// created it) calls its word-break function with UTF-16 text.
int CALLBACK _pathBreakProcW(LPWSTR text, int position, int length, int code)
{
    return _pathBreak((const unsigned short*)text, position, length, code);
}

int CALLBACK _anywhereBreakProcW(LPWSTR text, int position, int length, int code)
{
    return WU_wordBreak(2, "", position, length, code);
}

} // namespace

HINSTANCE WU_instance()
{
    static const HINSTANCE instance = GetModuleHandleA(nullptr);
    return instance;
}

HWND WU_windowFromPoint(int x, int y, bool descend)
{
    POINT point = {x, y};
    HWND window = WindowFromPoint(point);
    if (window == nullptr || !descend)
        return window;
    POINT client = point;
    ScreenToClient(window, &client);
    HWND child = ChildWindowFromPointEx(window, client, CWP_SKIPINVISIBLE);
    return child ? child : window;
}

void WU_setChildrenFont(HWND window, HFONT font)
{
    EnumChildWindows(window, &_setFont, (LPARAM)font);
}

void WU_getWindowText(HWND window, tstr& result)
{
    int announced = GetWindowTextLengthA(window);
    if (announced <= 0) {
        result = "";
        return;
    }
    // The announced length may exceed the text (double-byte conversions):
    // one more byte tells a longer text from a text of exactly that length.
    result.reserve(announced + 1, 0);
    int length = GetWindowTextA(window, result.buffer(), announced + 2);
    if (length < 0)
        length = 0;
    result.buffer()[length] = 0;
    result.check();
    VORN_ASSERT_MSG(length <= announced, "WU_getWindowText: the text is longer than announced");
}

bool WU_appendWindowText(HWND window, const char* text)
{
    VORN_ASSERT(tisText(text));
    if (!tisText(text))
        return false;
    tstr whole;
    WU_getWindowText(window, whole);
    whole.append(text);
    return SetWindowTextA(window, whole) != FALSE;
}

void WU_setAppIcon(HWND window)
{
    // Both sizes at the window's scale: the caption shows the small one, the
    // task switcher the large one.
    int dpi = WD_windowDpi(window);
    HICON big = WD_loadIcon(WR_APP_ICON, false, dpi);
    HICON small = WD_loadIcon(WR_APP_ICON, true, dpi);
    if (big)
        SendMessageA(window, WM_SETICON, ICON_BIG, (LPARAM)big);
    if (small)
        SendMessageA(window, WM_SETICON, ICON_SMALL, (LPARAM)small);
}

void WU_setWordBreakMode(HWND editControl, int mode)
{
    switch (mode) {
    case 0:
        return;
    case 1:
        SendMessageA(editControl, EM_SETWORDBREAKPROC, 0,
                     IsWindowUnicode(editControl) ? (LPARAM)&_pathBreakProcW : (LPARAM)&_pathBreakProc);
        return;
    case 2:
        SendMessageA(editControl, EM_SETWORDBREAKPROC, 0,
                     IsWindowUnicode(editControl) ? (LPARAM)&_anywhereBreakProcW
                                                  : (LPARAM)&_anywhereBreakProc);
        return;
    }
    VORN_ASSERT_MSG(false, "WU_setWordBreakMode: unknown mode");
}

int WU_wordBreak(int mode, const char* text, int position, int length, int code)
{
    if (mode == 2) {
        // Every character separates, every position is a boundary.
        if (code == WB_ISDELIMITER)
            return 1;
        return position;
    }
    return _pathBreak((const unsigned char*)text, position, length, code);
}

bool WU_getTextExtent(HWND window, int* width, int* height, HDC dc)
{
    *width = 0;
    *height = 0;
    tstr text;
    WU_getWindowText(window, text);
    HDC own = nullptr;
    HGDIOBJ old = nullptr;
    if (dc == nullptr) {
        own = WSYS_getDC(window);
        if (own == nullptr)
            return false;
        HFONT font = (HFONT)SendMessageA(window, WM_GETFONT, 0, 0);
        if (font)
            old = WSYS_select(own, font);
        dc = own;
    }
    // DrawText measures every line and takes "&" as a static control shows it.
    RECT box = {0, 0, 0, 0};
    int measured = DrawTextA(dc, text, -1, &box, DT_CALCRECT | DT_EXPANDTABS);
    if (own) {
        WSYS_restore(own, old);
        WSYS_releaseDC(window, own);
    }
    if (measured == 0)
        return false;
    *width = box.right - box.left;
    *height = box.bottom - box.top;
    return true;
}

int WU_getLineHeight(HWND window, HDC dc)
{
    HDC own = nullptr;
    HGDIOBJ old = nullptr;
    if (dc == nullptr) {
        own = WSYS_getDC(window);
        HFONT font = (HFONT)SendMessageA(window, WM_GETFONT, 0, 0);
        if (own && font)
            old = WSYS_select(own, font);
        dc = own;
    }
    TEXTMETRICA metrics;
    bool ok = dc != nullptr && GetTextMetricsA(dc, &metrics) != FALSE;
    if (own) {
        WSYS_restore(own, old);
        WSYS_releaseDC(window, own);
    }
    VORN_ASSERT_MSG(ok, "WU_getLineHeight: the font's metrics cannot be read");
    return ok ? metrics.tmHeight + metrics.tmExternalLeading : 0;
}

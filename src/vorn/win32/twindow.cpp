// The window framework: the dialog procedure, modal loop, closing across
// threads, positions and layout.
#include "win32/twindow.h"

#include "win32/wdpi.h"
#include "win32/wlocalize.h"
#include "win32/wsysCount.h"
#include "win32/wsysTrayIcon.h"
#include "win32/wtooltip.h"
#include "win32/wutil.h"
#include "win32/wwindowUtil.h"

#include "t_assert.h"
#include "tprofile.h"

#include <windowsx.h>

#include <string.h>

// The handler of a window that was given none, and of a window being destroyed. It answers with
// tWindowHandler's own behaviour.
tWindowHandler tWindowHandler::s_null;

namespace {

// A close request sent to the window's thread waits at most this long for an
// answer; then the caller waits at most CLOSE_WAIT_MS for the destruction.
const UINT CLOSE_SEND_TIMEOUT_MS = 5000;
const DWORD CLOSE_WAIT_MS = 10000;
const DWORD CLOSE_POLL_MS = 5;
// The modal loop sleeps this long at most when the queue is empty.
const DWORD LOOP_IDLE_MS = 10;

const char POSITION_VALUE[] = "windowPosition";

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Registered on the first call only. The same string yields the same message number in every
// process, so the shell's broadcast is recognised.
UINT _taskbarCreatedMessage()
{
    static const UINT message = RegisterWindowMessageA("TaskbarCreated");
    return message;
}

// Decides between a direct SendMessage and a bounded one: only a window of the calling thread can
// be destroyed or sent to without waiting on another thread.
bool _isOwnThread(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// Messages whose result a dialog procedure returns itself, not through
// DWLP_MSGRESULT.
bool _returnsDirectly(UINT message)
{
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return true;
    }
    return false;
}

} // namespace

// Maps the mouse messages that have a TB_ event. All other messages, WM_RBUTTONDBLCLK among them,
// give TB_NONE. _route uses this for the tray callback, whose lParam carries the mouse message,
// and _mouseButton uses it for its remaining buttons.
int TW_buttonEvent(UINT mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDOWN:
        return TB_LEFT_DOWN;
    case WM_LBUTTONUP:
        return TB_LEFT_UP;
    case WM_LBUTTONDBLCLK:
        return TB_LEFT_DOUBLE;
    case WM_RBUTTONDOWN:
        return TB_RIGHT_DOWN;
    case WM_RBUTTONUP:
        return TB_RIGHT_UP;
    case WM_MBUTTONDOWN:
        return TB_MIDDLE_DOWN;
    case WM_MBUTTONUP:
        return TB_MIDDLE_UP;
    }
    return TB_NONE;
}

void tWindowHandler::onTimer(UINT_PTR id)
{
    // _route sends every timer other than TW_CLOSE_TIMER here. A handler that sets its own timers
    // must override this.
    VORN_ASSERT_MSG(false, "tWindowHandler::onTimer: a timer without handler");
}

// ---- tPaintContext

tPaintContext::tPaintContext()
    : m_begun(false), m_window(nullptr), m_paint(), m_dc(nullptr), m_oldFont(nullptr), m_font(nullptr)
{
}

void tPaintContext::_prepare(HWND window, HFONT font)
{
    // Called before each WM_PAINT, so no DC or font from the previous paint is left over.
    m_begun = false;
    m_window = window;
    m_font = font;
    m_dc = nullptr;
    m_oldFont = nullptr;
    memset(&m_paint, 0, sizeof m_paint);
}

HDC tPaintContext::getDC()
{
    // BeginPaint runs only when the handler first asks for the DC. A handler that never asks
    // leaves the update region to the dialog manager, and _paint() then returns false.
    if (!m_begun) {
        m_dc = WSYS_beginPaint(m_window, &m_paint);
        SetBkMode(m_dc, TRANSPARENT);
        if (m_font)
            m_oldFont = WSYS_select(m_dc, m_font);
        m_begun = true;
    }
    return m_dc;
}

void tPaintContext::_end()
{
    if (!m_begun)
        return;
    // The font selected in getDC() is put back before EndPaint releases the DC.
    WSYS_restore(m_dc, m_oldFont);
    m_oldFont = nullptr;
    WSYS_endPaint(m_window, &m_paint);
    m_dc = nullptr;
    m_begun = false;
}

// ---- tWindow: life

tWindow::tWindow(tWindowHandler* handler)
    : m_hwnd(nullptr), m_owner(nullptr), m_flags(0), m_handler(handler ? handler : &tWindowHandler::s_null),
      m_timeout(0), m_grip(), m_dragStart(), m_result(0), m_dpi(96), m_accelerators(nullptr)
{
    // left == -1 means "no drag zone", and _inDragZone() then accepts any point.
    m_dragZone.left = -1;
    m_dragZone.top = m_dragZone.right = m_dragZone.bottom = 0;
}

tWindow::~tWindow()
{
    if (m_hwnd != nullptr) {
        VORN_ASSERT_MSG(false, "tWindow: destroyed while its window exists");
        // The handler may be half destroyed already: nothing reaches it now.
        m_handler = &tWindowHandler::s_null;
        close(0, true);
        VORN_ASSERT_MSG(m_hwnd == nullptr, "tWindow: the window survived a forced close");
    }
}

void tWindow::_setFlag(unsigned flag, bool on)
{
    if (on)
        m_flags |= flag;
    else
        m_flags &= ~flag;
}

bool tWindow::create(const char* templateName, tWindowHandler* handler, HWND owner)
{
    VORN_ASSERT(templateName != nullptr);
    if (templateName == nullptr)
        return false;
    if (handler)
        m_handler = handler;
    VORN_ASSERT_MSG(m_handler != &tWindowHandler::s_null, "tWindow::create: no handler");
    VORN_ASSERT_MSG(m_hwnd == nullptr, "tWindow::create: the window exists already");
    m_result = 0;
    // Resetting the flags drops TW_MODAL, TW_RUNNING and any capture or drag state left from an
    // earlier window.
    m_flags = TW_DIALOG;
    m_templateName = templateName;
    m_owner = owner ? owner : tmainWindow();
    HWND window =
        CreateDialogParamA(WU_instance(), templateName, m_owner, &tWindow::_dialogProc, (LPARAM)this);
    if (window == nullptr) {
        WU_assertLastError();
        m_flags = 0;
        return false;
    }
    return true;
}

int tWindow::execute(bool hidden, bool modal)
{
    HWND window = m_hwnd;
    if (window == nullptr)
        return -1;
    tAssert::trace(TL_CALLS | TL_TIME, "+tWindow::execute (hwnd=0x%x)", (unsigned)(UINT_PTR)window);
    if (!hidden) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    if (m_timeout != 0)
        SetTimer(window, TW_CLOSE_TIMER, m_timeout, nullptr);
    if (modal) {
        _setFlag(TW_MODAL, true);
        // EnableWindow returns FALSE when the owner was enabled before the call. So `disabled` is
        // true only when this call disabled it, and only then is it enabled again.
        bool disabled = m_owner != nullptr && IsWindow(m_owner) && EnableWindow(m_owner, FALSE) == FALSE;
        _runLoop();
        if (disabled) {
            EnableWindow(m_owner, TRUE);
            // SetActiveWindow works only on windows of the calling thread, so an owner on another
            // thread is just enabled again.
            if (_isOwnThread(m_owner))
                SetActiveWindow(m_owner);
        }
        // The loop also ends with the window still there, after _closeMyself() in modal mode or
        // after WM_QUIT. The owner is enabled again before the window is destroyed here.
        if (m_hwnd != nullptr)
            DestroyWindow(m_hwnd);
        VORN_ASSERT_MSG(m_hwnd == nullptr, "tWindow::execute: the window was not destroyed");
        _setFlag(TW_MODAL, false);
    }
    tAssert::trace(TL_CALLS | TL_TIME, "-tWindow::execute");
    // A modeless window returns here at once with the m_result set by create(), 0.
    return m_result;
}

// Every message of the thread goes through here while the window runs; the
// wait for the next one is bounded, so that a close from another thread is
// seen at once.
void tWindow::_runLoop()
{
    while ((m_flags & TW_RUNNING) && m_hwnd != nullptr) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Returns after 10 ms at most, or sooner when input arrives. A TW_RUNNING cleared by
            // close() from another thread is thus seen within about 10 ms.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, LOOP_IDLE_MS, QS_ALLINPUT);
            continue;
        }
        if (message.message == WM_QUIT) {
            // For the loop further out; this window ends.
            PostQuitMessage((int)message.wParam);
            _setFlag(TW_RUNNING, false);
            break;
        }
        if (preTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool tWindow::preTranslate(MSG& message)
{
    HWND window = m_hwnd;
    if (window == nullptr)
        return false;
    // Accelerators apply only to messages for this window or its children. IsDialogMessage then
    // handles keyboard navigation and consumes the message when it does.
    bool mine = message.hwnd == window || IsChild(window, message.hwnd);
    if (mine && m_accelerators != nullptr && TranslateAcceleratorA(window, m_accelerators, &message))
        return true;
    return IsDialogMessageA(window, &message) != FALSE;
}

bool tWindow::close(int result, bool force)
{
    HWND window = m_hwnd;
    tAssert::trace(TL_CALLS, "+tWindow::close(result=%d,force=%d) m_hwnd=0x%x", result, force ? 1 : 0,
                   (unsigned)(UINT_PTR)window);
    // Set before the request, so that the window's thread and execute() return this result.
    m_result = result;
    bool ownThread = window != nullptr && _isOwnThread(window);
    if (isRunning() && window != nullptr) {
        if (ownThread) {
            // wParam 1 marks a forced close: the WM_CLOSE branch of _route then skips canClose().
            SendMessageA(window, WM_CLOSE, force ? 1 : 0, 0);
        } else {
            DWORD_PTR answer = 0;
            // A hung window thread delays this call by 5 s at most. A timeout leaves the window
            // running, which the next step handles.
            SendMessageTimeoutA(window, WM_CLOSE, force ? 1 : 0, 0, SMTO_NORMAL, CLOSE_SEND_TIMEOUT_MS,
                                &answer);
        }
    }
    // Still running means the handler refused or the send timed out. A null handle here means the
    // window is gone already.
    if (isRunning()) {
        if (m_hwnd == nullptr) {
            tAssert::trace(TL_CALLS, "-tWindow::close()");
            return true;
        }
        VORN_ASSERT_MSG(!force, "tWindow::close: a forced close was refused");
        tAssert::trace(TL_CALLS, " tWindow::close: window refused to close. m_hwnd=0x%x",
                       (unsigned)(UINT_PTR)(HWND)m_hwnd);
        // Without force the window stays open and the caller gets false.
        if (!force)
            return false;
        _setFlag(TW_RUNNING, false);
        if (ownThread)
            DestroyWindow(m_hwnd);
        else
            PostMessageA(m_hwnd, WM_CLOSE, 1, 0);
    }
    if (m_hwnd != nullptr && !ownThread) {
        DWORD start = GetTickCount();
        // m_hwnd becomes null in the window's thread when WM_DESTROY arrives. This polls every 5
        // ms for up to 10 s, about 2000 times. The unsigned subtraction stays correct when the
        // tick count wraps.
        while (m_hwnd != nullptr && GetTickCount() - start < CLOSE_WAIT_MS)
            Sleep(CLOSE_POLL_MS);
        if (m_hwnd != nullptr) {
            tAssert::trace(TL_ERR, " tWindow::close: the window's thread did not end it in time. m_hwnd=0x%x",
                           (unsigned)(UINT_PTR)(HWND)m_hwnd);
            return false;
        }
    }
    tAssert::trace(TL_CALLS, "-tWindow::close()");
    return true;
}

void tWindow::_closeMyself()
{
    tAssert::trace(TL_CALLS, "+tWindow::_closeMyself()m_hwnd=0x%x", (unsigned)(UINT_PTR)(HWND)m_hwnd);
    _setFlag(TW_RUNNING, false);
    // In modal mode the window is destroyed by execute(), after the owner has been enabled again.
    if (m_flags & TW_MODAL)
        return; // the loop of execute() ends and destroys the window
    DestroyWindow(m_hwnd);
    VORN_ASSERT_MSG(m_hwnd == nullptr, "tWindow::_closeMyself: the window was not destroyed");
}

void tWindow::refresh()
{
    HWND window = m_hwnd;
    if (window == nullptr)
        return;
    // The template's texts are translated again; `false` here, where _initWindow passes `true`.
    if (m_flags & TW_DIALOG)
        TMSG_localizeWindow(window, m_templateName, false);
    // Rebuilding the font at the current DPI and handing it to every child lets a language change
    // and a DPI change take the same path.
    m_font.setDpi(m_dpi);
    m_font.create();
    WU_setChildrenFont(window, m_font.handle());
    m_handler->onLocalize();
    InvalidateRect(window, nullptr, TRUE);
}

void tWindow::setTimeout(UINT milliseconds)
{
    // execute() reads m_timeout to start TW_CLOSE_TIMER, so a timeout set after that has no effect
    // until the next execute().
    VORN_ASSERT_MSG(!isRunning(), "tWindow::setTimeout: the window runs already");
    m_timeout = milliseconds;
}

void tWindow::stopCloseTimer()
{
    if (m_hwnd != nullptr)
        KillTimer(m_hwnd, TW_CLOSE_TIMER);
    m_timeout = 0;
}

void tWindow::setDragZone(const RECT* zone)
{
    if (zone) {
        m_dragZone = *zone;
    } else {
        // Back to "no zone": the whole client area starts a drag.
        m_dragZone.left = -1;
        m_dragZone.top = m_dragZone.right = m_dragZone.bottom = 0;
    }
}

// ---- The dialog procedure

INT_PTR CALLBACK tWindow::_dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // lParam is the tWindow that create() passed to CreateDialogParam. It stays in DWLP_USER
        // until WM_DESTROY clears it.
        tWindow* self = (tWindow*)lParam;
        SetWindowLongPtrA(window, DWLP_USER, (LONG_PTR)self);
        self->_initWindow(window);
        // FALSE keeps the system from giving the focus to the first control.
        return FALSE; // the focus is the handler's choice
    }
    tWindow* self = (tWindow*)GetWindowLongPtrA(window, DWLP_USER);
    // Messages before WM_INITDIALOG and after WM_DESTROY reach no object, and FALSE leaves them to
    // the dialog manager.
    if (self == nullptr)
        return FALSE;
    return self->_route(message, wParam, lParam);
}

void tWindow::_initWindow(HWND window)
{
    // Set first, because onInit() and refresh() work on the handle.
    m_hwnd = window;
    m_dpi = WD_windowDpi(window);
    if (m_flags & TW_DIALOG)
        TMSG_localizeWindow(window, m_templateName, true);
    WU_setAppIcon(window);
    m_handler->onInit();
    refresh();
    // TW_RUNNING comes last, after onInit() and the first refresh(). close() and the modal loop
    // depend on it.
    _setFlag(TW_RUNNING, true);
}

INT_PTR tWindow::_route(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = m_hwnd;
    switch (message) {
    case WM_DESTROY:
        // Clearing the pointer makes _dialogProc drop later messages for this window, such as
        // WM_NCDESTROY. A null m_hwnd is what close() polls for and what execute() asserts.
        SetWindowLongPtrA(window, DWLP_USER, 0);
        _setFlag(TW_RUNNING | TW_CAPTURED | TW_DRAGGING, false);
        m_hwnd = nullptr;
        return FALSE;
    case WM_SIZE:
        // A handler that returns true gets a full repaint without erasing.
        if (m_handler->onSize((int)wParam, LOWORD(lParam), HIWORD(lParam)))
            InvalidateRect(window, nullptr, FALSE);
        return FALSE;
    case WM_PAINT:
        return _paint() ? TRUE : FALSE;
    case WM_CLOSE:
        // Only a forced close (wParam 1) goes past a handler that refuses. The timer and user
        // closes ask canClose(false) first.
        if (!m_handler->canClose(false) && wParam != 1)
            return TRUE;
        _closeMyself();
        return TRUE;
    case WM_QUERYENDSESSION:
        // canClose(true) answers for the end of the session. The dialog's answer travels through
        // DWLP_MSGRESULT.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, m_handler->canClose(true) ? TRUE : FALSE);
        return TRUE;
    case WM_HELP:
        return m_handler->onHelp() ? TRUE : FALSE;
    case WM_CONTEXTMENU:
        m_handler->onContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The menu may take the mouse. The capture state is dropped without releasing what this
        // window may no longer hold.
        _endCapture(false);
        return FALSE;
    case WM_KEYDOWN:
    case WM_KEYUP:
        return m_handler->onKey((int)wParam, message == WM_KEYDOWN) ? TRUE : FALSE;
    case WM_COMMAND:
        // Commands arriving outside the running phase, during onInit() or after a close, are not
        // passed on.
        if (isRunning() && window != nullptr)
            return m_handler->onCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
        return FALSE;
    case WM_TIMER:
        if (wParam == TW_CLOSE_TIMER)
            close(m_result, false);
        else
            m_handler->onTimer(wParam);
        return TRUE;
    case WM_MOUSEMOVE:
        _mouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        _mouseButton(message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return TRUE;
    case WM_CAPTURECHANGED:
        _endCapture(false);
        return FALSE;
    case WM_DPICHANGED:
        // The new DPI is in the high word of wParam, and lParam points to the rectangle the system
        // suggests.
        _dpiChanged(HIWORD(wParam), (const RECT*)lParam);
        return TRUE;
    case WM_TRAY_CALLBACK: {
        // The tray icon's callback message carries the mouse message in lParam.
        int event = TW_buttonEvent((UINT)lParam);
        if (event != TB_NONE)
            m_handler->onTrayEvent(event);
        return TRUE;
    }
    }
    // Explorer started again: the tray icons of this window come back.
    if (message == _taskbarCreatedMessage())
        tSysTrayIcon::_taskbarCreated(window);
    bool handled = false;
    LRESULT result = m_handler->onMessage(message, wParam, lParam, handled);
    // An unhandled message returns FALSE, so the dialog manager applies its default.
    if (!handled)
        return FALSE;
    if (_returnsDirectly(message))
        return (INT_PTR)result;
    // For every other message a dialog procedure returns TRUE and leaves the real result in
    // DWLP_MSGRESULT.
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}

// True when the handler painted; otherwise the dialog manager's own painting
// validates the window (which a ValidateRect here would do for the controls
// too, leaving them unpainted).
bool tWindow::_paint()
{
    HWND window = m_hwnd;
    // Without an update region there is nothing to paint, and the handler is not called.
    if (!GetUpdateRect(window, nullptr, FALSE))
        return false;
    m_paint._prepare(window, m_font.handle());
    m_handler->onPaint(m_paint);
    if (!m_paint.hasBegun())
        return false;
    m_paint._end();
    return true;
}

// ---- Mouse

void tWindow::_mouseMove(int x, int y)
{
    HWND window = m_hwnd;
    if (!(m_flags & TW_CAPTURED)) {
        // The first move captures the mouse, so the window sees it leave. Later moves are then
        // tested below.
        SetCapture(window);
        _setFlag(TW_CAPTURED, true);
        m_handler->onCapture(true);
    }
    if (m_flags & TW_DRAGGING) {
        POINT cursor;
        GetCursorPos(&cursor);
        // The frame follows the cursor while keeping the grip offset. With the cursor at (500,
        // 300) and a grip of (40, 10), the frame moves to (460, 290).
        SetWindowPos(window, nullptr, cursor.x - m_grip.x, cursor.y - m_grip.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    RECT client;
    GetClientRect(window, &client);
    POINT point = {x, y};
    POINT screen = point;
    ClientToScreen(window, &screen);
    // Outside the client area, or covered there by another window, the mouse has left, and the
    // capture is given up.
    if (!PtInRect(&client, point) || WU_windowFromPoint(screen.x, screen.y, true) != window) {
        _endCapture(true);
        return;
    }
    m_handler->onMouseMove(x, y);
}

void tWindow::_endCapture(bool release)
{
    if (!(m_flags & TW_CAPTURED))
        return;
    // The flag is cleared before ReleaseCapture. The WM_CAPTURECHANGED that ReleaseCapture sends
    // then finds it clear, and onCapture(false) runs only once.
    _setFlag(TW_CAPTURED, false);
    m_handler->onCapture(false);
    if (release) {
        BOOL released = ReleaseCapture();
        VORN_ASSERT_MSG(released, "tWindow: the mouse capture could not be released");
    }
}

bool tWindow::_inDragZone(int x, int y) const
{
    if (m_dragZone.left == -1)
        return true;
    POINT point = {x, y};
    return PtInRect(&m_dragZone, point) != FALSE;
}

void tWindow::_mouseButton(UINT message, int x, int y)
{
    HWND window = m_hwnd;
    if (m_flags & TW_DRAGGING) {
        _setFlag(TW_DRAGGING, false);
        // Any button ends a drag. Only a left release that onDragEnd() accepts keeps the new
        // place; any other button puts the frame back where the drag started.
        bool keep = message == WM_LBUTTONUP && m_handler->onDragEnd();
        if (!keep)
            SetWindowPos(window, nullptr, m_dragStart.left, m_dragStart.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    RECT client;
    GetClientRect(window, &client);
    POINT point = {x, y};
    // While the mouse is captured, clicks outside the client area also arrive here, and they are
    // ignored.
    if (!PtInRect(&client, point))
        return;
    switch (message) {
    case WM_LBUTTONDOWN: {
        if (GetForegroundWindow() != window)
            SetForegroundWindow(window);
        if (!m_handler->canDrag() || !_inDragZone(x, y)) {
            m_handler->onMouseButton(TB_LEFT_DOWN, x, y);
            return;
        }
        POINT screen = point;
        ClientToScreen(window, &screen);
        // DragDetect returns false when the button is released before the mouse leaves the drag
        // rectangle. That press is then reported as a whole click, down and up.
        if (!DragDetect(window, screen)) {
            m_handler->onMouseButton(TB_LEFT_DOWN, x, y);
            m_handler->onMouseButton(TB_LEFT_UP, x, y);
            return;
        }
        POINT cursor;
        GetCursorPos(&cursor);
        RECT frame;
        GetWindowRect(window, &frame);
        // The drag starts only while the cursor is still over the frame.
        if (PtInRect(&frame, cursor)) {
            _setFlag(TW_DRAGGING, true);
            m_dragStart = frame;
            m_grip.x = cursor.x - frame.left;
            m_grip.y = cursor.y - frame.top;
            m_handler->onDragStart();
        }
        return;
    }
    case WM_RBUTTONDBLCLK:
        // TW_buttonEvent has no event for a right double click, so it is reported as a right down
        // and up.
        m_handler->onMouseButton(TB_RIGHT_DOWN, x, y);
        m_handler->onMouseButton(TB_RIGHT_UP, x, y);
        return;
    default:
        m_handler->onMouseButton(TW_buttonEvent(message), x, y);
    }
}

// ---- Scale

// The window is on a monitor of another scale: the controls the template
// placed and the font follow the new DPI, the handler lays out the rest, and
// the frame takes the rectangle the system suggests. Answering the message
// here keeps the dialog manager from scaling the template font over the
// interface font.
void tWindow::_dpiChanged(int dpi, const RECT* suggested)
{
    HWND window = m_hwnd;
    // A zero, unchanged or missing DPI leaves everything as it is.
    if (window == nullptr || dpi <= 0 || dpi == m_dpi)
        return;
    int old = m_dpi;
    m_dpi = dpi;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(child, &rect);
        // Screen coordinates become client coordinates of this window. Each child is then scaled
        // by dpi / old, so from 96 to 144 a left of 20 becomes 30 and a width of 80 becomes 120.
        MapWindowPoints(nullptr, window, (POINT*)&rect, 2);
        SetWindowPos(child, nullptr, MulDiv(rect.left, dpi, old), MulDiv(rect.top, dpi, old),
                     MulDiv(rect.right - rect.left, dpi, old), MulDiv(rect.bottom - rect.top, dpi, old),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_font.setDpi(dpi);
    m_font.create();
    WU_setChildrenFont(window, m_font.handle());
    WU_setAppIcon(window);
    m_handler->onDpiChanged(dpi);
    // The frame takes the suggested rectangle last, after the handler has laid out the rest.
    if (suggested != nullptr)
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

// ---- Positions

tWindowPlacement tWindow::resolvePosition(const char* stored, int flags, int defaultX, int defaultY,
                                          int currentWidth, int currentHeight, int screenWidth,
                                          int screenHeight, int dpi)
{
    tWindowPlacement place = {defaultX, defaultY, currentWidth, currentHeight, false, false};
    int values[4];
    // A stored text is used only when it gives four integers: x, y, width and height. They are
    // stored unscaled and are scaled here to `dpi`.
    if (stored != nullptr && tparseIntList(stored, values, 4) == 4) {
        for (int& value : values)
            value = WD_scale(value, dpi);
        place.stored = true;
        place.x = values[0];
        place.y = values[1];
        // Flag bit 1 restores the position only, keeping the current size.
        if (!(flags & 1)) {
            place.width = values[2];
            place.height = values[3];
            place.resize = true;
        }
    }
    // The size is limited to the screen first, so the shifts below cannot push x or y below 0. A
    // scaled x of 1800 with width 400 on a 1920-pixel screen becomes 1520.
    if (place.width > screenWidth) {
        place.width = screenWidth;
        place.resize = true;
    }
    if (place.height > screenHeight) {
        place.height = screenHeight;
        place.resize = true;
    }
    if (place.x + place.width > screenWidth)
        place.x = screenWidth - place.width;
    if (place.y + place.height > screenHeight)
        place.y = screenHeight - place.height;
    // A negative stored position is moved back onto the screen.
    if (place.x < 0)
        place.x = 0;
    if (place.y < 0)
        place.y = 0;
    return place;
}

bool tWindow::savePosition(tProfile& profile, const char* prefix)
{
    if (m_hwnd == nullptr)
        return false;
    RECT frame;
    GetWindowRect(m_hwnd, &frame);
    tstrBuf<100> name, value;
    name.format("%s%s", prefix ? prefix : "", POSITION_VALUE);
    // Stored unscaled, so a restore at another DPI scales it back to the same physical size.
    value.format("%d,%d,%d,%d", WD_unscale(frame.left, m_dpi), WD_unscale(frame.top, m_dpi),
                 WD_unscale(frame.right - frame.left, m_dpi), WD_unscale(frame.bottom - frame.top, m_dpi));
    return profile.setString(name, value);
}

bool tWindow::restorePosition(tProfile& profile, int flags, const char* prefix, int defaultX, int defaultY)
{
    if (m_hwnd == nullptr)
        return false;
    tstrBuf<100> name;
    name.format("%s%s", prefix ? prefix : "", POSITION_VALUE);
    char stored[100] = "";
    // A missing value passes null, so resolvePosition() keeps the defaults and the current size.
    bool found = profile.getString(name, stored, sizeof stored, "");
    RECT frame;
    GetWindowRect(m_hwnd, &frame);
    tWindowPlacement place = resolvePosition(
        found ? stored : nullptr, flags, defaultX, defaultY, frame.right - frame.left,
        frame.bottom - frame.top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), m_dpi);
    // Redraw is suppressed when a resize follows, so the window is drawn once.
    moveTo(place.x, place.y, true, !place.resize);
    if (place.resize)
        SetWindowPos(m_hwnd, nullptr, 0, 0, place.width, place.height, SWP_NOMOVE | SWP_NOZORDER);
    return place.stored;
}

// ---- Layout

void tWindow::moveTo(int x, int y, bool absolute, bool redraw)
{
    if (m_hwnd == nullptr)
        return;
    // Relative coordinates are added to the frame's current screen position.
    if (!absolute) {
        RECT frame;
        GetWindowRect(m_hwnd, &frame);
        x += frame.left;
        y += frame.top;
    }
    UINT flags = SWP_NOSIZE | SWP_NOZORDER;
    if (!redraw)
        flags |= SWP_NOREDRAW | SWP_NOSENDCHANGING;
    SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, flags);
}

bool tWindow::getControlRect(int id, RECT& rect) const
{
    HWND child = control(id);
    if (child == nullptr)
        return false;
    GetWindowRect(child, &rect);
    // The rectangle is returned in client coordinates of this window, which is how the layout
    // functions place controls.
    MapWindowPoints(nullptr, m_hwnd, (POINT*)&rect, 2);
    return true;
}

void tWindow::moveControl(int id, int x, int y, bool absolute)
{
    RECT rect;
    if (!getControlRect(id, rect))
        return;
    if (!absolute) {
        x += rect.left;
        y += rect.top;
    }
    // With absolute false, x and y are offsets from the control's current position.
    SetWindowPos(control(id), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void tWindow::placeControl(int id, int referenceId, int side, int verticalSide, int dx, int dy)
{
    // Exactly one of side and verticalSide must be nonzero. The sign picks left or right, or above
    // or below, and the magnitude 1 to 3 aligns to the start, centre or end of the reference.
    VORN_ASSERT_MSG((side == 0) != (verticalSide == 0), "tWindow::placeControl: give one side");
    RECT own, reference;
    if (!getControlRect(id, own) || !getControlRect(referenceId, reference)) {
        VORN_ASSERT_MSG(false, "tWindow::placeControl: no such control");
        return;
    }
    int w = own.right - own.left, h = own.bottom - own.top;
    int X = reference.left, Y = reference.top;
    int W = reference.right - reference.left, H = reference.bottom - reference.top;
    int x = 0, y = 0;
    if (side != 0) {
        int along = side < 0 ? -side : side;
        // dx is a gap on either side: with side -1, dx 5, a reference at X 100 and a width of 40,
        // the control's left edge lands at 55.
        x = side < 0 ? X - w - dx : X + W + dx;
        switch (along) {
        case 1:
            y = Y + dy;
            break;
        case 2:
            y = Y + H / 2 - h / 2 + dy;
            break;
        case 3:
            y = Y + H - h + dy;
            break;
        default:
            VORN_ASSERT_MSG(false, "tWindow::placeControl: side out of range");
            return;
        }
    } else {
        int along = verticalSide < 0 ? -verticalSide : verticalSide;
        y = verticalSide < 0 ? Y - h - dy : Y + H + dy;
        switch (along) {
        case 1:
            x = X + dx;
            break;
        case 2:
            x = X + W / 2 - w / 2 + dx;
            break;
        case 3:
            x = X + W - w + dx;
            break;
        default:
            VORN_ASSERT_MSG(false, "tWindow::placeControl: side out of range");
            return;
        }
    }
    SetWindowPos(control(id), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void tWindow::removeControl(int id, std::initializer_list<int> following)
{
    RECT removed;
    if (!getControlRect(id, removed))
        return;
    ShowWindow(control(id), SW_HIDE);
    int gap;
    RECT next;
    if (following.size() > 0 && getControlRect(*following.begin(), next)) {
        // The gap is the distance from the removed control's top to the first following control's
        // top. With tops 50 and 80 the window shrinks by 30 and each listed control moves up 30.
        gap = next.top - removed.top;
    } else {
        RECT client;
        GetClientRect(m_hwnd, &client);
        // Without a following control the window loses everything from the removed control's top
        // down to the client bottom.
        gap = client.bottom - removed.top;
    }
    RECT frame;
    GetWindowRect(m_hwnd, &frame);
    SetWindowPos(m_hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - gap,
                 SWP_NOMOVE | SWP_NOZORDER);
    for (int other : following)
        moveControl(other, 0, -gap, false);
}

void tWindow::setClientSize(int width, int height, bool redraw)
{
    if (m_hwnd == nullptr)
        return;
    RECT frame = {0, 0, width, height};
    // Converts the wanted client size into the frame size for the window's styles and menu.
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(m_hwnd, GWL_STYLE), GetMenu(m_hwnd) != nullptr,
                       (DWORD)GetWindowLongA(m_hwnd, GWL_EXSTYLE));
    UINT flags = SWP_NOMOVE | SWP_NOZORDER;
    if (!redraw)
        flags |= SWP_NOREDRAW;
    SetWindowPos(m_hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, flags);
}

bool tWindow::fitToControl(int id, int margin)
{
    RECT rect;
    if (!getControlRect(id, rect))
        return false;
    // The client area then reaches the control's right and bottom edge plus the margin.
    setClientSize(rect.right + margin, rect.bottom + margin, true);
    return true;
}

void tWindow::applyTexts(const tControlText* table, int count, tTextLookup lookup, tTooltip* tips)
{
    for (int i = 0; i < count; ++i) {
        HWND child = control(table[i].id);
        if (child == nullptr)
            continue;
        // An id of 0 means no label or no tip. Controls that do not exist are skipped.
        if (table[i].label != 0)
            SetWindowTextA(child, lookup(table[i].label));
        if (tips != nullptr && table[i].tip != 0)
            tips->setTool(child, lookup(table[i].tip));
    }
}

HWND tWindow::createControl(int id, const char* className, DWORD style, DWORD exStyle, const char* text,
                            int width, int height, int x, int y)
{
    // WS_CHILD and WS_VISIBLE are always added. WS_EX_NOPARENTNOTIFY keeps the child from sending
    // WM_PARENTNOTIFY, and the id travels as the HMENU argument.
    HWND child = CreateWindowExA(exStyle | WS_EX_NOPARENTNOTIFY, className, text ? text : "",
                                 style | WS_CHILD | WS_VISIBLE, x, y, width, height, m_hwnd,
                                 (HMENU)(INT_PTR)id, WU_instance(), nullptr);
    VORN_ASSERT_MSG(child != nullptr, "tWindow::createControl failed");
    return child;
}

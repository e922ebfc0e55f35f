// DlgGauge: the progress dialog in its own thread.
#include "win32/wdlgGauge.h"

#include "win32/tgauge.h"

#include "t_assert.h"
#include "t_count.h"

const char TC_DLGGAUGE[] = "DlgGauge";

namespace {

const char TEMPLATE[] = "wdlgGauge";
// The gauge's thread sets its own title when told by this message.
const UINT WM_GAUGE_TITLE = WM_APP + 1;
// How long open() waits for the window, and the destructor for the thread.
const DWORD OPEN_WAIT_MS = 10000;
const DWORD THREAD_END_WAIT_MS = 10000;
const COLORREF GAUGE_COLOUR = RGB(50, 255, 130);

} // namespace

// A null title is stored as an empty string. m_gauge stays null until onInit runs on the gauge's
// thread, so setProgress before then finds no gauge.
DlgGauge::DlgGauge(const char* title, HWND owner)
    : m_window(this), m_cancelled(false), m_owner(owner), m_title(title ? title : ""), m_gauge(nullptr)
{
}

DlgGauge::~DlgGauge()
{
    tAssert::trace(TL_CALLS, "DlgGauge::~DlgGauge");
    // Ends the dialog from the caller's thread, passing on the current result, so that execute in
    // _dlgThreadFunc can return and the thread can finish.
    m_window.close(m_window.result(), false);
    // The thread still runs the last lines of _dlgThreadFunc: this object
    // must outlive them.
    if (!m_thread.wait(THREAD_END_WAIT_MS))
        tAssert::trace(TL_ERR, " DlgGauge::~DlgGauge: the gauge's thread did not end");
    // The gauge is freed under the lock, so a concurrent setProgress, value or text sees either
    // the gauge or null.
    tLockHolder hold(m_lock);
    delete VORN_UNCOUNT(TC_TGAUGE, m_gauge);
    m_gauge = nullptr;
}

bool DlgGauge::open()
{
    // The thread is started only when the window is not running; on a second call open just brings
    // the running window to the top.
    if (!m_window.isRunning() && !_openWindow())
        return false;
    HWND window = m_window.handle();
    if (window == nullptr)
        return false;
    // SWP_NOMOVE and SWP_NOSIZE keep the place chosen by _placeOnScreen; only the z-order and
    // visibility change.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return true;
}

bool DlgGauge::_openWindow()
{
    VORN_ASSERT_MSG(!m_window.isRunning(), "DlgGauge::_openWindow: the window runs already");
    tAssert::trace(TL_CALLS, "+DlgGauge::_openWindow");
    // Read here, on the caller's thread: the font settings are read once,
    // without a lock, on first use.
    tinterfaceFont();
    tAssert::trace(TL_CALLS | TL_TIME, "DlgGauge::_openWindow: starting dlg box thread");
    if (m_thread.isStarted() || !m_thread.start(this, &DlgGauge::_dlgThreadFunc)) {
        tAssert::trace(TL_CALLS, "-DlgGauge::_openWindow: no thread");
        return false;
    }
    // The unsigned subtraction survives the tick counter's wrap: start 0xFFFFFFF0 and now 0x10
    // give 0x20, that is 32 ms.
    DWORD start = GetTickCount();
    while (!(m_window.isRunning() && m_window.handle() != nullptr) && GetTickCount() - start < OPEN_WAIT_MS) {
        if (m_thread.wait(0))
            break; // the thread ended: the window could not be made
        Sleep(5);
    }
    // isOpen is read again so that a timeout and an early thread end are both reported the same
    // way.
    bool open = isOpen();
    if (!open)
        tAssert::trace(TL_ERR, " DlgGauge::_openWindow: the gauge did not come up");
    tAssert::trace(TL_CALLS, "-DlgGauge::_openWindow");
    return open;
}

void DlgGauge::_dlgThreadFunc()
{
    tAssert::trace(TL_CALLS | TL_TIME, "+DlgGauge::_dlgThreadFunc");
    // Creating and running the window on this thread makes its messages run here. If create fails,
    // the thread ends at once, and _openWindow sees that through m_thread.wait(0).
    if (m_window.create(TEMPLATE, this, m_owner))
        m_window.execute(false, true);
    VORN_ASSERT_MSG(!m_window.isRunning(), "DlgGauge::_dlgThreadFunc: the window still runs");
    tAssert::trace(TL_CALLS, "-DlgGauge::_dlgThreadFunc");
}

void DlgGauge::onInit()
{
    VORN_ASSERT_MSG(m_gauge == nullptr, "DlgGauge::onInit: the gauge exists already");
    RECT client, button;
    GetClientRect(m_window.handle(), &client);
    if (!m_window.getControlRect(IDCANCEL, button))
        return;
    // The bar uses the same margin as the gap right of Cancel, and sits 1 pixel inside the
    // button's height: client right 300 and button 220..290, 10..34 give bar {10, 11, 210, 33}.
    int margin = client.right - button.right;
    RECT bar = {margin, button.top + 1, button.left - margin, button.bottom - 1};
    tGauge* gauge = VORN_COUNT(TC_TGAUGE, new tGauge(bar));
    gauge->addZone(100, GAUGE_COLOUR);
    {
        // The gauge is built outside the lock and installed under it; a second one is deleted, so
        // at most one is held.
        tLockHolder hold(m_lock);
        if (m_gauge == nullptr)
            m_gauge = gauge;
        else
            delete VORN_UNCOUNT(TC_TGAUGE, gauge);
    }
    _placeOnScreen();
}

// Centred across, in the lower part of the work area: an about box shown at
// the same time sits in the middle.
void DlgGauge::_placeOnScreen()
{
    RECT area, frame;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        return;
    GetWindowRect(m_window.handle(), &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int x = area.left + (area.right - area.left - width) / 2;
    // Example: work area 0..1040 and height 120 give y = 1040 - 120 - 130 = 790. A window too tall
    // for the area is clamped to its top.
    int y = area.bottom - height - (area.bottom - area.top) / 8;
    if (y < area.top)
        y = area.top;
    m_window.moveTo(x, y, true, false);
}

void DlgGauge::onLocalize()
{
    tstr title;
    {
        // The title is copied under the lock because setTitle writes it from the caller's thread.
        // SetWindowTextA runs outside the lock.
        tLockHolder hold(m_lock);
        title = m_title;
    }
    SetWindowTextA(m_window.handle(), title);
}

bool DlgGauge::onCommand(int id, int code)
{
    if (id != IDCANCEL)
        return false;
    m_window.close(m_window.result(), false);
    return true;
}

void DlgGauge::onPaint(tPaintContext& paint)
{
    // The lock keeps setProgress from changing the value or text in the middle of a paint.
    tLockHolder hold(m_lock);
    if (m_gauge)
        m_gauge->paint(paint);
}

bool DlgGauge::canClose(bool systemShutdown)
{
    // Every close request counts as a cancel and is never refused. The flag is atomic, so the
    // caller's thread reads it without the lock.
    m_cancelled = true;
    return true;
}

LRESULT DlgGauge::onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = false;
    // Other messages leave handled false and go to the default handling.
    if (message != WM_GAUGE_TITLE)
        return 0;
    onLocalize();
    handled = true;
    return 0;
}

void DlgGauge::setTitle(const char* text)
{
    {
        tLockHolder hold(m_lock);
        m_title = text ? text : "";
    }
    HWND window = m_window.handle();
    // PostMessageA does not wait for the gauge's thread. Before the window has a handle, the title
    // is only stored.
    if (window)
        PostMessageA(window, WM_GAUGE_TITLE, 0, 0);
}

void DlgGauge::setProgress(double done, double total, const char* text)
{
    {
        tLockHolder hold(m_lock);
        VORN_ASSERT_MSG(m_gauge != nullptr, "DlgGauge::setProgress: no gauge");
        // Returns early when called before onInit has made the gauge.
        if (m_gauge == nullptr)
            return;
        if (text)
            m_gauge->m_text = text;
        // Example: done 30 of total 120 gives 25. A total of zero or below gives 0 instead of a
        // division by zero. done above total is not clamped.
        m_gauge->m_value = total > 0 ? done * 100 / total : 0;
    }
    HWND window = m_window.handle();
    if (window)
        InvalidateRect(window, nullptr, FALSE);
}

double DlgGauge::value()
{
    tLockHolder hold(m_lock);
    return m_gauge ? m_gauge->m_value : 0;
}

void DlgGauge::text(tstr& out)
{
    tLockHolder hold(m_lock);
    // The text is copied out under the lock.
    out = m_gauge ? m_gauge->m_text.c_str() : "";
}

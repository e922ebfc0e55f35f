// The window framework: every window of a program built on the toolkit is a
// dialog made from a template of the program's resources, wrapped in a
// tWindow that routes its messages to a tWindowHandler.
//
// A dialog class derives from tWindowHandler, overrides the operations it
// needs and owns one tWindow. Its inputs are plain fields set before it runs,
// its results plain fields read after:
//
//     class DlgHello : public tWindowHandler {
//     public:
//         DlgHello() : m_window(this) {}
//         int run(HWND owner)
//         {
//             if (!m_window.create("dlgHello", nullptr, owner))
//                 return -1;
//             return m_window.execute(false, true);   // modal; the value given to close()
//         }
//         const char* m_name = "";                    // input
//     private:
//         void onLocalize() override { SetDlgItemTextA(m_window.handle(), IDC_HELLO_NAME, m_name); }
//         bool onCommand(int id, int code) override
//         {
//             switch (id) {
//             case IDOK: return m_window.close(1, false);
//             case IDCANCEL: return m_window.close(0, false);
//             }
//             return false;
//         }
//         tWindow m_window;
//     };
//
// What the framework does for every window: at creation it localizes the
// window's texts from the localization file by its template name (first the
// recording pass, then the translation), gives it the application's icon,
// calls onInit, then refresh() (texts again, the interface font on every
// control, onLocalize). A modal execute() runs a message loop until the
// window closes and then destroys it. close() may be called from any thread:
// the close request runs in the window's own thread, and the caller waits
// (bounded) until that thread has destroyed the window.
//
// Threads: a window belongs to the thread that created it. Only m_hwnd and
// the running flag are read across threads.
#pragma once

#include "t_util.h"

#include <windows.h>

#include <atomic>
#include <initializer_list>

class tProfile;
class tTooltip;

// One control's texts in the program's catalogue, by text number (0: none):
// its label and its tooltip. A dialog keeps a table of them and applies it
// in onLocalize with tWindow::applyTexts.
struct tControlText {
    int id;    // the control
    int label; // its label's number
    int tip;   // its tooltip's number
};

// The program's text of a number (its message catalogue).
typedef const char* (*tTextLookup)(int number);

// Mouse button events of onMouseButton and onTrayEvent.
enum {
    TB_NONE = -1,
    TB_LEFT_DOWN = 0,
    TB_LEFT_UP = 1,
    TB_LEFT_DOUBLE = 2,
    TB_RIGHT_DOWN = 3,
    TB_RIGHT_UP = 4,
    TB_MIDDLE_DOWN = 5,
    TB_MIDDLE_UP = 6
};

// The message by which a tray icon reports mouse events to its owner window
// (its second parameter is the mouse message).
const UINT WM_TRAY_CALLBACK = 0x1400;

// The close timer's id: all bits set.
const UINT_PTR TW_CLOSE_TIMER = (UINT_PTR)-1;

// The paint context a handler's onPaint receives. Painting begins with the
// first getDC(): BeginPaint, transparent background, the window's font
// selected. The framework ends the paint after onPaint.
class tPaintContext {
public:
    tPaintContext();

    // The paint's device context, begun on first use.
    HDC getDC();
    bool hasBegun() const { return m_begun; }
    // The area to repaint (valid once painting has begun).
    const RECT& updateRect() const { return m_paint.rcPaint; }
    HWND window() const { return m_window; }

    // The framework's part.
    void _prepare(HWND window, HFONT font);
    void _end();

private:
    tPaintContext(const tPaintContext&);
    tPaintContext& operator=(const tPaintContext&);

    bool m_begun;
    HWND m_window;
    PAINTSTRUCT m_paint;
    HDC m_dc;
    HGDIOBJ m_oldFont;
    HFONT m_font;
};

// The events of a window. Every operation has a default; a static instance
// of this class itself is the null handler that a window gets while it is
// being destroyed.
class tWindowHandler {
public:
    virtual ~tWindowHandler() {}

    // The window has its handle (controls exist, nothing shown yet).
    virtual void onInit() {}
    // The framework has (re)applied the localized texts and the font: set
    // the texts that come from the program here.
    virtual void onLocalize() {}
    // A command of a control or menu; true when handled.
    virtual bool onCommand(int id, int code) { return false; }
    // F1; true when handled.
    virtual bool onHelp() { return false; }
    // A size change; true to have the whole window redrawn.
    virtual bool onSize(int type, int width, int height) { return false; }
    // A paint request with something to paint.
    virtual void onPaint(tPaintContext& paint) {}
    // A timer other than the close timer. A timer nobody handles is a
    // programming error: the default fails an assertion.
    virtual void onTimer(UINT_PTR id);
    // A mouse button over the bare client area (TB_... event, client coordinates).
    virtual void onMouseButton(int event, int x, int y) {}
    // The mouse moved over the bare client area.
    virtual void onMouseMove(int x, int y) {}
    // The window took (true) or lost (false) the mouse capture.
    virtual void onCapture(bool captured) {}
    // A key went down or up; true when handled.
    virtual bool onKey(int key, bool down) { return false; }
    // The left button went down: true when a drag may move the window.
    virtual bool canDrag() { return false; }
    virtual void onDragStart() {}
    // The drag ended; true keeps the new position.
    virtual bool onDragEnd() { return true; }
    // A close request (false) or the end of the Windows session (true);
    // true allows it.
    virtual bool canClose(bool systemShutdown) { return true; }
    // A context menu is asked for at screen position x, y.
    virtual bool onContextMenu(int x, int y) { return false; }
    // A mouse event on the window's tray icon (TB_... event).
    virtual void onTrayEvent(int event) {}
    // The window moved to a monitor of another scale: its controls, font and
    // frame are scaled to `dpi` already (tWindow::dpi() tells it), and the
    // new size follows (onSize). Lay out what the code places in pixels.
    virtual void onDpiChanged(int dpi) {}
    // Any other message (WM_NOTIFY among them). Set `handled` and return the
    // message's result to answer it.
    virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
    {
        handled = false;
        return 0;
    }

    static tWindowHandler s_null;
};

// A stored window position resolved against the screen (see
// tWindow::restorePosition).
struct tWindowPlacement {
    int x, y, width, height;
    bool resize; // the size changes
    bool stored; // the stored value was used
};

class tWindow {
public:
    // Flags.
    enum {
        TW_DIALOG = 1,   // made from a template
        TW_RUNNING = 2,  // between initialisation and close
        TW_CAPTURED = 4, // holds the mouse capture
        TW_DRAGGING = 16,
        TW_MODAL = 32
    };

    explicit tWindow(tWindowHandler* handler = nullptr);
    // A window that still exists is an assertion; it is then closed by force
    // under the null handler.
    virtual ~tWindow();

    // Creates the modeless dialog of template `templateName` owned by `owner`
    // (null: the program's main window, tmainWindow()). A non-null `handler`
    // replaces the current one. False when the dialog cannot be created (an
    // assertion with the system's error text).
    bool create(const char* templateName, tWindowHandler* handler, HWND owner);
    // Shows the window (unless `hidden`) and starts the close timer when a
    // time-out is set. Modal: disables the owner, runs the message loop until
    // the window closes, enables the owner, destroys the window and returns
    // the value given to close(). -1 when the window has no handle.
    int execute(bool hidden, bool modal);
    // Ends the window with `result`. The close request runs in the window's
    // thread; canClose may refuse it unless `force`. From another thread the
    // call waits, at most a few seconds, until the window is destroyed.
    // False when the window refused (or did not end in time).
    bool close(int result, bool force);
    // Localizes the texts again, gives every control the interface font
    // anew, calls onLocalize and redraws.
    void refresh();

    // The close timer: the window closes by itself after `milliseconds`
    // (0: never) from execute() on. Setting it on a running window is an
    // assertion. stopCloseTimer() stops a running one for good.
    void setTimeout(UINT milliseconds);
    void stopCloseTimer();
    UINT timeout() const { return m_timeout; }

    // Stores the window rectangle as "<prefix>windowPosition" = "x,y,w,h",
    // at 96 DPI (as programs unaware of the scale stored it), so that it
    // means the same at every scale.
    bool savePosition(tProfile& profile, const char* prefix);
    // Moves (and, unless bit 0 of `flags`, sizes) the window as stored,
    // kept on the primary screen; without a valid stored value to
    // (defaultX, defaultY) at its current size. True when the value was used.
    bool restorePosition(tProfile& profile, int flags, const char* prefix, int defaultX, int defaultY);
    // The decision of restorePosition on given values: the stored text (at
    // 96 DPI, scaled to `dpi`), the screen size and the window's current size.
    static tWindowPlacement resolvePosition(const char* stored, int flags, int defaultX, int defaultY,
                                            int currentWidth, int currentHeight, int screenWidth,
                                            int screenHeight, int dpi = 96);

    // ---- Layout, on controls of this window by id, in client coordinates.
    // Moves the window to (x, y), or by (x, y); never sizes it. Without
    // `redraw` the move neither redraws nor notifies.
    void moveTo(int x, int y, bool absolute, bool redraw);
    void moveControl(int id, int x, int y, bool absolute);
    // Places control `id` beside control `referenceId`: `side` -1..-3 left
    // of it, 1..3 right of it (tops, centres, bottoms aligned for 1, 2, 3),
    // or `verticalSide` -1..-3 above, 1..3 below (left edges, centres, right
    // edges aligned), `dx`, `dy` apart or shifted. Exactly one of the sides
    // is non-zero (assertion).
    void placeControl(int id, int referenceId, int side, int verticalSide, int dx, int dy);
    // Hides control `id` and closes the gap: the window shrinks by the
    // distance from its top to the top of the first of `following` (or to the
    // bottom of the client area), and the following controls move up.
    void removeControl(int id, std::initializer_list<int> following = {});
    void setClientSize(int width, int height, bool redraw);
    // False when there is no control `id`.
    bool getControlRect(int id, RECT& rect) const;
    // Sizes the client area to the right and bottom edges of control `id`
    // plus `margin`.
    bool fitToControl(int id, int margin);
    // Gives each control of `table` its label and, with `tips`, its tooltip,
    // the texts read from `lookup` now (call it from onLocalize, so that a
    // new language file reaches them). A control that is missing is skipped.
    void applyTexts(const tControlText* table, int count, tTextLookup lookup, tTooltip* tips = nullptr);
    // Creates a visible child control; an assertion and null on failure.
    HWND createControl(int id, const char* className, DWORD style, DWORD exStyle, const char* text, int width,
                       int height, int x, int y);

    // Keyboard shortcuts of the window: `accelerators` (an accelerator
    // table of the program's resources, loaded by the caller and freed by
    // the system) is tried on every key of the modal loop before the dialog
    // keys. Null: none.
    void setAccelerators(HACCEL accelerators) { m_accelerators = accelerators; }
    // What the modal loop does with a message before dispatching it: the
    // window's keyboard shortcuts, then the dialog keys. True when it was
    // taken there.
    bool preTranslate(MSG& message);

    // ---- Scale
    // The DPI the window is laid out at: its monitor's at creation, then the
    // one each WM_DPICHANGED gives.
    int dpi() const { return m_dpi; }
    // `value` pixels at 96 DPI at the window's scale.
    int scale(int value) const { return MulDiv(value, m_dpi, 96); }

    // ---- State
    HWND handle() const { return m_hwnd; }
    HWND control(int id) const { return m_hwnd ? GetDlgItem(m_hwnd, id) : nullptr; }
    bool isRunning() const { return (m_flags & TW_RUNNING) != 0; }
    unsigned flags() const { return m_flags; }
    int result() const { return m_result; }
    // The value execute() returns when the window closes without close()
    // (its close box, the close timer).
    void setResult(int result) { m_result = result; }
    HWND owner() const { return m_owner; }
    const char* templateName() const { return m_templateName; }
    HFONT font() const { return m_font.handle(); }
    tWindowHandler* handler() const { return m_handler; }
    // The part of the client area where a drag may start (null: all of it).
    void setDragZone(const RECT* zone);

private:
    tWindow(const tWindow&);
    tWindow& operator=(const tWindow&);

    static INT_PTR CALLBACK _dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR _route(UINT message, WPARAM wParam, LPARAM lParam);
    void _initWindow(HWND window);
    void _closeMyself();
    void _runLoop();
    bool _paint();
    void _mouseMove(int x, int y);
    void _mouseButton(UINT message, int x, int y);
    void _endCapture(bool release);
    bool _inDragZone(int x, int y) const;
    void _setFlag(unsigned flag, bool on);
    void _dpiChanged(int dpi, const RECT* suggested);

    tPaintContext m_paint;
    std::atomic<HWND> m_hwnd;
    HWND m_owner;
    tstr m_templateName;
    std::atomic<unsigned> m_flags;
    tFont m_font;
    tWindowHandler* m_handler;
    UINT m_timeout;
    RECT m_dragZone; // left -1: the whole client area
    POINT m_grip;    // cursor offset from the window's corner at drag start
    RECT m_dragStart;
    int m_result;
    int m_dpi;
    HACCEL m_accelerators;
};

// The button event of a mouse message (WM_LBUTTONDOWN ...), TB_NONE for others.
int TW_buttonEvent(UINT mouseMessage);

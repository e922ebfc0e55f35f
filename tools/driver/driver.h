// The test driver: starts orvane.exe the way a user would, answers the
// dialogs it shows the way an automation tool does, and waits for its end.
//
//     Driver driver;
//     driver.setAppData(folder);                 // the program's data goes there
//     driver.answer("reset the existing", IDYES); // any other dialog: its default button
//     driver.start(exe, "/cmd=reset");
//     if (driver.wait(60000)) ... driver.exitCode(), driver.windows() ...
//
// A dialog is a visible top-level "#32770" window of the process (message
// boxes among them). Each new one is recorded once, with its caption and its
// static texts, then answered by posting WM_COMMAND with a button id: the
// first rule whose text occurs in the caption or the text decides; without a
// rule, the dialog's default button (BS_DEFPUSHBUTTON: Wine's message boxes do
// not tell it through DM_GETDEFID), else its only button, else IDCANCEL. A
// rule with button DRIVER_HOLD leaves the dialog open; it is decided again at
// every poll, so changing the rules later answers it.
//
// Only the dialogs of the program's main thread wait for an answer: a window
// of another thread (the progress gauge, the about box shown at logon) does
// not stop the program. Those are recorded as passive windows and left alone
// unless a rule names them.
//
// The program's tray mode: after a logon run without the gauge its review
// dialog waits hidden behind a tray icon until the user clicks the icon. A
// hidden dialog of the main thread that is still hidden a while after it was
// first seen (setTrayClick) gets, once, what a click on the icon sends it:
// the tray callback message with a left-button-up. Then it shows and is
// answered like any other dialog.
//
// Tests read and press the controls of a dialog by id with the RW_ functions
// of remote_window.h, on a window found with findWindow/waitForWindow.
//
// With a screenshot folder set, every window seen is saved there as a PNG
// (frame included, as the screen shows it) when it is first recorded.
//
// Every wait has a time-out; a program still running at the end of wait() or
// of the Driver's life is terminated.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The button of a rule that leaves the dialog open.
const int DRIVER_HOLD = 0;

// The driver's own exit codes, apart from the program's 0, 0x10000000 and -1.
enum : unsigned {
    DRIVER_USAGE = 0x40000001,       // wrong command line of the driver
    DRIVER_NOT_STARTED = 0x40000002, // the program could not be started
    DRIVER_TIMED_OUT = 0x40000003    // the program did not end in time and was terminated
};

struct DriverAnswer {
    std::string text; // occurs in the caption or the text of the dialog
    int button;       // the command id to post; DRIVER_HOLD leaves it open
};

// One dialog as the driver found it.
struct DriverWindow {
    HWND window;
    std::string caption;
    std::string text; // the static texts, joined by "\n"
    int button;       // the command id posted; DRIVER_HOLD while it is held open
    bool byDefault;   // the button was chosen without a rule
    bool passive;     // a window of another thread than the program's main one
    DWORD seenTick;   // when it was recorded (GetTickCount)
};

class Driver {
public:
    Driver();
    // Terminates a program that still runs.
    ~Driver();

    // The program's AppData folder (Wine sets AppData itself: only the
    // environment given to the new process overrides it).
    void setAppData(const std::string& folder);
    // Any other variable of the program's environment; replaces an inherited
    // one of the same name (compared without regard to case).
    void setVariable(const std::string& name, const std::string& value);
    void answer(const std::string& text, int button);
    void clearAnswers();
    // How long a new dialog stays untouched before it is read and answered.
    void setLinger(DWORD milliseconds) { m_lingerMs = milliseconds; }
    // The window station and desktop ("station\\desktop") the program starts
    // in; empty: the driver's own. The driver sees no window of another
    // window station.
    void setDesktop(const std::string& desktop) { m_desktop = desktop; }
    // How long a hidden dialog of the main thread waits for the tray click;
    // 0: never (a test that looks at the tray mode first). Default 1000 ms.
    void setTrayClick(DWORD milliseconds) { m_trayClickMs = milliseconds; }
    // Sends `dialog` the program's tray callback of a left-button-up, as the
    // shell does when the user clicks its tray icon.
    static void clickTray(HWND dialog);
    // The hidden dialogs that got the tray click, in order.
    const std::vector<HWND>& trayClicks() const { return m_trayClicked; }
    // Saves a PNG of every window when it is recorded, as
    // <folder>\<prefix>-<n>-<caption>.png; an empty folder saves none.
    void setScreenshots(const std::string& folder, const std::string& prefix);
    // Saves a PNG of `window` as <folder>\<prefix>-<name>.png (the screenshot
    // folder); false without a folder or when it cannot be taken.
    bool screenshot(HWND window, const std::string& name);

    // Starts `exe` with the command-line tail `arguments`. False, with
    // error(), when it cannot be started.
    bool start(const std::string& exe, const std::string& arguments);
    // Records and answers the dialogs shown now; true while the program runs.
    bool poll();
    // Polls until `count` dialogs have been seen in all; false on time-out or
    // when the program ended before.
    bool waitForWindows(size_t count, DWORD timeoutMs);
    // Polls until the program ends. On time-out terminates it and returns false.
    bool wait(DWORD timeoutMs);
    // Polls until `condition` holds; false on time-out or when the program
    // ended before.
    bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs);
    // A visible dialog of the program (any thread) for which `match` is
    // true; null when none is there now.
    HWND findWindow(const std::function<bool(HWND)>& match) const;
    // Polls until such a dialog is there; null on time-out or when the
    // program ended before.
    HWND waitForWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs);

    // The program's exit code, the full 32 bits; DRIVER_TIMED_OUT after a
    // time-out, DRIVER_NOT_STARTED when it never ran.
    DWORD exitCode() const { return m_exitCode; }
    bool timedOut() const { return m_timedOut; }
    bool running() const;
    DWORD processId() const { return m_processId; }
    // The dialogs of the main thread seen, in the order they appeared.
    const std::vector<DriverWindow>& windows() const { return m_windows; }
    // The windows of other threads seen, in the order they appeared.
    const std::vector<DriverWindow>& passiveWindows() const { return m_passive; }
    DWORD mainThreadId() const { return m_threadId; }
    const std::string& error() const { return m_error; }

    // Starts, drives and waits in one call; false when it did not end in time
    // or could not start.
    bool run(const std::string& exe, const std::string& arguments, DWORD timeoutMs);

private:
    Driver(const Driver&);
    Driver& operator=(const Driver&);

    std::string _environmentBlock() const;
    void _look(HWND dialog);
    void _lookHidden();
    bool _decide(DriverWindow& seen);
    void _record(DriverWindow& seen);
    void _forgetClosed();
    void _terminate();

    std::vector<std::pair<std::string, std::string>> m_variables;
    std::string m_desktop;
    std::vector<DriverAnswer> m_answers;
    DWORD m_lingerMs;
    DWORD m_trayClickMs;
    std::vector<std::pair<HWND, DWORD>> m_hidden; // hidden dialogs and the tick they were first seen
    std::vector<HWND> m_trayClicked;
    HANDLE m_process;
    DWORD m_processId;
    DWORD m_threadId;
    DWORD m_exitCode;
    bool m_timedOut;
    std::vector<DriverWindow> m_windows;
    std::vector<DriverWindow> m_passive;
    std::string m_shotFolder;
    std::string m_shotPrefix;
    std::vector<std::pair<HWND, DWORD>> m_appeared; // new dialogs and the tick they were first seen
    std::string m_error;
};

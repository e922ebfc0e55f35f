// DlgGauge: the progress dialog of a long piece of work. Its window runs in
// a thread of its own, so that it stays responsive while the caller's thread
// works and feeds it progress; its Cancel button, its close box and the end
// of the Windows session all set the cancelled flag, which the caller reads
// at its next step.
//
//     DlgGauge* gauge = new DlgGauge("Program", nullptr);
//     gauge->open();
//     for (...) {
//         if (gauge->isCancelled()) break;
//         gauge->setProgress(done, total, itemName);
//     }
//     delete gauge;          // closes the window and waits (bounded) for its thread
//
// setTitle and setProgress never wait for the gauge's thread: the value and
// text pass under a lock, the window repaints in its own time.
#pragma once

#include "win32/tlock.h"
#include "win32/tthread.h"
#include "win32/twindow.h"

#include <atomic>

class tGauge;

// "DlgGauge", for the resource counters of whoever makes one.
extern const char TC_DLGGAUGE[];

class DlgGauge : public tWindowHandler {
public:
    // The title is copied. `owner` may be null.
    DlgGauge(const char* title, HWND owner);
    // Closes the window, waits for its thread (bounded) and frees the gauge.
    ~DlgGauge();

    // Opens the window when it is not running (and returns once it runs),
    // then shows it on top without moving it. False when it did not come up.
    bool open();
    // The window's title; the text is copied.
    void setTitle(const char* text);
    // The gauge at done * 100 / total (0 when total is not positive), with
    // `text` over it when given.
    void setProgress(double done, double total, const char* text);

    // The user cancelled (Cancel, the close box, the session's end).
    bool isCancelled() const { return m_cancelled; }
    bool isOpen() const { return m_window.isRunning() && m_window.handle() != nullptr; }
    HWND handle() const { return m_window.handle(); }
    // The gauge's value and text as they will be painted next.
    double value();
    void text(tstr& out);

private:
    DlgGauge(const DlgGauge&);
    DlgGauge& operator=(const DlgGauge&);

    void onInit() override;
    void onLocalize() override;
    bool onCommand(int id, int code) override;
    void onPaint(tPaintContext& paint) override;
    bool canClose(bool systemShutdown) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    bool _openWindow();
    void _dlgThreadFunc();
    void _placeOnScreen();

    tWindow m_window;
    std::atomic<bool> m_cancelled;
    HWND m_owner;
    tstr m_title;    // under m_lock
    tGauge* m_gauge; // made at onInit; under m_lock
    tLock m_lock;
    tThread m_thread;
};

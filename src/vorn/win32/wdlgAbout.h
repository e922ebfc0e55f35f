// DlgAbout: the about box. Shown modally, or with a time-out in a thread of
// its own so that the program goes on working behind it (at logon); a click
// into a timed box, or on its check box, keeps it open until OK.
//
// Every text comes from the program (the toolkit has no product text):
//
//     tAboutTexts texts;
//     texts.title = "About Program"; texts.name = "Program"; ...
//     bool atStartup = true;
//     DlgAbout::show(texts, nullptr, 0, &atStartup, nullptr);   // modal
//
// Below the texts, a read-only box shows the caller's text followed by the
// file "about.txt" of the executable's folder; without either the box is
// removed. With `showAtStartup` given, the check box "show at startup" is
// shown; it edits a process-wide flag that the program stores at its end.
#pragma once

#include "win32/tthread.h"
#include "win32/twindow.h"

#include <atomic>

// "DlgAbout", for the resource counters.
extern const char TC_DLGABOUT[];

// The texts of the about box, given by the program.
struct tAboutTexts {
    tstr title;         // the window title
    tstr name;          // the program's name
    tstr version;       // "Version 1.0" or the like
    tstr rights;        // the rights notice
    tstr description;   // one line that says what the program is for
    tstr showAtStartup; // the check box's label
};

class DlgAbout : public tWindowHandler {
public:
    // Shows the about box. `text` (may be null) comes before about.txt.
    // `timeoutSeconds` 0: modally in the calling thread; otherwise in a new
    // thread, closing by itself after that time (nothing happens when a timed
    // box is showing already). `showAtStartup`, when given, shows the check
    // box, initialised from it; when the call returns it holds the
    // process-wide flag.
    static void show(const tAboutTexts& texts, const char* text, int timeoutSeconds, bool* showAtStartup,
                     HWND owner);
    // Waits until no timed about box is showing. A box kept open for longer
    // than `limitMs` is closed. True when none shows any more.
    static bool waitUntilClosed(DWORD limitMs);
    static bool isShowing() { return s_showing.load() != nullptr; }
    // The process-wide show-at-startup flag (the check box's last state).
    static bool showAtStartup() { return s_showAtStartup; }
    // The window of the timed box while it shows (tests).
    static HWND showingWindow() { return s_showingWindow; }

private:
    DlgAbout(const tAboutTexts& texts, const char* text, bool checkBox, HWND owner);
    ~DlgAbout();
    DlgAbout(const DlgAbout&);
    DlgAbout& operator=(const DlgAbout&);

    void onLocalize() override;
    bool onCommand(int id, int code) override;
    void onMouseButton(int event, int x, int y) override;
    bool canClose(bool systemShutdown) override;

    void _timeOutFunc();
    bool _run();
    void _fillTextBox();
    void _takeCheckBox();

    tWindow m_window;
    tFont m_nameFont; // the program's name, larger
    HWND m_owner;
    bool m_checkBox; // the start-up check box is shown
    tAboutTexts m_texts;
    tstr m_text;   // before about.txt
    int m_timeout; // seconds; 0 for a modal box
    tThread m_thread;

    static std::atomic<bool> s_showAtStartup;
    static std::atomic<DlgAbout*> s_showing;
    static std::atomic<HWND> s_showingWindow; // the timed box's window while it exists
};

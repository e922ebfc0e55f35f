// The user interface as the application core sees it: the progress gauge
// with its cancel, message boxes, the review dialog, help, about box and
// options. The core and the scanners never talk to windows directly.
#pragma once

#include <windows.h>

#include <vector>

class DlgGauge;
class DlgProblem;
class Problem;

extern const char TC_UI[];  // "Ui", for the resource counters

class Ui {
public:
    Ui();
    ~Ui();

    // Shows or removes the progress gauge (a window in a thread of its own).
    void showGauge(bool on);
    bool isGaugeShown() const { return m_gauge != nullptr; }
    // The gauge while it is shown, else null; owned by the Ui.
    DlgGauge* gauge() const { return m_gauge; }
    // Moves the gauge to position / range; `caption`, when given, becomes its
    // title, `text` its text. Once the user has cancelled the gauge, sets
    // Main's aborted and incomplete instead: the scanners stop at their next
    // area. Nothing without a gauge.
    void progress(int position, int range, const char* text, const char* caption);
    // A message box captioned "Orvane", in the foreground; the button pressed.
    int messageBox(const char* text, unsigned style);
    // Runs the review dialog on the problems of the run (they stay the
    // caller's) until the user closes it; in tray mode it waits behind a tray
    // icon until the user opens it. Removes the gauge.
    void showProblems(std::vector<class Problem*>& problems, bool trayMode);
    // The review dialog while it runs, else null; owned by the Ui.
    DlgProblem* problemDialog() const { return m_problemDialog; }
    // The end of the user interface: removes the gauge, waits for a timed
    // about box still shown and stores its check box.
    void term();

    // How long the end of a run waits for an about box the user keeps open.
    enum { ABOUT_BOX_WAIT_LIMIT_MS = 120000 };

private:
    Ui(const Ui&);
    Ui& operator=(const Ui&);

    DlgProblem* m_problemDialog; // the review dialog while it runs
    DlgGauge* m_gauge;           // the gauge while it is shown
};

// Opens a help page: topic 0 the index, a positive topic an anchor of the
// warnings page, a negative one of the miscellaneous page.
void showHelp(bool online, int topic);
// The about box: at start-up for 4 seconds while the run goes on, when the
// user wants it; on request modally.
void showAboutBox(bool atStartup);
// The options dialog, modally.
void showOptions();
// The address of a help page (what showHelp opens).
void helpAddress(bool online, int topic, class tstr& address);

// The Ui object while it lives; null otherwise.
extern Ui* g_ui;

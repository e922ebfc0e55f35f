// The program's user interface as the run sees it: the user port with the
// progress gauge and its cancel, message boxes, the review dialog, help, the
// about box and the options. The run and the scanners never talk to windows
// directly.
#pragma once

#include "model/userPort.h"

#include <windows.h>

#include <vector>

class DlgGauge;
class DlgProblem;
class Problem;
class tstr;

extern const char TC_UI[];  // "Ui", for the resource counters

class Ui : public UserPort {
public:
    Ui();
    ~Ui() override;
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // The gauge, a window in a thread of its own.
    void showProgress(bool on) override;
    bool isProgressShown() const override { return m_gauge != nullptr; }
    // The gauge while it is shown, else null; owned by the Ui.
    DlgGauge* gauge() const { return m_gauge; }
    // Moves the gauge; false once the user has cancelled it. True without a
    // gauge.
    bool progress(int position, int range, const char* text, const char* caption) override;
    // A message box captioned "Orvane", in the foreground.
    int ask(const char* text, unsigned style) override;
    // Runs the review dialog on the problems until the user closes it.
    void review(std::vector<Problem*>& problems, const RunOptions& options, bool trayMode) override;
    // The review dialog while it runs, else null; owned by the Ui.
    DlgProblem* problemDialog() const { return m_problemDialog; }
    void about(bool atStartup) override;
    void options() override;
    void help(bool online, int topic) override;
    // Removes the gauge, waits for a timed about box still shown and stores
    // its check box.
    void term() override;

    // How long the end of a run waits for an about box the user keeps open.
    enum { ABOUT_BOX_WAIT_LIMIT_MS = 120000 };

private:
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
void helpAddress(bool online, int topic, tstr& address);

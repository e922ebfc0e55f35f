// The user interface as the application core sees it: the progress gauge
// with its cancel, message boxes, the review dialog, help, about box and
// options. The core and the scanners never talk to windows directly.
#pragma once

#include <vector>

class Problem;

extern const char TC_UI[];  // "Ui", for the resource counters

class Ui {
public:
    Ui();
    ~Ui();

    // Shows or removes the progress gauge.
    void showGauge(bool on);
    bool isGaugeShown() const;
    // Moves the gauge; a cancel of the gauge sets Main's aborted and
    // incomplete. `text` and `caption` may be null.
    void progress(int position, int range, const char* text, const char* caption);
    // A message box captioned "Orvane", in the foreground; the button pressed.
    int messageBox(const char* text, unsigned style);
    // Shows the problems of the run for review.
    void showProblems(std::vector<class Problem*>& problems, bool trayMode);
    // The end of the user interface: waits for an about box still shown.
    void term();

private:
    Ui(const Ui&);
    Ui& operator=(const Ui&);
};

// Opens a help page: topic 0 the index, a positive topic an anchor of the
// warnings page, a negative one of the miscellaneous page.
void showHelp(bool online, int topic);
// The about box, at start-up (timed, when the user wants it) or on request.
void showAboutBox(bool atStartup);
// The options dialog, modally.
void showOptions();
// The address of a help page (what showHelp opens).
void helpAddress(bool online, int topic, class tstr& address);

// The Ui object while it lives; null otherwise.
extern Ui* g_ui;

// What a run asks of a user interface: progress with its cancel, messages
// and questions, the review of the problems, the about box, the options and
// help. The program's Ui implements it; Main talks to the user through it
// alone, so a test can give the run a port of its own.
#pragma once

#include <vector>

class Problem;
struct RunOptions;

class UserPort {
public:
    virtual ~UserPort() {}

    // Shows or removes the progress window.
    virtual void showProgress(bool on) = 0;
    virtual bool isProgressShown() const = 0;
    // Moves the progress to `position` of `range` with `text`; `caption`,
    // when given, becomes its title. False once the user has cancelled (the
    // progress then stays where it was); true without a progress window.
    virtual bool progress(int position, int range, const char* text, const char* caption) = 0;

    // A message box captioned with the program's name; the button pressed.
    virtual int ask(const char* text, unsigned style) = 0;

    // Lets the user review the problems of the run (they stay the caller's)
    // and returns when the review is closed. `options` are the run's;
    // `trayMode` waits behind a tray icon until the user opens the review.
    // Removes the progress window.
    virtual void review(std::vector<Problem*>& problems, const RunOptions& options, bool trayMode) = 0;

    // The about box: at start-up for a few seconds while the run goes on,
    // when the user wants it; otherwise modally.
    virtual void about(bool atStartup) = 0;
    // The options dialog, modally.
    virtual void options() = 0;
    // Opens a help page: topic 0 the index, a positive topic an anchor of
    // the warnings page, a negative one of the miscellaneous page.
    virtual void help(bool online, int topic) = 0;

    // The end of the user interface: removes the progress window and waits
    // for a timed about box still shown.
    virtual void term() = 0;
};

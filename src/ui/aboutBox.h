// The program's about box: the toolkit's DlgAbout with Orvane's texts, shown
// for a few seconds at logon (when the user wants it) or on request, and the
// user's choice "Show this about box at startup" kept in the registry value
// showAboutBoxAtStartup.
#pragma once

#include "win32/wdlgAbout.h"

// The registry value of the program's key that holds the user's choice.
extern const char ABOUT_AT_STARTUP_VALUE[]; // "showAboutBoxAtStartup"

// The texts of the about box, read from the catalogue now.
void aboutBoxTexts(tAboutTexts& texts);

// At start-up: when the user wants it, the about box for 4 seconds in a
// thread of its own (the run goes on). On request: modally, and the check
// box's state is stored at once.
void runAboutBox(bool atStartup);

// At the end of the run: waits until a timed about box has closed (one the
// user kept open longer than `limitMs` is closed), then stores the check
// box's state when a box with it was shown by this run.
void finishAboutBox(DWORD limitMs);

// Whether this process can show windows at all: a process of a
// non-interactive session (a service, a scheduled task run whether or not
// the user is logged on) or one without a display (Wine without its X
// server) cannot, and a window, a message box or a dialog would fail there.
#pragma once

#include "t_string.h"

// True when windows can be shown; otherwise false with `reason` telling
// why, for the log.
bool WU_canShowWindows(tstr& reason);

// Resource identifiers shared by orvane.rc and the code: the icons here, each
// dialog's ids in a header of its own, a range apiece, and menu commands apart
// from control ids:
//   1000-1099     the review dialog, menu commands 40000-40199 (dlgProblemRes.h)
//   1100-1199     the options dialog, menu commands 40200-40299 (optionsDialogRes.h)
//   2000-2999     the toolkit's dialogs (win32/wresource.h)
// The language file names a dialog's controls by these ids: a control that
// moves to another id loses the translations of older files.
#pragma once

#include "win32/wresource.h"

#include "ui/dlgProblemRes.h"
#include "ui/optionsDialogRes.h"

#define IDI_APPLICATION_ICON WR_APP_ICON // the program's icon (101)
#define IDI_TRAY_NORMAL 102              // tray icon: problems found
#define IDI_TRAY_WARNING 103             // tray icon: warnings only
#define IDI_TRAY_BUSY 104                // tray icon: checks running

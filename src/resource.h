// Resource identifiers shared by orvane.rc and the code. The toolkit's
// dialogs (about box, gauge, regional options, text editor) have their ids in
// win32/wresource.h, included here; each dialog has a range of its own.
#pragma once

#include "win32/wresource.h"

#define IDI_APPLICATION_ICON WR_APP_ICON // the program's icon (101)
#define IDI_TRAY_NORMAL 102        // tray icon: problems found
#define IDI_TRAY_WARNING 103       // tray icon: warnings only
#define IDI_TRAY_BUSY 104          // tray icon: checks running

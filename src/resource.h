// Resource identifiers shared by orvane.rc and the code.
#pragma once

#define IDI_APPLICATION_ICON 101   // the program's icon
#define IDI_TRAY_NORMAL 102        // tray icon: problems found
#define IDI_TRAY_WARNING 103       // tray icon: warnings only
#define IDI_TRAY_BUSY 104          // tray icon: checks running

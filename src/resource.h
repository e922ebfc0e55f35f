// Resource identifiers shared by orvane.rc and the code. The toolkit's
// dialogs (about box, gauge, regional options, text editor) have their ids in
// win32/wresource.h, included here; each dialog has a range of its own.
#pragma once

#include "win32/wresource.h"

#define IDI_APPLICATION_ICON WR_APP_ICON // the program's icon (101)
#define IDI_TRAY_NORMAL 102        // tray icon: problems found
#define IDI_TRAY_WARNING 103       // tray icon: warnings only
#define IDI_TRAY_BUSY 104          // tray icon: checks running

/* "dlgOptions": the options dialog, and its menu "&More options". */
#define IDR_MenuOptions 140
#define IDC_OPTIONS_HELP 1000 /* button, and the menu's Help */
#define IDC_OPTIONS_DELAY_LABEL 1001
#define IDC_OPTIONS_WEB_SEARCH_LABEL 1002
#define IDC_OPTIONS_VOLATILE_LABEL 1003
#define IDC_OPTIONS_IGNORED_LABEL 1004
#define IDC_OPTIONS_LOGON_GROUP 1005
#define IDC_OPTIONS_SHOW_CONTENT_LABEL 1006
#define IDC_OPTIONS_LOGON_SPEED 1015     /* LogonCheckingSpeed, 1..100 */
#define IDC_OPTIONS_DELAY 1016           /* DelayBeforeLogonChecks, 0..3600 */
#define IDC_OPTIONS_SHOW_GAUGE 1017      /* ShowGaugeAtLogon */
#define IDC_OPTIONS_CUSTOM_KEYS 1018     /* menu: MonitoredRegistryKeys */
#define IDC_OPTIONS_DIRECTORIES 1019     /* menu: MonitoredFiles */
#define IDC_OPTIONS_RESET_COUNTERS 1020  /* ResetProcessCountersAtNextLogon */
#define IDC_OPTIONS_MONITOR_DELETED 1021 /* MonitorDeletedFiles */
#define IDC_OPTIONS_SPEED 1050           /* CheckingSpeed, 1..100 */
#define IDC_OPTIONS_WEB_SEARCH 1051      /* WebSearchCommand */
#define IDC_OPTIONS_VOLATILE 1052        /* VolatileFiles */
#define IDC_OPTIONS_IGNORED 1053         /* IgnoredFiles */
#define IDC_OPTIONS_REGIONAL 1054        /* menu: the regional options */
#define IDC_OPTIONS_NOTICE 1055          /* "Changes in these options will be active ..." */
#define IDC_OPTIONS_SPEED_LABEL 1056
#define IDC_OPTIONS_LOGON_SPEED_LABEL 1057
#define IDC_OPTIONS_SHOW_CONTENT 1058 /* ShowContentCommand */

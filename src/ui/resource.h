// Resource identifiers shared by orvane.rc and the code. The toolkit's
// dialogs (about box, gauge, regional options, text editor) have their ids in
// win32/wresource.h, included here; each dialog has a range of its own.
#pragma once

#include "win32/wresource.h"

#define IDI_APPLICATION_ICON WR_APP_ICON // the program's icon (101)
#define IDI_TRAY_NORMAL 102        // tray icon: problems found
#define IDI_TRAY_WARNING 103       // tray icon: warnings only
#define IDI_TRAY_BUSY 104          // tray icon: checks running

// ---- "dlgProblem": the review dialog, and its menu "dlgProblemMenu".
#define IDC_PROBLEM_HELP 1000         // button: help on the selected item's kind
#define IDC_PROBLEM_SERVICES 1002     // button: the services snap-in (NT family only)
#define IDC_PROBLEM_REGISTRY 1003     // button: the registry editor on the key in the pane
#define IDC_PROBLEM_SELECT_ALL 1004   // button
#define IDC_PROBLEM_CONFIRM 1005      // button: action Confirm
#define IDC_PROBLEM_TOGGLE 1006       // button: action Disable or Enable
#define IDC_PROBLEM_REMOVE 1007       // button: action Remove
#define IDC_PROBLEM_WEB_SEARCH 1008   // button: a web search for the text selected in the pane
#define IDC_PROBLEM_EXPLORER 1009     // button: Explorer on a path in the pane
#define IDC_PROBLEM_LIST 1011         // list view: one row per problem
#define IDC_PROBLEM_INFO_LABEL 1012   // static: "Information about selected items:"
#define IDC_PROBLEM_PANE 1013         // read-only edit: the information pane
#define IDC_PROBLEM_HINT 1014         // static: how to get descriptions and help
#define IDC_PROBLEM_VOLATILE 1015     // button: action Volatile
#define IDM_PROBLEM_HELP 40000        // menu Help: local help on the selected item's kind
#define IDM_PROBLEM_EXIT 40001        // menu File: closes the dialog
#define IDM_PROBLEM_OPTIONS 40002     // menu File: the options dialog
#define IDM_PROBLEM_ABOUT 40003       // menu Help: the about box
#define IDM_PROBLEM_ONLINE_HELP 40004 // menu Help: online help on the selected item's kind
#define IDM_PROBLEM_SHOW_CONTENT                                                                             \
    40005                              // context menu: show content of the first to
                                       // third file in the pane (40005..40007)
#define IDM_PROBLEM_EXPLORE_PATH 40015 // Explorer on the first to third path (40015..40017)
#define IDM_PROBLEM_VIEW_LOG 40100     // menu File: the main log with the show-content command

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

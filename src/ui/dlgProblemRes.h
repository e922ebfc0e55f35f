// The review dialog "dlgProblem" (ui/dlgProblem.rc): its controls take the
// ids 1000-1099, the commands of its menu "dlgProblemMenu" and of its context
// menu 40000-40199. Plain #defines: the resource compiler reads this file too.
#pragma once

#define IDC_PROBLEM_HELP 1000       // button: help on the selected item's kind
#define IDC_PROBLEM_SERVICES 1002   // button: the services snap-in (NT family only)
#define IDC_PROBLEM_REGISTRY 1003   // button: the registry editor on the key in the pane
#define IDC_PROBLEM_SELECT_ALL 1004 // button
#define IDC_PROBLEM_CONFIRM 1005    // button: action Confirm
#define IDC_PROBLEM_TOGGLE 1006     // button: action Disable or Enable
#define IDC_PROBLEM_REMOVE 1007     // button: action Remove
#define IDC_PROBLEM_WEB_SEARCH 1008 // button: a web search for the text selected in the pane
#define IDC_PROBLEM_EXPLORER 1009   // button: Explorer on a path in the pane
#define IDC_PROBLEM_LIST 1011       // list view: one row per problem
#define IDC_PROBLEM_INFO_LABEL 1012 // static: "Information about selected items:"
#define IDC_PROBLEM_PANE 1013       // read-only edit: the information pane
#define IDC_PROBLEM_HINT 1014       // static: how to get descriptions and help
#define IDC_PROBLEM_VOLATILE 1015   // button: action Volatile
#define IDC_PROBLEM_RESTORE 1030    // button: action Restore
#define IDC_PROBLEM_HIDE_TRUSTED 1040 // check box, startup review: hide entries of trusted publishers

#define IDM_PROBLEM_HELP 40000        // menu Help: local help on the selected item's kind
#define IDM_PROBLEM_EXIT 40001        // menu File: closes the dialog
#define IDM_PROBLEM_OPTIONS 40002     // menu File: the options dialog
#define IDM_PROBLEM_ABOUT 40003       // menu Help: the about box
#define IDM_PROBLEM_ONLINE_HELP 40004 // menu Help: online help on the selected item's kind
// Context menu: show content of the first to third file in the pane (40005..40007).
#define IDM_PROBLEM_SHOW_CONTENT 40005
#define IDM_PROBLEM_EXPLORE_PATH 40015 // Explorer on the first to third path (40015..40017)
#define IDM_PROBLEM_VIEW_LOG 40100     // menu File: the main log with the show-content command
#define IDM_PROBLEM_EXPORT_ALL 40020   // menu File: export the listed rows (CSV or JSON)
#define IDM_PROBLEM_EXPORT_SELECTED 40021 // menu File: export the selected rows
// Keys of the list (accelerators "dlgProblemKeys"), 40050-40059.
#define IDM_PROBLEM_KEY_SELECT_ALL 40050 // Ctrl+A: every row, or the pane's text
#define IDM_PROBLEM_KEY_DELETE 40051     // Delete: Remove on the selected rows
#define IDM_PROBLEM_COPY 40052           // Ctrl+C: the selected rows as text, or the pane's selection
#define IDM_PROBLEM_KEY_MENU 40053       // menu key, Shift+F10: the context menu of the focused row

// The options dialog "dlgOptions" (orvane.rc): its controls take the ids
// 1100-1199, the commands of its menu "&More options" (IDR_MenuOptions)
// 40200-40299, so that a menu item is never taken for a control. Plain
// #defines: the resource compiler reads this file too.
#pragma once

#define IDR_MenuOptions 140

#define IDC_OPTIONS_HELP 1100 // button
#define IDC_OPTIONS_DELAY_LABEL 1101
#define IDC_OPTIONS_WEB_SEARCH_LABEL 1102
#define IDC_OPTIONS_VOLATILE_LABEL 1103
#define IDC_OPTIONS_IGNORED_LABEL 1104
#define IDC_OPTIONS_LOGON_GROUP 1105
#define IDC_OPTIONS_SHOW_CONTENT_LABEL 1106
#define IDC_OPTIONS_LOGON_SPEED 1115     // LogonCheckingSpeed, 1..100
#define IDC_OPTIONS_DELAY 1116           // DelayBeforeLogonChecks, 0..3600
#define IDC_OPTIONS_SHOW_GAUGE 1117      // ShowGaugeAtLogon
#define IDC_OPTIONS_RESET_COUNTERS 1120  // ResetProcessCountersAtNextLogon
#define IDC_OPTIONS_MONITOR_DELETED 1121 // MonitorDeletedFiles
#define IDC_OPTIONS_SPEED 1150           // CheckingSpeed, 1..100
#define IDC_OPTIONS_WEB_SEARCH 1151      // WebSearchCommand
#define IDC_OPTIONS_VOLATILE 1152        // VolatileFiles
#define IDC_OPTIONS_IGNORED 1153         // IgnoredFiles
#define IDC_OPTIONS_NOTICE 1155          // "Changes in these options will be active ..."
#define IDC_OPTIONS_SPEED_LABEL 1156
#define IDC_OPTIONS_LOGON_SPEED_LABEL 1157
#define IDC_OPTIONS_SHOW_CONTENT 1158 // ShowContentCommand
#define IDC_OPTIONS_EVENT_LOG 1160    // EventLog
#define IDC_OPTIONS_SAME_SIGNER 1154  // TakeInSameSignerUpdates
// TrustedPublishers; its label, the control before it, has no id of its own
// (none is left in the range) and gets its text from the catalogue.
#define IDC_OPTIONS_PUBLISHERS 1159

#define IDM_OPTIONS_CUSTOM_KEYS 40200 // MonitoredRegistryKeys
#define IDM_OPTIONS_DIRECTORIES 40201 // MonitoredFiles
#define IDM_OPTIONS_REGIONAL 40202    // the regional options
#define IDM_OPTIONS_HELP 40203        // the same help as the Help button

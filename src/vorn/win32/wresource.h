/* The dialog templates of the window toolkit (wdialogs.rc) and the ids of
   their controls, shared by the resource script and the code. A program that
   uses the standard dialogs includes wdialogs.rc in its own resource script
   and gives its icon the id WR_APP_ICON.

   Plain #defines only: the resource compiler reads this file too. Each
   dialog has its ids to itself; two dialogs may use the same numbers. */
#ifndef VORN_WIN32_WRESOURCE_H
#define VORN_WIN32_WRESOURCE_H

#define WR_APP_ICON 101 /* the program's icon, shown by the about box */

/* "wdlgAbout": the about box. Its title starts with "%%": the localization
   file leaves it alone, every text comes from the program. */
#define IDC_ABOUT_NAME 1001       /* the program's name */
#define IDC_ABOUT_RIGHTS 1002     /* the rights notice */
#define IDC_ABOUT_VERSION 1003    /* "Version ..." */
#define IDC_ABOUT_SLOGAN 1004     /* one line that says what the program is for */
#define IDC_ABOUT_TEXT 1005       /* read-only text box: the caller's text and about.txt */
#define IDC_ABOUT_AT_STARTUP 1006 /* check box: show this about box at startup */

/* "wdlgGauge": the progress dialog; its one control is the Cancel button
   (IDCANCEL). The gauge is painted left of it. */

/* "wdlgLocal": the regional options. */
#define IDC_LOCAL_FONT_LABEL 1001
#define IDC_LOCAL_FONT 1002        /* the interface font's description */
#define IDC_LOCAL_CHANGE_FONT 1003 /* button */
#define IDC_LOCAL_LOCALE_LABEL 1004
#define IDC_LOCAL_LOCALE 1005 /* edit: the character-type locale */
#define IDC_LOCAL_FILE_LABEL 1006
#define IDC_LOCAL_FILE 1007        /* read-only edit: the localization file */
#define IDC_LOCAL_SELECT_FILE 1008 /* button */
#define IDC_LOCAL_LOCALE_HINT 1009 /* shown when a locale name is refused */

/* "tBlankDlg": an empty dialog whose controls are made at run time. The
   text editor (DlgEdit) puts these on it, with IDOK and IDCANCEL. */
#define IDC_EDIT_PROMPT 1000
#define IDC_EDIT_TEXT 1001

#endif

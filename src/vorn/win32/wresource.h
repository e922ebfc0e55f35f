/* The dialog templates of the window toolkit (wdialogs.rc) and the ids of
   their controls, shared by the resource script and the code. A program that
   uses the standard dialogs includes wdialogs.rc in its own resource script
   and gives its icon the id WR_APP_ICON.

   Plain #defines only: the resource compiler reads this file too. The
   toolkit's dialogs keep the ids 2000-2999 to themselves, a hundred each, so
   that a program's own dialogs and menus never share an id with them. */
#ifndef VORN_WIN32_WRESOURCE_H
#define VORN_WIN32_WRESOURCE_H

#define WR_APP_ICON 101 /* the program's icon, shown by the about box */

/* "wdlgAbout": the about box, 2000-2099. Its title starts with "%%": the
   localization file leaves it alone, every text comes from the program. */
#define IDC_ABOUT_NAME 2001       /* the program's name */
#define IDC_ABOUT_RIGHTS 2002     /* the rights notice */
#define IDC_ABOUT_VERSION 2003    /* "Version ..." */
#define IDC_ABOUT_SLOGAN 2004     /* one line that says what the program is for */
#define IDC_ABOUT_TEXT 2005       /* read-only text box: the caller's text and about.txt */
#define IDC_ABOUT_AT_STARTUP 2006 /* check box: show this about box at startup */

/* "wdlgGauge": the progress dialog; its one control is the Cancel button
   (IDCANCEL). The gauge is painted left of it. */

/* "wdlgLocal": the regional options, 2100-2199. */
#define IDC_LOCAL_FONT_LABEL 2101
#define IDC_LOCAL_FONT 2102        /* the interface font's description */
#define IDC_LOCAL_CHANGE_FONT 2103 /* button */
#define IDC_LOCAL_LOCALE_LABEL 2104
#define IDC_LOCAL_LOCALE 2105 /* edit: the character-type locale */
#define IDC_LOCAL_FILE_LABEL 2106
#define IDC_LOCAL_FILE 2107        /* read-only edit: the localization file */
#define IDC_LOCAL_SELECT_FILE 2108 /* button */
#define IDC_LOCAL_LOCALE_HINT 2109 /* shown when a locale name is refused */

/* "tBlankDlg": an empty dialog whose controls are made at run time, 2200-2299.
   The text editor (DlgEdit) puts these on it, with IDOK and IDCANCEL. */
#define IDC_EDIT_PROMPT 2200
#define IDC_EDIT_TEXT 2201

#endif

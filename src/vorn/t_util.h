// Desktop helpers: the clipboard, the application's main window, message
// boxes, the open-file dialog and popup menus.
#pragma once

#include "t_string.h"

#include <windows.h>

#include <string>

// Puts a copy of `text` on the clipboard as plain text, replacing its
// content. True when the clipboard took it.
bool tsetClipboardText(const char* text);

// The application registers its main window here (null forgets it). A
// registered window that has been destroyed is forgotten.
void tsetMainWindow(HWND window);
// The registered main window while it exists, else the active window (may be
// null). It owns every message box and dialog of these helpers.
HWND tmainWindow();

// A standard message box owned by tmainWindow(), captioned "Orvane" when
// `caption` is null. Returns the button pressed (IDOK, IDYES, ...), 0 on failure.
int tmessageBox(const char* text, const char* caption = nullptr, UINT style = MB_OK);

// The system dialog's filter list for `filter`: entries separated by TAB,
// each a description ending with its pattern in parentheses, as in
// "Text files (*.txt)\tAll files (*)" (null or empty: "All files (*)"). The
// result holds display text and pattern of each entry, each followed by a
// zero byte, and one more zero byte at the end. Text between an entry's ")"
// and the next TAB is an assertion (and ignored).
std::string tfileDialogFilter(const char* filter);

// The open-file dialog (or, with `save`, the save-file dialog) owned by
// tmainWindow(). `buffer` of `size` bytes (at least MAX_PATH) receives the
// chosen path; opening starts empty and needs an existing file, saving offers
// the buffer's text and asks before replacing a file. Null `title` gives
// "Select a file" or "Save to file". False on cancel, and on a dialog error
// (an assertion); the buffer then holds what it held before.
bool tselectFile(char* buffer, int size, bool save, const char* initialFolder = nullptr,
                 const char* filter = nullptr, const char* title = nullptr);

// A popup menu; an owned menu is destroyed with the object. A failed
// insertion is an assertion.
class tPopupMenu {
public:
    tPopupMenu();  // a new, empty, owned popup menu
    // Wraps an existing menu; `owned` hands it over to this object.
    explicit tPopupMenu(HMENU menu, bool owned = false);
    ~tPopupMenu();

    void appendItem(const char* text, UINT commandId);
    // Puts `submenu` at `position` (-1: the end). On success the parent
    // destroys the submenu's menu and `submenu` no longer owns it.
    void insertSubmenu(int position, const char* text, tPopupMenu& submenu);
    void appendSeparator();
    // Shows the menu at screen position x, y (at the mouse when both are -99)
    // and returns when it closes; the chosen command goes to `window` as
    // WM_COMMAND. False when the menu could not be shown.
    bool track(HWND window, int x = -99, int y = -99);

    HMENU handle() const { return m_menu; }
    bool isOwned() const { return m_owned; }

private:
    tPopupMenu(const tPopupMenu&);
    tPopupMenu& operator=(const tPopupMenu&);

    HMENU m_menu;
    bool m_owned;
};

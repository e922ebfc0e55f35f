// Desktop helpers: the clipboard, the application's main window, message
// boxes, the open-file dialog, popup menus and the interface font.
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

// A standard message box owned by tmainWindow(), captioned with the product's
// caption (VORN_setProductNames) when `caption` is null. Returns the button
// pressed (IDOK, IDYES, ...), 0 on failure.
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
    tPopupMenu(); // a new, empty, owned popup menu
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

// ---- The interface font: one per process, kept as the 60-byte LOGFONT in the
// binary value "font" of the program's registry key. Without a value of
// exactly that size it is "Lucida Sans Unicode", height -13, DEFAULT_CHARSET,
// every other field 0. Read on the main thread at start-up; no lock.

// Reads the stored font; only the first call does something.
void tloadFontSettings();
// The interface font (read on first use).
const LOGFONTA& tinterfaceFont();
// True when the font came from the registry or the user chose one.
bool tisFontChosen();
// The font dialog (screen fonts, no vertical fonts) owned by tmainWindow(),
// starting from the interface font. On OK the choice becomes the interface
// font and is stored; true. False on cancel (or when the dialog failed, an assertion).
bool tchooseFont();

// A font made from the interface font with overrides of its own. The font
// handle belongs to the object: it is deleted by the next create() and by
// the destructor.
class tFont {
public:
    tFont();
    ~tFont();

    // Updates the overrides: face when not null (empty: the interface font's
    // face; at most 31 characters are kept), height when not 0, character set
    // when not -1, underline (0 or 1) when not -1. Then deletes the previous
    // font and makes the new one. Returns it, null on failure.
    HFONT create(const char* face = nullptr, int height = 0, int charSet = -1, int underline = -1);
    HFONT handle() const { return m_font; }
    // The scale of the fonts made from now on: heights are given (and the
    // interface font is stored) at 96 DPI and made at `dpi` (default 96).
    void setDpi(int dpi) { m_dpi = dpi > 0 ? dpi : 96; }
    int dpi() const { return m_dpi; }

private:
    tFont(const tFont&);
    tFont& operator=(const tFont&);
    void _deleteFont(); // deletes the font made last, if any

    tstrBuf<LF_FACESIZE> m_face; // empty: the interface font's face
    int m_height;                // 0: the interface font's height
    int m_charSet;               // -1: the interface font's character set
    int m_dpi;                   // the scale the font is made at
    bool m_underline;
    HFONT m_font;
};

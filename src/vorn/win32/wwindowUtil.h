// Window and text helpers: the program's instance and icon, window texts of
// any length, the font of child controls, text measurement, word breaking in
// edit controls, and the window under a point.
#pragma once

#include "win32/wresource.h"

#include "t_string.h"

#include <windows.h>

// The module handle of the executable: every resource is loaded from it and
// every window of the toolkit is created with it.
HINSTANCE WU_instance();

// The window under a screen point; with `descend`, its child under the point
// (the window itself when there is none). Null when no window is there.
HWND WU_windowFromPoint(int x, int y, bool descend);

// Sends `font` to every child window (direct and deeper), with redraw.
void WU_setChildrenFont(HWND window, HFONT font);

// The whole text of a window, whatever its length. A text whose length
// differs from the announced one is an assertion (the text read is kept).
void WU_getWindowText(HWND window, tstr& result);
// Appends `text` to the window's text. False when the new text was not taken.
bool WU_appendWindowText(HWND window, const char* text);

// Gives the window the application's icon (WR_APP_ICON) as its big icon.
void WU_setAppIcon(HWND window);

// Word breaking of an edit control: 0 the control's own, 1 the path rule
// (letters, digits and { [ ( < " make words, everything else separates them,
// so long paths wrap at their separators), 2 anywhere (text wraps at the
// edge wherever it falls). Another mode is an assertion.
void WU_setWordBreakMode(HWND editControl, int mode);
// The word-break decision of mode 1 or 2 on `text` of `length` bytes, as an
// edit control asks it: WB_LEFT gives the start of the word left of
// `position`, WB_RIGHT the end of the word right of it, WB_ISDELIMITER
// whether the character at `position` separates words (1) or not (0).
int WU_wordBreak(int mode, const char* text, int position, int length, int code);

// Width and height in pixels of the window's own text (every line of it),
// drawn with the window's font. Without `dc` the window's device context is
// taken and given back. False (0 x 0) when the text cannot be measured.
bool WU_getTextExtent(HWND window, int* width, int* height, HDC dc = nullptr);
// Text height plus external leading of the window's font; a failed metrics
// query is an assertion and gives 0.
int WU_getLineHeight(HWND window, HDC dc = nullptr);

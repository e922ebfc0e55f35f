// The text editor of the program: the toolkit's DlgEdit with Orvane's button
// labels. The options dialog edits its lists with it.
#pragma once

#include "t_string.h"

#include <windows.h>

// Asks for a text: `result` is the initial text and, when the user confirms
// with OK (true), the typed one; unchanged otherwise. `lines` 1 is a
// single-line field, `width` 0 the default width; `maxLength` -1 takes any
// length. An empty `title` shows "Orvane".
bool editUserText(tstr& result, const char* prompt, const char* title, int lines = 1, int width = 0,
                  int maxLength = -1, HWND owner = nullptr);

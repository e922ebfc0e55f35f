// The regional options (font, language file, character-type locale) with the
// program's title: the toolkit's DlgLocal. The options dialog opens it.
#pragma once

#include <windows.h>

// Runs the dialog modally, owned by `owner` (null: the program's main
// window). True when something changed: the caller refreshes its windows.
bool runRegionalOptions(HWND owner);

// The registry tool of the review dialog: the system's registry editor
// opened on the key that the information pane names, with its value
// selected.
//
// The registry editor takes no key on its command line. It does open at the
// key of its own setting "LastKey", which it writes when it ends (the value
// of HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Applets\Regedit):
// the tool writes the key there before starting it. An editor that was running
// already (on Windows it is started once only) or that did not take the
// setting is walked to the key with the keyboard: the tree collapsed to its
// root, then each part of the path typed into it. The key reached is read
// from the editor's status bar, which shows the selected key's path. The
// value is selected by typing its name into the value list.
//
// On 64-bit Windows the 64-bit editor is started: it shows both registry
// views, the 32-bit one under "Wow6432Node", which is how the pane names a
// value of that view.
#pragma once

#include "t_string.h"

// Opens the registry editor; when `paneText` names a registry value
// ("HKEY...\key\value" in double quotes), selects its key and the value.
// Waits at most a few seconds for the editor; the caller's window does not
// respond meanwhile. False when the editor could not be started or driven.
bool openRegistryEditor(const char* paneText);

// ---- The decisions, on given texts.

// `path` ("HKEY_...\key\value") split at its last backslash into the key
// and the value name; false (both empty) without a backslash.
bool splitRegistryPath(const char* path, tstr& key, tstr& value);
// The "LastKey" text that opens the editor at `key`: after the root item's
// name that the editor wrote itself into `storedLastKey` ("Computer",
// "My Computer", localized; may be null or empty), or the key alone.
void lastKeyFor(const char* storedLastKey, const char* key, tstr& lastKey);
// True when the editor's status bar text shows `key` selected: the text is
// the key, or ends with "\" and the key (without regard to case).
bool statusShowsKey(const char* statusText, const char* key);

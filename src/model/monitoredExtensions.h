// The extensions of the registry filter (setting RegMonitoredExtensions): a
// value of a filtered key ("%" in its watch entry) whose text names a file
// of one of them is watched. The list is the user's to edit in Orvane.ini;
// the default grows when the program learns of another kind of command, and
// a list the user stored before gets the new ones too, once.
#pragma once

#include "t_string.h"

class tProfile;

// The setting, and the level of the list it holds (absent: level 1, the list
// before the command and add-in types).
extern const char KEY_REG_MONITORED_EXTENSIONS[];       // "RegMonitoredExtensions"
extern const char KEY_REG_MONITORED_EXTENSIONS_LEVEL[]; // "RegMonitoredExtensionsLevel"
enum { MONITORED_EXTENSIONS_LEVEL = 2 };

// True when `extension` (".cmd") is one of the extensions that level 2 added
// to the default list: the command scripts, shortcuts and Office add-ins
// (.cmd, .ps1, .wsf, .vbe, .jse, .lnk, .xll, .wll). Case is ignored.
bool isAddedExtension(const char* extension);

// `list` with every extension that level 2 added and it lacks appended at
// its end (the list's own order first: the review's search term prefers
// it), comma-separated as the setting is.
void withAddedExtensions(const char* list, tstr& out);

// Reads the setting from `settings` into `extensions`: the stored list, or
// the default (message 96) when none is stored; either with the extensions
// of level 2 added. A list stored at a lower level is written back with them
// and the level when `store` is set (and the file can be written), so that
// an extension the user takes out afterwards stays out; the user's own
// entries stay as they were.
void readMonitoredExtensions(tProfile& settings, xstr_array& extensions, bool store);

// The watch specs: the lines that name what to watch, as the built-in
// tables and the user's lists (MonitoredRegistryKeys, MonitoredFiles) give
// them, parsed. The scanners walk what they name; the options dialog checks
// the user's lines with the same parsers.
#pragma once

#include "t_string.h"

#include <windows.h>

// Flags of a key specification (its mode) and of its area.
enum KeySpecFlag {
    KS_FILTERED = 1,     // "*%": only values that pass the keyword and extension filter
    KS_RECURSIVE = 2,    // "**": the subkeys at any depth too
    KS_REVIEW = 4,       // area flag: listed again by the startup review
    KS_DISABLEABLE = 8,  // area flag: values may be disabled and removed
    KS_SINGLE = 16,      // one value (the default value for an empty name)
    KS_REMOVABLE = 32,   // values may be removed, not disabled (the marker would break the system)
    KS_ANY_SUBKEY = 64,  // built-in specs: a key level "*" stands for each subkey of the level above
    KS_NAMED = 128,      // built-in specs: the value's name is what starts (a class), so an empty text counts
    KS_OWN_VIEW_32 = 256 // built-in specs: a key of the user's 32-bit classes (Classes\Wow6432Node), which
                         // 64-bit Windows shows as the 32-bit view of the user's classes, read already
};

// A parsed key specification:
//     root\key path\last part[|snapshot name]
// where the last part is "*", "*%", "**", "**%" or a value name (empty for
// the key's default value).
struct MonitoredKeySpec {
    HKEY root;
    tstr rootName;
    tstr keyPath;      // below the root
    tstr valueName;    // KS_SINGLE only
    unsigned mode;     // KS_SINGLE, or KS_RECURSIVE and KS_FILTERED
    tstr snapshotName; // backslashes replaced by "-"
};

// Parses a key specification; false when `spec` is malformed (no root, no
// key, an unknown root, a last part that is no value name and no "*" form,
// an empty snapshot name).
bool parseKeySpec(const char* spec, MonitoredKeySpec& parsed);

// One monitored file spec, parsed.
struct FileSpec {
    tstr path;      // the folder (without the final "\*") or the file, "$windows" expanded
    bool directory; // the entry ended with "\*" or "\*%"
    bool filtered;  // it ended with "\*%": IgnoredFiles and VolatileFiles apply
};

// Parses a monitored file spec. False for a malformed one: a "|", "?", double
// quote, "<" or ">", a "*" anywhere but in the final "\*", or a path that is
// not absolute ("X:\..." or "\\server\...") once "$windows" is expanded.
bool parseFileSpec(const char* spec, FileSpec& out);

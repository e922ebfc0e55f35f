// Restore: a changed registry value or ini entry gets back the text that the
// snapshot holds for it, the text the user confirmed. It is the one change
// that is safe on values the system needs as they are (the logon's Winlogon
// values, the open commands of program files, the system's multi-string
// values), where a marker or a deletion would break the system.
#pragma once

#include <windows.h>

class RunContext;
class tProfile;

// The registry type to write a restored text with. The snapshot keeps the
// text alone: a multi-string is kept with its strings joined by TABs, and a
// text without "%" means the same in a plain and an expandable string, so it
// is written plain; a text with "%" keeps the value's present type when that
// is a string type. A deleted value (`liveType` REG_NONE) whose text names
// a variable ("%SystemRoot%\...") comes back expandable, as the system
// writes such texts: a plain string would keep the "%" literally.
DWORD restoredRegistryType(const char* formerText, DWORD liveType);

// Writes the snapshot's value `snapshotName` (of the snapshot profile's
// current key) back into the value `name` of the live profile's current key:
// a registry value (a profile on a caller's root, in its view) with the type
// above, or the entry's own line of another program's ini file. The snapshot
// is left as it is: it already holds the text. A number kept with its type
// (an integer entry, or a "qword:" one) goes back as a REG_DWORD or a
// REG_QWORD. On failure shows message 142 to the user of `run` and returns
// false; nothing is changed then.
bool restoreAction(RunContext& run, tProfile& live, tProfile& snapshot, const char* name,
                   const char* snapshotName);

// Writes the number `value` into the registry value `name` of the live
// profile's current key (a profile on a caller's root, in its view) as
// `regType`, REG_DWORD or REG_QWORD. On failure shows message 142; false.
bool restoreNumberAction(RunContext& run, tProfile& live, const char* name, DWORD regType,
                         unsigned long long value);

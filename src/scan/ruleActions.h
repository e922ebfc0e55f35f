// The actions that the rules of actionRules.h call for in place of a marker
// or a deletion of the value itself: the user's override of a class is
// deleted as a whole, and a new service is disabled and enabled again
// through its start type.
#pragma once

class Problem;
class RunContext;
class tProfile;

// Deletes the user's override key of the per-user class value at `keyPath`
// (below HKEY_CURRENT_USER\Software\Classes), with its subkeys, in the
// registry view `view`: the machine's registration of the class applies
// again. On failure shows message 142 to the user of `run`; false.
bool removeUserClass(RunContext& run, const char* keyPath, int view);

// True when the service of the key `keyPath` (the service's key below
// System\CurrentControlSet\Services) is disabled by its start type.
bool isDisabledService(const char* keyPath);

// Disable (ACTION_DISABLE) or Enable (ACTION_ENABLE) of the new service of a
// registry problem: Disable keeps the service's start type in the problem and
// sets it to disabled; Enable gives back the start type kept (on demand when
// none was). The service's value is then taken into the snapshot `snapshot`
// from `live`, as the text of a disabled value is. On failure shows message
// 142; false.
bool switchService(RunContext& run, Problem& problem, tProfile& live, tProfile& snapshot);

// Small pieces shared by the scanners and the item actions: the disabled
// markers, the value action that disables, re-enables or removes a registry
// value or an ini entry, and the lookup of COM class identifiers.
//
// A disabled registry value or ini entry holds a marker, a "." and its former
// text; a disabled file is renamed to its former name, a "." and the marker
// "orvane_disabled". The markers are messages 64 and 69, so a localization
// file may change them.
#pragma once

#include "t_string.h"

#include <windows.h>

#include <memory>

class RunContext;
class tProfile;

// The marker of an item disabled by the user (message 64).
const char* disabledMarker();
// The marker of an item that is disabled again whenever another program
// re-enables it (message 69).
const char* disableAlwaysMarker();

// The length of the marker found in `text` (0 when none) and, when
// `position` is not null, its offset (-1 when none). "orvane_disable_always"
// is looked for first, then "orvane_disabled", case-sensitively.
int findDisabledMarker(const char* text, int* position = nullptr);
// Cuts the marker out of `text` together with one "." next to it (the one
// before it, else the one after it); false when the text has no marker.
bool removeDisabledMarker(tstr& text);
// True when the snapshot text holds a marker and, without it, equals the
// live text ignoring case: the item was disabled and is enabled again.
bool wasDisabledEarlier(const char* liveText, const char* snapshotText);
// True when the snapshot text holds "orvane_disable_always" and the live text
// does not: the scanner disables the item again by itself.
bool mustRedisable(const char* liveText, const char* snapshotText);

// Disables (ACTION_DISABLE), re-enables (ACTION_ENABLE) or removes
// (ACTION_REMOVE) the value `name` of the live profile's current key
// (registry, through a writable copy of the profile; or an ini file of
// another program, of which only the entry's own line changes), and stores
// the new text as `snapshotName` in the snapshot profile's current key
// (removal leaves the snapshot to the next run). Sets *removed when the value
// was deleted. On failure shows message 142 with the key path to the user of
// `run` and returns false; the snapshot is then unchanged.
//
// A registry value (a profile on a caller's root) keeps its type, plain or
// expandable, and the characters of its text that the code page lacks: it is
// rewritten in one write of its UTF-16 text, in the live profile's view.
bool registryAction(RunContext& run, int action, tProfile& live, tProfile& snapshot, const char* name,
                    const char* snapshotName, bool* removed = nullptr);

// True when the raw value `raw` of an ini line reads as `text`.
bool iniValueReadsAs(const char* raw, const char* text);

// Shows message 142 (the key or file `where` cannot be changed; administrator
// rights may be needed) to the user of `run` and returns false.
bool reportAccessFailure(RunContext& run, const char* where);

// Turns a COM class identifier "{...}" (possibly behind a disabled marker)
// into "name (servers) - CLSID={...}" from HKEY_CLASSES_ROOT\CLSID; true when
// the text was replaced, false (text unchanged) otherwise. `view` is the
// registry view of the value that held it (PF_VIEW64, PF_VIEW32 or 0), whose
// class registrations are looked up.
bool resolveClsid(tstr& text, int view = 0);

// resolveClsid for the many values of a scan: HKEY_CLASSES_ROOT\CLSID of each
// view stays open from the first lookup to the end of the resolver, where a
// lookup alone opens it every time.
class ClsidResolver {
public:
    ClsidResolver();
    ~ClsidResolver();
    ClsidResolver(const ClsidResolver&) = delete;
    ClsidResolver& operator=(const ClsidResolver&) = delete;

    bool resolve(tstr& text, int view);

private:
    tProfile* _classKey(int view);
    std::unique_ptr<tProfile> m_classKeys[3]; // the default, 64-bit and 32-bit views
};

// Orvane.ini, the settings file, as the program's parts share it: the names
// of the settings the user may change and their defaults and ranges, and the
// file's digest, kept in the registry value configControl so that a run can
// tell the program's own changes of the file from changes made outside it.
//
// A change the program makes for the user outside a check run (the options
// dialog, the file scanner's default list) goes through SettingsChange, which
// keeps the digest in step with what was written:
//
//     SettingsChange change;            // before anything is changed
//     tProfile settings(PF_INI, nullptr, nullptr);
//     settings.setInt(KEY_CHECKING_SPEED, 50);
//     bool saved = settings.flush();
//     change.finish();                  // the digest follows the file
#pragma once

#include "t_string.h"

class tProfile;

// Settings of the settings file.
extern const char KEY_MONITOR_DELETED_FILES[];  // "MonitorDeletedFiles", bool, false
extern const char KEY_VOLATILE_FILES[];         // "VolatileFiles", text, message 97
extern const char KEY_IGNORED_FILES[];          // "IgnoredFiles", text, message 95
extern const char KEY_SHOW_GAUGE_AT_LOGON[];    // "ShowGaugeAtLogon", bool, true
extern const char KEY_RESET_PROCESS_COUNTERS[]; // "ResetProcessCountersAtNextLogon", bool, false
extern const char KEY_EVENT_LOG[];              // "EventLog", bool, true: findings go to the Event Log
extern const char KEY_TAKE_IN_SAME_SIGNER[];    // "TakeInSameSignerUpdates", bool, true
extern const char KEY_TRUSTED_PUBLISHERS[];     // "TrustedPublishers", text, message 189
// The user's lists of watched items: sections of one spec per value, named
// "0001", "0002", ... in order.
extern const char KEY_MONITORED_REGISTRY_KEYS[]; // "MonitoredRegistryKeys": registry key specs
extern const char KEY_MONITORED_FILES[];         // "MonitoredFiles": directory and file specs

// Values of the program's registry key.
extern const char KEY_CONFIG_CONTROL[];       // "configControl": the digest of Orvane.ini
extern const char KEY_WEB_SEARCH_COMMAND[];   // "WebSearchCommand", text, message 67
extern const char KEY_SHOW_CONTENT_COMMAND[]; // "ShowContentCommand", text, message 116

// A numeric setting of the settings file: its default and its range.
struct NumberSetting {
    const char* name;
    int defaultValue;
    int low, high;
};

extern const NumberSetting SETTING_LOGON_DELAY;    // DelayBeforeLogonChecks: 0..3600 seconds, 0
extern const NumberSetting SETTING_LOGON_SPEED;    // LogonCheckingSpeed: 1..100, 100
extern const NumberSetting SETTING_CHECKING_SPEED; // CheckingSpeed: 1..100, 100

// The stored value brought into its range (a hand-edited or damaged file may
// hold anything); the default when it is missing or not a number.
int readNumberSetting(tProfile& settings, const NumberSetting& setting);
// `value` brought into the setting's range.
int clampNumberSetting(const NumberSetting& setting, int value);

// Orvane.ini in the data folder.
void settingsFilePath(tstr& path);
// The SHA-1 digest of Orvane.ini, 40 lower-case hexadecimal digits. False
// (empty) when the file cannot be read.
bool settingsFileDigest(tstr& digest);
// The digest kept in the registry; false (empty) when none is kept.
bool storedSettingsDigest(tstr& digest);
// Keeps `digest` in the registry; false when the registry refused it.
bool storeSettingsDigest(const char* digest);

// Why a change cannot be stored in Orvane.ini now, as the user is told: the
// file could not be read (its tree is never written back, so a change would
// be lost), or it cannot be written (read-only, held by another program, no
// access). False and an empty `problem` when it can take the change.
bool settingsFileProblem(tProfile& settings, tstr& problem);

// A change of Orvane.ini made by the program for the user. Made before the
// change, it notes whether the file is as the program left it (its digest is
// the one kept); finish() then keeps the digest of the file as it is now. A
// file already changed from outside keeps its old digest, so that the next
// check run still reports it; so does a file without a kept digest (nothing
// to keep in step: the first run stores one).
class SettingsChange {
public:
    SettingsChange();
    // Call once the change is written (or given up): true when the digest
    // was kept in step, false when it was left as it was.
    bool finish();

private:
    bool m_intact;
};

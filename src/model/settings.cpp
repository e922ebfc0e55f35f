// Orvane.ini's shared names, its numeric ranges and its digest.
#include "model/settings.h"

#include "model/messages.h"

#include "hashcode/sha1.h"
#include "t_assert.h"
#include "t_file.h"
#include "t_handle.h"
#include "tprofile.h"

#include <windows.h>

#include <string.h>

// Entry names shared by every part that reads or writes the settings file; a changed string would
// leave values already stored under the old name unread.
const char KEY_MONITOR_DELETED_FILES[] = "MonitorDeletedFiles";
const char KEY_VOLATILE_FILES[] = "VolatileFiles";
const char KEY_IGNORED_FILES[] = "IgnoredFiles";
const char KEY_SHOW_GAUGE_AT_LOGON[] = "ShowGaugeAtLogon";
const char KEY_RESET_PROCESS_COUNTERS[] = "ResetProcessCountersAtNextLogon";
const char KEY_EVENT_LOG[] = "EventLog";
const char KEY_TAKE_IN_SAME_SIGNER[] = "TakeInSameSignerUpdates";
const char KEY_TRUSTED_PUBLISHERS[] = "TrustedPublishers";
const char KEY_MONITORED_REGISTRY_KEYS[] = "MonitoredRegistryKeys";
const char KEY_MONITORED_FILES[] = "MonitoredFiles";

const char KEY_CONFIG_CONTROL[] = "configControl";
const char KEY_WEB_SEARCH_COMMAND[] = "WebSearchCommand";
const char KEY_SHOW_CONTENT_COMMAND[] = "ShowContentCommand";

// A delay of years would keep a logon run, and its lock, alive.
const NumberSetting SETTING_LOGON_DELAY = {"DelayBeforeLogonChecks", 0, 0, 3600};
// A stored 0 reads as 1 and a stored 250 as 100, through clampNumberSetting.
const NumberSetting SETTING_LOGON_SPEED = {"LogonCheckingSpeed", 100, 1, 100};
const NumberSetting SETTING_CHECKING_SPEED = {"CheckingSpeed", 100, 1, 100};

namespace {

// Only the file name: settingsFilePath joins it to the data folder.
const char SETTINGS_FILE[] = "Orvane.ini";

} // namespace

// Example with DelayBeforeLogonChecks (0..3600): -5 gives 0, 7200 gives 3600, 30 stays 30.
int clampNumberSetting(const NumberSetting& setting, int value)
{
    if (value < setting.low)
        return setting.low;
    return value > setting.high ? setting.high : value;
}

int readNumberSetting(tProfile& settings, const NumberSetting& setting)
{
    // Preset to the default so that value holds a number whatever getInt does; the default also
    // passes through the clamp.
    int value = setting.defaultValue;
    settings.getInt(setting.name, &value, setting.defaultValue);
    return clampNumberSetting(setting, value);
}

void settingsFilePath(tstr& path)
{
    tjoinPath(tdataFolder(0), SETTINGS_FILE, path);
}

bool settingsFileDigest(tstr& digest)
{
    // Cleared first so that a failure leaves the empty digest the header promises.
    digest = "";
    tstr path;
    settingsFilePath(path);
    tHashCodeSha1 hash;
    if (!hash.hashFile(path))
        return false;
    // 40 hexadecimal digits of the 20-byte SHA-1 digest plus the terminating zero.
    char hex[41] = "";
    hash.getHexDigest(hex, sizeof hex);
    digest = hex;
    return true;
}

bool storedSettingsDigest(tstr& digest)
{
    // Opened read-only, so merely reading the kept digest writes nothing.
    tProfile registry(PF_READONLY, nullptr, nullptr);
    char stored[41] = "";
    // An empty stored value counts as no digest, even when getString found the value.
    bool found = registry.getString(KEY_CONFIG_CONTROL, stored, sizeof stored, "");
    digest = stored;
    return found && stored[0] != 0;
}

bool storeSettingsDigest(const char* digest)
{
    tProfile registry(0, nullptr, nullptr);
    return registry.setString(KEY_CONFIG_CONTROL, digest);
}

bool settingsFileProblem(tProfile& settings, tstr& problem)
{
    problem = "";
    tstr path;
    settingsFilePath(path);
    // Checked before the file's attributes, so an unreadable file is reported even when it could
    // be written.
    if (settings.isUnreadable()) {
        problem.format("%s\r\n%s", path.c_str(), msg(MSG_FILE_UNREADABLE));
        return true;
    }
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false; // made by the save
    // A read-only file, or a directory of that name, is reported without trying to open it.
    bool writable = (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (writable) {
        // Opened for writing and closed again, nothing written: fails while
        // another program holds the file without sharing it, or when the
        // user may not write it.
        tFileHandle file(CreateFileA(path, GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        writable = file.valid();
    }
    if (writable)
        return false;
    // The same message reportAccessFailure shows, with the path as its argument.
    problem.format(msg(MSG_CANNOT_ACCESS), path.c_str());
    return true;
}

SettingsChange::SettingsChange() : m_intact(false)
{
    tstr now, kept;
    // Short-circuited: with no readable file or no kept digest m_intact stays false, and finish()
    // then leaves the registry as it was.
    m_intact = settingsFileDigest(now) && storedSettingsDigest(kept) && strcmp(now, kept) == 0;
}

bool SettingsChange::finish()
{
    tstr now;
    // The digest is taken again from the file as the change left it; a file that can no longer be
    // read keeps the old digest.
    if (!m_intact || !settingsFileDigest(now))
        return false;
    // Only traced: the caller learns of the failure through the false result.
    if (!storeSettingsDigest(now)) {
        tAssert::trace(TL_ERR, " SettingsChange::finish: the digest could not be kept");
        return false;
    }
    return true;
}

/*
 * Carries out the actions that replace a marker. removeUserClass deletes a user's class override
 * key with its subkeys. switchService sets a service's start type through the service control
 * manager and keeps the former type in the problem for Enable. Any failure goes through
 * reportAccessFailure with the full key path.
 */
#include "scan/ruleActions.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/util.h"
#include "scan/actionRules.h"
#include "scan/chkRegistry.h"
#include "scan/serviceStart.h"

#include "t_assert.h"
#include "tprofile.h"

#include <string.h>

bool removeUserClass(RunContext& run, const char* keyPath, int view)
{
    tstr overrideKey;
    if (!userClassOverrideKey(keyPath, overrideKey)) {
        VORN_ASSERT_MSG(false, "removeUserClass: not a per-user class");
        return false;
    }
    // The override key is split at its last backslash: "Software\Classes\CLSID\{x}" gives parent
    // "Software\Classes\CLSID" and child "{x}".
    const char* child = strrchr(overrideKey, '\\') + 1;
    tstr parentPath;
    parentPath.assign(overrideKey.c_str(), (int)(child - overrideKey.c_str() - 1));
    tstr where;
    where.format("HKEY_CURRENT_USER\\%s", overrideKey.c_str());
    // Only the view bits of `view` reach the profile.
    tProfile parent(HKEY_CURRENT_USER, parentPath, view & (PF_VIEW64 | PF_VIEW32));
    if (!parent.isOpen() || !parent.deleteKey(child, true))
        return reportAccessFailure(run, where);
    VORN_log(msg(MSG_CLASS_OVERRIDE_DELETED), where.c_str());
    return true;
}

bool isDisabledService(const char* keyPath)
{
    tstr service;
    DWORD start = 0;
    return serviceOfKey(keyPath, service) && serviceStartType(service, &start) && start == SERVICE_DISABLED;
}

bool switchService(RunContext& run, Problem& problem, tProfile& live, tProfile& snapshot)
{
    const char* keyPath = problem.m_texts[REG_TEXT_KEY_PATH];
    tstr service, where;
    where.format("HKEY_LOCAL_MACHINE\\%s", keyPath);
    if (!serviceOfKey(keyPath, service)) {
        VORN_ASSERT_MSG(false, "switchService: not a service's key");
        return false;
    }
    // A reference into the problem: Disable stores the former start type there, and Enable reads
    // it back.
    int& former = problem.m_numbers[REG_NUMBER_FORMER_START];
    if (problem.m_action == ACTION_DISABLE) {
        DWORD start = 0;
        if (!serviceStartType(service, &start) || !setServiceStartType(service, SERVICE_DISABLED))
            return reportAccessFailure(run, where);
        // Kept plus one: 0 is the boot start type.
        former = start != SERVICE_DISABLED ? (int)start + 1 : 0;
        VORN_log(msg(MSG_SERVICE_DISABLED), service.c_str(), (int)start);
    } else {
        // Enable undoes the plus one: a kept 3 gives back 2 (SERVICE_AUTO_START), and 0, kept for
        // a service that was already disabled, gives demand start.
        DWORD start = former != 0 ? (DWORD)(former - 1) : SERVICE_DEMAND_START;
        if (!setServiceStartType(service, start))
            return reportAccessFailure(run, where);
        VORN_log(msg(MSG_SERVICE_ENABLED), service.c_str(), (int)start);
    }
    snapshot.copyValue(live, problem.m_texts[REG_TEXT_NAME], problem.m_texts[REG_TEXT_SNAPSHOT_NAME]);
    return true;
}

/*
 * Finds per-user Active Setup components whose recorded user version has been set below the
 * machine's version, so that their command would run again at the next logon. run checks the
 * machine's components view by view against the matching user key, then prunes the snapshot. Prune
 * and report share one list of names seen, kept as zero-terminated strings. A finding whose
 * version pair matches the stored one stays silent but still counts as seen. Confirm writes that
 * pair into the snapshot, and the pair stays until the user version is no longer lower.
 */
#include "scan/activeSetup.h"

#include "model/messages.h"
#include "model/problem.h"

#include "t_assert.h"
#include "t_count.h"
#include "tprofile.h"
#include "win32/wwow64.h"

#include <stdlib.h>
#include <string.h>

namespace {

const char* const SNAPSHOT_KEY = "activeSetup";
const char* const COMPONENTS = "Software\\Microsoft\\Active Setup\\Installed Components";
const char* const USER_COMPONENTS_32 = "Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components";
const unsigned KIND_ACTIVE_SETUP = 4096; // a registry value
const int HELP_ACTIVE_SETUP = 11;        // as a changed registry value

// The next part of a version at `p` (digits up to "," or "."), and where the
// part after it starts.
unsigned long versionPart(const char*& p)
{
    // strtoul would skip the spaces as well; skipping them here keeps `p` in step for the scan
    // that follows. A part that is not a number reads as 0.
    while (*p == ' ')
        ++p;
    unsigned long part = strtoul(p, nullptr, 10);
    while (*p && *p != ',' && *p != '.')
        ++p;
    if (*p)
        ++p;
    return part;
}

} // namespace

int compareSetupVersions(const char* a, const char* b)
{
    const char* p = a != nullptr ? a : "";
    const char* q = b != nullptr ? b : "";
    // Stops only when both texts are used up. Once a text runs out its parts read as 0, so "1,2"
    // and "1,2,0" are equal, and "1,2,0,3" against "1,2,1" gives -1 at the third part.
    while (*p || *q) {
        unsigned long x = versionPart(p), y = versionPart(q);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

ActiveSetupScanner::ActiveSetupScanner(RunContext& run) : Scanner(run)
{
}

void ActiveSetupScanner::run()
{
    tAssert::trace(TL_CALLS, "+ActiveSetupScanner::run()");
    // A startup review lists nothing for this rule and touches no snapshot.
    if (m_run.options().review) {
        tAssert::trace(TL_CALLS, "-ActiveSetupScanner::run");
        return;
    }
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    if (m_reporter->startSnapshot(area, MSG_AREA_OTHER_KEYS, false)) {
        // Each name seen, followed by a zero byte.
        std::string seen;
        // On 64-bit Windows the 64-bit view is paired with the user's key itself. The 32-bit view
        // is paired with the user's Wow6432Node key, and the prefixes keep the two views' records
        // apart.
        if (WU_is64BitWindows()) {
            _checkView(area, PF_VIEW64, COMPONENTS, "64-", seen);
            _checkView(area, PF_VIEW32, USER_COMPONENTS_32, "32-", seen);
        } else {
            _checkView(area, 0, COMPONENTS, "", seen);
        }
        // A cancelled run has an incomplete seen list, so pruning it would drop records still
        // valid.
        if (!m_run.cancelled())
            _prune(area, seen);
        m_reporter->endSnapshot();
    }
    tAssert::trace(TL_CALLS, "-ActiveSetupScanner::run");
}

void ActiveSetupScanner::_checkView(tProfile& area, int view, const char* userKey, const char* prefix,
                                    std::string& seen)
{
    // The machine key is always COMPONENTS read in the given view; only the user's key differs
    // between the views.
    tProfile machine(HKEY_LOCAL_MACHINE, COMPONENTS, PF_READONLY | view);
    tProfile user(HKEY_CURRENT_USER, userKey, PF_READONLY);
    if (!machine.isOpen() || !user.isOpen())
        return;
    tstr component, machineVersion, userVersion, stubPath, stored;
    for (int i = 0; !m_run.cancelled() && machine.enumSubkey(i, component); ++i) {
        progress(component);
        tProfile installed(machine, component);
        tProfile copy(user, component);
        // A component without its command, or switched off, runs nothing.
        int isInstalled = 1;
        // IsInstalled defaults to 1, so only an explicit 0 switches a component off.
        installed.getInt("IsInstalled", &isInstalled, 1);
        // Reports only when all of these hold: the component has a command and a version, the
        // user's copy exists with a version, and that version is lower. A missing user copy is
        // skipped here.
        if (!installed.getString("StubPath", stubPath, "") || stubPath.isEmpty() || isInstalled == 0 ||
            !installed.getString("Version", machineVersion, "") || machineVersion.isEmpty() ||
            !copy.isOpen() || !copy.getString("Version", userVersion, "") ||
            compareSetupVersions(userVersion, machineVersion) >= 0)
            continue;
        tstr name, versions;
        name.format("%s%s", prefix, component.c_str());
        versions.format("%s|%s", userVersion.c_str(), machineVersion.c_str());
        // Recorded as seen before the snapshot test, so a confirmed pair that still applies is not
        // pruned.
        seen.append(name.c_str(), name.length() + 1);
        // A stored pair equal to the current "<user>|<machine>" was confirmed already. A different
        // pair, for example after either version moved, is reported again.
        if (area.getString(name, stored, nullptr) && strcmp(stored, versions) == 0)
            continue;
        tstr item, description;
        item.format("%s \"HKEY_CURRENT_USER\\%s\\%s\\Version\"", msg(MSG_REGISTRY_ENTRY), userKey,
                    component.c_str());
        description.format(msg(MSG_ACTIVE_SETUP_RERUN), stubPath.c_str(), userVersion.c_str(),
                           machineVersion.c_str());
        Problem* problem = TCOUNT::count(
            TC_PROBLEM, new Problem(this, KIND_ACTIVE_SETUP, HELP_ACTIVE_SETUP, item, description, 0),
            __FILE__, __LINE__);
        problem->m_texts[SETUP_TEXT_NAME].assign(name);
        problem->m_texts[SETUP_TEXT_VERSIONS].assign(versions);
        m_reporter->report(problem);
    }
}

// The records of components whose user version is no longer lower go.
void ActiveSetupScanner::_prune(tProfile& area, const std::string& seen)
{
    tstr name;
    // The index moves on only when nothing was deleted, because a deleted value moves the next one
    // into its index. snapshotDate is the area's own value and is always kept.
    for (int i = 0; area.enumValue(i, name);) {
        bool found = false;
        for (size_t at = 0; at < seen.size() && !found; at += strlen(seen.c_str() + at) + 1)
            found = lstrcmpiA(seen.c_str() + at, name) == 0;
        if (!found && strcmp(name, "snapshotDate") != 0 && area.deleteValue(name))
            continue;
        ++i;
    }
}

bool ActiveSetupScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr || problem->m_action != ACTION_CONFIRM) {
        VORN_ASSERT_MSG(problem == nullptr, "ActiveSetupScanner::applyAction: only Confirm fits");
        return false;
    }
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    // The stored pair is what the scan compares with the current versions; the user's registry
    // itself is left alone.
    return area.setString(problem->m_texts[SETUP_TEXT_NAME], problem->m_texts[SETUP_TEXT_VERSIONS]);
}

// The registry's task cache, read and pruned through registry profiles in
// the view of the scheduler service.
#include "scan/taskCache.h"

#include "t_assert.h"
#include "tprofile.h"
#include "win32/wwow64.h"

#include <windows.h>

#include <string.h>

const char TASK_CACHE_KEY[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache";

namespace {

// Folders of tasks do not nest deeper than this; a deeper Tree is not read
// further.
const int MAX_DEPTH = 32;

// The service writes the system's own view: the 64-bit one on 64-bit
// Windows, which a 32-bit build would not see without asking.
int cacheView()
{
    return WU_is64BitWindows() ? PF_VIEW64 : 0;
}

void readFolder(tProfile& folder, const std::string& path, int depth, std::vector<CachedTask>& tasks)
{
    tstr name;
    for (int index = 0; folder.enumSubkey(index, name); index++) {
        std::string childPath = path + "\\" + name.c_str();
        tProfile child(folder, name, PF_READONLY);
        if (!child.isOpen())
            continue;
        if (child.hasValue("Id")) {
            CachedTask task;
            task.path = childPath;
            tstr id;
            child.getString("Id", id, "");
            task.id = id.c_str();
            task.hasSecurity = child.hasValue("SD");
            tasks.push_back(task);
        }
        if (depth < MAX_DEPTH)
            readFolder(child, childPath, depth + 1, tasks);
    }
}

// "{" 36 characters "}", the form the scheduler gives every Id: nothing
// else is taken as a key name below Tasks.
bool isGuidText(const std::string& id)
{
    if (id.size() != 38 || id[0] != '{' || id[37] != '}')
        return false;
    for (size_t i = 1; i < 37; i++) {
        char c = id[i];
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != '-' : !isxdigit((unsigned char)c))
            return false;
    }
    return true;
}

// Deletes `name` below the cache's `parent` key; true when it is gone (or
// was never there).
bool deleteBelow(const std::string& parent, const std::string& name)
{
    std::string parentKey = std::string(TASK_CACHE_KEY) + (parent.empty() ? "" : "\\" + parent);
    tProfile existing(HKEY_LOCAL_MACHINE, parentKey.c_str(), PF_READONLY | cacheView());
    if (!existing.isOpen() || !existing.hasSubkey(name.c_str()))
        return true;
    tProfile writable(HKEY_LOCAL_MACHINE, parentKey.c_str(), cacheView());
    bool deleted = writable.isOpen() && writable.deleteKey(name.c_str(), true);
    tAssert::trace(TL_CALLS, " removeCachedTask: %s\\%s %s", parentKey.c_str(), name.c_str(),
                   deleted ? "deleted" : "cannot be deleted");
    return deleted;
}

} // namespace

bool readTaskCache(std::vector<CachedTask>& tasks)
{
    tasks.clear();
    std::string treeKey = std::string(TASK_CACHE_KEY) + "\\Tree";
    tProfile tree(HKEY_LOCAL_MACHINE, treeKey.c_str(), PF_READONLY | cacheView());
    if (!tree.isOpen())
        return false;
    readFolder(tree, "", 0, tasks);
    return true;
}

std::string cachedTaskKey(const std::string& path)
{
    return std::string("HKEY_LOCAL_MACHINE\\") + TASK_CACHE_KEY + "\\Tree" + path;
}

bool removeCachedTask(const CachedTask& task)
{
    size_t slash = task.path.rfind('\\');
    if (slash == std::string::npos || slash + 1 >= task.path.size())
        return false;
    std::string folder = "Tree" + task.path.substr(0, slash), name = task.path.substr(slash + 1);
    bool removed = deleteBelow(folder, name);
    if (removed && isGuidText(task.id)) {
        removed = deleteBelow("Tasks", task.id);
        // The lists of the tasks by kind only name the task; what cannot be
        // deleted there leaves a name without a task.
        for (const char* kind : {"Boot", "Logon", "Plain", "Maintenance"})
            deleteBelow(kind, task.id);
    }
    return removed;
}

bool hasAdministratorRights()
{
    // Both calls are missing on Windows 9x (no task cache there either).
    typedef BOOL(WINAPI * CreateWellKnownSidFunction)(WELL_KNOWN_SID_TYPE, PSID, PSID, DWORD*);
    typedef BOOL(WINAPI * CheckTokenMembershipFunction)(HANDLE, PSID, BOOL*);
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    CreateWellKnownSidFunction createSid =
        advapi ? (CreateWellKnownSidFunction)(void*)GetProcAddress(advapi, "CreateWellKnownSid") : nullptr;
    CheckTokenMembershipFunction checkMembership =
        advapi ? (CheckTokenMembershipFunction)(void*)GetProcAddress(advapi, "CheckTokenMembership")
               : nullptr;
    if (createSid == nullptr || checkMembership == nullptr)
        return false;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    // A token whose Administrators group is for deny only (not elevated) is
    // no member.
    return createSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           checkMembership(nullptr, administrators, &member) && member;
}

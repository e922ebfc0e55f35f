#include "win32/wrecycleBin.h"

#include "t_handle.h"

#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include <string>

namespace {

const char BIT_BUCKET[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket";

// A DWORD setting; `fallback` when it is not there.
DWORD readSetting(HKEY root, const std::string& key, const char* name, DWORD fallback)
{
    tRegKey handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS)
        return fallback;
    DWORD value = 0, size = sizeof value, type = REG_NONE;
    if (RegQueryValueExA(handle.get(), name, nullptr, &type, (BYTE*)&value, &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return fallback;
    return value;
}

// The bin of the drive `root` ("C:\") is turned off.
bool binTurnedOff(const char* root)
{
    // The machine's settings: one for every drive, or one per drive letter.
    std::string letter(1, root[0]);
    if (readSetting(HKEY_LOCAL_MACHINE, BIT_BUCKET, "UseGlobalSettings", 1) != 0) {
        if (readSetting(HKEY_LOCAL_MACHINE, BIT_BUCKET, "NukeOnDelete", 0) != 0)
            return true;
    } else if (readSetting(HKEY_LOCAL_MACHINE, std::string(BIT_BUCKET) + "\\" + letter, "NukeOnDelete", 0) !=
               0) {
        return true;
    }
    // The user's setting for the drive's volume.
    char volume[MAX_PATH] = "";
    if (!GetVolumeNameForVolumeMountPointA(root, volume, sizeof volume))
        return false;
    // "\\?\Volume{...}\": the key is named by the braces' part.
    const char* open = strchr(volume, '{');
    const char* close = open ? strchr(open, '}') : nullptr;
    if (close == nullptr)
        return false;
    std::string key = std::string(BIT_BUCKET) + "\\Volume\\" + std::string(open, close + 1);
    return readSetting(HKEY_CURRENT_USER, key, "NukeOnDelete", 0) != 0;
}

void tell(tstr* why, const char* text)
{
    if (why != nullptr)
        why->assign(text);
}

} // namespace

bool WU_recycleBinTakes(const char* path, tstr* why)
{
    tell(why, "");
    if (path == nullptr || !((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) ||
        path[1] != ':' || path[2] != '\\') {
        tell(why, "not on a local drive");
        return false;
    }
    char root[4] = {path[0], ':', '\\', 0};
    UINT type = GetDriveTypeA(root);
    if (type != DRIVE_FIXED) {
        tell(why, type == DRIVE_REMOTE ? "network drive" : "removable or other drive");
        return false;
    }
    if (binTurnedOff(root)) {
        tell(why, "recycle bin turned off");
        return false;
    }
    return true;
}

bool WU_deletePermanently(const char* path)
{
    if (path == nullptr || strpbrk(path, "*?") != nullptr)
        return false;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
        return DeleteFileA(path) != 0;
    }
    // A folder with its content: the shell, whose path list takes no
    // wildcard here (checked above).
    std::string from(path);
    from.push_back('\0');
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

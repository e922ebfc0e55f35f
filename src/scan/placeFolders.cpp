#include "scan/placeFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <string.h>

namespace {

// The extensions of isExecutableFileName, "." included.
const char* const EXECUTABLE_FILE_EXTENSIONS[] = {".exe", ".dll", ".com", ".scr",  ".pif", ".cpl", ".ocx",
                                                  ".sys", ".bat", ".cmd", ".vbs",  ".vbe", ".js",  ".jse",
                                                  ".wsf", ".wsh", ".ps1", ".psm1", ".hta", ".msi", ".jar"};

// The system's own folders, below the Windows folder.
const char* const SYSTEM_PLACES[] = {
    "$windows\\system32\\WindowsPowerShell\\v1.0\\profile.ps1",
    "$windows\\system32\\WindowsPowerShell\\v1.0\\Microsoft.PowerShell_profile.ps1",
    "$windows\\system32\\spool\\prtprocs\\x64\\*",
    "$windows\\system32\\spool\\prtprocs\\w32x86\\*",
    "$windows\\Setup\\Scripts\\*",
    "$windows\\system32\\GroupPolicy\\Machine\\Scripts\\*",
    "$windows\\system32\\GroupPolicy\\Machine\\Scripts\\Startup\\*",
    "$windows\\system32\\GroupPolicy\\Machine\\Scripts\\Shutdown\\*",
    "$windows\\system32\\GroupPolicy\\User\\Scripts\\*",
    "$windows\\system32\\GroupPolicy\\User\\Scripts\\Logon\\*",
    "$windows\\system32\\GroupPolicy\\User\\Scripts\\Logoff\\*",
};

// Below each Program Files folder.
const char* const PROGRAM_FILES_PLACES[] = {
    "\\PowerShell\\7\\profile.ps1",
    "\\PowerShell\\7\\Microsoft.PowerShell_profile.ps1",
    "\\Microsoft Office\\root\\Office16\\STARTUP\\*",
    "\\Microsoft Office\\root\\Office16\\XLSTART\\*",
    "\\Microsoft Office\\Office16\\STARTUP\\*",
    "\\Microsoft Office\\Office16\\XLSTART\\*",
};

// Below the user's application data folder.
const char* const APP_DATA_PLACES[] = {
    "\\Microsoft\\Templates\\Normal.dotm",
    "\\Microsoft\\Word\\STARTUP\\*",
    "\\Microsoft\\Excel\\XLSTART\\*",
};

// Below the user's documents.
const char* const DOCUMENTS_PLACES[] = {
    "\\WindowsPowerShell\\*",
    "\\PowerShell\\*",
};

// A folder from an environment variable, else from the shell (`csidl`, or
// none for -1); empty when neither names one.
std::string folderOf(const char* variable, int csidl)
{
    char path[MAX_PATH + 1];
    DWORD length = variable != nullptr ? GetEnvironmentVariableA(variable, path, sizeof path) : 0;
    if (length > 0 && length < sizeof path)
        return path;
    if (csidl >= 0 && SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path)))
        return path;
    return std::string();
}

void addBelow(std::vector<PlaceFolder>& out, const std::string& folder, const char* const* places, int count)
{
    if (folder.empty())
        return;
    for (int i = 0; i < count; ++i)
        out.push_back({folder + places[i], false});
}

} // namespace

bool isExecutableFileName(const char* name)
{
    const char* dot = name != nullptr ? strrchr(name, '.') : nullptr;
    if (dot == nullptr)
        return false;
    for (const char* extension : EXECUTABLE_FILE_EXTENSIONS)
        if (lstrcmpiA(dot, extension) == 0)
            return true;
    return false;
}

std::vector<PlaceFolder> placeFolderSpecs()
{
    std::vector<PlaceFolder> out;
    for (const char* place : SYSTEM_PLACES)
        out.push_back({place, false});
    // A 32-bit program is told the 32-bit Program Files; ProgramW6432 names
    // the other one on 64-bit Windows.
    std::string programFiles = folderOf("ProgramFiles", CSIDL_PROGRAM_FILES);
    std::string programFiles64 = folderOf("ProgramW6432", -1);
    const int programPlaces = (int)(sizeof PROGRAM_FILES_PLACES / sizeof PROGRAM_FILES_PLACES[0]);
    addBelow(out, programFiles, PROGRAM_FILES_PLACES, programPlaces);
    if (lstrcmpiA(programFiles64.c_str(), programFiles.c_str()) != 0)
        addBelow(out, programFiles64, PROGRAM_FILES_PLACES, programPlaces);
    std::string appData = folderOf("AppData", CSIDL_APPDATA);
    addBelow(out, appData, APP_DATA_PLACES, (int)(sizeof APP_DATA_PLACES / sizeof APP_DATA_PLACES[0]));
    addBelow(out, folderOf(nullptr, CSIDL_PERSONAL), DOCUMENTS_PLACES,
             (int)(sizeof DOCUMENTS_PLACES / sizeof DOCUMENTS_PLACES[0]));
    // Where any program of the user may drop one: the top level only (not
    // %TEMP%, whose files come and go all day).
    const std::string writable[] = {appData, folderOf("LocalAppData", CSIDL_LOCAL_APPDATA),
                                    folderOf("ProgramData", CSIDL_COMMON_APPDATA), folderOf("Public", -1)};
    for (const std::string& folder : writable)
        if (!folder.empty())
            out.push_back({folder + "\\*", true});
    return out;
}

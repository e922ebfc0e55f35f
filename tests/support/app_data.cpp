/*
 * Gives the test program an AppData folder of its own, points the AppData environment variable at
 * it and records it in a function-local static list. That list's destructor removes every recorded
 * tree when the program ends; the vorn.ini helpers write into its Pellmark subfolder.
 */
#include "app_data.h"

#include "temp_folder.h"

#include <windows.h>

#include <vector>

namespace {

struct Folders {
    ~Folders()
    {
        for (const std::string& folder : list)
            removeTree(folder);
    }
    std::vector<std::string> list;
};

Folders& folders()
{
    static Folders all;
    return all;
}

}  // namespace

std::string useOwnAppData(const char* tag)
{
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    // The name joins the temp folder, the tag and the process id, e.g. "C:\Temp\" with tag
    // "orvane_problem" and id 1234 gives "C:\Temp\orvane_problem_1234".
    std::string path = std::string(base) + tag + "_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    SetEnvironmentVariableA("AppData", path.c_str());
    folders().list.push_back(path);
    return path;
}

void writeVornIni(const std::string& appData, const std::string& content)
{
    CreateDirectoryA((appData + "\\Pellmark").c_str(), nullptr);
    writeFile(appData + "\\Pellmark\\vorn.ini", content);
}

std::string unattendedVornIni(const std::string& appData)
{
    return "UnattendedTest=1\r\nLogDir=\"" + appData + "\"\r\n";
}

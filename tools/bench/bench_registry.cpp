// Benchmark of the registry scanner on a services key of a real Windows's
// size: creates a services-like tree of 20,000 values (400 services of 50
// values each, in the service key and its Parameters and Enum subkeys; types
// and names as services have them) under the key
// HKLM\System\CurrentControlSet\Services, then times a recording run and a comparing run of the whole
// registry scanner at speed 100, beside the floor: walking the same services
// tree with the registry API, reading every value.
//
//     bench_registry [services] [valuesPerService]
//
// Each figure is the best of three rounds.
// The tree and the program's settings (in a temporary AppData of its own)
// are removed at the end. Run it in a test prefix, never on a real system.
#include "scan/chkRegistry.h"
#include "main.h"
#include "model/messages.h"
#include "model/problem.h"
#include "model/product.h"

#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "tprofile.h"
#include "win32/wcrashReport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const char* const SERVICES = "System\\CurrentControlSet\\Services";

double now()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

std::string g_appData;

void makeAppData()
{
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    g_appData = std::string(base) + "orvane_bench_registry_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(g_appData.c_str(), nullptr);
    SetEnvironmentVariableA("AppData", g_appData.c_str());
}

void removeTree(const std::string& path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

void deleteKeyTree(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        std::vector<std::string> subkeys;
        char name[512];
        DWORD size = sizeof name;
        for (DWORD i = 0;
             RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++i, size = sizeof name)
            subkeys.push_back(name);
        RegCloseKey(key);
        for (const std::string& subkey : subkeys)
            deleteKeyTree(root, path + "\\" + subkey);
    }
    RegDeleteKeyA(root, path.c_str());
}

void setText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ)
{
    RegSetValueExA(key, name, 0, type, (const BYTE*)text.c_str(), (DWORD)text.size() + 1);
}

void setNumber(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
}

// One value of a service: a fifth numbers, the others texts of which some
// name a file the filter watches.
void setServiceValue(HKEY key, int service, int index)
{
    char name[64];
    snprintf(name, sizeof name, "Setting%d", index);
    char text[200];
    switch (index % 5) {
    case 0:
        setNumber(key, name, (DWORD)(service * 7 + index));
        return;
    case 1:
        snprintf(text, sizeof text, "%%SystemRoot%%\\System32\\drivers\\bench%d_%d.sys", service, index);
        break;
    case 2:
        snprintf(text, sizeof text, "C:\\Program Files\\Bench%d\\module%d.dll", service, index);
        break;
    case 3:
        snprintf(text, sizeof text, "Bench service %d setting %d", service, index);
        break;
    default:
        snprintf(text, sizeof text, "{%08X-0000-0000-0000-%012d}", service, index);
        break;
    }
    setText(key, name, text, index % 5 == 1 ? REG_EXPAND_SZ : REG_SZ);
}

// `services` service keys of `perService` values each: ten in the service
// key (as services have them), the rest in Parameters, and the last tenth in
// Enum.
int createTree(const std::string& root, int services, int perService)
{
    int created = 0;
    for (int s = 0; s < services; ++s) {
        char path[300];
        snprintf(path, sizeof path, "%s\\BenchService%04d", root.c_str(), s);
        HKEY key, parameters, enumKey;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCreateKeyExA(key, "Parameters", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parameters, nullptr);
        RegCreateKeyExA(key, "Enum", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &enumKey, nullptr);
        int inKey = perService < 10 ? perService : 10;
        const char* names[] = {"Type",        "Start",       "ErrorControl", "Tag",        "ImagePath",
                               "DisplayName", "Description", "Group",        "ObjectName", "DependOnService"};
        for (int i = 0; i < inKey; ++i) {
            if (i < 4)
                setNumber(key, names[i], (DWORD)(i + s));
            else
                setText(key, names[i],
                        i == 4 ? "system32\\drivers\\bench" + std::to_string(s) + ".sys"
                               : std::string(names[i]) + " of bench service " + std::to_string(s),
                        i == 4 ? REG_EXPAND_SZ : REG_SZ);
        }
        int rest = perService - inKey;
        int inEnum = rest / 10;
        for (int i = 0; i < rest - inEnum; ++i)
            setServiceValue(parameters, s, i);
        for (int i = 0; i < inEnum; ++i)
            setServiceValue(enumKey, s, 1000 + i);
        created += perService;
        RegCloseKey(enumKey);
        RegCloseKey(parameters);
        RegCloseKey(key);
    }
    return created;
}

// The floor: every value of the tree enumerated with its data.
int enumerateTree(HKEY parent, const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    int values = 0;
    char name[512];
    static BYTE data[65536];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, dataSize = sizeof data, type;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        ++values;
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        values += enumerateTree(key, name);
    }
    RegCloseKey(key);
    return values;
}

// Main as the check run sees it: speed 100, the default lists.
class BenchMain : public Main {
public:
    BenchMain()
    {
        m_checkingSpeed = 100;
        m_incomplete = false;
        m_options.regMonitoredKeywords.split(msg(MSG_DEFAULT_REG_MONITORED_KEYWORDS), ",");
        m_options.regMonitoredExtensions.split(msg(MSG_DEFAULT_REG_MONITORED_EXTENSIONS), ",");
        m_options.regIgnoredEntries.split(msg(MSG_DEFAULT_REG_IGNORED_ENTRIES), ",");
    }
};

// One run of the registry scanner with Orvane.ini held, as Main::run holds
// it; the write-back of the file at the end is part of the time.
double timeRun(BenchMain& main, unsigned* visited, size_t* problems)
{
    double start = now();
    {
        tProfile settings(PF_INI, nullptr, nullptr);
        RegistryScanner scanner(main);
        scanner.run();
        *visited = scanner.count();
    }
    double elapsed = now() - start;
    *problems = main.m_problems.size();
    while (!main.m_problems.empty()) {
        delete TCOUNT::uncount(TC_PROBLEM, main.m_problems.back());
        main.m_problems.pop_back();
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    int services = argc > 1 ? atoi(argv[1]) : 400;
    int perService = argc > 2 ? atoi(argv[2]) : 50;
    makeAppData();
    // As the program starts: the library's names and crash report come from it.
    VORN_installCrashReport();
    VORN_setProductNames(PRODUCT_MAKER, PRODUCT_NAME, PRODUCT_NAME);
    installDefaultMessages();
    tmakeDirs(tdataFolder(0), false);
    VORN_Init("bench", "Orvane", "orvane.exe", ORVANE_LIBRARY_VERSION);

    std::string root = std::string(SERVICES) + "\\OrvaneBench" + std::to_string(GetCurrentProcessId());
    double start = now();
    int created = createTree(root, services, perService);
    printf("created %d values under HKLM\\%s in %.0f ms\n", created, root.c_str(), now() - start);

    // The machine may be busy: each figure is the best of a few rounds, each
    // round recording from an empty snapshot and then comparing.
    const int rounds = 3;
    enumerateTree(HKEY_LOCAL_MACHINE, SERVICES);
    double floor = 1e30, recording = 1e30, comparing = 1e30;
    int floorValues = 0;
    unsigned visited = 0;
    size_t recordingProblems = 0, comparingProblems = 0;
    std::string settings = std::string(tdataFolder(0)) + "\\Orvane.ini";
    for (int round = 0; round < rounds; ++round) {
        start = now();
        floorValues = enumerateTree(HKEY_LOCAL_MACHINE, SERVICES);
        double elapsed = now() - start;
        if (elapsed < floor)
            floor = elapsed;

        DeleteFileA(settings.c_str());
        BenchMain main;
        elapsed = timeRun(main, &visited, &recordingProblems);
        if (elapsed < recording)
            recording = elapsed;
        elapsed = timeRun(main, &visited, &comparingProblems);
        if (elapsed < comparing)
            comparing = elapsed;
    }
    printf("floor: enumerating the services tree with the data, %d values: %.0f ms\n", floorValues, floor);
    printf("recording run: %u values visited, %u problems left: %.0f ms (%.1f x floor)\n", visited,
           (unsigned)recordingProblems, recording, recording / floor);
    printf("comparing run: %u values visited, %u problems: %.0f ms (%.1f x floor)\n", visited,
           (unsigned)comparingProblems, comparing, comparing / floor);
    // For scripts/bench.sh: workload, seconds, floor seconds, floor.
    printf("@bench|registry comparing run, %d values|%.6f|%.6f|enumeration\n", floorValues, comparing / 1000,
           floor / 1000);
    printf("@bench|registry recording run, %d values|%.6f|%.6f|enumeration\n", floorValues, recording / 1000,
           floor / 1000);

    deleteKeyTree(HKEY_LOCAL_MACHINE, root);
    VORN_Term();
    removeTree(g_appData);
    return 0;
}

// Benchmark of the ini tree at the size of a large snapshot: 100,000 entries
// in 50 keys (the system folder alone holds thousands of files, each one
// entry of one key). Builds the tree, saves it, loads it, looks up every
// entry, deletes half of them and saves again, and prints each phase beside
// the floor: reading the same file and splitting it into lines.
//
//     bench_ini [entries] [keys] [countLevel]
//
// Without a count level the tree runs on its own, with the resource counters
// off. With one, it runs between VORN_Init and VORN_Term at that level of the
// counters, with the library's settings in a temporary folder of its own;
// level 2 records every pointer and is slow on large trees by design.
#include "t_central.h"
#include "t_count.h"
#include "t_ini.h"
#include "win32/wcrashReport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

double now()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

// The floor: the file read in one piece and cut into lines, nothing more.
double readAndSplit(const char* path, int* lines)
{
    double start = now();
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD size = GetFileSize(file, nullptr);
    std::vector<char> text(size + 1);
    DWORD read = 0;
    ReadFile(file, text.data(), size, &read, nullptr);
    CloseHandle(file);
    std::vector<char*> starts;
    for (char* p = text.data(); p < text.data() + read;) {
        char* end = (char*)memchr(p, '\n', text.data() + read - p);
        if (end == nullptr)
            end = text.data() + read;
        *end = 0;
        starts.push_back(p);
        p = end + 1;
    }
    *lines = (int)starts.size();
    return now() - start;
}

std::string keyName(int k)
{
    char name[64];
    snprintf(name, sizeof name, "files\\C:/WINDOWS/system32/folder%02d", k);
    return name;
}

std::string entryName(int i)
{
    char name[32];
    snprintf(name, sizeof name, "File%06d.dll", i);
    return name;
}

void print(const char* phase, double ms, double floor)
{
    printf("  %-28s %8.1f ms   (%5.1f x floor)\n", phase, ms, floor > 0 ? ms / floor : 0.0);
}

bool writeText(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}

std::string readText(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

// The library brought up at a level of the counters, over an AppData folder
// of its own (so that the user's vorn.ini and logs are not touched), and
// taken down again with the leak report going to its debug log.
class CountedLibrary {
public:
    explicit CountedLibrary(int level)
    {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        m_appData = std::string(base) + "orvane_bench_ini_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(m_appData.c_str(), nullptr);
        CreateDirectoryA((m_appData + "\\Pellmark").c_str(), nullptr);
        SetEnvironmentVariableA("AppData", m_appData.c_str());
        writeText(m_appData + "\\Pellmark\\vorn.ini",
                  "LogDir=\"" + m_appData + "\"\r\nUnattendedTest=1\r\n[bench_ini]\r\nTCountLevel=" +
                      std::to_string(level) + "\r\n");
        VORN_Init("bench", "bench_ini", "bench_ini.exe", "1");
    }
    // Takes the library down; false when the counters reported anything.
    bool end()
    {
        VORN_Term();
        std::string log = readText(m_appData + "\\bench_ini.debug.log");
        if (!log.empty())
            fprintf(stderr, "%s", log.c_str());
        const char* files[] = {"\\bench_ini.debug.log", "\\bench_ini.log", "\\Pellmark\\vorn.ini",
                               "\\Pellmark\\t_silence.ini"};
        for (const char* file : files)
            DeleteFileA((m_appData + file).c_str());
        RemoveDirectoryA((m_appData + "\\Pellmark").c_str());
        RemoveDirectoryA(m_appData.c_str());
        return log.find("BUG") == std::string::npos;
    }

private:
    std::string m_appData;
};

} // namespace

int main(int argc, char** argv)
{
    int entries = argc > 1 ? atoi(argv[1]) : 100000;
    int keys = argc > 2 ? atoi(argv[2]) : 50;
    int countLevel = argc > 3 ? atoi(argv[3]) : -1;
    if (entries <= 0 || keys <= 0 || entries < keys || countLevel < -1) {
        fprintf(stderr, "usage: bench_ini [entries] [keys] [countLevel]\n");
        return 2;
    }
    // The library knows no product: this benchmark stands for one, whose maker
    // folder holds the vorn.ini it writes.
    VORN_installCrashReport();
    VORN_setProductNames("Pellmark", "Orvane", nullptr);
    CountedLibrary* library = countLevel >= 0 ? new CountedLibrary(countLevel) : nullptr;
    int activeLevel = TCOUNT::activeLevel();
    int perKey = entries / keys;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string path = std::string(folder) + "orvane_bench_ini.ini";
    DeleteFileA(path.c_str());

    std::vector<std::string> keyNames, names;
    for (int k = 0; k < keys; ++k)
        keyNames.push_back(keyName(k));
    for (int i = 0; i < perKey; ++i)
        names.push_back(entryName(i));
    // A file record as the file scanner keeps it: flags, quick hash (CRC-32
    // of the file times) and deep hash (SHA-1 of the content).
    const char* record = "1,3f2a9c1d,9b1e22c4a0f3d5e6b7c8d9e0f1a2b3c4d5e6f7a8";

    // Built and saved a few times: the best round counts.
    double build = 1e30, save = 1e30;
    bool saved = true;
    tIniTree* tree = nullptr;
    for (int round = 0; round < 3; ++round) {
        DeleteFileA(path.c_str());
        double start = now();
        tree = new tIniTree(path.c_str());
        for (int k = 0; k < keys; ++k) {
            tIniKey* key = tree->root()->findPath(keyNames[k].c_str(), true);
            key->setInt64("snapshotDate", 1234567890123LL);
            for (int i = 0; i < perKey; ++i)
                key->setString(names[i].c_str(), record);
        }
        double ms = now() - start;
        build = ms < build ? ms : build;

        start = now();
        saved = tree->save() && saved;
        ms = now() - start;
        save = ms < save ? ms : save;
        delete tree; // already saved: writes nothing
    }

    // What the save is made of: the text formatted in memory, that text
    // written to a file, and the flush to the disk that makes it crash-safe.
    double format = 1e30, write = 1e30, flush = 1e30;
    {
        tIniTree* saved = new tIniTree(path.c_str());
        std::string scratch = path + ".parts";
        for (int round = 0; round < 3; ++round) {
            std::string text;
            double start = now();
            saved->format(text);
            double ms = now() - start;
            format = ms < format ? ms : format;
            HANDLE file = CreateFileA(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            start = now();
            WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
            ms = now() - start;
            write = ms < write ? ms : write;
            start = now();
            FlushFileBuffers(file);
            ms = now() - start;
            flush = ms < flush ? ms : flush;
            CloseHandle(file);
            DeleteFileA(scratch.c_str());
        }
        delete saved;
    }

    int lines = 0;
    double floor = 1e30;
    for (int round = 0; round < 3; ++round) {
        double ms = readAndSplit(path.c_str(), &lines);
        floor = ms < floor ? ms : floor;
    }

    double load = 1e30;
    double start;
    tree = nullptr;
    for (int round = 0; round < 3; ++round) {
        delete tree;
        start = now();
        tree = new tIniTree(path.c_str());
        double ms = now() - start;
        load = ms < load ? ms : load;
    }

    start = now();
    int found = 0;
    for (int k = 0; k < keys; ++k) {
        tIniKey* key = tree->root()->findPath(keyNames[k].c_str(), false);
        for (int i = 0; i < perKey; ++i)
            found += key && key->findEntry(names[i].c_str()) ? 1 : 0;
    }
    double lookup = now() - start;

    start = now();
    int deleted = 0;
    for (int k = 0; k < keys; ++k) {
        tIniKey* key = tree->root()->findPath(keyNames[k].c_str(), false);
        for (int i = 0; i < perKey; i += 2)
            deleted += key && key->deleteEntry(names[i].c_str()) ? 1 : 0;
    }
    double remove = now() - start;

    start = now();
    int walked = 0;
    for (int k = 0; k < keys; ++k) {
        tIniKey* key = tree->root()->findPath(keyNames[k].c_str(), false);
        for (int i = 0; key && key->entry(i); ++i)
            ++walked;
    }
    double walk = now() - start;

    start = now();
    bool savedAgain = tree->save();
    double saveHalf = now() - start;
    delete tree;

    DWORD size = 0;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    size = GetFileSize(file, nullptr);
    CloseHandle(file);
    DeleteFileA(path.c_str());

    bool clean = library == nullptr || library->end();
    delete library;

    printf("bench_ini: %d entries in %d keys, a file of %d lines; %lu bytes after deleting half\n",
           perKey * keys, keys, lines, (unsigned long)size);
    if (countLevel >= 0)
        printf("  resource counters at level %d, between VORN_Init and VORN_Term\n", activeLevel);
    printf("  %-28s %8.1f ms\n", "floor: read and split lines", floor);
    print("build in memory", build, floor);
    print("save", save, floor);
    print("  its text formatted", format, floor);
    print("  that text in one write", write, floor);
    print("  the flush to the disk", flush, floor);
    print("load", load, floor);
    print("look up every entry", lookup, floor);
    print("delete half", remove, floor);
    print("walk the rest by index", walk, floor);
    print("save the rest", saveHalf, floor);
    // For scripts/bench.sh: workload, seconds, floor seconds, floor.
    printf("@bench|%d-entry snapshot: load|%.6f|%.6f|read and split\n", perKey * keys, load / 1000,
           floor / 1000);
    printf("@bench|%d-entry snapshot: save|%.6f|%.6f|read and split\n", perKey * keys, save / 1000,
           floor / 1000);
    if (!saved || !savedAgain || found != perKey * keys || deleted != (perKey + 1) / 2 * keys ||
        walked != perKey * keys + keys - deleted || !clean) {
        printf("bench_ini: FAILED (saved %d/%d, found %d, deleted %d, walked %d, counters %s)\n", saved,
               savedAgain, found, deleted, walked, clean ? "clean" : "reported");
        return 1;
    }
    return 0;
}

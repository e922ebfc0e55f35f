// Benchmark of the file scanner: what a quick and a deep scan cost beside
// what the disk work alone costs.
//
//   bench_files [small files] [large megabytes]
//   bench_files --quick N [small files]
//
// Fills a folder tree under the temporary folder (by default 20,000 small
// files in 20 folders and 200 MB in 2 MB files in a folder of their own),
// names each folder by a "\*%" spec, and measures:
//   - the walk floor: a plain FindFirstFile/FindNextFile listing of the folders;
//   - the read floor: reading every byte in 4096-byte blocks, as hashFile does;
//   - the SHA-1 cost of the same bytes in memory;
//   - the first run (records the snapshot: both hashes of every file and one
//     confirmed problem per item), an unchanged quick run and an unchanged
//     deep run, through FileScanner::run with the pacing at speed 100 (and
//     the quick run once more without the processor yield of its zero pauses).
// Everything runs on files the system has in its cache (they were just
// written), so the floors are those of a warm cache. Each figure is the best
// of a few runs; each first run starts from an empty snapshot. The tree and
// the data folder are deleted at the end.
//
// With --quick, only the unchanged quick run is made, N times after the
// first run, beside the walk: a loop to look at under a profiler.
#include "scan/chkFile.h"
#include "main.h"
#include "model/messages.h"
#include "model/problem.h"
#include "model/product.h"

#include "hashcode/sha1.h"
#include "hashcode/thashCodeCrc32.h"
#include "t_central.h"
#include "t_count.h"
#include "t_string.h"
#include "tprofile.h"
#include "win32/wcrashReport.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const int DEFAULT_SMALL_FILES = 20000;
const int DEFAULT_LARGE_MEGABYTES = 200;
const int SMALL_FOLDERS = 20;
const int LARGE_FILE_MEGABYTES = 2;
const int RUNS = 5;

std::string g_root;    // the tree
std::string g_appData; // stands for AppData: Orvane.ini and the logs

double now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// Incompressible bytes.
void fillRandom(unsigned char* buffer, size_t size, uint32_t& seed)
{
    for (size_t i = 0; i < size; i += 4) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        memcpy(buffer + i, &seed, size - i < 4 ? size - i : 4);
    }
}

bool writeBytes(const std::string& path, const unsigned char* bytes, size_t size)
{
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes, (DWORD)size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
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

// ---- The tree

struct Tree {
    std::vector<std::string> folders;
    int files = 0;
    double megabytes = 0;
};

bool makeTree(int smallFiles, int largeMegabytes, Tree& tree)
{
    CreateDirectoryA(g_root.c_str(), nullptr);
    uint32_t seed = 0x9E3779B9;
    std::vector<unsigned char> buffer(LARGE_FILE_MEGABYTES << 20);
    // Small files of 256 to 2303 bytes, with names a system folder could hold.
    static const char* const EXTENSIONS[] = {".dll", ".exe", ".sys", ".drv", ".ocx", ".cpl"};
    for (int f = 0; f < SMALL_FOLDERS; ++f) {
        std::string folder = g_root + "\\small" + std::to_string(f);
        CreateDirectoryA(folder.c_str(), nullptr);
        tree.folders.push_back(folder);
    }
    for (int i = 0; i < smallFiles; ++i) {
        fillRandom(buffer.data(), 4, seed);
        size_t size = 256 + seed % 2048;
        fillRandom(buffer.data(), size, seed);
        std::string path = tree.folders[i % SMALL_FOLDERS] + "\\file" + std::to_string(i) + EXTENSIONS[i % 6];
        if (!writeBytes(path, buffer.data(), size))
            return false;
        tree.files++;
        tree.megabytes += (double)size / (1024.0 * 1024.0);
    }
    std::string large = g_root + "\\large";
    CreateDirectoryA(large.c_str(), nullptr);
    tree.folders.push_back(large);
    for (int i = 0; i * LARGE_FILE_MEGABYTES < largeMegabytes; ++i) {
        fillRandom(buffer.data(), buffer.size(), seed);
        if (!writeBytes(large + "\\data" + std::to_string(i) + ".dll", buffer.data(), buffer.size()))
            return false;
        tree.files++;
        tree.megabytes += LARGE_FILE_MEGABYTES;
    }
    return true;
}

// ---- Floors

// Lists every folder; returns the entries seen.
int walk(const Tree& tree)
{
    int entries = 0;
    for (const std::string& folder : tree.folders) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do
            ++entries;
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return entries;
}

// The least a quick run must add to the walk, for comparison: each listed
// file's record looked up in the snapshot and its times hashed as the quick
// hash is. Returns the records found.
int walkAndLookUp(const Tree& tree)
{
    int found = 0;
    tProfile files(PF_INI | PF_READONLY, "files", nullptr);
    tstrBuf<128> record;
    for (const std::string& folder : tree.folders) {
        std::string keyName = folder;
        for (char& c : keyName)
            c = c == '\\' ? '/' : c;
        tProfile key(files, keyName.c_str());
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            FILETIME times[2] = {data.ftCreationTime, data.ftLastWriteTime};
            unsigned crc = 0;
            tHashCodeCrc32((const unsigned char*)times, sizeof times, &crc, true);
            if (key.getString(data.cFileName, record, nullptr) && crc != 0)
                ++found;
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return found;
}

// Reads every byte of every file in 4096-byte blocks; returns the bytes read.
double readAll(const Tree& tree)
{
    double bytes = 0;
    char block[4096];
    for (const std::string& folder : tree.folders) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            HANDLE file = CreateFileA((folder + "\\" + data.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                continue;
            DWORD read = 0;
            while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0)
                bytes += read;
            CloseHandle(file);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return bytes;
}

// SHA-1 of `megabytes` in memory, in 4096-byte updates, one digest per file
// as the scanner makes them.
double sha1Seconds(const Tree& tree)
{
    std::vector<unsigned char> buffer(1 << 20);
    uint32_t seed = 1;
    fillRandom(buffer.data(), buffer.size(), seed);
    double total = tree.megabytes * 1024.0 * 1024.0;
    double start = now();
    tHashCodeSha1 hash;
    char digest[tHashCode::HEX_DIGEST_SIZE];
    for (double done = 0; done < total; done += 4096) {
        hash.update(buffer.data() + ((size_t)done % buffer.size()), 4096);
    }
    hash.getHexDigest(digest, sizeof digest);
    return now() - start;
}

template <typename Work> double timed(Work work)
{
    double start = now();
    work();
    return now() - start;
}

void keepBest(double& best, int round, double seconds)
{
    if (round == 0 || seconds < best)
        best = seconds;
}

// ---- The scanner

class BenchMain : public Main {
public:
    BenchMain()
    {
        m_checkingSpeed = 100;
        m_incomplete = false;
        m_options.volatileFiles.split(msg(MSG_DEFAULT_VOLATILE_FILES), ",");
        m_options.ignoredFiles.split(msg(MSG_DEFAULT_IGNORED_FILES), ",");
    }
    // Without the yield of a zero pause, to show what the pacing costs.
    bool m_skipZeroPause = false;

    void clearProblems()
    {
        for (Problem* problem : m_problems)
            delete TCOUNT::uncount(TC_PROBLEM, problem);
        m_problems.clear();
    }

protected:
    void _sleep(DWORD milliseconds) override
    {
        if (milliseconds > 0 || !m_skipZeroPause)
            Main::_sleep(milliseconds);
    }
};

void setSpecs(const Tree& tree)
{
    tProfile specs(PF_INI, "MonitoredFiles", nullptr);
    specs.clear();
    int number = 1;
    for (const std::string& folder : tree.folders) {
        char name[8];
        snprintf(name, sizeof name, "%04d", number++);
        specs.setString(name, (folder + "\\*%").c_str());
    }
}

// One run; returns its seconds, and the problems left and items visited.
double scan(BenchMain& reporter, bool quick, size_t* problems, unsigned* items)
{
    reporter.clearProblems();
    FileScanner scanner(reporter, quick);
    double start = now();
    scanner.run();
    double seconds = now() - start;
    *problems = reporter.m_problems.size();
    *items = scanner.count();
    return seconds;
}

void printLine(const char* what, double seconds, double floor, const char* floorName, size_t problems,
               unsigned items)
{
    printf("%-22s %8.3f s   %6.2f x %-6s  (%u items, %u problems)\n", what, seconds, seconds / floor,
           floorName, items, (unsigned)problems);
}

// The snapshot of the files dropped, so that the next run is a first run.
void forgetFileSnapshot()
{
    tProfile root(PF_INI, nullptr, nullptr);
    root.deleteKey("files", true);
    root.deleteKey("startupFolders", true);
}

// Every workload and floor, in rounds that each measure everything once, so
// that a busy moment of a shared machine spoils one round of each, not one
// figure. Each round begins with a first run from an empty snapshot.
void measureAll(const Tree& tree, BenchMain& reporter)
{
    int entries = 0, found = 0;
    double bytes = 0;
    double walkFloor = 0, readFloor = 0, sha1 = 0, first = 0, quick = 0, deep = 0, quickNoYield = 0, load = 0,
           lookUp = 0;
    size_t firstProblems = 0, quickProblems = 0, deepProblems = 0;
    unsigned firstItems = 0, quickItems = 0, deepItems = 0;
    for (int round = 0; round < RUNS; ++round) {
        forgetFileSnapshot();
        keepBest(first, round, scan(reporter, true, &firstProblems, &firstItems));
        keepBest(walkFloor, round, timed([&] { entries = walk(tree); }));
        keepBest(readFloor, round, timed([&] { bytes = readAll(tree); }));
        keepBest(sha1, round, timed([&] { sha1Seconds(tree); }));
        keepBest(load, round, timed([] { tProfile settings(PF_INI, nullptr, nullptr); }));
        keepBest(quick, round, scan(reporter, true, &quickProblems, &quickItems));
        keepBest(lookUp, round, timed([&] { found = walkAndLookUp(tree); }));
        keepBest(deep, round, scan(reporter, false, &deepProblems, &deepItems));
        reporter.m_skipZeroPause = true;
        keepBest(quickNoYield, round, scan(reporter, true, &quickProblems, &quickItems));
        reporter.m_skipZeroPause = false;
    }
    printf("%-22s %8.3f s   (%d entries)\n", "walk floor", walkFloor, entries);
    printf("%-22s %8.3f s   (%.0f MB)\n", "read floor", readFloor, bytes / (1024.0 * 1024.0));
    printf("%-22s %8.3f s\n", "sha-1 in memory", sha1);
    printf("%-22s %8.3f s\n", "read + sha-1", readFloor + sha1);
    printf("%-22s %8.3f s   (reading and parsing the snapshot, part of every run)\n\n", "load Orvane.ini",
           load);
    printLine("first run (quick)", first, readFloor + sha1, "read+sha", firstProblems, firstItems);
    printLine("unchanged quick run", quick, walkFloor, "walk", quickProblems, quickItems);
    printLine("  without zero pauses", quickNoYield, walkFloor, "walk", quickProblems, quickItems);
    printf("%-22s %8.3f s   %6.2f x walk    (%d records looked up, their times hashed)\n", "  walk + look-up",
           lookUp, lookUp / walkFloor, found);
    printLine("unchanged deep run", deep, readFloor + sha1, "read+sha", deepProblems, deepItems);
    printf("%-22s %8s     %6.2f x %-6s\n", "", "", deep / readFloor, "read");
    // For scripts/bench.sh: workload, seconds, floor seconds, floor.
    printf("@bench|unchanged quick file run|%.6f|%.6f|bare directory walk\n", quick, walkFloor);
    printf("@bench|unchanged deep file run|%.6f|%.6f|read + SHA-1\n", deep, readFloor + sha1);
    printf("@bench|first file run|%.6f|%.6f|read + SHA-1\n", first, readFloor + sha1);
}

// After a first run, the unchanged quick run alone, `runs` times, beside the
// best walk.
void profileQuick(const Tree& tree, BenchMain& reporter, int runs)
{
    double walkFloor = 0, quick = 0;
    size_t problems = 0;
    unsigned items = 0;
    scan(reporter, true, &problems, &items);
    for (int round = 0; round < runs; ++round) {
        keepBest(walkFloor, round, timed([&] { walk(tree); }));
        keepBest(quick, round, scan(reporter, true, &problems, &items));
    }
    printLine("unchanged quick run", quick, walkFloor, "walk", problems, items);
}

} // namespace

int main(int argc, char** argv)
{
    int quickRuns = 0;
    if (argc > 2 && strcmp(argv[1], "--quick") == 0) {
        quickRuns = atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    int smallFiles = argc > 1 ? atoi(argv[1]) : DEFAULT_SMALL_FILES;
    int largeMegabytes = quickRuns > 0 ? 0 : argc > 2 ? atoi(argv[2]) : DEFAULT_LARGE_MEGABYTES;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string tag = std::to_string(GetCurrentProcessId());
    g_root = std::string(temp) + "orvane_bench_files_" + tag;
    g_appData = std::string(temp) + "orvane_bench_appdata_" + tag;
    // Before anything computes the data folder: Orvane.ini is the benchmark's own.
    CreateDirectoryA(g_appData.c_str(), nullptr);
    SetEnvironmentVariableA("AppData", g_appData.c_str());
    // As the program starts: the library's names and crash report come from it.
    VORN_installCrashReport();
    VORN_setProductNames(PRODUCT_MAKER, PRODUCT_NAME, PRODUCT_NAME);
    installDefaultMessages();
    VORN_Init("bench", "Orvane", "bench_files.exe", "1.501*");
    CoInitialize(nullptr);

    Tree tree;
    printf("writing %d small files and %d MB in larger ones under %s\n", smallFiles, largeMegabytes,
           g_root.c_str());
    bool made = makeTree(smallFiles, largeMegabytes, tree);
    if (made) {
        printf("%d files, %.0f MB, %d folders; SHA extensions: %s\n\n", tree.files, tree.megabytes,
               (int)tree.folders.size(), tHashCodeSha1::hasShaExtensions() ? "yes" : "no");
        BenchMain reporter;
        setSpecs(tree);
        if (quickRuns > 0)
            profileQuick(tree, reporter, quickRuns);
        else
            measureAll(tree, reporter);
        reporter.clearProblems();
    } else {
        fprintf(stderr, "bench_files: cannot write the tree under %s\n", g_root.c_str());
    }

    removeTree(g_root);
    CoUninitialize();
    VORN_Term();
    removeTree(g_appData);
    return made ? 0 : 1;
}

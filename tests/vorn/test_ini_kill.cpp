// A process that saves a large settings file is killed at random moments,
// many times over: each time the file must read back whole, with the content
// of one save or the next, never a mix or a part.
//
// The saving process is this test program again, in the child mode
// "save-forever": it builds a tree of the size of a large Orvane.ini and
// saves it over and over, each save with the next generation number at its
// start and at its end.
#include "t_ini.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <windows.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

const int SECTIONS = 200;
const int ENTRIES = 250; // per section: 50000 entries, about 3 MB
const int KILLS = 40;

std::string sectionName(int section)
{
    return "regSnapshot\\area" + std::to_string(section);
}

std::string entryName(int entry)
{
    return "HKLM\\Software\\Program" + std::to_string(entry);
}

std::string entryValue(int section, int entry)
{
    return "\"C:\\Program Files\\Maker " + std::to_string(section) + "\\program" + std::to_string(entry) +
           ".exe\" /start";
}

// Child mode: saves the tree to the path again and again, for a minute at most.
int saveForever(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
        return 2;
    const char* path = arguments[0].c_str();
    tIniTree tree(path);
    int generation = 0;
    tree.root()->getInt("generation", &generation, 0);
    for (int section = 0; section < SECTIONS; ++section) {
        tIniKey* key = tree.root()->findPath(sectionName(section).c_str(), true);
        for (int entry = 0; entry < ENTRIES; ++entry)
            key->setString(entryName(entry).c_str(), entryValue(section, entry).c_str());
    }
    tIniKey* end = tree.root()->findPath("zzEnd", true);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        ++generation;
        tree.root()->setInt("generation", generation);
        end->setInt("generation", generation);
        if (!tree.save())
            return 3;
    }
    return 0;
}

const bool g_registered = (registerChildMode("save-forever", saveForever), true);

// Starts the child on `path`, kills it after `delayMs` and waits until it is gone.
bool killWhileSaving(const std::string& path, DWORD delayMs)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string commandLine = std::string("\"") + exe + "\" --child save-forever \"" + path + "\"";
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    bool running = WaitForSingleObject(process.hProcess, delayMs) == WAIT_TIMEOUT;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    return running;
}

// The file holds one whole save: every section and entry, with the same
// generation at its start and its end. Returns that generation, -1 if not.
int wholeGeneration(const std::string& path, std::string& problem)
{
    tIniTree tree(path.c_str());
    if (!tree.isValid()) {
        problem = "not readable";
        return -1;
    }
    int first = -1, last = -2;
    tree.root()->getInt("generation", &first, -1);
    tIniKey* end = tree.root()->findPath("zzEnd", false);
    if (end == nullptr || !end->getInt("generation", &last, -2) || first != last) {
        problem =
            "generation " + std::to_string(first) + " at the start, " + std::to_string(last) + " at the end";
        return -1;
    }
    if (first == 0)
        return 0; // the file as the test wrote it, before any save
    tstr text;
    for (int section = 0; section < SECTIONS; ++section) {
        tIniKey* key = tree.root()->findPath(sectionName(section).c_str(), false);
        if (key == nullptr || key->entryCount() != ENTRIES) {
            problem = "section " + std::to_string(section) + " is not whole";
            return -1;
        }
        for (int entry = 0; entry < ENTRIES; ++entry)
            if (!key->getString(entryName(entry).c_str(), text, nullptr) ||
                entryValue(section, entry) != text.c_str()) {
                problem = "entry " + std::to_string(entry) + " of section " + std::to_string(section);
                return -1;
            }
    }
    return first;
}

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(IniKill, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    TempFolder folder("orvane_inikill");
    std::string path = folder.file("Orvane.ini");
    ASSERT_TRUE(writeFile(path, "generation=0\r\n[zzEnd]\r\ngeneration=0\r\n"));
    std::mt19937 random(GetTickCount());
    int previous = 0, midWrite = 0, saves = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        DWORD delay = 150 + random() % 600;
        ASSERT_TRUE(killWhileSaving(path, delay)) << "the saving process ended by itself";
        // A new file left half-written beside the target shows that the
        // kill came in the middle of a save.
        if (exists(path + ".new"))
            ++midWrite;
        std::string problem;
        int generation = wholeGeneration(path, problem);
        ASSERT_GE(generation, 0) << "after kill " << kill << " (" << delay << " ms): " << problem;
        ASSERT_GE(generation, previous) << "after kill " << kill;
        saves += generation > previous ? 1 : 0;
        previous = generation;
    }
    std::cout << "[          ] " << KILLS << " kills, " << midWrite << " in the middle of writing, " << saves
              << " with a newer save, last generation " << previous << std::endl;
    EXPECT_GT(midWrite, 0);
    EXPECT_GT(previous, 0);
}

} // namespace

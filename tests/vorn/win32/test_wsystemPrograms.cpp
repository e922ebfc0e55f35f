// The programs of Windows named by their full path: a bare name is looked
// up where Windows looks it up, never in the current folder, where anything
// could lie under that name.
#include "win32/wsystemPrograms.h"

#include "t_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::string systemFolder()
{
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

// The current folder of the test for as long as it lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder)
    {
        GetCurrentDirectoryA(MAX_PATH, m_saved);
        SetCurrentDirectoryA(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryA(m_saved); }

private:
    char m_saved[MAX_PATH];
};

} // namespace

TEST(SystemPrograms, ABareNameIsTheProgramOfTheSystemFolderNeverOneOfTheCurrentFolder)
{
    TempFolder folder("orvane_sysprog");
    ASSERT_TRUE(writeFile(folder.file("notepad.exe"), "planted"));
    ASSERT_TRUE(writeFile(folder.file("orvane_planted.exe"), "planted"));
    CurrentFolder current(folder.path());

    tstr notepad;
    ASSERT_TRUE(WU_systemProgramPath("notepad.exe", notepad));
    EXPECT_NE(GetFileAttributesA(notepad), INVALID_FILE_ATTRIBUTES);
    const struct {
        const char* command;
        std::string qualified; // "" when it cannot be started
    } cases[] = {
        {"notepad.exe x.txt", "\"" + std::string(notepad.c_str()) + "\" x.txt"},
        {"\"NOTEPAD.EXE\" \"a b.txt\"", "\"" + std::string(notepad.c_str()) + "\" \"a b.txt\""},
        {"notepad x.txt", "\"" + std::string(notepad.c_str()) + "\" x.txt"},
        {"C:\\tools\\viewer.exe x.txt", "C:\\tools\\viewer.exe x.txt"},
        {"\"C:\\tools\\viewer.exe\" x.txt", "\"C:\\tools\\viewer.exe\" x.txt"},
        {"orvane_planted.exe x.txt", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        tstr out;
        EXPECT_EQ(WU_qualifyCommand(c.command, out), !c.qualified.empty()) << c.command;
        EXPECT_EQ(_stricmp(out.c_str(), c.qualified.c_str()), 0) << out.c_str() << " for " << c.command;
    }
    EXPECT_EQ(std::string(notepad.c_str()).find(folder.path()), std::string::npos);
    EXPECT_EQ(_strnicmp(notepad, systemFolder().c_str(), systemFolder().size()) == 0 ||
                  std::string(notepad.c_str()).find("\\notepad.exe") != std::string::npos,
              true)
        << notepad.c_str();
}

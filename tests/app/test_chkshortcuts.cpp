// The shortcuts of the desktops, Start menus and taskbar: a changed program
// or arguments of a shortcut there is reported; new and deleted shortcuts
// are taken in and forgotten silently. Over folders of the test's own.
#include "scan/chkShortcuts.h"

#include "scanner_test_support.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_chkshortcuts");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

bool makeShortcut(const std::string& path, const std::string& target, const char* arguments)
{
    IShellLinkA* link = nullptr;
    if (FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    link->SetPath(target.c_str());
    link->SetArguments(arguments);
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        saved = SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

class ShortcutsTest : public testing::Test {
protected:
    ShortcutsTest() : m_desktop("orvane_desktop")
    {
        deleteSettings();
        CoInitialize(nullptr);
        CreateDirectoryA(m_desktop.file("Programs").c_str(), nullptr);
        m_folders.push_back({m_desktop.path(), true});
        // The targets must exist for the shell to keep their paths.
        m_tool = m_desktop.file("tool.exe");
        m_other = m_desktop.file("other.exe");
        writeFile(m_tool, "MZ");
        writeFile(m_other, "MZ");
    }
    ~ShortcutsTest() override
    {
        m_scanner.reset();
        m_main.clearProblems();
        CoUninitialize();
        deleteSettings();
    }
    const std::vector<Problem*>& scan()
    {
        m_main.clearProblems();
        tProfile settings(PF_INI, nullptr, nullptr);
        m_scanner.reset(new ShortcutScanner(m_main, &m_folders));
        m_scanner->run();
        return m_main.m_problems;
    }
    std::string listed() const
    {
        std::string text;
        for (const Problem* problem : m_main.m_problems)
            text += std::string("\n  ") + problem->m_item.c_str() + ": " + problem->m_description.c_str();
        return text;
    }

    TempFolder m_desktop;
    std::vector<ShortcutFolder> m_folders;
    std::string m_tool, m_other;
    TestMain m_main;
    std::unique_ptr<ShortcutScanner> m_scanner;
};

} // namespace

TEST_F(ShortcutsTest, AChangedTargetOrArgumentIsReportedNewAndDeletedOnesAreNot)
{
    const std::string daily = m_desktop.file("Programs\\Daily.lnk");
    ASSERT_TRUE(makeShortcut(daily, m_tool, "/open"));
    ASSERT_TRUE(scan().empty()) << listed();

    // An install adds a shortcut: taken in without a word.
    const std::string added = m_desktop.file("Added.lnk");
    ASSERT_TRUE(makeShortcut(added, m_tool, ""));
    ASSERT_TRUE(scan().empty()) << listed();

    // The arguments of the daily shortcut changed.
    ASSERT_TRUE(makeShortcut(daily, m_tool, "/open --load evil.dll"));
    ASSERT_EQ(scan().size(), 1u) << listed();
    Problem* problem = m_main.m_problems[0];
    EXPECT_EQ(asString(problem->m_item), "Shortcut Daily.lnk (" + daily + ") " + m_tool + " /open");
    EXPECT_EQ(asString(problem->m_description),
              "Shortcut is now running " + m_tool + " /open --load evil.dll");
    EXPECT_EQ(problem->m_flags, 0u);
    ASSERT_TRUE(problem->setAction(ACTION_CONFIRM));
    EXPECT_TRUE(m_scanner->applyAction(problem));
    ASSERT_TRUE(scan().empty()) << listed();

    // Its program changed.
    ASSERT_TRUE(makeShortcut(added, m_other, ""));
    ASSERT_EQ(scan().size(), 1u) << listed();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description), "Shortcut is now running " + m_other + " ");

    // A removal takes a shortcut away: forgotten without a word.
    ASSERT_TRUE(DeleteFileA(added.c_str()));
    ASSERT_TRUE(scan().empty()) << listed();
    ASSERT_TRUE(makeShortcut(added, m_tool, "/again"));
    EXPECT_TRUE(scan().empty()) << listed();
}

TEST(ShortcutFolders, TheUsersFoldersIncludeTheTaskbarsPinnedOnes)
{
    std::vector<ShortcutFolder> folders = ShortcutScanner::userFolders();
    bool pinned = false, desktopTopOnly = false;
    char desktop[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)));
    for (const ShortcutFolder& folder : folders) {
        pinned = pinned ||
                 (folder.path == g_appData + "\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned" &&
                  folder.allLevels);
        // A desktop may hold any folder of the user's: its top level only.
        desktopTopOnly = desktopTopOnly || (folder.path == desktop && !folder.allLevels);
    }
    EXPECT_TRUE(pinned);
    EXPECT_TRUE(desktopTopOnly);
}

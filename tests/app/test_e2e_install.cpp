// End-to-end test of the setup program built with the program: it installs
// silently into Program Files of the test prefix, the installed program runs
// as at logon and as the startup review, the uninstaller removes it silently
// and leaves the user's data; a second round uninstalls with the data.
//
// The setup runs with an administrator's rights: it writes nothing of the
// user's own (the Run value, the Start menu, the language) but its choices
// for the machine; the program's first run registers them for the user who
// runs it.
//
// The setup writes to the test prefix's Program Files and the machine's
// installed-programs list, the program to the user's Run key and Start menu;
// the test puts all of it away at its end, also after a failure, so that no
// later start of the prefix runs the program at its logon.
#include "driver.h"
#include "folder_link.h"
#include "program_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <memory>
#include <string>

namespace {

const DWORD SETUP_TIMEOUT_MS = 120000;
const DWORD RUN_TIMEOUT_MS = 300000;
const DWORD GONE_TIMEOUT_MS = 60000;

const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char RUN_VALUE[] = "Orvane";
const char UNINSTALL_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane";
const char SETUP_KEY[] = "Software\\Pellmark\\Orvane\\Setup";
const char RUNNING_SIGN[] = "Global\\Pellmark.Orvane.Running";
const char EVENT_SOURCE_KEY[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Orvane";

const DWORD EXIT_CHECKS_RUN = 0;

// The files of an installation besides the help pages.
const char* const PROGRAM_FILES[] = {"orvane.exe", "about.txt", "uninstall.exe", "languages\\Orvane_fr.loc"};
const char* const HELP_PAGES[] = {"index.html", "warnings.html", "misc.html", "orvane.css"};

// The Start-menu entries in the setup's two languages: file name (without
// ".lnk"), target file within the installation, arguments.
struct Shortcut {
    const char* english;
    const char* french;
    const char* target;
    const char* arguments;
};
const Shortcut SHORTCUTS[] = {
    {"Orvane review", "Revue Orvane", "orvane.exe", ""},
    {"Startup review", "Examen du d\xE9marrage", "orvane.exe", "/review"},
    {"Options", "Options", "orvane.exe", "/options"},
    {"Help", "Aide", "help\\index.html", ""},
    {"Uninstall", "D\xE9sinstaller", "uninstall.exe", ""},
};
const char LANGUAGE_ENGLISH[] = "1033";
const char LANGUAGE_FRENCH[] = "1036";

std::string shellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return "";
    return path;
}

// Where the setup installs by default: Program Files as a program of the
// setup's own kind sees it, which is also this test's kind.
std::string installFolder()
{
    return shellFolder(CSIDL_PROGRAM_FILES) + "\\Orvane";
}

std::string menuFolder()
{
    return shellFolder(CSIDL_PROGRAMS) + "\\Orvane";
}

bool regString(HKEY root, const char* key, const char* name, std::string& value)
{
    value.clear();
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    char buffer[2048];
    DWORD type = 0, size = sizeof buffer - 1;
    LONG rc = RegQueryValueExA(handle, name, nullptr, &type, (BYTE*)buffer, &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buffer[size] = 0;
    value = buffer;
    return true;
}

bool regSetString(HKEY root, const char* key, const char* name, const std::string& value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(handle, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

// The installed-programs entry as an earlier version wrote it: to the
// installing user's HKEY_CURRENT_USER.
bool writeEarlierEntry(const std::string& folder)
{
    return regSetString(HKEY_CURRENT_USER, UNINSTALL_KEY, "DisplayName", "Orvane") &&
           regSetString(HKEY_CURRENT_USER, UNINSTALL_KEY, "InstallLocation", folder) &&
           regSetString(HKEY_CURRENT_USER, UNINSTALL_KEY, "UninstallString",
                        "\"" + folder + "\\uninstall.exe\"");
}

bool regHasKey(HKEY root, const char* key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

bool isFolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Polls until the path is gone; false after the time-out.
bool waitUntilGone(const std::string& path, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(100);
    }
    return true;
}

// Target path and arguments of a shortcut file.
bool readShortcut(const std::string& path, std::string& target, std::string& arguments)
{
    IShellLinkA* link = nullptr;
    if (FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        wchar_t wide[MAX_PATH];
        char buffer[MAX_PATH] = "";
        char args[1024] = "";
        if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) > 0 &&
            SUCCEEDED(file->Load(wide, STGM_READ)) &&
            SUCCEEDED(link->GetPath(buffer, sizeof buffer, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(link->GetArguments(args, sizeof args))) {
            target = buffer;
            arguments = args;
            ok = true;
        }
        file->Release();
    }
    link->Release();
    return ok;
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class Setup : public testing::Test {
protected:
    Setup() : m_appData("e2e_setup_appdata"), m_folder(installFolder()) {}

    void SetUp() override
    {
        CoInitialize(nullptr);
        ASSERT_FALSE(shellFolder(CSIDL_PROGRAM_FILES).empty());
        ASSERT_FALSE(shellFolder(CSIDL_PROGRAMS).empty());
        putAway();
    }
    void TearDown() override
    {
        putAway();
        CoUninitialize();
    }

    // Takes away whatever an installation left, without its uninstaller: a
    // failed test must not leave the program starting at the prefix's logon.
    void putAway()
    {
        std::string run;
        if (regString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, run) &&
            run.find(m_folder) != std::string::npos) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, RUN_VALUE);
                RegCloseKey(key);
            }
        }
        SHDeleteKeyA(HKEY_CURRENT_USER, UNINSTALL_KEY);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, UNINSTALL_KEY);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, SETUP_KEY);
        PD_regDeleteValue("localizeFile");
        PD_regDeleteValue("userRegistration");
        removeTree(m_folder);
        removeTree(installFolder());
        removeTree(menuFolder());
    }

    // Runs one program of the installation (or the setup) to its end, with
    // this test's AppData; false with a failure when it does not end in time.
    bool run(const std::string& exe, const std::string& arguments, DWORD timeoutMs, DWORD expectedExit = 0)
    {
        m_driver = std::unique_ptr<Driver>(new Driver());
        m_driver->setAppData(m_appData.path());
        bool ended = m_driver->run(exe, arguments, timeoutMs);
        EXPECT_TRUE(ended) << exe << " " << arguments << ": " << m_driver->error()
                           << (m_driver->timedOut() ? " (time-out)" : "");
        if (ended) {
            EXPECT_EQ(m_driver->exitCode(), expectedExit) << exe << " " << arguments;
        }
        return ended;
    }

    bool install() { return run(ORVANE_SETUP, "/S", SETUP_TIMEOUT_MS); }

    // The uninstaller copies itself away and returns at once; the copy is
    // done when it has removed the installation folder, its last step.
    bool uninstall(const std::string& arguments)
    {
        if (!run(m_folder + "\\uninstall.exe", arguments, SETUP_TIMEOUT_MS))
            return false;
        bool gone = waitUntilGone(m_folder, GONE_TIMEOUT_MS);
        EXPECT_TRUE(gone) << m_folder << " still there " << GONE_TIMEOUT_MS << " ms after uninstall.exe "
                          << arguments;
        return gone;
    }

    std::string file(const char* name) const { return m_folder + "\\" + name; }
    std::string dataFile(const char* name) const { return PD_dataFile(m_appData.path(), name); }
    std::string exe() const { return file("orvane.exe"); }

    // The language the setup chose, as the uninstaller finds it again.
    std::string language() const
    {
        std::string value;
        regString(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "InstallerLanguage", value);
        return value;
    }

    void expectFiles()
    {
        for (const char* name : PROGRAM_FILES)
            EXPECT_TRUE(PD_exists(file(name))) << file(name);
        EXPECT_EQ(PD_readFile(exe()), PD_readFile(ORVANE_EXE)) << "the installed orvane.exe is the built one";
        for (const char* page : HELP_PAGES) {
            std::string installed = file((std::string("help\\") + page).c_str());
            std::string source = std::string(ORVANE_HELP_SOURCE) + "\\" + page;
            EXPECT_FALSE(PD_readFile(installed).empty()) << installed;
            EXPECT_EQ(PD_readFile(installed), PD_readFile(source)) << installed;
        }
        std::string about = PD_readFile(file("about.txt"));
        EXPECT_TRUE(startsWith(about, std::string("Orvane ") + ORVANE_TEST_VERSION + "\r\n")) << about;
        // Orvane takes a language file beside it without asking: none may lie there.
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(file("*.loc").c_str(), &found);
        EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a language file beside orvane.exe: " << found.cFileName;
        if (find != INVALID_HANDLE_VALUE)
            FindClose(find);
    }

    // What the setup registers: the machine's part with the installed-programs
    // list (in the registry view of the setup's kind, which is this test's);
    // of the user's own nothing.
    void expectRegistration()
    {
        std::string value;
        EXPECT_FALSE(regString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, value)) << value;
        EXPECT_FALSE(PD_regHasValue("localizeFile"));
        EXPECT_FALSE(isFolder(menuFolder()));
        EXPECT_TRUE(regString(HKEY_LOCAL_MACHINE, SETUP_KEY, "InstallFolder", value));
        EXPECT_EQ(value, m_folder);

        const struct {
            const char* name;
            std::string expected;
        } entries[] = {
            {"DisplayName", "Orvane"},
            {"DisplayVersion", ORVANE_TEST_VERSION},
            {"Publisher", "Pellmark"},
            {"InstallLocation", m_folder},
            {"UninstallString", "\"" + file("uninstall.exe") + "\""},
            {"QuietUninstallString", "\"" + file("uninstall.exe") + "\" /S"},
        };
        for (const auto& entry : entries) {
            EXPECT_TRUE(regString(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, entry.name, value)) << entry.name;
            EXPECT_EQ(value, entry.expected) << entry.name;
        }
        EXPECT_FALSE(regHasKey(HKEY_CURRENT_USER, UNINSTALL_KEY))
            << "an entry in the administrator's own list";

        // The Event Log source, its texts in the program's message table.
        EXPECT_TRUE(regString(HKEY_LOCAL_MACHINE, EVENT_SOURCE_KEY, "EventMessageFile", value));
        EXPECT_EQ(value, exe());
        DWORD types = 0, size = sizeof types, type = 0;
        HKEY source = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, EVENT_SOURCE_KEY, 0, KEY_READ, &source), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExA(source, "TypesSupported", nullptr, &type, (BYTE*)&types, &size),
                  ERROR_SUCCESS);
        RegCloseKey(source);
        EXPECT_EQ(type, (DWORD)REG_DWORD);
        EXPECT_EQ(types, 7u); // error, warning, information
    }

    // What the program's first run registers for its user.
    void expectUserRegistration()
    {
        std::string value;
        ASSERT_TRUE(regString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, value));
        EXPECT_EQ(value, "\"" + exe() + "\" /logon");

        // The setup's language is the program's: French names its file.
        std::string chosen = language();
        ASSERT_TRUE(chosen == LANGUAGE_ENGLISH || chosen == LANGUAGE_FRENCH) << chosen;
        bool french = chosen == LANGUAGE_FRENCH;
        EXPECT_EQ(PD_regString("localizeFile", value), french) << value;
        if (french) {
            EXPECT_EQ(value, file("languages\\Orvane_fr.loc"));
        }
    }

    void expectShortcuts()
    {
        bool french = language() == LANGUAGE_FRENCH;
        for (const Shortcut& shortcut : SHORTCUTS) {
            std::string path = menuFolder() + "\\" + (french ? shortcut.french : shortcut.english) + ".lnk";
            std::string target, arguments;
            ASSERT_TRUE(readShortcut(path, target, arguments)) << path;
            EXPECT_EQ(target, file(shortcut.target)) << path;
            EXPECT_EQ(arguments, shortcut.arguments) << path;
        }
    }

    // What an uninstallation takes away in any case.
    void expectUninstalled()
    {
        EXPECT_FALSE(isFolder(m_folder));
        EXPECT_FALSE(isFolder(menuFolder()));
        std::string value;
        EXPECT_FALSE(regString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, value)) << value;
        EXPECT_FALSE(regHasKey(HKEY_CURRENT_USER, UNINSTALL_KEY));
        EXPECT_FALSE(regHasKey(HKEY_LOCAL_MACHINE, UNINSTALL_KEY));
        EXPECT_FALSE(regHasKey(HKEY_LOCAL_MACHINE, EVENT_SOURCE_KEY));
        EXPECT_FALSE(PD_regHasValue("localizeFile"));
        EXPECT_FALSE(PD_regHasValue("userRegistration"));
        EXPECT_FALSE(regHasKey(HKEY_LOCAL_MACHINE, SETUP_KEY));
    }

    TempFolder m_appData;
    std::string m_folder;
    std::unique_ptr<Driver> m_driver;
};

TEST_F(Setup, InstallsRunsAtLogonAndUninstallsKeepingTheData)
{
    // An upgrade: the entry an earlier version left in this user's list goes.
    ASSERT_TRUE(writeEarlierEntry(m_folder));
    ASSERT_TRUE(install());
    expectFiles();
    expectRegistration();

    // As Windows starts it at logon: the first run builds the snapshot and
    // registers the user.
    ASSERT_TRUE(run(exe(), "/logon", RUN_TIMEOUT_MS, EXIT_CHECKS_RUN));
    expectUserRegistration();
    expectShortcuts();
    std::string version;
    EXPECT_TRUE(PD_iniValue(PD_readFile(dataFile("Orvane.ini")), "", "version", version));
    EXPECT_EQ(version, ORVANE_TEST_VERSION);
    std::string log = PD_readFile(dataFile("Orvane.log"));
    EXPECT_NE(log.find(std::string("======== Orvane ") + ORVANE_TEST_VERSION + ", logon time ========"),
              std::string::npos)
        << log;
    EXPECT_EQ(countOf(log, "All checks performed."), 1u) << log;
    if (language() == LANGUAGE_ENGLISH) {
        // In English: no language file was taken.
        bool notice = false;
        for (const DriverWindow& window : m_driver->windows())
            notice = notice || window.text.find("is running for the first time") != std::string::npos;
        EXPECT_TRUE(notice) << "the first-run notice in English";
    }

    // The startup review lists and changes nothing: no check run is logged.
    ASSERT_TRUE(run(exe(), "/review", RUN_TIMEOUT_MS, EXIT_CHECKS_RUN));
    EXPECT_EQ(countOf(PD_readFile(dataFile("Orvane.log")), "All checks performed."), 1u);

    // Once per user: a Run value the user deleted stays deleted.
    HKEY runKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &runKey), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(runKey, RUN_VALUE), ERROR_SUCCESS);
    RegCloseKey(runKey);
    ASSERT_TRUE(run(exe(), "/review", RUN_TIMEOUT_MS, EXIT_CHECKS_RUN));
    std::string again;
    EXPECT_FALSE(regString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, again)) << again;

    ASSERT_TRUE(uninstall("/S"));
    expectUninstalled();
    // A silent uninstallation keeps the user's snapshot, settings and logs.
    EXPECT_TRUE(PD_exists(dataFile("Orvane.ini")));
    EXPECT_TRUE(PD_exists(dataFile("Orvane.log")));
    std::string digest;
    EXPECT_TRUE(PD_regString("configControl", digest)) << "the digest of the kept settings stays with them";
}

// While Orvane runs (here held by its reset question) neither the setup nor
// the uninstaller touches the installation: both end with the code of an
// aborted setup. The uninstaller runs in place (_?=) to give its exit code.
// Orvane runs with a data folder of its own, as another user's Orvane would:
// the setup, run with an administrator's rights, cannot see that user's lock
// file, only the sign that Orvane runs.
TEST_F(Setup, LeavesARunningOrvaneAlone)
{
    const DWORD ABORTED = 2;
    ASSERT_TRUE(install());
    TempFolder otherUser("e2e_setup_other_user");
    {
        Driver running;
        running.setAppData(otherUser.path());
        running.answer("reset the existing snapshot", DRIVER_HOLD);
        ASSERT_TRUE(running.start(exe(), "/cmd=reset")) << running.error();
        ASSERT_TRUE(running.waitForWindows(1, SETUP_TIMEOUT_MS)) << "the reset question";
        // The sign, machine-wide, where a setup of any user and session sees it.
        HANDLE sign = OpenMutexA(SYNCHRONIZE, FALSE, RUNNING_SIGN);
        EXPECT_NE(sign, nullptr) << GetLastError();
        if (sign != nullptr)
            CloseHandle(sign);

        ASSERT_TRUE(run(ORVANE_SETUP, "/S", SETUP_TIMEOUT_MS, ABORTED));
        ASSERT_TRUE(run(file("uninstall.exe"), "/S _?=" + m_folder, SETUP_TIMEOUT_MS, ABORTED));
        EXPECT_TRUE(PD_exists(exe()));
        std::string value;
        EXPECT_TRUE(regString(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, value));
        EXPECT_TRUE(PD_exists(PD_dataFile(otherUser.path(), "orvane.tmp")))
            << "the running program's lock file";
        EXPECT_FALSE(PD_exists(dataFile("orvane.tmp"))) << "the setup's own data folder holds no lock";
        // The driver ends the program when it goes.
    }
    HANDLE sign = OpenMutexA(SYNCHRONIZE, FALSE, RUNNING_SIGN);
    EXPECT_EQ(sign, nullptr) << "the sign outlives the program";
    if (sign != nullptr)
        CloseHandle(sign);
    ASSERT_TRUE(uninstall("/S"));
    expectUninstalled();
}

// An earlier version installed elsewhere: the upgrade (without /D) goes to
// its folder, and the entry moves from the user's list to the machine's.
TEST_F(Setup, UpgradesAnEarlierInstallationInItsFolder)
{
    m_folder = shellFolder(CSIDL_PROGRAM_FILES) + "\\Orvane earlier";
    ASSERT_TRUE(writeEarlierEntry(m_folder));
    ASSERT_TRUE(install());
    EXPECT_TRUE(PD_exists(exe()));
    EXPECT_FALSE(isFolder(installFolder()));
    std::string value;
    EXPECT_TRUE(regString(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, "InstallLocation", value));
    EXPECT_EQ(value, m_folder);
    EXPECT_FALSE(regHasKey(HKEY_CURRENT_USER, UNINSTALL_KEY));
    ASSERT_TRUE(uninstall("/S"));
    expectUninstalled();
}

TEST_F(Setup, UninstallsWithTheDataWhenAsked)
{
    // Data of an earlier installation, and a file of another program of the maker.
    ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.ini"), "[MonitoredFiles]\r\n0001=c:\\*\r\n"));
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.log"), "a line\r\n"));
    std::string other = PD_makerFolder(m_appData.path()) + "\\vorn.ini";
    ASSERT_TRUE(PD_writeFile(other, "[kept]\r\n"));
    // What is not Orvane's own in its folder (a folder a link could stand
    // for): the uninstaller, with its rights, never deletes through it.
    std::string foreignFolder = PD_dataFolder(m_appData.path()) + "\\kept";
    ASSERT_TRUE(PD_makeFolders(foreignFolder));
    std::string foreign = foreignFolder + "\\other.txt";
    ASSERT_TRUE(PD_writeFile(foreign, "not Orvane's"));
    ASSERT_TRUE(PD_regSetString("configControl", "0123456789012345678901234567890123456789"));

    ASSERT_TRUE(install());
    ASSERT_TRUE(uninstall("/S /DELETEDATA"));
    expectUninstalled();
    EXPECT_FALSE(PD_exists(dataFile("Orvane.ini")));
    EXPECT_FALSE(PD_exists(dataFile("Orvane.log")));
    EXPECT_TRUE(PD_exists(foreign)) << "only Orvane's own files are deleted, by name";
    EXPECT_FALSE(PD_regHasValue("configControl"));
    EXPECT_TRUE(PD_exists(other)) << "the maker's folder keeps what is not Orvane's";
}

// The data folder, or the maker's folder above it, is a link planted by the
// user (here to another user's maker folder): the uninstaller, with an
// administrator's rights, deletes nothing through it.
TEST_F(Setup, DeletesNoDataThroughALink)
{
    const struct {
        const char* where;
        bool makerFolder; // else the data folder
    } cases[] = {{"the maker's folder", true}, {"the data folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        TempFolder victim("e2e_setup_victim");
        std::string victimData = victim.path() + "\\Orvane";
        ASSERT_TRUE(PD_makeFolders(victimData));
        ASSERT_TRUE(PD_writeFile(victimData + "\\Orvane.ini", "[MonitoredFiles]\r\n"));
        ASSERT_TRUE(PD_writeFile(victimData + "\\Orvane.log", "a line\r\n"));
        std::string maker = PD_makerFolder(m_appData.path());
        removeTree(maker);
        if (!c.makerFolder) {
            ASSERT_TRUE(PD_makeFolders(maker));
        }
        FolderLink link(c.makerFolder ? maker : PD_dataFolder(m_appData.path()),
                        c.makerFolder ? victim.path() : victimData);
        if (!link.made())
            GTEST_SKIP() << "no folder link can be made here";
        ASSERT_TRUE(PD_exists(dataFile("Orvane.ini"))) << "the link stands for the other folder";

        ASSERT_TRUE(install());
        ASSERT_TRUE(uninstall("/S /DELETEDATA"));
        expectUninstalled();
        EXPECT_TRUE(PD_exists(victimData + "\\Orvane.ini"));
        EXPECT_TRUE(PD_exists(victimData + "\\Orvane.log"));
    }
}

} // namespace

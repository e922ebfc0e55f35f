// End-to-end tests of the program's spine: orvane.exe started as a user
// starts it, in a fresh AppData folder, every dialog it shows answered by the
// test driver; then the exit code, the dialogs, Orvane.ini, Orvane.log and the
// program's registry values are checked.
//
// The registry is shared by every run in the test prefix: each test clears the
// control values of the program's key before and after it.
#include "driver.h"
#include "program_data.h"
#include "remote_window.h"
#include "stand_in_browser.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const DWORD RUN_TIMEOUT_MS = 120000;
const DWORD WINDOW_TIMEOUT_MS = 30000;

const DWORD EXIT_CHECKS_RUN = 0;
const DWORD EXIT_NO_CHECKS = 0x10000000;
const DWORD EXIT_ANOTHER_INSTANCE = 0xFFFFFFFF;
const DWORD EXIT_NO_DISPLAY = 0x20000000;

// The program's texts, written out here rather than taken from its catalogue.
const char CAPTION[] = "Orvane";
const char MSG_FIRST_RUN[] =
    "Orvane version 1.501 is running for the first time. A snapshot of your system will be "
    "built now. It can take up to a few minutes.";
const char MSG_ANOTHER_INSTANCE[] =
    "Another instance of Orvane is already running. Wait until it is finished before running Orvane again.";
const char MSG_RESET[] = "Command 'reset': do you confirm you want to reset the existing snapshot?\n"
                         "(choose 'No' if you are not sure)";
const char MSG_CHANGED[] =
    "Settings have been changed outside Orvane. This is highly suspicious. Please check documentation.";
const char MSG_NEVER_COMPLETED[] = "Previous checks were never completed";
const char MSG_WRONG_LINE[] = "Wrong command line parameter(s): ";

const char LOG_CREATION[] = "###### Orvane 1.501, Creation of the snapshot ######";
const char LOG_LOGON[] = "======== Orvane 1.501, logon time ========";
const char LOG_CHECKS_DONE[] = "All checks performed. Status=0.";

const char DEFAULT_HELP_URL[] = "https://www.orvane.org/help";

// Message 151 for an upgrade from `version`.
std::string upgradeText(const char* version)
{
    return std::string("Orvane has been upgraded from version ") + version +
           " to version 1.501. Your snapshot will be migrated now. It can take up to a few minutes.";
}

// The line that lists a general warning at the end of a run.
std::string warningLine(const std::string& description)
{
    return "*** warning: General warning: " + description;
}

// The line that announces the first run or an upgrade.
std::string noticeLine(const std::string& notice)
{
    return "###### " + notice + " ######";
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The first line of the log holds `line` (after its date and time).
bool startsWithLine(const std::string& text, const std::string& line)
{
    size_t end = text.find('\n');
    return text.substr(0, end).find(line) != std::string::npos;
}

std::string fixture(const char* name)
{
    return std::string(ORVANE_TEST_DATA) + "\\e2e\\" + name;
}

bool isLowerHex(const std::string& text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The control values that a run reads and writes, and the old snapshot keys
// that an upgrade removes.
void clearProgramKey()
{
    PD_regDeleteValue("configControl");
    PD_regDeleteValue("checksPending");
    PD_regDeleteValue("version");
    PD_regDeleteTree("regSnapshot");
    PD_regDeleteTree("progSnapshot");
    PD_regDeleteTree("taskSnapshot");
}

class Spine : public testing::Test {
protected:
    Spine() : m_appData("e2e_appdata"), m_common("e2e_common"), m_browser("e2e_browser") {}

    void SetUp() override { clearProgramKey(); }
    void TearDown() override { clearProgramKey(); }

    // Prepares a driver for this test's folders: AppData, the all-users
    // profile (whose data folder old versions used) and the browser log.
    void prepare(Driver& driver)
    {
        driver.setAppData(m_appData.path());
        driver.setVariable("AllUsersProfile", m_common.path());
        driver.setVariable("ORVANE_BROWSER_LOG", browserLog());
    }

    // Runs the program to its end; false (with a failure) on a time-out.
    bool run(const std::string& arguments)
    {
        m_driver = std::unique_ptr<Driver>(new Driver());
        prepare(*m_driver);
        for (const DriverAnswer& answer : m_answers)
            m_driver->answer(answer.text, answer.button);
        bool ended = m_driver->run(ORVANE_EXE, arguments, RUN_TIMEOUT_MS);
        EXPECT_TRUE(ended) << "orvane.exe " << arguments << ": " << m_driver->error()
                           << (m_driver->timedOut() ? " (time-out)" : "");
        return ended;
    }

    // Answers the dialogs of the following runs whose text contains `text`.
    void answer(const std::string& text, int button) { m_answers.push_back(DriverAnswer{text, button}); }

    DWORD exitCode() const { return m_driver->exitCode(); }
    const std::vector<DriverWindow>& windows() const { return m_driver->windows(); }

    // The message boxes of the last run (captioned "Orvane"), in order. The
    // review dialog that ends a run with problems is left out: the driver
    // closes it, and reviewShown() tells whether it came.
    std::vector<DriverWindow> boxes() const
    {
        std::vector<DriverWindow> all;
        for (const DriverWindow& window : windows())
            if (window.caption == CAPTION)
                all.push_back(window);
        return all;
    }
    bool reviewShown() const { return windows().size() > boxes().size(); }
    // Each message box of the last run as "caption|text".
    std::vector<std::string> dialogs() const
    {
        std::vector<std::string> all;
        for (const DriverWindow& window : boxes())
            all.push_back(window.caption + "|" + window.text);
        return all;
    }
    static std::string box(const std::string& text) { return std::string(CAPTION) + "|" + text; }

    std::string dataFile(const char* name) const { return PD_dataFile(m_appData.path(), name); }
    std::string settingsPath() const { return dataFile("Orvane.ini"); }
    std::string settings() const { return PD_readFile(settingsPath()); }
    std::string log() const { return PD_readFile(dataFile("Orvane.log")); }
    std::string setting(const char* name, const char* section = "") const
    {
        std::string value;
        PD_iniValue(settings(), section, name, value);
        return value;
    }
    std::string commonFolder() const { return PD_dataFolder(m_common.path() + "\\Application Data"); }
    std::string browserLog() const { return m_browser.file("browser.log"); }

    // Orvane.ini from a fixture, as the program left it: its digest stored.
    void install(const char* name, bool storeDigest = true)
    {
        ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
        std::string content = PD_readFile(fixture(name));
        ASSERT_FALSE(content.empty()) << fixture(name);
        ASSERT_TRUE(PD_writeFile(settingsPath(), content));
        if (storeDigest) {
            ASSERT_TRUE(PD_regSetString("configControl", PD_sha1File(settingsPath())));
        }
    }

    // The stored digest is the settings file's, in 40 lower-case hex digits.
    void expectDigestOfSettings()
    {
        std::string digest;
        ASSERT_TRUE(PD_regString("configControl", digest));
        EXPECT_EQ(digest.size(), 40u) << digest;
        EXPECT_TRUE(isLowerHex(digest)) << digest;
        EXPECT_EQ(digest, PD_sha1File(settingsPath()));
    }

    // What every completed check run leaves.
    void expectOrdinaryEnd()
    {
        EXPECT_EQ(exitCode(), EXIT_CHECKS_RUN);
        EXPECT_EQ(setting("version"), "1.501");
        EXPECT_FALSE(PD_regHasValue("checksPending"));
        EXPECT_FALSE(PD_exists(dataFile("orvane.tmp")));
        expectDigestOfSettings();
    }

    // A command ended the program before any check.
    void expectNoChecks()
    {
        EXPECT_EQ(exitCode(), EXIT_NO_CHECKS);
        EXPECT_FALSE(has(log(), LOG_CHECKS_DONE));
        EXPECT_FALSE(PD_regHasValue("checksPending"));
        EXPECT_EQ(setting("version"), "") << "a command writes no version record";
        EXPECT_FALSE(PD_exists(dataFile("orvane.tmp")));
        for (const DriverWindow& window : windows()) {
            EXPECT_NE(window.text, MSG_FIRST_RUN);
            EXPECT_EQ(window.text.find(MSG_WRONG_LINE), std::string::npos) << window.text;
        }
    }

    void expectFirstRunLog()
    {
        std::string text = log();
        EXPECT_TRUE(has(text, LOG_CHECKS_DONE)) << text;
        // The notice is one of the run's warnings.
        EXPECT_TRUE(has(text, warningLine(MSG_FIRST_RUN))) << text;
        // The file scanner's default list of files, stored before the
        // settings are read, makes the settings file non-empty: the log is
        // not restarted, and the notice's own line stays in it.
        EXPECT_TRUE(PD_iniHasSection(settings(), "MonitoredFiles")) << settings();
        EXPECT_TRUE(has(text, noticeLine(MSG_FIRST_RUN))) << text;
        EXPECT_FALSE(has(text, LOG_CREATION)) << text;
    }

    TempFolder m_appData;
    TempFolder m_common;
    TempFolder m_browser;
    std::unique_ptr<Driver> m_driver;
    std::vector<DriverAnswer> m_answers;
};

// ---- Exit codes and commands

TEST_F(Spine, AboutCommandRunsNoChecks)
{
    install("unversioned.ini", false);
    // A digest that does not match the file, as after a change from outside.
    const std::string stale(40, '0');
    ASSERT_TRUE(PD_regSetString("configControl", stale));
    ASSERT_TRUE(run("/cmd=about"));
    expectNoChecks();
    // A command leaves the digest as it was: the next check run still sees
    // the change.
    std::string digest;
    EXPECT_TRUE(PD_regString("configControl", digest));
    EXPECT_EQ(digest, stale);
}

// The driver answers the options dialog with its default button, OK: the
// settings are stored, and the digest follows what the dialog wrote.
TEST_F(Spine, OptionsRunNoChecks)
{
    install("unversioned.ini", true);
    ASSERT_TRUE(run("/options"));
    expectNoChecks();
    ASSERT_TRUE(run("-o"));
    expectNoChecks();
    expectDigestOfSettings();
}

TEST_F(Spine, HelpOpensTheOnlineIndexInTheBrowser)
{
    StandInBrowser browser(ORVANE_BROWSER_STUB);
    std::string base = DEFAULT_HELP_URL;
    std::string stored;
    if (PD_regString("helpOnlineUrl", stored))
        base = stored;
    install("unversioned.ini", false);

    ASSERT_TRUE(run("/help"));
    expectNoChecks();
    EXPECT_TRUE(windows().empty());
    std::string opened = waitForBrowserLines(browserLog(), 1, 10000);
    EXPECT_TRUE(has(opened, "\"" + base + "/index.html\"")) << opened;
    EXPECT_EQ(countOf(opened, "\n"), 1u) << opened;

    ASSERT_TRUE(run("/h"));
    EXPECT_EQ(exitCode(), EXIT_NO_CHECKS);
    EXPECT_EQ(countOf(waitForBrowserLines(browserLog(), 2, 10000), base + "/index.html"), 2u);
}

TEST_F(Spine, WrongCommandLineShowsWhatWasLeftOver)
{
    install("unversioned.ini", false);
    ASSERT_TRUE(run("/frobnicate extra"));
    EXPECT_EQ(dialogs(),
              std::vector<std::string>({box(std::string(MSG_WRONG_LINE) + "\"/frobnicate extra\"")}));
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(windows()[0].button, IDOK);
    EXPECT_EQ(exitCode(), EXIT_NO_CHECKS);
    EXPECT_FALSE(has(log(), LOG_CHECKS_DONE));
    EXPECT_EQ(setting("version"), "");

    // A flag with more letters than its name is not that flag.
    ASSERT_TRUE(run("/logonx"));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(std::string(MSG_WRONG_LINE) + "\"/logonx\"")}));
    EXPECT_EQ(exitCode(), EXIT_NO_CHECKS);
    EXPECT_FALSE(has(log(), LOG_CHECKS_DONE));
}

// ---- A second instance

TEST_F(Spine, SecondInstanceWhileTheLockIsHeld)
{
    ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
    std::string lockPath = dataFile("orvane.tmp");
    // The program's own way of holding it: others may only read it.
    HANDLE lock = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);

    bool ended = run("");
    CloseHandle(lock);
    ASSERT_TRUE(ended);
    EXPECT_EQ(exitCode(), EXIT_ANOTHER_INSTANCE);
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_ANOTHER_INSTANCE)}));
    // Nothing else is touched.
    EXPECT_TRUE(PD_exists(lockPath));
    EXPECT_FALSE(PD_exists(settingsPath()));
    EXPECT_FALSE(PD_regHasValue("configControl"));
    EXPECT_FALSE(PD_regHasValue("checksPending"));
}

TEST_F(Spine, SecondInstanceWhileTheFirstWaitsOnItsFirstRunBox)
{
    Driver first;
    prepare(first);
    first.answer(MSG_FIRST_RUN, DRIVER_HOLD);
    ASSERT_TRUE(first.start(ORVANE_EXE, "")) << first.error();
    ASSERT_TRUE(first.waitForWindows(1, WINDOW_TIMEOUT_MS));
    EXPECT_EQ(first.windows()[0].text, MSG_FIRST_RUN);
    std::string lockPath = dataFile("orvane.tmp");
    EXPECT_TRUE(PD_exists(lockPath));

    ASSERT_TRUE(run("/cmd=foo"));
    EXPECT_EQ(exitCode(), EXIT_ANOTHER_INSTANCE);
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_ANOTHER_INSTANCE)}));
    EXPECT_TRUE(PD_exists(lockPath)) << "the first instance's lock file stays";
    EXPECT_TRUE(first.running());

    first.clearAnswers();
    ASSERT_TRUE(first.wait(RUN_TIMEOUT_MS));
    EXPECT_EQ(first.exitCode(), EXIT_CHECKS_RUN);
    // The first-run box, then the review dialog with its notice.
    ASSERT_EQ(std::count_if(first.windows().begin(), first.windows().end(),
                            [](const DriverWindow& window) { return window.caption == CAPTION; }),
              1);
    EXPECT_EQ(first.windows()[0].button, IDOK);
    EXPECT_FALSE(PD_exists(lockPath));
}

TEST_F(Spine, DriverEndsAProgramThatOverrunsItsTime)
{
    Driver driver;
    prepare(driver);
    driver.answer(MSG_FIRST_RUN, DRIVER_HOLD);
    ASSERT_TRUE(driver.start(ORVANE_EXE, "")) << driver.error();
    EXPECT_FALSE(driver.wait(3000));
    EXPECT_TRUE(driver.timedOut());
    EXPECT_FALSE(driver.running());
    EXPECT_EQ(driver.exitCode(), (DWORD)DRIVER_TIMED_OUT);
}

// ---- First run, digest, pending checks

TEST_F(Spine, FirstRunBuildsTheSnapshotAndWritesTheVersionAtTheEnd)
{
    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_FIRST_RUN)}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].button, IDOK);
    EXPECT_TRUE(reviewShown()) << "the first-run notice is listed for review";
    expectOrdinaryEnd();
}

// The log of a first run in a data folder that is already there (the log is
// written only to a folder that exists when the program starts).
TEST_F(Spine, FirstRunIsLogged)
{
    ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_FIRST_RUN)}));
    expectOrdinaryEnd();
    expectFirstRunLog();
}

// A fresh AppData folder: the data folder must exist before the logs are set
// up, or the whole first run would go unlogged.
TEST_F(Spine, FirstRunInAFreshFolderIsLogged)
{
    ASSERT_TRUE(run(""));
    expectFirstRunLog();
}

TEST_F(Spine, SettingsChangedOutsideTheProgramAreReported)
{
    ASSERT_TRUE(run(""));
    expectOrdinaryEnd();

    // An ordinary second run says nothing.
    ASSERT_TRUE(run(""));
    EXPECT_TRUE(dialogs().empty());
    expectOrdinaryEnd();
    EXPECT_FALSE(has(log(), MSG_CHANGED));

    std::string content = settings();
    ASSERT_TRUE(PD_writeFile(settingsPath(), content + "; edited by hand\r\n"));
    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_CHANGED)}));
    expectOrdinaryEnd();
    EXPECT_TRUE(has(log(), warningLine(MSG_CHANGED))) << log();
}

TEST_F(Spine, MissingDigestIsReported)
{
    install("settled.ini", false);
    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_CHANGED)}));
    expectOrdinaryEnd();
}

TEST_F(Spine, RunThatDiedIsReported)
{
    install("settled.ini");
    ASSERT_TRUE(PD_regSetDword("checksPending", 1));
    ASSERT_TRUE(run(""));
    EXPECT_TRUE(dialogs().empty());
    expectOrdinaryEnd();
    EXPECT_TRUE(has(log(), warningLine(MSG_NEVER_COMPLETED))) << log();

    // The next run finds the marker gone.
    ASSERT_TRUE(run(""));
    EXPECT_EQ(countOf(log(), MSG_NEVER_COMPLETED), 1u);
}

// ---- Upgrades

// Files of the all-users data folder of versions before 1.500.
void writeOldCommonFolder(const std::string& folder)
{
    ASSERT_TRUE(PD_makeFolders(folder));
    ASSERT_TRUE(PD_writeFile(folder + "\\orvane.log", "old log\r\n"));
    ASSERT_TRUE(PD_writeFile(folder + "\\old.dat", "old data\r\n"));
}

// The snapshot keys of the registry of versions before 1.500.
void writeOldSnapshotKeys()
{
    ASSERT_TRUE(PD_regSetString("snapshotDate", "2005/01/01", "regSnapshot"));
    ASSERT_TRUE(PD_regSetString("snapshotDate", "2005/01/01", "progSnapshot"));
    ASSERT_TRUE(PD_regSetString("snapshotDate", "2005/01/01", "taskSnapshot"));
}

TEST_F(Spine, UpgradeFrom105ClearsTheSettingsAndMigrates)
{
    install("upgrade_1.05.ini", false);
    ASSERT_TRUE(PD_regSetString("version", "1.05"));
    writeOldCommonFolder(commonFolder());
    writeOldSnapshotKeys();

    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(upgradeText("1.05"))}));
    expectOrdinaryEnd();
    EXPECT_FALSE(PD_regHasValue("version"));
    // Cleared: every setting of the old file.
    EXPECT_EQ(setting("CheckingSpeed"), "");
    EXPECT_EQ(setting("VolatileFiles"), "");
    EXPECT_FALSE(PD_iniHasSection(settings(), "MonitoredRegistryKeys")) << settings();
    // Migrated: the common folder's files, the old log under its version.
    EXPECT_EQ(PD_readFile(dataFile("orvane.log.1.05")), "old log\r\n");
    EXPECT_EQ(PD_readFile(dataFile("old.dat")), "old data\r\n");
    EXPECT_FALSE(PD_exists(commonFolder() + "\\orvane.log.1.05"));
    EXPECT_FALSE(PD_exists(commonFolder() + "\\old.dat"));
    EXPECT_FALSE(PD_regHasKey("regSnapshot"));
    EXPECT_FALSE(PD_regHasKey("progSnapshot"));
    EXPECT_FALSE(PD_regHasKey("taskSnapshot"));
    EXPECT_TRUE(has(log(), warningLine(upgradeText("1.05")))) << log();
}

// The clearing also drops the file scanner's default list of files, stored
// just before; unless the upgrade stores it again, the next run would store
// it before the digest is compared and take its own list for a change made
// outside the program.
TEST_F(Spine, RunAfterAnUpgradeFrom105IsOrdinary)
{
    install("upgrade_1.05.ini", false);
    ASSERT_TRUE(PD_regSetString("version", "1.05"));
    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(upgradeText("1.05"))}));
    ASSERT_TRUE(run(""));
    EXPECT_TRUE(dialogs().empty());
    expectOrdinaryEnd();
}

TEST_F(Spine, UpgradeFrom1200MigratesWithoutClearing)
{
    install("upgrade_1.200.ini", false);
    writeOldCommonFolder(commonFolder());
    writeOldSnapshotKeys();

    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(upgradeText("1.200"))}));
    expectOrdinaryEnd();
    EXPECT_EQ(setting("CheckingSpeed"), "50");
    EXPECT_EQ(setting("VolatileFiles"), "*.old");
    EXPECT_EQ(PD_readFile(dataFile("orvane.log.1.200")), "old log\r\n");
    EXPECT_EQ(PD_readFile(dataFile("old.dat")), "old data\r\n");
    EXPECT_FALSE(PD_exists(commonFolder() + "\\old.dat"));
    EXPECT_FALSE(PD_regHasKey("regSnapshot"));
    EXPECT_FALSE(PD_regHasKey("progSnapshot"));
    EXPECT_FALSE(PD_regHasKey("taskSnapshot"));
    EXPECT_TRUE(has(log(), noticeLine(upgradeText("1.200")))) << log();
    EXPECT_TRUE(has(log(), warningLine(upgradeText("1.200")))) << log();

    // The next run is an ordinary one.
    ASSERT_TRUE(run(""));
    EXPECT_TRUE(dialogs().empty());
    expectOrdinaryEnd();
}

TEST_F(Spine, UpgradeFrom1500OnlyReportsItself)
{
    install("upgrade_1.500.ini");
    writeOldCommonFolder(commonFolder());
    writeOldSnapshotKeys();

    ASSERT_TRUE(run(""));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(upgradeText("1.500"))}));
    expectOrdinaryEnd();
    EXPECT_EQ(setting("CheckingSpeed"), "50");
    EXPECT_EQ(setting("VolatileFiles"), "*.old");
    // Nothing migrated.
    EXPECT_EQ(PD_readFile(commonFolder() + "\\orvane.log"), "old log\r\n");
    EXPECT_TRUE(PD_exists(commonFolder() + "\\old.dat"));
    EXPECT_FALSE(PD_exists(dataFile("old.dat")));
    EXPECT_TRUE(PD_regHasKey("regSnapshot"));
    EXPECT_TRUE(has(log(), noticeLine(upgradeText("1.500")))) << log();
}

TEST_F(Spine, VersionWithAStarCountsAsTheCurrentOne)
{
    install("settled_star.ini");
    ASSERT_TRUE(run(""));
    EXPECT_TRUE(dialogs().empty());
    expectOrdinaryEnd();
    EXPECT_FALSE(has(log(), "upgraded")) << log();
}

// ---- Reset

TEST_F(Spine, ResetAnsweredNoRunsOrdinaryChecks)
{
    install("settled.ini");
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.log"), "earlier run\r\n"));
    // No answer given: the default button of the question is No.
    ASSERT_TRUE(run("/cmd=reset"));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_RESET)}));
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(windows()[0].button, IDNO);
    EXPECT_TRUE(windows()[0].byDefault);
    expectOrdinaryEnd();
    std::string text = log();
    EXPECT_EQ(text.find("earlier run"), 0u) << text;
    EXPECT_FALSE(has(text, LOG_CREATION)) << text;
    EXPECT_TRUE(has(text, LOG_CHECKS_DONE)) << text;
}

TEST_F(Spine, ResetAnsweredYesRestartsTheLog)
{
    install("settled.ini");
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.log"), "earlier run\r\n"));
    answer("reset the existing snapshot", IDYES);
    ASSERT_TRUE(run("/cmd=reset"));
    EXPECT_EQ(dialogs(), std::vector<std::string>({box(MSG_RESET)}));
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(windows()[0].button, IDYES);
    expectOrdinaryEnd();
    std::string text = log();
    EXPECT_FALSE(has(text, "earlier run")) << text;
    EXPECT_TRUE(startsWithLine(text, LOG_CREATION)) << text;
    EXPECT_TRUE(has(text, LOG_CHECKS_DONE)) << text;
}

// ---- Forms of the options

TEST_F(Spine, LogonOptionForms)
{
    install("settled.ini");
    struct Case {
        const char* arguments;
        bool logon;
    };
    const Case cases[] = {{"/l", true},      {"/lo", true},          {"/logon", true},
                          {"-logon", true},  {"/logon-", false},     {"/cmd=foo", false},
                          {"/logon+", true}, {"/cmd:foo /vc", false}};
    size_t logons = 0, runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_TRUE(run(c.arguments));
        EXPECT_TRUE(dialogs().empty());
        expectOrdinaryEnd();
        std::string text = log();
        logons += c.logon ? 1 : 0;
        EXPECT_EQ(countOf(text, LOG_LOGON), logons) << text;
        EXPECT_EQ(countOf(text, LOG_CHECKS_DONE), ++runs) << text;
    }
}

// ---- The driver's reading of list views

// A list view with two columns on a thread of its own, pumping its messages
// as a dialog of another program would.
class ListViewThread {
public:
    ListViewThread() : m_window(nullptr), m_stop(false)
    {
        m_thread = std::thread([this] { _run(); });
        for (int waited = 0; m_window == nullptr && waited < 10000; waited += 20)
            Sleep(20);
    }
    ~ListViewThread()
    {
        m_stop = true;
        if (m_window)
            PostMessageA(m_window, WM_NULL, 0, 0);
        m_thread.join();
    }
    HWND window() const { return m_window; }

private:
    void _run()
    {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 300, 200, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
        const char* const titles[] = {"Item", "Description"};
        for (int c = 0; c < 2; ++c) {
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = 100;
            column.pszText = (char*)titles[c];
            SendMessageA(list, LVM_INSERTCOLUMNA, c, (LPARAM)&column);
        }
        const char* const cells[3][2] = {
            {"Process a.exe", "New entry"}, {"Registry entry", ""}, {"File x", "deleted"}};
        for (int r = 0; r < 3; ++r) {
            LVITEMA item = {};
            item.mask = LVIF_TEXT;
            item.iItem = r;
            item.pszText = (char*)cells[r][0];
            SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
            item.iSubItem = 1;
            item.pszText = (char*)cells[r][1];
            SendMessageA(list, LVM_SETITEMTEXTA, r, (LPARAM)&item);
        }
        m_window = list;
        MSG message;
        while (!m_stop && GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        DestroyWindow(list);
    }

    std::atomic<HWND> m_window;
    std::atomic<bool> m_stop;
    std::thread m_thread;
};

TEST(Driver, ReadsTheRowsOfAListView)
{
    ListViewThread owner;
    ASSERT_NE(owner.window(), nullptr);
    EXPECT_EQ(RW_listViewCount(owner.window()), 3);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(RW_listViewRows(owner.window(), rows));
    std::vector<std::vector<std::string>> expected = {
        {"Process a.exe", "New entry"}, {"Registry entry", ""}, {"File x", "deleted"}};
    EXPECT_EQ(rows, expected);
}

TEST(Driver, ReadsTheSettingsFormat)
{
    std::string ini = "; comment\r\ntop=1\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n"
                      "\"a=b\"=\"quoted\"\r\n[Other]\r\ntop=2\r\n";
    std::string value;
    EXPECT_TRUE(PD_iniValue(ini, "", "top", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(PD_iniValue(ini, "monitoredfiles", "0001", value));
    EXPECT_EQ(value, "$windows\\win.ini");
    EXPECT_TRUE(PD_iniValue(ini, "MonitoredFiles", "a=b", value));
    EXPECT_EQ(value, "quoted");
    EXPECT_TRUE(PD_iniValue(ini, "Other", "top", value));
    EXPECT_EQ(value, "2");
    EXPECT_FALSE(PD_iniValue(ini, "", "missing", value));
    EXPECT_TRUE(PD_iniHasSection(ini, "Other"));
    EXPECT_FALSE(PD_iniHasSection(ini, "top"));
}

} // namespace

namespace {

// A window station of its own, not the interactive one, with a desktop: a
// program started there runs as one of a non-interactive session does (a
// service, a task run whether the user is logged on or not).
class HiddenStation {
public:
    HiddenStation()
    {
        HWINSTA own = GetProcessWindowStation();
        m_station = CreateWindowStationA(NAME, 0, WINSTA_ALL_ACCESS, nullptr);
        if (m_station != nullptr && SetProcessWindowStation(m_station)) {
            m_desktop = CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
            SetProcessWindowStation(own);
        }
    }
    ~HiddenStation()
    {
        if (m_desktop != nullptr)
            CloseDesktop(m_desktop);
        if (m_station != nullptr)
            CloseWindowStation(m_station);
    }
    bool valid() const { return m_desktop != nullptr; }
    static std::string desktop() { return std::string(NAME) + "\\Default"; }

private:
    static const char* const NAME;
    HWINSTA m_station = nullptr;
    HDESK m_desktop = nullptr;
};

const char* const HiddenStation::NAME = "OrvaneHiddenStation";

} // namespace

// Started where no window can be shown (a non-interactive session; under
// Wine also a process without its X display): the run finishes its work
// without windows. It records and saves the snapshot, releases its lock,
// says in the log why nothing was shown, and ends with its own exit code;
// nothing waits for an answer.
TEST_F(Spine, ARunWithoutADisplaySavesItsSnapshotReleasesTheLockAndSaysWhy)
{
    HiddenStation station;
    ASSERT_TRUE(station.valid()) << GetLastError();
    m_driver = std::unique_ptr<Driver>(new Driver());
    prepare(*m_driver);
    m_driver->setDesktop(HiddenStation::desktop());
    ASSERT_TRUE(m_driver->run(ORVANE_EXE, "/logon", RUN_TIMEOUT_MS)) << m_driver->error();
    EXPECT_EQ(exitCode(), EXIT_NO_DISPLAY);
    EXPECT_EQ(setting("version"), "1.501") << "the snapshot is saved with its version record";
    EXPECT_FALSE(PD_exists(dataFile("orvane.tmp"))) << "the lock is released";
    EXPECT_FALSE(PD_regHasValue("checksPending"));
    EXPECT_TRUE(has(log(), "No window can be shown")) << log();
    expectDigestOfSettings();
}

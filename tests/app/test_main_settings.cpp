// Main's settings and the end of its run: the numeric settings brought into
// their ranges, the warning about an Orvane.ini that cannot be read and about
// files too large to read, and a final save of Orvane.ini that fails.
//
// Orvane.ini is written by each test; the control values of the program's
// registry key are put back afterwards.
#include "scanner_test_support.h"

#include "model/sessionEnd.h"
#include "model/userPort.h"
#include "scan/scanner.h"

#include "hashcode/sha1.h"
#include "t_assert.h"
#include "t_ini.h"
#include "ttable.h"

#include "assert_capture.h"
#include "dialog_answerer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_mainset");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

std::string sha1Of(const std::string& path)
{
    tHashCodeSha1 hash;
    char digest[41] = "";
    if (hash.hashFile(path.c_str()))
        hash.getHexDigest(digest, sizeof digest);
    return digest;
}

// A zero-filled file of `size` bytes, made without writing them.
void makeSizedFile(const std::string& path, DWORD size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    LONG high = 0;
    SetFilePointer(file, (LONG)size, &high, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
}

// A scanner that records one value in an area of its own, as every run
// changes the snapshot.
class RecordingScanner : public Scanner {
public:
    explicit RecordingScanner(RunContext& run) : Scanner(run) {}
    void run() override
    {
        tProfile area(PF_INI, "testArea", nullptr);
        if (!m_reporter->startSnapshot(area, MSG_AREA_CUSTOM_KEYS, false))
            return;
        area.setString("item", "new");
        m_reporter->endSnapshot();
    }
    bool applyAction(Problem*) override { return false; }
};

class RecordingMain : public TestMain {
public:
    void _createScanners(std::vector<Scanner*>& scanners) override
    {
        scanners.push_back(new RecordingScanner(*this));
    }
};

// The program's registry value `name`: its text, "" when missing.
std::string programValue(const char* name)
{
    tProfile registry(PF_READONLY, nullptr, nullptr);
    tstr text;
    registry.getString(name, text, "");
    return text.c_str();
}

class MainSettings : public testing::Test {
protected:
    MainSettings()
    {
        tProfile registry(PF_READONLY, nullptr, nullptr);
        m_hadDigest = registry.hasValue("configControl");
        m_digest = programValue("configControl");
        deleteSettings();
    }
    ~MainSettings() override
    {
        SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        deleteSettings();
        tProfile registry(0, nullptr, nullptr);
        if (m_hadDigest)
            registry.setString("configControl", m_digest.c_str());
        else
            registry.deleteValue("configControl");
        registry.deleteValue("checksPending");
    }

    // Orvane.ini with `content`, its digest stored as the program stores it.
    void install(const std::string& content)
    {
        ASSERT_TRUE(writeFile(settingsPath(), content));
        tProfile registry(0, nullptr, nullptr);
        registry.setString("configControl", sha1Of(settingsPath()).c_str());
    }
    static std::string storedDigest() { return programValue("configControl"); }

    // The general warnings about unreadable files among the problems.
    static std::vector<std::string> unreadable(const Main& main)
    {
        std::vector<std::string> items;
        for (const Problem* problem : main.m_problems)
            if (problem->m_kind == KIND_GENERAL_WARNING &&
                strcmp(problem->m_description.c_str(), "File cannot be read") == 0)
                items.push_back(problem->m_item.c_str());
        return items;
    }

    bool m_hadDigest;
    std::string m_digest;
};

// A hand-edited or damaged file must not make a logon run wait for years
// (holding its lock, so that every later start shows message 4), nor pace
// the scans outside 1..100.
TEST_F(MainSettings, NumericSettingsAreBroughtIntoTheirRanges)
{
    struct Case {
        bool logon;
        const char* lines;
        int delay, speed;
    };
    const Case cases[] = {
        {true, "DelayBeforeLogonChecks=999999999\r\nLogonCheckingSpeed=500\r\n", 3600, 100},
        {true, "DelayBeforeLogonChecks=-5\r\nLogonCheckingSpeed=0\r\n", 0, 1},
        {true, "DelayBeforeLogonChecks=3600\r\nLogonCheckingSpeed=1\r\n", 3600, 1},
        {true, "DelayBeforeLogonChecks=120\r\nLogonCheckingSpeed=40\r\nCheckingSpeed=7\r\n", 120, 40},
        {true, "", 0, 100},
        {false, "CheckingSpeed=-3\r\nDelayBeforeLogonChecks=99\r\n", 0, 1},
        {false, "CheckingSpeed=1000\r\n", 0, 100},
        {false, "CheckingSpeed=55\r\n", 0, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        install(std::string("\r\nversion=\"1.501\"\r\n") + c.lines);
        TestMain main;
        main.m_options.logon = c.logon;
        main._loadSettings();
        EXPECT_EQ(c.delay, main.m_logonDelay);
        EXPECT_EQ(c.speed, main.m_checkingSpeed);
        EXPECT_TRUE(main.m_problems.empty());
    }
}

// An Orvane.ini that cannot be read is kept read-only, so nothing the user
// confirms is stored: a general warning says so, once per run.
TEST_F(MainSettings, UnreadableSettingsFileIsReportedOncePerRun)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool notice; // the version cannot be read: the first-run notice shows
    };
    const Case cases[] = {
        {"zero byte inside", std::string("\r\nversion=\"1.501\"\r\n\0[testArea]\r\n", 32), false},
        {"big-endian mark", std::string("\xfe\xff\0v\0=\0\x31", 8), true},
        {"odd UTF-16", std::string("\xff\xfev\0e\0r\0s\0i\0o\0n\0=\0\x31\0.\0\x35\0\x30\0\x31\0\x32", 29),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install(c.bytes);
        AssertCapture capture;
        TestMain main;
        {
            DialogAnswerer answerer({IDOK}, c.notice ? 10000 : 200);
            main._loadSettings();
            answerer.finish();
            EXPECT_EQ(c.notice ? 1 : 0, answerer.answered());
        }
        // Met again in the same run: already told.
        main.warnUnreadableFile(settingsPath().c_str());
        std::vector<std::string> items = unreadable(main);
        ASSERT_EQ(1u, items.size());
        EXPECT_TRUE(TINI_sameName(items[0].c_str(), settingsPath().c_str())) << items[0];
        EXPECT_EQ(c.bytes, readFile(settingsPath()));
    }
}

// A file far too large to be read is unreadable: the user hears of it once,
// whether it is Orvane.ini or a file the library met (a language file).
TEST_F(MainSettings, FilesTooLargeToReadAreReportedOnce)
{
    TempFolder folder("orvane_mainset");
    std::string language = folder.file("Orvane_huge.loc");
    makeSizedFile(settingsPath(), TFILE_MAX_WHOLE_READ + 1);
    makeSizedFile(language, TFILE_MAX_WHOLE_READ + 1);
    {
        tTable table;
        EXPECT_FALSE(table.open(language.c_str(), TM_READ));
    }
    TestMain main;
    {
        // The first-run notice: the version cannot be read.
        DialogAnswerer answerer({IDOK}, 10000);
        main._loadSettings();
        answerer.finish();
    }
    main.warnUnreadableFile(language.c_str());
    std::vector<std::string> items = unreadable(main);
    ASSERT_EQ(2u, items.size());
    EXPECT_TRUE(TINI_sameName(items[0].c_str(), settingsPath().c_str())) << items[0];
    EXPECT_TRUE(TINI_sameName(items[1].c_str(), language.c_str())) << items[1];
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(settingsPath().c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(TFILE_MAX_WHOLE_READ + 1, data.nFileSizeLow);
}

// When Orvane.ini cannot be written at the end, the old file stays with its
// digest and its version record: the next run compares with the snapshot it
// holds, rather than taking every area as new. The user is told.
TEST_F(MainSettings, FailedFinalSaveKeepsTheOldFileAndWritesNoRecord)
{
    const std::string old = "\r\nversion=\"1.500\"\r\n\r\n[testArea]\r\nsnapshotDate=\"2024/01/01\"\r\n"
                            "item=\"old\"\r\n\r\n";
    install(old);
    const std::string digest = storedDigest();
    ASSERT_TRUE(SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_READONLY));
    {
        RecordingMain main;
        main.run();
        DialogAnswerer answerer({IDOK}, 5000);
        EXPECT_FALSE(main._saveState());
        answerer.finish();
        ASSERT_EQ(1, answerer.answered());
        EXPECT_NE(std::string::npos, answerer.texts()[0].find("Orvane.ini")) << answerer.texts()[0];
        EXPECT_EQ(old, readFile(settingsPath()));
        EXPECT_EQ(digest, storedDigest());
        // Writable again before the end: nothing is written late either.
        SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_EQ(old, readFile(settingsPath()));
    EXPECT_EQ(digest, storedDigest());
    EXPECT_NE(std::string::npos, readFile(tAssert::mainLogPath()).find("Cannot access"))
        << tAssert::mainLogPath();

    // The same run with a file that can be written stores all three.
    {
        RecordingMain main;
        main.run();
        EXPECT_TRUE(main._saveState());
    }
    EXPECT_EQ("new", snapshotText("testArea", "item"));
    EXPECT_EQ("1.501", snapshotText("", "version"));
    EXPECT_EQ(sha1Of(settingsPath()), storedDigest());
}

// An upgrade from a version that kept its snapshot in the registry: the
// registry's copy goes only once Orvane.ini holds it on disk. A file that
// cannot be written keeps both, and the old version record, so that the next
// run migrates again instead of taking everything in silently.
TEST_F(MainSettings, AFailedUpgradeKeepsTheOldSnapshotAndItsVersionRecord)
{
    const char* const runKey = "regSnapshot\\startup\\user-Run";
    {
        tProfile registry(0, nullptr, nullptr);
        registry.setString("version", "1.200");
        tProfile old(0, runKey, nullptr);
        ASSERT_TRUE(old.setString("Tool", "C:\\tools\\tool.exe"));
    }
    const std::string before = "\r\n[MonitoredFiles]\r\n0001=\"c:\\*\"\r\n\r\n";
    install(before);
    ASSERT_TRUE(SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_READONLY));
    {
        TestMain main;
        DialogAnswerer answerer({IDOK, IDOK, IDOK}, 5000);
        main._loadSettings();
        answerer.finish();
        ASSERT_EQ(2, answerer.answered()) << "the failure and the upgrade notice";
        EXPECT_NE(std::string::npos, answerer.texts()[0].find("Orvane.ini")) << answerer.texts()[0];
    }
    EXPECT_EQ(before, readFile(settingsPath()));
    EXPECT_EQ("1.200", programValue("version"));
    {
        tProfile old(PF_READONLY, runKey, nullptr);
        tstr text;
        EXPECT_TRUE(old.getString("Tool", text, "")) << "the old snapshot is kept";
        EXPECT_STREQ(text.c_str(), "C:\\tools\\tool.exe");
    }

    // Writable again: the next run migrates, writes, and only then deletes.
    ASSERT_TRUE(SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL));
    {
        TestMain main;
        DialogAnswerer answerer({IDOK, IDOK}, 5000);
        main._loadSettings();
        answerer.finish();
        EXPECT_EQ(1, answerer.answered()) << "the upgrade notice alone: the digest follows the file";
    }
    EXPECT_NE(std::string::npos, readFile(settingsPath()).find("C:\\tools\\tool.exe"))
        << "on disk before the old copy went";
    EXPECT_EQ("", programValue("version"));
    tProfile registry(0, nullptr, nullptr);
    EXPECT_FALSE(registry.hasSubkey("regSnapshot"));
    registry.deleteKey("regSnapshot", true);
    registry.deleteValue("version");
}

// A review port that takes a decision as Confirm does (into Orvane.ini as
// the run holds it), then is told that Windows ends the session, and reads
// the file on disk at that moment: after it the process may be gone.
class SessionEndingPort : public UserPort {
public:
    void showProgress(bool) override {}
    bool isProgressShown() const override { return false; }
    bool progress(int, int, const char*, const char*) override { return true; }
    int ask(const char*, unsigned) override { return IDOK; }
    void review(std::vector<Problem*>&, const RunOptions&, bool) override
    {
        tProfile area(PF_INI, "testArea", nullptr);
        area.setString("confirmed", "yes");
        saved = saveForSessionEnd();
        onDisk = readFile(settingsPath());
    }
    void about(bool) override {}
    void options() override {}
    void help(bool, int) override {}
    void term() override {}

    bool saved = false;
    std::string onDisk;
};

// A scanner with one problem to review.
class OneProblemScanner : public RecordingScanner {
public:
    explicit OneProblemScanner(RunContext& run) : RecordingScanner(run) {}
    void run() override
    {
        RecordingScanner::run();
        m_reporter->reportWarning(this, "something new", "item", PROBLEM_NEVER_NORMAL);
    }
};

class OneProblemMain : public TestMain {
public:
    void _createScanners(std::vector<Scanner*>& scanners) override
    {
        scanners.push_back(new OneProblemScanner(*this));
    }
};

TEST_F(MainSettings, TheEndOfTheWindowsSessionDuringTheReviewSavesTheDecisions)
{
    install("\r\nversion=\"1.501\"\r\n\r\n");
    SessionEndingPort port;
    {
        OneProblemMain main;
        main.setUserPort(&port);
        main.run();
        EXPECT_TRUE(port.saved);
        EXPECT_NE(std::string::npos, port.onDisk.find("confirmed=\"yes\"")) << port.onDisk;
        EXPECT_NE(std::string::npos, port.onDisk.find("item=\"new\"")) << port.onDisk;
        EXPECT_EQ(sha1Of(settingsPath()), storedDigest()) << "the next run finds its own file";
        main.setUserPort(nullptr);
    }
    EXPECT_NE(std::string::npos, readFile(tAssert::mainLogPath()).find("Windows is ending the session"));
    EXPECT_TRUE(saveForSessionEnd()) << "nothing registered once the review is over";
}

} // namespace

// A RegMonitoredExtensions list written by hand for an earlier version gets
// the command and add-in types after the user's own, once: an extension
// the user takes out afterwards stays out. The file's digest stays in step.
TEST_F(MainSettings, AStoredExtensionListGetsTheCommandTypesOnceAndKeepsTheUsersOwn)
{
    const std::string full = ".exe,.xyz,.cmd,.ps1,.wsf,.vbe,.jse,.lnk,.xll,.wll";
    install("\r\nversion=\"1.501\"\r\nRegMonitoredExtensions=\".exe,.xyz\"\r\n");
    {
        TestMain main;
        main._loadSettings();
        std::string read;
        for (int i = 0; i < main.m_options.regMonitoredExtensions.count(); ++i)
            read += std::string(i ? "," : "") + main.m_options.regMonitoredExtensions[i];
        EXPECT_EQ(read, full);
        EXPECT_TRUE(main.m_problems.empty());
    }
    EXPECT_EQ(snapshotText("", "RegMonitoredExtensions"), full);
    EXPECT_EQ(sha1Of(settingsPath()), storedDigest());

    // The user takes ".lnk" out again.
    const std::string own = ".exe,.xyz,.cmd,.ps1,.wsf,.vbe,.jse,.xll,.wll";
    install("\r\nversion=\"1.501\"\r\nRegMonitoredExtensions=\"" + own +
            "\"\r\nRegMonitoredExtensionsLevel=2\r\n");
    {
        TestMain main;
        main._loadSettings();
        ASSERT_EQ(main.m_options.regMonitoredExtensions.count(), 9);
        EXPECT_STREQ(main.m_options.regMonitoredExtensions[8], ".wll");
    }
    EXPECT_EQ(snapshotText("", "RegMonitoredExtensions"), own);

    // Without a stored list: the default, which has them, and nothing written.
    install("\r\nversion=\"1.501\"\r\n");
    {
        TestMain main;
        main._loadSettings();
        ASSERT_EQ(main.m_options.regMonitoredExtensions.count(), 25);
        EXPECT_STREQ(main.m_options.regMonitoredExtensions[17], ".cmd");
    }
    EXPECT_FALSE(snapshotHas("", "RegMonitoredExtensions"));
    EXPECT_FALSE(snapshotHas("", "RegMonitoredExtensionsLevel"));
}

// End-to-end tests of the program's windows: the progress gauge and its
// Cancel, the about box at logon (timed, in a thread of its own, while the
// checks go on) and on request, the French language file beside the program,
// the recording mode, and the program's end while its windows are up.
//
// The program runs from a copy in a folder of its own, so that about.txt and
// the language files can lie beside it. The test driver finds its windows,
// reads and presses their controls by id, and saves a picture of each one
// under the screenshot folder (e2e-<test>-...png).
#include "driver.h"
#include "program_data.h"
#include "remote_window.h"
#include "temp_folder.h"

#include "win32/wresource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD RUN_TIMEOUT_MS = 180000;
const DWORD WINDOW_TIMEOUT_MS = 60000;

const DWORD EXIT_CHECKS_RUN = 0;
const DWORD EXIT_NO_CHECKS = 0x10000000;

const char FRENCH_FILE[] = ORVANE_TEST_DATA "/../../loc/Orvane_fr.loc";

// The program's texts, written out here rather than taken from its catalogue.
const char FIRST_RUN_TEXT[] = "is running for the first time";
const char LOG_ABORTED[] = "User aborted the checks";
const char LOG_CHECKS_DONE[] = "All checks performed. Status=0.";
const char LOG_AREA_CREATED[] = "-- Creation of the snapshot for the area: ";
const char LOG_PROCESSES_CREATED[] = "-- Creation of the snapshot for the area: \"Running processes\"";
const char LOG_STARTUP_KEYS_CREATED[] =
    "-- Creation of the snapshot for the area: \"Startup keys in registry\"";

// A settled installation: this version's record, a small list of files.
const char SETTLED_SETTINGS[] = "version=1.501\r\n\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The progress gauge: a dialog whose only control is its Cancel button.
bool isGauge(HWND window)
{
    return RW_controlIds(window) == std::vector<int>({IDCANCEL});
}

// The about box: a dialog with the version line.
bool isAboutBox(HWND window)
{
    return RW_controlText(window, IDC_ABOUT_VERSION).compare(0, 8, "Version ") == 0;
}

void clearProgramKey()
{
    for (const char* value :
         {"configControl", "checksPending", "version", "showAboutBoxAtStartup", "localizeFile", "helpPath"})
        PD_regDeleteValue(value);
}

class UiRuns : public testing::Test {
protected:
    UiRuns() : m_appData("e2e_ui_appdata"), m_program("e2e_ui_program") {}

    void SetUp() override
    {
        clearProgramKey();
        ASSERT_TRUE(CopyFileA(ORVANE_EXE, exe().c_str(), FALSE)) << ORVANE_EXE;
    }
    void TearDown() override { clearProgramKey(); }

    std::string exe() const { return m_program.file("orvane.exe"); }
    std::string beside(const char* name) const { return m_program.file(name); }
    std::string dataFile(const char* name) const { return PD_dataFile(m_appData.path(), name); }
    std::string log() const { return PD_readFile(dataFile("Orvane.log")); }
    std::string debugLog() const { return PD_readFile(dataFile("Orvane.debug.log")); }
    std::string setting(const char* name) const
    {
        std::string value;
        PD_iniValue(PD_readFile(dataFile("Orvane.ini")), "", name, value);
        return value;
    }

    // Orvane.ini as given; with `digest`, as the program left it.
    void install(const std::string& settings, bool digest)
    {
        ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
        ASSERT_TRUE(PD_writeFile(dataFile("Orvane.ini"), settings));
        if (digest) {
            ASSERT_TRUE(PD_regSetString("configControl", PD_sha1File(dataFile("Orvane.ini"))));
        }
    }

    // Starts the program with a new driver that saves every window it sees.
    bool start(const std::string& arguments, const char* picturePrefix)
    {
        m_driver.reset(new Driver());
        m_driver->setAppData(m_appData.path());
        m_driver->setScreenshots(ORVANE_SCREENSHOTS, std::string("e2e-") + picturePrefix);
        bool started = m_driver->start(exe(), arguments);
        EXPECT_TRUE(started) << m_driver->error();
        return started;
    }
    bool finish()
    {
        bool ended = m_driver->wait(RUN_TIMEOUT_MS);
        EXPECT_TRUE(ended) << (m_driver->timedOut() ? "time-out" : m_driver->error());
        return ended;
    }
    Driver& driver() { return *m_driver; }

    // Nothing was left unfreed: no leak report, neither in a box nor in the log.
    void expectNoLeakReport()
    {
        for (const DriverWindow& window : driver().windows())
            EXPECT_EQ(window.caption.find("TCOUNT"), std::string::npos)
                << window.caption << ": " << window.text;
        EXPECT_FALSE(has(debugLog(), "resource")) << debugLog();
    }

    TempFolder m_appData;
    TempFolder m_program;
    std::unique_ptr<Driver> m_driver;
};

} // namespace

// A first run at the slowest speed: the gauge shows the process checks, its
// Cancel ends the run there.
TEST_F(UiRuns, GaugeCancelledDuringTheProcessChecks)
{
    install("CheckingSpeed=1\r\n\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n", false);
    ASSERT_TRUE(start("", "cancel"));
    HWND gauge = driver().waitForWindow(
        [](HWND window) { return isGauge(window) && has(RW_text(window), "Running processes"); },
        WINDOW_TIMEOUT_MS);
    ASSERT_NE(gauge, nullptr) << "no gauge over the process checks";
    EXPECT_EQ(RW_text(gauge), "Orvane - Checking \"Running processes\"");
    EXPECT_EQ(RW_controlText(gauge, IDCANCEL), "Cancel");
    EXPECT_NE(GetWindowThreadProcessId(gauge, nullptr), driver().mainThreadId()) << "a thread of its own";
    driver().screenshot(gauge, "gauge");
    RW_press(gauge, IDCANCEL);
    ASSERT_TRUE(finish());

    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    ASSERT_EQ(driver().windows().size(), 1u) << "the first-run notice only";
    EXPECT_TRUE(has(driver().windows()[0].text, FIRST_RUN_TEXT));
    std::string text = log();
    EXPECT_TRUE(has(text, LOG_PROCESSES_CREATED)) << text;
    EXPECT_TRUE(has(text, LOG_ABORTED)) << text;
    EXPECT_FALSE(has(text, LOG_STARTUP_KEYS_CREATED)) << "no later area was started:\n" << text;
    EXPECT_FALSE(has(text, LOG_CHECKS_DONE)) << text;
    EXPECT_FALSE(PD_regHasValue("checksPending"));
    EXPECT_EQ(setting("version"), "") << "an aborted run writes no version record";
    expectNoLeakReport();
}

// At logon the about box shows for 4 seconds in its own thread while the
// checks go on; its check box, cleared, is stored at the end of the run.
TEST_F(UiRuns, AboutBoxAtLogon)
{
    install(SETTLED_SETTINGS, true);

    ASSERT_TRUE(start("/logon", "logon"));
    HWND about = driver().waitForWindow(isAboutBox, WINDOW_TIMEOUT_MS);
    ASSERT_NE(about, nullptr);
    DWORD shown = GetTickCount();
    EXPECT_NE(GetWindowThreadProcessId(about, nullptr), driver().mainThreadId());
    EXPECT_EQ(RW_text(about), "About Orvane");
    EXPECT_EQ(RW_controlText(about, IDC_ABOUT_VERSION), "Version 1.501");
    EXPECT_TRUE(RW_isChecked(about, IDC_ABOUT_AT_STARTUP));
    driver().screenshot(about, "about");
    // The checks go on behind it: the first area is logged while it is up.
    bool checking = false;
    EXPECT_TRUE(driver().waitUntil(
        [&] {
            if (IsWindow(about) && has(log(), LOG_AREA_CREATED))
                checking = true;
            return !IsWindow(about);
        },
        30000));
    DWORD open = GetTickCount() - shown;
    EXPECT_TRUE(checking) << "no check ran while the about box was up:\n" << log();
    EXPECT_GE(open, 2500u);
    EXPECT_LE(open, 15000u);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    EXPECT_TRUE(driver().windows().empty()) << driver().windows()[0].text;
    EXPECT_TRUE(has(log(), LOG_CHECKS_DONE)) << log();
    DWORD stored = 0;
    EXPECT_TRUE(PD_regDword("showAboutBoxAtStartup", stored));
    EXPECT_EQ(stored, 1u);

    // The user clears the check box: the box stays until OK, and the choice
    // is stored at the end.
    ASSERT_TRUE(start("/logon", "logon-cleared"));
    about = driver().waitForWindow(isAboutBox, WINDOW_TIMEOUT_MS);
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(RW_setCheck(about, IDC_ABOUT_AT_STARTUP, false));
    driver().waitUntil([] { return false; }, 6000);
    EXPECT_TRUE(IsWindow(about)) << "kept open after the user's click";
    driver().screenshot(about, "about-cleared");
    RW_press(about, IDOK);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    EXPECT_TRUE(PD_regDword("showAboutBoxAtStartup", stored));
    EXPECT_EQ(stored, 0u);

    // The next logon shows none.
    ASSERT_TRUE(start("/logon", "logon-none"));
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    for (const DriverWindow& window : driver().passiveWindows())
        EXPECT_NE(window.caption, "About Orvane");
    EXPECT_TRUE(PD_regDword("showAboutBoxAtStartup", stored));
    EXPECT_EQ(stored, 0u);
    expectNoLeakReport();
}

// On request the about box is modal; about.txt beside the program shows in it.
TEST_F(UiRuns, AboutCommandClosedWithOk)
{
    install(SETTLED_SETTINGS, true);
    ASSERT_TRUE(
        PD_writeFile(beside("about.txt"), "Orvane watches the places from which software starts.\r\n"));
    ASSERT_TRUE(start("/cmd=about", "about-command"));
    driver().answer("About Orvane", DRIVER_HOLD);
    HWND about = driver().waitForWindow(isAboutBox, WINDOW_TIMEOUT_MS);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(about, nullptr), driver().mainThreadId())
        << "modal, on the main thread";
    EXPECT_EQ(RW_controlText(about, IDC_ABOUT_NAME), "Orvane");
    EXPECT_EQ(RW_controlText(about, IDC_ABOUT_SLOGAN), "Keep your Windows clean");
    EXPECT_EQ(RW_controlText(about, IDC_ABOUT_AT_STARTUP), "Show this about box at startup");
    EXPECT_TRUE(has(RW_controlText(about, IDC_ABOUT_TEXT), "Orvane watches the places"));
    driver().screenshot(about, "about");
    RW_press(about, IDOK);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_NO_CHECKS);
    DWORD stored = 0;
    EXPECT_TRUE(PD_regDword("showAboutBoxAtStartup", stored));
    EXPECT_EQ(stored, 1u);
    expectNoLeakReport();
}

// The French file beside the program: the about box and the gauge of a logon
// run speak French. A short logon delay keeps the gauge up a while.
TEST_F(UiRuns, FrenchLogonRun)
{
    install(std::string("DelayBeforeLogonChecks=2\r\n") + SETTLED_SETTINGS, true);
    ASSERT_TRUE(CopyFileA(FRENCH_FILE, beside("Orvane_fr.loc").c_str(), FALSE));
    ASSERT_TRUE(start("/logon", "french"));
    // The gauge first: it goes with the checks, the about box stays 4 seconds.
    HWND gauge = driver().waitForWindow(isGauge, WINDOW_TIMEOUT_MS);
    ASSERT_NE(gauge, nullptr);
    Sleep(300); // its text painted
    EXPECT_EQ(RW_controlText(gauge, IDCANCEL), "Annuler");
    driver().screenshot(gauge, "gauge");
    HWND about = driver().waitForWindow(isAboutBox, WINDOW_TIMEOUT_MS);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(RW_text(about), "\xC0 propos de Orvane");
    EXPECT_EQ(RW_controlText(about, IDC_ABOUT_SLOGAN), "Gardez votre Windows propre");
    EXPECT_EQ(RW_controlText(about, IDC_ABOUT_AT_STARTUP), "Afficher cette fen\xEAtre au d\xE9marrage");
    driver().screenshot(about, "about");
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    EXPECT_TRUE(has(log(), "Toutes les v\xE9rifications ont \xE9t\xE9 effectu\xE9\x65s.")) << log();
}

// localizeFile "+": the run writes Orvane_.loc beside the program with the
// messages and the sections of the windows it opened; the about box (its
// texts come from the program) has none.
TEST_F(UiRuns, RecordingModeWritesTheWindowsSections)
{
    install(SETTLED_SETTINGS, true);
    ASSERT_TRUE(PD_regSetString("localizeFile", "+"));
    ASSERT_TRUE(start("/logon", "recording"));
    ASSERT_NE(driver().waitForWindow(isAboutBox, WINDOW_TIMEOUT_MS), nullptr);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    std::string bytes = PD_readFile(beside("Orvane_.loc"));
    ASSERT_GT(bytes.size(), 2u);
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "a recorded file is UTF-16";
    std::wstring wide((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
    std::string text(wide.begin(), wide.end()); // the recorded texts are ASCII
    EXPECT_TRUE(has(text, "#messages\r\n")) << text.substr(0, 200);
    EXPECT_TRUE(has(text, "\r\n118\t\tUser aborted the checks\r\n"));
    EXPECT_TRUE(has(text, "\r\n#window wdlgGauge\t\t\r\n2\t\tCancel\r\n#end\r\n")) << text;
    EXPECT_FALSE(has(text, "wdlgAbout"));
}

// The program is asked to close (as at the end of a Windows session, or by
// another program) while the gauge and the about box are up: it ends at once,
// the run counted as aborted.
TEST_F(UiRuns, ClosingWhileItsWindowsAreUpNeverHangs)
{
    install(std::string("LogonCheckingSpeed=1\r\n") + SETTLED_SETTINGS, true);
    ASSERT_TRUE(start("/logon", "close"));
    ASSERT_NE(driver().waitForWindow(isAboutBox, WINDOW_TIMEOUT_MS), nullptr);
    ASSERT_NE(driver().waitForWindow(isGauge, WINDOW_TIMEOUT_MS), nullptr);
    DWORD start = GetTickCount();
    for (HWND window : RW_topWindows(driver().processId(), nullptr))
        PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(driver().wait(60000)) << "the program did not end";
    EXPECT_LT(GetTickCount() - start, 30000u);
    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    EXPECT_TRUE(has(log(), LOG_ABORTED)) << log();
    expectNoLeakReport();
}

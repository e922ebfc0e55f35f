// End-to-end tests of the options dialog (orvane.exe /options), driven as a
// user would: the test driver fills its fields, presses its buttons and menu
// items, answers its message boxes and saves a picture of each window under
// the screenshot folder (e2e-options-...png).
//
// Cases that can share a run of the program share it: the number checks with
// Cancel; the list editors with the options dialog then cancelled; OK on a
// file that cannot be written, then can; the check run after them.
#include "model/messages.h"
#include "ui/resource.h"

#include "driver.h"
#include "program_data.h"
#include "remote_window.h"
#include "temp_folder.h"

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
const char RANGE_1_100[] = "Please enter a value between 1 and 100";
const char RANGE_0_3600[] = "Please enter a value between 0 and 3600";
const char CANNOT_ACCESS[] = "Cannot access \"";
const char CANNOT_READ[] = "File cannot be read";
const char CHANGED_OUTSIDE[] = "Settings have been changed outside Orvane";

// The registry key the custom list of the tests watches.
const char TEST_KEY[] = "Software\\OrvaneOptionsTest";

const char SETTLED_SETTINGS[] = "version=1.501\r\n\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool hasControl(HWND window, int id)
{
    for (int control : RW_controlIds(window))
        if (control == id)
            return true;
    return false;
}

bool isOptions(HWND window)
{
    return hasControl(window, IDC_OPTIONS_DELAY) && hasControl(window, IDC_OPTIONS_NOTICE);
}

// The control that has the keyboard focus in the thread of `window`.
HWND focusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

void clearProgramKey()
{
    for (const char* value : {"configControl", "checksPending", "version", "localizeFile", "WebSearchCommand",
                              "ShowContentCommand", "dlgOptionswindowPosition"})
        PD_regDeleteValue(value);
    RegDeleteKeyA(HKEY_CURRENT_USER, TEST_KEY);
}

class OptionsRuns : public testing::Test {
protected:
    OptionsRuns() : m_appData("e2e_options_appdata"), m_program("e2e_options_program") {}

    void SetUp() override
    {
        clearProgramKey();
        ASSERT_TRUE(CopyFileA(ORVANE_EXE, exe().c_str(), FALSE)) << ORVANE_EXE;
    }
    void TearDown() override
    {
        SetFileAttributesA(settingsFile().c_str(), FILE_ATTRIBUTE_NORMAL);
        clearProgramKey();
    }

    std::string exe() const { return m_program.file("orvane.exe"); }
    std::string settingsFile() const { return PD_dataFile(m_appData.path(), "Orvane.ini"); }
    std::string settings() const { return PD_readFile(settingsFile()); }
    std::string log() const { return PD_readFile(PD_dataFile(m_appData.path(), "Orvane.log")); }
    std::string setting(const char* section, const char* name) const
    {
        std::string value;
        PD_iniValue(settings(), section, name, value);
        return value;
    }
    std::string keptDigest() const
    {
        std::string digest;
        PD_regString("configControl", digest);
        return digest;
    }

    // Orvane.ini as given; with `digest`, as the program left it.
    void install(const std::string& content, bool digest)
    {
        ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
        ASSERT_TRUE(PD_writeFile(settingsFile(), content));
        if (digest) {
            ASSERT_TRUE(PD_regSetString("configControl", PD_sha1File(settingsFile())));
        }
    }

    // Starts the program with a driver that keeps the named windows open
    // (the test presses their buttons) and answers the message boxes.
    bool start(const std::string& arguments, const char* picturePrefix, std::vector<std::string> held)
    {
        m_driver.reset(new Driver());
        m_driver->setAppData(m_appData.path());
        m_driver->setScreenshots(ORVANE_SCREENSHOTS, std::string("e2e-options-") + picturePrefix);
        for (const std::string& caption : held)
            m_driver->answer(caption, DRIVER_HOLD);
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

    HWND waitForCaption(const std::string& caption)
    {
        HWND window =
            driver().waitForWindow([&](HWND w) { return RW_text(w) == caption; }, WINDOW_TIMEOUT_MS);
        EXPECT_NE(window, nullptr) << "no window \"" << caption << "\"";
        return window;
    }
    HWND waitForOptions()
    {
        HWND window = driver().waitForWindow(isOptions, WINDOW_TIMEOUT_MS);
        EXPECT_NE(window, nullptr) << "no options dialog";
        return window;
    }

    // Waits until a message box holding `part` was shown and answered, and
    // returns its text ("" when none came). Boxes seen before are not counted.
    std::string answeredBox(const std::string& part)
    {
        std::string text;
        bool seen = driver().waitUntil(
            [&] {
                const std::vector<DriverWindow>& windows = driver().windows();
                for (size_t i = m_boxesSeen; i < windows.size(); ++i)
                    if (has(windows[i].text, part) && windows[i].button != DRIVER_HOLD &&
                        !IsWindow(windows[i].window)) {
                        text = windows[i].text;
                        m_boxesSeen = i + 1;
                        return true;
                    }
                return false;
            },
            WINDOW_TIMEOUT_MS);
        EXPECT_TRUE(seen) << "no box with \"" << part << "\"";
        return text;
    }
    // Presses OK in the options dialog and waits for the box it brings.
    std::string okGivesBox(HWND options, const std::string& part)
    {
        RW_press(options, IDOK);
        std::string text = answeredBox(part);
        EXPECT_TRUE(IsWindow(options)) << "the options dialog stays open";
        return text;
    }
    void resetBoxes() { m_boxesSeen = 0; }

    TempFolder m_appData;
    TempFolder m_program;
    std::unique_ptr<Driver> m_driver;
    size_t m_boxesSeen = 0;
};

// A key of the test under HKEY_CURRENT_USER with one value.
void setTestValue(const char* name, const char* text)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, TEST_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
    RegCloseKey(key);
}

} // namespace

// The fields show the stored settings (a speed out of range as the program
// uses it); every number is checked, in its order, with the focus put on the
// wrong one, and nothing at all is stored; Cancel leaves the file, its digest
// (even one that does not match: the next run must still see the outside
// change) and the registry as they were.
TEST_F(OptionsRuns, NumbersAreCheckedAndCancelChangesNothing)
{
    const std::string content = "version=1.501\r\nCheckingSpeed=80\r\nLogonCheckingSpeed=500\r\n"
                                "ShowGaugeAtLogon=0\r\n\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n";
    install(content, false);
    const std::string stale(40, 'a');
    ASSERT_TRUE(PD_regSetString("configControl", stale));
    ASSERT_TRUE(PD_regSetString("WebSearchCommand", "https://search.example/?q=%s"));

    ASSERT_TRUE(start("/options", "numbers", {"Orvane options"}));
    HWND options = waitForOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(RW_text(options), "Orvane options");
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_SPEED), "80");
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_LOGON_SPEED), "100");
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_DELAY), "0");
    EXPECT_FALSE(RW_isChecked(options, IDC_OPTIONS_SHOW_GAUGE));
    EXPECT_FALSE(RW_isChecked(options, IDC_OPTIONS_MONITOR_DELETED));
    EXPECT_TRUE(RW_isChecked(options, IDC_OPTIONS_EVENT_LOG)) << "on by default";
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_WEB_SEARCH), "https://search.example/?q=%s");
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_VOLATILE), DEFAULT_MESSAGES[MSG_DEFAULT_VOLATILE_FILES]);
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_IGNORED), DEFAULT_MESSAGES[MSG_DEFAULT_IGNORED_FILES]);
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_SHOW_CONTENT),
              DEFAULT_MESSAGES[MSG_DEFAULT_SHOW_CONTENT_COMMAND]);
    driver().screenshot(options, "dialog");

    // Every number wrong, the check boxes changed: the first field checked
    // is the logon speed, then the speed, then the delay.
    RW_setControlText(options, IDC_OPTIONS_LOGON_SPEED, "0");
    RW_setControlText(options, IDC_OPTIONS_SPEED, "0");
    RW_setControlText(options, IDC_OPTIONS_DELAY, "3601");
    RW_setCheck(options, IDC_OPTIONS_SHOW_GAUGE, true);
    RW_setCheck(options, IDC_OPTIONS_MONITOR_DELETED, true);
    RW_setControlText(options, IDC_OPTIONS_VOLATILE, "*.tmp");
    const struct {
        int field;
        const char* told;
        const char* fixed; // then typed in
    } checks[] = {
        {IDC_OPTIONS_LOGON_SPEED, RANGE_1_100, "1"},
        {IDC_OPTIONS_SPEED, RANGE_1_100, "100"},
        {IDC_OPTIONS_DELAY, RANGE_0_3600, nullptr},
    };
    for (const auto& check : checks) {
        okGivesBox(options, check.told);
        EXPECT_EQ(focusOf(options), GetDlgItem(options, check.field)) << check.field;
        EXPECT_EQ(settings(), content) << "nothing stored, not even the check boxes";
        if (check.fixed)
            RW_setControlText(options, check.field, check.fixed);
    }
    RW_press(options, IDCANCEL);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_NO_CHECKS);
    EXPECT_EQ(driver().windows().size(), 4u) << "the dialog and its three boxes";
    EXPECT_EQ(settings(), content);
    EXPECT_EQ(keptDigest(), stale) << "the outside change is still seen by the next run";
    std::string web;
    EXPECT_TRUE(PD_regString("WebSearchCommand", web));
    EXPECT_EQ(web, "https://search.example/?q=%s");
}

// The list editors: a malformed line is shown with message 144 and the
// editor comes back with the user's text; a list with blank lines is stored
// as 0001, 0002 at once, and stays stored when the options dialog is then
// cancelled; a cancelled editor leaves its list alone. Then OK on a file that
// cannot be written (read-only, then held by another program) keeps the
// dialog open with the user's values and stores nothing; once it can be
// written, OK stores everything, a field left at its default deletes its
// value, and the digest follows. The next check run reports no outside change
// and watches the custom key.
TEST_F(OptionsRuns, ListsThenOkThenTheNextCheckRun)
{
    install(std::string("IgnoredFiles=*.bak\r\n") + SETTLED_SETTINGS +
                "\r\n[regSnapshot\\custom]\r\nsnapshotDate=2026/01/01\r\n",
            true);
    ASSERT_TRUE(PD_regSetString("WebSearchCommand", "https://search.example/?q=%s"));

    // ---- The lists, then Cancel.
    ASSERT_TRUE(
        start("/options", "lists",
              {"Orvane options", "Custom registry keys", "Directories and files", "Regional options"}));
    HWND options = waitForOptions();
    ASSERT_NE(options, nullptr);
    RW_menuCommand(options, IDM_OPTIONS_CUSTOM_KEYS);
    HWND editor = waitForCaption("Custom registry keys");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(RW_controlText(editor, IDC_EDIT_TEXT), "");
    const std::string typed = "\r\nHKEY_CURRENT_USER\\Software\\OrvaneOptionsTest\\*\r\n\r\n"
                              "   HKEY_NOWHERE\\Software\\Test\\*  \r\n\r\n\r\n"
                              "HKEY_CURRENT_USER\\Software\\OrvaneOptionsTest\\Other\r\n";
    RW_setControlText(editor, IDC_EDIT_TEXT, typed);
    RW_press(editor, IDOK);
    std::string told = answeredBox("Syntax error on");
    EXPECT_TRUE(has(told, "Syntax error on \"HKEY_NOWHERE\\Software\\Test\\*\"")) << told;
    HWND again = driver().waitForWindow(
        [&](HWND w) { return w != editor && RW_text(w) == "Custom registry keys"; }, WINDOW_TIMEOUT_MS);
    ASSERT_NE(again, nullptr) << "the editor opens again";
    EXPECT_EQ(RW_controlText(again, IDC_EDIT_TEXT), typed) << "with the user's text";
    driver().screenshot(again, "editor");
    const std::string fixed = "\r\nHKEY_CURRENT_USER\\Software\\OrvaneOptionsTest\\*\r\n\r\n\r\n"
                              "HKEY_CURRENT_USER\\Software\\OrvaneOptionsTest\\Other\r\n\r\n";
    RW_setControlText(again, IDC_EDIT_TEXT, fixed);
    RW_press(again, IDOK);
    ASSERT_TRUE(driver().waitUntil([&] { return !IsWindow(again); }, WINDOW_TIMEOUT_MS));
    ASSERT_TRUE(driver().waitUntil(
        [&] { return has(settings(), "[MonitoredRegistryKeys]") && keptDigest() == PD_sha1File(settingsFile()); },
        10000))
        << "the list is stored at once, and the digest follows it";
    EXPECT_EQ(setting("MonitoredRegistryKeys", "0001"), "HKEY_CURRENT_USER\\Software\\OrvaneOptionsTest\\*");
    EXPECT_EQ(setting("MonitoredRegistryKeys", "0002"),
              "HKEY_CURRENT_USER\\Software\\OrvaneOptionsTest\\Other");
    EXPECT_EQ(setting("MonitoredRegistryKeys", "0003"), "");
    const std::string withLists = settings();

    RW_menuCommand(options, IDM_OPTIONS_DIRECTORIES);
    editor = waitForCaption("Directories and files");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(RW_controlText(editor, IDC_EDIT_TEXT), "$windows\\win.ini\r\n");
    RW_setControlText(editor, IDC_EDIT_TEXT, "C:\\Elsewhere\\*\r\n");
    RW_press(editor, IDCANCEL);
    ASSERT_TRUE(driver().waitUntil([&] { return !IsWindow(editor); }, WINDOW_TIMEOUT_MS));
    EXPECT_EQ(settings(), withLists) << "a cancelled editor changes nothing";

    RW_menuCommand(options, IDM_OPTIONS_REGIONAL);
    HWND regional = waitForCaption("Orvane - Regional options");
    ASSERT_NE(regional, nullptr);
    driver().screenshot(regional, "regional");
    RW_press(regional, IDOK);
    ASSERT_TRUE(driver().waitUntil([&] { return !IsWindow(regional); }, WINDOW_TIMEOUT_MS));

    RW_press(options, IDCANCEL);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_NO_CHECKS);
    EXPECT_EQ(settings(), withLists) << "the lists stay stored";
    EXPECT_EQ(keptDigest(), PD_sha1File(settingsFile()));

    // ---- OK on a file that cannot be written, then can.
    ASSERT_TRUE(SetFileAttributesA(settingsFile().c_str(), FILE_ATTRIBUTE_READONLY));
    resetBoxes();
    ASSERT_TRUE(start("/options", "ok", {"Orvane options"}));
    options = waitForOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_IGNORED), "*.bak");
    RW_setControlText(options, IDC_OPTIONS_LOGON_SPEED, "50");
    RW_setControlText(options, IDC_OPTIONS_DELAY, "3600");
    RW_setCheck(options, IDC_OPTIONS_SHOW_GAUGE, false);
    RW_setCheck(options, IDC_OPTIONS_RESET_COUNTERS, true);
    RW_setCheck(options, IDC_OPTIONS_MONITOR_DELETED, true);
    RW_setCheck(options, IDC_OPTIONS_EVENT_LOG, false);
    RW_setControlText(options, IDC_OPTIONS_WEB_SEARCH, DEFAULT_MESSAGES[MSG_DEFAULT_WEB_SEARCH_COMMAND]);
    RW_setControlText(options, IDC_OPTIONS_VOLATILE, "*.tmp,*.log");
    RW_setControlText(options, IDC_OPTIONS_IGNORED, DEFAULT_MESSAGES[MSG_DEFAULT_IGNORED_FILES]);

    told = okGivesBox(options, CANNOT_ACCESS);
    EXPECT_TRUE(has(told, "Orvane.ini")) << told;
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_DELAY), "3600") << "the user's values stay";
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_VOLATILE), "*.tmp,*.log");
    EXPECT_TRUE(RW_isChecked(options, IDC_OPTIONS_RESET_COUNTERS));
    EXPECT_EQ(settings(), withLists);
    EXPECT_TRUE(PD_regHasValue("WebSearchCommand")) << "nothing stored";

    ASSERT_TRUE(SetFileAttributesA(settingsFile().c_str(), FILE_ATTRIBUTE_NORMAL));
    HANDLE held = CreateFileA(settingsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Held while the dialog reads it again for OK: it cannot be read then.
    told = okGivesBox(options, "Orvane.ini");
    CloseHandle(held);
    EXPECT_EQ(settings(), withLists);
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_DELAY), "3600");

    RW_press(options, IDOK);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_NO_CHECKS);
    EXPECT_EQ(setting("", "DelayBeforeLogonChecks"), "3600");
    EXPECT_EQ(setting("", "LogonCheckingSpeed"), "50");
    EXPECT_EQ(setting("", "CheckingSpeed"), "100");
    EXPECT_EQ(setting("", "ShowGaugeAtLogon"), "0");
    EXPECT_EQ(setting("", "ResetProcessCountersAtNextLogon"), "1");
    EXPECT_EQ(setting("", "MonitorDeletedFiles"), "1");
    EXPECT_EQ(setting("", "EventLog"), "0");
    EXPECT_EQ(setting("", "VolatileFiles"), "*.tmp,*.log");
    EXPECT_FALSE(has(settings(), "IgnoredFiles")) << "left at its default: deleted";
    EXPECT_FALSE(PD_regHasValue("WebSearchCommand")) << "left at its default: deleted";
    EXPECT_FALSE(PD_regHasValue("ShowContentCommand"));
    EXPECT_EQ(setting("MonitoredRegistryKeys", "0001"), "HKEY_CURRENT_USER\\Software\\OrvaneOptionsTest\\*");
    EXPECT_EQ(keptDigest(), PD_sha1File(settingsFile()));

    // ---- The next check run: no outside change, the custom key watched.
    setTestValue("Watched", "C:\\Tools\\watched.exe");
    resetBoxes();
    ASSERT_TRUE(start("", "check-run", {}));
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_CHECKS_RUN);
    for (const DriverWindow& window : driver().windows())
        EXPECT_FALSE(has(window.text, CHANGED_OUTSIDE)) << window.text;
    std::string text = log();
    EXPECT_FALSE(has(text, CHANGED_OUTSIDE)) << text;
    EXPECT_TRUE(has(text, "OrvaneOptionsTest") && has(text, "Watched")) << "the value is reported:\n" << text;
}

// A file that cannot be read (a zero byte inside) is said so when the dialog
// opens, and neither OK nor a list editor writes over it.
TEST_F(OptionsRuns, UnreadableSettingsFileIsNeverOverwritten)
{
    const char bytes[] = "version=1.501\r\nCheckingSpeed=80\r\n\0\r\n[MonitoredFiles]\r\n0001=C:\\x\r\n";
    const std::string content(bytes, sizeof bytes - 1);
    install(content, true);
    const std::string digest = keptDigest();
    ASSERT_TRUE(start("/options", "unreadable", {"Orvane options"}));
    std::string told = answeredBox(CANNOT_READ);
    EXPECT_TRUE(has(told, "Orvane.ini")) << told;
    HWND options = waitForOptions();
    ASSERT_NE(options, nullptr);
    told = okGivesBox(options, CANNOT_READ);
    RW_menuCommand(options, IDM_OPTIONS_CUSTOM_KEYS);
    told = answeredBox(CANNOT_READ);
    EXPECT_TRUE(IsWindow(options));
    RW_press(options, IDCANCEL);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_NO_CHECKS);
    for (const DriverWindow& window : driver().windows())
        EXPECT_NE(window.caption, "Custom registry keys") << "no editor on a list that could not be read";
    EXPECT_EQ(settings(), content);
    EXPECT_EQ(keptDigest(), digest);
}

// With the French file beside the program: the dialog, its box, a list
// editor and the regional options speak French.
TEST_F(OptionsRuns, InFrench)
{
    install(SETTLED_SETTINGS, true);
    ASSERT_TRUE(CopyFileA(FRENCH_FILE, m_program.file("Orvane_fr.loc").c_str(), FALSE));
    ASSERT_TRUE(
        start("/options", "french", {"Options d'Orvane", "Dossiers et fichiers", "Options r\xE9gionales"}));
    HWND options = waitForCaption("Options d'Orvane");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_SPEED_LABEL), "Vitesse d'anal&yse :");
    EXPECT_EQ(RW_controlText(options, IDC_OPTIONS_LOGON_GROUP),
              "&V\xE9rifications \xE0 l'ouverture de session");
    EXPECT_EQ(RW_controlText(options, IDCANCEL), "A&nnuler");
    driver().screenshot(options, "dialog");
    RW_setControlText(options, IDC_OPTIONS_SPEED, "0");
    okGivesBox(options, "Veuillez entrer une valeur comprise entre 1 et 100");
    RW_setControlText(options, IDC_OPTIONS_SPEED, "100");

    RW_menuCommand(options, IDM_OPTIONS_DIRECTORIES);
    HWND editor = waitForCaption("Dossiers et fichiers");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(RW_controlText(editor, IDCANCEL), "&Annuler");
    driver().screenshot(editor, "editor");
    RW_press(editor, IDCANCEL);
    ASSERT_TRUE(driver().waitUntil([&] { return !IsWindow(editor); }, WINDOW_TIMEOUT_MS));

    RW_menuCommand(options, IDM_OPTIONS_REGIONAL);
    HWND regional = waitForCaption("Orvane - Options r\xE9gionales");
    ASSERT_NE(regional, nullptr);
    driver().screenshot(regional, "regional");
    RW_press(regional, IDOK);
    ASSERT_TRUE(driver().waitUntil([&] { return !IsWindow(regional); }, WINDOW_TIMEOUT_MS));
    RW_press(options, IDCANCEL);
    ASSERT_TRUE(finish());
    EXPECT_EQ(driver().exitCode(), EXIT_NO_CHECKS);
}

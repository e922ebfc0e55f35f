// End-to-end test of the review dialog: the real orvane.exe, run after run in
// one AppData folder, its dialog read and pressed by the test driver.
//
// One walk with shared set-up, since every run costs seconds:
//   1. the first run lists the single first-run notice; Confirm closes the
//      dialog by itself, without the line of a user who closed it;
//   2. a new value of the user's Run key, a new startup shortcut, a new file
//      and a changed file of the startup folder are listed; the look-up tools
//      start their command lines (stand-ins for the browser, Explorer and the
//      show-content command; the system's registry editor at the value's
//      key); the value is confirmed, the shortcut disabled and enabled again,
//      the new file removed, the changed file declared volatile;
//   3. the next run says nothing about any of them;
//   4. the value's data changed is reported changed; Disable marks it in the
//      registry and shows the status column, Enable puts it back, Disable
//      again;
//   5. a logon run without the gauge, in French, waits in the tray; a click
//      on the icon opens the dialog, which lists what is new and is silent
//      about the disabled value and the volatile file.
// Pictures of the dialog (English and French) and of the registry editor go
// to the screenshot folder (e2e-review-...png).
//
// The Run key, the startup folder and the program's registry key are shared
// by every test of the prefix: what the walk adds there is removed again.
#include "driver.h"
#include "program_data.h"
#include "remote_window.h"
#include "ui/resource.h"
#include "stand_in_browser.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD RUN_TIMEOUT_MS = 180000;
const DWORD WINDOW_TIMEOUT_MS = 60000;
const DWORD STEP_TIMEOUT_MS = 15000;

const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char SHELL_FOLDERS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char FRENCH_FILE[] = ORVANE_TEST_DATA "/../../loc/Orvane_fr.loc";

// What the walk adds to the shared places.
const char VALUE_NAME[] = "OrvaneE2EReview";
const char TRAY_VALUE_NAME[] = "OrvaneE2EReviewTray";
const char VALUE_DATA[] = "\"C:\\Program Files\\Fabrikam\\tool.exe\" /quiet";
const char VALUE_DATA_CHANGED[] = "\"C:\\Program Files\\Fabrikam\\tool2.exe\" /quiet";
const char SHORTCUT_NAME[] = "orvane_e2e_review.lnk";
const char NEW_FILE_NAME[] = "orvane_e2e_review_new.cmd";
const char VOLATILE_FILE_NAME[] = "orvane_e2e_review_volatile.cmd";
const char TRAY_FILE_NAME[] = "orvane_e2e_review_tray.cmd";

// The program's texts, written out here rather than taken from its catalogue.
const char TITLE[] = "Warning from Orvane";
const char TITLE_FR[] = "Avertissement d'Orvane";
const char QUESTION[] = "do you confirm this action?";
const char GENERAL_WARNINGS[] = "General warnings";
const char FIRST_RUN_NOTICE[] = "is running for the first time";
const char USER_CLOSED[] = "User exited by closing the warning window";
const char AREA_STARTUP_KEYS[] = "Startup keys in registry";
const char AREA_STARTUP_KEYS_FR[] = "Cl\xE9s de d\xE9marrage du registre";
const char AREA_STARTUP_FOLDERS[] = "Startup folders in Start menu";
const char DISABLED[] = "disabled";
const char DISABLED_MARKER[] = "orvane_disabled";
const char COMMAND_FAILED[] = "Command failed:";
const char VALUE_ITEM_PREFIX[] =
    "Registry entry \"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentVersion\\Run\\";

// Columns as the list shows them before the status column appears (the
// signer's last), and after.
enum { ITEM = 0, DESCRIPTION = 1, MAKER = 2, AREA = 3 };
enum { STATUS_SHOWN = 1 };

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (char)tolower((unsigned char)c); });
    return text;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool hasNoCase(const std::string& text, const std::string& part)
{
    return has(lower(text), lower(part));
}

// ---- The shared places

std::string userStartupFolder()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SHELL_FOLDERS, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "";
    char path[MAX_PATH] = "";
    DWORD size = sizeof path - 1, type = 0;
    LONG rc = RegQueryValueExA(key, "Startup", nullptr, &type, (BYTE*)path, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(path) : std::string();
}

bool setRunValue(const char* name, const char* data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)data, (DWORD)strlen(data) + 1);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The data of a Run value; false when it is absent.
bool runValue(const char* name, std::string& data)
{
    data.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char text[1024];
    DWORD size = sizeof text - 1, type = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, (BYTE*)text, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return false;
    text[size] = 0;
    data = text;
    return true;
}

void deleteRunValue(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

bool makeShortcut(const std::string& path, const std::string& target)
{
    IShellLinkA* link = nullptr;
    if (FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    link->SetPath(target.c_str());
    link->SetArguments("/background");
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

BOOL CALLBACK findRegistryEditor(HWND window, LPARAM found)
{
    if (IsWindowVisible(window) && RW_className(window) == "RegEdit_RegEdit") {
        *(HWND*)found = window;
        return FALSE;
    }
    return TRUE;
}

// The registry editor's main window, of any process; null when none shows.
HWND registryEditorWindow()
{
    HWND found = nullptr;
    EnumWindows(&findRegistryEditor, (LPARAM)&found);
    return found;
}

// Ends the registry editor as its user would; terminated when it does not go.
void closeRegistryEditor(HWND editor)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(editor, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
    PostMessageA(editor, WM_CLOSE, 0, 0);
    if (process != nullptr) {
        if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

typedef std::vector<std::vector<std::string>> Rows;

class ReviewWalk : public testing::Test {
protected:
    ReviewWalk()
        : m_appData("e2e_review_appdata"), m_program("e2e_review_program"), m_stubs("e2e_review_stubs"),
          m_startup(userStartupFolder())
    {
    }

    void SetUp() override
    {
        CoInitialize(nullptr);
        clearShared();
        ASSERT_FALSE(m_startup.empty()) << "no startup folder";
        ASSERT_TRUE(CopyFileA(ORVANE_EXE, exe().c_str(), FALSE)) << ORVANE_EXE;
        // Explorer is started by name: the copy beside the program comes first.
        ASSERT_TRUE(CopyFileA(ORVANE_BROWSER_STUB, m_program.file("explorer.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(ORVANE_BROWSER_STUB, showContentStub().c_str(), FALSE));
        ASSERT_TRUE(PD_regSetDword("showAboutBoxAtStartup", 0));
    }
    void TearDown() override
    {
        clearShared();
        CoUninitialize();
    }

    void clearShared()
    {
        for (const char* value : {"configControl", "checksPending", "version", "showAboutBoxAtStartup",
                                  "columnSize", "windowPosition", "ShowContentCommand"})
            PD_regDeleteValue(value);
        deleteRunValue(VALUE_NAME);
        deleteRunValue(TRAY_VALUE_NAME);
        for (const char* name : {SHORTCUT_NAME, NEW_FILE_NAME, VOLATILE_FILE_NAME, TRAY_FILE_NAME}) {
            DeleteFileA(startupFile(name).c_str());
            DeleteFileA((startupFile(name) + "." + DISABLED_MARKER).c_str());
        }
    }

    std::string exe() const { return m_program.file("orvane.exe"); }
    std::string showContentStub() const { return m_stubs.file("show_content.exe"); }
    std::string startupFile(const char* name) const { return m_startup + "\\" + name; }
    std::string dataFile(const char* name) const { return PD_dataFile(m_appData.path(), name); }
    std::string log() const { return PD_readFile(dataFile("Orvane.log")); }
    std::string commandLog() const { return m_stubs.file("commands.log"); }

    // Starts a run; the review dialog (`title`) is held open for the test.
    void start(const std::string& arguments, const char* title, const char* picturePrefix)
    {
        m_driver.reset(new Driver());
        m_driver->setAppData(m_appData.path());
        m_driver->setVariable("ORVANE_BROWSER_LOG", commandLog());
        m_driver->setScreenshots(ORVANE_SCREENSHOTS, std::string("e2e-review-") + picturePrefix);
        m_driver->answer(title, DRIVER_HOLD);
        m_driver->answer(QUESTION, IDYES);
        ASSERT_TRUE(m_driver->start(exe(), arguments)) << m_driver->error();
    }
    // The review dialog of the running program, shown; null on time-out.
    HWND waitForReview()
    {
        return m_driver->waitForWindow(
            [](HWND window) {
                return GetDlgItem(window, IDC_PROBLEM_LIST) != nullptr && IsWindowVisible(window);
            },
            WINDOW_TIMEOUT_MS);
    }
    // Waits for the program's end; the review dialog, if it is still there,
    // closed with its close box.
    void finish(HWND review)
    {
        if (review != nullptr && IsWindow(review))
            PostMessageA(review, WM_CLOSE, 0, 0);
        EXPECT_TRUE(m_driver->wait(RUN_TIMEOUT_MS))
            << (m_driver->timedOut() ? "time-out" : m_driver->error());
        EXPECT_EQ(m_driver->exitCode(), 0u);
    }
    // A whole run whose review dialog, if any, is closed unread; its rows.
    Rows quietRun(const char* picturePrefix)
    {
        start("", TITLE, picturePrefix);
        Rows rows;
        HWND review = nullptr;
        m_driver->waitUntil(
            [&] {
                review = m_driver->findWindow([](HWND window) {
                    return GetDlgItem(window, IDC_PROBLEM_LIST) != nullptr && IsWindowVisible(window);
                });
                return review != nullptr;
            },
            RUN_TIMEOUT_MS);
        if (review != nullptr) {
            Sleep(300);
            RW_listViewRows(GetDlgItem(review, IDC_PROBLEM_LIST), rows);
        }
        finish(review);
        return rows;
    }

    static HWND list(HWND review) { return GetDlgItem(review, IDC_PROBLEM_LIST); }
    static Rows rows(HWND review)
    {
        Rows all;
        RW_listViewRows(list(review), all);
        return all;
    }
    // The first row whose item holds `part`; -1 when none.
    static int rowOf(HWND review, const std::string& part)
    {
        Rows all = rows(review);
        for (size_t i = 0; i < all.size(); ++i)
            if (hasNoCase(all[i][ITEM], part))
                return (int)i;
        return -1;
    }
    static std::string listed(HWND review)
    {
        std::string text;
        for (const auto& row : rows(review)) {
            for (const std::string& cell : row)
                text += cell + " | ";
            text += "\n";
        }
        return text;
    }
    // Polls the program (its questions answered) until `condition` holds;
    // false after `timeoutMs` or when the program ended.
    bool until(DWORD timeoutMs, const std::function<bool()>& condition)
    {
        return m_driver->waitUntil(condition, timeoutMs);
    }
    // Selects the row of `part` alone and waits until the pane tells of it.
    bool selectRow(HWND review, const std::string& part)
    {
        int row = rowOf(review, part);
        if (row < 0 || !RW_listViewSelect(list(review), {row}))
            return false;
        return until(STEP_TIMEOUT_MS,
                     [&] { return hasNoCase(RW_controlText(review, IDC_PROBLEM_PANE), part); });
    }

    std::string commands(size_t lines) { return waitForBrowserLines(commandLog(), lines, STEP_TIMEOUT_MS); }

    void firstRun();
    void listAndLookUp();
    void actOnTheNewItems(HWND review);
    void changedValueDisabledAndEnabled();
    void frenchTrayRun();

    TempFolder m_appData;
    TempFolder m_program;
    TempFolder m_stubs;
    std::string m_startup;
    std::unique_ptr<Driver> m_driver;
};

// 1. The first run: one row, the notice; Confirm closes the dialog by itself.
void ReviewWalk::firstRun()
{
    ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.ini"),
                             "ShowGaugeAtLogon=0\r\n\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n"));
    ASSERT_TRUE(PD_writeFile(startupFile(VOLATILE_FILE_NAME), "one"));
    start("", TITLE, "first-run");
    HWND review = waitForReview();
    ASSERT_NE(review, nullptr);
    Rows all = rows(review);
    ASSERT_EQ(all.size(), 1u) << listed(review);
    EXPECT_TRUE(has(all[0][DESCRIPTION], FIRST_RUN_NOTICE)) << all[0][DESCRIPTION];
    EXPECT_EQ(all[0][AREA], GENERAL_WARNINGS);
    EXPECT_TRUE(RW_isVisible(review, IDC_PROBLEM_CONFIRM));
    RW_press(review, IDC_PROBLEM_CONFIRM);
    EXPECT_TRUE(m_driver->waitUntil([&] { return !IsWindow(review); }, STEP_TIMEOUT_MS)) << "not closed";
    finish(nullptr);
    for (const DriverWindow& window : m_driver->windows())
        EXPECT_FALSE(has(window.text, QUESTION)) << "Confirm of one row asks nothing";
    EXPECT_FALSE(has(log(), USER_CLOSED)) << log();
}

// 2. The new items listed with their columns; the look-up tools; the actions.
void ReviewWalk::listAndLookUp()
{
    ASSERT_TRUE(setRunValue(VALUE_NAME, VALUE_DATA));
    ASSERT_TRUE(makeShortcut(startupFile(SHORTCUT_NAME), exe()));
    ASSERT_TRUE(PD_writeFile(startupFile(NEW_FILE_NAME), "new"));
    ASSERT_TRUE(PD_writeFile(startupFile(VOLATILE_FILE_NAME), "two"));
    ASSERT_TRUE(PD_regSetString("ShowContentCommand", "\"" + showContentStub() + "\" %n%n%s%s"));
    StandInBrowser browser(ORVANE_BROWSER_STUB);
    start("", TITLE, "listed");
    HWND review = waitForReview();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(RW_text(review), TITLE);

    // The value, with its item, description, maker and area.
    int row = rowOf(review, std::string(VALUE_ITEM_PREFIX) + VALUE_NAME);
    ASSERT_GE(row, 0) << listed(review);
    std::vector<std::string> value = rows(review)[row];
    ASSERT_EQ(value.size(), 5u) << "no status column yet";
    EXPECT_EQ(value[ITEM], std::string(VALUE_ITEM_PREFIX) + VALUE_NAME + "\" (created)");
    EXPECT_EQ(value[DESCRIPTION], std::string("New entry was set to <") + VALUE_DATA + ">");
    EXPECT_EQ(value[MAKER], "Fabrikam");
    EXPECT_EQ(value[AREA], AREA_STARTUP_KEYS);
    for (const char* name : {SHORTCUT_NAME, NEW_FILE_NAME, VOLATILE_FILE_NAME}) {
        int file = rowOf(review, name);
        ASSERT_GE(file, 0) << name << "\n" << listed(review);
        EXPECT_EQ(rows(review)[file][AREA], AREA_STARTUP_FOLDERS) << name;
    }
    Sleep(300); // painted
    m_driver->screenshot(review, "dialog-en");

    // Web search: the pre-selected program name, through the browser.
    ASSERT_TRUE(selectRow(review, VALUE_NAME));
    RW_press(review, IDC_PROBLEM_WEB_SEARCH);
    std::string lines = commands(1);
    EXPECT_TRUE(has(lines, "https://www.google.com/search?q=tool.exe&")) << lines;

    // Help at the problem's topic, in the help pages beside the program.
    RW_press(review, IDC_PROBLEM_HELP);
    lines = commands(2);
    EXPECT_TRUE(has(lines, "/help/warnings.html#")) << lines;

    // Registry: the system's editor with the value's key selected.
    RW_press(review, IDC_PROBLEM_REGISTRY);
    HWND editor = nullptr;
    EXPECT_TRUE(until(WINDOW_TIMEOUT_MS, [&] { return (editor = registryEditorWindow()) != nullptr; }))
        << "no registry editor";
    if (editor != nullptr) {
        HWND status = RW_findChild(editor, STATUSCLASSNAMEA);
        std::string shown;
        bool landed = until(STEP_TIMEOUT_MS, [&] {
            shown = lower(RW_text(status));
            std::string key = lower(std::string("HKEY_CURRENT_USER\\") + RUN_KEY);
            return shown.size() >= key.size() &&
                   shown.compare(shown.size() - key.size(), key.size(), key) == 0;
        });
        EXPECT_TRUE(landed) << "the editor shows " << shown;
        Sleep(500); // the value selected and painted
        EXPECT_TRUE(RW_saveWindowPng(editor, std::string(ORVANE_SCREENSHOTS) + "\\e2e-review-regedit.png"));
        closeRegistryEditor(editor);
    }

    // Explorer and Show content on the new file, the one path of its pane.
    ASSERT_TRUE(selectRow(review, NEW_FILE_NAME));
    std::string newFile = startupFile(NEW_FILE_NAME);
    RW_press(review, IDC_PROBLEM_EXPLORER);
    lines = commands(3);
    EXPECT_TRUE(hasNoCase(lines, "explorer.exe\" /n,/select,\"" + newFile + "\"") ||
                hasNoCase(lines, "explorer.exe /n,/select,\"" + newFile + "\""))
        << lines;
    // The user's command "%n%n%s%s": the path put in twice, as text.
    RW_menuCommand(review, IDM_PROBLEM_SHOW_CONTENT);
    lines = commands(4);
    EXPECT_TRUE(hasNoCase(lines, "show_content.exe\" %n%n" + newFile + newFile)) << lines;
    // View log file: the main log with the same command.
    RW_menuCommand(review, IDM_PROBLEM_VIEW_LOG);
    lines = commands(5);
    EXPECT_TRUE(hasNoCase(lines, "Orvane.log")) << lines;
    // A command that names no program at all: its failure is shown.
    ASSERT_TRUE(PD_regSetString("ShowContentCommand", "%n%n%s%s"));
    RW_menuCommand(review, IDM_PROBLEM_SHOW_CONTENT);
    EXPECT_TRUE(m_driver->waitUntil(
        [&] {
            for (const DriverWindow& window : m_driver->windows())
                if (has(window.text, COMMAND_FAILED))
                    return true;
            return false;
        },
        STEP_TIMEOUT_MS))
        << "no message of the failed command";
    for (const DriverWindow& window : m_driver->windows()) {
        if (has(window.text, COMMAND_FAILED)) {
            EXPECT_TRUE(hasNoCase(window.text, "%n%n" + newFile + newFile)) << window.text;
        }
    }
    ASSERT_TRUE(IsWindow(review)) << "the program ended";

    actOnTheNewItems(review);
    finish(review);
    EXPECT_FALSE(has(log(), USER_CLOSED)) << "every row was handled:\n" << log();
}

// Confirm the value; Disable and Enable the shortcut, then Confirm it; Remove
// the new file; Volatile on the changed one. The last one handled closes the
// dialog.
void ReviewWalk::actOnTheNewItems(HWND review)
{
    ASSERT_TRUE(selectRow(review, VALUE_NAME));
    RW_press(review, IDC_PROBLEM_CONFIRM);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return rowOf(review, VALUE_NAME) < 0; })) << listed(review);

    std::string shortcut = startupFile(SHORTCUT_NAME);
    ASSERT_TRUE(selectRow(review, SHORTCUT_NAME));
    RW_press(review, IDC_PROBLEM_TOGGLE);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return PD_exists(shortcut + "." + DISABLED_MARKER); }));
    EXPECT_FALSE(PD_exists(shortcut));
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] {
        int row = rowOf(review, SHORTCUT_NAME);
        return row >= 0 && rows(review)[row].size() == 6 && rows(review)[row][STATUS_SHOWN] == DISABLED;
    })) << listed(review);
    EXPECT_TRUE(
        until(STEP_TIMEOUT_MS, [&] { return RW_controlText(review, IDC_PROBLEM_TOGGLE) == "E&nable"; }));
    RW_press(review, IDC_PROBLEM_TOGGLE);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return PD_exists(shortcut); }));
    EXPECT_FALSE(PD_exists(shortcut + "." + DISABLED_MARKER));
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] {
        int row = rowOf(review, SHORTCUT_NAME);
        return row >= 0 && rows(review)[row][STATUS_SHOWN].empty();
    })) << listed(review);
    ASSERT_TRUE(selectRow(review, SHORTCUT_NAME));
    RW_press(review, IDC_PROBLEM_CONFIRM);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return rowOf(review, SHORTCUT_NAME) < 0; })) << listed(review);

    ASSERT_TRUE(selectRow(review, NEW_FILE_NAME));
    RW_press(review, IDC_PROBLEM_REMOVE);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return !PD_exists(startupFile(NEW_FILE_NAME)); }));
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return rowOf(review, NEW_FILE_NAME) < 0; })) << listed(review);
    EXPECT_TRUE(has(log(), "was removed (sent to recycle bin).")) << log();

    ASSERT_TRUE(selectRow(review, VOLATILE_FILE_NAME));
    RW_press(review, IDC_PROBLEM_VOLATILE);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return rowOf(review, VOLATILE_FILE_NAME) < 0; }))
        << listed(review);

    // Whatever else the system showed: confirmed, all at once.
    if (IsWindow(review) && !rows(review).empty()) {
        RW_press(review, IDC_PROBLEM_SELECT_ALL);
        Sleep(300);
        RW_press(review, IDC_PROBLEM_CONFIRM);
    }
    EXPECT_TRUE(m_driver->waitUntil([&] { return !IsWindow(review); }, STEP_TIMEOUT_MS)) << "not closed";
}

// 4. The value's data changed: reported changed; Disable, Enable, Disable.
void ReviewWalk::changedValueDisabledAndEnabled()
{
    ASSERT_TRUE(setRunValue(VALUE_NAME, VALUE_DATA_CHANGED));
    start("", TITLE, "changed");
    HWND review = waitForReview();
    ASSERT_NE(review, nullptr);
    int row = rowOf(review, VALUE_NAME);
    ASSERT_GE(row, 0) << listed(review);
    EXPECT_EQ(rows(review)[row][ITEM],
              std::string(VALUE_ITEM_PREFIX) + VALUE_NAME + "\" (" + VALUE_DATA + ")");
    EXPECT_EQ(rows(review)[row][DESCRIPTION],
              std::string("Entry was changed to <") + VALUE_DATA_CHANGED + ">");

    ASSERT_TRUE(selectRow(review, VALUE_NAME));
    std::string data;
    RW_press(review, IDC_PROBLEM_TOGGLE);
    std::string disabled = std::string(DISABLED_MARKER) + "." + VALUE_DATA_CHANGED;
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return runValue(VALUE_NAME, data) && data == disabled; }))
        << data;
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] {
        int shown = rowOf(review, VALUE_NAME);
        return shown >= 0 && rows(review)[shown].size() == 6 && rows(review)[shown][STATUS_SHOWN] == DISABLED;
    })) << listed(review);
    m_driver->screenshot(review, "disabled");

    RW_press(review, IDC_PROBLEM_TOGGLE);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] {
        return runValue(VALUE_NAME, data) && data == VALUE_DATA_CHANGED;
    })) << data;
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] {
        int shown = rowOf(review, VALUE_NAME);
        return shown >= 0 && rows(review)[shown][STATUS_SHOWN].empty();
    })) << listed(review);

    RW_press(review, IDC_PROBLEM_TOGGLE);
    EXPECT_TRUE(until(STEP_TIMEOUT_MS, [&] { return runValue(VALUE_NAME, data) && data == disabled; }))
        << data;
    finish(review);
    EXPECT_EQ(std::count_if(m_driver->windows().begin(), m_driver->windows().end(),
                            [](const DriverWindow& window) { return has(window.text, QUESTION); }),
              3)
        << "each Disable and Enable asks first";
    EXPECT_TRUE(has(log(), USER_CLOSED)) << "closed with rows left:\n" << log();
}

// 5. At logon without the gauge, in French: the tray first, the dialog on a
// click; silent about the disabled value and the volatile file.
void ReviewWalk::frenchTrayRun()
{
    ASSERT_TRUE(setRunValue(TRAY_VALUE_NAME, VALUE_DATA));
    ASSERT_TRUE(PD_writeFile(startupFile(TRAY_FILE_NAME), "tray"));
    ASSERT_TRUE(PD_writeFile(startupFile(VOLATILE_FILE_NAME), "four"));
    ASSERT_TRUE(CopyFileA(FRENCH_FILE, m_program.file("Orvane_fr.loc").c_str(), FALSE));
    start("/logon", TITLE_FR, "tray");
    m_driver->setTrayClick(0);
    HWND hidden = nullptr;
    EXPECT_TRUE(m_driver->waitUntil(
        [&] {
            for (HWND window : RW_allTopWindows(m_driver->processId(), "#32770"))
                if (GetDlgItem(window, IDC_PROBLEM_LIST) != nullptr)
                    hidden = window;
            return hidden != nullptr;
        },
        RUN_TIMEOUT_MS));
    ASSERT_NE(hidden, nullptr) << "no review dialog";
    Sleep(1000); // the balloon up
    EXPECT_FALSE(IsWindowVisible(hidden)) << "shown before the click";
    EXPECT_TRUE(RW_saveScreenPng(std::string(ORVANE_SCREENSHOTS) + "\\e2e-review-tray-balloon.png"));
    // Neither the gauge nor (switched off) the about box: no window of another thread.
    EXPECT_TRUE(m_driver->passiveWindows().empty()) << m_driver->passiveWindows()[0].caption;

    Driver::clickTray(hidden);
    HWND review = waitForReview();
    ASSERT_EQ(review, hidden);
    EXPECT_EQ(RW_text(review), TITLE_FR);
    int row = rowOf(review, TRAY_VALUE_NAME);
    ASSERT_GE(row, 0) << listed(review);
    std::vector<std::string> cells = rows(review)[row];
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells[cells.size() - 2], AREA_STARTUP_KEYS_FR) << "the area, before the signer";
    EXPECT_GE(rowOf(review, TRAY_FILE_NAME), 0) << listed(review);
    EXPECT_LT(rowOf(review, std::string(VALUE_NAME) + "\""), 0) << "the disabled value:\n" << listed(review);
    EXPECT_LT(rowOf(review, VOLATILE_FILE_NAME), 0) << "the volatile file:\n" << listed(review);
    ASSERT_TRUE(selectRow(review, TRAY_FILE_NAME));
    Sleep(300);
    m_driver->screenshot(review, "dialog-fr");
    finish(review);
}

} // namespace

TEST_F(ReviewWalk, FromTheFirstRunToATrayRunAtLogon)
{
    firstRun();
    if (HasFatalFailure())
        return;
    listAndLookUp();
    if (HasFatalFailure())
        return;

    // 3. Nothing of what was handled comes back.
    ASSERT_TRUE(PD_writeFile(startupFile(VOLATILE_FILE_NAME), "three"));
    Rows again = quietRun("silent");
    for (const auto& row : again)
        for (const char* name : {VALUE_NAME, SHORTCUT_NAME, NEW_FILE_NAME, VOLATILE_FILE_NAME})
            EXPECT_FALSE(hasNoCase(row[ITEM], name)) << row[ITEM];
    EXPECT_EQ(countOf(log(), std::string("*** warning: ") + VALUE_ITEM_PREFIX + VALUE_NAME + "\" (created)"),
              1u)
        << "reported once only:\n"
        << log();

    changedValueDisabledAndEnabled();
    if (HasFatalFailure())
        return;
    frenchTrayRun();
}

// End to end, the services area: the real orvane.exe builds its snapshot, a
// new service is installed (a key under CurrentControlSet\Services with its
// ImagePath), the next run lists it in the area "Services keys in registry"
// with the service as its maker; the Services button opens the console or,
// where there is none (Wine), says so; Confirm takes the service into the
// snapshot, and the run after that says nothing about it. A service's
// failure commands, a script of the command interpreter and a line of
// PowerShell, are listed too, and an entry removed from KnownDLLs is listed
// as deleted and put back by Restore.
#include "driver.h"
#include "program_data.h"
#include "remote_window.h"
#include "ui/resource.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The run time-out bounds both the wait for the review dialog and the wait for the program to
// exit; the step time-out bounds each single wait inside a dialog.
const DWORD RUN_TIMEOUT_MS = 180000;
const DWORD WINDOW_TIMEOUT_MS = 60000;
const DWORD STEP_TIMEOUT_MS = 15000;

// All registry helpers below take paths relative to HKEY_LOCAL_MACHINE, so this is the Services
// key under it.
const char SERVICES_KEY[] = "System\\CurrentControlSet\\Services";
const char SERVICE_NAME[] = "OrvaneE2EService";
// A quoted program path followed by an argument; the first test only checks that the listed
// description contains "fabsvc.exe".
const char IMAGE_PATH[] = "\"C:\\Program Files\\Fabrikam\\fabsvc.exe\" -service";

const char KNOWN_DLLS_KEY[] = "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs";
const char KNOWN_DLL_NAME[] = "OrvaneE2EKnownDll";
const char KNOWN_DLL_TEXT[] = "orvanee2e.dll";
const char SCRIPT_SERVICE[] = "OrvaneE2EFailScript";
const char ENCODED_SERVICE[] = "OrvaneE2EFailEncoded";

// The program's texts, written out here.
const char QUESTION[] = "do you confirm this action?";
const char TITLE[] = "Warning from Orvane";
const char AREA_SERVICES[] = "Services keys in registry";
const char CONSOLE_FAILED[] = "The services console could not be started";

// Column indices into each row that RW_listViewRows reads from the review list.
enum { ITEM = 0, DESCRIPTION = 1, MAKER = 2, AREA = 3 };

// Each inner vector is one list row, its cells indexed by the column enum above.
typedef std::vector<std::vector<std::string>> Rows;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string serviceKey()
{
    return std::string(SERVICES_KEY) + "\\" + SERVICE_NAME;
}

// Creates the key if it is missing; the result reports only the ImagePath write, written as
// REG_EXPAND_SZ with its terminating NUL counted in the size.
bool installService()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, serviceKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    DWORD start = 3;
    LONG rc = RegSetValueExA(key, "ImagePath", 0, REG_EXPAND_SZ, (const BYTE*)IMAGE_PATH,
                             (DWORD)strlen(IMAGE_PATH) + 1);
    RegSetValueExA(key, "Start", 0, REG_DWORD, (const BYTE*)&start, sizeof start);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void removeService()
{
    // The result is not checked, so calling this when the key does not exist, as SetUp does, has
    // no effect.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, serviceKey().c_str());
}

// A string value, its key made when missing.
bool setString(const std::string& keyPath, const char* name, const char* text)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // strlen + 1 stores the terminating NUL with the text.
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The text and type of a value of HKEY_LOCAL_MACHINE; "" and REG_NONE when missing.
std::string getString(const char* keyPath, const char* name, DWORD* type)
{
    char data[512] = "";
    // One byte is kept back so the last byte of the zeroed buffer always stays NUL, even when the
    // value fills the rest.
    DWORD size = sizeof data - 1;
    *type = REG_NONE;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "";
    // When the query fails, the buffer is still zeroed, so the caller gets "" along with REG_NONE.
    if (RegQueryValueExA(key, name, nullptr, type, (BYTE*)data, &size) != ERROR_SUCCESS)
        *type = REG_NONE;
    RegCloseKey(key);
    return data;
}

void deleteValue(const char* keyPath, const char* name)
{
    HKEY key = nullptr;
    // A key that cannot be opened is skipped silently, the same as a missing value.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

// Both failure-command service keys and the KnownDLLs value are removed, so neither test sees
// entries left by the other or by an earlier run.
void removeCommandsAndKnownDll()
{
    for (const char* service : {SCRIPT_SERVICE, ENCODED_SERVICE})
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(SERVICES_KEY) + "\\" + service).c_str());
    deleteValue(KNOWN_DLLS_KEY, KNOWN_DLL_NAME);
}

// Each test gets its own application-data folder and its own copy of orvane.exe in a program
// folder, both temporary.
class ServicesArea : public testing::Test {
protected:
    ServicesArea() : m_appData("e2e_services_appdata"), m_program("e2e_services_program") {}

    void SetUp() override
    {
        // Cleaning before the test as well as after it means a run that stopped midway does not
        // leave keys or stored settings behind for the next one.
        removeService();
        removeCommandsAndKnownDll();
        for (const char* value : {"configControl", "checksPending", "version", "columnSize", "windowPosition"})
            PD_regDeleteValue(value);
        ASSERT_TRUE(PD_regSetDword("showAboutBoxAtStartup", 0));
        // FALSE lets the copy overwrite an existing orvane.exe in the program folder.
        ASSERT_TRUE(CopyFileA(ORVANE_EXE, exe().c_str(), FALSE)) << ORVANE_EXE;
    }
    void TearDown() override
    {
        removeService();
        removeCommandsAndKnownDll();
        // This list also holds showAboutBoxAtStartup, which SetUp writes, so nothing the fixture
        // set stays behind.
        for (const char* value : {"configControl", "checksPending", "version", "showAboutBoxAtStartup",
                                  "columnSize", "windowPosition"})
            PD_regDeleteValue(value);
    }

    std::string exe() const { return m_program.file("orvane.exe"); }

    // One run; its review dialog, if any, is held open for `look`, then closed.
    Rows run(const char* picture, const std::function<void(HWND)>& look)
    {
        // Each run gets a fresh Driver; reset destroys the one from the previous run.
        m_driver.reset(new Driver());
        m_driver->setAppData(m_appData.path());
        m_driver->setScreenshots(ORVANE_SCREENSHOTS, std::string("e2e-services-") + picture);
        // The answers are registered before start: the program's warning is held open, the
        // console-failure message is dismissed with OK, and the confirmation question gets Yes, so
        // Confirm and Restore go through unattended.
        m_driver->answer(TITLE, DRIVER_HOLD);
        m_driver->answer(CONSOLE_FAILED, IDOK);
        m_driver->answer(QUESTION, IDYES);
        Rows rows;
        if (!m_driver->start(exe(), "")) {
            ADD_FAILURE() << m_driver->error();
            // Returns empty rows; the failure is recorded, so a following
            // ASSERT_FALSE(HasFailure()) stops the test.
            return rows;
        }
        HWND review = nullptr;
        // The review dialog is recognised as any visible window with a problem list; if none
        // appears within the run time-out, rows stays empty.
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
            if (look)
                look(review);
            // `look` may already have closed the dialog, so WM_CLOSE is posted only to a window
            // that still exists.
            if (IsWindow(review))
                PostMessageA(review, WM_CLOSE, 0, 0);
        }
        // Waits for the program to exit and reports whether it timed out or failed.
        EXPECT_TRUE(m_driver->wait(RUN_TIMEOUT_MS)) << (m_driver->timedOut() ? "time-out" : m_driver->error());
        return rows;
    }

    // Returns the first row whose item cell contains `part` as a substring, or -1; passing
    // SERVICE_NAME alone therefore matches any row that mentions the service.
    static int rowOf(const Rows& rows, const std::string& part)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (has(rows[i][ITEM], part))
                return (int)i;
        return -1;
    }

    // Selects the row of `part` alone, waits until the pane tells of it,
    // presses `button` and waits until the row has gone; false on time-out.
    bool act(HWND review, const std::string& part, int button, std::string* pane = nullptr)
    {
        HWND list = GetDlgItem(review, IDC_PROBLEM_LIST);
        Rows all;
        RW_listViewRows(list, all);
        int row = rowOf(all, part);
        // The selection holds only this row, so the button acts on it alone.
        if (row < 0 || !RW_listViewSelect(list, {row}))
            return false;
        std::string text;
        if (!m_driver->waitUntil(
                [&] {
                    text = RW_controlText(review, IDC_PROBLEM_PANE);
                    return has(text, part);
                },
                STEP_TIMEOUT_MS))
            return false;
        if (pane != nullptr)
            *pane = text;
        RW_press(review, button);
        return m_driver->waitUntil(
            [&] {
                Rows now;
                // A dialog that has closed, or a list that can no longer be read, also counts as
                // the row having gone.
                return !IsWindow(review) || !RW_listViewRows(list, now) || rowOf(now, part) < 0;
            },
            STEP_TIMEOUT_MS);
    }

    TempFolder m_appData;
    TempFolder m_program;
    std::unique_ptr<Driver> m_driver;
};

} // namespace

TEST_F(ServicesArea, ANewServiceIsListedLookedUpAndConfirmed)
{
    // The first run builds the snapshot.
    run("first-run", nullptr);
    ASSERT_FALSE(HasFailure());

    // The service is installed only after the first run, so it is new to the snapshot the second
    // run compares against.
    ASSERT_TRUE(installService());
    bool consoleTold = false;
    std::string pane;
    Rows rows = run("new", [&](HWND review) {
        Rows all;
        RW_listViewRows(GetDlgItem(review, IDC_PROBLEM_LIST), all);
        // The row item carries the service name followed by the value name, for example
        // OrvaneE2EService\ImagePath.
        int row = rowOf(all, std::string(SERVICE_NAME) + "\\ImagePath");
        ASSERT_GE(row, 0);
        RW_listViewSelect(GetDlgItem(review, IDC_PROBLEM_LIST), {row});
        ASSERT_TRUE(m_driver->waitUntil(
            [&] {
                pane = RW_controlText(review, IDC_PROBLEM_PANE);
                return has(pane, SERVICE_NAME);
            },
            STEP_TIMEOUT_MS));
        // Only windows that appear after this count are scanned, so an earlier window with the
        // same text is not taken for the console message.
        size_t seen = m_driver->windows().size();
        RW_press(review, IDC_PROBLEM_SERVICES);
        // The console, or the message that it cannot start.
        m_driver->waitUntil(
            [&] {
                for (size_t i = seen; i < m_driver->windows().size(); ++i)
                    if (has(m_driver->windows()[i].text, CONSOLE_FAILED))
                        consoleTold = true;
                return consoleTold;
            },
            STEP_TIMEOUT_MS);
        // The confirmation question is answered Yes by the driver, and the wait ends once no row
        // mentions the service.
        RW_press(review, IDC_PROBLEM_CONFIRM);
        m_driver->waitUntil(
            [&] {
                Rows now;
                return !IsWindow(review) || !RW_listViewRows(GetDlgItem(review, IDC_PROBLEM_LIST), now) ||
                       rowOf(now, SERVICE_NAME) < 0;
            },
            STEP_TIMEOUT_MS);
    });
    int row = rowOf(rows, std::string(SERVICE_NAME) + "\\ImagePath");
    ASSERT_GE(row, 0) << "the new service is listed";
    EXPECT_EQ(rows[row][AREA], AREA_SERVICES);
    EXPECT_EQ(rows[row][MAKER], SERVICE_NAME);
    EXPECT_TRUE(has(rows[row][DESCRIPTION], "fabsvc.exe")) << rows[row][DESCRIPTION];
    EXPECT_TRUE(has(pane, "HKEY_LOCAL_MACHINE")) << pane;
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    // The message is required only where services.msc is missing from system32; elsewhere the
    // console may open instead.
    if (GetFileAttributesA((std::string(windows) + "\\system32\\services.msc").c_str()) == INVALID_FILE_ATTRIBUTES)
        EXPECT_TRUE(consoleTold) << "no console here: the user is told";

    // Confirmed: the next run says nothing about it.
    Rows after = run("after", nullptr);
    // Confirm took the service into the snapshot, so no row of this run mentions it.
    EXPECT_LT(rowOf(after, SERVICE_NAME), 0);
}

TEST_F(ServicesArea, FailureCommandsAndADeletedKnownDllAreListedAndDecided)
{
    // The KnownDLLs value exists during the first run, so the snapshot records it and removing it
    // afterwards shows up as a deletion.
    ASSERT_TRUE(setString(KNOWN_DLLS_KEY, KNOWN_DLL_NAME, KNOWN_DLL_TEXT));
    run("commands-first-run", nullptr);
    ASSERT_FALSE(HasFailure());

    const std::string services = SERVICES_KEY;
    ASSERT_TRUE(setString(services + "\\" + SCRIPT_SERVICE, "FailureCommand", "fail.cmd"));
    // The same FailureCommand value holds a PowerShell line here, where the other service holds a
    // command script; both are expected in the services area.
    ASSERT_TRUE(setString(services + "\\" + ENCODED_SERVICE, "FailureCommand", "powershell -enc AAAA"));
    deleteValue(KNOWN_DLLS_KEY, KNOWN_DLL_NAME);
    const std::string deleted = std::string("KnownDLLs\\") + KNOWN_DLL_NAME;
    std::string pane;
    bool restoreShown = false;
    Rows rows = run("commands", [&](HWND review) {
        // Read before any button is pressed, while the deleted entry is still listed.
        restoreShown = RW_isVisible(review, IDC_PROBLEM_RESTORE);
        // Restore writes the deleted value back; the getString check after the run confirms both
        // its text and its type.
        EXPECT_TRUE(act(review, deleted, IDC_PROBLEM_RESTORE, &pane)) << "Restore";
        EXPECT_TRUE(act(review, std::string(SCRIPT_SERVICE) + "\\FailureCommand", IDC_PROBLEM_CONFIRM));
        EXPECT_TRUE(act(review, std::string(ENCODED_SERVICE) + "\\FailureCommand", IDC_PROBLEM_CONFIRM));
    });
    // Each expected row gives a substring of its item, a substring of its description and its
    // exact area; the deleted KnownDLLs entry is filed under "Other keys in registry", not the
    // services area.
    const struct {
        std::string part;
        const char* description;
        const char* area;
    } expected[] = {
        {std::string(SCRIPT_SERVICE) + "\\FailureCommand", "New entry was set to <fail.cmd>", AREA_SERVICES},
        {std::string(ENCODED_SERVICE) + "\\FailureCommand", "New entry was set to <powershell -enc AAAA>",
         AREA_SERVICES},
        {deleted + "\" (deleted; it was orvanee2e.dll)", "Entry was deleted; it was <orvanee2e.dll>.",
         "Other keys in registry"},
    };
    for (const auto& c : expected) {
        int row = rowOf(rows, c.part);
        ASSERT_GE(row, 0) << c.part;
        EXPECT_TRUE(has(rows[row][DESCRIPTION], c.description)) << rows[row][DESCRIPTION];
        EXPECT_EQ(rows[row][AREA], c.area) << c.part;
    }
    EXPECT_TRUE(restoreShown);
    EXPECT_TRUE(has(pane, "Windows no longer takes this library from the system folder")) << pane;
    DWORD type = REG_NONE;
    EXPECT_EQ(getString(KNOWN_DLLS_KEY, KNOWN_DLL_NAME, &type), KNOWN_DLL_TEXT);
    EXPECT_EQ(type, (DWORD)REG_SZ);

    // Restored and confirmed: the next run says nothing of them.
    Rows after = run("commands-after", nullptr);
    // Restore puts the value back as the snapshot had it, and Confirm accepts both failure
    // commands, so none of them are listed.
    EXPECT_LT(rowOf(after, "FailureCommand"), 0);
    EXPECT_LT(rowOf(after, KNOWN_DLL_NAME), 0);

    // Removed again and confirmed: quiet from then on.
    deleteValue(KNOWN_DLLS_KEY, KNOWN_DLL_NAME);
    run("commands-confirm", [&](HWND review) { EXPECT_TRUE(act(review, deleted, IDC_PROBLEM_CONFIRM)); });
    Rows last = run("commands-last", nullptr);
    EXPECT_LT(rowOf(last, KNOWN_DLL_NAME), 0);
    EXPECT_EQ(getString(KNOWN_DLLS_KEY, KNOWN_DLL_NAME, &type), "");
}

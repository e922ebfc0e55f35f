// End to end, the services area: the real orvane.exe builds its snapshot, a
// new service is installed (a key under CurrentControlSet\Services with its
// ImagePath), the next run lists it in the area "Services keys in registry"
// with the service as its maker; the Services button opens the console or,
// where there is none (Wine), says so; Confirm takes the service into the
// snapshot, and the run after that says nothing about it.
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

const DWORD RUN_TIMEOUT_MS = 180000;
const DWORD WINDOW_TIMEOUT_MS = 60000;
const DWORD STEP_TIMEOUT_MS = 15000;

const char SERVICES_KEY[] = "System\\CurrentControlSet\\Services";
const char SERVICE_NAME[] = "OrvaneE2EService";
const char IMAGE_PATH[] = "\"C:\\Program Files\\Fabrikam\\fabsvc.exe\" -service";

// The program's texts, written out here.
const char TITLE[] = "Warning from Orvane";
const char AREA_SERVICES[] = "Services keys in registry";
const char CONSOLE_FAILED[] = "The services console could not be started";

enum { ITEM = 0, DESCRIPTION = 1, MAKER = 2, AREA = 3 };

typedef std::vector<std::vector<std::string>> Rows;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string serviceKey()
{
    return std::string(SERVICES_KEY) + "\\" + SERVICE_NAME;
}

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
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, serviceKey().c_str());
}

class ServicesArea : public testing::Test {
protected:
    ServicesArea() : m_appData("e2e_services_appdata"), m_program("e2e_services_program") {}

    void SetUp() override
    {
        removeService();
        for (const char* value : {"configControl", "checksPending", "version", "columnSize", "windowPosition"})
            PD_regDeleteValue(value);
        ASSERT_TRUE(PD_regSetDword("showAboutBoxAtStartup", 0));
        ASSERT_TRUE(CopyFileA(ORVANE_EXE, exe().c_str(), FALSE)) << ORVANE_EXE;
    }
    void TearDown() override
    {
        removeService();
        for (const char* value : {"configControl", "checksPending", "version", "showAboutBoxAtStartup",
                                  "columnSize", "windowPosition"})
            PD_regDeleteValue(value);
    }

    std::string exe() const { return m_program.file("orvane.exe"); }

    // One run; its review dialog, if any, is held open for `look`, then closed.
    Rows run(const char* picture, const std::function<void(HWND)>& look)
    {
        m_driver.reset(new Driver());
        m_driver->setAppData(m_appData.path());
        m_driver->setScreenshots(ORVANE_SCREENSHOTS, std::string("e2e-services-") + picture);
        m_driver->answer(TITLE, DRIVER_HOLD);
        m_driver->answer(CONSOLE_FAILED, IDOK);
        Rows rows;
        if (!m_driver->start(exe(), "")) {
            ADD_FAILURE() << m_driver->error();
            return rows;
        }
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
            if (look)
                look(review);
            if (IsWindow(review))
                PostMessageA(review, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(m_driver->wait(RUN_TIMEOUT_MS)) << (m_driver->timedOut() ? "time-out" : m_driver->error());
        return rows;
    }

    static int rowOf(const Rows& rows, const std::string& part)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (has(rows[i][ITEM], part))
                return (int)i;
        return -1;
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

    ASSERT_TRUE(installService());
    bool consoleTold = false;
    std::string pane;
    Rows rows = run("new", [&](HWND review) {
        Rows all;
        RW_listViewRows(GetDlgItem(review, IDC_PROBLEM_LIST), all);
        int row = rowOf(all, std::string(SERVICE_NAME) + "\\ImagePath");
        ASSERT_GE(row, 0);
        RW_listViewSelect(GetDlgItem(review, IDC_PROBLEM_LIST), {row});
        ASSERT_TRUE(m_driver->waitUntil(
            [&] {
                pane = RW_controlText(review, IDC_PROBLEM_PANE);
                return has(pane, SERVICE_NAME);
            },
            STEP_TIMEOUT_MS));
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
    if (GetFileAttributesA((std::string(windows) + "\\system32\\services.msc").c_str()) == INVALID_FILE_ATTRIBUTES)
        EXPECT_TRUE(consoleTold) << "no console here: the user is told";

    // Confirmed: the next run says nothing about it.
    Rows after = run("after", nullptr);
    EXPECT_LT(rowOf(after, SERVICE_NAME), 0);
}

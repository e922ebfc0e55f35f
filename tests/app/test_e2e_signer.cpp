// End to end: the signers of new Run values in the real orvane.exe's review.
// The programs are signed at test time (tests/signing/make_signed_files.sh)
// and the test root is trusted in the current user's Root store for this
// test only: the program, a process of its own, reads the store afresh.
//
//   1. the first run builds the snapshot (its notice confirmed);
//   2. two new Run values, one whose program is signed by the test publisher
//      and one whose program is not signed: their rows show "signed by" the
//      publisher and "not signed" in the Signer column, and the pane names
//      each program with its signer, the unsigned one marked;
//   3. the startup review with the test publisher among the trusted ones:
//      its check box hides the signed entry and keeps the unsigned one.
// Pictures: e2e-signer-*.png in the screenshot folder.
#include "driver.h"
#include "program_data.h"
#include "remote_window.h"
#include "temp_folder.h"
#include "trusted_root.h"
#include "ui/resource.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD RUN_TIMEOUT_MS = 180000;
const DWORD WINDOW_TIMEOUT_MS = 60000;
const DWORD STEP_TIMEOUT_MS = 15000;

const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char SIGNED_VALUE[] = "OrvaneE2ESigned";
const char UNSIGNED_VALUE[] = "OrvaneE2EUnsigned";
const char TITLE[] = "Warning from Orvane";
const char TITLE_REVIEW[] = "Orvane - Startup review";
const char SIGNED_BY[] = "signed by Orvane Test Publisher";
const char NOT_SIGNED[] = "not signed";

typedef std::vector<std::vector<std::string>> Rows;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool setRunValue(const char* name, const std::string& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)data.c_str(), (DWORD)data.size() + 1);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void deleteRunValue(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

class SignerWalk : public testing::Test {
protected:
    SignerWalk()
        : m_appData("e2e_signer_appdata"), m_program("e2e_signer_program"), m_tools("e2e signer tools")
    {
    }

    void SetUp() override
    {
        clearShared();
        ASSERT_TRUE(CopyFileA(ORVANE_EXE, m_program.file("orvane.exe").c_str(), FALSE));
        m_signed = m_tools.file("signed tool.exe");
        m_unsigned = m_tools.file("plain tool.exe");
        ASSERT_TRUE(
            CopyFileA((std::string(ORVANE_SIGNED_DIR) + "\\signed.exe").c_str(), m_signed.c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((std::string(ORVANE_SIGNED_DIR) + "\\unsigned.exe").c_str(), m_unsigned.c_str(),
                              FALSE));
        ASSERT_TRUE(PD_regSetDword("showAboutBoxAtStartup", 0));
    }
    void TearDown() override { clearShared(); }

    void clearShared()
    {
        for (const char* value : {"configControl", "checksPending", "version", "showAboutBoxAtStartup",
                                  "columnSize", "windowPosition"})
            PD_regDeleteValue(value);
        deleteRunValue(SIGNED_VALUE);
        deleteRunValue(UNSIGNED_VALUE);
    }

    std::string dataFile(const char* name) const { return PD_dataFile(m_appData.path(), name); }

    void start(const std::string& arguments, const char* title, const char* picturePrefix)
    {
        m_driver.reset(new Driver());
        m_driver->setAppData(m_appData.path());
        m_driver->setScreenshots(ORVANE_SCREENSHOTS, std::string("e2e-signer-") + picturePrefix);
        m_driver->answer(title, DRIVER_HOLD);
        ASSERT_TRUE(m_driver->start(m_program.file("orvane.exe"), arguments)) << m_driver->error();
    }
    HWND waitForReview()
    {
        return m_driver->waitForWindow(
            [](HWND window) {
                return GetDlgItem(window, IDC_PROBLEM_LIST) != nullptr && IsWindowVisible(window);
            },
            WINDOW_TIMEOUT_MS);
    }
    void finish(HWND review)
    {
        if (review != nullptr && IsWindow(review))
            PostMessageA(review, WM_CLOSE, 0, 0);
        EXPECT_TRUE(m_driver->wait(RUN_TIMEOUT_MS))
            << (m_driver->timedOut() ? "time-out" : m_driver->error());
    }
    static Rows rows(HWND review)
    {
        Rows all;
        RW_listViewRows(GetDlgItem(review, IDC_PROBLEM_LIST), all);
        return all;
    }
    // The row whose cells mention `part`; -1 when none.
    static int rowOf(const Rows& all, const std::string& part)
    {
        for (size_t i = 0; i < all.size(); ++i)
            for (const std::string& cell : all[i])
                if (has(cell, part))
                    return (int)i;
        return -1;
    }
    static std::string listed(const Rows& all)
    {
        std::string text;
        for (const auto& row : all) {
            for (const std::string& cell : row)
                text += cell + " | ";
            text += "\n";
        }
        return text;
    }
    bool selectRow(HWND review, const Rows& all, const std::string& part)
    {
        int row = rowOf(all, part);
        if (row < 0 || !RW_listViewSelect(GetDlgItem(review, IDC_PROBLEM_LIST), {row}))
            return false;
        return m_driver->waitUntil([&] { return has(RW_controlText(review, IDC_PROBLEM_PANE), part); },
                                   STEP_TIMEOUT_MS);
    }

    TempFolder m_appData;
    TempFolder m_program;
    TempFolder m_tools;
    std::string m_signed, m_unsigned;
    std::unique_ptr<Driver> m_driver;
};

TEST_F(SignerWalk, NewRunValuesShowTheirSigners)
{
    TrustedRoot root((std::string(ORVANE_SIGNED_DIR) + "\\root.der").c_str());
    ASSERT_TRUE(root.trusted());

    // 1. The snapshot, with the test publisher trusted for the startup review.
    ASSERT_TRUE(PD_makeFolders(PD_dataFolder(m_appData.path())));
    ASSERT_TRUE(PD_writeFile(dataFile("Orvane.ini"),
                             "ShowGaugeAtLogon=0\r\nTrustedPublishers=Orvane Test "
                             "Publisher\r\n\r\n[MonitoredFiles]\r\n0001=$windows\\win.ini\r\n"));
    start("", TITLE, "first-run");
    HWND review = waitForReview();
    ASSERT_NE(review, nullptr);
    RW_press(review, IDC_PROBLEM_CONFIRM);
    finish(review);

    // 2. Two new Run values.
    ASSERT_TRUE(setRunValue(SIGNED_VALUE, "\"" + m_signed + "\" /quiet"));
    ASSERT_TRUE(setRunValue(UNSIGNED_VALUE, "\"" + m_unsigned + "\" /quiet"));
    start("", TITLE, "listed");
    review = waitForReview();
    ASSERT_NE(review, nullptr);
    Sleep(300);
    Rows all = rows(review);
    int signedRow = rowOf(all, SIGNED_VALUE), unsignedRow = rowOf(all, UNSIGNED_VALUE);
    ASSERT_GE(signedRow, 0) << listed(all);
    ASSERT_GE(unsignedRow, 0) << listed(all);
    // The Signer column is the last.
    EXPECT_EQ(all[signedRow].back(), SIGNED_BY) << listed(all);
    EXPECT_EQ(all[unsignedRow].back(), NOT_SIGNED) << listed(all);
    ASSERT_TRUE(selectRow(review, all, SIGNED_VALUE));
    std::string pane = RW_controlText(review, IDC_PROBLEM_PANE);
    EXPECT_TRUE(has(pane, "Signer of " + m_signed + ": " + SIGNED_BY)) << pane;
    m_driver->screenshot(review, "dialog");
    // The Signer column, last, scrolled into view for a second picture.
    SendMessageA(GetDlgItem(review, IDC_PROBLEM_LIST), LVM_SCROLL, 1000, 0);
    m_driver->screenshot(review, "dialog-signer-column");
    ASSERT_TRUE(selectRow(review, all, UNSIGNED_VALUE));
    pane = RW_controlText(review, IDC_PROBLEM_PANE);
    EXPECT_TRUE(has(pane, "!! Signer of " + m_unsigned + ": " + NOT_SIGNED)) << pane;
    EXPECT_FALSE(RW_isVisible(review, IDC_PROBLEM_HIDE_TRUSTED)) << "only in the startup review";
    finish(review);

    // 3. The startup review hides the entry of the trusted publisher on demand.
    start("/review", TITLE_REVIEW, "review");
    review = waitForReview();
    ASSERT_NE(review, nullptr);
    Sleep(300);
    ASSERT_TRUE(RW_isVisible(review, IDC_PROBLEM_HIDE_TRUSTED));
    EXPECT_FALSE(RW_isChecked(review, IDC_PROBLEM_HIDE_TRUSTED)) << "off by default";
    all = rows(review);
    EXPECT_GE(rowOf(all, SIGNED_VALUE), 0) << listed(all);
    ASSERT_TRUE(RW_click(review, IDC_PROBLEM_HIDE_TRUSTED));
    EXPECT_TRUE(m_driver->waitUntil([&] { return rowOf(rows(review), SIGNED_VALUE) < 0; }, STEP_TIMEOUT_MS))
        << listed(rows(review));
    all = rows(review);
    EXPECT_GE(rowOf(all, UNSIGNED_VALUE), 0) << listed(all);
    m_driver->screenshot(review, "hidden");
    ASSERT_TRUE(RW_click(review, IDC_PROBLEM_HIDE_TRUSTED));
    EXPECT_TRUE(m_driver->waitUntil([&] { return rowOf(rows(review), SIGNED_VALUE) >= 0; }, STEP_TIMEOUT_MS));
    finish(review);
}

} // namespace

// The options dialog's parts that need no window: the checks of its number
// fields, the custom lists as text, lines, checks and stored values, and
// Orvane.ini's digest kept in step with the program's own changes (the
// dialog's, the file scanner's default list), refused for a file changed
// from outside. The dialog itself is driven end to end (test_e2e_options).
#include "scan/chkFile.h"
#include "scan/chkRegistry.h"
#include "model/messages.h"
#include "model/settings.h"
#include "scanners.h"
#include "ui/customLists.h"
#include "ui/optionsDialog.h"

#include "ui/resource.h"
#include "ui/ui.h"

#include "dialog_answerer.h"
#include "program_data.h"
#include "remote_window.h"
#include "scanner_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_options");
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// Orvane.ini with `content`; with `keptDigest`, its digest as the program
// would have kept it, else `otherDigest` (empty: none kept).
void install(const std::string& content, bool keptDigest, const std::string& otherDigest = "")
{
    tmakeDirs(tdataFolder(0), false);
    SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(writeFile(settingsPath(), content));
    if (keptDigest) {
        ASSERT_TRUE(PD_regSetString("configControl", PD_sha1File(settingsPath())));
    } else if (!otherDigest.empty()) {
        ASSERT_TRUE(PD_regSetString("configControl", otherDigest));
    } else {
        ASSERT_TRUE(PD_regDeleteValue("configControl"));
    }
}

std::string keptDigest()
{
    std::string digest;
    PD_regString("configControl", digest);
    return digest;
}

std::string iniValue(const std::string& section, const std::string& name)
{
    std::string value;
    PD_iniValue(readFile(settingsPath()), section, name, value);
    return value;
}

} // namespace

// ---- The dialog during a check run

// Opened from the review dialog, the options dialog shares the run's
// Orvane.ini: OK writes the file with the run's changes so far and keeps the
// digest in step, Cancel writes nothing.
TEST(OptionsDialog, DuringACheckRunOkWritesTheRunsFileAndKeepsTheDigest)
{
    install("version=\"1.501\"\r\n\r\n[testArea]\r\nitem=\"old\"\r\n", true);
    tProfile run(PF_INI, nullptr, nullptr);
    tProfile area(run, "testArea");
    area.setString("item", "new");
    const std::string before = readFile(settingsPath());

    DialogAnswerer cancel({DialogAnswerer::Step(
        IDCANCEL, [](HWND dialog) { RW_setControlText(dialog, IDC_OPTIONS_DELAY, "30"); })});
    showOptions();
    cancel.finish();
    ASSERT_EQ(cancel.answered(), 1);
    EXPECT_EQ(readFile(settingsPath()), before);

    std::string speed;
    DialogAnswerer ok({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        speed = RW_controlText(dialog, IDC_OPTIONS_SPEED);
        RW_setControlText(dialog, IDC_OPTIONS_DELAY, "30");
    })});
    showOptions();
    ok.finish();
    ASSERT_EQ(ok.answered(), 1);
    EXPECT_EQ(speed, "100");
    EXPECT_EQ(iniValue("", "DelayBeforeLogonChecks"), "30");
    EXPECT_EQ(iniValue("testArea", "item"), "new") << "written with the run's changes";
    EXPECT_EQ(keptDigest(), PD_sha1File(settingsPath()));
}

// ---- The number fields

TEST(OptionNumbers, FieldTextIsAWholeNumberInItsRange)
{
    const struct {
        const char* text;
        int low, high;
        bool accepted;
        int value;
    } cases[] = {
        {"1", 1, 100, true, 1},
        {"100", 1, 100, true, 100},
        {"0", 1, 100, false, 0},
        {"101", 1, 100, false, 0},
        {"3600", 0, 3600, true, 3600},
        {"3601", 0, 3600, false, 0},
        {"0", 0, 3600, true, 0},
        {"-1", 0, 3600, false, 0},
        {"007", 1, 100, true, 7},
        {" 42\t", 1, 100, true, 42},
        {"", 1, 100, false, 0},
        {"   ", 1, 100, false, 0},
        {"5x", 1, 100, false, 0},
        {"4 2", 1, 100, false, 0},
        {"1.5", 1, 100, false, 0},
        {"0x10", 1, 100, false, 0},
        // Overflows and texts beyond 30 characters are never read as a
        // number in range, not even by their first characters.
        {"4294967346", 1, 100, false, 0},
        {"99999999999999999999999", 1, 100, false, 0},
        {"50                            x", 1, 100, false, 0},
        {"000000000000000000000000000050", 1, 100, true, 50},
        {"0000000000000000000000000000050", 1, 100, false, 0},
    };
    for (const auto& c : cases) {
        int value = -1;
        EXPECT_EQ(readNumberField(c.text, c.low, c.high, &value), c.accepted) << "\"" << c.text << "\"";
        EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
    }
}

// ---- The custom lists

TEST(CustomLists, AnEditedTextBecomesTrimmedLinesWithoutBlankOnes)
{
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\r\n\r\n  \t\r\n", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\r\n\r\n  a  \r\n\r\n\r\n\tb\t\r\n\r\n", {"a", "b"}},
        {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "d"}},
        {"C:\\Program Files\\x\\*\r\n", {"C:\\Program Files\\x\\*"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        customListLines(c.text, lines);
        EXPECT_EQ(lines, c.lines) << "\"" << c.text << "\"";
    }
}

// The validators are the scanners' own parsers: a line passes exactly when
// the scanner that reads the list would take it.
TEST(CustomLists, LinesAreCheckedByTheScannersOwnParsers)
{
    const struct {
        const char* line;
        bool key, file;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Test\\*", true, false},
        {"HKEY_LOCAL_MACHINE\\Software\\Test\\**%", true, false},
        {"HKEY_CURRENT_USER\\Software\\Test\\Value|mySnapshot", true, false},
        {"HKEY_CURRENT_USER\\Software\\Test\\", true, false}, // the key's default value
        {"HKEY_NOWHERE\\Software\\Test\\*", false, false},
        {"HKEY_CURRENT_USER\\Software\\Test\\*x", false, false},
        {"HKEY_CURRENT_USER", false, false},
        {"Software\\Test", false, false},
        {"C:\\Tools\\*", false, true},
        {"C:\\Tools\\*%", false, true},
        {"C:\\Tools\\tool.exe", false, true},
        {"$windows\\win.ini", false, true},
        {"\\\\server\\share\\*", false, true},
        {"C:\\Tools\\*.exe", false, false},
        {"Tools\\*", false, false},
        {"C:\\Tools\\a|b", false, false},
    };
    for (const auto& c : cases) {
        MonitoredKeySpec key;
        FileSpec file;
        EXPECT_EQ(isValidKeySpec(c.line), c.key) << c.line;
        EXPECT_EQ(isValidKeySpec(c.line), parseKeySpec(c.line, key)) << c.line;
        EXPECT_EQ(isValidFileSpec(c.line), c.file) << c.line;
        EXPECT_EQ(isValidFileSpec(c.line), parseFileSpec(c.line, file)) << c.line;
    }
    std::vector<std::string> lines = {"C:\\Tools\\*", "C:\\Tools\\*.exe", "Tools\\*"};
    EXPECT_STREQ(firstRejectedLine(lines, isValidFileSpec), "C:\\Tools\\*.exe");
    lines.erase(lines.begin() + 1, lines.end());
    EXPECT_EQ(firstRejectedLine(lines, isValidFileSpec), nullptr);
}

// The lines replace whatever the section held, numbered from 0001 without
// gaps; the text shown again is the lines in order, each with CR LF.
TEST(CustomLists, StoredInOrderWithoutGapsReplacingTheSection)
{
    const struct {
        const char* before;
        std::vector<std::string> lines;
        const char* text;
    } cases[] = {
        {"", {"C:\\a\\*", "C:\\b"}, "C:\\a\\*\r\nC:\\b\r\n"},
        {"[MonitoredFiles]\r\n0001=\"C:\\old\"\r\n0007=\"C:\\gap\"\r\nother=5\r\n"
         "[MonitoredFiles\\sub]\r\nx=\"y\"\r\n",
         {"C:\\new"},
         "C:\\new\r\n"},
        {"[MonitoredFiles]\r\n0001=\"C:\\old\"\r\n", {}, ""},
    };
    for (const auto& c : cases) {
        install(std::string("version=\"1.501\"\r\n") + c.before, false);
        {
            tProfile section(PF_INI, KEY_MONITORED_FILES, nullptr);
            EXPECT_TRUE(storeCustomList(section, c.lines));
            tstr text;
            customListText(section, text);
            EXPECT_STREQ(text, c.text);
            EXPECT_FALSE(section.hasSubkey("sub"));
            tstr name;
            int count = 0;
            while (section.enumValue(count, name))
                ++count;
            EXPECT_EQ(count, (int)c.lines.size());
        }
        for (size_t i = 0; i < c.lines.size(); ++i) {
            char name[8];
            sprintf(name, "%04d", (int)i + 1);
            EXPECT_EQ(iniValue("MonitoredFiles", name), c.lines[i]) << name;
        }
        EXPECT_EQ(iniValue("MonitoredFiles", "0007"), "");
        EXPECT_EQ(iniValue("", "version"), "1.501") << "the rest of the file stays";
    }
}

// A list accepted while Orvane.ini cannot be written is not lost: the user is
// told, the editor opens again with the text as typed, and once the file can
// be written the list is stored, the digest in step.
TEST(CustomLists, AListTheFileCannotTakeComesBackToTheEditor)
{
    const std::string content = "version=\"1.501\"\r\n\r\n[MonitoredFiles]\r\n0001=\"C:\\old\"\r\n";
    install(content, true);
    ASSERT_TRUE(SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string typed = "C:\\old\r\n\r\n  C:\\Tools\\*  \r\n";
    std::string shown, again;
    DialogAnswerer answerer({
        DialogAnswerer::Step(IDOK,
                             [&](HWND editor) {
                                 shown = RW_controlText(editor, IDC_EDIT_TEXT);
                                 RW_setControlText(editor, IDC_EDIT_TEXT, typed);
                             }),
        DialogAnswerer::Step(IDOK), // the file cannot take it
        DialogAnswerer::Step(IDOK,
                             [&](HWND editor) {
                                 again = RW_controlText(editor, IDC_EDIT_TEXT);
                                 SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
                             }),
    });
    EXPECT_TRUE(
        editCustomList(KEY_MONITORED_FILES, MSG_TITLE_DIRECTORIES_AND_FILES, isValidFileSpec, nullptr));
    answerer.finish();
    SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(answerer.answered(), 3);
    EXPECT_EQ(shown, "C:\\old\r\n");
    EXPECT_EQ(answerer.captions()[0], "Directories and files");
    EXPECT_NE(answerer.texts()[1].find("Cannot access \"" + settingsPath() + "\""), std::string::npos)
        << answerer.texts()[1];
    EXPECT_EQ(again, typed) << "the editor comes back with the user's text";
    EXPECT_EQ(iniValue("MonitoredFiles", "0001"), "C:\\old");
    EXPECT_EQ(iniValue("MonitoredFiles", "0002"), "C:\\Tools\\*");
    EXPECT_EQ(keptDigest(), PD_sha1File(settingsPath()));
}

// ---- Orvane.ini's digest

// A change the program makes keeps the digest in step only when the file was
// as the program left it: an outside change stays visible to the next run.
TEST(SettingsDigest, FollowsTheProgramsChangeOfAFileItLeftAsItWas)
{
    const std::string content = "version=\"1.501\"\r\nCheckingSpeed=100\r\n";
    const std::string stale(40, '0');
    const struct {
        bool kept;
        const char* other;
        bool follows;
    } cases[] = {
        {true, "", true},              // the file as the program left it
        {false, stale.c_str(), false}, // changed from outside before
        {false, "", false},            // no digest kept yet (before the first run)
    };
    for (const auto& c : cases) {
        install(content, c.kept, c.other);
        std::string before = keptDigest();
        SettingsChange change;
        {
            tProfile settings(PF_INI, nullptr, nullptr);
            settings.setInt("CheckingSpeed", 50);
            EXPECT_TRUE(settings.flush());
        }
        EXPECT_EQ(change.finish(), c.follows);
        EXPECT_EQ(iniValue("", "CheckingSpeed"), "50");
        if (c.follows) {
            EXPECT_EQ(keptDigest(), PD_sha1File(settingsPath()));
        } else {
            EXPECT_EQ(keptDigest(), before);
        }
    }
}

// The file scanner stores its default list again when the user emptied
// MonitoredFiles: the program's own change, which the next run must not
// take for an outside one.
TEST(SettingsDigest, TheFileScannersDefaultListKeepsItInStep)
{
    install("version=\"1.501\"\r\n\r\n[MonitoredFiles]\r\n", true);
    storeScannerDefaults();
    EXPECT_NE(iniValue("MonitoredFiles", "0001"), "");
    EXPECT_EQ(keptDigest(), PD_sha1File(settingsPath()));

    // A list that is there is left alone, and so is the digest.
    const std::string stale(40, '1');
    install("version=\"1.501\"\r\n\r\n[MonitoredFiles]\r\n0001=\"C:\\x\"\r\n", false, stale);
    std::string before = readFile(settingsPath());
    storeScannerDefaults();
    EXPECT_EQ(readFile(settingsPath()), before);
    EXPECT_EQ(keptDigest(), stale);
}

// What stops a change of Orvane.ini, as the user is told.
TEST(SettingsFile, ProblemsThatStopAChange)
{
    const std::string content = "version=\"1.501\"\r\n";
    const char zeroByte[] = "version=\"1.501\"\r\n\0x=1\r\n";
    const struct {
        const char* what;
        std::string content;
        DWORD attributes;
        bool lock;
        const char* told; // empty: no problem
    } cases[] = {
        {"writable", content, FILE_ATTRIBUTE_NORMAL, false, ""},
        {"read-only", content, FILE_ATTRIBUTE_READONLY, false, "Cannot access \""},
        {"held by another program", content, FILE_ATTRIBUTE_NORMAL, true, "Cannot access \""},
        {"unreadable", std::string(zeroByte, sizeof zeroByte - 1), FILE_ATTRIBUTE_NORMAL, false,
         "File cannot be read"},
    };
    for (const auto& c : cases) {
        install(c.content, false);
        SetFileAttributesA(settingsPath().c_str(), c.attributes);
        HANDLE held = INVALID_HANDLE_VALUE;
        {
            // Read before it is held, as when the dialog opened.
            tProfile settings(PF_INI, nullptr, nullptr);
            if (c.lock)
                held =
                    CreateFileA(settingsPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            tstr problem;
            EXPECT_EQ(settingsFileProblem(settings, problem), c.told[0] != 0) << c.what;
            std::string text = problem.c_str();
            EXPECT_NE(text.find(c.told), std::string::npos) << c.what << ": " << text;
            if (c.told[0] != 0) {
                EXPECT_NE(text.find(settingsPath()), std::string::npos) << c.what << ": " << text;
            }
        }
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        SetFileAttributesA(settingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(readFile(settingsPath()), c.content) << c.what << ": never written";
    }
}

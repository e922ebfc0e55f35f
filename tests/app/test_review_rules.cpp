// The rules behind the review dialog, on given values: the information pane's
// text and the actions a selection allows, the pre-selected search term, the
// paths named in the pane, the substitution into the user's commands, the
// web-search address, the Explorer command, the stored column widths and
// their fit, the middle ellipsis of long items, the places of the buttons in
// a row, and the registry editor's key texts.
#include "model/messages.h"
#include "model/problem.h"
#include "ui/dlgProblem.h"
#include "ui/itemActions.h"
#include "ui/registryEditor.h"
#include "ui/reviewColumns.h"
#include "ui/reviewLayout.h"
#include "ui/reviewPane.h"

#include "t_central.h"

#include "app_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const std::string g_appData = useOwnAppData("orvane_review_rules");
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

class LibraryEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", "1.501*");
    }
    void TearDown() override { VORN_Term(); }
};

testing::Environment* const g_library = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

const unsigned RENAMEABLE = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE;

std::string summaryOf(std::vector<Problem*> problems, PaneSummary& summary)
{
    std::vector<const Problem*> selected(problems.begin(), problems.end());
    summarizeSelection(selected, summary);
    return summary.text.c_str();
}

} // namespace

// ---- The pane

TEST(ReviewPane, NoSelection)
{
    PaneSummary summary;
    EXPECT_EQ(summaryOf({}, summary), "No item selected.\r\n");
    EXPECT_FALSE(summary.canConfirm || summary.canToggle || summary.canRemove || summary.canVolatile);
    EXPECT_TRUE(summary.toggleDisables);
    EXPECT_EQ(summary.helpTopic, 0);
    EXPECT_FALSE(summary.registryFound);
}

TEST(ReviewPane, OneItemListsItsActions)
{
    Problem problem(
        nullptr, 4096, 10,
        "Registry entry \"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tool\" "
        "(created)",
        "New entry was set to <c:\\Program Files\\Acme\\tool.exe>", RENAMEABLE);
    PaneSummary summary;
    EXPECT_EQ(summaryOf({&problem}, summary),
              "Registry entry \"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tool\" "
              "(created) :\r\nNew entry was set to <c:\\Program Files\\Acme\\tool.exe>\r\n"
              "\r\nAvailable actions for this item: 'Confirm', 'Disable', 'Remove', 'Volatile'");
    EXPECT_TRUE(summary.canConfirm && summary.canToggle && summary.canRemove && summary.canVolatile);
    EXPECT_TRUE(summary.toggleDisables);
    EXPECT_EQ(summary.helpTopic, 10);
    EXPECT_TRUE(summary.registryFound);
}

// The notes of one item: never normal (no Confirm), disabled earlier, and a
// disabled item offers Enable.
TEST(ReviewPane, NotesOfOneItem)
{
    const struct {
        unsigned flags;
        const char* end;
        bool toggleDisables;
    } cases[] = {
        {PROBLEM_NEVER_NORMAL | PROBLEM_CAN_REMOVE,
         "actions for this item: 'Remove'\r\n** 'Confirm' action is not available because this item is never "
         "normal **",
         true},
        {RENAMEABLE | PROBLEM_REENABLED,
         "'Volatile'\r\nThis item was disabled earlier (and probably reenabled by the same program).\r\n"
         "Choosing 'Disable' now will disable it automatically in the future.",
         true},
        {RENAMEABLE | PROBLEM_DISABLED, "'Confirm', 'Enable', 'Remove', 'Volatile'", false},
        {NOTICE_FLAGS, "\r\nAvailable actions for this item: 'Confirm'", true},
        // The safe way back is offered first.
        {PROBLEM_CAN_RESTORE | PROBLEM_CAN_BE_VOLATILE,
         "Available actions for this item: 'Restore', 'Confirm', 'Volatile'", true},
        {PROBLEM_SYSTEM_FILE | PROBLEM_CAN_BE_VOLATILE,
         "'Confirm', 'Volatile'\r\nThis is a file of Windows: updates replace such files, and renaming or "
         "removing "
         "one can stop Windows from starting. To repair the files of Windows, run the System File Checker "
         "(sfc "
         "/scannow) as an administrator.",
         true},
    };
    for (const auto& c : cases) {
        Problem problem(nullptr, 1, 61, "item", "description", c.flags);
        PaneSummary summary;
        std::string text = summaryOf({&problem}, summary);
        ASSERT_GE(text.size(), strlen(c.end)) << c.flags;
        EXPECT_EQ(text.substr(text.size() - strlen(c.end)), c.end) << c.flags;
        EXPECT_EQ(summary.toggleDisables, c.toggleDisables) << c.flags;
        EXPECT_FALSE(summary.registryFound);
    }
}

TEST(ReviewPane, SeveralItemsAreCountedAndCombineTheirActions)
{
    Problem disabled(nullptr, 4096, 11, "a", "b", RENAMEABLE | PROBLEM_DISABLED);
    Problem enabled(nullptr, 4096, 12, "c", "d", RENAMEABLE);
    Problem never(nullptr, 1, 61, "e", "f", PROBLEM_NEVER_NORMAL);
    Problem notice(nullptr, 1, 61, "g", "h", NOTICE_FLAGS);
    PaneSummary summary;
    EXPECT_EQ(summaryOf({&disabled, &enabled}, summary), "2 items selected.\r\n");
    EXPECT_TRUE(summary.toggleDisables) << "one of them can still be disabled";
    EXPECT_EQ(summary.helpTopic, 12) << "the last one's";

    EXPECT_EQ(summaryOf({&disabled, &never, &notice}, summary), "3 items selected.\r\n");
    EXPECT_FALSE(summary.toggleDisables) << "every one that can be toggled is disabled";
    EXPECT_TRUE(summary.canConfirm && summary.canToggle && summary.canRemove && summary.canVolatile);

    EXPECT_EQ(summaryOf({&never, &never}, summary), "2 items selected.\r\n");
    EXPECT_FALSE(summary.canConfirm || summary.canToggle || summary.canRemove || summary.canVolatile);
}

TEST(ReviewPane, RegistryPathInText)
{
    const struct {
        const char* text;
        bool found;
        const char* path;
    } cases[] = {
        {"Registry entry \"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\x\\v\" (created)", true,
         "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\x\\v"},
        {"a \"HKEY_CURRENT_USER\\k\\\" b", true, "HKEY_CURRENT_USER\\k\\"},
        {"no closing \"HKEY_CURRENT_USER\\k", false, ""},
        {"HKEY_CURRENT_USER\\k without quotes", false, ""},
        {"\"hkey_current_user\\k\" lower case", false, ""},
        {"\"other\" then \"HKEY_USERS\\x\"", true, "HKEY_USERS\\x"},
    };
    for (const auto& c : cases) {
        tstr path;
        EXPECT_EQ(registryPathInText(c.text, &path), c.found) << c.text;
        if (c.found) {
            EXPECT_STREQ(path.c_str(), c.path) << c.text;
        }
    }
}

TEST(ReviewPane, PlainLabel)
{
    const char* cases[][2] = {{"&Confirm", "Confirm"},
                              {"E&nable", "Enable"},
                              {"Save && go", "Save & go"},
                              {"plain", "plain"},
                              {"&", ""},
                              {"Su&pprimer", "Supprimer"}};
    for (const auto& c : cases) {
        tstr out;
        plainLabel(c[0], out);
        EXPECT_STREQ(out.c_str(), c[1]) << c[0];
    }
}

// ---- The pre-selected search term

TEST(ReviewPane, SearchTerm)
{
    const char* const extensions[] = {".exe", ".dll", ".js", nullptr};
    const struct {
        const char* text;
        const char* term; // null: none
    } cases[] = {
        {"File C:\\Program Files\\Acme\\TOOL.EXE was created", "TOOL.EXE"},
        // The last occurrence of the first extension that occurs.
        {"a.dll and <c:\\x\\first.exe> then <c:\\y\\second.exe>", "second.exe"},
        {"Value <rundll32.exe c:\\x\\lib.dll,Entry>", "rundll32.exe"},
        // Separators end the term: quotes, equals, brackets, blanks.
        {"cmd=\"c:\\a b\\run.exe\"", "run.exe"},
        {"[(setup.exe)]", "setup.exe"},
        {"path=wscript.exe", "wscript.exe"},
        // At the text's start.
        {"notepad.exe", "notepad.exe"},
        // A disabled marker and its dot are not part of the term.
        {"New entry was set to <orvane_disabled.tool.exe -s>", "tool.exe"},
        {"<orvane_disable_always.x.exe>", "x.exe"},
        // A shorter extension ends with itself.
        {"script <c:\\w\\run.js>", "run.js"},
        {"nothing to search", nullptr},
    };
    for (const auto& c : cases) {
        int start = -1, end = -1;
        bool found = findSearchTerm(c.text, extensions, &start, &end);
        EXPECT_EQ(found, c.term != nullptr) << c.text;
        if (c.term) {
            EXPECT_EQ(std::string(c.text).substr(start, end - start), c.term) << c.text;
        } else {
            EXPECT_EQ(start, end) << c.text;
        }
    }
    int start = -1, end = -1;
    EXPECT_FALSE(findSearchTerm("tool.exe", nullptr, &start, &end));
    // An extension ends the name: ".js" is not the start of ".jse".
    const char* const scripts[] = {".js", ".jse", nullptr};
    const char* const text = "New entry was set to <wscript C:\\x\\run.jse>";
    ASSERT_TRUE(findSearchTerm(text, scripts, &start, &end));
    EXPECT_EQ(std::string(text).substr(start, end - start), "run.jse");
    EXPECT_FALSE(findSearchTerm("C:\\x\\run.jsx", scripts, &start, &end));
}

// ---- Paths named in the pane

class PanePaths : public testing::Test {
protected:
    PanePaths() : m_folder("orvane_pane_paths")
    {
        m_file = m_folder.file("tool.exe");
        m_sub = m_folder.file("sub dir");
        writeFile(m_file, "MZ");
        CreateDirectoryA(m_sub.c_str(), nullptr);
        m_other = m_sub + "\\notes.txt";
        writeFile(m_other, "text");
    }
    std::string path(const std::string& text, int kind, int index, bool* found = nullptr)
    {
        tstr result;
        bool ok = findPanePath(text.c_str(), kind, index, result);
        if (found)
            *found = ok;
        return result.c_str();
    }
    TempFolder m_folder;
    std::string m_file, m_sub, m_other;
};

TEST_F(PanePaths, FilesFoldersAndBoth)
{
    // A file in angle brackets, then a folder, then a file in the folder.
    std::string text =
        "File <" + m_file + "> was created\r\nIn " + m_sub + "\r\nSee " + m_other + " for more";
    EXPECT_EQ(path(text, PANE_FILES, 0), m_file);
    EXPECT_EQ(path(text, PANE_FILES, 1), m_other);
    EXPECT_EQ(path(text, PANE_FOLDERS, 0), m_sub);
    EXPECT_EQ(path(text, PANE_ANY_PATH, 0), m_file);
    EXPECT_EQ(path(text, PANE_ANY_PATH, 1), m_sub);
    EXPECT_EQ(path(text, PANE_ANY_PATH, 2), m_other);
    bool found = true;
    EXPECT_EQ(path(text, PANE_ANY_PATH, 3, &found), "c:\\");
    EXPECT_FALSE(found);
    EXPECT_EQ(path(text, PANE_FOLDERS, 1, &found), "c:\\");
    EXPECT_FALSE(found);
}

TEST_F(PanePaths, ShortenedToWhatExists)
{
    bool found = false;
    // More words after the path on the same line.
    EXPECT_EQ(path("x " + m_file + " was created", PANE_FILES, 0, &found), m_file);
    EXPECT_TRUE(found);
    // Ended by a quote, a colon, a tab, a bar, an asterisk, a question mark.
    for (const char* end : {"\"", ":", "\t", "|", "*", "?", ">", "<"})
        EXPECT_EQ(path("x " + m_file + end + "rest", PANE_FILES, 0), m_file) << end;
    // A file that does not exist names its folder.
    EXPECT_EQ(path("x " + m_sub + "\\missing.exe", PANE_ANY_PATH, 0), m_sub);
    // Doubled separators of the pane collapse.
    std::string doubled = m_folder.path() + "\\\\tool.exe";
    EXPECT_EQ(path("x " + doubled, PANE_FILES, 0), m_file);
}

TEST_F(PanePaths, WhatNamesNothing)
{
    const char* texts[] = {
        "",
        "no path here",
        // The drive letter must not be the text's first character.
        "C:\\Windows",
        // A drive root alone names nothing.
        "x C:\\ y",
        "x 1:\\windows",
        "x Q:\\no\\such\\thing\\at\\all",
    };
    for (const char* text : texts) {
        bool found = true;
        EXPECT_EQ(path(text, PANE_ANY_PATH, 0, &found), "c:\\") << text;
        EXPECT_FALSE(found) << text;
    }
    bool found = false;
    EXPECT_EQ(path(" C:\\Windows", PANE_FOLDERS, 0, &found).substr(3), "Windows");
    EXPECT_TRUE(found);
}

// ---- The user's commands

TEST(ItemActions, SubstituteArgument)
{
    const char* cases[][3] = {
        {"\"NOTEPAD.EXE\" \"%s\"", "c:\\x.txt", "\"NOTEPAD.EXE\" \"c:\\x.txt\""},
        {"viewer", "c:\\x.txt", "viewer c:\\x.txt"},
        {"a %s b %s", "X", "a X b X"},
        {"100%% %s", "X", "100% X"},
        // Nothing but "%s" and "%%" means anything: no format is read.
        {"%n%n%s%s", "c:\\x.txt",
         "%n%nc:\\x.txt"
         "c:\\x.txt"},
        {"%d %x %p %s", "X", "%d %x %p X"},
        {"%%s", "X", "%s X"},
        {"%", "X", "% X"},
        {"end %", "X", "end % X"},
        // An argument with "%" stays as it is.
        {"open %s", "50%s%n", "open 50%s%n"},
        {"", "X", " X"},
    };
    for (const auto& c : cases) {
        tstr result;
        substituteArgument(c[0], c[1], result);
        EXPECT_STREQ(result.c_str(), c[2]) << c[0];
    }
}

TEST(ItemActions, PercentEncodingAndWebSearchAddress)
{
    tstr encoded;
    percentEncode("Tool 1.0_beta~x-y/\"&=?%\xE9", encoded);
    EXPECT_STREQ(encoded.c_str(), "Tool%201.0_beta~x-y%2F%22%26%3D%3F%25%E9");
    tstr address;
    webSearchAddress("https://www.google.com/search?q=%s&hl=en", "run me.exe", address);
    EXPECT_STREQ(address.c_str(), "https://www.google.com/search?q=run%20me.exe&hl=en");
    webSearchAddress("https://search.example/?%n%x&q=%s", "a\"b", address);
    EXPECT_STREQ(address.c_str(), "https://search.example/?%n%x&q=a%22b");
}

TEST(ItemActions, ExplorerCommand)
{
    tstr command;
    explorerCommand("c:\\temp", true, command);
    EXPECT_STREQ(command.c_str(), "explorer.exe \"c:\\temp\"");
    explorerCommand("c:\\temp\\x.exe", false, command);
    EXPECT_STREQ(command.c_str(), "explorer.exe /n,/select,\"c:\\temp\\x.exe\"");
}

// ---- The dialog's rules

TEST(DlgProblemRules, ColumnWidths)
{
    const struct {
        const char* stored;
        int widths[COLUMN_COUNT];
        bool used;
    } cases[] = {
        {nullptr, {200, 60, 130, 90, 80, 85}, false},
        {"300,60,100,90,120,170", {300, 60, 100, 90, 120, 170}, true},
        // Five widths, stored before the Signer column: its default added.
        {"300,60,100,90,120", {300, 60, 100, 90, 120, 85}, true},
        // Each at least 50.
        {"10,49,50,0,-5", {50, 50, 50, 50, 50, 85}, true},
        {"300,60,100,90,120,7", {300, 60, 100, 90, 120, 50}, true},
        // Fewer numbers (stored before a column was added): the rest default.
        {"300,60,100,90", {300, 60, 100, 90, 80, 85}, true},
        {"300", {300, 60, 130, 90, 80, 85}, true},
        // More numbers, or not numbers: the defaults.
        {"300,60,100,90,120,7,8", {200, 60, 130, 90, 80, 85}, false},
        {"300,60,x,90,120", {200, 60, 130, 90, 80, 85}, false},
        {"300,", {200, 60, 130, 90, 80, 85}, false},
        {"", {200, 60, 130, 90, 80, 85}, false},
    };
    for (const auto& c : cases) {
        int widths[COLUMN_COUNT];
        EXPECT_EQ(DlgProblem::parseColumnWidths(c.stored, widths), c.used) << (c.stored ? c.stored : "null");
        EXPECT_EQ(std::vector<int>(widths, widths + COLUMN_COUNT),
                  std::vector<int>(c.widths, c.widths + COLUMN_COUNT))
            << (c.stored ? c.stored : "null");
    }
}

// The default widths fit the default window (client 680 at 96 DPI: a list
// 668 wide less its scroll bar) with and without the Status column.
TEST(DlgProblemRules, DefaultWidthsFitTheDefaultWindow)
{
    int defaults[COLUMN_COUNT];
    DlgProblem::parseColumnWidths(nullptr, defaults);
    int all = 0;
    for (int width : defaults)
        all += width;
    EXPECT_LE(all, 668 - 2 - 17);
}

TEST(ReviewColumns, FitColumnWidths)
{
    const struct {
        int available;
        bool shown[3];
        int widths[3];
    } cases[] = {
        // Room enough: as preferred, the first takes the rest; hidden
        // columns keep what they had.
        {600, {true, true, true}, {400, 100, 100}},
        {400, {true, true, true}, {200, 100, 100}},
        {400, {true, false, true}, {300, 7, 100}},
        {400, {false, true, true}, {7, 300, 100}},
        // Too little: each in proportion, not below the least.
        {200, {true, true, true}, {100, 50, 50}},
        {100, {true, true, true}, {50, 40, 40}},
        {0, {true, true, true}, {40, 40, 40}},
    };
    const int preferred[3] = {200, 100, 100};
    for (const auto& c : cases) {
        int widths[3] = {7, 7, 7};
        fitColumnWidths(preferred, c.shown, 3, c.available, 40, widths);
        EXPECT_EQ(std::vector<int>(widths, widths + 3), std::vector<int>(c.widths, c.widths + 3))
            << c.available;
    }
}

// The middle ellipsis, measured in characters: the folder gives way, the
// file or value name stays.
TEST(ReviewColumns, MiddleEllipsis)
{
    const struct {
        const char* text;
        int width;
        const char* shown;
    } cases[] = {
        // Short: whole.
        {"File c:\\a\\b.exe", 40, "File c:\\a\\b.exe"},
        {"File c:\\a\\b.exe", 17, "File c:\\a\\b.exe"},
        // Long: the start of the folder, "...", the name.
        {"File C:\\users\\joe\\AppData\\Roaming\\Acme\\tool.exe", 30, "File C:\\users\\joe\\...\\tool.exe"},
        {"File C:\\users\\joe\\AppData\\Roaming\\Acme\\tool.exe", 12, "...\\tool.exe"},
        // A value name, with what follows it, stays whole.
        {"Registry entry \"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Run\\Updater\" (created)", 45,
         "Registry entry \"HKEY_CU...\\Updater\" (created)"},
        // The name itself too long: its start stays.
        {"File C:\\users\\a-very-long-file-name.exe", 12, "a-very-lo..."},
        // No separator: the end gives way.
        {"General warning about something long", 20, "General warning a..."},
        {"abcdef", 3, "..."},
        {"abcdef", 2, "..."},
    };
    TextWidth characters = [](const char*, int length) { return length; };
    for (const auto& c : cases) {
        tstr shown;
        middleEllipsis(c.text, c.width, characters, shown);
        EXPECT_STREQ(shown.c_str(), c.shown) << c.text << " in " << c.width;
    }
}

// A row of buttons as the template orders it: 6 pixels apart, 25 before a
// group's first (also when that one is hidden), hidden buttons left out.
TEST(ReviewLayout, ButtonRowPositions)
{
    // Select all | Confirm | Disable, Remove, Volatile
    const ButtonRow row = {{1, false}, {2, true}, {3, true}, {4, false}, {5, false}};
    const struct {
        std::vector<bool> shown;
        std::vector<int> x;
        int right;
    } cases[] = {
        {{true, true, true, true, true}, {6, 145, 284, 404, 524}, 638},
        {{true, false, true, true, true}, {6, -1, 145, 265, 385}, 499},
        {{true, true, false, true, false}, {6, 145, -1, 284, -1}, 398},
        {{true, false, false, false, true}, {6, -1, -1, -1, 145}, 259},
        {{true, false, false, false, false}, {6, -1, -1, -1, -1}, 120},
        {{false, false, false, false, false}, {-1, -1, -1, -1, -1}, 6},
    };
    for (const auto& c : cases) {
        std::vector<int> x;
        EXPECT_EQ(buttonRowPositions(row, c.shown, 6, std::vector<int>(5, 114), 6, 25, x), c.right);
        EXPECT_EQ(x, c.x);
    }
    // Each as wide as its own label needs.
    std::vector<int> x;
    EXPECT_EQ(buttonRowPositions(row, {true, true, true, true, true}, 6, {100, 120, 114, 140, 114}, 6, 25, x), 656);
    EXPECT_EQ(x, std::vector<int>({6, 131, 276, 396, 542}));
}

// ---- The registry editor's texts

TEST(RegistryEditor, KeyTexts)
{
    tstr key, value;
    EXPECT_TRUE(splitRegistryPath("HKEY_CURRENT_USER\\Software\\Run\\Tool", key, value));
    EXPECT_STREQ(key.c_str(), "HKEY_CURRENT_USER\\Software\\Run");
    EXPECT_STREQ(value.c_str(), "Tool");
    EXPECT_TRUE(splitRegistryPath("HKEY_CURRENT_USER\\Software\\Run\\", key, value));
    EXPECT_STREQ(key.c_str(), "HKEY_CURRENT_USER\\Software\\Run");
    EXPECT_STREQ(value.c_str(), "") << "the key's default value";
    EXPECT_FALSE(splitRegistryPath("HKEY_CURRENT_USER", key, value));

    const char* lastKeys[][3] = {
        // The root item's name the editor wrote (localized), or none.
        {"Computer\\HKEY_USERS\\.DEFAULT", "HKEY_CURRENT_USER\\Software",
         "Computer\\HKEY_CURRENT_USER\\Software"},
        {"Poste de travail\\HKEY_USERS", "HKEY_CURRENT_USER\\x", "Poste de travail\\HKEY_CURRENT_USER\\x"},
        {"HKEY_USERS\\.DEFAULT", "HKEY_CURRENT_USER\\x", "HKEY_CURRENT_USER\\x"},
        {"", "HKEY_CURRENT_USER\\x", "HKEY_CURRENT_USER\\x"},
        {"Computer", "HKEY_CURRENT_USER\\x", "HKEY_CURRENT_USER\\x"},
    };
    for (const auto& c : lastKeys) {
        tstr lastKey;
        lastKeyFor(c[0], c[1], lastKey);
        EXPECT_STREQ(lastKey.c_str(), c[2]) << c[0];
    }
    tstr lastKey;
    lastKeyFor(nullptr, "HKEY_CURRENT_USER\\x", lastKey);
    EXPECT_STREQ(lastKey.c_str(), "HKEY_CURRENT_USER\\x");

    const struct {
        const char* status;
        bool shows;
    } statuses[] = {
        {"VM\\HKEY_CURRENT_USER\\Software\\Run", true},
        {"Computer\\hkey_current_user\\software\\run", true},
        {"HKEY_CURRENT_USER\\Software\\Run", true},
        {"VM\\HKEY_CURRENT_USER\\Software\\Run\\Sub", false},
        {"VM\\HKEY_CURRENT_USER\\Software\\XRun", false},
        {"VM\\HKEY_CURRENT_USER\\Software", false},
        {"", false},
    };
    for (const auto& c : statuses)
        EXPECT_EQ(statusShowsKey(c.status, "HKEY_CURRENT_USER\\Software\\Run"), c.shows) << c.status;
}

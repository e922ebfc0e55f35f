// Localization of windows and menus: the recording mode writes each window's
// title, controls and menu items into the file; a file translates them by
// control id, by reference text for controls without id, and by menu key.
#include "win32/twindow.h"
#include "win32/wlocalize.h"

#include "t_central.h"
#include "tmsg.h"

#include "app_data.h"
#include "dialog_answerer.h"
#include "temp_folder.h"
#include "test_resources.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char* const PROGRAM_KEY = "software\\Pellmark\\Orvane";

// Runs during static initialisation, before any test: the program data points at a folder of its
// own, and the comma expression writes the ini file there while keeping g_vornIni a plain bool.
const std::string g_appData = useOwnAppData("orvane_wlocalize");
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// The number of texts the tests hand in to the catalogue.
const int COUNT = 152;

// The ids run from 1 to COUNT, so the array has one extra slot and index 0 is never filled.
const char* g_texts[COUNT + 1];

// Creates the key if it is missing and stores the value with its terminator, as REG_SZ needs. A
// null value deletes it instead. If the key cannot be opened, nothing changes.
void setLocalizeFile(const char* value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, PROGRAM_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != 0)
        return;
    if (value)
        RegSetValueExA(key, "localizeFile", 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
    else
        RegDeleteValueA(key, "localizeFile");
    RegCloseKey(key);
}

// The library up over a folder of its own, with a localizeFile setting.
class Localization {
public:
    // The texts, the search folder and the registry value are all set here, before init reads
    // them. Every id gets "text" as its default.
    explicit Localization(const char* localizeFile) : m_folder("orvane_wlocalize")
    {
        for (int id = 1; id <= COUNT; ++id)
            g_texts[id] = "text";
        TMSG_setDefaults(g_texts, COUNT);
        TMSG_setSearchFolder(m_folder.c_str());
        setLocalizeFile(localizeFile);
    }
    // Terminates only after a successful init, then clears the search folder and the registry
    // value so the next test starts without a localize file.
    ~Localization()
    {
        if (VORN_isInitialized())
            VORN_Term();
        TMSG_setSearchFolder(nullptr);
        setLocalizeFile(nullptr);
    }
    // Kept apart from the constructor so that a test can first write its localize file into the
    // folder.
    void init() { VORN_Init("tester", "Orvane", "orvane.exe", "1.501*"); }
    std::string file(const char* name) const { return m_folder.file(name); }

private:
    TempFolder m_folder;
};

// A handler that adds nothing; the window uses it only to exist.
class Plain : public tWindowHandler {
public:
    Plain() : window(this) {}
    tWindow window;
};

// Opens a window of the template and closes it again, after `look`.
template <class Look> void openWindow(const char* templateName, Look look)
{
    Plain plain;
    // On failure the ASSERT returns from openWindow, so look is never called with a missing
    // window.
    ASSERT_TRUE(plain.window.create(templateName, nullptr, nullptr));
    look(plain.window.handle());
    plain.window.close(0, false);
}

void openWindow(const char* templateName)
{
    openWindow(templateName, [](HWND) {});
}

// A file's rows, the UTF-16 ones converted; cells stay joined by TAB.
std::vector<std::string> rowsOf(const std::string& path)
{
    // Bytes FF FE at the start mark UTF-16 little-endian. The two marker bytes are skipped, and
    // (size - 2) / 2 characters are converted with up to two bytes each plus one. A failed
    // conversion returns 0, which leaves the text empty.
    std::string bytes = readFile(path);
    std::string text;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        std::wstring wide((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
        text.resize(wide.size() * 2 + 1);
        int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), &text[0], (int)text.size(),
                                    nullptr, nullptr);
        text.resize(n);
    } else {
        text = bytes;
    }
    std::vector<std::string> rows;
    size_t start = 0;
    // Rows are split on CRLF, and a last row without CRLF is still kept: "a\r\nb" gives {"a","b"},
    // while "a\r\n" gives only {"a"}.
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        rows.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start < text.size())
        rows.push_back(text.substr(start));
    return rows;
}

// The rows from `first` (included) to the next "#end" (included).
std::vector<std::string> section(const std::vector<std::string>& rows, const std::string& first)
{
    // `first` matches as a row prefix. If no row matches, the result is empty; if "#end" never
    // follows, it runs to the last row.
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& row : rows) {
        if (!in && row.compare(0, first.size(), first) == 0)
            in = true;
        if (in) {
            out.push_back(row);
            if (row == "#end")
                break;
        }
    }
    return out;
}

// One row of the file: key, translation and reference text joined by TAB, ending in CRLF.
std::string row(const std::string& key, const std::string& text, const std::string& reference)
{
    return key + "\t" + text + "\t" + reference + "\r\n";
}

std::string controlText(HWND window, int id)
{
    char text[256] = "";
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

std::string menuText(HMENU menu, UINT item, bool byPosition)
{
    char text[256] = "";
    GetMenuStringA(menu, item, text, sizeof text, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    return text;
}

// Finds a child by its exact text, the only way to reach a control that has no id.
HWND staticWithText(HWND window, const char* text)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char current[256] = "";
        GetWindowTextA(child, current, sizeof current);
        if (strcmp(current, text) == 0)
            return child;
    }
    return nullptr;
}

DWORD WINAPI openWindowsInAThread(void*)
{
    // Five windows one after another in each thread, so threads overlap while they record.
    for (int n = 0; n < 5; ++n)
        openWindow("testSmall");
    return 0;
}

} // namespace

TEST(WindowLocalization, RecordingWritesTheWindowsAndTheirMenus)
{
    // A localizeFile value of "+" turns recording on, which writes the windows' texts into the
    // file named "_.loc".
    Localization localization("+");
    localization.init();
    ASSERT_TRUE(TMSG_isRecording());
    openWindow("testDlg");
    openWindow("testPlain"); // "%%": not recorded
    // Opening the same template again must not add rows, and section stops at the first "#end", so
    // the comparison would catch a second copy only if rows were added inside.
    openWindow("testDlg");   // again: the same rows, none added
    std::vector<std::string> rows = rowsOf(localization.file("Orvane_.loc"));
    // In the file "&" is written "&amp;".
    std::vector<std::string> expected = {
        "#window testDlg\t\tTest window",
        "100\t\tFirst label",
        "101\t\t&amp;Press",
        "-1\t\tAnonymous",
        "104\t\t&amp;Check",
        "105\t\tBelow",
        "#menu",
        ">0\t\t&amp;File",
        "201\t\t&amp;Open",
        ">0>2\t\t&amp;Recent",
        "202\t\tFirst &amp;one",
        ">1\t\t&amp;Help",
        "204\t\t&amp;Index",
        "#end",
    };
    EXPECT_EQ(section(rows, "#window testDlg"), expected);
    EXPECT_TRUE(section(rows, "#window testPlain").empty());
    EXPECT_FALSE(section(rows, "#messages").empty()) << "the messages are recorded too";
}

TEST(WindowLocalization, AFileTranslatesTitleControlsAndMenus)
{
    // No localizeFile value: init picks up the file written into the search folder, as the
    // translated title shows.
    Localization localization(nullptr);
    // The testPlain section keeps its texts because its reference starts with "%%". TESTDLG
    // matches testDlg without regard to case, an empty translation takes the reference text, and a
    // row with neither text changes nothing.
    writeFile(localization.file("Orvane_xx.loc"),
              row("#messages", "", "") + row("#end", "", "") + row("", "", "") +
                  row("#window testPlain", "Jamais", "%%testPlain") + row("100", "Traduit", "") +
                  row("#end", "", "") + row("#window TESTDLG", "Fenetre de test", "Test window") +
                  row("100", "Premiere etiquette", "") + row("101", "", "&amp;Appuyer") +
                  row("-1", "Anonyme", "Anonymous") + row("102", "Jamais", "") + row("104", "", "") +
                  row("#menu", "", "") + row(">0", "&amp;Fichier", "") + row("201", "&amp;Ouvrir", "") +
                  row(">0>2", "&amp;Recents", "") + row("203", "Jamais", "%about") + row("#end", "", "") +
                  row("#window testOther", "Autre", ""));
    localization.init();
    ASSERT_FALSE(TMSG_isRecording());
    openWindow("testDlg", [](HWND window) {
        char title[100] = "";
        GetWindowTextA(window, title, sizeof title);
        EXPECT_STREQ(title, "Fenetre de test");
        EXPECT_EQ(controlText(window, IDC_TEST_LABEL), "Premiere etiquette");
        EXPECT_EQ(controlText(window, IDC_TEST_BUTTON), "&Appuyer")
            << "an empty translation: the reference text";
        EXPECT_NE(staticWithText(window, "Anonyme"), nullptr) << "a control without id, by its text";
        EXPECT_EQ(controlText(window, IDC_TEST_PLACEHOLDER), "%placeholder");
        EXPECT_EQ(controlText(window, IDC_TEST_CHECK), "&Check") << "no text at all: unchanged";
        HMENU menu = GetMenu(window);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menuText(menu, 0, true), "&Fichier");
        EXPECT_EQ(menuText(menu, IDM_TEST_OPEN, false), "&Ouvrir");
        EXPECT_EQ(menuText(GetSubMenu(menu, 0), 2, true), "&Recents");
        EXPECT_EQ(menuText(menu, IDM_TEST_RECENT, false), "First &one");
        EXPECT_EQ(menuText(menu, IDM_TEST_ABOUT, false), "%about");
        EXPECT_EQ(menuText(menu, 1, true), "&Help");
    });
    // testPlain stays untranslated even though its section gives texts for the title and the
    // label.
    openWindow("testPlain", [](HWND window) {
        char title[100] = "";
        GetWindowTextA(window, title, sizeof title);
        EXPECT_STREQ(title, "%%testPlain");
        EXPECT_EQ(controlText(window, IDC_TEST_LABEL), "Never translated");
    });
}

TEST(WindowLocalization, AWindowSectionWithoutEndIsASyntaxError)
{
    Localization localization(nullptr);
    std::string path = localization.file("Orvane_xx.loc");
    // A section with no "#end" row counts as a syntax error.
    writeFile(path, row("#window testDlg", "Fenetre", "") + row("100", "Premiere", ""));
    localization.init();
    // Answers with OK the one message box that reports the error.
    DialogAnswerer answerer({IDOK});
    openWindow("testDlg", [](HWND window) {
        EXPECT_EQ(controlText(window, IDC_TEST_LABEL), "First label") << "the window keeps its texts";
    });
    answerer.finish();
    ASSERT_EQ(answerer.answered(), 1);
    // The message names the file's full path in quotes.
    EXPECT_EQ(answerer.texts()[0], "Syntax error in localize file \"" + path + "\"");
}

// Threads of their own open windows at the same time (the gauge and the about
// box at logon): in recording mode each pass rewrites the file, one at a time.
// (Windows without menus: Wine's menus are not made safely by several
// threads at once, and the program's threaded windows have none.)
TEST(WindowLocalization, WindowsOfSeveralThreadsRecordedTogether)
{
    Localization localization("+");
    localization.init();
    std::vector<HANDLE> threads;
    // Four threads each open five windows, so 20 windows are recorded in all.
    for (int i = 0; i < 4; ++i)
        threads.push_back(CreateThread(nullptr, 0, &openWindowsInAThread, nullptr, 0, nullptr));
    // Waits up to 60 seconds for every thread.
    WaitForMultipleObjects((DWORD)threads.size(), threads.data(), TRUE, 60000);
    for (HANDLE thread : threads)
        CloseHandle(thread);
    std::vector<std::string> rows = rowsOf(localization.file("Orvane_.loc"));
    std::vector<std::string> expected = {"#window testSmall\t\tSmall window", "100\t\tSmall label", "1\t\tOK",
                                         "#end"};
    EXPECT_EQ(section(rows, "#window testSmall"), expected);
    size_t headers = 0;
    for (const std::string& r : rows)
        headers += r.compare(0, 17, "#window testSmall") == 0;
    EXPECT_EQ(headers, 1u);
}

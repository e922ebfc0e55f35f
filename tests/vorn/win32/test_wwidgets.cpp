// The window helpers and the small widgets of the toolkit: word breaking in
// edit controls, window texts, text measurement, the list view, tooltips and
// the tray icon with its record sizes per shell version.
#include "t_central.h"
#include "win32/twindow.h"
#include "win32/wlistView.h"
#include "win32/wresource.h"
#include "win32/wsysTrayIcon.h"
#include "win32/wtooltip.h"
#include "win32/wwindowUtil.h"

#include "assert_capture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <stddef.h>

#include <string>
#include <vector>

namespace {

// A hidden top-level window with child controls, destroyed with the object.
class Host {
public:
    // Registers the list-view and bar control classes before any child is made, then creates a 400
    // by 300 popup that is never given WS_VISIBLE, so the controls live in a window that stays off
    // screen.
    Host()
    {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        m_window = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    }
    // Destroying the parent also destroys every child made by child(), so the tests need not
    // destroy the controls one by one.
    ~Host() { DestroyWindow(m_window); }
    // The id travels in the menu argument, which for a child window is its control id; every child
    // is 300 by 200 at the parent's corner.
    HWND child(const char* className, const char* text, DWORD style, int id)
    {
        return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 200, m_window,
                               (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    }
    HWND handle() const { return m_window; }

private:
    HWND m_window;
};

} // namespace

// ---- Word breaking

// Mode 1: words are letters, digits and { [ ( < "; everything else separates.
TEST(WordBreak, PathRule)
{
    const char* text = "C:\\Program Files\\App (x86)\\run.exe";
    int length = (int)strlen(text);
    const struct {
        int position;
        int code;
        int expected;
    } cases[] = {
        {0, WB_RIGHT, 1},        // "C"
        {1, WB_RIGHT, 10},       // ":\" skipped, "Program"
        {10, WB_LEFT, 3},        // back to the start of "Program"
        {11, WB_LEFT, 3},        // from the blank after it: the same word
        {17, WB_RIGHT, 20},      // "App"
        {21, WB_RIGHT, 25},      // "(x86" is one word: "(" belongs to words
        {25, WB_RIGHT, 30},      // ")\" skipped, "run"
        {30, WB_RIGHT, 34},      // "." skipped, "exe"
        {34, WB_RIGHT, 34},      // at the end
        {0, WB_LEFT, 0},         // at the start
        {length, WB_LEFT, 31},   // "exe"
        {2, WB_ISDELIMITER, 1},  // "\"
        {10, WB_ISDELIMITER, 1}, // " "
        {11, WB_ISDELIMITER, 0}, // "F"
        {21, WB_ISDELIMITER, 0}, // "("
        {30, WB_ISDELIMITER, 1}, // "."
    };
    // Going right, the result is one past the end of the next word; going left, it is the first
    // letter of the word before. For example, from 1 the ':' and '\' at 1 and 2 are skipped and
    // "Program" covers 3 to 9, so 10 comes back; from 11 the blank at 10 is skipped and the result
    // is 3.
    for (const auto& c : cases)
        EXPECT_EQ(WU_wordBreak(1, text, c.position, length, c.code), c.expected)
            << "position " << c.position << ", code " << c.code;
    // Quotes and brackets belong to words: '"quoted"', then '<tag', then '{x', '[y'.
    const char* marks = "\"quoted\" <tag> {x}[y]";
    // The closing quote at 7 is a word character as well, so '"quoted"' runs from 0 to 7 and ends
    // at 8. Then '<tag' runs 9 to 12 and ends at 13, '{x' ends at 17 and '[y' at 20; the blank,
    // '>', '}' and ']' are separators.
    EXPECT_EQ(WU_wordBreak(1, marks, 0, 21, WB_RIGHT), 8);
    EXPECT_EQ(WU_wordBreak(1, marks, 8, 21, WB_RIGHT), 13);
    EXPECT_EQ(WU_wordBreak(1, marks, 13, 21, WB_RIGHT), 17);
    EXPECT_EQ(WU_wordBreak(1, marks, 17, 21, WB_RIGHT), 20);
}

// In mode 2 every position, the end of the text at 7 included, is a break both ways, and every
// character counts as a delimiter.
TEST(WordBreak, AnywhereRule)
{
    const char* text = "abc def";
    for (int position = 0; position <= 7; ++position) {
        EXPECT_EQ(WU_wordBreak(2, text, position, 7, WB_LEFT), position);
        EXPECT_EQ(WU_wordBreak(2, text, position, 7, WB_RIGHT), position);
        EXPECT_EQ(WU_wordBreak(2, text, position, 7, WB_ISDELIMITER), 1);
    }
}

TEST(WordBreak, InstalledInAnEditControl)
{
    Host host;
    HWND edit = host.child("EDIT", "C:\\Program Files\\App", ES_MULTILINE, 1);
    WU_setWordBreakMode(edit, 1);
    // A nonzero procedure shows that modes 1 and 2 each install a word-break procedure in the
    // control.
    EXPECT_NE(SendMessageA(edit, EM_GETWORDBREAKPROC, 0, 0), 0);
    WU_setWordBreakMode(edit, 2);
    EXPECT_NE(SendMessageA(edit, EM_GETWORDBREAKPROC, 0, 0), 0);
    // Created just before the call, so only the assertion that the unknown mode 3 raises is
    // counted.
    AssertCapture capture;
    WU_setWordBreakMode(edit, 3);
    EXPECT_EQ(capture.count(), 1);
}

// ---- Window texts and measures

TEST(WindowText, WholeTextsAndAppending)
{
    Host host;
    HWND edit = host.child("EDIT", "", ES_AUTOHSCROLL, 1);
    // A limit of 0 raises the control's limit to its maximum, so neither the 7000 characters nor
    // the appended text is refused.
    SendMessageA(edit, EM_LIMITTEXT, 0, 0);
    // Longer than any fixed buffer the library uses for a line.
    std::string longText(7000, 'x');
    SetWindowTextA(edit, longText.c_str());
    tstr text;
    WU_getWindowText(edit, text);
    // The whole 7000 characters must come back, not a fixed-size part of them.
    EXPECT_EQ(text.length(), 7000);
    EXPECT_TRUE(WU_appendWindowText(edit, "end"));
    WU_getWindowText(edit, text);
    // The appended text goes after the existing 7000, which gives 7003 with "end" at offset 7000.
    EXPECT_EQ(text.length(), 7003);
    EXPECT_STREQ(text.c_str() + 7000, "end");
    SetWindowTextA(edit, "");
    WU_getWindowText(edit, text);
    // Passes only if an empty window yields an empty string rather than a null pointer.
    EXPECT_STREQ(text, "");
}

TEST(WindowText, ExtentAndLineHeight)
{
    Host host;
    HWND label = host.child("STATIC", "Some text", 0, 1);
    HWND twoLines = host.child("STATIC", "Some text\nSome text", 0, 2);
    // A negative height asks GDI for a character height of 20 pixels, which is why the line height
    // is expected to fall between 18 and 30.
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    // Each child of the host gets the font; the label's WM_GETFONT confirms it was set.
    WU_setChildrenFont(host.handle(), font);
    EXPECT_EQ((HFONT)SendMessageA(label, WM_GETFONT, 0, 0), font);
    int width = 0, height = 0, width2 = 0, height2 = 0;
    ASSERT_TRUE(WU_getTextExtent(label, &width, &height));
    ASSERT_TRUE(WU_getTextExtent(twoLines, &width2, &height2));
    EXPECT_GT(width, 40);
    EXPECT_EQ(width2, width);
    // The two-line label keeps the width of its widest line and doubles the height, so the extent
    // is measured line by line.
    EXPECT_EQ(height2, 2 * height);
    int line = WU_getLineHeight(label);
    EXPECT_GE(line, 18);
    EXPECT_LE(line, 30);
    EXPECT_EQ(line, height);
    // The controls are destroyed before the font is deleted, so no control is left holding a
    // deleted font.
    DestroyWindow(label);
    DestroyWindow(twoLines);
    DeleteObject(font);
}

// ---- List view

namespace {

// A list row that gives the name for column 0, the size as text for column 1, and nullptr for any
// other column.
class Row : public tListRow {
public:
    Row(const char* name, int size) : m_name(name), m_size(size), m_sizeText(std::to_string(size)) {}
    const char* getText(int column) override
    {
        switch (column) {
        case 0:
            return m_name.c_str();
        case 1:
            return m_sizeText.c_str();
        }
        return nullptr;
    }
    int compare(tListRow* other, int column) override
    {
        Row* row = (Row*)other;
        // The sign of the difference sets the order: beta against alpha gives 20 - 300 = -280, so
        // beta comes first when sorting by size ascending.
        if (column == 1)
            return m_size - row->m_size;
        return m_name.compare(row->m_name);
    }

private:
    std::string m_name;
    int m_size;
    std::string m_sizeText;
};

// Reads the text of one column for every row straight from the control, so the tests see what the
// list view shows, not what the rows hold.
std::vector<std::string> column(tListView& list, int column)
{
    std::vector<std::string> texts;
    for (int item = 0; item < list.getItemCount(); ++item) {
        char text[100] = "";
        LVITEMA cell = {};
        cell.iSubItem = column;
        cell.pszText = text;
        // The count includes the terminator, so up to 99 characters of a cell are read.
        cell.cchTextMax = sizeof text;
        SendMessageA(list.handle(), LVM_GETITEMTEXTA, item, (LPARAM)&cell);
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(ListView, RowsColumnsSortingAndSelection)
{
    Host host;
    tListView list(host.child(WC_LISTVIEWA, "", LVS_REPORT, 1));
    list.insertColumn(0, "Name", 100);
    list.insertColumn(1, "Size", 60);
    // The rows are locals whose addresses become the item data, as the check on item 1 shows.
    Row b("beta", 20), a("alpha", 300), c("gamma", 5);
    EXPECT_TRUE(list.insertRow(0, &b));
    EXPECT_TRUE(list.insertRow(1, &a));
    EXPECT_TRUE(list.insertRow(2, &c));
    EXPECT_EQ(list.getItemCount(), 3);
    EXPECT_EQ(list.getItemData(1), (LPARAM)&a);
    // Before any sort, the rows appear in the order they were inserted.
    EXPECT_EQ(column(list, 1), std::vector<std::string>({"20", "300", "5"}));

    list.sort(0, true);
    EXPECT_EQ(column(list, 0), std::vector<std::string>({"alpha", "beta", "gamma"}));
    // Passing false sorts by size descending: alpha 300, beta 20, gamma 5. Passing true on the
    // same column gives the reverse.
    list.sort(1, false);
    EXPECT_EQ(column(list, 0), std::vector<std::string>({"alpha", "beta", "gamma"}));
    list.sort(1, true);
    EXPECT_EQ(column(list, 0), std::vector<std::string>({"gamma", "beta", "alpha"}));

    // nextSelected(n) returns the first selected row at or after n, or -1 if there is none. Index
    // 3 is past the last of the three rows.
    EXPECT_EQ(list.nextSelected(0), -1);
    EXPECT_EQ(list.selectAll(), 3);
    EXPECT_EQ(list.nextSelected(0), 0);
    EXPECT_EQ(list.nextSelected(2), 2);
    EXPECT_EQ(list.nextSelected(3), -1);

    // A plain text row goes at the end, so it takes index 3 and carries 42 as its item data.
    int item = list.appendItem("plain", 42);
    EXPECT_EQ(item, 3);
    EXPECT_EQ(list.getItemData(3), 42);
    EXPECT_TRUE(list.setItemText(3, 1, "size"));
    EXPECT_EQ(column(list, 1)[3], "size");
    Row d("delta", 1);
    // Replacing item 3 with a row makes column 0 read its text from that row, "delta".
    EXPECT_TRUE(list.setRow(3, &d));
    EXPECT_EQ(column(list, 0)[3], "delta");
}

// ---- Tooltip

TEST(Tooltip, RegistersControlsWithTheirTexts)
{
    Host host;
    HWND button = host.child("BUTTON", "&Confirm", BS_PUSHBUTTON, 1);
    // The '&' in the tip must come back literally, which TTS_NOPREFIX allows; the button's own '&'
    // marks its mnemonic.
    static const char text[] = "Confirm & take into the snapshot";
    tTooltip tips;
    ASSERT_NE(tips.handle(), nullptr);
    EXPECT_TRUE(GetWindowLongA(tips.handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongA(tips.handle(), GWL_STYLE) & TTS_NOPREFIX);
    EXPECT_EQ(GetWindow(tips.handle(), GW_OWNER), nullptr);
    EXPECT_TRUE(tips.addTool(button, text));
    EXPECT_EQ(tips.toolCount(), 1);
    TTTOOLINFOA tool = {};
    char read[100] = "";
    // The version 1 record size is accepted by every common-controls version. The tool is found by
    // its window and by a uId equal to that same window.
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.hwnd = button;
    tool.uId = (UINT_PTR)button;
    tool.lpszText = read;
    SendMessageA(tips.handle(), TTM_GETTEXTA, sizeof read, (LPARAM)&tool);
    EXPECT_STREQ(read, text);
}

// ---- Tray icon

namespace {

struct NotifyCall {
    DWORD message;
    DWORD size;
    UINT id;
    UINT flags;
    UINT callback;
    std::string tip;
    std::string info;
    std::string title;
    UINT timeout;
    DWORD infoFlags;
};

// Shared by recordNotify and the tests; each ShellRecorder clears it when it is created.
std::vector<NotifyCall> g_calls;

// Has the signature of Shell_NotifyIconA, copies the fields each test checks and returns TRUE, so
// every call counts as a success.
BOOL WINAPI recordNotify(DWORD message, PNOTIFYICONDATAA data)
{
    NotifyCall call = {
        message, data->cbSize, data->uID, data->uFlags, data->uCallbackMessage, data->szTip, "", "", 0, 0};
    // The balloon fields are read only when NIF_INFO says they are filled; otherwise they stay
    // empty or zero.
    if (data->uFlags & NIF_INFO) {
        call.info = data->szInfo;
        call.title = data->szInfoTitle;
        call.timeout = data->uTimeout;
        call.infoFlags = data->dwInfoFlags;
    }
    g_calls.push_back(call);
    return TRUE;
}

// Records the shell calls for the life of the object.
class ShellRecorder {
public:
    // Installs recordNotify, keeps the function it replaced and puts that function back when
    // destroyed.
    ShellRecorder() : m_previous(tSysTrayIcon::setNotifyFunction(&recordNotify)) { g_calls.clear(); }
    ~ShellRecorder() { tSysTrayIcon::setNotifyFunction(m_previous); }

private:
    tSysTrayIcon::NotifyFunction m_previous;
};

} // namespace

// The record grew with the shell: 88, 488 and 504 bytes in a 32-bit program.
TEST(TrayIcon, RecordSizePerShellVersion)
{
    // v1 ends after a 64-character tip, v2 ends just before guidItem, and v3 includes the GUID.
    const DWORD v1 = offsetof(NOTIFYICONDATAA, szTip) + 64;
    const DWORD v2 = offsetof(NOTIFYICONDATAA, guidItem);
    const DWORD v3 = offsetof(NOTIFYICONDATAA, guidItem) + sizeof(GUID);
    const struct {
        int shell;
        bool balloon;
        DWORD size;
    } cases[] = {{4, true, v1}, {5, true, v2}, {6, true, v3}, {10, true, v3}, {6, false, v1}, {5, false, v1}};
    for (const auto& c : cases)
        EXPECT_EQ(tSysTrayIcon::recordSize(c.shell, c.balloon), c.size) << c.shell << " " << c.balloon;
    if (sizeof(void*) == 4) {
        EXPECT_EQ(v1, 88u);
        EXPECT_EQ(v2, 488u);
        EXPECT_EQ(v3, 504u);
    }
    // One character less than the 64 and 128 character tip buffers, leaving room for the
    // terminator.
    EXPECT_EQ(tSysTrayIcon::tipLimit(4), 63);
    EXPECT_EQ(tSysTrayIcon::tipLimit(5), 127);
}

TEST(TrayIcon, BalloonWithTheShellsRecord)
{
    ShellRecorder recorder;
    Host host;
    tSysTrayIcon icon;
    icon.setWindow(host.handle());
    // Fixing the version makes the record size independent of the shell the test runs on.
    icon._setShellVersion(5);
    icon.setTip(std::string(200, 't').c_str());
    // The icon is hidden, so a single NIM_ADD both shows it and carries the balloon. The
    // 200-character tip is cut to 127 and the 300-character text to 255, the 10 seconds become
    // 10000 ms, and flags 1 selects NIIF_WARNING.
    EXPECT_TRUE(icon.showBalloon(std::string(300, 'b').c_str(), nullptr, 10, 1));
    ASSERT_EQ(g_calls.size(), 1u);
    const NotifyCall& call = g_calls[0];
    EXPECT_EQ(call.message, (DWORD)NIM_ADD);
    EXPECT_EQ(call.size, tSysTrayIcon::recordSize(5, true));
    EXPECT_EQ(call.id, 666u);
    EXPECT_EQ(call.callback, 0x1400u);
    EXPECT_EQ(call.flags, (UINT)(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
    EXPECT_EQ(call.tip.size(), 127u);
    EXPECT_EQ(call.info.size(), 255u);
    EXPECT_EQ(call.timeout, 10000u);
    EXPECT_EQ(call.infoFlags, (DWORD)NIIF_WARNING);
    EXPECT_TRUE(icon.isShown());

    // Shown already: a second balloon is an assertion.
    AssertCapture capture;
    icon.showBalloon("again", "title", 5, 2);
    EXPECT_EQ(capture.count(), 1);
    // Hiding the icon sends NIM_DELETE; each later loop pass hides it again, so the next balloon
    // is shown on a hidden icon.
    icon.show(false);
    EXPECT_EQ(g_calls.back().message, (DWORD)NIM_DELETE);

    const struct {
        unsigned flags;
        DWORD icon;
    } kinds[] = {{0, NIIF_INFO}, {1, NIIF_WARNING}, {2, NIIF_ERROR}, {3, NIIF_WARNING}};
    // Flags 0, 1, 2 and 3 give the info, warning, error and warning icons, each with the version 6
    // record and the title passed through.
    for (const auto& kind : kinds) {
        icon._setShellVersion(6);
        icon.showBalloon("text", "A title", 3, kind.flags);
        EXPECT_EQ(g_calls.back().size, tSysTrayIcon::recordSize(6, true));
        EXPECT_EQ(g_calls.back().infoFlags, kind.icon) << kind.flags;
        EXPECT_EQ(g_calls.back().title, "A title");
        icon.show(false);
    }
}

TEST(TrayIcon, WithoutShellVersionOnlyTheIcon)
{
    ShellRecorder recorder;
    Host host;
    tSysTrayIcon icon;
    icon.setWindow(host.handle());
    icon._setShellVersion(0);
    icon.setTip(std::string(100, 't').c_str());
    // Version 0 reports success but sends only the icon: the record is v1 without NIF_INFO, and
    // the tip is cut to 63 characters.
    EXPECT_TRUE(icon.showBalloon("text", nullptr, 10, 0));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].size, tSysTrayIcon::recordSize(0, false));
    EXPECT_FALSE(g_calls[0].flags & NIF_INFO);
    EXPECT_EQ(g_calls[0].tip.size(), 63u);
    // Shown: a change of tip or icon updates it.
    icon.setTip("new tip");
    // Because the icon is already shown, changing the tip sends NIM_MODIFY.
    EXPECT_EQ(g_calls.back().message, (DWORD)NIM_MODIFY);
    EXPECT_EQ(g_calls.back().tip, "new tip");
}

// The toolkit knows no product: the tip and the balloon's title are the
// application's name handed to VORN_Init, the icon the program's own until
// its owner chooses one.
TEST(TrayIcon, NamedAndIconedByTheProgram)
{
    EXPECT_EQ((int)tSysTrayIcon::DEFAULT_ICON, WR_APP_ICON);
    ShellRecorder recorder;
    Host host;
    tSysTrayIcon icon;
    icon.setWindow(host.handle());
    icon._setShellVersion(5);
    // With no title given, the balloon's title and the tip are both the application name from
    // VORN_identity().
    EXPECT_TRUE(icon.showBalloon("text", nullptr, 10, 0));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].tip, VORN_identity().appName);
    EXPECT_EQ(g_calls[0].title, VORN_identity().appName);
}

// Explorer started again: the icons of the window come back by themselves,
// the hidden ones do not.
TEST(TrayIcon, AddedAgainWhenTheTaskbarIsCreated)
{
    ShellRecorder recorder;
    Host host;
    tSysTrayIcon shown, hidden;
    shown.setWindow(host.handle());
    hidden.setWindow(host.handle());
    shown.show(true);
    // Clearing here drops the first NIM_ADD, so only the add made for the taskbar is counted.
    g_calls.clear();
    tSysTrayIcon::_taskbarCreated(host.handle());
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].message, (DWORD)NIM_ADD);
    EXPECT_EQ(g_calls[0].size, tSysTrayIcon::recordSize(0, false));
    // A different window, here null, adds none of this window's icons.
    tSysTrayIcon::_taskbarCreated(nullptr);
    EXPECT_EQ(g_calls.size(), 1u) << "another window's icons only";
}

// A tWindow passes the taskbar's message on to its icons.
TEST(TrayIcon, AWindowOfTheFrameworkPassesTheTaskbarOn)
{
    ShellRecorder recorder;
    tWindowHandler handler;
    tWindow window(&handler);
    ASSERT_TRUE(window.create("testDlg", nullptr, nullptr));
    tSysTrayIcon icon;
    icon.setWindow(window.handle());
    icon.show(true);
    g_calls.clear();
    // RegisterWindowMessageA returns the same number for the same name in every process, so this
    // is the message the taskbar broadcasts when it starts.
    SendMessageA(window.handle(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].message, (DWORD)NIM_ADD);
    icon.show(false);
    window.close(0, false);
}

// ---- A dialog's table of texts

namespace {

// Read by lookupText; changing it between two applyTexts calls shows that the texts are looked up
// again.
const char* g_language = "en";

// The result points into one static string that each call overwrites: language "en" and number 12
// give "en 12". The caller has to use or copy it before the next lookup.
const char* lookupText(int number)
{
    static std::string text;
    text = std::string(g_language) + " " + std::to_string(number);
    return text.c_str();
}

std::string tipText(tTooltip& tips, HWND control)
{
    char read[100] = "";
    TTTOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.hwnd = control;
    tool.uId = (UINT_PTR)control;
    tool.lpszText = read;
    SendMessageA(tips.handle(), TTM_GETTEXTA, sizeof read, (LPARAM)&tool);
    return read;
}

} // namespace

TEST(ControlTexts, LabelsAndTooltipsFromTheTable)
{
    tWindowHandler handler;
    tWindow window(&handler);
    ASSERT_TRUE(window.create("testDlg", nullptr, nullptr));
    // Each row gives a control id, a label number and a tip number. A tip of 0 adds no tool, and
    // the row for 999 adds none either, so the count is 1.
    const tControlText table[] = {{100, 12, 0}, {101, 13, 14}, {999, 15, 16}};
    tTooltip tips;
    g_language = "en";
    window.applyTexts(table, 3, &lookupText, &tips);
    char text[100] = "";
    GetDlgItemTextA(window.handle(), 100, text, sizeof text);
    EXPECT_STREQ(text, "en 12");
    GetDlgItemTextA(window.handle(), 101, text, sizeof text);
    EXPECT_STREQ(text, "en 13");
    EXPECT_EQ(tips.toolCount(), 1);
    EXPECT_EQ(tipText(tips, window.control(101)), "en 14");

    // Applied again after a change of language: the same tools, new texts.
    g_language = "fr";
    window.applyTexts(table, 3, &lookupText, &tips);
    GetDlgItemTextA(window.handle(), 100, text, sizeof text);
    EXPECT_STREQ(text, "fr 12");
    // The second application updates the text of the existing tool instead of adding a new one.
    EXPECT_EQ(tips.toolCount(), 1);
    EXPECT_EQ(tipText(tips, window.control(101)), "fr 14");
    window.close(0, false);
}

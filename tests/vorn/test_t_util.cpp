// Desktop helpers: message box, clipboard, main window, file dialog, popup menus.
#include "t_util.h"

#include "assert_capture.h"
#include "dialog_answerer.h"
#include "temp_folder.h"

#include "t_central.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Reads into a fixed 512-byte buffer, so longer captions come back cut, and a failed call gives an
// empty string because the buffer starts empty.
std::string windowText(HWND window)
{
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A plain top-level window for the tests that need an owner.
HWND createWindow(const char* title)
{
    // WS_POPUP without WS_VISIBLE keeps the window hidden, yet it can still own dialogs and be
    // registered as the main window.
    return CreateWindowA("STATIC", title, WS_POPUP, 10, 10, 200, 100, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Reads the clipboard without going through the code under test, so a round trip checks what any
// other reader would get.
std::string clipboardText()
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return "<cannot open>";
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data) {
        const char* bytes = (const char*)GlobalLock(data);
        if (bytes)
            text = bytes;
        GlobalUnlock(data);
    }
    // Reached on every path after a successful open; a clipboard left open would make later opens
    // fail.
    CloseClipboard();
    return text;
}

} // namespace

// ---- Message box and main window

TEST(MessageBoxes, AnsweredFromAThreadWithDefaultCaption)
{
    HWND main = createWindow("main");
    tsetMainWindow(main);
    std::string caption;
    HWND owner = nullptr;
    // The answerer presses IDNO on the box and records the box's caption and owner before
    // answering.
    DialogAnswerer answerer({{IDNO, [&](HWND box) {
                                  caption = windowText(box);
                                  owner = GetWindow(box, GW_OWNER);
                              }}});
    // A null caption must give the default caption, and no owner is passed, so the owner check
    // below shows that the registered main window is used.
    int pressed = tmessageBox("Delete it?", nullptr, MB_YESNO);
    answerer.finish();
    EXPECT_EQ(pressed, IDNO);
    EXPECT_EQ(caption, "Orvane");
    EXPECT_EQ(owner, main);
    // The registration is process-wide, so it is cleared before the window goes and later tests
    // start with none.
    tsetMainWindow(nullptr);
    DestroyWindow(main);
}

// The library knows no product: without a caption of the call's, a box
// carries the caption the program handed in.
TEST(MessageBoxes, DefaultCaptionHandedIn)
{
    // The product names are global, so they are saved here and put back before any check can
    // report.
    tProductNames saved = VORN_productNames();
    VORN_setProductNames(saved.maker, saved.product, "Handed-in caption");
    std::string caption;
    DialogAnswerer answerer({{IDOK, [&](HWND box) { caption = windowText(box); }}});
    EXPECT_EQ(tmessageBox("text"), IDOK);
    answerer.finish();
    VORN_setProductNames(saved.maker, saved.product, saved.caption);
    EXPECT_EQ(caption, "Handed-in caption");
}

// A caption passed with the call replaces the default one.
TEST(MessageBoxes, OwnCaption)
{
    std::string caption;
    DialogAnswerer answerer({{IDOK, [&](HWND box) { caption = windowText(box); }}});
    EXPECT_EQ(tmessageBox("text", "Other caption"), IDOK);
    answerer.finish();
    EXPECT_EQ(caption, "Other caption");
}

TEST(MainWindow, ForgetsADestroyedWindow)
{
    HWND main = createWindow("main");
    tsetMainWindow(main);
    EXPECT_EQ(tmainWindow(), main);
    DestroyWindow(main);
    // Once the window is destroyed, the registered handle is no longer returned; the active window
    // is given instead.
    EXPECT_NE(tmainWindow(), main);
    EXPECT_EQ(tmainWindow(), GetActiveWindow());
    tsetMainWindow(nullptr);
}

// ---- Clipboard

TEST(Clipboard, RoundTrip)
{
    // CR LF pairs survive unchanged, and setting empty text still succeeds and leaves an empty
    // clipboard.
    EXPECT_TRUE(tsetClipboardText("Orvane clipboard text\r\nsecond line"));
    EXPECT_EQ(clipboardText(), "Orvane clipboard text\r\nsecond line");
    EXPECT_TRUE(tsetClipboardText(""));
    EXPECT_EQ(clipboardText(), "");
}

TEST(Clipboard, WithARegisteredMainWindow)
{
    HWND main = createWindow("main");
    tsetMainWindow(main);
    EXPECT_TRUE(tsetClipboardText("owned by main"));
    EXPECT_EQ(clipboardText(), "owned by main");
    tsetMainWindow(nullptr);
    DestroyWindow(main);
}

// ---- File dialog

TEST(FileDialogFilter, EntriesBecomePairs)
{
    // Each filter holds tab-separated "Name (pattern)" entries. The expected pairs carry explicit
    // lengths because of the embedded NULs; for example, "No pattern" gets "*": 10 + 1 + 1 + 1 + 1
    // = 14 bytes. A null or empty filter gives the 17-byte "All files (*)" pair. Only the last
    // parenthesised group is taken as the pattern. Empty entries from doubled or trailing tabs are
    // dropped.
    struct Case {
        const char* filter;
        std::string pairs;
    } cases[] = {
        {"Text files (*.txt)\tAll files (*)",
         std::string("Text files (*.txt)\0*.txt\0All files (*)\0*\0\0", 42)},
        {nullptr, std::string("All files (*)\0*\0\0", 17)},
        {"", std::string("All files (*)\0*\0\0", 17)},
        {"No pattern", std::string("No pattern\0*\0\0", 14)},
        {"Logs (old) (*.log;*.bak)", std::string("Logs (old) (*.log;*.bak)\0*.log;*.bak\0\0", 38)},
        {"A (*.a)\t\tB (*.b)\t", std::string("A (*.a)\0*.a\0B (*.b)\0*.b\0\0", 25)},
    };
    // Well-formed filters must not raise any assertion report.
    AssertCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(tfileDialogFilter(c.filter), c.pairs) << (c.filter ? c.filter : "(null)");
    EXPECT_EQ(capture.count(), 0);
}

TEST(FileDialogFilter, TextAfterAnEntryIsAnAssertion)
{
    AssertCapture capture;
    // Text after the closing parenthesis is reported once, but the entry still yields its name and
    // pattern.
    EXPECT_EQ(tfileDialogFilter("A (*.a)x\tB (*.b)"), std::string("A (*.a)\0*.a\0B (*.b)\0*.b\0\0", 25));
    EXPECT_EQ(capture.count(), 1);
}

TEST(SelectFile, CancelLeavesTheBuffer)
{
    // Prefilled text that a cancelled dialog must leave untouched.
    char buffer[MAX_PATH] = "C:\\previous.txt";
    int filters = -1;
    std::string title;
    DialogAnswerer answerer({{IDCANCEL, [&](HWND dialog) {
                                  title = windowText(dialog);
                                  // CB_GETCOUNT on dialog item 0x470 gives 2 here, one per
                                  // tab-separated filter entry.
                                  filters = (int)SendMessageA(GetDlgItem(dialog, 0x470), CB_GETCOUNT, 0, 0);
                              }}});
    // Open mode with a null title gives the title "Select a file", checked below.
    EXPECT_FALSE(
        tselectFile(buffer, sizeof buffer, false, nullptr, "Text files (*.txt)\tAll files (*)", nullptr));
    answerer.finish();
    EXPECT_EQ(answerer.answered(), 1);
    EXPECT_EQ(title, "Select a file");
    EXPECT_EQ(filters, 2);
    EXPECT_STREQ(buffer, "C:\\previous.txt");
}

TEST(SelectFile, SaveOffersTheBufferAndAsksBeforeReplacing)
{
    TempFolder temp("orvane_t_util");
    std::string existing = temp.file("existing.txt");
    // An existing file makes the save dialog ask before replacing it. That is why two answers are
    // queued, in order: OK for the dialog, then YES for the question.
    ASSERT_TRUE(writeFile(existing, ""));
    char buffer[MAX_PATH];
    strcpy(buffer, existing.c_str());
    std::string title;
    std::string question;
    DialogAnswerer answerer({{IDOK, [&](HWND dialog) { title = windowText(dialog); }},
                             {IDYES, [&](HWND box) { question = windowText(box); }}});
    // Save mode with a null title gives "Save to file", and the buffer's path is offered as the
    // initial name.
    EXPECT_TRUE(tselectFile(buffer, sizeof buffer, true, temp.c_str(), nullptr, nullptr));
    answerer.finish();
    EXPECT_EQ(answerer.answered(), 2);
    EXPECT_EQ(title, "Save to file");
    EXPECT_FALSE(question.empty());
    EXPECT_STRCASEEQ(buffer, existing.c_str());
}

TEST(SelectFile, SaveToANewFile)
{
    TempFolder temp("orvane_t_util");
    std::string path = temp.file("new.txt");
    char buffer[MAX_PATH];
    strcpy(buffer, path.c_str());
    // A file that does not exist yet raises no replace question, so one answer is enough.
    DialogAnswerer answerer({IDOK});
    EXPECT_TRUE(tselectFile(buffer, sizeof buffer, true, nullptr, "Text files (*.txt)", "My title"));
    answerer.finish();
    EXPECT_STRCASEEQ(buffer, path.c_str());
}

TEST(SelectFile, SmallBufferIsAnAssertion)
{
    AssertCapture capture;
    char buffer[100] = "";
    // 100 bytes is below MAX_PATH. The call is reported once and returns false, and no answerer is
    // set up, so no dialog may appear.
    EXPECT_FALSE(tselectFile(buffer, sizeof buffer, false));
    EXPECT_EQ(capture.count(), 1);
}

// ---- Popup menus

TEST(PopupMenu, ItemsSeparatorAndSubmenu)
{
    tPopupMenu menu;
    // A default-constructed menu owns its handle.
    EXPECT_TRUE(menu.isOwned());
    menu.appendItem("First", 101);
    menu.appendSeparator();
    menu.appendItem("Last", 103);
    {
        tPopupMenu submenu;
        submenu.appendItem("Inner", 201);
        // Inserting a submenu takes over its handle, so the submenu object no longer owns it and
        // its end at this block's close leaves the handle alive.
        menu.insertSubmenu(1, "Sub", submenu);
        EXPECT_FALSE(submenu.isOwned());
        tPopupMenu atEnd;
        // Position -1 appends at the end.
        menu.insertSubmenu(-1, "End", atEnd);
    }
    HMENU h = menu.handle();
    // Five items: First, Sub (inserted at 1), the separator, Last, and End.
    ASSERT_EQ(GetMenuItemCount(h), 5);
    char text[64];
    GetMenuStringA(h, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "First");
    EXPECT_EQ(GetMenuItemID(h, 0), 101u);
    GetMenuStringA(h, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Sub");
    HMENU sub = GetSubMenu(h, 1);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(IsMenu(sub)); // the submenu object's end did not destroy it
    EXPECT_EQ(GetMenuItemID(sub, 0), 201u);
    EXPECT_EQ(GetMenuState(h, 2, MF_BYPOSITION) & MF_SEPARATOR, (UINT)MF_SEPARATOR);
    GetMenuStringA(h, 4, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "End");
}

TEST(PopupMenu, OwnedMenuIsDestroyed)
{
    HMENU h;
    {
        tPopupMenu menu;
        h = menu.handle();
        EXPECT_TRUE(IsMenu(h));
    }
    EXPECT_FALSE(IsMenu(h));
    HMENU borrowed = CreatePopupMenu();
    {
        // A menu built from an existing handle borrows it, and its end leaves that handle alive.
        tPopupMenu menu(borrowed);
        menu.appendItem("x", 1);
    }
    EXPECT_TRUE(IsMenu(borrowed));
    DestroyMenu(borrowed);
}

TEST(PopupMenu, FailedInsertionIsAnAssertion)
{
    tPopupMenu menu;
    HMENU h = menu.handle();
    // The handle is destroyed behind the object's back, so the next insertion fails and must be
    // reported exactly once.
    DestroyMenu(h); // the object still believes in it
    AssertCapture capture;
    menu.appendItem("x", 1);
    EXPECT_EQ(capture.count(), 1);
}

namespace {

// Written by the timer callback and read by the test; they are globals because a TIMERPROC
// receives no user pointer.
RECT g_menuRect;
bool g_menuSeen;

// EnumWindows callback: param points to the HWND to fill, and returning FALSE stops the
// enumeration at the first match.
BOOL CALLBACK findMenuWindow(HWND window, LPARAM param)
{
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Takes only a visible window of the popup menu class that belongs to this process, so menus
    // of other programs are ignored.
    if (strcmp(name, "#32768") == 0 && IsWindowVisible(window) && process == GetCurrentProcessId()) {
        *(HWND*)param = window;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the menu's own loop: notes where the menu is and closes it.
void CALLBACK closeMenu(HWND window, UINT, UINT_PTR id, DWORD)
{
    HWND menu = nullptr;
    EnumWindows(findMenuWindow, (LPARAM)&menu);
    if (menu) {
        g_menuSeen = true;
        GetWindowRect(menu, &g_menuRect);
    }
    // Killed at once so the callback runs a single time. EndMenu then closes the menu, which lets
    // track return.
    KillTimer(window, id);
    EndMenu();
}

} // namespace

TEST(PopupMenu, TrackAtTheMousePosition)
{
    HWND owner = createWindow("owner");
    SetCursorPos(300, 250);
    POINT mouse;
    // The position is read back rather than assumed, in case the system placed the cursor
    // elsewhere.
    GetCursorPos(&mouse);
    tPopupMenu menu;
    menu.appendItem("One", 1);
    menu.appendItem("Two", 2);
    g_menuSeen = false;
    // The 300 ms timer fires inside the menu's modal loop, which dispatches the owner's timer
    // messages.
    SetTimer(owner, 1, 300, closeMenu);
    // Should the timer never reach the menu loop, a helper closes it anyway.
    std::atomic<bool> done(false);
    // Polls every 50 ms for up to 10 s. If the menu is still open, WM_CANCELMODE closes it so the
    // test cannot hang.
    std::thread rescue([&] {
        for (int waited = 0; waited < 10000 && !done; waited += 50)
            Sleep(50);
        if (!done)
            PostMessageA(owner, WM_CANCELMODE, 0, 0);
    });
    // With -99, -99 the menu opens at the cursor, as the rectangle checks below confirm.
    EXPECT_TRUE(menu.track(owner, -99, -99));
    // Set before the join, so the rescue thread stops within one 50 ms sleep.
    done = true;
    rescue.join();
    ASSERT_TRUE(g_menuSeen);
    EXPECT_EQ(g_menuRect.left, mouse.x);
    EXPECT_EQ(g_menuRect.top, mouse.y);
    DestroyWindow(owner);
}

// ---- Interface font. It is read once per process, so the cases that depend
// on the registry run in a child process each: this test program started
// again on one disabled test, which ends the process with CHILD_PASSED when
// its checks held. The child points HKEY_CURRENT_USER at a volatile key of
// its own, so that no real setting is read or changed.

namespace {

const int CHILD_PASSED = 42;

// Runs FontChild.DISABLED_<name> in a child process and returns its exit
// code (-1 when it could not start or did not end in time).
int runFontChild(const char* name)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    // The child tests are disabled so a normal run skips them; the flag lets the child run them,
    // and the filter picks exactly one.
    std::string command = std::string("\"") + exe +
                          "\" --gtest_also_run_disabled_tests --gtest_filter=FontChild.DISABLED_" + name;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    // If the 60 s wait times out, the child is terminated and code keeps -1, since
    // GetExitCodeProcess is not called.
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}

void endChild()
{
    fflush(stdout);
    // Flushes first because ExitProcess bypasses the C runtime's stream flushing. The explicit
    // exit code then replaces gtest's own: 1 on any failure, CHILD_PASSED otherwise.
    ExitProcess(::testing::Test::HasFailure() ? 1 : CHILD_PASSED);
}

// Points this process's HKEY_CURRENT_USER at the volatile key
// software\OrvaneTest_<name>, which holds software\Pellmark\Orvane without a
// "font" value, and returns that program key (null on failure).
HKEY redirectCurrentUser(const char* name)
{
    HKEY root = nullptr;
    HKEY program = nullptr;
    std::string path = std::string("software\\OrvaneTest_") + name;
    // Volatile, so the key does not outlast the session even if the child is terminated.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &root, nullptr) != ERROR_SUCCESS)
        return nullptr;
    // Volatile too: a volatile key cannot have lasting subkeys.
    if (RegCreateKeyExA(root, "software\\Pellmark\\Orvane", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &program, nullptr) == ERROR_SUCCESS)
        RegDeleteValueA(program, "font");
    // If the redirect fails, the program key is closed and null is returned, so callers never
    // write to the real user hive.
    if (RegOverridePredefKey(HKEY_CURRENT_USER, root) != ERROR_SUCCESS && program) {
        RegCloseKey(program);
        program = nullptr;
    }
    RegCloseKey(root);
    return program;
}

void expectDefaultFont()
{
    LOGFONTA expected;
    memset(&expected, 0, sizeof expected);
    // The whole LOGFONTA is compared byte for byte, so every field other than height, charset and
    // face name must be zero.
    expected.lfHeight = -13;
    expected.lfCharSet = DEFAULT_CHARSET;
    strcpy(expected.lfFaceName, "Lucida Sans Unicode");
    EXPECT_EQ(memcmp(&tinterfaceFont(), &expected, sizeof expected), 0);
    EXPECT_STREQ(tinterfaceFont().lfFaceName, "Lucida Sans Unicode");
    EXPECT_EQ(tinterfaceFont().lfHeight, -13);
    EXPECT_FALSE(tisFontChosen());
}

} // namespace

TEST(FontChild, DISABLED_Default)
{
    // Each child uses its own key name, so children never share registry state.
    HKEY program = redirectCurrentUser("FontDefault");
    ASSERT_NE(program, nullptr);
    expectDefaultFont();
    RegCloseKey(program);
    endChild();
}

TEST(FontChild, DISABLED_WrongSize)
{
    HKEY program = redirectCurrentUser("FontWrongSize");
    ASSERT_NE(program, nullptr);
    // 59 bytes is one short of LOGFONTA's 60 (asserted in Stored), so the value must be ignored
    // and the default kept.
    BYTE bytes[59] = {1, 2, 3};
    ASSERT_EQ(RegSetValueExA(program, "font", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
    expectDefaultFont();
    RegCloseKey(program);
    endChild();
}

TEST(FontChild, DISABLED_Stored)
{
    HKEY program = redirectCurrentUser("FontStored");
    ASSERT_NE(program, nullptr);
    LOGFONTA stored;
    memset(&stored, 0, sizeof stored);
    stored.lfHeight = -11;
    stored.lfWeight = FW_BOLD;
    strcpy(stored.lfFaceName, "Tahoma");
    // The stored value must be exactly the 60-byte size that the loader accepts.
    ASSERT_EQ(sizeof stored, 60u);
    ASSERT_EQ(RegSetValueExA(program, "font", 0, REG_BINARY, (const BYTE*)&stored, sizeof stored),
              ERROR_SUCCESS);
    // Loads the value written above; the comparison below expects it unchanged.
    tloadFontSettings();
    EXPECT_TRUE(tisFontChosen());
    EXPECT_EQ(memcmp(&tinterfaceFont(), &stored, sizeof stored), 0);
    RegCloseKey(program);
    endChild();
}

TEST(FontChild, DISABLED_Chosen)
{
    HKEY program = redirectCurrentUser("FontChosen");
    ASSERT_NE(program, nullptr);
    {
        DialogAnswerer answerer({IDCANCEL});
        EXPECT_FALSE(tchooseFont());
        answerer.finish();
        EXPECT_EQ(answerer.answered(), 1);
    }
    EXPECT_FALSE(tisFontChosen());
    // A cancelled dialog writes nothing, so the value is still missing.
    EXPECT_EQ(RegQueryValueExA(program, "font", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    {
        DialogAnswerer answerer({IDOK});
        EXPECT_TRUE(tchooseFont());
        answerer.finish();
        EXPECT_EQ(answerer.answered(), 1);
    }
    EXPECT_TRUE(tisFontChosen());
    LOGFONTA stored;
    DWORD type = 0, size = sizeof stored;
    EXPECT_EQ(RegQueryValueExA(program, "font", nullptr, &type, (BYTE*)&stored, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    // After OK, the chosen font is stored as a 60-byte binary value equal to the current interface
    // font.
    EXPECT_EQ(size, 60u);
    EXPECT_EQ(memcmp(&stored, &tinterfaceFont(), sizeof stored), 0);
    RegCloseKey(program);
    endChild();
}

TEST(InterfaceFont, DefaultWithoutAValue)
{
    // Each font case runs in a fresh child, because the font is read only once per process.
    EXPECT_EQ(runFontChild("Default"), CHILD_PASSED);
}

TEST(InterfaceFont, ValueOfAnotherSizeIsIgnored)
{
    EXPECT_EQ(runFontChild("WrongSize"), CHILD_PASSED);
}

TEST(InterfaceFont, StoredValueIsRead)
{
    EXPECT_EQ(runFontChild("Stored"), CHILD_PASSED);
}

TEST(InterfaceFont, ChosenFontIsStored)
{
    EXPECT_EQ(runFontChild("Chosen"), CHILD_PASSED);
}

TEST(Font, OverridesAreKeptAcrossCreates)
{
    const LOGFONTA& base = tinterfaceFont();
    tFont font;
    // No font object exists until create is called.
    EXPECT_EQ(font.handle(), nullptr);
    HFONT first = font.create();
    ASSERT_NE(first, nullptr);
    LOGFONTA made;
    ASSERT_EQ(GetObjectA(first, sizeof made, &made), (int)sizeof made);
    EXPECT_STREQ(made.lfFaceName, base.lfFaceName);
    EXPECT_EQ(made.lfHeight, base.lfHeight);

    HFONT second = font.create(nullptr, -12);
    // Each create deletes the previous font, so its handle is no longer a valid object.
    EXPECT_EQ(GetObjectType(first), 0u); // the previous font is deleted
    ASSERT_EQ(GetObjectA(second, sizeof made, &made), (int)sizeof made);
    EXPECT_EQ(made.lfHeight, -12);

    // Height 0 keeps the earlier override of -12: overrides persist across creates, and here the
    // charset and underline are also set.
    HFONT third = font.create("Arial", 0, ANSI_CHARSET, 1);
    ASSERT_EQ(GetObjectA(third, sizeof made, &made), (int)sizeof made);
    EXPECT_STREQ(made.lfFaceName, "Arial");
    EXPECT_EQ(made.lfHeight, -12);
    EXPECT_EQ(made.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(made.lfUnderline, TRUE);

    // A 40-character face is cut to 31 characters plus the NUL. Charset -1 keeps the earlier
    // ANSI_CHARSET, and underline 0 clears it.
    HFONT fourth = font.create(std::string(40, 'F').c_str(), 0, -1, 0);
    ASSERT_EQ(GetObjectA(fourth, sizeof made, &made), (int)sizeof made);
    EXPECT_EQ(strlen(made.lfFaceName), 31u);
    EXPECT_EQ(made.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(made.lfUnderline, FALSE);

    // An empty face name, unlike null, goes back to the interface font's face.
    font.create("", 0); // back to the interface font's face
    ASSERT_EQ(GetObjectA(font.handle(), sizeof made, &made), (int)sizeof made);
    EXPECT_STREQ(made.lfFaceName, base.lfFaceName);
}

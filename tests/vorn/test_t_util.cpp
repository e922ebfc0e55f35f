// Desktop helpers: message box, clipboard, main window, file dialog, popup menus.
#include "t_util.h"

#include "assert_capture.h"
#include "dialog_answerer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

std::string windowText(HWND window)
{
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A plain top-level window for the tests that need an owner.
HWND createWindow(const char* title)
{
    return CreateWindowA("STATIC", title, WS_POPUP, 10, 10, 200, 100, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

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
    CloseClipboard();
    return text;
}

}  // namespace

// ---- Message box and main window

TEST(MessageBoxes, AnsweredFromAThreadWithDefaultCaption)
{
    HWND main = createWindow("main");
    tsetMainWindow(main);
    std::string caption;
    HWND owner = nullptr;
    DialogAnswerer answerer({{IDNO, [&](HWND box) {
                                  caption = windowText(box);
                                  owner = GetWindow(box, GW_OWNER);
                              }}});
    int pressed = tmessageBox("Delete it?", nullptr, MB_YESNO);
    answerer.finish();
    EXPECT_EQ(pressed, IDNO);
    EXPECT_EQ(caption, "Orvane");
    EXPECT_EQ(owner, main);
    tsetMainWindow(nullptr);
    DestroyWindow(main);
}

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
    EXPECT_NE(tmainWindow(), main);
    EXPECT_EQ(tmainWindow(), GetActiveWindow());
    tsetMainWindow(nullptr);
}

// ---- Clipboard

TEST(Clipboard, RoundTrip)
{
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
    struct Case {
        const char* filter;
        std::string pairs;
    } cases[] = {
        {"Text files (*.txt)\tAll files (*)", std::string("Text files (*.txt)\0*.txt\0All files (*)\0*\0\0", 42)},
        {nullptr, std::string("All files (*)\0*\0\0", 17)},
        {"", std::string("All files (*)\0*\0\0", 17)},
        {"No pattern", std::string("No pattern\0*\0\0", 14)},
        {"Logs (old) (*.log;*.bak)", std::string("Logs (old) (*.log;*.bak)\0*.log;*.bak\0\0", 38)},
        {"A (*.a)\t\tB (*.b)\t", std::string("A (*.a)\0*.a\0B (*.b)\0*.b\0\0", 25)},
    };
    AssertCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(tfileDialogFilter(c.filter), c.pairs) << (c.filter ? c.filter : "(null)");
    EXPECT_EQ(capture.count(), 0);
}

TEST(FileDialogFilter, TextAfterAnEntryIsAnAssertion)
{
    AssertCapture capture;
    EXPECT_EQ(tfileDialogFilter("A (*.a)x\tB (*.b)"), std::string("A (*.a)\0*.a\0B (*.b)\0*.b\0\0", 25));
    EXPECT_EQ(capture.count(), 1);
}

TEST(SelectFile, CancelLeavesTheBuffer)
{
    char buffer[MAX_PATH] = "C:\\previous.txt";
    int filters = -1;
    std::string title;
    DialogAnswerer answerer({{IDCANCEL, [&](HWND dialog) {
                                  title = windowText(dialog);
                                  filters = (int)SendMessageA(GetDlgItem(dialog, 0x470), CB_GETCOUNT, 0, 0);
                              }}});
    EXPECT_FALSE(tselectFile(buffer, sizeof buffer, false, nullptr, "Text files (*.txt)\tAll files (*)", nullptr));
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
    ASSERT_TRUE(writeFile(existing, ""));
    char buffer[MAX_PATH];
    strcpy(buffer, existing.c_str());
    std::string title;
    std::string question;
    DialogAnswerer answerer({{IDOK, [&](HWND dialog) { title = windowText(dialog); }},
                             {IDYES, [&](HWND box) { question = windowText(box); }}});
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
    DialogAnswerer answerer({IDOK});
    EXPECT_TRUE(tselectFile(buffer, sizeof buffer, true, nullptr, "Text files (*.txt)", "My title"));
    answerer.finish();
    EXPECT_STRCASEEQ(buffer, path.c_str());
}

TEST(SelectFile, SmallBufferIsAnAssertion)
{
    AssertCapture capture;
    char buffer[100] = "";
    EXPECT_FALSE(tselectFile(buffer, sizeof buffer, false));
    EXPECT_EQ(capture.count(), 1);
}

// ---- Popup menus

TEST(PopupMenu, ItemsSeparatorAndSubmenu)
{
    tPopupMenu menu;
    EXPECT_TRUE(menu.isOwned());
    menu.appendItem("First", 101);
    menu.appendSeparator();
    menu.appendItem("Last", 103);
    {
        tPopupMenu submenu;
        submenu.appendItem("Inner", 201);
        menu.insertSubmenu(1, "Sub", submenu);
        EXPECT_FALSE(submenu.isOwned());
        tPopupMenu atEnd;
        menu.insertSubmenu(-1, "End", atEnd);
    }
    HMENU h = menu.handle();
    ASSERT_EQ(GetMenuItemCount(h), 5);
    char text[64];
    GetMenuStringA(h, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "First");
    EXPECT_EQ(GetMenuItemID(h, 0), 101u);
    GetMenuStringA(h, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Sub");
    HMENU sub = GetSubMenu(h, 1);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(IsMenu(sub));  // the submenu object's end did not destroy it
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
    DestroyMenu(h);  // the object still believes in it
    AssertCapture capture;
    menu.appendItem("x", 1);
    EXPECT_EQ(capture.count(), 1);
}

namespace {

RECT g_menuRect;
bool g_menuSeen;

BOOL CALLBACK findMenuWindow(HWND window, LPARAM param)
{
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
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
    KillTimer(window, id);
    EndMenu();
}

}  // namespace

TEST(PopupMenu, TrackAtTheMousePosition)
{
    HWND owner = createWindow("owner");
    SetCursorPos(300, 250);
    POINT mouse;
    GetCursorPos(&mouse);
    tPopupMenu menu;
    menu.appendItem("One", 1);
    menu.appendItem("Two", 2);
    g_menuSeen = false;
    SetTimer(owner, 1, 300, closeMenu);
    // Should the timer never reach the menu loop, a helper closes it anyway.
    std::atomic<bool> done(false);
    std::thread rescue([&] {
        for (int waited = 0; waited < 10000 && !done; waited += 50)
            Sleep(50);
        if (!done)
            PostMessageA(owner, WM_CANCELMODE, 0, 0);
    });
    EXPECT_TRUE(menu.track(owner, -99, -99));
    done = true;
    rescue.join();
    ASSERT_TRUE(g_menuSeen);
    EXPECT_EQ(g_menuRect.left, mouse.x);
    EXPECT_EQ(g_menuRect.top, mouse.y);
    DestroyWindow(owner);
}

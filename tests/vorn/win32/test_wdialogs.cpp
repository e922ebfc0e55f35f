// The standard dialogs of the window toolkit: the text editor, the progress
// gauge in its thread, the about box (modal and timed) and the regional
// options. A helper thread plays the user; pictures of the dialogs are saved
// under the screenshot folder.
#include "win32/wdlgAbout.h"
#include "win32/wdlgEdit.h"
#include "win32/wdlgGauge.h"
#include "win32/wdlgLocal.h"
#include "win32/wresource.h"

#include "t_file.h"

#include "assert_capture.h"
#include "dialog_answerer.h"
#include "remote_window.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const int NO_BUTTON = 0; // a step that presses nothing itself

std::string shot(const char* name)
{
    return std::string(ORVANE_SCREENSHOTS) + "\\toolkit-" + name + ".png";
}

// Waits (bounded) until `condition` holds.
template <class Condition> bool eventually(Condition condition, DWORD timeoutMs = 10000)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

std::string title(HWND window)
{
    return RW_text(window);
}

tAboutTexts aboutTexts()
{
    tAboutTexts texts;
    texts.title = "About Tester";
    texts.name = "Tester";
    texts.version = "Version 9.99";
    texts.rights = "Rights of the tester";
    texts.description = "Tests the toolkit";
    texts.showAtStartup = "Show at startup";
    return texts;
}

RECT frameOf(HWND window)
{
    RECT frame = {};
    GetWindowRect(window, &frame);
    return frame;
}

} // namespace

// ---- DlgEdit

TEST(TextEditor, ReturnsTheTypedTextUpToItsMaximum)
{
    // m_okText and m_cancelText replace the button labels; the step reads the IDOK label back to
    // check that the dialog shows "&Yes".
    DlgEdit editor;
    editor.m_okText = "&Yes";
    editor.m_cancelText = "&No";
    // The field takes at most 10 characters: typing the 16 characters "0123456789ABCDEF" leaves
    // "0123456789", which editText writes back into text on OK.
    editor.m_maxLength = 10;
    tstr text("initial");
    std::string seenPrompt, seenOk, seenTitle, typedBefore;
    // The answerer plays the user while editText blocks in its modal loop. The step's callback
    // fills the captured strings, and then the step presses IDOK.
    DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        seenPrompt = RW_controlText(dialog, IDC_EDIT_PROMPT);
        seenOk = RW_controlText(dialog, IDOK);
        seenTitle = title(dialog);
        typedBefore = RW_controlText(dialog, IDC_EDIT_TEXT);
        RW_typeText(dialog, IDC_EDIT_TEXT, "0123456789ABCDEF");
        RW_saveWindowPng(dialog, shot("edit"));
    })});
    // The last two arguments are a line count and a width. One line at width 0 gives the
    // single-line field; the multi-line test passes 10 and 600.
    EXPECT_TRUE(editor.editText(text, "A name for the test:", "Editor", 1, 0));
    // finish comes before the checks, so the strings the answerer's callback wrote are complete
    // when they are read.
    answerer.finish();
    EXPECT_STREQ(text, "0123456789") << "the field takes 10 characters";
    EXPECT_EQ(typedBefore, "initial");
    EXPECT_EQ(seenPrompt, "A name for the test:");
    EXPECT_EQ(seenOk, "&Yes");
    EXPECT_EQ(seenTitle, "Editor");
}

TEST(TextEditor, CancelAndTheCloseBoxLeaveTheTextAlone)
{
    DlgEdit editor;
    // With an empty title argument, the dialog falls back to m_defaultTitle, as seenTitle shows.
    editor.m_defaultTitle = "Default title";
    tstr text("unchanged");
    std::string seenTitle;
    DialogAnswerer cancel({DialogAnswerer::Step(IDCANCEL, [&](HWND dialog) {
        seenTitle = title(dialog);
        // The field is changed before Cancel, so the unchanged text proves that editText discards
        // what was typed when it returns false.
        RW_setControlText(dialog, IDC_EDIT_TEXT, "typed");
    })});
    EXPECT_FALSE(editor.editText(text, "Prompt", "", 1, 0));
    cancel.finish();
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(seenTitle, "Default title");

    // The same editor is reused and no button is pressed. Posting WM_CLOSE takes the close-box
    // path, which must also return false and leave the text untouched.
    DialogAnswerer closeBox({DialogAnswerer::Step(NO_BUTTON, [&](HWND dialog) {
        RW_setControlText(dialog, IDC_EDIT_TEXT, "typed");
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    })});
    EXPECT_FALSE(editor.editText(text, "Prompt", "", 1, 0));
    closeBox.finish();
    EXPECT_STREQ(text, "unchanged");
}

TEST(TextEditor, SeveralLinesAtTheGivenWidth)
{
    DlgEdit editor;
    tstr text("first line\r\nsecond line");
    RECT field = {}, ok = {}, cancel = {};
    LONG style = 0;
    DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        HWND edit = GetDlgItem(dialog, IDC_EDIT_TEXT);
        style = GetWindowLongA(edit, GWL_STYLE);
        GetWindowRect(edit, &field);
        GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
        GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
        RW_saveWindowPng(dialog, shot("edit-lines"));
    })});
    // Ten lines at width 600 turn the field multi-line with a scroll bar. It is exactly 600 pixels
    // wide, taller than 10 pixels a line, with OK 10 pixels below it and Cancel 10 pixels to the
    // left of OK.
    EXPECT_TRUE(editor.editText(text, "One entry a line:", "Lines", 10, 600));
    answerer.finish();
    EXPECT_STREQ(text, "first line\r\nsecond line");
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_EQ(field.right - field.left, 600);
    EXPECT_GT(field.bottom - field.top, 10 * 10);
    EXPECT_EQ(ok.right, field.right) << "OK below the field, right edges aligned";
    EXPECT_EQ(ok.top, field.bottom + 10);
    EXPECT_EQ(cancel.right, ok.left - 10);
    EXPECT_EQ(cancel.bottom, ok.bottom);
}

// ---- DlgGauge

TEST(ProgressGauge, RunsInItsOwnThreadAndTakesProgress)
{
    // The gauge is heap-allocated so that the time its destructor takes can be measured on its
    // own.
    DlgGauge* gauge = new DlgGauge("Gauge test", nullptr);
    ASSERT_TRUE(gauge->open());
    HWND window = gauge->handle();
    ASSERT_NE(window, nullptr);
    // The window belongs to a thread other than the test's, so the gauge stays responsive while
    // the caller works.
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(title(window), "Gauge test");

    // Progress is done over total as a percentage: 3 of 12 gives 25.
    gauge->setProgress(3, 12, "C:\\windows\\system32\\drivers\\etc\\hosts");
    EXPECT_DOUBLE_EQ(gauge->value(), 25);
    tstr text;
    gauge->text(text);
    EXPECT_STREQ(text, "C:\\windows\\system32\\drivers\\etc\\hosts");
    // A total of 0 yields 0 rather than a division by zero.
    gauge->setProgress(5, 0, nullptr);
    EXPECT_DOUBLE_EQ(gauge->value(), 0) << "no total: nothing done yet";
    // A null text leaves the previous text in place.
    gauge->setProgress(2, 5, nullptr);
    gauge->text(text);
    EXPECT_STREQ(text, "C:\\windows\\system32\\drivers\\etc\\hosts") << "no text: the last one stays";

    gauge->setTitle("Gauge test - checking");
    // The title reaches the window through the gauge's own thread, so the test polls instead of
    // checking at once.
    EXPECT_TRUE(eventually([&] { return title(window) == "Gauge test - checking"; }));
    // This gives the gauge thread time to repaint before the picture is taken.
    Sleep(200);
    RW_saveWindowPng(window, shot("gauge"));
    EXPECT_FALSE(gauge->isCancelled());

    // Pressing Cancel must both set the cancelled flag and destroy the window, and the poll waits
    // for both.
    RW_press(window, IDCANCEL);
    EXPECT_TRUE(eventually([&] { return gauge->isCancelled() && !IsWindow(window); }));
    DWORD start = GetTickCount();
    // Deleting a gauge whose window is already gone must return within 5 seconds.
    delete gauge;
    EXPECT_LT(GetTickCount() - start, 5000u);
}

TEST(ProgressGauge, TheCloseBoxCancelsLikeCancel)
{
    // This gauge lives on the stack, so its destructor runs after the checks even when the window
    // is already gone.
    DlgGauge gauge("Gauge", nullptr);
    ASSERT_TRUE(gauge.open());
    PostMessageA(gauge.handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(eventually([&] { return gauge.isCancelled(); }));
    // After its window closes, handle() reports nullptr.
    EXPECT_TRUE(eventually([&] { return gauge.handle() == nullptr; }));
}

TEST(ProgressGauge, DestroyedWhileShownEndsAtOnce)
{
    // Three rounds of creating and destroying a gauge while it is shown.
    for (int i = 0; i < 3; ++i) {
        DWORD start = GetTickCount();
        DlgGauge* gauge = new DlgGauge("Gauge", nullptr);
        ASSERT_TRUE(gauge->open());
        gauge->setProgress(1, 2, "half");
        HWND window = gauge->handle();
        delete gauge;
        // The window is already destroyed when delete returns, not later.
        EXPECT_FALSE(IsWindow(window));
        EXPECT_LT(GetTickCount() - start, 5000u);
    }
}

// ---- DlgAbout

TEST(AboutBox, ModalWithItsTextsAndCheckBox)
{
    tstr aboutPath;
    // about.txt sits in the executable's folder, and the dialog appends its lines after the
    // caller's text.
    tjoinPath(texeFolder(), "about.txt", aboutPath);
    ASSERT_TRUE(writeFile(aboutPath.c_str(), "Line one of about.txt\nLine two\n"));
    bool atStartup = true;
    std::string name, version, rights, slogan, check, box, caption;
    bool checked = false;
    DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        caption = title(dialog);
        name = RW_controlText(dialog, IDC_ABOUT_NAME);
        version = RW_controlText(dialog, IDC_ABOUT_VERSION);
        rights = RW_controlText(dialog, IDC_ABOUT_RIGHTS);
        slogan = RW_controlText(dialog, IDC_ABOUT_SLOGAN);
        check = RW_controlText(dialog, IDC_ABOUT_AT_STARTUP);
        box = RW_controlText(dialog, IDC_ABOUT_TEXT);
        checked = RW_isChecked(dialog, IDC_ABOUT_AT_STARTUP);
        RW_saveWindowPng(dialog, shot("about"));
        // Clicking clears the check box that started checked, so OK must write false through the
        // atStartup pointer.
        RW_click(dialog, IDC_ABOUT_AT_STARTUP);
    })});
    // A timeout of 0 makes show modal: it returns only after the step's OK.
    DlgAbout::show(aboutTexts(), "The caller's text.\n", 0, &atStartup, nullptr);
    answerer.finish();
    // The file is removed so that later about boxes do not show its lines.
    DeleteFileA(aboutPath);
    EXPECT_EQ(caption, "About Tester");
    EXPECT_EQ(name, "Tester");
    EXPECT_EQ(version, "Version 9.99");
    EXPECT_EQ(rights, "Rights of the tester");
    EXPECT_EQ(slogan, "Tests the toolkit");
    EXPECT_EQ(check, "Show at startup");
    EXPECT_TRUE(checked);
    // The caller's text comes first, then the file's lines, with each "\n" turned into "\r\n".
    EXPECT_EQ(box, "The caller's text.\r\nLine one of about.txt\r\nLine two\r\n");
    EXPECT_FALSE(atStartup) << "the check box was cleared, then OK";
    // showAtStartup reports the choice the last OK stored, here the cleared box.
    EXPECT_FALSE(DlgAbout::showAtStartup());
}

TEST(AboutBox, WithoutCheckBoxAndTextTheBoxesGo)
{
    RECT frame = {};
    bool checkVisible = true, textVisible = true;
    DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        frame = frameOf(dialog);
        checkVisible = RW_isVisible(dialog, IDC_ABOUT_AT_STARTUP);
        textVisible = RW_isVisible(dialog, IDC_ABOUT_TEXT);
        RW_saveWindowPng(dialog, shot("about-bare"));
    })});
    // Without caller text and without an atStartup pointer, both controls are hidden and the
    // window shrinks to under 200 pixels high.
    DlgAbout::show(aboutTexts(), nullptr, 0, nullptr, nullptr);
    answerer.finish();
    EXPECT_FALSE(checkVisible);
    EXPECT_FALSE(textVisible);
    EXPECT_LT(frame.bottom - frame.top, 200) << "the window shrank with them";
}

TEST(AboutBox, ATimedBoxClosesByItselfWhileTheCallerGoesOn)
{
    bool atStartup = true;
    DWORD start = GetTickCount();
    // A nonzero timeout, in seconds, opens the box in another thread. show returns at once, under
    // 1.5 seconds, and the box closes itself after about 2 seconds.
    DlgAbout::show(aboutTexts(), nullptr, 2, &atStartup, nullptr);
    EXPECT_LT(GetTickCount() - start, 1500u) << "the caller goes on";
    ASSERT_TRUE(DlgAbout::isShowing());
    HWND window = nullptr;
    // The box's thread creates the window asynchronously, so its handle is polled.
    ASSERT_TRUE(eventually([&] { return (window = DlgAbout::showingWindow()) != nullptr; }));
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_EQ(RW_controlText(window, IDC_ABOUT_NAME), "Tester");

    // A second timed box is not opened while one shows.
    DlgAbout::show(aboutTexts(), nullptr, 2, nullptr, nullptr);
    // While a box shows, a second show is ignored, and the same window stays.
    EXPECT_EQ(DlgAbout::showingWindow(), window);

    EXPECT_TRUE(DlgAbout::waitUntilClosed(20000));
    DWORD elapsed = GetTickCount() - start;
    // At least 1.8 seconds: the box did not close before its 2-second timeout.
    EXPECT_GE(elapsed, 1800u);
    EXPECT_LT(elapsed, 15000u);
    EXPECT_FALSE(IsWindow(window));
    // The check box was never touched, so the stored choice stays true.
    EXPECT_TRUE(DlgAbout::showAtStartup());
}

TEST(AboutBox, AClickKeepsTheTimedBoxUntilOk)
{
    bool atStartup = true;
    DlgAbout::show(aboutTexts(), nullptr, 1, &atStartup, nullptr);
    HWND window = nullptr;
    ASSERT_TRUE(eventually([&] { return (window = DlgAbout::showingWindow()) != nullptr; }));
    // A click in the client area, sent synchronously, stops the 1-second timer. After 2.5 seconds
    // the window is still there.
    SendMessageA(window, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
    Sleep(2500);
    EXPECT_TRUE(IsWindow(window)) << "the click stopped the close timer";
    // The user clears the check box, then the program waits no longer than it
    // allows and closes the box: the choice is kept.
    RW_click(window, IDC_ABOUT_AT_STARTUP);
    DWORD start = GetTickCount();
    EXPECT_TRUE(DlgAbout::waitUntilClosed(500));
    // The 8-second bound leaves room for closing the box after the 500-millisecond wait ends.
    EXPECT_LT(GetTickCount() - start, 8000u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DlgAbout::showAtStartup());
}

// ---- DlgLocal

TEST(RegionalOptions, CharacterSetNames)
{
    const struct {
        int charSet;
        const char* name;
    } cases[] = {{0, "Western"},    {1, "default"},    {2, "symbol"},
                 {77, "Mac"},       {128, "Japanese"}, {129, "Hangul"},
                 {130, "Johab"},    {134, "GB2312"},   {136, "ChineseBig5"},
                 {161, "Greek"},    {162, "Turkish"},  {163, "Vietnamese"},
                 {177, "Hebrew"},   {178, "Arabic"},   {186, "Baltic"},
                 {204, "Cyrillic"}, {222, "Thai"},     {238, "Central European"},
                 {255, "OEM"},      {3, "#3"},         {200, "#200"}};
    // Sets with no name here, such as 3 and 200, come back as "#" followed by the number.
    for (const auto& c : cases) {
        tstr name;
        DlgLocal::charsetName(c.charSet, name);
        EXPECT_STREQ(name, c.name) << c.charSet;
    }
    // The description is the face name, a comma, lfHeight, and then the set's name with " charset"
    // in parentheses.
    LOGFONTA font = {};
    font.lfHeight = -13;
    font.lfCharSet = 238;
    strcpy(font.lfFaceName, "Lucida Sans Unicode");
    tstr description;
    DlgLocal::fontDescription(font, description);
    EXPECT_STREQ(description, "Lucida Sans Unicode,-13 (Central European charset)");
}

TEST(RegionalOptions, ARefusedLocaleKeepsTheDialogOpenWithTheHint)
{
    DlgLocal dialog;
    dialog.m_title = "Tester - Regional options";
    bool hintBefore = true, hintAfter = false, openAfter = false;
    std::string caption, locale;
    // No button for the step: the callback presses OK itself, first with a refused locale and then
    // with the original one.
    DialogAnswerer answerer({DialogAnswerer::Step(NO_BUTTON, [&](HWND window) {
        caption = title(window);
        locale = RW_controlText(window, IDC_LOCAL_LOCALE);
        hintBefore = RW_isVisible(window, IDC_LOCAL_LOCALE_HINT);
        RW_saveWindowPng(window, shot("regional"));
        RW_setControlText(window, IDC_LOCAL_LOCALE, "no_such_locale.xyz");
        RW_press(window, IDOK);
        // The hint appears only after the refused OK is handled, so it is polled for up to 5
        // seconds. openAfter then shows that the dialog did not close.
        hintAfter = eventually([&] { return RW_isVisible(window, IDC_LOCAL_LOCALE_HINT); }, 5000);
        openAfter = IsWindow(window) != FALSE;
        RW_saveWindowPng(window, shot("regional-refused"));
        // Restoring the original text ("system") lets the second OK close the dialog, so run
        // reports no changed settings.
        RW_setControlText(window, IDC_LOCAL_LOCALE, locale);
        RW_press(window, IDOK);
    })});
    // run returns a set of bits for the changed settings, 0 when nothing changed.
    int bits = dialog.run();
    answerer.finish();
    EXPECT_EQ(bits, 0) << "nothing changed in the end";
    EXPECT_EQ(caption, "Tester - Regional options");
    EXPECT_EQ(locale, "system");
    EXPECT_FALSE(hintBefore);
    EXPECT_TRUE(hintAfter);
    EXPECT_TRUE(openAfter);
}

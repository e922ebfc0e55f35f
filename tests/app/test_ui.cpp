// The user-interface entry points of the application core: the gauge and its
// cancel, the help pages through the browser, and the program's texts in the
// toolkit's dialogs (about box, regional options, text editor), in English and
// in French. Pictures of the dialogs go to the screenshot folder.
#include "main.h"
#include "model/messages.h"
#include "model/problem.h"
#include "model/runContext.h"
#include "model/userPort.h"
#include "ui/ui.h"
#include "ui/aboutBox.h"
#include "ui/dlgProblem.h"
#include "ui/regionalOptions.h"
#include "ui/textEditor.h"
#include "ui/resource.h"

#include "t_central.h"
#include "t_file.h"
#include "t_util.h"
#include "tmsg.h"
#include "tprofile.h"
#include "win32/wdlgGauge.h"
#include "win32/wresource.h"

#include "app_data.h"
#include "dialog_answerer.h"
#include "program_data.h"
#include "remote_window.h"
#include "stand_in_browser.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// Computed during static initialization, before any test runs, so every Catalogue in this file
// uses one data folder; the debug log read in ~Catalogue is in this folder.
const std::string g_appData = useOwnAppData("orvane_ui");
// The comma expression calls writeVornIni for its effect and yields true, so the write can
// initialize a const. It runs after g_appData because both are defined in the same translation
// unit and initialize in order.
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// Built by literal concatenation, so ORVANE_TEST_DATA must expand to a string literal. The path
// climbs two folders from the test data to the localization folder.
const char FRENCH_FILE[] = ORVANE_TEST_DATA "/../../loc/Orvane_fr.loc";

std::string shot(const std::string& name)
{
    return std::string(ORVANE_SCREENSHOTS) + "\\ui-" + name + ".png";
}

template <class Condition> bool eventually(Condition condition, DWORD timeoutMs = 10000)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

// The library up with the program's catalogue, in English or with the French
// file beside "the program".
class Catalogue {
public:
    // `language`, when given, is the UTF-16 text of a language file of the
    // test's own, put beside "the program" instead of the French one.
    explicit Catalogue(bool french, const std::wstring& language = std::wstring()) : m_folder("orvane_ui")
    {
        // The default messages are installed before the search folder is set and before VORN_Init.
        installDefaultMessages();
        // With FALSE as the last argument, CopyFileA overwrites a file already there. Its result
        // is not checked, so a French file that cannot be found shows up later as the English
        // texts.
        if (french)
            CopyFileA(FRENCH_FILE, m_folder.file("Orvane_fr.loc").c_str(), FALSE);
        // Writes the two-byte UTF-16 little-endian byte-order mark, then the wide text's raw
        // bytes. There are size() * 2 bytes because wchar_t is two bytes on Windows.
        if (!language.empty())
            writeFile(m_folder.file("Orvane_xx.loc"),
                      std::string("\xFF\xFE") +
                          std::string((const char*)language.data(), language.size() * 2));
        // The folder is set before VORN_Init, and the destructor undoes the two steps in reverse
        // order.
        TMSG_setSearchFolder(m_folder.c_str());
        VORN_Init("tester", "Orvane", "orvane.exe", "1.501*");
    }
    ~Catalogue()
    {
        // The library is terminated before the search folder is cleared, the reverse of the
        // constructor's order.
        VORN_Term();
        TMSG_setSearchFolder(nullptr);
        // Every counted object of the test is gone by then.
        std::string log = readFile(g_appData + "\\Orvane.debug.log");
        EXPECT_EQ(log.find("resource"), std::string::npos) << log;
        // The log is deleted after it is checked, so the next Catalogue starts from an empty log.
        // That includes the next loop iteration inside the same test.
        DeleteFileA((g_appData + "\\Orvane.debug.log").c_str());
    }

private:
    // Constructed in the initializer list before the constructor body runs and destroyed after the
    // destructor body runs. The folder therefore exists for the whole time the library is up.
    TempFolder m_folder;
};

} // namespace

// ---- The gauge

TEST(Ui, TheGaugeMovesAndItsCancelAbortsTheRun)
{
    Catalogue catalogue(false);
    // Created on the heap and deleted by the test itself at the end, after term().
    Ui* ui = new Ui();
    Main main(ui);
    main.m_checkingSpeed = 100; // no pauses
    // Before showProgress there is no gauge, and the call still reports "go on" (true).
    EXPECT_TRUE(ui->progress(1, 2, "nothing without a gauge", nullptr));
    ui->showProgress(true);
    ASSERT_TRUE(ui->isProgressShown());
    HWND window = ui->gauge()->handle();
    ASSERT_NE(window, nullptr);
    // Step 1 of 4 sets the gauge to 1/4 of 100, the 25 checked below. The caption becomes the
    // gauge window's text, which is polled rather than read once because it can change after the
    // call returns.
    EXPECT_TRUE(ui->progress(1, 4, "C:\\windows\\win.ini", "Orvane - Checking"));
    EXPECT_DOUBLE_EQ(ui->gauge()->value(), 25);
    EXPECT_TRUE(eventually([&] { return RW_text(window) == "Orvane - Checking"; }));
    // Before any cancel, Main's own progress step leaves the run going.
    main.progress(2, 4, "a step of the run");
    EXPECT_FALSE(main.m_aborted);

    // Presses the gauge's Cancel button from outside, then waits until the gauge has registered
    // it.
    RW_press(window, IDCANCEL);
    ASSERT_TRUE(eventually([&] { return ui->gauge()->isCancelled(); }));
    // After the cancel, Ui::progress returns false. Main has not yet been told, so m_aborted stays
    // false until Main makes its own next progress call below.
    EXPECT_FALSE(ui->progress(2, 4, "next", nullptr));
    EXPECT_FALSE(main.m_aborted);
    main.progress(3, 4, "the run's next step");
    EXPECT_TRUE(main.m_aborted);
    EXPECT_TRUE(main.m_incomplete);
    EXPECT_TRUE(main.cancelled());
    // term() hides the gauge, which the next check confirms.
    ui->term();
    EXPECT_FALSE(ui->isProgressShown());
    delete ui;
}

// ---- Help

TEST(Ui, HelpAddresses)
{
    // Both overrides are removed, so the addresses below come from the defaults: the program's
    // help folder, or the online base.
    PD_regDeleteValue("helpPath");
    PD_regDeleteValue("helpOnlineUrl");
    Catalogue catalogue(false);
    // Forward slashes follow the folder name, so the expected address mixes separators exactly as
    // helpAddress builds it.
    std::string local = std::string("file:///") + texeFolder() + "/help";
    const struct {
        bool online;
        int topic;
        std::string address;
    } cases[] = {
        {false, 0, local + "/index.html"},
        {false, 43, local + "/warnings.html#43"},
        {false, -100, local + "/misc.html#100"},
        {true, 0, "https://www.orvane.org/help/index.html"},
        {true, 7, "https://www.orvane.org/help/warnings.html#7"},
    };
    // In these cases topic 0 gives index.html and a positive topic gives warnings.html#topic. A
    // negative topic gives misc.html with its magnitude, so -100 becomes misc.html#100.
    for (const auto& c : cases) {
        tstr address;
        helpAddress(c.online, c.topic, address);
        EXPECT_STREQ(address, c.address.c_str()) << c.online << " " << c.topic;
    }
    ASSERT_TRUE(PD_regSetString("helpPath", "C:\\Docs"));
    tstr address;
    helpAddress(false, 5, address);
    EXPECT_STREQ(address, "C:\\Docs/warnings.html#5");
    // Removed again so later tests see the default address.
    PD_regDeleteValue("helpPath");
}

// The local page of topic 43, as the browser receives it.
TEST(Ui, LocalHelpOpensTheWarningsPageInTheBrowser)
{
    PD_regDeleteValue("helpPath");
    Catalogue catalogue(false);
    TempFolder folder("orvane_ui_browser");
    std::string log = folder.file("browser.log");
    SetEnvironmentVariableA("ORVANE_BROWSER_LOG", log.c_str());
    {
        StandInBrowser browser(ORVANE_BROWSER_STUB);
        showHelp(false, 43);
        // Waits up to 10 s for one line. The page must appear in quotes within that line.
        std::string opened = waitForBrowserLines(log, 1, 10000);
        std::string page = std::string("file:///") + texeFolder() + "/help/warnings.html#43";
        EXPECT_NE(opened.find("\"" + page + "\""), std::string::npos) << opened;
    }
    SetEnvironmentVariableA("ORVANE_BROWSER_LOG", nullptr);
}

// ---- The program's texts in the toolkit's dialogs

TEST(Ui, AboutBoxTextsFromTheCatalogue)
{
    {
        // Each language has its own scope, so the English Catalogue is terminated before the
        // French one starts.
        Catalogue catalogue(false);
        tAboutTexts texts;
        aboutBoxTexts(texts);
        EXPECT_STREQ(texts.title, "About Orvane");
        EXPECT_STREQ(texts.name, "Orvane");
        EXPECT_STREQ(texts.version, "Version 1.501");
        EXPECT_STREQ(texts.description, "Keep your Windows clean");
        EXPECT_STREQ(texts.showAtStartup, "Show this about box at startup");
        EXPECT_NE(std::string(texts.rights.c_str()).find("Pellmark"), std::string::npos);
    }
    {
        Catalogue catalogue(true);
        tAboutTexts texts;
        aboutBoxTexts(texts);
        EXPECT_STREQ(texts.title, "\xC0 propos de Orvane");
        EXPECT_STREQ(texts.description, "Gardez votre Windows propre");
    }
}

// On request the about box is modal and its check box is stored at once.
TEST(Ui, AboutBoxOnRequestStoresItsCheckBox)
{
    Catalogue catalogue(false);
    // The value is removed first, so whatever is read afterwards can only have been written by the
    // dialog.
    PD_regDeleteValue(ABOUT_AT_STARTUP_VALUE);
    std::string version;
    // The step acts on the next dialog that opens: it reads the version, saves a picture and
    // clears the check box, then closes the dialog with IDOK.
    DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        version = RW_controlText(dialog, IDC_ABOUT_VERSION);
        RW_saveWindowPng(dialog, shot("about-en"));
        RW_setCheck(dialog, IDC_ABOUT_AT_STARTUP, false);
    })});
    // With false the box is opened on request. The call returns after the answerer has closed it,
    // and finish() then waits for the answerer's side.
    showAboutBox(false);
    answerer.finish();
    EXPECT_EQ(version, "Version 1.501");
    // Starts at 1, so a read that left the variable untouched would fail the check for 0.
    DWORD stored = 1;
    EXPECT_TRUE(PD_regDword(ABOUT_AT_STARTUP_VALUE, stored));
    EXPECT_EQ(stored, 0u);
    // Cleared: no box at start-up, and nothing stored by that.
    showAboutBox(true);
    EXPECT_FALSE(DlgAbout::isShowing());
    // Removed so the stored choice does not carry over to other tests or runs.
    PD_regDeleteValue(ABOUT_AT_STARTUP_VALUE);
}

TEST(Ui, RegionalOptionsInEnglishAndFrench)
{
    const struct {
        bool french;
        const char* title;
        const char* font;
        const char* close;
        const char* picture;
        const char* charset; // the default character set's line ends so
    } cases[] = {
        {false, "Orvane - Regional options", "Font:", "Close", "regional-en", "(default charset)"},
        {true, "Orvane - Options r\xE9gionales", "Police :", "Fermer", "regional-fr",
         "(jeu de caract\xE8res par d\xE9\x66\x61ut)"},
    };
    for (const auto& c : cases) {
        // A Catalogue for each case, so the library is restarted in the case's language and torn
        // down before the next case.
        Catalogue catalogue(c.french);
        std::string title, font, close, file, description;
        DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
            title = RW_text(dialog);
            description = RW_controlText(dialog, IDC_LOCAL_FONT);
            font = RW_controlText(dialog, IDC_LOCAL_FONT_LABEL);
            close = RW_controlText(dialog, IDOK);
            file = RW_controlText(dialog, IDC_LOCAL_FILE);
            RW_saveWindowPng(dialog, shot(c.picture));
        })});
        // runRegionalOptions returns false because the dialog was closed with its Close button and
        // nothing was changed.
        EXPECT_FALSE(runRegionalOptions(nullptr)) << "closed without a change";
        answerer.finish();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(font, c.font);
        EXPECT_EQ(close, c.close);
        // The font description is checked for the default-charset words only when the interface
        // font really uses DEFAULT_CHARSET. With any other set, the description names that set
        // instead.
        if (tinterfaceFont().lfCharSet == DEFAULT_CHARSET)
            EXPECT_NE(description.find(c.charset), std::string::npos) << description;
        // Comparing the bool with c.french checks both ways: the French file is named in French
        // and not named in English.
        EXPECT_EQ(file.find("Orvane_fr.loc") != std::string::npos, c.french) << file;
    }
}

TEST(Ui, TextEditorWithTheProgramsLabels)
{
    // The French catalogue is used, so the buttons must show the program's translated labels
    // rather than the toolkit's own.
    Catalogue catalogue(true);
    tstr text("HKEY_CURRENT_USER\\Software\\Test");
    std::string ok, cancel, title;
    DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        ok = RW_controlText(dialog, IDOK);
        cancel = RW_controlText(dialog, IDCANCEL);
        title = RW_text(dialog);
        RW_saveWindowPng(dialog, shot("edit-fr"));
    })});
    // The lambda edits nothing and the step presses OK, so the call returns true and the text
    // comes back unchanged.
    EXPECT_TRUE(editUserText(text, "Cl\xE9s personnalis\xE9\x65s :", "", 5, 500));
    answerer.finish();
    EXPECT_EQ(ok, "&OK");
    EXPECT_EQ(cancel, "&Annuler");
    EXPECT_EQ(title, "Orvane");
    EXPECT_STREQ(text, "HKEY_CURRENT_USER\\Software\\Test");
}

namespace {

// An EnumThreadWindows callback. It keeps the last tooltip window it meets and always returns
// TRUE, so it looks at every window and the last tooltip enumerated wins.
BOOL CALLBACK findTooltip(HWND window, LPARAM found)
{
    if (RW_className(window) == TOOLTIPS_CLASSA)
        *(HWND*)found = window;
    return TRUE;
}

} // namespace

// The options dialog's tooltips, from the catalogue in English and in French.
TEST(Ui, OptionsDialogTooltipsInEnglishAndFrench)
{
    const struct {
        bool french;
        const char* title;
        const char* delayTip;
    } cases[] = {
        {false, "Orvane options",
         "Useful to wait that all startup processes have started or that transient processes have "
         "terminated"},
        {true, "Options d'Orvane",
         "Utile pour attendre que tous les processus de d\xE9marrage soient lanc\xE9s ou que les processus "
         "temporaires soient termin\xE9s"},
    };
    for (const auto& c : cases) {
        Catalogue catalogue(c.french);
        std::string title, tip;
        int tools = 0;
        DialogAnswerer answerer({DialogAnswerer::Step(IDCANCEL, [&](HWND dialog) {
            title = RW_text(dialog);
            HWND tooltip = nullptr;
            // The tooltip control is a top-level window owned by the dialog's thread, not a child,
            // so it is searched among that thread's windows.
            EnumThreadWindows(GetWindowThreadProcessId(dialog, nullptr), &findTooltip, (LPARAM)&tooltip);
            ASSERT_NE(tooltip, nullptr);
            tools = (int)SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0);
            // The ANSI message returns at most 80 bytes of a tip: read it wide.
            wchar_t wide[1024] = L"";
            TTTOOLINFOW tool = {};
            tool.cbSize = TTTOOLINFOW_V1_SIZE;
            tool.hwnd = GetDlgItem(dialog, IDC_OPTIONS_DELAY);
            // A tool is looked up by hwnd and uId. Setting uId to the control's own handle matches
            // tools registered by window handle.
            tool.uId = (UINT_PTR)tool.hwnd;
            tool.lpszText = wide;
            // With TTM_GETTEXTW, wParam gives the buffer size in characters.
            SendMessageW(tooltip, TTM_GETTEXTW, sizeof wide / sizeof wide[0], (LPARAM)&tool);
            char text[1024] = "";
            // Converted to the ANSI code page, so it can be compared with the narrow expected
            // strings, which hold code-page bytes.
            WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
            tip = text;
            RW_saveWindowPng(dialog, shot(c.french ? "options-fr" : "options-en"));
        })});
        showOptions();
        answerer.finish();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(tools, 12); // the fields and check boxes that have a tip
        EXPECT_EQ(tip, c.delayTip);
    }
}

// ---- Translations of any length

namespace {

// A translation 400 characters long: a run of letters that names the
// message, then the message's own conversions.
std::string longTranslation(int id, const char* conversions)
{
    // The prefix is padded with 'x' to exactly 400 characters before the conversions are added.
    // For id 123, "L123-" is 5 characters plus 395 'x', then " %s" gives 403 characters.
    std::string text = "L" + std::to_string(id) + "-";
    text.append(400 - text.size(), 'x');
    return text + conversions;
}

// Each entry pairs a message with the conversions appended to its long text. These conversions
// decide what the checks further down expect after the run of 'x'.
const struct LongMessage {
    int id;
    const char* conversions;
} LONG_MESSAGES[] = {
    {MSG_WRONG_COMMAND_LINE, " \"%s\""}, {MSG_SYSTEM_PROBLEM_CODE, " %d"},   {MSG_CHECKING_AREA, " %s"},
    {MSG_ENTER_VALUE_BETWEEN, " %d %d"}, {MSG_STARTING_LOGON_CHECKS, " %d"}, {MSG_TITLE_ABOUT, " %s"},
    {MSG_TITLE_REGIONAL_OPTIONS, " %s"},
};

// A language file that gives each of LONG_MESSAGES its long translation.
std::wstring longLanguageFile()
{
    // The file is a header line, a "#messages" line, one line per message, then "#end", all with
    // CRLF. Each message line holds the id, the translation and the message's current text,
    // separated by tabs.
    std::string text = "Orvane - long translations\r\n#messages\r\n";
    for (const LongMessage& m : LONG_MESSAGES)
        text +=
            std::to_string(m.id) + "\t" + longTranslation(m.id, m.conversions) + "\t" + msg(m.id) + "\r\n";
    text += "#end\r\n";
    // Widens the text one char at a time. Catalogue writes the result as UTF-16 with a byte-order
    // mark.
    return std::wstring(text.begin(), text.end());
}

// A user port that keeps what the run shows and asks.
class RecordingPort : public UserPort {
public:
    void showProgress(bool) override {}
    bool isProgressShown() const override { return true; }
    // Records the text, with an empty string for null, and then the caption if there is one. It
    // always returns true, so no run is ever cancelled through this port.
    bool progress(int, int, const char* text, const char* caption) override
    {
        shown.push_back(text ? text : "");
        if (caption)
            shown.push_back(caption);
        return true;
    }
    // Records the question and answers IDOK, so a run that asks the user goes on without a window.
    int ask(const char* text, unsigned) override
    {
        shown.push_back(text);
        return IDOK;
    }
    void review(std::vector<Problem*>&, const RunOptions&, bool) override {}
    void about(bool) override {}
    void options() override {}
    void help(bool, int) override {}
    void term() override {}

    // True when one of the texts shown holds `part`.
    bool showed(const std::string& part) const
    {
        for (const std::string& text : shown)
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> shown;
};

} // namespace

namespace {

struct OtherDialogSearch {
    HWND dialog, found;
};

// "#32770" is the standard window class of dialog boxes and message boxes. The first visible one
// that is not the searching dialog is kept, and FALSE stops the enumeration there.
BOOL CALLBACK matchOtherDialog(HWND window, LPARAM param)
{
    OtherDialogSearch* search = (OtherDialogSearch*)param;
    if (window != search->dialog && IsWindowVisible(window) && RW_className(window) == "#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of the thread of `dialog` other than itself (a message box
// it opened), or null.
HWND otherDialogOfThread(HWND dialog)
{
    OtherDialogSearch search = {dialog, nullptr};
    EnumThreadWindows(GetWindowThreadProcessId(dialog, nullptr), &matchOtherDialog, (LPARAM)&search);
    return search.found;
}

} // namespace

// Each message the program formats, translated 400 characters long, reaches
// the window or box whole, with what it was formatted with.
TEST(Ui, LongTranslationsReachTheUserWhole)
{
    // Installed before longLanguageFile runs, so msg() already gives the default text that each
    // file line carries as its third field.
    installDefaultMessages();
    std::wstring language = longLanguageFile();
    Catalogue catalogue(false, language);
    // Checks that the catalogue took the long file, before the rest of the test depends on it.
    ASSERT_EQ(std::string(msg(MSG_CHECKING_AREA)), longTranslation(MSG_CHECKING_AREA, " %s"));

    RecordingPort port;
    std::string settings = std::string(tdataFolder(0)) + "\\Orvane.ini";
    {
        Main main(&port);
        main.m_checkingSpeed = 100;
        // The unknown switch makes _init fail. The port is then shown the wrong-command-line
        // message, which the later checks look for with "zzz" inside the quotes.
        EXPECT_FALSE(main._init(nullptr, "orvane.exe /zzz"));
        {
            tProfile area(PF_INI, "longTranslations", nullptr);
            // Starting a snapshot of an area shows the checking-area message, formatted with that
            // area's own name.
            main.startSnapshot(area, MSG_AREA_INI_ENTRIES, false);
            main.endSnapshot();
        }
        // Without Orvane.ini there is no digest to store.
        DeleteFileA(settings.c_str());
        EXPECT_FALSE(main._configControl(true));
        main._term();
    }
    {
        // The count-down of a logon run's delay.
        writeFile(settings, "DelayBeforeLogonChecks=1\r\n");
        Main main(&port);
        EXPECT_TRUE(main._init(nullptr, "orvane.exe /logon /vc"));
        main._term();
    }
    DeleteFileA(settings.c_str());
    // The long text up to the opening quote and the tail zzz" are checked apart. That way the test
    // holds whatever the program puts before zzz inside the quotes.
    EXPECT_TRUE(port.showed(longTranslation(MSG_WRONG_COMMAND_LINE, " \"")));
    EXPECT_TRUE(port.showed("zzz\""));
    EXPECT_TRUE(port.showed(longTranslation(MSG_CHECKING_AREA, " ") + msg(MSG_AREA_INI_ENTRIES)));
    EXPECT_TRUE(port.showed(longTranslation(MSG_SYSTEM_PROBLEM_CODE, " 4096")));
    EXPECT_TRUE(port.showed(longTranslation(MSG_STARTING_LOGON_CHECKS, " 1")));

    std::string aboutTitle, regionalTitle;
    DialogAnswerer about({DialogAnswerer::Step(IDOK, [&](HWND dialog) { aboutTitle = RW_text(dialog); })});
    showAboutBox(false);
    about.finish();
    // %s is filled with the program's name, so the whole title is the 400-character run followed
    // by " Orvane".
    EXPECT_EQ(aboutTitle, longTranslation(MSG_TITLE_ABOUT, " Orvane"));

    DialogAnswerer regional(
        {DialogAnswerer::Step(IDOK, [&](HWND dialog) { regionalTitle = RW_text(dialog); })});
    runRegionalOptions(nullptr);
    regional.finish();
    EXPECT_EQ(regionalTitle, longTranslation(MSG_TITLE_REGIONAL_OPTIONS, " Orvane"));

    // A speed out of its range: the options dialog says which range it takes.
    std::string valueMessage;
    DialogAnswerer options({DialogAnswerer::Step(IDCANCEL, [&](HWND dialog) {
        // 1000 is outside the speed range, so pressing OK makes the dialog open a message box
        // naming the accepted range, " 1 100" in the check below.
        SetDlgItemTextA(dialog, IDC_OPTIONS_SPEED, "1000");
        // Posted rather than sent: the message box is modal, and SendMessage would not return
        // until the box closed, so the lambda could never read it.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        HWND box = nullptr;
        eventually([&] { return (box = otherDialogOfThread(dialog)) != nullptr; });
        if (box == nullptr)
            return;
        valueMessage = DialogAnswerer::dialogText(box);
        // The box is closed by a posted OK, and the lambda waits until the box is gone before its
        // step presses IDCANCEL on the dialog itself.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        eventually([&] { return otherDialogOfThread(dialog) == nullptr; });
    })});
    showOptions();
    options.finish();
    EXPECT_NE(valueMessage.find(longTranslation(MSG_ENTER_VALUE_BETWEEN, " 1 100")), std::string::npos)
        << valueMessage;
}

namespace {

class NoActions : public ProblemActions {
public:
    // No question and no action is ever applied, so the dialog shows the rows but can change
    // nothing.
    const char* actionQuestion(const Problem&) const override { return nullptr; }
    bool applyAction(Problem*) override { return false; }
};

} // namespace

// The review window with rows of every kind, in English and in French:
// each row's name is in view, the columns fit, nothing is cut (a picture
// for the eye, at the scale the test runs at).
TEST(Ui, ReviewWindowWithRowsOfEveryKind)
{
    const unsigned RENAMEABLE = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE;
    for (bool french : {false, true}) {
        Catalogue catalogue(french);
        NoActions actions;
        std::vector<Problem*> problems = {
            new Problem(
                &actions, 1, 10,
                "Registry entry \"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\"
                "FabrikamUpdater\" (created)",
                "New entry was set to <\"C:\\Program Files\\Fabrikam\\updater.exe\" /background>",
                RENAMEABLE),
            new Problem(
                &actions, 1, 20,
                "File C:\\users\\joe\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\"
                "Contoso Sync.lnk",
                "Shortcut is now running C:\\Program Files\\Contoso\\sync.exe", RENAMEABLE),
            new Problem(&actions, 1, 30, "File C:\\windows\\system32\\drivers\\etc\\hosts",
                        "File was modified", PROBLEM_CAN_BE_VOLATILE),
            new Problem(&actions, 1, 40, "Process C:\\Program Files\\Fabrikam\\Agent\\fabrikam-agent.exe",
                        "New process", PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE),
            new Problem(&actions, 1, 50, "Ini file entry C:\\windows\\win.ini-[windows]-load",
                        "Entry was created", RENAMEABLE),
            new Problem(&actions, 1, 61, "General warning",
                        "Orvane version 1.501 is running for the first time.", NOTICE_FLAGS),
        };
        const int areas[] = {MSG_AREA_STARTUP_KEYS, MSG_AREA_STARTUP_FOLDERS, MSG_AREA_QUICK_FILE_SCAN,
                             MSG_AREA_PROCESSES,    MSG_AREA_INI_ENTRIES,     0};
        for (size_t i = 0; i < problems.size(); ++i)
            problems[i]->m_area = areas[i];
        // Stored column widths and window position are cleared, so the window opens at its default
        // layout.
        PD_regDeleteValue("columnSize");
        PD_regDeleteValue("windowPosition");
        std::string picture = french ? "review-fr" : "review-en";
        std::vector<std::vector<std::string>> shown;
        {
            // The dialog has its own scope, so it is destroyed before the rows are counted and the
            // problems are deleted.
            DlgProblem dialog(problems);
            dialog.m_startupReview = true; // no log lines, the Status column shown
            DialogAnswerer answerer({DialogAnswerer::Step(IDCANCEL, [&](HWND window) {
                Sleep(300); // painted
                RW_listViewRows(GetDlgItem(window, IDC_PROBLEM_LIST), shown);
                RW_saveWindowPng(window, shot(picture));
            })});
            // open(false) creates the window and run() returns once the answerer has pressed
            // IDCANCEL.
            ASSERT_TRUE(dialog.open(false));
            dialog.run();
            answerer.finish();
        }
        // One list row for each problem: no row was dropped or merged.
        EXPECT_EQ(shown.size(), problems.size());
        PD_regDeleteValue("columnSize");
        PD_regDeleteValue("windowPosition");
        // The test owns the problems and deletes them only after the dialog that showed them is
        // gone.
        for (Problem* problem : problems)
            delete problem;
    }
}

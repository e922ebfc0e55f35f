// The review dialog in this process, over problems of a test scanner: its
// rows and columns, sorting, the pane and the action buttons, the item
// actions with their questions, the status column, closing (message 56, the
// stored widths and placement), the tray mode and the context menu.
#include "model/messages.h"
#include "model/problem.h"
#include "model/sessionEnd.h"
#include "ui/resource.h"
#include "ui/dlgProblem.h"

#include "t_central.h"
#include "t_util.h"
#include "win32/twindow.h"
#include "win32/wsysTrayIcon.h"

#include "app_data.h"
#include "dialog_answerer.h"
#include "program_data.h"
#include "record_readers.h"
#include "remote_window.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the review dialog (DlgProblem) in this test process over Problem objects whose actions go
// to a recording ProblemActions, and checks what it shows, asks, logs and stores. Each test adds
// problems with add() and opens the dialog with open(). It then acts through window messages:
// press() sends a button's WM_COMMAND while a DialogAnswerer answers any question it raises,
// columnClick() and the info-tip test send WM_NOTIFY, and pump() lets timers run. The fixture
// clears the stored widths, the placement and the log before each test, and frees the dialog
// before the problems it was given. Tray calls are rerouted through
// tSysTrayIcon::setNotifyFunction, so icon adds, changes and balloons can be recorded or refused.
const std::string g_appData = useOwnAppData("orvane_dlgproblem");
// Runs writeVornIni during static initialization, so it comes before main and therefore before the
// environment's VORN_Init. The comma expression yields true only so that there is a variable to
// initialize; the bool is never read.
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// Initializes the library once for the whole test program. gtest calls SetUp before the first test
// and TearDown after the last, so every ReviewDialog test shares one VORN_Init.
class LibraryEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The English labels, titles and questions that the tests compare against come from these
        // default messages.
        installDefaultMessages();
        VORN_Init("tester", "Orvane", "orvane.exe", "1.501*");
    }
    void TearDown() override { VORN_Term(); }
};

// Registering at namespace scope hands the environment to gtest, which owns and runs it; the
// returned pointer is only kept to make the call happen.
testing::Environment* const g_library = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// The flags of a problem that offers every action. The tests expect such a row to list Confirm,
// Disable, Remove and Volatile in its pane and its context menu.
const unsigned RENAMEABLE = PROBLEM_CAN_DISABLE | PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE;

// The log sits in the app-data folder chosen above. SetUp deletes it, so each test reads only the
// lines it caused.
std::string mainLog()
{
    return readFile(g_appData + "\\Orvane.log");
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Each search restarts one character past the last hit, so overlapping matches count:
    // countOf("aaa", "aa") is 2.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Carries out what it is asked to (or refuses) and remembers it; asks
// m_question before each action when there is one.
class TestActions : public ProblemActions {
public:
    // Null means the item has no question of its own. A text makes the dialog ask it after its own
    // confirmation, and No to it skips applyAction.
    const char* actionQuestion(const Problem&) const override { return m_question; }
    bool applyAction(Problem* problem) override
    {
        // Records "item:action". In the tests below, Confirm yields 1, Disable 2, Enable 3 and
        // Remove 4, e.g. "a:4" after pressing Remove.
        m_applied.push_back(std::string(problem->m_item.c_str()) + ":" + std::to_string(problem->m_action));
        // False makes the dialog keep the row and leave its status column and toggle label
        // unchanged (AFailedActionKeepsTheRow).
        return m_succeed;
    }
    bool m_succeed = true;
    const char* m_question = nullptr;
    std::vector<std::string> m_applied;
};

// Lets the dialog's messages (timers, posted clicks) run for a while.
void pump(DWORD milliseconds)
{
    // GetTickCount wraps around, but the unsigned subtraction below still gives the right elapsed
    // time across the wrap.
    DWORD start = GetTickCount();
    // A do-while, so even pump(0) drains the queue once.
    do {
        MSG message;
        // Every message of this thread is dispatched, not only the dialog's, so the pane timer,
        // the tray blinking and the tray retries all get to run.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Sleeping between drains lets time pass for the timers to come due without spinning the
        // CPU.
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}

class ReviewDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the stored widths and placement makes each dialog start from its defaults, so
        // one test's close cannot change another's layout.
        PD_regDeleteValue("columnSize");
        PD_regDeleteValue("windowPosition");
        // Without this, countOf and find in a test would also see earlier tests' log lines.
        DeleteFileA((g_appData + "\\Orvane.log").c_str());
    }
    void TearDown() override
    {
        // Order matters: the dialog, which was given these problems, is closed before they are
        // deleted.
        m_dialog.reset();
        for (Problem* problem : m_problems)
            delete problem;
        PD_regDeleteValue("columnSize");
        PD_regDeleteValue("windowPosition");
    }

    // Every Problem points at the shared m_actions, so every applied action lands in one
    // m_applied. The fixture owns each problem and deletes it in TearDown. The defaults give the
    // startup-keys area and help topic 10.
    Problem* add(const char* item, const char* description, unsigned flags, int area = MSG_AREA_STARTUP_KEYS,
                 int topic = 10)
    {
        Problem* problem = new Problem(&m_actions, 4096, topic, item, description, flags);
        problem->m_area = area;
        m_problems.push_back(problem);
        return problem;
    }
    // The settings are set before open() so the window that opens reflects them. startupReview
    // changes the title, the status column and the logging, as
    // AMixedSelectionDisablesTheEnabledRowOnly shows.
    void open(bool startupReview = false, bool tray = false)
    {
        m_dialog.reset(new DlgProblem(m_problems));
        m_dialog->m_startupReview = startupReview;
        m_dialog->m_extensions = m_extensions;
        ASSERT_TRUE(m_dialog->open(tray));
        m_window = m_dialog->handle();
    }
    HWND list() { return m_dialog->list().handle(); }
    // Rows come back in the list's current sorted order, which is what the sorting and export
    // tests compare.
    std::vector<std::vector<std::string>> rows()
    {
        std::vector<std::vector<std::string>> all;
        RW_listViewRows(list(), all);
        return all;
    }
    // physical is the list-view subitem index. Once the Status column is shown, index 1 is Status
    // and the description moves to 2.
    std::vector<std::string> column(int physical)
    {
        std::vector<std::string> texts;
        for (const auto& row : rows())
            texts.push_back(row[physical]);
        return texts;
    }
    std::vector<std::string> titles()
    {
        std::vector<std::string> all;
        // The titles are read from the list's header control in its item order. The 100-char
        // buffer cuts any longer title.
        HWND header = (HWND)SendMessageA(list(), LVM_GETHEADER, 0, 0);
        int count = (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < count; ++i) {
            char text[100] = "";
            HDITEMA item = {};
            item.mask = HDI_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(header, HDM_GETITEMA, i, (LPARAM)&item);
            all.push_back(text);
        }
        return all;
    }
    // updatePaneNow skips the pane timer's settling delay, so the pane text can be read right
    // after selecting.
    void select(const std::vector<int>& items)
    {
        RW_listViewSelect(list(), items);
        m_dialog->updatePaneNow();
    }
    std::string pane() { return RW_controlText(m_window, IDC_PROBLEM_PANE); }
    std::string label(int id) { return RW_controlText(m_window, id); }
    // Presses a button; the dialog's question, if any, gets `answer`.
    std::vector<std::string> press(int id, std::initializer_list<int> answers = {})
    {
        DialogAnswerer answerer(answers, 5000, {m_window});
        // SendMessage returns only once the command, with every question it asked, has finished,
        // so the answerer's texts are complete after finish().
        SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        answerer.finish();
        return answerer.texts();
    }
    void columnClick(int physical)
    {
        // Builds the LVN_COLUMNCLICK notification the list sends its parent: iItem -1 for a header
        // click, and iSubItem the physical column.
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = list();
        click.hdr.idFrom = IDC_PROBLEM_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = physical;
        SendMessageA(m_window, WM_NOTIFY, IDC_PROBLEM_LIST, (LPARAM)&click);
    }

    TestActions m_actions;
    std::vector<Problem*> m_problems;
    // Defaults to the fixture's list, which ends in nullptr. A test may change it before open().
    const char* const* m_extensions = EXTENSIONS;
    // Resetting the pointer destroys the previous dialog. The tray tests and the second open() in
    // ClosingStoresWidthsAndPlacement rely on this to start fresh.
    std::unique_ptr<DlgProblem> m_dialog;
    HWND m_window = nullptr;

    static const char* const EXTENSIONS[];
};

// nullptr marks the end of the list handed to the dialog through m_extensions.
const char* const ReviewDialog::EXTENSIONS[] = {".exe", ".dll", nullptr};

} // namespace

TEST_F(ReviewDialog, ListsEveryProblemWithItsColumns)
{
    add("Registry entry \"HKEY_CURRENT_USER\\Software\\Run\\Tool\" (created)",
        "New entry was set to <c:\\Program Files\\Acme\\tool.exe>", RENAMEABLE);
    // Area 0 gives the "General warnings" area name seen in the rows below.
    add("General warning", "Orvane version 1.501 is running for the first time.", NOTICE_FLAGS, 0, 61);
    add("File c:\\startup\\b.lnk", "File was created", PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE,
        MSG_AREA_STARTUP_FOLDERS, 20);
    // The default sort is by description, so the three rows come out as "File was created", "New
    // entry…", "Orvane version…".
    open();

    EXPECT_EQ(RW_text(m_window), "Warning from Orvane");
    EXPECT_EQ(titles(),
              std::vector<std::string>({"Item", "Description", "Application/maker", "Area", "Signer"}));
    // A normal review starts without the Status column; only a startup review or a successful
    // Disable adds it.
    EXPECT_FALSE(m_dialog->isStatusColumnShown());
    // Sorted by the description, ascending.
    EXPECT_EQ(rows(),
              std::vector<std::vector<std::string>>(
                  {{"File c:\\startup\\b.lnk", "File was created", "", "Startup folders in Start menu", ""},
                   {"Registry entry \"HKEY_CURRENT_USER\\Software\\Run\\Tool\" (created)",
                    "New entry was set to <c:\\Program Files\\Acme\\tool.exe>", "Acme",
                    "Startup keys in registry", ""},
                   {"General warning", "Orvane version 1.501 is running for the first time.", "",
                    "General warnings", ""}}));
    // Every problem in the main log.
    std::string log = mainLog();
    // Opening wrote one warning line for each problem, three in all.
    EXPECT_EQ(countOf(log, "*** warning: "), 3u) << log;
    EXPECT_NE(log.find("*** warning: General warning: Orvane version 1.501 is running"), std::string::npos);

    // The first row selected, its pane and its buttons.
    EXPECT_EQ(RW_listViewSelection(list()), std::vector<int>({0}));
    // The pane holds the item, " :", the description, then the actions this row offers. Disable is
    // absent because the row lacks PROBLEM_CAN_DISABLE, and the toggle button is hidden for the
    // same reason.
    EXPECT_EQ(pane(), "File c:\\startup\\b.lnk :\r\nFile was created\r\n"
                      "\r\nAvailable actions for this item: 'Confirm', 'Remove', 'Volatile'");
    EXPECT_TRUE(RW_isVisible(m_window, IDC_PROBLEM_CONFIRM));
    EXPECT_FALSE(RW_isVisible(m_window, IDC_PROBLEM_TOGGLE));
    EXPECT_TRUE(RW_isVisible(m_window, IDC_PROBLEM_REMOVE));
    EXPECT_TRUE(RW_isVisible(m_window, IDC_PROBLEM_VOLATILE));
    const struct {
        int id;
        const char* label;
    } labels[] = {
        {IDC_PROBLEM_WEB_SEARCH, "&Web search"},
        {IDC_PROBLEM_HELP, "&Help"},
        {IDC_PROBLEM_EXPLORER, "E&xplorer"},
        {IDC_PROBLEM_REGISTRY, "R&egistry"},
        {IDC_PROBLEM_SERVICES, "&Services"},
        {IDC_PROBLEM_SELECT_ALL, "Select &all"},
        {IDC_PROBLEM_REMOVE, "&Remove"},
        {IDC_PROBLEM_VOLATILE, "&Volatile"},
        {IDC_PROBLEM_CONFIRM, "&Confirm"},
        {IDC_PROBLEM_HINT, "Hover mouse over buttons for description. See Help menu (F1) for details."}};
    for (const auto& l : labels)
        EXPECT_EQ(label(l.id), l.label) << l.id;
    EXPECT_TRUE(RW_isVisible(m_window, IDC_PROBLEM_SERVICES)) << "the NT family";

    // The registry row: every action, Remove placed 6 pixels after the toggle.
    select({1});
    // The registry row's item names a key, and the pane records that it found one.
    EXPECT_TRUE(m_dialog->pane().registryFound);
    EXPECT_NE(pane().find("'Confirm', 'Disable', 'Remove', 'Volatile'"), std::string::npos) << pane();
    RECT selectAll, confirm, toggle, remove;
    GetWindowRect(GetDlgItem(m_window, IDC_PROBLEM_SELECT_ALL), &selectAll);
    GetWindowRect(GetDlgItem(m_window, IDC_PROBLEM_CONFIRM), &confirm);
    GetWindowRect(GetDlgItem(m_window, IDC_PROBLEM_TOGGLE), &toggle);
    GetWindowRect(GetDlgItem(m_window, IDC_PROBLEM_REMOVE), &remove);
    // Gaps in screen pixels: 25 between Select all, Confirm and the toggle, 6 between the toggle
    // and Remove, all on the same row.
    EXPECT_EQ(confirm.left - selectAll.right, 25);
    EXPECT_EQ(toggle.left - confirm.right, 25);
    EXPECT_EQ(remove.left - toggle.right, 6);
    EXPECT_EQ(confirm.top, selectAll.top);
    // The pre-selected search term: the file name in the pane.
    DWORD start = 0, end = 0;
    // EM_GETSEL gives the pane's selection. The dialog pre-selects the file name from the <path>
    // in the description as the web-search term.
    SendDlgItemMessageA(m_window, IDC_PROBLEM_PANE, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(pane().substr(start, end - start), "tool.exe");
    // The help topic is the one the problem was created with, add()'s default of 10.
    EXPECT_EQ(m_dialog->pane().helpTopic, 10);
}

// The pane follows the selection once it has settled: each tick of the pane
// timer that sees a change only marks the pane for the next quiet tick.
TEST_F(ReviewDialog, ThePaneFollowsTheSelectionOnceItSettles)
{
    add("a", "first", RENAMEABLE);
    add("b", "second", RENAMEABLE);
    open();
    // Selects through the list alone, without updatePaneNow, so the pane still shows row a.
    RW_listViewSelect(list(), {1});
    EXPECT_EQ(pane().substr(0, 3), "a :") << "not at once";
    // 400 ms gives the timer time to see the change, let it settle and redraw the pane.
    pump(400);
    EXPECT_EQ(pane().substr(0, 3), "b :");
    RW_listViewSelect(list(), {});
    pump(400);
    // With no row selected, the pane shows its "no item" line.
    EXPECT_EQ(pane(), "No item selected.\r\n");
}

TEST_F(ReviewDialog, ClickingAColumnHeaderSortsByItAndAgainReverses)
{
    add("beta", "2", RENAMEABLE);
    add("Alpha", "3", RENAMEABLE);
    add("gamma", "1", RENAMEABLE);
    open();
    // By description ascending, "1","2","3" puts gamma, beta, Alpha in that order.
    EXPECT_EQ(column(0), std::vector<std::string>({"gamma", "beta", "Alpha"})) << "by description";
    columnClick(0);
    EXPECT_EQ(column(0), std::vector<std::string>({"Alpha", "beta", "gamma"})) << "ascending, case ignored";
    columnClick(0);
    EXPECT_EQ(column(0), std::vector<std::string>({"gamma", "beta", "Alpha"})) << "descending";
    // sortAscending reports the direction the last click left.
    EXPECT_FALSE(m_dialog->sortAscending());
    columnClick(0);
    EXPECT_EQ(column(0), std::vector<std::string>({"Alpha", "beta", "gamma"}));
    // Switching columns starts the new column ascending, whatever direction the previous column
    // had.
    columnClick(1);
    EXPECT_EQ(column(1), std::vector<std::string>({"1", "2", "3"})) << "another column starts ascending";
}

TEST_F(ReviewDialog, TwoRowsSelectedAreCountedAndConfirmAsksWithTheCount)
{
    add("a", "1", RENAMEABLE);
    add("b", "2", RENAMEABLE);
    add("c", "3", RENAMEABLE);
    open();
    select({0, 2});
    EXPECT_EQ(pane(), "2 items selected.\r\n");

    // No to the count question applies nothing and keeps every row.
    std::vector<std::string> asked = press(IDC_PROBLEM_CONFIRM, {IDNO});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "'Confirm': do you confirm this action?\n(items selected: 2)");
    EXPECT_TRUE(m_actions.m_applied.empty()) << "No changes nothing";
    EXPECT_EQ(m_dialog->rowCount(), 3);

    asked = press(IDC_PROBLEM_CONFIRM, {IDYES});
    ASSERT_EQ(asked.size(), 1u);
    // Yes applies Confirm (action 1) to each selected row in list order, and the confirmed rows
    // leave the list, leaving only b.
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:1", "c:1"}));
    EXPECT_EQ(column(0), std::vector<std::string>({"b"}));
    std::string log = mainLog();
    EXPECT_NE(log.find("User action: \"Confirm\" a"), std::string::npos) << log;
    EXPECT_NE(log.find("User action: \"Confirm\" c"), std::string::npos) << log;
}

// Confirm on one row does not ask; the last row handled closes the dialog
// by itself, without message 56.
TEST_F(ReviewDialog, ConfirmingTheLastRowClosesTheDialog)
{
    add("a", "1", RENAMEABLE);
    add("General warning", "first run", NOTICE_FLAGS, 0, 61);
    open();
    select({0});
    // A single row is confirmed without a question. The row below moves up into the same place and
    // stays selected.
    EXPECT_TRUE(press(IDC_PROBLEM_CONFIRM).empty()) << "no question for one row";
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:1"}));
    EXPECT_EQ(RW_listViewSelection(list()), std::vector<int>({0})) << "the row at the same place";
    // The notice's Confirm takes it off the list without calling applyAction, and the emptied list
    // closes the dialog.
    EXPECT_TRUE(press(IDC_PROBLEM_CONFIRM).empty());
    EXPECT_EQ(m_actions.m_applied.size(), 1u) << "a notice leaves the list only";
    EXPECT_TRUE(m_dialog->isAllHandled());
    EXPECT_EQ(m_dialog->handle(), nullptr) << "closed by itself";
    EXPECT_FALSE(IsWindow(m_window));
    std::string log = mainLog();
    // No close-box line is logged, because the dialog closed when every row was handled.
    EXPECT_EQ(log.find("User exited by closing the warning window"), std::string::npos) << log;
    EXPECT_EQ(log.find("User action: \"Confirm\" General warning"), std::string::npos) << log;
}

// While the question of an action is up, its message loop lets posted
// commands through: another action, or the dialog's close, must wait for
// none of the rows it is changing to be gone under it.
TEST_F(ReviewDialog, CommandsPostedWhileAnActionAsksAreDropped)
{
    add("a", "1", RENAMEABLE);
    add("b", "2", RENAMEABLE);
    open();
    select({0, 1});
    HWND window = m_window;
    // The first answer posts a Remove click and a cancel while the Confirm question is still up,
    // then waits so that both sit in the queue during the rest of the Confirm.
    std::vector<DialogAnswerer::Step> steps = {
        DialogAnswerer::Step(IDYES,
                             [window](HWND) {
                                 PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_PROBLEM_REMOVE, BN_CLICKED),
                                              0);
                                 PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                                 Sleep(300);
                             }),
        // A second question would be the posted Remove's.
        DialogAnswerer::Step(IDYES)};
    DialogAnswerer answerer(steps, 2000, {m_window});
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(IDC_PROBLEM_CONFIRM, BN_CLICKED), 0);
    answerer.finish();
    // Only one question was answered, so the posted Remove never asked. The cancel did not log a
    // user close either.
    EXPECT_EQ(answerer.answered(), 1) << "only the Confirm asked";
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:1", "b:1"}));
    EXPECT_TRUE(m_dialog->isAllHandled());
    EXPECT_EQ(m_dialog->handle(), nullptr) << "closed by itself once the rows were handled";
    EXPECT_EQ(mainLog().find("User exited by closing the warning window"), std::string::npos) << mainLog();
}

TEST_F(ReviewDialog, DisableShowsTheStatusColumnAndEnableUndoesIt)
{
    add("a", "1", RENAMEABLE);
    add("b", "2", RENAMEABLE);
    open();
    EXPECT_EQ(label(IDC_PROBLEM_TOGGLE), "&Disable");
    // Disable asks even for a single row, unlike Confirm.
    std::vector<std::string> asked = press(IDC_PROBLEM_TOGGLE, {IDYES});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "'Disable': do you confirm this action?\n(items selected: 1)");
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:2"}));
    EXPECT_TRUE(m_dialog->isStatusColumnShown());
    // A successful Disable inserts Status as the second column and shifts the others right.
    EXPECT_EQ(titles(), std::vector<std::string>(
                            {"Item", "Status", "Description", "Application/maker", "Area", "Signer"}));
    EXPECT_EQ(rows()[0],
              std::vector<std::string>({"a", "disabled", "1", "", "Startup keys in registry", ""}));
    EXPECT_EQ(rows()[1][1], "");
    EXPECT_TRUE(m_problems[0]->m_flags & PROBLEM_DISABLED);
    // The toggle's label follows the selected row's state.
    EXPECT_EQ(label(IDC_PROBLEM_TOGGLE), "E&nable");
    EXPECT_EQ(m_dialog->rowCount(), 2) << "the row stays";

    asked = press(IDC_PROBLEM_TOGGLE, {IDYES});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "'Enable': do you confirm this action?\n(items selected: 1)");
    // Enable applies action 3 and clears PROBLEM_DISABLED.
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:2", "a:3"}));
    EXPECT_FALSE(m_problems[0]->m_flags & PROBLEM_DISABLED);
    EXPECT_EQ(rows()[0][1], "");
    EXPECT_TRUE(m_dialog->isStatusColumnShown()) << "the column stays";
    EXPECT_EQ(label(IDC_PROBLEM_TOGGLE), "&Disable");
}

// One disabled and one enabled renameable row: the button reads Disable, and
// only the enabled one changes.
TEST_F(ReviewDialog, AMixedSelectionDisablesTheEnabledRowOnly)
{
    add("a", "1", RENAMEABLE | PROBLEM_DISABLED);
    add("b", "2", RENAMEABLE);
    // open(true) makes this a startup review over one disabled and one enabled row.
    open(true);
    EXPECT_TRUE(m_dialog->isStatusColumnShown()) << "a startup review shows it from the start";
    EXPECT_EQ(RW_text(m_window), "Orvane - Startup review");
    select({0, 1});
    EXPECT_EQ(label(IDC_PROBLEM_TOGGLE), "&Disable");
    press(IDC_PROBLEM_TOGGLE, {IDYES});
    // Only the enabled row gets action 2; the already disabled row is left alone.
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"b:2"}));
    EXPECT_EQ(column(1), std::vector<std::string>({"disabled", "disabled"}));
    EXPECT_EQ(label(IDC_PROBLEM_TOGGLE), "E&nable");
    EXPECT_EQ(mainLog().find("*** warning"), std::string::npos) << "a startup review logs no warnings";
    // Confirm in a startup review only takes the rows off.
    press(IDC_PROBLEM_CONFIRM, {IDYES});
    // Confirm added no applied action, and the emptied list closed the dialog.
    EXPECT_EQ(m_actions.m_applied.size(), 1u);
    EXPECT_EQ(m_dialog->handle(), nullptr);
}

TEST_F(ReviewDialog, AFailedActionKeepsTheRow)
{
    add("a", "1", RENAMEABLE);
    m_actions.m_succeed = false;
    open();
    // The failing Remove was still attempted once, yet the row and the dialog both stay.
    press(IDC_PROBLEM_REMOVE, {IDYES});
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:4"}));
    EXPECT_EQ(m_dialog->rowCount(), 1);
    EXPECT_NE(m_dialog->handle(), nullptr);
    // A failing Disable neither shows the Status column nor flips the label.
    press(IDC_PROBLEM_TOGGLE, {IDYES});
    EXPECT_FALSE(m_dialog->isStatusColumnShown());
    EXPECT_EQ(label(IDC_PROBLEM_TOGGLE), "&Disable");
}

// An item's own question (ending a process) comes after the dialog's: No
// leaves that item alone, Yes carries the action out.
TEST_F(ReviewDialog, AnItemsOwnQuestionIsAskedBeforeItsAction)
{
    add("a", "1", RENAMEABLE);
    m_actions.m_question = "End the process by force?";
    open();
    // The first answer (Yes) goes to the dialog's own question, the second (No) to the item's. No
    // leaves applyAction uncalled and the row in place.
    std::vector<std::string> asked = press(IDC_PROBLEM_REMOVE, {IDYES, IDNO});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "End the process by force?");
    EXPECT_TRUE(m_actions.m_applied.empty());
    EXPECT_EQ(m_dialog->rowCount(), 1);
    // Yes to both questions carries out the Remove, action 4.
    press(IDC_PROBLEM_REMOVE, {IDYES, IDYES});
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:4"}));
}

// The close box: message 56, the column widths and the placement stored; the
// next dialog uses them, a stored width below 50 shown 50 wide.
// File, Export: the Save dialog is given a file name, as a user types it;
// the CSV or JSON written (by its extension) holds the selected rows, or all
// of them, in the list's order, read back by the tests' own readers.
TEST_F(ReviewDialog, ExportWritesTheSelectedRowsOrAllOfThemInListOrder)
{
    // The quotes and the comma in the item make the CSV writer quote and escape the field, which
    // readCsv must turn back into the same text.
    add("Registry entry \"HKEY_CURRENT_USER\\Run\\A, \"quoted\"\" (created)", "New entry was set to <a.exe>",
        RENAMEABLE);
    add("File c:\\startup\\b.lnk", "File was created", PROBLEM_CAN_REMOVE, MSG_AREA_STARTUP_FOLDERS, 30);
    add("General warning", "Previous checks were never completed", PROBLEM_NEVER_NORMAL, 0, 61);
    open();
    // A fixed run time makes the timestamp written in each record predictable.
    m_dialog->m_runTime = 1772719620; // 2026-03-05 14:07:00 UTC
    TempFolder folder("orvane_export");
    std::vector<std::string> listed = column(0);
    ASSERT_EQ(listed.size(), 3u);

    // Answers the Save dialog once. It records the title, saves a screenshot, types the path into
    // the file-name control and presses OK. The second control id is tried when the first is
    // absent.
    auto exportTo = [&](int command, const std::string& path, const char* picture) {
        std::string title;
        DialogAnswerer answerer({DialogAnswerer::Step(IDOK,
                                                      [&](HWND dialog) {
                                                          title = RW_text(dialog);
                                                          RW_saveWindowPng(
                                                              dialog, std::string(ORVANE_SCREENSHOTS) +
                                                                          "\\ui-export-" + picture + ".png");
                                                          HWND name = GetDlgItem(dialog, 0x47c); // cmb13
                                                          if (name == nullptr)
                                                              name = GetDlgItem(dialog, 0x480); // edt1
                                                          SetWindowTextA(name, path.c_str());
                                                      })},
                                5000, {m_window});
        // MAKEWPARAM(command, 0) sends a menu command, not a button click.
        SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        answerer.finish();
        EXPECT_EQ(answerer.answered(), 1);
        EXPECT_EQ(title, "Export the list");
    };

    // Rows 0 and 2 as displayed, so the CSV must hold those two, in that order, without row 1.
    select({0, 2});
    std::string csvPath = folder.file("rows.csv");
    exportTo(IDM_PROBLEM_EXPORT_SELECTED, csvPath, "save-dialog");
    std::vector<std::vector<std::string>> records;
    std::string error;
    ASSERT_TRUE(readCsv(readFile(csvPath), records, error)) << error << "\n" << readFile(csvPath);
    ASSERT_EQ(records.size(), 3u);
    // Record 0 is the header; field 5 holds the item.
    EXPECT_EQ(records[0][5], "item");
    EXPECT_EQ(records[1][5], listed[0]);
    EXPECT_EQ(records[2][5], listed[2]);
    // The first field is the run time set above, in UTC with a trailing Z.
    EXPECT_EQ(records[1][0], "2026-03-05T14:07:00Z");

    std::string jsonPath = folder.file("all.json");
    // Export all ignores the selection and writes all three rows in list order. The .json name
    // selects JSON.
    exportTo(IDM_PROBLEM_EXPORT_ALL, jsonPath, "save-dialog-all");
    JsonValue root;
    ASSERT_TRUE(readJson(readFile(jsonPath), root, error)) << error << "\n" << readFile(jsonPath);
    ASSERT_EQ(root["findings"].items.size(), 3u);
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(root["findings"].items[i]["item"].string, listed[i]);
    EXPECT_EQ(root["findings"].items.size(), 3u);
    // The export logs the path it wrote.
    EXPECT_NE(mainLog().find(jsonPath), std::string::npos) << mainLog();
}

TEST_F(ReviewDialog, ClosingStoresWidthsAndPlacement)
{
    add("a", "1", RENAMEABLE);
    // The stored order is item, Status, description, maker, area, signer. Five values cover all
    // but the signer, and 30 is below the minimum of 50.
    ASSERT_TRUE(PD_regSetString("columnSize", "300,60,30,100,120"));
    open();
    // With Status hidden, its 60 is kept aside, the description's 30 is raised to 50, and the
    // missing signer takes 85.
    EXPECT_EQ(RW_listViewColumnWidths(list()), std::vector<int>({300, 50, 100, 120, 85}));
    ASSERT_TRUE(RW_setListViewColumnWidth(list(), 0, 333));
    // The frame position and size that the close should store as left, top, width, height.
    SetWindowPos(m_window, nullptr, 40, 50, 800, 600, SWP_NOZORDER);
    // SC_CLOSE takes the close-box path, which logs the user-exit line.
    SendMessageA(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump(100);
    EXPECT_EQ(m_dialog->handle(), nullptr);
    EXPECT_NE(mainLog().find("User exited by closing the warning window"), std::string::npos) << mainLog();
    std::string stored;
    EXPECT_TRUE(PD_regString("columnSize", stored));
    // Six values are stored: the widened item, the unshown Status 60 kept, then the shown widths.
    EXPECT_EQ(stored, "333,60,50,100,120,85");
    EXPECT_TRUE(PD_regString("windowPosition", stored));
    EXPECT_EQ(stored, "40,50,800,600");

    open();
    RECT frame;
    GetWindowRect(m_window, &frame);
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 50);
    EXPECT_EQ(frame.right - frame.left, 800);
    EXPECT_EQ(frame.bottom - frame.top, 600);
    EXPECT_EQ(RW_listViewColumnWidths(list()), std::vector<int>({333, 50, 100, 120, 85}));
    // The list takes the size the others leave.
    RECT client, listRect;
    GetClientRect(m_window, &client);
    GetWindowRect(list(), &listRect);
    // The list fills the client area less fixed margins of 12 across and 254 down.
    EXPECT_EQ(listRect.right - listRect.left, client.right - 12);
    EXPECT_EQ(listRect.bottom - listRect.top, client.bottom - 254);
    // Esc closes it as the close box does.
    SendMessageA(m_window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(m_dialog->handle(), nullptr);
    // Both closes in this test, the close box and Esc, logged a user exit.
    EXPECT_EQ(countOf(mainLog(), "User exited by closing the warning window"), 2u);
}

namespace {

// Each shell call made through recordShell, as text the tray tests compare. Tests clear it before
// use.
std::vector<std::string> g_shell;

BOOL WINAPI recordShell(DWORD message, PNOTIFYICONDATAA data)
{
    // Anything other than add or modify is recorded as "delete".
    std::string call = message == NIM_ADD ? "add" : message == NIM_MODIFY ? "modify" : "delete";
    // A balloon adds its title, its text and its timeout, e.g. 30000 in the tray test.
    if (data->uFlags & NIF_INFO)
        call += std::string(" balloon ") + data->szInfoTitle + ": " + data->szInfo + " " +
                std::to_string(data->uTimeout);
    // A delete carries no tip.
    if (message != NIM_DELETE)
        call += " tip " + std::string(data->szTip);
    g_shell.push_back(call);
    return TRUE;
}

// Records the shell calls for the life of the object.
class ShellRecorder {
public:
    // setNotifyFunction returns the previous function, which the destructor puts back even when an
    // ASSERT ends the test early.
    ShellRecorder() : m_previous(tSysTrayIcon::setNotifyFunction(&recordShell)) {}
    ~ShellRecorder() { tSysTrayIcon::setNotifyFunction(m_previous); }

private:
    tSysTrayIcon::NotifyFunction m_previous;
};

} // namespace

// Tray mode: the dialog waits hidden behind a blinking icon with a balloon
// until the icon is clicked.
TEST_F(ReviewDialog, TrayModeOpensOnAClickOnTheIcon)
{
    add("a", "1", RENAMEABLE);
    g_shell.clear();
    ShellRecorder recorder;
    // Built and opened in tray mode directly rather than through the fixture's open().
    m_dialog.reset(new DlgProblem(m_problems));
    ASSERT_TRUE(m_dialog->open(true));
    m_window = m_dialog->handle();
    // In tray mode the window exists but stays hidden.
    EXPECT_FALSE(IsWindowVisible(m_window));
    EXPECT_TRUE(m_dialog->isInTray());
    ASSERT_FALSE(g_shell.empty());
    // The first shell call adds the icon together with its balloon and tip.
    EXPECT_EQ(g_shell[0],
              "add balloon Warning from Orvane: Orvane detected suspicious items. Click on systray "
              "icon to see full details. 30000 tip Warning from Orvane");
    pump(2200); // the icon blinks: other icons after the seventh step
    EXPECT_GE(g_shell.size(), 2u);
    // Blinking shows up as modify calls after the add.
    EXPECT_EQ(g_shell.back().substr(0, 6), "modify");
    // A right click does not open it; a left click does.
    SendMessageA(m_window, WM_TRAY_CALLBACK, tSysTrayIcon::ICON_ID, WM_RBUTTONUP);
    EXPECT_FALSE(IsWindowVisible(m_window));
    SendMessageA(m_window, WM_TRAY_CALLBACK, tSysTrayIcon::ICON_ID, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(m_window));
    EXPECT_FALSE(m_dialog->isInTray());
    // Opening from the tray removes the icon, so the last call is a delete.
    EXPECT_EQ(g_shell.back(), "delete");
    size_t calls = g_shell.size();
    pump(500);
    EXPECT_EQ(g_shell.size(), calls) << "the blinking stopped";
}

namespace {

// A shell that takes no icon until `g_shellReadyAfter` calls were refused.
int g_shellReadyAfter = 0;
std::vector<std::string> g_refused;

// Refuses the first g_shellReadyAfter adds and counts them in g_refused. After that, and for
// modify and delete from the start, it behaves as recordShell.
BOOL WINAPI slowShell(DWORD message, PNOTIFYICONDATAA data)
{
    if (message == NIM_ADD && g_shellReadyAfter > 0) {
        --g_shellReadyAfter;
        g_refused.push_back("add");
        return FALSE;
    }
    return recordShell(message, data);
}

class SlowShell {
public:
    // Sets the refusal count and clears both records before the dialog can make any call; the
    // destructor restores the previous function.
    explicit SlowShell(int refusals) : m_previous(tSysTrayIcon::setNotifyFunction(&slowShell))
    {
        g_shellReadyAfter = refusals;
        g_refused.clear();
        g_shell.clear();
    }
    ~SlowShell() { tSysTrayIcon::setNotifyFunction(m_previous); }

private:
    tSysTrayIcon::NotifyFunction m_previous;
};

} // namespace

// At logon the shell may not take the icon yet: it is added again until it
// does; a shell that never does leaves the dialog to show itself, rather
// than wait hidden, with nothing to click, holding the instance lock.
TEST_F(ReviewDialog, ATrayIconTheShellRefusesIsTriedAgainAndThenTheDialogShowsItself)
{
    add("a", "1", RENAMEABLE);
    {
        // Three refused adds, then one accepted with its balloon, all within the 1500 ms pumped
        // below.
        SlowShell shell(3);
        m_dialog.reset(new DlgProblem(m_problems));
        ASSERT_TRUE(m_dialog->open(true));
        m_window = m_dialog->handle();
        pump(1500);
        EXPECT_EQ(g_refused.size(), 3u);
        size_t added = 0;
        for (const std::string& call : g_shell)
            added += call.substr(0, 12) == "add balloon " ? 1 : 0;
        EXPECT_EQ(added, 1u) << "taken at the fourth try, with its balloon";
        EXPECT_FALSE(IsWindowVisible(m_window)) << "waits for the click";
        EXPECT_TRUE(m_dialog->isInTray());
        // Reset inside the scope, before the shell function is restored.
        m_dialog.reset();
    }
    {
        // A shell that refuses every add within the test's time.
        SlowShell shell(1000000);
        m_dialog.reset(new DlgProblem(m_problems));
        // With m_trayRetryMs at 1000, the dialog is still hidden at 300 ms and shown by 1800 ms.
        m_dialog->m_trayRetryMs = 1000;
        ASSERT_TRUE(m_dialog->open(true));
        m_window = m_dialog->handle();
        pump(300);
        EXPECT_FALSE(IsWindowVisible(m_window));
        pump(1500);
        EXPECT_TRUE(IsWindowVisible(m_window)) << "no icon to click: shown";
        EXPECT_FALSE(m_dialog->isInTray());
    }
}

namespace {

// A menu item as the test compares it: text, command id (-1 for a pop-up), and the pop-up's own
// items.
struct MenuItem {
    std::string text;
    int id;
    std::vector<MenuItem> items;
    bool operator==(const MenuItem& other) const
    {
        return text == other.text && id == other.id && items == other.items;
    }
};

// gtest finds PrintTo by argument-dependent lookup and uses it to print a failed comparison as
// nested braces.
void PrintTo(const MenuItem& item, std::ostream* out)
{
    *out << "{\"" << item.text << "\", " << item.id;
    for (const MenuItem& sub : item.items) {
        *out << ", ";
        PrintTo(sub, out);
    }
    *out << "}";
}

std::vector<MenuItem> menuItems(HMENU menu)
{
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[300] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, i);
        // A separator reads as empty text with id 0, as the expected menus list it.
        MenuItem item = {text, sub ? -1 : (int)GetMenuItemID(menu, i), {}};
        if (sub)
            item.items = menuItems(sub);
        items.push_back(item);
    }
    return items;
}

} // namespace

TEST_F(ReviewDialog, TheContextMenuNamesThePathsAndTheActions)
{
    TempFolder folder("orvane_review_menu");
    // The & in the file name must show doubled in the menu, or it would become an accelerator.
    std::string file = folder.file("a&b.exe");
    ASSERT_TRUE(writeFile(file, "MZ"));
    add("Registry entry \"HKEY_CURRENT_USER\\Software\\Run\\Tool\" (created)",
        ("New entry was set to <" + file + "> in " + folder.path()).c_str(), RENAMEABLE);
    add("File x", "File was created", PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE);
    open();
    select({1}); // sorted by description: the registry row is the second
    tPopupMenu menu;
    m_dialog->buildContextMenu(menu);
    // The expected text is the path with its & doubled: a&b.exe is shown as a&&b.exe.
    std::string shown = file.substr(0, file.find('&')) + "&&" + file.substr(file.find('&') + 1);
    // Explorer becomes a pop-up of the paths found in the description, the file then the folder,
    // with commands counting up from IDM_PROBLEM_EXPLORE_PATH.
    EXPECT_EQ(menuItems(menu.handle()),
              std::vector<MenuItem>({{"&Web search", IDC_PROBLEM_WEB_SEARCH, {}},
                                     {"&Help", IDC_PROBLEM_HELP, {}},
                                     {"E&xplorer",
                                      -1,
                                      {{shown, IDM_PROBLEM_EXPLORE_PATH, {}},
                                       {folder.path(), IDM_PROBLEM_EXPLORE_PATH + 1, {}}}},
                                     {"Show content", IDM_PROBLEM_SHOW_CONTENT, {}},
                                     {"R&egistry", IDC_PROBLEM_REGISTRY, {}},
                                     {"", 0, {}},
                                     {"Select &all", IDC_PROBLEM_SELECT_ALL, {}},
                                     {"", 0, {}},
                                     {"&Confirm", IDC_PROBLEM_CONFIRM, {}},
                                     {"&Disable", IDC_PROBLEM_TOGGLE, {}},
                                     {"&Remove", IDC_PROBLEM_REMOVE, {}},
                                     {"&Volatile", IDC_PROBLEM_VOLATILE, {}}}));

    select({0});
    tPopupMenu other;
    m_dialog->buildContextMenu(other);
    std::vector<MenuItem> items = menuItems(other.handle());
    // Twelve items less Explorer, Show content, Registry and Disable (no PROBLEM_CAN_DISABLE)
    // leave eight, so the first separator moves to index 2.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[2].text, "") << "no path, no registry key";
    EXPECT_EQ(items[7].text, "&Volatile");
}

namespace {

class CountingSaver : public SessionEndSaver {
public:
    // Counts the saves the dialog asks for; returning true reports each save as done.
    bool saveAtSessionEnd() override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

} // namespace

// Windows may end the process right after it has told the windows that the
// session ends: the review has the run save what was decided, and closes
// without the line of a user who closed it.
TEST_F(ReviewDialog, TheEndOfTheWindowsSessionSavesWhatWasDecided)
{
    CountingSaver saver;
    // The test expects the dialog's session-end path to reach this saver while the scope is alive.
    SessionEndScope scope(saver);
    add("a", "1", RENAMEABLE);
    add("b", "2", RENAMEABLE);
    open();
    select({0});
    press(IDC_PROBLEM_CONFIRM);
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"a:1"}));
    // A non-zero answer lets the session end.
    EXPECT_NE(SendMessageA(m_window, WM_QUERYENDSESSION, 0, 0), 0) << "the session may end";
    EXPECT_EQ(saver.saves, 0) << "nothing is written before Windows decides";
    // wParam FALSE means the end was called off, so nothing is saved.
    SendMessageA(m_window, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(saver.saves, 0) << "the session goes on";
    // wParam TRUE means the session does end, and exactly one save follows.
    SendMessageA(m_window, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(saver.saves, 1);
    std::string log = mainLog();
    EXPECT_EQ(log.find("User exited by closing the warning window"), std::string::npos) << log;
}

namespace {

// A key as the modal loop meets it, with Ctrl or Shift held as asked (the
// accelerators read the thread's key state).
bool pressKey(DlgProblem& dialog, HWND target, WPARAM key, bool control, bool shift = false)
{
    BYTE keys[256];
    // The keyboard state is saved and restored around the call, so Ctrl and Shift do not stay held
    // for later keys or tests.
    GetKeyboardState(keys);
    BYTE saved[256];
    memcpy(saved, keys, sizeof keys);
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG message = {};
    message.hwnd = target;
    message.message = WM_KEYDOWN;
    message.wParam = key;
    // lParam 1 is a repeat count of one.
    message.lParam = 1;
    // preTranslate sees the key before dispatch, the way the modal loop would pass it; true means
    // the dialog used the key.
    bool taken = dialog.window().preTranslate(message);
    SetKeyboardState(saved);
    return taken;
}

std::string clipboardText()
{
    std::string text;
    // The result is empty when the clipboard cannot be opened or holds no text.
    if (!OpenClipboard(nullptr))
        return text;
    HANDLE data = GetClipboardData(CF_TEXT);
    // The memory is locked only when there is a handle, and the text is copied out before
    // unlocking.
    const char* locked = data ? (const char*)GlobalLock(data) : nullptr;
    if (locked != nullptr) {
        text = locked;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

} // namespace

// The list's keys: Ctrl+A selects every row, Ctrl+C copies the selected ones
// as tab-separated text with a header, Delete asks and removes as the Remove
// button does; in the pane Ctrl+A selects its text.
TEST_F(ReviewDialog, KeysSelectCopyAndRemove)
{
    add("File c:\\startup\\a.lnk", "File was created", RENAMEABLE, MSG_AREA_STARTUP_FOLDERS);
    // A tab inside the description. The copy turns it into a space, so it cannot split a column of
    // the tab-separated text.
    add("File c:\\startup\\b.lnk", "File was\tcreated", RENAMEABLE, MSG_AREA_STARTUP_FOLDERS);
    add("General warning", "Orvane version 1.501 is running for the first time.", NOTICE_FLAGS, 0, 61);
    open();
    SetFocus(list());
    // With focus on the list, Ctrl+A selects all three rows, the notice included.
    EXPECT_TRUE(pressKey(*m_dialog, list(), 'A', true));
    EXPECT_EQ(m_dialog->list().selectedCount(), 3);

    select({0, 1});
    SetFocus(list());
    EXPECT_TRUE(pressKey(*m_dialog, list(), 'C', true));
    EXPECT_EQ(clipboardText(),
              "Item\tDescription\tApplication/maker\tArea\tSigner\r\n"
              "File c:\\startup\\a.lnk\tFile was created\t\tStartup folders in Start menu\t\r\n"
              "File c:\\startup\\b.lnk\tFile was created\t\tStartup folders in Start menu\t\r\n");

    // Delete on a row that cannot be removed does nothing.
    select({2});
    SetFocus(list());
    // An answerer ready to say Yes within 500 ms, which should find nothing to answer.
    DialogAnswerer none({IDYES}, 500, {m_window});
    EXPECT_TRUE(pressKey(*m_dialog, list(), VK_DELETE, false));
    none.finish();
    EXPECT_EQ(none.answered(), 0);
    EXPECT_TRUE(m_actions.m_applied.empty());

    select({0});
    SetFocus(list());
    DialogAnswerer answerer({IDYES}, 5000, {m_window});
    EXPECT_TRUE(pressKey(*m_dialog, list(), VK_DELETE, false));
    answerer.finish();
    ASSERT_EQ(answerer.texts().size(), 1u);
    EXPECT_EQ(answerer.texts()[0], "'Remove': do you confirm this action?\n(items selected: 1)");
    // Delete applied action 4, the same as the Remove button.
    EXPECT_EQ(m_actions.m_applied, std::vector<std::string>({"File c:\\startup\\a.lnk:4"}));
    EXPECT_EQ(m_dialog->rowCount(), 2);

    // In the pane the keys act on its text.
    HWND pane = GetDlgItem(m_window, IDC_PROBLEM_PANE);
    SetFocus(pane);
    // With focus in the pane, Ctrl+A selects the pane's whole text, from 0 to its length, instead
    // of the rows.
    EXPECT_TRUE(pressKey(*m_dialog, pane, 'A', true));
    // start is seeded with 1, so an EM_GETSEL that filled nothing cannot pass the check for 0.
    DWORD start = 1, end = 0;
    SendMessageA(pane, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ((int)end, GetWindowTextLengthA(pane));
    EXPECT_EQ(m_dialog->list().selectedCount(), 1) << "the rows stay as they were";
}

// The item column shows long items shortened in the middle; the info tip
// gives the whole item.
TEST_F(ReviewDialog, TheInfoTipGivesTheWholeItem)
{
    const char* item =
        "File C:\\users\\joe\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\"
        "a-rather-long-name.lnk";
    add(item, "File was created", RENAMEABLE, MSG_AREA_STARTUP_FOLDERS);
    open();
    char text[1024] = "";
    NMLVGETINFOTIPA tip = {};
    tip.hdr.hwndFrom = list();
    tip.hdr.idFrom = IDC_PROBLEM_LIST;
    // LVN_GETINFOTIPA is the ANSI tip request the list sends its parent; the dialog fills pszText
    // up to cchTextMax.
    tip.hdr.code = LVN_GETINFOTIPA;
    tip.pszText = text;
    tip.cchTextMax = sizeof text;
    tip.iItem = 0;
    SendMessageA(m_window, WM_NOTIFY, IDC_PROBLEM_LIST, (LPARAM)&tip);
    EXPECT_STREQ(text, item);
    EXPECT_EQ(rows()[0][0], item) << "the list keeps the whole text";
    // Shown and pumped so the screenshot captures the item as it is drawn, shortened in the
    // middle.
    ShowWindow(m_window, SW_SHOW);
    pump(300);
    RW_saveWindowPng(m_window, std::string(ORVANE_SCREENSHOTS) + "\\ui-review-long-item.png");
}

// The Services button opens the console by its full path, and says so where
// it cannot start (Wine has none).
TEST_F(ReviewDialog, ServicesSaysWhenTheConsoleCannotStart)
{
    add("a", "1", RENAMEABLE);
    open();
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    std::string console = std::string(windows) + "\\system32\\services.msc";
    // The failure message can only be provoked where services.msc is absent; elsewhere the button
    // would open the real console.
    if (GetFileAttributesA(console.c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the console exists here";
    // IDOK closes the message box that reports the failure.
    std::vector<std::string> told = press(IDC_PROBLEM_SERVICES, {IDOK});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("The services console could not be started:"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("services.msc"), std::string::npos) << told[0];
}

// A move to a monitor of twice the scale: the font, the controls, the
// columns and the frame follow, and the stored widths and placement stay
// at 96 DPI.
TEST_F(ReviewDialog, AScaleChangeScalesTheLayout)
{
    add("a", "1", RENAMEABLE);
    open();
    // Every expected size scales from this DPI: a 28-pixel button at 96 DPI is 42 pixels at 144.
    int dpi = m_dialog->window().dpi();
    ASSERT_GT(dpi, 0);
    auto fontHeight = [](HWND control) {
        LOGFONTA font = {};
        GetObjectA((HFONT)SendMessageA(control, WM_GETFONT, 0, 0), sizeof font, &font);
        return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    };
    RECT before, button;
    GetWindowRect(m_window, &before);
    GetWindowRect(GetDlgItem(m_window, IDC_PROBLEM_WEB_SEARCH), &button);
    EXPECT_EQ(button.bottom - button.top, MulDiv(28, dpi, 96));
    int font = fontHeight(list());
    std::vector<int> widths = RW_listViewColumnWidths(list());

    // A suggested frame twice the size at the same top-left, in the form WM_DPICHANGED carries it.
    RECT suggested = {before.left, before.top, before.left + 2 * (before.right - before.left),
                      before.top + 2 * (before.bottom - before.top)};
    // wParam carries the new DPI in both of its words; lParam points at the suggested rectangle.
    SendMessageA(m_window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(2 * dpi, 2 * dpi), (LPARAM)&suggested);
    EXPECT_EQ(m_dialog->window().dpi(), 2 * dpi);
    EXPECT_NEAR(fontHeight(list()), 2 * font, 1);
    GetWindowRect(GetDlgItem(m_window, IDC_PROBLEM_WEB_SEARCH), &button);
    // Twice the scale: 28 becomes 56 at 96 DPI, then scales to the starting DPI, e.g. 84 at 144.
    EXPECT_EQ(button.bottom - button.top, MulDiv(56, dpi, 96));
    std::vector<int> doubled = RW_listViewColumnWidths(list());
    ASSERT_EQ(doubled.size(), widths.size());
    // Each width is within 1 of double, allowing for rounding.
    for (size_t i = 0; i < widths.size(); ++i)
        EXPECT_NEAR(doubled[i], 2 * widths[i], 1);
    RECT client, listRect;
    GetClientRect(m_window, &client);
    GetWindowRect(list(), &listRect);
    // The 254 reserved below the list doubles as well.
    EXPECT_EQ(listRect.bottom - listRect.top, client.bottom - MulDiv(254 * 2, dpi, 96));

    SendMessageA(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump(100);
    std::string stored;
    EXPECT_TRUE(PD_regString("columnSize", stored));
    int first = 0;
    sscanf(stored.c_str(), "%d", &first);
    // The stored width is brought back to 96 DPI: at a starting 120 DPI, a 375-pixel column
    // doubled to 750 is stored as 300.
    EXPECT_NEAR(first, MulDiv(widths[0], 96, dpi), 1) << stored;
}

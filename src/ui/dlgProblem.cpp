// The review dialog: rows, pane, layout, tray mode, item actions and the
// look-up tools.
#include "ui/dlgProblem.h"
#include "model/sessionEnd.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/problemSigners.h"
#include "model/product.h"
#include "ui/resource.h"
#include "ui/ui.h"
#include "ui/exportList.h"
#include "ui/itemActions.h"
#include "ui/registryEditor.h"
#include "ui/reviewColumns.h"
#include "ui/reviewLayout.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_util.h"
#include "tprofile.h"
#include "win32/wdpi.h"
#include "win32/wsysTrayIcon.h"
#include "win32/wtooltip.h"
#include "win32/wsystemPrograms.h"
#include "win32/wutil.h"
#include "win32/wwindowUtil.h"
#include "win32/wwow64.h"

#include <commctrl.h>
#include <string.h>

const char TC_DLGPROBLEM[] = "DlgProblem";
const char TC_PROBLEMROW[] = "ProblemRow";
// At 96 DPI; they fit the default window with or without the Status column
// shown (fitColumnWidths shrinks them where the window is smaller).
const char DlgProblem::DEFAULT_COLUMN_WIDTHS[] = "200,60,130,90,80,85";

namespace {

// Name of the dialog template that m_window.create loads in open.
const char TEMPLATE[] = "dlgProblem";
// Accelerator table loaded in onInit; its keys reach onCommand as the IDM_PROBLEM_KEY_* and other
// IDM_PROBLEM_* ids that _runCommand dispatches.
const char KEYS[] = "dlgProblemKeys";
// Registry value holding the comma-separated column widths at 96 DPI, in logical column order.
// open reads it and _storeColumnWidths writes it when the dialog closes.
const char KEY_COLUMN_SIZE[] = "columnSize";
// Optional registry value that overrides the web search command; _webSearch falls back to the
// catalogue's MSG_DEFAULT_WEB_SEARCH_COMMAND when it is absent.
const char KEY_WEB_SEARCH_COMMAND[] = "WebSearchCommand";

// Layout, in pixels at 96 DPI: the code scales each to the window's DPI.
const int MARGIN = 6;        // left, right and top of the list
const int LABEL_HEIGHT = 20; // the two static texts
// The pane keeps this fixed height; only the list grows or shrinks with the window, because
// _layout gives it whatever _heightBelowList leaves.
const int PANE_HEIGHT = 102;
const int BUTTON_WIDTH = 114; // the least; a longer label widens every button
// Height of every button, and so of each row in _heightBelowList and _layoutButtons; all rows
// share it whatever their labels.
const int BUTTON_HEIGHT = 28;
const int BUTTON_PADDING = 20;  // around a button's label
const int BUTTON_GAP = 6;       // between buttons
const int GROUP_GAP = 25;       // between groups of buttons
const int GROUP_GAP_UNITS = 6;  // a wider gap in the template starts a group
const int ROW_GAP = 10;         // between button rows
const int MIN_LIST_HEIGHT = 60; // when the window is made small
const int TEXT_PADDING = 6;     // left of the text drawn in the Item column
// The client size before a placement is stored.
const int DEFAULT_WIDTH = 680;
const int DEFAULT_HEIGHT = 540;
// Where the window goes when no placement is stored.
const int DEFAULT_X = 100;
const int DEFAULT_Y = 100;
// The keyboard's context menu opens this far right of the focused row's start.
const int MENU_KEY_OFFSET = 40;
// How many pane paths a menu offers. IDM_PROBLEM_SHOW_CONTENT and IDM_PROBLEM_EXPLORE_PATH each
// start a block of this many consecutive command ids, which _runCommand turns back into a path
// index; paths beyond this count are not offered.
const int MAX_MENU_PATHS = 3;

// The action buttons in PaneAction order.
const int ACTION_BUTTONS[PANE_ACTION_COUNT] = {IDC_PROBLEM_RESTORE, IDC_PROBLEM_CONFIRM, IDC_PROBLEM_TOGGLE,
                                               IDC_PROBLEM_REMOVE, IDC_PROBLEM_VOLATILE};
// Labels and tooltips of the buttons whose texts never change.
const tControlText BUTTON_TEXTS[] = {
    {IDC_PROBLEM_WEB_SEARCH, MSG_BUTTON_WEB_SEARCH, MSG_TIP_WEB_SEARCH},
    {IDC_PROBLEM_HELP, MSG_BUTTON_HELP, MSG_TIP_HELP},
    {IDC_PROBLEM_EXPLORER, MSG_BUTTON_EXPLORER, MSG_TIP_EXPLORER},
    {IDC_PROBLEM_REGISTRY, MSG_BUTTON_REGISTRY, MSG_TIP_REGISTRY},
    {IDC_PROBLEM_SERVICES, MSG_BUTTON_SERVICES, MSG_TIP_SERVICES},
    {IDC_PROBLEM_SELECT_ALL, MSG_BUTTON_SELECT_ALL, MSG_TIP_SELECT_ALL},
    {IDC_PROBLEM_CONFIRM, MSG_BUTTON_CONFIRM, MSG_TIP_CONFIRM},
    {IDC_PROBLEM_REMOVE, MSG_BUTTON_REMOVE, MSG_TIP_REMOVE},
    {IDC_PROBLEM_VOLATILE, MSG_BUTTON_VOLATILE, MSG_TIP_VOLATILE},
    {IDC_PROBLEM_RESTORE, MSG_BUTTON_RESTORE, MSG_TIP_RESTORE},
    {IDC_PROBLEM_HIDE_TRUSTED, MSG_HIDE_TRUSTED, MSG_TIP_HIDE_TRUSTED},
};
// The column titles, by logical column.
const int COLUMN_TITLES[COLUMN_COUNT] = {MSG_COLUMN_ITEM,  MSG_COLUMN_STATUS, MSG_COLUMN_DESCRIPTION,
                                         MSG_COLUMN_MAKER, MSG_COLUMN_AREA,   MSG_COLUMN_SIGNER};

// Maps an action button to its PaneAction, the inverse of ACTION_BUTTONS; any other id gives -1,
// which _doAction treats as nothing to do.
int actionOfButton(int button)
{
    switch (button) {
    case IDC_PROBLEM_RESTORE:
        return PANE_RESTORE;
    case IDC_PROBLEM_CONFIRM:
        return PANE_CONFIRM;
    case IDC_PROBLEM_TOGGLE:
        return PANE_TOGGLE;
    case IDC_PROBLEM_REMOVE:
        return PANE_REMOVE;
    case IDC_PROBLEM_VOLATILE:
        return PANE_VOLATILE;
    }
    return -1;
}

// A path as a menu shows it: "&" doubled.
void menuText(const char* path, tstr& text)
{
    // Starts from an empty string, so the text is rebuilt on every call rather than appended to.
    text.assign("");
    // Each '&' is written as two characters, any other character as itself; "C:\A&B" becomes
    // "C:\A&&B", so the menu shows a literal ampersand rather than taking it as a mnemonic marker.
    for (const char* p = path; *p; ++p)
        text.append(*p == '&' ? "&&" : p, *p == '&' ? 2 : 1);
}

// Up to MAX_MENU_PATHS paths of `kind` in `text`.
int panePaths(const char* text, int kind, tstr paths[MAX_MENU_PATHS])
{
    // Stops at the first index findPanePath does not find or at the cap, so the count covers
    // consecutive paths from index 0; with four paths in the pane the result is 3.
    int count = 0;
    while (count < MAX_MENU_PATHS && findPanePath(text, kind, count, paths[count]))
        ++count;
    return count;
}

// The paths as menu items `firstId`.., in a sub-menu `title` when there are
// several, as the single item `title` when there is one.
void appendPathItems(tPopupMenu& menu, const char* title, const tstr* paths, int count, int firstId)
{
    // A single path is offered under the generic title, as the button is, with no submenu; with no
    // path nothing is added at all, so the caller needs no check of its own.
    if (count == 1) {
        menu.appendItem(title, (UINT)firstId);
    } else if (count > 1) {
        // With several paths each one becomes its own item, id firstId + i, so the chosen path's
        // index can be recovered by subtracting firstId.
        tPopupMenu submenu;
        for (int i = 0; i < count; ++i) {
            tstr text;
            menuText(paths[i], text);
            submenu.appendItem(text, (UINT)(firstId + i));
        }
        menu.insertSubmenu(-1, title, submenu);
    }
}

} // namespace

// ---- ProblemRow

ProblemRow::ProblemRow(Problem* problem, const DlgProblem* dialog) : m_problem(problem), m_dialog(dialog)
{
}

// Text of a row for a logical column, whichever columns are shown. Status stays blank unless
// PROBLEM_DISABLED is set, and an area of 0 reads as the general warnings area; these texts come
// from msg, so they follow the current language.
const char* ProblemRow::columnText(int logicalColumn) const
{
    switch (logicalColumn) {
    case COLUMN_ITEM:
        return m_problem->m_item;
    case COLUMN_STATUS:
        // An empty Status text marks an enabled item; _doAction flips PROBLEM_DISABLED and redraws
        // the row, so this text changes with it.
        return (m_problem->m_flags & PROBLEM_DISABLED) ? msg(MSG_DISABLED) : "";
    case COLUMN_DESCRIPTION:
        return m_problem->m_description;
    case COLUMN_MAKER:
        return m_problem->m_maker;
    case COLUMN_AREA:
        return m_problem->m_area != 0 ? msg(m_problem->m_area) : msg(MSG_AREA_GENERAL_WARNINGS);
    case COLUMN_SIGNER:
        return m_problem->m_signer;
    }
    return nullptr;
}

// The list control passes its physical column; while Status is hidden, physical 1 is Description,
// so the mapping must go through the dialog.
const char* ProblemRow::getText(int column)
{
    int logical = m_dialog->logicalColumn(column);
    return logical < 0 ? nullptr : columnText(logical);
}

// Used by the list's sort. The cast takes for granted that every row of this list is a ProblemRow,
// which _fillList ensures.
int ProblemRow::compare(tListRow* other, int column)
{
    int logical = m_dialog->logicalColumn(column);
    // A column with no logical counterpart compares equal, so that sort leaves the order as it is.
    if (logical < 0)
        return 0;
    // Case-insensitive, by the user's locale; both texts are non-null for a valid logical column.
    return lstrcmpiA(columnText(logical), ((ProblemRow*)other)->columnText(logical));
}

// ---- DlgProblem: life

DlgProblem::DlgProblem(std::vector<Problem*>& problems)
    : m_startupReview(false), m_runTime(0), m_extensions(nullptr), m_trayRetryMs(TRAY_RETRY_MS),
      m_trustedPublishers(nullptr), m_window(this), m_problems(problems), m_tooltip(nullptr),
      m_trayIcon(nullptr), m_trayFrame(0), m_trayAdded(false), m_trayStartTick(0), m_ntFamily(true),
      m_updatePending(false), m_selectionChanging(false), m_allHandled(false), m_closed(false),
      m_busy(false), m_showStatusColumn(false), m_widthsStored(false), m_layoutDpi(WD_BASE_DPI),
      m_buttonsTop(0), m_sortColumn(COLUMN_DESCRIPTION), m_sortAscending(true)
{
    // A review always starts with at least one problem; m_allHandled and the automatic close in
    // onCommand rely on the rows only running out through actions.
    VORN_ASSERT_MSG(!problems.empty(), "DlgProblem: no problem to review");
    // No action is allowed until _updatePane has summarised a real selection, so no action button
    // can act on a pane that was never built.
    m_pane.canConfirm = m_pane.canToggle = m_pane.canRemove = m_pane.canVolatile = false;
    m_pane.toggleDisables = true;
    m_pane.helpTopic = 0;
    m_pane.registryFound = false;
    m_paneSelection[0] = m_paneSelection[1] = 0;
    // Default widths from the start, so the array is valid even before open reads the stored ones.
    parseColumnWidths(nullptr, m_columnWidths);
}

// Closes the window first, while the tray icon and tooltip it uses still exist. m_rows owns every
// ProblemRow; the list only holds them as item data, so they are deleted here and VORN_UNCOUNT
// balances the VORN_COUNT of _buildRows.
DlgProblem::~DlgProblem()
{
    if (m_window.handle() != nullptr)
        m_window.close(0, true);
    delete m_trayIcon;
    delete m_tooltip;
    for (ProblemRow* row : m_rows)
        delete VORN_UNCOUNT(TC_PROBLEMROW, row);
}

// Defaults come from DEFAULT_COLUMN_WIDTHS, and no width goes below MIN_COLUMN_WIDTH. The result
// becomes m_widthsStored in open; when it is true, _fitDefaultWidths leaves the widths as they
// are.
bool DlgProblem::parseColumnWidths(const char* stored, int widths[COLUMN_COUNT])
{
    int defaults[COLUMN_COUNT];
    tparseIntList(DEFAULT_COLUMN_WIDTHS, defaults, COLUMN_COUNT);
    return parseStoredWidths(stored, defaults, COLUMN_COUNT, MIN_COLUMN_WIDTH, widths);
}

// Reads the widths, builds the rows once and creates the window. In tray mode the window stays
// hidden: the icon and its balloon announce it, and TRAY_TIMER then animates the icon, or keeps
// retrying it while the shell has not taken it. Returns false when the window cannot be created;
// run then does nothing, because there is no handle.
bool DlgProblem::open(bool trayMode)
{
    tProfile registry(PF_READONLY, nullptr, nullptr);
    tstr stored;
    registry.getString(KEY_COLUMN_SIZE, stored, "");
    m_widthsStored = parseColumnWidths(stored, m_columnWidths);
    // Only the startup review shows Status from the start; other reviews add it in
    // _showStatusColumn after the first disable or enable.
    m_showStatusColumn = m_startupReview;
    // The rows are built only once, so a second open neither logs the problems again nor
    // duplicates the rows.
    if (m_rows.empty())
        _buildRows();
    if (!m_window.create(TEMPLATE, this, nullptr))
        return false;
    if (trayMode) {
        m_trayIcon = new tSysTrayIcon();
        m_trayIcon->setWindow(handle());
        m_trayIcon->setIcon(IDI_TRAY_NORMAL);
        m_trayIcon->setTip(msg(MSG_TITLE_WARNING));
        // m_trayAdded records whether the shell took the icon; onTimer then chooses between
        // _animateTray and _retryTray on it.
        m_trayAdded = m_trayIcon->showBalloon(msg(MSG_TRAY_BALLOON), msg(MSG_TITLE_WARNING), 30, 0);
        // Start of the retry period that _retryTray measures against m_trayRetryMs.
        m_trayStartTick = GetTickCount();
        SetTimer(handle(), TRAY_TIMER, TRAY_TIMER_MS, nullptr);
    } else {
        // Shown at once, while the program still has the foreground.
        ShowWindow(handle(), SW_SHOWNORMAL);
        SetForegroundWindow(handle());
    }
    return true;
}

// Does nothing when open failed. Owner-less message boxes and the options dialog attach to this
// window while the loop runs, and the main window is cleared again afterwards.
void DlgProblem::run()
{
    if (handle() == nullptr)
        return;
    // The dialog's message boxes and the options dialog belong to it.
    tsetMainWindow(handle());
    // The first argument is true exactly while tray mode is still active.
    m_window.execute(m_trayIcon != nullptr, true);
    tsetMainWindow(nullptr);
}

// Outside the startup review each problem is logged as a warning once, here. computeMaker fills
// the Maker text before any row is shown or sorted.
void DlgProblem::_buildRows()
{
    for (Problem* problem : m_problems) {
        if (!m_startupReview)
            VORN_log(msg(MSG_LOG_WARNING), problem->m_item.c_str(), problem->m_description.c_str());
        problem->computeMaker();
        // Each row is counted under TC_PROBLEMROW; every delete elsewhere goes through
        // VORN_UNCOUNT to match.
        m_rows.push_back(VORN_COUNT(TC_PROBLEMROW, new ProblemRow(problem, this)));
    }
}

void DlgProblem::_fillList()
{
    // Hiding trusted items applies only in the startup review, where the check box is shown;
    // elsewhere every row is listed whatever the box's state.
    bool hide = m_startupReview && IsDlgButtonChecked(handle(), IDC_PROBLEM_HIDE_TRUSTED) == BST_CHECKED;
    // The list is emptied and refilled from m_rows. Rows hidden as trusted stay owned by m_rows
    // and come back when the box is cleared.
    SendMessageA(m_list.handle(), LVM_DELETEALLITEMS, 0, 0);
    for (ProblemRow* row : m_rows)
        if (!hide || !hiddenAsTrusted(*row->problem(), m_trustedPublishers))
            m_list.insertRow(m_list.getItemCount(), row);
    // Re-sorts by the remembered logical column, so the order survives the refill.
    _sortBy(m_sortColumn, m_sortAscending);
    if (m_list.getItemCount() > 0)
        m_list.selectOnly(0);
    // The pane is rebuilt on the next PANE_TIMER tick rather than at once.
    m_updatePending = true;
}

// ---- Columns

int DlgProblem::logicalColumn(int column) const
{
    if (column < 0)
        return -1;
    // Maps the list's physical column to a logical one. Example with Status hidden: physical 1
    // gives logical 2 (Description), and physical 5 gives 6, past the last column, hence -1.
    int logical = column;
    if (!m_showStatusColumn && column >= COLUMN_STATUS)
        ++logical;
    return logical < COLUMN_COUNT ? logical : -1;
}

int DlgProblem::physicalColumn(int logical) const
{
    // The inverse of logicalColumn: while Status is hidden it has no physical column (-1), and
    // every later column moves one to the left, so logical 2 gives physical 1.
    if (logical < 0 || logical >= COLUMN_COUNT)
        return -1;
    if (m_showStatusColumn || logical < COLUMN_STATUS)
        return logical;
    return logical == COLUMN_STATUS ? -1 : logical - 1;
}

void DlgProblem::_insertColumns()
{
    // Columns go in in logical order, so each physical index already exists when the next one is
    // inserted; widths are scaled from 96 DPI.
    for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
        int column = physicalColumn(logical);
        if (column >= 0)
            m_list.insertColumn(column, msg(COLUMN_TITLES[logical]), m_window.scale(m_columnWidths[logical]));
    }
    // Records the DPI the columns were laid out at, so _readColumnWidths unscales with that DPI
    // even after the window's DPI has changed.
    m_layoutDpi = m_window.dpi();
}

// The widths shown now, at 96 DPI, into m_columnWidths.
void DlgProblem::_readColumnWidths()
{
    for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
        int column = physicalColumn(logical);
        if (column >= 0)
            m_columnWidths[logical] = WD_unscale(m_list.columnWidth(column), m_layoutDpi);
    }
}

// Widths the user never set fit the list as it is now: no column runs out
// of view at the default size, at any scale.
void DlgProblem::_fitDefaultWidths()
{
    // Widths the user set or that were stored are kept as they are; only defaults are refitted.
    if (m_widthsStored)
        return;
    RECT client;
    GetClientRect(m_list.handle(), &client);
    // The list's client width minus a vertical scroll bar, converted back to 96 DPI, so that the
    // fitted widths and the defaults share one unit.
    int available = WD_unscale(client.right - WD_metric(SM_CXVSCROLL, m_window.dpi()), m_window.dpi());
    int preferred[COLUMN_COUNT];
    tparseIntList(DEFAULT_COLUMN_WIDTHS, preferred, COLUMN_COUNT);
    bool shown[COLUMN_COUNT];
    for (int logical = 0; logical < COLUMN_COUNT; ++logical)
        shown[logical] = physicalColumn(logical) >= 0;
    fitColumnWidths(preferred, shown, COLUMN_COUNT, available, MIN_COLUMN_WIDTH, m_columnWidths);
}

// Every shown column at its width in m_columnWidths, at the window's scale.
void DlgProblem::_applyColumnWidths()
{
    for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
        int column = physicalColumn(logical);
        if (column >= 0)
            SendMessageA(m_list.handle(), LVM_SETCOLUMNWIDTH, (WPARAM)column,
                         MAKELPARAM(m_window.scale(m_columnWidths[logical]), 0));
    }
    // The columns are now at the window's DPI, which _readColumnWidths must use next.
    m_layoutDpi = m_window.dpi();
}

void DlgProblem::_showStatusColumn()
{
    // Status is only ever added here, never removed, so a second disable changes nothing.
    if (m_showStatusColumn)
        return;
    // The widths of the shown columns move with them.
    _readColumnWidths();
    m_showStatusColumn = true;
    // With the flag set, physicalColumn(COLUMN_STATUS) is 1, so the new column lands between Item
    // and Description.
    m_list.insertColumn(physicalColumn(COLUMN_STATUS), msg(MSG_COLUMN_STATUS),
                        m_window.scale(m_columnWidths[COLUMN_STATUS]));
    // The sub-item texts shifted by one column, so each row is set again to put Description, Maker
    // and the rest under their own titles.
    for (int item = 0; item < m_list.getItemCount(); ++item)
        m_list.setRow(item, (tListRow*)m_list.getItemData(item));
    // Default widths are refitted to make room for the new column; stored or user-set widths are
    // only reapplied.
    _fitDefaultWidths();
    _applyColumnWidths();
}

void DlgProblem::_sortBy(int logical, bool ascending)
{
    m_sortColumn = logical;
    m_sortAscending = ascending;
    // The logical column is what is remembered, so the sort stays on the same data when Status
    // appears.
    m_list.sort(physicalColumn(logical), ascending);
}

void DlgProblem::_onColumnClick(int column)
{
    int logical = logicalColumn(column);
    if (logical < 0)
        return;
    // A click on the sorted column flips its direction; a click on any other column sorts it
    // ascending.
    _sortBy(logical, logical == m_sortColumn ? !m_sortAscending : true);
}

// Stored at 96 DPI, as the widths of programs unaware of the scale were.
void DlgProblem::_storeColumnWidths()
{
    // Takes the widths as they are on screen. A hidden Status keeps its last known width, so all
    // COLUMN_COUNT values are always stored.
    _readColumnWidths();
    tstr text;
    tjoinIntList(m_columnWidths, COLUMN_COUNT, text);
    tProfile registry(0, nullptr, nullptr);
    registry.setString(KEY_COLUMN_SIZE, text);
}

// ---- Initialisation and layout

void DlgProblem::onInit()
{
    HWND window = handle();
    // Full-row selection lets a click anywhere on a row select it; the info tip is served by
    // _infoTip.
    m_list.attach(m_window.control(IDC_PROBLEM_LIST));
    // Info tips: the whole text of an item the column shortens.
    SendMessageA(m_list.handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP,
                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    HWND pane = m_window.control(IDC_PROBLEM_PANE);
    // Applies the word-break mode to the pane, whose long paths must wrap inside its fixed width.
    WU_setWordBreakMode(pane, 1);
    // The pre-selected search term shows while the focus is elsewhere.
    SetWindowLongA(pane, GWL_STYLE, GetWindowLongA(pane, GWL_STYLE) | ES_NOHIDESEL);
    // Below version 2 the Services button is hidden and disabled, so neither a click nor
    // _layoutButtons takes it into account.
    m_ntFamily = WU_getWindowsVersion() >= 2;
    if (!m_ntFamily) {
        ShowWindow(m_window.control(IDC_PROBLEM_SERVICES), SW_HIDE);
        EnableWindow(m_window.control(IDC_PROBLEM_SERVICES), FALSE);
    }
    // Before anything moves the buttons from where the template put them.
    readButtonRows(window, GROUP_GAP_UNITS, m_buttonRows);
    m_window.setAccelerators(LoadAcceleratorsA(WU_instance(), KEYS));

    // The default size, scaled, applies first; a stored placement, if any, then replaces it.
    m_window.setClientSize(m_window.scale(DEFAULT_WIDTH), m_window.scale(DEFAULT_HEIGHT), false);
    tProfile registry(PF_READONLY, nullptr, nullptr);
    m_window.restorePosition(registry, 0, nullptr, m_window.scale(DEFAULT_X), m_window.scale(DEFAULT_Y));
    // Lays out before the columns exist, because _fitDefaultWidths needs the list's final client
    // width.
    _layoutNow();

    // Fitted first, so the columns are inserted at their fitted widths rather than resized
    // afterwards.
    _fitDefaultWidths();
    _insertColumns();
    // The check box only has a meaning in the startup review; elsewhere it stays hidden though
    // _layout still places it.
    ShowWindow(m_window.control(IDC_PROBLEM_HIDE_TRUSTED), m_startupReview ? SW_SHOWNA : SW_HIDE);
    // Sorts on physical column 1: Description while Status is hidden, Status in the startup
    // review, where it is shown from the start.
    m_sortColumn = logicalColumn(1);
    _fillList();
    if (m_list.getItemCount() > 0)
        m_list.selectOnly(0);
    // Inserting and selecting rows raised LVN_ITEMCHANGED; the flags are reset so the first pane
    // update does not wait for a settling tick.
    m_selectionChanging = false;
    m_updatePending = true;

    // Created before onLocalize, whose applyTexts and _updatePane give the buttons their tips
    // through it.
    m_tooltip = new tTooltip();
    // The Web Search button takes the focus, so Enter searches for the preselected term.
    SetFocus(m_window.control(IDC_PROBLEM_WEB_SEARCH));
}

void DlgProblem::onLocalize()
{
    HWND window = handle();
    // The startup review and the warning review differ only in title here; the hint and the
    // buttons share their texts.
    SetWindowTextA(window, msg(m_startupReview ? MSG_TITLE_STARTUP_REVIEW : MSG_TITLE_WARNING));
    SetDlgItemTextA(window, IDC_PROBLEM_HINT, msg(MSG_HOVER_HINT));
    m_window.applyTexts(BUTTON_TEXTS, (int)(sizeof BUTTON_TEXTS / sizeof BUTTON_TEXTS[0]), &msg, m_tooltip);
    // Titles are set only for the shown columns; a hidden Status gets its title when
    // _showStatusColumn inserts it.
    for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
        int column = physicalColumn(logical);
        if (column < 0)
            continue;
        LVCOLUMNA title;
        memset(&title, 0, sizeof title);
        title.mask = LVCF_TEXT;
        title.pszText = (char*)msg(COLUMN_TITLES[logical]);
        SendMessageA(m_list.handle(), LVM_SETCOLUMNA, (WPARAM)column, (LPARAM)&title);
    }
    // Setting each row again refreshes the texts that come from the catalogue, Status and Area, in
    // the new language.
    for (int item = 0; item < m_list.getItemCount(); ++item)
        m_list.setRow(item, (tListRow*)m_list.getItemData(item));
    // Forces a rebuild now, because the pane's text and the toggle label come from the catalogue
    // too.
    m_updatePending = true;
    _updatePane();
    // The labels and the font are new: the buttons may need more room, which
    // the window gives them where the screen has it.
    _growToMinimum();
    _layoutNow();
    // Starts the timer that lets a changing selection settle before the pane is rebuilt (see
    // onTimer).
    SetTimer(window, PANE_TIMER, PANE_TIMER_MS, nullptr);
}

bool DlgProblem::onSize(int type, int width, int height)
{
    // A minimised window reports a zero size; laying that out would squeeze every control to
    // nothing.
    if (type == SIZE_MINIMIZED)
        return false;
    _layout(width, height);
    return true;
}

void DlgProblem::onDpiChanged(int dpi)
{
    // The columns keep their widths at 96 DPI; the rest follows the new size.
    _readColumnWidths();
    _applyColumnWidths();
    _layoutNow();
}

void DlgProblem::_growToMinimum()
{
    // Grows the window only where the client area is smaller than the minimum, and never beyond
    // the work area.
    int width = 0, height = 0;
    _minimumClientSize(width, height);
    RECT client;
    GetClientRect(handle(), &client);
    // Already large enough: the window neither moves nor resizes.
    if (client.right >= width && client.bottom >= height)
        return;
    // Each side takes the larger of its current size and its minimum, so a window wide enough but
    // too short keeps its width.
    RECT frame = {0, 0, client.right > width ? client.right : width, client.bottom > height ? client.bottom : height};
    // TRUE: the frame includes a menu bar, as the dialog has one (its IDM_PROBLEM_* commands).
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(handle(), GWL_STYLE), TRUE,
                       (DWORD)GetWindowLongA(handle(), GWL_EXSTYLE));
    int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // A window larger than the work area is cut down to it, even below the minimum.
    if (frameWidth > work.right - work.left)
        frameWidth = work.right - work.left;
    if (frameHeight > work.bottom - work.top)
        frameHeight = work.bottom - work.top;
    RECT now;
    GetWindowRect(handle(), &now);
    // Moved left or up only as far as needed to stay inside. Example: work right 1024, left edge
    // 900, width 300 gives x = 724.
    int x = now.left + frameWidth > work.right ? work.right - frameWidth : now.left;
    int y = now.top + frameHeight > work.bottom ? work.bottom - frameHeight : now.top;
    // The final clamp keeps the left and top edges inside the work area as well.
    SetWindowPos(handle(), nullptr, x < work.left ? work.left : x, y < work.top ? work.top : y, frameWidth,
                 frameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DlgProblem::_layoutNow()
{
    RECT client;
    GetClientRect(handle(), &client);
    _layout(client.right, client.bottom);
}

// The width of each button of a row: the least, or its label and padding.
void DlgProblem::_buttonWidths(const ButtonRow& row, std::vector<int>& widths)
{
    widths.clear();
    for (const LayoutButton& button : row) {
        // Every button is at least BUTTON_WIDTH, scaled. Example at 96 DPI: a label 120 pixels
        // wide needs 140, which replaces 114.
        int width = m_window.scale(BUTTON_WIDTH);
        int textWidth = 0, textHeight = 0;
        HWND control = m_window.control(button.id);
        // A missing control or a failed measurement keeps the least width.
        if (control != nullptr && WU_getTextExtent(control, &textWidth, &textHeight)) {
            int needed = textWidth + m_window.scale(BUTTON_PADDING);
            if (needed > width)
                width = needed;
        }
        widths.push_back(width);
    }
}

// The height below the list: the texts, the pane and the button rows.
int DlgProblem::_heightBelowList() const
{
    const tWindow& w = m_window;
    int rows = (int)m_buttonRows.size();
    // Must match the steps of _layout one for one. Example at 96 DPI with two button rows:
    // 12+20+3+102+5+20+2*(10+28)+10 = 248 pixels.
    return w.scale(12) + w.scale(LABEL_HEIGHT) + w.scale(3) + w.scale(PANE_HEIGHT) + w.scale(5) +
           w.scale(LABEL_HEIGHT) + rows * (w.scale(ROW_GAP) + w.scale(BUTTON_HEIGHT)) + w.scale(ROW_GAP);
}

// The list takes what the pane, the texts and the buttons below it leave;
// every length is scaled to the window's DPI.
void DlgProblem::_layout(int width, int height)
{
    const tWindow& w = m_window;
    int margin = w.scale(MARGIN);
    int listWidth = width - 2 * margin;
    // Example at 96 DPI: a client area 540 high with two button rows leaves 540-6-248 = 286 pixels
    // for the list.
    int listHeight = height - margin - _heightBelowList();
    // A window smaller than the minimum yields negative sizes; zero keeps SetWindowPos from
    // receiving them.
    if (listWidth < 0)
        listWidth = 0;
    if (listHeight < 0)
        listHeight = 0;
    auto place = [this](int id, int x, int y, int w, int h) {
        SetWindowPos(m_window.control(id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    int y = margin;
    place(IDC_PROBLEM_LIST, margin, y, listWidth, listHeight);
    y += listHeight + w.scale(12);
    // The startup review shares the label's line with its check box.
    int labelWidth = m_startupReview ? listWidth / 2 : listWidth;
    place(IDC_PROBLEM_INFO_LABEL, margin, y, labelWidth, w.scale(LABEL_HEIGHT));
    // Placed in every review, hidden or not, so it is already in place if it is shown.
    place(IDC_PROBLEM_HIDE_TRUSTED, margin + listWidth / 2, y, listWidth - listWidth / 2, w.scale(LABEL_HEIGHT));
    y += w.scale(LABEL_HEIGHT) + w.scale(3);
    place(IDC_PROBLEM_PANE, margin, y, listWidth, w.scale(PANE_HEIGHT));
    y += w.scale(PANE_HEIGHT) + w.scale(5);
    place(IDC_PROBLEM_HINT, margin, y, listWidth, w.scale(LABEL_HEIGHT));
    y += w.scale(LABEL_HEIGHT);
    // Remembered so _layoutActions can redo the buttons alone without the rest of the layout.
    m_buttonsTop = y + w.scale(ROW_GAP);
    _layoutButtons();
}

// Each row of buttons left to right in its template order, the hidden ones
// left out (the actions the selection does not allow, Services on 9x).
void DlgProblem::_layoutButtons()
{
    const tWindow& w = m_window;
    int height = w.scale(BUTTON_HEIGHT);
    int y = m_buttonsTop;
    for (const ButtonRow& row : m_buttonRows) {
        std::vector<bool> shown;
        for (const LayoutButton& button : row)
            shown.push_back((GetWindowLongA(m_window.control(button.id), GWL_STYLE) & WS_VISIBLE) != 0);
        std::vector<int> widths, x;
        _buttonWidths(row, widths);
        // buttonRowPositions gives each button's left edge; a negative x marks a button that gets
        // no place.
        buttonRowPositions(row, shown, w.scale(MARGIN), widths, w.scale(BUTTON_GAP), w.scale(GROUP_GAP), x);
        for (size_t i = 0; i < row.size(); ++i)
            if (x[i] >= 0)
                SetWindowPos(m_window.control(row[i].id), nullptr, x[i], y, widths[i], height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
        // Each row goes below the last whatever its buttons; a row with every button hidden still
        // takes its height.
        y += height + w.scale(ROW_GAP);
    }
    // Repaints the whole window, so the places the buttons left behind are erased.
    InvalidateRect(handle(), nullptr, TRUE);
}

// The action buttons the selection allows are shown, the others hidden;
// then the rows close up.
void DlgProblem::_layoutActions()
{
    for (int action = 0; action < PANE_ACTION_COUNT; ++action) {
        HWND button = m_window.control(ACTION_BUTTONS[action]);
        bool shown = paneActionShown(m_pane, action);
        // Enabled and visible together, so a hidden action cannot be reached by its mnemonic or
        // the keyboard either.
        EnableWindow(button, shown);
        ShowWindow(button, shown ? SW_SHOWNA : SW_HIDE);
    }
    // The remaining buttons close up; the rows keep their tops.
    _layoutButtons();
}

// The least size: the widest button row and a few rows of the list.
void DlgProblem::_minimumClientSize(int& width, int& height)
{
    const tWindow& w = m_window;
    width = 0;
    for (const ButtonRow& row : m_buttonRows) {
        // Every button counts as shown, so the minimum width does not change as the selection
        // shows or hides actions.
        std::vector<bool> all(row.size(), true);
        std::vector<int> widths, x;
        _buttonWidths(row, widths);
        int right = buttonRowPositions(row, all, w.scale(MARGIN), widths, w.scale(BUTTON_GAP),
                                       w.scale(GROUP_GAP), x);
        if (right + w.scale(MARGIN) > width)
            width = right + w.scale(MARGIN);
    }
    // Enough height for MIN_LIST_HEIGHT rows of the list above everything _heightBelowList takes.
    height = w.scale(MARGIN) + w.scale(MIN_LIST_HEIGHT) + _heightBelowList();
}

// ---- The information pane

void DlgProblem::selectedProblems(std::vector<const Problem*>& selected)
{
    selected.clear();
    // Walks the selection from index 0, each search starting one past the last item found, until
    // nextSelected returns a negative index.
    for (int item = m_list.nextSelected(0); item >= 0; item = m_list.nextSelected(item + 1)) {
        ProblemRow* row = (ProblemRow*)m_list.getItemData(item);
        if (row != nullptr)
            selected.push_back(row->problem());
    }
}

void DlgProblem::listedProblems(std::vector<const Problem*>& listed)
{
    listed.clear();
    for (int item = 0; item < m_list.getItemCount(); ++item) {
        // Rows in display order, as the hide-trusted filter left them; _export uses this for the
        // whole list.
        ProblemRow* row = (ProblemRow*)m_list.getItemData(item);
        if (row != nullptr)
            listed.push_back(row->problem());
    }
}

void DlgProblem::updatePaneNow()
{
    // Used before an action, a menu or help: a pending or still-changing selection is summarised
    // now instead of at the next tick, so m_pane matches what the user sees selected.
    if (m_selectionChanging || m_updatePending) {
        m_selectionChanging = false;
        m_updatePending = true;
        _updatePane();
    }
}

void DlgProblem::_updatePane()
{
    // Does nothing unless an update was asked for; every caller that needs one sets
    // m_updatePending first.
    if (!m_updatePending)
        return;
    m_updatePending = false;
    std::vector<const Problem*> selected;
    selectedProblems(selected);
    // Fills m_pane from the selection: its text, which actions it allows, the toggle's direction,
    // the help topic and whether a registry path was found.
    summarizeSelection(selected, m_pane);

    HWND toggle = m_window.control(IDC_PROBLEM_TOGGLE);
    // The same button either disables or enables, according to the selection; the tip follows the
    // label.
    SetWindowTextA(toggle, msg(paneActionLabel(m_pane, PANE_TOGGLE)));
    if (m_tooltip != nullptr)
        m_tooltip->setTool(toggle, msg(m_pane.toggleDisables ? MSG_TIP_DISABLE : MSG_TIP_ENABLE));
    _layoutActions();

    SetDlgItemTextA(handle(), IDC_PROBLEM_PANE, m_pane.text);
    // Runs after the text is set, because the term's offsets refer to that text.
    _preselectSearchTerm();
}

void DlgProblem::_preselectSearchTerm()
{
    int start = 0, end = 0;
    findSearchTerm(m_pane.text, m_extensions, &start, &end);
    SendDlgItemMessageA(handle(), IDC_PROBLEM_PANE, EM_SETSEL, (WPARAM)start, (LPARAM)end);
    // Remembered so _onPaneFocus can restore it when the pane gets the focus back.
    m_paneSelection[0] = start;
    m_paneSelection[1] = end;
}

void DlgProblem::_paneText(tstr& text)
{
    WU_getWindowText(m_window.control(IDC_PROBLEM_PANE), text);
}

void DlgProblem::onTimer(UINT_PTR id)
{
    switch (id) {
    case PANE_TIMER:
        // A selection that keeps changing (the arrow key held down) rebuilds
        // the pane only once it has settled.
        if (m_selectionChanging) {
            m_selectionChanging = false;
            m_updatePending = true;
        } else if (m_updatePending) {
            _updatePane();
        }
        return;
    case TRAY_TIMER:
        // Animates once the icon is in the tray, otherwise tries again to add it.
        if (m_trayAdded)
            _animateTray();
        else
            _retryTray();
        return;
    }
    // Other timers go to the base handler.
    tWindowHandler::onTimer(id);
}

// ---- Messages

LRESULT DlgProblem::onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = false;
    // The end of the session writes what the user decided so far; the process may end as soon as
    // this returns. A false wParam means the session goes on, and nothing is saved.
    if (message == WM_ENDSESSION) {
        // The process may be ended as soon as this returns: what the user
        // decided so far is written now.
        if (wParam)
            saveForSessionEnd();
        handled = true;
        return 0;
    }
    if (message == WM_NOTIFY) {
        const NMHDR* header = (const NMHDR*)lParam;
        // Notifications from the list's header come to the dialog too; they are only watched for
        // widths the user sets.
        HWND columns = (HWND)SendMessageA(m_list.handle(), LVM_GETHEADER, 0, 0);
        if (header->hwndFrom == columns && columns != nullptr) {
            // The user set a width: it is no longer a default to fit.
            if (header->code == HDN_ENDTRACKA || header->code == HDN_ENDTRACKW ||
                header->code == HDN_DIVIDERDBLCLICKA || header->code == HDN_DIVIDERDBLCLICKW)
                m_widthsStored = true;
            return 0;
        }
        // Notifications from controls other than the list and its header are left alone.
        if (header->hwndFrom != m_list.handle())
            return 0;
        if (header->code == NM_CUSTOMDRAW) {
            handled = true;
            return _customDraw((NMLVCUSTOMDRAW*)lParam);
        }
        if (header->code == LVN_GETINFOTIPA || header->code == LVN_GETINFOTIPW) {
            _infoTip(header);
            handled = true;
            return 0;
        }
        if (header->code == LVN_ITEMCHANGED) {
            const NMLISTVIEW* change = (const NMLISTVIEW*)lParam;
            // Only a change of the selected state counts; focus and other state changes leave the
            // pane as it is.
            if ((change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED))
                m_selectionChanging = true;
        } else if (header->code == LVN_COLUMNCLICK) {
            // iSubItem is the physical column; _onColumnClick maps it to the logical one.
            _onColumnClick(((const NMLISTVIEW*)lParam)->iSubItem);
            handled = true;
        }
        return 0;
    }
    if (message == WM_GETMINMAXINFO) {
        // Room for the widest button row and a few rows of the list.
        int width = 0, height = 0;
        // The least tracking size is the minimum client size plus the frame, so the user cannot
        // drag the window smaller than its buttons.
        _minimumClientSize(width, height);
        RECT frame = {0, 0, width, height};
        AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(handle(), GWL_STYLE), TRUE,
                           (DWORD)GetWindowLongA(handle(), GWL_EXSTYLE));
        MINMAXINFO* limits = (MINMAXINFO*)lParam;
        limits->ptMinTrackSize.x = frame.right - frame.left;
        limits->ptMinTrackSize.y = frame.bottom - frame.top;
        handled = true;
        return 0;
    }
    // Every other message is left to the default handling.
    return 0;
}

// The Item column draws its text itself, shortened in the middle so that
// the file or value name stays in view; the other columns are the list's.
LRESULT DlgProblem::_customDraw(NMLVCUSTOMDRAW* draw)
{
    // Asks for item, then sub-item notifications; only the sub-item stage draws anything.
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        break;
    default:
        return CDRF_DODEFAULT;
    }
    // Only the Item column is drawn here, wherever it stands; every other cell keeps the list's
    // drawing.
    if (logicalColumn(draw->iSubItem) != COLUMN_ITEM)
        return CDRF_DODEFAULT;
    int item = (int)draw->nmcd.dwItemSpec;
    ProblemRow* row = (ProblemRow*)m_list.getItemData(item);
    if (row == nullptr)
        return CDRF_DODEFAULT;
    HWND list = m_list.handle();
    RECT cell;
    memset(&cell, 0, sizeof cell);
    // LVM_GETITEMRECT reads the wanted part from left; LVM_GETSUBITEMRECT also reads the sub-item
    // from top, set below.
    cell.left = LVIR_LABEL;
    // Column 0 takes its label rectangle from LVM_GETITEMRECT; any other column asks for its
    // sub-item's rectangle.
    if (draw->iSubItem == 0) {
        if (!SendMessageA(list, LVM_GETITEMRECT, (WPARAM)item, (LPARAM)&cell))
            return CDRF_DODEFAULT;
    } else {
        cell.top = draw->iSubItem;
        if (!SendMessageA(list, LVM_GETSUBITEMRECT, (WPARAM)item, (LPARAM)&cell))
            return CDRF_DODEFAULT;
    }
    HDC dc = draw->nmcd.hdc;
    bool selected = (SendMessageA(list, LVM_GETITEMSTATE, (WPARAM)item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    bool focused = GetFocus() == list;
    // An unselected row uses the window colours; a selected row uses the highlight colours while
    // the list has the focus and the button face colours otherwise.
    int background = !selected ? COLOR_WINDOW : focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
    int foreground = !selected ? COLOR_WINDOWTEXT : focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT;
    FillRect(dc, &cell, GetSysColorBrush(background));
    RECT text = cell;
    text.left += m_window.scale(TEXT_PADDING);
    text.right -= m_window.scale(TEXT_PADDING);
    tstr shown;
    // Measures with the device context's font, so the text is shortened to exactly the padded cell
    // width; the middle is cut so both ends stay readable.
    middleEllipsis(
        row->columnText(COLUMN_ITEM), text.right - text.left,
        [dc](const char* part, int length) {
            SIZE size = {0, 0};
            GetTextExtentPoint32A(dc, part, length, &size);
            return (int)size.cx;
        },
        shown);
    // Transparent, so the text is drawn over the background just filled.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, GetSysColor(foreground));
    DrawTextA(dc, shown, -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    // Tells the list the cell is drawn, so it does not draw the text again over it.
    return CDRF_SKIPDEFAULT;
}

// The whole item under the mouse, which the column may show shortened.
void DlgProblem::_infoTip(const NMHDR* header)
{
    bool wide = header->code == LVN_GETINFOTIPW;
    // The list may ask in either character set; the two notifications differ only in their string
    // type.
    int item = wide ? ((const NMLVGETINFOTIPW*)header)->iItem : ((const NMLVGETINFOTIPA*)header)->iItem;
    ProblemRow* row = (ProblemRow*)m_list.getItemData(item);
    if (row == nullptr)
        return;
    const char* text = row->columnText(COLUMN_ITEM);
    if (wide) {
        NMLVGETINFOTIPW* tip = (NMLVGETINFOTIPW*)header;
        if (tip->pszText != nullptr && tip->cchTextMax > 0)
            MultiByteToWideChar(CP_ACP, 0, text, -1, tip->pszText, tip->cchTextMax);
        if (tip->pszText != nullptr && tip->cchTextMax > 0)
            tip->pszText[tip->cchTextMax - 1] = 0;
    } else {
        NMLVGETINFOTIPA* tip = (NMLVGETINFOTIPA*)header;
        if (tip->pszText != nullptr && tip->cchTextMax > 0)
            tsprintfQuiet(tip->pszText, tip->cchTextMax, "%s", text);
    }
}

bool DlgProblem::onCommand(int id, int code)
{
    // The pane's focus notifications arrive as commands under its id; false leaves them to the
    // default handling too.
    if (id == IDC_PROBLEM_PANE) {
        _onPaneFocus(code);
        return false;
    }
    // The message boxes of an action or a tool run their own message loop,
    // which lets posted commands through: those are dropped, as clicks on a
    // disabled window are, rather than act on rows that are being changed.
    if (m_busy)
        return true;
    // Exit and Cancel close at once with result 0, without going through m_busy.
    if (id == IDM_PROBLEM_EXIT || id == IDCANCEL) {
        m_window.close(0, false);
        return true;
    }
    // Guards the command's own message boxes; the flag is cleared again before the automatic close
    // below.
    m_busy = true;
    bool handled = _runCommand(id);
    m_busy = false;
    // The last row handled: the dialog closes by itself.
    if (m_allHandled && handle() != nullptr)
        m_window.close(1, false);
    return handled;
}

void DlgProblem::_onPaneFocus(int code)
{
    // The selection is saved as the pane loses the focus and put back as it gains it, so a click
    // into the pane does not lose the preselected term.
    if (code == EN_KILLFOCUS)
        SendDlgItemMessageA(handle(), IDC_PROBLEM_PANE, EM_GETSEL, (WPARAM)&m_paneSelection[0],
                            (LPARAM)&m_paneSelection[1]);
    else if (code == EN_SETFOCUS)
        SendDlgItemMessageA(handle(), IDC_PROBLEM_PANE, EM_SETSEL, (WPARAM)m_paneSelection[0],
                            (LPARAM)m_paneSelection[1]);
}

bool DlgProblem::_runCommand(int id)
{
    switch (id) {
    case IDC_PROBLEM_WEB_SEARCH:
        _webSearch();
        return true;
    case IDC_PROBLEM_HELP:
    case IDM_PROBLEM_HELP:
        _help(false);
        return true;
    case IDM_PROBLEM_ONLINE_HELP:
        _help(true);
        return true;
    case IDC_PROBLEM_EXPLORER:
        _explorer();
        return true;
    case IDC_PROBLEM_REGISTRY:
        _registry();
        return true;
    case IDC_PROBLEM_SERVICES:
        _services();
        return true;
    case IDC_PROBLEM_SELECT_ALL:
        m_list.selectAll();
        return true;
    case IDC_PROBLEM_HIDE_TRUSTED:
        _fillList();
        return true;
    case IDC_PROBLEM_CONFIRM:
    case IDC_PROBLEM_TOGGLE:
    case IDC_PROBLEM_REMOVE:
    case IDC_PROBLEM_VOLATILE:
    case IDC_PROBLEM_RESTORE:
        _doAction(id);
        return true;
    case IDM_PROBLEM_OPTIONS:
        _options();
        return true;
    case IDM_PROBLEM_VIEW_LOG:
        _viewLog();
        return true;
    case IDM_PROBLEM_EXPORT_ALL:
    case IDM_PROBLEM_EXPORT_SELECTED:
        _export(id == IDM_PROBLEM_EXPORT_SELECTED);
        return true;
    case IDM_PROBLEM_ABOUT:
        _about();
        return true;
    case IDM_PROBLEM_KEY_SELECT_ALL:
        _keySelectAll();
        return true;
    case IDM_PROBLEM_KEY_DELETE:
        _keyDelete();
        return true;
    case IDM_PROBLEM_COPY:
        _copy();
        return true;
    case IDM_PROBLEM_KEY_MENU:
        onContextMenu(-1, -1);
        return true;
    }
    // Path commands carry their path index as an offset from the block's first id (see
    // MAX_MENU_PATHS).
    if (id >= IDM_PROBLEM_SHOW_CONTENT && id < IDM_PROBLEM_SHOW_CONTENT + MAX_MENU_PATHS) {
        _showContent(id - IDM_PROBLEM_SHOW_CONTENT);
        return true;
    }
    if (id >= IDM_PROBLEM_EXPLORE_PATH && id < IDM_PROBLEM_EXPLORE_PATH + MAX_MENU_PATHS) {
        _explorePath(id - IDM_PROBLEM_EXPLORE_PATH);
        return true;
    }
    // Unknown ids go back to onCommand as not handled.
    return false;
}

// ---- Keys

void DlgProblem::_keySelectAll()
{
    HWND pane = m_window.control(IDC_PROBLEM_PANE);
    // In the pane, Select All selects all its text; elsewhere it selects every row.
    if (GetFocus() == pane)
        SendMessageA(pane, EM_SETSEL, 0, -1);
    else
        m_list.selectAll();
}

// Delete acts on the rows only, as the Remove button would, and only when
// the selection allows it.
void DlgProblem::_keyDelete()
{
    // Only with the focus on the list; elsewhere Delete does nothing here.
    if (GetFocus() != m_list.handle())
        return;
    updatePaneNow();
    // A beep rather than a silent refusal when the selection allows no Remove.
    if (!paneActionShown(m_pane, PANE_REMOVE)) {
        MessageBeep(MB_OK);
        return;
    }
    _doAction(IDC_PROBLEM_REMOVE);
}

void DlgProblem::_copy()
{
    HWND pane = m_window.control(IDC_PROBLEM_PANE);
    if (GetFocus() == pane) {
        // In the pane, Copy copies its selected text, as an edit control does.
        SendMessageA(pane, WM_COPY, 0, 0);
        return;
    }
    tstr text;
    selectionAsText(text);
    // With nothing selected the text would hold only the title line, so the clipboard stays as it
    // was.
    if (m_list.selectedCount() > 0)
        tsetClipboardText(text);
}

namespace {

// A cell of the copied text: tabs and line breaks would split it.
void appendCell(tstr& out, const char* text)
{
    for (const char* p = text; *p; ++p) {
        // Tabs and line breaks become spaces, so each cell stays one field of one line; "a\tb" is
        // copied as "a b".
        char c = (*p == '\t' || *p == '\r' || *p == '\n') ? ' ' : *p;
        out.append(&c, 1);
    }
}

} // namespace

void DlgProblem::selectionAsText(tstr& out)
{
    out.assign("");
    // Walks the physical columns until logicalColumn gives -1, so a hidden Status is neither
    // titled nor copied.
    for (int column = 0; logicalColumn(column) >= 0; ++column) {
        if (column > 0)
            out.append("\t");
        appendCell(out, msg(COLUMN_TITLES[logicalColumn(column)]));
    }
    out.append("\r\n");
    // One tab-separated line per selected row after the title line, each ended by CR LF, as a
    // spreadsheet pastes it.
    for (int item = m_list.nextSelected(0); item >= 0; item = m_list.nextSelected(item + 1)) {
        ProblemRow* row = (ProblemRow*)m_list.getItemData(item);
        if (row == nullptr)
            continue;
        for (int column = 0; logicalColumn(column) >= 0; ++column) {
            if (column > 0)
                out.append("\t");
            appendCell(out, row->columnText(logicalColumn(column)));
        }
        out.append("\r\n");
    }
}

bool DlgProblem::onHelp()
{
    // F1 opens the same local help as the Help button, for the topic of the current selection.
    _help(false);
    return true;
}

bool DlgProblem::canClose(bool systemShutdown)
{
    // A second call, at the session's end say, returns at once without storing or logging again.
    if (m_closed)
        return true;
    // Not while an action is under way (its message box is up); the end of
    // the Windows session closes it all the same.
    if (m_busy && !systemShutdown)
        return false;
    // Set before storing, so anything that triggers canClose again meanwhile sees it as done.
    m_closed = true;
    tProfile registry(0, nullptr, nullptr);
    // The placement and the widths are stored on every close, whatever closed the dialog.
    m_window.savePosition(registry, nullptr);
    _storeColumnWidths();
    // Logs only a review left with warnings unhandled, outside the startup review and not at
    // shutdown.
    if (!m_allHandled && !m_startupReview && !systemShutdown)
        VORN_log("%s", msg(MSG_USER_CLOSED_WARNINGS));
    return true;
}

// ---- Context menu

void DlgProblem::buildContextMenu(tPopupMenu& menu)
{
    tstr text;
    // The menu's paths come from the pane text as it is now, which updatePaneNow has just rebuilt
    // in onContextMenu.
    _paneText(text);
    menu.appendItem(msg(MSG_BUTTON_WEB_SEARCH), IDC_PROBLEM_WEB_SEARCH);
    menu.appendItem(msg(MSG_BUTTON_HELP), IDC_PROBLEM_HELP);
    tstr paths[MAX_MENU_PATHS];
    // Any path can be shown in the file manager; only file paths (PANE_FILES) can have their
    // content shown.
    int count = panePaths(text, PANE_ANY_PATH, paths);
    appendPathItems(menu, msg(MSG_BUTTON_EXPLORER), paths, count, IDM_PROBLEM_EXPLORE_PATH);
    count = panePaths(text, PANE_FILES, paths);
    appendPathItems(menu, msg(MSG_SHOW_CONTENT), paths, count, IDM_PROBLEM_SHOW_CONTENT);
    // Offered only when the summary found a registry path in the pane.
    if (m_pane.registryFound)
        menu.appendItem(msg(MSG_BUTTON_REGISTRY), IDC_PROBLEM_REGISTRY);
    menu.appendSeparator();
    menu.appendItem(msg(MSG_BUTTON_SELECT_ALL), IDC_PROBLEM_SELECT_ALL);
    menu.appendSeparator();
    // The same actions as the visible buttons, sent under the buttons' ids, so _runCommand handles
    // them as clicks, checks included.
    for (int action = 0; action < PANE_ACTION_COUNT; ++action)
        if (paneActionShown(m_pane, action))
            menu.appendItem(msg(paneActionLabel(m_pane, action)), (UINT)ACTION_BUTTONS[action]);
}

bool DlgProblem::onContextMenu(int x, int y)
{
    HWND list = m_list.handle();
    // The keyboard sends (-1, -1). The menu then opens only for a focused list with a selection;
    // false leaves the key to the default handling.
    if (x == -1 && y == -1) {
        if (GetFocus() != list || m_list.selectedCount() == 0)
            return false;
        // Below the focused row, or at the list's corner without one.
        RECT frame;
        GetWindowRect(list, &frame);
        x = frame.left + m_window.scale(MENU_KEY_OFFSET);
        y = frame.top + m_window.scale(MENU_KEY_OFFSET);
        // Scrolls the focused row into view before taking its rectangle, so the menu opens beside
        // a row the user can see.
        int focused = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
        RECT row;
        row.left = LVIR_BOUNDS;
        if (focused >= 0 && SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)focused, FALSE) &&
            SendMessageA(list, LVM_GETITEMRECT, (WPARAM)focused, (LPARAM)&row)) {
            // Just below the row, MENU_KEY_OFFSET (scaled) in from its left edge, converted to
            // screen coordinates for track.
            POINT corner = {row.left + m_window.scale(MENU_KEY_OFFSET), row.bottom};
            ClientToScreen(list, &corner);
            x = corner.x;
            y = corner.y;
        }
    } else {
        LVHITTESTINFO hit;
        memset(&hit, 0, sizeof hit);
        hit.pt.x = x;
        hit.pt.y = y;
        ScreenToClient(list, &hit.pt);
        // A mouse click opens the menu only over a row of the list; blank space or another window
        // gets none.
        if (WU_windowFromPoint(x, y, true) != list || SendMessageA(list, LVM_HITTEST, 0, (LPARAM)&hit) < 0)
            return false;
    }
    // The menu's actions and paths must match the selection just made with the right button.
    updatePaneNow();
    tPopupMenu menu;
    buildContextMenu(menu);
    menu.track(handle(), x, y);
    return true;
}

// ---- Tray mode

void DlgProblem::_animateTray()
{
    if (m_trayIcon == nullptr)
        return;
    // Steps through TRAY_FRAMES frames and wraps to 0.
    m_trayFrame = (m_trayFrame + 1) % TRAY_FRAMES;
    // Frames 0 to 6 show the normal icon; from 7 on the icon alternates, odd frames busy and even
    // ones warning, until the cycle starts again.
    int icon = m_trayFrame <= 6 ? IDI_TRAY_NORMAL : (m_trayFrame % 2 ? IDI_TRAY_BUSY : IDI_TRAY_WARNING);
    m_trayIcon->setIcon(icon);
}

// The shell did not take the icon: tried again at each tick; when it still
// does not after m_trayRetryMs, the dialog shows itself.
void DlgProblem::_retryTray()
{
    if (m_trayIcon == nullptr)
        return;
    // The icon is removed first, so each attempt adds it afresh.
    m_trayIcon->show(false);
    m_trayAdded = m_trayIcon->showBalloon(msg(MSG_TRAY_BALLOON), msg(MSG_TITLE_WARNING), 30, 0);
    // The difference of two tick counts in DWORD arithmetic gives the elapsed time even when the
    // counter wraps.
    if (!m_trayAdded && GetTickCount() - m_trayStartTick >= m_trayRetryMs) {
        tAssert::trace(TL_ERR, " DlgProblem::_retryTray: no tray icon; the dialog shows itself");
        // After m_trayRetryMs without an icon, the window shows itself, so the warnings are never
        // left where no one can see them.
        _leaveTray();
    }
}

void DlgProblem::onTrayEvent(int event)
{
    // A left click on the icon opens the dialog; any other event changes nothing.
    if (event == TB_LEFT_UP && m_trayIcon != nullptr)
        _leaveTray();
}

void DlgProblem::_leaveTray()
{
    // The timer stops first, so no animation or retry runs after the icon is gone.
    KillTimer(handle(), TRAY_TIMER);
    ShowWindow(handle(), SW_SHOW);
    delete m_trayIcon;
    // A null icon marks the end of tray mode; _animateTray and _retryTray test it.
    m_trayIcon = nullptr;
    SetForegroundWindow(handle());
}

// ---- Item actions

void DlgProblem::_removeRow(ProblemRow* row)
{
    // The list item goes first, then the entry in m_rows, and only then the row itself, because
    // the list holds the row's pointer as item data.
    int item = m_list.findData((LPARAM)row);
    if (item >= 0)
        m_list.deleteItem(item);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i] == row) {
            m_rows.erase(m_rows.begin() + i);
            break;
        }
    }
    delete VORN_UNCOUNT(TC_PROBLEMROW, row);
}

void DlgProblem::_redrawRow(ProblemRow* row)
{
    int item = m_list.findData((LPARAM)row);
    // Sets the row again so a changed Status text shows; a row filtered out of the list is left
    // alone.
    if (item >= 0)
        m_list.setRow(item, row);
}

void DlgProblem::_doAction(int button)
{
    int paneAction = actionOfButton(button);
    // m_pane must describe the selection about to be acted on, not the last one the timer
    // summarised.
    updatePaneNow();
    // Refuses an action the selection does not allow, even when it arrives by the keyboard or from
    // a menu built earlier.
    if (paneAction < 0 || !paneActionShown(m_pane, paneAction))
        return;
    // In PaneAction order, parallel to ACTION_BUTTONS.
    static const int ACTIONS[PANE_ACTION_COUNT] = {ACTION_RESTORE, ACTION_CONFIRM, ACTION_DISABLE,
                                                   ACTION_REMOVE, ACTION_VOLATILE};
    int action = ACTIONS[paneAction];
    // The toggle disables or enables according to what the selection's summary decided.
    if (paneAction == PANE_TOGGLE && !m_pane.toggleDisables)
        action = ACTION_ENABLE;
    tstr label;
    plainLabel(msg(paneActionLabel(m_pane, paneAction)), label);

    std::vector<ProblemRow*> selected;
    // The rows are collected before acting, because removing a row changes the indices of those
    // after it.
    for (int item = m_list.nextSelected(0); item >= 0; item = m_list.nextSelected(item + 1))
        selected.push_back((ProblemRow*)m_list.getItemData(item));
    int count = (int)selected.size();
    if (count == 0)
        return;
    // Confirming a single item needs no question; every other action, and a confirm of several
    // items, is asked about with its count.
    if (action != ACTION_CONFIRM || count > 1) {
        tstr question;
        question.format(msg(MSG_CONFIRM_ACTION), label.c_str(), count);
        if (tmessageBox(question, PRODUCT_NAME, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES)
            return;
    }
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // With one row selected its index is remembered, so the selection can move to the row that
    // takes its place.
    int remembered = count == 1 ? m_list.nextSelected(0) : -1;
    for (ProblemRow* row : selected) {
        Problem* problem = row->problem();
        // A problem that refuses the action is skipped and keeps its row.
        if (!problem->setAction(action))
            continue;
        // Confirming an unchanged item or a notice, or any item in the startup review, only drops
        // its row: nothing is logged or applied.
        bool onlyInList = (problem->m_flags & (PROBLEM_UNCHANGED | PROBLEM_NOTICE)) != 0 || m_startupReview;
        if (action == ACTION_CONFIRM && onlyInList) {
            _removeRow(row);
            continue;
        }
        VORN_log(msg(MSG_USER_ACTION), label.c_str(), problem->m_item.c_str());
        VORN_ASSERT_MSG(problem->m_actions != nullptr, "DlgProblem: an action on a problem without actions");
        // Stops at the first failure: an item without actions, an own question answered No, or a
        // failed action all leave the row in place.
        if (problem->m_actions == nullptr || !_askBeforeAction(*problem) ||
            !problem->m_actions->applyAction(problem))
            continue;
        if (action == ACTION_DISABLE || action == ACTION_ENABLE) {
            _showStatusColumn();
            VORN_ASSERT(problem->m_flags & PROBLEM_CAN_DISABLE);
            // XOR flips PROBLEM_DISABLED, so disabling sets it and enabling clears it.
            problem->m_flags ^= PROBLEM_DISABLED;
            _redrawRow(row);
        } else {
            _removeRow(row);
        }
    }
    int items = m_list.getItemCount();
    // Only when the acted-on row went and nothing is selected: the same index is selected, or the
    // last row when it was at the end.
    if (remembered >= 0 && items > 0 && m_list.selectedCount() == 0)
        m_list.selectOnly(remembered < items ? remembered : items - 1);
    SetCursor(cursor);
    m_updatePending = true;
    _updatePane();
    // The dialog then closes once the command is done (onCommand).
    if (m_rows.empty())
        m_allHandled = true;
}

// The item's own question before its action (ending a process, say); true
// when there is none or the user said Yes.
bool DlgProblem::_askBeforeAction(const Problem& problem)
{
    const char* question = problem.m_actions->actionQuestion(problem);
    // MB_DEFBUTTON2 makes No the default, so Enter alone does not confirm the item's own question.
    return question == nullptr ||
           tmessageBox(question, PRODUCT_NAME, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING | MB_SETFOREGROUND) ==
               IDYES;
}

// ---- Look-up tools

void DlgProblem::_webSearch()
{
    tstr text;
    _paneText(text);
    DWORD start = 0, end = 0;
    // The pane's current selection, which the user may have changed from the preselected term.
    SendDlgItemMessageA(handle(), IDC_PROBLEM_PANE, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    // An empty selection, or one past the text's end, searches for nothing.
    if (end <= start || (int)end > text.length())
        return;
    tstr term;
    term.assign(text.c_str() + start, (int)(end - start));
    tProfile registry(PF_READONLY, nullptr, nullptr);
    tstr command;
    registry.getString(KEY_WEB_SEARCH_COMMAND, command, msg(MSG_DEFAULT_WEB_SEARCH_COMMAND));
    tstr address;
    // Builds the address from the command and the term and opens it.
    webSearchAddress(command, term, address);
    WU_openDocument(address, true);
}

void DlgProblem::_explorer()
{
    tstr text;
    _paneText(text);
    tstr paths[MAX_MENU_PATHS];
    int count = panePaths(text, PANE_ANY_PATH, paths);
    // With fewer than two paths, index 0 is opened directly, without a menu.
    if (count < 2) {
        _explorePath(0);
        return;
    }
    tPopupMenu menu;
    for (int i = 0; i < count; ++i) {
        tstr item;
        menuText(paths[i], item);
        menu.appendItem(item, (UINT)(IDM_PROBLEM_EXPLORE_PATH + i));
    }
    // The chosen item posts its IDM_PROBLEM_EXPLORE_PATH + index, which _runCommand sends to
    // _explorePath.
    menu.track(handle());
}

void DlgProblem::_explorePath(int index)
{
    tstr text, path;
    _paneText(text);
    findPanePath(text, PANE_ANY_PATH, index, path);
    tstr native;
    // The native path is checked, so the file-manager command matches what is really on disk.
    WU_nativePath(path, native);
    DWORD attributes = GetFileAttributesA(native);
    // A missing path counts as a file, not a folder.
    bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    tstr command;
    explorerCommand(path, isFolder, command);
    runUserCommand(command);
}

void DlgProblem::_showContent(int index)
{
    tstr text, path;
    _paneText(text);
    // Shows the content only when the pane still holds a file path at that index.
    if (findPanePath(text, PANE_FILES, index, path))
        showContent(path);
}

void DlgProblem::_viewLog()
{
    const char* log = tAssert::mainLogPath();
    // Opens the log only when one is in use.
    if (log != nullptr && log[0] != 0)
        showContent(log);
}

void DlgProblem::_export(bool selectedOnly)
{
    std::vector<const Problem*> problems;
    // Selected rows, or every listed row; the latter follows the hide-trusted filter.
    if (selectedOnly)
        selectedProblems(problems);
    else
        listedProblems(problems);
    exportFindings(problems, m_runTime);
}

void DlgProblem::_registry()
{
    tstr text;
    _paneText(text);
    // The registry editor is pointed from the pane text, where the summary found a registry path.
    openRegistryEditor(text);
}

// The console by its full path, so that no other "services.msc" on the
// search path is opened; where it cannot start (it is missing, or nothing
// opens .msc files) the user is told rather than left waiting.
void DlgProblem::_services()
{
    tstr path, native;
    // Built from the Windows directory, then converted with WU_nativePath before its attributes
    // are checked.
    path.format("%s\\system32\\services.msc", WU_getWindowsDirectory());
    WU_nativePath(path, native);
    DWORD attributes = GetFileAttributesA(native);
    // Only an existing file counts; a folder of that name does not.
    bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // A missing file or a failed open both end in the same message, naming the path.
    if (exists && WU_openDocument(native, false))
        return;
    tstr text;
    text.format(msg(MSG_SERVICES_CONSOLE_FAILED), path.c_str());
    tmessageBox(text, PRODUCT_NAME, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

void DlgProblem::_help(bool online)
{
    // The help topic must be the one of the selection as it is now.
    updatePaneNow();
    showHelp(online, m_pane.helpTopic);
}

void DlgProblem::_options()
{
    showOptions();
    // The window is refreshed once the options dialog has closed.
    m_window.refresh();
}

void DlgProblem::_about()
{
    showAboutBox(false);
}

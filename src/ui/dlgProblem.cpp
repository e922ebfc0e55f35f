// The review dialog: rows, pane, layout, tray mode, item actions and the
// look-up tools.
#include "ui/dlgProblem.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/problemSigners.h"
#include "model/product.h"
#include "ui/resource.h"
#include "ui/ui.h"
#include "ui/itemActions.h"
#include "ui/registryEditor.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_util.h"
#include "tprofile.h"
#include "win32/wsysTrayIcon.h"
#include "win32/wtooltip.h"
#include "win32/wutil.h"
#include "win32/wwindowUtil.h"
#include "win32/wwow64.h"

#include <commctrl.h>
#include <string.h>

const char TC_DLGPROBLEM[] = "DlgProblem";
const char TC_PROBLEMROW[] = "ProblemRow";
const char DlgProblem::DEFAULT_COLUMN_WIDTHS[] = "250,80,200,140,150,160";

namespace {

const char TEMPLATE[] = "dlgProblem";
const char KEY_COLUMN_SIZE[] = "columnSize";
const char KEY_WEB_SEARCH_COMMAND[] = "WebSearchCommand";

// Layout, in pixels.
const int MARGIN = 6;        // left, right and top of the list
const int BELOW_LIST = 254;  // the client height that is not the list's
const int LABEL_HEIGHT = 20; // the two static texts
const int PANE_HEIGHT = 102;
const int BUTTON_WIDTH = 114;
const int BUTTON_HEIGHT = 28;
const int BUTTON_GAP = 6;       // between buttons
const int ACTION_GAP = 25;      // after "Select all" and after Confirm
const int MIN_LIST_HEIGHT = 60; // when the window is made small
// The client size before a placement is stored.
const int DEFAULT_WIDTH = 680;
const int DEFAULT_HEIGHT = 540;
// Where the window goes when no placement is stored.
const int DEFAULT_X = 100;
const int DEFAULT_Y = 100;
// The keyboard's context menu opens this far right of and below the list's corner.
const int MENU_KEY_OFFSET = 40;
const int MAX_MENU_PATHS = 3;

// The first button row, left to right.
const int FIRST_ROW[] = {IDC_PROBLEM_WEB_SEARCH, IDC_PROBLEM_HELP, IDC_PROBLEM_EXPLORER, IDC_PROBLEM_REGISTRY,
                         IDC_PROBLEM_SERVICES};
// The action buttons in PaneAction order.
const int ACTION_BUTTONS[PANE_ACTION_COUNT] = {IDC_PROBLEM_CONFIRM, IDC_PROBLEM_TOGGLE, IDC_PROBLEM_REMOVE,
                                               IDC_PROBLEM_VOLATILE};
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
    {IDC_PROBLEM_HIDE_TRUSTED, MSG_HIDE_TRUSTED, MSG_TIP_HIDE_TRUSTED},
};
// The column titles, by logical column.
const int COLUMN_TITLES[COLUMN_COUNT] = {MSG_COLUMN_ITEM,  MSG_COLUMN_STATUS, MSG_COLUMN_DESCRIPTION,
                                         MSG_COLUMN_MAKER, MSG_COLUMN_AREA,   MSG_COLUMN_SIGNER};

int actionOfButton(int button)
{
    switch (button) {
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
    text.assign("");
    for (const char* p = path; *p; ++p)
        text.append(*p == '&' ? "&&" : p, *p == '&' ? 2 : 1);
}

// Up to MAX_MENU_PATHS paths of `kind` in `text`.
int panePaths(const char* text, int kind, tstr paths[MAX_MENU_PATHS])
{
    int count = 0;
    while (count < MAX_MENU_PATHS && findPanePath(text, kind, count, paths[count]))
        ++count;
    return count;
}

// The paths as menu items `firstId`.., in a sub-menu `title` when there are
// several, as the single item `title` when there is one.
void appendPathItems(tPopupMenu& menu, const char* title, const tstr* paths, int count, int firstId)
{
    if (count == 1) {
        menu.appendItem(title, (UINT)firstId);
    } else if (count > 1) {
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

const char* ProblemRow::columnText(int logicalColumn) const
{
    switch (logicalColumn) {
    case COLUMN_ITEM:
        return m_problem->m_item;
    case COLUMN_STATUS:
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

const char* ProblemRow::getText(int column)
{
    int logical = m_dialog->logicalColumn(column);
    return logical < 0 ? nullptr : columnText(logical);
}

int ProblemRow::compare(tListRow* other, int column)
{
    int logical = m_dialog->logicalColumn(column);
    if (logical < 0)
        return 0;
    return lstrcmpiA(columnText(logical), ((ProblemRow*)other)->columnText(logical));
}

// ---- DlgProblem: life

DlgProblem::DlgProblem(std::vector<Problem*>& problems)
    : m_startupReview(false), m_extensions(nullptr), m_trustedPublishers(nullptr), m_window(this),
      m_problems(problems), m_tooltip(nullptr), m_trayIcon(nullptr), m_trayFrame(0), m_ntFamily(true),
      m_updatePending(false), m_selectionChanging(false), m_allHandled(false), m_closed(false), m_busy(false),
      m_showStatusColumn(false), m_sortColumn(COLUMN_DESCRIPTION), m_sortAscending(true)
{
    VORN_ASSERT_MSG(!problems.empty(), "DlgProblem: no problem to review");
    m_pane.canConfirm = m_pane.canToggle = m_pane.canRemove = m_pane.canVolatile = false;
    m_pane.toggleDisables = true;
    m_pane.helpTopic = 0;
    m_pane.registryFound = false;
    m_paneSelection[0] = m_paneSelection[1] = 0;
    parseColumnWidths(nullptr, m_columnWidths);
}

DlgProblem::~DlgProblem()
{
    if (m_window.handle() != nullptr)
        m_window.close(0, true);
    delete m_trayIcon;
    delete m_tooltip;
    for (ProblemRow* row : m_rows)
        delete VORN_UNCOUNT(TC_PROBLEMROW, row);
}

void DlgProblem::parseColumnWidths(const char* stored, int widths[COLUMN_COUNT])
{
    int defaults[COLUMN_COUNT];
    tparseIntList(DEFAULT_COLUMN_WIDTHS, defaults, COLUMN_COUNT);
    if (stored == nullptr || tparseIntList(stored, widths, COLUMN_COUNT) != COLUMN_COUNT) {
        // Five widths were stored before the Signer column came.
        if (stored == nullptr || tparseIntList(stored, widths, COLUMN_SIGNER) != COLUMN_SIGNER)
            memcpy(widths, defaults, sizeof defaults);
        widths[COLUMN_SIGNER] = defaults[COLUMN_SIGNER];
    }
    for (int i = 0; i < COLUMN_COUNT; ++i)
        if (widths[i] < MIN_COLUMN_WIDTH)
            widths[i] = MIN_COLUMN_WIDTH;
}

void DlgProblem::actionPositions(const bool shown[PANE_ACTION_COUNT], int selectAllRight, int width,
                                 int x[PANE_ACTION_COUNT])
{
    int next = selectAllRight + ACTION_GAP;
    for (int action = 0; action < PANE_ACTION_COUNT; ++action) {
        if (!shown[action]) {
            x[action] = -1;
            continue;
        }
        x[action] = next;
        next += width + (action == PANE_CONFIRM ? ACTION_GAP : BUTTON_GAP);
    }
}

bool DlgProblem::open(bool trayMode)
{
    tProfile registry(PF_READONLY, nullptr, nullptr);
    tstr stored;
    registry.getString(KEY_COLUMN_SIZE, stored, DEFAULT_COLUMN_WIDTHS);
    parseColumnWidths(stored, m_columnWidths);
    m_showStatusColumn = m_startupReview;
    if (m_rows.empty())
        _buildRows();
    if (!m_window.create(TEMPLATE, this, nullptr))
        return false;
    if (trayMode) {
        m_trayIcon = new tSysTrayIcon();
        m_trayIcon->setWindow(handle());
        m_trayIcon->setIcon(IDI_TRAY_NORMAL);
        m_trayIcon->setTip(msg(MSG_TITLE_WARNING));
        m_trayIcon->showBalloon(msg(MSG_TRAY_BALLOON), msg(MSG_TITLE_WARNING), 30, 0);
        SetTimer(handle(), TRAY_TIMER, TRAY_TIMER_MS, nullptr);
    } else {
        // Shown at once, while the program still has the foreground.
        ShowWindow(handle(), SW_SHOWNORMAL);
        SetForegroundWindow(handle());
    }
    return true;
}

void DlgProblem::run()
{
    if (handle() == nullptr)
        return;
    // The dialog's message boxes and the options dialog belong to it.
    tsetMainWindow(handle());
    m_window.execute(m_trayIcon != nullptr, true);
    tsetMainWindow(nullptr);
}

void DlgProblem::_buildRows()
{
    for (Problem* problem : m_problems) {
        if (!m_startupReview)
            VORN_log(msg(MSG_LOG_WARNING), problem->m_item.c_str(), problem->m_description.c_str());
        problem->computeMaker();
        m_rows.push_back(VORN_COUNT(TC_PROBLEMROW, new ProblemRow(problem, this)));
    }
}

void DlgProblem::_fillList()
{
    bool hide = m_startupReview && IsDlgButtonChecked(handle(), IDC_PROBLEM_HIDE_TRUSTED) == BST_CHECKED;
    SendMessageA(m_list.handle(), LVM_DELETEALLITEMS, 0, 0);
    for (ProblemRow* row : m_rows)
        if (!hide || !hiddenAsTrusted(*row->problem(), m_trustedPublishers))
            m_list.insertRow(m_list.getItemCount(), row);
    _sortBy(m_sortColumn, m_sortAscending);
    if (m_list.getItemCount() > 0)
        m_list.selectOnly(0);
    m_updatePending = true;
}

// ---- Columns

int DlgProblem::logicalColumn(int column) const
{
    if (column < 0)
        return -1;
    int logical = column;
    if (!m_showStatusColumn && column >= COLUMN_STATUS)
        ++logical;
    return logical < COLUMN_COUNT ? logical : -1;
}

int DlgProblem::physicalColumn(int logical) const
{
    if (logical < 0 || logical >= COLUMN_COUNT)
        return -1;
    if (m_showStatusColumn || logical < COLUMN_STATUS)
        return logical;
    return logical == COLUMN_STATUS ? -1 : logical - 1;
}

void DlgProblem::_insertColumns()
{
    for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
        int column = physicalColumn(logical);
        if (column >= 0)
            m_list.insertColumn(column, msg(COLUMN_TITLES[logical]), m_columnWidths[logical]);
    }
}

void DlgProblem::_showStatusColumn()
{
    if (m_showStatusColumn)
        return;
    // The widths of the shown columns move with them.
    for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
        int column = physicalColumn(logical);
        if (column >= 0)
            m_columnWidths[logical] = m_list.columnWidth(column);
    }
    m_showStatusColumn = true;
    m_list.insertColumn(physicalColumn(COLUMN_STATUS), msg(MSG_COLUMN_STATUS), m_columnWidths[COLUMN_STATUS]);
    for (int item = 0; item < m_list.getItemCount(); ++item)
        m_list.setRow(item, (tListRow*)m_list.getItemData(item));
}

void DlgProblem::_sortBy(int logical, bool ascending)
{
    m_sortColumn = logical;
    m_sortAscending = ascending;
    m_list.sort(physicalColumn(logical), ascending);
}

void DlgProblem::_onColumnClick(int column)
{
    int logical = logicalColumn(column);
    if (logical < 0)
        return;
    _sortBy(logical, logical == m_sortColumn ? !m_sortAscending : true);
}

void DlgProblem::_storeColumnWidths()
{
    for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
        int column = physicalColumn(logical);
        if (column >= 0)
            m_columnWidths[logical] = m_list.columnWidth(column);
    }
    tstr text;
    tjoinIntList(m_columnWidths, COLUMN_COUNT, text);
    tProfile registry(0, nullptr, nullptr);
    registry.setString(KEY_COLUMN_SIZE, text);
}

// ---- Initialisation and layout

void DlgProblem::onInit()
{
    HWND window = handle();
    m_list.attach(m_window.control(IDC_PROBLEM_LIST));
    SendMessageA(m_list.handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    HWND pane = m_window.control(IDC_PROBLEM_PANE);
    WU_setWordBreakMode(pane, 1);
    // The pre-selected search term shows while the focus is elsewhere.
    SetWindowLongA(pane, GWL_STYLE, GetWindowLongA(pane, GWL_STYLE) | ES_NOHIDESEL);
    m_ntFamily = WU_getWindowsVersion() >= 2;
    if (!m_ntFamily) {
        ShowWindow(m_window.control(IDC_PROBLEM_SERVICES), SW_HIDE);
        EnableWindow(m_window.control(IDC_PROBLEM_SERVICES), FALSE);
    }

    _insertColumns();
    ShowWindow(m_window.control(IDC_PROBLEM_HIDE_TRUSTED), m_startupReview ? SW_SHOWNA : SW_HIDE);
    m_sortColumn = logicalColumn(1);
    _fillList();
    if (m_list.getItemCount() > 0)
        m_list.selectOnly(0);
    m_selectionChanging = false;
    m_updatePending = true;

    SetWindowPos(m_window.control(IDC_PROBLEM_INFO_LABEL), nullptr, 0, 0, 654, LABEL_HEIGHT,
                 SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(m_window.control(IDC_PROBLEM_HINT), nullptr, 0, 0, 654, LABEL_HEIGHT,
                 SWP_NOMOVE | SWP_NOZORDER);
    for (int id : FIRST_ROW)
        SetWindowPos(m_window.control(id), nullptr, 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT,
                     SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(m_window.control(IDC_PROBLEM_SELECT_ALL), nullptr, 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT,
                 SWP_NOMOVE | SWP_NOZORDER);
    for (int id : ACTION_BUTTONS)
        SetWindowPos(m_window.control(id), nullptr, 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT,
                     SWP_NOMOVE | SWP_NOZORDER);

    m_window.setClientSize(DEFAULT_WIDTH, DEFAULT_HEIGHT, false);
    tProfile registry(PF_READONLY, nullptr, nullptr);
    m_window.restorePosition(registry, 0, nullptr, DEFAULT_X, DEFAULT_Y);
    RECT client;
    GetClientRect(window, &client);
    _layout(client.right, client.bottom);

    m_tooltip = new tTooltip();
    SetFocus(m_window.control(IDC_PROBLEM_WEB_SEARCH));
}

void DlgProblem::onLocalize()
{
    HWND window = handle();
    SetWindowTextA(window, msg(m_startupReview ? MSG_TITLE_STARTUP_REVIEW : MSG_TITLE_WARNING));
    SetDlgItemTextA(window, IDC_PROBLEM_HINT, msg(MSG_HOVER_HINT));
    m_window.applyTexts(BUTTON_TEXTS, (int)(sizeof BUTTON_TEXTS / sizeof BUTTON_TEXTS[0]), &msg, m_tooltip);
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
    for (int item = 0; item < m_list.getItemCount(); ++item)
        m_list.setRow(item, (tListRow*)m_list.getItemData(item));
    m_updatePending = true;
    _updatePane();
    SetTimer(window, PANE_TIMER, PANE_TIMER_MS, nullptr);
}

bool DlgProblem::onSize(int type, int width, int height)
{
    if (type == SIZE_MINIMIZED)
        return false;
    _layout(width, height);
    return true;
}

// The list takes what the pane, the texts and the buttons below it leave.
void DlgProblem::_layout(int width, int height)
{
    int listWidth = width - 2 * MARGIN;
    int listHeight = height - BELOW_LIST;
    if (listWidth < 0)
        listWidth = 0;
    if (listHeight < 0)
        listHeight = 0;
    auto place = [this](int id, int x, int y, int w, int h) {
        SetWindowPos(m_window.control(id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    int y = MARGIN;
    place(IDC_PROBLEM_LIST, MARGIN, y, listWidth, listHeight);
    y += listHeight + 12;
    place(IDC_PROBLEM_INFO_LABEL, MARGIN, y, m_startupReview ? listWidth / 2 : listWidth, LABEL_HEIGHT);
    place(IDC_PROBLEM_HIDE_TRUSTED, MARGIN + listWidth / 2, y, listWidth - listWidth / 2, LABEL_HEIGHT);
    y += LABEL_HEIGHT + 3;
    place(IDC_PROBLEM_PANE, MARGIN, y, listWidth, PANE_HEIGHT);
    y += PANE_HEIGHT + 5;
    place(IDC_PROBLEM_HINT, MARGIN, y, listWidth, LABEL_HEIGHT);
    y += LABEL_HEIGHT + 10;
    int x = MARGIN;
    for (int id : FIRST_ROW) {
        if (id == IDC_PROBLEM_SERVICES && !m_ntFamily)
            continue;
        place(id, x, y, BUTTON_WIDTH, BUTTON_HEIGHT);
        x += BUTTON_WIDTH + BUTTON_GAP;
    }
    y += BUTTON_HEIGHT + 10;
    place(IDC_PROBLEM_SELECT_ALL, MARGIN, y, BUTTON_WIDTH, BUTTON_HEIGHT);
    _layoutActions();
}

// The shown action buttons follow "Select all" in their order.
void DlgProblem::_layoutActions()
{
    RECT selectAll;
    if (!m_window.getControlRect(IDC_PROBLEM_SELECT_ALL, selectAll))
        return;
    bool shown[PANE_ACTION_COUNT];
    for (int action = 0; action < PANE_ACTION_COUNT; ++action)
        shown[action] = paneActionShown(m_pane, action);
    int x[PANE_ACTION_COUNT];
    actionPositions(shown, selectAll.right, BUTTON_WIDTH, x);
    for (int action = 0; action < PANE_ACTION_COUNT; ++action) {
        HWND button = m_window.control(ACTION_BUTTONS[action]);
        if (shown[action])
            SetWindowPos(button, nullptr, x[action], selectAll.top, BUTTON_WIDTH, BUTTON_HEIGHT,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        EnableWindow(button, shown[action]);
        ShowWindow(button, shown[action] ? SW_SHOWNA : SW_HIDE);
    }
    InvalidateRect(handle(), nullptr, TRUE);
}

// ---- The information pane

void DlgProblem::selectedProblems(std::vector<const Problem*>& selected)
{
    selected.clear();
    for (int item = m_list.nextSelected(0); item >= 0; item = m_list.nextSelected(item + 1)) {
        ProblemRow* row = (ProblemRow*)m_list.getItemData(item);
        if (row != nullptr)
            selected.push_back(row->problem());
    }
}

void DlgProblem::updatePaneNow()
{
    if (m_selectionChanging || m_updatePending) {
        m_selectionChanging = false;
        m_updatePending = true;
        _updatePane();
    }
}

void DlgProblem::_updatePane()
{
    if (!m_updatePending)
        return;
    m_updatePending = false;
    std::vector<const Problem*> selected;
    selectedProblems(selected);
    summarizeSelection(selected, m_pane);

    HWND toggle = m_window.control(IDC_PROBLEM_TOGGLE);
    SetWindowTextA(toggle, msg(paneActionLabel(m_pane, PANE_TOGGLE)));
    if (m_tooltip != nullptr)
        m_tooltip->setTool(toggle, msg(m_pane.toggleDisables ? MSG_TIP_DISABLE : MSG_TIP_ENABLE));
    _layoutActions();

    SetDlgItemTextA(handle(), IDC_PROBLEM_PANE, m_pane.text);
    _preselectSearchTerm();
}

void DlgProblem::_preselectSearchTerm()
{
    int start = 0, end = 0;
    findSearchTerm(m_pane.text, m_extensions, &start, &end);
    SendDlgItemMessageA(handle(), IDC_PROBLEM_PANE, EM_SETSEL, (WPARAM)start, (LPARAM)end);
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
        _animateTray();
        return;
    }
    tWindowHandler::onTimer(id);
}

// ---- Messages

LRESULT DlgProblem::onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = false;
    if (message == WM_NOTIFY) {
        const NMHDR* header = (const NMHDR*)lParam;
        if (header->hwndFrom != m_list.handle())
            return 0;
        if (header->code == LVN_ITEMCHANGED) {
            const NMLISTVIEW* change = (const NMLISTVIEW*)lParam;
            if ((change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED))
                m_selectionChanging = true;
        } else if (header->code == LVN_COLUMNCLICK) {
            _onColumnClick(((const NMLISTVIEW*)lParam)->iSubItem);
            handled = true;
        }
        return 0;
    }
    if (message == WM_GETMINMAXINFO) {
        // Room for the widest button row and a few rows of the list.
        RECT frame = {0, 0, 2 * MARGIN + 5 * BUTTON_WIDTH + 3 * BUTTON_GAP + 2 * ACTION_GAP,
                      BELOW_LIST + MIN_LIST_HEIGHT};
        AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(handle(), GWL_STYLE), TRUE,
                           (DWORD)GetWindowLongA(handle(), GWL_EXSTYLE));
        MINMAXINFO* limits = (MINMAXINFO*)lParam;
        limits->ptMinTrackSize.x = frame.right - frame.left;
        limits->ptMinTrackSize.y = frame.bottom - frame.top;
        handled = true;
        return 0;
    }
    return 0;
}

bool DlgProblem::onCommand(int id, int code)
{
    if (id == IDC_PROBLEM_PANE) {
        _onPaneFocus(code);
        return false;
    }
    // The message boxes of an action or a tool run their own message loop,
    // which lets posted commands through: those are dropped, as clicks on a
    // disabled window are, rather than act on rows that are being changed.
    if (m_busy)
        return true;
    if (id == IDM_PROBLEM_EXIT || id == IDCANCEL) {
        m_window.close(0, false);
        return true;
    }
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
        _doAction(id);
        return true;
    case IDM_PROBLEM_OPTIONS:
        _options();
        return true;
    case IDM_PROBLEM_VIEW_LOG:
        _viewLog();
        return true;
    case IDM_PROBLEM_ABOUT:
        _about();
        return true;
    }
    if (id >= IDM_PROBLEM_SHOW_CONTENT && id < IDM_PROBLEM_SHOW_CONTENT + MAX_MENU_PATHS) {
        _showContent(id - IDM_PROBLEM_SHOW_CONTENT);
        return true;
    }
    if (id >= IDM_PROBLEM_EXPLORE_PATH && id < IDM_PROBLEM_EXPLORE_PATH + MAX_MENU_PATHS) {
        _explorePath(id - IDM_PROBLEM_EXPLORE_PATH);
        return true;
    }
    return false;
}

bool DlgProblem::onHelp()
{
    _help(false);
    return true;
}

bool DlgProblem::canClose(bool systemShutdown)
{
    if (m_closed)
        return true;
    // Not while an action is under way (its message box is up); the end of
    // the Windows session closes it all the same.
    if (m_busy && !systemShutdown)
        return false;
    m_closed = true;
    tProfile registry(0, nullptr, nullptr);
    m_window.savePosition(registry, nullptr);
    _storeColumnWidths();
    if (!m_allHandled && !m_startupReview && !systemShutdown)
        VORN_log("%s", msg(MSG_USER_CLOSED_WARNINGS));
    return true;
}

// ---- Context menu

void DlgProblem::buildContextMenu(tPopupMenu& menu)
{
    tstr text;
    _paneText(text);
    menu.appendItem(msg(MSG_BUTTON_WEB_SEARCH), IDC_PROBLEM_WEB_SEARCH);
    menu.appendItem(msg(MSG_BUTTON_HELP), IDC_PROBLEM_HELP);
    tstr paths[MAX_MENU_PATHS];
    int count = panePaths(text, PANE_ANY_PATH, paths);
    appendPathItems(menu, msg(MSG_BUTTON_EXPLORER), paths, count, IDM_PROBLEM_EXPLORE_PATH);
    count = panePaths(text, PANE_FILES, paths);
    appendPathItems(menu, msg(MSG_SHOW_CONTENT), paths, count, IDM_PROBLEM_SHOW_CONTENT);
    if (m_pane.registryFound)
        menu.appendItem(msg(MSG_BUTTON_REGISTRY), IDC_PROBLEM_REGISTRY);
    menu.appendSeparator();
    menu.appendItem(msg(MSG_BUTTON_SELECT_ALL), IDC_PROBLEM_SELECT_ALL);
    menu.appendSeparator();
    for (int action = 0; action < PANE_ACTION_COUNT; ++action)
        if (paneActionShown(m_pane, action))
            menu.appendItem(msg(paneActionLabel(m_pane, action)), (UINT)ACTION_BUTTONS[action]);
}

bool DlgProblem::onContextMenu(int x, int y)
{
    HWND list = m_list.handle();
    if (x == -1 && y == -1) {
        if (GetFocus() != list || m_list.selectedCount() == 0)
            return false;
        RECT frame;
        GetWindowRect(list, &frame);
        x = frame.left + MENU_KEY_OFFSET;
        y = frame.top + MENU_KEY_OFFSET;
    } else {
        LVHITTESTINFO hit;
        memset(&hit, 0, sizeof hit);
        hit.pt.x = x;
        hit.pt.y = y;
        ScreenToClient(list, &hit.pt);
        if (WU_windowFromPoint(x, y, true) != list || SendMessageA(list, LVM_HITTEST, 0, (LPARAM)&hit) < 0)
            return false;
    }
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
    m_trayFrame = (m_trayFrame + 1) % TRAY_FRAMES;
    int icon = m_trayFrame <= 6 ? IDI_TRAY_NORMAL : (m_trayFrame % 2 ? IDI_TRAY_BUSY : IDI_TRAY_WARNING);
    m_trayIcon->setIcon(icon);
}

void DlgProblem::onTrayEvent(int event)
{
    if (event == TB_LEFT_UP && m_trayIcon != nullptr)
        _leaveTray();
}

void DlgProblem::_leaveTray()
{
    KillTimer(handle(), TRAY_TIMER);
    ShowWindow(handle(), SW_SHOW);
    delete m_trayIcon;
    m_trayIcon = nullptr;
    SetForegroundWindow(handle());
}

// ---- Item actions

void DlgProblem::_removeRow(ProblemRow* row)
{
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
    if (item >= 0)
        m_list.setRow(item, row);
}

void DlgProblem::_doAction(int button)
{
    int paneAction = actionOfButton(button);
    updatePaneNow();
    if (paneAction < 0 || !paneActionShown(m_pane, paneAction))
        return;
    static const int ACTIONS[PANE_ACTION_COUNT] = {ACTION_CONFIRM, ACTION_DISABLE, ACTION_REMOVE,
                                                   ACTION_VOLATILE};
    int action = ACTIONS[paneAction];
    if (paneAction == PANE_TOGGLE && !m_pane.toggleDisables)
        action = ACTION_ENABLE;
    tstr label;
    plainLabel(msg(paneActionLabel(m_pane, paneAction)), label);

    std::vector<ProblemRow*> selected;
    for (int item = m_list.nextSelected(0); item >= 0; item = m_list.nextSelected(item + 1))
        selected.push_back((ProblemRow*)m_list.getItemData(item));
    int count = (int)selected.size();
    if (count == 0)
        return;
    if (action != ACTION_CONFIRM || count > 1) {
        tstr question;
        question.format(msg(MSG_CONFIRM_ACTION), label.c_str(), count);
        if (tmessageBox(question, PRODUCT_NAME, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES)
            return;
    }
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int remembered = count == 1 ? m_list.nextSelected(0) : -1;
    for (ProblemRow* row : selected) {
        Problem* problem = row->problem();
        if (!problem->setAction(action))
            continue;
        bool onlyInList = (problem->m_flags & (PROBLEM_UNCHANGED | PROBLEM_NOTICE)) != 0 || m_startupReview;
        if (action == ACTION_CONFIRM && onlyInList) {
            _removeRow(row);
            continue;
        }
        VORN_log(msg(MSG_USER_ACTION), label.c_str(), problem->m_item.c_str());
        VORN_ASSERT_MSG(problem->m_actions != nullptr, "DlgProblem: an action on a problem without actions");
        if (problem->m_actions == nullptr || !_askBeforeAction(*problem) ||
            !problem->m_actions->applyAction(problem))
            continue;
        if (action == ACTION_DISABLE || action == ACTION_ENABLE) {
            _showStatusColumn();
            VORN_ASSERT(problem->m_flags & PROBLEM_CAN_DISABLE);
            problem->m_flags ^= PROBLEM_DISABLED;
            _redrawRow(row);
        } else {
            _removeRow(row);
        }
    }
    int items = m_list.getItemCount();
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
    SendDlgItemMessageA(handle(), IDC_PROBLEM_PANE, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    if (end <= start || (int)end > text.length())
        return;
    tstr term;
    term.assign(text.c_str() + start, (int)(end - start));
    tProfile registry(PF_READONLY, nullptr, nullptr);
    tstr command;
    registry.getString(KEY_WEB_SEARCH_COMMAND, command, msg(MSG_DEFAULT_WEB_SEARCH_COMMAND));
    tstr address;
    webSearchAddress(command, term, address);
    WU_openDocument(address, true);
}

void DlgProblem::_explorer()
{
    tstr text;
    _paneText(text);
    tstr paths[MAX_MENU_PATHS];
    int count = panePaths(text, PANE_ANY_PATH, paths);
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
    menu.track(handle());
}

void DlgProblem::_explorePath(int index)
{
    tstr text, path;
    _paneText(text);
    findPanePath(text, PANE_ANY_PATH, index, path);
    tstr native;
    WU_nativePath(path, native);
    DWORD attributes = GetFileAttributesA(native);
    bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    tstr command;
    explorerCommand(path, isFolder, command);
    runUserCommand(command);
}

void DlgProblem::_showContent(int index)
{
    tstr text, path;
    _paneText(text);
    if (findPanePath(text, PANE_FILES, index, path))
        showContent(path);
}

void DlgProblem::_viewLog()
{
    const char* log = tAssert::mainLogPath();
    if (log != nullptr && log[0] != 0)
        showContent(log);
}

void DlgProblem::_registry()
{
    tstr text;
    _paneText(text);
    openRegistryEditor(text);
}

void DlgProblem::_services()
{
    WU_openDocument("services.msc", false);
}

void DlgProblem::_help(bool online)
{
    updatePaneNow();
    showHelp(online, m_pane.helpTopic);
}

void DlgProblem::_options()
{
    showOptions();
    m_window.refresh();
}

void DlgProblem::_about()
{
    showAboutBox(false);
}

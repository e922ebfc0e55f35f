// DlgProblem: the review dialog. It lists the problems of one check run,
// explains the selected ones in an information pane, carries out the user's
// item actions through the actions each problem carries, and starts
// the look-up tools (web search, Explorer, registry editor, services, help,
// show content) on what the pane names.
//
//     DlgProblem dialog(problems);
//     dialog.m_startupReview = ...;             // inputs, before open()
//     dialog.m_extensions = ...;
//     if (dialog.open(trayMode))
//         dialog.run();                         // until the user closes it
//
// After a logon run without gauge it starts in tray mode: a blinking icon
// with a balloon, the dialog hidden until the user clicks the icon.
//
// The problems belong to the caller; the dialog owns its rows, its tooltip
// and its tray icon. Everything runs on the thread that opened it.
#pragma once

#include "ui/reviewLayout.h"
#include "ui/reviewPane.h"

#include "win32/twindow.h"
#include "win32/wlistView.h"

#include <time.h>
#include <commctrl.h>

#include <vector>

class DlgProblem;
class Problem;
class tPopupMenu;
class tSysTrayIcon;
class tTooltip;

extern const char TC_DLGPROBLEM[]; // "DlgProblem", for the resource counters
extern const char TC_PROBLEMROW[]; // "ProblemRow"

// The logical columns of the list, in the order of the stored widths.
enum ProblemColumn {
    COLUMN_ITEM,
    COLUMN_STATUS,
    COLUMN_DESCRIPTION,
    COLUMN_MAKER,
    COLUMN_AREA,
    COLUMN_SIGNER, // the signer of the programs the item names (model/problemSigners.h)
    COLUMN_COUNT
};

// One row of the list: a problem as the dialog shows it.
class ProblemRow : public tListRow {
public:
    ProblemRow(Problem* problem, const DlgProblem* dialog);

    // The text of a physical column (null after the last shown one).
    const char* getText(int column) override;
    // By the texts of a physical column, without regard to case.
    int compare(tListRow* other, int column) override;

    // The text of a logical column.
    const char* columnText(int logicalColumn) const;
    Problem* problem() const { return m_problem; }

private:
    ProblemRow(const ProblemRow&);
    ProblemRow& operator=(const ProblemRow&);

    Problem* m_problem;
    const DlgProblem* m_dialog;
};

class DlgProblem : public tWindowHandler {
public:
    // The timers of the dialog.
    enum { PANE_TIMER = 1, TRAY_TIMER = 2 };
    enum { PANE_TIMER_MS = 100, TRAY_TIMER_MS = 200, TRAY_FRAMES = 15, TRAY_RETRY_MS = 60000 };
    // Widths of the columns (at 96 DPI) before anything is stored, shrunk to
    // fit the list where it is smaller, and the least width shown.
    static const char DEFAULT_COLUMN_WIDTHS[];
    enum { MIN_COLUMN_WIDTH = 50 };

    // Builds the rows of `problems` (not empty) in their order. Outside a
    // startup review each problem goes to the main log as a warning line.
    // Set the inputs below before: the rows are built by open().
    explicit DlgProblem(std::vector<Problem*>& problems);
    ~DlgProblem();

    // Inputs.
    bool m_startupReview;            // the run is a startup review
    time_t m_runTime;                // when the run started (the time of its findings)
    const char* const* m_extensions; // RegMonitoredExtensions, null-terminated; may be null
    // In tray mode, how long adding the icon is tried again when the shell
    // does not take it (not ready yet at logon); then the dialog shows
    // itself rather than wait hidden with nothing to click.
    DWORD m_trayRetryMs;
    const char* const* m_trustedPublishers; // TrustedPublishers, null-terminated; may be null

    // Reads the stored column widths and creates the dialog: shown by run()
    // at once, or in tray mode first as a tray icon with a balloon. False when
    // the dialog cannot be created.
    bool open(bool trayMode);
    // Runs the dialog until it is closed; returns at once when it is not open.
    void run();

    // ---- State, for the caller and for tests.
    HWND handle() const { return m_window.handle(); }
    tWindow& window() { return m_window; }
    tListView& list() { return m_list; }
    int rowCount() const { return (int)m_rows.size(); }
    bool isStatusColumnShown() const { return m_showStatusColumn; }
    bool isAllHandled() const { return m_allHandled; }
    bool isInTray() const { return m_trayIcon != nullptr; }
    const PaneSummary& pane() const { return m_pane; }
    // The logical column shown in physical column `column`; -1 when none.
    int logicalColumn(int column) const;
    // The physical column of `logicalColumn`; -1 when it is not shown.
    int physicalColumn(int logicalColumn) const;
    // The sorted logical column and its direction.
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }
    // At 96 DPI.
    const int* columnWidths() const { return m_columnWidths; }
    // The selected rows as text: a line of the shown columns' titles, then a
    // line per row, cells separated by tabs (what Ctrl+C copies).
    void selectionAsText(tstr& out);
    // Rebuilds the pane now if the selection changed (what the timer does).
    void updatePaneNow();
    // The problems of the selected rows, in list order.
    void selectedProblems(std::vector<const Problem*>& selected);
    // The problems of every row, in list order.
    void listedProblems(std::vector<const Problem*>& listed);
    // Fills `menu` with the list's context menu for the current selection.
    void buildContextMenu(tPopupMenu& menu);

    // ---- Rules, on given values.
    // The stored widths of `stored` ("250,80,...", at 96 DPI), one per
    // column; a shorter list (from before a column was added) takes the
    // defaults for the rest; anything else the defaults. Each at least
    // MIN_COLUMN_WIDTH. True when `stored` was used.
    static bool parseColumnWidths(const char* stored, int widths[COLUMN_COUNT]);

private:
    DlgProblem(const DlgProblem&);
    DlgProblem& operator=(const DlgProblem&);

    // tWindowHandler
    void onInit() override;
    void onLocalize() override;
    bool onCommand(int id, int code) override;
    bool onHelp() override;
    bool onSize(int type, int width, int height) override;
    void onDpiChanged(int dpi) override;
    void onTimer(UINT_PTR id) override;
    bool canClose(bool systemShutdown) override;
    bool onContextMenu(int x, int y) override;
    void onTrayEvent(int event) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    void _buildRows();
    // Fills the list with the rows the hide check box leaves (all without it).
    void _fillList();
    void _insertColumns();
    void _showStatusColumn();
    void _sortBy(int logicalColumn, bool ascending);
    void _onColumnClick(int column);
    void _readColumnWidths();
    void _fitDefaultWidths();
    void _applyColumnWidths();
    void _layoutNow();
    void _layout(int width, int height);
    void _layoutButtons();
    void _layoutActions();
    void _buttonWidths(const ButtonRow& row, std::vector<int>& widths);
    void _growToMinimum();
    int _heightBelowList() const;
    void _minimumClientSize(int& width, int& height);
    LRESULT _customDraw(NMLVCUSTOMDRAW* draw);
    void _infoTip(const NMHDR* header);
    void _keySelectAll();
    void _keyDelete();
    void _copy();
    void _updatePane();
    void _preselectSearchTerm();
    void _storeColumnWidths();
    void _removeRow(ProblemRow* row);
    bool _askBeforeAction(const Problem& problem);
    void _redrawRow(ProblemRow* row);
    void _leaveTray();
    void _animateTray();
    void _retryTray();

    // Item actions and look-up tools (the buttons and menus).
    bool _runCommand(int id);
    void _onPaneFocus(int code);
    void _doAction(int button);
    void _webSearch();
    void _explorer();
    void _explorePath(int index);
    void _showContent(int index);
    void _registry();
    void _services();
    void _help(bool online);
    void _options();
    void _about();
    void _viewLog();
    void _export(bool selectedOnly);
    void _paneText(tstr& text);

    tWindow m_window;
    tListView m_list;
    std::vector<Problem*>& m_problems;
    std::vector<ProblemRow*> m_rows;
    tTooltip* m_tooltip;
    tSysTrayIcon* m_trayIcon;
    int m_trayFrame;
    bool m_trayAdded;      // the shell has taken the tray icon
    DWORD m_trayStartTick; // when the tray icon was first tried
    bool m_ntFamily;
    PaneSummary m_pane;
    bool m_updatePending;
    bool m_selectionChanging;
    bool m_allHandled;
    bool m_closed; // the closing has been stored
    bool m_busy;   // a command (action or tool) is under way
    int m_columnWidths[COLUMN_COUNT]; // at 96 DPI
    bool m_showStatusColumn;
    bool m_widthsStored; // stored or set by the user, not defaults to fit
    int m_layoutDpi;     // the DPI the list's column widths are at
    std::vector<ButtonRow> m_buttonRows;
    int m_buttonsTop;
    int m_sortColumn; // logical
    bool m_sortAscending;
    int m_paneSelection[2];
};

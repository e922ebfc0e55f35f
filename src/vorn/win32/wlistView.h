// tListView: a report-style list-view control of a dialog, filled with rows
// that know their own column texts and how they compare.
//
//     class ProblemRow : public tListRow { ... };
//     tListView list(GetDlgItem(dialog, IDC_LIST));
//     list.insertColumn(0, "Item", 200);
//     list.insertRow(list.getItemCount(), row);   // the row is the item's data
//     list.sort(1, true);
//
// The list view does not own the rows: the caller keeps them alive while
// they are listed, and frees them.
#pragma once

#include <windows.h>

// What a list view shows of one object.
class tListRow {
public:
    virtual ~tListRow() {}
    // The text of `column`; null after the last column. The text must stay
    // valid until the next call.
    virtual const char* getText(int column) = 0;
    // Negative, zero or positive as this row sorts before, with or after
    // `other` by `column`.
    virtual int compare(tListRow* other, int column) = 0;
};

class tListView {
public:
    explicit tListView(HWND listView = nullptr) : m_list(listView) {}
    virtual ~tListView() {}

    void attach(HWND listView) { m_list = listView; }
    HWND handle() const { return m_list; }

    // Inserts an item at the end; its index, -1 on failure.
    virtual int appendItem(const char* text, LPARAM data);
    virtual int getItemCount();
    // The item's application value (0 for an item that does not exist).
    virtual LPARAM getItemData(int index);

    void insertColumn(int index, const char* text, int width);
    bool setItemText(int item, int column, const char* text);
    // Inserts an item with the text of column 0 and `data`; its index or -1.
    int insertItem(int index, const char* text, LPARAM data);
    // Inserts `row` as an item (the row is its data) with every column's
    // text. True when every column was set.
    bool insertRow(int index, tListRow* row);
    // Sets every column of `item` from `row`; true when every column was set.
    bool setRow(int item, tListRow* row);
    // The first selected item at or after `from`; -1 when none.
    int nextSelected(int from);
    // Selects every item; returns their count.
    int selectAll();
    // Sorts the items (whose data are tListRow objects) by `column`.
    void sort(int column, bool ascending);

    // Removes one item (its data is the caller's to free); false when there is none.
    bool deleteItem(int index);
    // The index of the item whose data is `data`; -1 when none.
    int findData(LPARAM data);
    // The number of selected items.
    int selectedCount();
    // Selects `index` alone, gives it the focus and scrolls it into view.
    void selectOnly(int index);
    // The width in pixels of `column` (0 when there is none).
    int columnWidth(int column);

private:
    tListView(const tListView&);
    tListView& operator=(const tListView&);

    bool _setColumns(int item, tListRow* row, int firstColumn);

    HWND m_list;
};

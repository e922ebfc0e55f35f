// tListView: list-view messages in small pieces.
#include "win32/wlistView.h"

#include <commctrl.h>
#include <string.h>

namespace {

struct SortOrder {
    int column;
    int direction; // 1 ascending, -1 descending
};

// LVM_SORTITEMS passes the two items' lParam values and the SortOrder pointer. Multiplying by the
// direction reverses the order: a compare result of 3 on a descending sort becomes -3.
int CALLBACK _compareRows(LPARAM first, LPARAM second, LPARAM order)
{
    const SortOrder* sort = (const SortOrder*)order;
    tListRow* a = (tListRow*)first;
    tListRow* b = (tListRow*)second;
    // Items inserted without a row (data 0) compare as equal to everything.
    if (a == nullptr || b == nullptr)
        return 0;
    return a->compare(b, sort->column) * sort->direction;
}

} // namespace

int tListView::appendItem(const char* text, LPARAM data)
{
    return insertItem(getItemCount(), text, data);
}

int tListView::getItemCount()
{
    return (int)SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0);
}

LPARAM tListView::getItemData(int index)
{
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageA(m_list, LVM_GETITEMA, 0, (LPARAM)&item))
        return 0;
    return item.lParam;
}

void tListView::insertColumn(int index, const char* text, int width)
{
    LVCOLUMNA column;
    memset(&column, 0, sizeof column);
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = (char*)text;
    SendMessageA(m_list, LVM_INSERTCOLUMNA, (WPARAM)index, (LPARAM)&column);
}

bool tListView::setItemText(int item, int column, const char* text)
{
    LVITEMA cell;
    memset(&cell, 0, sizeof cell);
    // No mask is needed: LVM_SETITEMTEXT reads only iSubItem and pszText.
    cell.iSubItem = column;
    cell.pszText = (char*)text;
    return SendMessageA(m_list, LVM_SETITEMTEXTA, (WPARAM)item, (LPARAM)&cell) != FALSE;
}

int tListView::insertItem(int index, const char* text, LPARAM data)
{
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = (char*)text;
    item.lParam = data;
    return (int)SendMessageA(m_list, LVM_INSERTITEMA, 0, (LPARAM)&item);
}

bool tListView::_setColumns(int item, tListRow* row, int firstColumn)
{
    bool all = true;
    // Columns are read from firstColumn until getText returns null. A column that fails to set is
    // only noted, so the columns after it are still set.
    for (int column = firstColumn;; ++column) {
        const char* text = row->getText(column);
        if (text == nullptr)
            break;
        if (!setItemText(item, column, text))
            all = false;
    }
    return all;
}

bool tListView::insertRow(int index, tListRow* row)
{
    const char* first = row->getText(0);
    // Column 0 goes in with the insert itself, as an empty text when the row has none, which is
    // why _setColumns starts at column 1 here.
    int item = insertItem(index, first ? first : "", (LPARAM)row);
    if (item < 0)
        return false;
    return _setColumns(item, row, 1);
}

bool tListView::setRow(int item, tListRow* row)
{
    return _setColumns(item, row, 0);
}

int tListView::nextSelected(int from)
{
    // LVM_GETNEXTITEM searches after the item it is given, so passing from - 1 makes `from` itself
    // a candidate. For from 0 it passes -1, which starts at the first item.
    return (int)SendMessageA(m_list, LVM_GETNEXTITEM, (WPARAM)(from - 1), MAKELPARAM(LVNI_SELECTED, 0));
}

int tListView::selectAll()
{
    LVITEMA state;
    memset(&state, 0, sizeof state);
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    // Item -1: every item.
    SendMessageA(m_list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&state);
    return getItemCount();
}

void tListView::sort(int column, bool ascending)
{
    SortOrder order = {column, ascending ? 1 : -1};
    // The SortOrder lives on this stack frame. SendMessage returns only after the sort, and the
    // callback, have finished, so the pointer stays valid throughout.
    SendMessageA(m_list, LVM_SORTITEMS, (WPARAM)&order, (LPARAM)&_compareRows);
}

bool tListView::deleteItem(int index)
{
    return SendMessageA(m_list, LVM_DELETEITEM, (WPARAM)index, 0) != FALSE;
}

int tListView::findData(LPARAM data)
{
    LVFINDINFOA find;
    memset(&find, 0, sizeof find);
    find.flags = LVFI_PARAM;
    find.lParam = data;
    // Start -1 searches from the first item. LVFI_PARAM matches on lParam alone, so when several
    // items share the data, the first of them is found.
    return (int)SendMessageA(m_list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

int tListView::selectedCount()
{
    return (int)SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0);
}

void tListView::selectOnly(int index)
{
    LVITEMA state;
    memset(&state, 0, sizeof state);
    state.stateMask = LVIS_SELECTED;
    state.state = 0;
    // Clearing the selection of every item first makes the next call leave `index` as the only
    // selected item.
    SendMessageA(m_list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&state);
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(m_list, LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)&state);
    // FALSE means the item must end up fully visible; a partly visible item is scrolled too.
    SendMessageA(m_list, LVM_ENSUREVISIBLE, (WPARAM)index, FALSE);
}

int tListView::columnWidth(int column)
{
    return (int)SendMessageA(m_list, LVM_GETCOLUMNWIDTH, (WPARAM)column, 0);
}

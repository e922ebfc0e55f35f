// Button rows of the review dialog.
#include "ui/reviewLayout.h"

#include <algorithm>

namespace {

// A push button's control id and rectangle. These are kept only while a dialog's buttons are read
// and sorted into rows.
struct Placed {
    int id;
    RECT rect; // in the dialog's client pixels
};

// Check boxes, radio buttons and group boxes share the class "Button". Only the push and
// default-push styles count here.
bool isPushButton(HWND control)
{
    char className[16] = "";
    GetClassNameA(control, className, sizeof className);
    if (lstrcmpiA(className, "Button") != 0)
        return false;
    LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

} // namespace

void readButtonRows(HWND dialog, int groupGapDialogUnits, std::vector<ButtonRow>& rows)
{
    rows.clear();
    std::vector<Placed> buttons;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!isPushButton(child))
            continue;
        Placed placed = {GetDlgCtrlID(child), {}};
        GetWindowRect(child, &placed.rect);
        // Converts the rectangle's two corners from screen coordinates to the dialog's client
        // coordinates, so tops from different buttons can be compared.
        MapWindowPoints(nullptr, dialog, (POINT*)&placed.rect, 2);
        buttons.push_back(placed);
    }
    RECT units = {0, 0, groupGapDialogUnits, 0};
    // Only `units.right` is used. It is the group gap in pixels for this dialog's font.
    MapDialogRect(dialog, &units);
    // Sorting by top, then by left, puts the rows in top-to-bottom order and each row's buttons in
    // left-to-right order.
    std::sort(buttons.begin(), buttons.end(), [](const Placed& a, const Placed& b) {
        return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    LONG rowTop = 0;
    LONG lastRight = 0;
    for (const Placed& button : buttons) {
        // Buttons share a row only when their tops are exactly equal, so a button one pixel lower
        // starts a new row.
        bool newRow = rows.empty() || button.rect.top != rowTop;
        if (newRow) {
            rows.push_back(ButtonRow());
            rowTop = button.rect.top;
        }
        // A row's first button never starts a group. For example, with a gap of 6 pixels, a
        // previous right edge of 100 and a left edge of 110, the space is 10, which is more than
        // 6, so the button starts a group.
        LayoutButton laid = {button.id, !newRow && button.rect.left - lastRight > units.right};
        rows.back().push_back(laid);
        lastRight = button.rect.right;
    }
}

int buttonRowPositions(const ButtonRow& row, const std::vector<bool>& shown, int left,
                       const std::vector<int>& widths, int gap, int groupGap, std::vector<int>& x)
{
    x.assign(row.size(), -1);
    int right = left;
    bool first = true;
    // A hidden button that starts a group passes the wider gap on to the next shown button.
    bool group = false; // a group starts here, perhaps at a hidden button
    for (size_t i = 0; i < row.size(); ++i) {
        group = group || row[i].groupStart;
        // Buttons beyond the end of `shown` count as shown.
        if (i < shown.size() && !shown[i])
            continue;
        // With left 10, widths of 50, gap 4 and groupGap 12, the buttons are placed at 10 and 64.
        // If the second button starts a group, it goes to 72 instead.
        int at = first ? left : right + (group ? groupGap : gap);
        x[i] = at;
        right = at + (i < widths.size() ? widths[i] : 0);
        first = false;
        group = false;
    }
    return right;
}

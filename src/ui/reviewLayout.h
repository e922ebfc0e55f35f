// The review dialog's button rows, read from its template: a row is the
// buttons of one template top, in the template's left-to-right order, and a
// button set further from the one before it than the usual gap starts a
// group. A button added to the template thus finds its place without code.
#pragma once

#include <windows.h>

#include <vector>

struct LayoutButton {
    int id;
    bool groupStart; // a wider gap before it
};

typedef std::vector<LayoutButton> ButtonRow;

// The push buttons of `dialog` as its template placed them (call before
// anything moves them): rows from top to bottom. Two buttons further apart
// than `groupGapDialogUnits` (horizontal dialog units) are groups apart.
void readButtonRows(HWND dialog, int groupGapDialogUnits, std::vector<ButtonRow>& rows);

// The x of each button of a row, laid left to right from `left`, each as
// wide as its entry of `widths`, `gap` apart, `groupGap` before a group's first (or before the next
// shown one when the group's first is hidden); -1 for a button that is not
// `shown`. Returns the right edge of the last shown one (`left` when none).
int buttonRowPositions(const ButtonRow& row, const std::vector<bool>& shown, int left,
                       const std::vector<int>& widths, int gap, int groupGap, std::vector<int>& x);

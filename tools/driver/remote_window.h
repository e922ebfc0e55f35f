// Reading and pressing the windows of another process.
//
// Texts travel with WM_GETTEXT, which the system carries across processes.
// List-view items do not: their LVITEM and text buffer must live in the
// owner's address space, so they are placed there with VirtualAllocEx and
// read back with ReadProcessMemory. That assumes the owner has the same
// pointer size as the caller, which holds for a driver built with the program.
//
// Every message sent waits at most a second, so a hung program cannot hang
// the caller.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The window's text ("" when it has none or does not answer).
std::string RW_text(HWND window);
// The class name of a window.
std::string RW_className(HWND window);
// The texts of the dialog's static controls (icons and pictures left out),
// in child order, joined by "\n".
std::string RW_dialogText(HWND dialog);
// The ids of the dialog's push buttons, in child order.
std::vector<int> RW_buttons(HWND dialog);
// The id of the dialog's button with the BS_DEFPUSHBUTTON style; 0 when none.
int RW_defaultButton(HWND dialog);
// Presses a button by posting WM_COMMAND (BN_CLICKED) with its id.
void RW_press(HWND dialog, int id);
// The first child (at any depth) of the class `className`; null when none.
HWND RW_findChild(HWND parent, const char* className);

// ---- Controls of a dialog by id. Each message waits at most a second.

// The text of control `id` ("" when there is none).
std::string RW_controlText(HWND dialog, int id);
// Sets the text of control `id` as a program would (WM_SETTEXT); false when
// it did not answer.
bool RW_setControlText(HWND dialog, int id, const std::string& text);
// Types `text` into control `id` one character at a time, as a user does:
// the control's own limits apply. False when it did not answer.
bool RW_typeText(HWND dialog, int id, const std::string& text);
// Check boxes and radio buttons.
bool RW_isChecked(HWND dialog, int id);
// Clicks the button, check box or radio button `id` (BM_CLICK): its state
// changes as under the mouse and its dialog is told. False when it did not
// answer in time (a click that opens a modal window answers late).
bool RW_click(HWND dialog, int id);
// Clicks the check box `id` when its state differs from `checked`.
bool RW_setCheck(HWND dialog, int id, bool checked);
bool RW_isVisible(HWND dialog, int id);
bool RW_isEnabled(HWND dialog, int id);
// The ids of the dialog's visible controls, in child order.
std::vector<int> RW_controlIds(HWND dialog);
// Sends a menu command to `window` (WM_COMMAND from a menu), posted.
void RW_menuCommand(HWND window, int id);

// ---- Screenshots, taken from the screen as a user sees them (inside a
// Wine virtual desktop the windows have their frames).

// Saves the window, frame included, as a PNG file; it is brought to the
// top first. False when it cannot be read or written.
bool RW_saveWindowPng(HWND window, const std::string& path);
// Saves the whole screen.
bool RW_saveScreenPng(const std::string& path);

// The visible top-level windows of process `processId` of class `className`
// (null: any class), in z-order.
std::vector<HWND> RW_topWindows(DWORD processId, const char* className);

// The rows of a list view of any process, each the texts of its columns
// (as many as the header has, at least one). False when the list view or its
// process cannot be read; `rows` then holds what was read.
bool RW_listViewRows(HWND listView, std::vector<std::vector<std::string>>& rows);
// The number of items of a list view; -1 when it does not answer.
int RW_listViewCount(HWND listView);
// The indices of the selected items, in list order.
std::vector<int> RW_listViewSelection(HWND listView);
// Selects exactly the items `items` (the first of them gets the focus), as
// a user's clicks with the Ctrl key would; the owner is told as usual.
// False when the list view or its process cannot be reached.
bool RW_listViewSelect(HWND listView, const std::vector<int>& items);
// The width of each column of the list view, left to right.
std::vector<int> RW_listViewColumnWidths(HWND listView);
bool RW_setListViewColumnWidth(HWND listView, int column, int width);
// Clicks the header of `column`, in its middle, with the left button.
bool RW_clickListViewHeader(HWND listView, int column);

// Every top-level window of process `processId` of the class `className`,
// hidden ones too.
std::vector<HWND> RW_allTopWindows(DWORD processId, const char* className);

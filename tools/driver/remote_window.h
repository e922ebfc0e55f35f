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

// The visible top-level windows of process `processId` of class `className`
// (null: any class), in z-order.
std::vector<HWND> RW_topWindows(DWORD processId, const char* className);

// The rows of a list view of any process, each the texts of its columns
// (as many as the header has, at least one). False when the list view or its
// process cannot be read; `rows` then holds what was read.
bool RW_listViewRows(HWND listView, std::vector<std::vector<std::string>>& rows);
// The number of items of a list view; -1 when it does not answer.
int RW_listViewCount(HWND listView);

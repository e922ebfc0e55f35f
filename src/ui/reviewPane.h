// The information pane of the review dialog as data: what it says about the
// selected problems, which item actions they allow, and the file name it
// pre-selects for a web search. The dialog shows what these compute.
#pragma once

#include "t_string.h"

#include <vector>

class Problem;

// The pane's text and what the selection allows.
struct PaneSummary {
    tstr text;
    bool canRestore;     // some selected problem may get its former text back
    bool canConfirm;     // some selected problem may be confirmed
    bool canToggle;      // some selected problem may be disabled or enabled
    bool canRemove;      // some selected problem may be removed
    bool canVolatile;    // some selected problem may be declared volatile
    bool toggleDisables; // the toggle button means Disable (false: Enable)
    int helpTopic;       // of the last selected problem; 0 without a selection
    bool registryFound;  // the text names a registry key ("HKEY... in double quotes)
};

// The action buttons in the order they are laid out and listed (Restore,
// the safe way back, first), and the message of the toggle button's label.
enum PaneAction { PANE_RESTORE, PANE_CONFIRM, PANE_TOGGLE, PANE_REMOVE, PANE_VOLATILE, PANE_ACTION_COUNT };

// Fills `summary` for `selected` (in list order): no selection, several
// problems (their count), or one problem (its item and description, the
// actions it offers, and the notes about Confirm and an earlier Disable).
void summarizeSelection(const std::vector<const Problem*>& selected, PaneSummary& summary);

// True when the action button `action` shows for the summary.
bool paneActionShown(const PaneSummary& summary, int action);
// The message of the action button's label for the summary.
int paneActionLabel(const PaneSummary& summary, int action);

// `label` without its accelerator marks: "&" dropped, "&&" a plain "&".
void plainLabel(const char* label, tstr& out);

// True when `text` holds a double quote directly followed by "HKEY" and a
// later double quote; `path`, when given, receives the text between them.
bool registryPathInText(const char* text, tstr* path = nullptr);

// The search term pre-selected in `text`: the file name around the last
// occurrence of the first of `extensions` (".exe", ...) found in it, without
// regard to case. It starts after the nearest separator before the
// extension (or at the text's start), past a disabled marker and the
// character after it, and ends with the extension. False (0, 0) when no
// extension occurs.
bool findSearchTerm(const char* text, const char* const* extensions, int* start, int* end);

// Display scale. Every length the code gives in pixels is a length at 96
// dots per inch (100 %), scaled to the DPI of the window it is used in.
// Stored lengths (window placements, column widths) are kept at 96 DPI too,
// as the programs of before DPI awareness wrote them, so that they mean the
// same at every scale.
//
// The per-monitor functions (Windows 10 and later) are loaded at run time;
// without them the system DPI answers, and without that (Windows 98 with no
// display) 96.
#pragma once

#include <windows.h>

enum { WD_BASE_DPI = 96 };

// The DPI of `window`'s monitor as the window sees it; the system DPI when
// the system cannot tell per window; WD_BASE_DPI for a null window and
// when nothing answers.
int WD_windowDpi(HWND window);
// The DPI of the screen for the program (the system DPI).
int WD_systemDpi();

// `value` (at 96 DPI) at `dpi`, and back; rounded to the nearest pixel.
int WD_scale(int value, int dpi);
int WD_unscale(int value, int dpi);

// GetSystemMetrics(`index`) at `dpi`.
int WD_metric(int index, int dpi);

// The icon `id` of the program's resources at the size of the system's
// small (`small` true) or large icons at `dpi`; null when it cannot be
// loaded. It is kept for the life of the process: the caller never
// destroys it.
HICON WD_loadIcon(int id, bool small, int dpi);

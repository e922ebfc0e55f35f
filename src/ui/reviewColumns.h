// The review list's columns as the user reads them: long items shortened in
// the middle so that the file or value name stays in view, and column
// widths that are stored at 96 DPI and fit the list they are shown in.
// Pure rules on given values, so that tables of cases test them.
#pragma once

#include "t_string.h"

#include <functional>

// The width of `length` bytes of `text` in whatever unit the caller draws in.
typedef std::function<int(const char* text, int length)> TextWidth;

// `text` shortened to fit `width` as `measure` counts it. A text that fits
// stays whole. Otherwise the name (from the last "\" or "/" to the end) is
// kept and the folder gives way in its middle: the start of the text,
// "...", then the name. Where even "..." and the name do not fit, the end
// of the name gives way (its start and "..."); without a separator the end
// of the text does.
// Never cuts inside a double-byte character.
void middleEllipsis(const char* text, int width, const TextWidth& measure, tstr& out);

// Widths for `count` columns, of which those with `shown[i]` are shown:
// `preferred` when the shown ones fit in `available`, with the room to spare
// given to the first shown one (the item), otherwise each shrunk in
// proportion, not below `least`. Widths of hidden columns stay as they are.
void fitColumnWidths(const int* preferred, const bool* shown, int count, int available, int least,
                     int* widths);

// The widths of `stored` ("250,80,..."): one number per column; a list
// shorter than `count` (written before a column was added) keeps its
// numbers and takes `defaults` for the rest; a list that is not numbers, or
// longer, is not used (false, `defaults` for all). Each at least `least`.
bool parseStoredWidths(const char* stored, const int* defaults, int count, int least, int* widths);

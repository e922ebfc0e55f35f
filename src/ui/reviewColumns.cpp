// Middle ellipsis and column widths of the review list.
#include "ui/reviewColumns.h"

#include "t_string.h"

#include <windows.h>

#include <string.h>

#include <vector>

namespace {

const char ELLIPSIS[] = "...";
const int ELLIPSIS_LENGTH = 3;

// The byte offsets where characters start in `text`, and its length.
void characterStarts(const char* text, std::vector<int>& starts)
{
    starts.clear();
    for (const char* p = text; *p; p = CharNextA(p))
        starts.push_back((int)(p - text));
    starts.push_back((int)strlen(text));
}

// The start of the name: the last separator, -1 when there is none.
int nameStart(const char* text)
{
    int last = -1;
    for (const char* p = text; *p; p = CharNextA(p))
        if (*p == '\\' || *p == '/')
            last = (int)(p - text);
    return last;
}

// The longest start of `text` (at a character boundary, at most `limit`
// bytes) with which `fits` holds; -1 when none, not even the empty one.
template <typename Fits> int longestStart(const std::vector<int>& starts, int limit, Fits fits)
{
    int best = -1;
    for (int start : starts) {
        if (start > limit)
            break;
        if (!fits(start))
            break;
        best = start;
    }
    return best;
}

} // namespace

void middleEllipsis(const char* text, int width, const TextWidth& measure, tstr& out)
{
    int length = (int)strlen(text);
    if (measure(text, length) <= width) {
        out.assign(text);
        return;
    }
    std::vector<int> starts;
    characterStarts(text, starts);
    int name = nameStart(text);
    int nameWidth = name >= 0 ? measure(text + name, length - name) : 0;
    int ellipsisWidth = measure(ELLIPSIS, ELLIPSIS_LENGTH);
    if (name >= 0 && ellipsisWidth + nameWidth <= width) {
        // The folder gives way: as much of its start as fits before "...".
        int keep = longestStart(starts, name, [&](int bytes) {
            return measure(text, bytes) + ellipsisWidth + nameWidth <= width;
        });
        out.assign(text, keep < 0 ? 0 : keep);
        out.append(ELLIPSIS);
        out.append(text + name);
        return;
    }
    // The end gives way: of the name when there is one, else of the text.
    const char* from = name >= 0 ? text + name + 1 : text;
    characterStarts(from, starts);
    int keep = longestStart(starts, (int)strlen(from),
                            [&](int bytes) { return measure(from, bytes) + ellipsisWidth <= width; });
    out.assign(from, keep < 0 ? 0 : keep);
    out.append(ELLIPSIS);
}

void fitColumnWidths(const int* preferred, const bool* shown, int count, int available, int least,
                     int* widths)
{
    int total = 0;
    for (int i = 0; i < count; ++i)
        if (shown[i])
            total += preferred[i];
    bool first = true;
    for (int i = 0; i < count; ++i) {
        if (!shown[i])
            continue;
        int width = preferred[i];
        if (total > available && total > 0)
            width = MulDiv(preferred[i], available > 0 ? available : 0, total);
        else if (first)
            width += available - total; // the room to spare
        widths[i] = width < least ? least : width;
        first = false;
    }
}

bool parseStoredWidths(const char* stored, const int* defaults, int count, int least, int* widths)
{
    for (int i = 0; i < count; ++i)
        widths[i] = defaults[i];
    bool used = false;
    if (stored != nullptr && stored[0] != 0) {
        // The longest list of numbers the text is exactly.
        std::vector<int> values(count > 0 ? count : 1);
        for (int found = count; found > 0 && !used; --found) {
            if (tparseIntList(stored, values.data(), found) != found)
                continue;
            for (int i = 0; i < found; ++i)
                widths[i] = values[i];
            used = true;
        }
    }
    for (int i = 0; i < count; ++i)
        if (widths[i] < least)
            widths[i] = least;
    return used;
}

// Window and menu localization, and the recording of windows and menus.
#include "win32/wlocalize.h"

#include "win32/wwindowUtil.h"

#include "t_assert.h"
#include "t_string.h"
#include "tmsg.h"
#include "ttable.h"

#include <string.h>

#include <vector>

namespace {

const char WINDOW_MARKER[] = "#window";
const char MENU_MARKER[] = "#menu";
const char END_MARKER[] = "#end";
const int MAX_MENU_TEXT = 300;

// The gauge and the about box localize their windows in threads of their
// own; in recording mode each pass rewrites the file.
CRITICAL_SECTION* _fileLock()
{
    // The static initializer calls InitializeCriticalSection once, on the first call. Local static
    // initialization is thread-safe in C++11, so two first callers cannot both initialize it.
    static CRITICAL_SECTION section;
    static const bool made = (InitializeCriticalSection(&section), true);
    (void)made;
    return &section;
}

// Holds the file lock for one scope, so TMSG_localizeWindow releases it on each of its early
// returns.
class FileLock {
public:
    FileLock() { EnterCriticalSection(_fileLock()); }
    ~FileLock() { LeaveCriticalSection(_fileLock()); }

private:
    FileLock(const FileLock&);
    FileLock& operator=(const FileLock&);
};

bool _same(const char* a, const char* b)
{
    return lstrcmpiA(a, b) == 0;
}

bool _isPlaceholder(const char* text)
{
    return text[0] == '%';
}

// The rows of one part of a window's section, and what recording inserts.
class Section {
public:
    // `followers` are row numbers outside this part, such as the #menu and #end markers, that
    // _insert shifts whenever a row goes in before them.
    Section(tTable& table, int first, int end, int* followers[], int followerCount, bool recording)
        : m_table(table), m_first(first), m_end(end), m_recording(recording)
    {
        for (int i = 0; i < followerCount; ++i)
            m_followers.push_back(followers[i]);
    }

    // The first row of the part whose `column` holds `text` (without regard
    // to case); -1 when none.
    int find(int column, const char* text) const
    {
        tstr cell;
        for (int row = m_first; row < m_end; ++row) {
            m_table.getCell(column, row, cell);
            if (_same(cell, text))
                return row;
        }
        return -1;
    }

    // Finds the row of an item with `key` and current `text`, records the
    // text when recording, and gives the text to show. False when the item
    // keeps its text.
    bool translate(const char* key, const char* text, tstr& shown)
    {
        if (text[0] == 0 || _isPlaceholder(text))
            return false;
        // The key "-1" is never looked up in column 0; such controls are matched only by their
        // reference text in column 2.
        bool anonymous = strcmp(key, "-1") == 0;
        int row = anonymous ? -1 : find(0, key);
        bool byKey = row >= 0;
        if (!byKey)
            row = find(2, text);
        // When recording, a row found by key gets the current text as its new reference. A row
        // found only by text is left as is. A new row is inserted only when neither lookup
        // matched.
        if (m_recording) {
            if (byKey)
                m_table.setCell(2, row, text);
            else if (row < 0)
                row = _insert(key, text);
        }
        if (row < 0)
            return false;
        // Column 1 holds the translation. When it is empty, column 2, the reference text, is shown
        // instead, unless that is also empty or a placeholder.
        m_table.getCell(1, row, shown);
        if (!shown.isEmpty())
            return true;
        m_table.getCell(2, row, shown);
        return !shown.isEmpty() && !_isPlaceholder(shown);
    }

    int end() const { return m_end; }

private:
    // A new row before the part's end; the rows after it move down.
    int _insert(const char* key, const char* text)
    {
        // appendRow is bracketed by setWindow with `row` and then with -1. Together these put the
        // new row at m_end instead of at the table's end, as the comment above describes.
        int row = m_end;
        m_table.setWindow(-1, row, true);
        m_table.appendRow(key);
        m_table.setWindow(-1, -1, true);
        m_table.setCell(2, row, text);
        ++m_end;
        // Each follower at or after the new row moves down by one. Example: with m_end 7 and the
        // #end marker at row 7, the marker goes to row 8.
        for (int* follower : m_followers)
            if (*follower >= row)
                ++*follower;
        return row;
    }

    tTable& m_table;
    int m_first;
    int m_end;
    bool m_recording;
    std::vector<int*> m_followers;
};

// The first row at or after `from` whose first cell is `marker`; -1 when none.
int _findMarker(const tTable& table, const char* marker, int from, int end)
{
    tstr cell;
    for (int row = from; row < end; ++row) {
        table.getCell(0, row, cell);
        if (_same(cell, marker))
            return row;
    }
    return -1;
}

BOOL CALLBACK _collectChild(HWND child, LPARAM list)
{
    ((std::vector<HWND>*)list)->push_back(child);
    return TRUE;
}

bool _isTranslatedClass(HWND child)
{
    // A class name longer than the buffer is truncated, so it simply fails to match "Static" or
    // "Button".
    char name[32] = "";
    GetClassNameA(child, name, sizeof name);
    return _same(name, "Static") || _same(name, "Button");
}

void _localizeControls(HWND window, Section& section)
{
    std::vector<HWND> children;
    // EnumChildWindows visits all descendants, not just direct children, so nested controls are
    // collected as well.
    EnumChildWindows(window, &_collectChild, (LPARAM)&children);
    tstr text, shown;
    char key[16];
    for (HWND child : children) {
        if (!_isTranslatedClass(child))
            continue;
        WU_getWindowText(child, text);
        int id = GetDlgCtrlID(child);
        // Both -1 and its 16-bit form 0xFFFF mean a control without an id; both are keyed "-1".
        if (id == -1 || id == 0xFFFF)
            tstrcpy(key, sizeof key, "-1");
        else
            tsprintf(key, sizeof key, "%d", id);
        if (section.translate(key, text, shown))
            SetWindowTextA(child, shown);
    }
}

void _localizeMenu(HMENU menu, const char* parentKey, Section& section)
{
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        char text[MAX_MENU_TEXT + 1] = "";
        MENUITEMINFOA item;
        memset(&item, 0, sizeof item);
        item.cbSize = sizeof item;
        item.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
        item.dwTypeData = text;
        // cch bounds the copy, so longer item texts are cut to MAX_MENU_TEXT characters.
        item.cch = sizeof text;
        if (!GetMenuItemInfoA(menu, (UINT)position, TRUE, &item) || (item.fType & MFT_SEPARATOR))
            continue;
        tstrBuf<64> key;
        // A pop-up is keyed by its path rather than its command id. Example: under parent ">2",
        // position 3 gives ">2>3", which in turn becomes the parent key for its own items.
        if (item.hSubMenu)
            key.format("%s>%d", parentKey, position);
        else
            key.format("%d", (int)item.wID);
        tstr shown;
        // Bitmap and owner-drawn items are never translated, but their pop-ups are still walked
        // below.
        if ((item.fType & (MFT_BITMAP | MFT_OWNERDRAW)) == 0 && section.translate(key, text, shown)) {
            MENUITEMINFOA change;
            memset(&change, 0, sizeof change);
            change.cbSize = sizeof change;
            change.fMask = MIIM_TYPE;
            // MIIM_TYPE replaces the item's whole type, so the old flags are carried over and only
            // the text changes.
            change.fType = item.fType;
            change.dwTypeData = shown.buffer();
            BOOL set = SetMenuItemInfoA(menu, (UINT)position, TRUE, &change);
            VORN_ASSERT_MSG(set, "TMSG_localizeWindow: a menu item's text could not be set");
        }
        if (item.hSubMenu)
            _localizeMenu(item.hSubMenu, key, section);
    }
}

} // namespace

void TMSG_localizeWindow(HWND window, const char* templateName, bool firstPass)
{
    // The first pass acts only when recording. Otherwise only the refresh calls translate.
    bool recording = firstPass && TMSG_isRecording();
    if (firstPass && !recording)
        return;
    const char* path = TMSG_getLocalizeFile();
    if (path[0] == 0 || templateName == nullptr)
        return;
    FileLock lock;
    // When recording, an existing file is updated and a missing one is created; reading needs an
    // existing file.
    bool exists = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    tTable table;
    if (recording) {
        if (!table.open(path, exists ? TM_UPDATE : TM_CREATE, true))
            return;
    } else if (!exists || !table.open(path, TM_READ)) {
        return;
    }

    tstr title;
    WU_getWindowText(window, title);
    // A "%%" title is checked before any row is added, so such windows never get a section.
    if (strncmp(title, "%%", 2) == 0)
        return;
    tstr header;
    header.format("%s %s", WINDOW_MARKER, templateName);
    int headerRow = _findMarker(table, header, 0, table.getRowCount());
    int endRow;
    if (headerRow < 0) {
        if (!recording)
            return;
        // A new section is appended at the table's end after an empty separator row, with the
        // title as its reference and an #end row.
        table.appendRow("");
        headerRow = table.appendRow(header);
        table.setCell(2, headerRow, title);
        endRow = table.appendRow(END_MARKER);
    } else {
        // A header without a following #end is reported as a syntax error, and the window is left
        // untranslated.
        endRow = _findMarker(table, END_MARKER, headerRow + 1, table.getRowCount());
        if (endRow < 0) {
            TMSG_syntaxError();
            return;
        }
        if (recording)
            table.setCell(2, headerRow, title);
    }

    tstr newTitle;
    table.getCell(1, headerRow, newTitle);
    if (!newTitle.isEmpty())
        SetWindowTextA(window, newTitle);

    // The #menu marker is searched only inside this section. Controls are the rows between the
    // header and #menu, or up to #end when there is no menu part.
    int menuRow = _findMarker(table, MENU_MARKER, headerRow + 1, endRow);
    {
        // Both markers lie after the controls part, so each control row that gets inserted must
        // shift them down.
        int* followers[] = {&menuRow, &endRow};
        Section controls(table, headerRow + 1, menuRow >= 0 ? menuRow : endRow, followers, 2, recording);
        _localizeControls(window, controls);
    }

    HMENU menu = GetMenu(window);
    if (menu == nullptr)
        return;
    if (menuRow < 0) {
        if (!recording)
            return;
        // A missing #menu marker is inserted just before #end in the same way as _insert, so
        // endRow moves down by one.
        table.setWindow(-1, endRow, true);
        menuRow = table.appendRow(MENU_MARKER);
        table.setWindow(-1, -1, true);
        ++endRow;
    }
    // In the menu part only #end lies after the rows that can be inserted.
    int* followers[] = {&endRow};
    Section items(table, menuRow + 1, endRow, followers, 1, recording);
    _localizeMenu(menu, "", items);
    // Repaints the menu bar so that changed top-level texts show.
    DrawMenuBar(window);
}

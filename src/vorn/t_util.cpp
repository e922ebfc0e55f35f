// Desktop helpers: clipboard, main window, message boxes, file dialog, popup
// menus, interface font.
#include "t_util.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"
#include "tprofile.h"

#include <commdlg.h>
#include <string.h>

namespace {

const char DEFAULT_FILTER[] = "All files (*)";

HWND g_mainWindow = nullptr;

// The interface font and its two flags.
const char FONT_VALUE[] = "font";
const char DEFAULT_FONT_FACE[] = "Lucida Sans Unicode";
LOGFONTA g_font;
bool g_fontRead = false;
bool g_fontChosen = false;

// Another program may hold the clipboard for a moment: try for about a second.
bool _openClipboard(HWND owner)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        Sleep(20);
    }
    return false;
}

// A copy of the text in movable global memory, as the clipboard wants it.
HGLOBAL _globalCopy(const char* text)
{
    size_t size = strlen(text) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr)
        return nullptr;
    void* bytes = GlobalLock(memory);
    if (bytes == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    memcpy(bytes, text, size);
    GlobalUnlock(memory);
    return memory;
}

// One entry of a filter: its display text and pattern.
void _appendFilterEntry(const char* entry, int length, std::string& out)
{
    std::string text(entry, length);
    size_t open = text.rfind('(');
    size_t close = open == std::string::npos ? std::string::npos : text.find(')', open);
    if (close == std::string::npos) {
        out.append(text).append(1, '\0').append("*").append(1, '\0');
        return;
    }
    VORN_ASSERT_MSG(close + 1 == text.size(), "tselectFile: only TAB may follow a filter's \")\"");
    out.append(text, 0, close + 1).append(1, '\0');
    out.append(text, open + 1, close - open - 1).append(1, '\0');
}

} // namespace

// ---- Clipboard and main window

bool tsetClipboardText(const char* text)
{
    VORN_ASSERT(text != nullptr);
    if (text == nullptr)
        return false;
    // EmptyClipboard makes the opening window the owner; without one the
    // system may refuse the data, so a hidden window stands in.
    HWND owner = tmainWindow();
    HWND standIn = nullptr;
    if (owner == nullptr) {
        standIn = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        owner = standIn;
    }
    bool ok = false;
    if (_openClipboard(owner)) {
        HGLOBAL memory = _globalCopy(text);
        if (memory && EmptyClipboard() && SetClipboardData(CF_TEXT, memory))
            ok = true;
        else if (memory)
            GlobalFree(memory); // the clipboard did not take it
        CloseClipboard();
    }
    if (standIn)
        DestroyWindow(standIn);
    return ok;
}

void tsetMainWindow(HWND window)
{
    g_mainWindow = window;
}

HWND tmainWindow()
{
    if (g_mainWindow != nullptr && !IsWindow(g_mainWindow))
        g_mainWindow = nullptr;
    return g_mainWindow ? g_mainWindow : GetActiveWindow();
}

int tmessageBox(const char* text, const char* caption, UINT style)
{
    return MessageBoxA(tmainWindow(), text ? text : "", caption ? caption : VORN_productNames().caption,
                       style);
}

// ---- File dialog

std::string tfileDialogFilter(const char* filter)
{
    if (filter == nullptr || filter[0] == 0)
        filter = DEFAULT_FILTER;
    std::string out;
    const char* entry = filter;
    for (;;) {
        const char* end = strchr(entry, '\t');
        int length = end ? (int)(end - entry) : (int)strlen(entry);
        if (length > 0)
            _appendFilterEntry(entry, length, out);
        if (end == nullptr)
            break;
        entry = end + 1;
    }
    if (out.empty())
        return tfileDialogFilter(DEFAULT_FILTER);
    out.append(1, '\0');
    return out;
}

bool tselectFile(char* buffer, int size, bool save, const char* initialFolder, const char* filter,
                 const char* title)
{
    VORN_ASSERT(buffer != nullptr && size >= MAX_PATH);
    if (buffer == nullptr || size < MAX_PATH)
        return false;
    VORN_ASSERT((int)strnlen(buffer, size) < size);
    buffer[size - 1] = 0;

    // The dialog writes into a copy, so that a cancel leaves the caller's text alone.
    std::string path(buffer, strlen(buffer));
    if (!save)
        path.clear();
    path.resize(size, '\0');
    std::string filters = tfileDialogFilter(filter);

    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof ofn);
    // The 4.0 size: Windows 95 and NT 4 reject the larger structure.
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = tmainWindow();
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = &path[0];
    ofn.nMaxFile = (DWORD)size;
    ofn.lpstrInitialDir = initialFolder;
    ofn.lpstrTitle = title ? title : (save ? "Save to file" : "Select a file");
    // The dialog must not move the process's current folder.
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);

    // Only the save dialog asks before replacing a file.
    BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) {
        DWORD error = CommDlgExtendedError();
        VORN_ASSERT_MSG(error == 0, "tselectFile: the file dialog failed");
        return false;
    }
    tstrcpy(buffer, size, path.c_str());
    return true;
}

// ---- tPopupMenu

tPopupMenu::tPopupMenu() : m_menu(CreatePopupMenu()), m_owned(true)
{
    VORN_ASSERT_MSG(m_menu != nullptr, "tPopupMenu: cannot create a menu");
}

tPopupMenu::tPopupMenu(HMENU menu, bool owned) : m_menu(menu), m_owned(owned)
{
    VORN_ASSERT(menu != nullptr);
}

tPopupMenu::~tPopupMenu()
{
    if (m_owned && m_menu)
        DestroyMenu(m_menu);
}

void tPopupMenu::appendItem(const char* text, UINT commandId)
{
    BOOL ok = AppendMenuA(m_menu, MF_STRING, commandId, text);
    VORN_ASSERT_MSG(ok, "tPopupMenu::appendItem failed");
}

void tPopupMenu::insertSubmenu(int position, const char* text, tPopupMenu& submenu)
{
    BOOL ok = InsertMenuA(m_menu, (UINT)position, MF_BYPOSITION | MF_POPUP | MF_STRING,
                          (UINT_PTR)submenu.m_menu, text);
    VORN_ASSERT_MSG(ok, "tPopupMenu::insertSubmenu failed");
    if (ok)
        submenu.m_owned = false;
}

void tPopupMenu::appendSeparator()
{
    BOOL ok = AppendMenuA(m_menu, MF_SEPARATOR, 0, nullptr);
    VORN_ASSERT_MSG(ok, "tPopupMenu::appendSeparator failed");
}

bool tPopupMenu::track(HWND window, int x, int y)
{
    if (x == -99 && y == -99) {
        POINT mouse = {0, 0};
        GetCursorPos(&mouse);
        x = mouse.x;
        y = mouse.y;
    }
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    BOOL shown = TrackPopupMenu(m_menu, TPM_RIGHTBUTTON, x, y, 0, window, nullptr);
    // The window needs a message after the menu, or the next menu it shows
    // may not close when the user clicks elsewhere.
    PostMessageA(window, WM_NULL, 0, 0);
    return shown != 0;
}

// ---- Interface font

void tloadFontSettings()
{
    if (g_fontRead)
        return;
    g_fontRead = true;
    memset(&g_font, 0, sizeof g_font);
    g_font.lfHeight = -13;
    g_font.lfCharSet = DEFAULT_CHARSET;
    tstrcpy(g_font.lfFaceName, sizeof g_font.lfFaceName, DEFAULT_FONT_FACE);
    // Read-only: reading the font creates no key.
    tProfile profile(PF_READONLY);
    LOGFONTA stored;
    if (profile.getBinary(FONT_VALUE, &stored, (int)sizeof stored, nullptr)) {
        stored.lfFaceName[LF_FACESIZE - 1] = 0; // the value may lack the terminator
        g_font = stored;
        g_fontChosen = true;
    }
}

const LOGFONTA& tinterfaceFont()
{
    tloadFontSettings();
    return g_font;
}

bool tisFontChosen()
{
    tloadFontSettings();
    return g_fontChosen;
}

bool tchooseFont()
{
    tloadFontSettings();
    // The interface font is kept at 96 DPI; the font dialog works at the
    // screen's.
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    if (dpi <= 0)
        dpi = 96;
    LOGFONTA font = g_font;
    font.lfHeight = MulDiv(font.lfHeight, dpi, 96);
    CHOOSEFONTA choice;
    memset(&choice, 0, sizeof choice);
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = tmainWindow();
    choice.lpLogFont = &font;
    choice.Flags = CF_SCREENFONTS | CF_NOVERTFONTS | CF_INITTOLOGFONTSTRUCT;
    if (!ChooseFontA(&choice)) {
        DWORD error = CommDlgExtendedError();
        VORN_ASSERT_MSG(error == 0, "tchooseFont: the font dialog failed");
        return false;
    }
    font.lfHeight = MulDiv(font.lfHeight, 96, dpi);
    g_font = font;
    g_fontChosen = true;
    tProfile profile(0);
    bool stored = profile.setBinary(FONT_VALUE, &g_font, (int)sizeof g_font);
    if (!stored)
        tAssert::trace(TL_ERR, "tchooseFont: the font could not be stored");
    return true;
}

tFont::tFont() : m_height(0), m_charSet(-1), m_dpi(96), m_underline(false), m_font(nullptr)
{
}

tFont::~tFont()
{
    _deleteFont();
}

// The one place where the font is deleted.
void tFont::_deleteFont()
{
    if (m_font)
        DeleteObject(VORN_UNCOUNT(TC_GDIOBJECT, m_font));
    m_font = nullptr;
}

HFONT tFont::create(const char* face, int height, int charSet, int underline)
{
    if (face) {
        int length = (int)strlen(face);
        m_face.assign(face, length < LF_FACESIZE - 1 ? length : LF_FACESIZE - 1);
    }
    if (height != 0)
        m_height = height;
    if (charSet != -1)
        m_charSet = charSet;
    if (underline != -1)
        m_underline = underline != 0;
    _deleteFont();
    LOGFONTA font = tinterfaceFont();
    if (!m_face.isEmpty())
        tstrcpy(font.lfFaceName, sizeof font.lfFaceName, m_face);
    if (m_height != 0)
        font.lfHeight = m_height;
    if (m_charSet != -1)
        font.lfCharSet = (BYTE)m_charSet;
    font.lfUnderline = m_underline ? TRUE : FALSE;
    font.lfHeight = MulDiv(font.lfHeight, m_dpi, 96);
    m_font = VORN_COUNT(TC_GDIOBJECT, CreateFontIndirectA(&font));
    return m_font;
}

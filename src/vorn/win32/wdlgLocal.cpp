// DlgLocal: the regional options dialog.
#include "win32/wdlgLocal.h"

#include "win32/wresource.h"
#include "win32/wwindowUtil.h"

#include "t_assert.h"
#include "t_util.h"
#include "tmsg.h"

#include <string.h>

namespace {

const char TEMPLATE[] = "wdlgLocal";
// Limits the locale edit control; the buffers that hold a locale name add one byte for the
// terminator.
const int MAX_LOCALE = 100;
const int MAX_DESCRIPTION = 200;
// GAP and MARGIN are lengths at 96 DPI, scaled to the window's DPI in onInit.
const int GAP = 6;
const int MARGIN = 10;

// Maps an LOGFONTA lfCharSet value to the name shown in the font line.
struct CharsetName {
    int charSet;
    const char* name;
};

const CharsetName CHARSETS[] = {{0, "Western"},    {1, "default"},    {2, "symbol"},
                                {77, "Mac"},       {128, "Japanese"}, {129, "Hangul"},
                                {130, "Johab"},    {134, "GB2312"},   {136, "ChineseBig5"},
                                {161, "Greek"},    {162, "Turkish"},  {163, "Vietnamese"},
                                {177, "Hebrew"},   {178, "Arabic"},   {186, "Baltic"},
                                {204, "Cyrillic"}, {222, "Thai"},     {238, "Central European"},
                                {255, "OEM"}};

} // namespace

// m_title starts as an empty string so that SetWindowTextA always gets text. Null format and
// charset inputs select the English defaults.
DlgLocal::DlgLocal()
    : m_title(""), m_owner(nullptr), m_fontFormat(nullptr), m_defaultCharset(nullptr), m_window(this),
      m_bits(0)
{
}

void DlgLocal::charsetName(int charSet, tstr& out)
{
    // Linear search with the first match winning; a value not in the table, such as 99, gives
    // "#99".
    for (const CharsetName& known : CHARSETS) {
        if (known.charSet == charSet) {
            out = known.name;
            return;
        }
    }
    out.format("#%d", charSet);
}

void DlgLocal::fontDescription(const LOGFONTA& font, tstr& out, const char* format, const char* defaultName)
{
    tstr charset;
    // The caller's name is used only for DEFAULT_CHARSET; otherwise the table answers, and it
    // names DEFAULT_CHARSET "default".
    if (font.lfCharSet == DEFAULT_CHARSET && defaultName != nullptr)
        charset = defaultName;
    else
        charsetName(font.lfCharSet, charset);
    char text[MAX_DESCRIPTION + 1];
    // The format must take a string, an int and a string in that order: face "Tahoma", height -11
    // and charset 0 give "Tahoma,-11 (Western charset)".
    tsprintfQuiet(text, sizeof text, format ? format : "%s,%d (%s charset)", font.lfFaceName,
                  (int)font.lfHeight, charset.c_str());
    out = text;
}

int DlgLocal::run()
{
    // Reset so that each run reports only its own changes.
    m_bits = 0;
    if (!m_window.create(TEMPLATE, this, m_owner))
        return -1;
    return m_window.execute(false, true);
}

bool DlgLocal::execute()
{
    int bits = run();
    // bits > 0 rules out -1, whose set bits would otherwise pass the LOCALE_CHANGED test.
    if (bits > 0 && (bits & LOCALE_CHANGED))
        TMSG_reloadMessages();
    // A failed creation (-1) also returns true.
    return bits != 0;
}

void DlgLocal::onInit()
{
    HWND window = m_window.handle();
    // Lengths at 96 DPI, scaled to the window's.
    const tWindow& w = m_window;
    const int margin = w.scale(MARGIN), gap = w.scale(GAP);
    // Each control is placed relative to one placed earlier, so the order of these calls matters.
    m_window.moveControl(IDC_LOCAL_FONT_LABEL, margin, margin, true);
    m_window.placeControl(IDC_LOCAL_FONT, IDC_LOCAL_FONT_LABEL, 1, 0, gap, 0);
    m_window.placeControl(IDC_LOCAL_CHANGE_FONT, IDC_LOCAL_FONT, 2, 0, gap, 0);
    m_window.placeControl(IDC_LOCAL_FILE, IDC_LOCAL_FONT, 0, 3, 0, margin);
    WU_setWordBreakMode(GetDlgItem(window, IDC_LOCAL_FILE), 2);
    m_window.placeControl(IDC_LOCAL_FILE_LABEL, IDC_LOCAL_FILE, -1, 0, gap, w.scale(2));
    m_window.placeControl(IDC_LOCAL_SELECT_FILE, IDC_LOCAL_FILE, 1, 0, gap, 0);
    m_window.placeControl(IDC_LOCAL_LOCALE, IDC_LOCAL_FILE, 0, 3, 0, margin);
    m_window.placeControl(IDC_LOCAL_LOCALE_LABEL, IDC_LOCAL_LOCALE, -2, 0, gap, 0);
    m_window.placeControl(IDC_LOCAL_LOCALE_HINT, IDC_LOCAL_LOCALE, 0, 1, 0, w.scale(2));
    // The hint stays hidden and disabled until _applyLocale rejects a name.
    EnableWindow(GetDlgItem(window, IDC_LOCAL_LOCALE_HINT), FALSE);
    ShowWindow(GetDlgItem(window, IDC_LOCAL_LOCALE_HINT), SW_HIDE);
    RECT close;
    m_window.getControlRect(IDOK, close);
    // OK's height is read before it is moved and is used in its placement.
    m_window.placeControl(IDOK, IDC_LOCAL_LOCALE, 3, 0, gap, (close.bottom - close.top) + margin);
    m_window.fitToControl(IDOK, margin);
    // EM_LIMITTEXT keeps the typed locale within MAX_LOCALE, so the buffer in _applyLocale holds
    // it whole with its terminator.
    SendDlgItemMessageA(window, IDC_LOCAL_LOCALE, EM_LIMITTEXT, MAX_LOCALE, 0);
}

void DlgLocal::onLocalize()
{
    HWND window = m_window.handle();
    SetWindowTextA(window, m_title);
    char locale[MAX_LOCALE + 1];
    TMSG_getMbcsLocale(locale, sizeof locale);
    SetDlgItemTextA(window, IDC_LOCAL_LOCALE, locale);
    _showFont();
    SetDlgItemTextA(window, IDC_LOCAL_FILE, TMSG_getLocalizeFile());
}

void DlgLocal::_showFont()
{
    tstr description;
    fontDescription(tinterfaceFont(), description, m_fontFormat, m_defaultCharset);
    SetDlgItemTextA(m_window.handle(), IDC_LOCAL_FONT, description);
}

bool DlgLocal::onCommand(int id, int code)
{
    switch (id) {
    case IDC_LOCAL_CHANGE_FONT:
        _changeFont();
        return true;
    case IDC_LOCAL_SELECT_FILE:
        _selectFile();
        return true;
    case IDOK:
        _close();
        return true;
    case IDCANCEL:
        // Cancel still reports m_bits: font and file changes already made stay in effect. A locale
        // typed but not applied is dropped.
        m_window.close(m_bits, false);
        return true;
    }
    return false;
}

void DlgLocal::_setBit(int bit)
{
    // Bits accumulate, and repeating a change sets the same bit again.
    m_bits |= bit;
    // The close box ends the dialog with what changed, too.
    m_window.setResult(m_bits);
}

void DlgLocal::_changeFont()
{
    // A false result from tchooseFont means nothing changed, so neither the line nor the bits are
    // touched.
    if (!tchooseFont())
        return;
    _showFont();
    _setBit(FONT_CHANGED);
}

void DlgLocal::_selectFile()
{
    if (!TMSG_reload())
        return;
    SetDlgItemTextA(m_window.handle(), IDC_LOCAL_FILE, TMSG_getLocalizeFile());
    _setBit(FILE_CHANGED);
}

void DlgLocal::_close()
{
    // OK closes only when the typed locale is unchanged or accepted.
    if (!_applyLocale())
        return;
    m_window.close(m_bits, false);
}

// False when the run time refuses the name: the hint shows and the dialog stays.
bool DlgLocal::_applyLocale()
{
    HWND window = m_window.handle();
    char typed[MAX_LOCALE + 1] = "";
    GetDlgItemTextA(window, IDC_LOCAL_LOCALE, typed, sizeof typed);
    char current[MAX_LOCALE + 1];
    TMSG_getMbcsLocale(current, sizeof current);
    // An unchanged locale is not set again and sets no bit.
    if (strcmp(typed, current) == 0)
        return true;
    // On refusal the hint shows, focus returns to the edit and the system beeps; the dialog stays
    // open for another try.
    if (!TMSG_setMbcsLocale(typed)) {
        ShowWindow(GetDlgItem(window, IDC_LOCAL_LOCALE_HINT), SW_SHOW);
        SetFocus(GetDlgItem(window, IDC_LOCAL_LOCALE));
        MessageBeep(MB_OK);
        return false;
    }
    _setBit(LOCALE_CHANGED);
    return true;
}

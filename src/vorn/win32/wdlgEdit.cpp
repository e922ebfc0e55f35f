// DlgEdit: the text editor on the blank template.
#include "win32/wdlgEdit.h"

#include "win32/wresource.h"
#include "win32/wwindowUtil.h"

#include "t_assert.h"

namespace {

const char TEMPLATE[] = "tBlankDlg";
// The outcome of Cancel and of the close box; editText reports success only for 0, the outcome
// _accept closes with, so any other value counts as not confirmed.
const int CANCELLED = -2;
const int MARGIN = 10;

} // namespace

DlgEdit::DlgEdit()
    : m_okText("OK"), m_cancelText("Cancel"), m_defaultTitle(""), m_maxLength(-1), m_owner(nullptr),
      m_window(this), m_edit(nullptr), m_lines(1), m_width(DEFAULT_WIDTH), m_prompt(""), m_title(""),
      m_result(nullptr)
{
}

bool DlgEdit::editText(tstr& result, const char* prompt, const char* title, int lines, int width)
{
    // m_result points at the caller's string only for the dialog's run: onInit fills the field
    // from it, _accept writes the typed text back, and it is reset to null once execute returns.
    m_result = &result;
    m_prompt = prompt ? prompt : "";
    m_title = title ? title : "";
    // Out-of-range arguments are clamped: lines below 1 become 1, and a width of 0 or less becomes
    // DEFAULT_WIDTH.
    m_lines = lines < 1 ? 1 : lines;
    m_width = width > 0 ? width : DEFAULT_WIDTH;
    if (!m_window.create(TEMPLATE, this, m_owner))
        return false;
    int outcome = m_window.execute(false, true);
    m_result = nullptr;
    return outcome == 0;
}

void DlgEdit::onInit()
{
    m_window.setResult(CANCELLED); // the close box cancels too
    // Lengths at 96 DPI, scaled to the window's.
    tWindow& w = m_window;
    // Buttons and prompt get placeholder sizes and positions here; onLocalize sizes the prompt to
    // its text and lays out the field and buttons relative to it.
    w.createControl(IDOK, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, m_okText, w.scale(BUTTON_WIDTH),
                    w.scale(BUTTON_HEIGHT), 0, 0);
    w.createControl(IDCANCEL, "Button", BS_PUSHBUTTON | WS_TABSTOP, 0, m_cancelText, w.scale(BUTTON_WIDTH),
                    w.scale(BUTTON_HEIGHT), 0, 0);
    w.createControl(IDC_EDIT_PROMPT, "Static", SS_LEFT, 0, m_prompt, w.scale(10), w.scale(10),
                    w.scale(MARGIN), w.scale(5));
    DWORD style = WS_TABSTOP | WS_BORDER;
    if (m_lines == 1)
        style |= ES_AUTOHSCROLL;
    else
        style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | ES_WANTRETURN;
    // The border comes from WS_EX_CLIENTEDGE, so the plain WS_BORDER bit is stripped; the 20-pixel
    // height is provisional until onLocalize sets one line-height per line.
    m_edit = m_window.createControl(IDC_EDIT_TEXT, "Edit", style & ~WS_BORDER, WS_EX_CLIENTEDGE,
                                    m_result ? m_result->c_str() : "", w.scale(m_width), w.scale(20),
                                    w.scale(MARGIN), w.scale(20));
    // Only a non-negative m_maxLength sends EM_LIMITTEXT; the default -1 leaves the control's own
    // limit.
    if (m_maxLength >= 0)
        SendMessageA(m_edit, EM_LIMITTEXT, (WPARAM)m_maxLength, 0);
    // The tab order follows creation: the field first.
    SetWindowPos(m_edit, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(m_edit);
    // One line is typed over; a list is added to, not replaced by a key.
    if (m_lines == 1)
        SendMessageA(m_edit, EM_SETSEL, 0, -1);
    else
        SendMessageA(m_edit, EM_SETSEL, 0, 0);
}

void DlgEdit::onLocalize()
{
    HWND window = m_window.handle();
    SetWindowTextA(window, m_title[0] ? m_title : m_defaultTitle);
    HWND prompt = GetDlgItem(window, IDC_EDIT_PROMPT);
    int promptWidth = 0, promptHeight = 0;
    WU_getTextExtent(prompt, &promptWidth, &promptHeight);
    SetWindowPos(prompt, nullptr, 0, 0, promptWidth, promptHeight, SWP_NOMOVE | SWP_NOZORDER);
    // A prompt wider than the field would be cut at the dialog's edge.
    const tWindow& w = m_window;
    int fieldWidth = w.scale(m_width);
    int width = fieldWidth > promptWidth ? fieldWidth : promptWidth;
    // One line-height per line plus 6 scaled pixels: with 3 lines of 16 pixels at 96 DPI the field
    // is 54 pixels tall.
    int height = WU_getLineHeight(m_edit) * m_lines + w.scale(6);
    SetWindowPos(m_edit, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    m_window.placeControl(IDC_EDIT_TEXT, IDC_EDIT_PROMPT, 0, 1, 0, w.scale(3));
    m_window.placeControl(IDOK, IDC_EDIT_TEXT, 0, 3, 0, w.scale(MARGIN));
    m_window.placeControl(IDCANCEL, IDOK, -3, 0, w.scale(MARGIN), 0);
    m_window.fitToControl(IDOK, w.scale(MARGIN));
    // The template was centred at its own size.
    RECT frame, area;
    GetWindowRect(window, &frame);
    HWND owner = GetWindow(window, GW_OWNER);
    // Centres over the owner, or over the work area when there is no owner or its rectangle can't
    // be read: a 400-pixel frame over an area from 0 to 1920 goes to x 760.
    if (owner == nullptr || !GetWindowRect(owner, &area))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    m_window.moveTo(area.left + (area.right - area.left - (frame.right - frame.left)) / 2,
                    area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2, true, false);
}

bool DlgEdit::onCommand(int id, int code)
{
    switch (id) {
    case IDOK:
        _accept();
        return true;
    case IDCANCEL:
        m_window.close(CANCELLED, false);
        return true;
    }
    return false;
}

void DlgEdit::_accept()
{
    VORN_ASSERT_MSG(m_result != nullptr, "DlgEdit: no result string");
    // The typed text is copied out only while a result string is set; the close with 0 follows
    // either way.
    if (m_result)
        WU_getWindowText(m_edit, *m_result);
    m_window.close(0, false);
}

// DlgAbout: the about box, modal or timed in its own thread.
#include "win32/wdlgAbout.h"

#include "win32/wresource.h"
#include "win32/wwindowUtil.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"

const char TC_DLGABOUT[] = "DlgAbout";

std::atomic<bool> DlgAbout::s_showAtStartup(true);
std::atomic<DlgAbout*> DlgAbout::s_showing(nullptr);
std::atomic<HWND> DlgAbout::s_showingWindow(nullptr);

namespace {

const char TEMPLATE[] = "wdlgAbout";
const char ABOUT_FILE[] = "about.txt";
const DWORD WAIT_STEP_MS = 10;

// A multi-line edit control breaks lines at CR LF only: lone line feeds of a
// file written elsewhere become CR LF.
void withWindowsLineEnds(const char* text, tstr& out)
{
    out = "";
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r'))
            out.append("\r");
        out.append(p, 1);
    }
}

} // namespace

DlgAbout::DlgAbout(const tAboutTexts& texts, const char* text, bool checkBox, HWND owner)
    : m_window(this), m_owner(owner), m_checkBox(checkBox), m_texts(texts), m_text(text ? text : ""),
      m_timeout(0)
{
}

DlgAbout::~DlgAbout()
{
}

void DlgAbout::show(const tAboutTexts& texts, const char* text, int timeoutSeconds, bool* showAtStartup,
                    HWND owner)
{
    tAssert::trace(TL_CALLS, "+DlgAbout::show(timeout=%d)", timeoutSeconds);
    DlgAbout* box = VORN_COUNT(TC_DLGABOUT, new DlgAbout(texts, text, showAtStartup != nullptr, owner));
    if (showAtStartup)
        s_showAtStartup = *showAtStartup;
    // The window's font is read once, without a lock: here, on the caller's thread.
    tinterfaceFont();
    if (timeoutSeconds > 0) {
        DlgAbout* none = nullptr;
        if (!s_showing.compare_exchange_strong(none, box)) {
            delete VORN_UNCOUNT(TC_DLGABOUT, box);
        } else {
            box->m_timeout = timeoutSeconds;
            tAssert::trace(TL_CALLS | TL_TIME, "DlgAbout::show: starting dlg box thread");
            if (box->m_thread.start(box, &DlgAbout::_timeOutFunc)) {
                Sleep(100);
            } else {
                s_showing = nullptr;
                delete VORN_UNCOUNT(TC_DLGABOUT, box);
            }
        }
    } else {
        box->_run();
        delete VORN_UNCOUNT(TC_DLGABOUT, box);
    }
    if (showAtStartup)
        *showAtStartup = s_showAtStartup;
    tAssert::trace(TL_CALLS, "-DlgAbout::show");
}

bool DlgAbout::_run()
{
    if (!m_window.create(TEMPLATE, this, m_owner))
        return false;
    m_window.execute(false, true);
    return true;
}

void DlgAbout::_timeOutFunc()
{
    tAssert::trace(TL_CALLS | TL_TIME, "+DlgAbout::_timeOutFunc. m_timeout=%d", m_timeout);
    m_window.setTimeout((UINT)m_timeout * 1000);
    if (m_window.create(TEMPLATE, this, m_owner)) {
        s_showingWindow = m_window.handle();
        m_window.execute(false, true);
        s_showingWindow = nullptr;
    }
    tAssert::trace(TL_CALLS, "-DlgAbout::_timeOutFunc");
    delete VORN_UNCOUNT(TC_DLGABOUT, this);
    // Last: the program may end as soon as this is seen, and must find
    // nothing of the box left.
    s_showing = nullptr;
}

bool DlgAbout::waitUntilClosed(DWORD limitMs)
{
    tAssert::trace(TL_CALLS | TL_TIME, "+DlgAbout::waitUntilClosed");
    DWORD start = GetTickCount();
    bool closing = false;
    while (s_showing.load() != nullptr) {
        DWORD waited = GetTickCount() - start;
        if (!closing && waited >= limitMs) {
            // Kept open too long (the user clicked into it and left): the
            // program must not stay behind it.
            HWND window = showingWindow();
            if (window)
                PostMessageA(window, WM_CLOSE, 1, 0);
            closing = true;
            start = GetTickCount();
            limitMs = 5000;
        } else if (closing && waited >= limitMs) {
            tAssert::trace(TL_ERR, " DlgAbout::waitUntilClosed: the about box did not close");
            break;
        }
        Sleep(WAIT_STEP_MS);
    }
    tAssert::trace(TL_CALLS | TL_TIME, "-DlgAbout::waitUntilClosed");
    return s_showing.load() == nullptr;
}

void DlgAbout::onLocalize()
{
    HWND window = m_window.handle();
    SetWindowTextA(window, m_texts.title);
    SetDlgItemTextA(window, IDC_ABOUT_NAME, m_texts.name);
    m_nameFont.setDpi(m_window.dpi());
    m_nameFont.create(nullptr, tinterfaceFont().lfHeight * 3 / 2);
    SendDlgItemMessageA(window, IDC_ABOUT_NAME, WM_SETFONT, (WPARAM)m_nameFont.handle(), TRUE);
    SetDlgItemTextA(window, IDC_ABOUT_VERSION, m_texts.version);
    SetDlgItemTextA(window, IDC_ABOUT_RIGHTS, m_texts.rights);
    SetDlgItemTextA(window, IDC_ABOUT_SLOGAN, m_texts.description);
    SetDlgItemTextA(window, IDC_ABOUT_AT_STARTUP, m_texts.showAtStartup);
    if (!m_checkBox)
        m_window.removeControl(IDC_ABOUT_AT_STARTUP);
    else
        CheckDlgButton(window, IDC_ABOUT_AT_STARTUP, s_showAtStartup ? BST_CHECKED : BST_UNCHECKED);
    _fillTextBox();
    SetFocus(GetDlgItem(window, IDOK));
}

void DlgAbout::_fillTextBox()
{
    HWND window = m_window.handle();
    tstr path, file;
    tjoinPath(texeFolder(), ABOUT_FILE, path);
    bool read = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && treadTextFile(path, file);
    if (!read && m_text.isEmpty()) {
        m_window.removeControl(IDC_ABOUT_TEXT, {IDC_ABOUT_AT_STARTUP});
        return;
    }
    HWND box = GetDlgItem(window, IDC_ABOUT_TEXT);
    tstr text;
    withWindowsLineEnds(m_text, text);
    SetWindowTextA(box, text);
    if (read) {
        withWindowsLineEnds(file, text);
        WU_appendWindowText(box, text);
    }
}

void DlgAbout::_takeCheckBox()
{
    if (m_checkBox && m_window.handle())
        s_showAtStartup = IsDlgButtonChecked(m_window.handle(), IDC_ABOUT_AT_STARTUP) == BST_CHECKED;
}

bool DlgAbout::onCommand(int id, int code)
{
    if (id == IDOK) {
        _takeCheckBox();
        m_window.close(m_window.result(), false);
        return true;
    }
    // The user is doing something in the box: it stays until closed.
    m_window.stopCloseTimer();
    return false;
}

void DlgAbout::onMouseButton(int event, int x, int y)
{
    m_window.stopCloseTimer();
}

// However the box closes (OK, the close box, its timer, the program's end),
// the check box's state is the user's last word.
bool DlgAbout::canClose(bool systemShutdown)
{
    _takeCheckBox();
    return true;
}

// tTooltip over the common controls' tooltip window.
#include "win32/wtooltip.h"

#include "win32/wwindowUtil.h"

#include "t_assert.h"
#include "t_count.h"

#include <commctrl.h>
#include <string.h>

tTooltip::tTooltip()
{
    VORN_COUNT(TC_TTOOLTIP, this);
    // TTS_ALWAYSTIP shows tips even when the owner is inactive, and TTS_NOPREFIX keeps '&' in
    // texts as typed.
    m_tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, WU_instance(), nullptr);
    VORN_ASSERT_MSG(m_tooltip != nullptr, "tTooltip: the tooltip window could not be made");
}

tTooltip::~tTooltip()
{
    if (m_tooltip)
        DestroyWindow(m_tooltip);
    VORN_UNCOUNT(TC_TTOOLTIP, this);
}

namespace {

// The tool record of a control: the first version (44 bytes in a 32-bit
// program), which every version of the common controls accepts.
void _toolRecord(TTTOOLINFOA& tool, HWND control, const char* text)
{
    memset(&tool, 0, sizeof tool);
    // Because cbSize is the first version's size, fields of later versions are not sent.
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = control;
    tool.uId = (UINT_PTR)control;
    tool.hinst = WU_instance();
    tool.lpszText = (char*)text;
}

} // namespace

bool tTooltip::addTool(HWND control, const char* text)
{
    if (m_tooltip == nullptr)
        return false;
    TTTOOLINFOA tool;
    _toolRecord(tool, control, text);
    return SendMessageA(m_tooltip, TTM_ADDTOOLA, 0, (LPARAM)&tool) != FALSE;
}

bool tTooltip::setTool(HWND control, const char* text)
{
    if (m_tooltip == nullptr)
        return false;
    TTTOOLINFOA tool;
    // The lookup without text only asks whether the control is registered. An unregistered control
    // is added instead.
    _toolRecord(tool, control, nullptr);
    if (!SendMessageA(m_tooltip, TTM_GETTOOLINFOA, 0, (LPARAM)&tool))
        return addTool(control, text);
    _toolRecord(tool, control, text);
    // The result of the update is not checked, so this always returns true.
    SendMessageA(m_tooltip, TTM_UPDATETIPTEXTA, 0, (LPARAM)&tool);
    return true;
}

int tTooltip::toolCount() const
{
    // Without a tooltip window the count is 0.
    return m_tooltip ? (int)SendMessageA(m_tooltip, TTM_GETTOOLCOUNT, 0, 0) : 0;
}

// tTooltip: one tooltip window that shows a text over each of the controls
// registered with it.
//
//     tTooltip* tips = new tTooltip();          // counts itself as "tTooltip"
//     tips->addTool(GetDlgItem(dialog, IDC_CONFIRM), text);
//     ...
//     delete tips;
#pragma once

#include <windows.h>

class tTooltip {
public:
    // A topmost tooltip window without owner that always shows and shows
    // "&" as it is.
    tTooltip();
    ~tTooltip();

    // Registers `control` (by its handle; the tooltip subclasses it) with
    // its text. The text is used by pointer: it must stay valid while the
    // tooltip lives. False when the tooltip refused it.
    bool addTool(HWND control, const char* text);
    // Registers `control`, or gives a registered one its new text.
    bool setTool(HWND control, const char* text);
    HWND handle() const { return m_tooltip; }
    int toolCount() const;

private:
    tTooltip(const tTooltip&);
    tTooltip& operator=(const tTooltip&);

    HWND m_tooltip;
};

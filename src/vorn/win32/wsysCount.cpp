// Counted device contexts and GDI objects.
#include "win32/wsysCount.h"

#include "t_count.h"

// The tBrush is counted before the brush is made, so the destructor's uncount of `this` always has
// a matching count, whether or not CreateSolidBrush succeeded.
tBrush::tBrush(COLORREF colour) : m_brush(nullptr), m_colour(colour)
{
    VORN_COUNT(TC_TBRUSH, this);
    m_brush = VORN_COUNT(TC_GDIOBJECT, CreateSolidBrush(colour));
}

tBrush::~tBrush()
{
    // A null brush is not deleted.
    if (m_brush)
        DeleteObject(VORN_UNCOUNT(TC_GDIOBJECT, m_brush));
    VORN_UNCOUNT(TC_TBRUSH, this);
}

HDC WSYS_getDC(HWND window)
{
    return VORN_COUNT(TC_GETDC, GetDC(window));
}

void WSYS_releaseDC(HWND window, HDC dc)
{
    if (dc)
        ReleaseDC(window, (HDC)TCOUNT::uncount(TC_GETDC, dc, true));
}

HDC WSYS_beginPaint(HWND window, PAINTSTRUCT* paint)
{
    return VORN_COUNT(TC_BEGINPAINT, BeginPaint(window, paint));
}

void WSYS_endPaint(HWND window, PAINTSTRUCT* paint)
{
    // The device context is uncounted before EndPaint, while paint->hdc still holds the handle
    // BeginPaint returned.
    TCOUNT::uncount(TC_BEGINPAINT, paint->hdc, true);
    EndPaint(window, paint);
}

HGDIOBJ WSYS_select(HDC dc, HGDIOBJ object)
{
    HGDIOBJ old = SelectObject(dc, object);
    // HGDI_ERROR becomes null, so a failed selection counts nothing and WSYS_restore, which skips
    // null, restores nothing.
    if (old == HGDI_ERROR)
        return nullptr;
    return VORN_COUNT(TC_OLDGDIOBJECT, old);
}

void WSYS_restore(HDC dc, HGDIOBJ old)
{
    if (old)
        SelectObject(dc, VORN_UNCOUNT(TC_OLDGDIOBJECT, old));
}

// Counted wrappers of device contexts and GDI objects: each creation or
// acquisition is registered with the resource counters (t_count.h) and each
// release unregistered, so that a leaked brush or device context shows in the
// leak report at the end of the program.
#pragma once

#include <windows.h>

// A solid brush. The object counts itself as "tBrush" and its handle as
// "GdiObject"; both are released with it.
class tBrush {
public:
    explicit tBrush(COLORREF colour);
    ~tBrush();

    HBRUSH handle() const { return m_brush; }
    COLORREF colour() const { return m_colour; }

private:
    tBrush(const tBrush&);
    tBrush& operator=(const tBrush&);

    HBRUSH m_brush;
    COLORREF m_colour;
};

// GetDC / ReleaseDC of a window, counted as "GetDC".
HDC WSYS_getDC(HWND window);
void WSYS_releaseDC(HWND window, HDC dc);
// BeginPaint / EndPaint, counted as "BeginPaint".
HDC WSYS_beginPaint(HWND window, PAINTSTRUCT* paint);
void WSYS_endPaint(HWND window, PAINTSTRUCT* paint);
// SelectObject, counting the object selected out as "OldGdiObject" until it
// is selected back with WSYS_restore. Null when the selection failed.
HGDIOBJ WSYS_select(HDC dc, HGDIOBJ object);
void WSYS_restore(HDC dc, HGDIOBJ old);

// tGauge: a horizontal progress bar with an optional centred text, painted
// into a rectangle of a window it does not own. The owner calls paint() from
// its onPaint and sets m_value and m_text (under its own lock when another
// thread paints).
//
// The bar is divided into zones, each up to a limit and with its colour. The
// part of a zone the value has reached is filled with the zone's colour, the
// rest with a dimmed colour: each component c becomes (c + 512) / 5.
//
//     tGauge gauge(rect);
//     gauge.addZone(100, RGB(50, 255, 130));
//     gauge.m_value = 25;
//     gauge.paint(paintContext);
#pragma once

#include "t_string.h"

#include <windows.h>

#include <vector>

class tBrush;
class tPaintContext;

// One filled stretch of the bar: x from left to right (right excluded).
struct tGaugeBand {
    int left;
    int right;
    COLORREF colour;
};

class tGauge {
public:
    // A gauge on `rect` (client coordinates of the owner) without zones.
    explicit tGauge(const RECT& rect);
    ~tGauge();

    // Appends a zone up to `limit`, which must be above the last one
    // (assertion otherwise, and the zone is not added).
    void addZone(double limit, COLORREF colour);
    // Paints frame, bands and text. A gauge without zones gets one up to
    // 100 in white first.
    void paint(tPaintContext& paint);
    // The same on a device context of the caller's.
    void paintOn(HDC dc);

    // The bands the bar is filled with, from left to right, for the current
    // value; the band runs from rect.top + 1 to rect.bottom - 1.
    void bands(std::vector<tGaugeBand>& out) const;
    // The dimmed version of a colour.
    static COLORREF dimmed(COLORREF colour);

    double maximum() const { return m_max; }
    const RECT& rect() const { return m_rect; }
    int zoneCount() const { return (int)m_zones.size(); }

    double m_value; // the current value, 0 at first
    tstr m_text;    // drawn over the bar; empty: no text
    HFONT m_font;   // the text's font; null: the font already selected

private:
    tGauge(const tGauge&);
    tGauge& operator=(const tGauge&);

    struct Zone;
    int _position(double value) const;

    double m_max;
    RECT m_rect;
    std::vector<Zone*> m_zones;
    tBrush* m_frame;
};

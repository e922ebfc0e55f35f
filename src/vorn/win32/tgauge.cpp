// tGauge: zones, bands and painting.
#include "win32/tgauge.h"

#include "win32/twindow.h"
#include "win32/wsysCount.h"

#include "t_assert.h"
#include "t_count.h"

struct tGauge::Zone {
    // Both brushes are made once per zone, so paintOn() can fill each band with a brush that
    // already exists by matching the band's colour.
    Zone(double limit, COLORREF colour) : m_limit(limit), m_brush(colour), m_dimmed(tGauge::dimmed(colour)) {}
    double m_limit;
    tBrush m_brush;
    tBrush m_dimmed;
};

tGauge::tGauge(const RECT& rect) : m_value(0), m_font(nullptr), m_max(0), m_rect(rect), m_frame(nullptr)
{
    m_frame = new tBrush(RGB(0, 0, 0));
}

tGauge::~tGauge()
{
    // Each zone was counted under TC_ZONE when addZone() made it, so it is uncounted as it is
    // deleted.
    for (Zone* zone : m_zones)
        delete VORN_UNCOUNT(TC_ZONE, zone);
    delete m_frame;
}

// Each component moves toward a light grey: 0 becomes 512 / 5 = 102 and 255 becomes 767 / 5 = 153,
// so every dimmed colour lies between 102 and 153.
COLORREF tGauge::dimmed(COLORREF colour)
{
    return RGB((GetRValue(colour) + 512) / 5, (GetGValue(colour) + 512) / 5, (GetBValue(colour) + 512) / 5);
}

void tGauge::addZone(double limit, COLORREF colour)
{
    // m_max starts at 0, so the first limit must be above 0 and each later one above the one
    // before. Those limits give the zones their order.
    VORN_ASSERT_MSG(limit > m_max, "tGauge::addZone: a zone's limit must be above the previous one");
    if (!(limit > m_max))
        return;
    m_zones.push_back(VORN_COUNT(TC_ZONE, new Zone(limit, colour)));
    m_max = limit;
}

int tGauge::_position(double value) const
{
    // Maps 0..m_max onto the width less one pixel. With left 0, right 201 and m_max 100, the value
    // 25 lands at 0 + 200 * 25 / 100 = 50.
    return m_rect.left + (int)((double)(m_rect.right - m_rect.left - 1) * value / m_max);
}

void tGauge::bands(std::vector<tGaugeBand>& out) const
{
    out.clear();
    if (m_zones.empty())
        return;
    // A value above the last limit fills the whole inside of the frame with the last zone's full
    // colour.
    if (m_value > m_max) {
        out.push_back(tGaugeBand{m_rect.left + 1, m_rect.right - 1, m_zones.back()->m_brush.colour()});
        return;
    }
    // The reached part, zone by zone, up to the first zone above the value.
    int start = m_rect.left + 1;
    size_t zone = 0;
    for (; zone < m_zones.size(); ++zone) {
        double limit = m_zones[zone]->m_limit;
        int end = _position(limit < m_value ? limit : m_value);
        if (end < start)
            end = start;
        out.push_back(tGaugeBand{start, end, m_zones[zone]->m_brush.colour()});
        start = end;
        // A limit equal to the value does not stop the loop. The next zone then adds a zero-width
        // band, and its dimmed rest starts exactly at the value.
        if (limit > m_value)
            break;
    }
    // The rest of that zone and the zones after it, dimmed.
    for (; zone < m_zones.size(); ++zone) {
        int end = _position(m_zones[zone]->m_limit);
        if (end < start)
            end = start;
        out.push_back(tGaugeBand{start, end, m_zones[zone]->m_dimmed.colour()});
        start = end;
    }
}

void tGauge::paint(tPaintContext& paint)
{
    paintOn(paint.getDC());
}

void tGauge::paintOn(HDC dc)
{
    // This also sets m_max to 100, so m_value counts in percent.
    if (m_zones.empty())
        addZone(100, RGB(255, 255, 255));
    FrameRect(dc, &m_rect, m_frame->handle());
    std::vector<tGaugeBand> filled;
    bands(filled);
    for (const tGaugeBand& band : filled) {
        if (band.right <= band.left)
            continue;
        RECT area = {band.left, m_rect.top + 1, band.right, m_rect.bottom - 1};
        // The brush of the band's colour: one of the zones' own.
        HBRUSH brush = nullptr;
        for (const Zone* zone : m_zones) {
            if (zone->m_brush.colour() == band.colour)
                brush = zone->m_brush.handle();
            else if (zone->m_dimmed.colour() == band.colour)
                brush = zone->m_dimmed.handle();
            if (brush)
                break;
        }
        if (brush)
            FillRect(dc, &area, brush);
    }
    if (m_text.isEmpty())
        return;
    HGDIOBJ old = m_font ? WSYS_select(dc, m_font) : nullptr;
    SetTextColor(dc, RGB(0, 0, 0));
    int mode = SetBkMode(dc, TRANSPARENT);
    RECT area = {m_rect.left + 4, m_rect.top, m_rect.right - 2, m_rect.bottom};
    DrawTextA(dc, m_text, -1, &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SetBkMode(dc, mode);
    WSYS_restore(dc, old);
}

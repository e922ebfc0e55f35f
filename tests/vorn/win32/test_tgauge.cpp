// The gauge control: its bands per zone, the dimmed colours, and the pixels
// it paints.
#include "win32/tgauge.h"

#include "assert_capture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {

const COLORREF GREEN = RGB(50, 255, 130);
const COLORREF RED = RGB(255, 0, 0);
const COLORREF BLUE = RGB(0, 0, 255);

std::vector<tGaugeBand> bandsOf(const tGauge& gauge)
{
    std::vector<tGaugeBand> bands;
    gauge.bands(bands);
    return bands;
}

} // namespace

// Found by argument-dependent lookup: tGaugeBand is in the global namespace.
bool operator==(const tGaugeBand& a, const tGaugeBand& b)
{
    return a.left == b.left && a.right == b.right && a.colour == b.colour;
}

std::ostream& operator<<(std::ostream& out, const tGaugeBand& band)
{
    return out << "[" << band.left << "," << band.right << ") #" << std::hex << band.colour << std::dec;
}

TEST(Gauge, DimmedColours)
{
    EXPECT_EQ(tGauge::dimmed(RGB(255, 255, 255)), RGB(153, 153, 153));
    EXPECT_EQ(tGauge::dimmed(RGB(0, 0, 0)), RGB(102, 102, 102));
    EXPECT_EQ(tGauge::dimmed(GREEN), RGB(112, 153, 128));
}

// A bar 201 pixels wide: value v reaches left + 200 * v / max.
TEST(Gauge, OneZoneFilledUpToTheValue)
{
    RECT rect = {10, 5, 211, 25};
    tGauge gauge(rect);
    gauge.addZone(100, GREEN);
    const COLORREF dim = tGauge::dimmed(GREEN);
    const struct {
        double value;
        std::vector<tGaugeBand> bands;
    } cases[] = {
        // Painted before any value: all dimmed.
        {0, {{11, 11, GREEN}, {11, 210, dim}}},
        {25, {{11, 60, GREEN}, {60, 210, dim}}},
        {100, {{11, 210, GREEN}}},
        // Beyond the scale: the whole inner band.
        {150, {{11, 210, GREEN}}},
    };
    for (const auto& c : cases) {
        gauge.m_value = c.value;
        EXPECT_EQ(bandsOf(gauge), c.bands) << "value " << c.value;
    }
}

TEST(Gauge, SeveralZones)
{
    RECT rect = {0, 0, 101, 10}; // 100 pixels of scale: one pixel per unit up to 100
    tGauge gauge(rect);
    gauge.addZone(30, RED);
    gauge.addZone(60, GREEN);
    gauge.addZone(100, BLUE);
    EXPECT_EQ(gauge.maximum(), 100);
    const COLORREF dimRed = tGauge::dimmed(RED), dimGreen = tGauge::dimmed(GREEN),
                   dimBlue = tGauge::dimmed(BLUE);
    const struct {
        double value;
        std::vector<tGaugeBand> bands;
    } cases[] = {
        {10, {{1, 10, RED}, {10, 30, dimRed}, {30, 60, dimGreen}, {60, 100, dimBlue}}},
        // Exactly a zone's limit: that zone full, the next one starts empty.
        {30, {{1, 30, RED}, {30, 30, GREEN}, {30, 60, dimGreen}, {60, 100, dimBlue}}},
        {45, {{1, 30, RED}, {30, 45, GREEN}, {45, 60, dimGreen}, {60, 100, dimBlue}}},
        {100, {{1, 30, RED}, {30, 60, GREEN}, {60, 100, BLUE}}},
        {101, {{1, 100, BLUE}}},
    };
    for (const auto& c : cases) {
        gauge.m_value = c.value;
        EXPECT_EQ(bandsOf(gauge), c.bands) << "value " << c.value;
    }
}

TEST(Gauge, AZoneMustEndAboveThePreviousOne)
{
    RECT rect = {0, 0, 101, 10};
    tGauge gauge(rect);
    gauge.addZone(50, RED);
    AssertCapture capture;
    gauge.addZone(50, GREEN);
    gauge.addZone(20, GREEN);
    EXPECT_EQ(capture.count(), 2);
    EXPECT_EQ(gauge.zoneCount(), 1);
    EXPECT_EQ(gauge.maximum(), 50);
}

// The pixels: a frame in black, the reached part in the colour, the rest
// dimmed, and a gauge without zones gets one in white.
TEST(Gauge, PaintsFrameAndBands)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 240, 40};
    FillRect(dc, &all, (HBRUSH)GetStockObject(GRAY_BRUSH));

    RECT rect = {10, 5, 211, 25};
    tGauge gauge(rect);
    gauge.addZone(100, GREEN);
    gauge.m_value = 25;
    gauge.paintOn(dc);
    EXPECT_EQ(GetPixel(dc, 10, 15), RGB(0, 0, 0));  // frame
    EXPECT_EQ(GetPixel(dc, 210, 15), RGB(0, 0, 0)); // frame
    EXPECT_EQ(GetPixel(dc, 11, 15), GREEN);
    EXPECT_EQ(GetPixel(dc, 59, 15), GREEN);
    EXPECT_EQ(GetPixel(dc, 60, 15), tGauge::dimmed(GREEN));
    EXPECT_EQ(GetPixel(dc, 209, 15), tGauge::dimmed(GREEN));
    EXPECT_EQ(GetPixel(dc, 100, 2), GetPixel(dc, 0, 0)) << "nothing outside the rectangle";

    RECT other = {10, 28, 111, 38};
    tGauge white(other);
    white.m_value = 50;
    white.paintOn(dc);
    EXPECT_EQ(white.zoneCount(), 1);
    EXPECT_EQ(GetPixel(dc, 20, 33), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 100, 33), RGB(153, 153, 153));

    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

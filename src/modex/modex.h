// Mode X: mode set-up, timings, row heights, pages, clears, pixels, lines, circles, spans, fill.
#pragma once

#include <cstdint>

struct NVector2 {
  int16_t x, y;
};

// The page geometry of 320x400 Mode X: every row kRowBytes bytes of each plane (the CRTC
// Offset 0x28 in words), 400 rows a page, two pages in the 64 KB of a plane.
inline constexpr uint16_t kRowBytes = 80;
inline constexpr uint16_t kPageSize = kRowBytes * 400;
inline constexpr uint16_t kPage0 = 0;
inline constexpr uint16_t kPage1 = kPageSize;

extern uint16_t gwVisiblePage;  // offset of the page on display: kPage0 or kPage1
extern uint16_t gwHiddenPage;   // offset of the page being drawn

void SetStandardMCGA();   // BIOS mode 13h
void SetXMode();          // unchained, all of video memory cleared
void UnsetXMode();        // back to the chained addressing of mode 13h
void XSetSquarePixels();  // 480-line timing
void XSetRectPixels();    // 400-line timing
void XSetHighRes();       // 1 scan line per pixel row
void XSetNormalRes();     // 2
void XSetWeirdRes();      // 3
void XSetLowRes();        // 4
void XClearAll();         // all four planes := 0; leaves the Map Mask at all planes
// Offsets [offset, offset + count rounded down to even) of all planes := colour.
void XClearScreen(uint8_t colour, uint16_t offset, uint16_t count);
void XSetVisibleScreen(uint16_t offset);
void XSetScreenPosition(int16_t column, int16_t row);  // start address row * 80 + column
void XSetWritePlanes(uint8_t planes);
// The page globals swapped, pages at 0 and pageSize: the one on display becomes the one drawn.
void XSwapPages(uint16_t pageSize);
// Swaps the page globals at retrace and shows the new visible page; clears the new hidden page
// to colour 0 when clear is non-zero. A page size of 0 does nothing.
void XAutoPageFlip(uint16_t pageSize, uint16_t clear);

void XPutPixel(int16_t x, int16_t y, uint8_t colour, uint16_t page);
uint8_t XGetPixel(int16_t x, int16_t y, uint16_t page);
// Writes at byte column `column` to the planes the last XSetWritePlanes enabled.
void XManualPutPixel(int16_t column, int16_t y, uint8_t colour, uint16_t page);
void XDrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t page);
// A radius below 1 draws nothing.
void XDrawCircle(int16_t cx, int16_t cy, int16_t radius, uint8_t colour, uint16_t page);
int16_t GetSign(float value);

inline constexpr int kScanRows = 400;
// An entry of naXScanBounds with no crossing waiting: below every x an edge can record.
inline constexpr int16_t kScanEmpty = INT16_MIN;
extern const uint8_t SpeedArray[4];  // Map Mask for a span's right end in plane 0, 1, 2 or 3
// Per screen row, the x of the first edge crossing waiting for its partner, or kScanEmpty.
extern int16_t naXScanBounds[kScanRows];
// Pixels x1..x2 (x1 <= x2, both on the page) of row y := colour.
void XPutHLine(int16_t x1, int16_t x2, int16_t y, uint8_t colour, uint16_t page);
void XInitPolyFill();  // every row of naXScanBounds empty
// An edge's slope in 1/64 pixel per row, rise / rows truncated toward zero, through a table of
// reciprocals: exact for the edges of a polygon on the page (|rise| <= 64 * 319, rows 1..399).
int16_t FillSlope(int16_t rise, int16_t rows);
// Fills the polygon of count corners (on the page), pairing the two crossings of each row;
// a count below 1 draws nothing. Rows outside 0..399 have no table entry and are not drawn.
void XPolyFill(const NVector2* points, int16_t count, uint8_t colour, uint16_t page);
// The same for a triangle whose corners the caller knows to be on the page (0..319, 0..399).
void XFillTriangleOnPage(const NVector2* points, uint8_t colour, uint16_t page);

// Horizontal spans, a byte column of four pixels at a time, and the polygon fill built on them.
#include <algorithm>
#include <cstring>

#include "modex/modex.h"
#include "modex/registers.h"
#include "modex/trianglefill.h"
#include "platform/platform.h"

const uint8_t SpeedArray[4] = {0x01, 0x03, 0x07, 0x0F};
int16_t naXScanBounds[kScanRows];

// An edge records x / 64 of a 16-bit value, -512 to 511, so the empty marker is never one.
static_assert(kScanEmpty < -512);

// The Map Mask in two steps, the word selecting register 2 and the mask byte after it.
static inline void SetMapMask(uint8_t mask) {
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqMapMask, 0));
  OutPortByte(kPortSeqData, mask);
}

// The span itself, inlined into the fill's row loop, where most spans are a byte or two long.
[[gnu::always_inline]] static inline void PutHLine(int16_t x1, int16_t x2, int16_t y, uint8_t colour,
                                                   uint16_t page) {
  const uint8_t left = uint8_t(x1 >> 2);
  const unsigned l = x1 & 3;
  const unsigned r = x2 & 3;
  uint8_t n = uint8_t((x2 >> 2) - left);
  uint16_t offset = uint16_t(page + kRowBytes * y + left);
  if (n == 0) {
    // Planes l through r; reversed ends within one column give an empty mask.
    SetMapMask(uint8_t((kAllPlanes << l) & (kAllPlanes >> (3 - r))));
    PokeVideoByte(offset, colour);
    return;
  }
  if (r == 3) ++n;  // the right end byte is whole and joins the run
  if (l != 0) {
    SetMapMask(uint8_t(kAllPlanes << l));  // planes l to 3 (the adapter ignores the high bits)
    PokeVideoByte(offset, colour);
    ++offset;
    --n;
  }
  if (n > 0) {
    SetMapMask(kAllPlanes);
    FillVideoBytes(offset, colour, n);
    offset = uint16_t(offset + n);
  }
  if (r != 3) {
    SetMapMask(SpeedArray[r]);  // planes 0 to r
    PokeVideoByte(offset, colour);
  }
}

void XPutHLine(int16_t x1, int16_t x2, int16_t y, uint8_t colour, uint16_t page) {
  XSettleMapMask();
  PutHLine(x1, x2, y, colour, page);
}

// Crossings left waiting in naXScanBounds by the row-table walk: only a polygon that crosses
// some row other than twice leaves any, and while one waits a triangle must pair through the table.
static int gnScanWaiting;

void XInitPolyFill() {
  for (int16_t& entry : naXScanBounds) entry = kScanEmpty;
  gnScanWaiting = 0;
}

using trianglefill::Slope;

int16_t FillSlope(int16_t rise, int16_t rows) { return int16_t(Slope(rise, rows)); }

// The Map Mask that PutHLine leaves after the span x1..x2: the one of its last part.
static inline uint8_t LastSpanMask(int x1, int x2) {
  const unsigned l = x1 & 3, r = x2 & 3;
  if ((x1 >> 2) == (x2 >> 2)) return uint8_t((kAllPlanes << l) & (kAllPlanes >> (3 - r)));
  return r != 3 ? SpeedArray[r] : kAllPlanes;
}

// XDirectFillReady: no log, unchained planes, no crossing waiting, the page's rows and the three
// cells past a span's end that the fill reads and writes back within video memory.
static inline bool DirectFill(uint16_t page) {
  return DirectVideoWrites() && gnScanWaiting == 0 &&
         page <= 0x10000u - (kScanRows * kRowBytes + 3);
}
bool XDirectFillReady(uint16_t page) { return DirectFill(page); }
static inline bool OnPage(const NVector2* points) {
  for (int k = 0; k < 3; ++k) {
    if (uint16_t(points[k].x) >= kRowBytes * 4 || uint16_t(points[k].y) >= kScanRows) return false;
  }
  return true;
}

// The Map Mask that a run of direct fills leaves is that of the last span the table walk would
// draw for the run's last triangle that draws anything. Working it out takes as long as setting
// up the triangle again, so the fills of a run keep only that triangle's corners and the mask
// is set from them once, when the run ends (XSettleMapMask) or before any other span is drawn.
static NVector2 gaLastCorners[3];
static bool gbMaskPending;

void XSetMapMaskAfterTriangle(const NVector2* p) {
  using trianglefill::PackCorner;
  int32_t a = PackCorner(p[0]), b = PackCorner(p[1]), c = PackCorner(p[2]);
  if (b < a) std::swap(a, b);
  if (c < b) std::swap(b, c);
  if (b < a) std::swap(a, b);
  const int ay = a >> 16, by = b >> 16, cy = c >> 16;
  const int ax64 = (a & 0xFFFF) * 64, bx64 = (b & 0xFFFF) * 64, cx64 = (c & 0xFFFF) * 64;
  // The table walk takes the edges last-to-first, first-to-second, second-to-last; the last
  // one that is not horizontal draws the last span, on its own last row.
  const int lastBottom =
      p[1].y != p[2].y ? std::max(p[1].y, p[2].y) : std::max(p[0].y, p[1].y);
  const int lastRow = lastBottom == cy ? cy : lastBottom - 1;
  const int switchRow = by == cy ? cy + 1 : by;
  const int32_t lastLong = ax64 + (lastRow - ay) * Slope(cx64 - ax64, cy - ay);
  const int32_t lastShort = lastRow < switchRow ? ax64 + (lastRow - ay) * Slope(bx64 - ax64, by - ay)
                                                : bx64 + (lastRow - by) * Slope(cx64 - bx64, cy - by);
  SetMapMaskDirect(LastSpanMask(std::min(lastLong, lastShort) >> 6,
                                std::max(lastLong, lastShort) >> 6));
}

void XSettleMapMask() {
  if (!gbMaskPending) return;
  gbMaskPending = false;
  XSetMapMaskAfterTriangle(gaLastCorners);
}

// The machine is left as the spans' own writes leave it, the same count of writes and, once
// settled, the Map Mask.
[[gnu::always_inline]] static inline void FillTriangleDirect(const NVector2* p, uint8_t colour,
                                                           uint16_t page) {
  using namespace trianglefill;
  uint32_t writes = 0;
  if (!FillPackedTriangle(PackCorner(p[0]), PackCorner(p[1]), PackCorner(p[2]), CellPattern(colour),
                          XPageBytes(page), writes))
    return;  // every edge horizontal: nothing is drawn, the mask stays
  std::memcpy(gaLastCorners, p, sizeof gaLastCorners);
  gbMaskPending = true;
  CountVideoWrites(writes, page, kPageSize);  // every span lies within the page
}

[[gnu::noinline, gnu::cold]] static void FillThroughTable(const NVector2* points, uint8_t colour,
                                                         uint16_t page) {
  XPolyFill(points, 3, colour, page);
}

void XFillTriangleOnPageUnsettled(const NVector2* points, uint8_t colour, uint16_t page) {
  if (DirectFill(page)) [[likely]] {
    FillTriangleDirect(points, colour, page);
  } else {
    FillThroughTable(points, colour, page);
  }
}

void XFillTriangleOnPage(const NVector2* points, uint8_t colour, uint16_t page) {
  XFillTriangleOnPageUnsettled(points, colour, page);
  XSettleMapMask();
}

// The row-table walk, kept out of the direct fill's way.
[[gnu::noinline]] static void TableFill(const NVector2* points, int16_t count, uint8_t colour,
                                        uint16_t page);

void XPolyFill(const NVector2* points, int16_t count, uint8_t colour, uint16_t page) {
  XSettleMapMask();
  if (count == 3 && DirectFill(page) && OnPage(points)) {
    FillTriangleDirect(points, colour, page);
    XSettleMapMask();
    return;
  }
  TableFill(points, count, colour, page);
}

static void TableFill(const NVector2* points, int16_t count, uint8_t colour, uint16_t page) {
  if (count < 1) return;
  int16_t maxY = 0;
  for (int16_t k = 0; k < count; ++k) {
    if (points[k].y > maxY) maxY = points[k].y;
  }
  NVector2 previous = points[count - 1];
  for (int16_t k = 0; k < count; ++k) {
    const NVector2 current = points[k];
    const NVector2 from = previous;
    previous = current;
    if (from.y == current.y) continue;  // horizontal: its rows come from the other edges
    // Walk downwards from the top end; the slope is 1/64 pixel per row, truncated.
    const bool down = from.y < current.y;
    const NVector2 top = down ? from : current;
    const NVector2 bottom = down ? current : from;
    const int16_t slope = int16_t(int16_t(int16_t(bottom.x * 64) - int16_t(top.x * 64)) /
                                  int16_t(bottom.y - top.y));
    // An edge covers its top row but not its bottom one, unless that is the lowest row.
    int16_t end = bottom.y;
    if (end == maxY) end = int16_t(end + 1);
    int16_t x = int16_t(top.x * 64);
    int16_t row = top.y;
    do {
      // Rows outside the table have no entry to pair through: such a row is not drawn.
      if (uint16_t(row) < kScanRows) {
        const int16_t px = int16_t(x >> 6);
        int16_t& waiting = naXScanBounds[row];
        if (waiting != kScanEmpty) {
          if (waiting < px) {
            PutHLine(waiting, px, row, colour, page);
          } else {
            PutHLine(px, waiting, row, colour, page);
          }
          waiting = kScanEmpty;
          --gnScanWaiting;
        } else {
          waiting = px;
          ++gnScanWaiting;
        }
      }
      x = int16_t(x + slope);
      row = int16_t(row + 1);
    } while (row != end);
  }
}

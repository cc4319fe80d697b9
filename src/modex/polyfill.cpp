// Horizontal spans, a byte column of four pixels at a time, and the polygon fill built on them.
#include "modex/modex.h"
#include "modex/registers.h"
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
  PutHLine(x1, x2, y, colour, page);
}

void XInitPolyFill() {
  for (int16_t& entry : naXScanBounds) entry = kScanEmpty;
}

void XPolyFill(const NVector2* points, int16_t count, uint8_t colour, uint16_t page) {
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
        } else {
          waiting = px;
        }
      }
      x = int16_t(x + slope);
      row = int16_t(row + 1);
    } while (row != end);
  }
}

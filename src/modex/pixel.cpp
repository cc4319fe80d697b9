// Single pixels of a Mode X page, and the line and circle drawn through them.
#include <cmath>

#include "math3d/extended.h"
#include "modex/modex.h"
#include "modex/registers.h"
#include "platform/platform.h"

// Plane x & 3 at page + 80 y + x / 4; the column is shifted as an unsigned value and the sum
// wraps at 64 KB like the adapter's addresses.
static inline uint16_t PixelOffset(int16_t x, int16_t y, uint16_t page) {
  return uint16_t(kRowBytes * y + (uint16_t(x) >> 2) + page);
}

void XPutPixel(int16_t x, int16_t y, uint8_t colour, uint16_t page) {
  const uint16_t offset = PixelOffset(x, y, page);
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqMapMask, uint8_t(1 << (x & 3))));  // plane x & 3
  PokeVideoByte(offset, colour);
}

uint8_t XGetPixel(int16_t x, int16_t y, uint16_t page) {
  const uint16_t offset = PixelOffset(x, y, page);
  OutPortWord(kPortGcIndex, RegisterWord(kGcReadMapSelect, uint8_t(x & 3)));  // read plane x & 3
  return PeekVideoByte(offset);
}

void XManualPutPixel(int16_t column, int16_t y, uint8_t colour, uint16_t page) {
  PokeVideoByte(uint16_t(kRowBytes * y + column + page), colour);  // planes as last enabled
}

int16_t GetSign(float value) {
  if (value > 0.0f) return 1;
  if (value < 0.0f) return -1;
  return 0;
}

void XDrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t page) {
  const float dx = float(int16_t(x2 - x1));
  const float dy = float(int16_t(y2 - y1));
  const int16_t sx = GetSign(dx);
  const int16_t sy = GetSign(dy);
  const float adx = std::fabs(dx);
  const float ady = std::fabs(dy);
  // The major axis takes the straight steps; |dx| = |dy| counts as y-major.
  const bool xMajor = adx > ady;
  const float lengthLong = xMajor ? adx : ady;
  const float lengthShort = xMajor ? ady : adx;
  const int16_t straightX = xMajor ? sx : 0;
  const int16_t straightY = xMajor ? 0 : sy;
  // Every value is whole or half-whole and far below 2^24: the float arithmetic is exact, so
  // the walk ends exactly on (x2, y2). The error term starts at the first end point, which is
  // why a reversed line can take other pixels.
  float error = lengthLong / 2.0f;
  int16_t x = x1, y = y1;
  for (uint16_t i = 0; float(i) <= lengthLong; ++i) {
    XPutPixel(x, y, colour, page);
    error = error + lengthShort;
    if (error >= lengthLong) {  // a tie steps diagonally
      error = error - lengthLong;
      x = int16_t(x + sx);
      y = int16_t(y + sy);
    } else {
      x = int16_t(x + straightX);
      y = int16_t(y + straightY);
    }
  }
}

void XDrawCircle(int16_t cx, int16_t cy, int16_t radius, uint8_t colour, uint16_t page) {
  if (radius < 1) return;
  static constexpr double kEighthTurn = 0.7853981633974483;
  // One step of 1 / radius radians moves about one pixel along the circle.
  const float step = float(TExtended(1.0) / int32_t(radius));
  float angle = 0.0f;
  do {
    const int16_t m = int16_t(std::ceil(double(radius) * std::cos(double(angle))));
    const int16_t o = int16_t(std::ceil(double(radius) * std::sin(double(angle))));
    XPutPixel(int16_t(cx + m), int16_t(cy - o), colour, page);
    XPutPixel(int16_t(cx + m), int16_t(cy + o), colour, page);
    XPutPixel(int16_t(cx - m), int16_t(cy - o), colour, page);
    XPutPixel(int16_t(cx - m), int16_t(cy + o), colour, page);
    XPutPixel(int16_t(cx + o), int16_t(cy - m), colour, page);
    XPutPixel(int16_t(cx + o), int16_t(cy + m), colour, page);
    XPutPixel(int16_t(cx - o), int16_t(cy - m), colour, page);
    XPutPixel(int16_t(cx - o), int16_t(cy + m), colour, page);
    angle = float(TExtended(angle) + step);
  } while (double(angle) < kEighthTurn);
}

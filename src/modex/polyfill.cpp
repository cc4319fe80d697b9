// Horizontal spans, a byte column of four pixels at a time, and the polygon fill built on them.
#include <algorithm>
#include <cstring>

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

// Reciprocals of the row counts an edge on the page can span, 2^31 / rows rounded up. For every
// rise such an edge has (|rise| <= 64 * 319) the product |rise| * reciprocal >> 31 is the
// quotient truncated, because |rise| * rows stays below 2^31 (the tests check every pair).
inline constexpr int kReciprocalShift = 31;
struct TReciprocals {
  uint32_t na[kScanRows];
};
static constexpr TReciprocals MakeReciprocals() {
  TReciprocals table{};
  for (uint32_t rows = 1; rows < kScanRows; ++rows)
    table.na[rows] = uint32_t(((uint64_t(1) << kReciprocalShift) + rows - 1) / rows);
  return table;
}
static constexpr TReciprocals kReciprocals = MakeReciprocals();

// The product rise * reciprocal >> 31 rounds toward minus infinity; a negative rise first gets
// 2^31 - 1 added, which makes it round toward zero as the division does.
static inline int32_t Slope(int32_t rise, int rows) {
  const int64_t product = int64_t(rise) * kReciprocals.na[rows];
  return int32_t((product + ((product >> 63) & 0x7FFFFFFF)) >> kReciprocalShift);
}

int16_t FillSlope(int16_t rise, int16_t rows) { return int16_t(Slope(rise, rows)); }

// The cell masks of a span's end columns: planes l to 3 on the left, 0 to r on the right.
static constexpr uint32_t CellMask(unsigned planes) {
  return (planes & 1 ? 0x000000FFu : 0) | (planes & 2 ? 0x0000FF00u : 0) |
         (planes & 4 ? 0x00FF0000u : 0) | (planes & 8 ? 0xFF000000u : 0);
}
static constexpr uint32_t kLeftCells[4] = {CellMask(0x0F), CellMask(0x0E), CellMask(0x0C),
                                           CellMask(0x08)};
static constexpr uint32_t kRightCells[4] = {CellMask(0x01), CellMask(0x03), CellMask(0x07),
                                            CellMask(0x0F)};

// Four cells of video memory, sixteen bytes, as one value: a masked store of four cells is a
// load, two logic operations and a store wherever the processor has 16-byte registers.
typedef uint32_t TFourCells __attribute__((vector_size(16)));
static inline TFourCells LoadCells(const uint32_t* cell) {
  TFourCells v;
  std::memcpy(&v, cell, sizeof v);
  return v;
}
static inline void StoreCells(uint32_t* cell, TFourCells v) { std::memcpy(cell, &v, sizeof v); }
// Each byte from the pattern where the mask has it, else as it was.
static inline void MaskCells(uint32_t* cell, TFourCells pattern, TFourCells mask) {
  const TFourCells old = LoadCells(cell);
  StoreCells(cell, old ^ ((old ^ pattern) & mask));
}

// A span of up to four cells, by the plane l of its left end and the place d of its right end
// counted from the first cell's plane 0 (d = 4 * the width in columns beyond the first + r,
// 0 to 15): the mask of its four cells from the first (0 for a cell past its end,
// written back as it was), and the writes PutHLine counts for it: one within a column, else a
// partial left byte, a run of whole bytes and a partial right byte where there are any.
// The masks and the counts lie in tables of their own, so that one index addresses both.
static constexpr uint32_t SpanWrites(unsigned width, unsigned l, unsigned r) {
  const unsigned partial = (l != 0) + (r != 3);
  return width == 0 ? 1u : partial + (width + 1 > partial ? 1u : 0u);
}
struct TSpanShapes {
  alignas(64) uint32_t naMask[64][4];
  uint32_t naWrites[64];
};
static constexpr TSpanShapes MakeSpanShapes() {
  TSpanShapes shapes{};
  for (unsigned width = 0; width < 4; ++width) {
    for (unsigned l = 0; l < 4; ++l) {
      for (unsigned r = 0; r < 4; ++r) {
        const unsigned shape = l << 4 | width << 2 | r;
        for (unsigned k = 0; k < 4; ++k) {
          uint32_t mask = k < width ? ~0u : (k == width ? kRightCells[r] : 0u);
          if (k == 0) mask &= kLeftCells[l];
          shapes.naMask[shape][k] = mask;
        }
        shapes.naWrites[shape] = SpanWrites(width, l, r);
      }
    }
  }
  return shapes;
}
static constexpr TSpanShapes kSpanShapes = MakeSpanShapes();

// The Map Mask that PutHLine leaves after the span x1..x2: the one of its last part.
static inline uint8_t LastSpanMask(int x1, int x2) {
  const unsigned l = x1 & 3, r = x2 & 3;
  if ((x1 >> 2) == (x2 >> 2)) return uint8_t((kAllPlanes << l) & (kAllPlanes >> (3 - r)));
  return r != 3 ? SpeedArray[r] : kAllPlanes;
}

// A triangle can be written straight into the planes when nothing logs the writes, the planes
// are unchained, no crossing waits in the table and the page's rows lie within video memory:
// a page's last offset + 1 and the three cells past a span's end column that the fill reads and
// writes back unchanged.
inline constexpr uint32_t kPageReach = kScanRows * kRowBytes + 3;
static inline bool DirectFill(uint16_t page) {
  return DirectVideoWrites() && gnScanWaiting == 0 && page <= 0x10000u - kPageReach;
}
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

static void SetLastSpanMask(const NVector2* p) {
  auto pack = [](NVector2 v) { return int32_t(v.y) << 16 | int32_t(uint16_t(v.x)); };
  int32_t a = pack(p[0]), b = pack(p[1]), c = pack(p[2]);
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
  SetLastSpanMask(gaLastCorners);
}

// The triangle's rows top to bottom, each with its two crossings at once: the same edges, slopes
// and covering rule as the row-table walk, so every row gets the same span; the rows of one
// triangle never overlap, so their order does not change the page. The machine is left as the
// spans' own writes leave it, the same count of writes and, once settled, the Map Mask.
[[gnu::always_inline]] static inline void FillTriangleDirect(const NVector2* p, uint8_t colour,
                                                           uint16_t page) {
  // Corners ordered by row through selections rather than branches, which a stream of faces
  // of every shape would mispredict: each packed as row * 65536 + column (both on the page).
  auto pack = [](NVector2 v) { return int32_t(v.y) << 16 | int32_t(uint16_t(v.x)); };
  int32_t a = pack(p[0]), b = pack(p[1]), c = pack(p[2]);
  int32_t t = std::min(a, b);
  b = std::max(a, b), a = t;
  t = std::min(b, c);
  c = std::max(b, c), b = t;
  t = std::min(a, b);
  b = std::max(a, b), a = t;
  const int ay = a >> 16, by = b >> 16, cy = c >> 16;
  if (ay == cy) return;  // every edge horizontal: nothing is drawn, the mask stays
  std::memcpy(gaLastCorners, p, sizeof gaLastCorners);
  gbMaskPending = true;
  const int ax64 = (a & 0xFFFF) * 64, bx64 = (b & 0xFFFF) * 64, cx64 = (c & 0xFFFF) * 64;

  // The long edge a-c covers every row; the short edge is a-b above b's row and b-c from it on.
  // When b shares the lowest row, a-b covers that row too and b-c has no rows; when b shares
  // the top row, a-b has none. An edge of no rows gets slope 0 from the table, never used.
  const int32_t longSlope = Slope(cx64 - ax64, cy - ay);
  const int split = by == cy ? cy + 1 : by;

  // The rows as bytes: a cell's four planes are four bytes, so pixel x of a row is its byte x.
  uint8_t* line = reinterpret_cast<uint8_t*>(VideoCells() + page + kRowBytes * ay);
  const uint32_t pattern = colour * 0x01010101u;
  const TFourCells cells = {pattern, pattern, pattern, pattern};
  uint32_t writes = 0;
  // The two parts of the triangle, above b's row and from it on, each a loop of its own.
  auto rows = [&](int count, int32_t longX, int32_t shortX, int32_t shortSlope) {
    for (; count > 0; --count, line += 4 * kRowBytes) {
      const int xa = longX >> 6, xb = shortX >> 6;
      longX += longSlope;
      shortX += shortSlope;
      const int x1 = std::min(xa, xb), x2 = xa + xb - x1;
      const int first = x1 & ~3;  // plane 0 of the span's first cell
      uint32_t* const cell = reinterpret_cast<uint32_t*>(line + first);
      const unsigned place = unsigned(x2 - first);
      if (place < 16) [[likely]] {
        // Four cells from the first, those past the span's end written back as they were.
        const unsigned shape = unsigned(x1 & 3) << 4 | place;
        MaskCells(cell, cells, LoadCells(kSpanShapes.naMask[shape]));
        writes += kSpanShapes.naWrites[shape];
        continue;
      }
      // Longer: the first four cells, whole blocks, and the last four cells ending at the right
      // end, which may overlap blocks already written with the same pattern.
      const int cellsAfter = int(place >> 2);  // the span's columns beyond the first
      const TFourCells head = {kLeftCells[x1 & 3], ~0u, ~0u, ~0u};
      const TFourCells tail = {~0u, ~0u, ~0u, kRightCells[x2 & 3]};
      MaskCells(cell, cells, head);
      for (int k = 4; k < cellsAfter - 3; k += 4) StoreCells(cell + k, cells);
      MaskCells(cell + cellsAfter - 3, cells, tail);
      writes += SpanWrites(3, x1 & 3, x2 & 3);
    }
    return longX;
  };
  const int32_t upperSlope = Slope(bx64 - ax64, by - ay), lowerSlope = Slope(cx64 - bx64, cy - by);
  const int32_t longX = rows(split - ay, ax64, ax64, upperSlope);
  rows(cy + 1 - split, longX, bx64, lowerSlope);
  CountVideoWrites(writes);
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

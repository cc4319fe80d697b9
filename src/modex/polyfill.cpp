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

int16_t FillSlope(int16_t rise, int16_t rows) {
  const uint32_t magnitude = uint32_t(rise < 0 ? -int32_t(rise) : int32_t(rise));
  const int32_t quotient =
      int32_t((uint64_t(magnitude) * kReciprocals.na[rows]) >> kReciprocalShift);
  return int16_t(rise < 0 ? -quotient : quotient);
}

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

// A span of up to four cells, by the planes of its ends l and r and its width in columns beyond
// the first (0 to 3): the mask of its four cells from the first (0 for a cell past its end,
// written back as it was), and the writes PutHLine counts for it: one within a column, else a
// partial left byte, a run of whole bytes and a partial right byte where there are any.
struct alignas(32) TSpanShape {
  uint32_t naMask[4];
  uint32_t nWrites;
};
static constexpr uint32_t SpanWrites(unsigned width, unsigned l, unsigned r) {
  const unsigned partial = (l != 0) + (r != 3);
  return width == 0 ? 1u : partial + (width + 1 > partial ? 1u : 0u);
}
struct TSpanShapes {
  TSpanShape sa[64];
  const TSpanShape& operator[](int i) const { return sa[i]; }
};
static constexpr TSpanShapes MakeSpanShapes() {
  TSpanShapes shapes{};
  for (unsigned width = 0; width < 4; ++width) {
    for (unsigned l = 0; l < 4; ++l) {
      for (unsigned r = 0; r < 4; ++r) {
        TSpanShape& shape = shapes.sa[width << 4 | l << 2 | r];
        for (unsigned k = 0; k < 4; ++k) {
          uint32_t mask = k < width ? ~0u : (k == width ? kRightCells[r] : 0u);
          if (k == 0) mask &= kLeftCells[l];
          shape.naMask[k] = mask;
        }
        shape.nWrites = SpanWrites(width, l, r);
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

// The triangle's rows top to bottom, each with its two crossings at once: the same edges, slopes
// and covering rule as the row-table walk, so every row gets the same span; the rows of one
// triangle never overlap, so their order does not change the page. The machine is left as the
// spans' own writes leave it: the Map Mask of the span drawn last in the table walk's order
// (the last row of the last edge walked) and the same count of writes.
static void FillTriangleDirect(const NVector2* p, uint8_t colour, uint16_t page) {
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
  const int ax64 = (a & 0xFFFF) * 64, bx64 = (b & 0xFFFF) * 64, cx64 = (c & 0xFFFF) * 64;
  if (ay == cy) return;  // every edge horizontal: nothing is drawn

  // The table walk takes the edges last-to-first, first-to-second, second-to-last; the last
  // one that is not horizontal draws the last span, on its own last row.
  const int lastBottom =
      p[1].y != p[2].y ? std::max(p[1].y, p[2].y) : std::max(p[0].y, p[1].y);
  const int lastRow = lastBottom == cy ? cy : lastBottom - 1;

  // The long edge a-c covers every row; the short edge is a-b above b's row and b-c from it on.
  // When b shares the lowest row, a-b covers that row too and b-c has no rows; when b shares
  // the top row, a-b has none. An edge of no rows gets slope 0 from the table, never used.
  const int32_t longSlope = FillSlope(int16_t(cx64 - ax64), int16_t(cy - ay));
  const int32_t upperSlope = FillSlope(int16_t(bx64 - ax64), int16_t(by - ay));
  const int32_t lowerSlope = FillSlope(int16_t(cx64 - bx64), int16_t(cy - by));
  const int switchRow = by == cy ? cy + 1 : by;

  uint32_t* line = VideoCells() + page + kRowBytes * ay;
  const uint32_t pattern = colour * 0x01010101u;
  const TFourCells cells = {pattern, pattern, pattern, pattern};
  uint32_t writes = 0;
  // The two parts of the triangle, above b's row and from it on, each a loop of its own.
  auto rows = [&](int from, int to, int32_t longX, int32_t shortX, int32_t shortSlope) {
    for (int row = from; row < to; ++row, line += kRowBytes) {
      const int xa = longX >> 6, xb = shortX >> 6;
      longX += longSlope;
      shortX += shortSlope;
      const int x1 = std::min(xa, xb), x2 = std::max(xa, xb);
      const int left = x1 >> 2, right = x2 >> 2;
      uint32_t* const cell = line + left;
      if (right - left < 4) {
        // Four cells from the first, those past the span's end written back as they were.
        const TSpanShape& shape = kSpanShapes[(right - left) << 4 | (x1 & 3) << 2 | (x2 & 3)];
        MaskCells(cell, cells, LoadCells(shape.naMask));
        writes += shape.nWrites;
        continue;
      }
      // Longer: the first four cells, whole blocks, and the last four cells ending at the right
      // end, which may overlap blocks already written with the same pattern.
      const TFourCells head = {kLeftCells[x1 & 3], ~0u, ~0u, ~0u};
      const TFourCells tail = {~0u, ~0u, ~0u, kRightCells[x2 & 3]};
      MaskCells(cell, cells, head);
      for (int k = 4; k < right - left - 3; k += 4) StoreCells(cell + k, cells);
      MaskCells(line + right - 3, cells, tail);
      writes += SpanWrites(3, x1 & 3, x2 & 3);
    }
  };
  const int split = std::min(switchRow, cy + 1);
  rows(ay, split, ax64, ax64, upperSlope);
  if (split <= cy) rows(split, cy + 1, ax64 + (split - ay) * longSlope, bx64, lowerSlope);

  // The crossings of the last span drawn, from the edges' starts.
  const int32_t lastLong = ax64 + (lastRow - ay) * longSlope;
  const int32_t lastShort = lastRow < switchRow ? ax64 + (lastRow - ay) * upperSlope
                                                : bx64 + (lastRow - by) * lowerSlope;
  SetMapMaskDirect(LastSpanMask(std::min(lastLong, lastShort) >> 6,
                                std::max(lastLong, lastShort) >> 6));
  CountVideoWrites(writes);
}

void XFillTriangleOnPage(const NVector2* points, uint8_t colour, uint16_t page) {
  if (DirectFill(page)) {
    FillTriangleDirect(points, colour, page);
  } else {
    XPolyFill(points, 3, colour, page);
  }
}

void XPolyFill(const NVector2* points, int16_t count, uint8_t colour, uint16_t page) {
  if (count == 3 && DirectFill(page) && OnPage(points)) {
    FillTriangleDirect(points, colour, page);
    return;
  }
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

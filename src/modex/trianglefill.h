// The direct fill of a triangle on the page, inline for the frame's face loop: the rows written
// straight into the interleaved planes, a cell's four planes being four bytes, so pixel x of a
// row is its byte x. Only while XDirectFillReady holds; the caller counts the writes and sets
// the Map Mask the spans would leave (XSetMapMaskAfterTriangle) once its run of fills ends.
#pragma once

#include <cstdint>
#include <cstring>

#include "modex/modex.h"
#include "platform/vga/hotpath.h"

namespace trianglefill {

// Reciprocals of the row counts an edge on the page can span, a little above 1 / rows: for every
// rise such an edge has (|rise| <= 64 * 319) the product rise * reciprocal, truncated toward zero,
// is the quotient truncated. Where the quotient is a whole number the excess (2^-40 of it, far
// more than the product's rounding) keeps the product above it; where it is not, the quotient
// lies at least 1 / rows from the next whole number, far more than the excess and the rounding.
// Rows 0 (an edge of no rows, whose slope is never used) gives 0. The tests check every pair.
struct TReciprocals {
  double ad[kScanRows];
};
constexpr TReciprocals MakeReciprocals() {
  TReciprocals table{};
  for (int rows = 1; rows < kScanRows; ++rows) table.ad[rows] = (1.0 + 0x1p-40) / rows;
  return table;
}
inline constexpr TReciprocals kReciprocals = MakeReciprocals();

inline int32_t Slope(int32_t rise, int rows) {
  return int32_t(double(rise) * kReciprocals.ad[rows]);
}

// The cell masks of a span's end columns: planes l to 3 on the left, 0 to r on the right.
constexpr uint32_t CellMask(unsigned planes) {
  return (planes & 1 ? 0x000000FFu : 0) | (planes & 2 ? 0x0000FF00u : 0) |
         (planes & 4 ? 0x00FF0000u : 0) | (planes & 8 ? 0xFF000000u : 0);
}
inline constexpr uint32_t kLeftCells[4] = {CellMask(0x0F), CellMask(0x0E), CellMask(0x0C),
                                           CellMask(0x08)};
inline constexpr uint32_t kRightCells[4] = {CellMask(0x01), CellMask(0x03), CellMask(0x07),
                                            CellMask(0x0F)};

// Four cells of video memory, sixteen bytes, as one value: a masked store of four cells is a
// load, two logic operations and a store wherever the processor has 16-byte registers.
typedef uint32_t TFourCells __attribute__((vector_size(16)));
inline TFourCells LoadCells(const void* cell) {
  TFourCells v;
  std::memcpy(&v, cell, sizeof v);
  return v;
}
inline void StoreCells(void* cell, TFourCells v) { std::memcpy(cell, &v, sizeof v); }
// Each byte from the pattern where the mask has it, else as it was.
inline void MaskCells(void* cell, TFourCells pattern, TFourCells mask) {
  const TFourCells old = LoadCells(cell);
  StoreCells(cell, old ^ ((old ^ pattern) & mask));
}
inline TFourCells CellPattern(uint8_t colour) {
  const uint32_t pattern = colour * 0x01010101u;
  return TFourCells{pattern, pattern, pattern, pattern};
}

// A span of up to four cells, by the plane l of its left end and the place d of its right end
// counted from the first cell's plane 0 (d = 4 * the width in columns beyond the first + r,
// 0 to 15): the mask of its four cells from the first (0 for a cell past its end,
// written back as it was), and the writes the span routine counts for it: one within a column,
// else a partial left byte, a run of whole bytes and a partial right byte where there are any.
// The masks and the counts lie in tables of their own, so that one index addresses both.
constexpr uint32_t SpanWrites(unsigned width, unsigned l, unsigned r) {
  const unsigned partial = (l != 0) + (r != 3);
  return width == 0 ? 1u : partial + (width + 1 > partial ? 1u : 0u);
}
struct TSpanShapes {
  alignas(64) uint32_t naMask[64][4];
  uint32_t naWrites[64];
};
constexpr TSpanShapes MakeSpanShapes() {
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
inline constexpr TSpanShapes kSpanShapes = MakeSpanShapes();

// A corner on the page as one value, row * 65536 + column: ordering these orders by row.
inline int32_t PackCorner(NVector2 v) { return int32_t(v.y) << 16 | int32_t(uint16_t(v.x)); }

// count rows from line on, each span between the long edge's and the short edge's crossings
// (x in 1/64 pixel); longX is left at the row after them.
[[gnu::always_inline]] inline uint8_t* FillRows(uint8_t* line, int count, int32_t& longX,
                                                int32_t longSlope, int32_t shortX,
                                                int32_t shortSlope, TFourCells pattern,
                                                uint32_t& writes) {
  for (; count > 0; --count, line += 4 * kRowBytes) {
    const int xa = longX >> 6, xb = shortX >> 6;
    longX += longSlope;
    shortX += shortSlope;
    const int x1 = xa < xb ? xa : xb, x2 = xa + xb - x1;
    const int first = x1 & ~3;  // plane 0 of the span's first cell
    uint8_t* const cell = line + first;
    const unsigned place = unsigned(x2 - first);
    if (place < 16) [[likely]] {
      // Four cells from the first, those past the span's end written back as they were.
      const unsigned shape = unsigned(x1 & 3) << 4 | place;
      MaskCells(cell, pattern, LoadCells(kSpanShapes.naMask[shape]));
      writes += kSpanShapes.naWrites[shape];
      continue;
    }
    // Longer: the first four cells, whole blocks, and the last four cells ending at the right
    // end, which may overlap blocks already written with the same pattern.
    const int cellsAfter = int(place >> 2);  // the span's columns beyond the first
    const TFourCells head = {kLeftCells[x1 & 3], ~0u, ~0u, ~0u};
    const TFourCells tail = {~0u, ~0u, ~0u, kRightCells[x2 & 3]};
    MaskCells(cell, pattern, head);
    for (int k = 4; k < cellsAfter - 3; k += 4) StoreCells(cell + 4 * k, pattern);
    MaskCells(cell + 4 * (cellsAfter - 3), pattern, tail);
    writes += SpanWrites(3, x1 & 3, x2 & 3);
  }
  return line;
}

// The triangle of packed corners a, b, c (any order), rows top to bottom, each with its two
// crossings at once: the same edges, slopes and covering rule as the row-table walk, so every
// row gets the same span; the rows of one triangle never overlap, so their order does not change
// the page. page is the page's first byte. Adds the writes the span routine would count to
// writes; false when every edge is horizontal and nothing is drawn.
[[gnu::always_inline]] inline bool FillPackedTriangle(int32_t a, int32_t b, int32_t c,
                                                      TFourCells pattern, uint8_t* page,
                                                      uint32_t& writes) {
  // Ordered by row through selections rather than branches, which a stream of faces of every
  // shape would mispredict.
  int32_t t = a < b ? a : b;
  b = a < b ? b : a, a = t;
  t = b < c ? b : c;
  c = b < c ? c : b, b = t;
  t = a < b ? a : b;
  b = a < b ? b : a, a = t;
  const int ay = a >> 16, by = b >> 16, cy = c >> 16;
  if (ay == cy) return false;
  const int32_t ax64 = (a & 0xFFFF) << 6, bx64 = (b & 0xFFFF) << 6, cx64 = (c & 0xFFFF) << 6;

  // The long edge a-c covers every row; the short edge is a-b above b's row and b-c from it on.
  // When b shares the lowest row, a-b covers that row too and b-c has no rows; when b shares
  // the top row, a-b has none. An edge of no rows gets slope 0, never used.
  const int32_t longSlope = Slope(cx64 - ax64, cy - ay);
  const int32_t upperSlope = Slope(bx64 - ax64, by - ay), lowerSlope = Slope(cx64 - bx64, cy - by);
  const int split = by == cy ? cy + 1 : by;
  uint8_t* line = page + 4 * kRowBytes * ay;
  int32_t longX = ax64;
  line = FillRows(line, split - ay, longX, longSlope, ax64, upperSlope, pattern, writes);
  FillRows(line, cy + 1 - split, longX, longSlope, bx64, lowerSlope, pattern, writes);
  return true;
}

}  // namespace trianglefill

// Whether triangles can be written straight into the planes: nothing logs the writes, the planes
// are unchained, no crossing waits in the row table and the page's rows lie within video memory
// (a page's last offset + 1 and the three cells past a span's end column that the fill reads
// and writes back unchanged). Holds for a whole run of fills while none of these changes.
bool XDirectFillReady(uint16_t page);
// The page's first byte for FillPackedTriangle.
inline uint8_t* XPageBytes(uint16_t page) {
  return reinterpret_cast<uint8_t*>(VideoCells() + page);
}
// The Map Mask as the row-table walk's last span of the triangle p (on the page, drawing
// something) leaves it.
void XSetMapMaskAfterTriangle(const NVector2* p);

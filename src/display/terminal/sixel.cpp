// Drawing with sixel graphics (libsixel): the picture scaled to a 4:3 area of the terminal's
// pixels, its colour indices kept and the DAC given as the palette, so no colour is reduced or
// dithered. Only what changed goes out: the rows that changed, from a cell row's top, and of
// them the columns that changed, from a cell column's left edge, placed with the cursor (the
// object's rectangle while it spins; all of it after a palette change), and only the DAC entries
// it uses, renumbered in order: the encoder's time grows with the pixels and with the palette's
// length.
// A module of its own (vgaspin-sixel.so): libsixel is loaded only when a run draws sixels.
#include <sixel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/terminal/terminal.h"
#include "host/module.h"

namespace {

TTerminalSize gSize;
int gnCol, gnRow;            // the cell the picture's top left corner is in
int gnWidth, gnHeight;       // the picture's size on the terminal, in pixels
int gnPicWidth, gnPicRows;   // the picture size the tables were made for
std::vector<uint16_t> gnaFromColumn, gnaFromRow;  // terminal pixel -> picture pixel (nearest)
std::vector<uint8_t> gnaBand;  // the part that goes out, its rows one after another
std::vector<uint8_t> gnaLastPixels;  // the picture last drawn, to tell the rows that changed
uint8_t gnaLastDac[256][3];
bool gbHaveLast;                     // false: the next picture goes out whole
sixel_dither_t* gpDither;
int gnDitherColours;  // the palette length gpDither was made for
sixel_output_t* gpOutput;
std::string* gpSink;  // where libsixel's output goes during one encode

int Collect(char* data, int size, void*) {
  gpSink->append(data, size_t(size));
  return 0;
}

void AppendCursor(std::string* pOut, int col, int row) {
  char move[32];
  pOut->append(move, size_t(std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, col + 1)));
}

bool Layout(const TTerminalSize& size, std::string* pError) {
  gSize = size;
  if (!gpOutput && SIXEL_FAILED(sixel_output_new(&gpOutput, Collect, nullptr, nullptr))) {
    *pError = "libsixel cannot start";
    return false;
  }
  // The last row stays free: a sixel image that reaches the bottom line scrolls the screen.
  const int rows = size.nRows > 1 ? size.nRows - 1 : 1;
  const int64_t width = int64_t(size.nCols) * size.nCellWidth, height = int64_t(rows) * size.nCellHeight;
  if (width * 3 >= height * 4) {
    gnHeight = int(height);
    gnWidth = int((height * 4 + 1) / 3);
  } else {
    gnWidth = int(width);
    gnHeight = int((width * 3 + 2) / 4);
  }
  gnCol = int((width - gnWidth) / 2 / size.nCellWidth);
  gnRow = int((height - gnHeight) / 2 / size.nCellHeight);
  gnPicWidth = gnPicRows = 0;
  gbHaveLast = false;
  return true;
}

void MakeTables(int width, int rows) {
  gnPicWidth = width, gnPicRows = rows;
  gnaFromColumn.resize(size_t(gnWidth));
  for (int x = 0; x < gnWidth; ++x) gnaFromColumn[size_t(x)] = uint16_t((int64_t(2 * x + 1) * width) / (2 * gnWidth));
  gnaFromRow.resize(size_t(gnHeight));
  for (int y = 0; y < gnHeight; ++y) gnaFromRow[size_t(y)] = uint16_t((int64_t(2 * y + 1) * rows) / (2 * gnHeight));
}

// A dither of the given palette length for indexed pixels, kept while the length stays.
bool Dither(int colours) {
  if (gpDither && gnDitherColours == colours) return true;
  if (gpDither) sixel_dither_unref(gpDither);
  gpDither = nullptr;
  if (SIXEL_FAILED(sixel_dither_new(&gpDither, colours, nullptr))) return false;
  sixel_dither_set_pixelformat(gpDither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(gpDither, SIXEL_DIFFUSE_NONE);
  gnDitherColours = colours;
  return true;
}

// The terminal pixels [*pLeft, *pRight) x [*pFirst, *pEnd) that show picture pixels changed
// since the last picture: from a cell row's top and at least to a multiple of six rows (a sixel
// band) where the picture is that tall, from a cell column's left edge; false when none changed.
bool ChangedPart(const TShownPicture& picture, int* pLeft, int* pFirst, int* pRight, int* pEnd) {
  const size_t width = size_t(picture.nWidth), size = width * picture.nRows;
  int first = 0, last = picture.nRows - 1, left = 0, right = picture.nWidth;  // right: one past
  if (gbHaveLast && std::memcmp(picture.pDac, gnaLastDac, sizeof gnaLastDac) == 0) {
    first = picture.nRows, last = -1, left = picture.nWidth, right = 0;
    for (int y = 0; y < picture.nRows; ++y) {
      const uint8_t* now = picture.pPixels + y * width;
      const uint8_t* was = gnaLastPixels.data() + y * width;
      if (std::memcmp(now, was, width) == 0) continue;
      first = std::min(first, y), last = y;
      int l = 0, r = picture.nWidth;
      while (now[l] == was[l]) ++l;
      while (now[r - 1] == was[r - 1]) --r;
      left = std::min(left, l), right = std::max(right, r);
    }
  }
  gnaLastPixels.assign(picture.pPixels, picture.pPixels + size);
  std::memcpy(gnaLastDac, picture.pDac, sizeof gnaLastDac);
  gbHaveLast = true;
  if (first > last) return false;
  int y0 = 0, y1 = gnHeight, x0 = 0, x1 = gnWidth;
  while (y0 < gnHeight && gnaFromRow[size_t(y0)] < first) ++y0;
  while (y1 > y0 && gnaFromRow[size_t(y1 - 1)] > last) --y1;
  while (x0 < gnWidth && gnaFromColumn[size_t(x0)] < left) ++x0;
  while (x1 > x0 && gnaFromColumn[size_t(x1 - 1)] >= right) --x1;
  y0 -= y0 % gSize.nCellHeight;
  y1 = std::min(gnHeight, std::max(y1, y0 + (y1 - y0 + 5) / 6 * 6));
  x0 -= x0 % gSize.nCellWidth;
  *pLeft = x0, *pFirst = y0, *pRight = x1, *pEnd = y1;
  return y1 > y0 && x1 > x0;
}

void Draw(const TShownPicture& picture, std::string* pOut) {
  const bool cleared = gnPicWidth == 0;
  if (picture.nWidth != gnPicWidth || picture.nRows != gnPicRows) {
    MakeTables(picture.nWidth, picture.nRows);
    gbHaveLast = false;
  }
  if (cleared) pOut->append("\x1b[m\x1b[2J");
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!ChangedPart(picture, &x0, &y0, &x1, &y1)) return;
  // The part's pixels scaled, one row after another, then the entries they use renumbered in
  // the DAC's order.
  const int width = x1 - x0;
  const size_t size = size_t(y1 - y0) * width;
  gnaBand.resize(size);
  for (int y = y0; y < y1; ++y) {
    uint8_t* out = gnaBand.data() + size_t(y - y0) * width;
    if (y > y0 && gnaFromRow[size_t(y)] == gnaFromRow[size_t(y - 1)]) {
      std::memcpy(out, out - width, size_t(width));
      continue;
    }
    const uint8_t* in = picture.pPixels + size_t(gnaFromRow[size_t(y)]) * picture.nWidth;
    const uint16_t* from = gnaFromColumn.data() + x0;
    for (int x = 0; x < width; ++x) out[x] = in[from[x]];
  }
  uint8_t* band = gnaBand.data();
  bool used[256] = {};
  for (size_t i = 0; i < size; ++i) used[band[i]] = true;
  uint8_t number[256];
  unsigned char palette[256 * 3];
  int colours = 0;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    for (int c = 0; c < 3; ++c) palette[3 * colours + c] = WidenLevel(picture.pDac[i][c]);
    number[i] = uint8_t(colours++);
  }
  if (!Dither(colours)) {
    gbHaveLast = false;  // nothing went out: the next picture goes whole
    return;
  }
  for (size_t i = 0; i < size; ++i) band[i] = number[band[i]];
  sixel_dither_set_palette(gpDither, palette);
  AppendCursor(pOut, gnCol + x0 / gSize.nCellWidth, gnRow + y0 / gSize.nCellHeight);
  gpSink = pOut;
  sixel_encode(band, width, y1 - y0, 8, gpDither, gpOutput);
  gpSink = nullptr;
}

void Finish(std::string*) {}

const TTerminalDrawer kModuleDrawer = {"sixel", Layout, Draw, Finish};

}  // namespace

extern "C" [[gnu::visibility("default")]] const void* VgaspinSixelDrawer(const char* szVersion, size_t nRecordSize) {
  return ModuleRecord<VgaspinSixelDrawer>(kModuleDrawer, VGASPIN_VERSION, szVersion, nRecordSize);
}

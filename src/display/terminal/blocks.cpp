// Drawing with Unicode half blocks: two picture areas a cell, the upper as the character's
// colour, the lower as the background's. Each area shows the average of the picture pixels
// whose centres fall in it; only the cells whose colours changed are sent. Only the areas over
// picture rows that changed are averaged again (the object's band while it spins), each pixel
// with one addition of its colour's three levels packed in one word.
#include <algorithm>
#include <cstring>

#include "display/terminal/terminal.h"

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFFu;  // no colour sent yet
constexpr char kUpperHalf[] = "\xE2\x96\x80";  // U+2580

bool gbTrueColour = true;
TTerminalSize gSize;
TCellArea gArea;
int gnPicWidth, gnPicRows;  // the picture size the tables were made for
std::vector<uint16_t> gnaColumnOf;   // picture column -> cell column in the area
std::vector<uint16_t> gnaHalfRowOf;  // picture row -> half row (two a cell) in the area
std::vector<uint32_t> gnaCount;      // pixels in each half cell
std::vector<int> gnaFirstRowOf;      // half row -> its first picture row (and one past the last)
bool gbPacked;                       // a half cell's sums fit the packed word's fields
std::vector<uint64_t> gnaPackedSum;  // r << 42 | g << 21 | b sums of each half cell, packed
std::vector<uint32_t> gnaSum;        // r, g, b sums of each half cell, where they do not fit
std::vector<uint32_t> gnaColour;     // the colour each half cell shows now
std::vector<uint32_t> gnaShown;      // the colour sent for each half cell (upper, lower, ...)
std::vector<uint8_t> gnaLastPixels;  // the picture last drawn, to tell the rows that changed
uint8_t gnaLastDac[256][3];
bool gbHaveLast;                     // false: every area is averaged again
std::vector<uint8_t> gnaDirty;       // half rows to average again
bool gbCleared;                      // the screen is to be cleared first
uint32_t gnForeground = kUnknown, gnBackground = kUnknown;
int gnCursorCol = -1, gnCursorRow = -1;

// The picture pixels that fall in each area, by their centres: pixel x belongs to area column
// floor((2x + 1) * cols / (2 * width)).
void MakeTables(int width, int rows) {
  gnPicWidth = width, gnPicRows = rows;
  const int cols = gArea.nCols, halves = 2 * gArea.nRows;
  gnaColumnOf.resize(size_t(width));
  for (int x = 0; x < width; ++x) gnaColumnOf[size_t(x)] = uint16_t((int64_t(2 * x + 1) * cols) / (2 * width));
  gnaHalfRowOf.resize(size_t(rows));
  for (int y = 0; y < rows; ++y) gnaHalfRowOf[size_t(y)] = uint16_t((int64_t(2 * y + 1) * halves) / (2 * rows));
  gnaCount.assign(size_t(cols) * halves, 0);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) ++gnaCount[size_t(gnaHalfRowOf[size_t(y)]) * cols + gnaColumnOf[size_t(x)]];
  }
  // 21 bits a level: 8224 pixels of 255 at most.
  gbPacked = *std::max_element(gnaCount.begin(), gnaCount.end()) <= (1u << 21) / 255;
  gnaFirstRowOf.assign(size_t(halves) + 1, rows);
  for (int y = rows - 1; y >= 0; --y) gnaFirstRowOf[gnaHalfRowOf[size_t(y)]] = y;
  for (int h = halves - 1; h >= 0; --h) gnaFirstRowOf[size_t(h)] = std::min(gnaFirstRowOf[size_t(h)], gnaFirstRowOf[size_t(h) + 1]);
  gnaPackedSum.assign(size_t(cols) * halves, 0);
  gnaSum.assign(gbPacked ? 0 : size_t(cols) * halves * 3, 0);
  gnaColour.assign(size_t(cols) * halves, 0);
  gnaShown.assign(size_t(cols) * halves, kUnknown);
  gnaDirty.assign(size_t(halves), 1);
  gbHaveLast = false;
  gbCleared = true;
}

// Marks the half rows over picture rows that differ from the picture last drawn (all of them
// after a palette change), and keeps the picture (only the rows that changed are copied);
// false when none changed.
bool MarkChangedRows(const TShownPicture& picture) {
  const size_t width = size_t(picture.nWidth), size = width * picture.nRows;
  bool any = false;
  if (gbHaveLast && gnaLastPixels.size() == size && std::memcmp(picture.pDac, gnaLastDac, sizeof gnaLastDac) == 0) {
    std::fill(gnaDirty.begin(), gnaDirty.end(), 0);
    for (int y = 0; y < picture.nRows; ++y) {
      const uint8_t* now = picture.pPixels + y * width;
      uint8_t* last = gnaLastPixels.data() + y * width;
      if (std::memcmp(now, last, width) == 0) continue;
      std::memcpy(last, now, width);
      gnaDirty[gnaHalfRowOf[size_t(y)]] = 1;
      any = true;
    }
  } else {
    std::fill(gnaDirty.begin(), gnaDirty.end(), 1);
    gnaLastPixels.assign(picture.pPixels, picture.pPixels + size);
    any = true;
  }
  std::memcpy(gnaLastDac, picture.pDac, sizeof gnaLastDac);
  gbHaveLast = true;
  return any;
}

void AppendColour(std::string* pOut, bool foreground, uint32_t colour) {
  pOut->append(foreground ? "38;" : "48;");
  if (gbTrueColour) {
    pOut->append("2;");
    AppendNumber(pOut, colour >> 16);
    pOut->push_back(';');
    AppendNumber(pOut, (colour >> 8) & 0xFF);
    pOut->push_back(';');
    AppendNumber(pOut, colour & 0xFF);
  } else {
    pOut->append("5;");
    AppendNumber(pOut, colour);
  }
}

// One cell: the SGR for what changed, then the character.
void Cell(std::string* pOut, int col, int row, uint32_t upper, uint32_t lower) {
  const int screenCol = gArea.nCol + col, screenRow = gArea.nRow + row;
  if (screenCol != gnCursorCol || screenRow != gnCursorRow) {
    pOut->append("\x1b[");
    AppendNumber(pOut, unsigned(screenRow + 1));
    pOut->push_back(';');
    AppendNumber(pOut, unsigned(screenCol + 1));
    pOut->push_back('H');
  }
  const bool space = upper == lower;  // a space shows the background alone
  const bool newFg = !space && upper != gnForeground, newBg = lower != gnBackground;
  if (newFg || newBg) {
    pOut->append("\x1b[");
    if (newFg) AppendColour(pOut, true, upper);
    if (newFg && newBg) pOut->push_back(';');
    if (newBg) AppendColour(pOut, false, lower);
    pOut->push_back('m');
    if (newFg) gnForeground = upper;
    gnBackground = lower;
  }
  pOut->append(space ? " " : kUpperHalf);
  gnCursorCol = screenCol + 1 < gSize.nCols ? screenCol + 1 : -1;  // no wrap: the cursor stays
  gnCursorRow = screenRow;
}

bool Layout(const TTerminalSize& size, std::string*) {
  gSize = size;
  gArea = PictureCells(size, size.nRows);
  gnPicWidth = gnPicRows = 0;  // the tables are made again for the next picture
  return true;
}

void Draw(const TShownPicture& picture, std::string* pOut) {
  if (picture.nWidth != gnPicWidth || picture.nRows != gnPicRows) MakeTables(picture.nWidth, picture.nRows);
  if (gbCleared) {
    pOut->append("\x1b[m\x1b[2J");
    gnForeground = gnBackground = kUnknown;
    gnCursorCol = gnCursorRow = -1;
    gbCleared = false;
  }
  if (!MarkChangedRows(picture)) return;
  uint32_t rgb[256];
  uint64_t packed[256];
  for (int i = 0; i < 256; ++i) {
    const uint32_t r = WidenLevel(picture.pDac[i][0]), g = WidenLevel(picture.pDac[i][1]), b = WidenLevel(picture.pDac[i][2]);
    rgb[i] = r << 16 | g << 8 | b;
    packed[i] = uint64_t(r) << 42 | uint64_t(g) << 21 | b;
  }
  const int cols = gArea.nCols, halves = 2 * gArea.nRows;
  const uint16_t* columnOf = gnaColumnOf.data();
  for (int half = 0; half < halves; ++half) {
    if (!gnaDirty[size_t(half)]) continue;
    const size_t at = size_t(half) * cols;
    uint64_t* packedSums = gnaPackedSum.data() + at;
    uint32_t* sums = gbPacked ? nullptr : gnaSum.data() + at * 3;
    if (gbPacked) {
      std::fill(packedSums, packedSums + cols, 0);
    } else {
      std::fill(sums, sums + size_t(cols) * 3, 0);
    }
    for (int y = gnaFirstRowOf[size_t(half)]; y < gnaFirstRowOf[size_t(half) + 1]; ++y) {
      const uint8_t* in = picture.pPixels + size_t(y) * picture.nWidth;
      if (gbPacked) {
        for (int x = 0; x < picture.nWidth; ++x) packedSums[columnOf[x]] += packed[in[x]];
        continue;
      }
      for (int x = 0; x < picture.nWidth; ++x) {
        const uint32_t colour = rgb[in[x]];
        uint32_t* sum = sums + size_t(columnOf[x]) * 3;
        sum[0] += colour >> 16;
        sum[1] += (colour >> 8) & 0xFF;
        sum[2] += colour & 0xFF;
      }
    }
    for (int col = 0; col < cols; ++col) {
      const uint32_t count = gnaCount[at + col];
      uint32_t colour = 0;  // an area with no pixel centre in it (a picture smaller than the area)
      if (count) {
        uint32_t r, g, b;
        if (gbPacked) {
          const uint64_t sum = packedSums[col];
          r = uint32_t(sum >> 42), g = uint32_t(sum >> 21) & 0x1FFFFF, b = uint32_t(sum) & 0x1FFFFF;
        } else {
          r = sums[3 * col], g = sums[3 * col + 1], b = sums[3 * col + 2];
        }
        r = (r + count / 2) / count, g = (g + count / 2) / count, b = (b + count / 2) / count;
        colour = gbTrueColour ? r << 16 | g << 8 | b : uint32_t(NearestColourCode(int(r), int(g), int(b)));
      }
      gnaColour[at + col] = colour;
    }
  }
  for (int row = 0; row < gArea.nRows; ++row) {
    if (!gnaDirty[size_t(2 * row)] && !gnaDirty[size_t(2 * row) + 1]) continue;
    const uint32_t* upper = gnaColour.data() + size_t(2 * row) * cols;
    const uint32_t* lower = upper + cols;
    uint32_t* shownUpper = gnaShown.data() + size_t(2 * row) * cols;
    uint32_t* shownLower = shownUpper + cols;
    for (int col = 0; col < cols; ++col) {
      if (upper[col] == shownUpper[col] && lower[col] == shownLower[col]) continue;
      Cell(pOut, col, row, upper[col], lower[col]);
      shownUpper[col] = upper[col];
      shownLower[col] = lower[col];
    }
  }
}

void Finish(std::string* pOut) { pOut->append("\x1b[m"); }

}  // namespace

void SetBlocksTrueColour(bool bTrueColour) { gbTrueColour = bTrueColour; }

// The cube's levels are 0, 95, 135, 175, 215, 255; the grey ramp is 8, 18, ..., 238.
int NearestColourCode(int r, int g, int b) {
  auto cubeIndex = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int ri = cubeIndex(r), gi = cubeIndex(g), bi = cubeIndex(b);
  auto level = [](int i) { return i ? 55 + 40 * i : 0; };
  const int cr = level(ri), cg = level(gi), cb = level(bi);
  const int average = (r + g + b) / 3;
  const int greyIndex = average > 238 ? 23 : average < 8 ? 0 : (average - 3) / 10;
  const int grey = 8 + 10 * greyIndex;
  auto distance = [&](int x, int y, int z) { return (x - r) * (x - r) + (y - g) * (y - g) + (z - b) * (z - b); };
  if (distance(grey, grey, grey) < distance(cr, cg, cb)) return 232 + greyIndex;
  return 16 + 36 * ri + 6 * gi + bi;
}

const TTerminalDrawer gBlocksDrawer = {"blocks", Layout, Draw, Finish};

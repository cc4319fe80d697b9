// Drawing with sixel graphics (libsixel): the picture scaled to a 4:3 area of the terminal's
// pixels, its colour indices kept as they are and the DAC given as the palette, so no colour is
// reduced or dithered.
#include <sixel.h>

#include <cstring>

#include "display/terminal/terminal.h"

namespace {

TTerminalSize gSize;
int gnCol, gnRow;            // the cell the picture's top left corner is in
int gnWidth, gnHeight;       // the picture's size on the terminal, in pixels
int gnPicWidth, gnPicRows;   // the picture size the tables were made for
std::vector<uint16_t> gnaFromColumn, gnaFromRow;  // terminal pixel -> picture pixel (nearest)
std::vector<uint8_t> gnaScaled;
sixel_dither_t* gpDither;
sixel_output_t* gpOutput;
std::string* gpSink;  // where libsixel's output goes during one encode

int Collect(char* data, int size, void*) {
  gpSink->append(data, size_t(size));
  return 0;
}

void AppendCursor(std::string* pOut, int col, int row) {
  pOut->append("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
}

bool Layout(const TTerminalSize& size, std::string* pError) {
  gSize = size;
  if (!gpDither) {
    if (SIXEL_FAILED(sixel_dither_new(&gpDither, 256, nullptr)) ||
        SIXEL_FAILED(sixel_output_new(&gpOutput, Collect, nullptr, nullptr))) {
      *pError = "libsixel cannot start";
      return false;
    }
    sixel_dither_set_pixelformat(gpDither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(gpDither, SIXEL_DIFFUSE_NONE);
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
  gnaScaled.resize(size_t(gnWidth) * gnHeight);
  gnPicWidth = gnPicRows = 0;
  return true;
}

void MakeTables(int width, int rows) {
  gnPicWidth = width, gnPicRows = rows;
  gnaFromColumn.resize(size_t(gnWidth));
  for (int x = 0; x < gnWidth; ++x) gnaFromColumn[size_t(x)] = uint16_t((int64_t(2 * x + 1) * width) / (2 * gnWidth));
  gnaFromRow.resize(size_t(gnHeight));
  for (int y = 0; y < gnHeight; ++y) gnaFromRow[size_t(y)] = uint16_t((int64_t(2 * y + 1) * rows) / (2 * gnHeight));
}

void Draw(const TShownPicture& picture, std::string* pOut) {
  const bool cleared = gnPicWidth == 0;
  if (picture.nWidth != gnPicWidth || picture.nRows != gnPicRows) MakeTables(picture.nWidth, picture.nRows);
  if (cleared) pOut->append("\x1b[m\x1b[2J");
  for (int y = 0; y < gnHeight; ++y) {
    uint8_t* out = gnaScaled.data() + size_t(y) * gnWidth;
    if (y > 0 && gnaFromRow[size_t(y)] == gnaFromRow[size_t(y - 1)]) {
      std::memcpy(out, out - gnWidth, size_t(gnWidth));
      continue;
    }
    const uint8_t* in = picture.pPixels + size_t(gnaFromRow[size_t(y)]) * picture.nWidth;
    for (int x = 0; x < gnWidth; ++x) out[x] = in[gnaFromColumn[size_t(x)]];
  }
  unsigned char palette[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) palette[i] = WidenLevel(picture.pDac[i / 3][i % 3]);
  sixel_dither_set_palette(gpDither, palette);
  AppendCursor(pOut, gnCol, gnRow);
  gpSink = pOut;
  sixel_encode(gnaScaled.data(), gnWidth, gnHeight, 8, gpDither, gpOutput);
  gpSink = nullptr;
}

void Finish(std::string*) {}

}  // namespace

void SixelPictureSize(int* pWidth, int* pHeight) {
  *pWidth = gnWidth;
  *pHeight = gnHeight;
}

const TTerminalDrawer gSixelDrawer = {"sixel", Layout, Draw, Finish};

// Drawing with the kitty graphics protocol: the picture as the capture's indexed PNG, sent in
// base64 chunks and placed over a 4:3 area of cells, where it replaces the one before. Where the
// terminal edits an image's frame in place (its animation protocol), a picture that differs from
// the one before only in its pixels sends only the rectangle that changed (the object's while it
// spins), as a PNG of the colours it uses written over the image at its picture position: exact
// whatever the cells, as the terminal scales the whole image to its area.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "display/terminal/terminal.h"

namespace {

constexpr size_t kChunk = 4096;  // base64 bytes in one escape sequence, the protocol's limit
TCellArea gArea;
bool gbCleared;
bool gbFrames;  // the terminal edits an image's frame in place
std::vector<uint8_t> gnaPng;
std::string gHead;     // what goes before the first chunk of a whole picture
std::string gHeadPart;  // ... and of a changed rectangle
std::vector<uint8_t> gnaLastPixels;  // the picture last sent, to tell what changed
uint8_t gnaLastDac[256][3];
int gnLastWidth, gnLastRows;  // 0: the next picture goes whole
std::vector<uint8_t> gnaRectangle;  // the changed rectangle's pixels, renumbered

// libpng's memory and its zlib's, kept from picture to picture: handed out from one block in
// turn and all given back at once when a PNG is done. A PNG that needs more than the block gets
// the rest on its own, and the block grows to all of it for the next one; after the first few
// pictures nothing is allocated.
struct TPngMemory {
  std::vector<uint8_t> naBlock;
  size_t nUsed = 0, nWanted = 0;
  std::vector<std::unique_ptr<uint8_t[]>> aExtra;
};
TPngMemory gPngMemory;

png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
  auto* memory = static_cast<TPngMemory*>(png_get_mem_ptr(png));
  size = (size + 15) & ~png_alloc_size_t(15);  // as aligned as malloc's
  memory->nWanted += size;
  if (memory->nUsed + size <= memory->naBlock.size()) {
    uint8_t* at = memory->naBlock.data() + memory->nUsed;
    memory->nUsed += size;
    return at;
  }
  uint8_t* extra = new (std::nothrow) uint8_t[size];
  if (!extra) return nullptr;  // libpng reports it
  memory->aExtra.emplace_back(extra);
  return extra;
}

void PngFree(png_structp, png_voidp) {}  // all given back at once

// Everything handed out is free again; the block takes what the last PNG wanted in all.
void ResetPngMemory() {
  if (!gPngMemory.aExtra.empty()) {
    gPngMemory.aExtra.clear();
    gPngMemory.naBlock.resize(gPngMemory.nWanted);
  }
  gPngMemory.nUsed = gPngMemory.nWanted = 0;
}

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// nWidth x nRows indexed pixels, rows nStride apart, with nColours palette entries, as a PNG.
bool EncodePng(const uint8_t* pPixels, size_t nStride, int nWidth, int nRows, const png_color* pPalette, int nColours,
               std::vector<uint8_t>* pOut) {
  pOut->clear();
  ResetPngMemory();
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &gPngMemory,
                                              PngAllocate, PngFree);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, pOut, Append, nullptr);
  png_set_compression_level(png, 1);  // speed over size, as the capture writes them
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(nWidth), png_uint_32(nRows), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, const_cast<png_colorp>(pPalette), nColours);
  png_write_info(png, info);
  for (int y = 0; y < nRows; ++y) png_write_row(png, const_cast<png_bytep>(pPixels + size_t(y) * nStride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// size bytes in base64 at *pOut's end.
void AppendBase64(std::string* pOut, const uint8_t* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t start = pOut->size();
  pOut->resize(start + (size + 2) / 3 * 4);
  char* out = pOut->data() + start;
  size_t i = 0;
  for (; i + 3 <= size; i += 3, out += 4) {
    const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    out[0] = kDigits[v >> 18], out[1] = kDigits[(v >> 12) & 63], out[2] = kDigits[(v >> 6) & 63], out[3] = kDigits[v & 63];
  }
  if (i < size) {
    const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
    out[0] = kDigits[v >> 18], out[1] = kDigits[(v >> 12) & 63], out[2] = i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

// The PNG in gnaPng as chunks, the first after `head`, the others after `more`: each chunk the
// base64 of kChunk / 4 * 3 bytes.
void AppendChunks(std::string* pOut, const std::string& head, const char* more) {
  constexpr size_t kBytes = kChunk / 4 * 3;
  for (size_t at = 0; at == 0 || at < gnaPng.size(); at += kBytes) {
    const bool last = at + kBytes >= gnaPng.size();
    pOut->append(at == 0 ? head.c_str() : more);
    pOut->append(last ? "m=0;" : "m=1;");
    AppendBase64(pOut, gnaPng.data() + at, std::min(kBytes, gnaPng.size() - at));
    pOut->append("\x1b\\");
  }
}

uint64_t Eight(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The rectangle [*pX0, *pX1) x [*pY0, *pY1) of pixels that differ from the picture last sent;
// false when it cannot be told (nothing sent, another size or palette) and the picture goes whole.
bool ChangedRectangle(const TShownPicture& picture, int* pX0, int* pY0, int* pX1, int* pY1) {
  if (!gbFrames || picture.nWidth != gnLastWidth || picture.nRows != gnLastRows ||
      std::memcmp(picture.pDac, gnaLastDac, sizeof gnaLastDac) != 0) {
    return false;
  }
  const size_t width = size_t(picture.nWidth);
  int x0 = picture.nWidth, x1 = 0, y0 = -1, y1 = 0;
  for (int y = 0; y < picture.nRows; ++y) {
    const uint8_t* now = picture.pPixels + size_t(y) * width;
    const uint8_t* was = gnaLastPixels.data() + size_t(y) * width;
    if (std::memcmp(now, was, width) == 0) continue;
    if (y0 < 0) y0 = y;
    y1 = y + 1;
    // Eight pixels at a time from either end while they are the same, then one at a time.
    int left = 0, right = picture.nWidth;
    while (left + 8 <= right && Eight(now + left) == Eight(was + left)) left += 8;
    while (now[left] == was[left]) ++left;
    while (right - 8 >= left && Eight(now + right - 8) == Eight(was + right - 8)) right -= 8;
    while (now[right - 1] == was[right - 1]) --right;
    x0 = std::min(x0, left);
    x1 = std::max(x1, right);
  }
  if (y0 < 0) x0 = y0 = 0;  // nothing changed: an empty rectangle
  *pX0 = x0, *pY0 = y0, *pX1 = x1, *pY1 = y1;
  return true;
}

bool Layout(const TTerminalSize& size, std::string*) {
  gArea = PictureCells(size, size.nRows);
  gbCleared = true;
  gnLastWidth = gnLastRows = 0;
  // The cursor to the area's corner, the image before gone with its data, and the head of the
  // new one, which takes its place under the same number.
  gHead = "\x1b[" + std::to_string(gArea.nRow + 1) + ";" + std::to_string(gArea.nCol + 1) + "H" +
          "\x1b_Ga=d,d=I,i=1,q=2\x1b\\" + "\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1,c=" + std::to_string(gArea.nCols) +
          ",r=" + std::to_string(gArea.nRows) + ",";
  return true;
}

void Draw(const TShownPicture& picture, std::string* pOut) {
  if (gbCleared) pOut->append("\x1b[m\x1b[2J");
  gbCleared = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const bool part = ChangedRectangle(picture, &x0, &y0, &x1, &y1);
  // The picture kept: where only a rectangle changed, only its rows differ from the one kept.
  const size_t stride = size_t(picture.nWidth);
  if (part) {
    std::memcpy(gnaLastPixels.data() + y0 * stride, picture.pPixels + y0 * stride, size_t(y1 - y0) * stride);
  } else {
    gnaLastPixels.assign(picture.pPixels, picture.pPixels + stride * picture.nRows);
  }
  std::memcpy(gnaLastDac, picture.pDac, sizeof gnaLastDac);
  gnLastWidth = picture.nWidth, gnLastRows = picture.nRows;
  if (!part) {
    if (!EncodePicturePng(picture, &gnaPng)) {
      gnLastWidth = 0;  // nothing went out: the next picture goes whole
      return;
    }
    return AppendChunks(pOut, gHead, "\x1b_G");
  }
  if (x1 <= x0 || y1 <= y0) return;
  // The rectangle's pixels, the entries they use renumbered in the DAC's order.
  const int width = x1 - x0, rows = y1 - y0;
  gnaRectangle.resize(size_t(width) * rows);
  bool used[256] = {};
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = picture.pPixels + size_t(y0 + y) * picture.nWidth + x0;
    for (int x = 0; x < width; ++x) used[in[x]] = true;
  }
  uint8_t number[256];
  png_color palette[256];
  int colours = 0;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    palette[colours] = {WidenLevel(picture.pDac[i][0]), WidenLevel(picture.pDac[i][1]), WidenLevel(picture.pDac[i][2])};
    number[i] = uint8_t(colours++);
  }
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = picture.pPixels + size_t(y0 + y) * picture.nWidth + x0;
    uint8_t* out = gnaRectangle.data() + size_t(y) * width;
    for (int x = 0; x < width; ++x) out[x] = number[in[x]];
  }
  if (!EncodePng(gnaRectangle.data(), size_t(width), width, rows, palette, colours, &gnaPng)) {
    gnLastWidth = 0;
    return;
  }
  // Written over the image's first frame, the one shown, in place of what was there. Every
  // chunk says so: kitty takes a chunk that does not for more of a new image's data.
  gHeadPart.clear();
  gHeadPart.append("\x1b_Ga=f,i=1,r=1,X=1,f=100,q=2,x=");
  AppendNumber(&gHeadPart, unsigned(x0));
  gHeadPart.append(",y=");
  AppendNumber(&gHeadPart, unsigned(y0));
  gHeadPart.push_back(',');
  AppendChunks(pOut, gHeadPart, "\x1b_Ga=f,r=1,q=2,");
}

void Finish(std::string* pOut) { pOut->append("\x1b_Ga=d,d=I,i=1,q=2\x1b\\"); }

}  // namespace

void SetKittyFrames(bool bFrames) { gbFrames = bFrames; }

bool EncodePicturePng(const TShownPicture& picture, std::vector<uint8_t>* pOut) {
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {WidenLevel(picture.pDac[i][0]), WidenLevel(picture.pDac[i][1]), WidenLevel(picture.pDac[i][2])};
  }
  return EncodePng(picture.pPixels, size_t(picture.nWidth), picture.nWidth, picture.nRows, colours, 256, pOut);
}

const TTerminalDrawer gKittyDrawer = {"kitty", Layout, Draw, Finish};

const TTerminalDrawer& Drawer(ETerminalDrawing drawing) {
  switch (drawing) {
    case ETerminalDrawing::Sixel: return gSixelDrawer;
    case ETerminalDrawing::Kitty: return gKittyDrawer;
    case ETerminalDrawing::Blocks: break;
  }
  return gBlocksDrawer;
}

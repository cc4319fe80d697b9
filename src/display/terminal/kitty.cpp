// Drawing with the kitty graphics protocol: the picture as an indexed PNG (the capture's pixels
// and palette, compressed with libdeflate), sent in base64 chunks and placed over a 4:3 area of
// cells, where it replaces the one before. Where the terminal edits an image's frame in place (its
// animation protocol), a picture that differs from the one before only in its pixels sends only
// the rectangle that changed (the object's while it spins), as a PNG with the palette up to the
// highest entry it uses, written over the image at its picture position: exact whatever the cells,
// as the terminal scales the whole image to its area.
#include <algorithm>
#include <cstring>

#include "capture/capture.h"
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

// The PNG's image data before compression: each row after its filter byte (0, none), the
// pixels as palette numbers. Kept from picture to picture.
std::vector<uint8_t> gnaRows;

// Room for nWidth x nRows pixels in gnaRows, the filter bytes set; row y's pixels start at
// the result + y * (nWidth + 1).
uint8_t* PngRows(int nWidth, int nRows) {
  const size_t stride = size_t(nWidth) + 1;
  gnaRows.resize(stride * size_t(nRows));
  for (size_t at = 0; at < gnaRows.size(); at += stride) gnaRows[at] = 0;
  return gnaRows.data() + 1;
}

bool EncodePng(int nWidth, int nRows, const uint8_t (*palette)[3], int nColours, std::vector<uint8_t>* pOut) {
  return EncodeIndexedPng(gnaRows, nWidth, nRows, palette, nColours, pOut);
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
  // The rectangle's pixels as they are, with the palette's entries up to the highest they use
  // (no more than the entries in use for a picture whose colours are the lowest few, as the
  // spinning object's are; renumbering them would cost two more passes over the pixels).
  const int width = x1 - x0, rows = y1 - y0;
  uint8_t highest = 0;
  uint8_t* out = PngRows(width, rows);
  for (int y = 0; y < rows; ++y, out += width + 1) {
    const uint8_t* in = picture.pPixels + size_t(y0 + y) * picture.nWidth + x0;
    std::memcpy(out, in, size_t(width));
    for (int x = 0; x < width; ++x) highest = std::max(highest, in[x]);
  }
  uint8_t palette[256][3];
  const int colours = highest + 1;
  for (int i = 0; i < colours; ++i) {
    for (int c = 0; c < 3; ++c) palette[i][c] = WidenLevel(picture.pDac[i][c]);
  }
  if (!EncodePng(width, rows, palette, colours, &gnaPng)) {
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
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = WidenLevel(picture.pDac[i][c]);
  }
  uint8_t* out = PngRows(picture.nWidth, picture.nRows);
  for (int y = 0; y < picture.nRows; ++y, out += picture.nWidth + 1) {
    std::memcpy(out, picture.pPixels + size_t(y) * picture.nWidth, size_t(picture.nWidth));
  }
  return EncodePng(picture.nWidth, picture.nRows, colours, 256, pOut);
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

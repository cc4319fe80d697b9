// Drawing with the kitty graphics protocol: the picture as the capture's indexed PNG, sent in
// base64 chunks and placed over a 4:3 area of cells, where it replaces the one before.
#include <png.h>

#include <csetjmp>

#include "display/terminal/terminal.h"

namespace {

constexpr size_t kChunk = 4096;  // base64 bytes in one escape sequence, the protocol's limit
TCellArea gArea;
bool gbCleared;
std::vector<uint8_t> gnaPng;
std::string gEncoded;  // the PNG in base64
std::string gHead;     // what goes before the first chunk

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void AppendBase64(std::string* pOut, const uint8_t* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    pOut->append(quad, 4);
  }
  if (i < size) {
    const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], i + 1 < size ? kDigits[(v >> 6) & 63] : '=', '='};
    pOut->append(quad, 4);
  }
}

bool Layout(const TTerminalSize& size, std::string*) {
  gArea = PictureCells(size, size.nRows);
  gbCleared = true;
  // The cursor to the area's corner, the image before gone with its data, and the head of the
  // new one, which takes its place under the same number.
  gHead = "\x1b[" + std::to_string(gArea.nRow + 1) + ";" + std::to_string(gArea.nCol + 1) + "H" +
          "\x1b_Ga=d,d=I,i=1,q=2\x1b\\" + "\x1b_Ga=T,f=100,i=1,p=1,q=2,C=1,c=" + std::to_string(gArea.nCols) +
          ",r=" + std::to_string(gArea.nRows) + ",";
  return true;
}

void Draw(const TShownPicture& picture, std::string* pOut) {
  if (!EncodePicturePng(picture, &gnaPng)) return;
  if (gbCleared) pOut->append("\x1b[m\x1b[2J");
  gbCleared = false;
  std::string& encoded = gEncoded;
  encoded.clear();
  AppendBase64(&encoded, gnaPng.data(), gnaPng.size());
  for (size_t at = 0; at < encoded.size(); at += kChunk) {
    const bool last = at + kChunk >= encoded.size();
    pOut->append(at == 0 ? gHead.c_str() : "\x1b_G");
    pOut->append(last ? "m=0;" : "m=1;");
    pOut->append(encoded, at, kChunk);
    pOut->append("\x1b\\");
  }
}

void Finish(std::string* pOut) { pOut->append("\x1b_Ga=d,d=I,i=1,q=2\x1b\\"); }

}  // namespace

bool EncodePicturePng(const TShownPicture& picture, std::vector<uint8_t>* pOut) {
  pOut->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, pOut, Append, nullptr);
  png_set_compression_level(png, 1);  // speed over size, as the capture writes them
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(picture.nWidth), png_uint_32(picture.nRows), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {WidenLevel(picture.pDac[i][0]), WidenLevel(picture.pDac[i][1]), WidenLevel(picture.pDac[i][2])};
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < picture.nRows; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.pPixels + size_t(y) * picture.nWidth));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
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

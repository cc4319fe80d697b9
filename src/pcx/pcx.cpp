// PCX run-length decoding and the three loaders: into a bitmap, onto page 0, merged into page 0.
#include "pcx/pcx.h"

#include <bit>
#include <cstring>
#include <memory>

#include "modex/modex.h"
#include "platform/platform.h"

static_assert(std::endian::native == std::endian::little, "the header is read as it lies on disk");

namespace {

constexpr int kRunMark = 0xC0;          // both top bits set: a run count follows in the low six
constexpr int kRunCount = 0x3F;
constexpr int kLongestRun = 63;
constexpr uint8_t kEndOfFileColour = 255;  // what the run test makes of the end-of-file value
constexpr int kPaletteMark = 12;
constexpr long kPaletteBlock = 769;     // the mark and 256 r, g, b levels end the file
constexpr uint8_t kOtherHalf = 128;

struct TFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
// Closes the file on every way out of a loader, an allocation failure included.
using TPictureFile = std::unique_ptr<FILE, TFileCloser>;

enum class EPlace { Bitmap, Page };

struct TPictureSize {
  uint16_t width, height;
  int16_t lineLength;  // bytes one encoded line decodes to
};

// Sizes the loaders can place without leaving their buffer or the page: 8 bits in one plane,
// width and height positive in 16 bits, every row's pixels inside the decoded line.
bool Placeable(const TPCXHeader& header, const TPictureSize& size, EPlace place) {
  if (header.bitsPerPixel != 8 || header.nPlanes != 1) return false;
  if (int16_t(size.width) <= 0 || int16_t(size.height) <= 0) return false;
  if (size.lineLength <= 0 || size.lineLength < int(size.width)) return false;
  if (place == EPlace::Page) return size.width <= kPcxMaxPageWidth && size.height <= kPcxMaxPageHeight;
  return uint32_t(size.width) * size.height <= kPcxMaxBitmapPixels;
}

// Opens the picture and reads its header: the result code, and on success the open file and
// the derived sizes.
int16_t OpenPicture(const char* fileName, EPlace place, TPictureFile* file, TPictureSize* size) {
  file->reset(OpenDosFile(fileName, "rb"));
  if (!*file) return kPcxCannotOpen;
  TPCXHeader header;
  if (std::fread(&header, 1, sizeof header, file->get()) < sizeof header) return kPcxShortHeader;
  size->width = uint16_t(header.xMax - header.xMin + 1);
  size->height = uint16_t(header.yMax - header.yMin + 1);
  size->lineLength = int16_t(header.nPlanes * header.bytesPerLine);
  return Placeable(header, *size, place) ? kPcxOk : kPcxBadHeader;
}

// One decoded line with room for a run that carries past its end.
std::unique_ptr<uint8_t[]> NewLineBuffer(const TPictureSize& size) {
  return std::make_unique<uint8_t[]>(size_t(size.lineLength) + kLongestRun);
}

void ReadPalette(FILE* file, TColor* palette) {
  // A file too short for the block has none; a seek before its start would be undefined.
  if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) < kPaletteBlock) return;
  if (std::fseek(file, -kPaletteBlock, SEEK_END) != 0 || std::fgetc(file) != kPaletteMark) return;
  uint8_t levels[256 * 3];
  if (std::fread(levels, 1, sizeof levels, file) != sizeof levels) return;
  for (int i = 0; i < 256; ++i) {
    // 8-bit levels to the DAC's 6 bits, rounding down.
    palette[i] = {uint8_t(levels[3 * i] >> 2), uint8_t(levels[3 * i + 1] >> 2), uint8_t(levels[3 * i + 2] >> 2)};
  }
}

}  // namespace

void DecodePCXLine(uint8_t* destination, int16_t count, FILE* file) {
  int n = 0;  // wider than count: a last run may carry it past 32767
  while (n < count) {
    int c = std::getc(file);
    if (c == EOF) break;
    int run = 1;
    if ((c & kRunMark) == kRunMark) {
      run = c & kRunCount;  // a run of 0 writes nothing but still takes its value byte
      c = std::getc(file);
      if (c == EOF) {
        std::memset(destination + n, kEndOfFileColour, size_t(run));
        n += run;
        break;
      }
    }
    std::memset(destination + n, c, size_t(run));
    n += run;
  }
  // At end of file every further byte reads as a run of 63 of colour 255; write those without
  // reading on.
  while (n < count) {
    std::memset(destination + n, kEndOfFileColour, kLongestRun);
    n += kLongestRun;
  }
}

int16_t LoadPCXBitmap(const char* fileName, TBitmap* bitmap, TColor* palette) {
  TPictureFile file;
  TPictureSize size;
  const int16_t result = OpenPicture(fileName, EPlace::Bitmap, &file, &size);
  if (result != kPcxOk) return result;
  if (!bitmap) return kPcxNoBitmap;
  const auto line = NewLineBuffer(size);
  auto pixels = std::make_unique<uint8_t[]>(size_t(size.width) * size.height);
  for (uint16_t r = 0; r < size.height; ++r) {
    DecodePCXLine(line.get(), size.lineLength, file.get());
    std::memcpy(pixels.get() + size_t(r) * size.width, line.get(), size.width);
  }
  ReadPalette(file.get(), palette);
  bitmap->width = size.width;
  bitmap->height = size.height;
  bitmap->pixels = pixels.release();
  return kPcxOk;
}

int16_t LoadPCXBitmapToXMode(const char* fileName, TColor* palette, int16_t x, int16_t y) {
  TPictureFile file;
  TPictureSize size;
  const int16_t result = OpenPicture(fileName, EPlace::Page, &file, &size);
  if (result != kPcxOk) return result;
  const auto line = NewLineBuffer(size);
  for (uint16_t r = 0; r < size.height; ++r) {
    DecodePCXLine(line.get(), size.lineLength, file.get());
    for (uint16_t c = 0; c < size.width; ++c) {
      XPutPixel(int16_t(x + c), int16_t(y + r), line[c], kPage0);
    }
  }
  ReadPalette(file.get(), palette);
  return kPcxOk;
}

int16_t LoadPCXBitmapToXModeEx(const char* fileName, TColor* palette) {
  TPictureFile file;
  TPictureSize size;
  const int16_t result = OpenPicture(fileName, EPlace::Page, &file, &size);
  if (result != kPcxOk) return result;
  const auto line = NewLineBuffer(size);
  for (uint16_t r = 0; r < size.height; ++r) {
    DecodePCXLine(line.get(), size.lineLength, file.get());
    for (uint16_t c = 0; c < size.width; ++c) {
      const uint8_t p = line[c];
      if (p == 0) continue;  // transparent
      const int16_t column = int16_t(c), row = int16_t(r);
      const uint8_t s = XGetPixel(column, row, kPage0);
      // A covered page pixel moves to the other half of the palette; only a bare one takes p.
      XPutPixel(column, row, s != 0 ? uint8_t(s + kOtherHalf) : p, kPage0);
    }
  }
  ReadPalette(file.get(), palette);
  return kPcxOk;
}

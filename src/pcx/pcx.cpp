// PCX run-length decoding and the three loaders: into a bitmap, onto page 0, merged into page 0.
#include "pcx/pcx.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "modex/modex.h"
#include "modex/registers.h"
#include "platform/platform.h"

void HeaderByteOrder(TPCXHeader* header) {
  if constexpr (std::endian::native == std::endian::big) {
    auto swap = [](uint16_t value) { return uint16_t((value >> 8) | (value << 8)); };
    TPCXHeader& h = *header;
    h.xMin = swap(h.xMin), h.yMin = swap(h.yMin), h.xMax = swap(h.xMax), h.yMax = swap(h.yMax);
    h.hDpi = swap(h.hDpi), h.vDpi = swap(h.vDpi), h.bytesPerLine = swap(h.bytesPerLine);
    h.paletteInfo = swap(h.paletteInfo), h.hScreenSize = swap(h.hScreenSize), h.vScreenSize = swap(h.vScreenSize);
  }
}

namespace {

constexpr int kRunMark = 0xC0;          // both top bits set: a run count follows in the low six
constexpr int kRunCount = 0x3F;
constexpr int kLongestRun = 63;
constexpr uint8_t kEndOfFileColour = 255;  // what the run test makes of the end-of-file value
constexpr int kPaletteMark = 12;
constexpr long kPaletteBlock = 769;     // the mark and 256 r, g, b levels end the file
constexpr uint8_t kOtherHalf = 128;
constexpr uint8_t kManufacturerMark = 10;
constexpr uint8_t kRunLengthEncoding = 1;

// What is wrong with the file the last loader call read, for PCXProblem. A fixed buffer: a
// loader's refusal leaves nothing allocated behind it.
char szProblem[512];
size_t nProblemLength = 0;

void ClearProblem() {
  szProblem[0] = '\0';
  nProblemLength = 0;
}

// Adds one finding; several are joined with "; ".
[[gnu::format(printf, 1, 2)]] void AddProblem(const char* format, ...) {
  if (nProblemLength > 0 && nProblemLength + 2 < sizeof szProblem) {
    std::memcpy(szProblem + nProblemLength, "; ", 3);
    nProblemLength += 2;
  }
  if (nProblemLength + 1 >= sizeof szProblem) return;
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(szProblem + nProblemLength, sizeof szProblem - nProblemLength, format, arguments);
  va_end(arguments);
  if (n > 0) nProblemLength = std::min(sizeof szProblem - 1, nProblemLength + size_t(n));
}

// n with its thousands grouped by commas, as people write counts of pixels: 128,000.
struct TGrouped {
  char sz[16];
};
TGrouped Grouped(uint32_t n) {
  char digits[12];
  const int length = std::snprintf(digits, sizeof digits, "%u", n);
  TGrouped out{};
  int at = 0;
  for (int i = 0; i < length; ++i) {
    if (i > 0 && (length - i) % 3 == 0) out.sz[at++] = ',';
    out.sz[at++] = digits[i];
  }
  return out;
}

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
// width and height positive in 16 bits, every row's pixels inside the decoded line. A refusal
// says why.
bool Placeable(const TPCXHeader& header, const TPictureSize& size, EPlace place) {
  if (header.bitsPerPixel != 8) {
    AddProblem("it is %d bits per pixel; only pictures of 8 bits per pixel can be shown", header.bitsPerPixel);
    return false;
  }
  if (header.nPlanes != 1) {
    AddProblem("it has %d colour planes; only pictures of one plane can be shown", header.nPlanes);
    return false;
  }
  if (int16_t(size.width) <= 0) {
    AddProblem("its width, xMax %u - xMin %u + 1, is %d", header.xMax, header.xMin, int16_t(size.width));
    return false;
  }
  if (int16_t(size.height) <= 0) {
    AddProblem("its height, yMax %u - yMin %u + 1, is %d", header.yMax, header.yMin, int16_t(size.height));
    return false;
  }
  if (size.lineLength <= 0) {
    AddProblem("its lines decode to %d bytes (%d planes of %u bytes)", size.lineLength, header.nPlanes,
               header.bytesPerLine);
    return false;
  }
  if (size.lineLength < int(size.width)) {
    AddProblem("its lines decode to %d bytes, fewer than its %u pixels across", size.lineLength, size.width);
    return false;
  }
  if (place == EPlace::Page) {
    if (size.width <= kPcxMaxPageWidth && size.height <= kPcxMaxPageHeight) return true;
    AddProblem("it is %u\u00D7%u; at most %u\u00D7%u fits the page", size.width, size.height, kPcxMaxPageWidth,
               kPcxMaxPageHeight);
    return false;
  }
  const uint32_t pixels = uint32_t(size.width) * size.height;
  if (pixels <= kPcxMaxBitmapPixels) return true;
  AddProblem("it is %u\u00D7%u, %s pixels; a bitmap holds at most %s", size.width, size.height,
             Grouped(pixels).sz, Grouped(kPcxMaxBitmapPixels).sz);
  return false;
}

// Opens the picture and reads its header: the result code, and on success the open file and
// the derived sizes.
int16_t OpenPicture(const char* fileName, EPlace place, TPictureFile* file, TPictureSize* size) {
  ClearProblem();
  const char* why = nullptr;
  file->reset(OpenDosFile(fileName, "rb", &why));
  if (!*file) {
    if (why) AddProblem("%s", why);  // a missing file has been said by the host, with where it looked
    return kPcxCannotOpen;
  }
  TPCXHeader header;
  const size_t nRead = std::fread(&header, 1, sizeof header, file->get());
  if (nRead < sizeof header) {
    AddProblem("it is shorter than its header: %zu of %zu bytes", nRead, sizeof header);
    return kPcxShortHeader;
  }
  HeaderByteOrder(&header);
  // Neither byte changes how the loaders read the file; a picture with the wrong one is shown
  // as the others are, and the mismatch said.
  if (header.manufacturer != kManufacturerMark) {
    AddProblem("its first byte is %u, not %u, the mark of a PCX file", header.manufacturer, kManufacturerMark);
  }
  if (header.encoding != kRunLengthEncoding) {
    AddProblem("its encoding byte is %u, not %u (run-length)", header.encoding, kRunLengthEncoding);
  }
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

namespace {

// The merge of picture pixel p (not 0) over page pixel s: a covered page pixel moves to the
// other half of the palette; only a bare one takes p.
inline uint8_t MergedPixel(uint8_t s, uint8_t p) { return s != 0 ? uint8_t(s + kOtherHalf) : p; }

// The byte of plane n within a cell of video memory (plane n in bits 8n to 8n + 7).
constexpr unsigned CellByte(unsigned plane) {
  return std::endian::native == std::endian::little ? plane : 3 - plane;
}

// DecodePCXLine, returning how many of the line's bytes came from the file: count or more when
// the line is whole, fewer when the file ended inside it.
int DecodeLine(uint8_t* destination, int16_t count, FILE* file) {
  int n = 0;  // wider than count: a last run may carry it past 32767
  while (n < count) {
    int c = getc_unlocked(file);  // one thread reads the stream: no lock taken for each byte
    if (c == EOF) break;
    int run = 1;
    if ((c & kRunMark) == kRunMark) {
      run = c & kRunCount;  // a run of 0 writes nothing but still takes its value byte
      c = getc_unlocked(file);
      if (c == EOF) break;
    }
    if (run == 1) {
      destination[n] = uint8_t(c);  // most bytes stand for themselves: no call for them
    } else {
      std::memset(destination + n, c, size_t(run));
    }
    n += run;
  }
  const int nFromFile = n;
  // At end of file every further byte reads as a run of 63 of colour 255 (a run cut before its
  // value byte included); write those without reading on.
  while (n < count) {
    std::memset(destination + n, kEndOfFileColour, kLongestRun);
    n += kLongestRun;
  }
  return nFromFile;
}

// One row's line into `line`: decoded while the file lasts; once it has ended only the row's
// pixels are written, all 255, as decoding would make them. A file of a few bytes whose header
// asks for 65,535 lines of 32,767 bytes thus costs the pixels, not 2 GB of decoding.
int DecodeRow(uint8_t* line, const TPictureSize& size, FILE* file) {
  if (std::feof(file)) {
    std::memset(line, kEndOfFileColour, size.width);
    return 0;
  }
  return DecodeLine(line, size.lineLength, file);
}

// The picture's pixels of one row that came from the file.
uint32_t PixelsFromFile(int nDecoded, uint16_t width) { return uint32_t(std::min<int>(nDecoded, width)); }

// Says so when not all of the picture's pixels came from the file.
void ReportMissingPixels(uint32_t nFromFile, const TPictureSize& size) {
  const uint32_t total = uint32_t(size.width) * size.height;
  if (nFromFile < total) {
    AddProblem("the picture data ends after %s of %s pixels", Grouped(nFromFile).sz, Grouped(total).sz);
  }
}

// Decodes the picture row by row and hands each row to store(r, line), then says what the file
// lacked and reads its palette: the one loop of the loaders, which differ in where a row goes.
template <class TStore>
void DecodeRows(const TPictureFile& file, const TPictureSize& size, TColor* palette, TStore store) {
  const auto line = NewLineBuffer(size);
  uint32_t nFromFile = 0;
  for (uint16_t r = 0; r < size.height; ++r) {
    nFromFile += PixelsFromFile(DecodeRow(line.get(), size, file.get()), size.width);
    store(r, line.get());
  }
  ReportMissingPixels(nFromFile, size);
  ReadPalette(file.get(), palette);
}

}  // namespace

void DecodePCXLine(uint8_t* destination, int16_t count, FILE* file) {
  DecodeLine(destination, count, file);
}

const char* PCXProblem() { return szProblem; }

int16_t LoadPCXBitmap(const char* fileName, TBitmap* bitmap, TColor* palette) {
  TPictureFile file;
  TPictureSize size;
  const int16_t result = OpenPicture(fileName, EPlace::Bitmap, &file, &size);
  if (result != kPcxOk) return result;
  if (!bitmap) {
    AddProblem("there is no bitmap to load it into");
    return kPcxNoBitmap;
  }
  auto pixels = std::make_unique<uint8_t[]>(size_t(size.width) * size.height);
  DecodeRows(file, size, palette, [&](uint16_t r, const uint8_t* line) {
    std::memcpy(pixels.get() + size_t(r) * size.width, line, size.width);
  });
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
  DecodeRows(file, size, palette, [&](uint16_t r, const uint8_t* line) {
    for (uint16_t c = 0; c < size.width; ++c) {
      XPutPixel(int16_t(x + c), int16_t(y + r), line[c], kPage0);
    }
  });
  return kPcxOk;
}

int16_t LoadPCXBitmapToXModeEx(const char* fileName, TColor* palette) {
  TPictureFile file;
  TPictureSize size;
  const int16_t result = OpenPicture(fileName, EPlace::Page, &file, &size);
  if (result != kPcxOk) return result;
  if (!DirectVideoWrites()) {
    // Logged or chained: pixel by pixel through the ports, as the original program merges.
    DecodeRows(file, size, palette, [&](uint16_t r, const uint8_t* line) {
      for (uint16_t c = 0; c < size.width; ++c) {
        const uint8_t p = line[c];
        if (p == 0) continue;  // transparent
        const int16_t column = int16_t(c), row = int16_t(r);
        const uint8_t s = XGetPixel(column, row, kPage0);
        XPutPixel(column, row, MergedPixel(s, p), kPage0);
      }
    });
    return kPcxOk;
  }
  // Straight into the planes: each pixel's cell read and written once, the same pixels as the
  // reads and writes through the ports; then the Read Map Select and the Map Mask of the last
  // merged pixel, and the count of its writes, as those would leave the machine.
  uint8_t* const cells = reinterpret_cast<uint8_t*>(VideoCells() + kPage0);
  uint32_t writes = 0;
  int16_t lastColumn = -1;
  DecodeRows(file, size, palette, [&](uint16_t r, const uint8_t* line) {
    uint8_t* const row = cells + size_t(kRowBytes) * r * 4;  // the page is at most 400 rows: no wrap
    for (unsigned group = 0; group < size.width; group += 8) {
      const unsigned end = std::min<unsigned>(group + 8, size.width);
      if (end - group == 8) {
        uint64_t eight;  // eight transparent pixels at once, as most of an opening picture is
        std::memcpy(&eight, line + group, sizeof eight);
        if (eight == 0) continue;
      }
      for (unsigned c = group; c < end; ++c) {
        const uint8_t p = line[c];
        if (p == 0) continue;  // transparent
        uint8_t& pixel = row[(c >> 2) * 4 + CellByte(c & 3)];
        pixel = MergedPixel(pixel, p);
        ++writes;
        lastColumn = int16_t(c);
      }
    }
  });
  if (writes > 0) {
    OutPortWord(kPortGcIndex, RegisterWord(kGcReadMapSelect, uint8_t(lastColumn & 3)));
    OutPortWord(kPortSeqIndex, RegisterWord(kSeqMapMask, uint8_t(1 << (lastColumn & 3))));
    CountVideoWrites(writes, kPage0, kPageSize);  // the picture lies within page 0
  }
  return kPcxOk;
}

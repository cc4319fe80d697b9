// Fuzzes one PCX loader (VGASPIN_FUZZ_LOADER: 0 the bitmap, 1 the page, 2 the merge) against a
// decoder written from the format's rules: the result code, the sizes, every pixel and the
// palette; on a refusal its reason, and nothing changed, left allocated or left open.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "modex/modex.h"
#include "pcx/pcx.h"
#include "host/host.h"
#include "platform/vga/vga.h"

using namespace vgaspin_fuzz;

namespace {

constexpr size_t kHeaderBytes = 128;

uint16_t Word(const uint8_t* data, size_t at) { return uint16_t(data[at] | data[at + 1] << 8); }

// The picture as the PCX format reads: the header's sizes, then each line run-length decoded from
// the bytes after the header, where the end of the file reads as -1 (a run of 63 of colour 255).
struct TReference {
  uint16_t width, height;
  int16_t lineLength;
  uint8_t bitsPerPixel;
  int8_t nPlanes;
  std::vector<uint8_t> pixels;  // width x height, once decoded
};

TReference ReadHeader(const uint8_t* data) {
  TReference ref;
  ref.width = uint16_t(Word(data, 8) - Word(data, 4) + 1);
  ref.height = uint16_t(Word(data, 10) - Word(data, 6) + 1);
  ref.nPlanes = int8_t(data[65]);
  ref.bitsPerPixel = data[3];
  ref.lineLength = int16_t(ref.nPlanes * Word(data, 66));
  return ref;
}

bool Placeable(const TReference& ref, bool bBitmap) {
  if (ref.bitsPerPixel != 8 || ref.nPlanes != 1) return false;
  if (int16_t(ref.width) <= 0 || int16_t(ref.height) <= 0) return false;
  if (ref.lineLength <= 0 || ref.lineLength < ref.width) return false;
  if (bBitmap) return uint32_t(ref.width) * ref.height <= kPcxMaxBitmapPixels;
  return ref.width <= kPcxMaxPageWidth && ref.height <= kPcxMaxPageHeight;
}

void Decode(const uint8_t* data, size_t size, TReference* ref) {
  size_t at = kHeaderBytes;
  auto next = [&]() -> int { return at < size ? data[at++] : -1; };
  std::vector<uint8_t> line(size_t(ref->lineLength) + 63);
  ref->pixels.resize(size_t(ref->width) * ref->height);
  for (uint32_t r = 0; r < ref->height; ++r) {
    for (int n = 0; n < ref->lineLength;) {
      if (at >= size) {
        // From here on every byte reads as -1: runs of 63 of colour 255 to the end of the picture.
        std::memset(&line[size_t(n)], 255, size_t(ref->lineLength - n));
        break;
      }
      int c = next();
      int run = 1;
      if ((c & 0xC0) == 0xC0) {
        run = c & 0x3F;
        c = next();
      }
      for (int i = 0; i < run; ++i) line[size_t(n++)] = uint8_t(c);
    }
    std::memcpy(&ref->pixels[size_t(r) * ref->width], line.data(), ref->width);
  }
}

// The palette the loader must leave: the file's block shifted to 6 bits when the file ends in
// one, else what it held.
void ExpectPalette(const uint8_t* data, size_t size, const TColor* before, const TColor* after) {
  const bool bBlock = size >= 769 && data[size - 769] == 12;
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) {
      const uint8_t expected = bBlock ? uint8_t(data[size - 768 + 3 * i + k] >> 2) : (&before[i].r)[k];
      Expect((&after[i].r)[k] == expected, "the palette from the file's block, or kept");
    }
  }
}


// Page 0 as each input finds it: a pattern of every colour, so a merge has both
// bare and covered pixels to work on.
uint8_t Pattern(int x, int y) { return uint8_t((x * 7 + y * 13) % 5 == 0 ? 0 : x + 3 * y); }

uint32_t naBefore[kPlaneSize];

// Mode X with the pattern on page 0, made once and put back before every input.
void PrepareMachine() {
  static bool bReady = false;
  if (!bReady) {
    ResetMachine();
    SetStandardMCGA();
    SetXMode();
    XSetHighRes();
    for (int16_t y = 0; y < 400; ++y)
      for (int16_t x = 0; x < 320; ++x) XPutPixel(x, y, Pattern(x, y), 0);
    std::memcpy(naBefore, gVga.naVram, sizeof naBefore);
    bReady = true;
  }
  std::memcpy(gVga.naVram, naBefore, sizeof naBefore);
}

uint32_t naExpected[kPlaneSize];

// Video memory as the load must leave it: the pattern, with the picture placed or merged into
// its rectangle of page 0 when there is one.
void ExpectVideoMemory(const TReference* ref, bool bMerge) {
  if (ref) {
    std::memcpy(naExpected, naBefore, sizeof naExpected);
    for (int y = 0; y < ref->height; ++y) {
      for (int x = 0; x < ref->width; ++x) {
        const uint8_t s = Pattern(x, y);
        const uint8_t p = ref->pixels[size_t(y) * ref->width + x];
        const uint8_t value = !bMerge ? p : p == 0 ? s : s != 0 ? uint8_t(s + 128) : p;
        uint32_t& cell = naExpected[80 * y + (x >> 2)];
        const int shift = 8 * (x & 3);
        cell = (cell & ~(0xFFu << shift)) | uint32_t(value) << shift;
      }
    }
  }
  Expect(std::memcmp(gVga.naVram, ref ? naExpected : naBefore, sizeof naExpected) == 0,
         !ref ? "a refusal leaves video memory as it was" : bMerge ? "the merge rule on every pixel, nothing else touched"
                                                          : "every pixel placed, nothing else touched");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = WriteInput(data, size);
  TReference ref{};
  int16_t expected = kPcxShortHeader;
  constexpr bool bBitmap = VGASPIN_FUZZ_LOADER == 0;
  if (size >= kHeaderBytes) {
    ref = ReadHeader(data);
    expected = Placeable(ref, bBitmap) ? kPcxOk : kPcxBadHeader;
    if (expected == kPcxOk) Decode(data, size, &ref);
  }
  if (!bBitmap) PrepareMachine();

  TColor before[256], palette[256];
  for (int i = 0; i < 256; ++i) before[i] = palette[i] = {uint8_t(i & 63), uint8_t(i >> 2), uint8_t(~i & 63)};
  TBitmap bitmap{0xAAAA, 0x5555, nullptr};
  const int freeFd = LowestFreeDescriptor();
  gnLiveBlocks = 0;
  gbCounting = true;
  int16_t result;
  if constexpr (VGASPIN_FUZZ_LOADER == 0) {
    result = LoadPCXBitmap(path, &bitmap, palette);
  } else if constexpr (VGASPIN_FUZZ_LOADER == 1) {
    result = LoadPCXBitmapToXMode(path, palette, 0, 0);
  } else {
    result = LoadPCXBitmapToXModeEx(path, palette);
  }
  gbCounting = false;
  Expect(LowestFreeDescriptor() == freeFd, "the file closed");
  Expect(result == expected, "the result code the header gives");

  if (result != kPcxOk) {
    Expect(*PCXProblem() != '\0', "a refusal says why");
    Expect(gnLiveBlocks == 0, "a refusal leaves nothing allocated");
    Expect(std::memcmp(before, palette, sizeof palette) == 0, "a refusal keeps the palette");
    Expect(bitmap.pixels == nullptr && bitmap.width == 0xAAAA && bitmap.height == 0x5555, "a refusal keeps the bitmap");
    if (!bBitmap) ExpectVideoMemory(nullptr, false);
    return 0;
  }
  ExpectPalette(data, size, before, palette);
  if constexpr (bBitmap) {
    Expect(gnLiveBlocks == 1, "the bitmap's pixels are the one block left");
    Expect(bitmap.width == ref.width && bitmap.height == ref.height, "the bitmap's size from the header");
    Expect(std::memcmp(bitmap.pixels, ref.pixels.data(), ref.pixels.size()) == 0, "every pixel of the bitmap");
    delete[] bitmap.pixels;
  } else {
    Expect(gnLiveBlocks == 0, "nothing left allocated");
    ExpectVideoMemory(&ref, VGASPIN_FUZZ_LOADER == 2);
  }
  return 0;
}

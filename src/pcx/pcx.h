// PCX pictures of 256 colours: into a memory bitmap, onto page 0, or merged into page 0.
#pragma once

#include <cstdint>
#include <cstdio>

#include "palette/palette.h"

// The 128 bytes at the start of the file, little-endian as on disk.
#pragma pack(push, 1)
struct TPCXHeader {
  uint8_t manufacturer;
  uint8_t version;
  uint8_t encoding;
  uint8_t bitsPerPixel;
  uint16_t xMin, yMin, xMax, yMax;
  uint16_t hDpi, vDpi;
  uint8_t colormap[48];
  uint8_t reserved;
  int8_t nPlanes;
  uint16_t bytesPerLine;
  uint16_t paletteInfo;
  uint16_t hScreenSize, vScreenSize;
  uint8_t filler[54];
};
#pragma pack(pop)
static_assert(sizeof(TPCXHeader) == 128);

// Turns the header's 16-bit fields between the file's little-endian order and the processor's
// (either way: the same swap), after reading it or before writing it. Nothing on a
// little-endian processor.
void HeaderByteOrder(TPCXHeader* header);

struct TBitmap {
  uint16_t width, height;
  uint8_t* pixels;  // width * height, row after row; the caller owns it and releases it with delete[]
};

enum : int16_t {
  kPcxOk = 0,
  kPcxCannotOpen = 1,
  kPcxShortHeader = 2,
  kPcxNoBitmap = 3,
  kPcxBadHeader = 4,  // sizes or format this loader cannot place
};

// Page loaders take at most this size; LoadPCXBitmap at most kPcxMaxBitmapPixels in all.
inline constexpr uint16_t kPcxMaxPageWidth = 320;
inline constexpr uint16_t kPcxMaxPageHeight = 400;
inline constexpr uint32_t kPcxMaxBitmapPixels = 65535;

// Each loader fills `palette` (256 entries, 6-bit levels) from the file's palette block when the
// file ends in one, and leaves it untouched otherwise.
//
// A new bitmap of the picture; bitmap may be null (then kPcxNoBitmap).
int16_t LoadPCXBitmap(const char* fileName, TBitmap* bitmap, TColor* palette);
// The picture onto page 0 at (x, y), colour 0 included; the caller keeps it on the page.
int16_t LoadPCXBitmapToXMode(const char* fileName, TColor* palette, int16_t x, int16_t y);
// The picture merged into page 0 from its top-left corner: colour 0 is transparent, a covered
// non-zero page pixel moves to the other half of the palette, a covered 0 takes the picture's colour.
int16_t LoadPCXBitmapToXModeEx(const char* fileName, TColor* palette);
// What is wrong with the file the last loader call read, in words, several findings joined by
// "; ": the reason of every refusal ("it is 4 bits per pixel; ..."), and for a picture loaded
// as it is, its damage ("the picture data ends after 3,212 of 128,000 pixels"). Empty when
// nothing is wrong, and for a file that does not exist (the host says where it looked);
// valid until the next loader call.
const char* PCXProblem();
// One run-length encoded line of count bytes into destination. A run may carry past count, so
// destination needs room for count + 63 bytes. At end of file the rest of the line is colour 255
// and nothing more is read.
void DecodePCXLine(uint8_t* destination, int16_t count, FILE* file);

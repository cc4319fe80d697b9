// PCX pictures of 256 colours: into a memory bitmap, onto page 0, or merged into page 0.
#pragma once

#include <cstdint>
#include <cstdio>

#include "palette/palette.h"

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

struct TBitmap {
  uint16_t width, height;
  uint8_t* pixels;  // width * height, owned by the caller once loaded
};

enum : int16_t {
  kPcxOk = 0,
  kPcxCannotOpen = 1,
  kPcxShortHeader = 2,
  kPcxNoBitmap = 3,
  kPcxBadHeader = 4,  // sizes or format this loader cannot place
};

// The picture's palette goes to `palette` (6-bit levels) when the file carries one.
int16_t LoadPCXBitmap(const char* fileName, TBitmap* bitmap, TColor* palette);
int16_t LoadPCXBitmapToXMode(const char* fileName, TColor* palette, int16_t x, int16_t y);
int16_t LoadPCXBitmapToXModeEx(const char* fileName, TColor* palette);
// One run-length encoded line of count bytes into destination (room for count + 63 bytes).
void DecodePCXLine(uint8_t* destination, int16_t count, FILE* file);

// The DAC through its ports, palette fades and rotation in memory, the retrace wait, text mode.
#include "palette/palette.h"

#include <cstring>

#include "platform/platform.h"

TColor palScreen[256];
TColor pal3D[256];
TColor palPCX[256];

void SetText() {
  BiosSetMode(kBiosModeText);  // INT 10h AX = 0003h: 80x25 colour text
}

void VRetraceSync() {
  // Let a retrace in progress pass, then return the moment the next one begins.
  PollRetraceBit(false);
  PollRetraceBit(true);
}

void SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  OutPortByte(kPortDacWriteIndex, index);
  OutPortByte(kPortDacData, r);
  OutPortByte(kPortDacData, g);
  OutPortByte(kPortDacData, b);
}

void SetPaletteEntry(uint8_t index, TColor colour) {
  SetPaletteEntry(index, colour.r, colour.g, colour.b);
}

void SetPaletteSection(const TColor* palette, uint8_t start, uint16_t count) {
  if (count == 0) return;
  // One index write; the DAC steps to the next entry after every third data byte.
  OutPortByte(kPortDacWriteIndex, start);
  for (uint16_t i = 0; i < count; ++i) {
    OutPortByte(kPortDacData, palette[i].r);
    OutPortByte(kPortDacData, palette[i].g);
    OutPortByte(kPortDacData, palette[i].b);
  }
}

void SetPalette(const TColor* palette) {
  SetPaletteSection(palette, 0, 256);
}

void GetPaletteEntry(uint8_t index, uint8_t* r, uint8_t* g, uint8_t* b) {
  OutPortByte(kPortDacReadIndex, index);
  *r = InPortByte(kPortDacData);
  *g = InPortByte(kPortDacData);
  *b = InPortByte(kPortDacData);
}

void GetPaletteEntry(uint8_t index, TColor* colour) {
  GetPaletteEntry(index, &colour->r, &colour->g, &colour->b);
}

void GetPaletteSection(TColor* palette, uint8_t start, uint16_t count) {
  if (count == 0) return;
  OutPortByte(kPortDacReadIndex, start);
  for (uint16_t i = 0; i < count; ++i) {
    palette[i].r = InPortByte(kPortDacData);
    palette[i].g = InPortByte(kPortDacData);
    palette[i].b = InPortByte(kPortDacData);
  }
}

void GetPalette(TColor* palette) {
  GetPaletteSection(palette, 0, 256);
}

void RotatePalette(const TColor* source, TColor* destination, int16_t count, int16_t shift) {
  if (shift <= 0 || shift > count) return;
  // The low part moves up first, then the top shift entries wrap round to the bottom.
  std::memmove(destination + shift, source, sizeof(TColor) * size_t(count - shift));
  std::memmove(destination, source + (count - shift), sizeof(TColor) * size_t(shift));
}

namespace {

// c x level / 63 with the product in 16 bits and a signed, truncating division.
inline uint8_t FadeLevel(uint8_t c, uint8_t level) {
  int16_t product = int16_t(uint16_t(c * level));
  return uint8_t(product / 63);
}

}  // namespace

void FadePalette(const TColor* source, TColor* destination, uint8_t level) {
  for (int i = 0; i < 256; ++i) {
    destination[i].r = FadeLevel(source[i].r, level);
    destination[i].g = FadeLevel(source[i].g, level);
    destination[i].b = FadeLevel(source[i].b, level);
  }
}

void FadePalette(const TColor* source, TColor* destination, uint8_t count, uint8_t level) {
  for (int i = 0; i < count; ++i) {
    destination[i].r = FadeLevel(source[i].r, level);
    destination[i].g = FadeLevel(source[i].g, level);
    destination[i].b = FadeLevel(source[i].b, level);
  }
}

// The DAC palette: entries, sections, whole palettes, fades, rotation; retrace wait; text mode.
#pragma once

#include <cstdint>

struct TColor {
  uint8_t r, g, b;  // 6-bit levels 0..63
};

extern TColor palScreen[256];  // always what was last sent to the DAC
extern TColor pal3D[256];      // the object's shading palette
extern TColor palPCX[256];     // a picture's palette, then the two-level palette

// BIOS text mode 3.
void SetText();
// Returns at the start of the next vertical retrace; one already in progress is let pass.
void VRetraceSync();
void SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void SetPaletteEntry(uint8_t index, TColor colour);
// DAC entries start .. start + count - 1 := palette[0 .. count - 1]; count 0 does nothing.
void SetPaletteSection(const TColor* palette, uint8_t start, uint16_t count);
void SetPalette(const TColor* palette);  // 256 entries
void GetPaletteEntry(uint8_t index, uint8_t* r, uint8_t* g, uint8_t* b);
void GetPaletteEntry(uint8_t index, TColor* colour);
// palette[0 .. count - 1] := DAC entries start ..; count 0 does nothing.
void GetPaletteSection(TColor* palette, uint8_t start, uint16_t count);
void GetPalette(TColor* palette);  // 256 entries
// destination[(i + shift) mod count] := source[i]; shift 0 or outside 0..count does nothing.
// source and destination must not overlap.
void RotatePalette(const TColor* source, TColor* destination, int16_t count, int16_t shift);
// destination := source x level / 63, all 256 entries.
void FadePalette(const TColor* source, TColor* destination, uint8_t level);
// The same for the first count entries.
void FadePalette(const TColor* source, TColor* destination, uint8_t count, uint8_t level);

// The scan-out: what one retrace shows, the page at the start address through the DAC.
#include <cstring>

#include "platform/vga/internal.h"

static uint8_t gnaPicture[320 * 480];
static TShownPicture gPicture;

static bool GraphicsMode() { return (gVga.naGc[kGcMiscellaneous] & kGcGraphics) != 0; }

// Everything but the pixels: the mode, start address, shape and DAC.
static void ShapePicture(TShownPicture* picture) {
  const TVgaTiming timing = CurrentTiming();
  const uint8_t* crtc = gVga.naCrtc;
  TShownPicture& p = *picture;
  p.nMode = gVga.nMode;
  p.wStart = uint16_t((crtc[kCrtcStartHigh] << 8) | crtc[kCrtcStartLow]);
  p.nScanLinesPerRow = timing.nScanLinesPerRow;
  p.rRefreshHz = timing.RefreshHz();
  p.pDac = gVga.naDac;
  p.nRows = timing.nDisplayLines / timing.nScanLinesPerRow;
  p.nWidth = 0;
  if (!GraphicsMode()) return;  // text is not drawn: the picture has rows but no pixels
  // In 256-colour mode a character clock is four pixels, one from each plane.
  const int displayEnd = crtc[kCrtcHorizontalDisplayEnd] + 1;
  p.nWidth = (displayEnd <= 80 ? displayEnd : 80) * 4;
  if (p.nRows > 480) p.nRows = 480;
}

const TShownPicture& ScanOutPictureShape() {
  ShapePicture(&gPicture);
  gPicture.pPixels = nullptr;
  return gPicture;
}

const TShownPicture& ScanOutPicture() {
  TShownPicture& p = gPicture;
  ShapePicture(&p);
  p.pPixels = gnaPicture;
  if (p.nWidth == 0) return p;
  const uint8_t* crtc = gVga.naCrtc;
  const int columns = p.nWidth / 4;
  const uint32_t pitch = 2u * crtc[kCrtcOffset];
  // Doubleword mode (Underline Location bit 6) shifts the character address left by two,
  // word mode (Mode Control bit 6 clear) by one; byte mode uses it as it is.
  const int shift = (crtc[kCrtcUnderline] & 0x40) ? 2 : ((crtc[kCrtcModeControl] & 0x40) ? 0 : 1);
  uint8_t* out = gnaPicture;
  for (int y = 0; y < p.nRows; ++y, out += p.nWidth) {
    const uint32_t row = (p.wStart + uint32_t(y) * pitch) & 0xFFFF;
    if (shift == 0 && row + columns <= kPlaneSize) {
      CopyCellPixels(out, gVga.naVram + row, size_t(columns));  // byte mode: one linear run
      continue;
    }
    for (int c = 0; c < columns; ++c) {
      const uint32_t cell = (((row + c) & 0xFFFF) << shift) & 0xFFFF;
      CopyCellPixels(out + 4 * c, gVga.naVram + cell, 1);
    }
  }
  return p;
}

void PictureToRgb32(const TShownPicture& picture, uint32_t* pOut) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | uint32_t(WidenLevel(picture.pDac[i][0])) << 16 |
                 uint32_t(WidenLevel(picture.pDac[i][1])) << 8 | WidenLevel(picture.pDac[i][2]);
  }
  const size_t n = size_t(picture.nWidth) * picture.nRows;
  for (size_t i = 0; i < n; ++i) pOut[i] = colours[picture.pPixels[i]];
}

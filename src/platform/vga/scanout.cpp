// The scan-out: what one retrace shows, the page at the start address through the DAC.
#include <cstring>

#include "platform/vga/internal.h"

static uint8_t gnaPicture[kMaxPicturePixels];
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

// The character address a row advances by, and how far the mode shifts it into the memory
// address: doubleword mode (Underline Location bit 6) by two, word mode (Mode Control bit 6
// clear) by one; byte mode uses it as it is.
static uint32_t RowPitch() { return 2u * gVga.naCrtc[kCrtcOffset]; }
static int AddressShift() {
  const uint8_t* crtc = gVga.naCrtc;
  return (crtc[kCrtcUnderline] & 0x40) ? 2 : ((crtc[kCrtcModeControl] & 0x40) ? 0 : 1);
}

static uint64_t gnScanOuts;
uint64_t ScanOutCount() { return gnScanOuts; }

const TShownPicture& ScanOutPicture() { return ScanOutPictureInto(gnaPicture); }

const TShownPicture& ScanOutPictureInto(uint8_t* pPixels) {
  TShownPicture& p = gPicture;
  ShapePicture(&p);
  p.pPixels = pPixels;
  ++gnScanOuts;
  if (p.nWidth == 0) return p;
  const int columns = p.nWidth / 4;
  const uint32_t pitch = RowPitch();
  const int shift = AddressShift();
  uint8_t* out = pPixels;
  if (shift == 0 && pitch == uint32_t(columns) && p.wStart + uint32_t(p.nRows) * pitch <= kPlaneSize) {
    // Byte mode with rows side by side, as Mode X's pages are: one linear run for all of them.
    CopyCellPixels(out, gVga.naVram + p.wStart, size_t(p.nRows) * size_t(columns));
    return p;
  }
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

void ShownVideoBlocks(uint8_t* pBlocks) {
  std::memset(pBlocks, 0, kWrittenBlocks);
  TShownPicture p;
  ShapePicture(&p);
  if (p.nWidth == 0 || p.nRows == 0) return;  // text: no pixels are scanned out
  // The rows' character addresses lie within [start, start + span) (with the gaps between rows
  // where the pitch is wider than a row); a step of one address is 2^shift cells.
  const uint32_t span = uint32_t(p.nRows - 1) * RowPitch() + uint32_t(p.nWidth / 4);
  const int shift = AddressShift();
  MarkCellBlocks(pBlocks, (uint32_t(p.wStart) << shift) % kPlaneSize, ((span - 1) << shift) + 1);
}

bool TakeWritesIntoShown() {
  uint8_t any = 0;
  for (uint8_t written : gnaVramWritten) any |= written;
  if (any == 0) return false;
  uint8_t shown[kWrittenBlocks];
  ShownVideoBlocks(shown);
  uint8_t hit = 0;
  for (uint32_t b = 0; b < kWrittenBlocks; ++b) hit |= gnaVramWritten[b] & shown[b];
  std::memset(gnaVramWritten, 0, sizeof gnaVramWritten);
  return hit != 0;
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

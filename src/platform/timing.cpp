// Display timing from the registers, as the adapter derives it, and the scan-out of one picture.
#include <cmath>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

static constexpr double kDotClocks[4] = {25.175e6, 28.322e6, 25.175e6, 25.175e6};

static int TenBits(uint8_t low, uint8_t overflow, int bit8, int bit9) {
  return low | (((overflow >> bit8) & 1) << 8) | (((overflow >> bit9) & 1) << 9);
}

TVgaTiming CurrentTiming() {
  const uint8_t* crtc = gVga.naCrtc;
  const uint8_t overflow = crtc[kCrtcOverflow];
  TVgaTiming timing;
  // Misc Output bits 2-3 pick the dot clock; Clocking Mode bit 3 halves it.
  timing.rDotClockHz = kDotClocks[(gVga.nMisc >> 2) & 3];
  if (gVga.naSeq[kSeqClockingMode] & 0x08) timing.rDotClockHz /= 2;
  // Horizontal Total counts character clocks less five; a character is 8 or 9 dots wide.
  const int dotsPerChar = (gVga.naSeq[kSeqClockingMode] & 0x01) ? 8 : 9;
  timing.nDotsPerLine = (crtc[kCrtcHorizontalTotal] + 5) * dotsPerChar;
  // Vertical Total counts scan lines less two.
  timing.nLinesPerFrame = TenBits(crtc[kCrtcVerticalTotal], overflow, 0, 5) + 2;
  const int retraceStart = TenBits(crtc[kCrtcRetraceStart], overflow, 2, 7);
  timing.nRetraceStartLine = retraceStart < timing.nLinesPerFrame ? retraceStart : timing.nLinesPerFrame - 1;
  // Retrace ends at the first line whose low four bits equal Vertical Retrace End's.
  const int retraceLines = ((crtc[kCrtcRetraceEnd] & 0x0F) - (retraceStart & 0x0F)) & 0x0F;
  timing.nRetraceLines = retraceLines ? retraceLines : 16;
  const int displayLines = TenBits(crtc[kCrtcDisplayEnd], overflow, 1, 6) + 1;
  timing.nDisplayLines = displayLines < timing.nLinesPerFrame ? displayLines : timing.nLinesPerFrame;
  // Maximum Scan Line bits 0-4: scan lines per pixel row less one; bit 7 doubles every line.
  timing.nScanLinesPerRow = ((crtc[kCrtcMaxScanLine] & 0x1F) + 1) * ((crtc[kCrtcMaxScanLine] & 0x80) ? 2 : 1);
  return timing;
}

int64_t TVgaTiming::FrameNs() const {
  return std::llround(1e9 * double(nDotsPerLine) * nLinesPerFrame / rDotClockHz);
}
int64_t TVgaTiming::LineNs() const { return std::llround(1e9 * double(nDotsPerLine) / rDotClockHz); }

static uint8_t gnaPicture[320 * 480];
static TShownPicture gPicture;

// Graphics controller Miscellaneous (6) bit 0: graphics rather than text.
static bool GraphicsMode() { return (gVga.naGc[6] & 0x01) != 0; }

const TShownPicture& ScanOutPicture() {
  const TVgaTiming timing = CurrentTiming();
  const uint8_t* crtc = gVga.naCrtc;
  TShownPicture& p = gPicture;
  p.nMode = gVga.nMode;
  p.wStart = uint16_t((crtc[kCrtcStartHigh] << 8) | crtc[kCrtcStartLow]);
  p.nScanLinesPerRow = timing.nScanLinesPerRow;
  p.rRefreshHz = timing.RefreshHz();
  p.pDac = gVga.naDac;
  p.pPixels = gnaPicture;
  p.nRows = timing.nDisplayLines / timing.nScanLinesPerRow;
  if (!GraphicsMode()) {  // text is not drawn: the picture has rows but no pixels
    p.nWidth = 0;
    return p;
  }
  // In 256-colour mode a character clock is four pixels, one from each plane.
  const int columns = crtc[0x01] + 1 <= 80 ? crtc[0x01] + 1 : 80;
  p.nWidth = columns * 4;
  if (p.nRows > 480) p.nRows = 480;
  const uint32_t pitch = 2u * crtc[kCrtcOffset];
  // Doubleword mode (Underline Location bit 6) shifts the character address left by two,
  // word mode (Mode Control bit 6 clear) by one; byte mode uses it as it is.
  const int shift = (crtc[kCrtcUnderline] & 0x40) ? 2 : ((crtc[kCrtcModeControl] & 0x40) ? 0 : 1);
  const uint8_t* vram = reinterpret_cast<const uint8_t*>(gVga.naVram);
  uint8_t* out = gnaPicture;
  for (int y = 0; y < p.nRows; ++y, out += p.nWidth) {
    const uint32_t row = (p.wStart + uint32_t(y) * pitch) & 0xFFFF;
    if (shift == 0 && row + columns <= kPlaneSize) {
      std::memcpy(out, vram + 4 * row, size_t(p.nWidth));  // byte mode: one linear run
      continue;
    }
    for (int c = 0; c < columns; ++c) {
      const uint32_t cell = (((row + c) & 0xFFFF) << shift) & 0xFFFF;
      std::memcpy(out + 4 * c, vram + 4 * cell, 4);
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

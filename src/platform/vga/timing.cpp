// Display timing from the registers, as the adapter derives it.
#include <cmath>

#include "platform/vga/internal.h"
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

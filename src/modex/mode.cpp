// Mode X set-up: unchaining mode 13h, the two vertical timings, row heights, clears and pages.
#include <cstring>

#include "modex/modex.h"
#include "modex/registers.h"
#include "palette/palette.h"
#include "platform/platform.h"

uint16_t gwVisiblePage = 0;
uint16_t gwHiddenPage = 0;

// Memory Mode values: bit 1 extended memory, bit 2 odd/even off, bit 3 chain-4.
static constexpr uint8_t kMemoryUnchained = 0x06;
static constexpr uint8_t kMemoryChained = 0x0E;
// Underline Location bit 6 and Mode Control bit 6 choose doubleword, word or byte addressing.
static constexpr uint8_t kUnderlineByteMode = 0x00;
static constexpr uint8_t kUnderlineDoubleword = 0x40;
static constexpr uint8_t kModeControlByte = 0xE3;
static constexpr uint8_t kModeControlWord = 0xA3;
// Sequencer Reset: 1 halts the sequencer for a clock change, 3 lets it run.
static constexpr uint8_t kResetSynchronous = 0x01;
static constexpr uint8_t kResetRun = 0x03;
// A 16-bit store covers two offsets: this many cover the 64 KB of every plane.
static constexpr uint32_t kPlaneWords = 32768;

// A vertical timing: the sync polarities for the monitor and the CRTC's vertical registers,
// sent in this order (the Retrace End word puts the protection back after 6 and 7 are in).
struct TVerticalTiming {
  uint8_t nMisc;
  uint16_t waCrtc[7];
};

static constexpr TVerticalTiming kSquareTiming = {
    0xE3,  // both syncs negative: 480 lines
    {0x0D06, 0x3E07, 0xEA10, 0xAC11, 0xDF12, 0xE715, 0x0616}};
static constexpr TVerticalTiming kRectTiming = {
    0x63,  // vertical sync positive: 400 lines, the timing of mode 13h
    {0xBF06, 0x1F07, 0x9C10, 0x8E11, 0x8F12, 0x9615, 0xB916}};

static void SetVerticalTiming(const TVerticalTiming& timing) {
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqReset, kResetSynchronous));  // halt for the clock
  OutPortByte(kPortMiscOutput, timing.nMisc);                              // clock 0, polarities
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqReset, kResetRun));
  OutPortByte(kPortCrtcIndex, kCrtcRetraceEnd);  // unprotect CRTC 0 to 7
  const uint8_t retraceEnd = InPortByte(kPortCrtcData);
  OutPortByte(kPortCrtcData, uint8_t(retraceEnd & ~kCrtcProtect));
  for (uint16_t word : timing.waCrtc) OutPortWord(kPortCrtcIndex, word);
}

// Maximum Scan Line: bit 6 keeps mode 13h's line compare bit 9, bits 0-4 are the scan lines
// per pixel row less one.
static void SetRowHeight(uint8_t scanLines) {
  OutPortWord(kPortCrtcIndex, RegisterWord(kCrtcMaxScanLine, uint8_t(0x40 | (scanLines - 1))));
}

void SetStandardMCGA() { BiosSetMode(kBiosModeMCGA); }

void SetXMode() {
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqMemoryMode, kMemoryUnchained));  // chain-4 off
  XClearAll();
  OutPortWord(kPortCrtcIndex, RegisterWord(kCrtcUnderline, kUnderlineByteMode));  // doubleword off
  OutPortWord(kPortCrtcIndex, RegisterWord(kCrtcModeControl, kModeControlByte));  // byte mode
}

void UnsetXMode() {
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqMemoryMode, kMemoryChained));         // chain-4 on
  OutPortWord(kPortCrtcIndex, RegisterWord(kCrtcUnderline, kUnderlineDoubleword));  // doubleword
  OutPortWord(kPortCrtcIndex, RegisterWord(kCrtcModeControl, kModeControlWord));    // word mode
}

void XSetSquarePixels() { SetVerticalTiming(kSquareTiming); }
void XSetRectPixels() { SetVerticalTiming(kRectTiming); }

void XSetHighRes() { SetRowHeight(1); }
void XSetNormalRes() { SetRowHeight(2); }
void XSetWeirdRes() { SetRowHeight(3); }
void XSetLowRes() { SetRowHeight(4); }

void XClearAll() {
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqMapMask, kAllPlanes));  // Map Mask: all planes
  FillVideoWords(0, 0, kPlaneWords);
}

void XClearScreen(uint8_t colour, uint16_t offset, uint16_t count) {
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqMapMask, kAllPlanes));  // Map Mask: all planes
  const uint16_t words = count >> 1;
  if (words == 0) return;
  const uint32_t cells = 2 * uint32_t(words);
  if (DirectVideoWrites() && offset + cells <= 0x10000u) {
    // All planes of every cell take the colour: one fill of the run's bytes, the change
    // counted as the word fill it stands for counts it (its own and its byte fill's).
    std::memset(VideoCells() + offset, colour, 4 * cells);
    CountVideoWrites(2, offset, cells);
    return;
  }
  FillVideoWords(offset, uint16_t(colour * 0x0101), words);
}

void XSetVisibleScreen(uint16_t offset) {
  OutPortByte(kPortCrtcIndex, kCrtcStartHigh);  // high byte first
  OutPortByte(kPortCrtcData, uint8_t(offset >> 8));
  OutPortByte(kPortCrtcIndex, kCrtcStartLow);
  OutPortByte(kPortCrtcData, uint8_t(offset & 0xFF));
}

void XSetScreenPosition(int16_t column, int16_t row) {
  XSetVisibleScreen(uint16_t(row * kRowBytes + column));
}

void XSetWritePlanes(uint8_t planes) {
  OutPortWord(kPortSeqIndex, RegisterWord(kSeqMapMask, 0));  // select the Map Mask
  OutPortByte(kPortSeqData, planes);
}

void XSwapPages(uint16_t pageSize) {
  if (gwVisiblePage != 0) {
    gwVisiblePage = 0;
    gwHiddenPage = pageSize;
  } else {
    gwVisiblePage = pageSize;
    gwHiddenPage = 0;
  }
}

void XAutoPageFlip(uint16_t pageSize, uint16_t clear) {
  if (pageSize == 0) return;
  XSwapPages(pageSize);
  VRetraceSync();
  XSetVisibleScreen(gwVisiblePage);
  if (clear != 0) XClearScreen(0, gwHiddenPage, pageSize);
}

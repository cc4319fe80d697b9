// The modelled VGA's state, shared by the chip blocks, the display back ends and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kPlaneSize = 65536;

struct TVgaState {
  // Video memory, planes interleaved: cell o holds offset o of plane p in byte p, so that a
  // masked write is one 32-bit store and a page in byte mode is one linear run of pixels.
  alignas(64) uint32_t naVram[kPlaneSize];
  uint8_t naSeq[8];
  uint8_t nSeqIndex;
  uint8_t naGc[16];
  uint8_t nGcIndex;
  uint8_t naCrtc[32];
  uint8_t nCrtcIndex;
  uint8_t nMisc;
  uint8_t naDac[256][3];  // 6-bit levels
  uint8_t nDacWriteIndex, nDacWriteCycle;
  uint8_t nDacReadIndex, nDacReadCycle;
  uint8_t naDacLatch[3];  // the r, g, b of a write in progress
  uint8_t nMode;          // the last BIOS mode set
  uint32_t nWriteMask;    // Map Mask spread to one byte per plane, for the hot path
  bool bChained;          // Memory Mode chain-4
};

extern TVgaState gVga;

// Change counters that the display side watches, so an unchanged picture costs nothing.
extern uint32_t gnVramChanges;
extern uint32_t gnDacChanges;
extern uint32_t gnCrtcChanges;

// Power-on state: a machine in text mode, memory and DAC zero, virtual clock at 0, the headless
// display without trace or capture. Tests call it between cases.
void ResetMachine();

// Display timing derived from the registers.
struct TVgaTiming {
  double rDotClockHz;
  int nDotsPerLine;
  int nLinesPerFrame;
  int nRetraceStartLine;
  int nRetraceLines;
  int nDisplayLines;
  int nScanLinesPerRow;
  double RefreshHz() const { return rDotClockHz / (double(nDotsPerLine) * nLinesPerFrame); }
  int64_t FrameNs() const;
  int64_t LineNs() const;
};
TVgaTiming CurrentTiming();

// What one retrace shows: the page at the start address through the DAC.
struct TShownPicture {
  uint8_t nMode;
  uint16_t wStart;
  int nWidth;  // pixels
  int nRows;   // pixel rows shown
  int nScanLinesPerRow;
  double rRefreshHz;
  const uint8_t* pPixels;   // nWidth * nRows colour indices, row after row
  const uint8_t (*pDac)[3]; // 256 entries of 6-bit levels
};
// Builds the picture shown now into buffers owned by the machine (valid until the next call).
const TShownPicture& ScanOutPicture();
// 32-bit 0xAARRGGBB pixels of the picture, each 6-bit level v widened to (v << 2) | (v >> 4).
void PictureToRgb32(const TShownPicture& picture, uint32_t* pOut);
inline uint8_t WidenLevel(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Virtual or real time since the start, in nanoseconds, and the retrace schedule.
int64_t NowNs();
uint64_t RetraceCount();        // retraces begun since the start
int64_t NextRetraceStartNs();
bool InRetrace();
// Moves time on to t: runs every retrace start on the way (trace, capture, display), then the
// display's wait (a real-time display sleeps until t, a headless one just sets the clock).
void AdvanceTo(int64_t tNs);

// The virtual time after which a headless run stops (VGASPIN_TIMEOUT; 600 s after a reset).
void SetVirtualTimeLimit(int64_t tNs);

// Key queue, fed by the display back ends.
void PushKey(int code);

// A log of the port and memory traffic, for tests that check the exact writes.
enum class EIoKind { OutByte, OutWord, InByte, PokeByte, PokeWord, PeekByte, FillBytes, FillWords };
struct TIoEvent {
  EIoKind eKind;
  uint32_t nAddress;  // port or offset
  uint32_t nValue;
  uint32_t nCount;    // fills only
  uint8_t nMapMask;   // Map Mask in force, for memory writes
  bool operator==(const TIoEvent&) const = default;
};
void StartIoLog();
std::vector<TIoEvent> StopIoLog();

// Decoded settings, exposed for the tests of their parsing.
struct TKeyEvent {
  int64_t tNs;
  int nCode;
};
// Parses a VGASPIN_KEYS value; on an error returns false and a message in *pError.
bool ParseKeyScript(const std::string& text, std::vector<TKeyEvent>* pKeys, std::string* pError);

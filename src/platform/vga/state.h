// The modelled VGA's registers and memory, which the inline hot path writes directly.
#pragma once

#include <cstdint>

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

// Where video memory was written since the display side last looked: byte b is non-zero once
// a write went into the 256 cells from 256 b, so that a single store marks a pixel. Both Mode X
// pages begin on such a block (a page is 125 blocks): writes into the page being drawn mark
// nothing of the page on display.
inline constexpr uint32_t kWrittenBlockCells = 256;
inline constexpr uint32_t kWrittenBlocks = kPlaneSize / kWrittenBlockCells;
extern uint8_t gnaVramWritten[kWrittenBlocks];

// The tests' I/O log is on: every access goes the long way and is handed to the host's log.
extern bool gbIoLogOn;

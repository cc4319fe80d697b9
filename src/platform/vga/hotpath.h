// The writes every span makes, inline: the Map Mask through the sequencer and the masked store.
// Everything else, and every write while the tests log the traffic, goes the long way.
#pragma once

#include <cstdint>

#include "platform/vga/registers.h"
#include "platform/vga/state.h"

extern const uint32_t gnaSpreadMasks[16];  // Map Mask bit n as byte n of a cell mask
void OutPortByteSlow(uint16_t port, uint8_t value);
void OutPortWordSlow(uint16_t port, uint16_t value);
void PokeVideoByteSlow(uint16_t offset, uint8_t value);

inline void OutPortByte(uint16_t port, uint8_t value) {
  if (port == kPortSeqData && gVga.nSeqIndex == kSeqMapMask && !gbIoLogOn) {
    gVga.naSeq[kSeqMapMask] = value;
    gVga.nWriteMask = gnaSpreadMasks[value & 0x0F];
    return;
  }
  OutPortByteSlow(port, value);
}

inline void OutPortWord(uint16_t port, uint16_t value) {
  if (port == kPortSeqIndex && !gbIoLogOn) {
    gVga.nSeqIndex = uint8_t(value);
    OutPortByte(kPortSeqData, uint8_t(value >> 8));
    return;
  }
  OutPortWordSlow(port, value);
}

// Every store into video memory marks where it went, once a call and never a pixel at a time, so
// that a retrace after which nothing landed in the shown picture's memory scans nothing out.
void MarkVideoWritten(uint32_t first, uint32_t count);  // cells [first, first + count), wrapping
inline void MarkVideoCell(uint16_t cell) { gnaVramWritten[cell / kWrittenBlockCells] = 1; }

inline void PokeVideoByte(uint16_t offset, uint8_t value) {
  if (!gVga.bChained && !gbIoLogOn) {
    uint32_t& cell = gVga.naVram[offset];
    cell = (cell & ~gVga.nWriteMask) | ((value * 0x01010101u) & gVga.nWriteMask);
    ++gnVramChanges;
    MarkVideoCell(offset);
    return;
  }
  PokeVideoByteSlow(offset, value);
}

// Direct access for a fill that writes whole runs of cells at once, leaving the machine as its
// Map Mask writes and masked stores would: only while nothing logs the traffic and the planes
// are unchained.
inline bool DirectVideoWrites() { return !gVga.bChained && !gbIoLogOn; }
inline uint32_t* VideoCells() { return gVga.naVram; }
// Map Mask bit n as byte n of a cell mask, for a masked store of a byte to all enabled planes.
inline uint32_t PlaneCellMask(uint8_t mask) { return gnaSpreadMasks[mask & 0x0F]; }
// The sequencer as the two-step Map Mask write leaves it: index 2 selected, mask in register 2.
inline void SetMapMaskDirect(uint8_t mask) {
  gVga.nSeqIndex = kSeqMapMask;
  gVga.naSeq[kSeqMapMask] = mask;
  gVga.nWriteMask = gnaSpreadMasks[mask & 0x0F];
}
// The count of writes that a display watches, as that many single writes would advance it, and
// the run of cells [first, first + cells) that holds every cell they changed marked written
// (when there were any): a direct writer names the page or band it wrote into.
inline void CountVideoWrites(uint32_t writes, uint32_t first, uint32_t cells) {
  gnVramChanges += writes;
  if (writes != 0) MarkVideoWritten(first, cells);
}

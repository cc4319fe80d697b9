// Video memory: four 64 KB planes behind the A000h window, interleaved one cell per offset.
#include <cstring>

#include "platform/vga/internal.h"
#include "platform/platform.h"

// Turns accesses to the A000h window into reads and writes of the interleaved cells, as the Map
// Mask, Read Map Select and chain-4 settings direct. Single bytes and words go through StoreByte;
// unchained fills go through FillCells, which covers a whole run at once. Both mark the blocks
// they touch, and the callers raise gnVramChanges, so the display side can tell that and where
// memory changed. The write paths use a cached mask and chain flag, so UpdateWriteMask has to run
// after those registers change.
TVgaState gVga;
uint32_t gnVramChanges;
uint32_t gnDacChanges;
uint32_t gnCrtcChanges;
uint8_t gnaVramWritten[kWrittenBlocks];

// Map Mask bit n becomes byte n of the cell mask.
static constexpr uint32_t SpreadMask(unsigned mask) {
  return (mask & 1 ? 0x000000FFu : 0) | (mask & 2 ? 0x0000FF00u : 0) |
         (mask & 4 ? 0x00FF0000u : 0) | (mask & 8 ? 0xFF000000u : 0);
}

const uint32_t gnaSpreadMasks[16] = {
    SpreadMask(0), SpreadMask(1), SpreadMask(2),  SpreadMask(3),  SpreadMask(4),  SpreadMask(5),
    SpreadMask(6), SpreadMask(7), SpreadMask(8),  SpreadMask(9),  SpreadMask(10), SpreadMask(11),
    SpreadMask(12), SpreadMask(13), SpreadMask(14), SpreadMask(15)};

void UpdateWriteMask() {
  // Only the low four bits count, which keeps the index inside the table. A Map Mask of 5 gives
  // 0x00FF00FF: writes reach planes 0 and 2.
  gVga.nWriteMask = gnaSpreadMasks[gVga.naSeq[kSeqMapMask] & 0x0F];
  gVga.bChained = (gVga.naSeq[kSeqMemoryMode] & kMemoryChain4) != 0;
}

void MarkVideoWritten(uint32_t first, uint32_t count) { MarkCellBlocks(gnaVramWritten, first, count); }

void ResetMemory() {
  std::memset(gVga.naVram, 0, sizeof gVga.naVram);
  ++gnVramChanges;
  MarkVideoWritten(0, kPlaneSize);
}

// Chain-4: address bits 0-1 pick the plane and the plane sees the address with those bits
// cleared, so mode 13h uses every fourth byte of each plane.
static inline void StoreByte(uint16_t offset, uint8_t value) {
  if (gVga.bChained) {
    const unsigned plane = offset & 3;
    // A write to a masked-off plane changes nothing, so it leaves before marking a block.
    if (!(gVga.naSeq[kSeqMapMask] & (1u << plane))) return;
    uint32_t& cell = gVga.naVram[offset & 0xFFFC];  // plane n in bits 8n to 8n + 7
    // Offset 6 is plane 2 of cell 4, so the value replaces bits 16 to 23 and the other three
    // planes keep theirs.
    cell = (cell & ~(0xFFu << (8 * plane))) | (uint32_t(value) << (8 * plane));
    MarkVideoCell(offset & 0xFFFC);
    return;
  }
  uint32_t& cell = gVga.naVram[offset];
  // The multiplication copies the byte into all four planes: 0x3C becomes 0x3C3C3C3C, and the mask
  // then picks which copies land.
  cell = (cell & ~gVga.nWriteMask) | ((value * 0x01010101u) & gVga.nWriteMask);
  MarkVideoCell(offset);
}

void PokeVideoByteSlow(uint16_t offset, uint8_t value) {
  if (gbIoLogOn) LogIo(EIoKind::PokeByte, offset, value);
  StoreByte(offset, value);
  ++gnVramChanges;
}

void PokeVideoWord(uint16_t offset, uint16_t value) {
  if (gbIoLogOn) LogIo(EIoKind::PokeWord, offset, value);
  StoreByte(offset, uint8_t(value));
  // The cast wraps the high byte of a word at 0xFFFF round to offset 0.
  StoreByte(uint16_t(offset + 1), uint8_t(value >> 8));
  ++gnVramChanges;
}

uint8_t PeekVideoByte(uint16_t offset) {
  uint8_t value;
  if (gVga.bChained) {
    value = uint8_t(gVga.naVram[offset & 0xFFFC] >> (8 * (offset & 3)));
  } else {
    value = uint8_t(gVga.naVram[offset] >> (8 * (gVga.naGc[kGcReadMapSelect] & 3)));
  }
  if (gbIoLogOn) LogIo(EIoKind::PeekByte, offset, value);
  return value;
}

// The unchained run of cells [first, first + count) within one plane, no wrap.
static inline void FillCells(uint32_t first, uint32_t count, uint32_t pattern) {
  MarkVideoWritten(first, count);
  const uint32_t mask = gVga.nWriteMask;
  uint32_t* cell = gVga.naVram + first;
  if (mask == 0xFFFFFFFFu) {
    for (uint32_t i = 0; i < count; ++i) cell[i] = pattern;
  } else {
    const uint32_t bits = pattern & mask;
    for (uint32_t i = 0; i < count; ++i) cell[i] = (cell[i] & ~mask) | bits;
  }
}

void FillVideoBytes(uint16_t offset, uint8_t value, uint32_t count) {
  if (gbIoLogOn) LogIo(EIoKind::FillBytes, offset, value, count);
  if (count == 0) return;
  ++gnVramChanges;
  if (gVga.bChained) {
    for (uint32_t i = 0; i < count; ++i) StoreByte(uint16_t(offset + i), value);
    return;
  }
  const uint32_t pattern = value * 0x01010101u;
  while (count > 0) {
    // Cut at the top of the plane, since FillCells does not wrap: 32 bytes from 0xFFF0 become 16
    // there and 16 from offset 0.
    const uint32_t run = count < kPlaneSize - offset ? count : kPlaneSize - offset;
    FillCells(offset, run, pattern);
    count -= run;
    offset = 0;
  }
}

void FillVideoWords(uint16_t offset, uint16_t value, uint32_t count) {
  if (gbIoLogOn) LogIo(EIoKind::FillWords, offset, value, count);
  if (count == 0) return;
  ++gnVramChanges;
  const uint8_t low = uint8_t(value), high = uint8_t(value >> 8);
  // The byte fill can stand in only when both bytes are equal and unchained; the limit on count
  // keeps 2 * count within one pass of the plane.
  if (low != high || gVga.bChained || count > kPlaneSize / 2) {
    for (uint32_t i = 0; i < count; ++i) {
      StoreByte(uint16_t(offset + 2 * i), low);
      StoreByte(uint16_t(offset + 2 * i + 1), high);
    }
    return;
  }
  const bool logging = gbIoLogOn;
  // The word fill is already logged, so the byte fill beneath it must not add a second event.
  gbIoLogOn = false;
  FillVideoBytes(offset, low, 2 * count);
  gbIoLogOn = logging;
}

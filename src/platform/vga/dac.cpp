// The DAC: 256 entries of three 6-bit levels behind the write index, read index and data ports.
#include <cstring>

#include "platform/vga/internal.h"

void ResetDac() {
  std::memset(gVga.naDac, 0, sizeof gVga.naDac);
  gVga.nDacWriteIndex = gVga.nDacWriteCycle = 0;
  gVga.nDacReadIndex = gVga.nDacReadCycle = 0;
  ++gnDacChanges;
}

// The DAC takes r, g and b into a latch and sets the entry with the third byte, then moves on
// to the next entry by itself; only the low six bits of each level are kept.
void WriteDacData(uint8_t value) {
  gVga.naDacLatch[gVga.nDacWriteCycle] = value & 0x3F;
  if (++gVga.nDacWriteCycle < 3) return;
  std::memcpy(gVga.naDac[gVga.nDacWriteIndex], gVga.naDacLatch, 3);
  gVga.nDacWriteCycle = 0;
  ++gVga.nDacWriteIndex;
  ++gnDacChanges;
}

uint8_t ReadDacData() {
  const uint8_t value = gVga.naDac[gVga.nDacReadIndex][gVga.nDacReadCycle];
  if (++gVga.nDacReadCycle == 3) {
    gVga.nDacReadCycle = 0;
    ++gVga.nDacReadIndex;
  }
  return value;
}

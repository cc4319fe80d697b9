// Input Status 1: the retrace bit the program polls, and the adapter's power-on state.
#include <cstring>

#include "platform/platform.h"
#include "platform/vga/internal.h"

uint8_t ReadInputStatus1() {
  // Bit 3: vertical retrace. Bit 0: display disabled, set in retrace too.
  return gMachineHooks.ReadRetrace() ? (kStatusRetrace | kStatusDisplayDisabled) : 0x00;
}

void PollRetraceBit(bool inside) {
  if (gbIoLogOn || !gMachineHooks.AwaitRetraceBit) {
    while (((InPortByte(kPortInputStatus1) & kStatusRetrace) != 0) != inside) {
    }
    return;
  }
  gMachineHooks.AwaitRetraceBit(inside);
}

bool gbIoLogOn;

void LogIo(EIoKind kind, uint32_t address, uint32_t value, uint32_t count) {
  gMachineHooks.LogIo({kind, address, value, count, uint8_t(gVga.naSeq[kSeqMapMask] & 0x0F)});
}

void ResetVga() {
  std::memset(&gVga, 0, sizeof gVga);
  ResetRegistersToText();
  ResetDac();
  ResetMemory();
}

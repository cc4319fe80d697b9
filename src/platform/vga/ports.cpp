// Port I/O: the sequencer, graphics controller, CRTC, Miscellaneous Output, DAC and input status.
#include "platform/vga/internal.h"
#include "platform/platform.h"

// Sequencer: 0 Reset, 1 Clocking Mode (bit 0: 8-dot characters), 2 Map Mask (bit n enables
// plane n for writes), 4 Memory Mode (bit 3 chain-4: the low address bits pick the plane).
static void WriteSeq(uint8_t value) {
  const uint8_t index = gVga.nSeqIndex & 7;
  gVga.naSeq[index] = value;
  if (index == kSeqMapMask || index == kSeqMemoryMode) UpdateWriteMask();
  if (index == kSeqClockingMode) ++gnCrtcChanges;
}

// Graphics controller: 4 Read Map Select (bits 0-1: the plane an unchained read returns),
// 6 Miscellaneous (bit 0: graphics, which the scan-out draws, or text, which it does not).
static void WriteGc(uint8_t value) {
  const uint8_t index = gVga.nGcIndex & 15;
  gVga.naGc[index] = value;
  if (index == kGcMiscellaneous) ++gnCrtcChanges;
}

// CRTC: registers 0 to 7 are write-protected while bit 7 of the Vertical Retrace End register
// (0x11) is set; bit 4 of 0x07 (line compare bit 8) stays writable even then, as on the adapter.
static void WriteCrtc(uint8_t value) {
  const uint8_t index = gVga.nCrtcIndex & 31;
  if (index > kCrtcLastRegister) return;
  if (index <= kCrtcOverflow && (gVga.naCrtc[kCrtcRetraceEnd] & kCrtcProtect)) {
    if (index == kCrtcOverflow) {
      gVga.naCrtc[index] = (gVga.naCrtc[index] & ~kOverflowLineCompare8) | (value & kOverflowLineCompare8);
    }
    return;
  }
  gVga.naCrtc[index] = value;
  ++gnCrtcChanges;
}

void OutPortByteSlow(uint16_t port, uint8_t value) {
  if (gbIoLogOn) LogIo(EIoKind::OutByte, port, value);
  switch (port) {
    case kPortMiscOutput: gVga.nMisc = value; ++gnCrtcChanges; break;
    case kPortSeqIndex: gVga.nSeqIndex = value; break;
    case kPortSeqData: WriteSeq(value); break;
    case kPortGcIndex: gVga.nGcIndex = value; break;
    case kPortGcData: WriteGc(value); break;
    case kPortCrtcIndex: gVga.nCrtcIndex = value; break;
    case kPortCrtcData: WriteCrtc(value); break;
    case kPortDacWriteIndex:
      gVga.nDacWriteIndex = value;
      gVga.nDacWriteCycle = 0;
      break;
    case kPortDacReadIndex:
      gVga.nDacReadIndex = value;
      gVga.nDacReadCycle = 0;
      break;
    case kPortDacData: WriteDacData(value); break;
    default: break;  // ports of no register the program writes
  }
}

void OutPortWordSlow(uint16_t port, uint16_t value) {
  if (gbIoLogOn) LogIo(EIoKind::OutWord, port, value);
  const bool logging = gbIoLogOn;
  gbIoLogOn = false;  // one logged event for the word, not two for its bytes
  OutPortByteSlow(port, uint8_t(value));
  OutPortByteSlow(uint16_t(port + 1), uint8_t(value >> 8));
  gbIoLogOn = logging;
}

uint8_t InPortByte(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port) {
    case kPortMiscOutput: value = 0; break;  // input status 0: the program never reads it
    case kPortMiscOutputRead: value = gVga.nMisc; break;
    case kPortSeqIndex: value = gVga.nSeqIndex; break;
    case kPortSeqData: value = gVga.naSeq[gVga.nSeqIndex & 7]; break;
    case kPortGcIndex: value = gVga.nGcIndex; break;
    case kPortGcData: value = gVga.naGc[gVga.nGcIndex & 15]; break;
    case kPortCrtcIndex: value = gVga.nCrtcIndex; break;
    case kPortCrtcData: value = (gVga.nCrtcIndex & 31) <= kCrtcLastRegister ? gVga.naCrtc[gVga.nCrtcIndex & 31] : 0xFF; break;
    case kPortDacData: value = ReadDacData(); break;
    case kPortInputStatus1: value = ReadInputStatus1(); break;
    default: break;
  }
  if (gbIoLogOn) LogIo(EIoKind::InByte, port, value);
  return value;
}

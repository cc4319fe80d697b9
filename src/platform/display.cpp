// The machine's power-on state, the display in use and the I/O log of the tests.
#include <cstring>

#include "platform/display.h"
#include "platform/internal.h"
#include "platform/platform.h"

// Holds the display back end in use, returns the machine to its starting state, and gathers I/O
// events between StartIoLog and StopIoLog.
static const TDisplayBackend* gpDisplay = &gHeadlessDisplay;

const TDisplayBackend& ActiveDisplay() { return *gpDisplay; }
void SelectDisplay(const TDisplayBackend& display) { gpDisplay = &display; }

void ResetMachine() {
  CloseTrace();
  CloseCapture();
  SelectDisplay(gHeadlessDisplay);
  UseDisplayClock(nullptr);
  gSettings = TSettings{{}, int64_t(600000) * 1000000};
  // Zeroed before the resets below, so whatever they set in gVga survives.
  std::memset(&gVga, 0, sizeof gVga);
  ResetRegistersToText();
  ResetDac();
  ResetMemory();
  ResetConsole();
  ResetClock();
}

bool gbIoLogOn;
static std::vector<TIoEvent> gIoLog;

// Appends without testing gbIoLogOn; each event keeps the plane mask of that moment.
void LogIo(EIoKind kind, uint32_t address, uint32_t value, uint32_t count) {
  gIoLog.push_back({kind, address, value, count, uint8_t(gVga.naSeq[kSeqMapMask] & 0x0F)});
}

void StartIoLog() {
  gIoLog.clear();
  gbIoLogOn = true;
}

std::vector<TIoEvent> StopIoLog() {
  gbIoLogOn = false;
  // The move may leave gIoLog in any valid state; StartIoLog clears it.
  return std::move(gIoLog);
}

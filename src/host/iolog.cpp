// The I/O log of the tests: every port and memory access, in order.
#include <vector>

#include "host/internal.h"

static std::vector<TIoEvent> gIoLog;

void LogIoEvent(const TIoEvent& event) { gIoLog.push_back(event); }

void StartIoLog() {
  gIoLog.clear();
  gbIoLogOn = true;
}

std::vector<TIoEvent> StopIoLog() {
  gbIoLogOn = false;
  return std::move(gIoLog);
}

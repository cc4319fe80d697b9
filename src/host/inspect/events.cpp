// The ring of recent events the inspector's timeline draws: fed where the trace is fed.
#include "host/inspect/inspect.h"

#include <cstring>

bool gbKeepEvents;

namespace {

TEvent gaRing[kEventRing];
size_t gnWritten;  // events recorded since the ring was switched on

// The start address and DAC of the last picture looked at (bHave false before the first).
struct TLastShown {
  bool bHave;
  uint16_t wStart;
  uint8_t naDac[256][3];
};
TLastShown gLastShown;

}  // namespace

void KeepEvents(bool on) {
  if (on && !gbKeepEvents) gnWritten = 0;
  gbKeepEvents = on;
}

void RecordEvent(EEvent kind, int64_t tNs, int32_t value) {
  gaRing[gnWritten % kEventRing] = {tNs, kind, value};
  ++gnWritten;
}

void RecordShownChanges(int64_t tNs, uint16_t wStart, const uint8_t (*pDac)[3]) {
  const bool dac = std::memcmp(pDac, gLastShown.naDac, sizeof gLastShown.naDac) != 0;
  if (gbKeepEvents && gLastShown.bHave && wStart != gLastShown.wStart) RecordEvent(EEvent::Flip, tNs, wStart);
  if (gbKeepEvents && gLastShown.bHave && dac) RecordEvent(EEvent::Dac, tNs, 0);
  gLastShown.bHave = true;
  gLastShown.wStart = wStart;
  if (dac) std::memcpy(gLastShown.naDac, pDac, sizeof gLastShown.naDac);
}

void ForgetShownChanges() { gLastShown.bHave = false; }

size_t RecentEvents(int64_t nowNs, int64_t spanNs, TEvent* pOut, size_t max) {
  const size_t kept = gnWritten < kEventRing ? gnWritten : kEventRing;
  // The newest first, back to the span's start, then handed out oldest first.
  size_t first = gnWritten;
  while (first > gnWritten - kept && gnWritten - first < max && gaRing[(first - 1) % kEventRing].tNs >= nowNs - spanNs) {
    --first;
  }
  size_t n = 0;
  for (size_t i = first; i < gnWritten; ++i) pOut[n++] = gaRing[i % kEventRing];
  return n;
}

const char* EventName(EEvent kind) {
  switch (kind) {
    case EEvent::Retrace: return "retrace";
    case EEvent::Flip: return "flip";
    case EEvent::Dac: return "DAC";
    case EEvent::Delay: return "delay";
    case EEvent::Key: return "key";
  }
  return "";
}

// The ring of recent events the inspector's timeline draws: fed where the trace is fed.
#include "host/inspect/inspect.h"

bool gbKeepEvents;

namespace {

TEvent gaRing[kEventRing];
size_t gnWritten;  // events recorded since the ring was switched on

}  // namespace

void KeepEvents(bool on) {
  if (on && !gbKeepEvents) gnWritten = 0;
  gbKeepEvents = on;
}

void RecordEvent(EEvent kind, int64_t tNs, int32_t value) {
  gaRing[gnWritten % kEventRing] = {tNs, kind, value};
  ++gnWritten;
}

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

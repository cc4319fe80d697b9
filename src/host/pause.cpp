// The pause of a real-time run and its steps: the model's time stands still while the real time
// runs on; a step lets it move on to the next retrace, or retrace by retrace to a flip.
#include <cstdio>

#include "host/backend.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/internal.h"
#include "platform/platform.h"

namespace {

// Paused or not, the model time it stands at, and the real time spent paused before.
struct TPause {
  bool bPaused;
  int64_t tFrozen;
  int64_t tPausedNs;
};
TPause gPause;

// The step asked for: to the next retrace, or on to the retrace that shows another start
// address (from wFromStart), giving up after kMaxFlipStep retraces (nRetraces so far).
enum class EStep { None, Retrace, Flip };
struct TStep {
  EStep eKind;
  uint16_t wFromStart;
  int nRetraces;
};
TStep gStep;
constexpr int kMaxFlipStep = 70 * 10;  // ten seconds of the model

uint16_t gwRetraceStart;  // the start address the last retrace showed

uint16_t CrtcStart() {
  return uint16_t((gVga.naCrtc[kCrtcStartHigh] << 8) | gVga.naCrtc[kCrtcStartLow]);
}

}  // namespace

void ResetPause() {
  gPause = {};
  gStep = {};
  gwRetraceStart = CrtcStart();
}

int64_t FrozenNs() { return gPause.tFrozen; }
int64_t PausedNs() { return gPause.tPausedNs; }

bool StepPending() { return gPause.bPaused && gStep.eKind != EStep::None; }

void FreezeAt(int64_t tNs) { gPause.tFrozen = tNs; }

void NoteRetraceStart(uint16_t wStart) { gwRetraceStart = wStart; }

// A step ends at the retrace it was for: the model stands still again from its start.
// Until then the model runs on its own time as a headless run does, each wait passing at once.
void StepReached(uint64_t number) {
  if (gStep.eKind == EStep::Retrace) {
    std::fprintf(stderr, "vgaspin: stepped to retrace %llu\n", static_cast<unsigned long long>(number));
  } else if (gStep.eKind == EStep::Flip && gwRetraceStart != gStep.wFromStart) {
    std::fprintf(stderr, "vgaspin: flip at retrace %llu, start %u\n", static_cast<unsigned long long>(number),
                 unsigned(CrtcStart()));
  } else if (gStep.eKind == EStep::Flip && ++gStep.nRetraces < kMaxFlipStep) {
    return;  // on to the next retrace
  } else if (gStep.eKind == EStep::Flip) {
    std::fprintf(stderr, "vgaspin: no flip by retrace %llu\n", static_cast<unsigned long long>(number));
  }
  gStep.eKind = EStep::None;
  FlushTrace();
}

void PauseModel(bool paused) {
  if (paused == gPause.bPaused || !ActiveDisplay().bRealTime) return;
  const long long last = static_cast<long long>(RetraceCount()) - 1;  // the last retrace begun
  if (paused) {
    // Just before the next retrace when it is due but not begun yet: every retrace begun is
    // one of before the pause.
    const int64_t now = RealNowNs();
    const int64_t next = NextRetraceStartNs();
    gPause.tFrozen = now < next ? now : next - 1;
    if (gPause.tFrozen < ModelNowNs()) gPause.tFrozen = ModelNowNs();
    gPause.bPaused = true;
    gStep.eKind = EStep::None;
    FlushTrace();  // what the model did so far can be read while it stands still
    std::fprintf(stderr, "vgaspin: paused after retrace %lld\n", last);
    return;
  }
  gPause.bPaused = false;
  gPause.tPausedNs = 0;
  gPause.tPausedNs = RealNowNs() - gPause.tFrozen;
  std::fprintf(stderr, "vgaspin: resumed after retrace %lld\n", last);
}

bool ModelPaused() { return gPause.bPaused; }

void StepRetrace() {
  if (!gPause.bPaused || gStep.eKind != EStep::None) return;
  gStep.eKind = EStep::Retrace;
}

void StepFlip() {
  if (!gPause.bPaused || gStep.eKind != EStep::None) return;
  gStep = {EStep::Flip, gwRetraceStart, 0};  // a start written since, and not shown yet, is the flip
}

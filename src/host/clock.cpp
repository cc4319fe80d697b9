// The modelled time and the retrace schedule: when retraces begin and end, what each is shown
// to, and how the program's waits pass time.
#include <chrono>
#include <cstdio>

#include "host/backend.h"
#include "host/clock.h"
#include "host/inspect/inspect.h"
#include "host/internal.h"
#include "math3d/extended.h"
#include "platform/platform.h"

// A port read on the ISA bus takes about a microsecond; a poll loop inside a retrace passes
// time in such steps.
static constexpr int64_t kPortReadNs = 1000;

static int64_t gtNow;        // the model's time: virtual, or the real time as last read
static uint64_t gnRetraces;  // retraces begun since the reset

// The retrace schedule: the last retrace begun, its end, and the next one's start, which runs
// at exact multiples of the frame from an epoch so that the rate does not drift by rounding.
struct TSchedule {
  int64_t tLast;         // start of the last retrace begun
  int64_t tEnd;          // end of that retrace
  int64_t tNext;         // start of the next one
  int64_t tEpoch;        // the retraces since the timing last changed run epoch + k * frame
  int64_t nEpochFrames;  // k of the next retrace
  int64_t tFrameNs;      // the frame's length in the timing of the epoch, rounded
};
static TSchedule gSchedule;

// Where a real-time run reads the time: a display's own clock where it has one, else the
// steady clock from its reading at the reset.
static std::chrono::steady_clock::time_point gRealStart;
static int64_t (*gpfnDisplayClock)();

static uint16_t CrtcStart() {
  return uint16_t((gVga.naCrtc[kCrtcStartHigh] << 8) | gVga.naCrtc[kCrtcStartLow]);
}

void UseDisplayClock(int64_t (*now)()) { gpfnDisplayClock = now; }

int64_t RealNowNs() {
  if (ModelPaused()) return FrozenNs();
  if (gpfnDisplayClock) return gpfnDisplayClock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                             gRealStart).count() - PausedNs();
}

int64_t ModelNowNs() { return gtNow; }

static void ScheduleNextRetrace(int64_t tStart) {
  const TVgaTiming timing = CurrentTiming();
  gSchedule.tEnd = tStart + timing.nRetraceLines * timing.LineNs();
  const int64_t frame = timing.FrameNs();
  if (frame != gSchedule.tFrameNs) {  // a new timing runs from this retrace on
    gSchedule.tFrameNs = frame;
    gSchedule.tEpoch = tStart;
    gSchedule.nEpochFrames = 0;
  }
  ++gSchedule.nEpochFrames;
  // Exact multiples of the frame from the epoch, so the rate does not drift by rounding.
  const TVgaTiming t = timing;
  const TExtended exact = TExtended(1e9) * t.nDotsPerLine * t.nLinesPerFrame / t.rDotClockHz;
  gSchedule.tNext = gSchedule.tEpoch + int64_t(exact * gSchedule.nEpochFrames + 0.5);
}

// A mode set starts the display on a new frame at line 0.
void RestartFrame() {
  const TVgaTiming timing = CurrentTiming();
  gSchedule.tNext = gtNow + timing.nRetraceStartLine * timing.LineNs();
  gSchedule.tEpoch = gSchedule.tNext;
  gSchedule.nEpochFrames = 0;
  gSchedule.tFrameNs = timing.FrameNs();
  if (gSchedule.tEnd > gtNow) gSchedule.tEnd = gtNow;  // a retrace in progress is cut short
}

void ResetClock() {
  gRealStart = std::chrono::steady_clock::now();
  gtNow = 0;
  gnRetraces = 0;
  gSchedule.tFrameNs = 0;
  gSchedule.tLast = -CurrentTiming().FrameNs();
  gSchedule.tEnd = gSchedule.tLast;
  RestartFrame();
  ForgetChanges();
  ForgetTracedShow();
  ForgetShownChanges();
  ResetPause();
}

// A real-time run's model is never behind the real time; it may be ahead of it.
int64_t NowNs() {
  if (!ActiveDisplay().bRealTime) return gtNow;
  const int64_t real = RealNowNs();
  return real > gtNow ? real : gtNow;
}
int64_t RealTimeNs() { return ActiveDisplay().bRealTime ? RealNowNs() : gtNow; }
uint64_t RetraceCount() { return gnRetraces; }
int64_t NextRetraceStartNs() { return gSchedule.tNext; }
bool InRetrace() { return gtNow >= gSchedule.tLast && gtNow < gSchedule.tEnd; }

// A retrace begins: it shows the state of this moment to the trace, the inspector's events and
// the consumers of pictures, each where it changed.
static void ShowRetrace(int64_t t) {
  const uint64_t number = gnRetraces++;
  gSchedule.tLast = t;
  ScheduleNextRetrace(t);
  NoteRetraceStart(CrtcStart());
  if (gbKeepEvents) RecordEvent(EEvent::Retrace, t, int32_t(number));
  if (!TraceOn() && !AnyConsumer()) return;  // nobody looks
  if (!WrittenSinceLastRetrace()) return;     // the same picture
  // With only the trace looking, no pixel is needed: no scan-out, compare or copy.
  const bool pixels = AnyConsumer();
  const TShownPicture& picture = pixels ? ScanOutOnce() : ScanOutPictureShape();
  if (TraceOn() || gbKeepEvents) {
    RecordShownChanges(t, picture.wStart, picture.pDac);
    TraceShow(t, number, picture);
  }
  if (!pixels) return;
  const TShownPicture* changed = KeepIfChanged(picture);
  if (changed && changed->nWidth > 0) OfferPicture(number, t, *changed);
}

static void BeginRetrace(int64_t t) {
  const uint64_t number = gnRetraces;
  ShowRetrace(t);
  if (ModelPaused()) StepReached(number);  // after the trace and the capture have it
}

static void CheckLimits() {
  EndIfSignalled();
  if (!ActiveDisplay().bRealTime && gtNow >= gSettings.tTimeoutNs) {
    std::fprintf(stderr, "vgaspin: stopped after %lld ms of virtual time (VGASPIN_TIMEOUT)\n",
                 static_cast<long long>(gSettings.tTimeoutNs / 1000000));
    ExitProgram(kExitTimeout);
  }
}

// The host's work at a retrace start (drawing the window, capture, trace) takes real time that
// the program does not see: the retrace lasts its length from the end of that work, so that the
// poll right after it still finds the retrace instead of missing it and losing a frame.
static void KeepRetraceInSight() {
  const int64_t length = gSchedule.tEnd - gSchedule.tLast;
  int64_t end = RealNowNs() + length;
  if (end > gSchedule.tNext) end = gSchedule.tNext;
  if (end > gSchedule.tEnd) gSchedule.tEnd = end;
}

// A real-time run wakes for pictures and keys, not for every retrace: the model passes at once
// what nobody sees (a retrace that shows nothing new, the time between retraces) and waits in
// real time where a picture that differs is due. While paused it waits; and it goes no further
// than kMaxAheadNs ahead of the real time, so that a key read is never far behind the real one.
static constexpr int64_t kMaxAheadNs = 250 * 1000000;
static bool MayGoAhead(int64_t until, int64_t real) {
  if (ModelPaused() || until - real > kMaxAheadNs) return false;
  return until < gSchedule.tNext || !NextRetraceShowsNew();
}

void AdvanceTo(int64_t t) {
  const TDisplayBackend& display = ActiveDisplay();
  if (!display.bRealTime) {
    if (t > gSettings.tTimeoutNs) t = gSettings.tTimeoutNs;
    while (gSchedule.tNext <= t) {
      gtNow = gSchedule.tNext;
      BeginRetrace(gtNow);
    }
    if (t > gtNow) gtNow = t;
    CheckLimits();
    return;
  }
  for (;;) {
    if (StepPending()) {
      while (StepPending() && gSchedule.tNext <= t) {
        gtNow = gSchedule.tNext;
        FreezeAt(gtNow);
        BeginRetrace(gtNow);
      }
      if (StepPending() && t > FrozenNs()) FreezeAt(t);
    }
    const int64_t real = RealNowNs();
    if (real > gtNow) gtNow = real;
    if (gSchedule.tNext <= gtNow) {
      while (gSchedule.tNext <= gtNow) BeginRetrace(gSchedule.tNext);  // catch up when late
      KeepRetraceInSight();
    }
    CheckLimits();
    if (gtNow >= t) return;
    const int64_t until = t < gSchedule.tNext ? t : gSchedule.tNext;
    if (MayGoAhead(until, real)) {
      gtNow = until;  // nothing to show on the way: no need to wait for it
    } else {
      display.WaitUntil(until);
    }
  }
}

// Real time moves by itself: let the retraces that came due run before the state is read.
static void CatchUp() {
  if (ActiveDisplay().bRealTime) AdvanceTo(RealNowNs());
}

bool PollRetrace() {
  CatchUp();
  const bool retrace = InRetrace();
  // Polling costs no host time: outside a retrace the read lasts until the next one begins.
  if (retrace) {
    const int64_t step = gtNow + kPortReadNs;
    AdvanceTo(step < gSchedule.tEnd ? step : gSchedule.tEnd);
  } else {
    AdvanceTo(gSchedule.tNext);
  }
  return retrace;
}

// The reads of a poll loop at once: inside a retrace they go on to its end, where the next read
// finds none; outside one the read lasts until the next begins, and the read that finds it
// inside passes its own time.
void AwaitRetraceBit(bool inside) {
  for (;;) {
    CatchUp();
    if (!InRetrace()) {
      AdvanceTo(gSchedule.tNext);
      if (!inside) return;
    } else if (inside) {
      const int64_t step = gtNow + kPortReadNs;
      AdvanceTo(step < gSchedule.tEnd ? step : gSchedule.tEnd);
      return;
    } else {
      AdvanceTo(gSchedule.tEnd);
    }
  }
}

void CatchUpClock() { CatchUp(); }

uint64_t ModelRetraces() { return gnRetraces; }

// The clock and the retrace schedule: what each retrace shows and to whom, and how waits pass time.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/backend.h"
#include "host/inspect/inspect.h"
#include "host/internal.h"
#include "math3d/extended.h"
#include "platform/platform.h"

// A port read on the ISA bus takes about a microsecond; a poll loop inside a retrace passes
// time in such steps.
static constexpr int64_t kPortReadNs = 1000;

static int64_t gtNow;              // virtual clock, or the real one as last read
static int64_t gtLastRetrace;      // start of the last retrace begun
static int64_t gtRetraceEnd;       // end of that retrace
static int64_t gtNextRetrace;      // start of the next one
static int64_t gtEpoch;            // the schedule runs epoch + k * frame
static int64_t gnEpochFrames;
static int64_t gtFrameNs;
static uint64_t gnRetraces;
static std::chrono::steady_clock::time_point gRealStart;
static int64_t (*gpfnDisplayClock)();  // a real-time display's own clock, where it has one

// What the last retrace showed, to tell which later ones change the picture.
static uint8_t gnaLastPixels[320 * 480];
static uint8_t gnaLastDac[256][3];
static TShownPicture gLastPicture;
static bool gbHaveLastPicture;
static uint32_t gnSeenVram, gnSeenDac, gnSeenCrtc;
static uint8_t gnSeenMode;
// What the last trace show event said.
static uint8_t gnaTracedDac[256][3];
static uint16_t gwTracedStart;
static int gnTracedRows;
static uint8_t gnTracedMode;
static bool gbTraced;

// The pause of a real-time run: the model's time stands at gtFrozen; the real time spent paused
// is not the model's. A step lets it move on to a retrace, or retrace by retrace to a flip.
enum class EStep { None, Retrace, Flip };
static bool gbPaused;
static int64_t gtFrozen;
static int64_t gtPausedNs;
static EStep geStep;
static uint16_t gwStepFromStart;
static uint16_t gwRetraceStart;  // the start address the last retrace showed
static int gnStepRetraces;
static constexpr int kMaxFlipStep = 70 * 10;  // a flip step gives up after ten seconds of the model

static uint16_t CrtcStart() {
  return uint16_t((gVga.naCrtc[kCrtcStartHigh] << 8) | gVga.naCrtc[kCrtcStartLow]);
}

void UseDisplayClock(int64_t (*now)()) { gpfnDisplayClock = now; }

static int64_t RealNowNs() {
  if (gbPaused) return gtFrozen;
  if (gpfnDisplayClock) return gpfnDisplayClock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                             gRealStart).count() - gtPausedNs;
}

static void ScheduleNextRetrace(int64_t tStart) {
  const TVgaTiming timing = CurrentTiming();
  gtRetraceEnd = tStart + timing.nRetraceLines * timing.LineNs();
  const int64_t frame = timing.FrameNs();
  if (frame != gtFrameNs) {  // a new timing runs from this retrace on
    gtFrameNs = frame;
    gtEpoch = tStart;
    gnEpochFrames = 0;
  }
  ++gnEpochFrames;
  // Exact multiples of the frame from the epoch, so the rate does not drift by rounding.
  const TVgaTiming t = timing;
  const TExtended exact = TExtended(1e9) * t.nDotsPerLine * t.nLinesPerFrame / t.rDotClockHz;
  gtNextRetrace = gtEpoch + int64_t(exact * gnEpochFrames + 0.5);
}

// A mode set starts the display on a new frame at line 0.
void RestartFrame() {
  const TVgaTiming timing = CurrentTiming();
  gtNextRetrace = gtNow + timing.nRetraceStartLine * timing.LineNs();
  gtEpoch = gtNextRetrace;
  gnEpochFrames = 0;
  gtFrameNs = timing.FrameNs();
  if (gtRetraceEnd > gtNow) gtRetraceEnd = gtNow;  // a retrace in progress is cut short
}

void ResetClock() {
  gRealStart = std::chrono::steady_clock::now();
  gtNow = 0;
  gnRetraces = 0;
  gtFrameNs = 0;
  gtLastRetrace = -CurrentTiming().FrameNs();
  gtRetraceEnd = gtLastRetrace;
  RestartFrame();
  gbHaveLastPicture = false;
  gbTraced = false;
  gnSeenVram = gnVramChanges - 1;
  gbPaused = false;
  gtPausedNs = 0;
  geStep = EStep::None;
  gwRetraceStart = CrtcStart();
}

// A real-time display reads the clock itself: it sleeps until a time, and the clock must move.
int64_t NowNs() { return ActiveDisplay().bRealTime ? RealNowNs() : gtNow; }
uint64_t RetraceCount() { return gnRetraces; }
int64_t NextRetraceStartNs() { return gtNextRetrace; }
bool InRetrace() { return gtNow >= gtLastRetrace && gtNow < gtRetraceEnd; }

static bool SamePicture(const TShownPicture& p) {
  return gbHaveLastPicture && p.nMode == gLastPicture.nMode && p.wStart == gLastPicture.wStart &&
         p.nWidth == gLastPicture.nWidth && p.nRows == gLastPicture.nRows &&
         p.nScanLinesPerRow == gLastPicture.nScanLinesPerRow &&
         std::memcmp(p.pDac, gnaLastDac, sizeof gnaLastDac) == 0 &&
         std::memcmp(p.pPixels, gnaLastPixels, size_t(p.nWidth) * p.nRows) == 0;
}


// A step ends at the retrace it was for: the model stands still again from its start.
// Until then the model runs on its own time as a headless run does, each wait passing at once.
static void StepReached(uint64_t number) {
  if (geStep == EStep::Retrace) {
    std::fprintf(stderr, "vgaspin: stepped to retrace %llu\n", static_cast<unsigned long long>(number));
  } else if (geStep == EStep::Flip && gwRetraceStart != gwStepFromStart) {
    std::fprintf(stderr, "vgaspin: flip at retrace %llu, start %u\n", static_cast<unsigned long long>(number),
                 unsigned(CrtcStart()));
  } else if (geStep == EStep::Flip && ++gnStepRetraces < kMaxFlipStep) {
    return;  // on to the next retrace
  } else if (geStep == EStep::Flip) {
    std::fprintf(stderr, "vgaspin: no flip by retrace %llu\n", static_cast<unsigned long long>(number));
  }
  geStep = EStep::None;
  FlushTrace();
}

// A retrace begins: it shows the state of this moment.
static void ShowRetrace(int64_t t) {
  const uint64_t number = gnRetraces++;
  gtLastRetrace = t;
  ScheduleNextRetrace(t);
  gwRetraceStart = CrtcStart();
  if (gbKeepEvents) RecordEvent(EEvent::Retrace, t, int32_t(number));
  if (!TraceOn() && !AnyConsumer()) return;  // nobody looks
  if (gbHaveLastPicture && gnSeenVram == gnVramChanges && gnSeenDac == gnDacChanges &&
      gnSeenCrtc == gnCrtcChanges && gnSeenMode == gVga.nMode) {
    return;  // nothing written since the last retrace: the same picture
  }
  gnSeenVram = gnVramChanges, gnSeenDac = gnDacChanges, gnSeenCrtc = gnCrtcChanges;
  gnSeenMode = gVga.nMode;
  // With only the trace looking, no pixel is needed: no scan-out, compare or copy.
  const bool pixels = AnyConsumer();
  const TShownPicture& picture = pixels ? ScanOutPicture() : ScanOutPictureShape();
  if ((TraceOn() || gbKeepEvents) &&
      (!gbTraced || picture.nMode != gnTracedMode || picture.wStart != gwTracedStart ||
       picture.nRows != gnTracedRows || std::memcmp(picture.pDac, gnaTracedDac, sizeof gnaTracedDac) != 0)) {
    if (gbKeepEvents) {
      if (gbTraced && picture.wStart != gwTracedStart) RecordEvent(EEvent::Flip, t, picture.wStart);
      if (gbTraced && std::memcmp(picture.pDac, gnaTracedDac, sizeof gnaTracedDac) != 0) {
        RecordEvent(EEvent::Dac, t, 0);
      }
    }
    gbTraced = true;
    gnTracedMode = picture.nMode, gwTracedStart = picture.wStart, gnTracedRows = picture.nRows;
    std::memcpy(gnaTracedDac, picture.pDac, sizeof gnaTracedDac);
    TraceShow(t, number, picture.wStart, picture.nRows, picture.pDac);
  }
  if (!pixels || SamePicture(picture)) return;
  gLastPicture = picture;
  gbHaveLastPicture = true;
  std::memcpy(gnaLastDac, picture.pDac, sizeof gnaLastDac);
  std::memcpy(gnaLastPixels, picture.pPixels, size_t(picture.nWidth) * picture.nRows);
  gLastPicture.pPixels = gnaLastPixels;
  gLastPicture.pDac = gnaLastDac;
  if (picture.nWidth > 0) OfferPicture(number, t, gLastPicture);
}

static void BeginRetrace(int64_t t) {
  const uint64_t number = gnRetraces;
  ShowRetrace(t);
  if (gbPaused) StepReached(number);  // after the trace and the capture have it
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
  const int64_t length = gtRetraceEnd - gtLastRetrace;
  int64_t end = RealNowNs() + length;
  if (end > gtNextRetrace) end = gtNextRetrace;
  if (end > gtRetraceEnd) gtRetraceEnd = end;
}

void AdvanceTo(int64_t t) {
  const TDisplayBackend& display = ActiveDisplay();
  if (!display.bRealTime) {
    if (t > gSettings.tTimeoutNs) t = gSettings.tTimeoutNs;
    while (gtNextRetrace <= t) {
      gtNow = gtNextRetrace;
      BeginRetrace(gtNow);
    }
    if (t > gtNow) gtNow = t;
    CheckLimits();
    return;
  }
  for (;;) {
    if (gbPaused && geStep != EStep::None) {
      while (geStep != EStep::None && gtNextRetrace <= t) {
        gtFrozen = gtNow = gtNextRetrace;
        BeginRetrace(gtNow);
      }
      if (geStep != EStep::None && t > gtFrozen) gtFrozen = t;
    }
    gtNow = RealNowNs();
    if (gtNextRetrace <= gtNow) {
      while (gtNextRetrace <= gtNow) BeginRetrace(gtNextRetrace);  // catch up when late
      KeepRetraceInSight();
    }
    CheckLimits();
    if (gtNow >= t) return;
    display.WaitUntil(t < gtNextRetrace ? t : gtNextRetrace);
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
    AdvanceTo(step < gtRetraceEnd ? step : gtRetraceEnd);
  } else {
    AdvanceTo(gtNextRetrace);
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
      AdvanceTo(gtNextRetrace);
      if (!inside) return;
    } else if (inside) {
      const int64_t step = gtNow + kPortReadNs;
      AdvanceTo(step < gtRetraceEnd ? step : gtRetraceEnd);
      return;
    } else {
      AdvanceTo(gtRetraceEnd);
    }
  }
}

void CatchUpClock() { CatchUp(); }

void PauseModel(bool paused) {
  if (paused == gbPaused || !ActiveDisplay().bRealTime) return;
  if (paused) {
    // Just before the next retrace when it is due but not begun yet: every retrace begun is
    // one of before the pause.
    const int64_t now = RealNowNs();
    gtFrozen = now < gtNextRetrace ? now : gtNextRetrace - 1;
    if (gtFrozen < gtNow) gtFrozen = gtNow;
    gbPaused = true;
    geStep = EStep::None;
    FlushTrace();  // what the model did so far can be read while it stands still
    std::fprintf(stderr, "vgaspin: paused after retrace %lld\n", static_cast<long long>(gnRetraces) - 1);
    return;
  }
  gbPaused = false;
  gtPausedNs = 0;
  gtPausedNs = RealNowNs() - gtFrozen;
  std::fprintf(stderr, "vgaspin: resumed after retrace %lld\n", static_cast<long long>(gnRetraces) - 1);
}

bool ModelPaused() { return gbPaused; }

void StepRetrace() {
  if (!gbPaused || geStep != EStep::None) return;
  geStep = EStep::Retrace;
}

void StepFlip() {
  if (!gbPaused || geStep != EStep::None) return;
  geStep = EStep::Flip;
  gwStepFromStart = gwRetraceStart;  // a start written since, and not shown yet, is the flip
  gnStepRetraces = 0;
}

uint64_t ModelRetraces() { return gnRetraces; }

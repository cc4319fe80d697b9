// What changed since the last retrace: the machine's write counters as that retrace found them,
// and the last picture handed out, to tell which retraces show something new.
#include <cstring>

#include "host/clock.h"
#include "host/consumer.h"
#include "platform/platform.h"

namespace {

// Looks that found a write in the memory the shown picture reads. Writes elsewhere (the page
// being drawn) count for nothing: the picture cannot have changed, so it is neither scanned out
// nor compared. Whatever changes which memory is shown (start address, width, rows, scan lines
// per row, mode) moves the CRTC counter or the mode, and the picture is looked at afresh.
uint32_t gnShownWrites;

// The counters and mode as the last retrace that looked found them.
struct TSeen {
  uint32_t nShown, nDac, nCrtc;
  uint8_t nMode;
};
TSeen gSeen;

// The last picture handed out, with its DAC copied (bHave false before the first). Its pixels
// are one of two buffers the scan-outs take turns in: a scan-out goes into the other one, so a
// picture that differs is kept by taking its buffer, with no copy.
struct TKept {
  TShownPicture picture;
  uint8_t naaPixels[2][kMaxPicturePixels];
  int nBuffer;  // the buffer that holds the kept picture's pixels
  uint8_t naDac[256][3];
  bool bHave;
};
TKept gKept;

uint8_t* KeptPixels() { return gKept.naaPixels[gKept.nBuffer]; }
uint8_t* FreePixels() { return gKept.naaPixels[1 - gKept.nBuffer]; }

// The last scan-out: the write counters it was made at, the picture (its pixels in the buffer
// the kept picture does not hold), and once compared whether it differs from the one kept.
struct TLook {
  TSeen seen;
  bool bValid;
  const TShownPicture* pPicture;
  bool bCompared;
  bool bNew;
};
TLook gLook;

TSeen Counters() {
  if (TakeWritesIntoShown()) ++gnShownWrites;
  return {gnShownWrites, gnDacChanges, gnCrtcChanges, gVga.nMode};
}

bool SameCounters(const TSeen& a, const TSeen& b) {
  return a.nShown == b.nShown && a.nDac == b.nDac && a.nCrtc == b.nCrtc && a.nMode == b.nMode;
}

bool SameAsKept(const TShownPicture& p) {
  const TShownPicture& k = gKept.picture;
  return gKept.bHave && p.nMode == k.nMode && p.wStart == k.wStart && p.nWidth == k.nWidth &&
         p.nRows == k.nRows && p.nScanLinesPerRow == k.nScanLinesPerRow &&
         std::memcmp(p.pDac, gKept.naDac, sizeof gKept.naDac) == 0 &&
         std::memcmp(p.pPixels, KeptPixels(), size_t(p.nWidth) * p.nRows) == 0;
}

}  // namespace

void ForgetChanges() {
  gKept.bHave = false;
  gLook.bValid = false;
  gSeen.nShown = gnShownWrites - 1;
}

bool WrittenSinceLastRetrace() {
  const TSeen now = Counters();
  if (gKept.bHave && SameCounters(gSeen, now)) return false;
  gSeen = now;
  return true;
}

const TShownPicture& ScanOutOnce() {
  const TSeen now = Counters();
  if (!(gLook.bValid && SameCounters(gLook.seen, now))) {
    gLook = {now, true, &ScanOutPictureInto(FreePixels()), false, false};
  }
  return *gLook.pPicture;
}

const TShownPicture* KeepIfChanged(const TShownPicture& picture) {
  const bool known = gLook.bValid && gLook.bCompared && gLook.pPicture == &picture && SameCounters(gLook.seen, Counters());
  if (known ? !gLook.bNew : SameAsKept(picture)) return nullptr;
  gLook.bValid = false;  // compared against the picture kept before
  gKept.picture = picture;
  gKept.bHave = true;
  std::memcpy(gKept.naDac, picture.pDac, sizeof gKept.naDac);
  if (picture.pPixels != FreePixels()) {
    std::memcpy(FreePixels(), picture.pPixels, size_t(picture.nWidth) * picture.nRows);
  }
  gKept.nBuffer = 1 - gKept.nBuffer;  // the next scan-out goes into the buffer let go
  gKept.picture.pPixels = KeptPixels();
  gKept.picture.pDac = gKept.naDac;
  return &gKept.picture;
}

bool NextRetraceShowsNew() {
  if (!AnyConsumer()) return false;  // only the trace looks, and it needs no real time
  const TSeen now = Counters();
  if (gKept.bHave && SameCounters(gSeen, now)) return false;
  const TShownPicture& picture = ScanOutOnce();
  if (!gLook.bCompared) {
    gLook.bNew = !SameAsKept(picture);
    gLook.bCompared = true;
  }
  return gLook.bNew && picture.nWidth > 0;  // text goes to the terminal, not to a consumer
}

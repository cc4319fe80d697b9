// What changed since the last retrace: the machine's write counters as that retrace found them,
// and the last picture handed out, to tell which retraces show something new.
#include <cstring>

#include "host/clock.h"
#include "platform/platform.h"

namespace {

// The write counters and mode as the last retrace that looked found them.
struct TSeen {
  uint32_t nVram, nDac, nCrtc;
  uint8_t nMode;
};
TSeen gSeen;

// The last picture handed out, with its pixels and DAC copied (bHave false before the first).
struct TKept {
  TShownPicture picture;
  uint8_t naPixels[320 * 480];
  uint8_t naDac[256][3];
  bool bHave;
};
TKept gKept;

bool SameAsKept(const TShownPicture& p) {
  const TShownPicture& k = gKept.picture;
  return gKept.bHave && p.nMode == k.nMode && p.wStart == k.wStart && p.nWidth == k.nWidth &&
         p.nRows == k.nRows && p.nScanLinesPerRow == k.nScanLinesPerRow &&
         std::memcmp(p.pDac, gKept.naDac, sizeof gKept.naDac) == 0 &&
         std::memcmp(p.pPixels, gKept.naPixels, size_t(p.nWidth) * p.nRows) == 0;
}

}  // namespace

void ForgetChanges() {
  gKept.bHave = false;
  gSeen.nVram = gnVramChanges - 1;
}

bool WrittenSinceLastRetrace() {
  if (gKept.bHave && gSeen.nVram == gnVramChanges && gSeen.nDac == gnDacChanges &&
      gSeen.nCrtc == gnCrtcChanges && gSeen.nMode == gVga.nMode) {
    return false;
  }
  gSeen = {gnVramChanges, gnDacChanges, gnCrtcChanges, gVga.nMode};
  return true;
}

const TShownPicture* KeepIfChanged(const TShownPicture& picture) {
  if (SameAsKept(picture)) return nullptr;
  gKept.picture = picture;
  gKept.bHave = true;
  std::memcpy(gKept.naDac, picture.pDac, sizeof gKept.naDac);
  std::memcpy(gKept.naPixels, picture.pPixels, size_t(picture.nWidth) * picture.nRows);
  gKept.picture.pPixels = gKept.naPixels;
  gKept.picture.pDac = gKept.naDac;
  return &gKept.picture;
}

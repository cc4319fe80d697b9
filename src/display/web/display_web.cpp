// The web display: the modelled screen in a page's canvas, keys from the page, and a clock
// that the page's animation frames pace.
//
// The program's waits are straight-line code; in the browser they suspend (Asyncify) and
// resume from requestAnimationFrame. Each animation frame adds the time since the last one to
// a budget of model time, and the clock moves through the model's own retraces up to that
// budget, so flips land on the model's retraces at 70.086 Hz whatever the monitor's rate.
// While the page is hidden the budget does not grow: the model stops instead of racing to
// catch up afterwards.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "display/web/web.h"
#include "platform/dos/dos.h"
#include "platform/vga/vga.h"

namespace {

int64_t gtClockNs;                 // the model's time: it moves only through WaitUntil
std::vector<uint32_t> gnaRgba;     // the picture as the canvas takes it, RGBA bytes
uint32_t gnaColours[256];
std::vector<uint8_t> gnaLastPixels;  // the picture last drawn, to tell the rows that changed
uint8_t gnaLastDac[256][3];
int gnWidth;

int64_t ClockNs() { return gtClockNs; }

bool Available() { return PagePresent() != 0; }

bool Open(const char** pszError) {
  if (!Available()) {
    *pszError = "no page with a canvas to draw on";
    return false;
  }
  gtClockNs = 0;
  gnaRgba.clear();  // the first picture goes whole
  UseDisplayClock(ClockNs);
  PageOpen();
  return true;
}

void Close() { PageClose(); }

// The DAC widened as the captures have it, then each index through it into the canvas's
// RGBA bytes (little-endian words: red lowest): only the rows that changed since the picture
// before, all of them after a palette change.
void Show(const TShownPicture& picture) {
  if (picture.nWidth <= 0 || picture.nRows <= 0) return;
  const size_t width = size_t(picture.nWidth), size = width * size_t(picture.nRows);
  int first = 0, end = picture.nRows;
  if (gnaRgba.size() == size && gnWidth == picture.nWidth &&
      std::memcmp(picture.pDac, gnaLastDac, sizeof gnaLastDac) == 0) {
    const auto same = [&](int row) {
      return std::memcmp(picture.pPixels + row * width, gnaLastPixels.data() + row * width, width) == 0;
    };
    while (first < end && same(first)) ++first;
    while (end > first && same(end - 1)) --end;
    if (first == end) return;
  }
  gnaRgba.resize(size);
  gnaLastPixels.resize(size);
  gnWidth = picture.nWidth;
  std::memcpy(gnaLastDac, picture.pDac, sizeof gnaLastDac);
  std::memcpy(gnaLastPixels.data() + first * width, picture.pPixels + first * width, (end - first) * width);
  for (int i = 0; i < 256; ++i) {
    gnaColours[i] = 0xFF000000u | uint32_t(WidenLevel(picture.pDac[i][2])) << 16 |
                    uint32_t(WidenLevel(picture.pDac[i][1])) << 8 | WidenLevel(picture.pDac[i][0]);
  }
  for (size_t i = first * width; i < end * width; ++i) gnaRgba[i] = gnaColours[picture.pPixels[i]];
  PageDraw(gnaRgba.data(), picture.nWidth, picture.nRows, first, end, double(gtClockNs));
}

// Within the budget the clock moves at once; beyond it the program sleeps until an animation
// frame has brought the budget that far.
void WaitUntil(int64_t tNs) {
  if (double(tNs) > PageGrantedNs()) PageWaitUntil(double(tNs));
  if (tNs > gtClockNs) gtClockNs = tNs;
}

void Poll() {
  for (int code = PageNextKey(); code >= 0; code = PageNextKey()) PushKey(code);
}

void EnterTextMode() { PageTextMode(); }

}  // namespace

const TDisplayBackend gWebDisplay = {"web", true, Available, Open, Close, Show, WaitUntil, Poll, EnterTextMode};

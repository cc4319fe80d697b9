// The web display: the modelled screen in a page's canvas, keys from the page, and a clock
// that the page's time paces.
//
// The program's waits are straight-line code; in the browser they suspend (Asyncify) and
// resume from a timer. The page grants model time as its own time passes, and the clock moves
// through the model's own retraces up to that budget, so flips land on the model's retraces at
// 70.086 Hz whatever the monitor's rate. The core passes at once the retraces that show
// nothing new, so the program sleeps once a picture, until that picture's retrace is due.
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
uint32_t gnaColours[256];         // the DAC as RGBA words, for gnaLastDac
bool gbHaveColours;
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
  gbHaveColours = false;
  UseDisplayClock(ClockNs);
  PageOpen();
  return true;
}

void Close() { PageClose(); }

// The part of a row that differs from the row drawn before, in whole pieces of 8 pixels
// compared as one word each (the C library's memcmp goes byte by byte in WebAssembly):
// [*pLeft, *pRight), false where nothing does.
bool ChangedSpan(const uint8_t* a, const uint8_t* b, size_t width, size_t* pLeft, size_t* pRight) {
  const auto differs = [&](size_t at) {
    if (at + 8 > width) return std::memcmp(a + at, b + at, width - at) != 0;
    uint64_t x, y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    return x != y;
  };
  size_t left = 0;
  while (left < width && !differs(left)) left += 8;
  if (left >= width) return false;
  size_t last = (width - 1) / 8 * 8;
  while (last > left && !differs(last)) last -= 8;
  *pLeft = left;
  *pRight = last + 8 < width ? last + 8 : width;
  return true;
}

// The DAC widened as the captures have it, then each index through it into the canvas's
// RGBA bytes (little-endian words: red lowest): only the rectangle that changed since the
// picture before, all of it after a palette change. The page puts that rectangle into the
// canvas straight from gnaRgba.
void Show(const TShownPicture& picture) {
  if (picture.nWidth <= 0 || picture.nRows <= 0) return;
  const size_t width = size_t(picture.nWidth), size = width * size_t(picture.nRows);
  const uint8_t* pixels = picture.pPixels;
  size_t top = 0, bottom = size_t(picture.nRows), left = 0, right = width;
  const bool sameDac = std::memcmp(picture.pDac, gnaLastDac, sizeof gnaLastDac) == 0;
  if (gnaRgba.size() == size && gnWidth == picture.nWidth && sameDac) {
    top = bottom, left = width, right = 0;
    for (size_t row = 0; row < size_t(picture.nRows); ++row) {
      size_t from, to;
      if (!ChangedSpan(pixels + row * width, gnaLastPixels.data() + row * width, width, &from, &to)) continue;
      if (top == bottom) top = row;
      bottom = row + 1;
      if (from < left) left = from;
      if (to > right) right = to;
    }
    if (top == bottom) return;
  }
  gnaRgba.resize(size);
  gnaLastPixels.resize(size);
  gnWidth = picture.nWidth;
  if (!sameDac || !gbHaveColours) {
    std::memcpy(gnaLastDac, picture.pDac, sizeof gnaLastDac);
    for (int i = 0; i < 256; ++i) {
      gnaColours[i] = 0xFF000000u | uint32_t(WidenLevel(picture.pDac[i][2])) << 16 |
                      uint32_t(WidenLevel(picture.pDac[i][1])) << 8 | WidenLevel(picture.pDac[i][0]);
    }
    gbHaveColours = true;
  }
  uint8_t* kept = gnaLastPixels.data();
  uint32_t* rgba = gnaRgba.data();
  for (size_t row = top; row < bottom; ++row) {
    const size_t at = row * width;
    std::memcpy(kept + at + left, pixels + at + left, right - left);
    for (size_t i = at + left; i < at + right; ++i) rgba[i] = gnaColours[pixels[i]];
  }
  PageDraw(rgba, picture.nWidth, picture.nRows, int(left), int(top), int(right), int(bottom), double(gtClockNs));
}

// Within the time the page has granted the clock moves at once; beyond it the program sleeps
// (one timer in the page) until the page's time has come that far.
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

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
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#include "display/display.h"
#include "display/web/web.h"
#include "platform/dos/dos.h"
#include "platform/vga/vga.h"

namespace {

int64_t gtClockNs;                 // the model's time: it moves only through WaitUntil
std::vector<uint32_t> gnaRgba;     // the picture as a 2D canvas takes it, RGBA bytes
bool gbRgbaCurrent;                // gnaRgba holds the picture last drawn
uint32_t gnaColours[256];         // the DAC as RGBA words, for gnaLastDac
bool gbHaveColours;
std::vector<uint8_t> gnaLastPixels;  // the picture last drawn, to tell the rows that changed
uint8_t gnaLastDac[256][3];
int gnWidth;
bool gbHavePicture;

int64_t ClockNs() { return gtClockNs; }

bool Available() { return PagePresent() != 0; }

bool Open(const char** pszError) {
  if (!Available()) {
    *pszError = "no page with a canvas to draw on";
    return false;
  }
  gtClockNs = 0;
  gbHavePicture = false;  // the first picture goes whole
  gbRgbaCurrent = false;
  gbHaveColours = false;
  UseDisplayClock(ClockNs);
  PageOpen();
  return true;
}

void Close() { PageClose(); }

// Which of 16 pixels differ from those drawn before, a bit each (the first pixel lowest): one
// vector comparison.
uint32_t Differing16(const uint8_t* a, const uint8_t* b) {
#ifdef __wasm_simd128__
  return uint32_t(wasm_i8x16_bitmask(wasm_i8x16_ne(wasm_v128_load(a), wasm_v128_load(b))));
#else
  uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) mask |= uint32_t(a[i] != b[i]) << i;
  return mask;
#endif
}

// The DAC widened as the captures have it, as RGBA words (little-endian: red lowest), and the
// picture's indices kept to tell the rows that changed. A page drawing through WebGL takes the
// indices and the colours as they are (its shader looks each index up); only where it draws
// from RGBA pixels (a 2D canvas, the CRT look) is each index converted through the colours,
// and then only the pixels that changed since the picture before, in pieces of 16 (those the
// RGBA picture already holds are left as they are), all of them after a palette or size
// change. The page draws the rectangle around the pixels that changed straight from here.
void Show(const TShownPicture& picture) {
  if (picture.nWidth <= 0 || picture.nRows <= 0) return;
  const size_t width = size_t(picture.nWidth), rows = size_t(picture.nRows), size = width * rows;
  const uint8_t* pixels = picture.pPixels;
  const bool wantRgba = PageWantsRgba() != 0;
  const bool sameSize = gbHavePicture && gnaLastPixels.size() == size && gnWidth == picture.nWidth;
  const bool sameDac = gbHaveColours && std::memcmp(picture.pDac, gnaLastDac, sizeof gnaLastDac) == 0;
  if (!sameDac) {
    std::memcpy(gnaLastDac, picture.pDac, sizeof gnaLastDac);
    for (int i = 0; i < 256; ++i) {
      gnaColours[i] = 0xFF000000u | uint32_t(WidenLevel(picture.pDac[i][2])) << 16 |
                      uint32_t(WidenLevel(picture.pDac[i][1])) << 8 | WidenLevel(picture.pDac[i][0]);
    }
    gbHaveColours = true;
  }
  gnaLastPixels.resize(size);
  gnWidth = picture.nWidth;
  gbHavePicture = true;
  uint8_t* const kept = gnaLastPixels.data();
  uint32_t* rgba = nullptr;
  bool wholeRgba = false;
  if (wantRgba) {
    wholeRgba = !(sameSize && sameDac && gbRgbaCurrent);
    gnaRgba.resize(size);
    rgba = gnaRgba.data();
  }
  gbRgbaCurrent = wantRgba;
  const int coloursChanged = sameDac ? 0 : 1;
  if (!sameSize || wholeRgba) {
    std::memcpy(kept, pixels, size);
    if (rgba) {
      for (size_t i = 0; i < size; ++i) rgba[i] = gnaColours[pixels[i]];
    }
    PageDraw(kept, gnaColours, rgba, picture.nWidth, picture.nRows, 0, 0, picture.nWidth, picture.nRows,
             coloursChanged, double(gtClockNs));
    return;
  }
  const auto keep = [&](size_t from, size_t to) {
    std::memcpy(kept + from, pixels + from, to - from);
    if (rgba) {
      for (size_t i = from; i < to; ++i) rgba[i] = gnaColours[pixels[i]];
    }
  };
  size_t top = rows, bottom = 0, left = width, right = 0;
  const size_t pieces = width / 16 * 16;
  for (size_t row = 0; row < rows; ++row) {
    const size_t at = row * width;
    bool changed = false;
    for (size_t x = 0; x < pieces; x += 16) {
      const uint32_t differing = Differing16(pixels + at + x, kept + at + x);
      if (!differing) continue;
      keep(at + x, at + x + 16);
      const size_t first = x + size_t(std::countr_zero(differing)), end = x + size_t(32 - std::countl_zero(differing));
      if (first < left) left = first;
      if (end > right) right = end;
      changed = true;
    }
    if (pieces < width && std::memcmp(pixels + at + pieces, kept + at + pieces, width - pieces) != 0) {
      keep(at + pieces, at + width);
      if (pieces < left) left = pieces;
      right = width;
      changed = true;
    }
    if (!changed) continue;
    if (row < top) top = row;
    bottom = row + 1;
  }
  if (top >= bottom) {
    if (!coloursChanged) return;
    top = bottom = left = right = 0;  // only the palette: nothing of the picture to upload
  }
  PageDraw(kept, gnaColours, rgba, picture.nWidth, picture.nRows, int(left), int(top), int(right), int(bottom),
           coloursChanged, double(gtClockNs));
}

// Within the time the page has granted the clock moves at once; beyond it the program sleeps
// (one timer in the page) until the page's time has come that far.
void WaitUntil(int64_t tNs) {
  PageWaitUntil(double(tNs));
  if (tNs > gtClockNs) gtClockNs = tNs;
}

void Poll() {
  for (int code = PageNextKey(); code >= 0; code = PageNextKey()) PushKey(code);
}

void EnterTextMode() { PageTextMode(); }

}  // namespace

const TDisplayBackend gWebDisplay = {"web", true, Available, Open, Close, Show, WaitUntil, Poll, EnterTextMode};

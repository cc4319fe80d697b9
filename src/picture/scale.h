// The window's scaling, without SDL: where the picture lies, and what each window pixel takes.
#pragma once

#include <cstdint>
#include <vector>

enum class EScale { Fit, Integer };

struct TRect {
  int x, y, w, h;
};

// One window pixel along an axis: the picture pixel it shows and how much of the next one is
// blended in (0..256), where a picture pixel edge runs through it.
struct TTap {
  uint16_t nFrom;
  uint16_t nWeight;
};

// A row's window pixels as runs: picture pixel nFrom repeated nCount times, then, where
// nWeight is not 0, one pixel of it blended with the next.
struct TRun {
  uint16_t nFrom;
  uint16_t nCount;
  uint16_t nWeight;
};

// The picture's rectangle in an output of the given size. Fit: the largest 4:3 area, centred.
// Integer: the largest whole factors whose pixel shape is nearest the 4:3 one; fit when even
// one window pixel per picture pixel does not fit.
TRect PictureRect(int outWidth, int outHeight, int picWidth, int picHeight, EScale scale);

// What each of `size` window pixels takes from `from` picture pixels: nearest when shrinking,
// the next pixel blended in by its share where a pixel edge crosses a window pixel.
std::vector<TTap> Taps(int from, int size);
// The taps of a row gathered into runs.
std::vector<TRun> Runs(const std::vector<TTap>& taps);

// A 4:3 window of a comfortable size for a screen's usable area: the largest multiple of
// 320x240 within three quarters of the usable height, smaller only on a small screen.
void ComfortableWindowSize(int usableWidth, int usableHeight, int* pWidth, int* pHeight);

// p blended with q by w / 256, each byte on its own (any 32-bit pixel with 8-bit channels).
inline uint32_t Mix(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t lo = (((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const uint32_t hi = ((((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return lo | hi;
}

// Rows a and b blended by w / 256 into out, n pixels.
void MixRow(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t w);

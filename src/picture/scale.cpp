// The window's scaling, without SDL: the picture's rectangle, the taps and runs, the blend.
#include "picture/scale.h"

#include <algorithm>
#include <cstring>

static constexpr int kMinWindowHeight = 240;

TRect PictureRect(int outWidth, int outHeight, int picWidth, int picHeight, EScale scale) {
  TRect rect{0, 0, outWidth, outHeight};
  if (scale == EScale::Integer) {
    for (int sy = outHeight / picHeight; sy >= 1; --sy) {
      // A pixel is 4 * picHeight : 3 * picWidth, wide to tall; the nearest whole width for sy.
      const int64_t num = int64_t(8) * sy * picHeight + 3 * picWidth;
      const int sx = std::max<int>(1, int(num / (int64_t(6) * picWidth)));
      if (sx * picWidth <= outWidth) {
        rect.w = sx * picWidth;
        rect.h = sy * picHeight;
        rect.x = (outWidth - rect.w) / 2;
        rect.y = (outHeight - rect.h) / 2;
        return rect;
      }
    }
  }
  if (int64_t(outWidth) * 3 >= int64_t(outHeight) * 4) {
    rect.w = int((int64_t(outHeight) * 4 + 1) / 3);
  } else {
    rect.h = int((int64_t(outWidth) * 3 + 2) / 4);
  }
  rect.w = std::clamp(rect.w, 1, outWidth);
  rect.h = std::clamp(rect.h, 1, outHeight);
  rect.x = (outWidth - rect.w) / 2;
  rect.y = (outHeight - rect.h) / 2;
  return rect;
}

// What each of `size` window pixels takes from `from` picture pixels. A window pixel covers the
// picture span [i * from, (i + 1) * from) in units of 1 / size picture pixel; where that span
// crosses a pixel edge the next pixel is blended in by its share. Shrinking takes the nearest.
std::vector<TTap> Taps(int from, int size) {
  std::vector<TTap> taps(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    const int64_t begin = int64_t(i) * from;
    const int64_t end = begin + from;
    if (from >= size) {
      taps[size_t(i)] = {uint16_t(std::min<int64_t>((begin + end) / 2 / size, from - 1)), 0};
      continue;
    }
    const int64_t pixel = begin / size;
    const int64_t edge = (pixel + 1) * size;
    int64_t weight = end <= edge ? 0 : ((end - edge) * 256 + from / 2) / from;
    if (weight >= 256) {
      taps[size_t(i)] = {uint16_t(pixel + 1), 0};
    } else {
      if (pixel + 1 >= from) weight = 0;
      taps[size_t(i)] = {uint16_t(pixel), uint16_t(weight)};
    }
  }
  return taps;
}

std::vector<TRun> Runs(const std::vector<TTap>& taps) {
  std::vector<TRun> runs;
  for (const TTap& tap : taps) {
    if (runs.empty() || runs.back().nWeight != 0 || runs.back().nFrom != tap.nFrom) {
      runs.push_back({tap.nFrom, 0, 0});
    }
    if (tap.nWeight != 0) {
      runs.back().nWeight = tap.nWeight;
    } else {
      ++runs.back().nCount;
    }
  }
  return runs;
}

// Rows a and b blended by w / 256 into out, n pixels. The vector form does 4 pixels a step
// on 16-bit lanes (a byte times at most 256 stays within 16 bits).
void MixRow(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t w) {
  int x = 0;
#if defined(__GNUC__)
  typedef uint8_t TBytes __attribute__((vector_size(16)));
  typedef uint16_t TLanes __attribute__((vector_size(32)));
  const uint16_t wb = uint16_t(w), wa = uint16_t(256 - w);
  for (; x + 4 <= n; x += 4) {
    TBytes va, vb;
    std::memcpy(&va, a + x, sizeof va);
    std::memcpy(&vb, b + x, sizeof vb);
    const TLanes mixed =
        (__builtin_convertvector(va, TLanes) * wa + __builtin_convertvector(vb, TLanes) * wb) >> 8;
    const TBytes result = __builtin_convertvector(mixed, TBytes);
    std::memcpy(out + x, &result, sizeof result);
  }
#endif
  for (; x < n; ++x) out[x] = Mix(a[x], b[x], w);
}

void ComfortableWindowSize(int usableWidth, int usableHeight, int* pWidth, int* pHeight) {
  int height = usableHeight * 3 / 4 / kMinWindowHeight * kMinWindowHeight;
  while (height > kMinWindowHeight && height * 4 / 3 > usableWidth * 9 / 10) height -= kMinWindowHeight;
  if (height < 2 * kMinWindowHeight) {
    height = std::min(2 * kMinWindowHeight, std::max(kMinWindowHeight, usableHeight * 9 / 10));
  }
  *pWidth = height * 4 / 3;
  *pHeight = height;
}

// Scaling a shown picture to a recording's size: nearest for indexed frames, sharp for RGB ones.
#include "display/record/scale.h"

#include <algorithm>
#include <cstring>

void NearestMap(int from, int to, std::vector<uint16_t>* pMap) {
  pMap->resize(size_t(to));
  for (int i = 0; i < to; ++i) {
    // Centre of output pixel i, (i + 1/2) * from / to, truncated: the picture pixel holding it.
    (*pMap)[size_t(i)] = uint16_t(std::min<int64_t>((int64_t(2) * i + 1) * from / (int64_t(2) * to), from - 1));
  }
}

void SharpTaps(int from, int size, std::vector<TSharpTap>* pTaps) {
  pTaps->resize(size_t(size));
  for (int i = 0; i < size; ++i) {
    // Positions along the axis are counted so that a picture pixel is size units long and an
    // output pixel from units, which keeps every edge an exact integer.
    const int64_t begin = int64_t(i) * from;
    const int64_t end = begin + from;
    TSharpTap& tap = (*pTaps)[size_t(i)];
    // The middle of the span picks the pixel: from 4 to 2 gives pixels 1 and 3. Equal sizes map
    // each pixel to itself.
    if (from >= size) {
      tap = {uint16_t(std::min<int64_t>((begin + end) / 2 / size, from - 1)), 0};
      continue;
    }
    const int64_t pixel = begin / size;
    const int64_t edge = (pixel + 1) * size;
    // When growing, a span is shorter than a picture pixel, so it crosses at most one edge. From 2
    // to 3, output 1 covers 2..4 with the edge at 3, giving weight 128.
    int64_t weight = end <= edge ? 0 : ((end - edge) * 256 + from / 2) / from;
    // Rounding can reach 256 once from is at least 512; the next pixel then stands alone,
    // unblended.
    if (weight >= 256) {
      tap = {uint16_t(pixel + 1), 0};
    } else {
      // A nonzero weight makes the scaler read pixel nFrom + 1, so the last pixel must carry none.
      if (pixel + 1 >= from) weight = 0;
      tap = {uint16_t(pixel), uint16_t(weight)};
    }
  }
}

void SetUpSharpScaler(TSharpScaler* pScaler, int inWidth, int inHeight, int outWidth, int outHeight) {
  pScaler->nInWidth = inWidth, pScaler->nInHeight = inHeight;
  pScaler->nOutWidth = outWidth, pScaler->nOutHeight = outHeight;
  SharpTaps(inWidth, outWidth, &pScaler->vColumns);
  SharpTaps(inHeight, outHeight, &pScaler->vRows);
  // Rows are blended vertically before they are widened, so the buffers need only the picture's
  // width.
  pScaler->vRowA.resize(size_t(inWidth));
  pScaler->vRowB.resize(size_t(inWidth));
  pScaler->vRowMix.resize(size_t(inWidth));
}

namespace {

// p blended with q by w / 256, each byte on its own.
inline uint32_t Mix(uint32_t p, uint32_t q, uint32_t w) {
  // The weights sum to 256, so a byte's product stays within 16 bits and two bytes fit in one word
  // without carrying into each other.
  const uint32_t v = 256 - w;
  const uint32_t lo = (((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  // These bytes were shifted down before multiplying, so their results already sit in place.
  const uint32_t hi = ((((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return lo | hi;
}

void ColourRow(const uint8_t* in, int n, const uint32_t* colours, uint32_t* pOut) {
  for (int x = 0; x < n; ++x) pOut[x] = colours[in[x]];
}

void ScaleRow(const TSharpScaler& scaler, const uint32_t* in, uint32_t* pOut) {
  const int n = scaler.nOutWidth;
  if (n % scaler.nInWidth == 0 && n >= scaler.nInWidth) {  // a whole factor: no blends
    const int k = n / scaler.nInWidth;
    for (int x = 0; x < scaler.nInWidth; ++x, pOut += k) std::fill(pOut, pOut + k, in[x]);
    return;
  }
  for (int x = 0; x < n; ++x) {
    const TSharpTap tap = scaler.vColumns[size_t(x)];
    pOut[x] = tap.nWeight ? Mix(in[tap.nFrom], in[tap.nFrom + 1], tap.nWeight) : in[tap.nFrom];
  }
}

}  // namespace

void ScaleSharp(TSharpScaler* pScaler, const uint8_t* pPixels, const uint32_t* pColours, uint32_t* pOut,
                int outPitch) {
  const int w = pScaler->nInWidth;
  const uint32_t* previous = nullptr;  // the last output row made from one picture row alone
  // No row matches -1, so previous is set before the copy below reads it.
  int previousFrom = -1;
  for (int y = 0; y < pScaler->nOutHeight; ++y) {
    const TSharpTap tap = pScaler->vRows[size_t(y)];
    uint32_t* out = pOut + size_t(y) * outPitch;
    if (tap.nWeight == 0) {
      if (tap.nFrom == previousFrom) {
        std::memcpy(out, previous, size_t(pScaler->nOutWidth) * 4);
        continue;
      }
      ColourRow(pPixels + size_t(tap.nFrom) * w, w, pColours, pScaler->vRowA.data());
      ScaleRow(*pScaler, pScaler->vRowA.data(), out);
      previous = out, previousFrom = tap.nFrom;
      continue;
    }
    // Indices cannot be averaged, so both rows become colours first.
    ColourRow(pPixels + size_t(tap.nFrom) * w, w, pColours, pScaler->vRowA.data());
    ColourRow(pPixels + size_t(tap.nFrom + 1) * w, w, pColours, pScaler->vRowB.data());
    for (int x = 0; x < w; ++x) {
      pScaler->vRowMix[size_t(x)] = Mix(pScaler->vRowA[size_t(x)], pScaler->vRowB[size_t(x)], tap.nWeight);
    }
    ScaleRow(*pScaler, pScaler->vRowMix.data(), out);
  }
}

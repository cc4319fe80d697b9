// Scaling a shown picture to a recording's size: nearest for indexed frames, sharp for others.
#include "capture/scale.h"

#include <algorithm>
#include <cstring>

// The product is taken in 64 bits before the division. Going from 3 pixels to 2, i = 0 gives 3/4,
// pixel 0, and i = 1 gives 9/4, pixel 2.
void NearestMap(int from, int to, std::vector<uint16_t>* pMap) {
  pMap->resize(size_t(to));
  for (int i = 0; i < to; ++i) {
    // Centre of output pixel i, (i + 1/2) * from / to, truncated: the picture pixel holding it.
    (*pMap)[size_t(i)] = uint16_t(std::min<int64_t>((int64_t(2) * i + 1) * from / (int64_t(2) * to), from - 1));
  }
}

void SetUpSharpScaler(TSharpScaler* pScaler, int inWidth, int inHeight, int outWidth, int outHeight) {
  pScaler->nInWidth = inWidth, pScaler->nInHeight = inHeight;
  pScaler->nOutWidth = outWidth, pScaler->nOutHeight = outHeight;
  pScaler->vColumns = Taps(inWidth, outWidth);
  pScaler->vRows = Taps(inHeight, outHeight);
  // The row buffers have the picture's width, not the output's, because rows are blended before
  // they are widened.
  pScaler->vRowA.resize(size_t(inWidth));
  pScaler->vRowB.resize(size_t(inWidth));
  pScaler->vRowMix.resize(size_t(inWidth));
}

namespace {

// Indices become colours before any blend, since a mean of two indices is not a colour between
// them.
void ColourRow(const uint8_t* in, int n, const uint32_t* colours, uint32_t* pOut) {
  for (int x = 0; x < n; ++x) pOut[x] = colours[in[x]];
}

void ScaleRow(const TSharpScaler& scaler, const uint32_t* in, uint32_t* pOut) {
  const int n = scaler.nOutWidth;
  // From 320 to 1280, k is 4 and each pixel is written four times.
  if (n % scaler.nInWidth == 0 && n >= scaler.nInWidth) {  // a whole factor: no blends
    const int k = n / scaler.nInWidth;
    for (int x = 0; x < scaler.nInWidth; ++x, pOut += k) std::fill(pOut, pOut + k, in[x]);
    return;
  }
  for (int x = 0; x < n; ++x) {
    const TTap tap = scaler.vColumns[size_t(x)];
    // With weight 0 the right-hand neighbour is not read, so a tap may name the row's last pixel.
    pOut[x] = tap.nWeight ? Mix(in[tap.nFrom], in[tap.nFrom + 1], tap.nWeight) : in[tap.nFrom];
  }
}

}  // namespace

// Works in the scaler's own row buffers, so two calls must not share a scaler at once.
void ScaleSharp(TSharpScaler* pScaler, const uint8_t* pPixels, const uint32_t* pColours, uint32_t* pOut,
                int outPitch) {
  const int w = pScaler->nInWidth;
  const uint32_t* previous = nullptr;  // the last output row made from one picture row alone
  int previousFrom = -1;
  for (int y = 0; y < pScaler->nOutHeight; ++y) {
    const TTap tap = pScaler->vRows[size_t(y)];
    uint32_t* out = pOut + size_t(y) * outPitch;
    if (tap.nWeight == 0) {
      // The finished row is copied from pOut itself; blended rows in between leave it valid.
      if (tap.nFrom == previousFrom) {
        std::memcpy(out, previous, size_t(pScaler->nOutWidth) * 4);
        continue;
      }
      ColourRow(pPixels + size_t(tap.nFrom) * w, w, pColours, pScaler->vRowA.data());
      ScaleRow(*pScaler, pScaler->vRowA.data(), out);
      previous = out, previousFrom = tap.nFrom;
      continue;
    }
    // Blending down first means one widening per output row instead of two.
    ColourRow(pPixels + size_t(tap.nFrom) * w, w, pColours, pScaler->vRowA.data());
    ColourRow(pPixels + size_t(tap.nFrom + 1) * w, w, pColours, pScaler->vRowB.data());
    MixRow(pScaler->vRowA.data(), pScaler->vRowB.data(), pScaler->vRowMix.data(), w, tap.nWeight);
    ScaleRow(*pScaler, pScaler->vRowMix.data(), out);
  }
}

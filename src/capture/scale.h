// Scaling a shown picture to a recording's size: nearest for indexed frames, sharp for others.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/scale.h"

// For each of `to` output pixels along an axis, the one of `from` picture pixels whose span holds
// the output pixel's centre. Growing by a whole factor repeats each pixel that many times.
void NearestMap(int from, int to, std::vector<uint16_t>* pMap);

// A picture of nInWidth x nInHeight colour indices scaled as the window scales it, sharp, to
// nOutWidth x nOutHeight 32-bit pixels whose four bytes are blended each on its own (RGB, or
// any colour space where blending is linear). Set up once per size.
struct TSharpScaler {
  int nInWidth = 0, nInHeight = 0, nOutWidth = 0, nOutHeight = 0;
  std::vector<TTap> vColumns, vRows;
  std::vector<uint32_t> vRowA, vRowB, vRowMix;  // picture rows in colour, and their blend
};
void SetUpSharpScaler(TSharpScaler* pScaler, int inWidth, int inHeight, int outWidth, int outHeight);
// pColours: the 32-bit colour of each of the 256 indices. pOut: nOutHeight rows, outPitch
// pixels apart.
void ScaleSharp(TSharpScaler* pScaler, const uint8_t* pPixels, const uint32_t* pColours, uint32_t* pOut,
                int outPitch);

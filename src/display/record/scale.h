// Scaling a shown picture to a recording's size: nearest for indexed frames, sharp for RGB ones.
#pragma once

#include <cstdint>
#include <vector>

// For each of `to` output pixels along an axis, the one of `from` picture pixels whose span holds
// the output pixel's centre. Growing by a whole factor repeats each pixel that many times.
void NearestMap(int from, int to, std::vector<uint16_t>* pMap);

// One output pixel along an axis of a sharp scaling: the picture pixel it shows and how much of
// the next one is blended in (0..256) where a picture pixel edge runs through it.
struct TSharpTap {
  uint16_t nFrom;
  uint16_t nWeight;
};
// Each output pixel covers the picture span [i * from, (i + 1) * from) in units of 1 / size of a
// picture pixel; where that span crosses a pixel edge the next pixel is blended in by its share.
// Shrinking takes the nearest.
void SharpTaps(int from, int size, std::vector<TSharpTap>* pTaps);

// A picture of nInWidth x nInHeight colour indices scaled sharp to nOutWidth x nOutHeight
// 32-bit pixels (any byte order: the channels are mixed byte by byte). Set up once per size.
struct TSharpScaler {
  int nInWidth = 0, nInHeight = 0, nOutWidth = 0, nOutHeight = 0;
  std::vector<TSharpTap> vColumns, vRows;
  std::vector<uint32_t> vRowA, vRowB, vRowMix;  // picture rows in colour, and their blend
};
void SetUpSharpScaler(TSharpScaler* pScaler, int inWidth, int inHeight, int outWidth, int outHeight);
// pColours: the 32-bit colour of each of the 256 indices. pOut: nOutHeight rows, outPitch
// pixels apart.
void ScaleSharp(TSharpScaler* pScaler, const uint8_t* pPixels, const uint32_t* pColours, uint32_t* pOut,
                int outPitch);

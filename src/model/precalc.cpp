// Per-face midpoints, unit normals and starting order; the object's shading ramps in the DAC.
#include <cmath>

#include "model/model.h"

namespace {

constexpr TColor kRampColour = {63, 63, 0};
constexpr TColor kBackgroundLevels = {63, 10, 0};  // the band behind the object: orange

// trunc(trunc(v x + 10) + 40 x^10), at most 63. The first truncation comes before the
// power term is added.
uint8_t ShadeLevel(unsigned v, float x, double power) {
  TExtended t = Trunc(TExtended(v) * x + 10.0f);
  TExtended level = Trunc(t + TExtended(40.0f) * power);
  if (level > 63.0) return 63;
  // Only a negative or NaN factor gets here with a level outside int; it has no meaning.
  if (!(level >= -2147483648.0)) return 0;
  return uint8_t(int32_t(level));
}

}  // namespace

void CreateFace3(int16_t face, const RVector3* vertices, RVector3* out) {
  const TFace& f = tmFace[face];
  out[0] = vertices[f.a];
  out[1] = vertices[f.b];
  out[2] = vertices[f.c];
}

void SetPaletteColor(int16_t index, TColor colour, float x) {
  double power = std::pow(double(x), 10.0);
  SetPaletteEntry(uint8_t(index), ShadeLevel(colour.r, x, power), ShadeLevel(colour.g, x, power),
                  ShadeLevel(colour.b, x, power));
}

void PrecalculateObjectData() {
  for (int16_t i = 0; i < gnFaces; ++i) {
    RVector3 corners[3];
    CreateFace3(i, vcaObjectVertex, corners);
    vcaObjectMidPoint[i] = CalculateMidPoint(corners, 3);
    // The corners in the face's own order fix the normal's sense.
    vcaObjectNormal[i] = CalculateNormal(corners);
    naFaceOrder[i] = i;
  }

  // Ramp entry i + 1 is the shade for the cosine i / 100; the copy 128 higher serves the
  // object pixels that lie under a picture pixel.
  for (int i = 0; i < kRampLength; ++i) {
    float x = float(TExtended(i) / 100.0f);
    SetPaletteColor(int16_t(i + 1), kRampColour, x);
    SetPaletteColor(int16_t(i + 1 + kRampCopyOffset), kRampColour, x);
  }
  SetPaletteColor(kBackgroundIndex, kBackgroundLevels, 0.5f);
  SetPaletteColor(kBackgroundIndex + kRampCopyOffset, kBackgroundLevels, 0.5f);
}

// Vector operations on RVector3: each component formed in extended precision, rounded on store.
#include <cmath>

#include "math3d/math3d.h"

namespace {

constexpr RVector3 kZeroVector = {0.0f, 0.0f, 0.0f};

}  // namespace

RVector3 AddVectors(RVector3 a, RVector3 b) {
  return {float(TExtended(a.x) + b.x), float(TExtended(a.y) + b.y),
          float(TExtended(a.z) + b.z)};
}

RVector3 SubVectors(RVector3 a, RVector3 b) {
  return {float(TExtended(a.x) - b.x), float(TExtended(a.y) - b.y),
          float(TExtended(a.z) - b.z)};
}

RVector3 ScalarVectorMultiply(RVector3 v, float s) {
  return {float(TExtended(v.x) * s), float(TExtended(v.y) * s),
          float(TExtended(v.z) * s)};
}

TExtended CalculateMagnitude(RVector3 v) {
  // The sum is rounded to double on its way into the double-precision square root.
  TExtended sum = (TExtended(v.x) * v.x + TExtended(v.y) * v.y) + TExtended(v.z) * v.z;
  return std::sqrt(double(sum));
}

TExtended CalculateDotProduct(RVector3 a, RVector3 b) {
  return (TExtended(a.x) * b.x + TExtended(a.y) * b.y) + TExtended(a.z) * b.z;
}

void CalculateDotProductEx(const RVector3* vectors, RVector3 v, float* out, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    RVector3 w = vectors[i];
    out[i] = float((TExtended(w.x) * v.x + TExtended(w.y) * v.y) + TExtended(w.z) * v.z);
  }
}

RVector3 CalculateCrossProduct(RVector3 a, RVector3 b) {
  return {float(TExtended(a.y) * b.z - TExtended(a.z) * b.y),
          float(TExtended(a.z) * b.x - TExtended(a.x) * b.z),
          float(TExtended(a.x) * b.y - TExtended(a.y) * b.x)};
}

RVector3 CalculateUnitVector(RVector3 v) {
  TExtended magnitude = CalculateMagnitude(v);
  // No direction to scale: the zero vector, or a length whose reciprocal no float can hold
  // (or an infinite one), gives the zero vector, never a NaN.
  if (!(magnitude > 0.0) || !IsFinite(magnitude)) return kZeroVector;
  float scale = float(TExtended(1.0) / magnitude);
  if (!std::isfinite(scale)) return kZeroVector;
  return ScalarVectorMultiply(v, scale);
}

RVector3 CalculateMidPoint(const RVector3* points, int16_t count) {
  if (count < 1) return kZeroVector;
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (int16_t i = 0; i < count; ++i) {
    sx = float(TExtended(points[i].x) + sx);
    sy = float(TExtended(points[i].y) + sy);
    sz = float(TExtended(points[i].z) + sz);
  }
  TExtended n = int32_t(count);
  return {float(sx / n), float(sy / n), float(sz / n)};
}

RVector3 CalculateNormal(const RVector3* points) {
  RVector3 d1 = SubVectors(points[0], points[1]);
  RVector3 d2 = SubVectors(points[0], points[2]);
  return CalculateUnitVector(CalculateCrossProduct(d1, d2));
}

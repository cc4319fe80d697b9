// Vector operations on RVector3: each component formed in extended precision, rounded on store.
#include <cmath>

#include "math3d/math3d.h"

namespace {

constexpr RVector3 kZeroVector = {0.0f, 0.0f, 0.0f};

}  // namespace

RVector3 AddVectors(RVector3 a, RVector3 b) {
  return {float((long double)a.x + b.x), float((long double)a.y + b.y),
          float((long double)a.z + b.z)};
}

RVector3 SubVectors(RVector3 a, RVector3 b) {
  return {float((long double)a.x - b.x), float((long double)a.y - b.y),
          float((long double)a.z - b.z)};
}

RVector3 ScalarVectorMultiply(RVector3 v, float s) {
  return {float((long double)v.x * s), float((long double)v.y * s),
          float((long double)v.z * s)};
}

long double CalculateMagnitude(RVector3 v) {
  // The sum is rounded to double on its way into the double-precision square root.
  long double sum = ((long double)v.x * v.x + (long double)v.y * v.y) + (long double)v.z * v.z;
  return std::sqrt(double(sum));
}

long double CalculateDotProduct(RVector3 a, RVector3 b) {
  return ((long double)a.x * b.x + (long double)a.y * b.y) + (long double)a.z * b.z;
}

void CalculateDotProductEx(const RVector3* vectors, RVector3 v, float* out, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    RVector3 w = vectors[i];
    out[i] = float(((long double)w.x * v.x + (long double)w.y * v.y) + (long double)w.z * v.z);
  }
}

RVector3 CalculateCrossProduct(RVector3 a, RVector3 b) {
  return {float((long double)a.y * b.z - (long double)a.z * b.y),
          float((long double)a.z * b.x - (long double)a.x * b.z),
          float((long double)a.x * b.y - (long double)a.y * b.x)};
}

RVector3 CalculateUnitVector(RVector3 v) {
  long double magnitude = CalculateMagnitude(v);
  // No direction to scale: the zero vector, or a length whose reciprocal no float can hold
  // (or an infinite one), gives the zero vector, never a NaN.
  if (!(magnitude > 0.0L) || !std::isfinite(magnitude)) return kZeroVector;
  float scale = float(1.0L / magnitude);
  if (!std::isfinite(scale)) return kZeroVector;
  return ScalarVectorMultiply(v, scale);
}

RVector3 CalculateMidPoint(const RVector3* points, int16_t count) {
  if (count < 1) return kZeroVector;
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (int16_t i = 0; i < count; ++i) {
    sx = float((long double)points[i].x + sx);
    sy = float((long double)points[i].y + sy);
    sz = float((long double)points[i].z + sz);
  }
  long double n = count;
  return {float(sx / n), float(sy / n), float(sz / n)};
}

RVector3 CalculateNormal(const RVector3* points) {
  RVector3 d1 = SubVectors(points[0], points[1]);
  RVector3 d2 = SubVectors(points[0], points[2]);
  return CalculateUnitVector(CalculateCrossProduct(d1, d2));
}

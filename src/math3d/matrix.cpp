// 4x4 matrix operations for row vectors: products, transforms, axis rotations, translation.
#include <cmath>
#include <cstring>

#include "math3d/math3d.h"

const RMatrix4 mxIdentity = {
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
};

namespace {

// One element of a x b, summed left to right in extended precision.
inline float ProductElement(const RMatrix4 a, const RMatrix4 b, int r, int k) {
  return float(((TExtended(a[r][0]) * b[0][k] + TExtended(a[r][1]) * b[1][k]) +
                TExtended(a[r][2]) * b[2][k]) +
               TExtended(a[r][3]) * b[3][k]);
}

// The rotation part of a matrix in extended precision, and the sums on it, all left to right.
struct RRows3 {
  TExtended e[3][3];
};
inline RRows3 RowsOf(const RMatrix4 m) {
  RRows3 rows;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows.e[r][c] = TExtended(m[r][c]);
  return rows;
}
inline TExtended RowDot(const TExtended* a, const TExtended* b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
// The length through the double-precision square root, as every length the program takes.
inline TExtended RowLength(const TExtended* a) { return TExtended(std::sqrt(double(RowDot(a, a)))); }
inline TExtended Magnitude(TExtended a) { return a < TExtended(0.0) ? TExtended(0.0) - a : a; }

// (v, 1) x m; column 3 of m is never read.
inline RVector3 TransformPoint(RVector3 v, const RMatrix4 m) {
  return {float(((TExtended(v.x) * m[0][0] + TExtended(v.y) * m[1][0]) +
                 TExtended(v.z) * m[2][0]) + m[3][0]),
          float(((TExtended(v.x) * m[0][1] + TExtended(v.y) * m[1][1]) +
                 TExtended(v.z) * m[2][1]) + m[3][1]),
          float(((TExtended(v.x) * m[0][2] + TExtended(v.y) * m[1][2]) +
                 TExtended(v.z) * m[2][2]) + m[3][2])};
}

}  // namespace

void CopyMatrix(RMatrix4 dst, const RMatrix4 src) {
  std::memmove(dst, src, sizeof(RMatrix4));
}

void MultiplyMatrix(const RMatrix4 a, const RMatrix4 b, RMatrix4 c) {
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 4; ++r) c[r][k] = ProductElement(a, b, r, k);
}

void MultiplyMatrix(RMatrix4 a, const RMatrix4 b) {
  // Into a temporary first, so that b may be a itself.
  RMatrix4 t;
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 4; ++r) t[r][k] = ProductElement(a, b, r, k);
  CopyMatrix(a, t);
}

void MultiplyVectorMatrix(RVector3 v, const RMatrix4 m, RVector3* result) {
  *result = TransformPoint(v, m);
}

void MultiplyVectorMatrixEx(const RVector3* in, const RMatrix4 m, RVector3* out, int16_t count) {
  // Each input is read whole before its output is written: in and out may be one array.
  for (int16_t i = 0; i < count; ++i) {
    RVector3 v = in[i];
    RVector3 w = TransformPoint(v, m);
    out[i] = w;
  }
}

void CalculateXAxisMatrix(RMatrix4 m, float angle) {
  float c = float(std::cos(double(angle)));
  float s = float(std::sin(double(angle)));
  m[1][1] = c;
  m[2][2] = c;
  m[2][1] = s;
  m[1][2] = -s;
}

void CalculateYAxisMatrix(RMatrix4 m, float angle) {
  float c = float(std::cos(double(angle)));
  float s = float(std::sin(double(angle)));
  m[0][0] = c;
  m[2][2] = c;
  m[2][0] = s;
  m[0][2] = -s;
}

void CalculateZAxisMatrix(RMatrix4 m, float angle) {
  float c = float(std::cos(double(angle)));
  float s = float(std::sin(double(angle)));
  m[0][0] = c;
  m[1][1] = c;
  m[0][1] = s;
  m[1][0] = -s;
}

void CalculateRotationMatrix(RMatrix4 m, float ax, float ay, float az) {
  RMatrix4 t;
  CopyMatrix(m, mxIdentity);
  CalculateXAxisMatrix(m, ax);
  CopyMatrix(t, mxIdentity);
  CalculateYAxisMatrix(t, ay);
  MultiplyMatrix(m, t);
  CopyMatrix(t, mxIdentity);
  CalculateZAxisMatrix(t, az);
  MultiplyMatrix(m, t);
}

void CalculateTranslationMatrix(RMatrix4 m, float tx, float ty, float tz) {
  m[3][0] = tx;
  m[3][1] = ty;
  m[3][2] = tz;
}

double RotationDrift(const RMatrix4 m) {
  const RRows3 rows = RowsOf(m);
  TExtended drift(0.0);
  for (int r = 0; r < 3; ++r) {
    const TExtended off = Magnitude(RowLength(rows.e[r]) - TExtended(1.0));
    if (off > drift) drift = off;
    for (int s = r + 1; s < 3; ++s) {
      const TExtended slant = Magnitude(RowDot(rows.e[r], rows.e[s]));
      if (slant > drift) drift = slant;
    }
  }
  return double(drift);
}

bool RotationDrifted(const RMatrix4 m, double limit) {
  const RRows3 rows = RowsOf(m);
  const TExtended below = TExtended(1.0) - TExtended(limit), above = TExtended(1.0) + TExtended(limit);
  const TExtended shortest = below * below, longest = above * above, slant = TExtended(limit);
  for (int r = 0; r < 3; ++r) {
    const TExtended square = RowDot(rows.e[r], rows.e[r]);
    if (!(square >= shortest && square <= longest)) return true;
    for (int s = r + 1; s < 3; ++s) {
      if (!(Magnitude(RowDot(rows.e[r], rows.e[s])) <= slant)) return true;
    }
  }
  return false;
}

void OrthonormaliseRotation(RMatrix4 m) {
  RRows3 rows = RowsOf(m);
  for (int r = 0; r < 3; ++r) {
    TExtended* row = rows.e[r];
    // Less the parts along the rows already made unit, then made unit itself.
    for (int s = 0; s < r; ++s) {
      const TExtended along = RowDot(row, rows.e[s]);
      for (int c = 0; c < 3; ++c) row[c] = row[c] - along * rows.e[s][c];
    }
    const TExtended length = RowLength(row);
    for (int c = 0; c < 3; ++c) row[c] = row[c] / length;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = float(rows.e[r][c]);
}

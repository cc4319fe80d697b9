// Vectors and 4x4 matrices of 32-bit floats, computed in extended precision and rounded on store.
#pragma once

#include <cstdint>

#include "math3d/extended.h"

struct RVector3 {
  float x, y, z;
};

// Row-major; a point is the row vector (x, y, z, 1) multiplied on the left, translation in row 3.
typedef float RMatrix4[4][4];

extern const RMatrix4 mxIdentity;

RVector3 AddVectors(RVector3 a, RVector3 b);
RVector3 SubVectors(RVector3 a, RVector3 b);  // a - b
RVector3 ScalarVectorMultiply(RVector3 v, float s);
TExtended CalculateMagnitude(RVector3 v);
TExtended CalculateDotProduct(RVector3 a, RVector3 b);
// out[i] = vectors[i] . v for i below count; count 0 or less writes nothing.
void CalculateDotProductEx(const RVector3* vectors, RVector3 v, float* out, int16_t count);
RVector3 CalculateCrossProduct(RVector3 a, RVector3 b);
// v x (1 / |v|). The zero vector, and any v whose scale 1 / |v| is no finite float, gives the
// zero vector.
RVector3 CalculateUnitVector(RVector3 v);
// Mean of the first count points; a count below 1 gives the zero vector.
RVector3 CalculateMidPoint(const RVector3* points, int16_t count);
// unit((p1 - p0) x (p2 - p0)) of points[0..2]; a triangle of zero area gives the zero vector.
RVector3 CalculateNormal(const RVector3* points);

// dst := src, as a memory move.
void CopyMatrix(RMatrix4 dst, const RMatrix4 src);
// c := a x b; c must be neither a nor b.
void MultiplyMatrix(const RMatrix4 a, const RMatrix4 b, RMatrix4 c);
// a := a x b; b may be a.
void MultiplyMatrix(RMatrix4 a, const RMatrix4 b);
// *result := (v, 1) x m; column 3 of m is not read.
void MultiplyVectorMatrix(RVector3 v, const RMatrix4 m, RVector3* result);
// out[i] := (in[i], 1) x m; in and out may be the same array; count 0 or less writes nothing.
void MultiplyVectorMatrixEx(const RVector3* in, const RMatrix4 m, RVector3* out, int16_t count);
// Each writes only its four elements; m is expected to be the identity beforehand.
void CalculateXAxisMatrix(RMatrix4 m, float angle);
void CalculateYAxisMatrix(RMatrix4 m, float angle);
void CalculateZAxisMatrix(RMatrix4 m, float angle);
// m := X(ax) x Y(ay) x Z(az), all 16 elements.
void CalculateRotationMatrix(RMatrix4 m, float ax, float ay, float az);
// m[3][0..2] := tx, ty, tz; nothing else.
void CalculateTranslationMatrix(RMatrix4 m, float tx, float ty, float tz);
// How far rows 0..2 of m's rotation part (columns 0..2) are from a rotation: the largest
// distance of a row's length from 1, or of two rows' dot product from 0.
double RotationDrift(const RMatrix4 m);
// RotationDrift(m) > limit, without the square roots (0 < limit < 1).
bool RotationDrifted(const RMatrix4 m, double limit);
// Makes rows 0..2 of m's rotation part unit and orthogonal again (Gram-Schmidt, from row 0 on),
// each element rounded to float; column 3 and row 3 are not touched.
void OrthonormaliseRotation(RMatrix4 m);

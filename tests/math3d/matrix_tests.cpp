// Matrix operations: identity and order of products, the axis rotations, vector transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "math3d/math3d.h"

namespace {

// Each test fills a matrix from mxIdentity, kSample or literals, runs math3d operations on it and
// compares the outcome, usually bit for bit through SameMatrix or within 1e-6 through NearVector.
// The tolerance is there for quarter turns, whose cosine is not exactly zero once the angle is a
// float. Points are row vectors multiplied from the left, so row 3 carries the translation and the
// left factor of a product acts first. The axis and translation functions write just some
// elements, so the matrix must hold known values before they are called.
const float kHalfPi = float(M_PI / 2);

// A matrix with no two elements alike and nothing special in column 3.
const RMatrix4 kSample = {
    {2, -1, 0.5f, 3},
    {0.25f, 4, -3, 1},
    {7, 0, 1.5f, -2},
    {-5, 6, 8, 0.75f},
};

::testing::AssertionResult SameMatrix(const RMatrix4 expected, const RMatrix4 got) {
  // Comparing bytes instead of using == makes -0.0f differ from 0.0f and lets a NaN match an
  // identical NaN. The translation test depends on the sign of zero being seen.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::memcmp(&expected[r][c], &got[r][c], sizeof(float)) != 0)
        return ::testing::AssertionFailure() << "at [" << r << "][" << c << "] expected "
                                             << expected[r][c] << ", got " << got[r][c];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult NearVector(RVector3 expected, RVector3 got) {
  // The tolerance is absolute and suits coordinates up to about 16, where floats lie less than
  // 1e-6 apart. For values such as 200 or 3000 one float step is already larger, so there it
  // demands equality. A NaN fails, because its comparison is false.
  const float kTolerance = 1e-6f;
  if (std::fabs(expected.x - got.x) <= kTolerance && std::fabs(expected.y - got.y) <= kTolerance &&
      std::fabs(expected.z - got.z) <= kTolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), got ("
         << got.x << ", " << got.y << ", " << got.z << ")";
}

// Uses the single-vector function, so tests of the array function can compare the two.
RVector3 Transform(RVector3 v, const RMatrix4 m) {
  RVector3 out;
  MultiplyVectorMatrix(v, m, &out);
  return out;
}

}  // namespace

TEST(Matrix, ProductWithTheIdentityIsTheOtherOperand) {
  // Left uninitialised: the product has to write all sixteen elements. The sample's column 3 is
  // not (0, 0, 0, 1), so a product that took that column for granted would fail.
  RMatrix4 c;
  MultiplyMatrix(kSample, mxIdentity, c);
  EXPECT_TRUE(SameMatrix(kSample, c)) << "sample x identity";
  MultiplyMatrix(mxIdentity, kSample, c);
  EXPECT_TRUE(SameMatrix(kSample, c)) << "identity x sample";
  RMatrix4 a;
  CopyMatrix(a, kSample);
  MultiplyMatrix(a, mxIdentity);
  EXPECT_TRUE(SameMatrix(kSample, a)) << "a := a x identity";
}

TEST(Matrix, ProductRowsTimesColumns) {
  // Rows 0..2 a translation, b a scale: (x, y, z, 1) x a x b moves first, then scales.
  RMatrix4 a, b, c;
  CopyMatrix(a, mxIdentity);
  CalculateTranslationMatrix(a, 1, 2, 3);
  CopyMatrix(b, mxIdentity);
  b[0][0] = 10;
  b[1][1] = 100;
  b[2][2] = 1000;
  MultiplyMatrix(a, b, c);
  // Row 3 shows the order: (1, 2, 3) is scaled to (10, 200, 3000) because b acts after a. With b x
  // a it would stay (1, 2, 3).
  const RMatrix4 expected = {{10, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 1000, 0}, {10, 200, 3000, 1}};
  EXPECT_TRUE(SameMatrix(expected, c));
  EXPECT_TRUE(NearVector({10, 200, 3000}, Transform({0, 0, 0}, c)));
}

TEST(Matrix, TwoMatrixProductOfAMatrixWithItselfIsItsSquare) {
  RMatrix4 square;
  MultiplyMatrix(kSample, kSample, square);
  RMatrix4 a;
  CopyMatrix(a, kSample);
  // Both operands and the result share one storage, so no element may be overwritten while it is
  // still needed. Element [0][0] turns from 2 into -7.75, yet [0][1] must still be summed with the
  // old 2.
  MultiplyMatrix(a, a);
  EXPECT_TRUE(SameMatrix(square, a));
  // One element by hand: row 0 of the sample times its column 0.
  EXPECT_EQ(2 * 2 + -1 * 0.25f + 0.5f * 7 + 3 * -5, a[0][0]);
}

TEST(Matrix, ProductSumsInExtendedPrecision) {
  // 1e17 + 1 - 1e17 keeps the 1 only with a 64-bit significand.
  RMatrix4 a, c;
  CopyMatrix(a, mxIdentity);
  a[0][0] = 1e17f;
  a[0][1] = 1;
  a[0][2] = -1e17f;
  // Column 0 of b adds up the first three elements of a row, so c[0][0] is 1e17 + 1 - 1e17.
  // Doubles of that size are 16 apart and would drop the 1.
  RMatrix4 b = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
  MultiplyMatrix(a, b, c);
  EXPECT_EQ(1.0f, c[0][0]);
  EXPECT_EQ(1.0f, Transform({1e17f, 1, -1e17f}, b).x);
}

// The table fixes the sense of each rotation at a positive angle: Y and Z follow the right-hand
// rule (z to x, x to y), while X turns the other way (y to -z).
TEST(Matrix, AxisRotationsAtAQuarterTurn) {
  struct Case {
    const char* name;
    void (*axis)(RMatrix4, float);
    RVector3 in, expected;
  } cases[] = {
      {"X on y", CalculateXAxisMatrix, {0, 1, 0}, {0, 0, -1}},
      {"X on z", CalculateXAxisMatrix, {0, 0, 1}, {0, 1, 0}},
      {"Y on x", CalculateYAxisMatrix, {1, 0, 0}, {0, 0, -1}},
      {"Y on z", CalculateYAxisMatrix, {0, 0, 1}, {1, 0, 0}},
      {"Z on x", CalculateZAxisMatrix, {1, 0, 0}, {0, 1, 0}},
      {"Z on y", CalculateZAxisMatrix, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    RMatrix4 m;
    CopyMatrix(m, mxIdentity);
    c.axis(m, kHalfPi);
    // The float nearest a quarter turn lies slightly above it, so its cosine is about -4e-8 and an
    // exact comparison would fail.
    EXPECT_TRUE(NearVector(c.expected, Transform(c.in, m))) << c.name;
  }
}

TEST(Matrix, AxisMatrixWritesOnlyItsFourElements) {
  const float kAngle = 0.3f;
  // Computed in double and narrowed once. The comparison is bitwise, so the axis functions must
  // arrive at the same floats.
  const float c = float(std::cos(double(kAngle)));
  const float s = float(std::sin(double(kAngle)));
  struct Element {
    int r, k;
    float value;
  };
  struct Case {
    const char* name;
    void (*axis)(RMatrix4, float);
    Element written[4];
  } cases[] = {
      {"X", CalculateXAxisMatrix, {{1, 1, c}, {2, 2, c}, {2, 1, s}, {1, 2, -s}}},
      {"Y", CalculateYAxisMatrix, {{0, 0, c}, {2, 2, c}, {2, 0, s}, {0, 2, -s}}},
      {"Z", CalculateZAxisMatrix, {{0, 0, c}, {1, 1, c}, {0, 1, s}, {1, 0, -s}}},
  };
  for (const Case& t : cases) {
    RMatrix4 m, expected;
    // Starting from the sample instead of the identity shows both that the four elements are
    // replaced, not multiplied into, and that the other twelve survive.
    CopyMatrix(m, kSample);
    CopyMatrix(expected, kSample);
    for (const Element& e : t.written) expected[e.r][e.k] = e.value;
    t.axis(m, kAngle);
    EXPECT_TRUE(SameMatrix(expected, m)) << t.name;
  }
}

TEST(Matrix, RotationTurnsAboutXThenYThenZ) {
  RMatrix4 m;
  CopyMatrix(m, kSample);
  // Unlike the axis functions, this one discards what the matrix held, row 3 and column 3
  // included.
  CalculateRotationMatrix(m, 0, 0, 0);
  EXPECT_TRUE(SameMatrix(mxIdentity, m)) << "all angles 0 from a full matrix";

  // (0, 1, 0): about x to (0, 0, -1), then about y to (-1, 0, 0); y before x gives (0, 0, -1).
  CalculateRotationMatrix(m, kHalfPi, kHalfPi, 0);
  EXPECT_TRUE(NearVector({-1, 0, 0}, Transform({0, 1, 0}, m)));
  // The matrix still holds the previous rotation, which must not accumulate into this one.
  CalculateRotationMatrix(m, 0, kHalfPi, kHalfPi);
  // (0, 0, -1): about y to (-1, 0, 0), then about z to (0, -1, 0); z before y gives (-1, 0, 0).
  EXPECT_TRUE(NearVector({0, -1, 0}, Transform({0, 0, -1}, m))) << "y then z";
  EXPECT_EQ(0.0f, m[3][0]);
  EXPECT_EQ(1.0f, m[3][3]);
}

TEST(Matrix, TranslationWritesRowThreeOnly) {
  RMatrix4 m, expected;
  CopyMatrix(m, kSample);
  CopyMatrix(expected, kSample);
  // Arithmetic would betray itself on these values: adding 0 to -0.0f gives +0, and 1e-45f is the
  // smallest denormal, lost if denormals are flushed.
  expected[3][0] = -0.0f;
  expected[3][1] = 1e-45f;
  expected[3][2] = 12.5f;
  CalculateTranslationMatrix(m, -0.0f, 1e-45f, 12.5f);
  EXPECT_TRUE(SameMatrix(expected, m)) << "stored bit for bit, [3][3] and rows 0..2 kept";

  CopyMatrix(m, mxIdentity);
  CalculateTranslationMatrix(m, 1, -2, 3);
  EXPECT_TRUE(NearVector({5, 3, 9}, Transform({4, 5, 6}, m)));
}

TEST(Matrix, VectorTransformIgnoresColumnThree) {
  RMatrix4 m;
  CopyMatrix(m, kSample);
  RVector3 points[2] = {{1, 2, 3}, {-4, 0.5f, 9}};
  RVector3 before[2], after[2];
  MultiplyVectorMatrixEx(points, m, before, 2);
  // Changed between the two runs: if column 3 entered the sums or served as a divisor, 1e30 would
  // alter the results visibly.
  for (int r = 0; r < 4; ++r) m[r][3] = 1e30f;
  MultiplyVectorMatrixEx(points, m, after, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0, std::memcmp(&before[i], &after[i], sizeof(RVector3))) << "array, point " << i;
    // Compared with the array result from before column 3 changed, so this also proves that the
    // single and array functions round alike.
    RVector3 single = Transform(points[i], m);
    EXPECT_EQ(0, std::memcmp(&before[i], &single, sizeof(RVector3))) << "single, point " << i;
  }
  // The first point by hand: ((1 x 2 + 2 x 0.25) + 3 x 7) - 5, and so on.
  EXPECT_TRUE(NearVector({18.5f, 13, 7}, before[0]));
  EXPECT_TRUE(NearVector({1, 2, 3}, Transform({1, 2, 3}, mxIdentity))) << "identity";
}

TEST(Matrix, VectorArrayTransformInPlaceAndCounts) {
  RMatrix4 m;
  CopyMatrix(m, mxIdentity);
  CalculateZAxisMatrix(m, kHalfPi);
  CalculateTranslationMatrix(m, 10, 0, 0);

  RVector3 points[3] = {{1, 0, 0}, {0, 1, 0}, {7, 7, 7}};
  // Source and destination are the same array, so a point's x, y and z must all be read before its
  // new x is stored. (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0).
  MultiplyVectorMatrixEx(points, m, points, 2);
  EXPECT_TRUE(NearVector({10, 1, 0}, points[0]));
  EXPECT_TRUE(NearVector({9, 0, 0}, points[1]));
  EXPECT_TRUE(NearVector({7, 7, 7}, points[2])) << "beyond count";

  // A count of zero or less writes nothing. Taken as unsigned, -1 would be 65535 points.
  for (int16_t count : {int16_t(0), int16_t(-1)}) {
    RVector3 out[1] = {{-1, -2, -3}};
    MultiplyVectorMatrixEx(points, m, out, count);
    EXPECT_TRUE(NearVector({-1, -2, -3}, out[0])) << "count " << count;
  }
}

TEST(Matrix, CopyMatrixCopiesAllSixteen) {
  RMatrix4 m;
  // All bits set is a NaN in each element, so one that was not copied cannot match the sample.
  std::memset(m, 0xFF, sizeof m);
  CopyMatrix(m, kSample);
  EXPECT_TRUE(SameMatrix(kSample, m));
}

// A drift equal to the limit is not yet drifted, one step of a float past it is: rows as long
// and as slanted as the limit exactly (2^-10, so that every product is exact).
TEST(Matrix, DriftedOnlyPastTheLimit) {
  constexpr double kLimit = 1.0 / 1024;
  // The added 2^-33 is the spacing of floats at 2^-10, so kPastSlant is the very next float after
  // kAt. In the rows below, the step is 2^-23 above 1 and 2^-24 below it.
  constexpr float kAt = 1.0f / 1024, kPastSlant = 1.0f / 1024 + 1.0f / (1024.0f * 1024 * 8192);
  constexpr float kLong = 1.0f + kAt, kShort = 1.0f - kAt;
  const struct {
    const char* description;
    RMatrix4 m;
    bool bDrifted;
  } cases[] = {
      {"row 0 long by the limit", {{kLong, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, false},
      {"row 1 short by the limit", {{1, 0, 0, 0}, {0, kShort, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, false},
      {"rows 0 and 2 slanted by the limit", {{1, 0, 0, 0}, {0, 1, 0, 0}, {kAt, 0, 1, 0}, {0, 0, 0, 1}}, false},
      {"row 0 long past it", {{1.0f + kAt + 1.0f / 8388608, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, true},
      {"row 1 short past it", {{1, 0, 0, 0}, {0, kShort - 1.0f / 16777216, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, true},
      {"rows 0 and 2 slanted past it", {{1, 0, 0, 0}, {0, 1, 0, 0}, {kPastSlant, 0, 1, 0}, {0, 0, 0, 1}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(RotationDrifted(c.m, kLimit), c.bDrifted) << c.description;
}

TEST(Matrix, DriftOfARotationAndItsRepair) {
  const struct {
    const char* description;
    RMatrix4 m;
    // In these cases, the largest deviation of a row's length from 1 or of two rows' dot product
    // from 0. The translated case expects 0 because row 3 and column 3 do not count.
    double drift;
  } cases[] = {
      {"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0.0},
      {"row 1 long", {{1, 0, 0, 0}, {0, 1.002f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0.002},
      {"row 2 short", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.9985f, 0}, {0, 0, 0, 1}}, 0.0015},
      {"rows 0 and 2 sheared", {{1, 0, 0.0012f, 0}, {0, 1, 0, 0}, {0.0, 0, 1, 0}, {0, 0, 0, 1}}, 0.0012},
      {"translated, column 3 set", {{0, 1, 0, 5}, {-1, 0, 0, 6}, {0, 0, 1, 7}, {8, 9, 10, 1}}, 0.0},
  };
  for (const auto& c : cases) {
    // The allowance covers literals such as 1.002f, which are not exact as floats.
    EXPECT_NEAR(RotationDrift(c.m), c.drift, 2e-7) << c.description;
    EXPECT_EQ(RotationDrifted(c.m, 1e-3), c.drift > 1e-3) << c.description;
    RMatrix4 m;
    CopyMatrix(m, c.m);
    OrthonormaliseRotation(m);
    EXPECT_LT(RotationDrift(m), 1e-7) << c.description;
    // Row 0 is the anchor of the repair: it is only divided by its length. For the sheared case
    // the slant therefore has to be taken out of row 2, not shared between the two.
    const double row0Length = std::sqrt(double(c.m[0][0]) * c.m[0][0] + double(c.m[0][1]) * c.m[0][1] +
                                        double(c.m[0][2]) * c.m[0][2]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m[i][3], c.m[i][3]) << c.description << ": column 3 kept";
      EXPECT_EQ(m[3][i], c.m[3][i]) << c.description << ": row 3 kept";
      EXPECT_NEAR(m[0][i], c.m[0][i] / row0Length, 1e-7) << c.description << ": row 0 keeps its direction";
    }
  }
}

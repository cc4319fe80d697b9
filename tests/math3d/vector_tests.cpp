// Vector operations: the worked cases, the rounding points, and the degenerate inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/vector.h"
#include "math3d/math3d.h"

namespace {

using vgaspin_test::SameVector;

// Literal vectors go through the math3d vector functions, and the results are compared with values
// worked out beforehand; just the tiny and huge vectors are judged by their length within a
// tolerance, after IsFinite has ruled out infinities and NaNs. Several inputs are picked so that
// rounding at another step gives a different float: in an extended sum, in a reciprocal, or in a
// running sum. Others pin degenerate input, where a vector without a usable direction, a mean of
// no points and a flat triangle must all give zero.
bool IsFinite(RVector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The unit-axis products fix the cross product as right-handed. In the general case x is 2 x 6 - 3
// x 5 = -3, y is 3 x 4 - 1 x 6 = 6 and z is 1 x 5 - 2 x 4 = -3.
TEST(Vector, ArithmeticTakesItsArgumentsInOrder) {
  struct Case {
    const char* name;
    RVector3 got, expected;
  } cases[] = {
      {"a - b, not b - a", SubVectors({5, 5, 5}, {1, 2, 3}), {4, 3, 2}},
      {"a + b", AddVectors({1, 2, 3}, {0.5f, -2, 10}), {1.5f, 0, 13}},
      {"s v", ScalarVectorMultiply({1, -2, 0.25f}, 4), {4, -8, 1}},
      {"x cross y", CalculateCrossProduct({1, 0, 0}, {0, 1, 0}), {0, 0, 1}},
      {"y cross x", CalculateCrossProduct({0, 1, 0}, {1, 0, 0}), {0, 0, -1}},
      {"y cross z", CalculateCrossProduct({0, 1, 0}, {0, 0, 1}), {1, 0, 0}},
      {"z cross x", CalculateCrossProduct({0, 0, 1}, {1, 0, 0}), {0, 1, 0}},
      {"general cross", CalculateCrossProduct({1, 2, 3}, {4, 5, 6}), {-3, 6, -3}},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameVector(c.expected, c.got)) << c.name;
}

TEST(Vector, MagnitudeAndDotProduct) {
  EXPECT_EQ(13.0, double(CalculateMagnitude({3, 4, 12})));
  EXPECT_EQ(0.0, double(CalculateMagnitude({0, 0, 0})));
  EXPECT_EQ(32.0, double(CalculateDotProduct({1, 2, 3}, {4, 5, 6})));
}

TEST(Vector, ScalarsAreSummedInExtendedPrecision) {
  // 1e17 + 1 - 1e17 keeps the 1 only with a 64-bit significand; float and double lose it.
  RVector3 a = {1e17f, 1, -1e17f};
  RVector3 ones = {1, 1, 1};
  EXPECT_EQ(1.0, double(CalculateDotProduct(a, ones)));
  float out[1] = {0};
  // The array form may narrow to float only when it stores: rounding 1e17 + 1 to float on the way
  // would leave 0.
  CalculateDotProductEx(&a, ones, out, 1);
  EXPECT_EQ(1.0f, out[0]);
}

TEST(Vector, DotProductExWritesExactlyCountFloats) {
  const RVector3 vectors[3] = {{1, 0, 0}, {0, 2, 0}, {1, 1, 1}};
  // No expected product equals this marker, and out has one element more than the largest count,
  // so a write too far shows.
  const float kUntouched = -99.0f;
  struct Case {
    int16_t count;
    int written;
  } cases[] = {{0, 0}, {-1, 0}, {-32768, 0}, {2, 2}, {3, 3}};
  for (const Case& c : cases) {
    float out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    CalculateDotProductEx(vectors, {3, 5, 7}, out, c.count);
    const float expected[3] = {3, 10, 15};
    for (int i = 0; i < 4; ++i) {
      float want = i < c.written ? expected[i] : kUntouched;
      EXPECT_EQ(want, out[i]) << "count " << c.count << ", float " << i;
    }
  }
}

TEST(Vector, UnitVectorMultipliesByTheRoundedReciprocal) {
  // This case cannot tell a reciprocal from a division: 3 and 4 times float(0.2) still round to
  // 0.6f and 0.8f.
  EXPECT_TRUE(SameVector({0.6f, 0.8f, 0}, CalculateUnitVector({3, 4, 0})));
  // |(1, 3, 0)| = sqrt(10): 3 x float(1 / sqrt(10)) rounds one float below 3 / sqrt(10).
  RVector3 got = CalculateUnitVector({1, 3, 0});
  // With x = 1 this is the rounded reciprocal itself. Three times it is 0x1.e5b9d1p-1, exactly
  // halfway between two floats, and the tie goes to the even one, 0x1.e5b9d0p-1.
  EXPECT_EQ(0x1.43d136p-2f, got.x);
  EXPECT_EQ(0x1.e5b9d0p-1f, got.y) << "a division instead of the reciprocal gives 0x1.e5b9d2p-1";
  EXPECT_EQ(0.0f, got.z);
}

// A nonzero length is not enough for a direction: the reciprocal of 1e-40 is 1e40, beyond the
// largest float of about 3.4e38, and the result must be zero, not infinite.
TEST(Vector, UnitVectorWithoutADirectionIsZero) {
  struct Case {
    const char* name;
    RVector3 v;
  } cases[] = {
      {"zero", {0, 0, 0}},
      {"negative zero", {-0.0f, 0, -0.0f}},
      {"reciprocal beyond float", {1e-40f, 0, 0}},
      {"smallest denormal", {std::numeric_limits<float>::denorm_min(), 0, 0}},
  };
  for (const Case& c : cases) {
    RVector3 got = CalculateUnitVector(c.v);
    EXPECT_TRUE(SameVector({0, 0, 0}, got)) << c.name;
  }
}

// 1e-38 is denormal, but its reciprocal still fits a float. The huge vector's squares and its
// length, about 5.2e38, do not, so they must be held in a wider type; its reciprocal is a denormal
// with fewer bits.
TEST(Vector, TinyAndHugeVectorsStillNormalise) {
  struct Case {
    const char* name;
    RVector3 v;
  } cases[] = {
      {"tiny", {1e-38f, 0, 0}},
      {"huge", {3e38f, 3e38f, 3e38f}},
  };
  for (const Case& c : cases) {
    RVector3 got = CalculateUnitVector(c.v);
    ASSERT_TRUE(IsFinite(got)) << c.name;
    TExtended length = CalculateMagnitude(got);
    EXPECT_NEAR(1.0, double(length), 1e-5) << c.name;
  }
}

// The divisor is the count, not the array's size: two of the three points give 3 / 2 = 1.5. A
// count of zero or less gives the zero vector instead of dividing.
TEST(Vector, MidPointIsTheMeanOfTheFirstCountPoints) {
  const RVector3 points[3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
  const RVector3 single[1] = {{-1.5f, 2, 7}};
  struct Case {
    const char* name;
    const RVector3* points;
    int16_t count;
    RVector3 expected;
  } cases[] = {
      {"three", points, 3, {1, 1, 0}},
      {"two of three", points, 2, {1.5f, 0, 0}},
      {"one", single, 1, {-1.5f, 2, 7}},
      {"none", points, 0, {0, 0, 0}},
      {"negative count", points, -3, {0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameVector(c.expected, CalculateMidPoint(c.points, c.count))) << c.name;
}

TEST(Vector, MidPointRoundsEachRunningSumToFloat) {
  // 2^24 + 1 is no float: the running sum drops the 1 before the third point takes 2^24 away.
  const RVector3 points[3] = {{16777216.0f, 0, 0}, {1, 0, 0}, {-16777216.0f, 0, 0}};
  // Held in double or extended, the sum would end at 1 and the mean at one third.
  EXPECT_TRUE(SameVector({0, 0, 0}, CalculateMidPoint(points, 3)));
}

// The normal points along (p1 - p0) x (p2 - p0) and has unit length. In the last case the edges
// (0, 0, 4) and (0, 3, 0) give (-12, 0, 0), hence (-1, 0, 0).
TEST(Vector, NormalFollowsTheCornerOrder) {
  struct Case {
    const char* name;
    RVector3 corners[3];
    RVector3 expected;
  } cases[] = {
      {"counter-clockwise from +z", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
      {"p1 and p2 exchanged", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"off the origin, scaled", {{1, 1, 5}, {1, 1, 9}, {1, 4, 5}}, {-1, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameVector(c.expected, CalculateNormal(c.corners))) << c.name;
}

// The zero cross product must pass through normalising without a division by zero. In the last
// case the corners differ, but 1e-30 x 1e-30 = 1e-60 becomes 0 as a float.
TEST(Vector, ZeroAreaTriangleHasTheZeroNormal) {
  struct Case {
    const char* name;
    RVector3 corners[3];
  } cases[] = {
      {"p0 = p1", {{1, 2, 3}, {1, 2, 3}, {4, 0, 0}}},
      {"p1 = p2", {{1, 2, 3}, {4, 0, 0}, {4, 0, 0}}},
      {"all equal", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
      {"on one line", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}}},
      {"area below any float", {{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameVector({0, 0, 0}, CalculateNormal(c.corners))) << c.name;
}

// Face precalculation and the shading palette: midpoints, normals, the ramps in the DAC.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../support/machine.h"
#include "../support/vector.h"
#include "model/model.h"
#include "host/host.h"

namespace {

// The object globals point at small arrays of the fixture and are put back afterwards.
class Precalc : public vgaspin_test::MachineTest {
 protected:
  // Tests may use face and vertex indices 0 to 7; the loader's own arrays are not involved.
  static constexpr int kMax = 8;
  RVector3 vertices[kMax] = {};
  TFace faces[kMax] = {};
  // The results get one element more than the faces, so a marker can stand just past the last face
  // even when all eight are used.
  RVector3 midPoints[kMax + 1] = {};
  RVector3 normals[kMax + 1] = {};
  int16_t order[kMax + 1] = {};

  void SetUp() override {
    MachineTest::SetUp();
    vcaObjectVertex = vertices;
    tmFace = faces;
    vcaObjectMidPoint = midPoints;
    vcaObjectNormal = normals;
    naFaceOrder = order;
    // PrecalculateObjectData goes by this count, so a test that leaves it at 0 exercises the
    // palette alone.
    gnFaces = 0;
  }

  // Every DAC entry distinct and unlike any shade, so that a stray write shows.
  static void FillDacWithPattern() {
    // Red holds the low six bits and green the upper ones, which together identify the entry: 70
    // becomes (6, 17, 63). The ramp's blue reaches only 46, so a blue of 63 cannot come from it.
    for (int i = 0; i < 256; ++i) {
      gVga.naDac[i][0] = uint8_t(i & 63);
      gVga.naDac[i][1] = uint8_t(i >> 2);
      gVga.naDac[i][2] = 63;
    }
  }
};

::testing::AssertionResult DacEntryIs(int index, int r, int g, int b) {
  const uint8_t* got = gVga.naDac[index];
  if (got[0] == r && got[1] == g && got[2] == b) return ::testing::AssertionSuccess();
  // The casts to int make the stream print numbers; a uint8_t would come out as a character.
  return ::testing::AssertionFailure() << "DAC entry " << index << ": expected (" << r << ", " << g
                                       << ", " << b << "), got (" << int(got[0]) << ", "
                                       << int(got[1]) << ", " << int(got[2]) << ")";
}

using vgaspin_test::SameVector;

}  // namespace

TEST_F(Precalc, RampAndBackgroundAtTheSelectedEntries) {
  PrecalculateObjectData();
  // Ramp entry n has brightness (n - 1) / 100. Entry 51 is at 0.5: 31.5 + 10 truncates to 41, and
  // the power term adds only 0.04. Entry 102 lies outside the ramp and holds the background.
  struct Case {
    int entry, r, g, b;
  } cases[] = {
      {1, 10, 10, 10},  {2, 10, 10, 10},  {11, 16, 16, 10}, {26, 25, 25, 10},
      {50, 40, 40, 10}, {51, 41, 41, 10}, {71, 55, 55, 11}, {80, 62, 62, 13},
      {81, 63, 63, 14}, {91, 63, 63, 23}, {100, 63, 63, 46}, {102, 41, 15, 10},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(DacEntryIs(c.entry, c.r, c.g, c.b));
    EXPECT_TRUE(DacEntryIs(c.entry + 128, c.r, c.g, c.b)) << "the copy 128 higher";
  }
  EXPECT_LT(gVga.naDac[80][0], 63) << "entry 81 is the first with red at 63";
}

TEST_F(Precalc, WholeRampMatchesTheShadingFormula) {
  // Each level is the ramp's top (63, 63, 0) times x plus 10, truncated, plus 40x^10, at most 63:
  // worked out in double precision it gives the program's levels for every entry of the ramp.
  PrecalculateObjectData();
  const int kRamp[3] = {63, 63, 0};
  for (int i = 0; i < 100; ++i) {
    // Rounded to float before it is widened, so the check starts from a float brightness and only
    // the later arithmetic is in double.
    double x = float(i / 100.0f);
    int levels[3];
    for (int k = 0; k < 3; ++k) {
      // Truncating here, before the power term, is part of the formula. At i = 99 blue is 10 +
      // 36.17, so 46, while red is 72 + 36.17 and is cut to 63.
      int t = int(kRamp[k] * x + 10.0);
      levels[k] = int(t + 40.0 * std::pow(x, 10.0));
      if (levels[k] > 63) levels[k] = 63;
    }
    EXPECT_TRUE(DacEntryIs(i + 1, levels[0], levels[1], levels[2]));
    EXPECT_TRUE(DacEntryIs(i + 129, levels[0], levels[1], levels[2]));
  }
}

TEST_F(Precalc, EntriesOutsideTheRampsAreLeftAlone) {
  FillDacWithPattern();
  uint8_t before[256][3];
  std::memcpy(before, gVga.naDac, sizeof before);
  PrecalculateObjectData();
  for (int i = 0; i < 256; ++i) {
    // What has to stay unchanged is 0, 101, 103 to 128, 229 and 231 to 255.
    bool written = (i >= 1 && i <= 100) || (i >= 129 && i <= 228) || i == 102 || i == 230;
    if (written) continue;
    EXPECT_TRUE(DacEntryIs(i, before[i][0], before[i][1], before[i][2]));
  }
}

TEST_F(Precalc, ShadeTruncatesBeforeThePowerTermAndClampsAt63) {
  struct Case {
    const char* name;
    TColor colour;
    float x;
    int r, g, b;
  } cases[] = {
      // 63 x 0.79 + 10 = 59.77 -> 59, + 3.79 -> 62; one truncation of the whole would give 63.
      {"truncation order", {63, 63, 0}, 0.79f, 62, 62, 13},
      {"background", {63, 10, 0}, 0.5f, 41, 15, 10},
      {"clamped", {63, 63, 63}, 1.0f, 63, 63, 63},
      {"floor of 10", {0, 0, 0}, 0.0f, 10, 10, 10},
  };
  for (const Case& c : cases) {
    SetPaletteColor(7, c.colour, c.x);
    EXPECT_TRUE(DacEntryIs(7, c.r, c.g, c.b)) << c.name;
  }
  // 265 in 8 bits is 9, so the colour has to appear at entry 9.
  SetPaletteColor(256 + 9, {0, 0, 0}, 0.0f);
  EXPECT_TRUE(DacEntryIs(9, 10, 10, 10)) << "the index is taken as 8 bits";
}

TEST_F(Precalc, NoFacesStillWritesThePalette) {
  // With no faces even element 0 lies beyond the end, so these markers have to survive.
  midPoints[0] = {7, 7, 7};
  order[0] = 99;
  PrecalculateObjectData();
  EXPECT_TRUE(SameVector({7, 7, 7}, midPoints[0]));
  EXPECT_EQ(99, order[0]);
  EXPECT_TRUE(DacEntryIs(100, 63, 63, 46));
  EXPECT_TRUE(DacEntryIs(230, 41, 15, 10));
}

TEST_F(Precalc, FacesGetMidPointNormalAndOrder) {
  // The midpoint is the mean of the corners: face 0 gives (0 + 3 + 0) / 3 = 1 for x and y, and
  // face 3 gives (0 + 3 + 6) / 3 = 3 for x. Faces 3 and 4 enclose no area, so their normal has no
  // direction and is expected to be zero.
  vertices[0] = {0, 0, 0};
  vertices[1] = {3, 0, 0};
  vertices[2] = {0, 3, 0};
  vertices[3] = {6, 0, 0};
  faces[0] = {0, 1, 2};
  faces[1] = {0, 2, 1};  // the same corners the other way round
  faces[2] = {2, 0, 1};  // the same sense as face 0, starting elsewhere
  faces[3] = {0, 1, 3};  // on one line
  faces[4] = {1, 1, 2};  // two equal corners
  gnFaces = 5;
  // Markers just past the five faces show a loop that runs one step too far.
  midPoints[5] = {-1, -1, -1};
  order[5] = -7;
  PrecalculateObjectData();

  struct Case {
    RVector3 midPoint, normal;
  } expected[] = {
      {{1, 1, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 0, -1}}, {{1, 1, 0}, {0, 0, 1}},
      {{3, 0, 0}, {0, 0, 0}}, {{2, 1, 0}, {0, 0, 0}},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(SameVector(expected[i].midPoint, midPoints[i])) << "midpoint of face " << i;
    EXPECT_TRUE(SameVector(expected[i].normal, normals[i])) << "normal of face " << i;
    EXPECT_EQ(i, order[i]);
  }
  EXPECT_TRUE(SameVector({-1, -1, -1}, midPoints[5])) << "beyond gnFaces";
  EXPECT_EQ(-7, order[5]);
}

TEST_F(Precalc, OppositeCornerOrdersGiveExactlyOppositeNormals) {
  // Uneven coordinates make the products round, so a calculation that treats the two corner orders
  // differently would show up here.
  vertices[0] = {0.3f, -1.7f, 2.2f};
  vertices[1] = {5.1f, 0.4f, -3.3f};
  vertices[2] = {-2.6f, 4.9f, 1.05f};
  faces[0] = {0, 1, 2};
  faces[1] = {0, 2, 1};
  gnFaces = 2;
  PrecalculateObjectData();
  EXPECT_TRUE(SameVector({-normals[0].x, -normals[0].y, -normals[0].z}, normals[1]));
  // The length is only near 1, because the components are rounded to float.
  EXPECT_NEAR(1.0, double(CalculateMagnitude(normals[0])), 1e-6);
}

TEST_F(Precalc, CreateFace3CopiesTheCornersInIndexOrder) {
  vertices[4] = {4, 4, 4};
  vertices[6] = {6, 6, 6};
  vertices[7] = {7, 7, 7};
  // The corners are out of order and the face is not the first, so copying vertices 0 to 2 or
  // sorting the indices would be noticed.
  faces[3] = {7, 4, 6};
  RVector3 out[4] = {};
  // Only three corners are written, so the fourth element has to keep this marker.
  out[3] = {-1, -1, -1};
  CreateFace3(3, vertices, out);
  EXPECT_TRUE(SameVector({7, 7, 7}, out[0]));
  EXPECT_TRUE(SameVector({4, 4, 4}, out[1]));
  EXPECT_TRUE(SameVector({6, 6, 6}, out[2]));
  EXPECT_TRUE(SameVector({-1, -1, -1}, out[3]));
}

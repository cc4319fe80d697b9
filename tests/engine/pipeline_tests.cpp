// The frame pipeline: matrices, projection, light levels, selection, draw order, page flip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/engine.h"
#include "host/host.h"
#include "platform/platform.h"
#include "scene.h"

namespace {

using engine_test::Pixel;

// Fixture for whole-frame tests. Scene's SetUp has already set the mode, built the matrices and
// made page 0 the drawing page, so a test adds faces, runs a frame with RunVectorEngine and reads
// the planes or the port log. The frame ends in a flip: afterwards the picture lies on the page
// now shown, and the band clear has hit the other one.
class Pipeline : public engine_test::Scene {
 protected:
  static constexpr uint8_t kUntouched = 0;  // what the mode set left in the drawing page

  // Both page variables at 0 is the state before any flip, which differs from the shown/drawn pair
  // that Scene's SetUp leaves. Tests of the very first flip must call this before CustomPageFlip.
  static void AtProgramStart() {
    gwVisiblePage = 0;
    gwHiddenPage = 0;
  }
  // Looks through all of video memory and not just one page, so a stray write outside the page
  // counts too. Each 32-bit cell holds the four planes' bytes for one address, plane 0 in the low
  // byte.
  static bool AnyPixelOf(uint8_t colour) {
    for (uint32_t cell : gVga.naVram)
      for (int plane = 0; plane < 4; ++plane)
        if (uint8_t(cell >> (8 * plane)) == colour) return true;
    return false;
  }
};

// The colours of the fill's memory writes, in the order the faces were drawn.
std::vector<int> ColoursDrawn(const std::vector<TIoEvent>& events) {
  std::vector<int> colours;
  for (const TIoEvent& e : events) {
    // The band clear is logged as FillWords, so leaving that kind out keeps the background colour
    // from the list.
    if (e.eKind != EIoKind::PokeByte && e.eKind != EIoKind::FillBytes) continue;
    // A face writes many spans in one colour, so equal neighbours collapse to one entry: 11, 11,
    // 11, 10 gives 11, 10. Two faces of the same colour drawn one after the other would merge as
    // well, so tests that check the order need a different colour for each face.
    if (colours.empty() || colours.back() != int(e.nValue)) colours.push_back(int(e.nValue));
  }
  return colours;
}

TEST_F(Pipeline, MatricesStartAsTheProgramNeedsThem) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float identity = r == c ? 1.0f : 0.0f;
      EXPECT_EQ(mxRotation[r][c], identity);
      EXPECT_EQ(mxObject[r][c], identity);
      EXPECT_EQ(mxTranslation[r][c], identity);
      EXPECT_EQ(mxEye[r][c], identity);
      // Vectors are rows multiplied from the left, so a translation sits in row 3. The -3700 is
      // the grXDistance that SetUp assigned before SetupMatrices, negated.
      EXPECT_EQ(mxCamera[r][c], r == 3 && c == 0 ? -3700.0f : identity) << r << "," << c;
    }
  }
  RMatrix4 spin;
  CalculateRotationMatrix(spin, -0.03f, 0.01f, 0.05f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mxSpin[r][c], spin[r][c]) << r << "," << c;
  EXPECT_EQ(vcLight.x, 1.0f);
  EXPECT_EQ(vcLight.y, 0.0f);
  EXPECT_EQ(vcLight.z, 0.0f);
}

// The expected matrix is built with the same MultiplyMatrix calls in the same order, so the floats
// must agree exactly and no tolerance is used. The object matrix follows the rotation because
// mxTranslation is the identity. Five frames are far too few for the drift correction to step in.
TEST_F(Pipeline, EachFrameTurnsTheObjectByOneSpinStep) {
  RMatrix4 expected;
  CopyMatrix(expected, mxIdentity);
  for (int frame = 0; frame < 5; ++frame) {
    RunVectorEngine();
    MultiplyMatrix(expected, mxSpin);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(mxRotation[r][c], expected[r][c]) << "frame " << frame;
        ASSERT_EQ(mxObject[r][c], expected[r][c]) << "frame " << frame;
      }
    }
  }
  RMatrix4 eye;
  CopyMatrix(eye, mxObject);
  MultiplyMatrix(eye, mxCamera);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mxEye[r][c], eye[r][c]);
}

TEST_F(Pipeline, OriginProjectsToThePageCentreInEveryFrame) {
  // Vertex 0 stays at the zero that Resize writes, so no rotation can move it and only the
  // camera's translation acts on it. Vertex 1 lies off the origin and shows that the projection
  // does not simply put everything at the centre.
  Resize(2, 0);
  vertices[1] = RVector3{30.0f, -40.0f, 25.0f};
  for (int frame = 0; frame < 50; ++frame) {
    RunVectorEngine();
    ASSERT_EQ(screen[0].x, 160) << "frame " << frame;
    ASSERT_EQ(screen[0].y, 200) << "frame " << frame;
  }
  EXPECT_NE(screen[1].x, 160);
}

TEST_F(Pipeline, ProjectionTruncatesTowardZero) {
  // Still object: d = x - 3720; at d = -200 the screen x is 160 - y and the screen y 200 - 1.2 z.
  const struct {
    RVector3 vertex;
    int16_t x, y;
  } cases[] = {
      {{3520, 0, 0}, 160, 200},
      {{3520, 160.5f, 0}, 0, 200},     // -0.5 truncates to 0
      {{3520, 161.5f, 0}, -1, 200},    // -1.5 to -1
      {{3520, 0, 250.5f}, 160, -100},  // 200 - 300.6
      {{3520, -159.75f, -166.25f}, 319, 399},
      {{0, 190, -300}, 149, 219},  // d = -3720: 160 - 10.2, 200 + 19.4
      {{3520, -32607, 0}, 32767, 200},
      {{3520, -32608, 0}, -32768, 200},  // the low 16 bits of 32768
  };
  HoldStill();
  // No frame runs here, so the eye matrix is set by hand. With the object matrix at identity it
  // equals the camera's. For the vertex (0, 190, -300), d is -3720, so x is 160 - 190 * 200 / 3720
  // = 149.8, cut to 149, and y is 200 + 1.2 * 300 * 200 / 3720 = 219.4, cut to 219.
  CopyMatrix(mxEye, mxCamera);
  for (const auto& c : cases) {
    NVector2 out{};
    TransformVerticesEx(&c.vertex, mxEye, &out, 1);
    EXPECT_EQ(out.x, c.x) << "vertex " << c.vertex.x << "," << c.vertex.y << "," << c.vertex.z;
    EXPECT_EQ(out.y, c.y) << "vertex " << c.vertex.x << "," << c.vertex.y << "," << c.vertex.z;
  }
}

TEST_F(Pipeline, LightLevelIsHundredTimesTheLitComponentPlusOne) {
  // The level is 100 times the normal's component along the light, plus 1, cut toward zero: 0.015
  // gives 1.5 + 1 = 2.5, so 2, and -0.015 gives -1.5 + 1 = -0.5, so 0. A result that is not a
  // number becomes 0, a level at which a face is not drawn.
  const struct {
    RVector3 normal;
    int16_t level;
  } cases[] = {
      {{1, 0, 0}, 101},
      {{0, 1, 0}, 1},
      {{-1, 0, 0}, -99},
      {{0.005f, 0.9f, 0}, 1},
      {{0.015f, 0, 0.9f}, 2},
      {{0.5f, 0, 0}, 51},
      {{-0.015f, 0, 0}, 0},
      {{0.5f, 3e38f, 0}, 51},  // an unlit term of any finite size adds nothing
      {{0.5f, std::numeric_limits<float>::infinity(), 0}, 0},  // infinity times 0: no level
      {{0.5f, 0, -std::numeric_limits<float>::infinity()}, 0},
      {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, 0},
      {{0.5f, 0, std::numeric_limits<float>::quiet_NaN()}, 0},
  };
  for (const auto& c : cases) {
    // 77 is none of the expected levels, so a call that wrote nothing would fail.
    int16_t level = 77;
    ComputeLightEx(&c.normal, mxIdentity, vcLight, &level, 1);
    EXPECT_EQ(level, c.level) << "normal " << c.normal.x << "," << c.normal.y << "," << c.normal.z;
  }
  // The light is scaled by 100 and the matrix's row 3 counts.
  RMatrix4 shifted;
  CopyMatrix(shifted, mxIdentity);
  CalculateTranslationMatrix(shifted, 0.0f, 0.25f, 0.0f);
  // With a zero normal only the matrix's row 3 contributes, so the level comes from the
  // translation alone.
  const RVector3 normal{0, 0, 0};
  int16_t level = 0;
  ComputeLightEx(&normal, shifted, RVector3{0, 0.5f, 0}, &level, 1);
  EXPECT_EQ(level, 13);  // 0.25 x 50 + 1

  // An infinite matrix entry in a column the light does not use still spoils the level.
  RMatrix4 spoilt;
  CopyMatrix(spoilt, mxIdentity);
  // The y sum becomes 0.5 * infinity, and multiplying that by the light's y of 0 gives NaN.
  // Skipping the terms of a zero light component would miss this and return 51.
  spoilt[1][1] = std::numeric_limits<float>::infinity();
  const RVector3 tilted{0.5f, 0.5f, 0};
  ComputeLightEx(&tilted, spoilt, vcLight, &level, 1);
  EXPECT_EQ(level, 0);
}

TEST_F(Pipeline, GetXOfVectorIsTheTransformedX) {
  RMatrix4 m;
  CopyMatrix(m, mxIdentity);
  m[0][0] = 2.0f;
  m[1][0] = 3.0f;
  m[2][0] = -1.0f;
  m[3][0] = 0.5f;
  // Lies in column 1 and must not count. Column 0 alone gives 1 * 2 + 2 * 3 - 3 * 1 + 0.5 = 5.5.
  m[0][1] = 100.0f;
  EXPECT_EQ(GetXOfVector(RVector3{1, 2, 3}, m), 5.5f);
}

TEST_F(Pipeline, CreateFace2TakesTheCornersInIndexOrder) {
  Resize(4, 1);
  // CreateFace2 is given only the face's number and finds the corner indices through the tmFace
  // global, which Resize pointed at this array. Indices 3, 0, 2 must give (7,8), (1,2), (5,6) in
  // that order.
  faces[0] = TFace{3, 0, 2};
  const NVector2 points[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  NVector2 triangle[3] = {};
  CreateFace2(0, points, triangle);
  EXPECT_EQ(triangle[0].x, 7);
  EXPECT_EQ(triangle[1].x, 1);
  EXPECT_EQ(triangle[2].y, 6);
}

TEST_F(Pipeline, DepthKeyGrowsTenPerUnitTowardTheViewerAndWraps) {
  // The key is 32000 + 10 * x, cut to an integer and kept to 16 bits: -3201 gives -10, which wraps
  // to 65526, and 0.55 gives 32005.5, so 32005. The midpoint's y and z have no part in it.
  const struct {
    float x;
    uint16_t key;
  } cases[] = {{0.0f, 32000}, {-3201.0f, 65526}, {-3200.0f, 0}, {3353.5f, 65535}, {0.55f, 32005}};
  HoldStill();
  Resize(0, 0);
  for (const auto& c : cases) {
    const int16_t f = AddFace({10, 100}, {20, 100}, {10, 110}, 50);
    // Replaces the midpoint that AddFace derived from its default key. AddFace carries earlier
    // midpoints over when it resizes the arrays, so those set in previous rounds survive.
    midPoints[f] = RVector3{c.x, 7.0f, -9.0f};
  }
  RunVectorEngine();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(depth[i], cases[i].key) << "midpoint x " << cases[i].x;
}

TEST_F(Pipeline, FacesAreDrawnInTheOrderOfTheTwoBucketPasses) {
  // 32000 is 125 * 256, so every key but 32256 has high byte 125, and 32256 has 126. Lower high
  // bytes are drawn first. Within one high byte the larger low byte goes first, and equal keys
  // keep face order: 32009, the two 32005, the two 32000, then 32256.
  const int keys[] = {32005, 32009, 32256, 32000, 32005, 32000};
  HoldStill();
  for (int f = 0; f < 6; ++f) AddFace({50, 100}, {90, 100}, {50, 140}, 10 + f, keys[f]);
  // Logging takes every face through the row-table walk, whose span calls show up in the log.
  // Without it, faces written straight into the planes would leave no events to read.
  StartIoLog();
  RunVectorEngine();
  const std::vector<int> drawn = ColoursDrawn(StopIoLog());
  // Face f is drawn in colour 10 + f; the band clear that follows is a word fill.
  EXPECT_EQ(drawn, (std::vector<int>{11, 10, 14, 13, 15, 12}));
  EXPECT_EQ(Pixel(kPage0, 60, 110), 12) << "the face drawn last covers the others";
  EXPECT_TRUE(std::all_of(heads.begin(), heads.end(), [](int16_t h) { return h == -1; }));
}

TEST_F(Pipeline, AFrameLeavesTheSecondBucketSetAlone) {
  HoldStill();
  for (int f = 0; f < 4; ++f) AddFace({50, 100}, {90, 100}, {50, 140}, 20, 32000 + 300 * f);
  // These pushes must follow the last AddFace, since its Resize empties both bucket sets. The
  // lists are last in, first out, so face 1 comes back before face 3.
  PushLink2(7, 3);
  PushLink2(7, 1);
  const std::vector<int16_t> heads2Before = heads2;
  const int16_t next2 = nNextLink2;
  RunVectorEngine();
  EXPECT_EQ(heads2, heads2Before);
  EXPECT_EQ(nNextLink2, next2);
  EXPECT_EQ(PopLink2(7), 1);
  EXPECT_EQ(PopLink2(7), 3);
}

TEST_F(Pipeline, OnlyLevelsAboveOneAreDrawnInTheirLevelsColour) {
  HoldStill();
  AddFace({10, 100}, {40, 100}, {10, 130}, 1);
  AddFace({100, 100}, {130, 100}, {100, 130}, 2);
  AddFace({200, 100}, {230, 100}, {200, 130}, 101);
  AddFace({10, 200}, {40, 200}, {10, 230}, -20);
  RunVectorEngine();
  EXPECT_EQ(levels[0], 1);
  EXPECT_EQ(levels[1], 2);
  EXPECT_EQ(levels[2], 101);
  EXPECT_EQ(Pixel(kPage0, 15, 105), kUntouched);
  EXPECT_EQ(Pixel(kPage0, 105, 105), 2);
  EXPECT_EQ(Pixel(kPage0, 205, 105), 101);
  EXPECT_EQ(Pixel(kPage0, 15, 205), kUntouched);
}

TEST_F(Pipeline, AFrameWithEveryFaceTurnedAwayStillFlipsAndClears) {
  HoldStill();
  AddFace({10, 100}, {40, 100}, {10, 130}, 1);
  AddFace({100, 100}, {130, 100}, {100, 130}, -50);
  // Colour 7 everywhere separates the cells the frame cleared from those it left alone. It is
  // filled in after the faces are set up and before the frame runs.
  FillVram(0x07070707);
  StartIoLog();
  RunVectorEngine();
  const std::vector<TIoEvent> events = StopIoLog();
  EXPECT_TRUE(ColoursDrawn(events).empty());
  EXPECT_EQ(gwVisiblePage, kPage0);
  EXPECT_EQ(gwHiddenPage, kPage1);
  EXPECT_EQ(Pixel(kPage1, 15, 105), kBackgroundColour) << "band of the new drawing page cleared";
  EXPECT_EQ(Pixel(kPage0, 15, 105), 7) << "the page now shown holds no face";
  EXPECT_EQ(Pixel(kPage0, 105, 105), 7);
}

TEST_F(Pipeline, FirstFlipShowsPage32000AndClearsTheBandOfPage0) {
  AtProgramStart();
  FillVram(0x07070707);
  // SetUp may already have waited for retraces, so only the difference counts.
  const uint64_t retraces = RetraceCount();
  CustomPageFlip(1);
  EXPECT_EQ(gwVisiblePage, kPage1);
  EXPECT_EQ(gwHiddenPage, kPage0);
  EXPECT_EQ(gVga.naCrtc[kCrtcStartHigh] << 8 | gVga.naCrtc[kCrtcStartLow], 32000);
  EXPECT_EQ(RetraceCount() - retraces, 2u)
      << "one retrace before the start address, one before the clear";
  EXPECT_EQ(Pixel(kPage0, 100, 200), kBackgroundColour);
  EXPECT_EQ(Pixel(kPage1, 100, 200), 7);

  CustomPageFlip(1);
  EXPECT_EQ(gwVisiblePage, kPage0);
  EXPECT_EQ(gwHiddenPage, kPage1);
  EXPECT_EQ(Pixel(kPage1, 100, 200), kBackgroundColour);
}

// VGA hardware takes up a new start address at vertical retrace, so until the second wait is over
// the old page may still be on screen. Clearing it any earlier would show the band being wiped.
TEST_F(Pipeline, FlipOrderIsRetraceStartAddressRetraceClear) {
  AtProgramStart();
  StartIoLog();
  CustomPageFlip(1);
  const std::vector<TIoEvent> events = StopIoLog();
  const auto isCrtcWrite = [](const TIoEvent& e) {
    return (e.eKind == EIoKind::OutByte || e.eKind == EIoKind::OutWord) &&
           e.nAddress == kPortCrtcIndex;
  };
  const auto isStatusRead = [](const TIoEvent& e) {
    return e.eKind == EIoKind::InByte && e.nAddress == kPortInputStatus1;
  };
  const auto firstCrtc = std::find_if(events.begin(), events.end(), isCrtcWrite);
  const auto clear = std::find_if(events.begin(), events.end(),
                                  [](const TIoEvent& e) { return e.eKind == EIoKind::FillWords; });
  ASSERT_NE(firstCrtc, events.end());
  ASSERT_NE(clear, events.end());
  EXPECT_TRUE(std::any_of(events.begin(), firstCrtc, isStatusRead));
  EXPECT_TRUE(std::any_of(firstCrtc, clear, isStatusRead));
  // A row is 80 addresses, one per four pixels, so 6400 is the start of row 80. The 9599 words are
  // 19198 bytes: 239 full rows (19120) and 78 bytes more, which is 312 pixels of row 319.
  EXPECT_EQ(clear->nAddress, 6400u);
  EXPECT_EQ(clear->nValue, 0x6666u);
  EXPECT_EQ(clear->nCount, 9599u);

  // Without the clear flag there is one retrace wait and no fill.
  StartIoLog();
  CustomPageFlip(0);
  const std::vector<TIoEvent> plain = StopIoLog();
  EXPECT_TRUE(std::none_of(plain.begin(), plain.end(),
                           [](const TIoEvent& e) { return e.eKind == EIoKind::FillWords; }));
}

TEST_F(Pipeline, ClearCoversRows80To318AndRow319UpToX311) {
  AtProgramStart();
  FillVram(0x07070707);
  CustomPageFlip(1);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool band = (y >= 80 && y <= 318) || (y == 319 && x <= 311);
      ASSERT_EQ(Pixel(kPage0, x, y), band ? kBackgroundColour : 7) << "x " << x << " y " << y;
      ASSERT_EQ(Pixel(kPage1, x, y), 7) << "x " << x << " y " << y;
    }
  }
}

// Faces the projection cannot place: a corner at or behind the projection centre, or so close
// in front of it, or so far out, that its picture has no 32-bit value.
TEST_F(Pipeline, FacesWithoutAPictureAreNotDrawn) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The "just in front" corner is one float step short of 3720, so d is -1/4096 and its offset
  // 10000 * 200 * 4096, about 8.2e9, is beyond 32 bits. The others have d at or above 0, a huge
  // coordinate, or one that is not finite.
  const struct {
    const char* name;
    RVector3 corner;
  } cases[] = {
      {"at the centre", {3720.0f, 0, 0}},
      {"behind the centre", {4000.0f, 10.0f, 10.0f}},
      {"far behind", {1e30f, 0, 0}},
      {"just in front of the centre", {3720.0f - 1.0f / 4096, 1e4f, 1e4f}},
      {"huge across", {0, 3e38f, 0}},
      {"huge down", {0, 0, -3e38f}},
      {"infinite", {inf, 0, 0}},
      {"not a number", {nan, 0, 0}},
  };
  HoldStill();
  for (const auto& c : cases) {
    Resize(0, 0);
    const int16_t f = AddFace({100, 100}, {200, 100}, {100, 200}, 50);
    // Only corner b is replaced, after AddFace has placed three good ones, so the refusal can come
    // from nothing else.
    vertices[faces[f].b] = c.corner;
    FillVram(0x07070707);
    // Each frame flips the pages, so the drawing page is set again for every case.
    DrawNextInto(kPage0);
    RunVectorEngine();
    EXPECT_FALSE(AnyPixelOf(50)) << c.name;
  }
}

TEST_F(Pipeline, UnusableNormalsAndMidPointsLeaveTheFaceOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  HoldStill();
  AddFace({10, 100}, {40, 100}, {10, 130}, 50);
  AddFace({100, 100}, {130, 100}, {100, 130}, 50);
  AddFace({200, 100}, {230, 100}, {200, 130}, 50);
  // Each face is left out for a different cause: the first gets level 0 from its normal, while the
  // other two have a good level but a midpoint that yields no usable depth key.
  normals[0] = RVector3{nan, nan, nan};
  midPoints[1] = RVector3{3e38f, 0, 0};
  midPoints[2] = RVector3{nan, 0, 0};
  RunVectorEngine();
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(Pixel(kPage0, 15, 105), kUntouched);
  EXPECT_EQ(Pixel(kPage0, 105, 105), kUntouched);
  EXPECT_EQ(Pixel(kPage0, 205, 105), kUntouched);
}

// A face that leaves the page is cut to it: nothing lands outside the drawing page, the fill's
// row table stays empty, and a face beside it on the page is drawn as usual.
TEST_F(Pipeline, FacesLeavingThePageWriteOnlyInsideIt) {
  const struct {
    const char* name;
    NPoint32 a, b, c;
  } cases[] = {
      {"left", {-60, 150}, {40, 150}, {-60, 250}},
      {"right", {300, 150}, {400, 150}, {300, 250}},
      {"top", {100, -70}, {200, -70}, {100, 30}},
      {"bottom", {100, 380}, {200, 380}, {100, 480}},
      {"every side", {-5000, -5000}, {20000, -5000}, {-5000, 20000}},
      {"beyond 16 bits", {-40000, 100}, {40000, 120}, {160, 300}},
      {"wholly off", {400, 10}, {500, 10}, {400, 90}},
  };
  HoldStill();
  // Taken before any face is filled, as the row table's resting state. Every frame must return the
  // table to it, or the next face would start from leftover bounds.
  std::vector<int16_t> emptyBounds(naXScanBounds, naXScanBounds + kScanRows);
  for (const auto& c : cases) {
    Resize(0, 0);
    AddFace(c.a, c.b, c.c, 60);
    AddFace({150, 150}, {170, 150}, {150, 170}, 70, 40000);  // drawn after, on the page
    // Both pages are tried because their neighbours differ: running past the end of page 0 lands
    // in page 1, while running past page 1 lands in the rest of the plane.
    for (uint16_t page : {kPage0, kPage1}) {
      FillVram(0x07070707);
      DrawNextInto(page);
      RunVectorEngine();
      for (uint32_t o = 0; o < kPlaneSize; ++o) {
        // The page drawn may hold anything the faces put there. Every other cell must still be 7,
        // except the band that the flip cleared on the page now hidden.
        if (o >= page && o < page + 32000u) continue;
        const bool band =
            o >= uint32_t(gwHiddenPage + 6400) && o < uint32_t(gwHiddenPage + 6400 + 19198);
        ASSERT_EQ(gVga.naVram[o], band ? 0x66666666u : 0x07070707u) << c.name << " offset " << o;
      }
      EXPECT_EQ(std::vector<int16_t>(naXScanBounds, naXScanBounds + kScanRows), emptyBounds)
          << c.name;
      EXPECT_EQ(Pixel(page, 155, 155), 70) << c.name;
    }
  }
}

// What the fill left in the machine, taken when the frame reports its fill done.
// With where the fill marked video memory written: a changed cell left unmarked (a display
// would show the old picture) or a mark outside the page drawn (a scan-out for nothing), or -1.
struct TAfterFill {
  std::vector<uint32_t> vram;
  uint8_t nSeqIndex = 0, nMapMask = 0;
  uint32_t nWriteMask = 0, nWrites = 0;
  int32_t nUnmarked = -1, nMarkOutside = -1;
};
// The stage hook is a plain function without a context argument, so its results reach the test
// through these globals.
TAfterFill gAfterFill;
uint32_t gnWritesAtBegin;
std::vector<uint32_t> gvVramAtBegin;
// Reads the machine between the fill and the flip, before the band clear and the retrace waits
// change it. The snapshot at the frame's start gives the write count and the changed cells
// something to be measured against.
void RecordAfterFill(EFrameStage stage, int) {
  if (stage == kFrameBegin) {
    gnWritesAtBegin = gnVramChanges;
    gvVramAtBegin = vgaspin_test::VideoMemory();
    // Drops the marks left by earlier work, so those found after the fill are the frame's own.
    vgaspin_test::ForgetVideoWrites();
  }
  if (stage != kFrameFilled) return;
  // The flip has not happened yet, so gwHiddenPage is still the page the faces were drawn into.
  gAfterFill = {vgaspin_test::VideoMemory(), gVga.nSeqIndex, gVga.naSeq[2], gVga.nWriteMask,
                gnVramChanges - gnWritesAtBegin, vgaspin_test::FirstUnmarkedChange(gvVramAtBegin),
                vgaspin_test::FirstMarkOutside(gwHiddenPage, kPageSize)};
}

// The frame's faces written straight into the planes leave the machine as the span calls do
// when the writes are logged (which takes every face through the row-table walk): the pages,
// the sequencer's index and Map Mask, and the count of writes. The runs end on faces that draw
// nothing (whose mask must not be the one kept) or leave the page (cut to it by spans of their
// own), or have such faces between.
TEST_F(Pipeline, DirectFacesLeaveTheMachineAsTheSpanCallsDo) {
  struct TCorners {
    NPoint32 a, b, c;
  };
  const TCorners slanted = {{10, 20}, {40, 60}, {3, 90}};
  const TCorners wide = {{200, 100}, {317, 130}, {150, 131}};
  const TCorners flat = {{50, 70}, {90, 70}, {61, 70}};
  const TCorners point = {{5, 5}, {5, 5}, {5, 5}};
  const TCorners leaving = {{-60, 150}, {40, 150}, {-60, 250}};
  const TCorners wide2 = {{0, 300}, {319, 310}, {160, 399}};
  const struct {
    const char* name;
    std::vector<TCorners> faces;
  } runs[] = {
      {"faces on the page", {slanted, wide, wide2}},
      {"the last face flat", {wide, slanted, flat}},
      {"the last face a point", {slanted, point}},
      {"only a flat face", {flat}},
      {"a face leaving the page between", {slanted, leaving, wide}},
      {"the last face leaving the page", {wide, slanted, leaving}},
      {"a flat face, then one leaving the page", {slanted, flat, leaving}},
  };
  HoldStill();
  gpFrameStageHook = RecordAfterFill;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    Resize(0, 0);
    for (size_t k = 0; k < run.faces.size(); ++k) {
      const TCorners& c = run.faces[k];
      AddFace(c.a, c.b, c.c, int(30 + k), int(32000 + 256 * k));  // drawn in this order
    }
    TAfterFill frames[2];
    // The result is stored by the flag: frames[1] is the logged run through the span calls,
    // frames[0] the direct one.
    for (bool logged : {true, false}) {
      FillVram(0x07070707);
      // Both runs must start from the same memory, Map Mask and pages, or a run whose last face
      // draws nothing could differ merely by what came before.
      SetMapMaskDirect(0x05);
      DrawNextInto(kPage1);
      if (logged) StartIoLog();
      RunVectorEngine();
      if (logged) StopIoLog();
      frames[logged] = gAfterFill;
    }
    EXPECT_TRUE(frames[0].vram == frames[1].vram);
    EXPECT_EQ(frames[0].nSeqIndex, frames[1].nSeqIndex);
    EXPECT_EQ(frames[0].nMapMask, frames[1].nMapMask);
    EXPECT_EQ(frames[0].nWriteMask, frames[1].nWriteMask);
    EXPECT_EQ(frames[0].nWrites, frames[1].nWrites);
    for (const TAfterFill& frame : frames) {
      EXPECT_EQ(frame.nUnmarked, -1) << "a changed cell left unmarked";
      EXPECT_EQ(frame.nMarkOutside, -1) << "a block marked outside the page drawn";
    }
  }
  // The hook is global and would go on running in later tests. The loop checks with EXPECT, since
  // a failed ASSERT would return before this line.
  gpFrameStageHook = nullptr;
}

TEST_F(Pipeline, AFaceCoveringThePageFillsAllOfIt) {
  HoldStill();
  // The long edge runs along x + y = 15000, far beyond the page's last pixel at 319 + 399 = 718,
  // so every pixel lies inside.
  AddFace({-5000, -5000}, {20000, -5000}, {-5000, 20000}, 33);
  DrawNextInto(kPage1);
  RunVectorEngine();
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(kPage1, x, y), 33) << "x " << x << " y " << y;
}

}  // namespace

// Pixels, lines and circles: the planes they select, and every pixel in the order plotted.
#include <cmath>
#include <limits>

#include "modex/modex.h"
#include "modex_fixture.h"

using Strings = std::vector<std::string>;
using Pixels = std::vector<TPixel>;

// Checks the drawing calls by what they leave behind: the port and memory accesses recorded
// between StartIoLog and StopIoLog, and the bytes in emulated video memory. Pixel x lives in plane
// x & 3 at byte x / 4 of its row, so the pixel tests compare exact plane selections and offsets,
// while the line and circle tests turn the log into plotted pixels. The machine, gVga, is global:
// a plane mask set by one call still holds for the next.
TEST_F(ModeXTest, PutPixelEnablesExactlyItsPlane) {
  for (int16_t x = 0; x < 8; ++x) {
    SCOPED_TRACE(testing::Message() << "x " << x);
    StartIoLog();
    XPutPixel(x, 3, 0x42, kPage1);
    char mask[32], poke[48];
    // The word carries register index 2 in its low byte and the plane bit in its high byte: x = 5
    // gives 1 << 1 = 2, logged as 0202, with the poke at kPage1 + 241.
    std::snprintf(mask, sizeof mask, "OutWord 3C4 %02X02", 1 << (x & 3));
    std::snprintf(poke, sizeof poke, "PokeByte %d=42 mask %X", kPage1 + 240 + x / 4, 1 << (x & 3));
    EXPECT_EQ(Describe(StopIoLog()), (Strings{mask, poke}));
  }
  EXPECT_EQ(gVga.naSeq[kSeqMapMask], 0x08) << "the mask stays at the last pixel's plane";
}

TEST_F(ModeXTest, GetPixelReadsBackWhatPutPixelWrote) {
  const struct {
    int16_t x, y;
    uint16_t page;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 7, 0}, {319, 399, 0}, {6, 10, kPage1}, {317, 399, kPage1}};
  // Each case gets its own colour, 200 to 205, so a read that lands on an earlier case's pixel
  // cannot match.
  uint8_t colour = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") page " << c.page);
    XPutPixel(c.x, c.y, colour, c.page);
    StartIoLog();
    EXPECT_EQ(XGetPixel(c.x, c.y, c.page), colour);
    const std::vector<TIoEvent> log = StopIoLog();
    char select[32], peek[32];
    // Reads select a plane by number, not by a mask bit: x = 319 gives 3, logged as 0304, where a
    // write would use mask 8.
    std::snprintf(select, sizeof select, "OutWord 3CE %02X04", c.x & 3);
    std::snprintf(peek, sizeof peek, "PeekByte %d", uint16_t(c.page + 80 * c.y + c.x / 4));
    EXPECT_EQ(Describe(log), (Strings{select, peek}));
    EXPECT_EQ(PagePixel(c.x, c.y, c.page), colour);
    ++colour;
  }
}

TEST_F(ModeXTest, PutPixelLeavesTheOtherPlanesOfItsByte) {
  XClearScreen(9, 0, 2);
  XPutPixel(6, 0, 1, 0);
  // A cell holds plane n in bits 8n to 8n + 7, so x = 6, plane 2 of byte 1, changes only the third
  // byte from the right.
  EXPECT_EQ(gVga.naVram[1], 0x09010909u);
  for (int16_t x = 4; x < 8; ++x) EXPECT_EQ(XGetPixel(x, 0, 0), x == 6 ? 1 : 9) << "x " << x;
}

TEST_F(ModeXTest, ManualPutPixelWritesThePlanesLastEnabled) {
  XSetWritePlanes(0x05);
  StartIoLog();
  // The first argument is a byte column, not a pixel: column 3 of row 2 is offset 2 * 80 + 3 =
  // 163, covering pixels 12 to 15. Mask 5 lets planes 0 and 2 through, so 12 and 14 change.
  XManualPutPixel(3, 2, 0x21, kPage1);
  char poke[48];
  std::snprintf(poke, sizeof poke, "PokeByte %d=21 mask 5", kPage1 + 163);
  EXPECT_EQ(Describe(StopIoLog()), Strings{poke}) << "no plane selection of its own";
  for (int x = 12; x < 16; ++x) {
    EXPECT_EQ(PagePixel(x, 2, kPage1), (x == 12 || x == 14) ? 0x21 : 0) << "x " << x;
  }
}

TEST(PixelSign, GetSignOfFloats) {
  // The fractions and the smallest denormals must keep their sign, which a conversion to integer
  // before the test would turn into 0.
  const struct {
    float rValue;
    int16_t nSign;
  } cases[] = {{1.5f, 1},
               {-0.25f, -1},
               {0.0f, 0},
               {-0.0f, 0},
               {std::numeric_limits<float>::denorm_min(), 1},
               {-std::numeric_limits<float>::denorm_min(), -1},
               {32767.0f, 1},
               {-32768.0f, -1},
               {std::numeric_limits<float>::infinity(), 1}};
  for (const auto& c : cases) EXPECT_EQ(GetSign(c.rValue), c.nSign) << "value " << c.rValue;
}

struct TLineCase {
  int16_t x1, y1, x2, y2;
  Pixels pixels;  // in the order plotted
};

TEST_F(ModeXTest, LinePlotsFromTheFirstEndPoint) {
  // From (0, 0) to (3, 1) the exact rows are 0, 0.33, 0.67 and 1, which round to 0, 0, 1, 1.
  const TLineCase cases[] = {
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      // The tie steps diagonally, so a line and its reverse take different pixels.
      {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
      {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
      {5, 5, 5, 5, {{5, 5}}},
      {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},  // |dx| = |dy| is y-major
      {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {9, 4, 9, 1, {{9, 4}, {9, 3}, {9, 2}, {9, 1}}},
      {7, 0, 4, 0, {{7, 0}, {6, 0}, {5, 0}, {4, 0}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {1, 3, 0, 0, {{1, 3}, {1, 2}, {0, 1}, {0, 0}}},
      {10, 10, 5, 12, {{10, 10}, {9, 10}, {8, 11}, {7, 11}, {6, 12}, {5, 12}}},
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", "
                                    << c.y2 << ")");
    StartIoLog();
    XDrawLine(c.x1, c.y1, c.x2, c.y2, 15, kPage1);
    EXPECT_EQ(PlottedPixels(StopIoLog(), kPage1), c.pixels);
  }
}

TEST_F(ModeXTest, LongLinesEndExactlyOnTheirEndPoint) {
  const struct {
    int16_t x1, y1, x2, y2;
  } cases[] = {{0, 0, 319, 399}, {319, 399, 0, 0}, {319, 0, 0, 137}, {13, 399, 300, 1}, {0, 200, 319, 201}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", "
                                    << c.y2 << ")");
    StartIoLog();
    XDrawLine(c.x1, c.y1, c.x2, c.y2, 15, 0);
    const Pixels pixels = PlottedPixels(StopIoLog());
    const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
    // The longer axis moves one pixel per step: (0, 0) to (319, 399) takes 399 steps and 400
    // pixels. The assertion also keeps front() and back() off an empty vector.
    ASSERT_EQ(int(pixels.size()), steps + 1);
    EXPECT_EQ(pixels.front(), (TPixel{c.x1, c.y1}));
    EXPECT_EQ(pixels.back(), (TPixel{c.x2, c.y2}));
    for (size_t i = 1; i < pixels.size(); ++i) {
      ASSERT_LE(std::abs(pixels[i].x - pixels[i - 1].x), 1) << "step " << i;
      ASSERT_LE(std::abs(pixels[i].y - pixels[i - 1].y), 1) << "step " << i;
    }
  }
}

// The eight points of one step of the circle at (m, o), in the order plotted.
static void AddOctants(Pixels* pixels, int cx, int cy, int m, int o) {
  // With o = 0 the points coincide in pairs, and both copies are expected: (10, 0) around (100,
  // 50) lists (110, 50) twice.
  const Pixels step = {{cx + m, cy - o}, {cx + m, cy + o}, {cx - m, cy - o}, {cx - m, cy + o},
                       {cx + o, cy - m}, {cx + o, cy + m}, {cx - o, cy - m}, {cx - o, cy + m}};
  pixels->insert(pixels->end(), step.begin(), step.end());
}

struct TCircleCase {
  int16_t nRadius;
  std::vector<std::pair<int, int>> steps;  // (m, o) of each step
};

TEST_F(ModeXTest, CircleStepsThroughTheFirstEighthTurn) {
  // The offsets are rounded up. For radius 10 at angle 0.5, 10 cos 0.5 = 8.78 and 10 sin 0.5 =
  // 4.79 give the step (9, 5).
  const TCircleCase cases[] = {
      {1, {{1, 0}}},
      {2, {{2, 0}, {2, 1}}},
      {10, {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {9, 5}, {9, 6}, {8, 7}}},
  };
  const int cx = 100, cy = 50;
  for (const TCircleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.nRadius);
    StartIoLog();
    XDrawCircle(cx, cy, c.nRadius, 31, kPage1);
    Pixels expected;
    for (const auto& [m, o] : c.steps) AddOctants(&expected, cx, cy, m, o);
    EXPECT_EQ(PlottedPixels(StopIoLog(), kPage1), expected);
  }
}

TEST_F(ModeXTest, CircleStepCountFollowsTheRadius) {
  // One step for each multiple of the float 1 / radius, summed in float, below pi / 4.
  for (int16_t radius : {3, 7, 50, 127, 159}) {
    const float step = float(1.0L / radius);
    int steps = 0;
    // The running sum must stay a float, since its rounding can decide the last step. Radius 3
    // visits 0, 0.333 and 0.667, so 3 steps and 24 pixels.
    for (float angle = 0.0f; double(angle) < 0.7853981633974483; angle = angle + step) ++steps;
    StartIoLog();
    XDrawCircle(160, 200, radius, 31, 0);
    const Pixels pixels = PlottedPixels(StopIoLog());
    EXPECT_EQ(int(pixels.size()), 8 * steps) << "radius " << radius;
    // Every point lies within a pixel outside the true circle (the ceilings round outwards).
    for (const TPixel& p : pixels) {
      const double d = std::hypot(p.x - 160.0, p.y - 200.0);
      ASSERT_GE(d, radius - 1e-9) << "radius " << radius;
      // Rounding up adds less than 1 to each offset, so the distance grows by less than the square
      // root of 2, about 1.41.
      ASSERT_LT(d, radius + 1.5) << "radius " << radius;
    }
  }
}

TEST_F(ModeXTest, CircleOfRadiusBelowOneDrawsNothing) {
  // Radius 0 has no 1 / radius, and a negative step would lead the angle away from pi / 4, so
  // these must return before touching a port or memory.
  for (int16_t radius : {0, -1, -300}) {
    StartIoLog();
    XDrawCircle(160, 200, radius, 31, 0);
    EXPECT_TRUE(StopIoLog().empty()) << "radius " << radius;
  }
}

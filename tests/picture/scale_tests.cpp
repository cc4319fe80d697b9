// The window's scaling maths, without a window: the sizes the README promises, the sharp blend.
#include <gtest/gtest.h>

#include <cstdlib>

#include "picture/scale.h"

namespace {

struct TRectCase {
  const char* description;
  int outWidth, outHeight;
  EScale eScale;
  TRect expected;
};

TEST(PictureRect, GivesTheReadmesSizesForTheModeXPicture) {
  const TRectCase cases[] = {
      {"integer in a 960x720 window: 2x1", 960, 720, EScale::Integer, {160, 160, 640, 400}},
      {"integer on a 1080-line screen: 3x2", 1920, 1080, EScale::Integer, {480, 140, 960, 800}},
      {"integer on a 1440-line screen: an exact 5x3", 2560, 1440, EScale::Integer, {480, 120, 1600, 1200}},
      {"integer where one pixel each way does not fit: fit", 300, 300, EScale::Integer, {0, 37, 300, 225}},
      {"fit in a wide window: 4:3, centred", 1920, 1080, EScale::Fit, {240, 0, 1440, 1080}},
      {"fit in a tall window: 4:3, centred", 800, 1000, EScale::Fit, {0, 200, 800, 600}},
  };
  for (const TRectCase& c : cases) {
    const TRect r = PictureRect(c.outWidth, c.outHeight, 320, 400, c.eScale);
    EXPECT_EQ(r.x, c.expected.x) << c.description;
    EXPECT_EQ(r.y, c.expected.y) << c.description;
    EXPECT_EQ(r.w, c.expected.w) << c.description;
    EXPECT_EQ(r.h, c.expected.h) << c.description;
  }
}

TEST(ComfortableWindowSize, IsTheLargest320x240MultipleInThreeQuartersOfTheHeight) {
  const struct { int usableWidth, usableHeight, width, height; } cases[] = {
      {1280, 1024, 960, 720}, {1920, 1080, 960, 720}, {2560, 1440, 1280, 960}, {640, 480, 576, 432}};
  for (const auto& c : cases) {
    int width = 0, height = 0;
    ComfortableWindowSize(c.usableWidth, c.usableHeight, &width, &height);
    EXPECT_EQ(width, c.width) << c.usableWidth << "x" << c.usableHeight;
    EXPECT_EQ(height, c.height) << c.usableWidth << "x" << c.usableHeight;
  }
}

// Sharp at fit: a window pixel is blended only where a picture pixel edge runs through it, by the
// share of it that the next pixel covers; every picture pixel gets the same number of whole
// window pixels give or take one, so rows stay even.
TEST(Taps, BlendOnlyWherePictureEdgesCrossWindowPixels) {
  const struct { int from, size; } cases[] = {{320, 960}, {400, 720}, {400, 1080}, {320, 1000}, {400, 401}};
  for (const auto& c : cases) {
    const std::vector<TTap> taps = Taps(c.from, c.size);
    ASSERT_EQ(taps.size(), size_t(c.size));
    std::vector<int> whole(size_t(c.from), 0);
    for (int i = 0; i < c.size; ++i) {
      // Window pixel i covers [i * from, (i + 1) * from) in units of 1 / size picture pixel.
      const int64_t begin = int64_t(i) * c.from, end = begin + c.from;
      const int64_t edge = (begin / c.size + 1) * c.size;
      const TTap tap = taps[size_t(i)];
      if (end <= edge || edge >= int64_t(c.from) * c.size) {
        EXPECT_EQ(tap.nWeight, 0) << c.from << "->" << c.size << " at " << i;
        EXPECT_EQ(tap.nFrom, begin / c.size);
        ++whole[tap.nFrom];
        continue;
      }
      const int64_t share = (end - edge) * 256 / c.from;  // the next pixel's share, in 256ths
      EXPECT_EQ(tap.nFrom, begin / c.size) << c.from << "->" << c.size << " at " << i;
      EXPECT_LE(std::abs(int(tap.nWeight) - int(share)), 1) << c.from << "->" << c.size << " at " << i;
    }
    const int ratio = c.size / c.from;
    for (int p = 0; p < c.from; ++p) {
      EXPECT_GE(whole[size_t(p)], ratio - 1) << c.from << "->" << c.size << " pixel " << p;
      EXPECT_LE(whole[size_t(p)], ratio + 1) << c.from << "->" << c.size << " pixel " << p;
    }
    if (c.size % c.from == 0) {
      for (const TTap& tap : taps) EXPECT_EQ(tap.nWeight, 0) << "an exact multiple blends nothing";
    }
  }
}

TEST(Mix, BlendsEachByteByItsWeight) {
  EXPECT_EQ(Mix(0xFF000000u, 0xFF0000FFu, 0), 0xFF000000u);
  EXPECT_EQ(Mix(0xFF000000u, 0xFFFFFFFFu, 128), 0xFF7F7F7Fu);
  uint32_t a[6] = {0xFF102030u, 0, 0xFFFFFFFFu, 0x80808080u, 0x01020304u, 0xFF00FF00u};
  uint32_t b[6] = {0xFF302010u, 0xFFFFFFFFu, 0, 0x80808080u, 0x04030201u, 0x00FF00FFu};
  uint32_t out[6];
  MixRow(a, b, out, 6, 64);  // the vector steps and the tail agree with Mix
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], Mix(a[i], b[i], 64)) << i;
}

}  // namespace

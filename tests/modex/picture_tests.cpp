// A page drawn with every Mode X primitive, shown and taken by the headless display's capture.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../support/png.h"
#include "modex/modex.h"
#include "modex_fixture.h"

namespace {

using vgaspin_test::ReadIndexedPng;
using vgaspin_test::TIndexedPng;

class ModeXPicture : public ::testing::Test {
 protected:
  // The variables are set only around StartMachine, so that later tests don't inherit them. The
  // directory is emptied first because the test takes the last file in it, and a leftover could be
  // mistaken for its own.
  void SetUp() override {
    mDir = std::filesystem::path(testing::TempDir()) / "vgaspin_modex_capture";
    std::filesystem::remove_all(mDir);
    setenv("VGASPIN_DISPLAY", "headless", 1);
    setenv("VGASPIN_CAPTURE", mDir.c_str(), 1);
    StartMachine();
    unsetenv("VGASPIN_CAPTURE");
    unsetenv("VGASPIN_DISPLAY");
  }
  // The capture is closed before its directory goes. The page variables are globals and would
  // otherwise carry over into the next test.
  void TearDown() override {
    ResetMachine();  // closes the capture
    std::filesystem::remove_all(mDir);
    gwVisiblePage = gwHiddenPage = 0;
  }
  std::filesystem::path mDir;
};

}  // namespace

TEST_F(ModeXPicture, DrawnPageComesOutOfTheCapture) {
  constexpr uint8_t kBackground = 102;
  vgaspin_test::EnterModeX();
  XClearScreen(kBackground, kPage1, kPageSize);

  // What each primitive must leave on the page.
  std::vector<uint8_t> expected(320 * 400, kBackground);
  auto set = [&](int x, int y, uint8_t c) { expected[size_t(y) * 320 + x] = c; };
  auto span = [&](int y, int x1, int x2, uint8_t c) {
    for (int x = x1; x <= x2; ++x) set(x, y, c);
  };

  // The left edge moves 2/3 pixel a row and is cut to whole pixels: 3, 2.33, 1.67, 1 give 3, 2, 1,
  // 1.
  const NVector2 lowCorner[] = {{3, 2}, {7, 6}, {1, 5}};
  XPolyFill(lowCorner, 3, 40, kPage1);
  span(2, 3, 3, 40), span(3, 2, 4, 40), span(4, 1, 5, 40), span(5, 1, 6, 40), span(6, 7, 7, 40);

  const NVector2 truncated[] = {{30, 10}, {34, 13}, {30, 13}};
  XPolyFill(truncated, 3, 41, kPage1);
  // The right ends are 30, 31, 32 and 33: the last row stops one pixel short of the corner at x =
  // 34.
  for (int k = 0; k < 4; ++k) span(10 + k, 30, 30 + k, 41);

  XDrawLine(100, 100, 103, 101, 42, kPage1);
  set(100, 100, 42), set(101, 100, 42), set(102, 101, 42), set(103, 101, 42);
  XDrawLine(122, 101, 120, 100, 43, kPage1);
  set(122, 101, 43), set(121, 100, 43), set(120, 100, 43);

  XDrawCircle(200, 200, 10, 44, kPage1);
  // One eighth of the circle as (larger, smaller) offsets from the centre; signs and swapping give
  // the rest. {9, 5} yields (209, 205) and (205, 209) among others.
  const int steps[8][2] = {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}, {9, 5}, {9, 6}, {8, 7}};
  for (const auto& s : steps) {
    const int m = s[0], o = s[1];
    for (int sx : {-1, 1}) {
      for (int sy : {-1, 1}) {
        set(200 + sx * m, 200 + sy * o, 44);
        set(200 + sx * o, 200 + sy * m, 44);
      }
    }
  }

  // Both ends are included and fall inside bytes: pixels 1 to 8 touch bytes 0, 1 and 2, with only
  // byte 1 whole.
  XPutHLine(1, 8, 300, 45, kPage1);
  span(300, 1, 8, 45);
  XPutHLine(2, 315, 399, 46, kPage1);
  span(399, 2, 315, 46);

  // XManualPutPixel takes a byte column and writes the planes the Map Mask enables, so the mask is
  // set first: column 70 covers pixels 280 to 283.
  XSetWritePlanes(0x0F);
  XManualPutPixel(70, 350, 47, kPage1);
  span(350, 280, 283, 47);
  XPutPixel(319, 0, 48, kPage1);
  set(319, 0, 48);

  XSetVisibleScreen(kPage1);
  // Time is moved to the next retrace so that the finished page is shown and captured.
  AdvanceTo(NextRetraceStartNs());

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(mDir)) files.push_back(entry.path());
  ASSERT_FALSE(files.empty()) << "no capture in " << mDir;
  // Directory order is unspecified; sorting by name puts the picture to check last.
  std::sort(files.begin(), files.end());
  TIndexedPng png;
  ASSERT_TRUE(ReadIndexedPng(files.back(), &png)) << "cannot read " << files.back();
  ASSERT_TRUE(png.bIndexed) << files.back() << " is not an 8-bit indexed picture";
  ASSERT_EQ(png.nWidth, 320);
  ASSERT_EQ(png.nHeight, 400);
  int wrong = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t want = expected[size_t(y) * 320 + x], got = png.naPixels[size_t(y) * 320 + x];
      // Each mismatch is counted, but only the first ten are printed.
      if (want != got && ++wrong <= 10) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << int(want) << ", got " << int(got);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  ASSERT_EQ(png.nPaletteEntries, 256);
  const uint32_t background = png.naPalette[kBackground];
  EXPECT_EQ(background >> 16 & 0xFF, WidenLevel(gVga.naDac[kBackground][0]));
  EXPECT_EQ(background >> 8 & 0xFF, WidenLevel(gVga.naDac[kBackground][1]));
  EXPECT_EQ(background & 0xFF, WidenLevel(gVga.naDac[kBackground][2]));
}

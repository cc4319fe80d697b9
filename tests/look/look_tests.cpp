// The CRT look on the processor: scan lines where the picture's lines are, the grille, the
// brightness kept, and the look's names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "look/look.h"
#include "tests/look/look_fixture.h"

using namespace vgaspin_look_test;

namespace {

// Rows [0, rows) of the look of `picture` laid over a rectW x rectH output.
std::vector<uint32_t> Render(const TLookPicture& picture, int rectW, int rectH, int rows) {
  std::vector<uint32_t> out(size_t(rectW) * rectH, 0);
  TCrtRenderer renderer;
  PrepareCrt(&renderer, picture.naPixels.data(), picture.nWidth, picture.nRows, picture.naDac);
  RenderCrtRows(&renderer, out.data(), rectW, 0, 0, rectW, rectH, 0, rows);
  return out;
}

// A row's brightness, over whole triads of the grille away from the edges.
double RowLuma(const std::vector<uint32_t>& out, int width, int y) {
  double sum = 0;
  const int from = width / 4, to = from + 12 * 6;  // a multiple of every pitch used here
  for (int x = from; x < to; ++x) sum += Luma(out[size_t(y) * width + x]);
  return sum / (to - from);
}

}  // namespace

TEST(CrtLook, ScanLinesFallOnThePictureLines) {
  const struct {
    double nPerLine;
    bool bLines;  // dark gaps between lines; below about 2.5 window pixels a line, none
    double nContrast;  // the brightest row's light to the dimmest's, at least
  } kCases[] = {{2.0, false, 0}, {2.5, true, 1.05}, {3.0, true, 1.25}, {4.5, true, 1.4}, {6.0, true, 1.4}};
  const TLookPicture flat = FlatPicture();
  for (const auto& c : kCases) {
    SCOPED_TRACE("window pixels per line " + std::to_string(c.nPerLine));
    const int rectH = int(std::lround(c.nPerLine * flat.nRows));
    const int rectW = 3 * flat.nWidth;
    const int lines = 40;  // the first lines are enough, and cheap
    const std::vector<uint32_t> out = Render(flat, rectW, rectH, int(lines * c.nPerLine) + 1);
    double dimmest = 1e9, brightest = 0;
    for (int k = 1; k < lines - 1; ++k) {
      // The brightest row of line k holds its centre; the dimmest between k and k + 1 holds
      // the edge between them.
      const int first = int(std::ceil(k * c.nPerLine)), last = int(std::ceil((k + 1) * c.nPerLine)) - 1;
      int brightRow = first;
      for (int y = first; y <= last; ++y) {
        if (RowLuma(out, rectW, y) > RowLuma(out, rectW, brightRow) + 1e-9) brightRow = y;
        dimmest = std::min(dimmest, RowLuma(out, rectW, y));
        brightest = std::max(brightest, RowLuma(out, rectW, y));
      }
      if (!c.bLines) continue;
      const double centre = (k + 0.5) * c.nPerLine - 0.5;  // in window rows' centres
      EXPECT_LE(std::fabs(brightRow - centre), 0.5 + 1e-9) << "line " << k << ": brightest row " << brightRow;
      const int edgeRow = int(std::floor((k + 1) * c.nPerLine));
      const double edge = RowLuma(out, rectW, edgeRow);
      EXPECT_LT(edge, RowLuma(out, rectW, brightRow)) << "line " << k;
    }
    if (c.bLines) {
      EXPECT_GT(brightest / dimmest, c.nContrast) << "the gaps are too faint";
    } else {
      EXPECT_LT(brightest - dimmest, 1.0) << "a flat field shows lines where it should not";
    }
  }
}

TEST(CrtLook, TheGrilleIsThereWhereItFitsAndKeepsTheLight) {
  const TLookPicture flat = FlatPicture();
  const struct {
    int nPerPixel;  // window pixels per picture pixel across
    int nPitch;     // the grille's triad in window pixels, 0 for none
  } kCases[] = {{1, 0}, {2, 3}, {3, 3}, {6, 3}, {8, 6}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("window pixels per pixel " + std::to_string(c.nPerPixel));
    const int rectW = c.nPerPixel * flat.nWidth, rectH = 2 * flat.nRows;  // 2 a line: no scan lines
    const std::vector<uint32_t> out = Render(flat, rectW, rectH, 3);
    const uint32_t* row = out.data() + size_t(1) * rectW;
    if (c.nPitch == 0) {
      for (int x = 1; x < rectW - 1; ++x) ASSERT_EQ(row[x], row[rectW / 2]) << "column " << x;
      continue;
    }
    // Within a triad the stripes run red, green, blue, each a third of it; the triads repeat.
    for (int x = 0; x + c.nPitch < rectW; ++x) {
      const int own = (x % c.nPitch) * 3 / c.nPitch;
      for (int i = 0; i < 3; ++i) {
        if (i != own) {
          EXPECT_GT(Channel(row[x], own), Channel(row[x], i)) << "column " << x;
        }
      }
      ASSERT_EQ(row[x], row[x + c.nPitch]) << "column " << x;
    }
  }
}

TEST(CrtLook, KeepsTheMonitorsBrightness) {
  // A mid grey shows as the monitor's gun makes it (level^2.5 of full light), on average, within
  // a few percent: the grille's loss and the scan lines' gaps made up by the beam and the glow.
  const TLookPicture flat = FlatPicture();
  const double level = 40.0 * 255 / 63 / 255;  // WidenLevel(40) / 255, nearly
  const double light = std::pow(level, 2.5);
  for (double perLine : {2.0, 3.0, 4.5}) {
    SCOPED_TRACE("window pixels per line " + std::to_string(perLine));
    const int rectW = 960, rectH = int(std::lround(perLine * flat.nRows));
    const int rows = int(std::lround(perLine * 40));  // 40 whole lines
    const std::vector<uint32_t> out = Render(flat, rectW, rectH, rows);
    double sum = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < rectW; ++x) {
        for (int i = 0; i < 3; ++i) sum += std::pow(Channel(out[size_t(y) * rectW + x], i) / 255.0, 2.2);
      }
    }
    EXPECT_NEAR(sum / (3.0 * rows * rectW) / light, 1.0, 0.05);
  }
}

TEST(CrtLook, BlackStaysBlackAndNothingLeavesTheRectangle) {
  TLookPicture black = FlatPicture();
  for (int c = 0; c < 3; ++c) black.naDac[1][c] = 0;
  const int outW = 700, outH = 900;
  std::vector<uint32_t> out(size_t(outW) * outH, 0x12345678u);
  TCrtRenderer renderer;
  RenderCrt(&renderer, black.naPixels.data(), black.nWidth, black.nRows, black.naDac, out.data(), outW, 10, 20, 640,
            800);
  for (int y = 0; y < outH; ++y) {
    for (int x = 0; x < outW; ++x) {
      const bool inside = x >= 10 && x < 650 && y >= 20 && y < 820;
      ASSERT_EQ(out[size_t(y) * outW + x], inside ? 0xFF000000u : 0x12345678u) << x << ", " << y;
    }
  }
}

// The rendering shares each picture line's work among the window rows that show it; worked out
// pixel by pixel (the way the tube's curvature takes) it must come out the same, within the
// beam profile's table.
TEST(CrtLook, SharedWorkGivesWhatEachPixelAloneGives) {
  const TLookPicture picture = BusyPicture();
  for (const auto& [w, h] : {std::pair{960, 720}, {1440, 1800}, {200, 240}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<uint32_t> shared(size_t(w) * h), alone(size_t(w) * h);
    TCrtRenderer a, b;
    b.bEveryPixel = true;
    RenderCrt(&a, picture.naPixels.data(), picture.nWidth, picture.nRows, picture.naDac, shared.data(), w, 0, 0, w, h);
    RenderCrt(&b, picture.naPixels.data(), picture.nWidth, picture.nRows, picture.naDac, alone.data(), w, 0, 0, w, h);
    int worst = 0;
    for (size_t i = 0; i < shared.size(); ++i) {
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(Channel(shared[i], c) - Channel(alone[i], c)));
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(CrtLook, NamesAreSharpAndCrt) {
  ELook look = ELook::Crt;
  EXPECT_TRUE(ParseLook("sharp", &look));
  EXPECT_EQ(look, ELook::Sharp);
  EXPECT_TRUE(ParseLook("crt", &look));
  EXPECT_EQ(look, ELook::Crt);
  for (const char* bad : {"", "CRT", "crt ", "soft"}) EXPECT_FALSE(ParseLook(bad, &look)) << bad;
  EXPECT_STREQ(LookName(ELook::Crt), "crt");
}

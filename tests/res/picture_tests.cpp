// vgaspin-res picture: PNG images made into pictures, merged into a frame by the program's loader.
#include <gtest/gtest.h>

#include <functional>

#include "../support/machine.h"
#include "modex/modex.h"
#include "pcx/pcx.h"
#include "host/host.h"
#include "res/res.h"
#include "res_fixture.h"

using namespace res_test;

namespace {

// Where the figure should land on the page: a rectangle of ink, the rest 0.
struct TRect {
  int left, top, right, bottom;  // right and bottom exclusive
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct TPictureCase {
  const char* name;
  std::function<TImage()> image;
  std::vector<std::string> options;
  TRect ink;
  bool warns;  // of ink outside the band
};

// A frame as the program leaves it in page 0: the band in the background colour with a face in
// colour 5, the rest of the page 0.
void DrawFrame() {
  for (int16_t y = 80; y <= 318; ++y)
    for (int16_t x = 0; x < 320; ++x) XPutPixel(x, y, (x >= 100 && x < 220 && y >= 150 && y < 250) ? 5 : 102, 0);
}
uint8_t FramePixel(int x, int y) {
  if (y < 80 || y > 318) return 0;
  return (x >= 100 && x < 220 && y >= 150 && y < 250) ? 5 : 102;
}

void PrintTo(const TPictureCase& c, std::ostream* os) { *os << c.name; }

class PictureConversion : public ::testing::TestWithParam<TPictureCase> {};

TEST_P(PictureConversion, MergesAsTheFigureWhereExpected) {
  const TPictureCase& c = GetParam();
  vgaspin_test::ScratchDir dir;
  ASSERT_TRUE(WritePng((dir / "logo.png").string(), c.image()));
  std::vector<std::string> args = {"picture", "logo.png", "intro.res"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const TToolRun run = RunTool(dir.path(), args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("outside rows 80 to 318") != std::string::npos, c.warns) << run.err;

  vgaspin_test::BringUpModeX();
  DrawFrame();
  TColor palette[256];
  ASSERT_EQ(LoadPCXBitmapToXModeEx((dir / "intro.res").c_str(), palette), kPcxOk);
  EXPECT_EQ(palette[255].r, 63) << "the figure's colour is white in the file's palette";
  int wrong = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t frame = FramePixel(x, y);
      const uint8_t expected = !c.ink.Holds(x, y) ? frame : frame ? uint8_t(frame + 128) : 255;
      const uint8_t got = XGetPixel(int16_t(x), int16_t(y), 0);
      if (got != expected && ++wrong <= 5) ADD_FAILURE() << "at " << x << "," << y << ": " << int(got) << " for " << int(expected);
    }
  }
  EXPECT_EQ(wrong, 0);
  ResetMachine();
}

// A square image keeps its shape on the 4:3 screen: 3 page pixels across for 5 of its own. The
// band is rows 80 to 318, 239 rows, so a 100-row image starts at row 80 + (239 - 100) / 2 = 149.
const TPictureCase kPictureCases[] = {
    {"BrightSquareOnBlack",
     [] {
       TImage image = Blank(100, 100, 0);
       image.Fill(20, 20, 80, 80, 255, 255, 255, 255);
       return image;
     },
     {}, {130 + 12, 149 + 20, 130 + 48, 149 + 80}, false},
    {"DarkSquareOnTransparency",  // opacity decides, not brightness
     [] {
       TImage image = Blank(50, 50, 255, 0);
       image.Fill(10, 0, 50, 25, 0, 0, 0, 255);
       return image;
     },
     {}, {145 + 6, 174, 145 + 30, 174 + 25}, false},
    {"InvertedDarkOnLight",
     [] {
       TImage image = Blank(100, 100, 230);
       image.Fill(0, 50, 50, 100, 20, 20, 20, 255);
       return image;
     },
     {"--invert"}, {130, 149 + 50, 130 + 30, 149 + 100}, false},
    {"ThresholdSetsWhatCounts",  // grey 100 is ink only below a threshold of 100
     [] {
       TImage image = Blank(100, 100, 100);
       image.Fill(0, 0, 100, 50, 40, 40, 40, 255);
       return image;
     },
     {"--threshold=90"}, {130, 149 + 50, 190, 149 + 100}, false},
    // 1000 x 478 at 4:3 is 600 x 478 page pixels: halved to 300 x 239, the band's height.
    {"LargeImageScaledIntoTheBand", [] { return Blank(1000, 478, 255); }, {}, {10, 80, 310, 319}, false},
    {"WholePageWarnsOutsideTheBand", [] { return Blank(100, 400, 255); }, {"--page"}, {130, 0, 190, 400}, true},
};

INSTANTIATE_TEST_SUITE_P(Images, PictureConversion, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

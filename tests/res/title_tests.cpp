// vgaspin-res title and picture --enlarge, checked by the pictures they write.
#include <gtest/gtest.h>

#include "../support/machine.h"
#include "modex/modex.h"
#include "pcx/pcx.h"
#include "res_fixture.h"

using namespace res_test;

namespace {

// The page a picture file gives, colour by colour, through the program's own loader.
struct TPage {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 400);
  bool Ink(int x, int y) const { return pixels[size_t(y) * 320 + size_t(x)] != 0; }
  // The rows and columns the ink reaches, and the runs of rows holding ink.
  int top = 400, bottom = -1, left = 320, right = -1;
  size_t ink = 0;
  std::vector<std::pair<int, int>> rowRuns;
};

TPage ReadPage(const std::filesystem::path& file) {
  TPage page;
  vgaspin_test::BringUpModeX();
  TColor palette[256];
  EXPECT_EQ(LoadPCXBitmapToXMode(file.c_str(), palette, 0, 0), kPcxOk) << file;
  for (int y = 0; y < 400; ++y) {
    bool rowInk = false;
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = XGetPixel(int16_t(x), int16_t(y), 0);
      page.pixels[size_t(y) * 320 + size_t(x)] = v;
      if (!v) continue;
      EXPECT_EQ(v, 255) << "ink is colour 255, at " << x << "," << y;
      rowInk = true;
      ++page.ink;
      page.top = std::min(page.top, y), page.bottom = std::max(page.bottom, y);
      page.left = std::min(page.left, x), page.right = std::max(page.right, x);
    }
    if (rowInk && (page.rowRuns.empty() || page.rowRuns.back().second != y - 1)) page.rowRuns.push_back({y, y});
    if (rowInk) page.rowRuns.back().second = y;
  }
  ResetMachine();
  return page;
}

TPage Title(const std::vector<std::string>& args) {
  vgaspin_test::ScratchDir dir;
  std::vector<std::string> command = {"title"};
  command.insert(command.end(), args.begin(), args.end());
  command.push_back("out.res");
  const TToolRun run = RunTool(dir.path(), command);
  EXPECT_EQ(run.status, 0) << run.err;
  if (run.status != 0) return TPage{};
  return ReadPage(dir / "out.res");
}

void ExpectInBandAndCentred(const TPage& page) {
  ASSERT_GT(page.ink, 0u);
  EXPECT_GE(page.top, 80);
  EXPECT_LE(page.bottom, 318);
  EXPECT_LE(std::abs(page.left - (319 - page.right)), 2) << "columns " << page.left << " to " << page.right;
  EXPECT_LE(std::abs((page.top - 80) - (318 - page.bottom)), 30) << "rows " << page.top << " to " << page.bottom;
}

struct TTitleCase {
  const char* name;
  std::vector<std::string> args;
  size_t lines;      // runs of rows with ink, one a line
  int minHeight;     // of the ink, in rows
  int maxHeight;
};
void PrintTo(const TTitleCase& c, std::ostream* os) { *os << c.name; }

class TitleText : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(TitleText, SetsEachLineInTheBand) {
  const TTitleCase& c = GetParam();
  const TPage page = Title(c.args);
  ExpectInBandAndCentred(page);
  EXPECT_EQ(page.rowRuns.size(), c.lines);
  const int height = page.bottom - page.top + 1;
  EXPECT_GE(height, c.minHeight);
  EXPECT_LE(height, c.maxHeight);
}

// DejaVu Sans Bold's capitals are 0.73 of the size tall.
const TTitleCase kTitleCases[] = {
    {"OneLineAtTheDefaultSize", {"HELLO"}, 1, 50, 56},
    {"ThreeLines", {"ONE", "TWO", "SIX"}, 3, 150, 239},
    {"SizeSetsTheFontSize", {"HI", "--size=20"}, 1, 13, 16},
    // Lines too wide for the page at size 400 are made smaller to fit it.
    {"TooLargeIsMadeToFit", {"A RATHER LONG TITLE", "--size=400"}, 1, 5, 239},
    {"UnicodeText", {"ÅÉÎ ÕÜ"}, 1, 50, 80},
};
INSTANTIATE_TEST_SUITE_P(Lines, TitleText, ::testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inverted, the ink is the box the letters stand in, less the letters: together the two
// pictures cover the box exactly once.
TEST(TitleText, InvertedIsTheBoxLessTheLetters) {
  const TPage plain = Title({"Ag", "--size=40"}), inverted = Title({"Ag", "--size=40", "--invert"});
  ASSERT_GT(plain.ink, 0u);
  ASSERT_GT(inverted.ink, plain.ink);
  int wrong = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inBox = x >= inverted.left && x <= inverted.right && y >= inverted.top && y <= inverted.bottom;
      if ((plain.Ink(x, y) != inverted.Ink(x, y)) != inBox && ++wrong <= 5)
        ADD_FAILURE() << "at " << x << "," << y << ": plain " << plain.Ink(x, y) << ", inverted " << inverted.Ink(x, y);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(inverted.bottom - inverted.top + 1, 239);
}

struct TTitleError {
  const char* name;
  std::vector<std::string> args;
  const char* message;
  int status;
};
void PrintTo(const TTitleError& c, std::ostream* os) { *os << c.name; }
class TitleError : public ::testing::TestWithParam<TTitleError> {};

TEST_P(TitleError, SaysWhyAndWritesNothing) {
  const TTitleError& c = GetParam();
  vgaspin_test::ScratchDir dir;
  dir.Write("notafont.ttf", "this is no font");
  std::vector<std::string> args = {"title"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const TToolRun run = RunTool(dir.path(), args);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.res"));
}

const TTitleError kTitleErrors[] = {
    {"FourLines", {"a", "b", "c", "d", "out.res"}, "one to three lines", 2},
    {"NoText", {"out.res"}, "one to three lines", 2},
    {"SizeZero", {"a", "out.res", "--size=0"}, "--size=0", 2},
    {"OnlySpaces", {"  ", "", "out.res"}, "no text to draw", 1},
    {"NotUtf8", {"caf\xe9", "out.res"}, "line 1 is not UTF-8", 1},
    {"FontMissing", {"a", "out.res", "--font=nosuch.ttf"}, "nosuch.ttf: not a font", 1},
    {"FontNotAFont", {"a", "out.res", "--font=notafont.ttf"}, "notafont.ttf: not a font", 1},
};
INSTANTIATE_TEST_SUITE_P(Inputs, TitleError, ::testing::ValuesIn(kTitleErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// --enlarge: every image pixel becomes one block of page pixels, the largest that fits the band,
// its columns the whole number nearest to 3:5 of its rows.
struct TEnlargeCase {
  const char* name;
  int width, height;
  std::vector<std::string> options;
  int blockWidth, blockHeight;  // 0: not enlarged
};
void PrintTo(const TEnlargeCase& c, std::ostream* os) { *os << c.name; }
class Enlarge : public ::testing::TestWithParam<TEnlargeCase> {};

TEST_P(Enlarge, EveryImagePixelIsOneSharpBlock) {
  const TEnlargeCase& c = GetParam();
  // A checkerboard of 1-pixel squares, with a solid corner so that the sides cannot swap.
  TImage image = Blank(c.width, c.height, 0);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if ((x + y) % 2 == 0 || (x < 2 && y < 2)) image.Fill(x, y, x + 1, y + 1, 255, 255, 255, 255);
  vgaspin_test::ScratchDir dir;
  ASSERT_TRUE(WritePng((dir / "logo.png").string(), image));
  std::vector<std::string> args = {"picture", "logo.png", "out.res", "--enlarge"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const TToolRun run = RunTool(dir.path(), args);
  ASSERT_EQ(run.status, 0) << run.err;
  const TPage page = ReadPage(dir / "out.res");
  if (c.blockWidth == 0) {
    EXPECT_NE(run.out.find("not enlarged"), std::string::npos) << run.out;
    EXPECT_LE(page.bottom - page.top + 1, c.height);
    return;
  }
  const int boxTop = c.options.empty() ? 80 : 0, boxHeight = c.options.empty() ? 239 : 400;
  const int width = c.width * c.blockWidth, height = c.height * c.blockHeight;
  const int left = (320 - width) / 2, top = boxTop + (boxHeight - height) / 2;
  int wrong = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 320; ++x) {
      bool expected = false;
      if (x >= left && x < left + width && y >= top && y < top + height) {
        const int ix = (x - left) / c.blockWidth, iy = (y - top) / c.blockHeight;
        expected = image.rgba[4 * (size_t(iy) * size_t(c.width) + size_t(ix))] == 255;
      }
      if (page.Ink(x, y) != expected && ++wrong <= 5) ADD_FAILURE() << "at " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

// 239 rows: a 48-row logo takes blocks of 4 rows, 2 columns (2.4 rounded).
const TEnlargeCase kEnlargeCases[] = {
    {"Logo48", 48, 48, {}, 2, 4},
    {"Tiny", 10, 10, {}, 14, 23},  // 23 rows, 13.8 columns rounded
    {"WideIsHeldByThePageWidth", 100, 10, {}, 3, 5},  // 14 columns would be 1400 wide
    {"WholePage", 20, 20, {"--page"}, 12, 20},
    {"TooLargeToEnlarge", 30, 150, {}, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Images, Enlarge, ::testing::ValuesIn(kEnlargeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

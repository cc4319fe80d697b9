// The terminal display as a user meets it in tmux: the default display where there is no
// graphical one, half blocks whose colours are the picture's averaged over each cell, a resize
// laid out anew, Escape ending the run with the terminal as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "../../support/png.h"
#include "../../support/program.h"
#include "tmux.h"

using namespace vgaspin_test;
using namespace vgaspin_terminal_test;

namespace {

// The largest 4:3 area of a cols x rows terminal whose cells are twice as tall as wide (tmux
// tells no pixel size), centred, and the picture's average colour over each half cell: the
// picture pixels whose centres fall in it.
std::vector<std::vector<TCell>> ExpectedCells(const TIndexedPng& picture, int cols, int rows) {
  int areaCols = cols, areaRows = rows;
  if (cols * 3 >= rows * 2 * 4) {
    areaCols = (rows * 2 * 4 * 2 + 3) / 6;  // rows * 8 / 3, rounded
  } else {
    areaRows = (cols * 3 * 2 + 8) / 16;     // cols * 3 / 8, rounded
  }
  const int left = (cols - areaCols) / 2, top = (rows - areaRows) / 2;
  std::vector<std::vector<TCell>> cells(size_t(rows), std::vector<TCell>(size_t(cols), TCell{}));
  std::vector<std::array<uint64_t, 4>> sums(size_t(areaCols) * areaRows * 2, {0, 0, 0, 0});
  for (int y = 0; y < picture.nHeight; ++y) {
    const int half = (2 * y + 1) * areaRows * 2 / (2 * picture.nHeight);
    for (int x = 0; x < picture.nWidth; ++x) {
      const int col = (2 * x + 1) * areaCols / (2 * picture.nWidth);
      const uint32_t rgb = picture.naPalette[picture.naPixels[size_t(y) * picture.nWidth + x]];
      auto& sum = sums[size_t(half) * areaCols + col];
      sum[0] += rgb >> 16, sum[1] += (rgb >> 8) & 0xFF, sum[2] += rgb & 0xFF, ++sum[3];
    }
  }
  auto average = [&](int col, int half) {
    const auto& s = sums[size_t(half) * areaCols + col];
    return int64_t((s[0] + s[3] / 2) / s[3]) << 16 | int64_t((s[1] + s[3] / 2) / s[3]) << 8 |
           int64_t((s[2] + s[3] / 2) / s[3]);
  };
  for (int row = 0; row < areaRows; ++row) {
    for (int col = 0; col < areaCols; ++col) {
      cells[size_t(top + row)][size_t(left + col)] = {average(col, 2 * row), average(col, 2 * row + 1)};
    }
  }
  return cells;
}

bool Near(int64_t a, int64_t b) {
  if (a < 0 || b < 0) return a == b;
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
  }
  return true;
}

// The capture whose averages the screen shows, searched from the newest: the screen is read a
// moment after the capture was written. Empty when none is; then *pNearest tells the nearest.
std::string MatchingCapture(const TmuxSession& tmux, const std::filesystem::path& captures, int cols, int rows,
                            std::string* pNearest) {
  int fewest = cols * rows + 1;
  for (int attempt = 0; attempt < 5; ++attempt) {  // the screen may be read halfway through a picture
    const auto screen = ParseCells(tmux.Capture(), cols, rows);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(captures)) files.push_back(entry.path());
    std::sort(files.rbegin(), files.rend());
    for (const auto& file : files) {
      TIndexedPng picture;
      if (!ReadIndexedPng(file, &picture) || !picture.bIndexed) continue;
      const auto want = ExpectedCells(picture, cols, rows);
      int wrong = 0;
      std::string first;
      for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
          const TCell& got = screen[size_t(row)][size_t(col)];
          const TCell& expected = want[size_t(row)][size_t(col)];
          if (Near(got.nUpper, expected.nUpper) && Near(got.nLower, expected.nLower)) continue;
          if (wrong++ == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "cell (%d, %d): expected %06llX/%06llX, got %06llX/%06llX", col, row,
                          (long long)expected.nUpper, (long long)expected.nLower, (long long)got.nUpper,
                          (long long)got.nLower);
            first = text;
          }
        }
      }
      if (wrong == 0) return file.filename().string();
      if (wrong < fewest) {
        fewest = wrong;
        *pNearest = file.filename().string() + ": " + std::to_string(wrong) + " cells differ, first " + first;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  return {};
}

bool WaitFor(const TmuxSession& tmux, const std::string& format, const std::string& value, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (tmux.Format(format) == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(TerminalTmux, HalfBlocksShowThePictureAndEscapeEndsTheRun) {
  ScratchDir dir;
  dir.CopyAssets();
  // No VGASPIN_DISPLAY and no graphical display: the terminal is the default.
  TmuxSession tmux(dir.path(), {{"VGASPIN_CAPTURE", "out"}, {"VGASPIN_TRACE", "trace.jsonl"}}, 80, 24);
  ASSERT_TRUE(WaitFor(tmux, "#{alternate_on} #{cursor_flag}", "1 0", 5000)) << "the alternate screen is not on";
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the opening picture's hold
  std::string nearest;
  EXPECT_NE(MatchingCapture(tmux, dir / "out", 80, 24, &nearest), "") << "the opening picture: " << nearest;
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));  // the object spins
  EXPECT_NE(MatchingCapture(tmux, dir / "out", 80, 24, &nearest), "") << "the spinning object: " << nearest;

  tmux.Resize(100, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(MatchingCapture(tmux, dir / "out", 100, 30, &nearest), "") << "after a resize: " << nearest;

  tmux.SendKeys("Escape");
  for (int waited = 0; waited < 15000 && !std::filesystem::exists(dir / "status.txt"); waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream statusFile(dir / "status.txt");
  std::string status;
  std::getline(statusFile, status);
  EXPECT_EQ(status, "0") << "Escape ends the run with status 0";
  EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag}"), "0 1") << "the normal screen and the cursor are back";
  const auto events = ReadTrace(dir / "trace.jsonl");
  const long delays = std::count_if(events.begin(), events.end(), [](const TraceEvent& e) { return e.ev() == "delay"; });
  EXPECT_EQ(delays, 2) << "the closing sequence played before the end";
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().ev(), "exit");
}

}  // namespace

namespace {

std::string WaitForStatus(const std::filesystem::path& dir) {
  for (int i = 0; i < 300 && !std::filesystem::exists(dir / "status.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(dir / "status.txt");
  std::string status;
  std::getline(in, status);
  return status;
}

// Kitty graphics forced inside tmux: through its passthrough where tmux allows it; refused with
// the setting that allows it where it does not, and never taken by tmux as a window title.
TEST(TerminalTmux, ForcedGraphicsGoThroughThePassthroughOrAreRefused) {
  {
    ScratchDir dir;
    dir.CopyAssets();
    TmuxSession tmux(dir.path(), {{"VGASPIN_TERMINAL", "kitty"}, {"VGASPIN_KEYS", "500:Esc"}}, 80, 24);
    const std::string title = tmux.Format("#{pane_title}");
    EXPECT_EQ(WaitForStatus(dir.path()), "2");
    EXPECT_NE(tmux.Capture().find("allow-passthrough on"), std::string::npos) << tmux.Capture();
    EXPECT_EQ(tmux.Format("#{pane_title}"), title) << "the pane's title is as it was";
  }
  {
    ScratchDir dir;
    dir.CopyAssets();
    TmuxSession tmux(dir.path(), {{"VGASPIN_TERMINAL", "kitty"}, {"VGASPIN_KEYS", "500:Esc"}}, 80, 24,
                     "set -g allow-passthrough on\n");
    const std::string title = tmux.Format("#{pane_title}");
    EXPECT_EQ(WaitForStatus(dir.path()), "0");
    EXPECT_EQ(tmux.Format("#{pane_title}"), title) << "the pane's title is as it was";
  }
}

}  // namespace

// The window display as a user meets it: the program run in its window on an X server, its
// picture looked at, keys typed into it, its close button pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "look/look.h"
#include "picture/scale.h"
#include "x_session.h"

using namespace vgaspin_test;
using namespace vgaspin_window_test;

namespace {

::testing::Environment* const gpXServer = ::testing::AddGlobalTestEnvironment(new XServer);


// A cube and two pictures of blocks: small data files whose pictures are easy to tell apart.
std::string CubeObject() {
  std::string text = "Tri-mesh, Vertices: 8     Faces: 12\nVertex list:\n";
  for (int i = 0; i < 8; ++i) {
    text += "Vertex " + std::to_string(i) + ":  X: " + ((i & 4) ? "1200" : "-1200") + "     Y: " +
            ((i & 2) ? "1200" : "-1200") + "     Z: " + ((i & 1) ? "1200" : "-1200") + "\n";
  }
  const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                            {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  text += "Face list:\n";
  for (int i = 0; i < 12; ++i) {
    text += "Face " + std::to_string(i) + ":    A:" + std::to_string(faces[i][0]) + " B:" +
            std::to_string(faces[i][1]) + " C:" + std::to_string(faces[i][2]) + " 1 1 1\n";
  }
  return text;
}

// A 320x400 256-colour PCX: blocks of `block` pixels, every other one of colour 200.
std::string BlockPicture(int block) {
  const int width = 320, height = 400;
  std::string file(128, '\0');
  file[0] = 10, file[1] = 5, file[2] = 1, file[3] = 8;
  file[8] = char((width - 1) & 0xFF), file[9] = char((width - 1) >> 8);
  file[10] = char((height - 1) & 0xFF), file[11] = char((height - 1) >> 8);
  file[65] = 1;
  file[66] = char(width & 0xFF), file[67] = char(width >> 8);
  file[68] = 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      const uint8_t value = ((x / block + y / block) & 1) ? 200 : 0;
      int run = 1;
      while (x + run < width && run < 63 && ((((x + run) / block + y / block) & 1) ? 200 : 0) == value) ++run;
      if (run > 1 || value >= 0xC0) file += char(0xC0 | run);
      file += char(value);
      x += run;
    }
  }
  file += char(12);
  for (int i = 0; i < 256; ++i) file += std::string{char(i), char(255 - i), char(i / 2)};
  return file;
}

void WriteDataFiles(const ScratchDir& dir) {
  dir.Write("object.res", CubeObject());
  dir.Write("intro.res", BlockPicture(20));
  dir.Write("exit.res", BlockPicture(40));
}

std::map<std::string, std::string> WindowSettings(std::map<std::string, std::string> more = {}) {
  more["VGASPIN_DISPLAY"] = "window";
  more["VGASPIN_TRACE"] = "trace.jsonl";
  return more;
}

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// How a picture lies in a window: where its W x R pixels go.
struct TPlacement {
  int x, y, w, h;
};

// Window pixels that do not show the picture placed there. Each picture pixel is looked at in
// the middle of its area: the window must show a colour within those of the pixel and its
// neighbours (the edges may be blended). With `exactInside`, a window pixel that lies wholly
// inside the picture pixel's area must show exactly its colour. Outside the picture: black.
struct TMismatch {
  int nCount = 0;
  std::string sFirst;
};

TMismatch ComparePicture(const TRgbPicture& window, const TRgbPicture& picture, const TPlacement& place,
                         bool exactInside) {
  TMismatch result;
  auto note = [&](const std::string& what) {
    if (result.nCount++ == 0) result.sFirst = what;
  };
  const int64_t W = picture.nWidth, R = picture.nHeight;
  for (int py = 0; py < R; ++py) {
    // Window rows j with j * R >= py * h and (j + 1) * R <= (py + 1) * h lie inside the row.
    const int64_t firstInside = (py * place.h + R - 1) / R;
    const bool rowInside = (firstInside + 1) * R <= (py + 1) * place.h;
    const int wy = rowInside ? int(firstInside) : int((2 * py + 1) * place.h / (2 * R));
    for (int px = 0; px < W; ++px) {
      const int64_t firstCol = (px * place.w + W - 1) / W;
      const bool colInside = (firstCol + 1) * W <= (px + 1) * place.w;
      const int wx = colInside ? int(firstCol) : int((2 * px + 1) * place.w / (2 * W));
      const uint32_t got = window.At(place.x + wx, place.y + wy);
      const uint32_t want = picture.At(px, py);
      if (exactInside && rowInside && colInside) {
        if (got != want) {
          char text[160];
          std::snprintf(text, sizeof text, "picture pixel (%d, %d): expected %06X, got %06X at window (%d, %d)", px,
                        py, want, got, place.x + wx, place.y + wy);
          note(text);
        }
        continue;
      }
      for (int shift : {16, 8, 0}) {
        int low = 255, high = 0;
        for (int ny = std::max(0, py - 1); ny <= std::min<int>(int(R) - 1, py + 1); ++ny) {
          for (int nx = std::max(0, px - 1); nx <= std::min<int>(int(W) - 1, px + 1); ++nx) {
            low = std::min(low, Channel(picture.At(nx, ny), shift));
            high = std::max(high, Channel(picture.At(nx, ny), shift));
          }
        }
        const int value = Channel(got, shift);
        if (value < low - 2 || value > high + 2) {
          char text[160];
          std::snprintf(text, sizeof text, "picture pixel (%d, %d): expected about %06X, got %06X at window (%d, %d)",
                        px, py, want, got, place.x + wx, place.y + wy);
          note(text);
          break;
        }
      }
    }
  }
  for (int y = 0; y < window.nHeight; y += 3) {
    for (int x = 0; x < window.nWidth; x += 3) {
      const bool inside = x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
      if (!inside && window.At(x, y) != 0) note("the border is not black at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
  }
  return result;
}

// The capture among the newest ones that the window shows, or a message saying how near the
// nearest came.
::testing::AssertionResult ShowsACapture(const TRgbPicture& window, const std::filesystem::path& captures,
                                         const TPlacement& place, bool exactInside) {
  std::string nearest = "no capture could be read";
  int fewest = -1;
  int looked = 0;
  for (const auto& file : CapturesNewestFirst(captures)) {
    TIndexedPng png;
    if (!ReadIndexedPng(file, &png) || !png.bIndexed) continue;  // still being written
    const TMismatch mismatch = ComparePicture(window, Rgb(png), place, exactInside);
    if (mismatch.nCount == 0) return ::testing::AssertionSuccess() << file.filename().string();
    if (fewest < 0 || mismatch.nCount < fewest) {
      fewest = mismatch.nCount;
      nearest = file.filename().string() + ": " + std::to_string(mismatch.nCount) + " mismatches, first " + mismatch.sFirst;
    }
    if (++looked == 12) break;
  }
  return ::testing::AssertionFailure() << "the window shows none of the newest captures; nearest " << nearest;
}

std::vector<TraceEvent> Events(const std::vector<TraceEvent>& all, const std::string& ev) {
  std::vector<TraceEvent> chosen;
  for (const TraceEvent& event : all) {
    if (event.ev() == ev) chosen.push_back(event);
  }
  return chosen;
}

class WindowDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X server: install Xvfb (Debian package xvfb)";
    WriteDataFiles(dir_);
  }
  ScratchDir dir_;
};

// ---- the picture ----

// A run's settings with every shown picture captured into captures/.
std::map<std::string, std::string> CapturingSettings(std::map<std::string, std::string> more) {
  more["VGASPIN_CAPTURE"] = "captures";
  return WindowSettings(std::move(more));
}

// The window, given width x height once open where that is not its own 960x720, as it shows the
// object spinning.
TRgbPicture ShotWhileSpinning(WindowRun& run, Window window, int width, int height) {
  if (width != 960 || height != 720) {
    XResizeWindow(run.display(), window, unsigned(width), unsigned(height));
    XSync(run.display(), False);
  }
  run.WaitUntilElapsed(kSpinningAt);
  return run.Screenshot(window);
}

struct TPictureCase {
  const char* szDescription;
  std::map<std::string, std::string> settings;
  TPlacement place;  // in the 960x720 window, or in the size it is given
  bool bExactInside;
  int nResizeWidth = 0, nResizeHeight = 0;  // a size given to the window once it is open
};

TEST_F(WindowDisplay, OpensAt4x3AndShowsTheCapturedPictureScaled) {
  const TPictureCase cases[] = {
      {"fit: the 4:3 area, whole pixels across, blended row edges", {}, {0, 0, 960, 720}, true},
      {"integer: whole pixels both ways, 2x1, centred", {{"VGASPIN_SCALE", "integer"}}, {160, 160, 640, 400}, true},
      {"the sharp look asked for: the same as by default", {{"VGASPIN_LOOK", "sharp"}}, {0, 0, 960, 720}, true},
      // Mesa offers no OpenGL 3.3 context under this override: the CRT look cannot be had.
      {"the CRT look without the OpenGL it needs: sharp",
       {{"VGASPIN_LOOK", "crt"}, {"MESA_GL_VERSION_OVERRIDE", "2.1"}}, {0, 0, 960, 720}, true},
      // 3.125 window pixels a picture pixel across: blended column edges, and only the changed
      // columns drawn as the object spins.
      {"fit in a window resized to 1000x750: blended column and row edges", {}, {0, 0, 1000, 750}, true, 1000, 750},
  };
  for (const TPictureCase& c : cases) {
    SCOPED_TRACE(c.szDescription);
    ScratchDir dir;
    WriteDataFiles(dir);
    WindowRun run(dir.path(), CapturingSettings(c.settings));
    const Window window = run.WaitForWindow(10);
    ASSERT_NE(window, 0u) << run.Read("stderr.txt");
    XWindowAttributes attributes{};
    XGetWindowAttributes(run.display(), window, &attributes);
    EXPECT_EQ(attributes.width, 960);
    EXPECT_EQ(attributes.height, 720);
    const int width = c.nResizeWidth ? c.nResizeWidth : 960;
    const TRgbPicture shot = ShotWhileSpinning(run, window, width, c.nResizeWidth ? c.nResizeHeight : 720);
    ASSERT_EQ(shot.nWidth, width);
    EXPECT_TRUE(ShowsACapture(shot, dir / "captures", c.place, c.bExactInside));
    run.Signal(SIGINT);
    EXPECT_NE(run.Wait(30), WindowRun::kRunning);
    // Where the CRT look was asked for and could not be had, the window said so, once.
    const std::string said = run.Read("stderr.txt");
    const size_t fallback = said.find("no CRT look in the window");
    EXPECT_EQ(fallback != std::string::npos, c.settings.count("MESA_GL_VERSION_OVERRIDE") == 1) << said;
    if (fallback != std::string::npos) {
      EXPECT_EQ(said.find("no CRT look", fallback + 1), std::string::npos) << said;
    }
  }
}

// The window as drawing by hand shows `picture` in `place` of a window of width x height: each
// window pixel from the picture's taps across and down, the two rows blended first, then the
// two columns; black around.
TRgbPicture HandScaled(const TRgbPicture& picture, int width, int height, const TPlacement& place) {
  TRgbPicture out{width, height, std::vector<uint32_t>(size_t(width) * height, 0)};
  const std::vector<TTap> across = Taps(picture.nWidth, place.w), down = Taps(picture.nHeight, place.h);
  for (int j = 0; j < place.h; ++j) {
    const TTap row = down[size_t(j)];
    auto at = [&](int x) {
      const uint32_t a = picture.At(x, row.nFrom);
      return row.nWeight ? Mix(a, picture.At(x, row.nFrom + 1), row.nWeight) : a;
    };
    for (int i = 0; i < place.w; ++i) {
      const TTap column = across[size_t(i)];
      const uint32_t a = at(column.nFrom);
      out.naPixels[size_t(place.y + j) * width + place.x + i] =
          column.nWeight ? Mix(a, at(column.nFrom + 1), column.nWeight) : a;
    }
  }
  return out;
}

// Drawn into the window's own buffer (no GPU here), the window shows one of the newest captures
// exactly as the taps scale it, border included, at every layout: whole pixels across with
// blended rows, whole both ways, blended both ways.
TEST_F(WindowDisplay, ShowsThePictureExactlyAsItsTapsScaleIt) {
  const struct {
    const char* szDescription;
    std::map<std::string, std::string> settings;
    int nWidth, nHeight;  // the window's size, given to it once open when not 960x720
    TPlacement place;
  } cases[] = {
      {"fit: 3 across, rows blended", {}, 960, 720, {0, 0, 960, 720}},
      {"integer: 2x1, centred", {{"VGASPIN_SCALE", "integer"}}, 960, 720, {160, 160, 640, 400}},
      {"fit at 1000x750: columns and rows blended", {}, 1000, 750, {0, 0, 1000, 750}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szDescription);
    ScratchDir dir;
    WriteDataFiles(dir);
    WindowRun run(dir.path(), CapturingSettings(c.settings));
    const Window window = run.WaitForWindow(10);
    ASSERT_NE(window, 0u) << run.Read("stderr.txt");
    const TRgbPicture shot = ShotWhileSpinning(run, window, c.nWidth, c.nHeight);
    ASSERT_EQ(shot.nWidth, c.nWidth);
    ASSERT_EQ(shot.nHeight, c.nHeight);
    std::string nearest = "no capture could be read";
    int fewest = -1, looked = 0;
    for (const auto& file : CapturesNewestFirst(dir / "captures")) {
      TIndexedPng png;
      if (!ReadIndexedPng(file, &png) || !png.bIndexed) continue;  // still being written
      const TRgbPicture want = HandScaled(Rgb(png), c.nWidth, c.nHeight, c.place);
      int off = 0;
      std::string first;
      for (size_t i = 0; i < want.naPixels.size(); ++i) {
        if (want.naPixels[i] == shot.naPixels[i]) continue;
        if (off++ == 0) {
          char text[120];
          std::snprintf(text, sizeof text, "at (%zu, %zu) expected %06X, got %06X", i % size_t(c.nWidth),
                        i / size_t(c.nWidth), want.naPixels[i], shot.naPixels[i]);
          first = text;
        }
      }
      if (fewest < 0 || off < fewest) {
        fewest = off;
        nearest = file.filename().string() + ": " + std::to_string(off) + " pixels off, first " + first;
      }
      if (off == 0 || ++looked == 12) break;
    }
    EXPECT_EQ(fewest, 0) << "nearest " << nearest;
    run.Signal(SIGINT);
    EXPECT_NE(run.Wait(30), WindowRun::kRunning);
  }
}

// The CRT look through OpenGL (llvmpipe here): the window shows one of the captures as the
// processor's rendering of the look draws it, within 2 levels a channel.
TEST_F(WindowDisplay, CrtLookShowsTheCaptureAsTheProcessorRendersIt) {
  WindowRun run(dir_.path(), WindowSettings({{"VGASPIN_LOOK", "crt"}, {"VGASPIN_CAPTURE", "captures"}}));
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt);
  const TRgbPicture shot = run.Screenshot(window);
  ASSERT_EQ(shot.nWidth, 960);
  ASSERT_EQ(shot.nHeight, 720);
  std::string nearest = "no capture could be read";
  int looked = 0, fewest = -1;
  bool found = false;
  for (const auto& file : CapturesNewestFirst(dir_ / "captures")) {
    TIndexedPng png;
    if (!ReadIndexedPng(file, &png) || !png.bIndexed) continue;
    uint8_t dac[256][3];
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) dac[i][c] = uint8_t((png.naPalette[size_t(i)] >> (16 - 8 * c) & 0xFF) >> 2);
    }
    std::vector<uint32_t> look(size_t(960) * 720);
    TCrtRenderer renderer;
    RenderCrt(&renderer, png.naPixels.data(), png.nWidth, png.nHeight, dac, look.data(), 960, 0, 0, 960, 720);
    int off = 0;
    for (size_t i = 0; i < look.size(); ++i) {
      for (int shift : {16, 8, 0}) {
        if (std::abs(Channel(look[i], shift) - Channel(shot.naPixels[i], shift)) > 2) {
          ++off;
          break;
        }
      }
    }
    if (off == 0) {
      found = true;
      break;
    }
    if (fewest < 0 || off < fewest) fewest = off, nearest = file.filename().string() + ": " + std::to_string(off) + " pixels off";
    if (++looked == 12) break;
  }
  EXPECT_TRUE(found) << "the window shows none of the newest captures through the look; nearest " << nearest;
  EXPECT_EQ(run.Read("stderr.txt").find("no CRT look"), std::string::npos) << run.Read("stderr.txt");
  run.Signal(SIGINT);
  EXPECT_NE(run.Wait(30), WindowRun::kRunning);
}

// The GPU way of drawing, as far as a software OpenGL shows it: the same picture, its edges
// smoothed by the GPU's own filtering.
TEST_F(WindowDisplay, RendererShowsTheSamePicture) {
  WindowRun run(dir_.path(), WindowSettings({{"SDL_RENDER_DRIVER", "opengl"}, {"VGASPIN_CAPTURE", "captures"}}));
  const Window window = run.WaitForWindow(10);
  if (!window && run.Wait(2) == 2) GTEST_SKIP() << "no OpenGL renderer here: " << run.Read("stderr.txt");
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt);
  EXPECT_TRUE(ShowsACapture(run.Screenshot(window), dir_ / "captures", {0, 0, 960, 720}, false));
  run.Signal(SIGINT);
  EXPECT_NE(run.Wait(30), WindowRun::kRunning);
}

TEST_F(WindowDisplay, WhatTheWindowCannotUseIsRefused) {
  const struct {
    const char* szDescription;
    std::map<std::string, std::string> settings;
    const char* szInMessage;
  } cases[] = {
      {"an unknown scale", {{"VGASPIN_SCALE", "huge"}}, "VGASPIN_SCALE"},
      {"no graphical display", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "no graphical display"},
      // SDL tries the drivers in turn: no Wayland is tried where none is named, so its library
      // has nothing to say about the missing runtime folder.
      {"an X display no server answers, no runtime folder",
       {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}}, "no graphical display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szDescription);
    WindowRun run(dir_.path(), WindowSettings(c.settings));
    EXPECT_EQ(run.Wait(10), 2);
    const std::string err = run.Read("stderr.txt");
    EXPECT_NE(err.find(c.szInMessage), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "the refusal alone, on one line:\n" << err;
  }
}

// ---- time ----

// The palettes a run's retraces show, in order, each once: the fades and holds of both
// sequences, whatever number of frames the object spun in between.
std::vector<std::string> PaletteSequence(const std::vector<TraceEvent>& shows) {
  std::vector<std::string> palettes;
  for (const TraceEvent& show : shows) {
    const std::string& dac = show.fields.at("dac");
    if (palettes.empty() || palettes.back() != dac) palettes.push_back(dac);
  }
  return palettes;
}

// Escape ends the run after the closing sequence, all of it at the VGA's pace: what the model's
// own clock says, which a busy machine cannot change. Every palette of the fades shows, in the
// order the headless run shows them; the refresh in the model's numbering is 70.086 Hz; the
// holds last their 3000 ms.
TEST_F(WindowDisplay, EscapeEndsTheRunAfterItsClosingSequenceInRealTime) {
  WindowRun run(dir_.path(), WindowSettings());
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt + 1.0);
  const double typedAt = run.Elapsed();
  ASSERT_TRUE(run.Type(window, {"Escape"}));
  ASSERT_EQ(run.Wait(10 * kSequenceSeconds), 0) << run.Read("stderr.txt");
  EXPECT_GT(run.EndedAt() - typedAt, kSequenceSeconds - 0.2) << "the closing sequence did not play";

  const auto events = ReadTrace(dir_ / "trace.jsonl");
  const auto shows = Events(events, "show");
  const auto delays = Events(events, "delay");
  ASSERT_GE(shows.size(), 200u);
  ASSERT_EQ(delays.size(), 2u);
  // The refresh over the whole run, from the first show to the last, in the model's time and
  // numbering: retraces a late run catches up keep their own times and numbers.
  const double seconds = (shows.back().Number("t") - shows.front().Number("t")) / 1000.0;
  const double retraces = shows.back().Number("retrace") - shows.front().Number("retrace");
  EXPECT_NEAR(retraces / seconds, kRefreshHz, kRefreshHz * 0.01) << retraces << " retraces in " << seconds << " s";
  // Each hold lasts at least its 3000 ms of the model's time before the next palette shows.
  for (const TraceEvent& delay : delays) {
    const double t = delay.Number("t");
    EXPECT_EQ(delay.fields.at("ms"), "3000");
    const auto next = std::find_if(shows.begin(), shows.end(), [&](const TraceEvent& s) { return s.Number("t") > t + 50; });
    ASSERT_NE(next, shows.end());
    EXPECT_GT(next->Number("t") - t, 3000.0);
  }
  const auto keys = Events(events, "key");
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().fields.at("code"), "27");

  // The same data files headless, Escape once the object spins: the same palettes in the same
  // order, none left out, none added (the window leaves no picture out).
  ScratchDir headless;
  WriteDataFiles(headless);
  ASSERT_EQ(RunProgram(headless.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_TRACE", "trace.jsonl"},
                                         {"VGASPIN_KEYS", std::to_string(int(kSpinningAt * 1000)) + ":Esc"}})
                .status,
            0);
  const auto want = PaletteSequence(Events(ReadTrace(headless / "trace.jsonl"), "show"));
  const auto got = PaletteSequence(shows);
  ASSERT_GE(want.size(), 4 * 63u) << "four fades of 63 palettes besides black";
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the real-time run's palettes differ from the headless run's";
}

// What the window costs while the object spins (a tenth of one core at most) is a figure of the
// benchmarks, which measure it on a quiet machine: a test run on a busy one cannot judge it.

// ---- ends ----

TEST_F(WindowDisplay, TheCloseButtonActsAsEscape) {
  WindowRun run(dir_.path(), WindowSettings());
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt);
  const double closedAt = run.Elapsed();
  run.PressCloseButton(window);
  ASSERT_EQ(run.Wait(10 * kSequenceSeconds), 0) << run.Read("stderr.txt");
  EXPECT_GT(run.EndedAt() - closedAt, kSequenceSeconds - 0.2) << "the closing sequence did not play";
  const auto keys = Events(ReadTrace(dir_ / "trace.jsonl"), "key");
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().fields.at("code"), "27");
  EXPECT_EQ(Events(ReadTrace(dir_ / "trace.jsonl"), "delay").size(), 2u) << "the closing hold did not run";
}

TEST_F(WindowDisplay, ASecondCloseDuringTheClosingSequenceQuitsAtOnce) {
  WindowRun run(dir_.path(), WindowSettings());
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt);
  run.PressCloseButton(window);
  SleepSeconds(1.5);
  ASSERT_TRUE(run.Running()) << "ended before the closing sequence was over";
  run.PressCloseButton(window);
  ASSERT_EQ(run.Wait(30), 0) << run.Read("stderr.txt");
  // At once: the model's clock ended inside the closing's hold, which did not wait out its 3000 ms.
  const auto events = ReadTrace(dir_ / "trace.jsonl");
  const auto delays = Events(events, "delay");
  ASSERT_EQ(delays.size(), 2u) << "the second close came before the closing's hold";
  EXPECT_LT(events.back().Number("t") - delays[1].Number("t"), 3000.0) << "the closing's hold was waited out";
}

TEST_F(WindowDisplay, CtrlCEndsTheRunAtOnce) {
  WindowRun run(dir_.path(), WindowSettings());
  ASSERT_NE(run.WaitForWindow(10), 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(2.0);  // in the opening's hold: a long wait
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(30), 130) << run.Read("stderr.txt");
  // At once: the model's clock ended inside the hold, which did not wait out its 3000 ms.
  const auto events = ReadTrace(dir_ / "trace.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().ev(), "exit");
  const auto delays = Events(events, "delay");
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_LT(events.back().Number("t") - delays[0].Number("t"), 3000.0) << "the hold was waited out";
}

// In text mode the window goes: a failure path's message is on the terminal and its key comes
// from there.
TEST_F(WindowDisplay, TextModeClosesTheWindowAndTheKeyComesFromTheTerminal) {
  std::filesystem::remove(dir_ / "intro.res");
  WindowRun run(dir_.path(), WindowSettings(), /*terminalInput*/ true);
  ASSERT_NE(run.WaitForWindow(10), 0u) << run.Read("stderr.txt");
  bool gone = false;
  for (const auto start = Clock::now(); !gone && SecondsSince(start) < 10; SleepSeconds(0.05)) gone = run.FindWindow() == 0;
  ASSERT_TRUE(gone) << "the window stayed open in text mode";
  SleepSeconds(0.5);
  ASSERT_TRUE(run.Running()) << "ended without waiting for the key: " << run.Read("stdout.txt");
  EXPECT_NE(run.Read("stdout.txt").find("intro.res"), std::string::npos) << run.Read("stdout.txt");
  run.TypeOnTerminal("x");
  EXPECT_GE(run.Wait(30), 0) << "the key on the terminal did not end the wait";
}

// ---- keys ----

struct TKeyCase {
  const char* szKey;  // as xdotool names it
  std::vector<int> codes;  // what the program reads; none for the window's own keys
};

TEST_F(WindowDisplay, KeysReachTheProgramAsDosCodes) {
  const TKeyCase cases[] = {
      {"a", {97}},          {"shift+a", {65}},      {"1", {49}},           {"shift+1", {33}},
      {"space", {32}},      {"Return", {13}},       {"KP_Enter", {13}},    {"Tab", {9}},
      {"BackSpace", {8}},   {"shift+Tab", {0, 15}}, {"F5", {0, 63}},       {"F10", {0, 68}},
      {"Up", {0, 72}},      {"Left", {0, 75}},      {"Delete", {0, 83}},   {"Next", {0, 81}},
      {"ctrl+a", {1}},      {"ctrl+z", {26}},       {"alt+x", {0, 45}},    {"F11", {}},
      {"F11", {}},          {"alt+Return", {}},     {"alt+Return", {}},    {"F12", {}},
      {"ctrl+F5", {}},      {"F1", {}},             {"F1", {}},            {"b", {98}},
  };
  WindowRun run(dir_.path(), WindowSettings());
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(1.5);
  std::vector<std::string> keys;
  std::vector<int> expected;
  for (const TKeyCase& c : cases) {
    keys.push_back(c.szKey);
    expected.insert(expected.end(), c.codes.begin(), c.codes.end());
  }
  ASSERT_TRUE(run.Type(window, keys));
  run.WaitUntilElapsed(kSpinningAt);  // the main loop reads them all
  run.Signal(SIGINT);
  ASSERT_EQ(run.Wait(30), 130) << run.Read("stderr.txt");
  std::vector<int> got;
  for (const TraceEvent& key : Events(ReadTrace(dir_ / "trace.jsonl"), "key")) got.push_back(std::stoi(key.fields.at("code")));
  EXPECT_EQ(got, expected);
}

// F12 and Ctrl+F5 write the picture shown, as the capture does, with its pixel shape, under a
// name no file has.
TEST_F(WindowDisplay, ScreenshotKeysWriteTheShownPictureWithItsAspect) {
  dir_.Write("vgaspin-0001.png", "not to be overwritten");
  WindowRun run(dir_.path(), WindowSettings({{"VGASPIN_CAPTURE", "captures"}}));
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(2.5);  // the opening's hold
  ASSERT_TRUE(run.Type(window, {"F12", "ctrl+F5"}));
  SleepSeconds(0.5);
  run.Signal(SIGINT);
  ASSERT_EQ(run.Wait(30), 130) << run.Read("stderr.txt");
  EXPECT_EQ(run.Read("vgaspin-0001.png"), "not to be overwritten");
  for (const char* name : {"vgaspin-0002.png", "vgaspin-0003.png"}) {
    SCOPED_TRACE(name);
    TIndexedPng shot;
    ASSERT_TRUE(ReadIndexedPng(dir_ / name, &shot)) << run.Read("stderr.txt");
    EXPECT_TRUE(shot.bIndexed);
    EXPECT_EQ(shot.nWidth, 320);
    EXPECT_EQ(shot.nHeight, 400);
    // pHYs counts pixels per unit: 3 across to 5 down is a pixel 5:3 wide.
    EXPECT_EQ(shot.nPhysX, 3u);
    EXPECT_EQ(shot.nPhysY, 5u);
    bool same = false;
    for (const auto& file : CapturesNewestFirst(dir_ / "captures")) {
      TIndexedPng capture;
      if (ReadIndexedPng(file, &capture) && capture.naPixels == shot.naPixels && capture.naPalette == shot.naPalette) {
        same = true;
        break;
      }
    }
    EXPECT_TRUE(same) << "the screenshot is none of the captured pictures";
  }
}

}  // namespace

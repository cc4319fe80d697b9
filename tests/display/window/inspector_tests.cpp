// The inspector as a user meets it in the window: F1 opens it beside the picture with the shown
// page pixel for pixel, F2 stops the model's clock, F3 and F4 step it by a retrace and a flip,
// F2 lets it run again at its own rate, Escape still ends the run.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "x_session.h"

using namespace vgaspin_test;
using namespace vgaspin_window_test;

namespace {

::testing::Environment* const gpXServer = ::testing::AddGlobalTestEnvironment(new XServer);


std::map<std::string, std::string> Settings() {
  return {{"VGASPIN_DISPLAY", "window"}, {"VGASPIN_TRACE", "trace.jsonl"}, {"VGASPIN_CAPTURE", "captures"}};
}

// Waits for the program to say `words` on stderr (after `from` bytes), followed by a number;
// returns that number, or -1.
long WaitForMessage(const WindowRun& run, const std::string& words, size_t* pFrom, double seconds = 30.0) {  // only a hang takes so long
  for (const auto start = Clock::now(); SecondsSince(start) < seconds; SleepSeconds(0.02)) {
    const std::string err = run.Read("stderr.txt");
    const size_t at = err.find(words, std::min(*pFrom, err.size()));
    if (at == std::string::npos) continue;
    size_t digits = at + words.size();
    while (digits < err.size() && err[digits] == ' ') ++digits;
    size_t end = digits;
    while (end < err.size() && std::isdigit(static_cast<unsigned char>(err[end]))) ++end;
    if (end == digits || end == err.size()) continue;  // the number not written out yet
    *pFrom = end;
    return std::stol(err.substr(digits, end - digits));
  }
  return -1;
}

// Where the picture lies, pixel for pixel, in the screenshot's right part; {-1, -1} when nowhere.
std::pair<int, int> FindExactly(const TRgbPicture& shot, const TRgbPicture& picture, int fromX) {
  // An anchor that is not the picture's first colour, to try few places.
  int ax = 0, ay = 0;
  for (int i = 0; i < picture.nWidth * picture.nHeight; ++i) {
    if (picture.naPixels[size_t(i)] != picture.naPixels[0]) {
      ax = i % picture.nWidth, ay = i / picture.nWidth;
      break;
    }
  }
  for (int y = 0; y + picture.nHeight <= shot.nHeight; ++y) {
    for (int x = fromX; x + picture.nWidth <= shot.nWidth; ++x) {
      if (shot.At(x + ax, y + ay) != picture.At(ax, ay)) continue;
      bool same = true;
      for (int py = 0; py < picture.nHeight && same; ++py) {
        for (int px = 0; px < picture.nWidth && same; ++px) same = shot.At(x + px, y + py) == picture.At(px, py);
      }
      if (same) return {x, y};
    }
  }
  return {-1, -1};
}

// The trace of a run still going: written under a hidden temporary name beside trace.jsonl until
// the run ends and renames it.
std::filesystem::path LiveTrace(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(".trace.jsonl.", 0) == 0) return entry.path();
  }
  return dir / "trace.jsonl";
}

size_t ShowCount(const std::filesystem::path& trace, long* pLastRetrace) {
  size_t shows = 0;
  *pLastRetrace = -1;
  for (const TraceEvent& event : ReadTrace(trace)) {
    if (event.ev() != "show") continue;
    ++shows;
    *pLastRetrace = long(event.Number("retrace"));
  }
  return shows;
}

class Inspector : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X server: install Xvfb (Debian package xvfb)";
    dir_.CopyAssets();
  }
  ScratchDir dir_;
};

TEST_F(Inspector, OpensBesideThePicturePausesStepsAndResumes) {
  WindowRun run(dir_.path(), Settings());
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt);
  auto width = [&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(run.display(), window, &attributes);
    return attributes.width;
  };
  const int closedWidth = width();

  // F1: the window grows by the inspector.
  ASSERT_TRUE(run.Type(window, {"F1"}));
  for (const auto start = Clock::now(); width() == closedWidth && SecondsSince(start) < 3;) SleepSeconds(0.05);
  ASSERT_GT(width(), closedWidth) << "F1 did not open the inspector";

  // F2, then F4: the model stands still right at a flip.
  size_t from = 0;
  ASSERT_TRUE(run.Type(window, {"F2"}));
  const long pausedAfter = WaitForMessage(run, "paused after retrace", &from);
  ASSERT_GE(pausedAfter, 0) << run.Read("stderr.txt");
  ASSERT_TRUE(run.Type(window, {"F4"}));
  const long flip = WaitForMessage(run, "flip at retrace", &from);
  ASSERT_GT(flip, pausedAfter) << run.Read("stderr.txt");
  SleepSeconds(0.5);  // the inspector draws what the flip left

  // Frozen: the window and the trace stay as they are.
  const TRgbPicture first = run.Screenshot(window);
  long lastRetrace = -1;
  const size_t shows = ShowCount(LiveTrace(dir_.path()), &lastRetrace);
  EXPECT_EQ(lastRetrace, flip) << "the trace ends with the flip's retrace";
  SleepSeconds(1.0);
  const TRgbPicture second = run.Screenshot(window);
  ASSERT_EQ(first.nWidth, second.nWidth);
  EXPECT_TRUE(first.naPixels == second.naPixels) << "the window changed while paused";
  long stillLast = -1;
  EXPECT_EQ(ShowCount(LiveTrace(dir_.path()), &stillLast), shows) << "a retrace ran while paused";

  // The pages panel shows the flip's picture, the one captured at that retrace, pixel for pixel,
  // framed as the shown page (green).
  char name[32];
  std::snprintf(name, sizeof name, "%06ld.png", flip);
  TIndexedPng capture;
  ASSERT_TRUE(ReadIndexedPng(dir_ / "captures" / name, &capture)) << name;
  const TRgbPicture picture = Rgb(capture);
  const auto [x, y] = FindExactly(first, picture, first.nWidth - 700);
  ASSERT_GE(x, 0) << "the inspector does not show the captured picture 1:1";
  bool framed = false;
  for (int dx = 1; dx <= 4 && !framed; ++dx) {
    const uint32_t c = first.At(x - dx, y + picture.nHeight / 2);
    framed = ((c >> 8) & 0xFF) > 150 && ((c >> 16) & 0xFF) < 120;
  }
  EXPECT_TRUE(framed) << "the shown page is not framed green";

  // F3: exactly one retrace on.
  ASSERT_TRUE(run.Type(window, {"F3"}));
  EXPECT_EQ(WaitForMessage(run, "stepped to retrace", &from), flip + 1) << run.Read("stderr.txt");
  ShowCount(LiveTrace(dir_.path()), &lastRetrace);
  EXPECT_LE(lastRetrace, flip + 1);
  // F4: on to the next flip, which shows the other page.
  ASSERT_TRUE(run.Type(window, {"F4"}));
  const long next = WaitForMessage(run, "flip at retrace", &from);
  EXPECT_GT(next, flip + 1) << run.Read("stderr.txt");
  const auto events = ReadTrace(LiveTrace(dir_.path()));
  std::vector<double> starts;
  for (const TraceEvent& e : events) {
    if (e.ev() == "show" && (e.Number("retrace") == flip || e.Number("retrace") == next)) starts.push_back(e.Number("start"));
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NE(starts[0], starts[1]);
  EXPECT_EQ(lastRetrace = long(events.back().Number("retrace")), next) << "the model ran past the flip";

  // F2 again: the model runs on at its own rate, not catching up the pause.
  const auto resumedAt = Clock::now();
  ASSERT_TRUE(run.Type(window, {"F2"}));
  const long resumed = WaitForMessage(run, "resumed after retrace", &from);
  EXPECT_EQ(resumed, next);
  SleepSeconds(1.5);
  ASSERT_TRUE(run.Type(window, {"F2"}));
  const long pausedAgain = WaitForMessage(run, "paused after retrace", &from);
  const double seconds = SecondsSince(resumedAt);
  // The model ran, and no faster than the real time since F2: caught up, the pause's seconds
  // would be retraces too. (How close to 70 Hz it kept is for the benchmarks: load slows it.)
  EXPECT_GT(pausedAgain, resumed);
  EXPECT_LE(double(pausedAgain - resumed), seconds * kRefreshHz + 1) << "the pause was caught up";

  // Escape, even while paused, ends the run after the closing sequence.
  ASSERT_TRUE(run.Type(window, {"Escape"}));
  EXPECT_EQ(run.Wait(10 * kSequenceSeconds), 0) << run.Read("stderr.txt");
}

TEST_F(Inspector, ClosesAgainAndOpensFromTheStartWhenAskedFor) {
  WindowRun run(dir_.path(), {{"VGASPIN_DISPLAY", "window"}, {"VGASPIN_INSPECT", "1"}});
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  auto width = [&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(run.display(), window, &attributes);
    return attributes.width;
  };
  SleepSeconds(1.0);
  const int openWidth = width();
  EXPECT_GT(openWidth, 960) << "VGASPIN_INSPECT=1 did not open the inspector";
  ASSERT_TRUE(run.Type(window, {"F1"}));
  for (const auto start = Clock::now(); width() == openWidth && SecondsSince(start) < 3;) SleepSeconds(0.05);
  EXPECT_EQ(width(), 960) << "F1 did not close it";
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(30), 130);
}

// Near the screen's right edge the window moves left to make room for the inspector; closing
// the inspector puts it back where it stood.
TEST_F(Inspector, ClosingPutsTheWindowBackWhereItStood) {
  WindowRun run(dir_.path(), {{"VGASPIN_DISPLAY", "window"}});
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  Display* display = run.display();
  auto where = [&] {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return std::array<int, 3>{x, y, attributes.width};
  };
  auto waitFor = [&](auto done) {
    for (const auto start = Clock::now(); !done(where()) && SecondsSince(start) < 3;) SleepSeconds(0.05);
  };
  SleepSeconds(1.0);
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int width = where()[2];
  const int x0 = screenWidth - width - 20, y0 = 60;
  XMoveWindow(display, window, x0, y0);
  XSync(display, False);
  waitFor([&](const std::array<int, 3>& w) { return w[0] == x0 && w[1] == y0; });
  ASSERT_EQ(where(), (std::array<int, 3>{x0, y0, width})) << "the window did not move to the right edge";
  SleepSeconds(0.3);  // the window has heard of its move

  ASSERT_TRUE(run.Type(window, {"F1"}));
  waitFor([&](const std::array<int, 3>& w) { return w[2] > width && w[0] < x0; });
  const std::array<int, 3> open = where();
  ASSERT_GT(open[2], width) << "F1 did not open the inspector";
  EXPECT_LE(open[0] + open[2], screenWidth) << "the grown window does not fit the screen";

  ASSERT_TRUE(run.Type(window, {"F1"}));
  waitFor([&](const std::array<int, 3>& w) { return w[2] == width && w[0] == x0; });
  EXPECT_EQ(where(), (std::array<int, 3>{x0, y0, width})) << "closed, the window is not where it stood";
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(5), 130);
}

}  // namespace

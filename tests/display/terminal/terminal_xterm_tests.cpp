// The terminal display in a real sixel terminal: Debian's xterm as a VT340 on the tests' X
// server, its window read back and compared with the capture, and Escape ending the run.
#include <gtest/gtest.h>

#include <fstream>

#include "../window/x_session.h"

using namespace vgaspin_test;
using namespace vgaspin_window_test;

namespace {

::testing::Environment* const gpXServer = ::testing::AddGlobalTestEnvironment(new XServer);

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 4) return false;
  }
  return true;
}

TEST(TerminalXterm, SixelShowsTheCaptureInXterm) {
  ScratchDir dir;
  dir.CopyAssets();
  const std::string title = "vgaspin-xterm-" + std::to_string(getpid());
  // 80 x 30 cells of the built-in 6 x 13 font, no border: a 480 x 390 text area. The picture
  // takes the largest 4:3 area of the 29 rows above the last one: 480 x 360 at the top left.
  const std::string command = "cd '" + dir.path().string() + "' && env -u DISPLAY VGASPIN_DISPLAY=terminal "
                              "VGASPIN_CAPTURE=out '" VGASPIN_BINARY "'; echo $? >status.txt";
  const pid_t xterm = fork();
  if (xterm == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execlp("xterm", "xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
           "XTerm*internalBorder: 0", "-fn", "fixed", "-geometry", "80x30+0+0", "-T", title.c_str(), "-e", "sh",
           "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window window = 0;
  for (int i = 0; i < 100 && !window; ++i, SleepSeconds(0.1)) window = FindTopLevel(display, title.c_str(), [](Window) { return true; });
  ASSERT_NE(window, 0u) << "no xterm";
  SleepSeconds(7.0);  // the opening has played: the object spins

  XImage* image = XGetImage(display, window, 0, 0, 480, 360, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const int width = 480, height = 360;
  std::vector<uint32_t> screen(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) screen[size_t(y) * width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  }
  XDestroyImage(image);
  // One of the newest captures, each terminal pixel the picture pixel under its centre.
  double best = 0;
  for (const auto& file : CapturesNewestFirst(dir / "out")) {
    TIndexedPng capture;
    if (!ReadIndexedPng(file, &capture) || !capture.bIndexed) continue;
    size_t same = 0;
    for (int y = 0; y < height; ++y) {
      const int py = (2 * y + 1) * capture.nHeight / (2 * height);
      for (int x = 0; x < width; ++x) {
        const int px = (2 * x + 1) * capture.nWidth / (2 * width);
        same += Near(screen[size_t(y) * width + x], capture.naPalette[capture.naPixels[size_t(py) * capture.nWidth + px]]);
      }
    }
    best = std::max(best, double(same) / double(screen.size()));
    if (best > 0.995) break;
  }
  EXPECT_GT(best, 0.995) << "at best " << best * 100 << "% of the pixels show a capture";

  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  const std::string key = "xdotool key --window " + std::to_string(window) + " Escape";
  EXPECT_EQ(std::system(key.c_str()), 0);
  for (int i = 0; i < 150 && !std::filesystem::exists(dir / "status.txt"); ++i) SleepSeconds(0.1);
  SleepSeconds(0.1);
  std::ifstream statusFile(dir / "status.txt");
  std::string status;
  std::getline(statusFile, status);
  EXPECT_EQ(status, "0") << "Escape ends the run with status 0";
  XCloseDisplay(display);
  kill(xterm, SIGTERM);
  waitpid(xterm, nullptr, 0);
}

}  // namespace

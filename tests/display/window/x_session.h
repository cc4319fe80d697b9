// Running vgaspin in its window on an X server, for end-to-end tests of the window display: the
// server (Xvfb when no DISPLAY is set), the program in the background, and what a user does to
// its window (keys, the close button, a look at the screen).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../support/png.h"
#include "../../support/program.h"

namespace vgaspin_window_test {

// The demonstration's timeline at 70.086 Hz: the fade-in (64 retraces), the 3 s hold, the
// cross-fade (64 retraces); the object spins from then on. The closing sequence lasts as long.
inline constexpr double kRefreshHz = 70.086;
inline constexpr double kSequenceSeconds = 128 / kRefreshHz + 3.0;
inline constexpr double kSpinningAt = 1.0 + kSequenceSeconds + 0.7;  // the window's start-up, then the opening

using Clock = std::chrono::steady_clock;

inline void SleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The X server of the tests: the one DISPLAY names, else an Xvfb of 1280x1024 started for this
// test program on a display number it picks itself, ended with it.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// An RGB picture, 0xRRGGBB per pixel, row after row.
struct TRgbPicture {
  int nWidth = 0, nHeight = 0;
  std::vector<uint32_t> naPixels;
  uint32_t At(int x, int y) const { return naPixels[size_t(y) * nWidth + x]; }
};

using vgaspin_test::ReadIndexedPng;
using vgaspin_test::TIndexedPng;

// The colours of an indexed PNG, each pixel looked up in its palette.
inline TRgbPicture Rgb(const TIndexedPng& png) {
  TRgbPicture rgb{png.nWidth, png.nHeight, std::vector<uint32_t>(png.naPixels.size())};
  for (size_t i = 0; i < png.naPixels.size(); ++i) rgb.naPixels[i] = png.naPalette[png.naPixels[i]];
  return rgb;
}

// The captures of a run, newest first.
inline std::vector<std::filesystem::path> CapturesNewestFirst(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) files.push_back(entry.path());
  std::sort(files.rbegin(), files.rend());
  return files;
}

// The program in its window, started in a scratch folder with the given settings (the other
// VGASPIN_* cleared; an empty value clears that variable), on the tests' X server. Standard input is /dev/null, or a terminal whose
// other end the test holds.
// The first top-level window titled `title` that accept(window) takes, or 0.
template <class TAccept>
Window FindTopLevel(Display* display, const char* title, TAccept accept) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
        accept(children[i])) {
      found = children[i];
    }
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

class WindowRun {
 public:
  WindowRun(const std::filesystem::path& dir, const std::map<std::string, std::string>& env,
            bool terminalInput = false)
      : dir_(dir), start_(Clock::now()) {
    display_ = XOpenDisplay(nullptr);
    // A window of an earlier run may vanish between listing it and asking for its name: that is
    // no failure of this test, so X errors are ignored rather than ending the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int terminal = -1;
    if (terminalInput) {
      terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
      if (terminal_ >= 0 && grantpt(terminal_) == 0 && unlockpt(terminal_) == 0) {
        terminal = open(ptsname(terminal_), O_RDWR | O_NOCTTY);
      }
    }
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const char* name : {"VGASPIN_DISPLAY", "VGASPIN_KEYS", "VGASPIN_TIMEOUT", "VGASPIN_CAPTURE",
                               "VGASPIN_TRACE", "VGASPIN_SCALE", "VGASPIN_INSPECT", "VGASPIN_RECORD",
                               "VGASPIN_RECORD_SCALE", "VGASPIN_RECORD_QUALITY", "SDL_RENDER_DRIVER"}) {
        unsetenv(name);
      }
      for (const auto& [name, value] : env) {
        if (value.empty()) {
          unsetenv(name.c_str());  // an empty setting clears the variable
        } else {
          setenv(name.c_str(), value.c_str(), 1);
        }
      }
      const int in = terminal >= 0 ? terminal : open("/dev/null", O_RDONLY);
      if (terminal >= 0) setsid();
      dup2(in, STDIN_FILENO);
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execl(VGASPIN_BINARY, VGASPIN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (terminal >= 0) close(terminal);
  }
  ~WindowRun() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
    if (display_) XCloseDisplay(display_);
  }
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  Display* display() const { return display_; }
  pid_t pid() const { return pid_; }
  double Elapsed() const { return SecondsSince(start_); }

  // The process a window says it belongs to (_NET_WM_PID), or 0.
  pid_t WindowPid(Window window) const {
    const Atom property = XInternAtom(display_, "_NET_WM_PID", True);
    if (property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success && data && items == 1 && format == 32) {
      pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  // This run's top-level window titled "vgaspin", or 0.
  Window FindWindow() const {
    if (!display_) return 0;
    return FindTopLevel(display_, "vgaspin", [&](Window window) {
      XWindowAttributes attributes{};
      return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable &&
             WindowPid(window) == pid_;
    });
  }

  Window WaitForWindow(double seconds) const {
    for (const auto start = Clock::now(); SecondsSince(start) < seconds; SleepSeconds(0.05)) {
      if (const Window window = FindWindow()) return window;
      if (!Running()) return 0;
    }
    return 0;
  }

  // Waits until `seconds` after the start.
  void WaitUntilElapsed(double seconds) const {
    const double rest = seconds - Elapsed();
    if (rest > 0) SleepSeconds(rest);
  }

  bool Running() const {
    if (status_ != kRunning) return false;
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : kSignalled;
      end_ = Elapsed();
    }
    return status_ == kRunning;
  }

  // The exit status once the program has ended, waiting at most `seconds`; kRunning if it has
  // not ended by then, kSignalled if a signal ended it.
  int Wait(double seconds) const {
    for (const auto start = Clock::now(); Running() && SecondsSince(start) < seconds;) SleepSeconds(0.02);
    return status_;
  }
  double EndedAt() const { return end_; }

  TRgbPicture Screenshot(Window window) const {
    TRgbPicture picture;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return picture;
    XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.nWidth = attributes.width;
    picture.nHeight = attributes.height;
    picture.naPixels.resize(size_t(picture.nWidth) * picture.nHeight);
    auto channel = [](unsigned long pixel, unsigned long mask) {
      if (!mask) return 0u;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      return unsigned((pixel & mask) >> shift) * 255u / unsigned(mask >> shift);
    };
    for (int y = 0; y < picture.nHeight; ++y) {
      for (int x = 0; x < picture.nWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        picture.naPixels[size_t(y) * picture.nWidth + x] = channel(pixel, image->red_mask) << 16 |
                                                           channel(pixel, image->green_mask) << 8 |
                                                           channel(pixel, image->blue_mask);
      }
    }
    XDestroyImage(image);
    return picture;
  }

  // What a window manager sends when the user clicks the close button.
  void PressCloseButton(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  // Keys typed into the window, by X key names as xdotool takes them ("a", "shift+Tab", "F1").
  bool Type(Window window, const std::vector<std::string>& keys) const {
    std::string command = "xdotool key --delay 40 --window " + std::to_string(window);
    for (const std::string& key : keys) command += " '" + key + "'";
    return std::system(command.c_str()) == 0;
  }

  void Signal(int signal) const { kill(pid_, signal); }

  // Writes to the terminal that is the program's standard input.
  void TypeOnTerminal(const std::string& text) const {
    if (terminal_ >= 0 && write(terminal_, text.data(), text.size()) < 0) return;
  }

  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static constexpr int kRunning = -1;
  static constexpr int kSignalled = -2;

 private:
  std::filesystem::path dir_;
  Clock::time_point start_;
  Display* display_ = nullptr;
  pid_t pid_ = -1;
  int terminal_ = -1;
  mutable int status_ = kRunning;
  mutable double end_ = 0;
};

}  // namespace vgaspin_window_test

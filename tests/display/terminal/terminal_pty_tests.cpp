// The terminal display in a pseudo-terminal that the test plays: the streams of each way of
// drawing decoded and compared with the capture, the terminal given back after every way out,
// and time kept while the terminal takes nothing.
#include <gtest/gtest.h>
#include <sixel.h>

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "../../support/png.h"
#include "../../support/program.h"
#include "pty.h"

using namespace vgaspin_test;
using namespace vgaspin_terminal_test;

namespace {

// An xterm started as a VT340 (sixel, 4 among its attributes), and kitty.
const TFakeTerminal kXtermVt340{"\x1b[?63;1;2;4;6;9;15;22c"};
const TFakeTerminal kKitty{"\x1b_Gi=31;OK\x1b\\\x1b[?62;c"};

// 80 x 24 cells of 8 x 16 pixels.
constexpr int kCols = 80, kRows = 24, kPixelWidth = 640, kPixelHeight = 384;

std::vector<std::filesystem::path> Captures(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What gives the terminal back, after the drawer's finish.
constexpr char kGivenBack[] = "\x1b[m\x1b[?7h\x1b[?25h\x1b[?1049l";

// The strings that start with `intro` and end with ST, in order, in the pictures sent whole:
// each in its synchronized update, before the terminal is given back. The last update is left
// out: the end may have cut it short, and then the way out ends its string and the update with
// the same bytes a whole picture ends with.
struct TPlaced {
  std::string sText;
  int nRow, nCol;  // the cell (1-based) of the last cursor move before it in its update, or 0
};
std::vector<TPlaced> PlacedStrings(const std::string& all, const std::string& intro) {
  std::vector<TPlaced> found;
  std::string output = all.substr(0, all.find(kGivenBack));
  const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l";
  output.resize(std::min(output.size(), output.rfind(begin)));
  for (size_t at = output.find(begin); at != std::string::npos; at = output.find(begin, at + 1)) {
    const size_t last = output.find(end, at);
    if (last == std::string::npos) break;
    const std::string frame = output.substr(at, last - at);
    for (size_t from = frame.find(intro); from != std::string::npos; from = frame.find(intro, from + 1)) {
      const size_t stop = frame.find("\x1b\\", from);
      if (stop == std::string::npos) break;
      int row = 0, col = 0;
      const size_t move = frame.rfind("\x1b[", from);
      if (move != std::string::npos && frame.find('H', move) < from) {
        row = std::atoi(frame.c_str() + move + 2);
        const size_t semicolon = frame.find(';', move);
        if (semicolon < frame.find('H', move)) col = std::atoi(frame.c_str() + semicolon + 1);
      }
      found.push_back({frame.substr(from, stop + 2 - from), row, col});
    }
  }
  return found;
}

std::vector<std::string> Strings(const std::string& all, const std::string& intro) {
  std::vector<std::string> texts;
  for (TPlaced& placed : PlacedStrings(all, intro)) texts.push_back(std::move(placed.sText));
  return texts;
}

std::map<std::string, std::string> Settings(std::map<std::string, std::string> more = {}) {
  more["VGASPIN_DISPLAY"] = "terminal";
  more["VGASPIN_CAPTURE"] = "out";
  more.try_emplace("VGASPIN_KEYS", "100:Esc");  // read once the opening has played
  return more;
}

uint32_t Rgb(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

// Each image is the part that changed, from a cell row's top and a cell column's left edge,
// placed with the cursor (the run goes on a second into the spinning, whose parts lie inside the
// picture): the screen they build up is, after each, the capture scaled.
TEST(TerminalSixel, TheStreamDecodesToTheCaptureScaled) {
  ScratchDir dir;
  dir.CopyAssets();
  PtyRun run(dir.path(), Settings({{"VGASPIN_KEYS", "6000:Esc"}}), kCols, kRows, kPixelWidth, kPixelHeight, kXtermVt340);
  const int status = run.Wait(40000);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto images = PlacedStrings(run.Output(), "\x1bP");
  ASSERT_GT(images.size(), 20u);
  // 23 rows of 16 pixels (the last row stays free), 4:3: 491 x 368.
  const int width = 491, height = 368, cellHeight = kPixelHeight / kRows, cellWidth = kPixelWidth / kCols;
  const int topRow = images[0].nRow, leftCol = images[0].nCol;
  std::vector<uint32_t> screen(size_t(width) * height, 0xFF000000u);  // nothing drawn yet
  const auto captures = Captures(dir / "out");
  size_t next = 0, matched = 0, bands = 0, narrower = 0;
  for (const TPlaced& image : images) {
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int w = 0, h = 0, colours = 0;
    std::string bytes = image.sText;
    ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()), &pixels, &w, &h,
                               &palette, &colours, nullptr),
              SIXEL_OK);
    const int top = (image.nRow - topRow) * cellHeight, left = (image.nCol - leftCol) * cellWidth;
    ASSERT_TRUE(top >= 0 && h > 0 && top + h <= height && left >= 0 && w > 0 && left + w <= width)
        << "a part of " << w << " x " << h << " at " << left << ", " << top;
    if (h < height) ++bands;
    if (w < width) ++narrower;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) screen[size_t(top + y) * width + left + x] = Rgb(palette + 3 * pixels[size_t(y) * w + x]);
    }
    free(pixels);
    free(palette);
    // The screen is one of the captures, in order: each terminal pixel shows the picture pixel
    // under its centre, within the sixel palette's percent steps.
    bool found = false;
    for (; next < captures.size() && !found; ++next) {
      TIndexedPng capture;
      ASSERT_TRUE(ReadIndexedPng(captures[next], &capture));
      found = true;
      for (int y = 0; y < height && found; ++y) {
        const int py = (2 * y + 1) * capture.nHeight / (2 * height);
        for (int x = 0; x < width; ++x) {
          const int px = (2 * x + 1) * capture.nWidth / (2 * width);
          const uint32_t want = capture.naPalette[capture.naPixels[size_t(py) * capture.nWidth + px]];
          if (!Near(screen[size_t(y) * width + x], want, 2)) {
            found = false;
            break;
          }
        }
      }
      if (found) ++matched;
    }
    ASSERT_TRUE(found) << "the screen after sixel image " << matched << " is none of the captures after the last one matched";
  }
  EXPECT_GT(bands, 0u) << "every image was the whole picture's height: nothing sent only the rows that changed";
  EXPECT_GT(narrower, 0u) << "every image was the whole picture's width: nothing sent only the columns that changed";
}

// The kitty graphics stream: chunks of base64 PNG, each whole picture placed over 64 x 24
// cells. Where the terminal answers that it edits an image's frame in place, a picture that
// differs only in its pixels is the rectangle that changed, written over the image at its
// position (the run goes on a second into the spinning, where those are the rule); elsewhere
// every picture goes whole. The screen they build up is, after each, one of the captures, in order.
struct TKittyCase {
  const char* szName;
  TFakeTerminal terminal;
  const char* szKeys;
  bool bRectangles;  // changed rectangles are expected
};

std::string Base64Decoded(const std::string& data) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : data) {
    const char* at = std::strchr(kDigits, c);
    if (c == '=' || !at || !c) continue;
    bits = bits << 6 | uint32_t(at - kDigits);
    if ((count += 6) >= 8) bytes.push_back(char((bits >> (count -= 8)) & 0xFF));
  }
  return bytes;
}

// The number after `key=` among a command's keys, or -1.
int KeyValue(const std::string& keys, const std::string& key) {
  for (size_t at = 0; at < keys.size();) {
    const size_t end = std::min(keys.find(',', at), keys.size());
    if (keys.compare(at, key.size() + 1, key + "=") == 0) return std::atoi(keys.c_str() + at + key.size() + 1);
    at = end + 1;
  }
  return -1;
}

TEST(TerminalKitty, TheStreamBuildsUpTheCaptures) {
  const TKittyCase cases[] = {
      {"kitty, which edits frames", {"\x1b_Gi=31;OK\x1b\\\x1b_Gi=32,r=1;OK\x1b\\\x1b[?62;c"}, "6000:Esc", true},
      {"a terminal that does not edit frames", kKitty, "100:Esc", false},
  };
  for (const TKittyCase& c : cases) {
    ScratchDir dir;
    dir.CopyAssets();
    PtyRun run(dir.path(), Settings({{"VGASPIN_KEYS", c.szKeys}}), kCols, kRows, kPixelWidth, kPixelHeight, c.terminal);
    const int status = run.Wait(40000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.szName << ": " << status;
    // Each image: whether it is whole, where it goes, its PNG.
    struct TImage {
      bool bWhole;
      int nX, nY;
      std::string sPng;
    };
    std::vector<TImage> images;
    std::string data, first;
    for (const std::string& chunk : Strings(run.Output(), "\x1b_G")) {
      const size_t semicolon = chunk.find(';');
      const std::string keys = chunk.substr(3, semicolon - 3);
      if (semicolon == std::string::npos) continue;  // a delete
      if (data.empty() && first.empty()) first = keys;
      // A rectangle's every chunk says it edits the frame: kitty takes one that does not for a new image.
      if (first.find("a=f") != std::string::npos) {
        EXPECT_NE(keys.find("a=f"), std::string::npos) << c.szName << ": " << keys;
        EXPECT_NE(keys.find("r=1"), std::string::npos) << c.szName << ": " << keys;
      }
      data += chunk.substr(semicolon + 1, chunk.size() - semicolon - 3);
      if (keys.find("m=0") == std::string::npos) continue;
      const bool whole = first.find("a=T") != std::string::npos;
      if (whole) {
        EXPECT_NE(first.find("f=100"), std::string::npos) << first;
        EXPECT_NE(first.find("c=64,r=24"), std::string::npos) << first;
      } else {
        EXPECT_NE(first.find("a=f"), std::string::npos) << first;
        EXPECT_NE(first.find("r=1"), std::string::npos) << first << ": not the frame shown";
        EXPECT_NE(first.find("f=100"), std::string::npos) << first;
      }
      images.push_back({whole, whole ? 0 : KeyValue(first, "x"), whole ? 0 : KeyValue(first, "y"), Base64Decoded(data)});
      data.clear();
      first.clear();
    }
    ASSERT_GT(images.size(), 20u) << c.szName;
    ASSERT_TRUE(images[0].bWhole) << c.szName << ": the first image is no whole picture";
    const auto captures = Captures(dir / "out");
    std::vector<uint32_t> screen;
    int width = 0, height = 0;
    size_t next = 0, rectangles = 0;
    for (size_t i = 0; i < images.size(); ++i) {
      FILE* file = fmemopen(images[i].sPng.data(), images[i].sPng.size(), "rb");
      TIndexedPng sent;
      ASSERT_TRUE(DecodeIndexedPng(file, &sent)) << c.szName << ": image " << i;
      std::fclose(file);
      ASSERT_TRUE(sent.bIndexed);
      if (images[i].bWhole) {
        width = sent.nWidth, height = sent.nHeight;
        screen.assign(size_t(width) * height, 0);
      } else {
        ++rectangles;
        ASSERT_TRUE(images[i].nX >= 0 && images[i].nY >= 0 && images[i].nX + sent.nWidth <= width &&
                    images[i].nY + sent.nHeight <= height)
            << c.szName << ": a rectangle of " << sent.nWidth << " x " << sent.nHeight << " at " << images[i].nX << ", "
            << images[i].nY;
      }
      for (int y = 0; y < sent.nHeight; ++y) {
        for (int x = 0; x < sent.nWidth; ++x) {
          screen[size_t(images[i].nY + y) * width + images[i].nX + x] =
              sent.naPalette[sent.naPixels[size_t(y) * sent.nWidth + x]];
        }
      }
      bool found = false;
      for (; next < captures.size() && !found; ++next) {
        TIndexedPng capture;
        ASSERT_TRUE(ReadIndexedPng(captures[next], &capture));
        found = capture.nWidth == width && capture.nHeight == height;
        for (size_t p = 0; found && p < screen.size(); ++p) found = capture.naPalette[capture.naPixels[p]] == screen[p];
      }
      ASSERT_TRUE(found) << c.szName << ": the screen after kitty image " << i
                         << " is none of the captures after the one before";
    }
    if (c.bRectangles) {
      EXPECT_GT(rectangles, 20u) << c.szName << ": the spinning object did not send only what changed";
    } else {
      EXPECT_EQ(rectangles, 0u) << c.szName << ": rectangles sent to a terminal that did not say it edits frames";
    }
  }
}

// A resize while the picture stands still (the opening's hold) draws it again at once in the
// new layout, though no new picture comes: 100 x 30 cells put the 80-column area at column 11.
// The 1.5 s are what is left of the hold, against the milliseconds a redraw takes: waited for
// the next picture instead, the layout would come about two seconds later.
TEST(TerminalResize, AStillPictureIsDrawnAgainInTheNewLayout) {
  ScratchDir dir;
  dir.CopyAssets();
  PtyRun run(dir.path(), {{"VGASPIN_DISPLAY", "terminal"}, {"VGASPIN_TERMINAL", "blocks"}}, kCols, kRows,
             kPixelWidth, kPixelHeight);
  ASSERT_TRUE(run.Read(20000, "\x1b[?2026l")) << "no picture drawn";
  ASSERT_TRUE(run.ReadUntilQuiet(400, 15000)) << "the picture never stood still";
  const size_t before = run.Output().size();
  run.Resize(100, 30, 800, 480);
  EXPECT_TRUE(run.Read(1500, "\x1b[1;11H", before)) << "not drawn again after the resize";
  EXPECT_NE(run.Output().find("\x1b[2J", before), std::string::npos) << "the screen is not cleared for the new layout";
  run.Signal(SIGTERM);
  run.Wait(10000);
}

// How a run ends, and what its status must say.
struct TEnding {
  const char* szName;
  int nSignal;        // sent to the process, or 0 for Ctrl+C typed
  int nExitStatus;    // the status it exits with, -1 when the signal ends it, -2 for either
  bool bStalled = false;  // the terminal reads nothing for 2 s before: the end cuts a picture short
};

// From the first picture on, block drawing sends no string: every synchronized update is ended
// once, and an ST comes only where the way out ends a picture the end cut short, just before
// the update's end. kitty logs either one with nothing to end as an error in the stream.
void ExpectUpdatesEndOnce(const std::string& out, const char* szName) {
  const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l", st = "\x1b\\";
  bool open = false;
  for (size_t at = out.find(begin); at < out.size(); ++at) {
    if (out.compare(at, begin.size(), begin) == 0) {
      EXPECT_FALSE(open) << szName << ": an update begun inside another at byte " << at;
      open = true;
    } else if (out.compare(at, end.size(), end) == 0) {
      EXPECT_TRUE(open) << szName << ": an update's end with none begun, at byte " << at;
      open = false;
    } else if (out.compare(at, st.size(), st) == 0) {
      EXPECT_TRUE(open && out.compare(at + st.size(), end.size(), end) == 0)
          << szName << ": an ST with nothing to end, at byte " << at;
    }
  }
  EXPECT_FALSE(open) << szName << ": the last update is never ended";
}

TEST(TerminalRestore, EveryWayOutGivesTheTerminalBack) {
  const TEnding endings[] = {
      {"Ctrl+C", 0, 130},
      {"SIGTERM", SIGTERM, -2},
      {"SIGHUP", SIGHUP, 129},
      {"SIGUSR1, which would end the program raw", SIGUSR1, 128 + SIGUSR1},
      {"SIGALRM", SIGALRM, 128 + SIGALRM},
      {"SIGXCPU (a processor time limit)", SIGXCPU, 128 + SIGXCPU},
      {"a crash (SIGABRT)", SIGABRT, -1},
      {"SIGTERM while the terminal reads nothing", SIGTERM, -2, true},
  };
  for (const TEnding& ending : endings) {
    ScratchDir dir;
    dir.CopyAssets();
    PtyRun run(dir.path(), {{"VGASPIN_DISPLAY", "terminal"}, {"VGASPIN_TERMINAL", "blocks"}}, kCols, kRows,
               kPixelWidth, kPixelHeight);
    ASSERT_TRUE(run.Read(20000, "\x1b[?2026l")) << ending.szName << ": no picture drawn";
    const termios during = run.Modes();
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << ending.szName;
    if (ending.bStalled) {
      run.Read(5000);  // the opening plays for 4 s: into the spin, which draws a new picture every frame
      std::this_thread::sleep_for(std::chrono::seconds(2));  // the pty's buffer fills, unread
    }
    if (ending.nSignal) {
      run.Signal(ending.nSignal);
    } else {
      run.Type("\x03");
    }
    // Still unread while the end stops the writer: the way out waits for room, for 1 s at most.
    if (ending.bStalled) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const int status = run.Wait(10000);
    if (ending.nExitStatus >= 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == ending.nExitStatus) << ending.szName << ": " << status;
    } else if (ending.nExitStatus == -2) {
      EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) != 0) || (WIFSIGNALED(status) && WTERMSIG(status) == ending.nSignal))
          << ending.szName << ": " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.nSignal) << ending.szName << ": " << status;
    }
    const std::string& out = run.Output();
    const size_t lastPicture = out.rfind("\x1b[?2026h");
    ASSERT_NE(lastPicture, std::string::npos);
    ExpectUpdatesEndOnce(out, ending.szName);
    const size_t left = out.find("\x1b[?1049l", lastPicture);
    EXPECT_NE(left, std::string::npos) << ending.szName << ": the alternate screen is not left";
    EXPECT_NE(out.find("\x1b[?25h", lastPicture), std::string::npos) << ending.szName << ": no cursor";
    if (ending.nSignal == 0) {  // what the run says of its end comes on the normal screen
      EXPECT_NE(out.find("vgaspin:", left), std::string::npos) << ending.szName << ": no message after the picture";
    }
    const termios after = run.Modes();
    EXPECT_EQ(after.c_lflag, run.InitialModes().c_lflag) << ending.szName;
    EXPECT_EQ(after.c_iflag, run.InitialModes().c_iflag) << ending.szName;
    EXPECT_EQ(after.c_cc[VSUSP], run.InitialModes().c_cc[VSUSP]) << ending.szName;
  }
}

// A terminal that stops reading in the middle of the spin (a stalled link, a frozen window)
// cannot hold the end: SIGTERM ends the run with its status, the trace and the recording whole.
// The 10 s are a bound only a hang reaches: the terminal's restore is given 1 s.
TEST(TerminalRestore, ATerminalThatStopsReadingCannotHoldTheEnd) {
  ScratchDir dir;
  dir.CopyAssets();
  PtyRun run(dir.path(), {{"VGASPIN_DISPLAY", "terminal"}, {"VGASPIN_TERMINAL", "blocks"},
                          {"VGASPIN_TRACE", "trace.jsonl"}, {"VGASPIN_RECORD", "run.gif"}},
             kCols, kRows, kPixelWidth, kPixelHeight);
  ASSERT_TRUE(run.Read(20000, "\x1b[?2026l")) << "no picture drawn";
  run.Read(5000);  // the opening plays for 4 s: into the spin, which draws a new picture every frame
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the pty's buffer fills, unread
  run.Signal(SIGTERM);
  const int status = run.WaitWithoutReading(10000);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << "status " << status;
  const std::vector<TraceEvent> trace = ReadTrace(dir / "trace.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().ev(), "exit");
  EXPECT_EQ(trace.back().fields.at("status"), "143");
  std::ifstream gif(dir / "run.gif", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(gif)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 6u) << "no recording";
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_EQ(bytes.back(), ';') << "the GIF's trailer is missing";
}

// A failure path goes to text mode first: its message and its key wait are on the normal screen.
TEST(TerminalRestore, AFailurePathSpeaksOnTheNormalScreen) {
  ScratchDir dir;
  dir.CopyAsset("intro.res");
  dir.CopyAsset("exit.res");  // and no object.res
  PtyRun run(dir.path(), {{"VGASPIN_DISPLAY", "terminal"}, {"VGASPIN_TERMINAL", "blocks"}}, kCols, kRows,
             kPixelWidth, kPixelHeight);
  ASSERT_TRUE(run.Read(20000, "object.res")) << run.Output();
  const size_t left = run.Output().find("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << "the alternate screen is not left";
  EXPECT_GT(run.Output().find("object.res"), left) << "the message went to the alternate screen";
  run.Type("x");
  const int status = run.Wait(10000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(run.Modes().c_lflag, run.InitialModes().c_lflag);
}

// A terminal that takes nothing for seconds (a stalled link) holds up pictures, never time:
// the program's steps (the delays begun, the key read, the end) come when they come in the
// headless run's virtual time, the same run without any display.
TEST(TerminalTime, ASlowTerminalDropsPicturesNotTime) {
  ScratchDir reference;
  reference.CopyAssets();
  ASSERT_EQ(RunProgram(reference.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_TRACE", "trace.jsonl"},
                                          {"VGASPIN_KEYS", "100:Esc"}}).status, 0);
  ScratchDir dir;
  dir.CopyAssets();
  PtyRun run(dir.path(), {{"VGASPIN_DISPLAY", "terminal"}, {"VGASPIN_TERMINAL", "blocks"},
                          {"VGASPIN_TRACE", "trace.jsonl"}, {"VGASPIN_KEYS", "100:Esc"}},
             kCols, kRows, kPixelWidth, kPixelHeight);
  std::this_thread::sleep_for(std::chrono::seconds(7));  // nothing read meanwhile
  const int status = run.Wait(30000);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto steps = [](const std::filesystem::path& file) {
    std::vector<std::pair<std::string, double>> found;
    for (const TraceEvent& event : ReadTrace(file)) {
      if (event.ev() == "delay" || event.ev() == "key" || event.ev() == "exit") found.push_back({event.ev(), event.Number("t")});
    }
    return found;
  };
  const auto want = steps(reference / "trace.jsonl"), got = steps(dir / "trace.jsonl");
  ASSERT_EQ(got.size(), want.size());
  ASSERT_GE(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first);
    // Never before the headless run's time; after it only by what a busy machine is late,
    // far less than the 7 s the terminal held up (which a held-up clock would add).
    EXPECT_GE(got[i].second, want[i].second - 1.0) << got[i].first << " " << i;
    EXPECT_LT(got[i].second, want[i].second + 3000.0) << got[i].first << " " << i;
  }
}

// Bytes a second while the object spins, each way in an 80 x 24 terminal of 8 x 16 pixel cells.
TEST(TerminalCost, BytesSentASecondByEachWayOfDrawing) {
  for (const char* drawing : {"blocks", "kitty", "sixel"}) {
    ScratchDir dir;
    dir.CopyAssets();
    PtyRun run(dir.path(), {{"VGASPIN_DISPLAY", "terminal"}, {"VGASPIN_TERMINAL", drawing}}, 80, 24, 640, 384);
    run.Read(6500);
    const size_t before = run.Output().size();
    run.Read(4000);
    const double perSecond = double(run.Output().size() - before) / 4.0;
    std::cout << drawing << ": " << perSecond / 1000 << " kB/s\n";
    RecordProperty(std::string(drawing) + "_bytes_per_second", int(perSecond));
    EXPECT_GT(perSecond, 1000.0) << drawing << ": the spinning object is not being drawn";
    run.Signal(SIGINT);
    run.Wait(5000);
  }
}

}  // namespace

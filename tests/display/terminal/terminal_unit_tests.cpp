// The terminal display's parts on their own: reading the terminal's replies, decoding keys,
// the picture's area of cells, the 256-colour codes.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "display/terminal/terminal.h"

namespace {

struct TReplyCase {
  const char* szName;
  std::string sReplies;
  bool bSixel, bKitty, bTrueColour, bAnswered;
  int nCellWidth, nCellHeight, nWindowWidth, nWindowHeight;
  std::string sRest;
  bool bKittyFrames;
};

TEST(TerminalDetection, CannedRepliesGiveTheAbilities) {
  const TReplyCase cases[] = {
      {"xterm -ti vt340: sixel, sizes, 24-bit colour",
       "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[4;480;800t\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c", true, false, true, true,
       10, 20, 800, 480, "", false},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1bP1$r48:2:1:2:3m\x1b\\\x1b[6;17;8t\x1b[?62;c", false, true, true, true, 8, 17,
       0, 0, "", false},
      {"kitty, which edits frames", "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32,r=1;OK\x1b\\\x1b[?62;c", false, true, false, true, 0, 0,
       0, 0, "", true},
      {"a kitty graphics terminal without frames", "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;ENOTSUP:no frames\x1b\\\x1b[?62;c", false,
       true, false, true, 0, 0, 0, 0, "", false},
      {"kitty refusing the format", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;c", false, false, false, true, 0, 0, 0, 0, "", false},
      {"neither: a plain VT220", "\x1bP0$r\x1b\\\x1b[?62;1;6c", false, false, false, true, 0, 0, 0, 0, "", false},
      {"no reply at all", "", false, false, false, false, 0, 0, 0, 0, "", false},
      {"keys typed among the replies are kept", "a\x1b[A\x1b[?62;4cb", true, false, false, true, 0, 0, 0, 0,
       "a\x1b[Ab", false},
      {"a reply cut short is left for the keys", "\x1b[?62;4", false, false, false, false, 0, 0, 0, 0, "\x1b[?62;4", false},
  };
  for (const TReplyCase& c : cases) {
    TTerminalAbilities abilities;
    std::string rest;
    ParseTerminalReplies(c.sReplies, &abilities, &rest);
    EXPECT_EQ(abilities.bSixel, c.bSixel) << c.szName;
    EXPECT_EQ(abilities.bKitty, c.bKitty) << c.szName;
    EXPECT_EQ(abilities.bTrueColour, c.bTrueColour) << c.szName;
    EXPECT_EQ(abilities.bAnswered, c.bAnswered) << c.szName;
    EXPECT_EQ(abilities.nCellWidth, c.nCellWidth) << c.szName;
    EXPECT_EQ(abilities.nCellHeight, c.nCellHeight) << c.szName;
    EXPECT_EQ(abilities.nWindowWidth, c.nWindowWidth) << c.szName;
    EXPECT_EQ(abilities.nWindowHeight, c.nWindowHeight) << c.szName;
    EXPECT_EQ(rest, c.sRest) << c.szName;
    EXPECT_EQ(abilities.bKittyFrames, c.bKittyFrames) << c.szName;
  }
}

TEST(TerminalDetection, TheBestWayOfDrawingIsChosen) {
  TTerminalAbilities both, kitty, none;
  both.bSixel = both.bKitty = true;
  kitty.bKitty = true;
  EXPECT_EQ(ChooseDrawing(both, false), ETerminalDrawing::Sixel);
  EXPECT_EQ(ChooseDrawing(kitty, false), ETerminalDrawing::Kitty);
  EXPECT_EQ(ChooseDrawing(none, false), ETerminalDrawing::Blocks);
  EXPECT_EQ(ChooseDrawing(both, true), ETerminalDrawing::Blocks);  // inside tmux
}

// A forced way of drawing against the terminal's canned answers, COLORTERM and tmux.
TEST(TerminalDetection, AForcedWayTheTerminalLacksFallsBackOrIsRefused) {
  const std::string kXterm = "\x1bP0$r\x1b\\\x1b[?64;1;2;6;9;15;22c";  // no sixel, no kitty, no colour read back
  const std::string kKitty = "\x1b_Gi=31;OK\x1b\\\x1bP1$r48:2:1:2:3m\x1b\\\x1b[?62;c";
  const std::string kKittyFrames = "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32,r=1;OK\x1b\\\x1bP1$r48:2:1:2:3m\x1b\\\x1b[?62;c";
  const std::string kMlterm = "\x1bP1$r48;5;16m\x1b\\\x1b[?63;1;2;3;4;7;29c";  // sixel; the colour read back wrong
  struct TCase {
    const char* szName;
    std::string sReplies;
    const char* szAsked;
    const char* szColorTerm;
    ETmuxPassthrough eTmux;
    ETerminalDrawing eDrawing;
    bool bPassthrough, bTrueColour, bNotice, bRefused;
    bool bKittyFrames;  // only the changed rectangles go
  };
  const TCase cases[] = {
      {"kitty forced in xterm", kXterm, "kitty", nullptr, ETmuxPassthrough::NotInTmux, ETerminalDrawing::Blocks,
       false, false, true, false, false},
      {"sixel forced in kitty", kKitty, "sixel", nullptr, ETmuxPassthrough::NotInTmux, ETerminalDrawing::Blocks,
       false, true, true, false, false},
      {"kitty forced in kitty", kKitty, "kitty", nullptr, ETmuxPassthrough::NotInTmux, ETerminalDrawing::Kitty,
       false, true, false, false, false},
      {"kitty forced in kitty, which edits frames", kKittyFrames, "kitty", nullptr,
       ETmuxPassthrough::NotInTmux, ETerminalDrawing::Kitty, false, true, false, false, true},
      {"kitty chosen by itself, which edits frames", kKittyFrames, "", nullptr,
       ETmuxPassthrough::NotInTmux, ETerminalDrawing::Kitty, false, true, false, false, true},
      {"kitty forced in mlterm", kMlterm, "kitty", "truecolor", ETmuxPassthrough::NotInTmux,
       ETerminalDrawing::Blocks, false, true, true, false, false},
      {"mlterm chosen by itself: sixel, and 24 bits by COLORTERM", kMlterm, "", "truecolor",
       ETmuxPassthrough::NotInTmux, ETerminalDrawing::Sixel, false, true, false, false, false},
      {"COLORTERM=24bit", kXterm, "blocks", "24bit", ETmuxPassthrough::NotInTmux, ETerminalDrawing::Blocks, false,
       true, false, false, false},
      {"COLORTERM of another kind", kXterm, "blocks", "yes", ETmuxPassthrough::NotInTmux, ETerminalDrawing::Blocks,
       false, false, false, false, false},
      {"no answer at all: the forced way is trusted", "", "kitty", nullptr, ETmuxPassthrough::NotInTmux,
       ETerminalDrawing::Kitty, false, false, false, false, true},
      {"kitty in tmux with passthrough", "", "kitty", nullptr, ETmuxPassthrough::Allowed, ETerminalDrawing::Kitty, true,
       true, false, false, true},
      {"sixel in tmux with passthrough", "", "sixel", nullptr, ETmuxPassthrough::Allowed, ETerminalDrawing::Sixel, true,
       true, false, false, false},
      {"kitty in tmux without passthrough", "", "kitty", nullptr, ETmuxPassthrough::Off, ETerminalDrawing::Blocks,
       false, true, false, true, false},
      {"tmux chosen by itself: blocks", "", "", nullptr, ETmuxPassthrough::Off, ETerminalDrawing::Blocks, false, true,
       false, false, false},
  };
  for (const TCase& c : cases) {
    TTerminalAbilities abilities;
    std::string rest;
    ParseTerminalReplies(c.sReplies, &abilities, &rest);
    const TDrawingChoice choice = DecideDrawing(abilities, c.szAsked, c.szColorTerm, c.eTmux);
    EXPECT_EQ(choice.eDrawing, c.eDrawing) << c.szName;
    EXPECT_EQ(choice.bTmuxPassthrough, c.bPassthrough) << c.szName;
    EXPECT_EQ(choice.bTrueColour, c.bTrueColour) << c.szName;
    if (choice.eDrawing == ETerminalDrawing::Kitty) {
      EXPECT_EQ(choice.bKittyFrames, c.bKittyFrames) << c.szName;
    }
    EXPECT_EQ(!choice.sNotice.empty(), c.bNotice) << c.szName << ": " << choice.sNotice;
    EXPECT_EQ(!choice.sRefusal.empty(), c.bRefused) << c.szName << ": " << choice.sRefusal;
    if (c.bRefused) {
      EXPECT_NE(choice.sRefusal.find("allow-passthrough on"), std::string::npos) << c.szName << ": the setting is named";
    }
  }
}

// A terminal that reports 20000 x 20000 cells (or cells of thousands of pixels) is taken at no
// more than a picture can use: the drawers' strings stay within what can be had.
TEST(TerminalSize, AHugeReportedSizeIsCapped) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  winsize huge{20000, 20000, 60000, 60000};
  ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &huge), 0);
  const TTerminalSize size = ReadTerminalSize(slave, TTerminalAbilities{});
  EXPECT_LE(size.nCols, kMaxTerminalCols);
  EXPECT_LE(size.nRows, kMaxTerminalRows);
  EXPECT_GE(size.nCellWidth, 1);
  EXPECT_GE(size.nCellHeight, 1);
  EXPECT_LE(size.nCols * size.nCellWidth, kMaxTerminalPixelsAcross);
  EXPECT_LE(size.nRows * size.nCellHeight, kMaxTerminalPixelsDown);
  winsize usual{50, 160, 1600, 1000};  // rows, columns, pixels across, down
  ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &usual), 0);
  const TTerminalSize kept = ReadTerminalSize(slave, TTerminalAbilities{});
  EXPECT_EQ(kept.nCols, 160);
  EXPECT_EQ(kept.nRows, 50);
  EXPECT_EQ(kept.nCellWidth, 10);
  EXPECT_EQ(kept.nCellHeight, 20);
  close(master);
  close(slave);
}

TEST(TerminalDetection, TmuxPassthroughWrapsOnlyTheGraphicsStrings) {
  std::string out;
  WrapForTmux("\x1b[H\x1b_Ga=T;AAAA\x1b\\\x1b[2;3H\x1bPq#0!9~\x1b\\text", &out);
  EXPECT_EQ(out, "\x1b[H\x1bPtmux;\x1b\x1b_Ga=T;AAAA\x1b\x1b\\\x1b\\\x1b[2;3H"
                 "\x1bPtmux;\x1b\x1bPq#0!9~\x1b\x1b\\\x1b\\text");
}

// The query over a socket pair standing in for the terminal: the replies end the wait as soon
// as the device attributes come; silence ends it at the timeout.
TEST(TerminalDetection, QueryWaitsOnlyUntilTheLastReplyOrTheTimeout) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string answer = "\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
  ASSERT_EQ(write(pair[1], answer.data(), answer.size()), ssize_t(answer.size()));
  auto start = std::chrono::steady_clock::now();
  std::string rest;
  // A timeout far beyond what a busy machine takes to pass the replies on: only waiting it out
  // reaches half of it.
  TTerminalAbilities abilities = QueryTerminal(pair[0], pair[0], 30000, &rest);
  EXPECT_TRUE(abilities.bKitty);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15000));
  char sent[256] = {};
  const ssize_t n = read(pair[1], sent, sizeof sent - 1);
  EXPECT_EQ(std::string(sent, size_t(n > 0 ? n : 0)), kTerminalQueries);

  start = std::chrono::steady_clock::now();
  abilities = QueryTerminal(pair[0], pair[0], 100, &rest);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(abilities.bAnswered);
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::milliseconds(10000));  // ended by the timeout, not a hang
  close(pair[0]);
  close(pair[1]);
}

struct TKeyCase {
  const char* szBytes;
  std::vector<int> naCodes;
};

TEST(TerminalKeys, BytesBecomeDosCodes) {
  const TKeyCase cases[] = {
      {"a", {'a'}}, {"\r", {13}}, {"\x7f", {8}}, {"\t", {9}}, {"\x01", {1}}, {"Z~ ", {'Z', '~', ' '}},
      {"\x1b[A", {0, 0x48}}, {"\x1b[B", {0, 0x50}}, {"\x1b[C", {0, 0x4D}}, {"\x1b[D", {0, 0x4B}},
      {"\x1bOA", {0, 0x48}}, {"\x1b[H", {0, 0x47}}, {"\x1b[F", {0, 0x4F}}, {"\x1b[1;5A", {0, 0x8D}},
      {"\x1b[2~", {0, 0x52}}, {"\x1b[3~", {0, 0x53}}, {"\x1b[5~", {0, 0x49}}, {"\x1b[6;5~", {0, 0x76}},
      {"\x1bOP", {0, 0x3B}}, {"\x1b[15~", {0, 0x3F}}, {"\x1b[21~", {0, 0x44}}, {"\x1b[1;2P", {0, 0x54}},
      {"\x1b[15;5~", {0, 0x62}}, {"\x1b[24~", {0, 0x86}}, {"\x1b[Z", {0, 0x0F}}, {"\x1bx", {0, 0x2D}},
      {"\x1b\x1b", {27}},  // the second ESC waits to be told apart
      {"\xc3\xa9!", {'!'}},  // not in DOS's character set
      {"\x1b[?62;4c\x1b_Gi=31;OK\x1b\\q", {'q'}},  // late replies are no keys
  };
  for (const TKeyCase& c : cases) {
    TKeyInput input;
    std::vector<int> codes;
    DecodeKeys(&input, c.szBytes, 0, &codes);
    EXPECT_EQ(codes, c.naCodes) << "bytes: " << testing::PrintToString(std::string(c.szBytes));
  }
}

TEST(TerminalKeys, ALoneEscapeIsToldFromASequenceByTheWait) {
  TKeyInput input;
  std::vector<int> codes;
  DecodeKeys(&input, "\x1b", 1000, &codes);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(KeyDeadline(input), 1000 + kLoneEscapeNs);
  DecodeKeys(&input, {}, 1000 + kLoneEscapeNs - 1, &codes);
  EXPECT_TRUE(codes.empty());
  DecodeKeys(&input, {}, 1000 + kLoneEscapeNs, &codes);
  EXPECT_EQ(codes, std::vector<int>{27});
  EXPECT_EQ(KeyDeadline(input), -1);

  // A sequence arriving in two parts within the wait is one key.
  codes.clear();
  DecodeKeys(&input, "\x1b[", 5000, &codes);
  DecodeKeys(&input, "B", 5000 + kLoneEscapeNs / 2, &codes);
  EXPECT_EQ(codes, (std::vector<int>{0, 0x50}));

  // Escape, then '[' typed after the wait: two keys.
  codes.clear();
  DecodeKeys(&input, "\x1b", 9000, &codes);
  DecodeKeys(&input, {}, 9000 + kLoneEscapeNs, &codes);
  DecodeKeys(&input, "[", 9000 + 2 * kLoneEscapeNs, &codes);
  EXPECT_EQ(codes, (std::vector<int>{27, '['}));
}

TEST(TerminalLayout, ThePictureTakesTheLargest43AreaOfCells) {
  struct TCase {
    TTerminalSize size;
    TCellArea area;
  } cases[] = {
      {{80, 24, 10, 20}, {8, 0, 64, 24}},    // wide: as tall as the terminal
      {{100, 30, 10, 20}, {10, 0, 80, 30}},
      {{40, 40, 10, 20}, {0, 12, 40, 15}},   // tall: as wide as the terminal, centred
      {{80, 24, 8, 17}, {6, 0, 68, 24}},     // the cell's own shape
      {{1, 1, 10, 20}, {0, 0, 1, 1}},
  };
  for (const TCase& c : cases) {
    const TCellArea area = PictureCells(c.size, c.size.nRows);
    EXPECT_EQ(area.nCol, c.area.nCol) << c.size.nCols << "x" << c.size.nRows;
    EXPECT_EQ(area.nRow, c.area.nRow) << c.size.nCols << "x" << c.size.nRows;
    EXPECT_EQ(area.nCols, c.area.nCols) << c.size.nCols << "x" << c.size.nRows;
    EXPECT_EQ(area.nRows, c.area.nRows) << c.size.nCols << "x" << c.size.nRows;
  }
}

// The characters a drawer's output writes, escape sequences left out.
int CellsWritten(const std::string& out) {
  int cells = 0;
  for (size_t at = 0; at < out.size();) {
    if (out[at] == '\x1b') {
      at = out.find_first_of("mHJhl", at + 2) + 1;  // the sequences blocks sends end so
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(out[at]);
    at += c < 0x80 ? 1 : 3;  // a space, or the upper half block
    ++cells;
  }
  return cells;
}

// Half blocks send only what changed: a second picture that differs in a 10 x 10 corner
// rewrites the two cells over it (each 5 x 8.3 pixels of two halves, 64 x 24 cells in 80 x 24),
// and so does a fourth that puts the corner back.
TEST(TerminalBlocks, OnlyTheCellsThatChangedAreSent) {
  static uint8_t pixels[320 * 400];
  static uint8_t dac[256][3];
  std::fill(std::begin(pixels), std::end(pixels), 1);
  dac[1][0] = 40, dac[2][1] = 50;
  const TShownPicture picture{0x13, 0, 320, 400, 2, 70.086, pixels, dac};
  std::string error, first, second, third;
  SetBlocksTrueColour(true);
  ASSERT_TRUE(gBlocksDrawer.Layout(TTerminalSize{80, 24, 10, 20}, &error));
  gBlocksDrawer.Draw(picture, &first);
  EXPECT_EQ(CellsWritten(first), 64 * 24);
  for (int y = 0; y < 10; ++y) std::fill_n(pixels + y * 320, 10, 2);
  gBlocksDrawer.Draw(picture, &second);
  EXPECT_EQ(CellsWritten(second), 2);
  gBlocksDrawer.Draw(picture, &third);
  EXPECT_EQ(CellsWritten(third), 0);
  // The corner back as the first picture had it: told from the second picture, not the first.
  for (int y = 0; y < 10; ++y) std::fill_n(pixels + y * 320, 10, 1);
  std::string fourth;
  gBlocksDrawer.Draw(picture, &fourth);
  EXPECT_EQ(CellsWritten(fourth), 2) << "the picture kept to compare with is not the last one drawn";
  EXPECT_NE(first.find("\x1b[1;9H"), std::string::npos) << "a row starts with a move";
  EXPECT_EQ(first.find("\x1b[1;10H"), std::string::npos) << "cells in a row follow on without a move";
}

// The screen that blocks' output builds up: each cell's upper and lower colour (24-bit).
struct TBlocksScreen {
  int nCols, nRows;
  std::vector<uint32_t> naUpper, naLower;
  uint32_t nFg = 0, nBg = 0;
  int nCol = 0, nRow = 0;
  void Apply(const std::string& out) {
    for (size_t at = 0; at < out.size();) {
      if (out[at] == '\x1b') {
        const size_t end = out.find_first_of("mHJ", at + 2);
        const std::string params = out.substr(at + 2, end - at - 2);
        if (out[end] == 'H') {
          nRow = std::atoi(params.c_str()) - 1;
          nCol = std::atoi(params.c_str() + params.find(';') + 1) - 1;
        } else if (out[end] == 'm') {
          std::vector<int> n;
          for (size_t p = 0; p < params.size();) {
            n.push_back(std::atoi(params.c_str() + p));
            const size_t semi = params.find(';', p);
            p = semi == std::string::npos ? params.size() : semi + 1;
          }
          for (size_t i = 0; i + 4 < n.size(); i += 5) {
            const uint32_t colour = uint32_t(n[i + 2]) << 16 | uint32_t(n[i + 3]) << 8 | uint32_t(n[i + 4]);
            (n[i] == 38 ? nFg : nBg) = colour;
          }
        }
        at = end + 1;
        continue;
      }
      const bool space = out[at] == ' ';
      const size_t cell = size_t(nRow) * nCols + nCol;
      naUpper[cell] = space ? nBg : nFg;
      naLower[cell] = nBg;
      ++nCol;
      at += space ? 1 : 3;
    }
  }
};

// What blocks show is each half cell's average of the picture pixels whose centres fall in it,
// rounded, after every picture: the first, one with a changed band, one with a changed palette.
// In 80 x 24 the sums go packed in one word; in 4 x 1 (half cells of 20,000 pixels) they do not.
TEST(TerminalBlocks, EachHalfCellShowsItsPixelsAverage) {
  static uint8_t pixels[320 * 400];
  static uint8_t dac[256][3];
  uint32_t seed = 12345;
  auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (uint8_t& p : pixels) p = uint8_t(random() & 15);
  for (auto& entry : dac) entry[0] = uint8_t(random() & 63), entry[1] = uint8_t(random() & 63), entry[2] = uint8_t(random() & 63);
  const TShownPicture picture{0x13, 0, 320, 400, 2, 70.086, pixels, dac};
  SetBlocksTrueColour(true);
  for (const TTerminalSize size : {TTerminalSize{80, 24, 10, 20}, TTerminalSize{4, 1, 10, 20}}) {
    std::string error;
    ASSERT_TRUE(gBlocksDrawer.Layout(size, &error));
    const TCellArea area = PictureCells(size, size.nRows);
    TBlocksScreen screen{size.nCols, size.nRows, std::vector<uint32_t>(size_t(size.nCols) * size.nRows),
                         std::vector<uint32_t>(size_t(size.nCols) * size.nRows)};
    for (int step = 0; step < 3; ++step) {
      if (step == 1) {
        for (int y = 150; y < 230; ++y) std::fill_n(pixels + y * 320 + 100, 90, uint8_t(16 + y % 5));
      }
      if (step == 2) dac[3][1] ^= 21;
      std::string out;
      gBlocksDrawer.Draw(picture, &out);
      screen.Apply(out);
      const int halves = 2 * area.nRows;
      std::vector<uint64_t> sum(size_t(area.nCols) * halves * 3), count(size_t(area.nCols) * halves);
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 320; ++x) {
          const size_t half = size_t((2 * y + 1) * halves / 800) * area.nCols + size_t((2 * x + 1) * area.nCols / 640);
          for (int c = 0; c < 3; ++c) sum[3 * half + c] += WidenLevel(dac[pixels[y * 320 + x]][c]);
          ++count[half];
        }
      }
      int wrong = 0;
      for (int row = 0; row < area.nRows; ++row) {
        for (int col = 0; col < area.nCols; ++col) {
          for (int h = 0; h < 2; ++h) {
            const size_t half = size_t(2 * row + h) * area.nCols + col;
            uint32_t want = 0;
            for (int c = 0; c < 3; ++c) want = want << 8 | uint32_t((sum[3 * half + c] + count[half] / 2) / count[half]);
            const size_t cell = size_t(area.nRow + row) * size.nCols + area.nCol + col;
            if ((h ? screen.naLower[cell] : screen.naUpper[cell]) != want) ++wrong;
          }
        }
      }
      EXPECT_EQ(wrong, 0) << size.nCols << "x" << size.nRows << ", picture " << step;
    }
  }
}

// Against the nearest of all 240 cube and grey colours, by squared distance.
TEST(TerminalColours, The256ColourCodeIsTheNearest) {
  auto colour = [](int code, int* r, int* g, int* b) {
    if (code >= 232) {
      *r = *g = *b = 8 + 10 * (code - 232);
      return;
    }
    const int i = code - 16;
    auto level = [](int v) { return v ? 55 + 40 * v : 0; };
    *r = level(i / 36), *g = level(i / 6 % 6), *b = level(i % 6);
  };
  int worse = 0;
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        int best = 1 << 30;
        for (int code = 16; code < 256; ++code) {
          int cr, cg, cb;
          colour(code, &cr, &cg, &cb);
          best = std::min(best, (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b));
        }
        int cr, cg, cb;
        colour(NearestColourCode(r, g, b), &cr, &cg, &cb);
        const int got = (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
        // The cube's nearest level per channel is the nearest cube colour; the grey ramp is
        // judged by the channels' mean, which may miss a slightly nearer grey.
        if (got > best + 3 * 25) ++worse;
      }
    }
  }
  EXPECT_EQ(worse, 0);
}

}  // namespace

// The DAC palette through the ports, fades and rotations in memory, the retrace wait, text mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modex/modex.h"
#include "palette/palette.h"
#include "host/host.h"
#include "platform/platform.h"

namespace {

// Checks the palette calls against the emulated machine, which each test resets first because its
// DAC, clock and mode are global. Port calls are judged twice, by the accesses logged between
// StartIoLog and StopIoLog and by the levels that end up in gVga.naDac. Fades and rotations are
// judged on plain arrays, pre-filled with values that show which entries were written. The retrace
// tests move the emulated clock with AdvanceTo, call VRetraceSync, and compare the time and the
// retrace count with values read before the wait.
class Palette : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
};

// A palette with distinct, in-range entries: i -> (i & 63, (i * 7) & 63, 63 - (i >> 2)).
void FillPattern(TColor* palette, int count = 256, int salt = 0) {
  // Red and green repeat every 64 entries and blue tells the blocks apart: entry 0 is (0, 0, 63),
  // entry 64 is (0, 0, 47). The salt shifts red and green only, enough to tell a section from the
  // base palette.
  for (int i = 0; i < count; ++i)
    palette[i] = {uint8_t((i + salt) & 63), uint8_t(((i + salt) * 7) & 63), uint8_t(63 - (i >> 2))};
}

bool SameColour(TColor a, TColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

::testing::AssertionResult DacEntryIs(int index, TColor expected) {
  // Looks at the DAC's storage directly, so a write can be judged without relying on the read
  // calls and without adding accesses to a running log.
  const uint8_t* got = gVga.naDac[index];
  if (got[0] == expected.r && got[1] == expected.g && got[2] == expected.b)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "DAC entry " << index << ": expected (" << int(expected.r) << ", " << int(expected.g)
         << ", " << int(expected.b) << "), got (" << int(got[0]) << ", " << int(got[1]) << ", "
         << int(got[2]) << ")";
}

// The port traffic as (kind, port, value), without the memory-only fields.
struct TPortAccess {
  EIoKind eKind;
  uint32_t nPort;
  uint32_t nValue;
  bool operator==(const TPortAccess&) const = default;
};
// Keeps the order of the log, so comparing two vectors also checks the sequence of accesses.
std::vector<TPortAccess> PortAccesses(const std::vector<TIoEvent>& log) {
  std::vector<TPortAccess> out;
  for (const TIoEvent& e : log) out.push_back({e.eKind, e.nAddress, e.nValue});
  return out;
}

// The read that sees bit 3 set is the one at the start of the retrace; it takes a few port
// reads' worth of time at most.
void ExpectJustAfterStartOf(int64_t start) {
  // The window is [start, start + 10000 ns). A wait that returned during the previous retrace
  // fails the lower bound, and one that missed the start by more than 10 microseconds fails the
  // upper.
  const int64_t kFewReadsNs = 10000;
  EXPECT_GE(NowNs(), start);
  EXPECT_LT(NowNs(), start + kFewReadsNs) << "returned " << NowNs() - start << " ns after the start";
}

}  // namespace

TEST_F(Palette, EntryWritesIndexThenRedGreenBlue) {
  StartIoLog();
  SetPaletteEntry(5, 63, 0, 0);
  std::vector<TPortAccess> expected = {
      {EIoKind::OutByte, kPortDacWriteIndex, 5},
      {EIoKind::OutByte, kPortDacData, 63},
      {EIoKind::OutByte, kPortDacData, 0},
      {EIoKind::OutByte, kPortDacData, 0},
  };
  EXPECT_EQ(expected, PortAccesses(StopIoLog()));
  EXPECT_TRUE(DacEntryIs(5, {63, 0, 0}));

  // DAC levels end at 63, so a 99 left over means the call did not store that component.
  uint8_t r = 99, g = 99, b = 99;
  StartIoLog();
  GetPaletteEntry(5, &r, &g, &b);
  std::vector<TIoEvent> log = StopIoLog();
  EXPECT_EQ(63, r);
  EXPECT_EQ(0, g);
  EXPECT_EQ(0, b);
  // Must hold before the log is indexed below: one index write and three data reads.
  ASSERT_EQ(4u, log.size());
  EXPECT_EQ((TPortAccess{EIoKind::OutByte, kPortDacReadIndex, 5}), PortAccesses(log)[0]);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(EIoKind::InByte, log[i].eKind);
    EXPECT_EQ(kPortDacData, log[i].nAddress);
  }
}

TEST_F(Palette, EntryRoundTripsInBothForms) {
  // Entries 0 and 255 are the two ends of the table.
  struct Case {
    uint8_t index;
    TColor colour;
  } cases[] = {{0, {1, 2, 3}}, {5, {63, 0, 0}}, {128, {0, 63, 17}}, {255, {63, 63, 63}}};
  for (const Case& c : cases) {
    SetPaletteEntry(c.index, c.colour);
    EXPECT_TRUE(DacEntryIs(c.index, c.colour));
    TColor got = {99, 99, 99};
    GetPaletteEntry(c.index, &got);
    EXPECT_TRUE(SameColour(c.colour, got)) << "entry " << int(c.index);
  }
}

TEST_F(Palette, WholePaletteGoesOutWithOneIndexWrite) {
  TColor palette[256];
  FillPattern(palette);
  StartIoLog();
  SetPalette(palette);
  std::vector<TPortAccess> log = PortAccesses(StopIoLog());
  // One index write, then 256 * 3 = 768 data bytes. The DAC moves to the next entry after each
  // third byte, so the index is not sent again.
  ASSERT_EQ(1u + 768u, log.size());
  EXPECT_EQ((TPortAccess{EIoKind::OutByte, kPortDacWriteIndex, 0}), log[0]);
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(DacEntryIs(i, palette[i]));

  TColor back[256];
  std::memset(back, 0xEE, sizeof back);
  GetPalette(back);
  EXPECT_EQ(0, std::memcmp(palette, back, sizeof back));
}

TEST_F(Palette, SectionsTouchOnlyTheirEntries) {
  TColor base[256], section[5];
  FillPattern(base);
  SetPalette(base);
  FillPattern(section, 5, 40);
  // Replaces entries 10 to 14. Entry 10, for example, goes from (10, 6, 61) to (40, 24, 63), while
  // 9 and 15 must keep their base colours.
  SetPaletteSection(section, 10, 5);
  for (int i = 0; i < 256; ++i)
    EXPECT_TRUE(DacEntryIs(i, i >= 10 && i < 15 ? section[i - 10] : base[i]));

  TColor back[4];
  std::memset(back, 0xEE, sizeof back);
  // Reads entries 12 to 14 into back[0] to back[2], so back[0] is section[2]. The fourth element
  // keeps its 0xEE fill and shows that count is respected.
  GetPaletteSection(back, 12, 3);
  EXPECT_TRUE(SameColour(section[2], back[0]));
  EXPECT_TRUE(SameColour(section[4], back[2]));
  EXPECT_TRUE(SameColour({0xEE, 0xEE, 0xEE}, back[3])) << "beyond count";

  GetPaletteSection(back, 254, 2);
  EXPECT_TRUE(SameColour(base[255], back[1])) << "up to the last entry";
}

TEST_F(Palette, SectionOfCountZeroDoesNothing) {
  TColor base[256];
  FillPattern(base);
  SetPalette(base);
  TColor buffer[1] = {{0xEE, 0xEE, 0xEE}};
  // The empty log means that a count of 0 sends not even the index write.
  StartIoLog();
  SetPaletteSection(buffer, 7, 0);
  GetPaletteSection(buffer, 7, 0);
  EXPECT_TRUE(StopIoLog().empty());
  EXPECT_TRUE(SameColour({0xEE, 0xEE, 0xEE}, buffer[0]));
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(DacEntryIs(i, base[i]));
}

TEST_F(Palette, FadeScalesEveryLevelDownByLevelOver63) {
  // All 64 x 64 component and level pairs against floor(c x level / 63).
  for (int level = 0; level <= 63; ++level) {
    TColor source[256], destination[256];
    // Each channel runs through all 64 levels: red upwards, green downwards, and blue in steps of
    // 5, which is odd and so reaches every value modulo 64.
    for (int i = 0; i < 256; ++i)
      source[i] = {uint8_t(i & 63), uint8_t(63 - (i & 63)), uint8_t((i * 5) & 63)};
    FadePalette(source, destination, uint8_t(level));
    for (int i = 0; i < 256; ++i) {
      // The product comes before the division: 40 at level 32 is 1280 / 63 = 20, whereas dividing
      // the level first would give 0 for every level below 63.
      ASSERT_EQ(source[i].r * level / 63, destination[i].r) << "entry " << i << " level " << level;
      ASSERT_EQ(source[i].g * level / 63, destination[i].g) << "entry " << i << " level " << level;
      ASSERT_EQ(source[i].b * level / 63, destination[i].b) << "entry " << i << " level " << level;
    }
  }
}

TEST_F(Palette, FadeAtTheNamedLevels) {
  TColor source[256], destination[256];
  FillPattern(source);
  source[0] = {63, 1, 0};

  FadePalette(source, destination, 63);
  EXPECT_EQ(0, std::memcmp(source, destination, sizeof source)) << "level 63 copies";

  FadePalette(source, destination, 0);
  TColor black[256] = {};
  EXPECT_EQ(0, std::memcmp(black, destination, sizeof black)) << "level 0 is black";

  FadePalette(source, destination, 32);
  EXPECT_TRUE(SameColour({32, 0, 0}, destination[0])) << "level 32: 63 -> 32, 1 -> 0";

  // The product is a 16-bit signed value: 255 x 255 = 65025 reads as -511, and -511 / 63 = -8.
  source[1] = {255, 255, 0};
  // The division truncates toward zero, so -8.1 becomes -8, and storing that in a byte gives 256 -
  // 8 = 248.
  FadePalette(source, destination, 255);
  EXPECT_TRUE(SameColour({248, 248, 0}, destination[1]));
}

TEST_F(Palette, CountedFadeLeavesTheRestAlone) {
  TColor source[256], destination[256];
  FillPattern(source);
  // The count is a byte, so this form reaches at most entries 0 to 254: with count 255 the last
  // entry must keep its fill.
  struct Case {
    uint8_t count, level;
  } cases[] = {{3, 63}, {3, 32}, {0, 63}, {255, 10}};
  for (const Case& c : cases) {
    // Refilled for each case, or entries written by the case before would look like writes beyond
    // count.
    std::memset(destination, 0xEE, sizeof destination);
    FadePalette(source, destination, c.count, c.level);
    for (int i = 0; i < 256; ++i) {
      TColor expected = {0xEE, 0xEE, 0xEE};
      if (i < c.count)
        expected = {uint8_t(source[i].r * c.level / 63), uint8_t(source[i].g * c.level / 63),
                    uint8_t(source[i].b * c.level / 63)};
      ASSERT_TRUE(SameColour(expected, destination[i]))
          << "count " << int(c.count) << " level " << int(c.level) << " entry " << i;
    }
  }
}

TEST_F(Palette, RotationMovesColoursUpAndWrapsTheTop) {
  const TColor A = {1, 0, 0}, B = {2, 0, 0}, C = {3, 0, 0}, D = {4, 0, 0}, E = {5, 0, 0};
  const TColor X = {0xEE, 0xEE, 0xEE};  // the destination before the call
  // Entry i goes to (i + shift) % count: with count 4 and shift 3, A lands in entry 3 and B wraps
  // to 0. Only shifts from 1 to count write anything, so shift 0 leaves the destination as it was,
  // while shift = count copies. The fifth entry lies beyond count and stays X in each case.
  struct Case {
    const char* name;
    int16_t count, shift;
    TColor expected[5];
  } cases[] = {
      {"shift 1", 4, 1, {D, A, B, C, X}},
      {"shift 3", 4, 3, {B, C, D, A, X}},
      {"shift = count copies", 4, 4, {A, B, C, D, X}},
      {"shift 0 writes nothing", 4, 0, {X, X, X, X, X}},
      {"shift above count", 4, 5, {X, X, X, X, X}},
      {"negative shift", 4, -1, {X, X, X, X, X}},
      {"negative count", -4, 1, {X, X, X, X, X}},
      {"one entry", 1, 1, {A, X, X, X, X}},
  };
  const TColor source[5] = {A, B, C, D, E};
  for (const Case& c : cases) {
    TColor destination[5] = {X, X, X, X, X};
    RotatePalette(source, destination, c.count, c.shift);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(SameColour(c.expected[i], destination[i]))
          << c.name << ", entry " << i << ": expected " << int(c.expected[i].r) << ", got "
          << int(destination[i].r);
  }
}

TEST_F(Palette, RetraceWaitStartedInARetraceReturnsAtTheNextOne) {
  AdvanceTo(NextRetraceStartNs());
  ASSERT_TRUE(InRetrace());
  uint64_t retraces = RetraceCount();
  // Read after the clock has reached a retrace, so this is the start of the following one. The
  // wait has to let the current retrace end first; returning at once would leave the count
  // unchanged.
  int64_t next = NextRetraceStartNs();
  VRetraceSync();
  ExpectJustAfterStartOf(next);
  EXPECT_EQ(retraces + 1, RetraceCount());
  EXPECT_TRUE(InRetrace());
}

TEST_F(Palette, RetraceWaitStartedInTheDisplayReturnsAtTheNextStart) {
  AdvanceTo(NextRetraceStartNs());
  VRetraceSync();  // now just inside a retrace
  // Into the display period: half a frame on lies outside any retrace.
  int64_t start = NowNs();
  int64_t next = NextRetraceStartNs();
  // The clock stands just after a retrace start, so half the distance to the next start falls well
  // into the display period. The retrace count is taken only after this move.
  AdvanceTo(start + (next - start) / 2);
  ASSERT_FALSE(InRetrace());
  uint64_t retraces = RetraceCount();
  VRetraceSync();
  ExpectJustAfterStartOf(next);
  EXPECT_EQ(retraces + 1, RetraceCount());
  EXPECT_TRUE(InRetrace());
}

TEST_F(Palette, RetraceWaitPollsInputStatusOnly) {
  StartIoLog();
  VRetraceSync();
  std::vector<TIoEvent> log = StopIoLog();
  // Guards log.back() below, which needs at least one event.
  ASSERT_FALSE(log.empty());
  for (const TIoEvent& e : log) {
    EXPECT_EQ(EIoKind::InByte, e.eKind);
    EXPECT_EQ(kPortInputStatus1, e.nAddress);
  }
  EXPECT_TRUE(log.back().nValue & kStatusRetrace) << "returns on the read that saw bit 3 set";
}

// Unlogged, the wait passes the time of its reads in one step; it must end where the loop of
// reads ends (the logged wait is that loop), from anywhere in the frame, in both timings.
TEST_F(Palette, RetraceWaitInOneStepEndsWhereItsReadsEnd) {
  struct TCase {
    const char* szWhere;
    bool bModeX;    // 400-line Mode X timing, else mode 13h's
    int64_t tFrom;  // from the start of the second retrace, ns
  };
  const TCase kCases[] = {
      {"at a retrace's start", false, 0},
      {"inside a retrace", false, 20500},
      {"a read before a retrace's end", false, 63000},
      {"in the display", false, 400000},
      {"just before a retrace", false, 14260000},
      {"at a retrace's start, Mode X", true, 0},
      {"inside a retrace, Mode X", true, 31999},
      {"in the display, Mode X", true, 7000000},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.szWhere);
    int64_t now[2];
    uint64_t retraces[2];
    // Runs the same case twice, first unlogged and then logged, and keeps the results under index
    // 0 and 1.
    for (int logged = 0; logged < 2; ++logged) {
      // Both runs must begin from the same clock and mode; without the reset the second would
      // start where the first ended.
      ResetMachine();
      BiosSetMode(kBiosModeMCGA);
      if (c.bModeX) {
        SetXMode();
        XSetRectPixels();
      }
      AdvanceTo(NextRetraceStartNs());
      const int64_t from = NowNs() + c.tFrom;
      // Guards the table: if an offset reached past the next retrace start, the case would no
      // longer test the place its name gives.
      ASSERT_LT(from, NextRetraceStartNs()) << "the case lies within one frame";
      AdvanceTo(from);
      // Logging is what selects the read-by-read loop, so it has to be on before the first wait
      // and stay on through the second.
      if (logged) StartIoLog();
      VRetraceSync();
      VRetraceSync();  // the second from just inside the retrace the first found
      if (logged) StopIoLog();
      now[logged] = NowNs();
      retraces[logged] = RetraceCount();
    }
    // Compared to the nanosecond, so a single step that is off by even one read's time fails.
    EXPECT_EQ(now[0], now[1]);
    EXPECT_EQ(retraces[0], retraces[1]);
  }
}

TEST_F(Palette, SetTextIsBiosModeThree) {
  // Starts from another mode, so that mode 3 afterwards can only come from SetText.
  BiosSetMode(kBiosModeMCGA);
  SetText();
  EXPECT_EQ(kBiosModeText, gVga.nMode);
}

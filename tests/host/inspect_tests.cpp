// The inspector's panels' data, without a window: what the registers mean in the program's mode,
// mode 13h and text mode; the pages and planes against what a retrace shows; the palette's uses;
// the ring of recent events; the frame's report.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../engine/scene.h"
#include "host/consumer.h"
#include "host/host.h"
#include "host/inspect/inspect.h"
#include "model/model.h"
#include "modex/modex.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace {

// Sets up the emulated VGA with the program's own mode and drawing calls, then checks what the
// inspector makes of it. Register rows and the summary are held against expected words, pages and
// planes against the pixels a consumer kept at a retrace, palette uses against logged port writes,
// frame reports against a scene of three faces, and events against ones recorded by hand or by a
// run. The machine, the page variables and the switches for reports and events are global, so the
// fixtures reset them or turn them off around each test.
const TRegisterRow& Row(const std::vector<TRegisterRow>& rows, EUnit unit, int index) {
  for (const TRegisterRow& row : rows) {
    if (row.eUnit == unit && row.nIndex == index) return row;
  }
  // Static, so that the returned reference stays valid; the failure is recorded but the test goes
  // on.
  static const TRegisterRow kNone{};
  ADD_FAILURE() << UnitName(unit) << " " << index << " not listed";
  return kNone;
}

std::vector<TRegisterRow> Registers() {
  // DescribeRegisters writes into the buffer it is given and returns how many rows it filled, so
  // there must be room for the full number first.
  std::vector<TRegisterRow> rows(kRegisterRows);
  rows.resize(size_t(DescribeRegisters(rows.data())));
  return rows;
}

// Starts from mode 13h and changes it step by step, so the order matters: the end is 400 rows of
// one scan line without chain-4, where mode 13h has 200 rows of two.
void ProgramMode() {
  SetStandardMCGA();
  SetXMode();
  XSetHighRes();
}
void Mode13h() { SetStandardMCGA(); }
void TextMode() { SetText(); }

// Sizes are in pixels for the graphics modes and in characters for text. A meaning is a unit, a
// register index and words that must occur somewhere in that register's row.
struct TModeCase {
  const char* szName;
  void (*Enter)();
  bool bGraphics, bChain4;
  int nWidth, nRows, nScanLinesPerRow;
  const char* szModeWords;
  // Meanings, by register, that the mode must show.
  std::vector<std::tuple<EUnit, int, std::string>> vMeanings;
};

class RegisterMeanings : public ::testing::TestWithParam<TModeCase> {
 protected:
  void SetUp() override { ResetMachine(); }
};

TEST_P(RegisterMeanings, SayWhatThePictureIs) {
  const TModeCase& c = GetParam();
  c.Enter();
  const TPictureSummary s = SummariseRegisters();
  EXPECT_EQ(s.bGraphics, c.bGraphics);
  EXPECT_EQ(s.bChain4, c.bChain4);
  EXPECT_EQ(s.nWidth, c.nWidth);
  EXPECT_EQ(s.nRows, c.nRows);
  // Rows times scan lines comes to 400 in each case: 400 x 1, 200 x 2 and 25 x 16.
  EXPECT_EQ(s.nScanLinesPerRow, c.nScanLinesPerRow);
  EXPECT_NEAR(s.rRefreshHz, 70.086, 0.01);  // all three run 400 lines at 70 Hz
  EXPECT_NE(std::string(s.szMode).find(c.szModeWords), std::string::npos) << s.szMode;
  const std::vector<TRegisterRow> rows = Registers();
  EXPECT_EQ(rows.size(), size_t(kRegisterRows));
  for (const auto& [unit, index, words] : c.vMeanings) {
    const TRegisterRow& row = Row(rows, unit, index);
    EXPECT_NE(std::string(row.szMeaning).find(words), std::string::npos)
        << UnitName(unit) << " " << index << " (" << (row.szName ? row.szName : "") << "): " << row.szMeaning;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RegisterMeanings,
    ::testing::Values(
        TModeCase{"ModeX", ProgramMode, true, false, 320, 400, 1, "Mode X",
                  {{EUnit::Sequencer, 2, "planes 0 1 2 3"},
                   {EUnit::Sequencer, 4, "chain-4 off"},
                   {EUnit::Crtc, 0x01, "320 pixels wide"},
                   {EUnit::Crtc, 0x09, "1 scan line a row"},
                   {EUnit::Crtc, 0x12, "400 scan lines shown"},
                   {EUnit::Crtc, 0x14, "doubleword addressing off"},
                   {EUnit::Crtc, 0x17, "byte addressing"},
                   {EUnit::Misc, 0, "(400 lines)"}}},
        TModeCase{"Mode13h", Mode13h, true, true, 320, 200, 2, "mode 13h",
                  {{EUnit::Sequencer, 4, "chain-4 on"},
                   {EUnit::Crtc, 0x09, "2 scan lines a row"},
                   {EUnit::Crtc, 0x14, "doubleword addressing on"},
                   {EUnit::Crtc, 0x17, "word addressing"},
                   {EUnit::Graphics, 5, "256-colour shift"},
                   {EUnit::Graphics, 6, "graphics, memory at A0000h, 64 KB"}}},
        TModeCase{"Text", TextMode, false, false, 80, 25, 16, "text",
                  {{EUnit::Crtc, 0x01, "80 characters shown"},
                   {EUnit::Crtc, 0x09, "16 scan lines a row"},
                   {EUnit::Graphics, 6, "text, memory at B8000h"},
                   {EUnit::Sequencer, 1, "9-dot characters"}}}),
    [](const auto& info) { return std::string(info.param.szName); });

TEST(RegisterSummary, FollowsTheStartAddressAndTheMapMask) {
  ResetMachine();
  ProgramMode();
  // 32000 is 400 rows of 80 bytes, the start of the second page.
  XSetVisibleScreen(32000);
  // 0x05 is binary 0101: bits 0 and 2, hence planes 0 and 2.
  XSetWritePlanes(0x05);
  const TPictureSummary s = SummariseRegisters();
  EXPECT_EQ(s.wStart, 32000);
  EXPECT_EQ(s.nMapMask, 0x05);
  // Four planes share a row, so 320 pixels take 80 bytes in each.
  EXPECT_EQ(s.nRowBytes, 80);
  const std::vector<TRegisterRow> rows = Registers();
  // This register holds only the high byte, 125 of 125 x 256 = 32000, but its row tells the whole
  // address.
  EXPECT_STREQ(Row(rows, EUnit::Crtc, 0x0C).szMeaning, "display starts at 32000");
  EXPECT_STREQ(Row(rows, EUnit::Sequencer, 2).szMeaning, "writes go to planes 0 2");
}

// What a retrace hands to the capture: kept by a consumer of the pictures, as the capture is.
std::vector<uint8_t> gvCaptured;
uint16_t gwCapturedStart;
// Copies the pixels so that a test can compare them after the retrace. Returning true matters: a
// consumer that returns false is offered no more pictures.
bool Keep(uint64_t, int64_t, const TShownPicture& p) {
  gvCaptured.assign(p.pPixels, p.pPixels + size_t(p.nWidth) * p.nRows);
  gwCapturedStart = p.wStart;
  return true;
}
const TPictureConsumer kKeeper = {"keeper", Keep, nullptr};

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    ProgramMode();
    // Different pictures in the two pages: a pattern that tells every column and row apart.
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Both values are cut to eight bits. At (100, 50) the first page gets 850 - 768 = 82 and
        // the second 100 ^ 50 = 86.
        XPutPixel(int16_t(x), int16_t(y), uint8_t(x * 7 + y * 3), 0);
        XPutPixel(int16_t(x), int16_t(y), uint8_t(x ^ y), 32000);
      }
    }
    AttachConsumer(kKeeper);
  }
  void TearDown() override {
    DetachConsumer(kKeeper);
    // A test here leaves gwHiddenPage at 32000, which later tests must not find.
    gwVisiblePage = gwHiddenPage = 0;
  }
  static void NextRetrace() { AdvanceTo(NextRetraceStartNs()); }
};

TEST_F(Views, TheShownPageIsWhatTheRetraceShowed) {
  // The pages differ, so each pass changes the shown picture; an unchanged one would not reach the
  // consumer.
  for (const uint16_t start : {uint16_t(32000), uint16_t(0)}) {
    XSetVisibleScreen(start);
    // Gives the other page of the two: 0 when 32000 is shown, 32000 when 0 is.
    gwHiddenPage = uint16_t(32000 - start);
    NextRetrace();
    const TPageMarks marks = PageMarks();
    EXPECT_EQ(marks.wShown, start);
    EXPECT_EQ(marks.wDrawing, 32000 - start);
    // Fatal, since comparing pixels says nothing if the capture came from another page.
    ASSERT_EQ(gwCapturedStart, start);
    std::vector<uint8_t> page(320 * 400);
    ReadPage(marks.wShown, 400, page.data());
    EXPECT_EQ(page, gvCaptured) << "page at " << start;
    ReadPage(marks.wDrawing, 400, page.data());
    EXPECT_NE(page, gvCaptured) << "the drawing page is the other picture";
  }
}

TEST_F(Views, PlanesHoldEveryFourthColumnOfTheRetracesPicture) {
  XSetVisibleScreen(32000);
  NextRetrace();
  // The filler makes any byte that ReadPlane leaves unwritten stand out. At 80 bytes a row, 65536
  // bytes end 16 bytes into row 819, and the rest of that row must be cleared.
  std::vector<uint8_t> plane(size_t(kPlaneRowBytes) * kPlaneRows, 0xEE);
  for (int p = 0; p < 4; ++p) {
    ReadPlane(p, plane.data());
    // Mismatches are counted, so a broken plane gives one message instead of up to 32000.
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
      // Plane p holds columns p, p + 4, p + 8 and so on, four to a byte offset: column 7 is byte 1
      // of plane 3.
      for (int x = p; x < 320; x += 4) {
        // Row y of the page at 32000 is plane row 400 + y: the page begins 400 rows of 80 bytes in.
        wrong += plane[size_t(400 + y) * kPlaneRowBytes + size_t(x >> 2)] != gvCaptured[size_t(y) * 320 + x];
      }
    }
    EXPECT_EQ(wrong, 0) << "plane " << p;
    // Past the plane's 65536 bytes the last row is empty.
    for (size_t i = 65536; i < plane.size(); ++i) ASSERT_EQ(plane[i], 0) << i;
  }
}

TEST_F(Views, APageThatRunsPastThePlaneEndWraps) {
  std::vector<uint8_t> page(320 * 10);
  // 40 bytes before the end cover 160 pixels, so pixel 160 of the row is the first one read from
  // offset 0.
  const uint16_t start = 65536 - 40;  // row 0 has its second half at offset 0
  ReadPage(start, 10, page.data());
  for (int x = 160; x < 320; ++x) EXPECT_EQ(page[size_t(x)], XGetPixel(int16_t(x - 160), 0, 0)) << x;
}

// The entries the palette marks as the object's are exactly those the shading palette writes.
class PaletteUses : public engine_test::Scene {};

TEST_F(PaletteUses, AreTheEntriesTheShadingPaletteWrites) {
  AddFace({10, 10}, {20, 10}, {10, 20}, 50);
  // Logging starts after the face is added, so that only the precalculation's port writes are
  // collected.
  StartIoLog();
  PrecalculateObjectData();
  const std::vector<TIoEvent> log = StopIoLog();
  std::set<int> written;
  for (const TIoEvent& e : log) {
    // The value sent to this port is the number of the entry about to be set. This finds every
    // entry only as long as each is given its own index; colours sent in a row after one index
    // would go unseen.
    if (e.eKind == EIoKind::OutByte && e.nAddress == kPortDacWriteIndex) written.insert(int(e.nValue));
  }
  ASSERT_FALSE(written.empty());
  for (int i = 0; i < 256; ++i) {
    // Works both ways: an entry marked but not written fails, and so does one written but marked
    // free.
    EXPECT_EQ(PaletteUse(i) != EPaletteUse::Free, written.count(i) == 1) << "entry " << i;
  }
  EXPECT_EQ(PaletteUse(kBackgroundColour), EPaletteUse::Background);
  EXPECT_EQ(PaletteUse(1), EPaletteUse::Ramp);
  EXPECT_EQ(PaletteUse(129), EPaletteUse::RampCopy);
  // The inspector's view of an entry must agree with the palette's own way of reading it.
  const TDacEntry e = DacEntry(kBackgroundColour);
  uint8_t r, g, b;
  GetPaletteEntry(kBackgroundColour, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{e.r, e.g, e.b}), (std::vector<int>{r, g, b}));
}

// The frame's report: counts from the object and the sort, a time for every stage, only while on.
class FrameReports : public engine_test::Scene {
 protected:
  void TearDown() override {
    // Reporting is a global switch, so it goes off even when a test stops halfway.
    TimeFrames(false);
    Scene::TearDown();
  }
};

TEST_F(FrameReports, CountFacesAndTimeTheStagesOnlyWhileOn) {
  HoldStill();
  AddFace({10, 10}, {60, 10}, {10, 60}, 50);
  AddFace({100, 100}, {160, 100}, {100, 160}, 1);  // level 1: turned away
  AddFace({200, 100}, {260, 100}, {200, 160}, 80);
  RunVectorEngine();
  // The first run, made with reporting off, sets the baseline; only the second may add to it.
  const uint64_t before = FrameReport().nFrames;
  TimeFrames(true);
  RunVectorEngine();
  TFrameReport r = FrameReport();
  EXPECT_EQ(r.nFrames, before + 1);
  EXPECT_EQ(r.nFaces, 3);
  // The face at level 1 counts as a face but is neither visible nor drawn, hence 3, 2 and 2.
  EXPECT_EQ(r.nVisible, 2);
  EXPECT_EQ(r.nDrawn, 2);
  for (int i = 0; i < kFrameStages; ++i) EXPECT_GE(r.naStageNs[i], 0) << StageName(i);
  EXPECT_GT(r.naStageNs[kFrameStages - 1], 0) << "the flip waits for retraces";
  TimeFrames(false);
  RunVectorEngine();
  EXPECT_EQ(FrameReport().nFrames, before + 1);
}

class Events : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { KeepEvents(false); }
};

TEST_F(Events, AreKeptOnlyWhileOnAndComeBackOldestFirstWithinTheSpan) {
  std::vector<TEvent> out(kEventRing);
  RecordEvent(EEvent::Key, 5, 1);  // on or off, RecordEvent is called only where gbKeepEvents says
  KeepEvents(true);
  // The key at time 5 lies within the 1000 before time 100, so only the fresh start explains an
  // empty answer.
  EXPECT_EQ(RecentEvents(100, 1000, out.data(), out.size()), 0u) << "switching on starts afresh";
  for (int i = 0; i < 10; ++i) RecordEvent(EEvent::Retrace, int64_t(i) * 100, i);
  // The span reaches back to 900 - 350 = 550, so the event at 600, with value 6, is the oldest
  // that fits.
  const size_t n = RecentEvents(900, 350, out.data(), out.size());
  ASSERT_EQ(n, 4u);  // 600, 700, 800, 900
  EXPECT_EQ(out[0].nValue, 6);
  EXPECT_EQ(out[3].nValue, 9);
  EXPECT_EQ(RecentEvents(900, 10000, out.data(), 3), 3u) << "at most as many as asked for";
}

TEST_F(Events, TheRingKeepsTheNewestWhenItWraps) {
  KeepEvents(true);
  // A hundred more than the ring holds: values 0 to 99 are overwritten and 100 becomes the oldest.
  const size_t total = kEventRing + 100;
  for (size_t i = 0; i < total; ++i) RecordEvent(EEvent::Retrace, int64_t(i), int32_t(i));
  // Ten places more than the ring, so that the count returned is the ring's limit and not the
  // buffer's.
  std::vector<TEvent> out(kEventRing + 10);
  const size_t n = RecentEvents(int64_t(total), int64_t(total) + 10, out.data(), out.size());
  ASSERT_EQ(n, kEventRing);
  EXPECT_EQ(out.front().nValue, 100);
  EXPECT_EQ(out[n - 1].nValue, int32_t(total - 1));
}

TEST_F(Events, AreFedFromTheRunAsTheTraceIs) {
  ProgramMode();
  AttachConsumer(kKeeper);  // as the display is, so that retraces look at the picture
  KeepEvents(true);
  AdvanceTo(NextRetraceStartNs());
  // The new start and the new colour each get a retrace of their own, which fixes the order of
  // their events.
  XSetVisibleScreen(32000);
  AdvanceTo(NextRetraceStartNs());
  SetPaletteEntry(5, 63, 0, 0);
  AdvanceTo(NextRetraceStartNs());
  DelayMs(20);
  PushKey('a');
  ReadKey();
  DetachConsumer(kKeeper);
  std::vector<TEvent> out(kEventRing);
  // A span as long as the time so far reaches back to 0, so the whole run is asked for.
  const size_t n = RecentEvents(NowNs(), NowNs(), out.data(), out.size());
  std::vector<EEvent> kinds;
  for (size_t i = 0; i < n; ++i) {
    // Retraces are left out here and counted below, so the other kinds can be compared as an exact
    // sequence.
    if (out[i].eKind != EEvent::Retrace) kinds.push_back(out[i].eKind);
  }
  EXPECT_EQ(kinds, (std::vector<EEvent>{EEvent::Flip, EEvent::Dac, EEvent::Delay, EEvent::Key}));
  size_t retraces = 0;
  for (size_t i = 0; i < n; ++i) retraces += out[i].eKind == EEvent::Retrace;
  // Three waits give three retraces, and 20 ms is longer than a frame of about 14.27 ms, so the
  // delay adds at least one.
  EXPECT_GE(retraces, 3u + 1u) << "the delay's retraces too";
}

}  // namespace

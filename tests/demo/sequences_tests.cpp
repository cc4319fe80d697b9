// The opening and closing sequences: the cross-fade arithmetic, what each sequence leaves in
// the palettes and video memory, and, from a whole headless run, every palette at its retrace.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "../support/machine.h"
#include "../support/png.h"
#include "../support/program.h"
#include "demo/demo.h"
#include "model/model.h"
#include "modex/modex.h"
#include "palette/palette.h"
#include "pcx/pcx.h"
#include "host/host.h"
#include "platform/platform.h"

using namespace vgaspin_test;

namespace {

// Three levels an entry, so the entry of index i is i / 3 and its component i % 3.
constexpr int kLevels = 256 * 3;
using Dac = std::vector<int>;  // r, g, b of entries 0..255

// Entries 0 to 127 take the first level and 128 to 255 the second: index 383 is the blue of entry
// 127, index 384 the red of entry 128.
Dac TwoLevels(int below, int above) {
  Dac dac(kLevels);
  for (int i = 0; i < kLevels; ++i) dac[i] = i / 3 < 128 ? below : above;
  return dac;
}
// The division truncates. Level 63 gives dac back unchanged and level 0 gives black; an entry at
// 63 comes out as the level itself.
Dac Faded(const Dac& dac, int level) {
  Dac out(kLevels);
  for (int i = 0; i < kLevels; ++i) out[i] = dac[i] * level / 63;
  return out;
}
// Step 0 gives from and step 63 gives to, both exactly. The two products are summed before the one
// division: with 1 on both sides at step 32, (31 + 32) / 63 is still 1, where dividing each
// product by itself would give 0.
Dac CrossFaded(const Dac& from, const Dac& to, int step) {
  Dac out(kLevels);
  for (int i = 0; i < kLevels; ++i) out[i] = (from[i] * (63 - step) + to[i] * step) / 63;
  return out;
}
Dac FromPalette(const TColor* palette) {
  Dac dac;
  for (int i = 0; i < 256; ++i) dac.insert(dac.end(), {palette[i].r, palette[i].g, palette[i].b});
  return dac;
}

// The object's palette as the program builds it: the mode set's palette with the ramps on it.
Dac ShadingPalette() {
  ResetMachine();
  SetStandardMCGA();
  // gnFaces is a global that outlives this call, so it is zero only while the object data is
  // computed and is then put back for the tests that follow.
  const int16_t faces = gnFaces;
  gnFaces = 0;
  PrecalculateObjectData();
  gnFaces = faces;
  TColor palette[256];
  GetPalette(palette);
  return FromPalette(palette);
}

// The colour index of every pixel of a 320 x 400 picture file.
std::vector<uint8_t> PicturePixels(const std::filesystem::path& file) {
  // This sets up mode X again and draws into page 0, so a caller loses whatever the machine held
  // before.
  vgaspin_test::BringUpModeX();
  TColor palette[256];
  std::vector<uint8_t> pixels;
  // A picture that fails to load gives an empty vector. Callers compare the size with what they
  // expect before indexing, so the failure shows up there.
  if (LoadPCXBitmapToXMode(file.c_str(), palette, 0, 0) != kPcxOk) return pixels;
  // Rows run outermost, so pixel (x, y) lands at index y * 320 + x, the index the tests use.
  for (int16_t y = 0; y < 400; ++y)
    for (int16_t x = 0; x < 320; ++x) pixels.push_back(XGetPixel(x, y, 0));
  return pixels;
}

std::filesystem::path Asset(const char* name) { return std::filesystem::path(VGASPIN_SOURCE_DIR) / "assets" / name; }

// All 64 x 64 x 64 combinations are tried. ASSERT stops at the first mismatch, which keeps a
// broken formula from printing thousands of failures.
TEST(CrossFade, EqualsTheIntegerFormulaForEveryLevel) {
  EXPECT_EQ(CrossFadeLevel(63, 20, 32), 41) << "31 + 10.16 truncated";
  for (int from = 0; from <= 63; ++from)
    for (int to = 0; to <= 63; ++to)
      for (int step = 0; step <= 63; ++step)
        ASSERT_EQ(CrossFadeLevel(uint8_t(from), uint8_t(to), uint8_t(step)), (from * (63 - step) + to * step) / 63)
            << "from " << from << " to " << to << " at " << step;
}

// In one process: what each sequence leaves behind.

class Sequences : public ::testing::Test {
 protected:
  // The order matters: computing the shading palette resets the machine and reading the picture
  // draws into page 0, so both come first. Mode X is then brought up afresh, and only after that
  // are pal3D and the test frame put in place.
  void SetUp() override {
    shading_ = ShadingPalette();
    ink_ = PicturePixels(Asset(Picture()));
    ASSERT_EQ(ink_.size(), 320u * 400u);
    vgaspin_test::BringUpModeX();
    for (int i = 0; i < 256; ++i) pal3D[i] = {uint8_t(shading_[3 * i]), uint8_t(shading_[3 * i + 1]), uint8_t(shading_[3 * i + 2])};
    // A frame in page 0: the background band and a block of face colours; page 32000 busy too.
    XClearScreen(102, 6400, 19199);
    // The block uses colours 2 to 101 and the band 102, so what is drawn here is never 0 and stays
    // below 128. Adding 128, as the opening's merge does, gives at most 230, which fits a byte.
    for (int16_t y = 150; y < 250; ++y)
      for (int16_t x = 100; x < 220; ++x) XPutPixel(x, y, uint8_t(2 + (x + y) % 100), 0);
    // Page 1 gets a colour of its own, so the closing test can tell a full clear of video memory
    // from a clear of page 0 alone.
    XClearScreen(7, kPage1, kPageSize);
    // The copy is taken before any sequence runs, because the opening changes page 0 in place and
    // the test needs the old pixels to work out the merged ones.
    for (int16_t y = 0; y < 400; ++y)
      for (int16_t x = 0; x < 320; ++x) frame_.push_back(XGetPixel(x, y, 0));
    dir_.CopyAssets();
    saved_ = std::filesystem::current_path();
    // The sequences run inside this process, so the pictures are copied to a scratch folder that
    // is made the current one.
    std::filesystem::current_path(dir_.path());
  }
  // The current folder belongs to the whole process. It is put back here, before dir_ is destroyed
  // and before the next test starts.
  void TearDown() override { std::filesystem::current_path(saved_); }
  // SetUp calls this, not the constructor: by then the derived object is complete and its override
  // is the one that runs.
  virtual const char* Picture() const = 0;
  // The CRTC keeps the start address in two 8-bit registers; 0x7D and 0x00, for example, make
  // 32000.
  uint16_t StartAddress() const { return uint16_t(gVga.naCrtc[kCrtcStartHigh] << 8 | gVga.naCrtc[kCrtcStartLow]); }

  Dac shading_;
  std::vector<uint8_t> ink_, frame_;
  ScratchDir dir_;
  std::filesystem::path saved_;
};

class Opening : public Sequences {
  const char* Picture() const override { return "intro.res"; }
};
class Closing : public Sequences {
  const char* Picture() const override { return "exit.res"; }
};

TEST_F(Opening, EndsOnTheShadingPaletteWithThePictureMergedIntoPage0) {
  // The opening starts from a black screen, with the program's copy of the palette and the DAC in
  // agreement.
  std::memset(palScreen, 0, sizeof palScreen);
  SetPalette(palScreen);
  // Page 1 is on display at first, so a start address of 0 at the end shows that the sequence
  // itself switched to page 0.
  XSetVisibleScreen(kPage1);
  DisplayOpeningGraphics();
  TColor dac[256];
  GetPalette(dac);
  EXPECT_EQ(FromPalette(dac), shading_);
  EXPECT_EQ(FromPalette(palScreen), shading_);
  EXPECT_EQ(FromPalette(palPCX), TwoLevels(0, 63));
  EXPECT_EQ(StartAddress(), 0);
  for (int16_t y = 0; y < 400; ++y) {
    for (int16_t x = 0; x < 320; ++x) {
      const size_t i = size_t(y) * 320 + x;
      // Three cases: without ink the frame's pixel stays; ink over a drawn pixel adds 128, so 102
      // becomes 230; ink over colour 0 stores the picture's own index. Under the two-level palette
      // a frame colour below 128 is black and the same colour plus 128 is white, which lets the
      // title stand out from the object beneath it.
      const uint8_t expected = ink_[i] == 0 ? frame_[i] : frame_[i] != 0 ? uint8_t(frame_[i] + 128) : ink_[i];
      ASSERT_EQ(XGetPixel(x, y, 0), expected) << x << "," << y;
    }
  }
}

TEST_F(Closing, EndsBlackWithAllOfVideoMemoryClear) {
  // The closing starts from the object's palette, in both palScreen and the DAC, as the main loop
  // would leave it.
  std::memcpy(palScreen, pal3D, sizeof palScreen);
  SetPalette(palScreen);
  XSetVisibleScreen(kPage1);
  DisplayClosingGraphics();
  TColor dac[256];
  GetPalette(dac);
  EXPECT_EQ(FromPalette(dac), Dac(kLevels, 0));
  EXPECT_EQ(FromPalette(palScreen), Dac(kLevels, 0));
  EXPECT_EQ(FromPalette(palPCX), TwoLevels(0, 63));
  EXPECT_EQ(StartAddress(), 0);
  // An element of naVram covers all the planes at one offset, so this loop reaches both pages and
  // the memory beyond them.
  for (uint32_t o = 0; o < kPlaneSize; ++o) ASSERT_EQ(gVga.naVram[o], 0u) << "offset " << o << ", all planes";
}

// A whole headless run.

class DemoRun : public ::testing::Test {
 protected:
  // The program runs once for the whole suite, and the tests read its result and trace from static
  // members without changing them.
  static void SetUpTestSuite() {
    shading_ = new Dac(ShadingPalette());
    dir_ = new ScratchDir;
    dir_->CopyAssets();
    result_ = RunProgram(dir_->path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "9000:Esc"},
                                        {"VGASPIN_TRACE", "trace.jsonl"}, {"VGASPIN_CAPTURE", "out"}});
    events_ = ReadTrace(*dir_ / "trace.jsonl");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete shading_;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a crashed run is reported with
    // its standard error and not as a string of missing palettes.
    ASSERT_EQ(result_.status, 0) << result_.err;
    shows_.clear();
    // shows_ holds positions in events_, not copies, so a show can be placed before or after a
    // key, delay or mode event by comparing indices.
    for (size_t i = 0; i < events_.size(); ++i)
      if (events_[i].ev() == "show") shows_.push_back(i);
  }
  const TraceEvent& Show(size_t k) const { return events_[shows_.at(k)]; }
  uint64_t Retrace(size_t k) const { return std::stoull(Show(k).fields.at("retrace")); }
  // The first show from `from` on whose DAC is dac, or shows_.size().
  size_t FindShow(const Dac& dac, size_t from = 0) const {
    // The match is exact over all 768 levels. The start index matters because the two-level
    // palette appears in both the opening and the closing.
    for (size_t k = from; k < shows_.size(); ++k)
      if (DacLevels(Show(k)) == dac) return k;
    return shows_.size();
  }
  // Shows first .. first + expected.size() - 1 carry these palettes at consecutive retraces on page 0.
  void ExpectSteps(const char* what, size_t first, const std::vector<Dac>& expected) const {
    // ASSERT in a helper leaves the helper, not the test that called it. The callers therefore do
    // their own range checks before subtracting from an index, since size_t would wrap below zero.
    ASSERT_LE(first + expected.size(), shows_.size()) << what;
    for (size_t s = 0; s < expected.size(); ++s) {
      const size_t k = first + s;
      EXPECT_EQ(DacLevels(Show(k)), expected[s]) << what << ", step " << s << ": " << Show(k).line.substr(0, 80);
      EXPECT_EQ(Show(k).fields.at("start"), "0") << what << ", step " << s;
      if (s > 0) {
        EXPECT_EQ(Retrace(k), Retrace(k - 1) + 1) << what << ", one palette a retrace, step " << s;
      }
    }
  }
  // A delay of 3000 ms begins between show k and show k + 1, and the picture holds that long.
  void ExpectHoldAfter(const char* what, size_t k) const {
    int holds = 0;
    // The scan starts right after show k - 1, so a delay logged just ahead of show k is counted
    // too. Show k - 1 and show k + 1 must both exist, or at() throws.
    for (size_t i = shows_.at(k - 1) + 1; i < shows_.at(k + 1); ++i) {
      if (events_[i].ev() == "delay") {
        EXPECT_EQ(events_[i].fields.at("ms"), "3000") << what;
        ++holds;
      }
    }
    EXPECT_EQ(holds, 1) << what;
    EXPECT_GE(Show(k + 1).Number("t") - Show(k).Number("t"), 3000.0) << what;
  }
  void ExpectWhiteWhereTheInkIs(const char* what, size_t k, const char* picture) const {
    char name[16];
    // Captures are named by retrace number in six digits: retrace 214 is 000214.png.
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(Retrace(k)));
    TIndexedPng png;
    ASSERT_TRUE(ReadIndexedPng(*dir_ / "out" / name, &png)) << what << ": " << name;
    ASSERT_TRUE(png.bIndexed) << what << ": " << name << " is not 8-bit indexed";
    ASSERT_EQ(png.nWidth, 320) << what << ": " << name;
    ASSERT_EQ(png.nHeight, 400) << what << ": " << name;
    const std::vector<uint8_t>& pixels = png.naPixels;
    const std::vector<uint8_t> ink = PicturePixels(Asset(picture));
    ASSERT_EQ(ink.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      // The index is checked against the palette's size before it is used to look up a colour.
      ASSERT_LT(pixels[i], png.nPaletteEntries) << what << " at " << i % 320 << "," << i / 320 << ": no such colour";
      const uint32_t c = png.naPalette[pixels[i]];
      const bool white = c == 0xFFFFFF;
      const bool black = c == 0;
      // Both directions are tested: ink must be pure white and the rest pure black, so a faint
      // trace of the object behind the text fails as well.
      ASSERT_TRUE(ink[i] != 0 ? white : black) << what << " at " << i % 320 << "," << i / 320 << ": colour "
                                               << int(pixels[i]) << ", picture " << int(ink[i]);
    }
  }

  static Dac* shading_;
  static ScratchDir* dir_;
  static RunResult result_;
  static std::vector<TraceEvent> events_;
  std::vector<size_t> shows_;  // indices of the show events
};
Dac* DemoRun::shading_;
ScratchDir* DemoRun::dir_;
RunResult DemoRun::result_;
std::vector<TraceEvent> DemoRun::events_;

TEST_F(DemoRun, OpeningFadesInHoldsAndDissolvesIntoTheObject) {
  const Dac twoLevel = TwoLevels(0, 63);
  // Everything else is counted from this show, the first fully white title: black at white - 63,
  // fade levels 1 to 63 at white - 62 to white, cross-fade steps 1 to 63 at white + 1 to white +
  // 63.
  const size_t white = FindShow(twoLevel);
  ASSERT_GE(white, 63u) << "the fade-in ends on the two-level palette";
  EXPECT_EQ(DacLevels(Show(white - 63)), Dac(kLevels, 0)) << "the opening starts from black";
  std::vector<Dac> fadeIn, dissolve;
  for (int level = 1; level <= 63; ++level) fadeIn.push_back(Faded(twoLevel, level));
  for (int step = 1; step <= 63; ++step) dissolve.push_back(CrossFaded(twoLevel, *shading_, step));
  ExpectSteps("fade-in", white - 62, fadeIn);
  ExpectHoldAfter("title", white);
  ExpectSteps("cross-fade", white + 1, dissolve);
  ASSERT_LT(white + 63, shows_.size());
  EXPECT_EQ(DacLevels(Show(white + 63)), *shading_) << "the cross-fade ends exactly on the shading palette";
  ASSERT_EQ((*shading_)[145 * 3], 20) << "entry 145 red of the shading ramp";
  // Entry 145 lies in the upper half, so it starts at 63: (63 * 31 + 20 * 32) / 63 = 2593 / 63,
  // truncated to 41.
  EXPECT_EQ(DacLevels(Show(white + 32))[145 * 3], 41) << "pcx 63, obj 20 at step 32";
  ExpectWhiteWhereTheInkIs("title", white, "intro.res");
}

TEST_F(DemoRun, ClosingDissolvesHoldsAndFadesToBlack) {
  const Dac twoLevel = TwoLevels(0, 63);
  size_t escape = 0;
  for (size_t i = 0; i < events_.size(); ++i)
    if (events_[i].ev() == "key" && events_[i].fields.at("code") == "27") escape = i;
  ASSERT_GT(escape, 0u);
  size_t after = 0;
  while (after < shows_.size() && shows_[after] < escape) ++after;
  // The search starts at the first show after Escape; from the beginning it would find the
  // opening's title instead.
  const size_t white = FindShow(twoLevel, after);
  ASSERT_LT(white, shows_.size()) << "the closing cross-fade ends on the two-level palette";
  // The 63 cross-fade steps end at white, so the first is at white - 62 and must not come before
  // the key.
  ASSERT_GE(white, after + 62);
  std::vector<Dac> dissolve, fadeOut;
  for (int step = 1; step <= 63; ++step) dissolve.push_back(CrossFaded(*shading_, twoLevel, step));
  // The black of level 0 goes to the DAC after the last retrace wait, and text mode follows at
  // once: no retrace shows it (the in-process Closing test sees it in the DAC).
  for (int level = 62; level >= 1; --level) fadeOut.push_back(Faded(twoLevel, level));
  ExpectSteps("cross-fade", white - 62, dissolve);
  ExpectHoldAfter("farewell", white);
  ExpectSteps("fade-out", white + 1, fadeOut);
  ExpectWhiteWhereTheInkIs("farewell", white, "exit.res");
  // Nothing more is shown in graphics mode; then text mode and a normal exit.
  ASSERT_LT(white + 62, shows_.size());
  // The fade-out's 62 visible levels, 62 down to 1, take shows white + 1 to white + 62. From there
  // the scan looks for the mode change.
  size_t i = shows_[white + 62] + 1;
  while (i < events_.size() && events_[i].ev() != "mode") {
    EXPECT_NE(events_[i].ev(), "show") << events_[i].line.substr(0, 80);
    ++i;
  }
  ASSERT_LT(i, events_.size());
  EXPECT_EQ(events_[i].fields.at("mode"), "3");
  EXPECT_EQ(events_.back().ev(), "exit");
  EXPECT_EQ(events_.back().fields.at("status"), "0");
}

// The failure paths.

struct FailureCase {
  const char* description;
  const char* file;     // the picture that is broken
  bool missing;         // or replaced by content
  // Used only when missing is false.
  std::string content;
  const char* message;
  // Compared in full for a broken file, but only as a prefix for a missing one, whose message goes
  // on to name a folder.
  std::string reason;  // standard error
};

// xMax and yMax are the last column and row, counted from 0, so 320 means 321 pixels wide and 399
// means 400 rows.
std::string HeaderOnly(uint16_t xMax, uint16_t yMax = 399, uint8_t bitsPerPixel = 8) {
  TPCXHeader header{};
  header.manufacturer = 10, header.version = 5, header.encoding = 1, header.bitsPerPixel = bitsPerPixel;
  header.xMax = xMax, header.yMax = yMax, header.nPlanes = 1, header.bytesPerLine = 402;
  // The length is passed explicitly because the header is full of zero bytes, at which a plain C
  // string would end.
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

TEST(SequenceFailure, ShowsTheMessageWaitsForAKeyAndFails) {
  const FailureCase cases[] = {
      {"missing intro.res", "intro.res", true, "", "Cannot load resourse file: 'intro.res'",
       "vgaspin: no intro.res in "},
      {"intro.res shorter than its header", "intro.res", false, std::string(127, '\x0A'),
       "Cannot load resourse file: 'intro.res'", "vgaspin: intro.res: it is shorter than its header: 127 of 128 bytes\n"},
      {"intro.res 321 pixels wide", "intro.res", false, HeaderOnly(320), "Cannot load resourse file: 'intro.res'",
       "vgaspin: intro.res: it is 321\u00D7400; at most 320\u00D7400 fits the page\n"},
      {"intro.res 400 x 600", "intro.res", false, HeaderOnly(399, 599), "Cannot load resourse file: 'intro.res'",
       "vgaspin: intro.res: it is 400\u00D7600; at most 320\u00D7400 fits the page\n"},
      {"intro.res of 4 bits per pixel", "intro.res", false, HeaderOnly(319, 399, 4),
       "Cannot load resourse file: 'intro.res'",
       "vgaspin: intro.res: it is 4 bits per pixel; only pictures of 8 bits per pixel can be shown\n"},
      {"missing exit.res", "exit.res", true, "", "Cannot load resourse file: 'exit.res'",
       "vgaspin: no exit.res in "},
  };
  for (const FailureCase& c : cases) {
    ScratchDir dir;
    dir.CopyAssets();
    std::filesystem::remove(dir / c.file);
    if (!c.missing) dir.Write(c.file, c.content);
    const RunResult result = RunProgram(dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "9000:Esc"},
                                                     {"VGASPIN_TRACE", "trace.jsonl"}});
    EXPECT_EQ(result.status, kExitFailure) << c.description << ": " << result.err;
    EXPECT_EQ(result.out, std::string(c.message) + "\npress a key to quit...") << c.description;
    if (c.missing) {
      // Where the file was looked for, and nothing more.
      EXPECT_EQ(result.err.rfind(c.reason, 0), 0u) << c.description << ": " << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.description << ": " << result.err;
    } else {
      EXPECT_EQ(result.err, c.reason) << c.description;
    }
    // From text mode on: the message, the prompt, the key and the exit, in this order.
    const auto events = ReadTrace(dir / "trace.jsonl");
    std::vector<std::string> tail;
    bool text = false;
    for (const TraceEvent& e : events) {
      // Collection starts with the change to mode 3, which is itself the first entry of the tail.
      if (e.ev() == "mode") text = e.fields.at("mode") == "3";
      if (!text || e.ev() == "show") continue;
      // What stands before the event name, the time included, differs from run to run and is cut
      // off so that the rest can be compared as text.
      tail.push_back(e.line.substr(e.line.find("\"ev\"")));
    }
    const std::vector<std::string> expected = {
        R"("ev":"mode","mode":3})", std::string(R"("ev":"out","text":")") + c.message + "\"}",
        R"("ev":"out","text":"\n"})", R"("ev":"out","text":"press a key to quit..."})",
        R"("ev":"key","code":27})", R"("ev":"exit","status":)" + std::to_string(kExitFailure) + "}"};
    EXPECT_EQ(tail, expected) << c.description;
    // After a failed opening the main loop never runs: its Escape is never read, and nothing
    // was held on screen.
    const bool opening = std::string(c.file) == "intro.res";
    int keys = 0, delays = 0;
    for (const TraceEvent& e : events) {
      keys += e.ev() == "key";
      delays += e.ev() == "delay";
    }
    // A closing failure comes after a complete opening and main loop, so it adds the Escape that
    // ended the loop to the key read at the prompt, and the title's hold is its one delay.
    EXPECT_EQ(keys, opening ? 1 : 2) << c.description;
    EXPECT_EQ(delays, opening ? 0 : 1) << c.description;
  }
}

// A damaged picture is shown as it is, the damage said on standard error; the run goes on.
TEST(SequenceDamage, DamagedPicturesAreShownAndTheirDamageSaid) {
  // Patches the header by byte offset: 0 is the manufacturer mark and 2 the encoding.
  const auto header = [](uint8_t manufacturer, uint8_t encoding) {
    std::string bytes = HeaderOnly(319);
    bytes[0] = char(manufacturer), bytes[2] = char(encoding);
    // Bytes 66 and 67 hold the bytes per line, low byte first: 320 is 0x40, 0x01. This replaces
    // HeaderOnly's 402, so a line has no padding and a literal byte is one pixel; 3,212 bytes fill
    // ten rows and 12 pixels.
    bytes[66] = char(320 & 0xFF), bytes[67] = char(320 >> 8);
    return bytes;
  };
  // 3,212 pixels as literals of colour 1, then the file ends.
  const std::string cut = header(10, 1) + std::string(3212, '\x01');
  const struct {
    const char* description;
    std::string content;
    std::string reason;
  } cases[] = {
      {"header and no data", header(10, 1),
       "vgaspin: intro.res: the picture data ends after 0 of 128,000 pixels\n"},
      {"data cut short", cut, "vgaspin: intro.res: the picture data ends after 3,212 of 128,000 pixels\n"},
      {"not the PCX mark, not run-length", header(0, 0) + std::string(128000, '\0'),
       "vgaspin: intro.res: its first byte is 0, not 10, the mark of a PCX file; its encoding byte is 0, not 1 "
       "(run-length)\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.CopyAssets();
    dir.Write("intro.res", c.content);
    const RunResult result = RunProgram(dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "9000:Esc"}});
    // Unlike the failure cases, the run must get through to its normal exit, and standard error
    // must hold the one line about the damage and nothing else.
    EXPECT_EQ(result.status, kExitNormal) << c.description << ": " << result.err;
    EXPECT_EQ(result.err, c.reason) << c.description;
  }
}

}  // namespace

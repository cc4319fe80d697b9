// The machine's settings, trace and capture as seen from outside, by running the program.
#include <gtest/gtest.h>


#include "../support/png.h"
#include "../support/program.h"

using namespace vgaspin_test;

namespace {

// Runs the real program in scratch folders with chosen settings, then judges its exit status,
// standard error, trace and captured pictures. The settings tests give each case a folder and a
// run of its own. The TracedRun tests share one traced and captured run, made before the first of
// them, and only read its results, so they do not depend on each other's order. MatchesShape is
// their check on the exact text of a trace line.
struct BadSetting {
  const char* description;
  std::map<std::string, std::string> env;
  const char* expectedInMessage;
};

TEST(Settings, UnusableSettingsAreRefusedWithTheirName) {
  const BadSetting cases[] = {
      {"unknown display", {{"VGASPIN_DISPLAY", "vga"}}, "VGASPIN_DISPLAY"},
      {"no display at all", {}, "VGASPIN_DISPLAY=headless"},
      {"key script", {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "soon:Esc"}}, "VGASPIN_KEYS"},
      {"timeout", {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_TIMEOUT", "-1"}}, "VGASPIN_TIMEOUT"},
      {"terminal drawing", {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_TERMINAL", "ascii"}}, "VGASPIN_TERMINAL"},
      {"trace file", {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_TRACE", "/nonexistent/dir/t.jsonl"}}, "VGASPIN_TRACE"},
      {"inspector", {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_INSPECT", "yes"}}, "VGASPIN_INSPECT"},
      // Checked whatever the display, not only when the window uses it.
      {"scale, headless", {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_SCALE", "huge"}}, "VGASPIN_SCALE"},
  };
  // A fresh folder for each case keeps one run's files from affecting the next. The expected text
  // is searched for as a part of standard error, so the rest of the wording may change freely.
  for (const BadSetting& c : cases) {
    ScratchDir dir;
    dir.CopyAssets();
    const RunResult result = RunProgram(dir.path(), c.env);
    EXPECT_EQ(result.status, 2) << c.description;
    EXPECT_NE(result.err.find(c.expectedInMessage), std::string::npos) << c.description << ": " << result.err;
  }
}

TEST(Settings, TimeoutStopsARunWithItsOwnStatus) {
  ScratchDir dir;
  dir.CopyAssets();
  // No key script is given here, so the 2000 ms limit is what has to end the run. The trace must
  // still be readable and closed by an exit event that repeats the process status.
  const RunResult result = RunProgram(dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_TIMEOUT", "2000"},
                                                   {"VGASPIN_TRACE", "trace.jsonl"}});
  EXPECT_EQ(result.status, 124);
  EXPECT_NE(result.err.find("VGASPIN_TIMEOUT"), std::string::npos) << result.err;
  const auto events = ReadTrace(dir / "trace.jsonl");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().ev(), "exit");
  EXPECT_EQ(events.back().fields.at("status"), "124");
  EXPECT_LE(events.back().Number("t"), 2000.0);
}

// A whole run, traced and captured: the formats other tools read.
class TracedRun : public ::testing::Test {
 protected:
  // GoogleTest calls this once for the suite but builds a new fixture object for each test, which
  // is why the results are held in static members. The folder must outlive the whole suite, since
  // tests open its trace and pictures again.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    dir_->CopyAssets();
    result_ = RunProgram(dir_->path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "9000:a,9100:Esc"},
                                        {"VGASPIN_TRACE", "trace.jsonl"}, {"VGASPIN_CAPTURE", "out"}});
    events_ = ReadTrace(*dir_ / "trace.jsonl");
  }
  static void TearDownTestSuite() { delete dir_; }
  static ScratchDir* dir_;
  static RunResult result_;
  static std::vector<TraceEvent> events_;
};
ScratchDir* TracedRun::dir_;
RunResult TracedRun::result_;
std::vector<TraceEvent> TracedRun::events_;

// Whether a trace line has the shape given: '#' stands for a number (digits, maybe a point and
// more digits), 'H' for the 1536 upper-case hex digits of a DAC, 'S' for the inside of a JSON
// string; everything else stands for itself.
bool MatchesShape(const std::string& line, const std::string& shape) {
  // One cursor into the line, shared with the lambda below: each shape character consumes its part
  // and leaves the cursor at the next unread character.
  size_t at = 0;
  auto digits = [&] {
    const size_t from = at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    return at > from;
  };
  // For 'S' a backslash is skipped together with the character after it, so an escaped quote does
  // not end the string. If that runs past the end of the line, the next literal in the shape fails
  // its bounds check.
  for (const char c : shape) {
    if (c == '#') {
      if (!digits()) return false;
      // The point is stepped over first, then at least one digit is required: "0.000" passes,
      // "12." does not.
      if (at < line.size() && line[at] == '.' && (++at, !digits())) return false;
    } else if (c == 'H') {
      for (int i = 0; i < 1536; ++i, ++at) {
        // isxdigit accepts both cases, so lower-case digits need their own refusal.
        if (at >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[at])) ||
            std::islower(static_cast<unsigned char>(line[at])))
          return false;
      }
    } else if (c == 'S') {
      while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
    } else if (at >= line.size() || line[at++] != c) {
      return false;
    }
  }
  // Text left over after the shape is used up is a mismatch too, so an added field fails the test.
  return at == line.size();
}

TEST_F(TracedRun, EveryLineIsOneEventOfAKnownShape) {
  ASSERT_EQ(result_.status, 0) << result_.err;
  const std::map<std::string, std::string> shapes = {
      {"mode", R"({"t":#,"ev":"mode","mode":#})"},
      {"show", R"({"t":#,"ev":"show","retrace":#,"start":#,"rows":#,"dac":"H"})"},
      {"key", R"({"t":#,"ev":"key","code":#})"},
      {"delay", R"({"t":#,"ev":"delay","ms":#})"},
      {"out", R"({"t":#,"ev":"out","text":"S"})"},
      {"exit", R"({"t":#,"ev":"exit","status":#})"}};
  double last = 0;
  for (const TraceEvent& event : events_) {
    // Must stop the test for an unknown event, because shapes.at() below would throw on it.
    ASSERT_TRUE(shapes.count(event.ev())) << event.line.substr(0, 120);
    EXPECT_TRUE(MatchesShape(event.line, shapes.at(event.ev()))) << event.line.substr(0, 120);
    EXPECT_GE(event.Number("t"), last) << "time runs forward";
    last = event.Number("t");
  }
  EXPECT_EQ(events_.front().line, R"({"t":0.000,"ev":"mode","mode":19})");
  EXPECT_EQ(events_.back().ev(), "exit");
  EXPECT_EQ(events_.back().fields.at("status"), "0");
}

TEST_F(TracedRun, KeysAreReadAtTheirTimesAndShowsComeAtRetraces) {
  std::vector<std::pair<double, int>> keys;
  uint64_t lastRetrace = 0;
  for (const TraceEvent& event : events_) {
    if (event.ev() == "key") keys.emplace_back(event.Number("t"), std::stoi(event.fields.at("code")));
    if (event.ev() == "show") {
      const uint64_t retrace = std::stoull(event.fields.at("retrace"));
      EXPECT_GE(retrace, lastRetrace);
      lastRetrace = retrace;
      // Retrace n begins at the first retrace line (412 of 449) plus n frames of 800 x 449 dots.
      const double expected = (412.0 * 800 + retrace * 800.0 * 449) / 25.175e6 * 1000;
      // Retrace 0 is due at 329600 dots / 25.175 MHz = 13.092 ms, and each later one 359200 dots,
      // or 14.268 ms, after the one before. The tolerance leaves room for times rounded to three
      // decimals.
      EXPECT_NEAR(event.Number("t"), expected, 0.002) << event.line.substr(0, 60);
    }
  }
  // Asserted, not just expected, since both elements are indexed below.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].second, 'a');
  EXPECT_GE(keys[0].first, 9000.0);
  // With the bound above, the key may be read from 9000 up to 9028.54 ms, two frames of 14.27 ms.
  EXPECT_LT(keys[0].first, 9000.0 + 2 * 14.27) << "read before the next frame";
  EXPECT_EQ(keys[1].second, 27);
}

TEST_F(TracedRun, CapturesAreIndexedPicturesNamedByRetrace) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(*dir_ / "out")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u) << "the opening fades alone change the picture 64 times";
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    // The length is tested first: substr(6) throws on a name shorter than six characters.
    ASSERT_TRUE(name.size() == 10 && name.substr(6) == ".png" &&
                std::all_of(name.begin(), name.begin() + 6, ::isdigit)) << name;
  }
  // The capture of a retrace with a show event carries that event's DAC, widened to 8 bits.
  int checked = 0;
  for (const TraceEvent& event : events_) {
    if (event.ev() != "show" || event.fields.at("rows") != "400") continue;
    char name[16];
    // The name is the retrace number padded to six digits: retrace 42 is looked for in 000042.png.
    std::snprintf(name, sizeof name, "%06d.png", std::stoi(event.fields.at("retrace")));
    TIndexedPng png;
    // A show without a readable picture is passed over, so the count after the loop is what keeps
    // this test from succeeding with nothing compared.
    if (!ReadIndexedPng(*dir_ / "out" / name, &png)) continue;
    EXPECT_EQ(png.nWidth, 320);
    EXPECT_EQ(png.nHeight, 400);
    ASSERT_TRUE(png.bIndexed) << name << " is not 8-bit indexed";
    ASSERT_EQ(png.nPaletteEntries, 256);
    const std::vector<int> levels = DacLevels(event);
    for (int i = 0; i < 256; ++i) {
      const int v = levels[3 * i];
      // Only the first of each entry's three levels is compared, with the palette value's top
      // byte. Repeating the high bits at the bottom maps 0 to 0, 32 to 130 and 63 to 255.
      ASSERT_EQ(png.naPalette[i] >> 16, uint32_t((v << 2) | (v >> 4))) << name << " entry " << i;
    }
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

// The second run traces without capturing, so that nothing looks at its pixels and no retrace
// scans any out: its trace is still the same.
TEST_F(TracedRun, TwoRunsAreIdentical) {
  ScratchDir again;
  again.CopyAssets();
  RunProgram(again.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "9000:a,9100:Esc"},
                            {"VGASPIN_TRACE", "trace.jsonl"}});
  std::ifstream a(*dir_ / "trace.jsonl"), b(again / "trace.jsonl");
  std::stringstream sa, sb;
  sa << a.rdbuf();
  sb << b.rdbuf();
  // Byte for byte, times included, so nothing in the trace may depend on the real clock or on
  // whether pictures are captured. Comparing inside EXPECT_TRUE keeps a failure from printing both
  // traces whole.
  EXPECT_TRUE(sa.str() == sb.str());
}

}  // namespace

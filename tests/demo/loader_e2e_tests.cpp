// The built program run headless in a folder of its own: the object file's failure paths and a
// normal run ended by Escape, seen through the standard output, the trace and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/program.h"
#include "platform/platform.h"

using namespace vgaspin_test;

namespace {

constexpr size_t kNone = std::string::npos;

struct TRun {
  RunResult result;
  std::vector<TraceEvent> trace;
};

// Headless, traced, with a key script; a run that hangs stops at the timeout with its own status.
TRun RunHeadless(const ScratchDir& dir, const std::string& keys) {
  TRun run;
  run.result = RunProgram(dir.path(), {{"VGASPIN_DISPLAY", "headless"},
                                       {"VGASPIN_TRACE", "trace.jsonl"},
                                       {"VGASPIN_KEYS", keys},
                                       {"VGASPIN_TIMEOUT", "60000"}});
  run.trace = ReadTrace(dir / "trace.jsonl");
  return run;
}

bool Is(const TraceEvent& event, const std::string& ev, const std::string& field = "",
        const std::string& value = "") {
  if (event.fields.count("ev") == 0 || event.ev() != ev) return false;
  if (field.empty()) return true;
  const auto found = event.fields.find(field);
  return found != event.fields.end() && found->second == value;
}

// The first event at or after `from` of kind `ev` (and with `field` equal to `value`, if given).
size_t FindEvent(const std::vector<TraceEvent>& trace, const std::string& ev, size_t from = 0,
                 const std::string& field = "", const std::string& value = "") {
  for (size_t i = from; i < trace.size(); i++) {
    if (Is(trace[i], ev, field, value)) return i;
  }
  return kNone;
}

// The output event with which the program's output, taken from the start, first holds `text`.
size_t FindOutput(const std::vector<TraceEvent>& trace, const std::string& text) {
  std::string output;
  for (size_t i = 0; i < trace.size(); i++) {
    if (!Is(trace[i], "out")) continue;
    output += trace[i].fields.count("text") != 0 ? trace[i].fields.at("text") : "";
    if (output.find(text) != kNone) return i;
  }
  return kNone;
}

// Text mode first, then the message on its own line, then a key wait, then a failure status.
void ExpectFailurePath(const TRun& run, const std::string& message) {
  EXPECT_EQ(run.result.status, kExitFailure) << "exit status; errors: " << run.result.err;
  EXPECT_NE(run.result.out.find(message + "\n"), kNone)
      << "expected the line: " << message << "\ngot the output:\n" << run.result.out;

  const size_t shown = FindOutput(run.trace, message);
  ASSERT_NE(shown, kNone) << "the trace holds no output of: " << message;
  const size_t firstOutput = FindEvent(run.trace, "out");
  size_t textMode = kNone;
  for (size_t i = FindEvent(run.trace, "mode"); i != kNone && i < firstOutput;
       i = FindEvent(run.trace, "mode", i + 1)) {
    textMode = Is(run.trace[i], "mode", "mode", std::to_string(kBiosModeText)) ? i : kNone;
  }
  EXPECT_NE(textMode, kNone) << "text mode was not set before the message";
  const size_t key = FindEvent(run.trace, "key", shown + 1);
  ASSERT_NE(key, kNone) << "no key was read after the message";
  EXPECT_GE(run.trace[key].Number("t"), 500.0) << "the key wait ended before the key came";
  const size_t exit = FindEvent(run.trace, "exit", key + 1);
  ASSERT_NE(exit, kNone) << "no exit after the key wait";
  EXPECT_TRUE(Is(run.trace[exit], "exit", "status", std::to_string(kExitFailure)))
      << "traced exit: " << run.trace[exit].line;
}

// A cube of edge 800 around the origin, faces wound consistently.
const char* const kCube =
    "Tri-mesh, Vertices: 8     Faces: 12\n"
    "Vertex list:\n"
    "Vertex 0:  X: -400     Y: -400     Z: -400\n"
    "Vertex 1:  X: 400     Y: -400     Z: -400\n"
    "Vertex 2:  X: 400     Y: 400     Z: -400\n"
    "Vertex 3:  X: -400     Y: 400     Z: -400\n"
    "Vertex 4:  X: -400     Y: -400     Z: 400\n"
    "Vertex 5:  X: 400     Y: -400     Z: 400\n"
    "Vertex 6:  X: 400     Y: 400     Z: 400\n"
    "Vertex 7:  X: -400     Y: 400     Z: 400\n"
    "Face list:\n"
    "Face 0:    A:0 B:2 C:1 AB:1 BC:1 CA:0\n"
    "Face 1:    A:0 B:3 C:2 AB:1 BC:1 CA:0\n"
    "Face 2:    A:4 B:5 C:6 AB:1 BC:1 CA:0\n"
    "Face 3:    A:4 B:6 C:7 AB:1 BC:1 CA:0\n"
    "Face 4:    A:0 B:1 C:5 AB:1 BC:1 CA:0\n"
    "Face 5:    A:0 B:5 C:4 AB:1 BC:1 CA:0\n"
    "Face 6:    A:2 B:3 C:7 AB:1 BC:1 CA:0\n"
    "Face 7:    A:2 B:7 C:6 AB:1 BC:1 CA:0\n"
    "Face 8:    A:1 B:2 C:6 AB:1 BC:1 CA:0\n"
    "Face 9:    A:1 B:6 C:5 AB:1 BC:1 CA:0\n"
    "Face 10:    A:0 B:4 C:7 AB:1 BC:1 CA:0\n"
    "Face 11:    A:0 B:7 C:3 AB:1 BC:1 CA:0\n";

// A 256-colour PCX picture: a chequer of colours 0 and 200, a grey palette at the end.
std::string PcxChequer(uint16_t width, uint16_t height) {
  std::string bytes(128, '\0');
  auto put16 = [&](size_t at, uint16_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
  };
  bytes[0] = 10;  // manufacturer
  bytes[1] = 5;   // version
  bytes[2] = 1;   // run-length encoding
  bytes[3] = 8;   // bits per pixel
  put16(8, width - 1);
  put16(10, height - 1);
  put16(12, 72);
  put16(14, 72);
  bytes[65] = 1;  // planes
  put16(66, width);
  put16(68, 1);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const uint8_t colour = ((x / 8 + y / 8) % 2) ? 200 : 0;
      if (colour >= 0xC0) bytes += char(0xC1);  // a run of one: the value has both top bits set
      bytes += char(colour);
    }
  }
  bytes += char(12);
  for (int i = 0; i < 256; i++) bytes += std::string(3, char(i));
  return bytes;
}

// The key comes at 500 ms, so a key wait shows in the trace as a key read no earlier than that.
TEST(ObjectFileRun, MissingFileEndsAfterItsMessage) {
  ScratchDir dir;
  ExpectFailurePath(RunHeadless(dir, "500:Esc"), "error (1) - cannot open resourse file: 'object.res'");
}

// A folder, a FIFO that no one writes, a device: refused at once, for a reason of their own.
TEST(ObjectFileRun, DataFileThatIsNoFileIsRefusedWithoutOpeningIt) {
  const struct {
    const char* name;
    void (*make)(const std::filesystem::path&);
    const char* why;
  } cases[] = {
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       "it is a folder, not a file"},
      {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "it is a FIFO, not a file"},
      {"device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "it is a device, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.CopyAssets();
    std::filesystem::remove(dir / "object.res");
    c.make(dir / "object.res");
    const TRun run = RunHeadless(dir, "500:Esc");
    ExpectFailurePath(run, "error (1) - cannot open resourse file: 'object.res'");
    EXPECT_EQ(run.result.err, std::string("vgaspin: object.res: ") + c.why + "\n");
  }
}

TEST(ObjectFileRun, RefusedFileEndsAfterItsMessage) {
  struct TCase {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string vertices =
      "Tri-mesh, Vertices: 3     Faces: 2\nVertex list:\n"
      "Vertex 0:  X: 0     Y: 0     Z: 0\n"
      "Vertex 1:  X: 100     Y: 0     Z: 0\n"
      "Vertex 2:  X: 0     Y: 100     Z: 0\n"
      "Face list:\n";
  const std::vector<TCase> cases = {
      {"FaceIndexNamesNoVertex",
       vertices + "Face 0:    A:0 B:1 C:2 1 1 1\nFace 1:    A:0 B:2 C:3 1 1 1\n",
       "error (3) - bad object file 'object.res': face 1: vertex index 3 names no vertex "
       "(the object has 3 vertices)"},
      {"FileCutShort", vertices + "Face 0:    A:0 B:1 C:2 1 1 1\n",
       "error (3) - bad object file 'object.res': the file ends before the end of face 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("object.res", c.text);
    ExpectFailurePath(RunHeadless(dir, "500:Esc"), c.message);
  }
}

// The whole demonstration with its two pictures, ended by Escape once it is running.
TEST(ObjectFileRun, NormalRunEndsOnEscapeWithStatusZero) {
  ScratchDir dir;
  dir.Write("object.res", kCube);
  dir.Write("intro.res", PcxChequer(64, 48));
  dir.Write("exit.res", PcxChequer(64, 48));
  const TRun run = RunHeadless(dir, "8000:Esc");

  EXPECT_EQ(run.result.status, kExitNormal)
      << "exit status; output:\n" << run.result.out << "\nerrors:\n" << run.result.err;
  EXPECT_EQ(run.result.out.find("error"), kNone) << run.result.out;
  EXPECT_EQ(run.result.out.find("Cannot load"), kNone) << run.result.out;

  const size_t graphics = FindEvent(run.trace, "mode", 0, "mode", std::to_string(kBiosModeMCGA));
  EXPECT_NE(graphics, kNone) << "mode 13h was never set";
  const size_t escape = FindEvent(run.trace, "key", 0, "code", std::to_string(kKeyEscape));
  ASSERT_NE(escape, kNone) << "Escape was never read";
  EXPECT_NE(FindEvent(run.trace, "mode", escape, "mode", std::to_string(kBiosModeText)), kNone)
      << "text mode was not restored after Escape";
  const size_t exit = FindEvent(run.trace, "exit", escape);
  ASSERT_NE(exit, kNone) << "no exit traced after Escape";
  EXPECT_TRUE(Is(run.trace[exit], "exit", "status", std::to_string(kExitNormal)))
      << "traced exit: " << run.trace[exit].line;
}

}  // namespace

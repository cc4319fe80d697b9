// The built program run headless in a folder of its own: the object file's failure paths and a
// normal run ended by Escape, seen through the standard output, the trace and the exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One trace event: each field by name, strings decoded, other values as written.
using TTraceEvent = std::map<std::string, std::string>;

bool ParseJsonString(const std::string& line, size_t* pos, std::string* out) {
  size_t i = *pos;
  if (i >= line.size() || line[i] != '"') return false;
  out->clear();
  for (i++; i < line.size() && line[i] != '"'; i++) {
    if (line[i] != '\\') {
      *out += line[i];
      continue;
    }
    if (++i >= line.size()) return false;
    switch (line[i]) {
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'b': *out += '\b'; break;
      case 'f': *out += '\f'; break;
      case 'u':
        if (i + 4 >= line.size()) return false;
        *out += char(std::stoi(line.substr(i + 1, 4), nullptr, 16));  // the trace's text is ASCII
        i += 4;
        break;
      default: *out += line[i];  // \" \\ \/
    }
  }
  if (i >= line.size()) return false;
  *pos = i + 1;
  return true;
}

// A flat JSON object; a nested value is kept as its raw text.
bool ParseTraceLine(const std::string& line, TTraceEvent* event) {
  size_t i = line.find('{');
  if (i == std::string::npos) return false;
  i++;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == ',')) i++;
    if (i < line.size() && line[i] == '}') return true;
    std::string key, value;
    if (!ParseJsonString(line, &i, &key)) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == ':')) i++;
    if (i >= line.size()) return false;
    if (line[i] == '"') {
      if (!ParseJsonString(line, &i, &value)) return false;
    } else {
      int depth = 0;
      const size_t start = i;
      for (; i < line.size(); i++) {
        const char c = line[i];
        if (c == '"') {
          std::string skipped;
          if (!ParseJsonString(line, &i, &skipped)) return false;
          i--;
        } else if (c == '[' || c == '{') {
          depth++;
        } else if (c == ']' || (c == '}' && depth > 0)) {
          depth--;
        } else if (depth == 0 && (c == ',' || c == '}')) {
          break;
        }
      }
      value = line.substr(start, i - start);
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    (*event)[key] = value;
  }
}

std::vector<TTraceEvent> ReadTrace(const fs::path& path) {
  std::vector<TTraceEvent> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    TTraceEvent event;
    if (ParseTraceLine(line, &event)) events.push_back(std::move(event));
  }
  return events;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TRun {
  bool bExited = false;  // ended by itself, not killed
  int nStatus = -1;
  std::string output;
  std::vector<TTraceEvent> trace;
};

// Runs the program in `folder` on the headless display with its trace on, the other settings
// cleared and `settings` added. A run that outlives the deadline is killed.
TRun RunProgram(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& settings) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> inherited;
    for (char** p = environ; *p != nullptr; p++) {
      const std::string entry = *p;
      if (entry.rfind("VGASPIN_", 0) == 0) inherited.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : inherited) unsetenv(name.c_str());
    setenv("VGASPIN_DISPLAY", "headless", 1);
    setenv("VGASPIN_TRACE", "trace.jsonl", 1);
    for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    dup2(in, STDIN_FILENO);
    execl(VGASPIN_BINARY, "vgaspin", static_cast<char*>(nullptr));
    _exit(127);
  }
  TRun run;
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.bExited = WIFEXITED(status);
  run.nStatus = run.bExited ? WEXITSTATUS(status) : -1;
  run.output = ReadFile(folder / "stdout.txt");
  run.trace = ReadTrace(folder / "trace.jsonl");
  return run;
}

constexpr size_t kNone = std::string::npos;

// The first event at or after `from` of kind `ev` (and with `field` equal to `value`, if given).
size_t FindEvent(const std::vector<TTraceEvent>& trace, const std::string& ev, size_t from = 0,
                 const std::string& field = "", const std::string& value = "") {
  for (size_t i = from; i < trace.size(); i++) {
    const TTraceEvent& e = trace[i];
    if (e.count("ev") == 0 || e.at("ev") != ev) continue;
    if (!field.empty() && (e.count(field) == 0 || e.at(field) != value)) continue;
    return i;
  }
  return kNone;
}

// The output event with which the program's output, taken from the start, first holds `text`.
size_t FindOutput(const std::vector<TTraceEvent>& trace, const std::string& text) {
  std::string output;
  for (size_t i = 0; i < trace.size(); i++) {
    if (trace[i].count("ev") == 0 || trace[i].at("ev") != "out") continue;
    if (trace[i].count("text") != 0) output += trace[i].at("text");
    if (output.find(text) != kNone) return i;
  }
  return kNone;
}

// Text mode first, then the message on its own line, then a key wait, then a failure status.
void ExpectFailurePath(const TRun& run, const std::string& message) {
  ASSERT_TRUE(run.bExited) << "the program did not end by itself";
  EXPECT_EQ(run.nStatus, kExitFailure) << "exit status";
  EXPECT_NE(run.output.find(message + "\n"), kNone)
      << "expected the line: " << message << "\ngot the output:\n" << run.output;

  const size_t shown = FindOutput(run.trace, message);
  ASSERT_NE(shown, kNone) << "the trace holds no output of: " << message;
  const size_t firstOutput = FindEvent(run.trace, "out");
  size_t textMode = kNone;
  for (size_t i = FindEvent(run.trace, "mode"); i != kNone && i < firstOutput;
       i = FindEvent(run.trace, "mode", i + 1)) {
    textMode = run.trace[i].at("mode") == std::to_string(kBiosModeText) ? i : kNone;
  }
  EXPECT_NE(textMode, kNone) << "text mode was not set before the message";
  const size_t key = FindEvent(run.trace, "key", shown + 1);
  ASSERT_NE(key, kNone) << "no key was read after the message";
  EXPECT_GE(std::stoll(run.trace[key].at("t")), 500) << "the key wait ended before the key came";
  const size_t exit = FindEvent(run.trace, "exit", key + 1);
  ASSERT_NE(exit, kNone) << "no exit after the key wait";
  EXPECT_EQ(run.trace[exit].at("status"), std::to_string(kExitFailure)) << "traced exit status";
}

// Each case gets an empty folder of its own.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    folder = fs::temp_directory_path() / ("vgaspin_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }
  fs::path folder;
};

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

TEST_F(ProgramRun, MissingObjectFileEndsAfterItsMessage) {
  const TRun run = RunProgram(folder, {{"VGASPIN_KEYS", "500:Esc"}});
  ExpectFailurePath(run, "error (1) - cannot open resourse file: 'object.res'");
}

TEST_F(ProgramRun, RefusedObjectFileEndsAfterItsMessage) {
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
    WriteFile(folder / "object.res", c.text);
    ExpectFailurePath(RunProgram(folder, {{"VGASPIN_KEYS", "500:Esc"}}), c.message);
  }
}

// The whole demonstration with its two pictures, ended by Escape once it is running.
TEST_F(ProgramRun, NormalRunEndsOnEscapeWithStatusZero) {
  WriteFile(folder / "object.res", kCube);
  WriteFile(folder / "intro.res", PcxChequer(64, 48));
  WriteFile(folder / "exit.res", PcxChequer(64, 48));
  const TRun run = RunProgram(folder, {{"VGASPIN_KEYS", "8000:Esc"}});

  ASSERT_TRUE(run.bExited) << "the program did not end by itself";
  EXPECT_EQ(run.nStatus, kExitNormal) << "exit status; output:\n" << run.output;
  EXPECT_EQ(run.output.find("error"), kNone) << run.output;
  EXPECT_EQ(run.output.find("Cannot load"), kNone) << run.output;

  const size_t graphics = FindEvent(run.trace, "mode", 0, "mode", std::to_string(kBiosModeMCGA));
  EXPECT_NE(graphics, kNone) << "mode 13h was never set";
  const size_t escape = FindEvent(run.trace, "key", 0, "code", std::to_string(kKeyEscape));
  ASSERT_NE(escape, kNone) << "Escape was never read";
  EXPECT_NE(FindEvent(run.trace, "mode", escape, "mode", std::to_string(kBiosModeText)), kNone)
      << "text mode was not restored after Escape";
  const size_t exit = FindEvent(run.trace, "exit", escape);
  ASSERT_NE(exit, kNone) << "no exit traced after Escape";
  EXPECT_EQ(run.trace[exit].at("status"), std::to_string(kExitNormal)) << "traced exit status";
}

}  // namespace

// Where every output lands, for every kind of path it can be given: the run's status and message,
// and what is on disk afterwards (a link still a link, nothing left under a temporary name).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../res/res_fixture.h"
#include "../support/program.h"

using namespace vgaspin_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "out.gif";  // every output's path: the recording takes its format from it

enum class EOutput { Trace, Capture, Recording, Converter };
const char* const kOutputNames[] = {"trace", "capture folder", "recording", "vgaspin-res output"};

// Where the output's bytes should be found afterwards.
enum class ELands {
  Nowhere,   // nothing new on disk: a file there keeps its old content
  AtName,    // a regular file (or, for the capture, a folder of pictures) under out.gif
  Beyond,    // in what the link names, the link kept
  InReader,  // read by the FIFO's reader
};

struct TExpect {
  int nStatus;
  const char* szMessage;  // a part of standard error; "" for silence
  ELands eLands;
};

struct TTargetCase {
  const char* szName;
  void (*Make)(const fs::path& dir);
  const char* szBeyond;  // what the link names, relative to the folder
  bool bCloseStdout;
  bool bFifo;
  TExpect aExpect[4];  // by EOutput
};

void Link(const fs::path& dir, const char* to) { fs::create_symlink(to, dir / kName); }
void Old(const fs::path& file) { std::ofstream(file) << "old"; }

constexpr const char* kNothing = "the link names nothing that can be written";
constexpr const char* kNoFolder = "cannot create the capture folder";

const TTargetCase kTargets[] = {
    {"a new name", [](const fs::path&) {}, nullptr, false, false,
     {{0, "", ELands::AtName}, {0, "", ELands::AtName}, {0, "", ELands::AtName}, {0, "", ELands::AtName}}},
    {"a regular file", [](const fs::path& d) { Old(d / kName); }, nullptr, false, false,
     {{0, "", ELands::AtName}, {2, kNoFolder, ELands::Nowhere}, {0, "", ELands::AtName}, {0, "", ELands::AtName}}},
    {"a link to a regular file",
     [](const fs::path& d) {
       Old(d / "file.bin");
       Link(d, "file.bin");
     },
     "file.bin", false, false,
     {{0, "", ELands::Beyond}, {2, kNoFolder, ELands::Nowhere}, {0, "", ELands::Beyond}, {0, "", ELands::Beyond}}},
    {"a link to a missing file in an existing folder",
     [](const fs::path& d) {
       fs::create_directory(d / "sub");
       Link(d, "sub/file.bin");
     },
     "sub/file.bin", false, false,
     {{0, "", ELands::Beyond}, {0, "", ELands::Beyond}, {0, "", ELands::Beyond}, {0, "", ELands::Beyond}}},
    {"a dangling link into a missing folder", [](const fs::path& d) { Link(d, "nosuch/file.bin"); }, "nosuch/file.bin",
     false, false,
     {{2, kNothing, ELands::Nowhere}, {2, kNoFolder, ELands::Nowhere}, {74, kNothing, ELands::Nowhere},
      {1, kNothing, ELands::Nowhere}}},
    {"/proc/self/fd/1 with standard output closed", [](const fs::path& d) { Link(d, "/proc/self/fd/1"); }, nullptr,
     true, false,
     {{2, kNothing, ELands::Nowhere}, {2, kNoFolder, ELands::Nowhere}, {74, kNothing, ELands::Nowhere},
      {1, kNothing, ELands::Nowhere}}},
    {"a FIFO with a reader", [](const fs::path& d) { mkfifo((d / kName).c_str(), 0600); }, nullptr, false, true,
     {{0, "", ELands::InReader}, {2, kNoFolder, ELands::Nowhere}, {74, "it is not a regular file", ELands::Nowhere},
      {0, "", ELands::InReader}}},
    {"/dev/null", [](const fs::path& d) { Link(d, "/dev/null"); }, nullptr, false, false,
     {{0, "", ELands::Nowhere}, {2, kNoFolder, ELands::Nowhere}, {74, "it is not a regular file", ELands::Nowhere},
      {0, "", ELands::Nowhere}}},
    {"/dev/full", [](const fs::path& d) { Link(d, "/dev/full"); }, nullptr, false, false,
     {{74, "No space left on device", ELands::Nowhere}, {2, kNoFolder, ELands::Nowhere},
      {74, "it is not a regular file", ELands::Nowhere}, {1, "No space left on device", ELands::Nowhere}}},
    {"a folder", [](const fs::path& d) { fs::create_directory(d / kName); }, nullptr, false, false,
     {{2, "it is a folder", ELands::Nowhere}, {0, "", ELands::AtName}, {74, "it is a folder", ELands::Nowhere},
      {1, "it is a folder", ELands::Nowhere}}},
};

// Every file under the folder whose name begins with a dot: an unfinished output's temporary name.
std::vector<std::string> Hidden(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().string());
  }
  return hidden;
}

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the bytes at `file` are the output's: a trace ends with its exit line, a GIF with its
// trailer, an object file holds its face list; a capture folder holds pictures.
bool IsOutput(EOutput output, const fs::path& file) {
  if (output == EOutput::Capture) return fs::is_directory(file) && !fs::is_empty(file);
  const std::string bytes = Slurp(file);
  switch (output) {
    case EOutput::Trace: return bytes.find("\"ev\":\"exit\"") != std::string::npos;
    case EOutput::Recording: return bytes.rfind("GIF89a", 0) == 0 && bytes.back() == ';';
    default: return bytes.find("Face list:") != std::string::npos;
  }
}

std::string Command(EOutput output) {
  const std::string at = std::string(kName);
  if (output == EOutput::Converter) return "'" VGASPIN_RES "' mesh cube.obj " + at;
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" VGASPIN_BINARY "' --demo --display=headless --keys=1500:Esc";
  if (output == EOutput::Trace) command += " --trace=" + at;
  if (output == EOutput::Capture) command += " --capture=" + at;
  if (output == EOutput::Recording) command += " --record=" + at;
  return command;
}

TEST(OutputPaths, EveryOutputFollowsOneRuleForEveryKindOfPath) {
  for (const TTargetCase& target : kTargets) {
    for (int o = 0; o < 4; ++o) {
      const EOutput output = EOutput(o);
      if (output == EOutput::Recording && !VGASPIN_PATHS_RECORDER) continue;  // built without the recorder
      const std::string what = std::string(kOutputNames[o]) + " at " + target.szName;
      ScratchDir dir;
      std::ofstream(dir / "cube.obj") << res_test::Obj(res_test::Cube());
      target.Make(dir.path());
      pid_t reader = -1;
      if (target.bFifo) {
        reader = fork();
        if (reader == 0) {
          const int in = open((dir / kName).c_str(), O_RDONLY);
          const int out = open((dir / "read.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
          char buffer[65536];
          ssize_t n;
          while (in >= 0 && (n = read(in, buffer, sizeof buffer)) > 0) (void)!write(out, buffer, size_t(n));
          _exit(0);
        }
      }
      std::string command = Command(output);
      if (target.bCloseStdout) command = "( exec >&-; exec " + command + " )";
      const RunResult result = RunInFolder(dir.path(), command, "stdout.txt", "stderr.txt");
      if (reader > 0) {
        // A writer that comes and goes ends the reader's wait where the program never opened it.
        const int nudge = open((dir / kName).c_str(), O_WRONLY | O_NONBLOCK);
        if (nudge >= 0) close(nudge);
        waitpid(reader, nullptr, 0);
      }
      const TExpect& expect = target.aExpect[o];
      EXPECT_EQ(result.status, expect.nStatus) << what << "\n" << result.err;
      if (*expect.szMessage) {
        EXPECT_NE(result.err.find(expect.szMessage), std::string::npos) << what << ": " << result.err;
      } else {
        EXPECT_EQ(result.err, "") << what;
      }
      struct stat info {};
      lstat((dir / kName).c_str(), &info);
      if (target.szBeyond || S_ISLNK(info.st_mode)) {
        EXPECT_TRUE(fs::is_symlink(dir / kName)) << what << ": the link is still a link";
      }
      if (target.bFifo) {
        EXPECT_TRUE(fs::is_fifo(dir / kName)) << what << ": the FIFO is still a FIFO";
      }
      switch (expect.eLands) {
        case ELands::AtName: EXPECT_TRUE(IsOutput(output, dir / kName)) << what; break;
        case ELands::Beyond: EXPECT_TRUE(IsOutput(output, dir / target.szBeyond)) << what; break;
        case ELands::InReader: EXPECT_TRUE(IsOutput(output, dir / "read.bin")) << what; break;
        case ELands::Nowhere:
          if (fs::is_regular_file(dir / kName)) {
            EXPECT_EQ(Slurp(dir / kName), "old") << what;
          }
          if (target.szBeyond && fs::is_regular_file(dir / target.szBeyond)) {
            EXPECT_EQ(Slurp(dir / target.szBeyond), "old") << what;
          }
          if (target.szBeyond) {
            EXPECT_FALSE(fs::exists(dir / "nosuch")) << what << ": no folder made for a link";
          }
          break;
      }
      EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{}) << what << ": nothing left under a temporary name";
    }
  }
}

}  // namespace

namespace {

// A file past `ulimit -f` is a write that fails (EFBIG), said once and counted, not a signal that
// kills the program with its temporary files left behind.
TEST(OutputLimits, AFileTooLargeIsSaidAndCounted) {
  struct TCase {
    const char* szName;
    std::string sCommand;
    int nStatus;
    const char* szOutput;
  };
  const TCase cases[] = {
      {"vgaspin's trace",
       "env -u DISPLAY -u WAYLAND_DISPLAY '" VGASPIN_BINARY "' --demo --display=headless --keys=3000:Esc --trace=t.jsonl",
       74, "t.jsonl"},
      {"vgaspin-res's object file", "'" VGASPIN_RES "' mesh sphere.obj out.res", 1, "out.res"},
  };
  for (const TCase& c : cases) {
    ScratchDir dir;
    std::ofstream(dir / "sphere.obj") << res_test::Obj(res_test::Sphere(16, 24));
    // 8 or 16 KB (by the shell's block): the trace and the object file are larger, the reports not.
    const RunResult result = RunInFolder(dir.path(), "ulimit -f 16; " + c.sCommand, "stdout.txt", "stderr.txt");
    EXPECT_EQ(result.status, c.nStatus) << c.szName << ": " << result.err;
    EXPECT_NE(result.err.find(std::string(c.szOutput) + ": File too large"), std::string::npos)
        << c.szName << ": " << result.err;
    EXPECT_FALSE(fs::exists(dir / c.szOutput)) << c.szName;
    EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{}) << c.szName << ": nothing left under a temporary name";
  }
}

}  // namespace

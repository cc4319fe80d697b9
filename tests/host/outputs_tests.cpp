// Outputs that cannot be written, a console that cannot be written and signals, seen from
// outside: what real runs say, the files they leave and how they end.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/png.h"
#include "../support/program.h"
#include "../support/spawn.h"
#include "platform/platform.h"

using namespace vgaspin_test;
namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The files in a folder whose name begins with a dot: the temporary names of unfinished outputs.
std::vector<std::string> HiddenFiles(const fs::path& folder) {
  std::vector<std::string> hidden;
  if (!fs::is_directory(folder)) return hidden;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') hidden.push_back(name);
  }
  return hidden;
}

// Whether the process has its own handler for the signal, as /proc tells: the program's
// handlers are in place once it does.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OutputFailure, TraceOnAFullDeviceIsSaidOnceAndEndsTheRunWithItsStatus) {
  ScratchDir dir;
  dir.CopyAssets();
  const RunResult result = RunProgram(
      dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "3000:Esc"}, {"VGASPIN_TRACE", "/dev/full"}});
  EXPECT_EQ(result.status, kExitOutputFailed);
  EXPECT_EQ(result.err, "vgaspin: /dev/full: No space left on device\n");
  EXPECT_EQ(result.out, "\n") << "the run goes on to its end";
}

// The outputs on a file system of 64 KB of their own (a tmpfs in a user and mount namespace):
// each failure said once, and nothing half written under a final name.
TEST(OutputFailure, FullDiskLeavesNoHalfWrittenFile) {
  ScratchDir dir;
  dir.CopyAssets();
  fs::create_directory(dir / "disk");
  const std::string command =
      "cd '" + dir.path().string() +
      "' && unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs disk || exit 99; "
      "env -u DISPLAY -u WAYLAND_DISPLAY VGASPIN_DISPLAY=headless VGASPIN_KEYS=9000:Esc "
      "VGASPIN_TRACE=disk/trace.jsonl VGASPIN_CAPTURE=disk/out '" VGASPIN_BINARY
      "' </dev/null >stdout.txt 2>stderr.txt; echo $? >status.txt; cp -a disk after' 2>/dev/null";
  const int raw = std::system(command.c_str());
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) GTEST_SKIP() << "no tmpfs can be mounted here";

  EXPECT_EQ(Slurp(dir / "status.txt"), std::to_string(kExitOutputFailed) + "\n");
  const std::string err = Slurp(dir / "stderr.txt");
  EXPECT_EQ(Count(err, "vgaspin: disk/trace.jsonl: No space left on device\n"), 1u) << err;
  EXPECT_EQ(Count(err, "vgaspin: disk/out/"), 1u) << err;
  EXPECT_EQ(Count(err, "\n"), 2u) << err;
  EXPECT_FALSE(fs::exists(dir / "after" / "trace.jsonl")) << "a trace that failed is not left";
  EXPECT_EQ(HiddenFiles(dir / "after"), std::vector<std::string>{});
  EXPECT_EQ(HiddenFiles(dir / "after" / "out"), std::vector<std::string>{});
  int whole = 0;
  for (const auto& entry : fs::directory_iterator(dir / "after" / "out")) {
    TIndexedPng png;
    EXPECT_TRUE(ReadIndexedPng(entry.path(), &png)) << entry.path() << " is no whole picture";
    ++whole;
  }
  EXPECT_GT(whole, 0) << "the pictures before the disk was full are kept";
}

// Standard output a pipe that no one reads: the console's text is lost, nothing else.
TEST(ClosedConsole, CostsNeitherTheTraceNorTheStatus) {
  const struct {
    const char* description;
    bool bObject;
    int status;
    std::string said;  // console text the trace holds
  } cases[] = {
      {"a normal run", true, kExitNormal, "\\n"},
      {"a failure path", false, kExitFailure, "error (1) - cannot open resourse file: '"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.CopyAssets();
    if (!c.bObject) fs::remove(dir / "object.res");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);  // every write to standard output fails
    const pid_t pid = StartProgram(
        dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "3000:Esc"}, {"VGASPIN_TRACE", "trace.jsonl"}},
        pipeFds[1]);
    close(pipeFds[1]);
    const TEnd end = WaitProgram(pid);
    EXPECT_TRUE(end.bExited) << c.description << ": killed by signal " << end.signal;
    EXPECT_EQ(end.status, c.status) << c.description;
    const auto events = ReadTrace(dir / "trace.jsonl");
    ASSERT_FALSE(events.empty()) << c.description;
    EXPECT_EQ(events.back().ev(), "exit") << c.description;
    EXPECT_EQ(events.back().fields.at("status"), std::to_string(c.status)) << c.description;
    bool bSaid = false;
    for (const TraceEvent& e : events) bSaid = bSaid || e.line.find(c.said) != std::string::npos;
    EXPECT_TRUE(bSaid) << c.description << ": the trace holds no " << c.said;
  }
}

TEST(Signals, EachEndsTheRunWithItsStatusOnceTheOutputsAreFinished) {
  const struct {
    int signal;
    int status;
    const char* message;
  } cases[] = {{SIGTERM, 143, "\nvgaspin: terminated\n"},
               {SIGINT, kExitInterrupted, "\nvgaspin: interrupted\n"},
               {SIGHUP, 129, "\nvgaspin: hung up\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + 1);
    ScratchDir dir;
    dir.CopyAssets();
    const pid_t pid = StartProgram(dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "600000:Esc"},
                                                {"VGASPIN_TIMEOUT", "700000"}, {"VGASPIN_TRACE", "trace.jsonl"},
                                                {"VGASPIN_CAPTURE", "out"}});
    // The first capture shows the run under way, its handlers in place.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(dir / "out" / "000000.png"); }));
    kill(pid, c.signal);
    const TEnd end = WaitProgram(pid);
    ASSERT_TRUE(end.bExited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(Slurp(dir / "stderr.txt"), c.message);
    const auto events = ReadTrace(dir / "trace.jsonl");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().ev(), "exit");
    EXPECT_EQ(events.back().fields.at("status"), std::to_string(c.status));
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(HiddenFiles(dir / "out"), std::vector<std::string>{});
  }
}

// A trace into a FIFO: the program waits for its reader to open it, or for room in it.
TEST(Signals, EndTheRunWhileItWaitsOutsideItsClock) {
  for (const bool bReader : {false, true}) {
    SCOPED_TRACE(bReader ? "a reader that never reads" : "no reader");
    ScratchDir dir;
    dir.CopyAssets();
    const fs::path fifo = dir / "trace.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = bReader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const pid_t pid = StartProgram(dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "600000:Esc"},
                                                {"VGASPIN_TIMEOUT", "700000"}, {"VGASPIN_TRACE", "trace.fifo"}});
    EXPECT_TRUE(WaitFor([&] { return Catches(pid, SIGTERM); }));
    if (bReader) {
      // The FIFO fills (64 KB at most); soon after, the program waits for room in it.
      EXPECT_TRUE(WaitFor([&] {
        int n = 0;
        return ioctl(reader, FIONREAD, &n) == 0 && n >= 32768;
      }));
    }
    usleep(300000);
    kill(pid, SIGTERM);
    const TEnd end = WaitProgram(pid, std::chrono::milliseconds(5000));
    EXPECT_FALSE(end.bTimedOut) << "the signal did not end the wait";
    EXPECT_TRUE(end.bExited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.status, 143);
    if (reader >= 0) close(reader);
  }
}

}  // namespace

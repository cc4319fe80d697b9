// The program as a whole: a headless run from start to exit, and the time to its first frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/pairs.h"
#include "bench/scene.h"
#include "platform/platform.h"

extern char** environ;

namespace {

constexpr const char* kAssetNames[] = {"object.res", "intro.res", "exit.res"};
constexpr int kRunSeconds = 5;  // virtual seconds of frames between the opening and the closing

struct TProcessResult {
  int nStatus = -1;    // exit status, -1 when it did not exit
  double rWallS = 0;   // from the spawn to the end of the wait
  double rCpuS = 0;    // user and system time of the process
  std::string sError;  // why it could not run
};

// A program (the one built beside the benchmark unless named), started in folder with the given
// settings (every other VGASPIN_* and the graphical display taken away), its output thrown away.
TProcessResult RunProgram(const std::string& folder, const std::vector<std::string>& settings,
                          const char* path = VGASPIN_BINARY) {
  TProcessResult result;
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string item = *entry;
    if (item.rfind("VGASPIN_", 0) == 0 || item.rfind("DISPLAY=", 0) == 0 ||
        item.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      continue;
    }
    env.push_back(item);
  }
  env.push_back("VGASPIN_DISPLAY=headless");
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(item.data());
  envp.push_back(nullptr);
  std::string name = path;
  char* program = name.data();
  char* argv[] = {program, nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.sError = std::string("cannot start ") + program + ": " + std::strerror(spawned);
    return result;
  }
  int raw = 0;
  rusage usage{};
  wait4(pid, &raw, 0, &usage);
  result.rWallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.rCpuS = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  if (WIFEXITED(raw)) result.nStatus = WEXITSTATUS(raw);
  return result;
}

// A folder with the bundled data files, and what one traced run tells of the program's times.
struct TProgramTimes {
  std::string sFolder;
  std::string sError;
  double rOpeningEndMs = 0;  // the main loop reads its first key here
  double rFirstFrameMs = 0;  // the retrace that first shows a rendered frame
};

double NumberField(const std::string& line, const std::string& name) {
  const size_t at = line.find("\"" + name + "\":");
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + name.size() + 3, nullptr);
}

const TProgramTimes& ProgramTimes() {
  static TProgramTimes times;
  static bool done;
  if (done) return times;
  done = true;
  times.sFolder = ScratchFolder() + "/run";
  std::filesystem::create_directories(times.sFolder);
  for (const char* name : kAssetNames) {
    const std::filesystem::path source =
        std::filesystem::path(VGASPIN_SOURCE_DIR) / "assets" / name;
    std::error_code error;
    std::filesystem::copy_file(source, std::filesystem::path(times.sFolder) / name,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
      times.sError = "no " + source.string() + " (the bundled data files are needed)";
      return times;
    }
  }
  // Escape waiting from the start: the opening plays, then the main loop reads it at once.
  const std::string trace = times.sFolder + "/trace.jsonl";
  const TProcessResult run =
      RunProgram(times.sFolder, {"VGASPIN_KEYS=0:Esc", "VGASPIN_TRACE=" + trace});
  if (!run.sError.empty() || run.nStatus != kExitNormal) {
    times.sError = run.sError.empty()
                       ? "the traced run ended with status " + std::to_string(run.nStatus)
                       : run.sError;
    return times;
  }
  // The first frame is shown when the start address comes back to page 0 after the first flip
  // showed page 1.
  std::ifstream in(trace);
  std::string line;
  bool shownUpperPage = false;
  while (std::getline(in, line)) {
    if (line.find("\"ev\":\"show\"") != std::string::npos) {
      const double start = NumberField(line, "start");
      if (start == kPage1) shownUpperPage = true;
      if (start == kPage0 && shownUpperPage && times.rFirstFrameMs == 0) {
        times.rFirstFrameMs = NumberField(line, "t");
      }
    } else if (line.find("\"ev\":\"key\"") != std::string::npos && times.rOpeningEndMs == 0) {
      times.rOpeningEndMs = NumberField(line, "t");
    }
  }
  if (!(times.rFirstFrameMs > 0) || !(times.rOpeningEndMs > 0)) {
    times.sError = "the trace shows no first frame or no key read";
  }
  return times;
}

void TimeProgram(benchmark::State& state, const std::vector<std::string>& settings, int expected) {
  double cpu = 0;
  for (auto _ : state) {
    const TProcessResult run = RunProgram(ProgramTimes().sFolder, settings);
    if (!run.sError.empty() || run.nStatus != expected) {
      state.SkipWithError(run.sError.empty()
                              ? ("exit status " + std::to_string(run.nStatus)).c_str()
                              : run.sError.c_str());
      return;
    }
    state.SetIterationTime(run.rWallS);
    cpu += run.rCpuS;
  }
  state.counters["cpu_ms"] = benchmark::Counter(1e3 * cpu, benchmark::Counter::kAvgIterations);
}

// The settings of a whole run: opening, kRunSeconds of frames, closing.
std::vector<std::string> WholeRun() {
  const long escape = long(std::ceil(ProgramTimes().rOpeningEndMs)) + 1000L * kRunSeconds;
  return {"VGASPIN_KEYS=" + std::to_string(escape) + ":Esc"};
}
std::vector<std::string> ToFirstFrame() {
  return {"VGASPIN_TIMEOUT=" + std::to_string(long(std::floor(ProgramTimes().rFirstFrameMs)) + 1)};
}

// Opening, kRunSeconds of frames, closing: Escape comes kRunSeconds after the opening ends.
void ProgramRun(benchmark::State& state) {
  const TProgramTimes& times = ProgramTimes();
  if (!times.sError.empty()) {
    state.SkipWithError(times.sError.c_str());
    return;
  }
  TimeProgram(state, WholeRun(), kExitNormal);
  state.counters["esc_at_ms"] = std::ceil(times.rOpeningEndMs) + 1000.0 * kRunSeconds;
}

// A process that stops at its first clock step after the first shown frame: the time limit
// falls within the millisecond after that retrace. What runs in between is the end of the
// frame's flip and the opening's picture load up to its first retrace wait.
void ProgramToFirstFrame(benchmark::State& state) {
  const TProgramTimes& times = ProgramTimes();
  if (!times.sError.empty()) {
    state.SkipWithError(times.sError.c_str());
    return;
  }
  TimeProgram(state, ToFirstFrame(), kExitTimeout);
  state.counters["shown_at_ms"] = times.rFirstFrameMs;
}

// Two processes in interleaved pairs, A's wall time over B's, each expected to end with its
// status; the row's time is A's.
struct TProcess {
  const char* szPath;
  std::vector<std::string> vSettings;
  int nStatus;
};
void TimePairs(benchmark::State& state, const TProcess& a, const TProcess& b) {
  const TProgramTimes& times = ProgramTimes();
  if (!times.sError.empty()) {
    state.SkipWithError(times.sError.c_str());
    return;
  }
  TPairs pairs;
  for (auto _ : state) {
    const bool aFirst = pairs.AFirst();
    TProcessResult runs[2];
    for (int k = 0; k < 2; ++k) {
      const TProcess& p = (k == 0) == aFirst ? a : b;
      runs[(k == 0) == aFirst ? 0 : 1] = RunProgram(times.sFolder, p.vSettings, p.szPath);
    }
    for (int k = 0; k < 2; ++k) {
      const TProcess& p = k == 0 ? a : b;
      if (!runs[k].sError.empty() || runs[k].nStatus != p.nStatus) {
        const std::string why = std::string(p.szPath) + ": " +
                                (runs[k].sError.empty()
                                     ? "exit status " + std::to_string(runs[k].nStatus)
                                     : runs[k].sError);
        state.SkipWithError(why.c_str());
        return;
      }
    }
    pairs.Add(1e3 * runs[0].rWallS, 1e3 * runs[1].rWallS);
    state.SetIterationTime(runs[0].rWallS);
  }
  SetPairCounters(state, pairs);
}

// The portable build's whole run against this build's.
void PortableVsX87Run(benchmark::State& state) {
  if (std::string(VGASPIN_PORTABLE_BINARY).empty() ||
      !std::filesystem::exists(VGASPIN_PORTABLE_BINARY)) {
    state.SkipWithError("no portable build's program (make bench builds it)");
    return;
  }
  TimePairs(state, {VGASPIN_PORTABLE_BINARY, WholeRun(), kExitNormal},
            {VGASPIN_BINARY, WholeRun(), kExitNormal});
}

// The start-up to the first frame against an empty process started the same way.
void FirstFrameVsTrue(benchmark::State& state) {
  TimePairs(state, {VGASPIN_BINARY, ToFirstFrame(), kExitTimeout}, {"/bin/true", {}, 0});
}

// In the process: the program's start-up with the bundled object up to the retrace that shows
// the first frame.
void StartToFirstFrame(benchmark::State& state) {
  const std::string object = std::string(VGASPIN_SOURCE_DIR) + "/assets/object.res";
  if (!std::filesystem::exists(object)) {
    state.SkipWithError(("no " + object).c_str());
    return;
  }
  for (auto _ : state) StartUpToFirstFrame(object.c_str());
}

}  // namespace

void RegisterRunBenchmarks() {
  benchmark::RegisterBenchmark(kFirstFrameBench, StartToFirstFrame)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kProgramFirstFrameBench, ProgramToFirstFrame)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark(kProgramRunBench, ProgramRun)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  // One run of pairs each: their figures are the medians of their pairs.
  benchmark::RegisterBenchmark(kPortableRunBench, PortableVsX87Run)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Repetitions(1)
      ->Iterations(15);
  benchmark::RegisterBenchmark(kStartVsTrueBench, FirstFrameVsTrue)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Repetitions(1)
      ->Iterations(60);
}

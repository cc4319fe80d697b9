// vgaspin_bench: one table of the frame, its stages, the scan-out and whole runs, then the targets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench.h"
#include "bench/report.h"
#include "bench/scene.h"

namespace {

std::string CpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// Unless the command line says otherwise: each benchmark warmed up for 0.1 s, then five
// repetitions of at least 0.1 s, the repetitions of all rows run in a random order so that a
// stretch of load on the shared machine falls on a repetition of several rows rather than on
// every repetition of one; the table shows each row's median and the range of its repetitions.
std::vector<char*> WithDefaults(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  static char minTime[] = "--benchmark_min_time=0.1";
  static char warmUp[] = "--benchmark_min_warmup_time=0.1";
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i) {
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    }
    return false;
  };
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_min_time")) args.push_back(minTime);
  if (!given("--benchmark_min_warmup_time")) args.push_back(warmUp);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
  args.push_back(nullptr);
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = WithDefaults(argc, argv);
  int count = int(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::AddCustomContext("cpu", CpuName());
  benchmark::AddCustomContext("compiler", "g++ " __VERSION__ ", " VGASPIN_BUILD_FLAGS);

  RegisterFrameBenchmarks();
  RegisterMachineBenchmarks();
  RegisterRunBenchmarks();

  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

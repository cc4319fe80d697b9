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
#include "bench/scene.h"

namespace {

struct TRow {
  double rNs;  // per iteration: processor time, wall-clock time for whole runs
  std::map<std::string, double> counters;
};

// The console table with figures derived from earlier rows (frames a second, time per face, the
// fill against its baselines), and a last word on each target.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit TSummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

  // With repetitions, one row per benchmark: the fastest, with the iterations of one repetition.
  // The repetitions come in one call and their aggregates in the next.
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    bool aggregates = false, error = false;
    for (const Run& run : runs) {
      aggregates |= run.run_type == Run::RT_Aggregate;
      error |= run.error_occurred;
    }
    if (!aggregates) {
      if (runs.empty()) return;
      if (runs.size() > 1 && !error) {  // repetitions: wait for the fastest
        nRepetitionIterations = runs.front().iterations;
        return;
      }
      shown.push_back(runs.front());
    }
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == kFastest) {
        // An aggregate holds its figure times its own count; keep the figure, change the count.
        Run fastest = run;
        fastest.run_type = Run::RT_Iteration;
        fastest.aggregate_name.clear();
        if (nRepetitionIterations > 0 && run.iterations > 0) {
          const double scale = double(nRepetitionIterations) / double(run.iterations);
          fastest.real_accumulated_time *= scale;
          fastest.cpu_accumulated_time *= scale;
          fastest.iterations = nRepetitionIterations;
        }
        shown.push_back(fastest);
      }
    }
    for (Run& run : shown) {
      if (run.error_occurred) continue;
      TRow row;
      // In the process, the time on the processor, which a busy machine does not stretch; a
      // whole program run, its wall-clock time.
      const bool wall = run.run_name.time_type == "manual_time";
      row.rNs = (wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) /
                benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      for (const auto& [name, counter] : run.counters) row.counters[name] = counter.value;
      // The name as registered, without the suffixes of run options.
      const std::string name = run.run_name.function_name;
      AddDerived(name, &row, &run);
      maRows[name] = row;
    }
    ConsoleReporter::ReportRuns(shown);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintTargets();
  }

 private:
  std::map<std::string, TRow> maRows;
  benchmark::IterationCount nRepetitionIterations = 0;

  const TRow* Find(const std::string& name) const {
    const auto it = maRows.find(name);
    return it == maRows.end() ? nullptr : &it->second;
  }

  void AddDerived(const std::string& name, TRow* row, Run* run) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return;
    const std::string group = name.substr(0, slash), mesh = name.substr(slash + 1);
    auto put = [&](const char* counter, double value) {
      row->counters[counter] = value;
      run->counters[counter] = benchmark::Counter(value);
    };
    const auto faces = row->counters.find("faces");
    if (group == kFrameBench) put("fps", 1e9 / row->rNs);
    if (faces != row->counters.end() && faces->second > 0 && group != kFlipClearBench) {
      put("ns/face", row->rNs / faces->second);
    }
    if (group == kFillBench) {
      if (const TRow* memset = Find(std::string(kFillMemsetBench) + "/" + mesh)) {
        put("x_memset", row->rNs / memset->rNs);
      }
      if (const TRow* walk = Find(std::string(kFillWalkBench) + "/" + mesh)) {
        put("x_walk", row->rNs / walk->rNs);
      }
    }
  }

  static void Line(const char* what, const std::string& figure, const char* target, bool known,
                   bool met) {
    std::printf("  %-44s %-26s %-12s %s\n", what, known ? figure.c_str() : "-", target,
                !known ? "not measured"
                : met  ? "met"
                       : "MISSED");
  }

  void PrintTargets() const {
    char figure[128];
    std::printf("\nTargets (one core)\n");

    // The fill through the model against the same fill without it, and against the bare
    // memsets of its spans; worst mesh of each.
    auto worst = [&](const char* counter, std::string* mesh) {
      double value = 0;
      for (const TBenchMesh& m : BenchMeshes()) {
        const TRow* fill = Find(std::string(kFillBench) + "/" + m.sName);
        if (fill && fill->counters.count(counter) && fill->counters.at(counter) > value) {
          value = fill->counters.at(counter);
          *mesh = m.sName;
        }
      }
      return value;
    };
    std::string walkMesh, memsetMesh;
    const double walk = worst("x_walk", &walkMesh), memset = worst("x_memset", &memsetMesh);
    std::snprintf(figure, sizeof figure, "%.2fx (worst: %s)", walk, walkMesh.c_str());
    Line("fill through the model / fill without it", figure, "<= 1.5x", walk > 0, walk <= 1.5);
    std::snprintf(figure, sizeof figure, "%.2fx (worst: %s)", memset, memsetMesh.c_str());
    std::printf("  %-44s %s\n", "fill through the model / its spans' memsets",
                memset > 0 ? figure : "-");

    // The whole frame against the least code that makes the same pages.
    auto minimalRatio = [&](const std::string& mesh) {
      const TRow* frame = Find(std::string(kFrameBench) + "/" + mesh);
      const TRow* minimal = Find(std::string(kMinimalBench) + "/" + mesh);
      return frame && minimal ? frame->rNs / minimal->rNs : 0.0;
    };
    double worstMinimal = 0;
    std::string worstMinimalMesh;
    for (const TBenchMesh& m : BenchMeshes()) {
      if (minimalRatio(m.sName) > worstMinimal) worstMinimal = minimalRatio(m.sName), worstMinimalMesh = m.sName;
    }
    const double objectMinimal = minimalRatio("object");
    std::snprintf(figure, sizeof figure, "%.2fx (worst: %s %.2fx)", objectMinimal,
                  worstMinimalMesh.c_str(), worstMinimal);
    Line("frame / minimal frame, bundled object", figure, "<= 1.3x", objectMinimal > 0,
         objectMinimal <= 1.3);

    auto fps = [&](const std::string& mesh) {
      const TRow* row = Find(std::string(kFrameBench) + "/" + mesh);
      return row ? 1e9 / row->rNs : 0.0;
    };
    std::snprintf(figure, sizeof figure, "%.0f", fps("object"));
    Line("whole frames a second, bundled object", figure, ">= 5000", fps("object") > 0,
         fps("object") >= 5000);
    std::snprintf(figure, sizeof figure, "%.0f", fps("torus5461"));
    Line("whole frames a second, 5461 faces", figure, ">= 2000", fps("torus5461") > 0,
         fps("torus5461") >= 2000);

    // The time per face of the whole frame, and of its per-face work (the frame less its flip
    // and clear), over the tori.
    double lowFrame = 1e300, highFrame = 0, lowWork = 1e300, highWork = 0;
    int tori = 0;
    for (const TBenchMesh& mesh : BenchMeshes()) {
      if (mesh.sName.rfind("torus", 0) != 0) continue;
      const TRow* frame = Find(std::string(kFrameBench) + "/" + mesh.sName);
      const TRow* flip = Find(std::string(kFlipClearBench) + "/" + mesh.sName);
      if (!frame) continue;
      ++tori;
      const double perFace = frame->rNs / mesh.nFaces;
      lowFrame = std::min(lowFrame, perFace), highFrame = std::max(highFrame, perFace);
      if (flip) {
        const double work = (frame->rNs - flip->rNs) / mesh.nFaces;
        lowWork = std::min(lowWork, work), highWork = std::max(highWork, work);
      }
    }
    const bool haveFrame = tori > 1 && highFrame > 0, haveWork = tori > 1 && highWork > 0;
    std::snprintf(figure, sizeof figure, "%.1f to %.1f ns (+%.0f%%)", lowFrame, highFrame,
                  haveFrame ? 100 * (highFrame / lowFrame - 1) : 0.0);
    Line("ns per face, whole frame, 500..5461 faces", figure, "within 25%", haveFrame,
         highFrame <= 1.25 * lowFrame);
    std::snprintf(figure, sizeof figure, "%.1f to %.1f ns (+%.0f%%)", lowWork, highWork,
                  haveWork ? 100 * (highWork / lowWork - 1) : 0.0);
    Line("ns per face, frame less flip and clear", figure, "within 25%", haveWork,
         highWork <= 1.25 * lowWork);

    const TRow* scan = Find(kScanOutBench);
    std::snprintf(figure, sizeof figure, "%.1f us", scan ? scan->rNs / 1e3 : 0.0);
    Line("scan-out of one picture to 32-bit RGB", figure, "< 100 us", scan,
         scan && scan->rNs < 1e5);

    const TRow* run = Find(kProgramRunBench);
    std::snprintf(figure, sizeof figure, "%.3f s", run ? run->rNs / 1e9 : 0.0);
    Line("whole headless run (opening, 5 s, closing)", figure, "< 0.5 s", run,
         run && run->rNs < 5e8);
    const TRow* first = Find(kFirstFrameBench);
    const TRow* firstProcess = Find(kProgramFirstFrameBench);
    auto ms = [](const TRow* row) {
      char text[32] = "-";
      if (row) std::snprintf(text, sizeof text, "%.2f ms", row->rNs / 1e6);
      return std::string(text);
    };
    std::printf("  %-44s %s in the process, %s as a process\n", "start to first shown frame",
                ms(first).c_str(), ms(firstProcess).c_str());

    const TRow* pair = Find(std::string(kFramePortableVsX87Bench) + "/object");
    const double ratio = pair && pair->counters.count("x_x87") ? pair->counters.at("x_x87") : 0;
    std::snprintf(figure, sizeof figure, "%.2fx (%.2f to %.2f)", ratio,
                  pair && pair->counters.count("x_least") ? pair->counters.at("x_least") : 0.0,
                  pair && pair->counters.count("x_most") ? pair->counters.at("x_most") : 0.0);
    Line("frame, integer extended / x87, bundled object", figure, "<= 2.5x", ratio > 0,
         ratio <= 2.5);
  }
};

std::string CpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// Unless the command line says otherwise: each benchmark warmed up for 0.1 s, then five
// repetitions of at least 0.1 s, of which the table shows the fastest.
std::vector<char*> WithDefaults(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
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
  args.push_back(nullptr);
  return args;
}

}  // namespace

benchmark::internal::Benchmark* WithFastest(benchmark::internal::Benchmark* benchmark) {
  return benchmark->ComputeStatistics(kFastest, [](const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
  });
}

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
  RegisterExtendedBenchmarks();

  TSummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                  : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

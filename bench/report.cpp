// The benchmarks' table of medians with their spread, and each target's figure beside it.
#include "bench/report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "bench/bench.h"
#include "bench/scene.h"

namespace {

constexpr const char* kDebugWarning = "Library was built as DEBUG";

// Three significant figures or more, no exponent.
std::string Number(double value) {
  char text[32];
  const double size = value < 0 ? -value : value;
  std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : "%.2f", value);
  return text;
}

// "median<unit> (low-high)", the range left out when it is within half a percent of the median.
std::string WithRange(const RSpread& s, double scale = 1.0, const std::string& unit = "") {
  std::string text = Number(s.rMedian * scale) + unit;
  if (s.rHigh - s.rLow > 0.005 * s.rMedian) {
    text += " (" + Number(s.rLow * scale) + "-" + Number(s.rHigh * scale) + ")";
  }
  return text;
}

std::string Group(const std::string& name) { return name.substr(0, name.find('/')); }

}  // namespace

RSpread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

bool TSummaryReporter::ReportContext(const Context& context) {
  std::ostringstream text;
  PrintBasicContext(&text, context);
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.find(kDebugWarning) != std::string::npos) continue;
    GetErrorStream() << line << "\n";
  }
  return true;
}

void TSummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration) continue;
    TRow& row = mRows[run.run_name.function_name];
    row.nOrder = run.family_index;
    row.eUnit = run.time_unit;
    if (run.error_occurred) {
      row.sError = run.error_message;
      continue;
    }
    // In the process, the time on the processor, which a busy machine does not stretch; a row
    // that times itself (whole program runs, the fill in turns with its baseline), what it set.
    const bool bOwnTime = run.run_name.time_type == "manual_time";
    const double ns = (bOwnTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) /
                      benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    row.vNs.push_back(ns);
    for (const auto& [counter, value] : run.counters) row.mCounters[counter].push_back(value);
    const std::string group = Group(run.run_name.function_name);
    if (group == kFrameBench) row.mCounters["fps"].push_back(1e9 / ns);
    const auto faces = run.counters.find("faces");
    if (faces != run.counters.end() && faces->second.value > 0 && group != kFlipClearBench) {
      row.mCounters["ns/face"].push_back(ns / faces->second.value);
    }
  }
  if (isatty(STDERR_FILENO)) {
    std::fprintf(stderr, "\r%zu rows done", mRows.size());
    std::fflush(stderr);
  }
}

void TSummaryReporter::Finalize() {
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\r");
  std::vector<std::pair<int64_t, std::string>> order;
  size_t width = 10;
  for (const auto& [name, row] : mRows) {
    order.push_back({row.nOrder, name});
    width = std::max(width, name.size());
  }
  std::sort(order.begin(), order.end());
  std::printf("%-*s %s\n", int(width), "Row",
              "median over the repetitions (lowest-highest, their spread over the median);"
              " counters: median (lowest-highest)");
  for (const auto& [place, name] : order) PrintRow(name, mRows.at(name), width);
  PrintTargets();
}

const TSummaryReporter::TRow* TSummaryReporter::Find(const std::string& name) const {
  const auto it = mRows.find(name);
  return it == mRows.end() || it->second.vNs.empty() ? nullptr : &it->second;
}

RSpread TSummaryReporter::Time(const std::string& name) const {
  const TRow* row = Find(name);
  return row ? SpreadOf(row->vNs) : RSpread{};
}

RSpread TSummaryReporter::Counter(const std::string& name, const std::string& counter) const {
  const TRow* row = Find(name);
  if (!row) return {};
  const auto it = row->mCounters.find(counter);
  return it == row->mCounters.end() ? RSpread{} : SpreadOf(it->second);
}

void TSummaryReporter::PrintRow(const std::string& name, const TRow& row, size_t width) const {
  if (!row.sError.empty()) {
    std::printf("%-*s skipped: %s\n", int(width), name.c_str(), row.sError.c_str());
    return;
  }
  const RSpread time = SpreadOf(row.vNs);
  const double scale = 1e-9 * benchmark::GetTimeUnitMultiplier(row.eUnit);
  const std::string unit = benchmark::GetTimeUnitString(row.eUnit);
  const double spread = time.rMedian > 0 ? 100 * (time.rHigh - time.rLow) / time.rMedian : 0;
  char range[64];
  std::snprintf(range, sizeof range, "(%s-%s, %.0f%%)", Number(time.rLow * scale).c_str(),
                Number(time.rHigh * scale).c_str(), spread);
  std::string counters;
  for (const auto& [counter, values] : row.mCounters) {
    counters += " " + counter + "=" + WithRange(SpreadOf(values));
  }
  std::printf("%-*s %7s %-3s %-22s%s\n", int(width), name.c_str(),
              Number(time.rMedian * scale).c_str(), unit.c_str(), range, counters.c_str());
}

void TSummaryReporter::PrintTargets() const {
  auto line = [](const char* what, const std::string& figure, const char* target) {
    std::printf("  %-46s %-40s target %s\n", what, figure.empty() ? "not measured" : figure.c_str(),
                target);
  };
  std::printf("\nFigures and their targets (one core): medians, with the lowest and highest "
              "repetition or the 10-90 %% range of the pairs\n");

  // A row timed in interleaved pairs: its ratio's median and its 10 % and 90 % points.
  auto pairRatio = [&](const std::string& name) -> std::string {
    const double x = Counter(name, "x").rMedian;
    if (!(x > 0)) return "";
    char text[96];
    std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f, %.0f pairs)", x,
                  Counter(name, "x_p10").rMedian, Counter(name, "x_p90").rMedian,
                  Counter(name, "pairs").rMedian);
    return text;
  };
  line("frame / minimal frame, bundled object",
       pairRatio(std::string(kFrameVsMinimalBench) + "/object"), "<= 1.10x");
  line("frame / minimal frame, 5461-face torus",
       pairRatio(std::string(kFrameVsMinimalBench) + "/torus5461"), "<= 1.10x");
  const RSpread flip = Time(std::string(kFlipClearBench) + "/object");
  line("flip and band clear", flip.rMedian > 0 ? WithRange(flip, 1e-3, " us") : "", "<= 1 us");
  line("whole run, portable build / this build", pairRatio(kPortableRunBench), "<= 2.5x");
  line("start to first shown frame / an empty process", pairRatio(kStartVsTrueBench), "<= 2.5x");

  // The fill through the model against the same fill without it, measured in turns, and
  // against the bare memsets of its spans; the worst mesh of each.
  RSpread walk;
  std::string walkMesh, memsetMesh;
  double memset = 0;
  for (const TBenchMesh& mesh : BenchMeshes()) {
    const std::string fill = std::string(kFillBench) + "/" + mesh.sName;
    const RSpread ratio = Counter(fill, "x_walk");
    if (ratio.rMedian > walk.rMedian) walk = ratio, walkMesh = mesh.sName;
    const RSpread spans = Time(std::string(kFillMemsetBench) + "/" + mesh.sName);
    if (spans.rMedian > 0 && Time(fill).rMedian / spans.rMedian > memset) {
      memset = Time(fill).rMedian / spans.rMedian;
      memsetMesh = mesh.sName;
    }
  }
  line("fill through the model / fill without it",
       walk.rMedian > 0 ? WithRange(walk, 1, "x") + ", worst: " + walkMesh : "", "<= 1.5x");
  std::printf("  %-46s %s\n", "fill through the model / its spans' memsets",
              memset > 0 ? (Number(memset) + "x, worst: " + memsetMesh).c_str() : "not measured");

  const RSpread object = Counter(std::string(kFrameBench) + "/object", "fps");
  line("whole frames a second, bundled object", object.rMedian > 0 ? WithRange(object) : "",
       ">= 5000");
  const RSpread largest = Counter(std::string(kFrameBench) + "/torus5461", "fps");
  line("whole frames a second, 5461 faces", largest.rMedian > 0 ? WithRange(largest) : "",
       ">= 2000");

  // The time per face of the whole frame, and of its per-face work (the frame less its flip
  // and clear), over the tori, from each row's median.
  double lowFrame = 1e300, highFrame = 0, lowWork = 1e300, highWork = 0;
  int tori = 0;
  for (const TBenchMesh& mesh : BenchMeshes()) {
    if (mesh.sName.rfind("torus", 0) != 0) continue;
    const RSpread frame = Time(std::string(kFrameBench) + "/" + mesh.sName);
    const RSpread flipClear = Time(std::string(kFlipClearBench) + "/" + mesh.sName);
    if (frame.rMedian <= 0) continue;
    ++tori;
    const double perFace = frame.rMedian / mesh.nFaces;
    lowFrame = std::min(lowFrame, perFace), highFrame = std::max(highFrame, perFace);
    if (flipClear.rMedian > 0) {
      const double work = (frame.rMedian - flipClear.rMedian) / mesh.nFaces;
      lowWork = std::min(lowWork, work), highWork = std::max(highWork, work);
    }
  }
  char figure[128];
  const bool haveFrame = tori > 1 && highFrame > 0, haveWork = tori > 1 && highWork > 0;
  std::snprintf(figure, sizeof figure, "%.1f to %.1f ns (+%.0f%%)", lowFrame, highFrame,
                haveFrame ? 100 * (highFrame / lowFrame - 1) : 0.0);
  line("ns per face, whole frame, 500..5461 faces", haveFrame ? figure : "", "within 25%");
  std::snprintf(figure, sizeof figure, "%.1f to %.1f ns (+%.0f%%)", lowWork, highWork,
                haveWork ? 100 * (highWork / lowWork - 1) : 0.0);
  line("ns per face, frame less flip and clear", haveWork ? figure : "", "within 25%");

  const RSpread scan = Time(kScanOutBench);
  line("scan-out of one picture to 32-bit RGB",
       scan.rMedian > 0 ? WithRange(scan, 1e-3, " us") : "", "< 100 us");
  const RSpread run = Time(kProgramRunBench);
  line("whole headless run (opening, 5 s, closing)",
       run.rMedian > 0 ? WithRange(run, 1e-9, " s") : "", "< 0.5 s");
  auto ms = [](const RSpread& s) { return s.rMedian > 0 ? WithRange(s, 1e-6, " ms") : "-"; };
  std::printf("  %-46s %s in the process, %s as a process\n", "start to first shown frame",
              ms(Time(kFirstFrameBench)).c_str(), ms(Time(kProgramFirstFrameBench)).c_str());
}

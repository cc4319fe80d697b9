// The frame with the extended precision computed in integers beside the x87's: alone on every
// mesh, and in turns with the x87's on the bundled object and the largest torus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench.h"
#include "bench/portable_engine.h"
#include "bench/scene.h"

namespace {

void FramePortable(benchmark::State& state, const TBenchMesh* mesh) {
  BringUpScene(*mesh);
  CopyPipelineIntoPortable();
  for (auto _ : state) RunPortableFrame();
  state.counters["faces"] = gnFaces;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Blocks of frames of each path in turn, from the same turned object: the ratio is taken pair by
// pair, which keeps it meaningful while a shared machine's speed drifts.
void FramePortableVsX87(benchmark::State& state, const TBenchMesh* mesh) {
  constexpr int kBlock = 10;
  using TClock = std::chrono::steady_clock;
  BringUpScene(*mesh);
  CopyPipelineIntoPortable();
  std::vector<double> x87, soft, ratio;
  for (auto _ : state) {
    const TClock::time_point start = TClock::now();
    for (int i = 0; i < kBlock; ++i) RunVectorEngine();
    const TClock::time_point middle = TClock::now();
    for (int i = 0; i < kBlock; ++i) RunPortableFrame();
    const TClock::time_point end = TClock::now();
    x87.push_back(std::chrono::duration<double, std::micro>(middle - start).count() / kBlock);
    soft.push_back(std::chrono::duration<double, std::micro>(end - middle).count() / kBlock);
    ratio.push_back(soft.back() / x87.back());
  }
  state.counters["x87_us"] = Median(x87);
  state.counters["portable_us"] = Median(soft);
  state.counters["x_x87"] = Median(ratio);
  if (!ratio.empty()) {
    state.counters["x_least"] = *std::min_element(ratio.begin(), ratio.end());
    state.counters["x_most"] = *std::max_element(ratio.begin(), ratio.end());
  }
}

}  // namespace

void RegisterExtendedBenchmarks() {
  for (const TBenchMesh& mesh : BenchMeshes()) {
    benchmark::RegisterBenchmark((std::string(kFramePortableBench) + "/" + mesh.sName).c_str(),
                                 FramePortable, &mesh)
        ->Unit(benchmark::kMicrosecond);
    if (mesh.sName == "object" || mesh.sName == "torus5461") {
      // One long run of pairs: its figures are the medians of its pairs, not of repetitions.
      benchmark::RegisterBenchmark(
          (std::string(kFramePortableVsX87Bench) + "/" + mesh.sName).c_str(), FramePortableVsX87,
          &mesh)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(1)
          ->MinTime(1.0);
    }
  }
}

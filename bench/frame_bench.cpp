// The whole frame and its stages on every mesh, with the fill's memset baselines.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench.h"
#include "bench/minimal.h"
#include "bench/pairs.h"
#include "bench/scene.h"

namespace {

alignas(64) uint8_t gnaPlainPicture[kPagePixels];

void Frame(benchmark::State& state, const TBenchMesh* mesh) {
  BringUpScene(*mesh);
  for (auto _ : state) RunVectorEngine();
  state.counters["faces"] = gnFaces;
}

// The stages run on one captured frame, again and again; each leaves the inputs of the next
// stage as they were, so every pass does the same work.
bool Capture(benchmark::State& state, const TBenchMesh* mesh, TBenchFrame* frame) {
  BringUpScene(*mesh);
  std::string error;
  if (!CaptureFrame(frame, &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  state.counters["faces"] = gnFaces;
  state.counters["drawn"] = double(frame->vOrder.size());
  return true;
}

void Transform(benchmark::State& state, const TBenchMesh* mesh) {
  TBenchFrame frame;
  if (!Capture(state, mesh, &frame)) return;
  for (auto _ : state) {
    StageTransform();
    benchmark::ClobberMemory();
  }
}

void Light(benchmark::State& state, const TBenchMesh* mesh) {
  TBenchFrame frame;
  if (!Capture(state, mesh, &frame)) return;
  for (auto _ : state) {
    StageLight();
    benchmark::ClobberMemory();
  }
}

void SelectSort(benchmark::State& state, const TBenchMesh* mesh) {
  TBenchFrame frame;
  if (!Capture(state, mesh, &frame)) return;
  std::vector<int16_t> order(static_cast<size_t>(gnFaces));
  for (auto _ : state) {
    benchmark::DoNotOptimize(StageSelectSort(order.data()));
    benchmark::ClobberMemory();
  }
}

void SetFillCounters(benchmark::State& state, const TBenchFrame& frame) {
  state.counters["spans"] = double(frame.vSpans.size());
  state.counters["pixels"] = frame.nPixels;
}

// Baseline: the frame's spans, a memset each into a plain 320x400 picture.
void FillMemset(benchmark::State& state, const TBenchMesh* mesh) {
  TBenchFrame frame;
  if (!Capture(state, mesh, &frame)) return;
  for (auto _ : state) {
    WriteSpansPlain(frame.vSpans, gnaPlainPicture);
    benchmark::ClobberMemory();
  }
  SetFillCounters(state, frame);
}

// The frame's fill through the machine model (the engine's own face loop into the drawing page)
// and, as its baseline, the same fill without the model (its own edge walk, each span a memset into
// the plain picture), in turns within one loop so that their ratio is taken on the same load. Each
// iteration is a block of kFillsInTurn of one, then as many of the other, the order changing from
// block to block: long enough that each finds its own data in the caches again, short enough (a few
// milliseconds) that the machine's load is the same for both. The row's time is the wall-clock time
// of one fill through the model (a thread's processor clock costs a microsecond to read); walk_us
// and x_walk come from the same blocks.
constexpr int kFillsInTurn = 16;

void Fill(benchmark::State& state, const TBenchMesh* mesh) {
  TBenchFrame frame;
  if (!Capture(state, mesh, &frame)) return;
  using TClock = std::chrono::steady_clock;
  const int16_t* order = frame.vOrder.data();
  const int16_t count = int16_t(frame.vOrder.size());
  auto fillsThroughModel = [&] {
    for (int k = 0; k < kFillsInTurn; ++k) {
      StageFill(order, count);
      benchmark::ClobberMemory();
    }
  };
  auto fillsWithoutModel = [&] {
    for (int k = 0; k < kFillsInTurn; ++k) {
      WalkFillPlain(order, count, gnaPlainPicture);
      benchmark::ClobberMemory();
    }
  };
  TClock::duration fill{}, walk{};
  bool bModelFirst = true;
  for (auto _ : state) {
    const TClock::time_point start = TClock::now();
    if (bModelFirst) fillsThroughModel(); else fillsWithoutModel();
    const TClock::time_point between = TClock::now();
    if (bModelFirst) fillsWithoutModel(); else fillsThroughModel();
    const TClock::time_point end = TClock::now();
    const TClock::duration model = bModelFirst ? between - start : end - between;
    fill += model;
    walk += bModelFirst ? end - between : between - start;
    state.SetIterationTime(std::chrono::duration<double>(model).count() / kFillsInTurn);
    bModelFirst = !bModelFirst;
  }
  SetFillCounters(state, frame);
  if (state.iterations() > 0 && walk.count() > 0) {
    state.counters["walk_us"] = std::chrono::duration<double, std::micro>(walk).count() /
                                double(state.iterations() * kFillsInTurn);
    state.counters["x_walk"] = double(fill.count()) / double(walk.count());
  }
}

// Baseline: the least code that makes the same pages, frame after frame, checked first.
void Minimal(benchmark::State& state, const TBenchMesh* mesh) {
  BringUpScene(*mesh);
  std::string error;
  if (!CheckMinimalFrames(kMinimalCheckFrames, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunMinimalFrame());
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = gnFaces;
}

// The whole frame and the minimal frame in interleaved pairs of blocks, each block long enough
// that its frames find their data in the caches again, short enough (a millisecond or less)
// that the machine's load is the same for both of a pair.
void FrameVsMinimal(benchmark::State& state, const TBenchMesh* mesh) {
  BringUpScene(*mesh);
  std::string error;
  if (!CheckMinimalFrames(kMinimalCheckFrames, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  using TClock = std::chrono::steady_clock;
  auto frames = [] {
    for (int k = 0; k < kFramesInBlock; ++k) RunVectorEngine();
  };
  auto minimal = [] {
    for (int k = 0; k < kFramesInBlock; ++k) benchmark::DoNotOptimize(RunMinimalFrame());
    benchmark::ClobberMemory();
  };
  TPairs pairs;
  for (auto _ : state) {
    const bool frameFirst = pairs.AFirst();
    const TClock::time_point start = TClock::now();
    if (frameFirst) frames(); else minimal();
    const TClock::time_point between = TClock::now();
    if (frameFirst) minimal(); else frames();
    const TClock::time_point end = TClock::now();
    const double first = std::chrono::duration<double, std::micro>(between - start).count();
    const double second = std::chrono::duration<double, std::micro>(end - between).count();
    const double frame = (frameFirst ? first : second) / kFramesInBlock;
    pairs.Add(frame, (frameFirst ? second : first) / kFramesInBlock);
    state.SetIterationTime(frame * 1e-6);
  }
  SetPairCounters(state, pairs);
  state.counters["faces"] = gnFaces;
}

// The flip with its two headless retraces and the clear of the band.
void FlipClear(benchmark::State& state, const TBenchMesh* mesh) {
  BringUpScene(*mesh);
  for (auto _ : state) CustomPageFlip(1);
  state.counters["faces"] = gnFaces;
}

}  // namespace

void RegisterFrameBenchmarks() {
  struct TStage {
    const char* szName;
    void (*pRun)(benchmark::State&, const TBenchMesh*);
  };
  static const TStage kStages[] = {
      {kFrameBench, Frame},
      {kMinimalBench, Minimal},
      {kTransformBench, Transform},
      {kLightBench, Light},
      {kSelectSortBench, SelectSort},
      {kFillMemsetBench, FillMemset},
      {kFillBench, Fill},
      {kFlipClearBench, FlipClear},
  };
  for (const TBenchMesh& mesh : BenchMeshes()) {
    for (const TStage& stage : kStages) {
      benchmark::internal::Benchmark* row = benchmark::RegisterBenchmark(
          (std::string(stage.szName) + "/" + mesh.sName).c_str(), stage.pRun, &mesh);
      row->Unit(benchmark::kMicrosecond);
      if (stage.pRun == Fill) row->UseManualTime();  // it times its own part of each iteration
    }
    if (mesh.sName == "object" || mesh.sName == "torus5461") {
      // One long run of pairs: its figures are the medians of its pairs, not of repetitions.
      benchmark::RegisterBenchmark((std::string(kFrameVsMinimalBench) + "/" + mesh.sName).c_str(),
                                   FrameVsMinimal, &mesh)
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime()
          ->Repetitions(1)
          ->Iterations(400);
    }
  }
}

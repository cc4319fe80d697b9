// The whole frame and its stages on every mesh, with the fill's memset baselines.
#include <benchmark/benchmark.h>

#include "bench/bench.h"
#include "bench/minimal.h"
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

// Baseline: the fill's own edge walk, each span a memset into the plain picture.
void FillWalk(benchmark::State& state, const TBenchMesh* mesh) {
  TBenchFrame frame;
  if (!Capture(state, mesh, &frame)) return;
  for (auto _ : state) {
    WalkFillPlain(frame.vOrder.data(), int16_t(frame.vOrder.size()), gnaPlainPicture);
    benchmark::ClobberMemory();
  }
  SetFillCounters(state, frame);
}

// The frame's fill through the machine model: XPolyFill into the drawing page.
void Fill(benchmark::State& state, const TBenchMesh* mesh) {
  TBenchFrame frame;
  if (!Capture(state, mesh, &frame)) return;
  for (auto _ : state) {
    StageFill(frame.vOrder.data(), int16_t(frame.vOrder.size()));
    benchmark::ClobberMemory();
  }
  SetFillCounters(state, frame);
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
      {kFillWalkBench, FillWalk},
      {kFillBench, Fill},
      {kFlipClearBench, FlipClear},
  };
  for (const TBenchMesh& mesh : BenchMeshes()) {
    for (const TStage& stage : kStages) {
      WithFastest(benchmark::RegisterBenchmark(
                      (std::string(stage.szName) + "/" + mesh.sName).c_str(), stage.pRun, &mesh))
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

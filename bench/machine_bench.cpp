// What a display back end pays per retrace: the scan-out of the shown picture and its RGB form.
#include <benchmark/benchmark.h>

#include "bench/bench.h"
#include "bench/scene.h"
#include "host/host.h"

namespace {

alignas(64) uint32_t gnaRgb[320 * 480];

// A shown frame of the bundled object (or of the largest torus without it), through its palette.
const TBenchMesh& ShownMesh() {
  const std::vector<TBenchMesh>& meshes = BenchMeshes();
  for (const TBenchMesh& mesh : meshes) {
    if (mesh.sName == "object") return mesh;
  }
  return meshes[meshes.size() - 1];
}

void ShowFrame() {
  BringUpScene(ShownMesh());
  SetPalette(pal3D);
}

void SetPictureCounters(benchmark::State& state, const TShownPicture& picture) {
  state.counters["pixels"] = double(picture.nWidth) * picture.nRows;
}

void ScanOut(benchmark::State& state) {
  ShowFrame();
  for (auto _ : state) {
    PictureToRgb32(ScanOutPicture(), gnaRgb);
    benchmark::ClobberMemory();
  }
  SetPictureCounters(state, ScanOutPicture());
}

void ScanOutOnly(benchmark::State& state) {
  ShowFrame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&ScanOutPicture());
    benchmark::ClobberMemory();
  }
  SetPictureCounters(state, ScanOutPicture());
}

void RgbOnly(benchmark::State& state) {
  ShowFrame();
  const TShownPicture& picture = ScanOutPicture();
  for (auto _ : state) {
    PictureToRgb32(picture, gnaRgb);
    benchmark::ClobberMemory();
  }
  SetPictureCounters(state, picture);
}

}  // namespace

void RegisterMachineBenchmarks() {
  benchmark::RegisterBenchmark(kScanOutBench, ScanOut)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kScanOutPictureBench, ScanOutOnly)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kPictureToRgbBench, RgbOnly)->Unit(benchmark::kMicrosecond);
}

// Fuzzes the object file reader followed by the engine: every accepted object is precalculated
// and drawn for a few frames as the program draws them. Each frame must leave its buckets empty
// and write nothing outside its page, and the page shown during it must change only in the
// band its flip clears.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "fuzz_support.h"
#include "model/model.h"
#include "modex/modex.h"
#include "palette/palette.h"
#include "host/host.h"
#include "platform/vga/vga.h"

using namespace vgaspin_fuzz;

namespace {

constexpr int kFrames = 3;
constexpr uint32_t kPageBytes = 32000;
constexpr uint32_t kBandFrom = 6400, kBandTo = 6400 + 19198;  // what CustomPageFlip clears
constexpr uint32_t kTwoPages = 2 * kPageBytes;

uint32_t naBefore[kPlaneSize];

bool Load(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(WriteInput(data, size), "rt");
  if (!file) Fail("fopen");
  std::string message;
  const bool bLoaded = ReadODF(file, "object.res", &message);
  std::fclose(file);
  return bLoaded;
}

void CheckFrame(uint16_t shownPage) {
  for (int b = 0; b < kBuckets; ++b) Expect(naLinkIndex[b] == -1, "every bucket empty after the frame");
  for (uint32_t o = kTwoPages; o < kPlaneSize; ++o) Expect(gVga.naVram[o] == naBefore[o], "nothing past the pages");
  for (uint32_t o = 0; o < kPageBytes; ++o) {
    if (o >= kBandFrom && o < kBandTo) continue;
    Expect(gVga.naVram[shownPage + o] == naBefore[shownPage + o], "the shown page kept outside the cleared band");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Load(data, size)) return 0;
  // The program's start-up, without the display or the pictures.
  ResetMachine();
  SetStandardMCGA();
  SetXMode();
  XSetHighRes();
  grXDistance = 3700.0f;
  XInitPolyFill();
  InitSort();
  InitSort2();
  PrecalculateObjectData();
  SetupMatrices();
  GetPalette(pal3D);
  CustomPageFlip(1);
  for (int frame = 0; frame < kFrames; ++frame) {
    const uint16_t shown = gwVisiblePage;  // drawn into the other page, then cleared by the flip
    std::memcpy(naBefore, gVga.naVram, sizeof naBefore);
    RunVectorEngine();
    CheckFrame(shown);
  }
  UnloadODF();
  return 0;
}

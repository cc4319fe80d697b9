// The in-process tests' machine: powered on, or brought up in Mode X as the program's start-up
// does it, with the program's globals put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "model/model.h"
#include "modex/modex.h"
#include "platform/platform.h"

namespace vgaspin_test {

// What tests point elsewhere or move: the object's counts and arrays, the two page offsets.
struct TProgramGlobals {
  int16_t nVertices = 0, nFaces = 0;
  void* apArrays[kObjectArrays] = {};
  uint16_t wVisiblePage = 0, wHiddenPage = 0;
};

inline TProgramGlobals SaveProgramGlobals() {
  TProgramGlobals saved;
  saved.nVertices = gnVertices;
  saved.nFaces = gnFaces;
  for (int n = 0; n < kObjectArrays; ++n) saved.apArrays[n] = kaObjectArrays[n].Get();
  saved.wVisiblePage = gwVisiblePage;
  saved.wHiddenPage = gwHiddenPage;
  return saved;
}

inline void RestoreProgramGlobals(const TProgramGlobals& saved) {
  gnVertices = saved.nVertices;
  gnFaces = saved.nFaces;
  for (int n = 0; n < kObjectArrays; ++n) kaObjectArrays[n].Set(saved.apArrays[n]);
  gwVisiblePage = saved.wVisiblePage;
  gwHiddenPage = saved.wHiddenPage;
}

// The first three steps of the program's start-up: mode 13h, unchained, 400 rows of one scan
// line each (two pages); then the fill's table empty and both page offsets at 0, as a fresh
// process has them.
inline void EnterModeX() {
  SetStandardMCGA();
  SetXMode();
  XSetHighRes();
  XInitPolyFill();
  gwVisiblePage = kPage0;
  gwHiddenPage = kPage0;
}

// Byte `offset` of plane `plane`, straight from video memory.
inline uint8_t PlaneByte(uint16_t offset, int plane) {
  return uint8_t(gVga.naVram[offset] >> (8 * plane));
}

// Pixel (x, y) of the page at `page`, straight from the planes.
inline uint8_t PagePixel(int x, int y, uint16_t page = kPage0) {
  return PlaneByte(uint16_t(page + kRowBytes * y + (x >> 2)), x & 3);
}

// Video memory as it is now, cell after cell.
inline std::vector<uint32_t> VideoMemory() { return std::vector<uint32_t>(gVga.naVram, gVga.naVram + kPlaneSize); }

// Where writes marked video memory written, as the display side finds it.
inline void ForgetVideoWrites() {
  for (uint8_t& block : gnaVramWritten) block = 0;
}
inline bool CellMarked(uint32_t cell) { return gnaVramWritten[cell / kWrittenBlockCells] != 0; }
// The first cell that differs from `before` although no write marked its block, or -1: a
// display would go on showing the old picture.
inline int32_t FirstUnmarkedChange(const std::vector<uint32_t>& before) {
  for (uint32_t o = 0; o < kPlaneSize; ++o) {
    if (gVga.naVram[o] != before[o] && !CellMarked(o)) return int32_t(o);
  }
  return -1;
}
// The first cell of a marked block that lies wholly outside cells [first, first + count) (wrapping
// at 64 K), or -1: a mark there costs a scan-out of a picture that cannot have changed.
inline int32_t FirstMarkOutside(uint32_t first, uint32_t count) {
  for (uint32_t block = 0; block < kWrittenBlocks; ++block) {
    const uint32_t cell = block * kWrittenBlockCells;
    if (!CellMarked(cell)) continue;
    bool inside = false;
    for (uint32_t c = cell; c < cell + kWrittenBlockCells && !inside; ++c) {
      inside = count >= kPlaneSize || (c - first) % kPlaneSize < count;
    }
    if (!inside) return int32_t(cell);
  }
  return -1;
}

// EnterModeX on a machine just powered on.
inline void BringUpModeX() {
  ResetMachine();
  EnterModeX();
}

// A powered-on machine; the I/O log stopped and the program's globals put back afterwards.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SaveProgramGlobals();
    ResetMachine();
  }
  void TearDown() override {
    StopIoLog();
    RestoreProgramGlobals(saved_);
  }

 private:
  TProgramGlobals saved_;
};

// The machine in 320x400 Mode X as the program's start-up leaves it (BringUpModeX).
class ModeXMachineTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    EnterModeX();
  }
};

}  // namespace vgaspin_test

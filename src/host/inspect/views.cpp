// Video memory, the palette's uses and the last frame, as the inspector's panels read them.
#include <chrono>
#include <cstring>

#include "engine/engine.h"
#include "host/inspect/inspect.h"
#include "model/model.h"
#include "platform/vga/vga.h"

// The shown page comes from the CRTC registers, the one being drawn from the engine's own
// variable, so the two are independent readings.
TPageMarks PageMarks() {
  const uint8_t* crtc = gVga.naCrtc;
  return {uint16_t((crtc[kCrtcStartHigh] << 8) | crtc[kCrtcStartLow]), gwHiddenPage};
}

// Byte mode: each plane offset of a row gives four neighbouring pixels, plane 0 leftmost, which is
// how the planes lie interleaved in the model's cells.
void ReadPage(uint16_t start, int rows, uint8_t* pOut) {
  const uint32_t pitch = 2u * gVga.naCrtc[kCrtcOffset];
  constexpr int kCells = kPageWidth / 4;
  for (int y = 0; y < rows; ++y, pOut += kPageWidth) {
    // Addresses wrap at 64 KB as the plane does: start 65520 with pitch 80 puts row 1 at 65600,
    // which becomes 64.
    const uint32_t row = (start + uint32_t(y) * pitch) & 0xFFFF;
    // A row that ends inside the plane is copied in one go.
    if (row + kCells <= kPlaneSize) {
      CopyCellPixels(pOut, gVga.naVram + row, kCells);
      continue;
    }
    // This row runs over the plane's end, so each cell wraps by itself: from row 65500, cell 36 is
    // read at offset 0.
    for (int c = 0; c < kCells; ++c) CopyCellPixels(pOut + 4 * c, gVga.naVram + ((row + c) & 0xFFFF), 1);
  }
}

// A cell of naVram packs one byte from each plane, plane 0 in the low bits, so plane 2 is reached
// by a shift of 16.
void ReadPlane(int plane, uint8_t* pOut) {
  for (uint32_t o = 0; o < kPlaneSize; ++o) pOut[o] = uint8_t(gVga.naVram[o] >> (8 * (plane & 3)));
  // pOut must hold 80 x 820 = 65600 bytes; the 64 past the plane are cleared.
  std::memset(pOut + kPlaneSize, 0, size_t(kPlaneRowBytes) * kPlaneRows - kPlaneSize);
}

TDacEntry DacEntry(int index) {
  const uint8_t* e = gVga.naDac[index & 255];
  return {e[0], e[1], e[2]};
}

void DacColours(uint32_t* pOut) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = gVga.naDac[i];
    pOut[i] = 0xFF000000u | uint32_t(WidenLevel(e[0])) << 16 | uint32_t(WidenLevel(e[1])) << 8 | WidenLevel(e[2]);
  }
}

// The first matching test wins, so the ramp and background come before their copies.
EPaletteUse PaletteUse(int index) {
  if (index >= 1 && index <= kRampLength) return EPaletteUse::Ramp;
  if (index == kBackgroundIndex) return EPaletteUse::Background;
  if (index >= 1 + kRampCopyOffset && index <= kRampLength + kRampCopyOffset) return EPaletteUse::RampCopy;
  if (index == kBackgroundIndex + kRampCopyOffset) return EPaletteUse::BackgroundCopy;
  return EPaletteUse::Free;
}

const char* PaletteUseName(EPaletteUse use) {
  switch (use) {
    case EPaletteUse::Ramp: return "shading ramp";
    case EPaletteUse::RampCopy: return "shading ramp, copy for the picture merge";
    case EPaletteUse::Background: return "background";
    case EPaletteUse::BackgroundCopy: return "background, copy for the picture merge";
    case EPaletteUse::Free: break;
  }
  return "not the object's";
}

// ---- the frame's stages ----

namespace {

// Five stages need six marks; slot 0 is the frame's begin.
int64_t gaStageAt[kFrameStages + 1];   // host time at the begin and at each stage's end
TFrameReport gReport;

int64_t HostNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

void OnFrameStage(EFrameStage stage, int count) {
  gaStageAt[stage] = HostNs();
  if (stage == kFrameSorted) gReport.nDrawn = count;
  // Stage times are worked out only at the flip, when all marks of the frame are in: marks 100 and
  // 250 give a stage of 150 ns. Until then naStageNs keeps the previous frame's times.
  if (stage != kFrameFlipped) return;
  for (int i = 0; i < kFrameStages; ++i) gReport.naStageNs[i] = gaStageAt[i + 1] - gaStageAt[i];
  ++gReport.nFrames;
}

}  // namespace

// Switching off only removes the hook; gReport keeps its last figures.
void TimeFrames(bool on) { gpFrameStageHook = on ? OnFrameStage : nullptr; }

TFrameReport FrameReport() {
  TFrameReport report = gReport;
  report.nFaces = gnFaces;
  report.nVisible = 0;
  // Counted afresh on each call into the copy, leaving gReport alone. With no colour array yet the
  // loop ends at once and the count is 0.
  for (int i = 0; i < gnFaces && iaPaletteColor; ++i) report.nVisible += iaPaletteColor[i] > 1;
  return report;
}

const char* StageName(int stage) {
  static const char* const kNames[kFrameStages] = {"spin and project", "light", "select and sort", "fill",
                                                   "page flip"};
  return stage >= 0 && stage < kFrameStages ? kNames[stage] : "";
}

// The program's start-up around the object file, in its order: each step relies on the ones
// before it, and the benchmarks time these same calls.
#include "demo/demo.h"

#include "engine/engine.h"
#include "model/model.h"
#include "modex/modex.h"
#include "palette/palette.h"

void StartScreenAndCamera() {
  SetStandardMCGA();
  SetXMode();
  XSetHighRes();  // 400 lines: two pages of 320x400 at kPage0 and kPage1
  grXDistance = kCameraDistance;
}

void StartEngineToFirstFrame() {
  XInitPolyFill();
  InitSort();
  InitSort2();
  PrecalculateObjectData();
  SetupMatrices();
  GetPalette(pal3D);      // the shading ramps plus what the mode set left in the other entries
  SetPalette(palScreen);  // still all zero: black while the first frame and the picture go in
  CustomPageFlip(1);      // from both pages at 0: shows kPage1, draws next into kPage0
  RunVectorEngine();      // the first frame, into kPage0, which its flip then shows
}

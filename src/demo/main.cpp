// Program entry: start-up, the main loop until Escape, shutdown.
#include <cstdio>

#include "demo/demo.h"
#include "engine/engine.h"
#include "model/model.h"
#include "modex/modex.h"
#include "palette/palette.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  StartMachine(argc, argv);

  SetStandardMCGA();
  SetXMode();
  XSetHighRes();
  grXDistance = kCameraDistance;
  LoadODF("object.res");
  XInitPolyFill();
  InitSort();
  InitSort2();
  PrecalculateObjectData();
  SetupMatrices();
  GetPalette(pal3D);      // the shading ramps plus what the mode set left in the other entries
  SetPalette(palScreen);  // still all zero: black while the first frame and the picture go in
  CustomPageFlip(1);      // from both pages at 0: shows 32000, draws next into page 0
  RunVectorEngine();      // the first frame, into page 0, which its flip then shows
  DisplayOpeningGraphics();

  for (;;) {
    if (!KeyWaiting()) {
      RunVectorEngine();
      continue;
    }
    if (ReadKey() == kKeyEscape) break;
  }

  // The closing picture merges into page 0, which must hold a whole frame: when page 0 is the
  // drawing page its band has just been cleared, so draw once more and let the flip show it.
  if (gwHiddenPage == 0) RunVectorEngine();
  DisplayClosingGraphics();
  SetText();
  UnloadODF();
  ConsoleEndLine();
  ExitProgram(kExitNormal);
}

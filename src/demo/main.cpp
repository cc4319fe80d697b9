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

  StartScreenAndCamera();     // 320x400 Mode X in two pages; the camera distance
  LoadODF("object.res");      // ends the program itself when the file cannot be used
  StartEngineToFirstFrame();  // fill table, bucket lists, ramps, matrices, palettes, first frame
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

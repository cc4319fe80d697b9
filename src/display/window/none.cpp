// A build without SDL2 has no window display.
#include "display/display.h"

static bool Available() { return false; }
static bool Open(const char** pszError) {
  *pszError = "this build has no window display (configured with VGASPIN_WINDOW=OFF)";
  return false;
}

const TDisplayBackend gWindowDisplay = {
    "window", true, Available, Open, nullptr, nullptr, nullptr, nullptr, nullptr};

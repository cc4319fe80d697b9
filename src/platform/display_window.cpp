// Placeholder for the SDL2 window display until it lands.
#include "platform/display.h"

static bool Available() { return false; }
static bool Open(const char** pszError) {
  *pszError = "this build has no window display yet";
  return false;
}

const TDisplayBackend gWindowDisplay = {
    "window", true, Available, Open, nullptr, nullptr, nullptr, nullptr, nullptr};

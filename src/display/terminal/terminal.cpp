// The terminal display: not in this build yet; it is chosen by default only where it can run.
#include <unistd.h>

#include "display/display.h"

static bool Available() { return false; }
static bool Open(const char** pszError) {
  *pszError = "this build has no terminal display yet";
  return false;
}

const TDisplayBackend gTerminalDisplay = {
    "terminal", true, Available, Open, nullptr, nullptr, nullptr, nullptr, nullptr};

// The headless display: a virtual clock, no screen; pictures leave only through capture and trace.
#include "display/display.h"

static bool Available() { return true; }
static bool Open(const char**) { return true; }

const TDisplayBackend gHeadlessDisplay = {
    "headless", false, Available, Open, nullptr, nullptr, nullptr, nullptr, nullptr};

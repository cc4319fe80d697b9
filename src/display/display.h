// Display back ends: where the modelled screen goes and where keys come from.
#pragma once

#include "host/backend.h"
#include "host/host.h"

extern const TDisplayBackend gHeadlessDisplay;
extern const TDisplayBackend gWindowDisplay;
extern const TDisplayBackend gTerminalDisplay;
extern const TDisplayBackend gWebDisplay;  // the browser build only

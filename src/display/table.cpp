// The ordered table of display back ends: a new back end is one more line here.
#include "display/display.h"

// Without VGASPIN_DISPLAY the window runs where a graphical display is there, else the
// terminal; headless runs only when asked for.
const TDisplayChoice gaDisplayChoices[] = {
    {&gWindowDisplay, true},
    {&gTerminalDisplay, true},
    {&gHeadlessDisplay, false},
};
const size_t gnDisplayChoices = sizeof gaDisplayChoices / sizeof gaDisplayChoices[0];

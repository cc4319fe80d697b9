// The ordered table of display back ends: a new back end is one more line here.
#include "display/display.h"

// Without VGASPIN_DISPLAY the window runs where a graphical display is there, else the
// terminal; headless runs only when asked for. The browser build shows in its page.
const TDisplayChoice gaDisplayChoices[] = {
#ifdef VGASPIN_HAVE_WEB
    {&gWebDisplay, true},
#else
    {&gWindowDisplay, true},
    {&gTerminalDisplay, true},
#endif
    {&gHeadlessDisplay, false},
};
const size_t gnDisplayChoices = sizeof gaDisplayChoices / sizeof gaDisplayChoices[0];

// The display back end that paces the run and shows it: the record each back end fills in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vga/vga.h"

// One back end. The machine core calls these from its one thread; a back end feeds keys with
// PushKey and may end the run with ExitProgram.
struct TDisplayBackend {
  const char* szName;  // as VGASPIN_DISPLAY names it
  bool bRealTime;      // waits take real time; otherwise the clock is virtual
  // True when this back end can run here (a graphical display, a terminal on standard output).
  bool (*Available)();
  // Opens the back end; false with a message in szError on failure.
  bool (*Open)(const char** pszError);
  void (*Close)();
  // A retrace began and shows a picture that differs from the one shown before.
  void (*Show)(const TShownPicture& picture);
  // Real time: block until the clock reaches tNs, handling window events on the way.
  // Virtual time: never called.
  void (*WaitUntil)(int64_t tNs);
  // Keys and window events that arrived since the last call, without blocking.
  void (*Poll)();
  // The program switched to text mode: the back end steps aside, console text goes to the terminal.
  void (*EnterTextMode)();
};

// The ordered table of back ends (src/display/): VGASPIN_DISPLAY names one; without it the
// first entry marked as a default that is available here runs.
struct TDisplayChoice {
  const TDisplayBackend* pDisplay;
  bool bDefault;  // chosen without being asked for, where available
};
extern const TDisplayChoice gaDisplayChoices[];
extern const size_t gnDisplayChoices;
extern const TDisplayBackend gHeadlessDisplay;  // the one in use after a reset

// A real-time display whose time is not the steady clock's (a page paced by its animation
// frames, which stops while the page is hidden) gives the clock here; null for the steady clock.
void UseDisplayClock(int64_t (*now)());

// The back end in use (the headless one until StartMachine picks another).
const TDisplayBackend& ActiveDisplay();
void SelectDisplay(const TDisplayBackend& display);

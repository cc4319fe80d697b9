// What the clock's three parts share: the modelled time and its schedule (clock.cpp), what changed
// since the last retrace (changes.cpp), and the pause and its steps (pause.cpp).
#pragma once

#include <cstdint>

#include "platform/vga/vga.h"

// ---- clock.cpp ----
// The real time as the model sees it: the display's own clock or the steady one, less the time
// spent paused; while paused, the moment the model stands at.
int64_t RealNowNs();
int64_t ModelNowNs();  // the model's time as last moved, also of a real-time run

// ---- changes.cpp ----
// Forgets the last retrace's picture: the next retrace looks afresh.
void ForgetChanges();
// True once per retrace after which the video memory the shown picture reads, the DAC, the
// registers that shape the picture or the mode were written (or when no picture has been kept
// yet); false when nothing was (writes into the page being drawn do not count), so nothing needs
// scanning out or comparing.
bool WrittenSinceLastRetrace();
// The picture shown now, scanned out once for the same writes.
const TShownPicture& ScanOutOnce();
// The picture to hand out when it differs from the last one kept (kept now, in buffers of its
// own); null when it is the same.
const TShownPicture* KeepIfChanged(const TShownPicture& picture);
// Whether a retrace beginning now would hand a display a picture that differs from the last
// (the machine stands still until the retrace a wait runs to, so now is then): a real-time run
// must meet that retrace in real time, and may pass any other at once. Looks at the pixels
// only when something was written, and once for the same writes.
bool NextRetraceShowsNew();

// ---- pause.cpp ----
void ResetPause();
int64_t FrozenNs();  // while paused: the model time it stands at
int64_t PausedNs();  // the real time spent paused, which the model's is not
bool StepPending();                   // a step asked for is not reached yet
void FreezeAt(int64_t tNs);           // a step moves the model's frozen time on to tNs
void NoteRetraceStart(uint16_t wStart);  // the start address the retrace beginning now shows
// A retrace was run while paused: ends the step it was for, or goes on to the next retrace.
void StepReached(uint64_t nRetrace);

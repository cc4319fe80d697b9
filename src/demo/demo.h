// The start-up before the first frame, and the opening and closing sequences around the
// spinning object.
#pragma once

#include <cstdint>

#include "palette/palette.h"

// The start-up before the object file: mode 13h, unchained, 400 lines (two pages of 320x400),
// the camera distance that SetupMatrices turns into the camera's translation.
void StartScreenAndCamera();
// The start-up after the object file is loaded, up to and with the first frame: the fill's
// table and both bucket sets empty, the precalculation (ramps into the DAC), the matrices, the
// DAC read into pal3D and the all-zero palScreen sent to it, the first flip and the first frame
// (drawn into page 0, which its flip shows). Both page offsets must be 0 and palScreen all zero,
// as a fresh process has them.
void StartEngineToFirstFrame();

// Merges "intro.res" into page 0 over the first frame, fades it in white on black from black,
// holds it, and dissolves it into the object's palette. Ends the program if the picture fails.
void DisplayOpeningGraphics();
// Merges "exit.res" into page 0 over the last frame, dissolves the object into it, holds it,
// fades to black and clears all of video memory. Ends the program if the picture fails.
void DisplayClosingGraphics();

// One component of a cross-fade at step 0..63: from at step 0, to at step 63, and in between
// from (63 - step) / 63 and to step / 63 of the way, each quotient in extended precision.
uint8_t CrossFadeLevel(uint8_t from, uint8_t to, uint8_t step);
// destination := the cross-fade of all 256 entries from `from` to `to` at step.
void CrossFadePalette(const TColor* from, const TColor* to, TColor* destination, uint8_t step);
// Entries 0..127 black, 128..255 white: what a merged pixel looks like against the frame.
void MakeTwoLevelPalette(TColor* palette);

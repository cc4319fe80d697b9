// What the browser build's C++ calls in the page (web/library.js); the page calls nothing back.
#pragma once

#include <cstdint>

extern "C" {
// The display: whether a page with a canvas is there, the run's start and end on the page.
int PagePresent();
void PageOpen();
void PageClose();
// One picture, width x rows RGBA pixels, into the canvas, shown at the model's time tNs; only
// the rectangle of columns [left, right) and rows [top, bottom) changed since the picture
// before (all of it after a size change). pRgba stays where it is until the size changes.
void PageDraw(const uint32_t* pRgba, int width, int rows, int left, int top, int right, int bottom, double tNs);
// The program went back to text mode: its messages take the canvas's place.
void PageTextMode();
// The next key the page has for the program, as DOS codes it; -1 when there is none.
int PageNextKey();
// The wait until the page has granted the model time tNs: returns at once when it has, else
// suspends the program (Asyncify) until it has.
void PageWaitUntil(double tNs);
}

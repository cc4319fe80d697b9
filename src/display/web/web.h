// What the browser build's C++ calls in the page (web/library.js); the page calls nothing back.
#pragma once

#include <cstdint>

extern "C" {
// The display: whether a page with a canvas is there, the run's start and end on the page.
int PagePresent();
void PageOpen();
void PageClose();
// Whether the page draws from RGBA pixels (its 2D canvas, or the CRT look while it is on): the
// display then keeps the RGBA picture up to date as well as the indexed one.
int PageWantsRgba();
// One picture, width x rows, into the canvas, shown at the model's time tNs: pPixels the
// palette indices, pColours the DAC as 256 RGBA words, pRgba the picture as RGBA words (null
// where the page did not ask for it). Only the rectangle of columns [left, right) and rows
// [top, bottom) changed since the picture before (all of it after a size change, or for RGBA
// after a palette change; empty where only the palette changed); coloursChanged says whether
// pColours did. The three stay where they are until the size changes.
void PageDraw(const uint8_t* pPixels, const uint32_t* pColours, const uint32_t* pRgba, int width, int rows,
              int left, int top, int right, int bottom, int coloursChanged, double tNs);
// The program went back to text mode: its messages take the canvas's place.
void PageTextMode();
// The next key the page has for the program, as DOS codes it; -1 when there is none.
int PageNextKey();
// The wait until the page has granted the model time tNs: returns at once when it has, else
// suspends the program (Asyncify) until it has.
void PageWaitUntil(double tNs);
}

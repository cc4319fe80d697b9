// What the browser build's C++ calls in the page (web/library.js); the page calls nothing back.
#pragma once

#include <cstdint>

extern "C" {
// The display: whether a page with a canvas is there, the run's start and end on the page.
int vgaspin_web_page_present();
void vgaspin_web_open();
void vgaspin_web_close();
// One picture, width x rows RGBA pixels, into the canvas.
void vgaspin_web_draw(const uint32_t* pRgba, int width, int rows);
// The program went back to text mode: its messages take the canvas's place.
void vgaspin_web_text_mode();
// The next key the page has for the program, as DOS codes it; -1 when there is none.
int vgaspin_web_next_key();
// Model time the animation frames have granted so far, and the wait until they grant tNs
// (suspends the program; Asyncify).
double vgaspin_web_budget_ns();
void vgaspin_web_wait(double tNs);
// One captured picture: retrace number, width x rows colour indices, the DAC's 6-bit levels.
void vgaspin_web_capture(double retrace, const uint8_t* pPixels, int width, int rows, const uint8_t* pDac);
}

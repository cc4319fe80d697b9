// Faces that leave the page: the fill of a triangle whose corners may lie anywhere.
#pragma once

#include <cstdint>

struct NPoint32 {
  int32_t x, y;  // a projected corner in pixels, before it is cut to 16 bits
};

// Fills exactly the pixels of the page (x 0..319, y 0..399) that the polygon fill would set for
// this triangle on a page large enough to hold all of it: the same edge walk in 1/64 pixel, the
// same truncated slopes and the same covering of the lowest row, carried in wide integers, with
// each row's span cut to the page. Writes nothing outside the page and leaves naXScanBounds
// alone. For corners that all lie on the page it sets the same pixels as XPolyFill.
void FillClippedTriangle(const NPoint32* corners, uint8_t colour, uint16_t page);

// The least code that makes the frame's pages: the yardstick the whole frame is measured against.
#pragma once

#include <cstdint>
#include <string>

#include "bench/scene.h"

// Takes the scene's matrices and both pages as they are now, into the minimal frame's own copies.
void StartMinimalFrames();
// One frame: spin, projection, light, selection, the two counting sorts in the bucket lists'
// order, the fill with both edges walked at once and a memset per span into a plain 320x400
// picture, the flip and the clear of the band. Needs every corner on the page. Returns the
// page drawn.
const uint8_t* RunMinimalFrame();
// Runs the pipeline and the minimal frame side by side from the scene's state, frames times,
// and checks that each frame's page is the same, pixel for pixel.
bool CheckMinimalFrames(int frames, std::string* error);

// The window's own buffer shared with the X server, put there without waiting for the server.
#pragma once

#include "display/window/window.h"

namespace sdlwindow {

// Opens a second connection to the window's X server with a buffer in shared memory; false
// where it cannot be had (not X, no MIT-SHM, a server on another machine), the caller then
// draws into SDL's buffer.
bool StartXBuffer();
bool XBufferActive();
// The buffer at the window's size in pixels (made again when that changed), once the server has
// read all that was put from it; null when it cannot be made.
SDL_Surface* XBufferSurface();
// The rectangles of the buffer to the window, without waiting for the server to read them.
void PutXBuffer(const SDL_Rect* pRects, int nRects);
// Closes the connection, before the window goes.
void StopXBuffer();

}  // namespace sdlwindow

// The window's CRT look (VGASPIN_LOOK=crt): the picture drawn by the look's shader through
// OpenGL 3.3 core, the inspector over it. Only this look loads OpenGL; where it cannot have it,
// the window says so once and draws sharp.
#pragma once

#include "display/display.h"
#include "display/window/window.h"

namespace sdlwindow {

// The window, made for OpenGL when the look asks for it and OpenGL loads; a plain one else.
SDL_Window* CreateWindowForLook(const char* szTitle, int width, int height, Uint32 flags);
// The GL way of drawing, when the look asks for it and the window can have it: true when it
// draws from now on. A failure is said once a run; the caller then draws sharp.
bool StartWindowGlLook();
bool GlLookActive();
// The picture (null before the first) through the look, the inspector beside it; `fresh` when
// the picture changed since the last draw.
void DrawWindowGlLook(const TShownPicture* pPicture, bool fresh);
void StopWindowGlLook();

}  // namespace sdlwindow

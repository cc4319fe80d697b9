// What the window display's parts share: the window, the picture kept, drawing and keys.
#pragma once

#include <SDL.h>

#include <string>

#include "display/display.h"
#include "display/window/scale.h"

namespace sdlwindow {

extern SDL_Window* gpWindow;

// The drawing (render.cpp): the picture last shown is kept, for screenshots and redraws.
void KeepPicture(const TShownPicture& picture);
bool HaveShown();
const TShownPicture& ShownPicture();
void ForgetShown();
// Draws the kept picture again: after the window changed, all of it.
void Redraw(bool all);
// Picks how the window is drawn into: a GPU renderer, its own buffer, or SDL's software renderer.
bool ChooseDrawing(std::string* pError);
void ClearWindow();       // black, before the first picture
void DestroyTextures();   // the renderer lost them, or the window goes
void DestroyDrawing();    // the renderer and the layout, before the window goes

// The keys (keys.cpp): a key press or typed text as DOS gives it to the program.
void PushDosKey(const SDL_KeyboardEvent& key);
void PushDosText(const SDL_TextInputEvent& text);

}  // namespace sdlwindow

// What the window display's parts share: the window, the picture kept, drawing and keys.
#pragma once

#include <SDL.h>  // SDL's header in this one place: the window's other files reach SDL through it

#include <string>

#include "display/display.h"
#include "picture/scale.h"

namespace sdlwindow {

extern SDL_Window* gpWindow;

// The drawing (render.cpp): the picture last shown is kept, for screenshots and redraws.
void KeepPicture(const TShownPicture& picture);
bool HaveShown();
const TShownPicture& ShownPicture();
void ForgetShown();
// Draws the kept picture again: after the window changed, all of it.
void Redraw(bool all);
// Draws the inspector again, and the picture too where the two go to the screen together.
void RedrawInspector();
// Picks how the window is drawn into: a GPU renderer, its own buffer, or SDL's software renderer.
bool ChooseDrawing(std::string* pError);
void ClearWindow();       // black, before the first picture
void DestroyTextures();   // the renderer lost them, or the window goes
void DestroyDrawing();    // the renderer and the layout, before the window goes

// The keys (keys.cpp): a key press or typed text as DOS gives it to the program.
void PushDosKey(const SDL_KeyboardEvent& key);
void PushDosText(const SDL_TextInputEvent& text);
// While the model is paused the program's keys wait, in order; they reach it when it runs again.
void KeepWaitingKey(const SDL_KeyboardEvent& key);
void KeepWaitingText(const SDL_TextInputEvent& text);
void ResumeModel();
// F1 to F4, the inspector's: true when the key was one of them (and has been acted on).
bool InspectorKey(const SDL_KeyboardEvent& key);

}  // namespace sdlwindow

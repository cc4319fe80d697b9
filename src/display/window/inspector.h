// The inspector beside the picture (F1): panels drawn with Dear ImGui through an SDL renderer,
// the window's own or a software one on the window's buffer.
#pragma once

#include "display/window/window.h"

namespace sdlwindow {

// Output pixels the inspector takes at the window's right, 0 while it is closed.
int InspectorWidth();
bool InspectorOpen();
// Opens or closes it; the window grows by its width where it can, and shrinks back.
void ToggleInspector();
void CloseInspector();   // before the window or its renderer goes
void InspectorLoseTextures();  // the renderer lost its textures: made again at the next frame
// A mouse event for the panels; true when the inspector wants to be drawn again.
bool InspectorEvent(const SDL_Event& event);
// Something the panels show changed (a retrace began, the mouse moved, the model paused).
bool InspectorStale();
void MarkInspectorStale();
// One frame of the panels into `renderer`, whose output is the window (the GPU way), or into
// the window's buffer through a software renderer of its own.
void DrawInspector(SDL_Renderer* renderer);
void DrawInspectorIntoSurface(SDL_Surface* surface);

// The panels (panels.cpp), inside the inspector's ImGui window. Images are laid out and drawn
// over the frame afterwards, pixel for pixel.
void PagesPanel();
void PlanesPanel();
void PalettePanel();
void RegistersPanel();
void TimelinePanel();
void FramePanel();
// An image of width x height ARGB pixels at the cursor, drawn at 1:1 after the ImGui frame.
// `slot` names its texture (one per image on screen). Returns where it lies, in window pixels.
SDL_Rect PlaceImage(int slot, const uint32_t* pixels, int width, int height);
inline constexpr int kImageSlots = 6;

}  // namespace sdlwindow

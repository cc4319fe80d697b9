// The window's CRT look through OpenGL: the context and the window it needs, the inspector
// drawn into a buffer of its own and laid over the picture.
#include "display/window/gl_look.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/window/inspector.h"
#include "display/window/window.h"
#include "host/settings.h"
#include "look/gl.h"

namespace sdlwindow {

namespace {

// Set only while the look runs: StartWindowGlLook puts it back to null on failure, so a context
// found at the stop means StartGlLook succeeded.
SDL_GLContext gpContext;
bool gbActive;
bool gbSaid;                  // the fallback to sharp is said once a run
std::string gWindowFailure;   // why the window could not be made for OpenGL
SDL_Surface* gpInspectorSurface;  // the inspector's panels, the output's size

void SayFallback(const std::string& why) {
  if (gbSaid) return;
  gbSaid = true;
  std::fprintf(stderr, "vgaspin: no CRT look in the window (%s): showing it sharp\n", why.c_str());
}

}  // namespace

SDL_Window* CreateWindowForLook(const char* szTitle, int width, int height, Uint32 flags) {
  if (gSettings.eLook == ELook::Crt) {
    // The attributes and the window flag must be in place before the window is made. If SDL
    // refuses such a window, the reason is kept for StartWindowGlLook to report, and the plain
    // window below is made instead.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow(szTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          flags | SDL_WINDOW_OPENGL);
    if (window) return window;
    gWindowFailure = std::string("no OpenGL: ") + SDL_GetError();
  }
  return SDL_CreateWindow(szTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
}

bool StartWindowGlLook() {
  if (gSettings.eLook != ELook::Crt) return false;
  // The window's own flag tells which of the two windows CreateWindowForLook ended up with.
  if (!(SDL_GetWindowFlags(gpWindow) & SDL_WINDOW_OPENGL)) {
    SayFallback(gWindowFailure.empty() ? "no OpenGL" : gWindowFailure);
    return false;
  }
  gpContext = SDL_GL_CreateContext(gpWindow);
  if (!gpContext) {
    SayFallback(std::string("no OpenGL 3.3 context: ") + SDL_GetError());
    return false;
  }
  std::string error;
  if (SDL_GL_MakeCurrent(gpWindow, gpContext) != 0) {
    error = std::string("the OpenGL context cannot be used: ") + SDL_GetError();
  } else if (StartGlLook(&error)) {
    SDL_GL_SetSwapInterval(0);  // the window keeps the model's pace itself
    gbActive = true;
    return true;
  }
  // Both failures above end here, with the reason in `error`. Clearing the pointer keeps
  // StopWindowGlLook from calling StopGlLook for a look that never started.
  SDL_GL_DeleteContext(gpContext);
  gpContext = nullptr;
  SayFallback(error);
  return false;
}

bool GlLookActive() { return gbActive; }

void DrawWindowGlLook(const TShownPicture* pPicture, bool fresh) {
  if (!gbActive) return;
  int outWidth = 0, outHeight = 0;
  SDL_GL_GetDrawableSize(gpWindow, &outWidth, &outHeight);
  if (pPicture && fresh) UploadGlLookPicture(pPicture->pPixels, pPicture->nWidth, pPicture->nRows, pPicture->pDac);
  // InspectorWidth uses the scale of the inspector's last frame, so it is held to the present
  // output. An output 1600 wide at scale 1 gives 690 to the inspector and 910 to the picture; one
  // 600 wide gives it all 600, and the area stays at 1 rather than 0.
  const int inspectorWidth = std::min(outWidth, InspectorWidth());
  const int areaWidth = std::max(1, outWidth - inspectorWidth);
  if (pPicture) {
    const TRect rect = PictureRect(areaWidth, outHeight, pPicture->nWidth, pPicture->nRows,
                                   gSettings.bIntegerScale ? EScale::Integer : EScale::Fit);
    DrawGlLook(outWidth, outHeight, rect.x, rect.y, rect.w, rect.h);
  } else {
    // Before the first picture the rectangle is empty, but the frame is still drawn and swapped,
    // so the inspector can already show.
    DrawGlLook(outWidth, outHeight, 0, 0, 0, 0);
  }
  if (inspectorWidth > 0) {
    // The buffer has the whole output's size because the inspector places its panels at the
    // window's right edge; only that strip is then laid over the picture.
    if (!gpInspectorSurface || gpInspectorSurface->w != outWidth || gpInspectorSurface->h != outHeight) {
      if (gpInspectorSurface) SDL_FreeSurface(gpInspectorSurface);
      gpInspectorSurface = SDL_CreateRGBSurfaceWithFormat(0, outWidth, outHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    // Without a buffer the picture goes out alone, and the next draw tries again.
    if (gpInspectorSurface) {
      DrawInspectorIntoSurface(gpInspectorSurface);
      DrawGlOverlay(gpInspectorSurface->pixels, gpInspectorSurface->pitch, outWidth - inspectorWidth,
                    inspectorWidth, outHeight);
    }
  }
  SDL_GL_SwapWindow(gpWindow);
}

void StopWindowGlLook() {
  if (gpInspectorSurface) SDL_FreeSurface(gpInspectorSurface);
  gpInspectorSurface = nullptr;
  if (gpContext) {
    // The look is stopped while its context still exists. A second call finds null pointers and
    // does nothing.
    StopGlLook();
    SDL_GL_DeleteContext(gpContext);
  }
  gpContext = nullptr;
  gbActive = false;
}

}  // namespace sdlwindow

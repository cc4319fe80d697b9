// The window's own buffer shared with the X server, put there without waiting for the server.
//
// SDL's buffer for a window waits for the server after every update (a round trip, so that the
// buffer is not written while the server still reads it), which wakes the window a second time
// each picture. This buffer is a shared-memory image on a connection of its own to the same
// server: a put asks for a completion event, and the event is taken, without waiting, before the
// buffer is written again, a picture later, when it has long arrived. Keys and exposures stay on
// SDL's connection, where the window's wait sleeps; nothing on this one wakes it.
#include "display/window/x_buffer.h"

#ifdef VGASPIN_HAVE_XSHM
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace sdlwindow {

namespace {

constexpr int kPutWaitMs = 2000;  // a server that has not read a put by then is not waited for

Display* gpDisplay;  // the buffer's own connection
::Window gnWindow;   // SDL's window, by its X id
GC gGc;
Visual* gpVisual;
int gnDepth;
int gnCompletionEvent;  // the event type of a put's completion
XImage* gpImage;
XShmSegmentInfo gShm;
SDL_Surface* gpSurface;  // the image's pixels as SDL sees them
int gnPutsPending;       // puts whose completion has not been taken yet
bool gbAttachRefused;

int NoteAttachRefused(Display*, XErrorEvent*) {
  gbAttachRefused = true;
  return 0;
}

// Until the server has read every put from the buffer.
void AwaitPuts() {
  while (gnPutsPending > 0) {
    XEvent event;
    if (XCheckTypedEvent(gpDisplay, gnCompletionEvent, &event)) {
      --gnPutsPending;
      continue;
    }
    pollfd fd{ConnectionNumber(gpDisplay), POLLIN, 0};
    if (poll(&fd, 1, kPutWaitMs) <= 0) gnPutsPending = 0;  // the server stalls: no longer wait
  }
}

void FreeImage() {
  AwaitPuts();
  if (gpSurface) SDL_FreeSurface(gpSurface);
  gpSurface = nullptr;
  if (!gpImage) return;
  XShmDetach(gpDisplay, &gShm);
  XSync(gpDisplay, False);  // detached before the memory goes
  XDestroyImage(gpImage);   // the structure; the pixels are the segment's
  shmdt(gShm.shmaddr);
  gpImage = nullptr;
}

// The image and its segment at the given size, attached to the server. A server that cannot
// reach the segment (another machine's) refuses the attach.
bool MakeImage(int width, int height) {
  gpImage = XShmCreateImage(gpDisplay, gpVisual, unsigned(gnDepth), ZPixmap, nullptr, &gShm, unsigned(width),
                            unsigned(height));
  if (!gpImage) return false;
  const int native = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
  gShm.shmid = -1;
  if (gpImage->bits_per_pixel == 32 && gpImage->byte_order == native) {
    gShm.shmid = shmget(IPC_PRIVATE, size_t(gpImage->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  }
  if (gShm.shmid < 0) {
    XDestroyImage(gpImage);
    gpImage = nullptr;
    return false;
  }
  gShm.shmaddr = gpImage->data = static_cast<char*>(shmat(gShm.shmid, nullptr, 0));
  gShm.readOnly = False;
  shmctl(gShm.shmid, IPC_RMID, nullptr);  // the segment goes once both sides let it go
  gbAttachRefused = gShm.shmaddr == reinterpret_cast<char*>(-1);
  if (!gbAttachRefused) {
    XErrorHandler previous = XSetErrorHandler(NoteAttachRefused);
    XShmAttach(gpDisplay, &gShm);
    XSync(gpDisplay, False);
    XSetErrorHandler(previous);
  }
  if (!gbAttachRefused) {
    const Uint32 format = SDL_MasksToPixelFormatEnum(32, Uint32(gpVisual->red_mask), Uint32(gpVisual->green_mask),
                                                     Uint32(gpVisual->blue_mask), 0);
    gpSurface = SDL_CreateRGBSurfaceWithFormatFrom(gpImage->data, width, height, 32, gpImage->bytes_per_line, format);
    if (gpSurface) return true;
    XShmDetach(gpDisplay, &gShm);
    XSync(gpDisplay, False);
  }
  if (gShm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(gShm.shmaddr);
  XDestroyImage(gpImage);
  gpImage = nullptr;
  return false;
}

}  // namespace

bool StartXBuffer() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(gpWindow, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XSync(info.info.x11.display, False);  // the window made on the server before it is named there
  gpDisplay = XOpenDisplay(XDisplayString(info.info.x11.display));
  if (!gpDisplay) return false;
  // Direct colour as SDL takes it: its colour map for the window is the identity.
  XWindowAttributes attributes{};
  if (!XShmQueryExtension(gpDisplay) || !XGetWindowAttributes(gpDisplay, info.info.x11.window, &attributes) ||
      (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
    XCloseDisplay(gpDisplay);
    gpDisplay = nullptr;
    return false;
  }
  gnWindow = info.info.x11.window;
  gpVisual = attributes.visual;
  gnDepth = attributes.depth;
  gnCompletionEvent = XShmGetEventBase(gpDisplay) + ShmCompletion;
  XGCValues values{};
  values.graphics_exposures = False;
  gGc = XCreateGC(gpDisplay, gnWindow, GCGraphicsExposures, &values);
  if (!XBufferSurface()) {
    StopXBuffer();
    return false;
  }
  return true;
}

bool XBufferActive() { return gpDisplay != nullptr; }

SDL_Surface* XBufferSurface() {
  if (!gpDisplay) return nullptr;
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(gpWindow, &width, &height);
  width = std::max(width, 1), height = std::max(height, 1);
  if (gpSurface && gpSurface->w == width && gpSurface->h == height) {
    AwaitPuts();
    return gpSurface;
  }
  FreeImage();
  return MakeImage(width, height) ? gpSurface : nullptr;
}

void PutXBuffer(const SDL_Rect* pRects, int nRects) {
  if (!gpDisplay || !gpImage) return;
  // Within the image, the empty ones left out.
  constexpr int kMaxRects = 16;
  SDL_Rect rects[kMaxRects];
  int n = 0;
  for (int i = 0; i < nRects && n < kMaxRects; ++i) {
    const int x0 = std::max(pRects[i].x, 0), y0 = std::max(pRects[i].y, 0);
    const int x1 = std::min(pRects[i].x + pRects[i].w, gpImage->width);
    const int y1 = std::min(pRects[i].y + pRects[i].h, gpImage->height);
    if (x1 > x0 && y1 > y0) rects[n++] = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
  }
  // The server reads the puts in order: the last one's completion says all were read.
  for (int i = 0; i < n; ++i) {
    const SDL_Rect& r = rects[i];
    XShmPutImage(gpDisplay, gnWindow, gGc, gpImage, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h), i == n - 1);
  }
  if (n == 0) return;
  ++gnPutsPending;
  XFlush(gpDisplay);
}

void StopXBuffer() {
  if (!gpDisplay) return;
  FreeImage();
  XFreeGC(gpDisplay, gGc);
  XCloseDisplay(gpDisplay);
  gpDisplay = nullptr;
}

}  // namespace sdlwindow

#else  // built without Xlib's shared memory: SDL's buffer always

namespace sdlwindow {
bool StartXBuffer() { return false; }
bool XBufferActive() { return false; }
SDL_Surface* XBufferSurface() { return nullptr; }
void PutXBuffer(const SDL_Rect*, int) {}
void StopXBuffer() {}
}  // namespace sdlwindow

#endif

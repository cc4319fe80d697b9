// The window display: the modelled screen in a desktop window (SDL2), keys from it, real time.
//
// The picture keeps the monitor's 4:3 whatever the mode: the nWidth x nRows picture fills a 4:3
// area, letterboxed in the window. Two ways to put it there, chosen at open:
// - a GPU renderer: the rows that changed go up into an nWidth x nRows texture and the GPU
//   scales it, sharp (nearest to an integer multiple, then linear the rest of the way);
// - no GPU (a software OpenGL, a virtual X server): the picture is scaled here, straight from
//   colour indices into the window's own pixel buffer, and only the rows that changed are
//   drawn and sent. Pixel edges are blended by how much of each window pixel they cover, so
//   rows stay even at any size.
// Time is real: under X a wait is one sleep on the server's connection to the nanosecond; elsewhere
// it sleeps in the event wait, then in a short precise sleep for the rest.
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "display/window/gl_look.h"
#include "display/window/inspector.h"
#include "display/window/module.h"
#include "display/window/window.h"
#include "host/inspect/inspect.h"
#include "host/settings.h"
#include "host/consumer.h"
#include "platform/platform.h"

namespace sdlwindow {

SDL_Window* gpWindow;

namespace {

constexpr int64_t kMsNs = 1000000;
constexpr int64_t kPreciseSleepNs = 2 * kMsNs;  // the last stretch of a wait: a plain sleep

bool gbVideoUp;
bool gbFullscreen;
int gnCloseRequests;
int gnEventFd = -1;  // the X server's connection, where a wait can sleep on events and time at once
int64_t gtPumpedNs;  // when SDL last looked for events
constexpr int64_t kPumpEveryNs = 100 * kMsNs;  // SDL's timed work (focus changes, the screen saver)

std::string gError;

// A 4:3 window of a comfortable size for the screen (960x720 on a 1280x1024 screen).
void WindowSize(int* pWidth, int* pHeight) {
  SDL_Rect usable{0, 0, 1280, 1024};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  ComfortableWindowSize(usable.w, usable.h, pWidth, pHeight);
}

// SDL's video drivers in its own order, Wayland's left out: with no Wayland display named SDL
// would still try one once X failed, and the Wayland library would say on stderr that it has
// no runtime folder, after the run has gone on to another display.
void LeaveOutWayland() {
  if (Setting("SDL_VIDEODRIVER") || Setting("WAYLAND_DISPLAY") || Setting("WAYLAND_SOCKET")) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || !std::strcmp(name, "wayland")) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

bool StartVideo() {
  if (gbVideoUp) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");          // Ctrl+C is the machine's to handle
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");   // the close button is a key, not a quit
  LeaveOutWayland();
  gbVideoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return gbVideoUp;
}

void DestroyWindow() {
  CloseInspector();
  DestroyDrawing();
  if (gpWindow) SDL_DestroyWindow(gpWindow);
  gpWindow = nullptr;
  gbFullscreen = false;
  gnEventFd = -1;
}

// The connection SDL's X11 driver reads its events from (Xlib's, already loaded by SDL), or -1
// under another driver; and Xlib's count of the events it has read from it already.
using TEventsQueued = int (*)(void*, int);
void* gpXDisplay;
TEventsQueued gpfnEventsQueued;

int EventConnection() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(gpWindow, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  static void* xlib = SDL_LoadObject("libX11.so.6");
  using TConnectionNumber = int (*)(void*);
  const auto connection = xlib ? reinterpret_cast<TConnectionNumber>(SDL_LoadFunction(xlib, "XConnectionNumber"))
                               : nullptr;
  gpfnEventsQueued = xlib ? reinterpret_cast<TEventsQueued>(SDL_LoadFunction(xlib, "XEventsQueued")) : nullptr;
  gpXDisplay = info.info.x11.display;
  return connection ? connection(info.info.x11.display) : -1;
}

void StopVideo() {
  DestroyWindow();
  if (gbVideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gbVideoUp = false;
}

// A graphical display to reach: X or Wayland named, or a video driver chosen outright.
bool DisplayNamed() {
  return GraphicalDisplayNamed() || Setting("SDL_VIDEODRIVER");
}

bool OpenWindow(std::string* pError) {
  if (!DisplayNamed()) {
    *pError = "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  if (!StartVideo()) {
    *pError = std::string("no video: ") + SDL_GetError();
    return false;
  }
  // With no display to reach SDL falls back on drivers that show nothing; only asked for are
  // they taken.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !Setting("SDL_VIDEODRIVER")) {
    *pError = "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  int width = 0, height = 0;
  WindowSize(&width, &height);
  gpWindow = CreateWindowForLook("vgaspin", width, height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!gpWindow) {
    *pError = std::string("no window: ") + SDL_GetError();
    return false;
  }
  if (!ChooseDrawing(pError)) {
    DestroyWindow();
    return false;
  }
  SDL_SetWindowMinimumSize(gpWindow, 320, 240);
  gnEventFd = EventConnection();
  SDL_ShowWindow(gpWindow);
  SDL_StartTextInput();
  ClearWindow();
  if (gSettings.bInspect && !InspectorOpen()) ToggleInspector();
  return true;
}

// A name in the current folder that no file has yet, taken at once so that nothing overwrites.
void TakeScreenshot() {
  if (!HaveShown()) return;
  const TShownPicture& shown = ShownPicture();
  std::string name, error;
  if (!CreateNumberedFile(".png", &name, &error)) {
    std::fprintf(stderr, "vgaspin: no screenshot: %s\n", error.c_str());
    return;
  }
  // The picture fills a 4:3 area: a pixel is 4 * rows wide to 3 * width tall.
  if (WritePicturePng(name, shown, &error, 4 * shown.nRows, 3 * shown.nWidth)) {
    std::fprintf(stderr, "vgaspin: screenshot %s\n", name.c_str());
  } else {
    unlink(name.c_str());  // the name was only held for it
    ReportOutputFailure(name, error);
  }
}

void ToggleFullscreen() {
  gbFullscreen = !gbFullscreen;
  SDL_SetWindowFullscreen(gpWindow, gbFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(gbFullscreen ? SDL_DISABLE : SDL_ENABLE);
  Redraw(true);
}

// Closing the window asks the program to end, as Escape does; a second close ends it at once.
void CloseRequested() {
  if (ModelPaused()) ResumeModel();
  if (++gnCloseRequests == 1) {
    PushKey(kKeyEscape);
  } else {
    ExitProgram(kExitNormal);
  }
}

// The window's own keys: Alt+Enter and F11 for fullscreen, Ctrl+Alt+F5 or Shift+F12 to start
// and stop a recording, F12 and Ctrl+F5 for a screenshot, F1 to F4 for the inspector; the rest go
// to the program, once the model runs. Shift+F12 because X servers and Linux desktops take
// Ctrl+Alt with a function key to switch consoles, and the window never sees it there.
void KeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scan = key.keysym.scancode;
  const uint16_t mod = key.keysym.mod;
  const bool enter = scan == SDL_SCANCODE_RETURN || scan == SDL_SCANCODE_KP_ENTER;
  if ((enter && (mod & KMOD_ALT)) || scan == SDL_SCANCODE_F11) {
    if (!key.repeat) ToggleFullscreen();
    return;
  }
  if ((scan == SDL_SCANCODE_F5 && (mod & KMOD_CTRL) && (mod & KMOD_ALT)) ||
      (scan == SDL_SCANCODE_F12 && (mod & KMOD_SHIFT))) {
    if (!key.repeat) ToggleNumberedRecording(gSettings.record, HaveShown() ? &ShownPicture() : nullptr);
    return;
  }
  if (scan == SDL_SCANCODE_F12 || (scan == SDL_SCANCODE_F5 && (mod & KMOD_CTRL))) {
    if (!key.repeat) TakeScreenshot();
    return;
  }
  if (InspectorKey(key)) return;
  if (ModelPaused()) {
    KeepWaitingKey(key);
    if (scan == SDL_SCANCODE_ESCAPE) ResumeModel();  // Escape still ends the run
    return;
  }
  PushDosKey(key);
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      KeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      if (ModelPaused()) {
        KeepWaitingText(event.text);
      } else {
        PushDosText(event.text);
      }
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      InspectorEvent(event);
      break;
    case SDL_QUIT:
      CloseRequested();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          CloseRequested();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          Redraw(true);
          break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:  // the textures are lost: made again at the redraw
      DestroyTextures();
      InspectorLoseTextures();
      Redraw(true);
      break;
    case SDL_RENDER_TARGETS_RESET:
      Redraw(true);
      break;
  }
}

int64_t SteadyNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Whether SDL may have events to hand out. Under X that is when its connection has something to
// read (`ready`, or looked at when `look`), Xlib or SDL hold events read already, or SDL's own
// timed work is due; each look of SDL's costs it several reads of the connection, so it is not
// asked at every picture for nothing.
bool EventsMayWait(bool ready, bool look) {
  if (gnEventFd < 0 || ready) return true;
  // SDL's mark of where its last look ended stays queued: it is not an event.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) || SDL_HasEvents(SDL_POLLSENTINEL + 1, SDL_LASTEVENT)) {
    return true;
  }
  constexpr int kQueuedAlready = 0;
  if (!gpfnEventsQueued || gpfnEventsQueued(gpXDisplay, kQueuedAlready) > 0) return true;
  if (SteadyNs() - gtPumpedNs >= kPumpEveryNs) return true;
  if (!look) return false;
  pollfd fd{gnEventFd, POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

// What arrived, handled; `ready` when the connection is known to have something to read.
void HandlePendingEvents(bool ready = false, bool look = true) {
  if (gpWindow && EventsMayWait(ready, look)) {
    gtPumpedNs = SteadyNs();
    SDL_Event event;
    while (gpWindow && SDL_PollEvent(&event)) HandleEvent(event);
  }
  if (gpWindow && InspectorStale()) RedrawInspector();
}

void SleepNs(int64_t ns) {
  timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

// ---- the back end's entries ----

bool Available() {
  if (!GraphicalDisplayNamed()) return false;
  if (!StartVideo()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
  StopVideo();
  return false;
}

bool Open(const char** pszError) {
  if (!OpenWindow(&gError)) {
    *pszError = gError.c_str();
    StopVideo();
    return false;
  }
#ifdef __linux__
  prctl(PR_SET_TIMERSLACK, 1000UL);  // wake within a microsecond of when a wait is due
#endif
  gnCloseRequests = 0;
  return true;
}

void Close() {
  StopVideo();
  SDL_Quit();
}

void Show(const TShownPicture& picture) {
  if (picture.nWidth <= 0 || picture.nRows <= 0) return;  // text: the terminal shows it
  if (!gpWindow) {
    std::string error;
    if (!OpenWindow(&error)) return;  // graphics again after text mode
  }
  KeepPicture(picture);
  Redraw(false);
}

// Sleeps until the clock reaches tNs: in the event wait while more than a short stretch is
// left, handling what comes, then in a plain sleep for the rest.
void WaitUntil(int64_t tNs) {
  bool ready = false;  // the connection had something to read at the end of the last sleep
  for (;;) {
    const int64_t rest = tNs - RealTimeNs();
    if (rest <= 0) return;
    if (gpWindow && ModelPaused()) {
      // The model's time stands still: wait for what the user does, and let the host look at
      // its limits (an interrupt) now and then.
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, 100)) HandleEvent(event);
      HandlePendingEvents(true);
      return;
    }
    if (gpWindow && gnEventFd >= 0) {
      // One sleep to the nanosecond that an event ends early: what was queued is handled first,
      // so that only what arrives later wakes it. What came since the last look finds the
      // connection readable, and the sleep ends at once.
      HandlePendingEvents(ready, false);
      const int64_t left = tNs - RealTimeNs();
      if (left <= 0 || !gpWindow) continue;
      pollfd fd{gnEventFd, POLLIN, 0};
      const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
      ready = ppoll(&fd, 1, &timeout, nullptr) > 0;
      continue;
    }
    if (gpWindow && rest > kPreciseSleepNs) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, int((rest - kPreciseSleepNs / 2) / kMsNs))) {
        HandleEvent(event);
        HandlePendingEvents(true);
      }
      continue;
    }
    HandlePendingEvents();
    SleepNs(rest);
  }
}

void Poll() { HandlePendingEvents(); }

void EnterTextMode() {
  DestroyWindow();
  if (gbVideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gbVideoUp = false;
  ForgetShown();
}

}  // namespace

}  // namespace sdlwindow

const TDisplayBackend kModuleDisplay = {"window",           true,
                                               sdlwindow::Available, sdlwindow::Open,
                                               sdlwindow::Close,     sdlwindow::Show,
                                               sdlwindow::WaitUntil, sdlwindow::Poll,
                                               sdlwindow::EnterTextMode};

extern "C" [[gnu::visibility("default")]] const void* VgaspinWindowDisplay(const char* szVersion,
                                                                         size_t nRecordSize) {
  return ModuleRecord<VgaspinWindowDisplay>(kModuleDisplay, VGASPIN_VERSION, szVersion, nRecordSize);
}

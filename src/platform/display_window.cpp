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
// Time is real: waits sleep in the event wait, then in a short precise sleep for the rest.
#include <SDL.h>
#include <fcntl.h>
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

#include "platform/capture.h"
#include "platform/display.h"
#include "platform/platform.h"

namespace {

enum class EScale { Fit, Integer };

// One window pixel along an axis: the picture pixel it shows and how much of the next one is
// blended in (0..256), where a picture pixel edge runs through it.
struct TTap {
  uint16_t nFrom;
  uint16_t nWeight;
};

// A row's window pixels as runs: picture pixel nFrom repeated nCount times, then, where
// nWeight is not 0, one pixel of it blended with the next.
struct TRun {
  uint16_t nFrom;
  uint16_t nCount;
  uint16_t nWeight;
};

// Where the picture lies in the window's pixel buffer, the runs of a row and the taps of the
// rows.
struct TLayout {
  int nOutWidth, nOutHeight;
  int nPicWidth, nPicHeight;
  EScale eScale;
  SDL_Rect rect;
  std::vector<TRun> vColumns;
  std::vector<TTap> vRows;
  int nWhole;  // when every picture pixel is the same number of whole window pixels across
};

constexpr int64_t kMsNs = 1000000;
constexpr int64_t kPreciseSleepNs = 2 * kMsNs;  // the last stretch of a wait: a plain sleep
constexpr int kMinWindowHeight = 240;

EScale geScale = EScale::Fit;
bool gbVideoUp;
bool gbFullscreen;
int gnCloseRequests;

SDL_Window* gpWindow;
SDL_Renderer* gpRenderer;   // the GPU way; null when drawing into the window's own buffer
SDL_Texture* gpTexture;     // the picture as shown, nWidth x nRows
SDL_Texture* gpPrescaled;   // the picture at an integer multiple, for sharp scaling
int gnTextureWidth, gnTextureHeight;
int gnPrescaledWidth, gnPrescaledHeight;
bool gbTextureStale;        // the texture does not hold the kept picture

// The picture last shown, kept for screenshots and for redrawing after the window changed.
std::vector<uint8_t> gnaShownPixels;
uint8_t gnaShownDac[256][3];
TShownPicture gShown;
bool gbHaveShown;
// Which picture rows changed since they were last drawn into the window's buffer; all of them
// after a palette change.
std::vector<uint8_t> gnaChangedRows;
bool gbAllChanged = true;

// The window's own pixel buffer, when it is drawn into directly.
SDL_Surface* gpLaidSurface;  // the buffer the layout was made for
TLayout gLayout;
uint32_t gnaColours[256];    // the DAC in the buffer's or the texture's pixel format
std::vector<uint32_t> gnaRowA, gnaRowB, gnaRowMix;

std::string gError;

bool Setting(const char* name, std::string* pValue) {
  const char* value = std::getenv(name);
  if (!value || !*value) return false;
  *pValue = value;
  return true;
}

// VGASPIN_SCALE: fit (the largest 4:3 area, the default) or integer (whole window pixels per
// picture pixel).
bool ReadScaleSetting(std::string* pError) {
  std::string value;
  geScale = EScale::Fit;
  if (!Setting("VGASPIN_SCALE", &value) || value == "fit") return true;
  if (value == "integer") {
    geScale = EScale::Integer;
    return true;
  }
  *pError = "VGASPIN_SCALE='" + value + "' is neither fit nor integer";
  return false;
}

// The picture's rectangle in an output of the given size. Fit: the largest 4:3 area, centred.
// Integer: the largest whole factors whose pixel shape is nearest the 4:3 one; fit when even
// one window pixel per picture pixel does not fit.
SDL_Rect PictureRect(int outWidth, int outHeight, int picWidth, int picHeight, EScale scale) {
  SDL_Rect rect{0, 0, outWidth, outHeight};
  if (scale == EScale::Integer) {
    for (int sy = outHeight / picHeight; sy >= 1; --sy) {
      // A pixel is 4 * picHeight : 3 * picWidth, wide to tall; the nearest whole width for sy.
      const int64_t num = int64_t(8) * sy * picHeight + 3 * picWidth;
      const int sx = std::max<int>(1, int(num / (int64_t(6) * picWidth)));
      if (sx * picWidth <= outWidth) {
        rect.w = sx * picWidth;
        rect.h = sy * picHeight;
        rect.x = (outWidth - rect.w) / 2;
        rect.y = (outHeight - rect.h) / 2;
        return rect;
      }
    }
  }
  if (int64_t(outWidth) * 3 >= int64_t(outHeight) * 4) {
    rect.w = int((int64_t(outHeight) * 4 + 1) / 3);
  } else {
    rect.h = int((int64_t(outWidth) * 3 + 2) / 4);
  }
  rect.w = std::clamp(rect.w, 1, outWidth);
  rect.h = std::clamp(rect.h, 1, outHeight);
  rect.x = (outWidth - rect.w) / 2;
  rect.y = (outHeight - rect.h) / 2;
  return rect;
}

// What each of `size` window pixels takes from `from` picture pixels. A window pixel covers the
// picture span [i * from, (i + 1) * from) in units of 1 / size picture pixel; where that span
// crosses a pixel edge the next pixel is blended in by its share. Shrinking takes the nearest.
std::vector<TTap> Taps(int from, int size) {
  std::vector<TTap> taps(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    const int64_t begin = int64_t(i) * from;
    const int64_t end = begin + from;
    if (from >= size) {
      taps[size_t(i)] = {uint16_t(std::min<int64_t>((begin + end) / 2 / size, from - 1)), 0};
      continue;
    }
    const int64_t pixel = begin / size;
    const int64_t edge = (pixel + 1) * size;
    int64_t weight = end <= edge ? 0 : ((end - edge) * 256 + from / 2) / from;
    if (weight >= 256) {
      taps[size_t(i)] = {uint16_t(pixel + 1), 0};
    } else {
      if (pixel + 1 >= from) weight = 0;
      taps[size_t(i)] = {uint16_t(pixel), uint16_t(weight)};
    }
  }
  return taps;
}

// The taps of a row gathered into runs.
std::vector<TRun> Runs(const std::vector<TTap>& taps) {
  std::vector<TRun> runs;
  for (const TTap& tap : taps) {
    if (runs.empty() || runs.back().nWeight != 0 || runs.back().nFrom != tap.nFrom) {
      runs.push_back({tap.nFrom, 0, 0});
    }
    if (tap.nWeight != 0) {
      runs.back().nWeight = tap.nWeight;
    } else {
      ++runs.back().nCount;
    }
  }
  return runs;
}

// p blended with q by w / 256, each byte on its own (any 32-bit pixel with 8-bit channels).
inline uint32_t Mix(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t lo = (((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const uint32_t hi = ((((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return lo | hi;
}

void ColourRow(int row, uint32_t* pOut) {
  const uint8_t* in = gShown.pPixels + size_t(row) * gShown.nWidth;
  for (int x = 0; x < gShown.nWidth; ++x) pOut[x] = gnaColours[in[x]];
}

// Rows a and b blended by w / 256 into out, n pixels. The vector form does 4 pixels a step
// on 16-bit lanes (a byte times at most 256 stays within 16 bits).
void MixRow(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t w) {
  int x = 0;
#if defined(__GNUC__)
  typedef uint8_t TBytes __attribute__((vector_size(16)));
  typedef uint16_t TLanes __attribute__((vector_size(32)));
  const uint16_t wb = uint16_t(w), wa = uint16_t(256 - w);
  for (; x + 4 <= n; x += 4) {
    TBytes va, vb;
    std::memcpy(&va, a + x, sizeof va);
    std::memcpy(&vb, b + x, sizeof vb);
    const TLanes mixed =
        (__builtin_convertvector(va, TLanes) * wa + __builtin_convertvector(vb, TLanes) * wb) >> 8;
    const TBytes result = __builtin_convertvector(mixed, TBytes);
    std::memcpy(out + x, &result, sizeof result);
  }
#endif
  for (; x < n; ++x) out[x] = Mix(a[x], b[x], w);
}

template <int K>
void ScaleRowBy(const uint32_t* in, uint32_t* pOut, int n) {
  for (int x = 0; x < n; ++x, pOut += K) {
    const uint32_t colour = in[x];
    for (int i = 0; i < K; ++i) pOut[i] = colour;
  }
}

void ScaleRow(const uint32_t* in, uint32_t* pOut) {
  const int n = gLayout.nPicWidth;
  switch (gLayout.nWhole) {  // the common sizes, unrolled
    case 1: std::memcpy(pOut, in, size_t(n) * 4); return;
    case 2: return ScaleRowBy<2>(in, pOut, n);
    case 3: return ScaleRowBy<3>(in, pOut, n);
    case 4: return ScaleRowBy<4>(in, pOut, n);
    case 5: return ScaleRowBy<5>(in, pOut, n);
    case 6: return ScaleRowBy<6>(in, pOut, n);
  }
  for (const TRun& run : gLayout.vColumns) {
    const uint32_t colour = in[run.nFrom];
    for (int i = 0; i < run.nCount; ++i) *pOut++ = colour;
    if (run.nWeight) *pOut++ = Mix(colour, in[run.nFrom + 1], run.nWeight);
  }
}

// Pixel formats whose channels are whole bytes: Mix and the colour table work on them.
bool ByteChannels(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0 &&
         format->Rshift % 8 == 0 && format->Gshift % 8 == 0 && format->Bshift % 8 == 0;
}

// The kept picture, scaled into the window's own buffer; only the rows that changed are drawn,
// and only they go to the screen.
void DrawIntoSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(gpWindow);
  if (!surface || !ByteChannels(surface->format)) return;
  bool whole = false;
  bool all = gbAllChanged;
  if (surface != gpLaidSurface || surface->w != gLayout.nOutWidth || surface->h != gLayout.nOutHeight ||
      gShown.nWidth != gLayout.nPicWidth || gShown.nRows != gLayout.nPicHeight || geScale != gLayout.eScale) {
    gpLaidSurface = surface;
    gLayout.nOutWidth = surface->w, gLayout.nOutHeight = surface->h;
    gLayout.nPicWidth = gShown.nWidth, gLayout.nPicHeight = gShown.nRows;
    gLayout.eScale = geScale;
    gLayout.rect = PictureRect(surface->w, surface->h, gShown.nWidth, gShown.nRows, geScale);
    gLayout.vColumns = Runs(Taps(gShown.nWidth, gLayout.rect.w));
    gLayout.nWhole = gLayout.rect.w % gShown.nWidth == 0 ? gLayout.rect.w / gShown.nWidth : 0;
    gLayout.vRows = Taps(gShown.nRows, gLayout.rect.h);
    gnaRowA.resize(size_t(gShown.nWidth));
    gnaRowB.resize(size_t(gShown.nWidth));
    gnaRowMix.resize(size_t(gShown.nWidth));
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    whole = all = true;
  }
  for (int i = 0; i < 256; ++i) {
    gnaColours[i] = SDL_MapRGB(surface->format, WidenLevel(gShown.pDac[i][0]), WidenLevel(gShown.pDac[i][1]),
                               WidenLevel(gShown.pDac[i][2]));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const SDL_Rect& rect = gLayout.rect;
  const uint32_t* previous = nullptr;  // the last row drawn from one picture row alone
  int previousFrom = -1;
  int rowA = -1;  // the picture row whose colours gnaRowA holds
  constexpr int kMaxBands = 8;
  SDL_Rect bands[kMaxBands];  // the runs of window rows drawn
  int nBands = 0;
  for (int j = 0; j < rect.h; ++j) {
    const TTap tap = gLayout.vRows[size_t(j)];
    if (!all && !gnaChangedRows[tap.nFrom] && !(tap.nWeight && gnaChangedRows[tap.nFrom + 1u])) continue;
    if (nBands > 0 && bands[nBands - 1].y + bands[nBands - 1].h == rect.y + j) {
      ++bands[nBands - 1].h;
    } else if (nBands < kMaxBands) {
      bands[nBands++] = {rect.x, rect.y + j, rect.w, 1};
    } else {
      bands[nBands - 1].h = rect.y + j + 1 - bands[nBands - 1].y;  // one band to the end
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                size_t(rect.y + j) * surface->pitch) + rect.x;
    if (tap.nWeight == 0) {
      if (tap.nFrom == previousFrom) {
        std::memcpy(out, previous, size_t(rect.w) * 4);  // the same picture row again
        continue;
      }
      if (rowA != tap.nFrom) ColourRow(rowA = tap.nFrom, gnaRowA.data());
      ScaleRow(gnaRowA.data(), out);
      previous = out, previousFrom = tap.nFrom;
      continue;
    }
    if (rowA != tap.nFrom) ColourRow(rowA = tap.nFrom, gnaRowA.data());
    ColourRow(tap.nFrom + 1, gnaRowB.data());
    MixRow(gnaRowA.data(), gnaRowB.data(), gnaRowMix.data(), gShown.nWidth, tap.nWeight);
    ScaleRow(gnaRowMix.data(), out);
    std::swap(gnaRowA, gnaRowB);  // row nFrom + 1 is the next one wanted
    rowA = tap.nFrom + 1;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  std::fill(gnaChangedRows.begin(), gnaChangedRows.end(), 0);
  gbAllChanged = false;
  if (whole) {
    SDL_UpdateWindowSurface(gpWindow);
  } else if (nBands > 0) {
    SDL_UpdateWindowSurfaceRects(gpWindow, bands, nBands);
  }
}

void DestroyTextures() {
  if (gpPrescaled) SDL_DestroyTexture(gpPrescaled);
  if (gpTexture) SDL_DestroyTexture(gpTexture);
  gpPrescaled = gpTexture = nullptr;
  gnTextureWidth = gnTextureHeight = gnPrescaledWidth = gnPrescaledHeight = 0;
}

// The kept picture into the texture, when the texture does not hold it yet: the band of rows
// that changed, or all of it after a palette change.
bool UploadTexture() {
  if (!gpTexture || gnTextureWidth != gShown.nWidth || gnTextureHeight != gShown.nRows) {
    DestroyTextures();
    gpTexture = SDL_CreateTexture(gpRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  gShown.nWidth, gShown.nRows);
    if (!gpTexture) return false;
    SDL_SetTextureScaleMode(gpTexture, SDL_ScaleModeNearest);
    gnTextureWidth = gShown.nWidth, gnTextureHeight = gShown.nRows;
    gbTextureStale = gbAllChanged = true;
  }
  if (!gbTextureStale) return true;
  int first = 0, last = gShown.nRows - 1;
  if (!gbAllChanged) {
    while (first <= last && !gnaChangedRows[size_t(first)]) ++first;
    while (last >= first && !gnaChangedRows[size_t(last)]) --last;
  }
  if (first <= last) {
    for (int i = 0; i < 256; ++i) {
      gnaColours[i] = 0xFF000000u | uint32_t(WidenLevel(gShown.pDac[i][0])) << 16 |
                      uint32_t(WidenLevel(gShown.pDac[i][1])) << 8 | WidenLevel(gShown.pDac[i][2]);
    }
    const SDL_Rect band{0, first, gShown.nWidth, last - first + 1};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(gpTexture, &band, &pixels, &pitch) != 0) return false;
    for (int y = first; y <= last; ++y) {
      ColourRow(y, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y - first) * pitch));
    }
    SDL_UnlockTexture(gpTexture);
  }
  std::fill(gnaChangedRows.begin(), gnaChangedRows.end(), 0);
  gbAllChanged = false;
  gbTextureStale = false;
  return true;
}

// The GPU way: nearest to the largest integer multiple that fits, then linear to the area, so
// that edges stay sharp and rows even.
void DrawWithRenderer() {
  if (!UploadTexture()) return;
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(gpRenderer, &outWidth, &outHeight);
  const SDL_Rect rect = PictureRect(outWidth, outHeight, gShown.nWidth, gShown.nRows, geScale);
  SDL_SetRenderDrawColor(gpRenderer, 0, 0, 0, 255);
  SDL_RenderClear(gpRenderer);
  const int kx = std::max(1, rect.w / gShown.nWidth), ky = std::max(1, rect.h / gShown.nRows);
  const bool exact = rect.w == kx * gShown.nWidth && rect.h == ky * gShown.nRows;
  SDL_Texture* source = gpTexture;
  if (!exact && SDL_RenderTargetSupported(gpRenderer)) {
    const int w = kx * gShown.nWidth, h = ky * gShown.nRows;
    if (!gpPrescaled || gnPrescaledWidth != w || gnPrescaledHeight != h) {
      if (gpPrescaled) SDL_DestroyTexture(gpPrescaled);
      gpPrescaled = SDL_CreateTexture(gpRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      gnPrescaledWidth = w, gnPrescaledHeight = h;
      if (gpPrescaled) SDL_SetTextureScaleMode(gpPrescaled, SDL_ScaleModeLinear);
    }
    if (gpPrescaled && SDL_SetRenderTarget(gpRenderer, gpPrescaled) == 0) {
      SDL_RenderCopy(gpRenderer, gpTexture, nullptr, nullptr);
      SDL_SetRenderTarget(gpRenderer, nullptr);
      source = gpPrescaled;
    }
  }
  SDL_RenderCopy(gpRenderer, source, nullptr, &rect);
  SDL_RenderPresent(gpRenderer);
}

// Draws the kept picture again: after the window changed, all of it.
void Redraw(bool all) {
  if (!gpWindow || !gbHaveShown) return;
  gbAllChanged = gbAllChanged || all;
  if (gpRenderer) {
    DrawWithRenderer();
  } else {
    DrawIntoSurface();
  }
}

// A software OpenGL (Mesa's llvmpipe and kin) scales on the processor at a high price: better
// drawn by hand into the window's buffer.
bool SoftwareRenderer(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (!(info.flags & SDL_RENDERER_ACCELERATED) || std::strcmp(info.name, "software") == 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
#ifdef _WIN32
  using TGetString = const unsigned char*(__stdcall*)(unsigned int);
#else
  using TGetString = const unsigned char* (*)(unsigned int);
#endif
  const auto getString = reinterpret_cast<TGetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned int kGlRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software", "swrast", "SWR"}) {
    if (std::strstr(name, soft)) return true;
  }
  return false;
}

// A GPU renderer where there is one; otherwise the window's own buffer, or SDL's software
// renderer for a buffer whose channels are not whole bytes. SDL_RENDER_DRIVER, when set,
// chooses a renderer outright.
bool ChooseDrawing(std::string* pError) {
  std::string forced;
  if (Setting("SDL_RENDER_DRIVER", &forced)) {
    gpRenderer = SDL_CreateRenderer(gpWindow, -1, 0);
    if (!gpRenderer) *pError = std::string("no renderer '") + forced + "': " + SDL_GetError();
    return gpRenderer != nullptr;
  }
  gpRenderer = SDL_CreateRenderer(gpWindow, -1, SDL_RENDERER_ACCELERATED);
  if (gpRenderer && !SoftwareRenderer(gpRenderer)) return true;
  if (gpRenderer) SDL_DestroyRenderer(gpRenderer);
  gpRenderer = nullptr;
  // The buffer straight to the X server (shared memory), not through an OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(gpWindow);
  if (surface && ByteChannels(surface->format)) return true;
  if (surface) {
    gpRenderer = SDL_CreateRenderer(gpWindow, -1, SDL_RENDERER_SOFTWARE);
  } else {
    // No buffer of its own (Wayland has none in SDL 2): any renderer, even one on the processor.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    gpRenderer = SDL_CreateRenderer(gpWindow, -1, 0);
  }
  if (!gpRenderer) *pError = std::string("no renderer: ") + SDL_GetError();
  return gpRenderer != nullptr;
}

// A 4:3 window of a comfortable size: the largest multiple of 320x240 within three quarters of
// the usable height (960x720 on a 1280x1024 screen), smaller only on a small screen.
void WindowSize(int* pWidth, int* pHeight) {
  SDL_Rect usable{0, 0, 1280, 1024};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  int height = usable.h * 3 / 4 / kMinWindowHeight * kMinWindowHeight;
  while (height > kMinWindowHeight && height * 4 / 3 > usable.w * 9 / 10) height -= kMinWindowHeight;
  if (height < 2 * kMinWindowHeight) height = std::min(2 * kMinWindowHeight, std::max(kMinWindowHeight, usable.h * 9 / 10));
  *pWidth = height * 4 / 3;
  *pHeight = height;
}

bool StartVideo() {
  if (gbVideoUp) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");          // Ctrl+C is the machine's to handle
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");   // the close button is a key, not a quit
  gbVideoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return gbVideoUp;
}

void DestroyWindow() {
  DestroyTextures();
  if (gpRenderer) SDL_DestroyRenderer(gpRenderer);
  if (gpWindow) SDL_DestroyWindow(gpWindow);
  gpRenderer = nullptr;
  gpWindow = nullptr;
  gpLaidSurface = nullptr;
  gLayout = TLayout{};
  gbFullscreen = false;
}

void StopVideo() {
  DestroyWindow();
  if (gbVideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gbVideoUp = false;
}

// A graphical display to reach: X or Wayland named, or a video driver chosen outright.
bool DisplayNamed() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  std::string value;
  return Setting("DISPLAY", &value) || Setting("WAYLAND_DISPLAY", &value) || Setting("SDL_VIDEODRIVER", &value);
#endif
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
  std::string asked;
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !Setting("SDL_VIDEODRIVER", &asked)) {
    *pError = "no graphical display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  int width = 0, height = 0;
  WindowSize(&width, &height);
  gpWindow = SDL_CreateWindow("vgaspin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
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
  SDL_ShowWindow(gpWindow);
  SDL_StartTextInput();
  gbTextureStale = true;
  if (gbHaveShown) {
    Redraw(true);
  } else if (gpRenderer) {
    SDL_SetRenderDrawColor(gpRenderer, 0, 0, 0, 255);
    SDL_RenderClear(gpRenderer);
    SDL_RenderPresent(gpRenderer);
  }
  return true;
}

// A name in the current folder that no file has yet, taken at once so that nothing overwrites.
void TakeScreenshot() {
  if (!gbHaveShown) return;
  for (int number = 1; number < 1000000; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "vgaspin-%04d.png", number);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      std::fprintf(stderr, "vgaspin: no screenshot: cannot create '%s': %s\n", name, std::strerror(errno));
      return;
    }
    close(fd);
    // The picture fills a 4:3 area: a pixel is 4 * rows wide to 3 * width tall.
    std::string error;
    if (WritePicturePng(name, gShown, &error, 4 * gShown.nRows, 3 * gShown.nWidth)) {
      std::fprintf(stderr, "vgaspin: screenshot %s\n", name);
    } else {
      std::fprintf(stderr, "vgaspin: no screenshot: %s\n", error.c_str());
    }
    return;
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
  if (++gnCloseRequests == 1) {
    PushKey(kKeyEscape);
  } else {
    ExitProgram(kExitNormal);
  }
}

// DOS's extended keys: 0, then the scan code.
struct TExtendedKey {
  SDL_Scancode eKey;
  uint8_t nPlain, nCtrl;  // scan codes; 0 where DOS gives none
};
constexpr TExtendedKey kExtendedKeys[] = {
    {SDL_SCANCODE_UP, 0x48, 0x8D},       {SDL_SCANCODE_DOWN, 0x50, 0x91},
    {SDL_SCANCODE_LEFT, 0x4B, 0x73},     {SDL_SCANCODE_RIGHT, 0x4D, 0x74},
    {SDL_SCANCODE_HOME, 0x47, 0x77},     {SDL_SCANCODE_END, 0x4F, 0x75},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x84},   {SDL_SCANCODE_PAGEDOWN, 0x51, 0x76},
    {SDL_SCANCODE_INSERT, 0x52, 0x92},   {SDL_SCANCODE_DELETE, 0x53, 0x93},
};
// The keypad's keys with Num Lock off are the same keys.
constexpr SDL_Scancode kKeypadKeys[][2] = {
    {SDL_SCANCODE_KP_8, SDL_SCANCODE_UP},     {SDL_SCANCODE_KP_2, SDL_SCANCODE_DOWN},
    {SDL_SCANCODE_KP_4, SDL_SCANCODE_LEFT},   {SDL_SCANCODE_KP_6, SDL_SCANCODE_RIGHT},
    {SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME},   {SDL_SCANCODE_KP_1, SDL_SCANCODE_END},
    {SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT}, {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE},
};
// Scan codes of the letters a..z, for Alt with a letter.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

void PushExtended(int scanCode) {
  PushKey(0);
  PushKey(scanCode);
}

// Keys that are not text: the window's own, then what DOS gives for the rest. Printable
// characters come as text input, as typed on the user's layout.
void KeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scan = key.keysym.scancode;
  const uint16_t mod = key.keysym.mod;
  const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
  const bool enter = scan == SDL_SCANCODE_RETURN || scan == SDL_SCANCODE_KP_ENTER;
  // The window's keys: Alt+Enter and F11 for fullscreen, F12 and Ctrl+F5 for a screenshot.
  if ((enter && alt) || scan == SDL_SCANCODE_F11) {
    if (!key.repeat) ToggleFullscreen();
    return;
  }
  if (scan == SDL_SCANCODE_F12 || (scan == SDL_SCANCODE_F5 && ctrl)) {
    if (!key.repeat) TakeScreenshot();
    return;
  }
  if (scan == SDL_SCANCODE_ESCAPE) return PushKey(kKeyEscape);
  if (enter) return PushKey(ctrl ? 10 : kKeyEnter);
  if (scan == SDL_SCANCODE_BACKSPACE) return PushKey(ctrl ? 127 : 8);
  if (scan == SDL_SCANCODE_TAB) return shift ? PushExtended(0x0F) : PushKey(9);
  if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F10) {
    const int n = scan - SDL_SCANCODE_F1;
    return PushExtended(alt ? 0x68 + n : ctrl ? 0x5E + n : shift ? 0x54 + n : 0x3B + n);
  }
  SDL_Scancode nav = scan;
  if (!(mod & KMOD_NUM)) {
    for (const auto& pair : kKeypadKeys) {
      if (pair[0] == scan) nav = pair[1];
    }
  }
  for (const TExtendedKey& extended : kExtendedKeys) {
    if (extended.eKey != nav) continue;
    const int code = ctrl ? extended.nCtrl : extended.nPlain;
    if (code) PushExtended(code);
    return;
  }
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z && !(mod & KMOD_RALT)) {
    const SDL_Keycode letter = key.keysym.sym;  // the layout's letter, not the key's place
    if (letter >= SDLK_a && letter <= SDLK_z) {
      if (ctrl && !alt) return PushKey(int(letter - SDLK_a) + 1);
      if (alt && !ctrl) return PushExtended(kLetterScanCodes[letter - SDLK_a]);
    }
  }
}

void TextInput(const SDL_TextInputEvent& text) {
  // Ctrl and Alt with a letter were taken as key presses already.
  const SDL_Keymod mod = SDL_GetModState();
  if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT)) return;
  if ((mod & KMOD_LALT) && !(mod & KMOD_CTRL)) return;
  for (const char* c = text.text; *c; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    if (ch >= 0x20 && ch < 0x7F) PushKey(ch);  // the character set's common part only
  }
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      KeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      TextInput(event.text);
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
      Redraw(true);
      break;
    case SDL_RENDER_TARGETS_RESET:
      Redraw(true);
      break;
  }
}

void HandlePendingEvents() {
  SDL_Event event;
  while (gpWindow && SDL_PollEvent(&event)) HandleEvent(event);
}

void SleepNs(int64_t ns) {
  timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

// ---- the back end's entries ----

bool Available() {
#if !defined(_WIN32) && !defined(__APPLE__)
  std::string display;
  if (!Setting("DISPLAY", &display) && !Setting("WAYLAND_DISPLAY", &display)) return false;
#endif
  if (!StartVideo()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
  StopVideo();
  return false;
}

bool Open(const char** pszError) {
  if (!ReadScaleSetting(&gError) || !OpenWindow(&gError)) {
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
  const size_t size = size_t(picture.nWidth) * picture.nRows;
  if (!gbHaveShown || picture.nWidth != gShown.nWidth || picture.nRows != gShown.nRows ||
      std::memcmp(picture.pDac, gnaShownDac, sizeof gnaShownDac) != 0) {
    gbAllChanged = true;
  }
  if (gnaShownPixels.size() < size) gnaShownPixels.resize(size);
  if (gnaChangedRows.size() < size_t(picture.nRows)) gnaChangedRows.resize(size_t(picture.nRows), 1);
  if (!gbAllChanged) {
    for (int y = 0; y < picture.nRows; ++y) {
      const size_t at = size_t(y) * picture.nWidth;
      if (std::memcmp(gnaShownPixels.data() + at, picture.pPixels + at, size_t(picture.nWidth)) != 0) {
        gnaChangedRows[size_t(y)] = 1;
      }
    }
  }
  std::memcpy(gnaShownPixels.data(), picture.pPixels, size);
  std::memcpy(gnaShownDac, picture.pDac, sizeof gnaShownDac);
  gShown = picture;
  gShown.pPixels = gnaShownPixels.data();
  gShown.pDac = gnaShownDac;
  gbHaveShown = true;
  gbTextureStale = true;
  Redraw(false);
}

// Sleeps until the clock reaches tNs: in the event wait while more than a short stretch is
// left, handling what comes, then in a plain sleep for the rest.
void WaitUntil(int64_t tNs) {
  for (;;) {
    const int64_t rest = tNs - NowNs();
    if (rest <= 0) return;
    if (gpWindow && rest > kPreciseSleepNs) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, int((rest - kPreciseSleepNs / 2) / kMsNs))) {
        HandleEvent(event);
        HandlePendingEvents();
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
  gbHaveShown = false;
}

}  // namespace

const TDisplayBackend gWindowDisplay = {"window", true, Available, Open, Close, Show, WaitUntil, Poll, EnterTextMode};

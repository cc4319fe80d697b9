// The window display's drawing: the picture kept, through a GPU renderer or into the window's
// own buffer, scaled sharp either way.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/window/gl_look.h"
#include "display/window/inspector.h"
#include "display/window/window.h"
#include "display/window/x_buffer.h"
#include "host/settings.h"

namespace sdlwindow {

namespace {

// Where the picture lies in the window's pixel buffer, the runs of a row and the taps of the
// rows.
struct TLayout {
  int nOutWidth, nOutHeight;
  int nPicWidth, nPicHeight;
  EScale eScale;
  TRect rect;
  std::vector<TRun> vColumns;
  std::vector<int> vColumnStarts;  // the window column each run begins at, and the width last
  std::vector<TTap> vRows;
  int nWhole;  // when every picture pixel is the same number of whole window pixels across
};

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
// Which picture rows changed since they were last drawn into the window's buffer, and the
// columns [gnChangedLeft, gnChangedRight) where any of them did; all of them after a palette
// change.
std::vector<uint8_t> gnaChangedRows;
int gnChangedLeft, gnChangedRight;
bool gbAllChanged = true;

// The window's own pixel buffer, when it is drawn into directly.
SDL_Surface* gpLaidSurface;  // the buffer the layout was made for
TLayout gLayout;
uint32_t gnaColours[256];    // the DAC in the buffer's or the texture's pixel format
std::vector<uint32_t> gnaRowA, gnaRowB, gnaRowMix;

EScale CurrentScale() { return gSettings.bIntegerScale ? EScale::Integer : EScale::Fit; }

}  // namespace

// The colours of picture columns [from, to) of a row, at their columns in pOut.
static void ColourRow(int row, uint32_t* pOut, int from, int to) {
  const uint8_t* in = gShown.pPixels + size_t(row) * gShown.nWidth;
  for (int x = from; x < to; ++x) pOut[x] = gnaColours[in[x]];
}

static void ForgetChanges() {
  std::fill(gnaChangedRows.begin(), gnaChangedRows.end(), 0);
  gnChangedLeft = gShown.nWidth, gnChangedRight = 0;
  gbAllChanged = false;
}

template <int K>
static void ScaleRowBy(const uint32_t* in, uint32_t* pOut, int n) {
  for (int x = 0; x < n; ++x, pOut += K) {
    const uint32_t colour = in[x];
    for (int i = 0; i < K; ++i) pOut[i] = colour;
  }
}

// Three window pixels for each picture pixel (320 across in 960), four at a time: three
// 16-byte stores of shuffled lanes in place of twelve single ones. The stores go around the
// cache: the buffer is the X server's to read, and a line it read last comes back only slowly.
static void ScaleRowBy3(const uint32_t* in, uint32_t* pOut, int n) {
  int x = 0;
#if defined(__SSE2__)
  for (; x < n && (reinterpret_cast<uintptr_t>(pOut) & 15) != 0; ++x, pOut += 3) {
    pOut[0] = pOut[1] = pOut[2] = in[x];  // to a 16-byte boundary
  }
  for (; x + 4 <= n; x += 4, pOut += 12) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_stream_si128(reinterpret_cast<__m128i*>(pOut), _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0)));
    _mm_stream_si128(reinterpret_cast<__m128i*>(pOut + 4), _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1)));
    _mm_stream_si128(reinterpret_cast<__m128i*>(pOut + 8), _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2)));
  }
#elif defined(__GNUC__) && !defined(__clang__)
  typedef uint32_t TQuad __attribute__((vector_size(16)));
  for (; x + 4 <= n; x += 4, pOut += 12) {
    TQuad p;
    std::memcpy(&p, in + x, sizeof p);
    const TQuad a = __builtin_shuffle(p, TQuad{0, 0, 0, 1});
    const TQuad b = __builtin_shuffle(p, TQuad{1, 1, 2, 2});
    const TQuad c = __builtin_shuffle(p, TQuad{2, 3, 3, 3});
    std::memcpy(pOut, &a, sizeof a);
    std::memcpy(pOut + 4, &b, sizeof b);
    std::memcpy(pOut + 8, &c, sizeof c);
  }
#endif
  ScaleRowBy<3>(in + x, pOut, n - x);
}

// Runs [first, last) of a row's colours (at their picture columns in `in`) into the window row
// from the first run's column on.
static void ScaleRow(const uint32_t* in, uint32_t* pOut, int first, int last) {
  const int n = last - first;
  if (gLayout.nWhole) in += first;  // one run a picture column
  switch (gLayout.nWhole) {  // the common sizes, unrolled
    case 1: std::memcpy(pOut, in, size_t(n) * 4); return;
    case 2: return ScaleRowBy<2>(in, pOut, n);
    case 3: return ScaleRowBy3(in, pOut, n);
    case 4: return ScaleRowBy<4>(in, pOut, n);
    case 5: return ScaleRowBy<5>(in, pOut, n);
    case 6: return ScaleRowBy<6>(in, pOut, n);
  }
  for (int r = first; r < last; ++r) {
    const TRun& run = gLayout.vColumns[size_t(r)];
    const uint32_t colour = in[run.nFrom];
    for (int i = 0; i < run.nCount; ++i) *pOut++ = colour;
    if (run.nWeight) *pOut++ = Mix(colour, in[run.nFrom + 1], run.nWeight);
  }
}

// The runs [*pFirst, *pLast) of a row that take anything from picture columns [from, to).
static void RunsReading(int from, int to, int* pFirst, int* pLast) {
  const std::vector<TRun>& runs = gLayout.vColumns;
  int first = 0, last = int(runs.size());
  while (first < last && runs[size_t(first)].nFrom + (runs[size_t(first)].nWeight ? 1 : 0) < from) ++first;
  while (last > first && runs[size_t(last - 1)].nFrom >= to) --last;
  *pFirst = first, *pLast = last;
}

// The buffer drawn into by hand: the window's own one shared with the X server where there is
// one, else SDL's. Ready to be written.
static SDL_Surface* WindowBuffer() {
  return XBufferActive() ? XBufferSurface() : SDL_GetWindowSurface(gpWindow);
}

// Parts of the window's buffer to the screen.
static void ShowRects(const SDL_Rect* rects, int count) {
  if (XBufferActive()) {
    PutXBuffer(rects, count);
  } else {
    SDL_UpdateWindowSurfaceRects(gpWindow, rects, count);
  }
}

// The inspector's part of the window's buffer.
static SDL_Rect InspectorArea(const SDL_Surface* surface) {
  const int width = std::min(surface->w, InspectorWidth());
  return SDL_Rect{surface->w - width, 0, width, surface->h};
}

// Pixel formats whose channels are whole bytes: Mix and the colour table work on them.
static bool ByteChannels(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0 &&
         format->Rshift % 8 == 0 && format->Gshift % 8 == 0 && format->Bshift % 8 == 0;
}

// The kept picture, scaled into the window's own buffer; only the rows that changed are drawn,
// and only they go to the screen.
static void DrawIntoSurface() {
  SDL_Surface* surface = WindowBuffer();
  if (!surface || !ByteChannels(surface->format)) return;
  bool whole = false;
  bool all = gbAllChanged;
  // The picture keeps to the left of the inspector, when it is open.
  const int areaWidth = std::max(1, surface->w - InspectorWidth());
  if (surface != gpLaidSurface || areaWidth != gLayout.nOutWidth || surface->h != gLayout.nOutHeight ||
      gShown.nWidth != gLayout.nPicWidth || gShown.nRows != gLayout.nPicHeight || CurrentScale() != gLayout.eScale) {
    gpLaidSurface = surface;
    gLayout.nOutWidth = areaWidth, gLayout.nOutHeight = surface->h;
    gLayout.nPicWidth = gShown.nWidth, gLayout.nPicHeight = gShown.nRows;
    gLayout.eScale = CurrentScale();
    gLayout.rect = PictureRect(areaWidth, surface->h, gShown.nWidth, gShown.nRows, CurrentScale());
    gLayout.vColumns = Runs(Taps(gShown.nWidth, gLayout.rect.w));
    gLayout.vColumnStarts.assign(1, 0);
    for (const TRun& run : gLayout.vColumns) {
      gLayout.vColumnStarts.push_back(gLayout.vColumnStarts.back() + run.nCount + (run.nWeight ? 1 : 0));
    }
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
  const TRect& rect = gLayout.rect;
  // Only the window columns that show a changed picture column, and the picture columns they
  // read.
  int firstRun = 0, lastRun = int(gLayout.vColumns.size());
  if (!all) RunsReading(gnChangedLeft, gnChangedRight, &firstRun, &lastRun);
  if (firstRun >= lastRun) firstRun = lastRun = 0;
  const int left = gLayout.vColumnStarts[size_t(firstRun)];
  const int width = gLayout.vColumnStarts[size_t(lastRun)] - left;
  int readFrom = 0, readTo = 0;
  if (width > 0) {
    const TRun& last = gLayout.vColumns[size_t(lastRun - 1)];
    readFrom = gLayout.vColumns[size_t(firstRun)].nFrom;
    readTo = std::min(gShown.nWidth, last.nFrom + (last.nWeight ? 2 : 1));
  }
  const uint32_t* previous = nullptr;  // the last row drawn from one picture row alone
  int previousFrom = -1;
  int rowA = -1;  // the picture row whose colours gnaRowA holds
  constexpr int kMaxBands = 8;
  SDL_Rect bands[kMaxBands + 1];  // the runs of window rows drawn, and the inspector's area
  int nBands = 0;
  for (int j = 0; j < rect.h && width > 0; ++j) {
    const TTap tap = gLayout.vRows[size_t(j)];
    if (!all && !gnaChangedRows[tap.nFrom] && !(tap.nWeight && gnaChangedRows[tap.nFrom + 1u])) continue;
    if (nBands > 0 && bands[nBands - 1].y + bands[nBands - 1].h == rect.y + j) {
      ++bands[nBands - 1].h;
    } else if (nBands < kMaxBands) {
      bands[nBands++] = SDL_Rect{rect.x + left, rect.y + j, width, 1};
    } else {
      bands[nBands - 1].h = rect.y + j + 1 - bands[nBands - 1].y;  // one band to the end
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                size_t(rect.y + j) * surface->pitch) + rect.x + left;
    if (tap.nWeight == 0) {
      if (tap.nFrom == previousFrom && rowA == tap.nFrom) {
        ScaleRow(gnaRowA.data(), out, firstRun, lastRun);  // the same picture row again
        continue;
      }
      if (tap.nFrom == previousFrom) {
        std::memcpy(out, previous, size_t(width) * 4);
        continue;
      }
      if (rowA != tap.nFrom) ColourRow(rowA = tap.nFrom, gnaRowA.data(), readFrom, readTo);
      ScaleRow(gnaRowA.data(), out, firstRun, lastRun);
      previous = out, previousFrom = tap.nFrom;
      continue;
    }
    if (rowA != tap.nFrom) ColourRow(rowA = tap.nFrom, gnaRowA.data(), readFrom, readTo);
    ColourRow(tap.nFrom + 1, gnaRowB.data(), readFrom, readTo);
    MixRow(gnaRowA.data() + readFrom, gnaRowB.data() + readFrom, gnaRowMix.data() + readFrom, readTo - readFrom,
           tap.nWeight);
    ScaleRow(gnaRowMix.data(), out, firstRun, lastRun);
    std::swap(gnaRowA, gnaRowB);  // row nFrom + 1 is the next one wanted
    rowA = tap.nFrom + 1;
  }
#if defined(__SSE2__)
  _mm_sfence();  // the stores around the cache done before the server is told to read them
#endif
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  ForgetChanges();
  if (InspectorOpen()) {
    DrawInspectorIntoSurface(surface);
    bands[nBands++] = InspectorArea(surface);
  }
  if (whole) {
    const SDL_Rect all{0, 0, surface->w, surface->h};
    ShowRects(&all, 1);
  } else if (nBands > 0) {
    ShowRects(bands, nBands);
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
static bool UploadTexture() {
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
      ColourRow(y, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y - first) * pitch), 0,
                gShown.nWidth);
    }
    SDL_UnlockTexture(gpTexture);
  }
  ForgetChanges();
  gbTextureStale = false;
  return true;
}

// The GPU way: nearest to the largest integer multiple that fits, then linear to the area, so
// that edges stay sharp and rows even.
static void DrawWithRenderer() {
  if (!UploadTexture()) return;
  int outWidth = 0, outHeight = 0;
  SDL_GetRendererOutputSize(gpRenderer, &outWidth, &outHeight);
  const int areaWidth = std::max(1, outWidth - InspectorWidth());
  const TRect area = PictureRect(areaWidth, outHeight, gShown.nWidth, gShown.nRows, CurrentScale());
  const SDL_Rect rect{area.x, area.y, area.w, area.h};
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
  DrawInspector(gpRenderer);
  SDL_RenderPresent(gpRenderer);
}

void RedrawInspector() {
  if (!gpWindow || !InspectorOpen()) return;
  if (GlLookActive()) return DrawWindowGlLook(gbHaveShown ? &gShown : nullptr, false);
  if (gpRenderer && gbHaveShown) return DrawWithRenderer();
  if (gpRenderer) {
    SDL_SetRenderDrawColor(gpRenderer, 0, 0, 0, 255);
    SDL_RenderClear(gpRenderer);
    DrawInspector(gpRenderer);
    SDL_RenderPresent(gpRenderer);
    return;
  }
  SDL_Surface* surface = WindowBuffer();
  if (!surface || !ByteChannels(surface->format)) return;
  if (gbHaveShown && (surface != gpLaidSurface || surface->w - InspectorWidth() != gLayout.nOutWidth ||
                      surface->h != gLayout.nOutHeight)) {
    return DrawIntoSurface();  // the window changed: all of it again
  }
  DrawInspectorIntoSurface(surface);
  const SDL_Rect area = InspectorArea(surface);
  ShowRects(&area, 1);
}

void Redraw(bool all) {
  if (!gpWindow || !gbHaveShown) return;
  gbAllChanged = gbAllChanged || all;
  if (GlLookActive()) {
    DrawWindowGlLook(&gShown, gbTextureStale);
    gbTextureStale = false;
  } else if (gpRenderer) {
    DrawWithRenderer();
  } else {
    DrawIntoSurface();
  }
}

// A software OpenGL (Mesa's llvmpipe and kin) scales on the processor at a high price: better
// drawn by hand into the window's buffer.
static bool SoftwareRenderer(SDL_Renderer* renderer) {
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
  if (StartWindowGlLook()) return true;  // the CRT look, where it was asked for and can be had
  if (const char* forced = Setting("SDL_RENDER_DRIVER")) {
    gpRenderer = SDL_CreateRenderer(gpWindow, -1, 0);
    if (!gpRenderer) *pError = std::string("no renderer '") + forced + "': " + SDL_GetError();
    return gpRenderer != nullptr;
  }
  gpRenderer = SDL_CreateRenderer(gpWindow, -1, SDL_RENDERER_ACCELERATED);
  if (gpRenderer && !SoftwareRenderer(gpRenderer)) return true;
  if (gpRenderer) SDL_DestroyRenderer(gpRenderer);
  gpRenderer = nullptr;
  // The buffer straight to the X server (shared memory), not through an OpenGL texture: the
  // window's own where it can have one, else SDL's.
  if (StartXBuffer()) {
    if (ByteChannels(XBufferSurface()->format)) return true;
    StopXBuffer();
  }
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


// The first column before `limit` where rows a and b differ, or `limit`: eight columns at a
// time up to the word that differs.
static int FirstDifference(const uint8_t* a, const uint8_t* b, int limit) {
  int x = 0;
  for (uint64_t p, q; x + 8 <= limit; x += 8) {
    std::memcpy(&p, a + x, 8), std::memcpy(&q, b + x, 8);
    if (p != q) break;
  }
  while (x < limit && a[x] == b[x]) ++x;
  return x;
}

// The column after the last from `limit` to `width` where rows a and b differ, or `limit`.
static int EndOfDifference(const uint8_t* a, const uint8_t* b, int limit, int width) {
  int x = width;
  for (uint64_t p, q; x - 8 >= limit; x -= 8) {
    std::memcpy(&p, a + x - 8, 8), std::memcpy(&q, b + x - 8, 8);
    if (p != q) break;
  }
  while (x > limit && a[x - 1] == b[x - 1]) --x;
  return x;
}

void KeepPicture(const TShownPicture& picture) {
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
      const uint8_t* was = gnaShownPixels.data() + at;
      const uint8_t* now = picture.pPixels + at;
      if (std::memcmp(was, now, size_t(picture.nWidth)) == 0) continue;
      gnaChangedRows[size_t(y)] = 1;
      // Only columns outside those known to have changed are looked at.
      gnChangedLeft = FirstDifference(was, now, gnChangedLeft);
      gnChangedRight = EndOfDifference(was, now, gnChangedRight, picture.nWidth);
      std::memcpy(gnaShownPixels.data() + at, now, size_t(picture.nWidth));
    }
  } else {
    std::memcpy(gnaShownPixels.data(), picture.pPixels, size);
  }
  std::memcpy(gnaShownDac, picture.pDac, sizeof gnaShownDac);
  gShown = picture;
  gShown.pPixels = gnaShownPixels.data();
  gShown.pDac = gnaShownDac;
  gbHaveShown = true;
  gbTextureStale = true;
}

bool HaveShown() { return gbHaveShown; }
const TShownPicture& ShownPicture() { return gShown; }
void ForgetShown() { gbHaveShown = false; }

void ClearWindow() {
  gbTextureStale = true;
  if (gbHaveShown) {
    Redraw(true);
  } else if (GlLookActive()) {
    DrawWindowGlLook(nullptr, false);
  } else if (gpRenderer) {
    SDL_SetRenderDrawColor(gpRenderer, 0, 0, 0, 255);
    SDL_RenderClear(gpRenderer);
    SDL_RenderPresent(gpRenderer);
  }
}

void DestroyDrawing() {
  StopXBuffer();
  StopWindowGlLook();
  DestroyTextures();
  if (gpRenderer) SDL_DestroyRenderer(gpRenderer);
  gpRenderer = nullptr;
  gpLaidSurface = nullptr;
  gLayout = TLayout{};
}

}  // namespace sdlwindow

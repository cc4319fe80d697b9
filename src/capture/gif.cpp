// Animated GIF: each shown picture a frame with the DAC as its own palette, only what changed.
//
// A frame's delay is known once the next picture comes, so one picture is held back. Delays
// are whole hundredths: a frame starts at the hundredth nearest its picture's time, so the
// rounding never adds up over a run. Browsers stretch delays under 2 to 10, so a picture that
// would last less than 2 is replaced by the next one, which starts in its place. A last picture
// that short (the program left graphics mode right after it) starts earlier instead, shortening
// the frame before it, which is why the last frame written stays in memory until the next.
#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/encoder.h"
#include "capture/scale.h"

namespace {

constexpr int64_t kTickNs = 10000000;  // a GIF delay counts hundredths of a second
constexpr int kMinDelay = 2;
constexpr int kDefaultWidth = 640, kDefaultHeight = 480;

struct TGifState {
  TRecordOptions options;
  FILE* pFile = nullptr;
  int nWriteErrno = 0;
  std::vector<uint8_t> vUnwritten;  // what giflib gave since the last frame began
  bool bFrameUnwritten = false;     // vUnwritten begins with a frame's control block
  GifFileType* pGif = nullptr;
  ColorMapObject* pColours = nullptr;
  int nWidth = 0, nHeight = 0;          // the GIF's size, fixed by the first picture
  int nMapWidth = 0, nMapHeight = 0;    // the picture size the maps are for
  std::vector<uint16_t> vColumns, vRows;
  // The picture held back, its colours, and the hundredth it starts at.
  std::vector<uint8_t> vHeld;
  uint8_t naHeldDac[256][3];
  uint32_t naHeldRgb[256];
  int nHeldWidth = 0, nHeldHeight = 0;
  bool bHolding = false;
  int64_t tFirstNs = 0;
  int64_t nHeldTick = 0;
  // What the GIF shows after the frames written so far: the colour of each of its pixels.
  std::vector<uint32_t> vCanvas;
  std::vector<uint8_t> vScaled;   // the held picture at the GIF's size
  std::vector<uint8_t> vChanged;  // which of its pixels change colour
};

int Write(GifFileType* gif, const GifByteType* data, int length) {
  auto* state = static_cast<TGifState*>(gif->UserData);
  state->vUnwritten.insert(state->vUnwritten.end(), data, data + length);
  return length;
}

// Into the file with what giflib gave so far.
void Flush(TGifState* state) {
  const size_t n = state->vUnwritten.size();
  if (n && std::fwrite(state->vUnwritten.data(), 1, n, state->pFile) != n && state->nWriteErrno == 0) {
    state->nWriteErrno = errno ? errno : EIO;
  }
  state->vUnwritten.clear();
  state->bFrameUnwritten = false;
}

// The delay of the frame in memory: its control block is 21 F9 04, the packed byte, then the
// delay, low byte first.
int FrameDelay(const TGifState* state) { return state->vUnwritten[4] | state->vUnwritten[5] << 8; }
void Lengthen(TGifState* state, int more) {
  const int value = FrameDelay(state) + more;
  state->vUnwritten[4] = uint8_t(value), state->vUnwritten[5] = uint8_t(value >> 8);
}

// The reason a giflib call failed: the write's own error when a write failed.
bool Failed(TGifState* state, int gifError, std::string* pError) {
  if (state->nWriteErrno) {
    *pError = std::strerror(state->nWriteErrno);
  } else {
    const char* text = GifErrorString(gifError);
    *pError = std::string("GIF encoder: ") + (text ? text : "unknown error");
  }
  return false;
}

int64_t TickOf(const TGifState* state, int64_t tNs) { return (tNs - state->tFirstNs + kTickNs / 2) / kTickNs; }

void ColoursOf(const uint8_t (*dac)[3], uint32_t* pRgb) {
  for (int i = 0; i < 256; ++i) pRgb[i] = uint32_t(dac[i][0]) << 16 | uint32_t(dac[i][1]) << 8 | dac[i][2];
}

// The GIF's size and header, at the first picture.
bool Begin(TGifState* state, const TShownPicture& picture, std::string* pError) {
  const TRecordOptions& o = state->options;
  state->nWidth = o.bNative ? picture.nWidth : o.nWidth ? o.nWidth : kDefaultWidth;
  state->nHeight = o.bNative ? picture.nRows : o.nHeight ? o.nHeight : kDefaultHeight;
  state->vCanvas.assign(size_t(state->nWidth) * state->nHeight, 0xFFFFFFFFu);  // no colour yet
  state->vScaled.resize(size_t(state->nWidth) * state->nHeight);
  state->vChanged.resize(size_t(state->nWidth) * state->nHeight);
  EGifSetGifVersion(state->pGif, true);
  if (o.bNative) {
    // Pixel aspect (width / height) = (byte + 15) / 64: shown at 4:3, a pixel is 4 * rows wide
    // to 3 * width tall (5:3 for 320x400).
    const int byte = int((int64_t(64) * 4 * picture.nRows + 3 * picture.nWidth / 2) / (3 * picture.nWidth)) - 15;
    state->pGif->AspectByte = GifByteType(byte < 1 ? 1 : byte > 255 ? 255 : byte);
  }
  if (EGifPutScreenDesc(state->pGif, state->nWidth, state->nHeight, 8, 0, nullptr) == GIF_ERROR) {
    return Failed(state, state->pGif->Error, pError);
  }
  // Loop forever (the Netscape application extension).
  static const GifByteType kLoop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(state->pGif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(state->pGif, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(state->pGif, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(state->pGif) == GIF_ERROR) {
    return Failed(state, state->pGif->Error, pError);
  }
  return true;
}

// The held picture looks the same as the new one: every pixel shows the same colour.
bool LooksTheSame(const TGifState* state, const TShownPicture& picture) {
  if (picture.nWidth != state->nHeldWidth || picture.nRows != state->nHeldHeight) return false;
  const size_t n = size_t(picture.nWidth) * picture.nRows;
  if (std::memcmp(picture.pDac, state->naHeldDac, sizeof state->naHeldDac) == 0) {
    return std::memcmp(picture.pPixels, state->vHeld.data(), n) == 0;
  }
  uint32_t rgb[256];
  ColoursOf(picture.pDac, rgb);
  for (size_t i = 0; i < n; ++i) {
    if (rgb[picture.pPixels[i]] != state->naHeldRgb[state->vHeld[i]]) return false;
  }
  return true;
}

void Hold(TGifState* state, const TShownPicture& picture) {
  const size_t n = size_t(picture.nWidth) * picture.nRows;
  state->vHeld.resize(n);
  std::memcpy(state->vHeld.data(), picture.pPixels, n);
  std::memcpy(state->naHeldDac, picture.pDac, sizeof state->naHeldDac);
  ColoursOf(picture.pDac, state->naHeldRgb);
  state->nHeldWidth = picture.nWidth, state->nHeldHeight = picture.nRows;
}

// Writes the held picture as a frame of `delay` hundredths: the rectangle whose colours differ
// from what the GIF shows, with the DAC as the frame's palette. Inside it, pixels that keep
// their colour take an index that no changed pixel uses, made transparent: long runs of it
// pack well, and the palette stays the DAC's.
bool WriteHeld(TGifState* state, int delay, std::string* pError) {
  const int w = state->nWidth, h = state->nHeight;
  if (state->nMapWidth != state->nHeldWidth || state->nMapHeight != state->nHeldHeight) {
    NearestMap(state->nHeldWidth, w, &state->vColumns);
    NearestMap(state->nHeldHeight, h, &state->vRows);
    state->nMapWidth = state->nHeldWidth, state->nMapHeight = state->nHeldHeight;
  }
  bool used[256] = {};
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = state->vHeld.data() + size_t(state->vRows[size_t(y)]) * state->nHeldWidth;
    uint8_t* out = state->vScaled.data() + size_t(y) * w;
    uint8_t* changed = state->vChanged.data() + size_t(y) * w;
    uint32_t* canvas = state->vCanvas.data() + size_t(y) * w;
    int rowLeft = w, rowRight = -1;
    for (int x = 0; x < w; ++x) {
      const uint8_t index = in[state->vColumns[size_t(x)]];
      out[x] = index;
      changed[x] = canvas[x] != state->naHeldRgb[index];
      if (changed[x]) {
        canvas[x] = state->naHeldRgb[index];
        used[index] = true;
        if (rowLeft == w) rowLeft = x;
        rowRight = x;
      }
    }
    if (rowRight >= 0) {
      left = rowLeft < left ? rowLeft : left;
      right = rowRight > right ? rowRight : right;
      if (top == h) top = y;
      bottom = y;
    }
  }
  if (right < 0) left = right = top = bottom = 0;  // nothing changed: one pixel, as it was
  int transparent = 0;
  while (transparent < 256 && used[transparent]) ++transparent;
  if (transparent < 256) {
    for (int y = top; y <= bottom; ++y) {
      uint8_t* out = state->vScaled.data() + size_t(y) * w;
      const uint8_t* changed = state->vChanged.data() + size_t(y) * w;
      for (int x = left; x <= right; ++x) {
        if (!changed[x]) out[x] = uint8_t(transparent);
      }
    }
  }
  for (int i = 0; i < 256; ++i) {
    GifColorType& c = state->pColours->Colors[i];
    c.Red = WidenLevel(state->naHeldDac[i][0]);
    c.Green = WidenLevel(state->naHeldDac[i][1]);
    c.Blue = WidenLevel(state->naHeldDac[i][2]);
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay > 65535 ? 65535 : delay;
  control.TransparentColor = transparent < 256 ? transparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  GifFileType* gif = state->pGif;
  Flush(state);
  state->bFrameUnwritten = true;
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR ||
      EGifPutImageDesc(gif, left, top, right - left + 1, bottom - top + 1, false, state->pColours) == GIF_ERROR) {
    return Failed(state, gif->Error, pError);
  }
  for (int y = top; y <= bottom; ++y) {
    if (EGifPutLine(gif, state->vScaled.data() + size_t(y) * w + left, right - left + 1) == GIF_ERROR) {
      return Failed(state, gif->Error, pError);
    }
  }
  if (state->nWriteErrno) return Failed(state, 0, pError);
  return true;
}

void* Open(const TRecordOptions& options, const std::string& tempPath, std::string* pError) {
  auto* state = new TGifState;
  state->options = options;
  state->pFile = std::fopen(tempPath.c_str(), "wb");
  state->vUnwritten.reserve(1 << 20);  // a whole frame, so that it need not grow
  int error = 0;
  if (state->pFile) state->pGif = EGifOpen(state, Write, &error);
  if (state->pGif) state->pColours = GifMakeMapObject(256, nullptr);
  if (!state->pColours) {
    *pError = state->pFile ? "GIF encoder: cannot start" : std::strerror(errno);
    if (state->pGif) EGifCloseFile(state->pGif, &error);
    if (state->pFile) std::fclose(state->pFile);
    delete state;
    return nullptr;
  }
  return state;
}

bool Frame(void* pState, int64_t tNs, const TShownPicture& picture, std::string* pError) {
  auto* state = static_cast<TGifState*>(pState);
  if (!state->bHolding) {
    state->tFirstNs = tNs;
    if (!Begin(state, picture, pError)) return false;
    state->nHeldTick = 0;
    state->bHolding = true;
    Hold(state, picture);
    return true;
  }
  const int64_t tick = TickOf(state, tNs);
  if (tick - state->nHeldTick >= kMinDelay && !LooksTheSame(state, picture)) {
    if (!WriteHeld(state, int(tick - state->nHeldTick), pError)) return false;
    state->nHeldTick = tick;
  }
  Hold(state, picture);
  return true;
}

void Abort(void* pState) {
  auto* state = static_cast<TGifState*>(pState);
  int error = 0;
  EGifCloseFile(state->pGif, &error);
  GifFreeMapObject(state->pColours);
  std::fclose(state->pFile);
  delete state;
}

bool Close(void* pState, int64_t tEndNs, std::string* pError) {
  auto* state = static_cast<TGifState*>(pState);
  bool ok = true;
  if (!state->bHolding) {
    // Not one picture shown: a black one, so that the file is still a picture.
    ok = Frame(state, tEndNs, BlackPicture(), pError);
  }
  if (ok) {
    // A last picture shown for less than 2 hundredths still ends the GIF, taking what it
    // lacks from the frame before it when that one can give it.
    const int delay = int(TickOf(state, tEndNs) - state->nHeldTick);
    const int lacking = delay < kMinDelay ? kMinDelay - delay : 0;
    if (lacking && state->bFrameUnwritten && FrameDelay(state) >= kMinDelay + lacking) Lengthen(state, -lacking);
    ok = WriteHeld(state, delay + lacking, pError);
  }
  int error = 0;
  if (EGifCloseFile(state->pGif, &error) == GIF_ERROR && ok) ok = Failed(state, error, pError);
  state->pGif = nullptr;
  Flush(state);
  GifFreeMapObject(state->pColours);
  if (std::fclose(state->pFile) != 0 && ok) {
    *pError = std::strerror(errno);
    ok = false;
  } else if (ok && state->nWriteErrno) {
    ok = Failed(state, 0, pError);
  }
  delete state;
  return ok;
}

}  // namespace

const TRecordEncoder gGifEncoder = {"gif", Open, Frame, Close, Abort};

// The opening and closing sequences: a picture merged into page 0, then fades between black,
// the picture's two-level palette and the object's shading palette.
#include "demo/demo.h"
#include "math3d/extended.h"

#include <cstdio>

#include "modex/modex.h"
#include "pcx/pcx.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kFadeSteps = 63;       // levels 0..63
constexpr float kFadeDivisor = 63.0f;    // a 32-bit constant, as the cross-fade divides by it
constexpr uint32_t kHoldMs = 3000;
constexpr uint8_t kWhite = 63;

// Back to text mode, say which picture failed, wait for a key and end.
[[noreturn]] void FailOnPicture(const char* message) {
  SetText();
  ConsoleWrite(message);
  ConsoleEndLine();
  ConsoleWrite("press a key to quit...");
  ReadKey();
  ExitProgram(kExitFailure);
}

// Each palette is built whole before the retrace, then sent at once, so the DAC changes only
// at the start of a retrace.
void ShowAtRetrace(const TColor* palette) {
  VRetraceSync();
  SetPalette(palette);
}

void FadeFromBlack(const TColor* palette) {
  for (int level = 0; level <= kFadeSteps; ++level) {
    FadePalette(palette, palScreen, uint8_t(level));
    ShowAtRetrace(palScreen);
  }
}

void FadeToBlack(const TColor* palette) {
  for (int level = kFadeSteps; level >= 0; --level) {
    FadePalette(palette, palScreen, uint8_t(level));
    ShowAtRetrace(palScreen);
  }
}

void CrossFade(const TColor* from, const TColor* to) {
  for (int step = 0; step <= kFadeSteps; ++step) {
    CrossFadePalette(from, to, palScreen, uint8_t(step));
    ShowAtRetrace(palScreen);
  }
}

// Merges the picture into page 0. What is wrong with the file goes to standard error, whether
// the picture is refused (beside the program's own message, whose "resourse" is the original
// program's spelling, kept on purpose) or shown as it is.
void MergePicture(const char* fileName, const char* failure) {
  const int16_t result = LoadPCXBitmapToXModeEx(fileName, palPCX);
  if (*PCXProblem()) std::fprintf(stderr, "vgaspin: %s: %s\n", fileName, PCXProblem());
  if (result != kPcxOk) FailOnPicture(failure);
}

}  // namespace

uint8_t CrossFadeLevel(uint8_t from, uint8_t to, uint8_t step) {
  const TExtended fromPart = TExtended(from * (kFadeSteps - step)) / kFadeDivisor;
  const TExtended toPart = TExtended(to * step) / kFadeDivisor;
  return uint8_t(int(fromPart + toPart));
}

void CrossFadePalette(const TColor* from, const TColor* to, TColor* destination, uint8_t step) {
  for (int i = 0; i < 256; ++i) {
    destination[i] = {CrossFadeLevel(from[i].r, to[i].r, step), CrossFadeLevel(from[i].g, to[i].g, step),
                      CrossFadeLevel(from[i].b, to[i].b, step)};
  }
}

void MakeTwoLevelPalette(TColor* palette) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t level = i < 128 ? 0 : kWhite;
    palette[i] = {level, level, level};
  }
}

void DisplayOpeningGraphics() {
  FadePalette(palPCX, palScreen, 0);  // black, sent at once
  SetPalette(palScreen);
  XSetVisibleScreen(kPage0);
  MergePicture("intro.res", "Cannot load resourse file: 'intro.res'");
  MakeTwoLevelPalette(palPCX);
  FadeFromBlack(palPCX);
  DelayMs(kHoldMs);
  CrossFade(palPCX, pal3D);  // the white figure dissolves into the shaded frame under it
}

void DisplayClosingGraphics() {
  XSetVisibleScreen(kPage0);
  MergePicture("exit.res", "Cannot load resourse file: 'exit.res'");
  MakeTwoLevelPalette(palPCX);
  CrossFade(pal3D, palPCX);
  DelayMs(kHoldMs);
  FadeToBlack(palPCX);
  XClearAll();
}

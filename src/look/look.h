// How the picture is shown: sharp, the exact pixels, or as a CRT monitor of the time showed it.
// The CRT look's constants are in crt_params.h, read by this rendering on the processor and by
// the shader (crt.glsl) of the window and the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/vga.h"

enum class ELook { Sharp, Crt };

// "sharp" or "crt"; false for any other name.
bool ParseLook(const std::string& name, ELook* pLook);
const char* LookName(ELook look);

// The shader's sources as the window's OpenGL 3.3 core takes them: the version line, the
// constants and crt.glsl. The page is given the same two files.
std::string CrtVertexShader();
std::string CrtFragmentShader();

// The CRT look on the processor, as the shader draws it, for an output of nOutWidth x
// nOutHeight pixels laid at a rectangle of it (the rest stays as it is).
// What a window column takes from the picture, and what a picture line gives each column:
// worked out once a call, not once a pixel.
struct TCrtColumn {
  float u;
  int j0;
  float naShare[3], naGlow[3];
};
struct TCrtLine {
  int nLine = 0;  // the picture line held (the lines above the first count too)
  std::vector<float> vLit, vSigma, vGlow;
};
struct TCrtRenderer {
  int nPicWidth = 0, nPicHeight = 0;
  std::vector<TCrtColumn> vColumns;  // kept between calls, so that no picture allocates
  TCrtLine aLines[3];
  bool bEveryPixel = false;  // each pixel worked out alone, as the tube's curvature needs (tests)
  std::vector<float> vSignal;  // the picture's signal, three floats a pixel
  std::vector<float> vLight;   // the light the gun makes of it
};
// pPixels: nPicWidth x nPicHeight colour indices; pDac: 6-bit levels. pOut: 0xAARRGGBB,
// outPitch pixels apart; the picture goes to (rectX, rectY, rectW, rectH) of it, whole.
void RenderCrt(TCrtRenderer* pRenderer, const uint8_t* pPixels, int picWidth, int picHeight,
               const uint8_t (*pDac)[3], uint32_t* pOut, int outPitch, int rectX, int rectY, int rectW,
               int rectH);
// Rows [rowFrom, rowTo) of the rectangle only, for a caller that shares the work; the signal
// must have been made by PrepareCrt for this picture first.
void PrepareCrt(TCrtRenderer* pRenderer, const uint8_t* pPixels, int picWidth, int picHeight,
                const uint8_t (*pDac)[3]);
void RenderCrtRows(TCrtRenderer* pRenderer, uint32_t* pOut, int outPitch, int rectX, int rectY, int rectW,
                   int rectH, int rowFrom, int rowTo);

// The look over the whole of a width x height video frame, each pixel as Y | Cb << 8 | Cr << 16
// (BT.709, limited range), for a recording: pOut holds width x height pixels.

void RenderCrtYCbCr(TCrtRenderer* pRenderer, const TShownPicture& picture, uint32_t* pOut, int width, int height);

// The CRT look through OpenGL 3.3 core (libepoxy): the shader, the picture's texture, one draw.
// Every call needs the context current that StartGlLook was called in.
#pragma once

#include <cstdint>
#include <string>

// Checks the context (3.3 or later), builds the shader and the picture's texture. False with
// why in *pError; nothing is left made then.
bool StartGlLook(std::string* pError);
void StopGlLook();
// The picture as the DAC shows it (6-bit levels), into the texture: nWidth x nRows indices.
void UploadGlLookPicture(const uint8_t* pPixels, int width, int rows, const uint8_t (*pDac)[3]);
// The look over the rectangle (x, y from the top left) of an output of outWidth x outHeight (the
// framebuffer bound), the rest black. The shader runs only when the picture was uploaded or the
// rectangle's size changed since; otherwise the look drawn last is copied.
void DrawGlLook(int outWidth, int outHeight, int rectX, int rectY, int rectW, int rectH);
// ARGB pixels over columns [x, x + width) of the output, all of its height: the inspector.
// pPixels is the whole output's buffer, `pitch` bytes a row.
void DrawGlOverlay(const void* pPixels, int pitch, int x, int width, int outHeight);

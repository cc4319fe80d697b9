// The object: its arrays and counts, the object file reader and the per-face precalculation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "math3d/math3d.h"
#include "modex/modex.h"
#include "palette/palette.h"

struct TFace {
  int16_t a, b, c;  // vertex indices in file order
};

struct TSortLink {
  int16_t value;
  int16_t next;  // -1 ends the list
};

inline constexpr int16_t kMaxObjectElements = 5461;  // 5461 x 12 bytes fit one 64 KB block
inline constexpr int kBuckets = 256;

extern int16_t gnVertices;
extern int16_t gnFaces;

extern RVector3* vcaObjectVertex;   // gnVertices
extern NVector2* vcaScreenVertex;   // gnVertices
extern int16_t* iaPaletteColor;     // gnFaces
extern TFace* tmFace;               // gnFaces
extern int16_t* naFaceOrder;        // gnFaces
extern RVector3* vcaObjectMidPoint; // gnFaces
extern uint16_t* naWorldDepth;      // gnFaces
extern RVector3* vcaObjectNormal;   // gnFaces
extern int16_t* naLinkIndex;        // kBuckets
extern TSortLink* saLinkArray;      // gnFaces
extern int16_t* naLinkIndex2;       // kBuckets
extern TSortLink* saLinkArray2;     // gnFaces

// Reads the object file and allocates every object array. A file that cannot be opened or
// used ends the program with a message in text mode, a key wait and a failure status.
int LoadODF(const char* fileName);
// LoadODF's reading of an open file, never ending the program: true with the object loaded, or
// false with LoadODF's message in *pMessage and no object (counts 0, arrays null). Needs no object
// held (none loaded yet, or UnloadODF since); the caller closes `file`.
bool ReadODF(FILE* file, const char* fileName, std::string* pMessage);
// Releases every object array.
void UnloadODF();

// Copies the three corners of face `face` from `vertices` into out[0..2].
void CreateFace3(int16_t face, const RVector3* vertices, RVector3* out);
// One shaded colour of `colour` at factor x into DAC entry `index`.
void SetPaletteColor(int16_t index, TColor colour, float x);
// The DAC entries the shading palette fills: the ramp in 1..kRampLength, the background, and a
// copy of both kRampCopyOffset higher, which the picture merge moves object pixels to.
inline constexpr int kRampLength = 100;
inline constexpr int kRampCopyOffset = 128;
inline constexpr uint8_t kBackgroundIndex = 102;
// Midpoints, normals, the identity face order; the shading ramps and background in the DAC.
void PrecalculateObjectData();

// The object: its arrays and counts, the object file reader and the per-face precalculation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <type_traits>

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

// The twelve object arrays, each null until LoadODF allocates it.
inline RVector3* vcaObjectVertex = nullptr;    // gnVertices
inline NVector2* vcaScreenVertex = nullptr;    // gnVertices
inline int16_t* iaPaletteColor = nullptr;      // gnFaces
inline TFace* tmFace = nullptr;                // gnFaces
inline int16_t* naFaceOrder = nullptr;         // gnFaces
inline RVector3* vcaObjectMidPoint = nullptr;  // gnFaces
inline uint16_t* naWorldDepth = nullptr;       // gnFaces
inline RVector3* vcaObjectNormal = nullptr;    // gnFaces
inline int16_t* naLinkIndex = nullptr;         // kBuckets
inline TSortLink* saLinkArray = nullptr;       // gnFaces
inline int16_t* naLinkIndex2 = nullptr;        // kBuckets
inline TSortLink* saLinkArray2 = nullptr;      // gnFaces

// What an object array is counted by.
enum class EObjectCount : uint8_t { kVertices, kFaces, kBuckets };

// One object array seen without its element type: its count, and its pointer reached through
// functions, so that the loader's allocation and release and the tests' save and restore walk
// one table instead of each naming the twelve arrays.
struct TObjectArray {
  EObjectCount eCount;
  void (*Allocate)(int16_t nElements);  // throws std::bad_alloc, leaving the pointer as it was
  void (*Release)();                    // delete[]; the pointer is left as it is
  void* (*Get)();
  void (*Set)(void* pArray);            // a block of the array's own element type, or null
};

template <auto& pArray>
constexpr TObjectArray ObjectArray(EObjectCount eCount) {
  using TElement = std::remove_pointer_t<std::remove_reference_t<decltype(pArray)>>;
  return TObjectArray{eCount, [](int16_t nElements) { pArray = new TElement[nElements]; },
                      [] { delete[] pArray; }, []() -> void* { return pArray; },
                      [](void* p) { pArray = static_cast<TElement*>(p); }};
}

// The object arrays in the order LoadODF allocates them.
inline constexpr TObjectArray kaObjectArrays[] = {
    ObjectArray<vcaObjectVertex>(EObjectCount::kVertices),
    ObjectArray<vcaScreenVertex>(EObjectCount::kVertices),
    ObjectArray<iaPaletteColor>(EObjectCount::kFaces),
    ObjectArray<tmFace>(EObjectCount::kFaces),
    ObjectArray<naFaceOrder>(EObjectCount::kFaces),
    ObjectArray<vcaObjectMidPoint>(EObjectCount::kFaces),
    ObjectArray<naWorldDepth>(EObjectCount::kFaces),
    ObjectArray<vcaObjectNormal>(EObjectCount::kFaces),
    ObjectArray<naLinkIndex>(EObjectCount::kBuckets),
    ObjectArray<saLinkArray>(EObjectCount::kFaces),
    ObjectArray<naLinkIndex2>(EObjectCount::kBuckets),
    ObjectArray<saLinkArray2>(EObjectCount::kFaces),
};
inline constexpr int kObjectArrays = int(std::size(kaObjectArrays));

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

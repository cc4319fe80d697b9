// The frame pipeline: spin, project, light, select, depth sort, fill, page flip.
#include <cmath>

#include "engine/buckets.h"
#include "engine/clip.h"
#include "engine/engine.h"
#include "modex/trianglefill.h"
#include "palette/palette.h"

float grXDistance;
RVector3 vcLight = {1.0f, 0.0f, 0.0f};
RMatrix4 mxSpin, mxRotation, mxTranslation, mxObject, mxCamera, mxEye;
void (*gpFrameStageHook)(EFrameStage stage, int count);

inline constexpr uint16_t kBandOffset = 6400;  // row 80 of a page
inline constexpr uint16_t kBandBytes = 19199;  // written as 9599 words: up to x 311 of row 319
inline constexpr int kLastColumn = 319;
inline constexpr int kLastRow = kScanRows - 1;

// Truncation toward zero into 32 bits is defined only strictly inside these bounds; anything
// else, NaN included, fails the test.
inline constexpr double kTruncLow = -2147483649.0;
inline constexpr double kTruncHigh = 2147483648.0;
static inline bool Truncates(TExtended v) { return v > kTruncLow && v < kTruncHigh; }

// What the last projection learned of each vertex, by destination index, for the faces that
// leave the page. Sized for every count a 16-bit argument can give.
inline constexpr int kMaxProjected = 32768;
inline constexpr uint8_t kProjected = 1;  // in front of the projection centre, with a picture
inline constexpr uint8_t kOnPage = 2;     // and on the page
// Each vertex's corner for the fill: on the page, row * 65536 + column (FillPackedTriangle's
// packing); else one of these, which a face's three corners or-ed together show.
inline constexpr uint32_t kCornerOffPage = 0x80000000u;     // with a picture, off the page
inline constexpr uint32_t kCornerNoPicture = 0xC0000000u;  // without one
static uint32_t naVertexCorner[kMaxProjected];
static NPoint32 saVertexPixel[kMaxProjected];

void SetupMatrices() {
  RMatrix4 cameraRotation;
  CopyMatrix(mxObject, mxIdentity);
  CopyMatrix(mxRotation, mxIdentity);
  CopyMatrix(mxTranslation, mxIdentity);
  CopyMatrix(mxSpin, mxIdentity);
  CopyMatrix(mxCamera, mxIdentity);
  CopyMatrix(mxEye, mxIdentity);
  CopyMatrix(cameraRotation, mxIdentity);
  CalculateTranslationMatrix(mxTranslation, 0.0f, 0.0f, 0.0f);
  CalculateRotationMatrix(mxSpin, -0.03f, 0.01f, 0.05f);
  CalculateTranslationMatrix(mxCamera, -grXDistance, 0.0f, 0.0f);
  CalculateRotationMatrix(cameraRotation, 0.0f, 0.0f, 0.0f);
  MultiplyMatrix(mxCamera, cameraRotation);
}

void TransformVerticesEx(const RVector3* source, const RMatrix4 matrix, NVector2* destination,
                         int16_t count) {
  // The matrix widened once, before the loop: its byte stores could alias it otherwise. On the
  // x87 its floats are read again for every point instead: twelve widened entries do not fit
  // the eight registers, and the compiler keeps them as 80-bit values on the stack, whose
  // reloads cost more than loading the floats (which widen exactly, so nothing changes).
  TMatrixOperand widened[4][3];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) widened[r][c] = matrix[r][c];
  auto m = [&](int r, int c) -> TMatrixOperand {
    if constexpr (kExtendedOnX87) return matrix[r][c];
    return widened[r][c];
  };
  for (int i = 0; i < count; ++i) {
    if constexpr (kExtendedOnX87) asm volatile("" ::: "memory");  // the floats read again
    const float x = source[i].x, y = source[i].y, z = source[i].z;
    const TExtended depth = AffineDot(x, m(0, 0), y, m(1, 0), z, m(2, 0), m(3, 0));
    const float across = float(AffineDot(x, m(0, 1), y, m(1, 1), z, m(2, 1), m(3, 1)));
    const float down = float(AffineDot(x, m(0, 2), y, m(1, 2), z, m(2, 2), m(3, 2)));
    const float d = float(depth - 20.0);

    // Only a point in front of the projection centre (d < 0) has a picture; one at it would
    // divide by zero, one behind it lands mirrored. A face with such a corner is not drawn, nor
    // one with a corner whose picture has no 32-bit value (a point next to the centre, or far
    // out); the others are drawn through the polygon fill when all their corners are on the
    // page and cut to the page when not.
    uint8_t state = 0;
    NPoint32 pixel = {0, 0};
    if (d < 0.0f || d > 0.0f) {
      const TExtended sx = (TExtended(200.0) / d) * across + 160.0;
      const TExtended sy = (TExtended(240.0) / d) * down + 200.0;
      if (Truncates(sx) && Truncates(sy)) {
        pixel = {int32_t(sx), int32_t(sy)};
        if (d < 0.0f) state = kProjected;
        if (state && pixel.x >= 0 && pixel.x <= kLastColumn && pixel.y >= 0 && pixel.y <= kLastRow)
          state |= kOnPage;
      }
    }
    destination[i] = {int16_t(pixel.x), int16_t(pixel.y)};
    naVertexCorner[i] = state & kOnPage ? uint32_t(pixel.y) << 16 | uint32_t(pixel.x)
                        : state ? kCornerOffPage : kCornerNoPicture;
    saVertexPixel[i] = pixel;
  }
}

static inline int16_t LevelOf(TExtended level) {
  // A normal that is not a number (a mesh of infinite corners) gets a level never drawn.
  return Truncates(level) ? int16_t(int32_t(level)) : int16_t(0);
}

void ComputeLightEx(const RVector3* normals, const RMatrix4 matrix, RVector3 light, int16_t* levels,
                    int16_t count) {
  // The matrix widened once, before the loop.
  TMatrixOperand m[4][3];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = matrix[r][c];
  const TExtended lx = float(TExtended(100.0) * light.x);
  const TExtended ly = float(TExtended(100.0) * light.y);
  const TExtended lz = float(TExtended(100.0) * light.z);

  // With the light along x, as the program has it, the y and z terms add a zero of either sign
  // to the x term, which changes no level, as long as they are finite: they are whenever the
  // matrix and the normal are. A normal that is not finite makes the x term infinite or not a
  // number (a product with a zero of the matrix included), so both sums fail the range test
  // and its level is 0 either way.
  bool lightAlongX = ly == 0.0 && lz == 0.0;
  for (int r = 0; r < 4 && lightAlongX; ++r)
    for (int c = 0; c < 3; ++c) lightAlongX = lightAlongX && std::isfinite(matrix[r][c]);

  for (int i = 0; i < count; ++i) {
    const RVector3 n = normals[i];
    const float x = n.x, y = n.y, z = n.z;
    const TExtended nx = AffineDot(x, m[0][0], y, m[1][0], z, m[2][0], m[3][0]);
    if (lightAlongX) {
      levels[i] = LevelOf(nx * lx + 1.0);
      continue;
    }
    const TExtended ny = AffineDot(x, m[0][1], y, m[1][1], z, m[2][1], m[3][1]);
    const TExtended nz = AffineDot(x, m[0][2], y, m[1][2], z, m[2][2], m[3][2]);
    levels[i] = LevelOf(nx * lx + ny * ly + nz * lz + 1.0);
  }
}

float GetXOfVector(RVector3 point, const RMatrix4 matrix) {
  const float x = point.x, y = point.y, z = point.z;
  return float(AffineDot(x, matrix[0][0], y, matrix[1][0], z, matrix[2][0], matrix[3][0]));
}

void CreateFace2(int16_t face, const NVector2* points, NVector2* triangle) {
  const TFace& f = tmFace[face];
  triangle[0] = points[f.a];
  triangle[1] = points[f.b];
  triangle[2] = points[f.c];
}

// The depth key of a face whose midpoint lies at x after the object matrix: 10 units per unit
// of x toward the viewer, 32000 at x = 0, wrapping modulo 65536. False when x is so far out that
// the key has no 32-bit value; such a face is left out of the frame.
static inline bool DepthKey(float x, uint16_t* key) {
  const TExtended v = TExtended(10.0) * x + 32000.0;
  if (!Truncates(v)) return false;
  *key = uint16_t(int32_t(v));
  return true;
}

static void FillClippedFace(const TFace& f, uint8_t colour) {
  const NPoint32 corners[3] = {saVertexPixel[f.a], saVertexPixel[f.b], saVertexPixel[f.c]};
  FillClippedTriangle(corners, colour, gwHiddenPage);
}

// The faces in drawing order, the colour being the level's low byte. Those on the page are
// filled straight into the planes where the machine allows it for the whole run (nothing
// between them changes that): their writes counted once at the end, and the Map Mask their
// last span leaves set from the last face that drew anything, before any other span and at the
// end. Otherwise each goes through the polygon fill. Faces that leave the page are cut to it.
void DrawFacesInOrder(const int16_t* order, int16_t drawn) {
  XSettleMapMask();
  const uint16_t page = gwHiddenPage;
  if (!XDirectFillReady(page)) {
    for (int16_t k = 0; k < drawn; ++k) {
      const int16_t face = order[k];
      const TFace& f = tmFace[face];
      const uint8_t colour = uint8_t(iaPaletteColor[face]);
      const uint32_t corners = naVertexCorner[f.a] | naVertexCorner[f.b] | naVertexCorner[f.c];
      if (corners < kCornerOffPage) {
        NVector2 triangle[3];
        CreateFace2(face, vcaScreenVertex, triangle);
        XFillTriangleOnPageUnsettled(triangle, colour, page);
      } else if (corners < kCornerNoPicture) {
        XSettleMapMask();
        FillClippedFace(f, colour);
      }
    }
    XSettleMapMask();
    return;
  }
  uint8_t* const bytes = XPageBytes(page);
  uint32_t writes = 0;
  int last = -1;  // the last face drawn straight, whose Map Mask is still to set
  auto settle = [&] {
    if (last < 0) return;
    NVector2 triangle[3];
    CreateFace2(int16_t(last), vcaScreenVertex, triangle);
    XSetMapMaskAfterTriangle(triangle);
    last = -1;
  };
  for (int16_t k = 0; k < drawn; ++k) {
    const int16_t face = order[k];
    const TFace& f = tmFace[face];
    const uint32_t a = naVertexCorner[f.a], b = naVertexCorner[f.b], c = naVertexCorner[f.c];
    if ((a | b | c) < kCornerOffPage) [[likely]] {
      if (trianglefill::FillPackedTriangle(int32_t(a), int32_t(b), int32_t(c),
                                           trianglefill::CellPattern(uint8_t(iaPaletteColor[face])),
                                           bytes, writes))
        last = face;
    } else if ((a | b | c) < kCornerNoPicture) {
      settle();
      FillClippedFace(f, uint8_t(iaPaletteColor[face]));
    }
  }
  settle();
  CountVideoWrites(writes, page, kPageSize);  // every span lies within the page
}

int16_t SelectVisibleFaces() {
  int16_t visible = 0;
  for (int16_t i = 0; i < gnFaces; ++i) {
    if (iaPaletteColor[i] > 1 &&
        DepthKey(GetXOfVector(vcaObjectMidPoint[i], mxObject), &naWorldDepth[i])) {
      naFaceOrder[visible++] = i;
    }
  }
  return visible;
}

// Low byte first, then high byte; each bucket gives its faces back last in, first out. These
// are PushLink and PopLink on the first set, inlined.
void SortByLowKeyByte(int16_t count) {
  nNextLink = 0;
  for (int16_t j = 0; j < count; ++j) {
    const int16_t f = naFaceOrder[j];
    PushNode(naLinkIndex, saLinkArray, &nNextLink, int16_t(naWorldDepth[f] & 0xFF), f);
  }
  int16_t gathered = 0;
  for (int16_t b = 0; b < kBuckets; ++b) {
    for (int16_t f; (f = PopNode(naLinkIndex, saLinkArray, b)) != -1;) naFaceOrder[gathered++] = f;
  }
}

void PushByHighKeyByte(int16_t count) {
  nNextLink = 0;
  for (int16_t j = 0; j < count; ++j) {
    const int16_t f = naFaceOrder[j];
    PushNode(naLinkIndex, saLinkArray, &nNextLink, int16_t((naWorldDepth[f] & 0xFF00) >> 8), f);
  }
}

// The same two passes as counting sorts on the key's bytes. A bucket's faces are placed from
// its end backward in the order they are pushed, so the first position of each bucket holds
// the face its list would pop first: the order the lists give, last in, first out. Both byte
// counts are taken while selecting; each face travels with its key (key * 65536 + face).
static uint32_t naKeyedVisible[kMaxProjected];
static uint32_t naKeyedLowSorted[kMaxProjected];
static int16_t naDrawOrder[kMaxProjected];

static bool BucketsEmpty() {
  int16_t all = -1;
  for (int b = 0; b < kBuckets; ++b) all &= naLinkIndex[b];
  return all == -1;
}

int16_t SortFacesForDrawing(const int16_t** order) {
  *order = naDrawOrder;
  if (!BucketsEmpty()) {
    // Faces already waiting in the lists are popped with this frame's: only the lists do that.
    const int16_t visible = SelectVisibleFaces();
    SortByLowKeyByte(visible);
    PushByHighKeyByte(visible);
    int16_t drawn = 0;
    for (int16_t b = 0; b < kBuckets; ++b) {
      for (int16_t f; (f = PopNode(naLinkIndex, saLinkArray, b)) != -1;) naDrawOrder[drawn++] = f;
    }
    return drawn;
  }
  // The lit faces first, without a branch that the faces' levels would make unpredictable.
  int16_t lit = 0;
  for (int16_t i = 0; i < gnFaces; ++i) {
    naKeyedVisible[lit] = uint16_t(i);
    lit = int16_t(lit + (iaPaletteColor[i] > 1));
  }
  uint16_t lowEnd[kBuckets] = {}, highEnd[kBuckets] = {};
  // The object matrix's column that gives the midpoints' depth, decoded once a frame (on the x87
  // its floats are read as they are: GetXOfVector).
  const TMatrixOperand depth0 = mxObject[0][0], depth1 = mxObject[1][0], depth2 = mxObject[2][0],
                       depth3 = mxObject[3][0];
  const auto midPointX = [&](RVector3 point) {
    if constexpr (kExtendedOnX87) return GetXOfVector(point, mxObject);
    return float(AffineDot(point.x, depth0, point.y, depth1, point.z, depth2, depth3));
  };
  int16_t visible = 0;
  for (int16_t j = 0; j < lit; ++j) {
    const int16_t i = int16_t(naKeyedVisible[j]);
    uint16_t key;
    if (DepthKey(midPointX(vcaObjectMidPoint[i]), &key)) {
      naWorldDepth[i] = key;
      naKeyedVisible[visible++] = uint32_t(key) << 16 | uint16_t(i);
      ++lowEnd[key & 0xFF];
      ++highEnd[key >> 8];
    }
  }
  uint16_t lowSum = 0, highSum = 0;
  for (int b = 0; b < kBuckets; ++b) {
    lowSum = uint16_t(lowSum + lowEnd[b]), lowEnd[b] = lowSum;
    highSum = uint16_t(highSum + highEnd[b]), highEnd[b] = highSum;
  }
  for (int16_t j = 0; j < visible; ++j) {
    const uint32_t keyed = naKeyedVisible[j];
    const uint16_t at = --lowEnd[(keyed >> 16) & 0xFF];
    naKeyedLowSorted[at] = keyed;
    naFaceOrder[at] = int16_t(keyed & 0xFFFF);
  }
  for (int16_t j = 0; j < visible; ++j) {
    const uint32_t keyed = naKeyedLowSorted[j];
    naDrawOrder[--highEnd[keyed >> 24]] = int16_t(keyed & 0xFFFF);
  }
  nNextLink = visible;  // as the second pass's pushes leave it
  return visible;
}

// Each frame's product is rounded to floats and carried into the next, so the rounding errors
// add up: left alone, the rows would be 7 % off unit length after 10^7 frames.
static void KeepARotation(RMatrix4 m) {
  if (RotationDrifted(m, kRotationDriftLimit)) OrthonormaliseRotation(m);
}

void AdvanceMatrices() {
  MultiplyMatrix(mxRotation, mxSpin);
  KeepARotation(mxRotation);
  MultiplyMatrix(mxObject, mxTranslation);
  MultiplyMatrix(mxObject, mxSpin);
  KeepARotation(mxObject);
  CopyMatrix(mxEye, mxObject);
  MultiplyMatrix(mxEye, mxCamera);
}

void RunVectorEngine() {
  FrameStage(kFrameBegin);
  AdvanceMatrices();

  TransformVerticesEx(vcaObjectVertex, mxEye, vcaScreenVertex, gnVertices);
  FrameStage(kFrameProjected);
  ComputeLightEx(vcaObjectNormal, mxRotation, vcLight, iaPaletteColor, gnFaces);
  FrameStage(kFrameLit);

  const int16_t* order;
  const int16_t drawn = SortFacesForDrawing(&order);
  FrameStage(kFrameSorted, drawn);
  DrawFacesInOrder(order, drawn);
  FrameStage(kFrameFilled);

  CustomPageFlip(1);
  FrameStage(kFrameFlipped);
}

void CustomPageFlip(uint16_t clear) {
  XSwapPages(kPageSize);
  VRetraceSync();
  XSetVisibleScreen(gwVisiblePage);
  if (clear) {
    VRetraceSync();
    XClearScreen(kBackgroundColour, uint16_t(gwHiddenPage + kBandOffset), kBandBytes);
  }
}

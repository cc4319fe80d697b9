// The yardstick of the frame: the least code that makes the same pages, on plain pictures.
#include "bench/minimal.h"

#include <cstring>

namespace {

constexpr int kBandStart = kPageWidth * 80;  // row 80: the clear's 19198 cells of four pixels
constexpr int kBandBytes = 4 * 19198;
constexpr uint8_t kBackground = 102;

// One frame's own data, sized at set-up.
struct TMinimal {
  RMatrix4 mxRotation, mxObject;
  std::vector<NVector2> vScreen;
  std::vector<int16_t> vLevels;
  std::vector<uint32_t> vKeyed, vSorted;
  std::vector<int16_t> vOrder;
  std::vector<uint8_t> vaPages[2];
  int nHidden = 0;
} gMinimal;

// As the pipeline reads its matrices: again for every element, not held as 80-bit values on
// the stack, which costs the x87 more than loading the floats.
inline void ReadMatrixAgain() { asm volatile("" ::: "memory"); }

// The triangle's rows top to bottom with both crossings at once, each span a memset.
void FillTriangle(NVector2 a, NVector2 b, NVector2 c, uint8_t colour, uint8_t* picture) {
  if (b.y < a.y) std::swap(a, b);
  if (c.y < b.y) std::swap(b, c);
  if (b.y < a.y) std::swap(a, b);
  if (a.y == c.y) return;
  auto slope = [](NVector2 top, NVector2 bottom) {
    return top.y == bottom.y ? 0 : int16_t(64 * (bottom.x - top.x)) / int16_t(bottom.y - top.y);
  };
  const int longSlope = slope(a, c), upperSlope = slope(a, b), lowerSlope = slope(b, c);
  const int switchRow = b.y == c.y ? c.y + 1 : b.y;
  int longX = 64 * a.x, shortX = 64 * a.x, shortSlope = upperSlope;
  uint8_t* line = picture + kPageWidth * a.y;
  for (int row = a.y; row <= c.y; ++row, line += kPageWidth) {
    if (row == switchRow) shortX = 64 * b.x, shortSlope = lowerSlope;
    const int xa = longX >> 6, xb = shortX >> 6;
    longX += longSlope;
    shortX += shortSlope;
    const int x1 = xa < xb ? xa : xb, x2 = xa < xb ? xb : xa;
    std::memset(line + x1, colour, size_t(x2 - x1 + 1));
  }
}

}  // namespace

void StartMinimalFrames() {
  TMinimal& m = gMinimal;
  CopyMatrix(m.mxRotation, mxRotation);
  CopyMatrix(m.mxObject, mxObject);
  m.vScreen.assign(size_t(gnVertices), NVector2{});
  m.vLevels.assign(size_t(gnFaces), 0);
  m.vKeyed.assign(size_t(gnFaces), 0);
  m.vSorted.assign(size_t(gnFaces), 0);
  m.vOrder.assign(size_t(gnFaces), 0);
  for (int p = 0; p < 2; ++p) {
    const uint8_t* page = PagePixels(p == 0 ? kPage0 : kPage1);
    m.vaPages[p].assign(page, page + kPagePixels);
  }
  m.nHidden = gwHiddenPage == 0 ? 0 : 1;
}

const uint8_t* RunMinimalFrame() {
  TMinimal& m = gMinimal;
  RMatrix4 eye;
  MultiplyMatrix(m.mxRotation, mxSpin);
  MultiplyMatrix(m.mxObject, mxTranslation);
  MultiplyMatrix(m.mxObject, mxSpin);
  CopyMatrix(eye, m.mxObject);
  MultiplyMatrix(eye, mxCamera);

  for (int i = 0; i < gnVertices; ++i) {
    ReadMatrixAgain();
    const long double x = vcaObjectVertex[i].x, y = vcaObjectVertex[i].y, z = vcaObjectVertex[i].z;
    const float d = float(x * eye[0][0] + y * eye[1][0] + z * eye[2][0] + eye[3][0] - 20.0L);
    const float across = float(x * eye[0][1] + y * eye[1][1] + z * eye[2][1] + eye[3][1]);
    const float down = float(x * eye[0][2] + y * eye[1][2] + z * eye[2][2] + eye[3][2]);
    m.vScreen[size_t(i)] = {int16_t(int32_t((200.0L / d) * across + 160.0L)),
                            int16_t(int32_t((240.0L / d) * down + 200.0L))};
  }
  // The light along x, 100 units long.
  const RMatrix4& r = m.mxRotation;
  for (int i = 0; i < gnFaces; ++i) {
    ReadMatrixAgain();
    const long double x = vcaObjectNormal[i].x, y = vcaObjectNormal[i].y, z = vcaObjectNormal[i].z;
    const long double nx = x * r[0][0] + y * r[1][0] + z * r[2][0] + r[3][0];
    m.vLevels[size_t(i)] = int16_t(int32_t(nx * 100.0L + 1.0L));
  }

  // The lit faces with their keys, then a counting sort on each key byte in the bucket lists'
  // order: each bucket filled from its end.
  uint16_t low[256] = {}, high[256] = {};
  int visible = 0;
  const RMatrix4& o = m.mxObject;
  for (int i = 0; i < gnFaces; ++i) {
    if (m.vLevels[size_t(i)] <= 1) continue;
    const long double x = vcaObjectMidPoint[i].x, y = vcaObjectMidPoint[i].y,
                      z = vcaObjectMidPoint[i].z;
    const float depth = float(x * o[0][0] + y * o[1][0] + z * o[2][0] + o[3][0]);
    const uint16_t key = uint16_t(int32_t(10.0L * depth + 32000.0L));
    m.vKeyed[size_t(visible++)] = uint32_t(key) << 16 | uint32_t(i);
    ++low[key & 0xFF];
    ++high[key >> 8];
  }
  for (int b = 1; b < 256; ++b) {
    low[b] = uint16_t(low[b] + low[b - 1]);
    high[b] = uint16_t(high[b] + high[b - 1]);
  }
  for (int j = 0; j < visible; ++j) {
    const uint32_t keyed = m.vKeyed[size_t(j)];
    m.vSorted[--low[(keyed >> 16) & 0xFF]] = keyed;
  }
  for (int j = 0; j < visible; ++j) {
    const uint32_t keyed = m.vSorted[size_t(j)];
    m.vOrder[--high[keyed >> 24]] = int16_t(keyed & 0xFFFF);
  }

  uint8_t* picture = m.vaPages[m.nHidden].data();
  for (int k = 0; k < visible; ++k) {
    const int16_t f = m.vOrder[size_t(k)];
    const TFace& face = tmFace[f];
    FillTriangle(m.vScreen[size_t(face.a)], m.vScreen[size_t(face.b)], m.vScreen[size_t(face.c)],
                 uint8_t(m.vLevels[size_t(f)]), picture);
  }
  // The flip: the other page is drawn next, its band cleared.
  m.nHidden ^= 1;
  std::memset(m.vaPages[m.nHidden].data() + kBandStart, kBackground, kBandBytes);
  return picture;
}

bool CheckMinimalFrames(int frames, std::string* error) {
  StartMinimalFrames();
  for (int k = 0; k < frames; ++k) {
    RunVectorEngine();
    const uint8_t* shown = PagePixels(gwVisiblePage);
    const uint8_t* minimal = RunMinimalFrame();
    if (std::memcmp(shown, minimal, kPagePixels) != 0) {
      for (int i = 0; i < kPagePixels; ++i) {
        if (shown[i] != minimal[i]) {
          *error = "the minimal frame " + std::to_string(k) + " differs at x " +
                   std::to_string(i % kPageWidth) + ", y " + std::to_string(i / kPageWidth);
          return false;
        }
      }
    }
  }
  return true;
}

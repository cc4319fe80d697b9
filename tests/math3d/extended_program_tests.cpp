// The integer extended precision on the program's own arithmetic: values worked out on the x87
// (checked on every processor), and whole spins of meshes replayed against the x87.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <type_traits>
#include <vector>

#include "math3d/math3d.h"
#include "x87_reference.h"

namespace {

uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

// Results the x87 gives, which plain double or a 113-bit long double would not.
TEST(Extended, RoundsAsTheX87Does) {
  // 1 + 2^-24 + 2^-70 rounds to 1 + 2^-24 at 64 bits, a tie that the float store sends to 1;
  // rounded once, to float, it would be 1 + 2^-23.
  EXPECT_EQ(1.0f, float(TExtended(1.0f) + 0x1.000000000004p-24));
  EXPECT_EQ(1.0f, float(TSoftExtended(1.0f) + 0x1.000000000004p-24));
  // 1e17 + 1 keeps its 1 with a 64-bit significand.
  EXPECT_EQ(1.0, double(TExtended(1e17f) + 1.0f - 1e17f));
  EXPECT_EQ(1.0, double(TSoftExtended(1e17f) + 1.0f - 1e17f));
  // One third, rounded up in its last place.
  const TX87Bits third = {0xAAAAAAAAAAAAAAAB, 0x3FFD};
  EXPECT_EQ(Hex(third), Hex(ToX87Bits(TSoftExtended(1.0) / 3.0)));
  // The product of the largest floats is finite in extended, as is its float: infinity.
  const TSoftExtended big = TSoftExtended(3.4e38f) * 3.4e38f;
  EXPECT_TRUE(IsFinite(big));
  EXPECT_EQ(FloatBits(INFINITY), FloatBits(float(big)));
  // The smallest float squared is far inside the extended range; its float is +0.
  const TSoftExtended tiny = TSoftExtended(0x1p-149f) * 0x1p-149f;
  EXPECT_TRUE(tiny > 0.0);
  EXPECT_EQ(0u, FloatBits(float(tiny)));
  // Truncation toward zero, and out of range the lowest integer.
  EXPECT_EQ(-2, int32_t(TSoftExtended(-2.75)));
  EXPECT_EQ(INT32_MIN, int32_t(TSoftExtended(2147483648.0)));
  EXPECT_EQ(2147483647, int32_t(TSoftExtended(2147483647.9)));
}

// WebAssembly's operators shift and multiply in 64-bit halves: the same bits as the 128-bit
// operations, checked here on every processor (the browser build itself runs only in a page).
TEST(Extended, ShiftsAndProductsInHalvesAreTheWideOnes) {
  using soft_extended::u128;
  std::mt19937_64 rng(0x4A1F);
  const uint64_t edges[] = {0, 1, soft_extended::kTopBit, ~uint64_t(0), 0xFFFFFF0000000000, 0x8000010000000000};
  for (int i = 0; i < 20000; ++i) {
    const uint64_t high = i < 36 ? edges[i % 6] : rng(), low = i < 36 ? edges[i / 6] : rng();
    const u128 v = (u128(high) << 64) | low;
    for (uint32_t s : {0u, 1u, 31u, 63u, 64u, 65u, 100u, 127u, uint32_t(rng() % 128)}) {
      ASSERT_TRUE(soft_extended::ShiftLeftInHalves(v, s) == v << s) << std::hex << high << ' ' << low << " << " << s;
      ASSERT_TRUE(soft_extended::ShiftRightInHalves(v, s) == v >> s) << std::hex << high << ' ' << low << " >> " << s;
    }
    // A significand (top bit set) by one of float precision (24 bits, the rest zero).
    const uint64_t wide = high | soft_extended::kTopBit;
    const uint64_t narrow = ((i < 36 ? edges[i / 6] : low) | soft_extended::kTopBit) & 0xFFFFFF0000000000;
    ASSERT_TRUE(soft_extended::ProductWithNarrow(wide, narrow) == u128(wide) * narrow)
        << std::hex << wide << " * " << narrow;
  }
}

#ifdef VGASPIN_HAVE_X87

// A few hundred frames of the spin: the same matrices, projections, light levels and depth keys,
// the precalculated midpoints and normals, and the shading ramp, computed with the x87 and with
// the integers. Each value the program stores is written to a trace; the traces must be equal.
namespace {

template <class T>
float Dot4(const float* row, const float (*m)[4], int k) {
  return float(((T(row[0]) * m[0][k] + T(row[1]) * m[1][k]) + T(row[2]) * m[2][k]) +
               T(row[3]) * m[3][k]);
}

// ((x a + y b) + z c) + t: the x87's step by step, the integers' exact sum where it holds.
template <class T>
T Affine(float x, float a, float y, float b, float z, float c, float t) {
  if constexpr (std::is_same_v<T, long double>) {
    return T(x) * a + T(y) * b + T(z) * c + t;
  } else {
    return soft_extended::AffineDot(x, a, y, b, z, c, t);
  }
}

template <class T>
bool Truncates(T v) {
  return v > T(-2147483649.0) && v < T(2147483648.0);
}

template <class T>
T TruncOf(T v) {
  if constexpr (std::is_same_v<T, long double>) {
    return std::trunc(v);
  } else {
    return Trunc(v);
  }
}

template <class T>
std::vector<uint32_t> Replay(const std::vector<RVector3>& vertices, int frames) {
  std::vector<uint32_t> trace;
  const auto store = [&](float f) { trace.push_back(FloatBits(f)); };
  // The precalculation: midpoints and normals of consecutive corner triples.
  std::vector<RVector3> midpoints, normals;
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    const RVector3* p = &vertices[i];
    float s[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) s[k] = float(T((&p[c].x)[k]) + s[k]);
    midpoints.push_back({float(s[0] / T(3)), float(s[1] / T(3)), float(s[2] / T(3))});
    float d1[3], d2[3];
    for (int k = 0; k < 3; ++k) {
      d1[k] = float(T((&p[0].x)[k]) - (&p[1].x)[k]);
      d2[k] = float(T((&p[0].x)[k]) - (&p[2].x)[k]);
    }
    const float n[3] = {float(T(d1[1]) * d2[2] - T(d1[2]) * d2[1]),
                        float(T(d1[2]) * d2[0] - T(d1[0]) * d2[2]),
                        float(T(d1[0]) * d2[1] - T(d1[1]) * d2[0])};
    const double length = std::sqrt(double((T(n[0]) * n[0] + T(n[1]) * n[1]) + T(n[2]) * n[2]));
    const float scale = float(T(1.0) / length);
    normals.push_back({float(T(n[0]) * scale), float(T(n[1]) * scale), float(T(n[2]) * scale)});
    store(midpoints.back().x), store(normals.back().x), store(normals.back().z);
  }
  // The shading ramp.
  for (int i = 0; i < 100; ++i) {
    const float x = float(T(int32_t(i)) / 100.0f);
    const double power = std::pow(double(x), 10.0);
    const T t = TruncOf(T(uint32_t(63)) * x + 10.0f);
    trace.push_back(uint32_t(int32_t(TruncOf(t + T(40.0f) * power))));
  }
  // The spin, as the frame does it; a small step turns the object faster than the program's.
  float spin[4][4] = {{0.999f, 0.05f, -0.01f, 0}, {-0.05f, 0.998f, 0.03f, 0},
                      {0.011f, -0.03f, 0.999f, 0}, {0, 0, 0, 1}};
  float object[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int frame = 0; frame < frames; ++frame) {
    float next[4][4];
    for (int k = 0; k < 4; ++k)
      for (int r = 0; r < 4; ++r) next[r][k] = Dot4<T>(object[r], spin, k);
    std::memcpy(object, next, sizeof object);
    float eye[4][4];
    std::memcpy(eye, object, sizeof eye);
    eye[3][0] = float(T(eye[3][0]) + -3700.0f);
    for (const RVector3& v : vertices) {
      const float x = v.x, y = v.y, z = v.z;
      const auto column = [&](int k) {
        return Affine<T>(x, eye[0][k], y, eye[1][k], z, eye[2][k], eye[3][k]);
      };
      const float d = float(column(0) - 20.0);
      const float across = float(column(1));
      const float down = float(column(2));
      if (!(d < 0.0f || d > 0.0f)) continue;
      const T sx = (T(200.0) / d) * across + 160.0, sy = (T(240.0) / d) * down + 200.0;
      trace.push_back(Truncates(sx) ? uint32_t(int32_t(sx)) : 1u);
      trace.push_back(Truncates(sy) ? uint32_t(int32_t(sy)) : 1u);
    }
    const T lx = float(T(100.0) * 1.0f);
    for (size_t i = 0; i < normals.size(); ++i) {
      const RVector3 n = normals[i], m = midpoints[i];
      const T level =
          Affine<T>(n.x, object[0][0], n.y, object[1][0], n.z, object[2][0], object[3][0]) * lx +
          1.0;
      trace.push_back(Truncates(level) ? uint32_t(int32_t(level)) : 1u);
      const T key = T(10.0) * float(Affine<T>(m.x, object[0][0], m.y, object[1][0], m.z,
                                              object[2][0], object[3][0])) +
                    32000.0;
      trace.push_back(Truncates(key) ? uint32_t(uint16_t(int32_t(key))) : 1u);
    }
  }
  return trace;
}

// The bundled object's vertices, in file order.
std::vector<RVector3> BundledVertices() {
  std::vector<RVector3> vertices;
  FILE* file = std::fopen(VGASPIN_SOURCE_DIR "/assets/object.res", "r");
  if (!file) return vertices;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    RVector3 v;
    if (std::sscanf(line, " Vertex %*d: X: %f Y: %f Z: %f", &v.x, &v.y, &v.z) == 3)
      vertices.push_back(v);
  }
  std::fclose(file);
  return vertices;
}

// Random corners with coordinates of every size from 1e-30 to about the camera's distance, and
// the large ones that reach past it.
std::vector<RVector3> WildVertices(uint64_t seed, float largest) {
  TOperandSource source(seed);
  std::vector<RVector3> vertices(3000);
  for (RVector3& v : vertices) {
    for (float* c : {&v.x, &v.y, &v.z}) {
      const double unit = double(source.Bits() >> 11) * 0x1p-53 * 2 - 1;
      *c = float(unit * std::pow(double(largest), double(source.Below(1000)) / 1000.0) *
                 (source.Below(8) == 0 ? 1e-30 : 1.0));
    }
  }
  return vertices;
}

}  // namespace

TEST(ExtendedProgram, TheProgramsOwnArithmeticAsOnTheX87) {
  const std::vector<RVector3> bundled = BundledVertices();
  ASSERT_EQ(1000u, bundled.size());
  const struct {
    const char* szName;
    std::vector<RVector3> vVertices;
    int nFrames;
  } meshes[] = {
      {"bundled object", bundled, 300},
      {"coordinates to 3000", WildVertices(1, 3000.0f), 100},
      {"coordinates to 1e7", WildVertices(2, 1e7f), 100},
  };
  for (const auto& mesh : meshes) {
    const int frames = mesh.nFrames * ExtendedTestRounds();
    const std::vector<uint32_t> x87 = Replay<long double>(mesh.vVertices, frames);
    const std::vector<uint32_t> soft = Replay<TSoftExtended>(mesh.vVertices, frames);
    ASSERT_EQ(x87.size(), soft.size()) << mesh.szName;
    size_t i = 0;
    while (i < x87.size() && x87[i] == soft[i]) ++i;
    EXPECT_EQ(x87.size(), i) << mesh.szName << ": first difference at stored value " << i;
  }
}

#endif

// The exact four-term sum of the integer extended precision, ((x a + y b) + z c) + t, against the
// x87's step-by-step sum, bit for bit: where every partial sum is exact (the quick case) and
// where it is not (the operators).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "x87_reference.h"

#ifdef VGASPIN_HAVE_X87

namespace {

constexpr int kSumsPerKind = 200000;

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The seven operands of one sum: x, a, y, b, z, c, t.
struct TSum {
  float f[7];
};

long double X87Sum(const TSum& s) {
  return (long double)s.f[0] * s.f[1] + (long double)s.f[2] * s.f[3] +
         (long double)s.f[4] * s.f[5] + s.f[6];
}

// Operands chosen to hit the quick case's edges: exponents within a few of each other (and, less
// often, far apart), significands of few or all 24 bits, both signs, zeros of both signs, sums
// that cancel wholly or leave a last bit, a float's denormals, infinities and NaNs.
class TSumSource {
 public:
  explicit TSumSource(uint64_t seed) : source_(seed) {}

  float Float(int exponent) {
    const int kept = 1 + source_.Below(24);
    const uint32_t fraction = uint32_t(source_.Bits()) & 0x7FFFFF & (~0u << (24 - kept));
    const uint32_t field = uint32_t(std::clamp(exponent + 127, 1, 254));
    return FloatOf(uint32_t(source_.Below(2)) << 31 | field << 23 | fraction);
  }

  float Edge() {
    switch (source_.Below(6)) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      case 2: return FloatOf(uint32_t(source_.Bits()) & 0x807FFFFF);  // a denormal or zero
      case 3: return source_.Below(2) ? INFINITY : -INFINITY;
      case 4: return NAN;
      default: return Float(source_.Below(254) - 126);
    }
  }

  // A point's coordinates (x, y, z) and t at exponents within spread of a base, a matrix
  // column's (a, b, c) within spread of 0, so that the terms are of near magnitudes; each
  // operand an edge value one time in edgeOdds.
  TSum Near(int spread, int edgeOdds) {
    const int base = source_.Below(200) - 100;
    TSum s;
    for (int i = 0; i < 7; ++i) {
      const int centre = i % 2 == 0 ? base : 0;
      s.f[i] = edgeOdds && source_.Below(edgeOdds) == 0
                   ? Edge()
                   : Float(centre + source_.Below(spread + 1) - spread / 2);
    }
    return s;
  }

  // A sum whose terms cancel: y b = -x a, or t the float nearest -(x a + y b + z c), or
  // z c = -(x a + y b) where that is a float product.
  TSum Cancelling() {
    TSum s = Near(6, 0);
    switch (source_.Below(3)) {
      case 0:
        s.f[2] = -s.f[0];
        s.f[3] = s.f[1];
        break;
      case 1:
        s.f[6] = -float((long double)s.f[0] * s.f[1] + (long double)s.f[2] * s.f[3] +
                        (long double)s.f[4] * s.f[5]);
        break;
      default:
        s.f[4] = -s.f[0], s.f[5] = s.f[1], s.f[6] = -float((long double)s.f[2] * s.f[3]);
        break;
    }
    return s;
  }

  // Full significands at the quick case's limit: the first product at the unit, the others and
  // t 12, 13 (the most it takes) or 14 above it, so that terms and partial sums come near 2^63.
  TSum AtTheSpan() {
    const int base = source_.Below(100) - 50;
    const auto full = [this](int exponent) {
      return FloatOf(uint32_t(source_.Below(2)) << 31 | uint32_t(exponent + 127) << 23 |
                     (uint32_t(source_.Bits()) & 0x7FFFFF));
    };
    const auto above = [this] { return 12 + source_.Below(3); };
    TSum s = {{full(base), full(0), full(base), full(above()), full(base), full(above()),
               full(base + above())}};
    return s;
  }

 private:
  TOperandSource source_;
};

// The sum three ways (floats; floats and widened extended values; all extended) against the
// x87's, with everything a store can make of it.
::testing::AssertionResult SameSum(const TSum& s, int* quick) {
  const long double x87 = X87Sum(s);
  TSoftExtended w[7];
  soft_extended::TFloatTerm terms[7];
  for (int i = 0; i < 7; ++i) w[i] = s.f[i], terms[i] = soft_extended::TermOf(s.f[i]);
  TSoftExtended ignored;
  *quick += soft_extended::ExactAffineDot(terms[0], terms[1], terms[2], terms[3], terms[4],
                                          terms[5], terms[6], &ignored);
  const TSoftExtended sums[] = {
      soft_extended::AffineDot(s.f[0], s.f[1], s.f[2], s.f[3], s.f[4], s.f[5], s.f[6]),
      soft_extended::AffineDot(s.f[0], w[1], s.f[2], w[3], s.f[4], w[5], w[6]),
      soft_extended::AffineDot(w[0], w[1], w[2], w[3], w[4], w[5], w[6]),
  };
  for (const TSoftExtended& sum : sums) {
    const TX87Bits soft = ToX87Bits(sum), x = BitsOf(x87);
    const float sf = float(sum), xf = float(x87);
    if (!(soft == x) || std::memcmp(&sf, &xf, 4) != 0) {
      ::testing::AssertionResult failure = ::testing::AssertionFailure();
      failure << "sum " << Hex(soft) << ", x87 " << Hex(x) << " of";
      for (float f : s.f) failure << " " << std::hexfloat << f;
      return failure;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(AffineDot, MatchesTheX87StepByStep) {
  ASSERT_EQ(3, X87PrecisionControl()) << "the x87 does not round to 64 bits here";
  const int sums = kSumsPerKind * ExtendedTestRounds();
  const struct TKind {
    const char* szName;
    TSum (*pSum)(TSumSource&);
    int nLeastQuickPercent;  // how many of them the quick case takes at the least
  } kinds[] = {
      {"near exponents", [](TSumSource& s) { return s.Near(8, 0); }, 50},
      {"near, with zeros and edge values", [](TSumSource& s) { return s.Near(8, 12); }, 20},
      {"edge values", [](TSumSource& s) { return s.Near(8, 3); }, 1},
      {"cancelling", [](TSumSource& s) { return s.Cancelling(); }, 20},
      {"at the span's limit", [](TSumSource& s) { return s.AtTheSpan(); }, 10},
      {"exponents far apart", [](TSumSource& s) { return s.Near(80, 0); }, 0},
      {"every exponent", [](TSumSource& s) { return s.Near(252, 0); }, 0},
  };
  for (const TKind& kind : kinds) {
    TSumSource source(0xAFF10E00 + uint64_t(&kind - kinds));
    int failures = 0, quick = 0;
    for (int i = 0; i < sums && failures < 5; ++i) {
      const ::testing::AssertionResult same = SameSum(kind.pSum(source), &quick);
      if (!same) ++failures;
      EXPECT_TRUE(same) << kind.szName;
    }
    // The kinds meant for the quick case reach it, or the test would not test it.
    EXPECT_GE(int64_t(quick) * 100, int64_t(sums) * kind.nLeastQuickPercent) << kind.szName;
  }
}

// Values the quick case must leave to the operators, or whose signs of zero it must get right.
TEST(AffineDot, ZerosAndValuesOutsideTheQuickCase) {
  const float tiny = 0x1p-149f, third = 1.0f / 3.0f;
  const TSum cases[] = {
      {{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}},      // +0
      {{-0.0f, 1.0f, 0.0f, -1.0f, -0.0f, 1.0f, -0.0f}},  // -0: every term -0
      {{1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, -0.0f}},    // cancels to +0
      {{1.5f, 2.0f, 3.0f, -1.0f, 0.0f, 5.0f, 0.0f}},     // zero sum of nonzero terms
      {{1.0f, 1.0f, 0x1p-40f, 1.0f, 0.0f, 0.0f, 1.0f}},  // a term 40 bits below
      {{1.0f, 1.0f, 0x1p-70f, 1.0f, 0.0f, 0.0f, 0.0f}},  // below the 64 bits: rounds away
      {{third, third, third, third, third, third, third}},
      {{tiny, 1.0f, tiny, 1.0f, tiny, 1.0f, 0.0f}},      // denormal floats
      {{3e38f, 3e38f, 3e38f, 3e38f, 0.0f, 0.0f, 1.0f}},  // products beyond a float's range
      {{INFINITY, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},  // infinity times zero
      {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, NAN}},
  };
  int quick = 0;
  for (const TSum& s : cases) EXPECT_TRUE(SameSum(s, &quick));
  // An extended operand of more than 24 bits (one third at 64) takes the operators too.
  const TSoftExtended third64 = TSoftExtended(1.0) / 3.0;
  const long double x87 = 1.0L / 3.0L * 3.0f + 2.0f * 1.0f + 0.0f * 1.0f + 1.0f;
  EXPECT_EQ(Hex(BitsOf(x87)), Hex(ToX87Bits(soft_extended::AffineDot(
                                  3.0f, third64, 2.0f, TSoftExtended(1.0f), 0.0f,
                                  TSoftExtended(1.0f), TSoftExtended(1.0f)))));
}

#else

TEST(AffineDot, NeedsAnX87) { GTEST_SKIP() << "no x87 to compare with on this processor"; }

#endif

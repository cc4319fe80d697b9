// The integer extended precision against the processor's x87, bit for bit, on operands chosen to
// break the rounding: every operation, every conversion, every comparison.
#include <gtest/gtest.h>

#include <cmath>

#include "x87_reference.h"

#ifdef VGASPIN_HAVE_X87

namespace {

constexpr int kPairsPerKind = 200000;

// Everything the program can ask of one value, the soft one against the processor's.
::testing::AssertionResult SameUses(const TSoftExtended& soft, long double x87) {
  const TX87Bits s = ToX87Bits(soft), x = BitsOf(x87);
  if (!(s == x)) return ::testing::AssertionFailure() << "value " << Hex(s) << ", x87 " << Hex(x);
  const float sf = float(soft), xf = float(x87);
  if (std::memcmp(&sf, &xf, 4) != 0)
    return ::testing::AssertionFailure() << "float of " << Hex(x) << ": " << sf << ", x87 " << xf;
  const double sd = double(soft), xd = double(x87);
  if (std::memcmp(&sd, &xd, 8) != 0)
    return ::testing::AssertionFailure() << "double of " << Hex(x) << ": " << sd << ", x87 " << xd;
  if (int32_t(soft) != X87Int32(x87) || int64_t(soft) != X87Int64(x87))
    return ::testing::AssertionFailure() << "integer of " << Hex(x) << ": " << int64_t(soft)
                                         << ", x87 " << X87Int64(x87);
  if (!std::isnan(x87) && !(ToX87Bits(Trunc(soft)) == BitsOf(std::trunc(x87))))
    return ::testing::AssertionFailure() << "trunc of " << Hex(x);
  if (IsFinite(soft) != bool(std::isfinite(x87)))
    return ::testing::AssertionFailure() << "finiteness of " << Hex(x);
  return ::testing::AssertionSuccess();
}

// The four operations both ways round and the six comparisons of one pair.
::testing::AssertionResult SamePair(TX87Bits aBits, TX87Bits bBits) {
  const TSoftExtended a = FromX87Bits(aBits), b = FromX87Bits(bBits);
  const long double xa = LongDoubleOf(aBits), xb = LongDoubleOf(bBits);
  const struct {
    const char* szName;
    TSoftExtended soft;
    long double x87;
  } results[] = {
      {"a + b", a + b, xa + xb},
      {"a - b", a - b, xa - xb},
      {"b - a", b - a, xb - xa},
      {"a * b", a * b, xa * xb},
      {"a / b", a / b, X87Divide(xa, xb)},
      {"b / a", b / a, X87Divide(xb, xa)},
  };
  for (const auto& r : results) {
    ::testing::AssertionResult same = SameUses(r.soft, r.x87);
    if (!same) return same << " in " << r.szName << " of a " << Hex(aBits) << ", b " << Hex(bBits);
  }
  const bool soft[] = {a < b, a <= b, a == b, a != b, a > b, a >= b};
  const bool x87[] = {xa < xb, xa <= xb, xa == xb, xa != xb, xa > xb, xa >= xb};
  for (int i = 0; i < 6; ++i) {
    if (soft[i] != x87[i])
      return ::testing::AssertionFailure() << "comparison " << i << " of a " << Hex(aBits)
                                           << ", b " << Hex(bBits);
  }
  return ::testing::AssertionSuccess();
}

class ExtendedDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(3, X87PrecisionControl()) << "the x87 does not round to 64 bits here";
  }
  const int nPairs = kPairsPerKind * ExtendedTestRounds();
};

}  // namespace

TEST_F(ExtendedDifferential, PairsOfEveryKind) {
  struct TKind {
    const char* szName;
    TX87Bits (*pSecond)(TOperandSource&, TX87Bits);
  } kinds[] = {
      {"any", [](TOperandSource& s, TX87Bits) { return s.AnyExtended(); }},
      {"near", [](TOperandSource& s, TX87Bits a) { return s.Near(a); }},
      {"cancelling", [](TOperandSource& s, TX87Bits a) { return s.Cancelling(a); }},
      {"half unit", [](TOperandSource& s, TX87Bits a) { return s.HalfUnit(a); }},
      {"product at the limits", [](TOperandSource& s, TX87Bits a) { return s.AtTheLimits(a, true); }},
      {"quotient at the limits", [](TOperandSource& s, TX87Bits a) { return s.AtTheLimits(a, false); }},
  };
  for (const TKind& kind : kinds) {
    TOperandSource source(0x5EED0000 + uint64_t(&kind - kinds));
    int failures = 0;
    for (int i = 0; i < nPairs && failures < 5; ++i) {
      const TX87Bits a = source.AnyExtended();
      const ::testing::AssertionResult same = SamePair(a, kind.pSecond(source, a));
      if (!same) ++failures;
      EXPECT_TRUE(same) << kind.szName;
    }
  }
}

// Every pair of the values at the edges: zeros, infinities, NaNs with equal and unequal payloads,
// the x87's default NaN, the smallest denormal, the largest value, one.
TEST_F(ExtendedDifferential, PairsOfSpecialValues) {
  const TX87Bits edges[] = {
      {0, 0}, {0, 0x8000}, {soft_extended::kTopBit, 0x7FFF}, {soft_extended::kTopBit, 0xFFFF},
      {0xC000000000000001, 0x7FFF}, {0xC000000000000001, 0xFFFF}, {0xE000000000000000, 0x7FFF},
      {soft_extended::kIndefinite, 0xFFFF}, {1, 0}, {1, 0x8000}, {~uint64_t(0), 0x7FFE},
      {~uint64_t(0), 0xFFFE}, {soft_extended::kTopBit, 0x3FFF}, {soft_extended::kTopBit, 0xBFFF},
      {soft_extended::kTopBit, 1}, {~uint64_t(0), 0}};
  for (TX87Bits a : edges)
    for (TX87Bits b : edges) EXPECT_TRUE(SamePair(a, b));
}

TEST_F(ExtendedDifferential, FloatsAndDoublesOfEveryExponent) {
  TOperandSource source(0xF10A7);
  int failures = 0;
  for (int i = 0; i < nPairs && failures < 5; ++i) {
    const float f = source.AnyFloat(), g = source.AnyFloat();
    const double d = source.AnyDouble(), e = source.AnyDouble();
    // The program's own shapes: float by float, then sums of such products.
    const TSoftExtended sf = f, sg = g, sd = d, se = e;
    const long double xf = f, xg = g, xd = d;
    const ::testing::AssertionResult checks[] = {
        SameUses(sf, xf), SameUses(sd, xd),
        SamePair(ToX87Bits(sf), ToX87Bits(sg)), SamePair(ToX87Bits(sd), ToX87Bits(se)),
        SamePair(ToX87Bits(sf), ToX87Bits(sd)),
        SameUses(sf * sg + sd * sf - sg * sg, xf * xg + xd * xf - xg * xg),
        SameUses(TSoftExtended(200.0) / sf * sg + 160.0, X87Divide(200.0L, xf) * xg + 160.0L),
    };
    for (const auto& same : checks) {
      if (!same) ++failures;
      EXPECT_TRUE(same) << "float " << f << ", " << g << ", double " << d << ", " << e;
    }
  }
}

TEST_F(ExtendedDifferential, IntegersAndTheirEnds) {
  TOperandSource source(0x1A7);
  const int64_t ends[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, INT64_MIN + 1,
                          int64_t(1) << 53, (int64_t(1) << 53) + 1, -(int64_t(1) << 62) - 1};
  for (int64_t v : ends) EXPECT_TRUE(SameUses(TSoftExtended(v), (long double)v)) << v;
  for (int i = 0; i < nPairs; ++i) {
    const int64_t v = int64_t(source.Bits()) >> source.Below(64);
    const int32_t w = int32_t(source.Bits()) >> source.Below(32);
    const uint32_t u = uint32_t(source.Bits());
    ASSERT_TRUE(SameUses(TSoftExtended(v), (long double)v)) << v;
    ASSERT_TRUE(SameUses(TSoftExtended(w), (long double)w)) << w;
    ASSERT_TRUE(SameUses(TSoftExtended(u), (long double)u)) << u;
  }
}

// Values on and beside the ties of the float and double roundings, over the exponents of their
// normal, denormal and overflowing ranges, and beside the integers' range ends.
TEST_F(ExtendedDifferential, RoundingToFloatDoubleAndIntegers) {
  TOperandSource source(0x7135);
  struct TTarget {
    int nDropped;  // significand bits a store drops
    int nLowField, nHighField;
  } targets[] = {
      {40, 16383 - 160, 16383 - 110}, {40, 16383 + 120, 16383 + 130},
      {40, 16383 - 130, 16383 + 130}, {11, 16383 - 1080, 16383 - 1015},
      {11, 16383 + 1015, 16383 + 1030}, {0, 16383 - 2, 16383 + 66},
  };
  int failures = 0;
  for (const TTarget& t : targets) {
    for (int i = 0; i < nPairs / 4 && failures < 5; ++i) {
      const int dropped = t.nDropped ? t.nDropped + source.Below(3) - 1 : 1 + source.Below(63);
      const uint64_t tie = uint64_t(1) << (dropped - 1);
      uint64_t sig = (source.Bits() | soft_extended::kTopBit) & (~uint64_t(0) << dropped);
      sig += tie + uint64_t(source.Below(5)) - 2;
      if (!(sig & soft_extended::kTopBit)) sig = soft_extended::kTopBit;
      const int field = t.nLowField + source.Below(t.nHighField - t.nLowField + 1);
      const TX87Bits b = {sig, uint16_t(field | (source.Below(2) << 15))};
      const ::testing::AssertionResult same = SameUses(FromX87Bits(b), LongDoubleOf(b));
      if (!same) ++failures;
      EXPECT_TRUE(same);
    }
  }
}

#else

TEST(ExtendedDifferential, NeedsAnX87) { GTEST_SKIP() << "no x87 to compare with on this processor"; }

#endif

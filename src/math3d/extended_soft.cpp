// The rare cases of the integer extended precision: denormals, overflow, zeros, infinities, NaNs.
#include "math3d/extended_soft.h"

namespace soft_extended {

namespace {

constexpr TSoftExtended Zero(uint32_t sign) { return {0, kZeroExponent, sign}; }
constexpr TSoftExtended Infinity(uint32_t sign) { return {kTopBit, kSpecialExponent, sign}; }
constexpr TSoftExtended Indefinite() { return {kIndefinite, kSpecialExponent, 1}; }

bool IsInfinity(const TSoftExtended& a) {
  return a.nExponent == kSpecialExponent && a.nSignificand == kTopBit;
}
bool IsZero(const TSoftExtended& a) { return a.nSignificand == 0; }

// A NaN operand passes through, made quiet; of two, the one with the larger significand.
TSoftExtended PropagateNaN(TSoftExtended a, TSoftExtended b) {
  TSoftExtended nan = a;
  if (!IsNaN(a) || (IsNaN(b) && b.nSignificand > a.nSignificand) ||
      (IsNaN(b) && b.nSignificand == a.nSignificand && b.nSign < a.nSign))
    nan = b;
  nan.nSignificand |= kQuietBit;
  return nan;
}

// v * 2^(exponentAtTop - 63), normalised.
TSoftExtended Normalised(uint64_t v, int32_t exponentAtTop, uint32_t sign) {
  const int shift = std::countl_zero(v);
  return {v << shift, exponentAtTop - shift, sign};
}

// Rounds v * 2^-shift (shift 1 to 64) to an integer, to nearest even.
uint64_t RoundShifted(uint64_t v, int shift) {
  const uint64_t keep = shift == 64 ? 0 : v >> shift;
  const uint64_t rest = shift == 64 ? v : v & ((uint64_t(1) << shift) - 1);
  const uint64_t half = uint64_t(1) << (shift - 1);
  return keep + ((rest > half) | ((rest == half) & keep));
}

}  // namespace

TSoftExtended RoundPackSlow(uint32_t sign, int32_t e, u128 m) {
  if (e >= kMaxNormal) {
    if (e > kMaxNormal) return Infinity(sign);  // overflow, rounding to nearest
    const uint64_t rest = uint64_t(m);
    uint64_t sig = uint64_t(m >> 64);
    sig += (rest > kTopBit) | ((rest == kTopBit) & sig);
    return sig == 0 ? Infinity(sign) : TSoftExtended{sig, e, sign};
  }
  // Below the normal range: rounded on the denormals' fixed grid of 2^-16445.
  const int shift = kMinNormal - e;
  u128 aligned;
  if (shift >= 128) {
    aligned = m != 0;
  } else {
    aligned = m >> shift;
    if (m & ((u128(1) << shift) - 1)) aligned |= 1;
  }
  const uint64_t rest = uint64_t(aligned);
  uint64_t sig = uint64_t(aligned >> 64);
  sig += (rest > kTopBit) | ((rest == kTopBit) & sig);
  if (sig == 0) return Zero(sign);
  return Normalised(sig, kMinNormal, sign);
}

TSoftExtended MultiplySpecial(TSoftExtended a, TSoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const uint32_t sign = a.nSign ^ b.nSign;
  if (IsInfinity(a) || IsInfinity(b)) return IsZero(a) || IsZero(b) ? Indefinite() : Infinity(sign);
  return Zero(sign);
}

TSoftExtended AddSpecial(TSoftExtended a, TSoftExtended b, uint32_t negate) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);  // a NaN keeps its sign
  b.nSign ^= negate;
  if (IsInfinity(a) && IsInfinity(b)) return a.nSign == b.nSign ? a : Indefinite();
  if (IsInfinity(a)) return a;
  if (IsInfinity(b)) return b;
  if (IsZero(a) && IsZero(b)) return Zero(a.nSign & b.nSign);  // -0 only from -0 + -0
  return IsZero(a) ? b : a;
}

TSoftExtended DivideSpecial(TSoftExtended a, TSoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const uint32_t sign = a.nSign ^ b.nSign;
  if (IsInfinity(a)) return IsInfinity(b) ? Indefinite() : Infinity(sign);
  if (IsInfinity(b)) return Zero(sign);
  if (IsZero(b)) return IsZero(a) ? Indefinite() : Infinity(sign);
  return Zero(sign);
}

TSoftExtended FromFloatSpecial(uint32_t bits) {
  const uint32_t sign = bits >> 31;
  const uint64_t fraction = bits & 0x7FFFFF;
  if ((bits & 0x7F800000) == 0)
    return fraction == 0 ? Zero(sign) : Normalised(fraction, -149 + 63, sign);
  if (fraction == 0) return Infinity(sign);
  return {kTopBit | kQuietBit | (fraction << 40), kSpecialExponent, sign};  // loading quiets
}

TSoftExtended FromDoubleSpecial(uint64_t bits) {
  const uint32_t sign = uint32_t(bits >> 63);
  const uint64_t fraction = bits & 0xFFFFFFFFFFFFF;
  if ((bits & 0x7FF0000000000000) == 0)
    return fraction == 0 ? Zero(sign) : Normalised(fraction, -1074 + 63, sign);
  if (fraction == 0) return Infinity(sign);
  return {kTopBit | kQuietBit | (fraction << 11), kSpecialExponent, sign};
}

uint32_t ToFloatSpecial(const TSoftExtended& a) {
  const uint32_t sign = a.nSign << 31;
  if (a.nExponent == kSpecialExponent) {
    if (a.nSignificand == kTopBit) return sign | 0x7F800000;
    return sign | 0x7FC00000 | uint32_t((a.nSignificand >> 40) & 0x7FFFFF);
  }
  if (IsZero(a)) return sign;
  if (a.nExponent > 127) return sign | 0x7F800000;
  // A float denormal (or zero, or the smallest normal after rounding up).
  const int shift = 40 + (-126 - a.nExponent);
  if (shift > 64) return sign;
  return sign | uint32_t(RoundShifted(a.nSignificand, shift));
}

uint64_t ToDoubleSpecial(const TSoftExtended& a) {
  const uint64_t sign = uint64_t(a.nSign) << 63;
  if (a.nExponent == kSpecialExponent) {
    if (a.nSignificand == kTopBit) return sign | 0x7FF0000000000000;
    return sign | 0x7FF8000000000000 | ((a.nSignificand >> 11) & 0xFFFFFFFFFFFFF);
  }
  if (IsZero(a)) return sign;
  if (a.nExponent > 1023) return sign | 0x7FF0000000000000;
  const int shift = 11 + (-1022 - a.nExponent);
  if (shift > 64) return sign;
  return sign | RoundShifted(a.nSignificand, shift);
}

}  // namespace soft_extended

namespace soft_extended {

TSoftExtended AffineDotStepByStep(float x, float a, float y, float b, float z, float c, float t) {
  return TSoftExtended(x) * a + TSoftExtended(y) * b + TSoftExtended(z) * c + t;
}

TSoftExtended AffineDotStepByStep(float x, TSoftExtended a, float y, TSoftExtended b, float z,
                                  TSoftExtended c, TSoftExtended t) {
  return TSoftExtended(x) * a + TSoftExtended(y) * b + TSoftExtended(z) * c + t;
}

TSoftExtended AffineDotStepByStep(TSoftExtended x, TSoftExtended a, TSoftExtended y,
                                  TSoftExtended b, TSoftExtended z, TSoftExtended c,
                                  TSoftExtended t) {
  return x * a + y * b + z * c + t;
}

}  // namespace soft_extended

TX87Bits ToX87Bits(const TSoftExtended& a) {
  using namespace soft_extended;
  const uint16_t sign = uint16_t(a.nSign << 15);
  if (a.nSignificand == 0) return {0, sign};
  if (a.nExponent == kSpecialExponent) return {a.nSignificand, uint16_t(sign | 0x7FFF)};
  if (a.nExponent >= kMinNormal) return {a.nSignificand, uint16_t(sign | (a.nExponent + 16383))};
  return {a.nSignificand >> (kMinNormal - a.nExponent), sign};
}

TSoftExtended FromX87Bits(TX87Bits bits) {
  using namespace soft_extended;
  const uint32_t sign = bits.nSignExponent >> 15;
  const int32_t field = bits.nSignExponent & 0x7FFF;
  if (field == 0x7FFF) return {bits.nSignificand, kSpecialExponent, sign};
  if (bits.nSignificand == 0) return Zero(sign);
  if (field == 0) return Normalised(bits.nSignificand, kMinNormal, sign);
  return {bits.nSignificand, field - 16383, sign};
}

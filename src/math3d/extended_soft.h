// The x87's extended precision computed in integers: a 64-bit significand and a wide exponent,
// every result rounded once to nearest even, as the x87 rounds at its 64-bit precision.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

struct TSoftExtended;

namespace soft_extended {

// std::bit_cast, which emscripten's libc++ lacks; its compiler and g++ have the builtin.
template <class TTo, class TFrom>
constexpr TTo BitCast(const TFrom& from) {
  return __builtin_bit_cast(TTo, from);
}

using u128 = unsigned __int128;

inline constexpr uint64_t kTopBit = uint64_t(1) << 63;
inline constexpr int32_t kMinNormal = -16382;            // the x87's smallest normal exponent
inline constexpr int32_t kMaxNormal = 16383;             // and its largest
inline constexpr int32_t kMinDenormal = kMinNormal - 63;  // the exponent of the smallest denormal
inline constexpr int32_t kZeroExponent = -32768;          // below every finite value
inline constexpr int32_t kSpecialExponent = 32767;        // infinities and NaNs
inline constexpr uint64_t kQuietBit = uint64_t(1) << 62;
inline constexpr uint64_t kIndefinite = kTopBit | kQuietBit;  // the x87's default NaN, negative

// The rare cases, out of line: denormal and overflowing results, zeros, infinities, NaNs.
TSoftExtended RoundPackSlow(uint32_t sign, int32_t e, u128 m);
TSoftExtended MultiplySpecial(TSoftExtended a, TSoftExtended b);
TSoftExtended AddSpecial(TSoftExtended a, TSoftExtended b, uint32_t negate);
TSoftExtended DivideSpecial(TSoftExtended a, TSoftExtended b);
TSoftExtended FromFloatSpecial(uint32_t bits);
TSoftExtended FromDoubleSpecial(uint64_t bits);
uint32_t ToFloatSpecial(const TSoftExtended& a);
uint64_t ToDoubleSpecial(const TSoftExtended& a);

}  // namespace soft_extended

// value = nSignificand * 2^(nExponent - 63), negated when nSign is 1. Every finite non-zero
// value, the x87's denormals included, is kept normalised (bit 63 set); a zero has significand 0
// and kZeroExponent; infinities and NaNs have kSpecialExponent and the x87's significand.
struct TSoftExtended {
  uint64_t nSignificand;
  int32_t nExponent;
  uint32_t nSign;

  TSoftExtended() = default;
  constexpr TSoftExtended(uint64_t significand, int32_t exponent, uint32_t sign)
      : nSignificand(significand), nExponent(exponent), nSign(sign) {}
  constexpr TSoftExtended(float v) {
    const uint32_t bits = soft_extended::BitCast<uint32_t>(v);
    const uint32_t field = (bits >> 23) & 0xFF;
    if (field - 1 < 0xFE) [[likely]] {
      *this = {(uint64_t(bits & 0x7FFFFF) | 0x800000) << 40, int32_t(field) - 127, bits >> 31};
    } else {
      *this = soft_extended::FromFloatSpecial(bits);
    }
  }
  constexpr TSoftExtended(double v) {
    const uint64_t bits = soft_extended::BitCast<uint64_t>(v);
    const uint32_t field = uint32_t(bits >> 52) & 0x7FF;
    if (field - 1 < 0x7FE) [[likely]] {
      *this = {((bits & 0xFFFFFFFFFFFFF) | (uint64_t(1) << 52)) << 11, int32_t(field) - 1023,
               uint32_t(bits >> 63)};
    } else {
      *this = soft_extended::FromDoubleSpecial(bits);
    }
  }
  constexpr TSoftExtended(int64_t v) {
    if (v == 0) {
      *this = {0, soft_extended::kZeroExponent, 0};
      return;
    }
    const uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    const int shift = std::countl_zero(magnitude);
    *this = {magnitude << shift, 63 - shift, v < 0 ? 1u : 0u};
  }
  constexpr TSoftExtended(int32_t v) : TSoftExtended(int64_t(v)) {}
  constexpr TSoftExtended(uint32_t v) : TSoftExtended(int64_t(v)) {}

  // To the nearest float (even on a tie), from the 64-bit value: the x87's double rounding.
  explicit operator float() const {
    if (uint32_t(nExponent + 126) <= 253) [[likely]] {
      // To nearest even: the carry out of the 40 dropped bits plus half less one plus the last
      // kept bit.
      uint64_t keep = nSignificand >> 40;
      keep += ((nSignificand & 0xFFFFFFFFFF) + 0x7FFFFFFFFF + (keep & 1)) >> 40;
      // keep's bit 23 adds the one to the exponent field; a carry out of it adds one more.
      return soft_extended::BitCast<float>((nSign << 31) + (uint32_t(nExponent + 126) << 23) + uint32_t(keep));
    }
    return soft_extended::BitCast<float>(soft_extended::ToFloatSpecial(*this));
  }
  explicit operator double() const {
    if (uint32_t(nExponent + 1022) <= 2045) [[likely]] {
      uint64_t keep = nSignificand >> 11;
      keep += ((nSignificand & 0x7FF) + 0x3FF + (keep & 1)) >> 11;
      return soft_extended::BitCast<double>((uint64_t(nSign) << 63) +
                                   (uint64_t(nExponent + 1022) << 52) + keep);
    }
    return soft_extended::BitCast<double>(soft_extended::ToDoubleSpecial(*this));
  }
  // Toward zero; a value outside the range (NaN included) gives the lowest integer, as the x87's
  // store of an integer does.
  explicit operator int32_t() const {
    if (nExponent < 0) return 0;
    if (nExponent >= 31) return INT32_MIN;
    const int32_t v = int32_t(nSignificand >> (63 - nExponent));
    return nSign ? -v : v;
  }
  explicit operator int64_t() const {
    if (nExponent < 0) return 0;
    if (nExponent >= 63) return INT64_MIN;
    const int64_t v = int64_t(nSignificand >> (63 - nExponent));
    return nSign ? -v : v;
  }
};

namespace soft_extended {

// Finite and non-zero.
inline bool IsOrdinary(const TSoftExtended& a) {
  return uint32_t(a.nExponent - kMinDenormal) <= uint32_t(kMaxNormal - kMinDenormal);
}

// 1 when the 64 bits below sig are more than half its last place, or exactly half and sig odd:
// rounding to nearest even, as the carry of rest + (half - 1) + (the last bit of sig).
inline uint64_t RoundsUp(uint64_t sig, uint64_t rest) {
  uint64_t ignored;
  return __builtin_add_overflow(rest, (kTopBit - 1) + (sig & 1), &ignored);
}

// m (bit 127 set, anything lost below folded into bit 0) times 2^(e - 127), rounded to 64 bits.
[[gnu::always_inline]] inline TSoftExtended RoundPack(uint32_t sign, int32_t e, u128 m) {
  if (e >= kMinNormal && e < kMaxNormal) [[likely]] {
    uint64_t sig = uint64_t(m >> 64);
    sig += RoundsUp(sig, uint64_t(m));
    if (sig == 0) [[unlikely]] return {kTopBit, e + 1, sign};  // rounded up to a power of two
    return {sig, e, sign};
  }
  return RoundPackSlow(sign, e, m);
}

inline int CountLeadingZeros(u128 v) {
  const uint64_t high = uint64_t(v >> 64);
  return high ? std::countl_zero(high) : 64 + std::countl_zero(uint64_t(v));
}

// WebAssembly has no 128-bit shift and no 64-bit high multiply: each 128-bit shift by a count
// that is not a constant, and each 64 by 64-bit product, is a call to a library function. There
// the operators take the 64-bit forms below; the processors with those instructions keep them.
#ifdef __wasm__
inline constexpr bool kIn64BitHalves = true;
#else
inline constexpr bool kIn64BitHalves = false;
#endif

// v shifted by s (0 to 127), in 64-bit halves.
inline u128 ShiftLeftInHalves(u128 v, uint32_t s) {
  const uint64_t high = uint64_t(v >> 64), low = uint64_t(v);
  if (s == 0) return v;
  if (s < 64) return (u128((high << s) | (low >> (64 - s))) << 64) | (low << s);
  return u128(low << (s - 64)) << 64;
}
inline u128 ShiftRightInHalves(u128 v, uint32_t s) {
  const uint64_t high = uint64_t(v >> 64), low = uint64_t(v);
  if (s == 0) return v;
  if (s < 64) return (u128(high >> s) << 64) | ((low >> s) | (high << (64 - s)));
  return high >> (s - 64);
}
inline u128 ShiftLeft(u128 v, uint32_t s) { return kIn64BitHalves ? ShiftLeftInHalves(v, s) : v << s; }
inline u128 ShiftRight(u128 v, uint32_t s) { return kIn64BitHalves ? ShiftRightInHalves(v, s) : v >> s; }

// The 128-bit product of two significands, one of them of float precision (its 40 low bits
// zero), from two 64-bit products of 32 by 24 bits.
inline u128 ProductWithNarrow(uint64_t wide, uint64_t narrowSignificand) {
  const uint64_t narrow = narrowSignificand >> 40;  // below 2^24
  // wide * narrow = p1 2^32 + p0 = mid 2^32 + (p0's low 32 bits), below 2^88; times 2^40.
  const uint64_t p0 = (wide & 0xFFFFFFFF) * narrow, p1 = (wide >> 32) * narrow;
  const uint64_t mid = p1 + (p0 >> 32);  // below 2^56
  const uint64_t rest = p0 & 0xFFFFFFFF;
  return (u128((mid << 8) | (rest >> 24)) << 64) | ((rest & 0xFFFFFF) << 40);
}

// a + b, or a - b when negate is 1.
[[gnu::always_inline]] inline TSoftExtended Add(TSoftExtended a, TSoftExtended b, uint32_t negate) {
  if (!(IsOrdinary(a) && IsOrdinary(b))) [[unlikely]] {
    if (IsOrdinary(a) && b.nSignificand == 0) return a;  // a zero term, as a translation has
    return AddSpecial(a, b, negate);
  }
  b.nSign ^= negate;
  if (a.nExponent < b.nExponent || (a.nExponent == b.nExponent && a.nSignificand < b.nSignificand)) {
    const TSoftExtended t = a;
    a = b;
    b = t;
  }
  const uint32_t d = uint32_t(a.nExponent - b.nExponent);
  // b aligned to a's last place loses no bit, as when both are products or sums of floats of
  // near exponents: the exact sum or difference fits 65 bits, and mostly needs no rounding.
  // (a normal and below the largest exponent, as RoundPack's own quick case asks.)
  if (d < 64 && (b.nSignificand & ((uint64_t(1) << d) - 1)) == 0 && a.nExponent >= kMinNormal &&
      a.nExponent < kMaxNormal) [[likely]] {
    const uint64_t aligned = b.nSignificand >> d;
    if (a.nSign == b.nSign) {
      uint64_t sum;
      if (!__builtin_add_overflow(a.nSignificand, aligned, &sum)) {
        return {sum, a.nExponent, a.nSign};
      }
      // A carry out: exact when the bit shifted out is 0, and still normal.
      if ((sum & 1) == 0 && a.nExponent + 1 < kMaxNormal) {
        return {sum >> 1 | kTopBit, a.nExponent + 1, a.nSign};
      }
    } else {
      const uint64_t difference = a.nSignificand - aligned;  // a is the larger
      if (difference == 0) return {0, kZeroExponent, 0};  // x - x is +0 when rounding to nearest
      const int shift = std::countl_zero(difference);
      if (a.nExponent - shift >= kMinNormal) {
        return {difference << shift, a.nExponent - shift, a.nSign};
      }
    }
  }
  // b lies wholly below half an ulp of a: a is the nearest value.
  if (d > 65) return a;
  // a's leading bit at 126, a carry has room at 127; b aligned below it, what falls out of the
  // 128 bits kept as a sticky bit (below any bit that can decide the rounding).
  const u128 wideA = u128(a.nSignificand) << 63;
  u128 wideB = ShiftRight(u128(b.nSignificand) << 63, d);
  if (d > 63) wideB |= (b.nSignificand & ((uint64_t(1) << (d - 63)) - 1)) != 0;
  if (a.nSign == b.nSign) {
    const u128 sum = wideA + wideB;
    const uint32_t carry = uint32_t(sum >> 127);
    return RoundPack(a.nSign, a.nExponent + int32_t(carry), carry ? sum : sum << 1);
  }
  const u128 difference = wideA - wideB;
  if (difference == 0) return {0, kZeroExponent, 0};  // x - x is +0 when rounding to nearest
  const int shift = CountLeadingZeros(difference);
  return RoundPack(a.nSign, a.nExponent + 1 - shift, ShiftLeft(difference, uint32_t(shift)));
}

}  // namespace soft_extended

[[gnu::always_inline]] inline TSoftExtended operator+(TSoftExtended a, TSoftExtended b) {
  return soft_extended::Add(a, b, 0);
}
[[gnu::always_inline]] inline TSoftExtended operator-(TSoftExtended a, TSoftExtended b) {
  return soft_extended::Add(a, b, 1);
}

[[gnu::always_inline]] inline TSoftExtended operator*(TSoftExtended a, TSoftExtended b) {
  using namespace soft_extended;
  if (!(IsOrdinary(a) && IsOrdinary(b))) [[unlikely]] return MultiplySpecial(a, b);
  // Two values of float precision (24 significant bits at most), as most products of the
  // program are: their product is exact in 48 bits, and needs no rounding.
  const int32_t e = a.nExponent + b.nExponent;
  if (((a.nSignificand | b.nSignificand) & 0xFFFFFFFFFF) == 0 && e >= kMinNormal &&
      e < kMaxNormal) [[likely]] {
    const uint64_t p = (a.nSignificand >> 40) * (b.nSignificand >> 40);  // [2^46, 2^48)
    const uint32_t top = uint32_t(p >> 47);
    return {p << (16 + (top ^ 1)), e + int32_t(top), a.nSign ^ b.nSign};
  }
  // The product of two significands lies in [2^126, 2^128): bring its leading bit to 127.
  // In 64-bit halves, one of float precision (an extended value times a float, as in the
  // projection) takes two narrower products.
  u128 p;
  if (kIn64BitHalves && (a.nSignificand & 0xFFFFFFFFFF) == 0) {
    p = ProductWithNarrow(b.nSignificand, a.nSignificand);
  } else if (kIn64BitHalves && (b.nSignificand & 0xFFFFFFFFFF) == 0) {
    p = ProductWithNarrow(a.nSignificand, b.nSignificand);
  } else {
    p = u128(a.nSignificand) * b.nSignificand;
  }
  const uint64_t high = uint64_t(p >> 64), low = uint64_t(p);
  const uint32_t top = uint32_t(high >> 63);
  const u128 normalised = top ? p : (u128(high << 1 | low >> 63) << 64) | (low << 1);
  return RoundPack(a.nSign ^ b.nSign, a.nExponent + b.nExponent + int32_t(top), normalised);
}

inline TSoftExtended operator/(TSoftExtended a, TSoftExtended b) {
  using namespace soft_extended;
  if (!(IsOrdinary(a) && IsOrdinary(b))) [[unlikely]] return DivideSpecial(a, b);
  // The quotient of the significands, scaled into [2^63, 2^64), and its remainder; the rounding
  // needs only to know whether the remainder is zero, below, at or above half the divisor.
  const bool shifted = a.nSignificand < b.nSignificand;
  uint64_t q, r, divisor;
  if (((a.nSignificand | b.nSignificand) & 0xFFFFFFFFFF) == 0) [[likely]] {
    // Both of float precision, as the program's quotients are: A 2^(63 + shifted) / D for their
    // 24 bits A and D, in two 64-bit divisions rather than one of 128 bits. A 2^40 = high D + r1
    // and r1 2^s = low D + r give A 2^(40 + s) = (high 2^s + low) D + r.
    divisor = b.nSignificand >> 40;
    const uint64_t high = a.nSignificand / divisor, r1 = a.nSignificand - high * divisor;
    const int s = 23 + int(shifted);
    const uint64_t low = (r1 << s) / divisor;
    q = (high << s) + low;
    r = (r1 << s) - low * divisor;
  } else {
    divisor = b.nSignificand;
    const u128 numerator = u128(a.nSignificand) << (63 + int(shifted));
    q = uint64_t(numerator / divisor);
    r = uint64_t(numerator - u128(q) * divisor);
  }
  const uint64_t rest = r == 0 ? 0 : r < divisor - r ? 1 : r == divisor - r ? kTopBit : kTopBit | 1;
  return RoundPack(a.nSign ^ b.nSign, a.nExponent - b.nExponent - int32_t(shifted),
                   (u128(q) << 64) | rest);
}

namespace soft_extended {

// ((x a + y b) + z c) + t as the operators give it, every product and sum rounded in turn: for
// the operands the quick case below leaves. Out of line, and by value, so that the quick case
// keeps nothing for it but its operands, and a caller's matrix does not escape.
[[gnu::noinline]] TSoftExtended AffineDotStepByStep(float x, float a, float y, float b, float z,
                                                    float c, float t);
[[gnu::noinline]] TSoftExtended AffineDotStepByStep(float x, TSoftExtended a, float y,
                                                    TSoftExtended b, float z, TSoftExtended c,
                                                    TSoftExtended t);
[[gnu::noinline]] TSoftExtended AffineDotStepByStep(TSoftExtended x, TSoftExtended a,
                                                    TSoftExtended y, TSoftExtended b,
                                                    TSoftExtended z, TSoftExtended c,
                                                    TSoftExtended t);

// A zero, or a value of 24 significant bits whose exponent lies within a float's normal range,
// as a signed integer: nSigned * 2^(nExponent - 23). A zero is {0, 0}. Anything else (a float's
// denormal, infinity or NaN, an extended value of more bits or out of that range) is
// {1, kUnusable}. Without branches, so that a matrix's terms are worked out once, before a loop.
struct TFloatTerm {
  int64_t nSigned;
  int32_t nExponent;
};
inline constexpr int32_t kUnusable = 1 << 20;

inline TFloatTerm TermOf(float v) {
  const uint32_t bits = BitCast<uint32_t>(v);
  const uint32_t field = (bits >> 23) & 0xFF;
  const int64_t negate = int64_t(int32_t(bits) >> 31);  // all ones for a negative value
  const int64_t magnitude = int64_t((bits & 0x7FFFFF) | 0x800000);
  const bool usable = field - 1 < 0xFE, zero = (bits << 1) == 0;
  return {usable ? (magnitude ^ negate) - negate : int64_t(!zero),
          usable ? int32_t(field) - 127 : zero ? 0 : kUnusable};
}

inline TFloatTerm TermOf(const TSoftExtended& v) {
  const int64_t negate = -int64_t(v.nSign);
  const bool usable =
      ((v.nSignificand & 0xFFFFFFFFFF) == 0) & (uint32_t(v.nExponent + 126) <= 253);
  const bool zero = v.nSignificand == 0;
  return {usable ? (int64_t(v.nSignificand >> 40) ^ negate) - negate : int64_t(!zero),
          usable ? v.nExponent : zero ? 0 : kUnusable};
}

// A float with its term worked out: a matrix's elements, made once before a loop of sums.
struct TFloatOperand {
  float rValue;
  TFloatTerm term;

  TFloatOperand() = default;
  TFloatOperand(float v) : rValue(v), term(TermOf(v)) {}
};
inline TFloatTerm TermOf(const TFloatOperand& v) { return v.term; }

// What the operators take of an operand.
inline float OperandOf(float v) { return v; }
inline float OperandOf(const TFloatOperand& v) { return v.rValue; }
inline const TSoftExtended& OperandOf(const TSoftExtended& v) { return v; }

// ((x a + y b) + z c) + t into *sum, bit for bit as the step-by-step sum, when the terms allow
// it (false otherwise, *sum untouched): the program's four-term sums, a point or normal through
// a matrix column, of floats of near magnitudes.
//
// Each product of two values of 24 significant bits is exact in 48: m * 2^(e - 46), |m| below
// 2^48; the term t is m * 2^(e - 46) too, with m = its 24 bits times 2^23. When the terms'
// exponents lie within 13 of the smallest, each is an integer below 2^61 in units of
// 2^(smallest - 46), and every partial sum an integer below 2^63: exact in 64 bits, so exactly
// the extended value the step-by-step addition gives, and no addition rounds. Every operand's
// exponent lies in a float's normal range, so no product or sum leaves the extended one. A zero term adds
// nothing (x + 0 is x for a sum x that is not zero): its exponent, 0 or a factor's, only narrows
// the span allowed; a zero t takes the first product's. A zero sum, whose sign the zeros before
// it decide, is left to the operators.
[[gnu::always_inline]] inline bool ExactAffineDot(TFloatTerm x, TFloatTerm a, TFloatTerm y,
                                                  TFloatTerm b, TFloatTerm z, TFloatTerm c,
                                                  TFloatTerm t, TSoftExtended* sum) {
  const int32_t e0 = x.nExponent + a.nExponent, e1 = y.nExponent + b.nExponent,
                e2 = z.nExponent + c.nExponent;
  const int32_t e3 = t.nSigned ? t.nExponent : e0;
  const int32_t unit = std::min(std::min(e0, e1), std::min(e2, e3));
  const int32_t top = std::max(std::max(e0, e1), std::max(e2, e3));
  // An unusable operand puts its term's exponent beyond 254, whatever the other factor.
  if ((top > 254) | (top - unit > 13)) [[unlikely]] return false;
  const auto term = [unit](int64_t m, int32_t e) {
    return int64_t(uint64_t(m) << (uint32_t(e - unit) & 63));
  };
  const int64_t total = term(x.nSigned * a.nSigned, e0) + term(y.nSigned * b.nSigned, e1) +
                        term(z.nSigned * c.nSigned, e2) + term(t.nSigned * (int64_t(1) << 23), e3);
  if (total == 0) [[unlikely]] return false;
  const uint64_t magnitude = total < 0 ? 0 - uint64_t(total) : uint64_t(total);
  const int lead = std::countl_zero(magnitude);
  *sum = {magnitude << lead, unit + 17 - lead, uint32_t(total < 0)};
  return true;
}

// ((x a + y b) + z c) + t, every product and sum rounded in turn: the exact sum where it holds,
// the operators elsewhere. Each operand a float or an extended value.
template <class TX, class TA>
[[gnu::always_inline]] inline TSoftExtended AffineDot(TX x, const TA& a, TX y, const TA& b,
                                                      TX z, const TA& c, const TA& t) {
  TSoftExtended sum;
  if (ExactAffineDot(TermOf(x), TermOf(a), TermOf(y), TermOf(b), TermOf(z), TermOf(c),
                     TermOf(t), &sum)) [[likely]] {
    return sum;
  }
  return AffineDotStepByStep(OperandOf(x), OperandOf(a), OperandOf(y), OperandOf(b), OperandOf(z),
                             OperandOf(c), OperandOf(t));
}

}  // namespace soft_extended

namespace soft_extended {

inline bool IsNaN(const TSoftExtended& a) {
  return a.nExponent == kSpecialExponent && a.nSignificand != kTopBit;
}

// Orders every value but NaN; both zeros are 0.
inline __int128 OrderKey(const TSoftExtended& a) {
  // A zero's exponent makes its key 0, whatever its sign.
  const __int128 magnitude =
      __int128((u128(uint32_t(a.nExponent - kZeroExponent)) << 64) | a.nSignificand);
  const __int128 negate = -__int128(a.nSign);
  return (magnitude ^ negate) - negate;
}

// The magnitude's order: exponent, then significand; both zeros are 0.
inline u128 MagnitudeKey(const TSoftExtended& a) {
  return (u128(uint32_t(a.nExponent - kZeroExponent)) << 64) | a.nSignificand;
}

// a < b (or a <= b when orEqual), neither a NaN: from the magnitudes and the signs, which a
// comparison with a constant (as most of the program's are) mostly settles when compiled.
inline bool Precedes(const TSoftExtended& a, const TSoftExtended& b, bool orEqual) {
  const u128 magnitudeA = MagnitudeKey(a), magnitudeB = MagnitudeKey(b);
  const bool bothZero = (magnitudeA | magnitudeB) == 0;
  if (a.nSign != b.nSign) return a.nSign ? !bothZero || orEqual : bothZero && orEqual;
  const u128 lower = a.nSign ? magnitudeB : magnitudeA, upper = a.nSign ? magnitudeA : magnitudeB;
  return orEqual ? lower <= upper : lower < upper;
}

}  // namespace soft_extended

inline bool operator<(const TSoftExtended& a, const TSoftExtended& b) {
  using namespace soft_extended;
  return !IsNaN(a) && !IsNaN(b) && Precedes(a, b, false);
}
inline bool operator>(const TSoftExtended& a, const TSoftExtended& b) { return b < a; }
inline bool operator<=(const TSoftExtended& a, const TSoftExtended& b) {
  using namespace soft_extended;
  return !IsNaN(a) && !IsNaN(b) && Precedes(a, b, true);
}
inline bool operator>=(const TSoftExtended& a, const TSoftExtended& b) { return b <= a; }
inline bool operator==(const TSoftExtended& a, const TSoftExtended& b) {
  using namespace soft_extended;
  return !IsNaN(a) && !IsNaN(b) && OrderKey(a) == OrderKey(b);
}
inline bool operator!=(const TSoftExtended& a, const TSoftExtended& b) { return !(a == b); }

// The integer part, toward zero, keeping the sign of a zero.
inline TSoftExtended Trunc(TSoftExtended a) {
  using namespace soft_extended;
  if (a.nExponent < 0) return {0, kZeroExponent, a.nSign};
  if (a.nExponent < 63) a.nSignificand &= ~uint64_t(0) << (63 - a.nExponent);
  return a;
}

inline bool IsFinite(const TSoftExtended& a) {
  return a.nExponent != soft_extended::kSpecialExponent;
}

// The x87's own 80-bit form, for comparing with the processor.
struct TX87Bits {
  uint64_t nSignificand;
  uint16_t nSignExponent;  // sign in bit 15, exponent biased by 16383
};
TX87Bits ToX87Bits(const TSoftExtended& a);
TSoftExtended FromX87Bits(TX87Bits bits);

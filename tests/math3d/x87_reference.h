// The processor's x87 as the reference for the integer extended precision: conversions between
// the two, operand generators chosen to break the rounding, and the run's length.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "math3d/extended_soft.h"

#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
#define VGASPIN_HAVE_X87 1
#endif

// How many times the default number of operands to run: VGASPIN_EXTENDED_TEST_ROUNDS, or 1.
inline int ExtendedTestRounds() {
  const char* value = std::getenv("VGASPIN_EXTENDED_TEST_ROUNDS");
  const int rounds = value ? std::atoi(value) : 1;
  return rounds > 0 ? rounds : 1;
}

inline std::string Hex(TX87Bits b) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", unsigned(b.nSignExponent),
                static_cast<unsigned long long>(b.nSignificand));
  return text;
}

inline bool operator==(TX87Bits a, TX87Bits b) {
  return a.nSignificand == b.nSignificand && a.nSignExponent == b.nSignExponent;
}

#ifdef VGASPIN_HAVE_X87

inline TX87Bits BitsOf(long double v) {
  TX87Bits b;
  std::memcpy(&b.nSignificand, &v, 8);
  std::memcpy(&b.nSignExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return b;
}

inline long double LongDoubleOf(TX87Bits b) {
  long double v = 0;
  std::memcpy(&v, &b.nSignificand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &b.nSignExponent, 2);
  return v;
}

inline long double LongDoubleOf(const TSoftExtended& a) { return LongDoubleOf(ToX87Bits(a)); }

// The x87's own stores of an integer, toward zero, out of range as the processor has it.
inline int32_t X87Int32(long double v) {
  int32_t i;
  asm("fisttpl %0" : "=m"(i) : "t"(v) : "st");
  return i;
}
inline int64_t X87Int64(long double v) {
  int64_t i;
  asm("fisttpll %0" : "=m"(i) : "t"(v) : "st");
  return i;
}

// The x87's quotient; a division by zero gives its infinity or NaN, which is what is compared.
__attribute__((no_sanitize("float-divide-by-zero"))) inline long double X87Divide(long double a,
                                                                                 long double b) {
  return a / b;
}

// The precision control in force: 3 is the 64-bit significand every comparison relies on.
inline int X87PrecisionControl() {
  uint16_t word;
  asm("fnstcw %0" : "=m"(word));
  return (word >> 8) & 3;
}

#endif

// Operands of every kind, from one seed, so that a failure can be run again.
class TOperandSource {
 public:
  explicit TOperandSource(uint64_t seed) : rng_(seed) {}

  uint64_t Bits() { return rng_(); }
  int Below(int n) { return int(rng_() % uint64_t(n)); }

  // A significand with its top bit and a random number of leading bits, the rest zero: products
  // of two such land on ties and carries often.
  uint64_t Significand() {
    const int kept = 1 + Below(64);
    return (Bits() | soft_extended::kTopBit) & (~uint64_t(0) << (64 - kept));
  }

  TX87Bits Normal(int field) {
    return {Significand(), uint16_t(Sign() | uint16_t(field))};
  }

  // Mostly normal values over the whole exponent range and near its ends, with denormals,
  // zeros, infinities and quiet NaNs among them.
  TX87Bits AnyExtended() {
    const int kind = Below(40);
    const uint16_t sign = Sign();
    if (kind == 0) return {0, sign};
    if (kind == 1) return {soft_extended::kTopBit, uint16_t(sign | 0x7FFF)};
    if (kind == 2) return {Significand() | soft_extended::kQuietBit, uint16_t(sign | 0x7FFF)};
    if (kind < 6) return {Significand() >> (1 + Below(63)), sign};  // a denormal
    if (kind < 10) return Normal(1 + Below(120));
    if (kind < 14) return Normal(0x7FFE - Below(120));
    if (kind < 20) return Normal(16383 - 200 + Below(400));
    return Normal(1 + Below(0x7FFE));
  }

  // A normal value whose exponent lies within reach of a's for a sum to round.
  TX87Bits Near(TX87Bits a) {
    const int field = (a.nSignExponent & 0x7FFF) + Below(141) - 70;
    return Normal(field < 1 ? 1 : field > 0x7FFE ? 0x7FFE : field);
  }

  // -a moved by a few units in its last place: sums that cancel nearly or wholly.
  TX87Bits Cancelling(TX87Bits a) {
    TX87Bits b = a;
    b.nSignExponent ^= 0x8000;
    b.nSignificand += uint64_t(Below(7)) - 3;
    if (!(b.nSignificand & soft_extended::kTopBit)) b.nSignificand = a.nSignificand;
    return b;
  }

  // Half a unit in a's last place, or a neighbour of it: sums on and beside the ties.
  TX87Bits HalfUnit(TX87Bits a) {
    const int field = (a.nSignExponent & 0x7FFF) - 64 + Below(3) - 1;
    uint64_t sig = soft_extended::kTopBit;
    if (Below(2)) sig += uint64_t(Below(5)) - 2;
    if (!(sig & soft_extended::kTopBit)) sig = ~uint64_t(0);
    return {sig, uint16_t(Sign() | uint16_t(field < 1 ? 1 : field))};
  }

  // Exponents that put a product or quotient of the two next to the overflow or the
  // denormal range.
  TX87Bits AtTheLimits(TX87Bits a, bool product) {
    const int fieldA = a.nSignExponent & 0x7FFF;
    const int target = Below(2) ? 1 + Below(70) : 0x7FFE - Below(70);
    int field = product ? target - fieldA + 16383 : fieldA - target + 16383;
    field += Below(5) - 2;
    return Normal(field < 1 ? 1 : field > 0x7FFE ? 0x7FFE : field);
  }

  float AnyFloat() {
    const uint32_t bits = uint32_t(Bits());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double AnyDouble() {
    const uint64_t bits = Bits();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

 private:
  uint16_t Sign() { return uint16_t((rng_() & 1) << 15); }
  std::mt19937_64 rng_;
};

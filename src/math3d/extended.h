// TExtended: the x87's extended precision (64-bit significand, round to nearest even) on every
// processor: the x87 itself through long double where it has one, integer arithmetic elsewhere.
#pragma once

#include <cstdint>

#include "math3d/extended_soft.h"

#if !defined(VGASPIN_PORTABLE_EXTENDED) && (defined(__x86_64__) || defined(__i386__)) && \
    __LDBL_MANT_DIG__ == 64
#define VGASPIN_X87_EXTENDED 1
#endif

#ifdef VGASPIN_X87_EXTENDED

inline constexpr bool kExtendedOnX87 = true;

// long double is the x87's 80-bit format here; the record only keeps other types out.
struct TExtended {
  long double r;

  TExtended() = default;
  constexpr TExtended(float v) : r(v) {}
  constexpr TExtended(double v) : r(v) {}
  constexpr TExtended(int32_t v) : r(v) {}
  constexpr TExtended(uint32_t v) : r(v) {}
  constexpr TExtended(int64_t v) : r(v) {}
  struct TRaw {};
  constexpr TExtended(TRaw, long double v) : r(v) {}

  // A store to a float rounds the 64-bit value once more, to 24 bits.
  explicit operator float() const { return float(r); }
  explicit operator double() const { return double(r); }
  // Toward zero; only inside the range (the callers test it first).
  explicit operator int32_t() const { return int32_t(r); }
  explicit operator int64_t() const { return int64_t(r); }
};

inline TExtended operator+(TExtended a, TExtended b) { return {TExtended::TRaw{}, a.r + b.r}; }
inline TExtended operator-(TExtended a, TExtended b) { return {TExtended::TRaw{}, a.r - b.r}; }
inline TExtended operator*(TExtended a, TExtended b) { return {TExtended::TRaw{}, a.r * b.r}; }
inline TExtended operator/(TExtended a, TExtended b) { return {TExtended::TRaw{}, a.r / b.r}; }
inline bool operator<(TExtended a, TExtended b) { return a.r < b.r; }
inline bool operator>(TExtended a, TExtended b) { return a.r > b.r; }
inline bool operator<=(TExtended a, TExtended b) { return a.r <= b.r; }
inline bool operator>=(TExtended a, TExtended b) { return a.r >= b.r; }
inline bool operator==(TExtended a, TExtended b) { return a.r == b.r; }
inline bool operator!=(TExtended a, TExtended b) { return a.r != b.r; }
inline TExtended Trunc(TExtended a) { return {TExtended::TRaw{}, __builtin_truncl(a.r)}; }
inline bool IsFinite(TExtended a) { return __builtin_isfinite(a.r); }

// A matrix element as AffineDot takes it most quickly: here the extended value.
using TMatrixOperand = TExtended;

// ((x a + y b) + z c) + t, each product and sum rounded in turn; x, y, z floats or extended
// values, and so a, b, c, t.
template <class TX, class TA>
inline TExtended AffineDot(TX x, TA a, TX y, TA b, TX z, TA c, TA t) {
  return TExtended(x) * TExtended(a) + TExtended(y) * TExtended(b) +
         TExtended(z) * TExtended(c) + TExtended(t);
}

#else

inline constexpr bool kExtendedOnX87 = false;
using TExtended = TSoftExtended;

// A matrix element as AffineDot takes it most quickly: the float with its integer term.
using TMatrixOperand = soft_extended::TFloatOperand;

// ((x a + y b) + z c) + t, each product and sum rounded in turn; of floats of near magnitudes
// (or extended values holding such floats, or matrix operands), in one exact sum.
using soft_extended::AffineDot;

#endif

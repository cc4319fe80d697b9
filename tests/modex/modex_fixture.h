// What the Mode X tests share: a machine in 320x400 Mode X, plane reads and the I/O log in words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/machine.h"
#include "host/host.h"
#include "modex/modex.h"
#include "platform/platform.h"

// The machine as the program's start-up leaves it: mode 13h unchained, one scan line a row.
using ModeXTest = vgaspin_test::ModeXMachineTest;

using vgaspin_test::PagePixel;
using vgaspin_test::PlaneByte;

// One event as text, so that a mismatch prints both sequences readably. Memory writes carry
// the Map Mask in force; port events do not (it is not theirs).
inline std::string Describe(const TIoEvent& e) {
  static const char* const kKinds[] = {"OutByte", "OutWord", "InByte", "PokeByte",
                                       "PokeWord", "PeekByte", "FillBytes", "FillWords"};
  char text[96];
  const int kind = int(e.eKind);
  switch (e.eKind) {
    case EIoKind::OutByte:
    case EIoKind::InByte:
      std::snprintf(text, sizeof text, "%s %03X %02X", kKinds[kind], e.nAddress, e.nValue);
      break;
    case EIoKind::OutWord:
      std::snprintf(text, sizeof text, "%s %03X %04X", kKinds[kind], e.nAddress, e.nValue);
      break;
    case EIoKind::PeekByte:
      std::snprintf(text, sizeof text, "%s %u", kKinds[kind], e.nAddress);
      break;
    case EIoKind::PokeByte:
    case EIoKind::PokeWord:
      std::snprintf(text, sizeof text, "%s %u=%X mask %X", kKinds[kind], e.nAddress, e.nValue,
                    e.nMapMask);
      break;
    case EIoKind::FillBytes:
    case EIoKind::FillWords:
      std::snprintf(text, sizeof text, "%s %u=%X x%u mask %X", kKinds[kind], e.nAddress, e.nValue,
                    e.nCount, e.nMapMask);
      break;
  }
  return text;
}

inline std::vector<std::string> Describe(const std::vector<TIoEvent>& events) {
  std::vector<std::string> out;
  for (const TIoEvent& e : events) out.push_back(Describe(e));
  return out;
}

struct TPixel {
  int x, y;
  bool operator==(const TPixel&) const = default;
};
inline void PrintTo(const TPixel& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

// The pixels that single-plane byte writes of the log set, in the order written, as (x, y)
// of the page at `page`.
inline std::vector<TPixel> PlottedPixels(const std::vector<TIoEvent>& events, uint16_t page = 0) {
  std::vector<TPixel> out;
  for (const TIoEvent& e : events) {
    if (e.eKind != EIoKind::PokeByte) continue;
    const int plane = __builtin_ctz(e.nMapMask | 0x10);
    const int at = uint16_t(e.nAddress - page);
    out.push_back({4 * (at % 80) + plane, at / 80});
  }
  return out;
}

// How the Mode X code writes the VGA's indexed registers; shared by its source files only.
#pragma once

#include <cstdint>

// One 16-bit output to an index port: the low byte selects the register, the high byte is
// what goes into it.
constexpr uint16_t RegisterWord(uint8_t index, uint8_t value) {
  return uint16_t(value << 8 | index);
}

inline constexpr uint8_t kAllPlanes = 0x0F;

// The scan-out's addressing: byte, word and doubleword mode, start addresses at the top of the
// 64 KB, row offsets, against the address counter worked out pixel by pixel over the planes.
#include <gtest/gtest.h>

#include "host/host.h"
#include "platform/platform.h"

namespace {

enum class EAddressing { Byte, Word, Doubleword };

const char* Name(EAddressing a) { return a == EAddressing::Byte ? "byte" : a == EAddressing::Word ? "word" : "doubleword"; }

void WriteCrtc(uint8_t index, uint8_t value) {
  OutPortByte(kPortCrtcIndex, index);
  OutPortByte(kPortCrtcData, value);
}

// Every byte of every plane a value of its own (as far as 8 bits go), so that a wrong cell or
// plane shows.
uint8_t PatternByte(uint32_t cell, int plane) { return uint8_t(cell * 7 + (cell >> 8) * 13 + plane * 61); }

TEST(ScanOut, AddressingModesWrapAtTheTopOfTheirMemory) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  for (uint32_t cell = 0; cell < kPlaneSize; ++cell) {
    uint32_t bytes = 0;
    for (int plane = 0; plane < 4; ++plane) bytes |= uint32_t(PatternByte(cell, plane)) << (8 * plane);
    gVga.naVram[cell] = bytes;
  }
  const uint16_t kStarts[] = {0x0000, 0x7FF0, 0x3FFF, 0xFFB0, 0xFFEF, 0xFFFF};
  const uint8_t kOffsets[] = {0, 1, 40, 255};
  for (EAddressing addressing : {EAddressing::Byte, EAddressing::Word, EAddressing::Doubleword}) {
    // Underline Location bit 6: doubleword; Mode Control bit 6: byte (clear: word).
    WriteCrtc(kCrtcUnderline, addressing == EAddressing::Doubleword ? 0x40 : 0x00);
    WriteCrtc(kCrtcModeControl, addressing == EAddressing::Byte ? 0xE3 : 0xA3);
    const int shift = addressing == EAddressing::Byte ? 0 : addressing == EAddressing::Word ? 1 : 2;
    for (uint16_t start : kStarts) {
      WriteCrtc(kCrtcStartHigh, uint8_t(start >> 8));
      WriteCrtc(kCrtcStartLow, uint8_t(start));
      for (uint8_t offset : kOffsets) {
        WriteCrtc(kCrtcOffset, offset);
        const TShownPicture& shown = ScanOutPicture();
        ASSERT_EQ(shown.nWidth, 320);
        ASSERT_EQ(shown.nRows, 200);
        int wrong = 0;
        for (int y = 0; y < shown.nRows && wrong < 3; ++y) {
          for (int x = 0; x < shown.nWidth && wrong < 3; ++x) {
            // The address counter: the start, 2 x Offset a row, one a character clock of four
            // pixels, 16 bits; the mode shifts it into the memory address, again 16 bits.
            const uint32_t counter = (start + uint32_t(y) * 2u * offset + uint32_t(x / 4)) & 0xFFFF;
            const uint32_t cell = (counter << shift) & 0xFFFF;
            const uint8_t expected = PatternByte(cell, x % 4);
            const uint8_t got = shown.pPixels[size_t(y) * 320 + size_t(x)];
            if (got != expected) {
              ++wrong;
              ADD_FAILURE() << Name(addressing) << " mode, start 0x" << std::hex << start << std::dec << ", offset "
                            << int(offset) << ": pixel (" << x << ", " << y << ") expected " << int(expected)
                            << " (cell 0x" << std::hex << cell << std::dec << ", plane " << x % 4 << "), got "
                            << int(got);
            }
          }
        }
      }
    }
  }
}

}  // namespace

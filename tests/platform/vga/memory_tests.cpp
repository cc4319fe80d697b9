// Video memory through the window: Map Mask, Read Map Select, chained and unchained, string stores.
#include <gtest/gtest.h>

#include "host/host.h"
#include "platform/platform.h"

namespace {

// Starts every test in mode 13h with its planes unchained; tests that need chained addressing
// switch it back on themselves.
class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    BiosSetMode(kBiosModeMCGA);
    // A word written to an index port carries the index in its low byte and the data in its high
    // byte: register 4 gets 6. It must follow the mode set, which turns chain-4 on.
    OutPortWord(kPortSeqIndex, 0x0604);  // Memory Mode: chain-4 off
  }
  static uint8_t Plane(uint16_t offset, int plane) { return uint8_t(gVga.naVram[offset] >> (8 * plane)); }
};

TEST_F(Memory, MapMaskSelectsEveryPlaneCombination) {
  for (unsigned mask = 0; mask < 16; ++mask) {
    // Puts 0x11 in all four planes first, so that a plane left out by the mask can be told from
    // one that was written. With mask 5, planes 0 and 2 become 0xA5 and planes 1 and 3 keep 0x11.
    OutPortWord(kPortSeqIndex, 0x0F02);
    PokeVideoByte(100, 0x11);
    OutPortWord(kPortSeqIndex, uint16_t(mask << 8 | kSeqMapMask));
    PokeVideoByte(100, 0xA5);
    for (int plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(Plane(100, plane), (mask >> plane) & 1 ? 0xA5 : 0x11) << "mask " << mask << " plane " << plane;
    }
  }
}

TEST_F(Memory, ReadMapSelectPicksThePlaneRead) {
  // Each plane holds a different byte, from 0x11 in plane 0 to 0x44 in plane 3, so reading the
  // wrong plane shows.
  gVga.naVram[7] = 0x44332211;
  for (int plane = 0; plane < 4; ++plane) {
    OutPortWord(kPortGcIndex, uint16_t(plane << 8 | kGcReadMapSelect));
    EXPECT_EQ(PeekVideoByte(7), 0x11 * (plane + 1));
  }
}

TEST_F(Memory, WordWriteStoresLowByteFirstAndWraps) {
  OutPortWord(kPortSeqIndex, 0x0F02);
  // The low byte 0x11 goes to the last cell and the high byte 0x22 wraps to cell 0. With all
  // planes enabled, each byte is repeated four times in its cell.
  PokeVideoWord(0xFFFF, 0x2211);
  EXPECT_EQ(gVga.naVram[0xFFFF], 0x11111111u);
  EXPECT_EQ(gVga.naVram[0], 0x22222222u);
}

TEST_F(Memory, StringStoresEqualSingleWrites) {
  struct Case { uint16_t offset; uint32_t count; uint8_t mask; bool words; };
  // For words, count is in words, so each one covers two cells. 40 bytes from 0xFFF0 fill the last
  // 16 cells and then cells 0 to 23; 3 words from 0xFFFE end at cell 3. A count of 0 must write
  // nothing.
  const Case cases[] = {{10, 5, 0x0F, false}, {0xFFF0, 40, 0x05, false}, {6400, 9599, 0x0F, true},
                        {0xFFFE, 3, 0x0A, true}, {0, 0, 0x0F, true}};
  for (const Case& c : cases) {
    ResetMachine();
    BiosSetMode(kBiosModeMCGA);
    OutPortWord(kPortSeqIndex, 0x0604);
    OutPortWord(kPortSeqIndex, uint16_t(c.mask << 8 | kSeqMapMask));
    for (uint32_t i = 0; i < c.count; ++i) {
      if (c.words) PokeVideoWord(uint16_t(c.offset + 2 * i), 0x6666);
      else PokeVideoByte(uint16_t(c.offset + i), 0x66);
    }
    // A copy, because the machine is reset before the fill runs. Both passes repeat the same
    // setup, so only the way of writing differs.
    std::vector<uint32_t> expected(gVga.naVram, gVga.naVram + kPlaneSize);
    ResetMachine();
    BiosSetMode(kBiosModeMCGA);
    OutPortWord(kPortSeqIndex, 0x0604);
    OutPortWord(kPortSeqIndex, uint16_t(c.mask << 8 | kSeqMapMask));
    if (c.words) FillVideoWords(c.offset, 0x6666, c.count);
    else FillVideoBytes(c.offset, 0x66, c.count);
    // Compares the whole of video memory, which also catches a fill that writes outside its run.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), gVga.naVram))
        << "offset " << c.offset << " count " << c.count;
  }
}

TEST_F(Memory, ChainedAddressingUsesEveryFourthBytePerPlane) {
  OutPortWord(kPortSeqIndex, 0x0E04);  // chain-4 on, as mode 13h
  OutPortWord(kPortSeqIndex, 0x0F02);
  // The low two bits of the address choose the plane and the rest the cell: 321 is plane 1 of cell
  // 320.
  PokeVideoByte(321, 9);  // pixel (1, 1) of mode 13h
  EXPECT_EQ(Plane(320, 1), 9);
  EXPECT_EQ(PeekVideoByte(321), 9);
  const TShownPicture& shown = ScanOutPicture();
  ASSERT_EQ(shown.nRows, 200);
  EXPECT_EQ(shown.pPixels[320 + 1], 9);
}

// Plane n is byte n of a cell's value, whatever the processor's byte order: chained writes,
// masked unchained writes, reads and the scan-out agree on which pixel each plane is.
TEST_F(Memory, EveryPathAgreesWhichPlaneIsWhichPixel) {
  OutPortWord(kPortSeqIndex, 0x0E04);  // chain-4 on, as mode 13h
  OutPortWord(kPortSeqIndex, 0x0F02);
  for (uint16_t x = 0; x < 4; ++x) PokeVideoByte(x, uint8_t(0x10 + x));
  EXPECT_EQ(gVga.naVram[0], 0x13121110u);
  for (uint16_t x = 0; x < 4; ++x) EXPECT_EQ(PeekVideoByte(x), 0x10 + x) << "pixel " << x;
  const TShownPicture& shown = ScanOutPicture();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(shown.pPixels[x], 0x10 + x) << "pixel " << x;
  OutPortWord(kPortSeqIndex, 0x0604);  // chain-4 off
  // With chaining off the map mask alone selects the plane, so the write to offset 0 changes pixel
  // 2 only.
  OutPortWord(kPortSeqIndex, 0x0402);  // plane 2 alone
  PokeVideoByte(0, 0x77);
  // Chained again, so that the low address bits pick the plane of each read; pixel 1 must still
  // hold its first value.
  OutPortWord(kPortSeqIndex, 0x0E04);
  EXPECT_EQ(PeekVideoByte(2), 0x77);
  EXPECT_EQ(PeekVideoByte(1), 0x11);
}

TEST_F(Memory, UnchainedByteModeShowsPlanesSideBySide) {
  OutPortWord(kPortCrtcIndex, 0x0014);  // doubleword addressing off
  // In byte addressing the scan-out moves on one cell for every four pixels, which matches 80
  // bytes a row in unchained memory.
  OutPortWord(kPortCrtcIndex, 0xE317);  // byte addressing
  OutPortWord(kPortSeqIndex, 0x0202);   // plane 1
  // Row 10, byte 5 of a page that starts at 32000. The start address set below must match, or the
  // pixel would appear in another row.
  PokeVideoByte(uint16_t(32000 + 80 * 10 + 5), 77);
  OutPortByte(kPortCrtcIndex, kCrtcStartHigh);
  OutPortByte(kPortCrtcData, 32000 >> 8);
  OutPortByte(kPortCrtcIndex, kCrtcStartLow);
  OutPortByte(kPortCrtcData, 32000 & 0xFF);
  const TShownPicture& shown = ScanOutPicture();
  EXPECT_EQ(shown.wStart, 32000);
  EXPECT_EQ(shown.pPixels[10 * 320 + 21], 77);  // plane 1 of byte 5 is pixel x = 21
}

TEST_F(Memory, BiosModeSetClearsMemory) {
  // Enables all four planes, so the mode set has to clear each of them for the cell to read 0.
  OutPortWord(kPortSeqIndex, 0x0F02);
  PokeVideoByte(5, 1);
  BiosSetMode(kBiosModeMCGA);
  EXPECT_EQ(gVga.naVram[5], 0u);
}

}  // namespace

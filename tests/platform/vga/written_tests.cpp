// Where video memory was written, against what the scan-out reads: every write marks the blocks
// of the cells it changes and no block outside the cells it addresses, and the shown picture's
// blocks hold every cell the scan-out reads, in every addressing mode and at the top of memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../support/machine.h"

namespace {

using vgaspin_test::CellMarked;
using vgaspin_test::FirstMarkOutside;
using vgaspin_test::FirstUnmarkedChange;
using vgaspin_test::ForgetVideoWrites;
using vgaspin_test::VideoMemory;

std::vector<bool> MarkedBlocks(const uint8_t* blocks) {
  std::vector<bool> marked(kWrittenBlocks);
  for (size_t b = 0; b < marked.size(); ++b) marked[b] = blocks[b] != 0;
  return marked;
}

// The blocks of a run of cells, one cell at a time.
std::vector<bool> BlocksOfCells(uint32_t first, uint32_t count) {
  std::vector<bool> marked(kWrittenBlocks);
  for (uint32_t i = 0; i < count && i < kPlaneSize; ++i) marked[(first + i) % kPlaneSize / kWrittenBlockCells] = true;
  return marked;
}

TEST(WrittenBlocks, ARunMarksTheBlocksOfItsCellsWrappingAtTheTop) {
  const uint32_t kFirsts[] = {0, 1, 255, 256, 16383, 16384, 31999, 32000, 65280, 65535};
  const uint32_t kCounts[] = {0, 1, 2, 255, 256, 257, 16385, 32000, 65535, 65536, 70000};
  for (uint32_t first : kFirsts) {
    for (uint32_t count : kCounts) {
      uint8_t blocks[kWrittenBlocks] = {};
      MarkCellBlocks(blocks, first, count);
      EXPECT_EQ(MarkedBlocks(blocks), BlocksOfCells(first, count)) << "cells " << first << " + " << count;
    }
  }
}

// A machine in mode 13h, its planes chained or not, every cell 0x33 in all planes, no mark.
void PrepareMemory(bool chained) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  if (!chained) OutPortWord(kPortSeqIndex, 0x0604);  // Memory Mode: chain-4 off
  for (uint32_t& cell : gVga.naVram) cell = 0x33333333u;
  ForgetVideoWrites();
}

void SetMapMask(uint8_t mask) { OutPortWord(kPortSeqIndex, uint16_t(mask << 8 | kSeqMapMask)); }

TEST(WrittenBlocks, EveryWriteMarksTheCellsItChangesAndOnlyTheCellsItAddresses) {
  struct TCase {
    const char* szName;
    bool bChained;
    std::function<void()> write;
    uint32_t nFirst, nCount;  // the cells the write addresses, which its marks must not leave
  };
  const TCase cases[] = {
      {"byte", false, [] { PokeVideoByte(0x7D00, 0x5A); }, 0x7D00, 1},
      {"byte at the top", false, [] { PokeVideoByte(0xFFFF, 0x5A); }, 0xFFFF, 1},
      {"byte, two planes", false, [] { SetMapMask(0x05); PokeVideoByte(32000, 0x5A); }, 32000, 1},
      {"byte, logged", false, [] { StartIoLog(); PokeVideoByte(31999, 0x5A); StopIoLog(); }, 31999, 1},
      {"byte, chained", true, [] { PokeVideoByte(0x7D03, 0x5A); }, 0x7D00, 4},
      {"word across the top", false, [] { PokeVideoWord(0xFFFF, 0x1234); }, 0xFFFF, 2},
      {"word across the top, chained", true, [] { PokeVideoWord(0xFFFF, 0x1234); }, 0xFFFC, 5},
      {"bytes across the top", false, [] { FillVideoBytes(0xFF00, 7, 0x300); }, 0xFF00, 0x300},
      {"bytes, two planes", false, [] { SetMapMask(0x0A); FillVideoBytes(32000, 7, 32000); }, 32000, 32000},
      {"bytes, logged", false, [] { StartIoLog(); FillVideoBytes(100, 7, 80); StopIoLog(); }, 100, 80},
      {"bytes, chained", true, [] { FillVideoBytes(0x1001, 7, 3000); }, 0x1000, 3001},
      {"words of one byte", false, [] { FillVideoWords(32000, 0x0909, 16000); }, 32000, 32000},
      {"words of two bytes across the top", false, [] { FillVideoWords(0xFFF0, 0x0102, 20); }, 0xFFF0, 40},
      {"words, chained", true, [] { FillVideoWords(0x2002, 0x0909, 100); }, 0x2000, 202},
      {"words over all memory", false, [] { FillVideoWords(0, 0, 32768); }, 0, kPlaneSize},
      {"mode set", false, [] { BiosSetMode(kBiosModeMCGA); }, 0, kPlaneSize},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.szName);
    PrepareMemory(c.bChained);
    const std::vector<uint32_t> before = VideoMemory();
    c.write();
    ASSERT_NE(VideoMemory(), before) << "the case writes nothing";
    EXPECT_EQ(FirstUnmarkedChange(before), -1) << "a changed cell left unmarked";
    EXPECT_EQ(FirstMarkOutside(c.nFirst, c.nCount), -1) << "a block marked that the write does not address";
  }
}

// Every byte of every plane a value of its own (as far as 8 bits go).
void FillPattern() {
  for (uint32_t cell = 0; cell < kPlaneSize; ++cell) gVga.naVram[cell] = cell * 0x9E3779B1u;
}

void WriteCrtc(uint8_t index, uint8_t value) {
  OutPortByte(kPortCrtcIndex, index);
  OutPortByte(kPortCrtcData, value);
}

// Changes every cell of each block the shown blocks leave out, one block at a time: the picture
// must stay the same. Where the shape is a Mode X page, the shown blocks must be just its own.
TEST(WrittenBlocks, TheShownBlocksHoldEveryCellTheScanOutReads) {
  struct TShape {
    const char* szName;
    std::function<void()> set;
    int nExactFirst = -1;  // when not -1, the shown blocks are exactly those of these cells
    uint32_t nExactCount = 0;
  };
  const TShape shapes[] = {
      {"Mode X, page 0", [] { XSetVisibleScreen(kPage0); }, kPage0, kPageSize},
      {"Mode X, page 1", [] { XSetVisibleScreen(kPage1); }, kPage1, kPageSize},
      {"Mode X, 480 rows", [] { XSetSquarePixels(); XSetVisibleScreen(kPage0); }, kPage0, 480 * kRowBytes},
      {"Mode X, two scan lines a row", [] { XSetNormalRes(); XSetVisibleScreen(kPage1); }, kPage1, 200 * kRowBytes},
      {"Mode X, four scan lines a row", [] { XSetLowRes(); }, kPage0, 100 * kRowBytes},
      {"Mode X, scrolled past the top", [] { XSetVisibleScreen(0xFFB0); }, 0xFFB0, kPageSize},
      {"Mode X, scrolled by a column", [] { XSetScreenPosition(3, 17); }, 17 * kRowBytes + 3, kPageSize},
      {"rows of one repeated (Offset 0)", [] { WriteCrtc(kCrtcOffset, 0); }},
      {"rows wider apart than a row (Offset 255)", [] { WriteCrtc(kCrtcOffset, 255); }},
      {"word mode", [] { WriteCrtc(kCrtcModeControl, 0xA3); XSetVisibleScreen(0x7FF0); }},
      {"mode 13h", [] { UnsetXMode(); XSetNormalRes(); }},
      {"mode 13h at the top", [] { UnsetXMode(); XSetNormalRes(); XSetVisibleScreen(0xFFEF); }},
      {"text", [] { BiosSetMode(kBiosModeText); }, 0, 0},
  };
  for (const TShape& shape : shapes) {
    SCOPED_TRACE(shape.szName);
    vgaspin_test::BringUpModeX();
    shape.set();
    uint8_t shown[kWrittenBlocks];
    ShownVideoBlocks(shown);
    const std::vector<bool> marked = MarkedBlocks(shown);
    if (shape.nExactFirst >= 0) {
      EXPECT_EQ(marked, BlocksOfCells(uint32_t(shape.nExactFirst), shape.nExactCount));
    }
    FillPattern();
    const TShownPicture& picture = ScanOutPicture();
    const std::vector<uint8_t> seen(picture.pPixels, picture.pPixels + size_t(picture.nWidth) * picture.nRows);
    for (uint32_t block = 0; block < marked.size(); ++block) {
      if (marked[block]) continue;
      uint32_t* cells = gVga.naVram + block * kWrittenBlockCells;
      for (uint32_t i = 0; i < kWrittenBlockCells; ++i) cells[i] = ~cells[i];
      const TShownPicture& now = ScanOutPicture();
      ASSERT_TRUE(std::equal(seen.begin(), seen.end(), now.pPixels))
          << "cells " << block * kWrittenBlockCells << " + 256 are read but not in the shown blocks";
      for (uint32_t i = 0; i < kWrittenBlockCells; ++i) cells[i] = ~cells[i];
    }
  }
  ResetMachine();
}

}  // namespace

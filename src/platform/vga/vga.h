// The modelled VGA as the host and the tests see it: its state, timing and what it scans out.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/vga/registers.h"
#include "platform/vga/state.h"

// The pixels of `count` cells, plane 0 first in each: a cell holds plane n in its bits 8n to
// 8n + 7, which is memory order only on a little-endian processor.
inline void CopyCellPixels(uint8_t* pOut, const uint32_t* pCells, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(pOut, pCells, 4 * count);
  } else {
    for (size_t i = 0; i < count; ++i) {
      for (int plane = 0; plane < 4; ++plane) pOut[4 * i + plane] = uint8_t(pCells[i] >> (8 * plane));
    }
  }
}

// Power-on state of the adapter: text-mode registers and palette, memory and DAC zero.
void ResetVga();

// Display timing derived from the registers.
struct TVgaTiming {
  double rDotClockHz;
  int nDotsPerLine;
  int nLinesPerFrame;
  int nRetraceStartLine;
  int nRetraceLines;
  int nDisplayLines;
  int nScanLinesPerRow;
  double RefreshHz() const { return rDotClockHz / (double(nDotsPerLine) * nLinesPerFrame); }
  int64_t FrameNs() const;
  int64_t LineNs() const;
};
TVgaTiming CurrentTiming();

// What one retrace shows: the page at the start address through the DAC.
struct TShownPicture {
  uint8_t nMode;
  uint16_t wStart;
  int nWidth;  // pixels
  int nRows;   // pixel rows shown
  int nScanLinesPerRow;
  double rRefreshHz;
  const uint8_t* pPixels;   // nWidth * nRows colour indices, row after row
  const uint8_t (*pDac)[3]; // 256 entries of 6-bit levels
};
// The most pixels a picture has: 80 character clocks of four pixels, 480 rows.
constexpr size_t kMaxPicturePixels = 320 * 480;
// Builds the picture shown now into buffers owned by the machine (valid until the next call).
const TShownPicture& ScanOutPicture();
// The same with its pixels scanned out into pPixels (kMaxPicturePixels bytes), which the
// picture points to; the rest is the machine's, valid until the next call.
const TShownPicture& ScanOutPictureInto(uint8_t* pPixels);
// The same without its pixels (pPixels null), for whoever needs only the mode, start address,
// shape and DAC; costs no scan-out.
const TShownPicture& ScanOutPictureShape();

// The blocks of cells [first, first + count) set in `blocks` (kWrittenBlocks flags), wrapping at
// the top of the 64 KB as the adapter's addresses do; 65536 cells or more are all of them.
inline void MarkCellBlocks(uint8_t* blocks, uint32_t first, uint32_t count) {
  if (count == 0) return;
  if (count >= kPlaneSize) {
    std::memset(blocks, 1, kWrittenBlocks);
    return;
  }
  first %= kPlaneSize;
  const uint32_t a = first / kWrittenBlockCells, b = (first + count - 1) / kWrittenBlockCells;
  if (b >= kWrittenBlocks) {  // past the top: on from block 0
    std::memset(blocks + a, 1, kWrittenBlocks - a);
    std::memset(blocks, 1, b - kWrittenBlocks + 1);
    return;
  }
  std::memset(blocks + a, 1, b - a + 1);
}

// The scan-outs made since the start, for the tests and benchmarks.
uint64_t ScanOutCount();
// The blocks of video memory (kWrittenBlocks flags, as in gnaVramWritten) that the picture shown
// now reads: none in text mode, whose picture has no pixels.
void ShownVideoBlocks(uint8_t* pBlocks);
// Whether a write since the last call landed in the memory the picture shown now reads, and
// forgets the writes. The caller looks again whenever the registers that shape the picture
// change: until then the shown memory is the same.
bool TakeWritesIntoShown();
// 32-bit 0xAARRGGBB pixels of the picture, each 6-bit level v widened to (v << 2) | (v >> 4).
void PictureToRgb32(const TShownPicture& picture, uint32_t* pOut);
inline uint8_t WidenLevel(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

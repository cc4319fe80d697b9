// The fill of triangles that reach beyond the page.
#include "engine/clip.h"

#include <algorithm>

#include "modex/modex.h"

inline constexpr int32_t kPageWidth = 320;

void FillClippedTriangle(const NPoint32* corners, uint8_t colour, uint16_t page) {
  // The first crossing of each page row while it waits for its partner. A triangle crosses
  // every row from its top to its bottom exactly twice, so the rows are all free again after it.
  int64_t waitingX[kScanRows];
  bool waiting[kScanRows];

  int32_t minY = corners[0].y;
  int32_t maxY = corners[0].y;
  for (int k = 1; k < 3; ++k) {
    minY = std::min(minY, corners[k].y);
    maxY = std::max(maxY, corners[k].y);
  }
  if (maxY < 0 || minY >= kScanRows) return;
  const int32_t firstRow = std::max<int32_t>(minY, 0);
  const int32_t lastRow = std::min<int32_t>(maxY, kScanRows - 1);
  std::fill(waiting + firstRow, waiting + lastRow + 1, false);

  NPoint32 previous = corners[2];
  for (int k = 0; k < 3; ++k) {
    const NPoint32 current = corners[k];
    const NPoint32 top = previous.y > current.y ? current : previous;
    const NPoint32 bottom = previous.y > current.y ? previous : current;
    previous = current;
    if (top.y == bottom.y) continue;  // horizontal edges cross no row

    // Everything in 1/64 pixel as the polygon fill carries it. The walked x stays between the
    // two ends' x (the truncated slope only drifts it toward the top end), so no product below
    // leaves 64 bits.
    const int64_t topX = int64_t(top.x) * 64;
    const int64_t slope = (int64_t(bottom.x) * 64 - topX) / (int64_t(bottom.y) - top.y);
    const int64_t end = bottom.y == maxY ? int64_t(bottom.y) + 1 : int64_t(bottom.y);
    const int64_t rowFrom = std::max<int64_t>(top.y, 0);
    const int64_t rowTo = std::min<int64_t>(end, kScanRows);
    for (int64_t row = rowFrom; row < rowTo; ++row) {
      const int64_t px = (topX + (row - top.y) * slope) >> 6;  // floor, as the fill's shift
      if (!waiting[row]) {
        waitingX[row] = px;
        waiting[row] = true;
        continue;
      }
      waiting[row] = false;
      const int64_t left = std::max<int64_t>(std::min(px, waitingX[row]), 0);
      const int64_t right = std::min<int64_t>(std::max(px, waitingX[row]), kPageWidth - 1);
      if (left <= right) XPutHLine(int16_t(left), int16_t(right), int16_t(row), colour, page);
    }
  }
}

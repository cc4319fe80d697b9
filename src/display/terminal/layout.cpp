// The terminal's size in cells and pixels, and the 4:3 area of cells the picture takes.
#include <sys/ioctl.h>

#include <algorithm>

#include "display/terminal/terminal.h"

TTerminalSize ReadTerminalSize(int fd, const TTerminalAbilities& abilities) {
  TTerminalSize size;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.nCols = ws.ws_col;
    size.nRows = ws.ws_row;
  }
  // The cell's pixels: the kernel's record where the terminal keeps it, else its replies.
  if (ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row && ws.ws_col > 0 && ws.ws_row > 0 &&
      ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
    size.nCellWidth = ws.ws_xpixel / ws.ws_col;
    size.nCellHeight = ws.ws_ypixel / ws.ws_row;
  } else if (abilities.nCellWidth > 0 && abilities.nCellHeight > 0) {
    size.nCellWidth = abilities.nCellWidth;
    size.nCellHeight = abilities.nCellHeight;
  } else if (abilities.nWindowWidth > 0 && abilities.nWindowHeight > 0) {
    size.nCellWidth = std::max(1, abilities.nWindowWidth / size.nCols);
    size.nCellHeight = std::max(1, abilities.nWindowHeight / size.nRows);
  }
  // No more than a picture can use, whatever the terminal reports: blocks draw a pixel a column
  // and two a row, and an 8K screen is more than any sixel or kitty picture needs. Beyond that
  // the picture's strings only grow (a terminal reporting 20000x20000 cells asks gigabytes).
  size.nCols = std::min(size.nCols, kMaxTerminalCols);
  size.nRows = std::min(size.nRows, kMaxTerminalRows);
  size.nCellWidth = std::clamp(size.nCellWidth, 1, std::max(1, kMaxTerminalPixelsAcross / size.nCols));
  size.nCellHeight = std::clamp(size.nCellHeight, 1, std::max(1, kMaxTerminalPixelsDown / size.nRows));
  return size;
}

TCellArea PictureCells(const TTerminalSize& size, int nRows) {
  nRows = std::clamp(nRows, 1, size.nRows);
  const int64_t width = int64_t(size.nCols) * size.nCellWidth;
  const int64_t height = int64_t(nRows) * size.nCellHeight;
  TCellArea area{0, 0, size.nCols, nRows};
  if (width * 3 >= height * 4) {
    // As tall as it can be; the width in whole cells nearest to 4:3.
    area.nCols = int((height * 4 * 2 + 3 * size.nCellWidth) / (6 * int64_t(size.nCellWidth)));
  } else {
    area.nRows = int((width * 3 * 2 + 4 * size.nCellHeight) / (8 * int64_t(size.nCellHeight)));
  }
  area.nCols = std::clamp(area.nCols, 1, size.nCols);
  area.nRows = std::clamp(area.nRows, 1, nRows);
  area.nCol = (size.nCols - area.nCols) / 2;
  area.nRow = (nRows - area.nRows) / 2;
  return area;
}

// Building PCX files byte by byte for the loader tests, and a machine in Mode X to load them into.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/machine.h"
#include "../support/program.h"
#include "modex/modex.h"
#include "pcx/pcx.h"
#include "host/host.h"

namespace pcx_test {

// The 128-byte header of a standard 256-colour file of the given size.
inline TPCXHeader Header(int width, int height) {
  TPCXHeader header{};
  header.manufacturer = 10;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xMax = uint16_t(width - 1);
  header.yMax = uint16_t(height - 1);
  header.nPlanes = 1;
  header.bytesPerLine = uint16_t((width + 1) & ~1);
  return header;
}

// The header as it lies in a file: its 16-bit fields little-endian, whatever the processor.
inline std::string HeaderBytes(TPCXHeader header) {
  HeaderByteOrder(&header);
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

// Rows of pixels as a standard encoder writes them: each line padded to bytesPerLine with pad,
// every byte a literal or, from 0xC0 up, a run of one.
inline std::string EncodeRows(const std::vector<std::vector<uint8_t>>& rows, int bytesPerLine, uint8_t pad = 0) {
  std::string out;
  for (const auto& row : rows) {
    for (int i = 0; i < bytesPerLine; ++i) {
      const uint8_t v = i < int(row.size()) ? row[i] : pad;
      if (v >= 0xC0) out += char(0xC1);
      out += char(v);
    }
  }
  return out;
}

// The 769-byte block that ends a file: the mark, then 256 r, g, b levels.
inline std::string PaletteBlock(const std::vector<uint8_t>& levels, uint8_t mark = 12) {
  std::string block(769, '\0');
  block[0] = char(mark);
  for (size_t i = 0; i < levels.size() && i < 768; ++i) block[1 + i] = char(levels[i]);
  return block;
}

// A machine in Mode X, 320 x 400, and a scratch folder for the files.
class PcxTest : public vgaspin_test::ModeXMachineTest {
 protected:
  std::string Write(const std::string& name, const std::string& content) const {
    dir_.Write(name, content);
    return (dir_ / name).string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  vgaspin_test::ScratchDir dir_;
};

}  // namespace pcx_test

// Pictures for the looks' tests: a flat field, and a busy one with hard edges of every kind.
#pragma once

#include <cstdint>
#include <vector>

namespace vgaspin_look_test {

struct TLookPicture {
  int nWidth = 320, nRows = 400;
  std::vector<uint8_t> naPixels;
  uint8_t naDac[256][3] = {};
};

// Every pixel colour 1, a mid grey (level 40 of 63).
inline TLookPicture FlatPicture(int width = 320, int rows = 400) {
  TLookPicture picture;
  picture.nWidth = width, picture.nRows = rows;
  picture.naPixels.assign(size_t(width) * rows, 1);
  for (int c = 0; c < 3; ++c) picture.naDac[1][c] = 40;
  return picture;
}

// Blocks of 16 colours, 7 pixels by 5 lines, in a staggered order; one white pixel alone and a
// one-line white rule, the sharpest edges there are.
inline TLookPicture BusyPicture() {
  TLookPicture picture;
  picture.naPixels.resize(size_t(picture.nWidth) * picture.nRows);
  for (int y = 0; y < picture.nRows; ++y) {
    for (int x = 0; x < picture.nWidth; ++x) {
      picture.naPixels[size_t(y) * picture.nWidth + x] = uint8_t((x / 7 + (y / 5) * 3) % 16);
    }
  }
  for (int i = 0; i < 16; ++i) {
    picture.naDac[i][0] = uint8_t((i * 37) % 64);
    picture.naDac[i][1] = uint8_t((i * 23 + 10) % 64);
    picture.naDac[i][2] = uint8_t((i * 51 + 5) % 64);
  }
  for (int c = 0; c < 3; ++c) picture.naDac[255][c] = 63;
  picture.naPixels[size_t(200) * picture.nWidth + 160] = 255;
  for (int x = 40; x < 120; ++x) picture.naPixels[size_t(300) * picture.nWidth + x] = 255;
  return picture;
}

inline int Channel(uint32_t pixel, int i) { return int((pixel >> (16 - 8 * i)) & 0xFF); }
inline double Luma(uint32_t pixel) {
  return 0.2126 * Channel(pixel, 0) + 0.7152 * Channel(pixel, 1) + 0.0722 * Channel(pixel, 2);
}

}  // namespace vgaspin_look_test

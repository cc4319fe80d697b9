// look_render IN OUT WIDTH HEIGHT: the CRT look of a picture on the processor, for the browser
// tests to hold the page's WebGL2 picture against. IN: the picture's width and rows (two
// 16-bit little-endian numbers), its indices, then the DAC's 768 6-bit levels. OUT: RGBA.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "look/look.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: look_render IN OUT WIDTH HEIGHT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int outW = std::atoi(argv[3]), outH = std::atoi(argv[4]);
  if (bytes.size() < 4 || outW <= 0 || outH <= 0) {
    std::fprintf(stderr, "look_render: %s is no picture, or the size is wrong\n", argv[1]);
    return 1;
  }
  const int width = bytes[0] | bytes[1] << 8, rows = bytes[2] | bytes[3] << 8;
  if (width <= 0 || rows <= 0 || bytes.size() != 4 + size_t(width) * rows + 768) {
    std::fprintf(stderr, "look_render: %s is not as long as its size says\n", argv[1]);
    return 1;
  }
  uint8_t dac[256][3];
  for (int i = 0; i < 768; ++i) dac[i / 3][i % 3] = bytes[4 + size_t(width) * rows + i];
  std::vector<uint32_t> out(size_t(outW) * outH);
  TCrtRenderer renderer;
  RenderCrt(&renderer, bytes.data() + 4, width, rows, dac, out.data(), outW, 0, 0, outW, outH);
  std::vector<uint8_t> rgba(out.size() * 4);
  for (size_t i = 0; i < out.size(); ++i) {
    rgba[i * 4] = uint8_t(out[i] >> 16), rgba[i * 4 + 1] = uint8_t(out[i] >> 8), rgba[i * 4 + 2] = uint8_t(out[i]);
    rgba[i * 4 + 3] = 255;
  }
  std::ofstream file(argv[2], std::ios::binary);
  file.write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "look_render: %s could not be written\n", argv[2]);
    return 1;
  }
  return 0;
}

// Reading the indexed PNG files the program writes (captures, screenshots), for the tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace vgaspin_test {

// An indexed PNG as vgaspin writes them: pixels, palette, and the pHYs pixel counts if any.
struct TIndexedPng {
  int nWidth = 0, nHeight = 0;
  bool bIndexed = false;            // 8-bit palette colour; pixels and palette are read only then
  std::vector<uint8_t> naPixels;    // row after row, nWidth a row
  int nPaletteEntries = 0;          // as many as the PLTE chunk holds
  std::vector<uint32_t> naPalette;  // 0xRRGGBB, 256 entries, black past nPaletteEntries
  png_uint_32 nPhysX = 0, nPhysY = 0;
};

// Decodes an open file into *pOut. libpng reports errors by a longjmp back here; the record is
// reached through a pointer so nothing the jump could leave stale lives in this frame's registers.
inline bool DecodeIndexedPng(FILE* file, TIndexedPng* pOut) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Quiet: a file still being written is an expected sight, not something to print.
  png_set_error_fn(png, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
                   [](png_structp, png_const_charp) {});
  png_init_io(png, file);
  png_read_info(png, info);
  pOut->nWidth = int(png_get_image_width(png, info));
  pOut->nHeight = int(png_get_image_height(png, info));
  pOut->bIndexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
  if (pOut->bIndexed) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    pOut->nPaletteEntries = count;
    pOut->naPalette.assign(256, 0);
    for (int i = 0; i < count && i < 256; ++i) {
      pOut->naPalette[size_t(i)] = uint32_t(colours[i].red) << 16 | uint32_t(colours[i].green) << 8 | colours[i].blue;
    }
    int unit = 0;
    png_get_pHYs(png, info, &pOut->nPhysX, &pOut->nPhysY, &unit);
    pOut->naPixels.resize(size_t(pOut->nWidth) * pOut->nHeight);
    for (int y = 0; y < pOut->nHeight; ++y) png_read_row(png, pOut->naPixels.data() + size_t(y) * pOut->nWidth, nullptr);
    png_read_end(png, nullptr);  // a file cut short fails here rather than passing as whole
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// False for a file that is missing, is no PNG, or is not whole (one still being written, say).
// True for any whole PNG; bIndexed tells whether it is 8-bit indexed.
inline bool ReadIndexedPng(const std::filesystem::path& path, TIndexedPng* pOut) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  TIndexedPng result;
  const bool read = DecodeIndexedPng(file, &result);
  std::fclose(file);
  if (read) *pOut = std::move(result);
  return read;
}

}  // namespace vgaspin_test

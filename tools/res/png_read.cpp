// Reading a PNG with libpng into RGBA, for the pictures and the tests.
#include <png.h>

#include <cerrno>
#include <cstring>

#include "res/res.h"

namespace {

// An input larger than this is refused rather than read whole into memory.
constexpr uint64_t kMaxPngPixels = uint64_t(1) << 25;

}  // namespace

bool ReadPng(const std::string& path, TRgbaImage* pImage, std::string* pError) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *pError = std::strerror(errno);
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_stdio(&png, file) != 0;
  if (ok && uint64_t(png.width) * png.height > kMaxPngPixels) {
    png_image_free(&png);
    std::fclose(file);
    *pError = "the image is too large (" + std::to_string(png.width) + "x" + std::to_string(png.height) + ")";
    return false;
  }
  if (ok) {
    png.format = PNG_FORMAT_RGBA;
    pImage->width = int(png.width);
    pImage->height = int(png.height);
    pImage->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    ok = png_image_finish_read(&png, nullptr, pImage->rgba.data(), 0, nullptr) != 0;
  }
  if (!ok) {
    *pError = png.message[0] ? png.message : "not a PNG file";
    // libpng's message for a file of another kind names its function; the reason is enough.
    const std::string prefix = "png_image_begin_read_from_stdio: ";
    if (pError->rfind(prefix, 0) == 0) pError->erase(0, prefix.size());
  }
  png_image_free(&png);
  std::fclose(file);
  return ok;
}

// Indexed PNG pictures of the screen: VGASPIN_CAPTURE's series and single screenshots.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "capture/capture.h"
#include "capture/outputs.h"
#include "host/output_file.h"

static std::string gCaptureDir;

namespace {

// libpng's output through the checked writes: the first failure keeps its reason and stops
// the encoder.
struct TPngSink {
  TOutputFile* pFile;
  std::string reason;
};

void WritePngData(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  if (!WriteOutputFile(sink->pFile, data, n, &sink->reason)) png_error(png, "write");
}

void FlushPngData(png_structp) {}  // the file is flushed once, when it is committed

// libpng's errors end the picture, said once by the caller; libpng itself says nothing.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePicturePng(const std::string& path, const TShownPicture& picture, std::string* pError,
                     int aspectX, int aspectY) {
  TOutputFile file;
  if (!OpenOutputFile(path, &file, pError)) return false;
  TPngSink sink{&file, ""};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    AbandonOutputFile(&file);
    *pError = sink.reason.empty() ? "the PNG encoder failed" : sink.reason;
    return false;
  }
  png_set_write_fn(png, &sink, WritePngData, FlushPngData);
  png_set_compression_level(png, 1);  // a run captures hundreds of pictures: speed over size
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(picture.nWidth), png_uint_32(picture.nRows), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].red = WidenLevel(picture.pDac[i][0]);
    colours[i].green = WidenLevel(picture.pDac[i][1]);
    colours[i].blue = WidenLevel(picture.pDac[i][2]);
  }
  png_set_PLTE(png, info, colours, 256);
  if (aspectX > 0 && aspectY > 0) {
    // pHYs counts pixels per unit: a pixel wider than tall has fewer of them across.
    const int g = std::gcd(aspectX, aspectY);
    png_set_pHYs(png, info, png_uint_32(aspectY / g), png_uint_32(aspectX / g), PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  for (int y = 0; y < picture.nRows; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.pPixels + size_t(y) * picture.nWidth));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return CommitOutputFile(&file, pError);
}

bool OpenCapture(const std::string& dir, std::string* pError) {
  std::error_code error;
  // A link to a folder not made yet: the folder it names is made where its own folder is, and
  // the link stays.
  if (std::filesystem::is_symlink(dir, error) && !std::filesystem::exists(dir, error)) {
    std::filesystem::create_directory(EndOfLinks(dir), error);
  } else {
    std::filesystem::create_directories(dir, error);
  }
  if (error || !std::filesystem::is_directory(dir)) {
    *pError = "cannot create the capture folder '" + dir + "'";
    return false;
  }
  gCaptureDir = dir;
  return true;
}

void CloseCapture() { gCaptureDir.clear(); }

// A picture file per retrace that changed the picture; a file that cannot be written ends the
// capture, not the run.
static bool CapturePicture(uint64_t retrace, int64_t, const TShownPicture& picture) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(retrace));
  std::string error;
  if (WritePicturePng(gCaptureDir + name, picture, &error)) return true;
  ReportOutputFailure(gCaptureDir + name, error);
  return false;
}

static bool FinishCapture() {
  gCaptureDir.clear();
  return true;
}

const TPictureConsumer gCaptureConsumer = {"capture", CapturePicture, FinishCapture};

bool CreateNumberedFile(const char* szExtension, std::string* pName, std::string* pError) {
  for (int number = 1; number < 1000000; ++number) {
    char name[48];
    std::snprintf(name, sizeof name, "vgaspin-%04d%s", number, szExtension);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *pError = std::string("cannot create '") + name + "': " + std::strerror(errno);
      return false;
    }
    close(fd);
    *pName = name;
    return true;
  }
  *pError = "every name from vgaspin-0001 to vgaspin-999999 is taken";
  return false;
}

// The converter's steps for the page, from the same sources as vgaspin-res: the check of a
// folder's files, and pictures placed from RGBA images (the page decodes PNG and JPEG itself).
// Each call works in the module's own file system and answers with a report the page shows.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "res/res.h"

namespace {

std::string gsReport;  // what the last call has to say; valid until the next call

}  // namespace

extern "C" {

// What vgaspin would make of the folder's object.res, intro.res and exit.res: 1 when it would
// run them. The report (the check's text) is ConvertReport's.
EMSCRIPTEN_KEEPALIVE int ConvertCheck(const char* folder) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) {
    gsReport = "no memory for the report";
    return 0;
  }
  const bool runs = CheckFolder(folder, out);
  std::fclose(out);
  gsReport.assign(text, size);
  std::free(text);
  return runs ? 1 : 0;
}

// A width x height RGBA image (4 bytes a pixel) placed as vgaspin-res picture places it and
// written to outPath as the PCX picture: 1 when written. The report is a line that says where
// it lies, or why nothing was written; warnings follow it on lines of their own.
EMSCRIPTEN_KEEPALIVE int ConvertPicture(const uint8_t* rgba, int width, int height, int threshold, int invert, int page,
                                        int enlarge, const char* outPath) {
  // Emscripten starts with a umask of 0777, so a written file would be unreadable to the page.
  umask(022);
  TRgbaImage image;
  image.width = width;
  image.height = height;
  image.rgba.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
  TPictureOptions options;
  options.threshold = threshold;
  options.bInvert = invert != 0;
  options.bPage = page != 0;
  options.bEnlarge = enlarge != 0;
  TPictureReport report;
  const std::vector<uint8_t> pixels = MakePicture(image, options, &report);
  gsReport = "placed: " + std::to_string(report.nWidth) + "x" + std::to_string(report.nHeight) + " at column " +
             std::to_string(report.nLeft) + ", row " + std::to_string(report.nTop) + "; figure " +
             std::to_string(report.nInk) + " pixels";
  if (report.nInk == 0) gsReport += "\nwarning: the figure is empty";
  if (report.nInkOutsideBand)
    gsReport += "\nwarning: " + std::to_string(report.nInkOutsideBand) +
                " pixels of the figure lie outside rows 80 to 318, which the frames never clear";
  std::string error;
  if (!WritePcxFile(outPath, kPageWidth, kPageHeight, pixels, &error)) {
    gsReport = std::string(outPath) + ": " + error;
    return 0;
  }
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* ConvertReport() { return gsReport.c_str(); }

}  // extern "C"

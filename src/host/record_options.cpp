// The recording settings: the format from the file's extension, the size, the MP4's quality.
#include <algorithm>
#include <cctype>

#include "host/settings.h"

namespace {

constexpr int kMaxSize = 4096;

const struct {
  ERecordFormat eFormat;
  const char* szExtension;
} kExtensions[] = {{ERecordFormat::Gif, ".gif"}, {ERecordFormat::Mp4, ".mp4"}, {ERecordFormat::Mkv, ".mkv"}};

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool ParseSize(const std::string& text, int* pWidth, int* pHeight) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x > 4 || text.size() - x - 1 > 4) return false;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (!AllDigits(w) || !AllDigits(h)) return false;
  *pWidth = std::stoi(w), *pHeight = std::stoi(h);
  return *pWidth >= 1 && *pHeight >= 1 && *pWidth <= kMaxSize && *pHeight <= kMaxSize;
}

}  // namespace

const char* RecordExtension(ERecordFormat format) {
  for (const auto& e : kExtensions) {
    if (e.eFormat == format) return e.szExtension;
  }
  return ".gif";
}

bool RecordFormatOfPath(const std::string& path, ERecordFormat* pFormat) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= nameStart) return false;  // no extension, or a name that is one
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const auto& e : kExtensions) {
    if (extension == e.szExtension) {
      *pFormat = e.eFormat;
      return true;
    }
  }
  return false;
}

bool ParseRecordOptions(const char* szPath, const char* szScale, const char* szQuality, TRecordOptions* pOptions,
                        std::string* pError) {
  *pOptions = TRecordOptions{};
  if (szPath) {
#ifndef VGASPIN_HAVE_RECORDING
    *pError = "VGASPIN_RECORD: this build of vgaspin records nothing (built without giflib and FFmpeg)";
    return false;
#endif
    pOptions->sPath = szPath;
    if (!RecordFormatOfPath(pOptions->sPath, &pOptions->eFormat)) {
      *pError = std::string("VGASPIN_RECORD='") + szPath + "' names no format: end it in .gif, .mp4 or .mkv";
      return false;
    }
  }
  const bool mkv = pOptions->eFormat == ERecordFormat::Mkv;
  const bool mp4 = pOptions->eFormat == ERecordFormat::Mp4;
  if (szScale) {
    const std::string scale = szScale;
    if (scale == "native") {
      pOptions->bNative = true;
    } else if (!ParseSize(scale, &pOptions->nWidth, &pOptions->nHeight) || mkv ||
               (mp4 && (pOptions->nWidth % 2 || pOptions->nHeight % 2 || pOptions->nWidth < 16 ||
                        pOptions->nHeight < 16))) {
      *pError = "VGASPIN_RECORD_SCALE='" + scale + "' is not " +
                (mkv ? std::string("native (a .mkv keeps the picture's own size)")
                     : mp4 ? "native or WIDTHxHEIGHT, even numbers from 16 to 4096"
                           : "native or WIDTHxHEIGHT from 1 to 4096");
      return false;
    }
  }
  if (szQuality) {
    const std::string quality = szQuality;
    if (!mp4 || !AllDigits(quality) || quality.size() > 2 || std::stoi(quality) > 51) {
      *pError = "VGASPIN_RECORD_QUALITY='" + quality + "' is not " +
                (mp4 ? "a number from 0 (lossless) to 51" : "for this format: it sets the quality of a .mp4");
      return false;
    }
    pOptions->nQuality = std::stoi(quality);
  }
  return true;
}

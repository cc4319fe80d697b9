// The recording settings: the format from the file's extension, the size, the MP4's quality.
#include <algorithm>
#include <cctype>
#include <vector>

#include "host/settings.h"

namespace {

// The greatest width and height ParseSize accepts, and the upper bound SizeRange prints, so the
// check and its refusal agree.
constexpr int kMaxSize = 4096;

// False for empty text, and for a sign or a space, which std::stoi would otherwise let through.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Reads WIDTHxHEIGHT with a small x. The outputs may already be set when the range check refuses,
// so they count only on true.
bool ParseSize(const std::string& text, int* pWidth, int* pHeight) {
  const size_t x = text.find('x');
  // At most four characters a side, so std::stoi cannot overflow: "640x480" has x = 3 and 7 - 3 -
  // 1 = 3 after it. A second x lands in the height and fails AllDigits.
  if (x == std::string::npos || x > 4 || text.size() - x - 1 > 4) return false;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (!AllDigits(w) || !AllDigits(h)) return false;
  *pWidth = std::stoi(w), *pHeight = std::stoi(h);
  return *pWidth >= 1 && *pHeight >= 1 && *pWidth <= kMaxSize && *pHeight <= kMaxSize;
}

// The extensions of the formats that pass, in the table's order: ".gif, .mp4 or .mkv", each
// after szArticle.
template <class TPass>
std::string Extensions(TPass pass, const char* szArticle) {
  // Gathered before joining, since the word before the last name depends on how many pass.
  std::vector<const char*> names;
  for (size_t i = 0; i < gnRecordFormats; ++i) {
    if (pass(gaRecordFormats[i])) names.push_back(gaRecordFormats[i].szExtension);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += std::string(szArticle) + names[i];
  }
  return text;
}

// The sizes a format takes, as VGASPIN_RECORD_SCALE's refusal words them.
std::string SizeRange(const TRecordFormat& format) {
  if (format.bOwnSizeOnly) return std::string("native (a ") + format.szExtension + " keeps the picture's own size)";
  return "native or WIDTHxHEIGHT" + std::string(format.bEvenSize ? ", even numbers" : "") + " from " +
         std::to_string(format.nMinSize) + " to " + std::to_string(kMaxSize);
}

}  // namespace

const TRecordFormat* RecordFormatOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot before nameStart belongs to a folder: "out.d/clip" has no extension, and "out/.gif" is
  // refused as well.
  if (dot == std::string::npos || dot <= nameStart) return nullptr;  // no extension, or a name that is one
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (size_t i = 0; i < gnRecordFormats; ++i) {
    if (extension == gaRecordFormats[i].szExtension) return &gaRecordFormats[i];
  }
  return nullptr;
}

// The options are reset first and filled as the checks pass, so after a false they may be half
// set.
bool ParseRecordOptions(const char* szPath, const char* szScale, const char* szQuality, TRecordOptions* pOptions,
                        std::string* pError) {
  *pOptions = TRecordOptions{};
  if (szPath) {
#ifndef VGASPIN_HAVE_RECORDING
    *pError = "VGASPIN_RECORD: this build of vgaspin records nothing (built without giflib and FFmpeg)";
    return false;
#endif
    pOptions->sPath = szPath;
    pOptions->pFormat = RecordFormatOfPath(pOptions->sPath);
    if (!pOptions->pFormat) {
      *pError = std::string("VGASPIN_RECORD='") + szPath + "' names no format: end it in " +
                Extensions([](const TRecordFormat&) { return true; }, "");
      return false;
    }
  }
  // Never null here: without a path it is still the table's first row, so a size or quality given
  // alone is checked against that format.
  const TRecordFormat& format = *pOptions->pFormat;
  if (szScale) {
    const std::string scale = szScale;
    // Taken by every format, before any size check; the width and height stay 0.
    if (scale == "native") {
      pOptions->bNative = true;
    } else if (format.bOwnSizeOnly || !ParseSize(scale, &pOptions->nWidth, &pOptions->nHeight) ||
               pOptions->nWidth < format.nMinSize || pOptions->nHeight < format.nMinSize ||
               (format.bEvenSize && (pOptions->nWidth % 2 || pOptions->nHeight % 2))) {
      *pError = "VGASPIN_RECORD_SCALE='" + scale + "' is not " + SizeRange(format);
      return false;
    }
  }
  if (szQuality) {
    const std::string quality = szQuality;
    // The length is compared before std::stoi so that a long number cannot overflow it. With a
    // maximum of 51, "99" passes the length and fails on its value, while "051" is refused for its
    // three digits.
    if (format.nMaxQuality < 0 || !AllDigits(quality) ||
        quality.size() > std::to_string(format.nMaxQuality).size() || std::stoi(quality) > format.nMaxQuality) {
      *pError = "VGASPIN_RECORD_QUALITY='" + quality + "' is not " +
                (format.nMaxQuality >= 0 ? std::string(format.szQualityRange)
                                         : "for this format: it sets the quality of " +
                                               Extensions([](const TRecordFormat& f) { return f.nMaxQuality >= 0; },
                                                          "a "));
      return false;
    }
    pOptions->nQuality = std::stoi(quality);
  }
  return true;
}

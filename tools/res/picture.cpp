// A PNG made into a picture for the opening or closing: ink 255 on 0, at the screen's 4:3.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "res/res.h"

namespace {

// 320 x 400 shown at 4:3: a page pixel is 5:3 as wide as it is tall, so an image keeps its shape
// with 3 page pixels across for every 5 of its own.
constexpr double kAcross = 3.0 / 5.0;
constexpr uint8_t kInk = 255;

// Area weights: which source pixels each of n target pixels covers, and by how much.
struct TWeight {
  int source;
  float weight;
};
std::vector<std::vector<TWeight>> AreaWeights(int sourceCount, int targetCount) {
  std::vector<std::vector<TWeight>> weights(static_cast<size_t>(targetCount));
  const double step = double(sourceCount) / targetCount;
  for (int t = 0; t < targetCount; ++t) {
    const double from = t * step, to = (t + 1) * step;
    for (int s = int(from); s < sourceCount && s < to; ++s) {
      const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
      if (covered > 0) weights[size_t(t)].push_back({s, float(covered / step)});
    }
  }
  return weights;
}

bool HasTransparency(const TRgbaImage& image) {
  for (size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) return true;
  return false;
}

// The block each image pixel becomes when enlarged: the most rows that fit, with the whole
// number of columns nearest to 3:5 of them; {0, 0} when the image does not fit twice over.
std::pair<int, int> EnlargedBlock(const TRgbaImage& image, int boxHeight) {
  for (int down = boxHeight / image.height; down >= 2; --down) {
    const int across = std::max(1, int(std::lround(down * kAcross)));
    if (int64_t(image.width) * across <= kPageWidth) return {across, down};
  }
  return {0, 0};
}

}  // namespace

std::vector<uint8_t> MakePicture(const TRgbaImage& image, const TPictureOptions& options, TPictureReport* pReport) {
  TPictureReport report;
  report.bAlpha = HasTransparency(image);
  const int boxTop = options.bPage ? 0 : kBandTop;
  const int boxHeight = options.bPage ? kPageHeight : kBandBottom + 1 - kBandTop;
  if (options.bEnlarge) std::tie(report.nBlockWidth, report.nBlockHeight) = EnlargedBlock(image, boxHeight);
  if (report.nBlockWidth) {
    report.nWidth = image.width * report.nBlockWidth;
    report.nHeight = image.height * report.nBlockHeight;
  } else {
    const double scale = std::min({1.0, double(boxHeight) / image.height, kPageWidth / (kAcross * image.width)});
    report.nWidth = std::clamp(int(std::lround(image.width * kAcross * scale)), 1, kPageWidth);
    report.nHeight = std::clamp(int(std::lround(image.height * scale)), 1, boxHeight);
  }
  report.nLeft = (kPageWidth - report.nWidth) / 2;
  report.nTop = boxTop + (boxHeight - report.nHeight) / 2;

  // How much ink each source pixel holds: its opacity where the image has transparency, else
  // its brightness; averaged over the area each page pixel covers, then cut at the threshold.
  std::vector<float> value(size_t(image.width) * size_t(image.height));
  for (size_t i = 0; i < value.size(); ++i) {
    const uint8_t* p = &image.rgba[4 * i];
    value[i] = report.bAlpha ? p[3] / 255.0f : (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
  }
  const float cut = report.bAlpha ? 0.5f : options.threshold / 255.0f;
  std::vector<uint8_t> page(size_t(kPageWidth) * kPageHeight, 0);
  const auto put = [&](int x, int y) {
    const int row = report.nTop + y;
    page[size_t(row) * kPageWidth + size_t(report.nLeft + x)] = kInk;
    ++report.nInk;
    if (row < kBandTop || row > kBandBottom) ++report.nInkOutsideBand;
  };
  if (report.nBlockWidth) {
    // Enlarged: every page pixel of a block takes its image pixel's value, so edges stay sharp.
    for (int y = 0; y < report.nHeight; ++y)
      for (int x = 0; x < report.nWidth; ++x) {
        const float v = value[size_t(y / report.nBlockHeight) * size_t(image.width) + size_t(x / report.nBlockWidth)];
        if ((v > cut) != options.bInvert) put(x, y);
      }
    *pReport = report;
    return page;
  }
  const auto across = AreaWeights(image.width, report.nWidth);
  const auto down = AreaWeights(image.height, report.nHeight);
  std::vector<float> rows(size_t(report.nWidth) * size_t(image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < report.nWidth; ++x) {
      float sum = 0;
      for (const TWeight& w : across[size_t(x)]) sum += w.weight * value[size_t(y) * size_t(image.width) + size_t(w.source)];
      rows[size_t(y) * size_t(report.nWidth) + size_t(x)] = sum;
    }
  for (int y = 0; y < report.nHeight; ++y)
    for (int x = 0; x < report.nWidth; ++x) {
      float sum = 0;
      for (const TWeight& w : down[size_t(y)]) sum += w.weight * rows[size_t(w.source) * size_t(report.nWidth) + size_t(x)];
      if ((sum > cut) != options.bInvert) put(x, y);
    }
  *pReport = report;
  return page;
}

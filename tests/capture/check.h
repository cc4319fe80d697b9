// What a recording must hold, checked against the pictures it was made from.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "decode.h"

namespace vgaspin_test {

constexpr int64_t kRetraceNs = 14268123;  // 800 x 449 dots at 25.175 MHz

// A picture shown from tNs on: colour indices and the palette as 0xRRGGBB.
struct TExpectedPicture {
  int64_t tNs = 0;
  int nWidth = 0, nHeight = 0;
  std::vector<uint8_t> naPixels;
  std::array<uint32_t, 256> naPalette{};
  uint32_t Rgb(int x, int y) const { return naPalette[naPixels[size_t(y) * nWidth + x]]; }
};

// The output pixel's picture pixel: the one whose span holds its centre.
inline int NearestPixel(int i, int from, int to) { return int((2 * int64_t(i) + 1) * from / (2 * int64_t(to))); }

inline bool GifShows(const GifFile& gif, const GifFrame& frame, const TExpectedPicture& p) {
  for (int y = 0; y < gif.height; ++y) {
    const int py = NearestPixel(y, p.nHeight, gif.height);
    for (int x = 0; x < gif.width; ++x) {
      if (frame.shown[size_t(y) * gif.width + x] != p.Rgb(NearestPixel(x, p.nWidth, gif.width), py)) return false;
    }
  }
  return true;
}

// The hundredth of a second nearest a picture's time, counted from the first picture.
inline int64_t TickOf(const std::vector<TExpectedPicture>& pictures, size_t j) {
  return (pictures[j].tNs - pictures.front().tNs + 5000000) / 10000000;
}

// Frame after frame, each the last picture shown before the frame's end, to the nearest
// hundredth, and the last frame the last picture: scaled, with its palette. No delay under 2,
// and they add up to the run's time.
inline void CheckGif(const std::vector<TExpectedPicture>& pictures, int64_t tEndNs, const std::filesystem::path& path,
                     int width, int height) {
  const GifFile gif = ReadGif(path);
  ASSERT_TRUE(gif.ok) << path;
  ASSERT_EQ(gif.width, width);
  ASSERT_EQ(gif.height, height);
  ASSERT_FALSE(gif.frames.empty());
  size_t j = 0;
  int64_t end = 0;
  for (size_t k = 0; k < gif.frames.size(); ++k) {
    const GifFrame& frame = gif.frames[k];
    EXPECT_GE(frame.delay, 2) << "frame " << k;
    end += frame.delay;
    while (j + 1 < pictures.size() && TickOf(pictures, j + 1) < end) ++j;
    EXPECT_TRUE(j == 0 || TickOf(pictures, j) < end) << "frame " << k << " ends before picture " << j << " begins";
    if (k + 1 == gif.frames.size()) j = pictures.size() - 1;  // the last, however short
    ASSERT_TRUE(GifShows(gif, frame, pictures[j])) << "frame " << k << " is not picture " << j;
    ASSERT_EQ(frame.palette, pictures[j].naPalette) << "frame " << k << ", picture " << j;
    ++j;
  }
  EXPECT_NEAR(double(end) * 1e7, double(tEndNs - pictures.front().tNs), 10e6) << "the frames' time against the run's";
}

// Every picture a frame, exact, at its time; the whole as long as the run.
inline void CheckMkv(const std::vector<TExpectedPicture>& pictures, int64_t tEndNs, const std::filesystem::path& path) {
  const int64_t t0 = pictures.front().tNs;
  size_t wrong = 0;
  const VideoFile video = ReadVideo(path, [&](size_t k, const VideoFrame& frame) {
    if (k >= pictures.size()) return;
    EXPECT_NEAR(frame.seconds, double(pictures[k].tNs - t0) / 1e9, 0.001) << "frame " << k;
    if ((frame.indices != pictures[k].naPixels || frame.palette != pictures[k].naPalette) && wrong++ < 3) {
      ADD_FAILURE() << "frame " << k << " is not picture " << k;
    }
  });
  ASSERT_TRUE(video.ok) << path;
  EXPECT_EQ(video.codec, "zmbv");
  ASSERT_TRUE(video.pal8);
  ASSERT_EQ(video.width, pictures.front().nWidth);
  ASSERT_EQ(video.height, pictures.front().nHeight);
  ASSERT_EQ(video.times.size(), pictures.size());
  EXPECT_EQ(wrong, 0u);
  EXPECT_NEAR(video.duration, double(tEndNs - t0) / 1e9, double(kRetraceNs) / 1e9);
}

// 1280x960 H.264, a frame for every picture at its time, as long as the run within a frame,
// and the colour of a flat area of the last picture.
inline void CheckMp4(const std::vector<TExpectedPicture>& pictures, int64_t tEndNs, const std::filesystem::path& path,
                     int flatX, int flatY) {
  const VideoFile video = ReadVideo(path);
  ASSERT_TRUE(video.ok) << path;
  EXPECT_EQ(video.codec, "h264");
  ASSERT_EQ(video.width, 1280);
  ASSERT_EQ(video.height, 960);
  ASSERT_EQ(video.times.size(), pictures.size());
  const double frame = double(kRetraceNs) / 1e9;
  const int64_t t0 = pictures.front().tNs;
  for (size_t k = 0; k < pictures.size(); ++k) {
    EXPECT_NEAR(video.times[k], double(pictures[k].tNs - t0) / 1e9, frame / 2) << "frame " << k;
  }
  EXPECT_NEAR(video.duration, double(tEndNs - t0) / 1e9, frame);
  const TExpectedPicture& last = pictures.back();
  const uint32_t want = last.Rgb(flatX, flatY);
  const uint32_t got = video.lastRgb[size_t(flatY * 960 / last.nHeight) * 1280 + flatX * 1280 / last.nWidth];
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 8) << "bits " << shift;
}

}  // namespace vgaspin_test

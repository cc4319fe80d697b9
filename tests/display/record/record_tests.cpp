// The recorder's formats fed a made-up run: the files read back, frame by frame.
#include "display/record/record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "decode.h"
#include "../../support/program.h"

namespace {

using vgaspin_test::ScratchDir;

constexpr int64_t kRetraceNs = 14268123;  // 800 x 449 dots at 25.175 MHz
constexpr int kWidth = 320, kRows = 400;

struct TPictureAt {
  int64_t tNs;
  std::vector<uint8_t> pixels;
  uint8_t dac[256][3];
  TShownPicture Shown() const {
    TShownPicture p{};
    p.nMode = 0x13, p.nWidth = kWidth, p.nRows = kRows, p.nScanLinesPerRow = 1, p.rRefreshHz = 70.086;
    p.pPixels = pixels.data(), p.pDac = dac;
    return p;
  }
  uint32_t Rgb(int x, int y) const {
    const uint8_t* c = dac[pixels[size_t(y) * kWidth + x]];
    return uint32_t(WidenLevel(c[0])) << 16 | uint32_t(WidenLevel(c[1])) << 8 | WidenLevel(c[2]);
  }
};

// A run in small: a fade over four colour bands at every retrace, a block moving every second
// retrace, a 3 s hold, a last change, and the end half a second later.
struct TRun {
  std::vector<TPictureAt> pictures;
  int64_t tEndNs;
};

TRun MakeRun() {
  TRun run;
  TPictureAt p;
  p.pixels.assign(size_t(kWidth) * kRows, 0);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kWidth; ++x) p.pixels[size_t(y) * kWidth + x] = uint8_t(y / 100 * 40 + x / 80);
  }
  int64_t retrace = 3;
  for (int level = 0; level < 64; level += 2, ++retrace) {  // the fade: the DAC alone changes
    for (int i = 0; i < 256; ++i) {
      p.dac[i][0] = uint8_t(level * (i % 7) / 6), p.dac[i][1] = uint8_t(level * (i % 5) / 4);
      p.dac[i][2] = uint8_t(level * (i % 3) / 2);
    }
    p.tNs = retrace * kRetraceNs;
    run.pictures.push_back(p);
  }
  for (int step = 0; step < 40; ++step, retrace += 2) {  // a 10x10 block moves
    const int x0 = 20 + step * 7, y0 = 150 + step * 3;
    for (int y = y0; y < y0 + 10; ++y) {
      for (int x = x0; x < x0 + 10; ++x) p.pixels[size_t(y) * kWidth + x] = uint8_t(200 + step);
    }
    p.tNs = retrace * kRetraceNs;
    run.pictures.push_back(p);
  }
  retrace += int64_t(3000000000 / kRetraceNs);
  std::fill(p.pixels.begin(), p.pixels.begin() + kWidth * 50, uint8_t(9));
  p.tNs = retrace * kRetraceNs;
  run.pictures.push_back(p);
  run.tEndNs = p.tNs + 500000000;
  return run;
}

bool Record(const TRun& run, const TRecordOptions& options) {
  TRecording* recording = StartRecording(options);
  if (!recording) return false;
  for (const TPictureAt& p : run.pictures) {
    if (!RecordPicture(recording, p.tNs, p.Shown())) break;
  }
  return FinishRecording(recording, run.tEndNs);
}

TRecordOptions Options(const std::filesystem::path& path, const char* scale = nullptr) {
  TRecordOptions options;
  std::string error;
  EXPECT_TRUE(ParseRecordOptions(path.c_str(), scale, nullptr, &options, &error)) << error;
  return options;
}

// The output pixel's picture pixel: the one whose span holds its centre.
int Nearest(int i, int from, int to) { return int((2 * int64_t(i) + 1) * from / (2 * int64_t(to))); }

bool ShowsPicture(const vgaspin_test::GifFile& gif, const vgaspin_test::GifFrame& frame, const TPictureAt& p) {
  for (int y = 0; y < gif.height; ++y) {
    for (int x = 0; x < gif.width; ++x) {
      if (frame.shown[size_t(y) * gif.width + x] != p.Rgb(Nearest(x, kWidth, gif.width), Nearest(y, kRows, gif.height))) {
        return false;
      }
    }
  }
  return true;
}

// Every frame shows one of the pictures, in order, from about its time, with its DAC as the
// palette; the delays are at least 2 and add up to the run's time.
void CheckGif(const TRun& run, const std::filesystem::path& path, int width, int height) {
  const vgaspin_test::GifFile gif = vgaspin_test::ReadGif(path);
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.width, width);
  ASSERT_EQ(gif.height, height);
  ASSERT_GT(gif.frames.size(), 40u);
  const int64_t t0 = run.pictures.front().tNs;
  size_t next = 0;
  int64_t ticks = 0;
  for (size_t k = 0; k < gif.frames.size(); ++k) {
    const vgaspin_test::GifFrame& frame = gif.frames[k];
    EXPECT_GE(frame.delay, 2) << "frame " << k;
    size_t j = next;
    while (j < run.pictures.size() && !ShowsPicture(gif, frame, run.pictures[j])) ++j;
    ASSERT_LT(j, run.pictures.size()) << "frame " << k << " shows no picture after picture " << next;
    // Shown from its time, at most 2 hundredths early (a shorter one before it gave way), to
    // the nearest hundredth.
    EXPECT_NEAR(double(ticks * 10000000), double(run.pictures[j].tNs - t0), 25e6) << "frame " << k;
    for (int i = 0; i < 256; ++i) {
      const uint8_t* c = run.pictures[j].dac[i];
      const uint32_t rgb = uint32_t(WidenLevel(c[0])) << 16 | uint32_t(WidenLevel(c[1])) << 8 | WidenLevel(c[2]);
      ASSERT_EQ(frame.palette[size_t(i)], rgb) << "frame " << k << " colour " << i;
    }
    next = j + 1;
    ticks += frame.delay;
  }
  EXPECT_EQ(next, run.pictures.size()) << "the last frame is the last picture";
  EXPECT_NEAR(double(ticks) * 10e6, double(run.tEndNs - t0), 10e6);
}

TEST(RecordGif, FramesArePicturesWithTheirPalettesAtTheirTimes) {
  const ScratchDir dir;
  const TRun run = MakeRun();
  ASSERT_TRUE(Record(run, Options(dir / "run.gif")));
  CheckGif(run, dir / "run.gif", 640, 480);
  EXPECT_EQ(vgaspin_test::ReadGif(dir / "run.gif").aspect, 0);
  // Only the temporary name's file was written, and it is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(RecordGif, NativeSizeSaysThePixelShape) {
  const ScratchDir dir;
  const TRun run = MakeRun();
  ASSERT_TRUE(Record(run, Options(dir / "run.gif", "native")));
  CheckGif(run, dir / "run.gif", 320, 400);
  // (92 + 15) / 64 = 1.67: a pixel 5:3 wide, as a 320x400 picture at 4:3 has.
  EXPECT_EQ(vgaspin_test::ReadGif(dir / "run.gif").aspect, 92);
}

TEST(RecordGif, OtherSizeAndOnlyTheChangeStored) {
  const ScratchDir dir;
  const TRun run = MakeRun();
  ASSERT_TRUE(Record(run, Options(dir / "run.gif", "480x360")));
  CheckGif(run, dir / "run.gif", 480, 360);
  const vgaspin_test::GifFile gif = vgaspin_test::ReadGif(dir / "run.gif");
  // A moving 10x10 block: its old and new place, 7 pixels on, are all that a frame stores.
  const vgaspin_test::GifFrame& moved = gif.frames[gif.frames.size() - 10];
  EXPECT_LE(moved.width, (10 + 7) * 480 / 320 + 2);
  EXPECT_LE(moved.height, (10 + 3) * 360 / 400 + 2);
}

TEST(RecordMkv, EveryPictureExactAtItsTime) {
  const ScratchDir dir;
  const TRun run = MakeRun();
  ASSERT_TRUE(Record(run, Options(dir / "run.mkv")));
  const vgaspin_test::VideoFile video = vgaspin_test::ReadVideo(dir / "run.mkv");
  ASSERT_TRUE(video.ok);
  EXPECT_EQ(video.codec, "zmbv");
  ASSERT_TRUE(video.pal8);
  ASSERT_EQ(video.width, kWidth);
  ASSERT_EQ(video.height, kRows);
  ASSERT_EQ(video.frames.size(), run.pictures.size());
  const int64_t t0 = run.pictures.front().tNs;
  for (size_t k = 0; k < run.pictures.size(); ++k) {
    const TPictureAt& p = run.pictures[k];
    EXPECT_NEAR(video.frames[k].seconds, double(p.tNs - t0) / 1e9, 0.001) << "frame " << k;
    ASSERT_EQ(video.frames[k].indices, p.pixels) << "frame " << k;
    for (int i = 0; i < 256; ++i) {
      const uint32_t rgb = uint32_t(WidenLevel(p.dac[i][0])) << 16 | uint32_t(WidenLevel(p.dac[i][1])) << 8 |
                           WidenLevel(p.dac[i][2]);
      ASSERT_EQ(video.frames[k].palette[size_t(i)], rgb) << "frame " << k << " colour " << i;
    }
  }
  EXPECT_NEAR(video.duration, double(run.tEndNs - t0) / 1e9, 0.015);
}

TEST(RecordMp4, SizeFramesAndDuration) {
  const ScratchDir dir;
  const TRun run = MakeRun();
  ASSERT_TRUE(Record(run, Options(dir / "run.mp4")));
  const vgaspin_test::VideoFile video = vgaspin_test::ReadVideo(dir / "run.mp4");
  ASSERT_TRUE(video.ok);
  EXPECT_EQ(video.codec, "h264");
  ASSERT_EQ(video.width, 1280);
  ASSERT_EQ(video.height, 960);
  ASSERT_EQ(video.frames.size(), run.pictures.size());
  const double frame = double(kRetraceNs) / 1e9;
  const int64_t t0 = run.pictures.front().tNs;
  for (size_t k = 0; k < run.pictures.size(); ++k) {
    EXPECT_NEAR(video.frames[k].seconds, double(run.pictures[k].tNs - t0) / 1e9, frame / 2) << "frame " << k;
  }
  EXPECT_NEAR(video.duration, double(run.tEndNs - t0) / 1e9, frame);
  // The middle of a colour band of the last picture, in colour, near enough.
  const TPictureAt& last = run.pictures.back();
  const uint32_t want = last.Rgb(120, 250), got = video.frames.back().rgb[size_t(600) * 1280 + 480];
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 8);
}

TEST(RecordOptions, ExtensionsSizesAndQuality) {
  struct TCase {
    const char *szPath, *szScale, *szQuality;
    bool bOk;
  };
  const TCase cases[] = {
      {"run.gif", nullptr, nullptr, true},     {"dir/RUN.GIF", nullptr, nullptr, true},
      {"run.mp4", "640x480", "23", true},      {"run.mkv", "native", nullptr, true},
      {"run.avi", nullptr, nullptr, false},    {"run", nullptr, nullptr, false},
      {".gif", nullptr, nullptr, false},       {"a.gif/run", nullptr, nullptr, false},
      {"run.gif", "0x480", nullptr, false},    {"run.gif", "640x", nullptr, false},
      {"run.gif", "640*480", nullptr, false},  {"run.gif", "99999x2", nullptr, false},
      {"run.mp4", "641x480", nullptr, false},  {"run.mkv", "640x480", nullptr, false},
      {"run.mp4", nullptr, "52", false},       {"run.mp4", nullptr, "fine", false},
      {"run.gif", nullptr, "20", false},
  };
  for (const TCase& c : cases) {
    TRecordOptions options;
    std::string error;
    EXPECT_EQ(ParseRecordOptions(c.szPath, c.szScale, c.szQuality, &options, &error), c.bOk)
        << c.szPath << " " << (c.szScale ? c.szScale : "-") << " " << (c.szQuality ? c.szQuality : "-") << ": "
        << error;
  }
}

TEST(RecordFailure, MissingFolderSaysSoOnce) {
  const ScratchDir dir;
  testing::internal::CaptureStderr();
  EXPECT_EQ(StartRecording(Options(dir / "missing" / "run.gif")), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "vgaspin: " + (dir / "missing" / "run.gif").string() + ": No such file or directory\n");
}

// A file that cannot grow (the limit on file size stands in for a full disk): one message, no
// file left under either name, and the caller told to stop.
TEST(RecordFailure, FullDiskStopsWithOneMessage) {
  for (const char* name : {"run.gif", "run.mkv", "run.mp4"}) {
    const ScratchDir dir;
    const TRun run = MakeRun();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{4096, old.rlim_max};
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStderr();
    const bool ok = Record(run, Options(dir / name));
    const std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok) << name;
    EXPECT_EQ(err, "vgaspin: " + (dir / name).string() + ": File too large\n") << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << name;
  }
}

}  // namespace

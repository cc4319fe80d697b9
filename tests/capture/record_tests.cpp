// The recorder's formats fed a made-up run: the files read back, frame by frame.
#include "capture/recorder.h"

#include "capture/encoder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "capture/png_module.h"
#include "check.h"
#include "../support/program.h"

namespace {

using vgaspin_test::ScratchDir;

using vgaspin_test::kRetraceNs;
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

// The run's pictures as a recording must show them.
std::vector<vgaspin_test::TExpectedPicture> Expected(const TRun& run) {
  std::vector<vgaspin_test::TExpectedPicture> pictures;
  for (const TPictureAt& p : run.pictures) {
    vgaspin_test::TExpectedPicture e;
    e.tNs = p.tNs, e.nWidth = kWidth, e.nHeight = kRows, e.naPixels = p.pixels;
    for (int i = 0; i < 256; ++i) {
      e.naPalette[size_t(i)] = uint32_t(WidenLevel(p.dac[i][0])) << 16 | uint32_t(WidenLevel(p.dac[i][1])) << 8 |
                               WidenLevel(p.dac[i][2]);
    }
    pictures.push_back(std::move(e));
  }
  return pictures;
}

void CheckGif(const TRun& run, const std::filesystem::path& path, int width, int height) {
  vgaspin_test::CheckGif(Expected(run), run.tEndNs, path, width, height);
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
  vgaspin_test::CheckMkv(Expected(run), run.tEndNs, dir / "run.mkv");
}

TEST(RecordMp4, SizeFramesAndDuration) {
  const ScratchDir dir;
  const TRun run = MakeRun();
  ASSERT_TRUE(Record(run, Options(dir / "run.mp4")));
  vgaspin_test::CheckMp4(Expected(run), run.tEndNs, dir / "run.mp4", 120, 250);
}

// In real time a picture never waits for the encoder: with the queue full it is left out, and
// that is said once. 200 pictures handed over at once are far more than H.264 at 1280x960
// encodes meanwhile.
TEST(RecordMp4, PicturesThatWouldWaitAreLeftOutInRealTime) {
  const ScratchDir dir;
  const TRun run = MakeRun();
  TRecording* recording = StartRecording(Options(dir / "run.mp4"));
  ASSERT_NE(recording, nullptr);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) {
    const TPictureAt& p = run.pictures[size_t(i) % run.pictures.size()];
    ASSERT_TRUE(RecordPicture(recording, i * kRetraceNs, p.Shown(), false));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(FinishRecording(recording, 200 * kRetraceNs));
  EXPECT_EQ(err, "vgaspin: " + (dir / "run.mp4").string() + ": the encoder falls behind the pictures; some are left out\n");
  const vgaspin_test::VideoFile video = vgaspin_test::ReadVideo(dir / "run.mp4");
  ASSERT_TRUE(video.ok);
  EXPECT_GE(video.times.size(), 8u);
  EXPECT_LT(video.times.size(), 200u);
}

TEST(RecordOptions, ExtensionsSizesAndQuality) {
  struct TCase {
    const char *szPath, *szScale, *szQuality;
    const char* szError;  // the refusal, word for word; null when the settings are taken
  };
  const TCase cases[] = {
      {"run.gif", nullptr, nullptr, nullptr},
      {"dir/RUN.GIF", nullptr, nullptr, nullptr},
      {"run.mp4", "640x480", "23", nullptr},
      {"run.mp4", "16x16", "0", nullptr},
      {"run.mp4", "4096x4096", "51", nullptr},
      {"run.mkv", "native", nullptr, nullptr},
      {"run.gif", "1x1", nullptr, nullptr},
      {"run.avi", nullptr, nullptr, "VGASPIN_RECORD='run.avi' names no format: end it in .gif, .mp4 or .mkv"},
      {"run", nullptr, nullptr, "VGASPIN_RECORD='run' names no format: end it in .gif, .mp4 or .mkv"},
      {".gif", nullptr, nullptr, "VGASPIN_RECORD='.gif' names no format: end it in .gif, .mp4 or .mkv"},
      {"a.gif/run", nullptr, nullptr, "VGASPIN_RECORD='a.gif/run' names no format: end it in .gif, .mp4 or .mkv"},
      {"run.gif", "0x480", nullptr, "VGASPIN_RECORD_SCALE='0x480' is not native or WIDTHxHEIGHT from 1 to 4096"},
      {"run.gif", "640x", nullptr, "VGASPIN_RECORD_SCALE='640x' is not native or WIDTHxHEIGHT from 1 to 4096"},
      {"run.gif", "640*480", nullptr, "VGASPIN_RECORD_SCALE='640*480' is not native or WIDTHxHEIGHT from 1 to 4096"},
      {"run.gif", "99999x2", nullptr, "VGASPIN_RECORD_SCALE='99999x2' is not native or WIDTHxHEIGHT from 1 to 4096"},
      {"run.mp4", "641x480", nullptr,
       "VGASPIN_RECORD_SCALE='641x480' is not native or WIDTHxHEIGHT, even numbers from 16 to 4096"},
      {"run.mp4", "14x14", nullptr,
       "VGASPIN_RECORD_SCALE='14x14' is not native or WIDTHxHEIGHT, even numbers from 16 to 4096"},
      {"run.mkv", "640x480", nullptr,
       "VGASPIN_RECORD_SCALE='640x480' is not native (a .mkv keeps the picture's own size)"},
      {"run.mp4", nullptr, "52", "VGASPIN_RECORD_QUALITY='52' is not a number from 0 (lossless) to 51"},
      {"run.mp4", nullptr, "fine", "VGASPIN_RECORD_QUALITY='fine' is not a number from 0 (lossless) to 51"},
      {"run.gif", nullptr, "20", "VGASPIN_RECORD_QUALITY='20' is not for this format: it sets the quality of a .mp4"},
      {"run.mkv", nullptr, "20", "VGASPIN_RECORD_QUALITY='20' is not for this format: it sets the quality of a .mp4"},
  };
  for (const TCase& c : cases) {
    TRecordOptions options;
    std::string error;
    const bool ok = ParseRecordOptions(c.szPath, c.szScale, c.szQuality, &options, &error);
    EXPECT_EQ(ok, c.szError == nullptr) << c.szPath << " " << (c.szScale ? c.szScale : "-") << " "
                                        << (c.szQuality ? c.szQuality : "-") << ": " << error;
    if (!ok && c.szError) {
      EXPECT_EQ(error, c.szError);
    }
  }
}

// A format the settings take is one the recorder writes: every row finds its encoder.
TEST(RecordOptions, EveryFormatHasItsEncoder) {
  for (size_t i = 0; i < gnRecordFormats; ++i) {
    EXPECT_NE(RecordEncoderOf(gaRecordFormats[i]), nullptr) << gaRecordFormats[i].szExtension;
  }
}

TEST(RecordFailure, MissingFolderSaysSoOnce) {
  const ScratchDir dir;
  testing::internal::CaptureStderr();
  EXPECT_EQ(StartRecording(Options(dir / "missing" / "run.gif")), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "vgaspin: " + (dir / "missing" / "run.gif").string() + ": No such file or directory\n");
}

// A recording is renamed into place once whole: a FIFO or a folder under its name is refused
// at the start, and left as it was.
TEST(RecordFailure, ANameThatIsNoRegularFileIsRefused) {
  const ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.gif").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.mkv");
  for (const auto& [name, reason] : {std::pair{"pipe.gif", "it is not a regular file"},
                                     std::pair{"folder.mkv", "it is a folder"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(StartRecording(Options(dir / name)), nullptr) << name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "vgaspin: " + (dir / name).string() + ": " + reason + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.gif"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.mkv"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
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

// A module's entry gives its record only to the build it was made for: a program of another
// version, or one whose record is another size, gets none and says the module is another
// build's. (The PNG encoder's entry, linked into the tests; every module's answers alike.)
TEST(ModuleEntry, AnswersOnlyItsOwnBuild) {
  const std::string version = VGASPIN_VERSION;
  const struct {
    std::string sVersion;
    size_t nRecordSize;
    bool bAnswered;
  } kCases[] = {
      {version, sizeof(TPngModule), true},
      {version + ".1", sizeof(TPngModule), false},
      {version.substr(0, version.size() - 1), sizeof(TPngModule), false},
      {"", sizeof(TPngModule), false},
      {version, sizeof(TPngModule) - sizeof(void*), false},
      {version, sizeof(TPngModule) + sizeof(void*), false},
  };
  for (const auto& c : kCases) {
    const void* record = VgaspinPng(c.sVersion.c_str(), c.nRecordSize);
    EXPECT_EQ(record != nullptr, c.bAnswered) << "\"" << c.sVersion << "\", " << c.nRecordSize << " bytes";
  }
}

}  // namespace

// Whole runs recorded: each file read back against the run's captures and trace, and the ways
// a recording can end early or fail.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "../support/png.h"
#include "../support/program.h"
#include "check.h"
#include "look/look.h"
#include "platform/platform.h"

namespace {

using vgaspin_test::ScratchDir;
using vgaspin_test::TExpectedPicture;

std::map<std::string, std::string> Headless(std::map<std::string, std::string> env) {
  env["VGASPIN_DISPLAY"] = "headless";
  return env;
}

// The run's captures as the pictures a recording must show, each at its retrace's time: the
// trace's show event of that retrace, or the last one before it and whole frames on from there.
struct TCapturedRun {
  std::vector<TExpectedPicture> pictures;
  int64_t tEndNs = 0;
};

TCapturedRun ReadCapturedRun(const ScratchDir& dir) {
  TCapturedRun run;
  std::vector<std::pair<uint64_t, int64_t>> shows;  // retrace, time
  for (const vgaspin_test::TraceEvent& event : vgaspin_test::ReadTrace(dir / "trace.jsonl")) {
    const int64_t t = std::llround(event.Number("t") * 1e6);
    if (event.ev() == "show") shows.push_back({std::stoull(event.fields.at("retrace")), t});
    if (event.ev() == "exit") run.tEndNs = t;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "cap")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    const uint64_t retrace = std::stoull(file.stem().string());
    auto after = std::upper_bound(shows.begin(), shows.end(), std::make_pair(retrace, INT64_MAX));
    EXPECT_NE(after, shows.begin()) << file;
    const auto& [shown, t] = *(after - 1);
    vgaspin_test::TIndexedPng png;
    EXPECT_TRUE(vgaspin_test::ReadIndexedPng(file, &png)) << file;
    TExpectedPicture p;
    p.tNs = t + int64_t(retrace - shown) * vgaspin_test::kRetraceNs;
    p.nWidth = png.nWidth, p.nHeight = png.nHeight, p.naPixels = png.naPixels;
    std::copy(png.naPalette.begin(), png.naPalette.begin() + 256, p.naPalette.begin());
    run.pictures.push_back(std::move(p));
  }
  return run;
}

// The demo from its title to its fade to black, with a second of the object turning, recorded.
TCapturedRun RecordDemo(const ScratchDir& dir, const std::string& file) {
  dir.CopyAssets();
  const auto result = vgaspin_test::RunProgram(dir.path(), Headless({{"VGASPIN_KEYS", "6000:Esc"},
                                                                      {"VGASPIN_CAPTURE", "cap"},
                                                                      {"VGASPIN_TRACE", "trace.jsonl"},
                                                                      {"VGASPIN_RECORD", file}}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  return ReadCapturedRun(dir);
}

TEST(RecordRun, GifFramesAreTheCaptures) {
  const ScratchDir dir;
  const TCapturedRun run = RecordDemo(dir, "run.gif");
  ASSERT_GT(run.pictures.size(), 100u);
  vgaspin_test::CheckGif(run.pictures, run.tEndNs, dir / "run.gif", 640, 480);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(std::filesystem::status(dir / "run.gif").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644 & ~mask)) << "0644 less the umask";
}

TEST(RecordRun, MkvFramesAreTheCapturesExactly) {
  const ScratchDir dir;
  const TCapturedRun run = RecordDemo(dir, "run.mkv");
  vgaspin_test::CheckMkv(run.pictures, run.tEndNs, dir / "run.mkv");
}

TEST(RecordRun, Mp4HasAFrameForEveryCapture) {
  const ScratchDir dir;
  const TCapturedRun run = RecordDemo(dir, "run.mp4");
  vgaspin_test::CheckMp4(run.pictures, run.tEndNs, dir / "run.mp4", 10, 390);  // black at the end
}

// Runs the program in the background, ends it with SIGTERM after a second: the recording is
// whole all the same.
TEST(RecordRun, EndedBySigtermTheFileIsWhole) {
  for (const char* name : {"run.gif", "run.mkv", "run.mp4"}) {
    const ScratchDir dir;
    dir.CopyAssets();
    dir.Write("run.sh", std::string("cd \"$(dirname \"$0\")\"\n"
                                    "env -u DISPLAY -u WAYLAND_DISPLAY VGASPIN_DISPLAY=headless VGASPIN_RECORD=") +
                            name + " '" VGASPIN_BINARY "' </dev/null >stdout.txt 2>stderr.txt &\n"
                                   // Ended a second after the recording has begun, however long a
                                   // busy machine takes to begin it (a minute at most).
                                   "for i in $(seq 600); do ls ." + name +
                            ".* >/dev/null 2>&1 && break; sleep 0.1; done\nsleep 1\n"
                            "kill -TERM $!\nwait $!\n");
    const int raw = std::system(("bash '" + (dir / "run.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 143) << name;  // 128 + SIGTERM
    if (std::string(name) == "run.gif") {
      const vgaspin_test::GifFile gif = vgaspin_test::ReadGif(dir / name);
      ASSERT_TRUE(gif.ok) << name;
      EXPECT_GT(gif.frames.size(), 0u) << name;
    } else {
      const vgaspin_test::VideoFile video = vgaspin_test::ReadVideo(dir / name);
      ASSERT_TRUE(video.ok) << name;
      ASSERT_GT(video.times.size(), 0u) << name;
      EXPECT_GE(video.duration, video.times.back()) << name;
    }
    // Nothing left under the temporary name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 7) << name;
  }
}

// The failure path of a data file that cannot be read (the closing picture, missing) ends the
// run; the recording is whole up to it. With no picture shown at all (no object file), the
// file still holds one black frame.
TEST(RecordRun, FailurePathsFinishTheFile) {
  for (const char* missing : {"exit.res", "object.res"}) {
    for (const char* name : {"run.gif", "run.mkv", "run.mp4"}) {
      SCOPED_TRACE(std::string(missing) + " missing, " + name);
      const ScratchDir dir;
      dir.CopyAssets();
      std::filesystem::remove(dir / missing);
      const auto result =
          vgaspin_test::RunProgram(dir.path(), Headless({{"VGASPIN_KEYS", "6000:Esc"}, {"VGASPIN_RECORD", name}}));
      EXPECT_EQ(result.status, 1) << result.err;
      const size_t least = std::string(missing) == "exit.res" ? 100 : 1;
      if (std::string(name) == "run.gif") {
        const vgaspin_test::GifFile gif = vgaspin_test::ReadGif(dir / name);
        ASSERT_TRUE(gif.ok);
        EXPECT_GE(gif.frames.size(), least);
      } else {
        const vgaspin_test::VideoFile video = vgaspin_test::ReadVideo(dir / name);
        ASSERT_TRUE(video.ok);
        EXPECT_GE(video.times.size(), least);
      }
    }
  }
}

// A recording that cannot be written says so once; the run goes on to its end, whose status
// tells that an output failed.
void ExpectRunWentOn(const ScratchDir& dir, const vgaspin_test::RunResult& result, const std::string& message) {
  EXPECT_EQ(result.status, kExitOutputFailed);
  EXPECT_EQ(result.err, message);
  EXPECT_EQ(result.out, "\n") << "the end of line after text mode";
  if (!std::filesystem::exists(dir / "trace.jsonl")) return;
  const auto trace = vgaspin_test::ReadTrace(dir / "trace.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().ev(), "exit");
  EXPECT_GT(trace.back().Number("t"), 9000) << "the closing sequence played";
}

TEST(RecordRun, MissingFolderSaysSoAndTheRunGoesOn) {
  const ScratchDir dir;
  dir.CopyAssets();
  const auto result = vgaspin_test::RunProgram(
      dir.path(), Headless({{"VGASPIN_KEYS", "6000:Esc"}, {"VGASPIN_TRACE", "trace.jsonl"},
                            {"VGASPIN_RECORD", "missing/run.mp4"}}));
  ExpectRunWentOn(dir, result, "vgaspin: missing/run.mp4: No such file or directory\n");
}

// A full disk: a small file system where one can be mounted, and a limit on the file size
// that stands in for one everywhere.
TEST(RecordRun, FullDiskSaysSoOnceAndTheRunGoesOn) {
  for (const char* name : {"run.gif", "run.mkv", "run.mp4"}) {
    const ScratchDir dir;
    dir.CopyAssets();
    std::filesystem::create_directory(dir / "full");
    const bool mounted = mount("tmpfs", (dir / "full").c_str(), "tmpfs", 0, "size=64k") == 0;
    if (mounted) {
      const auto result = vgaspin_test::RunProgram(
          dir.path(), Headless({{"VGASPIN_KEYS", "6000:Esc"}, {"VGASPIN_TRACE", "trace.jsonl"},
                                {"VGASPIN_RECORD", std::string("full/") + name}}));
      ExpectRunWentOn(dir, result, std::string("vgaspin: full/") + name + ": No space left on device\n");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "full"), {}), 0) << name;
      umount((dir / "full").c_str());
    }
    dir.Write("run.sh", std::string("cd \"$(dirname \"$0\")\"\ntrap '' XFSZ\nulimit -f 64\n"
                                    "env -u DISPLAY -u WAYLAND_DISPLAY VGASPIN_DISPLAY=headless VGASPIN_KEYS=6000:Esc"
                                    " VGASPIN_RECORD=") +
                            name + " '" VGASPIN_BINARY "' </dev/null >stdout.txt 2>stderr.txt\n");
    const int raw = std::system(("bash '" + (dir / "run.sh").string() + "'").c_str());
    vgaspin_test::RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(dir / "stderr.txt"), out(dir / "stdout.txt");
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    result.out.assign(std::istreambuf_iterator<char>(out), {});
    std::filesystem::remove(dir / "trace.jsonl");
    ExpectRunWentOn(dir, result, std::string("vgaspin: ") + name + ": File too large\n");
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
}

TEST(RecordRun, OtherExtensionsAreRefused) {
  const ScratchDir dir;
  dir.CopyAssets();
  const auto result = vgaspin_test::RunProgram(dir.path(), Headless({{"VGASPIN_RECORD", "run.avi"}}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "vgaspin: VGASPIN_RECORD='run.avi' names no format: end it in .gif, .mp4 or .mkv\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "run.avi"));
}

// --record-look=crt: the MP4 shows the pictures through the CRT look as the processor renders it
// (at x264's lossless setting its luma is the look's own, within the conversions' rounding); the
// exact formats refuse the look.
TEST(RecordRun, Mp4TakesTheCrtLookAndTheExactFormatsRefuseIt) {
  const ScratchDir dir;
  dir.CopyAssets();
  const auto result = vgaspin_test::RunProgram(
      dir.path(), Headless({{"VGASPIN_TIMEOUT", "400"}, {"VGASPIN_CAPTURE", "cap"}, {"VGASPIN_RECORD", "run.mp4"},
                            {"VGASPIN_RECORD_LOOK", "crt"}, {"VGASPIN_RECORD_QUALITY", "0"},
                            {"VGASPIN_RECORD_SCALE", "960x1200"}}));
  EXPECT_EQ(result.status, 124) << result.err;
  std::vector<std::filesystem::path> captures;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "cap")) captures.push_back(entry.path());
  ASSERT_FALSE(captures.empty());
  vgaspin_test::TIndexedPng png;
  ASSERT_TRUE(vgaspin_test::ReadIndexedPng(*std::max_element(captures.begin(), captures.end()), &png));
  uint8_t dac[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) dac[i][c] = uint8_t(((png.naPalette[size_t(i)] >> (16 - 8 * c)) & 0xFF) >> 2);
  }
  std::vector<uint32_t> look(size_t(960) * 1200);
  TCrtRenderer renderer;
  RenderCrt(&renderer, png.naPixels.data(), png.nWidth, png.nHeight, dac, look.data(), 960, 0, 0, 960, 1200);
  const vgaspin_test::VideoFile video = vgaspin_test::ReadVideo((dir / "run.mp4").string());
  ASSERT_TRUE(video.ok);
  ASSERT_EQ(video.lastRgb.size(), look.size());
  auto luma = [](uint32_t p) { return 0.2126 * (p >> 16 & 255) + 0.7152 * (p >> 8 & 255) + 0.0722 * (p & 255); };
  int off = 0;
  for (size_t i = 0; i < look.size(); ++i) off += std::fabs(luma(look[i]) - luma(video.lastRgb[i])) > 3;
  EXPECT_EQ(off, 0) << "pixels whose luma is not the look's";

  for (const char* file : {"run.gif", "run.mkv"}) {
    const auto refused =
        vgaspin_test::RunProgram(dir.path(), Headless({{"VGASPIN_RECORD", file}, {"VGASPIN_RECORD_LOOK", "crt"}}));
    EXPECT_EQ(refused.status, 2) << file;
    EXPECT_NE(refused.err.find("only an .mp4 recording takes the CRT look"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / file));
  }
}

// The recorder and the PNG encoder are modules: a program without them beside it (nor in
// lib/vgaspin) refuses a run that needs one at the start, saying why, and makes no file.
TEST(RecordRun, WithoutItsModuleAnOutputIsRefusedAtTheStart) {
  struct TCase {
    const char* szSetting;
    const char* szFile;
    const char* szSaid;
  };
  for (const TCase& c : {
           TCase{"VGASPIN_RECORD", "run.gif", "vgaspin: VGASPIN_RECORD: the recorder cannot be loaded: no vgaspin-record.so in "},
           TCase{"VGASPIN_CAPTURE", "cap",
                 "vgaspin: VGASPIN_CAPTURE: the PNG encoder cannot be loaded: no vgaspin-png.so in "},
       }) {
    const ScratchDir dir;
    dir.CopyAssets();
    std::filesystem::create_directory(dir / "bin");
    std::filesystem::copy_file(VGASPIN_BINARY, dir / "bin" / "vgaspin");
    const int raw = std::system(("cd '" + dir.path().string() +
                                 "' && env -u DISPLAY -u WAYLAND_DISPLAY VGASPIN_DISPLAY=headless VGASPIN_KEYS=6000:Esc " +
                                 c.szSetting + "=" + c.szFile + " bin/vgaspin </dev/null >stdout.txt 2>stderr.txt")
                                    .c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2) << c.szSetting;
    std::ifstream err(dir / "stderr.txt");
    const std::string text(std::istreambuf_iterator<char>(err), {});
    EXPECT_EQ(text.rfind(c.szSaid, 0), 0u) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / c.szFile)) << c.szSetting;
  }
}

}  // namespace

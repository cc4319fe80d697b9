// Recording from the window: Ctrl+Alt+F5 or Shift+F12 starts and stops one, and a recording
// keeps the pace. (An X server takes Ctrl+Alt+F5 for itself, as a console switch: the tests
// type Shift+F12.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../capture/check.h"
#include "x_session.h"

using namespace vgaspin_test;
using namespace vgaspin_window_test;

namespace {


// The retraces between one page flip and the next while the object spins (the show events
// whose start address changes), counted by how many there are between them.
std::map<int, int> FlipGaps(const std::filesystem::path& trace, double fromMs, double toMs) {
  std::map<int, int> gaps;
  double lastRetrace = -1;
  std::string lastStart;
  for (const TraceEvent& event : ReadTrace(trace)) {
    if (event.ev() != "show" || event.Number("t") < fromMs || event.Number("t") > toMs) continue;
    if (event.fields.at("start") == lastStart) continue;
    if (lastRetrace >= 0) ++gaps[int(event.Number("retrace") - lastRetrace)];
    lastRetrace = event.Number("retrace"), lastStart = event.fields.at("start");
  }
  return gaps;
}

TEST(WindowRecording, ShiftF12StartsAndStopsARecordingBesideTheScreenshots) {
  const ScratchDir dir;
  dir.CopyAssets();
  dir.Write("vgaspin-0001.gif", "not to be overwritten");
  WindowRun run(dir.path(), {{"VGASPIN_DISPLAY", "window"}, {"VGASPIN_CAPTURE", "captures"}});
  const Window window = run.WaitForWindow(10);
  ASSERT_NE(window, 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt);
  ASSERT_TRUE(run.Type(window, {"shift+F12"}));
  const double started = run.Elapsed();
  run.WaitUntilElapsed(started + 2.0);
  ASSERT_TRUE(run.Type(window, {"shift+F12"}));
  const double stopped = run.Elapsed();
  SleepSeconds(0.5);
  run.Signal(SIGINT);
  ASSERT_EQ(run.Wait(30), 130) << run.Read("stderr.txt");
  EXPECT_EQ(run.Read("vgaspin-0001.gif"), "not to be overwritten");
  const std::string err = run.Read("stderr.txt");
  EXPECT_NE(err.find("vgaspin: recording vgaspin-0002.gif\n"), std::string::npos) << err;
  EXPECT_NE(err.find("vgaspin: recorded vgaspin-0002.gif\n"), std::string::npos) << err;

  const GifFile gif = ReadGif((dir / "vgaspin-0002.gif").string());
  ASSERT_TRUE(gif.ok) << err;
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 480);
  ASSERT_GT(gif.frames.size(), 20u) << "the object turns at 35 pictures a second";
  int64_t ticks = 0;
  for (const GifFrame& frame : gif.frames) ticks += frame.delay;
  // As long as between the two key presses, give or take how much later one reached the
  // program than the other (a second only on a machine that stalls).
  EXPECT_NEAR(double(ticks) / 100, stopped - started, 1.0) << "as long as between the two key presses";
  // The last frame is a picture the run showed.
  bool captured = false;
  for (const auto& file : CapturesNewestFirst(dir / "captures")) {
    TIndexedPng png;
    if (!ReadIndexedPng(file, &png)) continue;
    TExpectedPicture picture;
    picture.nWidth = png.nWidth, picture.nHeight = png.nHeight, picture.naPixels = png.naPixels;
    std::copy(png.naPalette.begin(), png.naPalette.begin() + 256, picture.naPalette.begin());
    if (GifShows(gif, gif.frames.back(), picture)) {
      captured = true;
      break;
    }
  }
  EXPECT_TRUE(captured) << "the last frame is none of the captured pictures";
}

// The heaviest format, recorded in real time: the run goes on at the model's pace, every page
// flip at least two retraces after the one before in the model's numbering (never sooner, as
// a run held up by the encoder and then caught up would flip), and the file has the run in it.
// On a machine too busy for the encoder the recording leaves pictures out (and says so) rather
// than slow the run; how many it keeps at what pace is a figure of the benchmarks
// (bench/record_pace.sh), not of a test run on a shared machine.
TEST(WindowRecording, RecordingAnMp4KeepsThePicturesPace) {
  const ScratchDir dir;
  dir.CopyAssets();
  WindowRun run(dir.path(), {{"VGASPIN_DISPLAY", "window"}, {"VGASPIN_TRACE", "trace.jsonl"},
                             {"VGASPIN_RECORD", "run.mp4"}});
  ASSERT_NE(run.WaitForWindow(10), 0u) << run.Read("stderr.txt");
  run.WaitUntilElapsed(kSpinningAt + 4.0);
  run.Signal(SIGTERM);
  ASSERT_EQ(run.Wait(30), 143) << run.Read("stderr.txt");  // 128 + SIGTERM
  const auto gaps = FlipGaps(dir / "trace.jsonl", (kSpinningAt - 0.5) * 1000, (kSpinningAt + 3.5) * 1000);
  ASSERT_FALSE(gaps.empty()) << "the object did not spin";
  EXPECT_GE(gaps.begin()->first, 2) << gaps.begin()->second << " flips " << gaps.begin()->first << " retrace(s) apart";
  const VideoFile video = ReadVideo((dir / "run.mp4").string());
  ASSERT_TRUE(video.ok);
  EXPECT_GT(video.duration, kSpinningAt + 2.0);
}

}  // namespace

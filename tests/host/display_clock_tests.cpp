// A real-time display with its own clock (the browser's page): the retraces, polls and holds
// land at the times the virtual clock gives them, and the clock stands still with the display's.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/backend.h"
#include "host/consumer.h"
#include "host/host.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace {

// The display's clock: it moves only when the machine waits, straight to the time it waits for.
int64_t gtDisplayNs;
int gnWaits;
int64_t DisplayNow() { return gtDisplayNs; }
void DisplayWaitUntil(int64_t tNs) {
  ++gnWaits;
  if (tNs > gtDisplayNs) gtDisplayNs = tNs;
}
bool Available() { return true; }
bool Open(const char**) { return true; }
const TDisplayBackend kPacedDisplay = {"paced", true, Available, Open, nullptr, nullptr, DisplayWaitUntil,
                                       nullptr, nullptr};

std::vector<std::pair<uint64_t, int64_t>> gShown;  // retrace number and time of each picture
bool Picture(uint64_t retrace, int64_t tNs, const TShownPicture&) {
  gShown.emplace_back(retrace, tNs);
  return true;
}
bool Finish() { return true; }
const TPictureConsumer kRecorder = {"recorder", Picture, Finish};

// What a frame of the program does with time: flip-like retrace waits with a changed picture
// between them, a hold, a palette change.
struct TRun {
  std::vector<std::pair<uint64_t, int64_t>> vShown;
  int64_t tEndNs;
  uint64_t nRetraces;
};
TRun RunFrames() {
  gShown.clear();
  AttachConsumer(kRecorder);
  BiosSetMode(kBiosModeMCGA);
  for (int i = 0; i < 20; ++i) {
    PokeVideoByte(uint16_t(i), uint8_t(i + 1));
    VRetraceSync();
    if (i == 10) DelayMs(3000);
    SetPaletteEntry(uint8_t(i), uint8_t(i), 0, 0);
  }
  return {gShown, NowNs(), RetraceCount()};
}

class DisplayClock : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { ResetMachine(); }
};

TEST_F(DisplayClock, RetracesLandWhereTheVirtualClockPutsThem) {
  const TRun headless = RunFrames();
  ResetMachine();
  gtDisplayNs = 0, gnWaits = 0;
  SelectDisplay(kPacedDisplay);
  UseDisplayClock(DisplayNow);
  const TRun paced = RunFrames();
  EXPECT_GT(gnWaits, 0);
  EXPECT_EQ(paced.vShown, headless.vShown);
  EXPECT_EQ(paced.tEndNs, headless.tEndNs);
  EXPECT_EQ(paced.nRetraces, headless.nRetraces);
  EXPECT_GT(headless.tEndNs, int64_t(3000) * 1000000);  // the hold passed on the display's clock
}

TEST_F(DisplayClock, AClockThatStandsStillRunsNoRetrace) {
  gtDisplayNs = int64_t(100) * 1000000;
  SelectDisplay(kPacedDisplay);
  UseDisplayClock(DisplayNow);
  BiosSetMode(kBiosModeMCGA);
  KeyWaiting();  // the retraces up to the display's time run
  const uint64_t retraces = RetraceCount();
  EXPECT_EQ(retraces, uint64_t(7));  // 100 ms at 70.086 Hz
  for (int i = 0; i < 50; ++i) KeyWaiting();  // the program polls: the clock is read, not moved
  EXPECT_EQ(NowNs(), gtDisplayNs);
  EXPECT_EQ(RetraceCount(), retraces);
}

TEST_F(DisplayClock, AResetGoesBackToTheSteadyClock) {
  gtDisplayNs = int64_t(5) * 1000000000;
  SelectDisplay(kPacedDisplay);
  UseDisplayClock(DisplayNow);
  EXPECT_EQ(NowNs(), gtDisplayNs);
  ResetMachine();
  SelectDisplay(kPacedDisplay);
  EXPECT_LT(NowNs(), gtDisplayNs);  // the steady clock since the reset, well under 5 s
}

}  // namespace

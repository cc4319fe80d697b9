// The pause of a real-time run and its steps, without a window: a real-time display of the test's
// own, whose waits are where the user acts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "host/backend.h"
#include "host/consumer.h"
#include "host/host.h"
#include "host/inspect/inspect.h"
#include "modex/modex.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace {

// What the user does at each wait of the display while the model is paused, in turn; once they
// are all done the model runs again.
std::vector<std::function<void()>> gvActions;
size_t gnNextAction;
int gnIdleWaits;  // waits while paused with nothing done

void WaitUntil(int64_t tNs) {
  if (ModelPaused()) {
    if (gnNextAction < gvActions.size()) {
      gvActions[gnNextAction++]();
    } else {
      ++gnIdleWaits;
    }
    return;
  }
  const int64_t rest = tNs - NowNs();
  if (rest > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(rest));
}

const TDisplayBackend kRealTime = {"real-time test", true, nullptr, nullptr, nullptr, nullptr, WaitUntil, nullptr, nullptr};

bool Looks(uint64_t, int64_t, const TShownPicture&) { return true; }
const TPictureConsumer kLooking = {"looking", Looks, nullptr};

class Pause : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    SetStandardMCGA();
    SetXMode();
    XSetHighRes();
    SelectDisplay(kRealTime);
    gvActions.clear();
    gnNextAction = 0;
    gnIdleWaits = 0;
  }
  void TearDown() override {
    PauseModel(false);
    ResetMachine();
  }
};

// A step stops the model at the start of a retrace: the program is inside its retrace wait,
// on the read that found the retrace, when the user next acts.
TEST_F(Pause, StandsStillStepsOneRetraceThenRunsOnWithoutCatchingUp) {
  VRetraceSync();
  PauseModel(true);
  const uint64_t start = RetraceCount();
  const int64_t frozen = NowNs();
  int64_t steppedTo = 0;
  gvActions = {
      [] {},  // a wait with nothing done
      [&] {
        EXPECT_EQ(NowNs(), frozen) << "time passed while paused";
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the user takes a while
        StepRetrace();
      },
      [&] {
        EXPECT_EQ(RetraceCount(), start + 1) << "one step, one retrace";
        EXPECT_TRUE(InRetrace()) << "the step stops at the retrace's start";
        steppedTo = NowNs();
        PauseModel(false);
      },
  };
  VRetraceSync();
  EXPECT_EQ(gnNextAction, 3u);
  const uint64_t resumed = RetraceCount();  // start + 1, or later on a loaded machine
  // Running again from where it stood: the paused time is not the model's.
  // Half the paused second: only a pause caught up, or a machine stalled for as long, gets there.
  EXPECT_LT(NowNs() - steppedTo, 500000000) << "the paused time (1 s) was caught up";
  // Each retrace shows something new to someone: those are the retraces met in real time.
  AttachConsumer(kLooking);
  const auto realStart = std::chrono::steady_clock::now();
  for (int i = 0; i < 7; ++i) {
    PokeVideoByte(uint16_t(i), uint8_t(i + 1));
    VRetraceSync();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  // Seven retraces take six frames and some; a busy machine only makes them later.
  EXPECT_GT(seconds, 6 / 70.086) << "faster than the model's rate: the pause caught up";
  EXPECT_GE(RetraceCount(), resumed + 7);
}

// A start address written before the step was asked for, and not shown yet, is the flip.
TEST_F(Pause, AFlipStepStopsAtTheRetraceThatShowsAnotherPage) {
  VRetraceSync();
  XSetVisibleScreen(32000);
  PauseModel(true);
  const uint64_t start = RetraceCount();
  gvActions = {[] { StepFlip(); },
               [&] {
                 EXPECT_EQ(RetraceCount(), start + 1);
                 EXPECT_EQ(SummariseRegisters().wStart, 32000);
                 PauseModel(false);
               }};
  VRetraceSync();
  EXPECT_EQ(gnNextAction, 2u);
  EXPECT_EQ(gnIdleWaits, 0);
}

TEST_F(Pause, AFlipStepGivesUpWhenNoFlipComes) {
  PauseModel(true);
  const uint64_t start = RetraceCount();
  // The start address never changes: ten seconds of the model's retraces, then paused again
  // until the user lets it run the delay's last tenth of a second.
  gvActions = {[] { StepFlip(); },
               [&] {
                 EXPECT_EQ(RetraceCount(), start + 700);
                 PauseModel(false);
               }};
  DelayMs(10100);
  EXPECT_EQ(gnNextAction, 2u);
  EXPECT_LE(RetraceCount(), start + 710);
}

TEST(PauseHeadless, APauseOfAVirtualRunDoesNothing) {
  ResetMachine();
  PauseModel(true);
  EXPECT_FALSE(ModelPaused());
}

}  // namespace

// The consumers of shown pictures: each changed picture to every one still working, a failure
// said once and the rest of the run without it, Finish once for each at the end.
#include <gtest/gtest.h>

#include "host/consumer.h"
#include "host/host.h"
#include "platform/platform.h"

namespace {

struct TCounts {
  int nPictures = 0;
  int nFinishes = 0;
  uint64_t nLastRetrace = 0;
  int64_t tLastNs = -1;
};
TCounts gWorking, gFailing;

bool WorkingPicture(uint64_t retrace, int64_t tNs, const TShownPicture& picture) {
  EXPECT_GT(picture.nWidth, 0);  // graphics pictures only
  EXPECT_GT(tNs, gWorking.tLastNs);
  ++gWorking.nPictures, gWorking.nLastRetrace = retrace, gWorking.tLastNs = tNs;
  return true;
}
bool WorkingFinish() { return ++gWorking.nFinishes, true; }
bool FailingPicture(uint64_t, int64_t, const TShownPicture&) {
  ++gFailing.nPictures;
  ReportOutputFailure("out.gif", "No space left on device");
  return false;
}
bool FailingFinish() { return ++gFailing.nFinishes, true; }

const TPictureConsumer kWorking = {"working", WorkingPicture, WorkingFinish};
const TPictureConsumer kFailing = {"failing", FailingPicture, FailingFinish};

class PictureConsumers : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    gWorking = {}, gFailing = {};
  }
  void TearDown() override { ResetMachine(); }
  // A new picture in each of n frames.
  static void ChangeThePictureEveryFrame(int n) {
    for (int i = 0; i < n; ++i) {
      PokeVideoByte(uint16_t(i), uint8_t(i + 1));
      AdvanceTo(NextRetraceStartNs());
    }
  }
};

TEST_F(PictureConsumers, AFailingConsumerIsToldNothingMoreAndTheOthersGoOn) {
  AttachConsumer(kFailing);
  AttachConsumer(kWorking);
  BiosSetMode(kBiosModeMCGA);
  testing::internal::CaptureStderr();
  ChangeThePictureEveryFrame(5);
  ReportOutputFailure("out.gif", "again");  // said once per output, whoever says it again
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "vgaspin: out.gif: No space left on device\n");
  EXPECT_EQ(gFailing.nPictures, 1);
  EXPECT_GE(gWorking.nPictures, 5);
  EXPECT_EQ(gWorking.nLastRetrace, RetraceCount() - 1);
  EXPECT_TRUE(AnyOutputFailed());
  EXPECT_TRUE(FinishConsumers());
  EXPECT_TRUE(FinishConsumers());  // a second way out finds nothing left to finish
  EXPECT_EQ(gWorking.nFinishes, 1);
  EXPECT_EQ(gFailing.nFinishes, 1);  // it still gets to let go of what it holds
}

TEST_F(PictureConsumers, UnchangedPicturesAndTextModeAreNotOffered) {
  AttachConsumer(kWorking);
  for (int i = 0; i < 5; ++i) AdvanceTo(NextRetraceStartNs());  // text mode
  EXPECT_EQ(gWorking.nPictures, 0);
  BiosSetMode(kBiosModeMCGA);
  for (int i = 0; i < 5; ++i) AdvanceTo(NextRetraceStartNs());
  EXPECT_EQ(gWorking.nPictures, 1);
  DetachConsumer(kWorking);
  ChangeThePictureEveryFrame(3);
  EXPECT_EQ(gWorking.nPictures, 1);
  EXPECT_FALSE(AnyOutputFailed());
}

}  // namespace

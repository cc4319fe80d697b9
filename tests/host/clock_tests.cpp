// The retrace schedule: retraces at the frame's exact multiples from the mode set, each rounded
// to the nearest nanosecond, so that neither rounding nor truncation adds up over a run.
#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"
#include "platform/platform.h"

namespace {

class Schedule : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override { ResetMachine(); }
};

// 320x200 at 25.175 MHz, 800 dots by 449 lines: a frame of 14,268,123.138 ns.
TEST_F(Schedule, RetracesFallOnTheFramesExactMultiplesRounded) {
  struct TCase {
    int nRetraces;
    int64_t tFromFirstNs;
  };
  const std::vector<TCase> cases = {
      {1, 14268123},        {2, 28536246},          {4, 57072493},  // .552: rounded up, not cut to 492
      {5, 71340616},        {7, 99876862},          {8, 114144985},
      {1000, 14268123138},  {70086, 999995678252},  // a run of about 1,000 s
  };
  SetVirtualTimeLimit(int64_t(2000) * 1000000000);  // past the default limit
  BiosSetMode(kBiosModeMCGA);
  AdvanceTo(NextRetraceStartNs());
  const int64_t first = NowNs();
  int done = 0;
  for (const TCase& c : cases) {
    for (; done < c.nRetraces; ++done) AdvanceTo(NextRetraceStartNs());
    EXPECT_EQ(NowNs() - first, c.tFromFirstNs) << "after " << c.nRetraces << " retraces";
  }
}

}  // namespace

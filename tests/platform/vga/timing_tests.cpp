// Timing from the registers, the retrace bit as the clock passes, write protection of CRTC 0-7.
#include <gtest/gtest.h>

#include "host/host.h"
#include "platform/platform.h"

namespace {

void WriteCrtcWords(std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) OutPortWord(kPortCrtcIndex, w);
}

TEST(Timing, Mode13hRunsAt70HzWith400Lines) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  const TVgaTiming timing = CurrentTiming();
  EXPECT_NEAR(timing.RefreshHz(), 70.086, 0.001);
  EXPECT_EQ(timing.nLinesPerFrame, 449);
  EXPECT_EQ(timing.nDisplayLines, 400);
  EXPECT_EQ(timing.nScanLinesPerRow, 2);
  EXPECT_EQ(ScanOutPicture().nRows, 200);
  EXPECT_EQ(ScanOutPicture().nWidth, 320);
}

TEST(Timing, FourHundredEightyLineTableFromTheRegisters) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  OutPortByte(kPortMiscOutput, 0xE3);
  OutPortByte(kPortCrtcIndex, kCrtcRetraceEnd);
  OutPortByte(kPortCrtcData, InPortByte(kPortCrtcData) & 0x7F);
  WriteCrtcWords({0x0D06, 0x3E07, 0xEA10, 0xAC11, 0xDF12, 0xE715, 0x0616, 0x4009});
  const TVgaTiming timing = CurrentTiming();
  EXPECT_EQ(timing.nDisplayLines, 480);
  // Vertical Total 0x20D counts 527 scan lines.
  EXPECT_EQ(timing.nLinesPerFrame, 527);
  EXPECT_NEAR(timing.RefreshHz(), 25.175e6 / (800.0 * 527), 1e-9);
  EXPECT_EQ(ScanOutPicture().nRows, 480);
}

// Retrace ends at the first line whose low four bits equal Vertical Retrace End's: one nibble
// counts 1 to 16 lines, and an end equal to the start wraps to 16.
TEST(Timing, RetraceLastsUntilTheLowFourBitsOfItsEnd) {
  const struct {
    uint8_t nStart, nEnd;  // Vertical Retrace Start's low byte, End's low nibble
    int nLines;
  } cases[] = {
      {0x9C, 0x0E, 2},   // mode 13h's own
      {0x9C, 0x0D, 1},   {0x9C, 0x0B, 15},  // one short of a wrap
      {0x9C, 0x0C, 16},  // the end's nibble is the start's: all sixteen
      {0x90, 0x00, 16},  {0x9F, 0x0F, 16},  {0x9F, 0x00, 1}, {0x9E, 0x02, 4},
  };
  for (const auto& c : cases) {
    ResetMachine();
    BiosSetMode(kBiosModeMCGA);
    OutPortWord(kPortCrtcIndex, uint16_t(c.nStart << 8 | kCrtcRetraceStart));
    OutPortWord(kPortCrtcIndex, uint16_t((0x80 | c.nEnd) << 8 | kCrtcRetraceEnd));
    EXPECT_EQ(CurrentTiming().nRetraceLines, c.nLines)
        << "start 0x" << std::hex << int(c.nStart) << ", end 0x" << int(c.nEnd);
  }
}

TEST(Timing, RegistersZeroToSevenAreProtectedWhileBit7Of0x11IsSet) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  ASSERT_TRUE(gVga.naCrtc[kCrtcRetraceEnd] & 0x80);
  OutPortWord(kPortCrtcIndex, 0x0D06);
  EXPECT_EQ(gVga.naCrtc[kCrtcVerticalTotal], 0xBF);
  OutPortWord(kPortCrtcIndex, 0x0E11);
  OutPortWord(kPortCrtcIndex, 0x0D06);
  EXPECT_EQ(gVga.naCrtc[kCrtcVerticalTotal], 0x0D);
}

TEST(Retrace, StatusBitFollowsTheScheduleAndPollsPassTime) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  const TVgaTiming timing = CurrentTiming();
  ASSERT_FALSE(InRetrace());
  const int64_t first = NextRetraceStartNs();
  EXPECT_EQ(InPortByte(kPortInputStatus1) & kStatusRetrace, 0) << "outside: clear, and lasts until the retrace";
  EXPECT_EQ(NowNs(), first);
  EXPECT_EQ(RetraceCount(), 1u);
  EXPECT_NE(InPortByte(kPortInputStatus1) & kStatusRetrace, 0);
  EXPECT_TRUE(InRetrace());
  int reads = 1;
  while (InPortByte(kPortInputStatus1) & kStatusRetrace) ++reads;
  // A read inside the retrace takes a microsecond; the one that finds it over lasts until the next.
  EXPECT_EQ(reads, int((timing.nRetraceLines * timing.LineNs() + 999) / 1000));
  EXPECT_EQ(RetraceCount(), 2u);
  EXPECT_EQ(NowNs(), NextRetraceStartNs() - timing.FrameNs());
  EXPECT_NEAR(double(NowNs() - first), 1e9 / 70.086, 100.0);
}

TEST(Retrace, ScheduleKeepsTheRateOverManyFrames) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  const int64_t first = NextRetraceStartNs();
  AdvanceTo(first);
  for (int i = 0; i < 7008; ++i) AdvanceTo(NextRetraceStartNs());
  EXPECT_NEAR(double(NowNs() - first) / 7008.0, 1e9 * 800 * 449 / 25.175e6, 0.01) << "no drift from rounding";
}

}  // namespace

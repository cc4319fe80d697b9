// The DAC ports: the r, g, b cycle with its advance, 6-bit levels, and the default palette.
#include <gtest/gtest.h>

#include "host/host.h"
#include "platform/platform.h"

namespace {

// The DAC entries live in the global gVga, so each test starts from a reset machine; some checks
// rely on untouched entries reading 0.
class Dac : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
};

TEST_F(Dac, WritesAdvanceAfterEveryThirdByteAndKeepSixBits) {
  OutPortByte(kPortDacWriteIndex, 254);
  // Seven bytes from entry 254: 1, 2, 3 fill it, 4, 5, 0xFF fill entry 255, and 7 is the red of
  // entry 0. 0xFF is stored as 0x3F because a level keeps its low six bits.
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 0xFF, 7};
  for (uint8_t b : bytes) OutPortByte(kPortDacData, b);
  EXPECT_EQ(gVga.naDac[254][2], 3);
  EXPECT_EQ(gVga.naDac[255][2], 0x3F);
  EXPECT_EQ(gVga.naDac[0][0], 0) << "the seventh byte waits for its entry's other two";
  OutPortByte(kPortDacData, 8);
  OutPortByte(kPortDacData, 9);
  EXPECT_EQ(gVga.naDac[0][0], 7) << "the index wraps from 255 to 0";
}

TEST_F(Dac, ReadsReturnRgbAndAdvance) {
  // Set directly, without the ports, so that only reading is tested. The red of entry 10 is there
  // to show that the fourth read has moved on.
  gVga.naDac[9][0] = 10, gVga.naDac[9][1] = 11, gVga.naDac[9][2] = 12, gVga.naDac[10][0] = 13;
  OutPortByte(kPortDacReadIndex, 9);
  const uint8_t expected[] = {10, 11, 12, 13};
  for (uint8_t e : expected) EXPECT_EQ(InPortByte(kPortDacData), e);
}

TEST_F(Dac, IndexWriteRestartsTheCycle) {
  OutPortByte(kPortDacWriteIndex, 3);
  OutPortByte(kPortDacData, 40);
  // The new index drops the lone 40 and starts again at red. Without that restart, the 1 would
  // land in green.
  OutPortByte(kPortDacWriteIndex, 4);
  for (uint8_t b : {1, 2, 3}) OutPortByte(kPortDacData, b);
  EXPECT_EQ(gVga.naDac[3][0], 0);
  EXPECT_EQ(gVga.naDac[4][0], 1);
}

TEST(DefaultPalette, Mode13hLoadsTheAdaptersColours) {
  ResetMachine();
  BiosSetMode(kBiosModeMCGA);
  struct Entry { int index; uint8_t r, g, b; };
  // Samples at the edges of the palette's groups: the 16 text colours, the greys from 16 to 31,
  // the colour wheels from 32 to 247, and black from 248 on.
  const Entry entries[] = {{0, 0, 0, 0},       {6, 0x2A, 0x15, 0},   {15, 0x3F, 0x3F, 0x3F},
                           {16, 0, 0, 0},      {23, 0x18, 0x18, 0x18}, {31, 0x3F, 0x3F, 0x3F},
                           {32, 0, 0, 0x3F},   {33, 0x10, 0, 0x3F},  {36, 0x3F, 0, 0x3F},
                           {40, 0x3F, 0, 0},   {44, 0x3F, 0x3F, 0},  {48, 0, 0x3F, 0},
                           {52, 0, 0x3F, 0x3F}, {55, 0, 0x10, 0x3F}, {56, 0x1F, 0x1F, 0x3F},
                           {101, 0x2D, 0x3A, 0x3F}, {104, 0, 0, 0x1C}, {247, 0x0B, 0x0C, 0x10},
                           {248, 0, 0, 0},     {255, 0, 0, 0}};
  for (const Entry& e : entries) {
    EXPECT_EQ(gVga.naDac[e.index][0], e.r) << "entry " << e.index;
    EXPECT_EQ(gVga.naDac[e.index][1], e.g) << "entry " << e.index;
    EXPECT_EQ(gVga.naDac[e.index][2], e.b) << "entry " << e.index;
  }
}

}  // namespace

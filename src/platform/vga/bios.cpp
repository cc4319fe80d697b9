// The video BIOS mode set (INT 10h, AH = 0): register programs, the default palette, the clear.
#include <cstring>

#include "platform/vga/internal.h"
#include "platform/platform.h"

struct TModeProgram {
  uint8_t nMode;
  uint8_t nMisc;
  uint8_t naSeq[5];
  uint8_t naCrtc[25];
  uint8_t naGc[9];
};

static const TModeProgram kModePrograms[] = {
    {0x13, 0x63,
     {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}},
    {0x03, 0x67,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF}},
};

static const uint8_t kCgaColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
static const uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                   0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// Nine hue wheels of 24 entries: three intensities, each at high, medium and low saturation.
static const uint8_t kWheelLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};

// The adapter's default 256-colour palette, as mode 13h loads it.
static void LoadDefaultPalette() {
  uint8_t (*dac)[3] = gVga.naDac;
  std::memcpy(dac, kCgaColours, sizeof kCgaColours);
  for (int i = 0; i < 16; ++i) dac[16 + i][0] = dac[16 + i][1] = dac[16 + i][2] = kGreys[i];
  int e = 32;
  for (const auto& r : kWheelLevels) {
    // Around the wheel from blue: to magenta, red, yellow, green, cyan and back towards blue.
    for (int i = 0; i < 4; ++i, ++e) dac[e][0] = r[i], dac[e][1] = r[0], dac[e][2] = r[4];
    for (int i = 0; i < 4; ++i, ++e) dac[e][0] = r[4], dac[e][1] = r[0], dac[e][2] = r[4 - i];
    for (int i = 0; i < 4; ++i, ++e) dac[e][0] = r[4], dac[e][1] = r[i], dac[e][2] = r[0];
    for (int i = 0; i < 4; ++i, ++e) dac[e][0] = r[4 - i], dac[e][1] = r[4], dac[e][2] = r[0];
    for (int i = 0; i < 4; ++i, ++e) dac[e][0] = r[0], dac[e][1] = r[4], dac[e][2] = r[i];
    for (int i = 0; i < 4; ++i, ++e) dac[e][0] = r[0], dac[e][1] = r[4 - i], dac[e][2] = r[4];
  }
  std::memset(dac[248], 0, 8 * 3);
}

// Text mode's palette: the 64 colours of the EGA's attribute values, the rest black.
static void LoadTextPalette() {
  std::memset(gVga.naDac, 0, sizeof gVga.naDac);
  for (int i = 0; i < 64; ++i) {
    gVga.naDac[i][0] = uint8_t(((i >> 2) & 1) * 0x2A + ((i >> 5) & 1) * 0x15);
    gVga.naDac[i][1] = uint8_t(((i >> 1) & 1) * 0x2A + ((i >> 4) & 1) * 0x15);
    gVga.naDac[i][2] = uint8_t((i & 1) * 0x2A + ((i >> 3) & 1) * 0x15);
  }
}

static void LoadProgram(const TModeProgram& program) {
  gVga.nMisc = program.nMisc;
  std::memset(gVga.naSeq, 0, sizeof gVga.naSeq);
  std::memcpy(gVga.naSeq, program.naSeq, sizeof program.naSeq);
  std::memset(gVga.naCrtc, 0, sizeof gVga.naCrtc);
  std::memcpy(gVga.naCrtc, program.naCrtc, sizeof program.naCrtc);
  std::memset(gVga.naGc, 0, sizeof gVga.naGc);
  std::memcpy(gVga.naGc, program.naGc, sizeof program.naGc);
  gVga.nSeqIndex = gVga.nGcIndex = gVga.nCrtcIndex = 0;
  gVga.nMode = program.nMode;
  UpdateWriteMask();
  ++gnCrtcChanges;
}

void BiosSetMode(uint8_t mode) {
  // Only the two modes the program sets are modelled: mode 13h, and every other mode as text mode 3.
  const TModeProgram& program = mode == kBiosModeMCGA ? kModePrograms[0] : kModePrograms[1];
  LoadProgram(program);
  gVga.nMode = mode;
  if (mode == kBiosModeMCGA) LoadDefaultPalette(); else LoadTextPalette();
  ++gnDacChanges;
  gVga.nDacWriteIndex = gVga.nDacWriteCycle = gVga.nDacReadIndex = gVga.nDacReadCycle = 0;
  ResetMemory();
  gMachineHooks.ModeSet(mode);  // the screen starts a new frame, or steps aside for text
}

void ResetRegistersToText() { LoadProgram(kModePrograms[1]); LoadTextPalette(); }

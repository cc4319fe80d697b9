// Mode X set-up: the exact register writes, and the picture the modelled VGA then shows.
#include <cmath>
#include <cstring>

#include "modex/modex.h"
#include "modex_fixture.h"

using Strings = std::vector<std::string>;

// The fill pattern 5A5A5A5A ^ o keeps its upper half at 5A5A for each offset, so no cell starts at
// zero and the count below finds any cell the clear misses.
TEST_F(ModeXTest, SetXModeUnchainsClearsAndSwitchesToByteMode) {
  SetStandardMCGA();
  for (uint32_t o = 0; o < kPlaneSize; ++o) gVga.naVram[o] = 0x5A5A5A5Au ^ o;
  StartIoLog();
  SetXMode();
  // In an OutWord the low byte is the register index and the high byte its value: 0604 puts 06 in
  // sequencer register 4. The Map Mask is opened (0F02) before the fill, or some planes would keep
  // their old bytes; 32768 words are the 65536 bytes of a plane.
  const Strings expected = {"OutWord 3C4 0604", "OutWord 3C4 0F02", "FillWords 0=0 x32768 mask F",
                            "OutWord 3D4 0014", "OutWord 3D4 E317"};
  EXPECT_EQ(Describe(StopIoLog()), expected);
  uint32_t nonZero = 0;
  for (uint32_t o = 0; o < kPlaneSize; ++o) nonZero += gVga.naVram[o] != 0;
  EXPECT_EQ(nonZero, 0u) << "cells left uncleared";
  EXPECT_EQ(gVga.naSeq[kSeqMapMask], 0x0F);
  EXPECT_FALSE(gVga.bChained);
}

// SetXMode writes no row height, as the log in the test above shows, so mode 13h's two scan lines
// a row stay and the picture has 200 rows, not 400.
TEST_F(ModeXTest, SetXModeAloneShows320x200) {
  SetStandardMCGA();
  SetXMode();
  const TShownPicture& picture = ScanOutPicture();
  EXPECT_EQ(picture.nWidth, 320);
  EXPECT_EQ(picture.nRows, 200);
  EXPECT_EQ(picture.nScanLinesPerRow, 2);
}

// The fixture starts at one scan line a row and UnsetXMode leaves that alone, so XSetNormalRes has
// to follow before the picture is mode 13h's 200 rows.
TEST_F(ModeXTest, UnsetXModeReturnsToChainedAddressing) {
  StartIoLog();
  UnsetXMode();
  const Strings expected = {"OutWord 3C4 0E04", "OutWord 3D4 4014", "OutWord 3D4 A317"};
  EXPECT_EQ(Describe(StopIoLog()), expected);
  XSetNormalRes();
  // Chained as in mode 13h: pixel (x, y) is at offset 320 y + x.
  PokeVideoByte(320 * 3 + 7, 44);
  PokeVideoByte(320 * 199 + 318, 45);
  const TShownPicture& picture = ScanOutPicture();
  ASSERT_EQ(picture.nWidth, 320);
  ASSERT_EQ(picture.nRows, 200);
  EXPECT_EQ(picture.pPixels[320 * 3 + 7], 44);
  EXPECT_EQ(picture.pPixels[320 * 199 + 318], 45);
  int lit = 0;
  for (int i = 0; i < 320 * 200; ++i) lit += picture.pPixels[i] != 0;
  EXPECT_EQ(lit, 2);
  // The addressing registers are mode 13h's again.
  const uint8_t seqMemoryMode = gVga.naSeq[kSeqMemoryMode];
  // The registers are copied before SetStandardMCGA overwrites them; the copies are then compared
  // with what a fresh mode 13h holds.
  const uint8_t underline = gVga.naCrtc[kCrtcUnderline], modeControl = gVga.naCrtc[kCrtcModeControl];
  SetStandardMCGA();
  EXPECT_EQ(seqMemoryMode, gVga.naSeq[kSeqMemoryMode]);
  EXPECT_EQ(underline, gVga.naCrtc[kCrtcUnderline]);
  EXPECT_EQ(modeControl, gVga.naCrtc[kCrtcModeControl]);
}

// The clear fills offsets 0 to 9 in all four planes. A cell of naVram holds one byte of each
// plane, so 09090909 at offset 4 means that no plane lost its byte.
TEST_F(ModeXTest, UnsetXModeKeepsVideoMemory) {
  XClearScreen(9, 0, 10);
  UnsetXMode();
  EXPECT_EQ(gVga.naVram[4], 0x09090909u);
}

// The first two crtcWords must be those for registers 06 and 07, because the test cuts their
// values out of the text by position: characters 12 and 13 of "OutWord 3D4 0D06" are "0D".
struct TTimingCase {
  const char* szName;
  void (*Set)();
  uint8_t nMisc;
  Strings crtcWords;
};

TEST_F(ModeXTest, TimingsWriteTheirRegistersInOrder) {
  const TTimingCase cases[] = {
      {"square", XSetSquarePixels, 0xE3,
       {"OutWord 3D4 0D06", "OutWord 3D4 3E07", "OutWord 3D4 EA10", "OutWord 3D4 AC11",
        "OutWord 3D4 DF12", "OutWord 3D4 E715", "OutWord 3D4 0616"}},
      {"rect", XSetRectPixels, 0x63,
       {"OutWord 3D4 BF06", "OutWord 3D4 1F07", "OutWord 3D4 9C10", "OutWord 3D4 8E11",
        "OutWord 3D4 8F12", "OutWord 3D4 9615", "OutWord 3D4 B916"}},
  };
  for (const TTimingCase& c : cases) {
    // Each case needs a fresh mode 13h state. The square table leaves register 11 at AC, so
    // without this the second case would read AC instead of 8E in its unlock.
    SCOPED_TRACE(c.szName);
    SetUp();
    StartIoLog();
    c.Set();
    // Mode 13h leaves Vertical Retrace End at 0x8E: protected, so the unlock writes 0x0E.
    char misc[32];
    std::snprintf(misc, sizeof misc, "OutByte 3C2 %02X", c.nMisc);
    // The sequencer is held in reset (0100) while the Misc Output register changes the clock, and
    // released (0300) after it. The unlock then reads register 11 and writes it back without bit
    // 7: 8E becomes 0E.
    Strings expected = {"OutWord 3C4 0100", misc,           "OutWord 3C4 0300",
                        "OutByte 3D4 11",   "InByte 3D5 8E", "OutByte 3D5 0E"};
    expected.insert(expected.end(), c.crtcWords.begin(), c.crtcWords.end());
    EXPECT_EQ(Describe(StopIoLog()), expected);
    // The unlock came first, so the protected registers took their values.
    EXPECT_EQ(gVga.naCrtc[kCrtcVerticalTotal], uint8_t(std::stoul(c.crtcWords[0].substr(12, 2), nullptr, 16)));
    EXPECT_EQ(gVga.naCrtc[kCrtcOverflow], uint8_t(std::stoul(c.crtcWords[1].substr(12, 2), nullptr, 16)));
    // Bit 7 of register 11 locks CRTC registers 0 to 7. The tables set it again with their own
    // value for that register, AC or 8E, after 06 and 07 have been written.
    EXPECT_EQ(gVga.naCrtc[kCrtcRetraceEnd] & 0x80, 0x80) << "write protection not back on";
    EXPECT_EQ(gVga.nMisc, c.nMisc);
    EXPECT_EQ(gVga.naSeq[kSeqReset], 0x03);
  }
}

// The high byte of wRowWord is 40 plus the scan lines per row less one, so 4209 means three. nRows
// is nDisplayLines divided by that and rounded down: 400 / 3 gives 133, and the line left over
// makes no row.
struct TResolutionCase {
  const char* szName;
  void (*SetTiming)();
  void (*SetRows)();
  uint16_t wRowWord;
  int nRows;
  int nScanLinesPerRow;
  int nDisplayLines;
  double rNominalHz;
  double rTolerance;  // relative
};

// The 480-line table counts 527 lines a frame on a register-exact VGA, 59.71 Hz where the
// monitor's nominal rate is 59.94 Hz; the tolerance takes both.
TEST_F(ModeXTest, TimingAndRowHeightGiveTheirPicture) {
  const TResolutionCase cases[] = {
      {"400 lines, high", XSetRectPixels, XSetHighRes, 0x4009, 400, 1, 400, 70.086, 1e-4},
      {"400 lines, normal", XSetRectPixels, XSetNormalRes, 0x4109, 200, 2, 400, 70.086, 1e-4},
      {"400 lines, weird", XSetRectPixels, XSetWeirdRes, 0x4209, 133, 3, 400, 70.086, 1e-4},
      {"400 lines, low", XSetRectPixels, XSetLowRes, 0x4309, 100, 4, 400, 70.086, 1e-4},
      {"480 lines, high", XSetSquarePixels, XSetHighRes, 0x4009, 480, 1, 480, 59.94, 5e-3},
      {"480 lines, normal", XSetSquarePixels, XSetNormalRes, 0x4109, 240, 2, 480, 59.94, 5e-3},
      {"480 lines, weird", XSetSquarePixels, XSetWeirdRes, 0x4209, 160, 3, 480, 59.94, 5e-3},
      {"480 lines, low", XSetSquarePixels, XSetLowRes, 0x4309, 120, 4, 480, 59.94, 5e-3},
  };
  for (const TResolutionCase& c : cases) {
    // Both orders must end in the same picture, so neither setter may depend on the other or undo
    // it. The log covers the row setter alone, which must write exactly one word.
    for (int rowsFirst = 0; rowsFirst < 2; ++rowsFirst) {  // the two write different registers
      SCOPED_TRACE(std::string(c.szName) + (rowsFirst ? ", rows first" : ", timing first"));
      SetUp();
      if (!rowsFirst) c.SetTiming();
      StartIoLog();
      c.SetRows();
      const std::vector<TIoEvent> log = StopIoLog();
      if (rowsFirst) c.SetTiming();
      char word[32];
      std::snprintf(word, sizeof word, "OutWord 3D4 %04X", c.wRowWord);
      EXPECT_EQ(Describe(log), Strings{word});
      const TShownPicture& picture = ScanOutPicture();
      EXPECT_EQ(picture.nWidth, 320);
      EXPECT_EQ(picture.nRows, c.nRows);
      EXPECT_EQ(picture.nScanLinesPerRow, c.nScanLinesPerRow);
      const TVgaTiming timing = CurrentTiming();
      EXPECT_EQ(timing.nDisplayLines, c.nDisplayLines);
      EXPECT_DOUBLE_EQ(picture.rRefreshHz, timing.RefreshHz());
      // The tolerance is a fraction of the nominal rate: 5e-3 of 59.94 Hz allows about 0.30 Hz,
      // enough for the 0.23 Hz by which 59.71 falls short.
      EXPECT_NEAR(picture.rRefreshHz, c.rNominalHz, c.rNominalHz * c.rTolerance);
    }
  }
}

TEST_F(ModeXTest, RowHeightRepeatsEachPixelRow) {
  // Pixel row 1 of the page shows on scan lines 3 to 5 at three lines a row.
  XSetWeirdRes();
  // The clear also leaves the Map Mask at 0F, which the poke below relies on to reach four
  // neighbouring pixels with one byte.
  XClearScreen(0, kPage0, kPageSize);
  PokeVideoByte(kRowBytes * 1 + 2, 77);  // Map Mask all planes: pixels 8 to 11 of row 1
  const TShownPicture& picture = ScanOutPicture();
  ASSERT_EQ(picture.nRows, 133);
  EXPECT_EQ(picture.pPixels[320 * 1 + 8], 77);
  EXPECT_EQ(picture.pPixels[320 * 1 + 11], 77);
  EXPECT_EQ(picture.pPixels[320 * 1 + 12], 0);
  EXPECT_EQ(picture.pPixels[320 * 0 + 8], 0);
  EXPECT_EQ(picture.pPixels[320 * 2 + 8], 0);
}

TEST_F(ModeXTest, ClearAllFillsEveryPlaneWithZero) {
  for (uint32_t o = 0; o < kPlaneSize; ++o) gVga.naVram[o] = 0xFFFFFFFFu;
  // The mask is narrowed to plane 1 first, so that XClearAll has to open all planes itself;
  // otherwise three planes would keep FF.
  XSetWritePlanes(0x02);
  StartIoLog();
  XClearAll();
  const Strings expected = {"OutWord 3C4 0F02", "FillWords 0=0 x32768 mask F"};
  EXPECT_EQ(Describe(StopIoLog()), expected);
  uint32_t nonZero = 0;
  for (uint32_t o = 0; o < kPlaneSize; ++o) nonZero += gVga.naVram[o] != 0;
  EXPECT_EQ(nonZero, 0u);
  EXPECT_EQ(gVga.naSeq[kSeqMapMask], 0x0F);
}

// wCount is in bytes of each plane, and the fill goes by words, so an odd last byte is left alone:
// 7 bytes become 3 words and offset 106 is untouched. A count of 0 or 1 fills nothing but still
// writes the Map Mask.
struct TClearCase {
  uint16_t wOffset;
  uint16_t wCount;
  Strings log;
  std::vector<uint16_t> filled;  // the offsets that take the colour
};

TEST_F(ModeXTest, ClearScreenFillsAnEvenCountOfBytes) {
  const TClearCase cases[] = {
      {100, 7, {"OutWord 3C4 0F02", "FillWords 100=C5C5 x3 mask F"}, {100, 101, 102, 103, 104, 105}},
      {100, 1, {"OutWord 3C4 0F02"}, {}},
      {100, 0, {"OutWord 3C4 0F02"}, {}},
      // The plane wraps at 64 KB as the adapter's addresses do.
      {65534, 4, {"OutWord 3C4 0F02", "FillWords 65534=C5C5 x2 mask F"}, {65534, 65535, 0, 1}},
  };
  // Logged, the clear goes through the ports and the string store; unlogged, it fills the
  // cells at once where the run does not wrap. Both must leave the same planes and registers.
  for (const TClearCase& c : cases) {
    for (const bool logged : {true, false}) {
      SCOPED_TRACE(testing::Message() << "offset " << c.wOffset << ", count " << c.wCount
                                      << (logged ? ", logged" : ", unlogged"));
      SetUp();
      XSetWritePlanes(0x01);  // the clear must enable all planes itself
      const uint32_t changes = gnVramChanges;
      if (logged) StartIoLog();
      XClearScreen(0xC5, c.wOffset, c.wCount);
      if (logged) {
        EXPECT_EQ(Describe(StopIoLog()), c.log);
      }
      // The change counter must move exactly when something is filled; a count of 0 or 1 must
      // leave it as it was.
      EXPECT_EQ(gnVramChanges != changes, !c.filled.empty()) << "a display sees the change";
      std::vector<uint16_t> filled;
      for (uint32_t o = 0; o < kPlaneSize; ++o) {
        // Only a cell with the colour in all four planes counts as filled. One that took it in
        // some planes fails the check for zero below.
        if (gVga.naVram[o] == 0xC5C5C5C5u) {
          filled.push_back(uint16_t(o));
        } else {
          EXPECT_EQ(gVga.naVram[o], 0u) << "offset " << o;
        }
      }
      std::vector<uint16_t> expected = c.filled;
      // The scan collects offsets in rising order, while the wrapping case lists them as written:
      // 65534, 65535, 0, 1.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(filled, expected);
      EXPECT_EQ(gVga.naSeq[kSeqMapMask], 0x0F);
    }
  }
}

// The start address is split over CRTC registers 0C (high) and 0D (low). The bytes 7D and 12
// differ, so a swap would show.
TEST_F(ModeXTest, SetVisibleScreenWritesHighByteFirst) {
  StartIoLog();
  XSetVisibleScreen(0x7D12);
  const Strings expected = {"OutByte 3D4 0C", "OutByte 3D5 7D", "OutByte 3D4 0D", "OutByte 3D5 12"};
  EXPECT_EQ(Describe(StopIoLog()), expected);
  EXPECT_EQ(ScanOutPicture().wStart, 0x7D12);
}

// The x position counts bytes, four pixels each, and a row is 80 bytes: 2 * 80 + 3 = 163, or A3.
// Row 400 gives 32000, the start of the second page.
TEST_F(ModeXTest, ScreenPositionCountsBytesOfRows) {
  StartIoLog();
  XSetScreenPosition(3, 2);
  const Strings expected = {"OutByte 3D4 0C", "OutByte 3D5 00", "OutByte 3D4 0D", "OutByte 3D5 A3"};
  EXPECT_EQ(Describe(StopIoLog()), expected);
  EXPECT_EQ(ScanOutPicture().wStart, 163);
  XSetScreenPosition(0, 400);
  EXPECT_EQ(ScanOutPicture().wStart, kPage1);
}

// Column x is drawn in colour 10 + x. Starting one byte later skips four pixels, so column 0 shows
// 14, and of the 12 drawn columns 8 remain to check.
TEST_F(ModeXTest, StartAddressMovesThePictureFourPixelsAByte) {
  for (int x = 0; x < 12; ++x) XPutPixel(int16_t(x), 0, uint8_t(10 + x), 0);
  XSetVisibleScreen(1);
  const TShownPicture& picture = ScanOutPicture();
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(picture.pPixels[x], 14 + x) << "shown column " << x;
  }
}

TEST_F(ModeXTest, PageAt32000ShowsItsPlanesInByteMode) {
  XSetWritePlanes(0x02);
  PokeVideoByte(kPage1 + kRowBytes * 10 + 5, 88);  // plane 1, column 5 of row 10
  XSetVisibleScreen(kPage1);
  const TShownPicture& picture = ScanOutPicture();
  ASSERT_EQ(picture.nWidth, 320);
  ASSERT_EQ(picture.nRows, 400);
  int lit = 0;
  for (int i = 0; i < 320 * 400; ++i) lit += picture.pPixels[i] != 0;
  EXPECT_EQ(lit, 1);
  // Byte 5 of a row holds pixels 20 to 23, and plane 1 is the second of them: 4 * 5 + 1 = 21.
  EXPECT_EQ(picture.pPixels[320 * 10 + 21], 88);
}

// The word selects register 2 and sets it to 0 for a moment; the index stays selected, so the mask
// itself needs only a byte to the data port. 09 enables planes 0 and 3.
TEST_F(ModeXTest, WritePlanesSelectsTheMapMaskThenWritesIt) {
  StartIoLog();
  XSetWritePlanes(0x09);
  const Strings expected = {"OutWord 3C4 0002", "OutByte 3C5 09"};
  EXPECT_EQ(Describe(StopIoLog()), expected);
  EXPECT_EQ(gVga.naSeq[kSeqMapMask], 0x09);
}

TEST_F(ModeXTest, AutoPageFlipSwapsThePagesAtRetrace) {
  // The pages are not reset between the rounds: each flip starts from the pair the one before
  // left, so the third equals the first.
  const struct {
    uint16_t wVisible, wHidden;
  } expected[] = {{kPage1, 0}, {0, kPage1}, {kPage1, 0}};
  for (const auto& e : expected) {
    const uint64_t retraces = RetraceCount();
    StartIoLog();
    XAutoPageFlip(kPage1, 0);
    const std::vector<TIoEvent> log = StopIoLog();
    EXPECT_EQ(gwVisiblePage, e.wVisible);
    EXPECT_EQ(gwHiddenPage, e.wHidden);
    EXPECT_GT(RetraceCount(), retraces);
    EXPECT_TRUE(InRetrace()) << "the start address must change during the retrace";
    EXPECT_EQ(ScanOutPicture().wStart, e.wVisible);
    // The start address goes out after the retrace poll, and nothing is cleared.
    ASSERT_GE(log.size(), 4u);
    const Strings described = Describe(log);
    const Strings tail(described.end() - 4, described.end());
    char high[32], low[32];
    std::snprintf(high, sizeof high, "OutByte 3D5 %02X", e.wVisible >> 8);
    std::snprintf(low, sizeof low, "OutByte 3D5 %02X", e.wVisible & 0xFF);
    EXPECT_EQ(tail, (Strings{"OutByte 3D4 0C", high, "OutByte 3D4 0D", low}));
    // Whatever comes before the four start address writes must be a poll of the status port, so no
    // write can slip in ahead of the retrace.
    for (size_t i = 0; i + 4 < log.size(); ++i) {
      EXPECT_EQ(log[i].eKind, EIoKind::InByte);
      EXPECT_EQ(log[i].nAddress, kPortInputStatus1);
    }
    EXPECT_EQ(log[log.size() - 5].nValue & kStatusRetrace, kStatusRetrace);
  }
}

TEST_F(ModeXTest, AutoPageFlipClearsTheNewHiddenPage) {
  // The odd count fills 32767 words, so offsets 65534 and 65535 keep their zeros; the expected
  // values below allow for that.
  XClearScreen(7, 0, 65535);  // both pages and the slack after them
  XAutoPageFlip(kPage1, 1);
  EXPECT_EQ(gwHiddenPage, 0);
  for (uint32_t o = 0; o < kPlaneSize; ++o) {
    const uint32_t want = o < kPage1 ? 0u : (o < 65534 ? 0x07070707u : 0u);
    ASSERT_EQ(gVga.naVram[o], want) << "offset " << o;
  }
  // The second flip hides the page at 32000. Its clear must be the last thing logged, after the
  // start address has moved, so that the page is wiped only once it is out of view.
  StartIoLog();
  XAutoPageFlip(kPage1, 1);
  const std::vector<TIoEvent> log = StopIoLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(Describe(log[log.size() - 2]), "OutWord 3C4 0F02");
  EXPECT_EQ(Describe(log.back()), "FillWords 32000=0 x16000 mask F");
}

TEST_F(ModeXTest, AutoPageFlipOfSizeZeroDoesNothing) {
  for (uint16_t clear : {0, 1}) {
    gwVisiblePage = 0;
    gwHiddenPage = 0;
    const uint64_t retraces = RetraceCount();
    // The clock is compared for equality, so even a wait that ends within the same frame would be
    // noticed.
    const int64_t now = NowNs();
    StartIoLog();
    XAutoPageFlip(0, clear);
    EXPECT_TRUE(StopIoLog().empty()) << "clear " << clear;
    EXPECT_EQ(RetraceCount(), retraces);
    EXPECT_EQ(NowNs(), now) << "it must not wait for the retrace";
    EXPECT_EQ(gwVisiblePage, 0);
    EXPECT_EQ(gwHiddenPage, 0);
  }
}

// Which retraces look at the picture: one after which something landed in the memory the shown
// picture reads, or the DAC, the registers that shape it or the mode changed, scans it out and
// compares it; one after writes only into the page being drawn does neither. Whatever a retrace
// skips, the picture handed out last is always the one memory shows.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../support/machine.h"
#include "host/clock.h"
#include "host/consumer.h"

namespace {

struct TOffered {
  int nPictures = 0;
  std::vector<uint8_t> pixels;
  const uint8_t* pHanded = nullptr;  // the pixels as handed out, where they lie
};
TOffered gOffered;

bool KeepPicture(uint64_t, int64_t, const TShownPicture& picture) {
  ++gOffered.nPictures;
  gOffered.pixels.assign(picture.pPixels, picture.pPixels + size_t(picture.nWidth) * picture.nRows);
  gOffered.pHanded = picture.pPixels;
  return true;
}
const TPictureConsumer kKeeper = {"keeper", KeepPicture, nullptr};

// What one retrace did: scan-outs made, pictures handed out.
struct TRetrace {
  uint64_t nScanOuts;
  int nPictures;
};

// Mode X, page 0 on display and page 1 drawn, a consumer that keeps each picture it is given
// and the picture of page 0 handed out already.
class RetraceLooks : public vgaspin_test::ModeXMachineTest {
 protected:
  void SetUp() override {
    ModeXMachineTest::SetUp();
    gOffered = {};
    AttachConsumer(kKeeper);
    XSetVisibleScreen(kPage0);
    Retrace();
  }
  void TearDown() override {
    ResetMachine();
    ModeXMachineTest::TearDown();
  }
  static TRetrace Retrace() {
    const uint64_t scans = ScanOutCount();
    const int pictures = gOffered.nPictures;
    AdvanceTo(NextRetraceStartNs());
    return {ScanOutCount() - scans, gOffered.nPictures - pictures};
  }
  // The picture handed out last is the one memory shows now.
  static void ExpectNothingStale() {
    const TShownPicture& now = ScanOutPicture();
    ASSERT_EQ(gOffered.pixels.size(), size_t(now.nWidth) * now.nRows);
    EXPECT_TRUE(std::equal(gOffered.pixels.begin(), gOffered.pixels.end(), now.pPixels))
        << "the last picture handed out is not the one shown";
    ExpectHandedIntact();
  }
  // The last picture handed out stays where it was handed out, as it was, until the next one:
  // no scan-out goes over it.
  static void ExpectHandedIntact() {
    ASSERT_NE(gOffered.pHanded, nullptr);
    EXPECT_TRUE(std::equal(gOffered.pixels.begin(), gOffered.pixels.end(), gOffered.pHanded))
        << "a scan-out went over the picture handed out";
  }
};

void WriteCrtc(uint8_t index, uint8_t value) {
  OutPortByte(kPortCrtcIndex, index);
  OutPortByte(kPortCrtcData, value);
}

// Each way of writing video memory, into the page shown and into the page drawn: the retrace
// after a write into the shown page scans out and hands the new picture out; after a write into
// the other page it does neither, and the flip to that page then shows what was written.
TEST_F(RetraceLooks, AWriteIsSeenWhereItLandsInTheShownPageAndCostsNothingElsewhere) {
  const NVector2 triangle[3] = {{10, 20}, {300, 60}, {40, 399}};
  const NVector2 pentagon[5] = {{10, 20}, {300, 60}, {310, 200}, {160, 390}, {0, 250}};
  struct TPath {
    const char* szName;
    std::function<void(uint16_t page)> write;
  };
  const TPath paths[] = {
      {"pixel", [](uint16_t page) { XPutPixel(10, 20, 77, page); }},
      {"pixel, logged", [](uint16_t page) { StartIoLog(); XPutPixel(319, 399, 77, page); StopIoLog(); }},
      {"first cell of the page", [](uint16_t page) { PokeVideoByte(page, 77); }},
      {"last cell of the page", [](uint16_t page) { PokeVideoByte(uint16_t(page + kPageSize - 1), 77); }},
      {"word", [](uint16_t page) { PokeVideoWord(uint16_t(page + 500), 0x4D4D); }},
      {"string store at the page's end", [](uint16_t page) { FillVideoBytes(uint16_t(page + kPageSize - 100), 77, 100); }},
      {"word string store", [](uint16_t page) { FillVideoWords(uint16_t(page + 8000), 0x4D4E, 40); }},
      {"span", [](uint16_t page) { XPutHLine(5, 200, 399, 77, page); }},
      {"triangle, straight into the planes", [&](uint16_t page) { XPolyFill(triangle, 3, 77, page); }},
      {"triangle, through the row table", [&](uint16_t page) { StartIoLog(); XPolyFill(triangle, 3, 77, page); StopIoLog(); }},
      {"polygon of five corners", [&](uint16_t page) { XPolyFill(pentagon, 5, 77, page); }},
      {"run of triangles, the mask settled after", [&](uint16_t page) {
         XFillTriangleOnPageUnsettled(triangle, 77, page);
         XSettleMapMask();
       }},
      {"band clear", [](uint16_t page) { XClearScreen(77, uint16_t(page + 100 * kRowBytes), 200 * kRowBytes); }},
      {"band clear, logged", [](uint16_t page) {
         StartIoLog();
         XClearScreen(77, uint16_t(page + 100 * kRowBytes), 200 * kRowBytes);
         StopIoLog();
       }},
  };
  for (const TPath& path : paths) {
    for (const bool shown : {true, false}) {
      SCOPED_TRACE(testing::Message() << path.szName << (shown ? ", into the shown page" : ", into the page drawn"));
      TearDown();
      SetUp();
      const uint16_t page = shown ? kPage0 : kPage1;
      const std::vector<uint32_t> before = vgaspin_test::VideoMemory();
      path.write(page);
      EXPECT_EQ(vgaspin_test::FirstUnmarkedChange(before), -1) << "a changed cell left unmarked";
      EXPECT_EQ(vgaspin_test::FirstMarkOutside(page, kPageSize), -1) << "a mark outside the page written";
      const TRetrace after = Retrace();
      EXPECT_EQ(after.nScanOuts > 0, shown) << "scanned out";
      EXPECT_EQ(after.nPictures, shown ? 1 : 0) << "pictures handed out";
      ExpectNothingStale();
      EXPECT_EQ(Retrace().nScanOuts, 0u) << "nothing written since";
      XSetVisibleScreen(kPage1);  // the flip
      const TRetrace flipped = Retrace();
      EXPECT_GT(flipped.nScanOuts, 0u);
      EXPECT_EQ(flipped.nPictures, 1) << "one page holds the write, the other does not";
      ExpectNothingStale();
    }
  }
}

// The DAC and every register that shapes the picture make the retrace look, without a write.
TEST_F(RetraceLooks, ThePaletteAndTheShapeMakeARetraceLook) {
  struct TChange {
    const char* szName;
    std::function<void()> change;
  };
  const TChange changes[] = {
      {"a DAC entry", [] {
         OutPortByte(kPortDacWriteIndex, 0);
         for (int i = 0; i < 3; ++i) OutPortByte(kPortDacData, 63);
       }},
      {"the start address", [] { XSetScreenPosition(1, 3); }},
      {"the row offset", [] { WriteCrtc(kCrtcOffset, 41); }},
      {"two scan lines a row", [] { XSetNormalRes(); }},
      {"480 lines", [] { XSetSquarePixels(); }},
      {"word mode", [] { WriteCrtc(kCrtcModeControl, 0xA3); }},
      {"text in the graphics controller", [] { OutPortWord(kPortGcIndex, 0x0006 | (0x0E << 8)); }},
      {"a mode set", [] { BiosSetMode(kBiosModeMCGA); }},
  };
  for (const TChange& c : changes) {
    SCOPED_TRACE(c.szName);
    TearDown();
    SetUp();
    for (int y = 0; y < 480; ++y) XPutPixel(int16_t(y % 320), int16_t(y), uint8_t(y), kPage0);  // something to move
    Retrace();
    c.change();
    EXPECT_GT(Retrace().nScanOuts, 0u);
    if (ScanOutPicture().nWidth > 0) ExpectNothingStale();
    EXPECT_EQ(Retrace().nScanOuts, 0u) << "nothing changed since";
  }
}

// Mode 13h shows the first 64,000 bytes, four to a cell; text mode shows no pixels at all.
TEST_F(RetraceLooks, ChainedAndTextModesLookOnlyAtWhatTheyShow) {
  struct TCase {
    const char* szName;
    uint8_t nMode;
    uint16_t wOffset;
    bool bShown;
  };
  const TCase cases[] = {
      {"mode 13h, first byte", kBiosModeMCGA, 0, true},
      {"mode 13h, last byte shown", kBiosModeMCGA, 63999, true},
      {"mode 13h, past the picture", kBiosModeMCGA, 64000, false},
      {"text", kBiosModeText, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.szName);
    BiosSetMode(c.nMode);
    Retrace();
    PokeVideoByte(c.wOffset, 77);
    const TRetrace after = Retrace();
    EXPECT_EQ(after.nScanOuts > 0, c.bShown);
    EXPECT_EQ(after.nPictures, c.bShown ? 1 : 0);
    if (c.nMode == kBiosModeMCGA) ExpectNothingStale();
  }
}

// A real-time run asks before each retrace whether it would show something new, to know whether
// to wait for it: after writes into the page drawn it knows without scanning out.
TEST_F(RetraceLooks, ARealTimeRunKnowsWithoutAScanOutThatTheDrawnPageShowsNothingNew) {
  const NVector2 triangle[3] = {{10, 20}, {300, 60}, {40, 399}};
  XPolyFill(triangle, 3, 77, kPage1);
  uint64_t scans = ScanOutCount();
  EXPECT_FALSE(NextRetraceShowsNew());
  EXPECT_EQ(ScanOutCount(), scans);
  PokeVideoByte(kPage0 + 7, 77);
  EXPECT_TRUE(NextRetraceShowsNew());
  scans = ScanOutCount();
  EXPECT_EQ(Retrace().nPictures, 1);
  EXPECT_EQ(ScanOutCount(), scans) << "the retrace uses the scan-out the question made";
  ExpectNothingStale();
  // Asked again after writes into the shown page, the same picture and then a new one: each
  // question scans out, and the picture handed out last stays whole until the retrace.
  PokeVideoByte(kPage0 + 7, 77);
  EXPECT_FALSE(NextRetraceShowsNew());
  ExpectHandedIntact();
  PokeVideoByte(kPage0 + 7, 78);
  EXPECT_TRUE(NextRetraceShowsNew());
  ExpectHandedIntact();
  PokeVideoByte(kPage0 + 9, 79);
  EXPECT_TRUE(NextRetraceShowsNew());
  ExpectHandedIntact();
  EXPECT_EQ(Retrace().nPictures, 1);
  ExpectNothingStale();
}

}  // namespace

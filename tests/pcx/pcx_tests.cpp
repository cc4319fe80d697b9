// The PCX line decoder and the three loaders: results, palettes, placing and merging pixels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "modex/registers.h"
#include "pcx_fixture.h"

using namespace pcx_test;

namespace {

// A stream holding bytes, positioned at its start.
std::unique_ptr<FILE, int (*)(FILE*)> StreamOf(const std::vector<uint8_t>& bytes) {
  // Closing a tmpfile deletes it, so the returned pointer owns the data as well as the stream. The
  // write is skipped for an empty vector, whose data() may be null, and the rewind is required
  // between writing and reading the same stream.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  return file;
}

// One encoded line and what must come of it. The expected bytes may outnumber count, since a run
// that overshoots the line is still written whole.
struct DecodeCase {
  const char* description;
  std::vector<uint8_t> bytes;
  int16_t count;
  std::vector<uint8_t> expected;  // the first bytes of the destination
  int nextByte;                   // what the stream gives after the line
};

TEST(PcxDecode, RunsAndLiteralsGiveTheirBytes) {
  // A byte from 0xC0 up holds a run length in its low six bits and is followed by the value: 0xC3
  // 0x07 gives 7 three times. Colour 200 is 0xC8, itself in that range, so it has to be stored as
  // a run of one. A run of 0 still uses up its value byte and produces nothing.
  const DecodeCase cases[] = {
      {"run of three", {0xC3, 0x07, 0x2A}, 3, {7, 7, 7}, 0x2A},
      {"run of one for a high colour", {0xC1, 0xC8, 0x2A}, 1, {200}, 0x2A},
      {"run of none consumes its value", {0xC0, 0x55, 0x3F}, 1, {63}, EOF},
      {"literal", {0x3F, 0x01}, 1, {63}, 0x01},
      {"mixed line", {0x01, 0xC2, 0xFF, 0x02}, 4, {1, 255, 255, 2}, EOF},
      {"a run past count is written whole and not carried", {0xC4, 0x09, 0x05}, 2, {9, 9, 9, 9}, 0x05},
  };
  for (const DecodeCase& c : cases) {
    auto file = StreamOf(c.bytes);
    uint8_t destination[128];
    // 0xEE occurs in none of the expected lines, so a byte written too far shows.
    std::memset(destination, 0xEE, sizeof destination);
    DecodePCXLine(destination, c.count, file.get());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(destination[i], c.expected[i]) << c.description << ", byte " << i;
    }
    // Looks at the first byte after whatever was written: for the run of four with count 2 that is
    // byte 4, not byte 2.
    EXPECT_EQ(destination[std::max(c.expected.size(), size_t(c.count))], 0xEE) << c.description << ": nothing more";
    // Proves how much was consumed, on which the start of the next line depends.
    EXPECT_EQ(std::fgetc(file.get()), c.nextByte) << c.description;
  }
}

// A line cut short is filled up to count with 255, wherever the end falls. In the second case 0xC5
// announces five bytes but its value is missing, so everything from byte 1 on is 255.
TEST(PcxDecode, EndOfFileGivesColour255AndStopsReading) {
  const struct {
    const char* description;
    std::vector<uint8_t> bytes;
    size_t literal;  // bytes decoded before the end
  } cases[] = {{"end between bytes", {1, 2}, 2}, {"end inside a run", {3, 0xC5}, 1}, {"empty file", {}, 0}};
  for (const auto& c : cases) {
    auto file = StreamOf(c.bytes);
    // A run may start on the last byte wanted and write 63, so a destination needs up to 62 bytes
    // beyond count.
    std::vector<uint8_t> destination(2000 + 63, 0);
    DecodePCXLine(destination.data(), 2000, file.get());
    // These bytes are below 0xC0 and so decode to themselves, which lets the input serve as the
    // expected output.
    for (size_t i = 0; i < c.literal; ++i) EXPECT_EQ(destination[i], c.bytes[i]) << c.description;
    for (size_t i = c.literal; i < 2000; ++i) ASSERT_EQ(destination[i], 255) << c.description << ", byte " << i;
    // The next line starts at end of file too and is all 255 at once.
    DecodePCXLine(destination.data(), 10, file.get());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(destination[i], 255) << c.description;
  }
}

TEST(PcxDecode, LongestLineEndsWithoutWrapping) {
  // A line of 32767 bytes as runs of 63: the last run takes the position past 32767.
  std::vector<uint8_t> bytes;
  // 520 runs cover 32760 bytes, so a 521st is needed and ends at 32823, 56 past the line. A signed
  // 16-bit position would turn negative there and the loop would go on reading.
  for (int n = 0; n < 32767; n += 63) bytes.insert(bytes.end(), {0xFF, 0x11});
  bytes.push_back(0x22);
  auto file = StreamOf(bytes);
  std::vector<uint8_t> destination(32767 + 63, 0);
  DecodePCXLine(destination.data(), 32767, file.get());
  EXPECT_EQ(destination[32766], 0x11);
  // The extra byte is still unread, so decoding stopped after exactly 521 runs.
  EXPECT_EQ(std::fgetc(file.get()), 0x22);
}

// The loaders.

using PcxResults = PcxTest;

TEST_F(PcxResults, MissingAndShortFilesAreRefusedByEveryLoader) {
  const std::string missing = Path("missing.res");
  // One byte less than the 128-byte header. Opening succeeds, so the result has to differ from
  // that of the missing file.
  const std::string shortFile = Write("short.res", std::string(127, '\x0A'));
  TColor palette[256]{};
  TBitmap bitmap{};
  EXPECT_EQ(LoadPCXBitmap(missing.c_str(), &bitmap, palette), kPcxCannotOpen);
  EXPECT_EQ(LoadPCXBitmapToXMode(missing.c_str(), palette, 0, 0), kPcxCannotOpen);
  EXPECT_EQ(LoadPCXBitmapToXModeEx(missing.c_str(), palette), kPcxCannotOpen);
  EXPECT_EQ(LoadPCXBitmap(shortFile.c_str(), &bitmap, palette), kPcxShortHeader);
  EXPECT_EQ(LoadPCXBitmapToXMode(shortFile.c_str(), palette, 0, 0), kPcxShortHeader);
  EXPECT_EQ(LoadPCXBitmapToXModeEx(shortFile.c_str(), palette), kPcxShortHeader);
}

TEST_F(PcxResults, NullBitmapIsRefusedAndThePaletteKept) {
  std::vector<uint8_t> levels(768, 200);
  const std::string file = Write("a.res", HeaderBytes(Header(2, 1)) + EncodeRows({{1, 2}}, 2) + PaletteBlock(levels));
  TColor palette[256];
  for (TColor& c : palette) c = {1, 2, 3};
  // The header describes an ordinary 4 x 2 picture, so the null pointer is what is refused.
  EXPECT_EQ(LoadPCXBitmap(Write("s.res", HeaderBytes(Header(4, 2))).c_str(), nullptr, palette), kPcxNoBitmap);
  for (const TColor& c : palette) ASSERT_TRUE(c.r == 1 && c.g == 2 && c.b == 3);
}

// The header's sizes are little-endian in the file: on a big-endian processor too, a picture
// whose header says xMin 1, xMax 0x0104 and yMax 1 (each byte of them different) is 260 x 2.
TEST_F(PcxResults, HeaderFieldsAreLittleEndianOnEveryProcessor) {
  std::string header(128, '\0');
  // Written out byte by byte instead of through HeaderBytes, so the test does not lean on the
  // conversion it checks. Bytes 4 to 11 are xMin 1, yMin 0, xMax 0x0104 and yMax 1, giving a width
  // of 260 - 1 + 1 = 260 and a height of 2.
  const uint8_t fields[] = {10, 5, 1, 8, 0x01, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x00};
  std::memcpy(header.data(), fields, sizeof fields);
  header[65] = 1;                       // one plane
  header[66] = 0x04, header[67] = 0x01;  // 260 bytes a line
  std::vector<uint8_t> row(260);
  // Values stay below 192 (0xC0), so each pixel takes one byte in the file.
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i % 192);
  const std::string file = Write("le.res", header + EncodeRows({row, row}, 260) + PaletteBlock(std::vector<uint8_t>(768, 4)));
  TColor palette[256]{};
  TBitmap bitmap{};
  ASSERT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), kPcxOk) << PCXProblem();
  EXPECT_EQ(bitmap.width, 260);
  EXPECT_EQ(bitmap.height, 2);
  if (bitmap.pixels) {
    // Column 200 of the second row: 200 % 192 = 8.
    EXPECT_EQ(bitmap.pixels[260 + 200], 200 % 192);
  }
  // The loader allocates the pixels with new[] and the caller has to release them.
  delete[] bitmap.pixels;
}

// A change applied to a good 4 x 2 header, with separate results for the bitmap loader and the two
// page loaders because their size limits differ.
struct HeaderCase {
  const char* description;
  void (*change)(TPCXHeader*);
  int16_t bitmapResult, pageResult;
};

TEST_F(PcxResults, HeadersThatCannotBePlacedAreRefused) {
  // The page loaders stop at 320 x 400, whatever the byte count. The bitmap loader takes wider or
  // higher pictures but limits the total: 320 x 204 is 65280 bytes and passes, 320 x 205 is 65600
  // and does not. Sizes count from the origin, so xMin 3 to xMax 6 is a width of 4, and xMax one
  // below xMin is a width of 0.
  const HeaderCase cases[] = {
      {"width 0", [](TPCXHeader* h) { h->xMin = 5, h->xMax = 4; }, kPcxBadHeader, kPcxBadHeader},
      {"height 0", [](TPCXHeader* h) { h->yMin = 5, h->yMax = 4; }, kPcxBadHeader, kPcxBadHeader},
      {"width negative", [](TPCXHeader* h) { h->xMin = 10, h->xMax = 5; }, kPcxBadHeader, kPcxBadHeader},
      {"height negative", [](TPCXHeader* h) { h->yMin = 10, h->yMax = 2; }, kPcxBadHeader, kPcxBadHeader},
      {"line length 0", [](TPCXHeader* h) { h->bytesPerLine = 0; }, kPcxBadHeader, kPcxBadHeader},
      {"line length negative", [](TPCXHeader* h) { h->bytesPerLine = 0x8000; }, kPcxBadHeader, kPcxBadHeader},
      {"line shorter than width", [](TPCXHeader* h) { h->bytesPerLine = 3; }, kPcxBadHeader, kPcxBadHeader},
      {"three planes", [](TPCXHeader* h) { h->nPlanes = 3; }, kPcxBadHeader, kPcxBadHeader},
      {"planes negative", [](TPCXHeader* h) { h->nPlanes = -1; }, kPcxBadHeader, kPcxBadHeader},
      {"1 bit per pixel", [](TPCXHeader* h) { h->bitsPerPixel = 1; }, kPcxBadHeader, kPcxBadHeader},
      {"321 wide", [](TPCXHeader* h) { h->xMax = 320, h->bytesPerLine = 322; }, kPcxOk, kPcxBadHeader},
      {"401 high", [](TPCXHeader* h) { h->yMax = 400; }, kPcxOk, kPcxBadHeader},
      {"320 x 205", [](TPCXHeader* h) { h->xMax = 319, h->yMax = 204, h->bytesPerLine = 320; }, kPcxBadHeader, kPcxOk},
      {"320 x 400", [](TPCXHeader* h) { h->xMax = 319, h->yMax = 399, h->bytesPerLine = 320; }, kPcxBadHeader, kPcxOk},
      {"320 x 204", [](TPCXHeader* h) { h->xMax = 319, h->yMax = 203, h->bytesPerLine = 320; }, kPcxOk, kPcxOk},
      {"odd origin", [](TPCXHeader* h) { h->xMin = 3, h->xMax = 6, h->yMin = 7, h->yMax = 7; }, kPcxOk, kPcxOk},
  };
  for (const HeaderCase& c : cases) {
    // A fresh header for each case keeps one change from leaking into the next.
    TPCXHeader header = Header(4, 2);
    c.change(&header);
    // No pixel data: whatever is decoded is 255, which a refusal must not get as far as.
    const std::string file = Write("h.res", HeaderBytes(header));
    TColor palette[256]{};
    TBitmap bitmap{};
    EXPECT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), c.bitmapResult) << c.description;
    // Releases the pixels of the accepted cases; deleting a null pointer does nothing.
    delete[] bitmap.pixels;
    EXPECT_EQ(LoadPCXBitmapToXMode(file.c_str(), palette, 0, 0), c.pageResult) << c.description;
    EXPECT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), c.pageResult) << c.description;
  }
}

using PcxPalette = PcxTest;

TEST_F(PcxPalette, LevelsBecomeSixBitsWhenTheMarkIsThere) {
  std::vector<uint8_t> levels(768, 0);
  // Eight-bit levels lose their two low bits: 255 and 254 both become 63, 4 becomes 1, 3 and 1
  // become 0, and 128 becomes 32.
  const uint8_t first[] = {255, 254, 4, 3, 128, 1};
  std::copy(std::begin(first), std::end(first), levels.begin());
  // Entry 255 lies at 255 * 3 = 765, the last three bytes of the block, so an offset wrong by one
  // would show here.
  levels[765] = 252, levels[766] = 7, levels[767] = 8;
  const std::string body = HeaderBytes(Header(2, 1)) + EncodeRows({{1, 2}}, 2);
  const std::string file = Write("p.res", body + PaletteBlock(levels));
  // The three loaders must agree on the palette, so the same file goes through each in turn.
  for (int loader = 0; loader < 3; ++loader) {
    TColor palette[256];
    // A level of 9 is expected nowhere below, so entry 2 reading 0 proves that it was stored and
    // not left alone.
    for (TColor& c : palette) c = {9, 9, 9};
    TBitmap bitmap{};
    const int16_t result = loader == 0   ? LoadPCXBitmap(file.c_str(), &bitmap, palette)
                           : loader == 1 ? LoadPCXBitmapToXMode(file.c_str(), palette, 0, 0)
                                         : LoadPCXBitmapToXModeEx(file.c_str(), palette);
    delete[] bitmap.pixels;
    ASSERT_EQ(result, kPcxOk) << "loader " << loader;
    EXPECT_EQ(palette[0].r, 63);
    EXPECT_EQ(palette[0].g, 63);
    EXPECT_EQ(palette[0].b, 1);
    EXPECT_EQ(palette[1].r, 0);
    EXPECT_EQ(palette[1].g, 32);
    EXPECT_EQ(palette[1].b, 0);
    EXPECT_EQ(palette[2].r, 0) << "loader " << loader;
    EXPECT_EQ(palette[255].r, 63);
    EXPECT_EQ(palette[255].g, 1);
    EXPECT_EQ(palette[255].b, 2);
  }
}

// The palette is optional: a file without a usable block still loads with kPcxOk, and the caller's
// entries stay as they were.
TEST_F(PcxPalette, WithoutTheMarkOrTheRoomThePaletteIsKept) {
  std::vector<uint8_t> levels(768, 100);
  std::string shortFile = HeaderBytes(Header(2, 1)) + EncodeRows({{1, 2}}, 2);
  shortFile[0] = 12;  // the first byte of a short file is not a palette mark
  // Filled up to 768 bytes, one short of a palette block, so seeking back 769 from the end cannot
  // succeed. The filler is 100, which would show as level 25 if it were taken for a palette.
  shortFile += std::string(768 - shortFile.size(), '\x64');
  const struct {
    const char* description;
    std::string content;
  } cases[] = {
      {"another mark", HeaderBytes(Header(2, 1)) + EncodeRows({{1, 2}}, 2) + PaletteBlock(levels, 10)},
      {"no block", HeaderBytes(Header(2, 1)) + EncodeRows({{1, 2}}, 2)},
      {"768 bytes", shortFile},
  };
  for (const auto& c : cases) {
    const std::string file = Write("n.res", c.content);
    TColor palette[256];
    for (TColor& entry : palette) entry = {4, 5, 6};
    EXPECT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), kPcxOk) << c.description;
    for (const TColor& entry : palette) ASSERT_TRUE(entry.r == 4 && entry.g == 5 && entry.b == 6) << c.description;
  }
}

using PcxPlacing = PcxTest;

// The merge follows three rules. Picture colour 0 leaves the page alone, a picture colour on an
// empty page pixel is stored as it is, and a picture colour on a used pixel discards its own value
// and moves the page's by 128: 5 becomes 133 and 200 becomes 72. Page colour 128 therefore ends up
// as 0.
TEST_F(PcxPlacing, MergeMovesCoveredPixelsToTheOtherHalf) {
  const struct {
    uint8_t page, picture, expected;
  } cases[] = {{5, 7, 133}, {0, 7, 7}, {200, 7, 72}, {128, 7, 0}, {0, 255, 255}, {5, 0, 5}, {0, 0, 0}, {200, 0, 200}};
  std::vector<uint8_t> row;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The page colours go to row 1, under the picture row that holds the cases, and have to be in
    // place before the merge.
    XPutPixel(int16_t(i), 1, cases[i].page, 0);
    row.push_back(cases[i].picture);
  }
  XPutPixel(0, 0, 42, 0);  // above the picture's row
  XPutPixel(9, 1, 43, 0);  // right of it
  // Picture row 0 is transparent, row 1 holds the cases.
  TPCXHeader header = Header(int(row.size()), 2);
  const std::string file = Write("m.res", HeaderBytes(header) +
                                              EncodeRows({std::vector<uint8_t>(row.size(), 0), row}, header.bytesPerLine));
  TColor palette[256]{};
  ASSERT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), kPcxOk);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(XGetPixel(int16_t(i), 1, 0), cases[i].expected)
        << "page " << int(cases[i].page) << " under picture " << int(cases[i].picture);
  }
  EXPECT_EQ(XGetPixel(0, 0, 0), 42);
  EXPECT_EQ(XGetPixel(9, 1, 0), 43);
}

TEST_F(PcxPlacing, PictureOfColourZeroOnly) {
  // A pattern that differs between neighbouring pixels, so that a cleared or a shifted pixel is
  // noticed.
  for (int16_t y = 0; y < 400; ++y)
    for (int16_t x = 0; x < 320; ++x) XPutPixel(x, y, uint8_t(x + y), 0);
  // Empty rows are padded by EncodeRows to 320 zeros each.
  const std::string file =
      Write("z.res", HeaderBytes(Header(320, 400)) + EncodeRows(std::vector<std::vector<uint8_t>>(400), 320));
  TColor palette[256]{};
  ASSERT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), kPcxOk);
  for (int16_t y = 0; y < 400; ++y)
    for (int16_t x = 0; x < 320; ++x) ASSERT_EQ(XGetPixel(x, y, 0), uint8_t(x + y)) << "merge at " << x << "," << y;
  // Placed with the other loader, colour 0 clears its rectangle.
  const std::string small = Write("s.res", HeaderBytes(Header(3, 2)) + EncodeRows({{}, {}}, 4));
  ASSERT_EQ(LoadPCXBitmapToXMode(small.c_str(), palette, 10, 20), kPcxOk);
  // Checks a border of one pixel around the 3 x 2 rectangle. Column 13 is where the fourth,
  // padding byte of each line would land.
  for (int16_t y = 19; y <= 22; ++y) {
    for (int16_t x = 9; x <= 13; ++x) {
      const bool inside = x >= 10 && x <= 12 && y >= 20 && y <= 21;
      EXPECT_EQ(XGetPixel(x, y, 0), inside ? 0 : uint8_t(x + y)) << x << "," << y;
    }
  }
}

// The merge written straight into the planes leaves the machine as the merge through the ports
// (taken while the I/O log is on): the same pixels, registers and count of video writes.
TEST_F(PcxPlacing, MergeStraightIntoThePlanesLeavesTheMachineAsThePortsDo) {
  // The last row decides which plane is written last, and with it the registers left behind.
  // Columns 319, 5 and 2 fall in planes 3, 1 and 2 (the column modulo 4); -1 stands for a picture
  // that writes nothing.
  const struct {
    const char* description;
    int width, height;
    int lastColumn;  // the last row's pixels beyond it are 0
  } cases[] = {{"the whole page", 320, 400, 319}, {"odd width, last pixel in plane 1", 7, 3, 5},
               {"last pixel in plane 2 of a cell", 12, 2, 2}, {"colour 0 only", 9, 4, -1}};
  for (const auto& c : cases) {
    // A fixed seed gives the same pictures on every run. The top byte of each step is used, as the
    // low bits of such a generator repeat quickly.
    uint32_t seed = 11;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    std::vector<std::vector<uint8_t>> rows(size_t(c.height), std::vector<uint8_t>(size_t(c.width)));
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Rows above the last may be filled to their full width; the last one stops at lastColumn.
        const bool shown = c.lastColumn >= 0 && (y + 1 < c.height || x <= c.lastColumn);
        rows[size_t(y)][size_t(x)] = shown && next() % 3 != 0 ? uint8_t(next()) : 0;
      }
    }
    // The random pixels may be 0, so this one is set by hand to make lastColumn truly the last
    // pixel drawn.
    if (c.lastColumn >= 0) rows.back()[size_t(c.lastColumn)] = 9;
    const TPCXHeader header = Header(c.width, c.height);
    const std::string file = Write("d.res", HeaderBytes(header) + EncodeRows(rows, header.bytesPerLine));
    std::vector<TVgaState> after(2);
    uint32_t writes[2];
    // The first pass writes straight into the planes and the second, with the log on, goes through
    // the ports. Both start from a new machine with the same page and registers, so a difference
    // afterwards comes from the way taken.
    for (int logged = 0; logged < 2; ++logged) {
      vgaspin_test::BringUpModeX();
      // Puts many zeros among the other colours, so that both outcomes of the merge occur on the
      // page.
      for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 320; ++x) XPutPixel(x, y, uint8_t(x * 7 + y) % 5 == 0 ? 0 : uint8_t(x + 3 * y), 0);
      // Registers other than those of the last pixel's plane.
      OutPortWord(kPortGcIndex, RegisterWord(kGcReadMapSelect, 3));
      OutPortByte(kPortGcIndex, kGcMiscellaneous);
      OutPortWord(kPortSeqIndex, RegisterWord(kSeqMapMask, 0x0F));
      if (logged) StartIoLog();
      // The counter, the copy of video memory and the cleared marks are all taken after the page
      // has been filled; earlier, the setup's own writes would be counted as the loader's.
      const uint32_t before = gnVramChanges;
      const std::vector<uint32_t> vram = vgaspin_test::VideoMemory();
      vgaspin_test::ForgetVideoWrites();
      TColor palette[256]{};
      ASSERT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), kPcxOk) << c.description;
      writes[logged] = gnVramChanges - before;
      // Where a display looks for changes: every changed cell marked, nothing past page 0.
      EXPECT_EQ(vgaspin_test::FirstUnmarkedChange(vram), -1) << c.description;
      EXPECT_EQ(vgaspin_test::FirstMarkOutside(kPage0, kPageSize), -1) << c.description;
      if (logged) {
        const bool ported = !StopIoLog().empty();  // the log shows the way taken
        // A picture of colour 0 only touches no port, so its log is empty even in the logged pass.
        ASSERT_EQ(ported, c.lastColumn >= 0) << c.description;
      }
      // Keeps a copy of the whole state, because the next pass brings the machine up anew.
      after[logged] = gVga;
    }
    EXPECT_EQ(writes[0], writes[1]) << c.description;
    // Beyond the pixels, the register values, the selected indexes and the write mask must match,
    // since later drawing code starts from them.
    EXPECT_EQ(std::memcmp(after[0].naVram, after[1].naVram, sizeof after[0].naVram), 0) << c.description;
    EXPECT_EQ(std::memcmp(after[0].naSeq, after[1].naSeq, sizeof after[0].naSeq), 0) << c.description;
    EXPECT_EQ(std::memcmp(after[0].naGc, after[1].naGc, sizeof after[0].naGc), 0) << c.description;
    EXPECT_EQ(after[0].nSeqIndex, after[1].nSeqIndex) << c.description;
    EXPECT_EQ(after[0].nGcIndex, after[1].nGcIndex) << c.description;
    EXPECT_EQ(after[0].nWriteMask, after[1].nWriteMask) << c.description;
  }
}

TEST_F(PcxPlacing, OriginOfTheHeaderIsNotAPosition) {
  TPCXHeader header = Header(10, 1);
  // The origin only enters the size: 19 - 10 + 1 = 10 wide and 1 high. Added to the position, it
  // would move the first pixel from (100, 50) to (110, 80).
  header.xMin = 10, header.xMax = 19, header.yMin = 30, header.yMax = 30;
  const std::string file = Write("o.res", HeaderBytes(header) + EncodeRows({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 10));
  TColor palette[256]{};
  ASSERT_EQ(LoadPCXBitmapToXMode(file.c_str(), palette, 100, 50), kPcxOk);
  ASSERT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), kPcxOk);
  for (int16_t c = 0; c < 10; ++c) {
    EXPECT_EQ(XGetPixel(int16_t(100 + c), 50, 0), c + 1);
    EXPECT_EQ(XGetPixel(c, 0, 0), c + 1);
  }
  // The pixels just right of both copies stay 0, so ten columns were drawn and no more.
  EXPECT_EQ(XGetPixel(110, 50, 0), 0);
  EXPECT_EQ(XGetPixel(10, 0, 0), 0);
  TBitmap bitmap{};
  ASSERT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), kPcxOk);
  EXPECT_EQ(bitmap.width, 10);
  EXPECT_EQ(bitmap.height, 1);
  EXPECT_EQ(bitmap.pixels[9], 10);
  delete[] bitmap.pixels;
}

TEST_F(PcxPlacing, OddWidthDropsThePaddingByte) {
  const std::vector<std::vector<uint8_t>> rows = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
  // Lines of 5 pixels take 6 bytes in the file. The padding is 0x99, a colour found in none of the
  // rows, so that a copied padding byte stands out.
  const std::string file = Write("odd.res", HeaderBytes(Header(5, 3)) + EncodeRows(rows, 6, 0x99));
  TColor palette[256]{};
  TBitmap bitmap{};
  ASSERT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), kPcxOk);
  ASSERT_EQ(bitmap.width, 5);
  ASSERT_EQ(bitmap.height, 3);
  // Rows in the bitmap are packed by width and not by the file's line length: row 1 starts at byte
  // 5, not 6.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(bitmap.pixels[r * 5 + c], rows[r][c]) << "bitmap " << r << "," << c;
  delete[] bitmap.pixels;
  ASSERT_EQ(LoadPCXBitmapToXMode(file.c_str(), palette, 0, 0), kPcxOk);
  for (int16_t r = 0; r < 3; ++r) {
    for (int16_t c = 0; c < 5; ++c) EXPECT_EQ(XGetPixel(c, r, 0), rows[r][c]) << "page " << r << "," << c;
    EXPECT_EQ(XGetPixel(5, r, 0), 0) << "padding left out";
  }
}

TEST_F(PcxPlacing, RunsPastTheLineStayInsideTheBuffers) {
  // Each line of 3 pixels (4 bytes) is one run of 63: the surplus must fall nowhere, and each
  // next line starts at the next byte of the file.
  std::string data;
  // 0xFF is a run of 63, of which a line needs 4. If the surplus carried over, the first colour
  // would fill all three rows.
  for (uint8_t v : {1, 2, 3}) data += std::string{char(0xFF), char(v)};
  const std::string file = Write("r.res", HeaderBytes(Header(3, 3)) + data);
  TColor palette[256]{};
  TBitmap bitmap{};
  ASSERT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), kPcxOk);
  // Three bytes for each row: bytes 0 to 2 are 1, 3 to 5 are 2 and 6 to 8 are 3.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bitmap.pixels[i], i / 3 + 1) << "byte " << i;
  delete[] bitmap.pixels;
  ASSERT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), kPcxOk);
  for (int16_t r = 0; r < 3; ++r) {
    for (int16_t c = 0; c < 3; ++c) EXPECT_EQ(XGetPixel(c, r, 0), r + 1);
    // Column 3 matches the fourth byte of the line, which was decoded but lies outside the width.
    EXPECT_EQ(XGetPixel(3, r, 0), 0);
  }
}

TEST_F(PcxPlacing, FileCutInsideThePixelsEndsInColour255) {
  // 4 x 3, cut after the third pixel of the second row.
  const std::string file = Write("cut.res", HeaderBytes(Header(4, 3)) + EncodeRows({{1, 2, 3, 4}, {5, 6, 7}}, 4).substr(0, 7));
  const uint8_t expected[12] = {1, 2, 3, 4, 5, 6, 7, 255, 255, 255, 255, 255};
  TColor palette[256];
  for (TColor& c : palette) c = {1, 1, 1};
  TBitmap bitmap{};
  // A picture cut short still counts as loaded; the lost pixels are 255 instead of an error.
  ASSERT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), kPcxOk);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bitmap.pixels[i], expected[i]) << "byte " << i;
  delete[] bitmap.pixels;
  ASSERT_EQ(LoadPCXBitmapToXMode(file.c_str(), palette, 0, 0), kPcxOk);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(XGetPixel(int16_t(i % 4), int16_t(i / 4), 0), expected[i]) << "pixel " << i;
  // The file is only 128 + 7 = 135 bytes long, too short for a palette block, so the entry set
  // above remains.
  EXPECT_EQ(palette[0].r, 1) << "no palette block";
}

}  // namespace

// What the loaders say about a file: the reason of each refusal, the damage of a picture
// shown as it is, and files that are no files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "pcx_fixture.h"

using namespace pcx_test;

namespace {

using PcxResults = PcxTest;
using PcxPlacing = PcxTest;

// Every refusal says why, and a loaded picture says what is damaged; a sound one says nothing.
TEST_F(PcxResults, ProblemsAreSaidInWords) {
  // Builds only the 128 header bytes of a 4 by 2 picture, after an optional change; the lambdas
  // passed in capture nothing, so they convert to a plain function pointer. Pixel data is appended
  // by the case itself. The kPcxBadHeader cases append none, yet their messages speak of the
  // header alone, so the header has to be judged before any data is read.
  const auto withHeader = [](void (*change)(TPCXHeader*)) {
    TPCXHeader header = Header(4, 2);
    if (change) change(&header);
    return HeaderBytes(header);
  };
  // Neighbouring values differ and are below 0xC0, so each pixel is stored as one literal byte.
  // That is why cutting after 5 bytes leaves exactly 5 pixels. In the case after it, 0xC3
  // announces a run of 3 whose value byte never comes, so the count stays at the 4 pixels before
  // it.
  const std::string whole = EncodeRows({{1, 2, 3, 4}, {5, 6, 7, 8}}, 4);
  const struct {
    const char* description;
    std::string content;
    int16_t result;  // of LoadPCXBitmapToXModeEx
    // Compared as a whole, so the wording, the numbers and the order of several findings are all
    // fixed here. It is independent of the result: a kPcxOk case can still carry a message,
    // because damage does not stop the load.
    const char* problem;
  } cases[] = {
      {"sound", withHeader(nullptr) + whole, kPcxOk, ""},
      {"cut after 5 of 8 pixels", withHeader(nullptr) + whole.substr(0, 5), kPcxOk,
       "the picture data ends after 5 of 8 pixels"},
      {"cut inside a run", withHeader(nullptr) + whole.substr(0, 4) + "\xC3", kPcxOk,
       "the picture data ends after 4 of 8 pixels"},
      {"only the padding missing", withHeader([](TPCXHeader* h) { h->bytesPerLine = 6; }) + EncodeRows({{1, 2, 3, 4}}, 6) +
           EncodeRows({{5, 6, 7, 8}}, 4), kPcxOk, ""},
      {"other first byte", withHeader([](TPCXHeader* h) { h->manufacturer = 7; }) + whole, kPcxOk,
       "its first byte is 7, not 10, the mark of a PCX file"},
      {"other encoding", withHeader([](TPCXHeader* h) { h->encoding = 0; }) + whole, kPcxOk,
       "its encoding byte is 0, not 1 (run-length)"},
      {"57 bytes", std::string(57, '\x0A'), kPcxShortHeader, "it is shorter than its header: 57 of 128 bytes"},
      {"4 bits", withHeader([](TPCXHeader* h) { h->bitsPerPixel = 4; }), kPcxBadHeader,
       "it is 4 bits per pixel; only pictures of 8 bits per pixel can be shown"},
      {"3 planes", withHeader([](TPCXHeader* h) { h->nPlanes = 3; }), kPcxBadHeader,
       "it has 3 colour planes; only pictures of one plane can be shown"},
      {"width negative", withHeader([](TPCXHeader* h) { h->xMin = 10, h->xMax = 5; }), kPcxBadHeader,
       "its width, xMax 5 - xMin 10 + 1, is -4"},
      {"height 0", withHeader([](TPCXHeader* h) { h->yMin = 5, h->yMax = 4; }), kPcxBadHeader,
       "its height, yMax 4 - yMin 5 + 1, is 0"},
      {"line length negative", withHeader([](TPCXHeader* h) { h->bytesPerLine = 0x8000; }), kPcxBadHeader,
       "its lines decode to -32768 bytes (1 planes of 32768 bytes)"},
      {"line shorter than width", withHeader([](TPCXHeader* h) { h->bytesPerLine = 3; }), kPcxBadHeader,
       "its lines decode to 3 bytes, fewer than its 4 pixels across"},
      {"400 x 600", withHeader([](TPCXHeader* h) { h->xMax = 399, h->yMax = 599, h->bytesPerLine = 400; }),
       kPcxBadHeader, "it is 400\u00D7600; at most 320\u00D7400 fits the page"},
      {"two findings", withHeader([](TPCXHeader* h) { h->manufacturer = 0, h->bitsPerPixel = 1; }), kPcxBadHeader,
       "its first byte is 0, not 10, the mark of a PCX file; it is 1 bits per pixel; only pictures of 8 bits per "
       "pixel can be shown"},
  };
  // The message is read straight after its own load, before the next case replaces it. The checks
  // are EXPECT, so one wrong message does not hide the cases after it.
  for (const auto& c : cases) {
    const std::string file = Write("w.res", c.content);
    TColor palette[256]{};
    EXPECT_EQ(LoadPCXBitmapToXModeEx(file.c_str(), palette), c.result) << c.description;
    EXPECT_STREQ(PCXProblem(), c.problem) << c.description;
  }
  // The bitmap loader's own limits.
  TPCXHeader big = Header(320, 205);
  // 320 x 205 is 65,600, just 65 over the limit, while 204 rows (65,280) would fit. Both sides are
  // within the 320 by 400 page of the Mode X loader, so this refusal can only come from the
  // bitmap's own limit. No pixel data is needed, since the size is known from the header.
  const std::string file = Write("b.res", HeaderBytes(big));
  TColor palette[256]{};
  TBitmap bitmap{};
  EXPECT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), kPcxBadHeader);
  EXPECT_STREQ(PCXProblem(), "it is 320\u00D7205, 65,600 pixels; a bitmap holds at most 65,535");
  // The header is a good one, which leaves the null bitmap as the only reason to refuse.
  EXPECT_EQ(LoadPCXBitmap(Write("s.res", HeaderBytes(Header(4, 2))).c_str(), nullptr, palette), kPcxNoBitmap);
  EXPECT_STREQ(PCXProblem(), "there is no bitmap to load it into");
  EXPECT_EQ(LoadPCXBitmap(Path("absent.res").c_str(), &bitmap, palette), kPcxCannotOpen);
  EXPECT_STREQ(PCXProblem(), "") << "a missing file is said by the host, with where it looked";
}

TEST_F(PcxResults, NoFileIsOpened) {
  std::filesystem::create_directory(Path("folder.res"));
  // ASSERT, because without the FIFO the loop below would test a path that does not exist.
  ASSERT_EQ(mkfifo(Path("fifo.res").c_str(), 0600), 0);  // no one writes it: opening must not wait
  // The device is reached through a link, so the kind of file must be taken from the link's
  // target. /dev/zero never reaches an end, and a loader that read it until the end would not
  // return.
  std::filesystem::create_symlink("/dev/zero", Path("device.res"));
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {{"folder.res", "it is a folder, not a file"},
               {"fifo.res", "it is a FIFO, not a file"},
               {"device.res", "it is a device, not a file"}};
  for (const auto& c : cases) {
    const std::string path = Path(c.name);
    TColor palette[256]{};
    TBitmap bitmap{};
    // All three loaders must refuse the same path with the same result, whichever way they would
    // have delivered the picture.
    EXPECT_EQ(LoadPCXBitmap(path.c_str(), &bitmap, palette), kPcxCannotOpen) << c.name;
    EXPECT_EQ(LoadPCXBitmapToXMode(path.c_str(), palette, 0, 0), kPcxCannotOpen) << c.name;
    EXPECT_EQ(LoadPCXBitmapToXModeEx(path.c_str(), palette), kPcxCannotOpen) << c.name;
    // Compared once, after the third loader has run.
    EXPECT_STREQ(PCXProblem(), c.problem) << c.name;
  }
}

// Found while fuzzing: a header of a few bytes that asks for 32,767 lines of 32,767 bytes each.
// The rows after the file's end are colour 255 without decoding 1 GB of padding.
TEST_F(PcxPlacing, RowsAfterTheEndCostOnlyTheirPixels) {
  // 2 x 32,767 is 65,534 pixels, one below the bitmap limit of 65,535, so the header is accepted
  // although its lines would decode to about 1 GB.
  TPCXHeader header = Header(2, 32767);
  header.bytesPerLine = 32767;
  // The single data byte is a literal, so it gives pixel 0 the value 7 and the data ends there.
  const std::string file = Write("tall.res", HeaderBytes(header) + "\x07");
  TColor palette[256]{};
  TBitmap bitmap{};
  // ASSERT, because the lines below read the pixels this load has to provide.
  ASSERT_EQ(LoadPCXBitmap(file.c_str(), &bitmap, palette), kPcxOk);
  EXPECT_EQ(bitmap.pixels[0], 7);
  // Stops at the first wrong pixel instead of reporting up to 65,533 of them.
  for (int i = 1; i < 65534; ++i) ASSERT_EQ(bitmap.pixels[i], 255) << "pixel " << i;
  // The loader hands over the pixel array, and the caller frees it with delete[].
  delete[] bitmap.pixels;
  EXPECT_STREQ(PCXProblem(), "the picture data ends after 1 of 65,534 pixels");
}

}  // namespace

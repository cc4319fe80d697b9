// Spans and the polygon fill: the Map Mask and byte writes of a span, and fills span by span.
#include <algorithm>
#include <cmath>
#include <map>

#include "modex/modex.h"
#include "modex_fixture.h"

using Strings = std::vector<std::string>;

struct TSpan {
  int x1, x2;
  bool operator==(const TSpan&) const = default;
};
inline void PrintTo(const TSpan& s, std::ostream* os) { *os << s.x1 << "-" << s.x2; }
using Spans = std::map<int, TSpan>;  // row -> span

// The runs of non-zero pixels of every row of the page.
static std::map<int, std::vector<TSpan>> PageRuns(uint16_t page) {
  std::map<int, std::vector<TSpan>> runs;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (PagePixel(x, y, page) == 0) continue;
      int end = x;
      while (end + 1 < 320 && PagePixel(end + 1, y, page) != 0) ++end;
      runs[y].push_back({x, end});
      x = end;
    }
  }
  return runs;
}

static bool ScanTableEmpty() {
  return std::all_of(std::begin(naXScanBounds), std::end(naXScanBounds),
                     [](int16_t e) { return e == kScanEmpty; });
}

// Every row of the page holds exactly the expected span, and no other row any pixel.
static void ExpectSpans(const Spans& expected, uint16_t page) {
  const auto runs = PageRuns(page);
  for (const auto& [row, span] : expected) {
    const auto found = runs.find(row);
    if (found == runs.end()) {
      ADD_FAILURE() << "row " << row << ": expected " << span.x1 << "-" << span.x2 << ", got nothing";
      continue;
    }
    EXPECT_EQ(found->second, std::vector<TSpan>{span}) << "row " << row;
  }
  for (const auto& [row, spans] : runs) {
    EXPECT_TRUE(expected.count(row)) << "row " << row << " should be empty, got "
                                     << testing::PrintToString(spans);
  }
}

TEST(SpanTable, SpeedArrayMasksPlanesUpToTheRightEnd) {
  for (int r = 0; r < 4; ++r) EXPECT_EQ(SpeedArray[r], (2 << r) - 1) << "plane " << r;
}

struct THLineCase {
  int16_t x1, x2;
  Strings log;  // for row 7 of page 1: offsets from 32560
};

TEST_F(ModeXTest, HLineSetsMasksAndWritesWholeBytes) {
  const THLineCase cases[] = {
      {5, 6, {"OutWord 3C4 0002", "OutByte 3C5 06", "PokeByte 32561=5B mask 6"}},
      {4, 11, {"OutWord 3C4 0002", "OutByte 3C5 0F", "FillBytes 32561=5B x2 mask F"}},
      {1, 8,
       {"OutWord 3C4 0002", "OutByte 3C5 1E", "PokeByte 32560=5B mask E",
        "OutWord 3C4 0002", "OutByte 3C5 0F", "FillBytes 32561=5B x1 mask F",
        "OutWord 3C4 0002", "OutByte 3C5 01", "PokeByte 32562=5B mask 1"}},
      {2, 15,
       {"OutWord 3C4 0002", "OutByte 3C5 3C", "PokeByte 32560=5B mask C",
        "OutWord 3C4 0002", "OutByte 3C5 0F", "FillBytes 32561=5B x3 mask F"}},
      {3, 5,
       {"OutWord 3C4 0002", "OutByte 3C5 78", "PokeByte 32560=5B mask 8",
        "OutWord 3C4 0002", "OutByte 3C5 03", "PokeByte 32561=5B mask 3"}},
      {0, 319, {"OutWord 3C4 0002", "OutByte 3C5 0F", "FillBytes 32560=5B x80 mask F"}},
  };
  for (const THLineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x1 << " to " << c.x2);
    StartIoLog();
    XPutHLine(c.x1, c.x2, 7, 0x5B, kPage1);
    EXPECT_EQ(Describe(StopIoLog()), c.log);
  }
}

// All spans over the first five byte columns, against the pixels they must set.
TEST_F(ModeXTest, HLineSetsExactlyItsPixels) {
  for (int16_t x1 = 0; x1 < 20; ++x1) {
    for (int16_t x2 = x1; x2 < 20; ++x2) {
      XClearScreen(0, kPage1 + kRowBytes * 4, 3 * kRowBytes);
      StartIoLog();
      XPutHLine(x1, x2, 5, 0x66, kPage1);
      const std::vector<TIoEvent> log = StopIoLog();
      for (int y = 4; y <= 6; ++y) {
        for (int x = 0; x < 24; ++x) {
          const bool inside = y == 5 && x >= x1 && x <= x2;
          ASSERT_EQ(PagePixel(x, y, kPage1), inside ? 0x66 : 0)
              << "span " << x1 << "-" << x2 << ", pixel (" << x << ", " << y << ")";
        }
      }
      // At most three mask settings; one byte write per byte column touched.
      int masks = 0, bytes = 0;
      for (const TIoEvent& e : log) {
        masks += e.eKind == EIoKind::OutWord;
        bytes += e.eKind == EIoKind::PokeByte ? 1 : (e.eKind == EIoKind::FillBytes ? int(e.nCount) : 0);
      }
      EXPECT_LE(masks, 3) << "span " << x1 << "-" << x2;
      EXPECT_EQ(bytes, x2 / 4 - x1 / 4 + 1) << "span " << x1 << "-" << x2;
    }
  }
}

TEST_F(ModeXTest, InitPolyFillEmptiesEveryRow) {
  for (int16_t& e : naXScanBounds) e = 17;
  XInitPolyFill();
  EXPECT_TRUE(ScanTableEmpty());
  // The marker can be no column an edge records.
  EXPECT_TRUE(kScanEmpty < 0 || kScanEmpty > 319);
}

struct TFillCase {
  const char* szName;
  std::vector<NVector2> points;
  Spans spans;
};

static Spans Rows(int firstRow, std::vector<TSpan> spans) {
  Spans out;
  for (const TSpan& s : spans) out[firstRow++] = s;
  return out;
}

TEST_F(ModeXTest, PolyFillDrawsEachRowOnce) {
  const TFillCase cases[] = {
      {"flat top",
       {{10, 10}, {20, 10}, {10, 20}},
       Rows(10, {{10, 20}, {10, 19}, {10, 18}, {10, 17}, {10, 16}, {10, 15}, {10, 14}, {10, 13},
                 {10, 12}, {10, 11}, {10, 10}})},
      // 256 / 3 truncates to 85: the walk falls short of the corner (14, 13).
      {"truncated slope", {{10, 10}, {14, 13}, {10, 13}}, Rows(10, {{10, 10}, {10, 11}, {10, 12}, {10, 13}})},
      // -640 / 3 truncates to -213, not -214: the walk stays right of the exact edge.
      {"negative slope", {{10, 0}, {0, 3}, {10, 3}}, Rows(0, {{10, 10}, {6, 10}, {3, 10}, {0, 10}})},
      {"lowest corner alone", {{3, 2}, {7, 6}, {1, 5}}, Rows(2, {{3, 3}, {2, 4}, {1, 5}, {1, 6}, {7, 7}})},
      {"corner at the origin", {{0, 0}, {4, 0}, {0, 4}}, Rows(0, {{0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}})},
      {"flat bottom, the lowest row covered", {{10, 10}, {20, 20}, {0, 20}},
       Rows(10, {{10, 10}, {9, 11}, {8, 12}, {7, 13}, {6, 14}, {5, 15}, {4, 16}, {3, 17}, {2, 18},
                 {1, 19}, {0, 20}})},
      {"other winding", {{10, 10}, {10, 20}, {20, 10}},
       Rows(10, {{10, 20}, {10, 19}, {10, 18}, {10, 17}, {10, 16}, {10, 15}, {10, 14}, {10, 13},
                 {10, 12}, {10, 11}, {10, 10}})},
      {"two points", {{5, 5}, {9, 8}}, Rows(5, {{5, 5}, {6, 6}, {7, 7}, {8, 8}})},
      {"one row", {{1, 3}, {5, 3}, {9, 3}}, {}},
      {"one point", {{7, 7}}, {}},
      {"last row of the page", {{0, 397}, {319, 399}, {0, 399}}, Rows(397, {{0, 0}, {0, 159}, {0, 319}})},
  };
  for (const TFillCase& c : cases) {
    SCOPED_TRACE(c.szName);
    XClearScreen(0, kPage1, kPageSize);
    XPolyFill(c.points.data(), int16_t(c.points.size()), 0x80, kPage1);
    ExpectSpans(c.spans, kPage1);
    EXPECT_TRUE(ScanTableEmpty());
  }
  // Page 0 was never the target.
  EXPECT_TRUE(PageRuns(0).empty());
}

TEST_F(ModeXTest, PolyFillOfNoPointsDrawsNothing) {
  const NVector2 points[] = {{10, 10}, {20, 10}, {10, 20}};
  for (int16_t count : {0, -1, -32768}) {
    StartIoLog();
    XPolyFill(points, count, 0x80, 0);
    EXPECT_TRUE(StopIoLog().empty()) << "count " << count;
    EXPECT_TRUE(ScanTableEmpty());
  }
}

// Convex polygons all over the page: one span per row from top to bottom, the table empty after.
TEST_F(ModeXTest, ConvexPolygonsLeaveTheTableEmpty) {
  std::vector<std::vector<NVector2>> polygons;
  for (int k = 0; k < 24; ++k) {  // triangles fanned around the centre, both windings
    const double a = k * 0.2617993877991494, b = a + 0.9;
    const NVector2 centre = {160, 200};
    const NVector2 p = {int16_t(160 + 150 * std::cos(a)), int16_t(200 + 190 * std::sin(a))};
    const NVector2 q = {int16_t(160 + 150 * std::cos(b)), int16_t(200 + 190 * std::sin(b))};
    polygons.push_back({centre, p, q});
    polygons.push_back({q, p, centre});
  }
  polygons.push_back({{50, 50}, {100, 40}, {140, 90}, {120, 150}, {60, 130}});  // pentagon
  polygons.push_back({{0, 0}, {319, 0}, {319, 399}, {0, 399}});               // the whole page
  for (const auto& polygon : polygons) {
    SCOPED_TRACE(testing::PrintToString(polygon.size()) + " corners from (" +
                 std::to_string(polygon[0].x) + ", " + std::to_string(polygon[0].y) + ")");
    XClearScreen(0, kPage0, kPageSize);
    XPolyFill(polygon.data(), int16_t(polygon.size()), 3, 0);
    EXPECT_TRUE(ScanTableEmpty());
    int top = 399, bottom = 0;
    for (const NVector2& p : polygon) top = std::min<int>(top, p.y), bottom = std::max<int>(bottom, p.y);
    const auto runs = PageRuns(0);
    for (int y = top; y <= bottom; ++y) {
      const auto found = runs.find(y);
      ASSERT_TRUE(found != runs.end()) << "row " << y << " empty";
      EXPECT_EQ(found->second.size(), 1u) << "row " << y;
    }
    EXPECT_EQ(int(runs.size()), bottom - top + 1);
  }
}

// Rows beyond the table have no entry to pair through; the fill must stay inside it.
TEST_F(ModeXTest, PolyFillKeepsToTheTableRows) {
  const NVector2 above[] = {{10, -5}, {20, 5}, {0, 5}};
  XPolyFill(above, 3, 9, 0);
  const NVector2 below[] = {{10, 395}, {20, 420}, {0, 420}};
  XPolyFill(below, 3, 9, 0);
  EXPECT_TRUE(ScanTableEmpty());
  const auto runs = PageRuns(0);
  EXPECT_EQ(runs.count(0), 1u);
  EXPECT_EQ(runs.count(5), 1u);
  EXPECT_EQ(runs.count(395), 1u);
  EXPECT_EQ(runs.count(399), 1u);
  EXPECT_TRUE(PageRuns(kPage1).empty()) << "rows past 399 must not reach the next page";
  // Every memory write of the page 0 fills stays within page 0.
  uint32_t outside = 0;
  for (uint32_t o = kPage1; o < kPlaneSize; ++o) outside += gVga.naVram[o] != 0;
  EXPECT_EQ(outside, 0u);
}

// Nothing is clipped, but corners far off the page must not take the fill outside its table
// (a sanitizer build reports any such access): each polygon pairs every crossing it records, so
// the table is empty again after it without a reset, and the wrapped spans write nothing but the
// fill's colour into the plane. The polygon through rows 399 to 401 draws row 399 alone.
TEST_F(ModeXTest, PolyFillSurvivesCornersFarOffThePage) {
  constexpr uint8_t kColour = 12;
  // Only 0 and the fill's colour anywhere in the four planes.
  auto onlyFillColour = [] {
    for (uint32_t cell : gVga.naVram) {
      for (int plane = 0; plane < 4; ++plane) {
        const uint8_t b = uint8_t(cell >> (8 * plane));
        if (b != 0 && b != kColour) return false;
      }
    }
    return true;
  };
  const std::vector<std::vector<NVector2>> polygons = {
      {{-32768, -32768}, {32767, 32767}, {-32768, 32767}},
      {{32767, -32768}, {0, 32767}, {-32768, 0}},
      {{5, -1000}, {300, 1000}, {-400, 200}},
      {{0, 399}, {319, 400}, {0, 401}},
  };
  for (size_t k = 0; k < polygons.size(); ++k) {
    XClearAll();
    XPolyFill(polygons[k].data(), int16_t(polygons[k].size()), kColour, 0);
    EXPECT_TRUE(ScanTableEmpty()) << "polygon " << k << " left a crossing waiting";
    EXPECT_TRUE(onlyFillColour()) << "polygon " << k;
  }
  const auto runs = PageRuns(0);
  ASSERT_EQ(runs.size(), 1u) << "the last polygon draws one row";
  EXPECT_EQ(runs.begin()->first, 399);
  uint32_t outside = 0;
  for (uint32_t o = kPage1; o < kPlaneSize; ++o) outside += gVga.naVram[o] != 0;
  EXPECT_EQ(outside, 0u) << "rows past 399 must not reach the next page";

  XClearAll();
  XPutHLine(300, 10, 5, kColour, 0);  // reversed ends: the span wraps within its plane
  XPutHLine(-32768, 32767, 399, kColour, 65535);
  EXPECT_TRUE(ScanTableEmpty()) << "a span does not touch the table";
  EXPECT_TRUE(onlyFillColour());
  EXPECT_FALSE(PageRuns(0).empty()) << "the spans were written";
}

// The slope's table of reciprocals gives the truncated quotient for every rise and row count of
// an edge on the page.
TEST(FillSlope, MatchesTheDivisionForEveryEdgeOnThePage) {
  for (int rows = 1; rows < 400; ++rows) {
    for (int dx = -319; dx <= 319; ++dx) {
      const int16_t rise = int16_t(64 * dx);
      ASSERT_EQ(FillSlope(rise, int16_t(rows)), int16_t(rise / int16_t(rows)))
          << "rise " << rise << " over " << rows << " rows";
    }
  }
}

// What a fill leaves in the machine: the pages, the sequencer and the count of writes.
struct TFillResult {
  std::vector<uint32_t> vram;
  uint8_t nSeqIndex, nMapMask;
  uint32_t nWriteMask, nWrites;
};

static TFillResult FillAndRecord(const NVector2* points, uint8_t colour, uint16_t page,
                                 bool logged) {
  const uint32_t before = gnVramChanges;
  if (logged) StartIoLog();
  XPolyFill(points, 3, colour, page);
  if (logged) StopIoLog();
  return {std::vector<uint32_t>(gVga.naVram, gVga.naVram + kPlaneSize), gVga.nSeqIndex,
          gVga.naSeq[2], gVga.nWriteMask, gnVramChanges - before};
}

// Unlogged triangles on the page are written straight into the planes; logged ones take the
// row table and the span calls. Both must leave the machine alike, triangle after triangle.
TEST_F(ModeXTest, DirectTriangleFillLeavesTheMachineAsTheSpanCallsDo) {
  uint32_t seed = 12345;
  auto next = [&](int range) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(range));
  };
  std::vector<uint32_t> start(gVga.naVram, gVga.naVram + kPlaneSize);
  for (int k = 0; k < 3000; ++k) {
    // Small, long and page-sized triangles, with corners on shared rows and on the page edges.
    const int reach = k % 3 == 0 ? 400 : (k % 3 == 1 ? 40 : 8);
    NVector2 p[3];
    const int cx = next(320), cy = next(400);
    for (NVector2& corner : p) {
      corner.x = int16_t(std::clamp(cx + next(2 * reach + 1) - reach, 0, 319));
      corner.y = int16_t(std::clamp(cy + next(2 * reach + 1) - reach, 0, 399));
    }
    if (k % 7 == 0) p[1].y = p[0].y;
    if (k % 11 == 0) p[2].y = p[1].y;
    if (k % 13 == 0) p[2].y = p[0].y;
    const uint8_t colour = uint8_t(next(256));
    const uint16_t page = k % 2 ? kPage1 : 0;
    SCOPED_TRACE(testing::Message() << "triangle " << k << ": (" << p[0].x << ", " << p[0].y
                                    << "), (" << p[1].x << ", " << p[1].y << "), (" << p[2].x
                                    << ", " << p[2].y << ")");
    const TFillResult logged = FillAndRecord(p, colour, page, true);
    std::copy(start.begin(), start.end(), gVga.naVram);
    const TFillResult direct = FillAndRecord(p, colour, page, false);
    ASSERT_TRUE(logged.vram == direct.vram);
    ASSERT_EQ(logged.nSeqIndex, direct.nSeqIndex);
    ASSERT_EQ(logged.nMapMask, direct.nMapMask);
    ASSERT_EQ(logged.nWriteMask, direct.nWriteMask);
    ASSERT_EQ(logged.nWrites, direct.nWrites);
    ASSERT_TRUE(ScanTableEmpty());
    start = direct.vram;  // the next triangle draws over this one
  }
}

// A run of faces leaves the Map Mask to its end: the machine after the run and XSettleMapMask
// is the one the span calls leave, face after face. The runs end on a face that draws nothing
// (its mask must not be the one kept) or have a span drawn in between (which settles first).
TEST_F(ModeXTest, RunOfFacesSettlesTheMaskOfItsLastDrawnSpan) {
  const NVector2 slanted[3] = {{10, 20}, {40, 60}, {3, 90}};
  const NVector2 wide[3] = {{200, 100}, {317, 130}, {150, 131}};
  const NVector2 flat[3] = {{50, 70}, {90, 70}, {61, 70}};
  const NVector2 point[3] = {{5, 5}, {5, 5}, {5, 5}};
  struct TRun {
    const char* name;
    std::vector<const NVector2*> faces;
    bool spanBetween;  // an XPutHLine after the first face
  };
  const TRun runs[] = {
      {"two faces", {slanted, wide}, false},
      {"the last face flat", {wide, slanted, flat}, false},
      {"the last face a point", {slanted, point}, false},
      {"only a flat face", {flat}, false},
      {"a span between, then a flat face", {slanted, flat}, true},
  };
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.name);
    auto draw = [&](bool logged) {
      SetMapMaskDirect(0x05);
      const uint32_t before = gnVramChanges;
      if (logged) StartIoLog();
      for (size_t k = 0; k < run.faces.size(); ++k) {
        if (logged) {
          XFillTriangleOnPage(run.faces[k], uint8_t(30 + k), kPage1);
        } else {
          XFillTriangleOnPageUnsettled(run.faces[k], uint8_t(30 + k), kPage1);
        }
        if (k == 0 && run.spanBetween) XPutHLine(7, 9, 3, 77, kPage1);
      }
      XSettleMapMask();
      if (logged) StopIoLog();
      return TFillResult{std::vector<uint32_t>(gVga.naVram, gVga.naVram + kPlaneSize),
                         gVga.nSeqIndex, gVga.naSeq[2], gVga.nWriteMask,
                         gnVramChanges - before};
    };
    const std::vector<uint32_t> start(gVga.naVram, gVga.naVram + kPlaneSize);
    const TFillResult logged = draw(true);
    std::copy(start.begin(), start.end(), gVga.naVram);
    const TFillResult direct = draw(false);
    EXPECT_TRUE(logged.vram == direct.vram);
    EXPECT_EQ(logged.nSeqIndex, direct.nSeqIndex);
    EXPECT_EQ(logged.nMapMask, direct.nMapMask);
    EXPECT_EQ(logged.nWriteMask, direct.nWriteMask);
    EXPECT_EQ(logged.nWrites, direct.nWrites);
  }
}

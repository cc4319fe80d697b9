// The fill of faces that leave the page: the polygon fill's pixels, cut to the page.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/clip.h"
#include "modex/modex.h"
#include "palette/palette.h"
#include "host/host.h"
#include "scene.h"

namespace {

using engine_test::Pixel;

using ClippedFill = vgaspin_test::ModeXMachineTest;

struct TTriangle {
  NPoint32 a, b, c;
};

// Triangles on the page, in both windings, with flat tops and bottoms, slivers and the corners.
const TTriangle kOnPage[] = {
    {{10, 10}, {20, 10}, {10, 20}},    {{10, 10}, {14, 13}, {10, 13}},
    {{3, 2}, {7, 6}, {1, 5}},          {{0, 0}, {4, 0}, {0, 4}},
    {{1, 5}, {7, 6}, {3, 2}},          {{0, 0}, {319, 0}, {0, 399}},
    {{319, 399}, {0, 399}, {319, 0}},  {{160, 0}, {319, 399}, {0, 250}},
    {{5, 5}, {9, 8}, {5, 5}},          {{12, 300}, {13, 100}, {11, 200}},
    {{100, 50}, {300, 50}, {200, 50}}, {{37, 91}, {251, 17}, {142, 388}},
    {{300, 3}, {2, 199}, {301, 398}},  {{77, 77}, {77, 77}, {77, 77}},
};

TEST_F(ClippedFill, OnThePageItSetsThePolygonFillsPixels) {
  for (const TTriangle& t : kOnPage) {
    XClearScreen(0, 0, 65534);
    const NPoint32 corners[3] = {t.a, t.b, t.c};
    const NVector2 points[3] = {{int16_t(t.a.x), int16_t(t.a.y)},
                                {int16_t(t.b.x), int16_t(t.b.y)},
                                {int16_t(t.c.x), int16_t(t.c.y)}};
    XPolyFill(points, 3, 9, kPage0);
    FillClippedTriangle(corners, 9, kPage1);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(Pixel(kPage1, x, y), Pixel(kPage0, x, y))
            << "triangle (" << t.a.x << "," << t.a.y << ") (" << t.b.x << "," << t.b.y << ") ("
            << t.c.x << "," << t.c.y << ") at x " << x << " y " << y;
      }
    }
  }
}

// The fill's edge walk moves with the corners by whole pixels, so a triangle that leaves the
// page must show exactly the part of the same triangle, moved onto the page, that lies on it.
TEST_F(ClippedFill, OffThePageItSetsTheMovedTrianglesPixels) {
  const struct {
    TTriangle t;
    int dx, dy;  // moves the triangle onto the page
  } cases[] = {
      {{{-50, 40}, {60, 45}, {-20, 200}}, 60, 0},
      {{{250, 10}, {420, 90}, {300, 170}}, -110, 0},
      {{{30, -90}, {200, -10}, {90, 120}}, 0, 100},
      {{{15, 330}, {180, 470}, {140, 300}}, 0, -80},
      {{{-70, -60}, {100, 10}, {-5, 150}}, 80, 70},
      {{{290, 380}, {350, 330}, {330, 460}}, -40, -70},
      {{{-1, 100}, {-1, 150}, {5, 125}}, 10, 0},
      {{{-300, 50}, {-2, 51}, {-150, 90}}, 310, 0},  // touches no page pixel
  };
  for (const auto& c : cases) {
    XClearScreen(0, 0, 65534);
    const NPoint32 corners[3] = {c.t.a, c.t.b, c.t.c};
    const NVector2 moved[3] = {{int16_t(c.t.a.x + c.dx), int16_t(c.t.a.y + c.dy)},
                               {int16_t(c.t.b.x + c.dx), int16_t(c.t.b.y + c.dy)},
                               {int16_t(c.t.c.x + c.dx), int16_t(c.t.c.y + c.dy)}};
    XPolyFill(moved, 3, 9, kPage1);
    FillClippedTriangle(corners, 9, kPage0);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int mx = x + c.dx, my = y + c.dy;
        const bool onPage = mx >= 0 && mx < 320 && my >= 0 && my < 400;
        ASSERT_EQ(Pixel(kPage0, x, y), onPage ? Pixel(kPage1, mx, my) : 0)
            << "triangle (" << c.t.a.x << "," << c.t.a.y << ") at x " << x << " y " << y;
      }
    }
  }
}

TEST_F(ClippedFill, CornersFarOutStillFillTheirPart) {
  // Slopes of exactly one pixel per row from (160, 200) out to corners two billion rows away:
  // the part on the page is what lies left of both diagonals.
  const int32_t far = 2000000000;
  const NPoint32 corners[3] = {{160 - far, 200 - far}, {160, 200}, {160 - far, 200 + far}};
  FillClippedTriangle(corners, 5, kPage0);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x <= 160 - std::abs(200 - y);
      ASSERT_EQ(Pixel(kPage0, x, y), inside ? 5 : 0) << "x " << x << " y " << y;
    }
  }
}

}  // namespace

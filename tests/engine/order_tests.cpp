// The frame's drawing order: its counting sorts against the original program's two passes over bucket lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "scene.h"

namespace {

using DrawingOrder = engine_test::Scene;

// The counting sorts of the frame give what the two list passes and the pops give: the order,
// naFaceOrder after the first pass and the keys, for keys crowded into few buckets and spread
// over all, with faces dropped by their level, and with a face already waiting in a list.
TEST_F(DrawingOrder, CountingSortsGiveTheBucketListsOrder) {
  HoldStill();
  uint32_t seed = 99;
  auto next = [&](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  for (int round = 0; round < 40; ++round) {
    const int faces = 1 + int(next(3000));
    Resize(0, faces);
    const uint32_t spread = round % 4 == 0 ? 65536 : (round % 4 == 1 ? 600 : 8);
    for (int f = 0; f < faces; ++f) {
      midPoints[f] = MidPointForKey(int((32000 + next(spread)) % 65536));
      levels[f] = int16_t(int(next(8)) - 2);
    }
    const bool waiting = round % 10 == 9;
    if (waiting) PushLink(int16_t(next(256)), int16_t(next(uint32_t(faces))));

    // The order the bucket lists give: low key byte first, then pushed by the high byte and popped bucket by bucket.
    std::vector<int16_t> expected;
    {
      const std::vector<TSortLink> linksBefore = links;
      const std::vector<int16_t> headsBefore = heads;
      const int16_t nextBefore = nNextLink;
      const int16_t visible = SelectVisibleFaces();
      SortByLowKeyByte(visible);
      const std::vector<int16_t> firstPass(order.begin(), order.begin() + visible);
      PushByHighKeyByte(visible);
      for (int16_t b = 0; b < kBuckets; ++b)
        for (int16_t f; (f = PopLink(b)) != -1;) expected.push_back(f);
      const std::vector<uint16_t> keys = depth;
      const int16_t nextAfter = nNextLink;
      links = linksBefore, heads = headsBefore, nNextLink = nextBefore;
      std::fill(order.begin(), order.end(), int16_t(-7));
      std::fill(depth.begin(), depth.end(), uint16_t(7));

      const int16_t* sorted;
      const int16_t drawn = SortFacesForDrawing(&sorted);
      ASSERT_EQ(std::vector<int16_t>(sorted, sorted + drawn), expected) << "round " << round;
      for (int16_t f : expected) ASSERT_EQ(depth[f], keys[f]) << "face " << f;
      EXPECT_EQ(nNextLink, nextAfter);
      if (!waiting) {
        EXPECT_EQ(std::vector<int16_t>(order.begin(), order.begin() + visible), firstPass);
      }
      EXPECT_TRUE(std::all_of(heads.begin(), heads.end(), [](int16_t h) { return h == -1; }));
    }
  }
}

}  // namespace

// The bucket lists: last in, first out per bucket, node reuse after a reset, two separate sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../support/machine.h"
#include "engine/engine.h"
#include "host/host.h"

namespace {

// Both sets point at arrays of the fixture; the globals are put back afterwards.
class BucketLists : public vgaspin_test::MachineTest {
 protected:
  // Every push takes a fresh node and no pop gives one back, so a test has eight pushes in all
  // before the node array is full.
  static constexpr int kNodes = 8;
  int16_t heads[kBuckets] = {};
  TSortLink nodes[kNodes] = {};
  int16_t heads2[kBuckets] = {};
  TSortLink nodes2[kNodes] = {};

  void SetUp() override {
    MachineTest::SetUp();
    // The last test expects pushes to stop at this count, so it has to match the length of both
    // node arrays.
    gnFaces = kNodes;
    naLinkIndex = heads;
    saLinkArray = nodes;
    naLinkIndex2 = heads2;
    saLinkArray2 = nodes2;
    // This has to follow the redirection above: the arrays start as zeros, and 0 is a valid node
    // index, while an empty bucket is marked by -1.
    InitSort();
    InitSort2();
  }

  // Takes the pop function of either set and drains one bucket, newest value first. Since -1 ends
  // the loop, a test must not push -1 as a value.
  static std::vector<int16_t> PopAll(int16_t (*pop)(int16_t), int16_t bucket) {
    std::vector<int16_t> values;
    for (int16_t v = pop(bucket); v != -1; v = pop(bucket)) values.push_back(v);
    return values;
  }

  bool AllHeadsEmpty(const int16_t* h) const {
    return std::all_of(h, h + kBuckets, [](int16_t head) { return head == -1; });
  }
};

TEST_F(BucketLists, InitEmptiesEveryBucket) {
  std::fill(heads, heads + kBuckets, int16_t(3));
  nNextLink = 5;
  InitSort();
  EXPECT_EQ(nNextLink, 0);
  EXPECT_TRUE(AllHeadsEmpty(heads));
}

TEST_F(BucketLists, PopOfAnEmptyBucketChangesNothing) {
  PushLink(4, 11);
  const std::vector<int16_t> headsBefore(heads, heads + kBuckets);
  EXPECT_EQ(PopLink(5), -1);
  EXPECT_EQ(std::vector<int16_t>(heads, heads + kBuckets), headsBefore);
  EXPECT_EQ(nNextLink, 1);
}

TEST_F(BucketLists, BucketGivesBackLastInFirstOut) {
  PushLink(5, 7);
  PushLink(5, 8);
  PushLink(5, 9);
  EXPECT_EQ(PopLink(5), 9);
  EXPECT_EQ(PopLink(5), 8);
  EXPECT_EQ(PopLink(5), 7);
  EXPECT_EQ(PopLink(5), -1);
  EXPECT_EQ(nNextLink, 3) << "a pop hands no node back";
}

TEST_F(BucketLists, ValuesComeBackOnlyFromTheirOwnBucket) {
  const struct {
    int16_t bucket, value;
  } pushes[] = {{0, 1}, {255, 2}, {0, 3}, {17, 4}, {255, 5}, {17, 6}};
  for (const auto& p : pushes) PushLink(p.bucket, p.value);
  EXPECT_EQ(PopAll(PopLink, 0), (std::vector<int16_t>{3, 1}));
  EXPECT_EQ(PopAll(PopLink, 17), (std::vector<int16_t>{6, 4}));
  EXPECT_EQ(PopAll(PopLink, 255), (std::vector<int16_t>{5, 2}));
  EXPECT_TRUE(AllHeadsEmpty(heads));
}

TEST_F(BucketLists, CounterResetReusesTheNodesFromIndexZero) {
  // Bucket 0 gets 0, 3, 6, bucket 1 gets 1, 4, 7 and bucket 2 gets 2, 5, which uses up all eight
  // nodes.
  for (int16_t v = 0; v < kNodes; ++v) PushLink(int16_t(v % 3), v);
  for (int16_t b = 0; b < 3; ++b) PopAll(PopLink, b);
  ASSERT_TRUE(AllHeadsEmpty(heads));

  // Resetting the counter alone is enough only because every head is already -1; a head left set
  // would lead into nodes that the new pushes overwrite.
  nNextLink = 0;
  PushLink(9, 40);
  PushLink(2, 41);
  PushLink(9, 42);
  // 40, 41 and 42 take nodes 0, 1 and 2, so bucket 9 starts at node 2 and continues at node 0.
  EXPECT_EQ(heads[9], 2) << "third node of the new pass";
  EXPECT_EQ(nodes[0].value, 40);
  EXPECT_EQ(PopAll(PopLink, 9), (std::vector<int16_t>{42, 40}));
  EXPECT_EQ(PopAll(PopLink, 2), (std::vector<int16_t>{41}));
}

TEST_F(BucketLists, TheTwoSetsShareNothing) {
  PushLink(3, 1);
  PushLink(3, 2);
  const std::vector<int16_t> heads1(heads, heads + kBuckets);
  const int16_t next1 = nNextLink;
  const TSortLink node1 = nodes[1];

  // Bucket 3 is in use in both sets, so a shared head or node would show here.
  PushLink2(3, 5);
  PushLink2(200, 6);
  EXPECT_EQ(PopLink2(3), 5);
  EXPECT_EQ(PopLink2(3), -1);
  EXPECT_EQ(std::vector<int16_t>(heads, heads + kBuckets), heads1);
  EXPECT_EQ(nNextLink, next1);
  EXPECT_EQ(nodes[1].value, node1.value);
  EXPECT_EQ(nodes[1].next, node1.next);

  const int16_t next2 = nNextLink2;
  EXPECT_EQ(PopLink(3), 2);
  PushLink(200, 9);
  EXPECT_EQ(nNextLink2, next2);
  EXPECT_EQ(PopLink2(200), 6);
  EXPECT_EQ(PopLink2(200), -1);
  InitSort();
  EXPECT_EQ(nNextLink2, next2);
  EXPECT_EQ(heads2[3], -1);
}

// The program never makes these calls; they must still stay inside the arrays.
TEST_F(BucketLists, CallsOutsideTheArraysAreDropped) {
  // -1 and 256 lie just beyond the two ends of the valid range 0..255.
  for (int16_t bucket : {int16_t(-1), int16_t(256), int16_t(-32768)}) {
    PushLink(bucket, 1);
    PushLink2(bucket, 1);
    EXPECT_EQ(PopLink(bucket), -1) << "bucket " << bucket;
    EXPECT_EQ(PopLink2(bucket), -1) << "bucket " << bucket;
  }
  EXPECT_EQ(nNextLink, 0);
  // Pushes 0 to 10: the first eight fill the nodes and 8, 9 and 10 are dropped, leaving 7 on top.
  for (int16_t v = 0; v < kNodes + 3; ++v) PushLink(0, v);
  EXPECT_EQ(nNextLink, kNodes) << "pushes beyond the node array are dropped";
  EXPECT_EQ(PopLink(0), kNodes - 1);
}

}  // namespace

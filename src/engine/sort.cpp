// The bucket lists of the depth sort: 256 stacks per set, threaded through one node array.
#include "engine/buckets.h"
#include "engine/engine.h"

int16_t nNextLink;
int16_t nNextLink2;

void InitSort() {
  nNextLink = 0;
  for (int b = 0; b < kBuckets; ++b) naLinkIndex[b] = -1;
}

void PushLink(int16_t bucket, int16_t value) {
  PushNode(naLinkIndex, saLinkArray, &nNextLink, bucket, value);
}

int16_t PopLink(int16_t bucket) { return PopNode(naLinkIndex, saLinkArray, bucket); }

void InitSort2() {
  nNextLink2 = 0;
  for (int b = 0; b < kBuckets; ++b) naLinkIndex2[b] = -1;
}

void PushLink2(int16_t bucket, int16_t value) {
  PushNode(naLinkIndex2, saLinkArray2, &nNextLink2, bucket, value);
}

int16_t PopLink2(int16_t bucket) { return PopNode(naLinkIndex2, saLinkArray2, bucket); }

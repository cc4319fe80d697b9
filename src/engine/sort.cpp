// The bucket lists of the depth sort: 256 stacks per set, threaded through one node array.
#include "engine/engine.h"

int16_t nNextLink;
int16_t nNextLink2;

// A push that names no bucket, or for which the node array has no room left (more than
// gnFaces pushes since the counter was reset), is dropped, and a pop that names no bucket finds
// it empty: the sort itself never makes such calls, but nothing may write outside the arrays.
static inline bool IsBucket(int16_t bucket) { return bucket >= 0 && bucket < kBuckets; }

static inline void Push(int16_t* heads, TSortLink* nodes, int16_t* next, int16_t bucket,
                        int16_t value) {
  const int16_t n = *next;
  if (!IsBucket(bucket) || n < 0 || n >= gnFaces) return;
  nodes[n].value = value;
  nodes[n].next = heads[bucket];
  heads[bucket] = n;
  *next = int16_t(n + 1);
}

static inline int16_t Pop(int16_t* heads, const TSortLink* nodes, int16_t bucket) {
  if (!IsBucket(bucket)) return -1;
  const int16_t h = heads[bucket];
  if (h == -1) return -1;
  heads[bucket] = nodes[h].next;
  return nodes[h].value;
}

void InitSort() {
  nNextLink = 0;
  for (int b = 0; b < kBuckets; ++b) naLinkIndex[b] = -1;
}

void PushLink(int16_t bucket, int16_t value) {
  Push(naLinkIndex, saLinkArray, &nNextLink, bucket, value);
}

int16_t PopLink(int16_t bucket) { return Pop(naLinkIndex, saLinkArray, bucket); }

void InitSort2() {
  nNextLink2 = 0;
  for (int b = 0; b < kBuckets; ++b) naLinkIndex2[b] = -1;
}

void PushLink2(int16_t bucket, int16_t value) {
  Push(naLinkIndex2, saLinkArray2, &nNextLink2, bucket, value);
}

int16_t PopLink2(int16_t bucket) { return Pop(naLinkIndex2, saLinkArray2, bucket); }

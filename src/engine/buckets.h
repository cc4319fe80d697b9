// The bucket-list operations themselves, shared by the public calls and the frame's own passes.
#pragma once

#include <cstdint>

#include "model/model.h"

// A push that names no bucket, or for which the node array has no room left (more than
// gnFaces pushes since the counter was reset), is dropped, and a pop that names no bucket finds
// it empty: the sort itself never makes such calls, but nothing may write outside the arrays.
inline bool IsBucket(int16_t bucket) { return bucket >= 0 && bucket < kBuckets; }

inline void PushNode(int16_t* heads, TSortLink* nodes, int16_t* next, int16_t bucket,
                     int16_t value) {
  const int16_t n = *next;
  if (!IsBucket(bucket) || n < 0 || n >= gnFaces) return;
  nodes[n].value = value;
  nodes[n].next = heads[bucket];
  heads[bucket] = n;
  *next = int16_t(n + 1);
}

inline int16_t PopNode(int16_t* heads, const TSortLink* nodes, int16_t bucket) {
  if (!IsBucket(bucket)) return -1;
  const int16_t h = heads[bucket];
  if (h == -1) return -1;
  heads[bucket] = nodes[h].next;
  return nodes[h].value;
}

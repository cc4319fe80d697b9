// The allocation count of the fuzz targets: every new and delete of the program passes here.
#include "fuzz_support.h"

void* operator new(size_t size) {
  if (vgaspin_fuzz::gbCounting) ++vgaspin_fuzz::gnLiveBlocks;
  // malloc may return null for zero bytes, which would look like a failure, so at least one byte
  // is requested.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The array forms forward to the single forms, so each block is counted once.
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  // Deleting null releases nothing and is not counted. A block allocated before counting began but
  // freed during it would lower the balance.
  if (p && vgaspin_fuzz::gbCounting) --vgaspin_fuzz::gnLiveBlocks;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (vgaspin_fuzz::gbCounting) ++vgaspin_fuzz::gnLiveBlocks;
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

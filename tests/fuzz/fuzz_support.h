// What the fuzz targets share: a file holding the input, a count of the blocks allocated
// and not released, and the check that a loader closed every file it opened.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace vgaspin_fuzz {

// Blocks allocated with new or new[] while counting and not yet released.
inline thread_local bool gbCounting = false;
inline thread_local long gnLiveBlocks = 0;

// A failed guarantee: says which and aborts, which libFuzzer reports as a finding with the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "guarantee broken: %s\n", what);
  std::abort();
}
inline void Expect(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// The input as a file that the loaders open by name: an anonymous file in memory, reached
// through /proc, written again for each input.
struct TInputFile {
  int fd = -1;
  char szPath[64];
};
inline TInputFile& InputFile() {
  static TInputFile file = [] {
    TInputFile f;
    f.fd = memfd_create("vgaspin-fuzz", 0);
    if (f.fd < 0) Fail("memfd_create");
    std::snprintf(f.szPath, sizeof f.szPath, "/proc/self/fd/%d", f.fd);
    return f;
  }();
  return file;
}
inline const char* WriteInput(const uint8_t* data, size_t size) {
  TInputFile& file = InputFile();
  if (ftruncate(file.fd, 0) != 0) Fail("ftruncate");
  for (size_t at = 0; at < size;) {
    const ssize_t n = pwrite(file.fd, data + at, size - at, off_t(at));
    if (n <= 0) Fail("pwrite");
    at += size_t(n);
  }
  return file.szPath;
}

// The lowest free file descriptor: the same before and after a call that closes what it opens.
inline int LowestFreeDescriptor() {
  const int fd = dup(0);
  if (fd < 0) Fail("dup");
  close(fd);
  return fd;
}

}  // namespace vgaspin_fuzz

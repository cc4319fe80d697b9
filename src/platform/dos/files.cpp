// The DOS file service for the data files: only a regular file opens, and a FIFO never blocks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// The system's reason for a failed call, as a refusal says it.
static const char* CannotOpen(int error) {
  static char szWhy[160];
  std::snprintf(szWhy, sizeof szWhy, "it cannot be opened: %s", std::strerror(error));
  return szWhy;
}

FILE* OpenDataFile(const char* fileName, const char* mode, const char** pszWhy) {
  // Opened without blocking, so that a FIFO no one writes cannot hold the program before it
  // is seen for what it is; the file itself is then looked at, not its name, which could change
  // in between.
  const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *pszWhy = errno == EISDIR ? "it is a folder, not a file" : CannotOpen(errno);
    return nullptr;
  }
  struct stat info{};
  const char* why = nullptr;
  if (fstat(fd, &info) != 0) {
    why = CannotOpen(errno);
  } else if (S_ISDIR(info.st_mode)) {
    why = "it is a folder, not a file";
  } else if (S_ISFIFO(info.st_mode)) {
    why = "it is a FIFO, not a file";
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    why = "it is a device, not a file";
  } else if (!S_ISREG(info.st_mode)) {
    why = "it is not a regular file";
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    why = CannotOpen(errno);
  }
  FILE* file = why ? nullptr : fdopen(fd, mode);
  if (!file) {
    if (!why) why = CannotOpen(errno);
    close(fd);
    *pszWhy = why;
    return nullptr;
  }
  *pszWhy = nullptr;
  return file;
}

// DOS file services: data files opened by name from DOS's current folder, regular files only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/hooks.h"
#include "platform/platform.h"

static std::string gsDosFolder;

void SetDosCurrentFolder(const std::string& folder) { gsDosFolder = folder; }
const std::string& DosCurrentFolder() { return gsDosFolder; }

// The operating system's reason for a failed call, as a refusal says it.
static const char* CannotOpen(int error) {
  static char szWhy[160];
  std::snprintf(szWhy, sizeof szWhy, "it cannot be opened: %s", std::strerror(error));
  return szWhy;
}

// Why the open file is no data file, or null when it is a regular one.
static const char* NotAFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return CannotOpen(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder, not a file";
  if (S_ISFIFO(info.st_mode)) return "it is a FIFO, not a file";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device, not a file";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  return nullptr;
}

FILE* OpenDosFile(const char* name, const char* mode, const char** pszWhy) {
  std::string path = name;
  if (!gsDosFolder.empty() && name[0] != '/') {
    path = gsDosFolder + (gsDosFolder.back() == '/' ? "" : "/") + name;
  }
  // Opened without blocking, so that a FIFO no one writes cannot hold the program before it is
  // seen for what it is; then the open file is looked at, not the name, which could change.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    *pszWhy = nullptr;
    if (error == ENOENT) {
      if (gMachineHooks.OpenFailed) gMachineHooks.OpenFailed(name, gsDosFolder.c_str());
    } else {
      *pszWhy = CannotOpen(error);
    }
    return nullptr;
  }
  const char* why = NotAFile(fd);
  if (!why && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) why = CannotOpen(errno);
  FILE* file = why ? nullptr : fdopen(fd, mode);
  if (!file && !why) why = CannotOpen(errno);
  if (!file) close(fd);
  *pszWhy = why;
  return file;
}

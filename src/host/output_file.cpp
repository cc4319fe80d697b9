// Output files under a temporary name until they are whole; devices and FIFOs written directly;
// links followed and kept.
// The writes are the system's own, not stdio's: a FIFO is written without blocking, and waiting
// for room in it looks for a signal every 0.1 s, so a signal that comes just before a write
// cannot leave the program blocked in it.
#include "host/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#ifndef __EMSCRIPTEN__
#include <linux/magic.h>
#include <sys/statfs.h>
#endif
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/internal.h"

static constexpr size_t kBufferBytes = 65536;
static constexpr int kSignalLookMs = 100;

bool OutputFileOpen(const TOutputFile& file) { return file.fd >= 0; }

// The folder part of a path, with its slash ("" for a name in the current folder).
static std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string EndOfLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char named[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), named, sizeof named - 1);
    if (n < 0) return errno == EINVAL || errno == ENOENT ? path : "";  // not a link: the end
    named[n] = '\0';
    path = named[0] == '/' ? std::string(named) : FolderOf(path) + named;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return path;
  }
  return "";
}

#ifndef __EMSCRIPTEN__
// Opens a device or a FIFO. A FIFO without a reader refuses a non-blocking open (ENXIO): the
// open is tried again every 0.1 s until a reader comes or a signal ends the run.
static int OpenDirectly(const std::string& path) {
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
    EndIfSignalled();
    poll(nullptr, 0, kSignalLookMs);
  }
}

// A folder a new file can be made in: it exists, and it is not /proc (whose descriptor folders
// hold only the descriptors open, and nothing made by a name).
static bool FolderTakesNewFiles(const std::string& folder) {
  const std::string name = folder.empty() ? "." : folder;
  struct stat info {};
  if (stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  struct statfs fs {};
  return statfs(name.c_str(), &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC;
}

const char kNothingToWrite[] = "the link names nothing that can be written";

bool PlaceOutput(const std::string& path, std::string* pTarget, bool* pbDirect, std::string* pReason) {
  *pbDirect = false;
  *pTarget = path;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return *pReason = std::strerror(errno), false;
    // A new name. Under /proc/self/fd a closed descriptor's number is no name one can make.
    if (FolderOf(path).empty() || stat(FolderOf(path).c_str(), &info) != 0) return true;  // the open says why
    if (!FolderTakesNewFiles(FolderOf(path))) return *pReason = kNothingToWrite, false;
    return true;
  }
  if (S_ISLNK(info.st_mode)) {
    if (stat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return *pReason = std::strerror(errno), false;
      // A link to a name not there yet: the file is made under that name, where its folder is.
      *pTarget = EndOfLinks(path);
      if (pTarget->empty() || !FolderTakesNewFiles(FolderOf(*pTarget))) return *pReason = kNothingToWrite, false;
      return true;
    }
    if (S_ISREG(info.st_mode)) {
      char* real = realpath(path.c_str(), nullptr);
      if (!real) return *pReason = kNothingToWrite, false;  // a deleted file behind a descriptor
      *pTarget = real;
      std::free(real);
      return true;
    }
  }
  if (S_ISDIR(info.st_mode)) return *pReason = "it is a folder", false;
  *pbDirect = !S_ISREG(info.st_mode);
  return true;
}

int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string* pTemp) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  *pTemp = FolderOf(target) + "." + name + ".XXXXXX";  // hidden beside the finished files
  const int fd = mkostemp(pTemp->data(), O_CLOEXEC);
  if (fd < 0) {
    pTemp->clear();
    return -1;
  }
  // mkstemp makes the file private; the finished file gets the permissions a new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, mode & ~mask);
  return fd;
}

#endif

bool OpenOutputFile(const std::string& path, TOutputFile* pFile, std::string* pReason) {
  *pFile = TOutputFile{};
  pFile->path = path;
#ifdef __EMSCRIPTEN__
  // The page reads the outputs from the in-memory file system once the run has ended, so there
  // is no half-written file to keep from it; and a rename there loses what was written.
  pFile->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#else
  bool bDirect = false;
  if (!PlaceOutput(path, &pFile->target, &bDirect, pReason)) return false;
  pFile->fd = bDirect ? OpenDirectly(path) : CreateTemporaryBeside(pFile->target, 0666, &pFile->temp);
#endif
  if (pFile->fd < 0) {
    *pReason = std::strerror(errno);
    return false;
  }
  pFile->vBuffer.resize(kBufferBytes);
  return true;
}

// Writes all n bytes, waiting for room where the file is full for now (a FIFO, a terminal).
static bool WriteAll(TOutputFile* pFile, const char* data, size_t n, std::string* pReason) {
  while (n > 0) {
    const ssize_t done = write(pFile->fd, data, n);
    if (done > 0) {
      data += done;
      n -= size_t(done);
      continue;
    }
    const int error = done < 0 ? errno : EIO;
    if ((error == EAGAIN || error == EINTR) && !gnEndingSignal) {
      pollfd room{pFile->fd, POLLOUT, 0};
      poll(&room, 1, kSignalLookMs);
      continue;
    }
    *pReason = std::strerror(error == EAGAIN ? EINTR : error);  // full, and a signal ends the run
    return false;
  }
  return true;
}

bool FlushOutputFile(TOutputFile* pFile, std::string* pReason) {
  const size_t n = pFile->nBuffered;
  pFile->nBuffered = 0;
  return WriteAll(pFile, pFile->vBuffer.data(), n, pReason);
}

bool WriteOutputFile(TOutputFile* pFile, const void* data, size_t n, std::string* pReason) {
  if (pFile->nBuffered + n > pFile->vBuffer.size() && !FlushOutputFile(pFile, pReason)) return false;
  if (n >= pFile->vBuffer.size()) return WriteAll(pFile, static_cast<const char*>(data), n, pReason);
  std::memcpy(pFile->vBuffer.data() + pFile->nBuffered, data, n);
  pFile->nBuffered += n;
  return true;
}

bool CommitOutputFile(TOutputFile* pFile, std::string* pReason) {
  if (pFile->fd < 0) return true;
  if (!FlushOutputFile(pFile, pReason)) {
    AbandonOutputFile(pFile);
    return false;
  }
  const int fd = pFile->fd;
  pFile->fd = -1;
  if (close(fd) != 0 || (!pFile->temp.empty() && std::rename(pFile->temp.c_str(), pFile->target.c_str()) != 0)) {
    *pReason = std::strerror(errno);
    if (!pFile->temp.empty()) unlink(pFile->temp.c_str());
    pFile->temp.clear();
    return false;
  }
  pFile->temp.clear();
  return true;
}

void AbandonOutputFile(TOutputFile* pFile) {
  if (pFile->fd >= 0) close(pFile->fd);
  pFile->fd = -1;
  pFile->nBuffered = 0;
  if (!pFile->temp.empty()) unlink(pFile->temp.c_str());
  pFile->temp.clear();
}

// Output files under a temporary name until they are whole; devices and FIFOs written directly.
#include "host/output_file.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/internal.h"

bool OpenOutputFile(const std::string& path, const char* mode, TOutputFile* pFile, std::string* pReason) {
  *pFile = TOutputFile{};
  pFile->path = path;
  struct stat info{};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    // A FIFO's open waits for a reader; without SA_RESTART a signal cuts the wait short.
    while (!(pFile->pFile = std::fopen(path.c_str(), mode)) && errno == EINTR) EndIfSignalled();
    if (!pFile->pFile) {
      *pReason = std::strerror(errno);
      return false;
    }
    return true;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  pFile->temp = folder + "." + name + ".XXXXXX";  // hidden beside the finished files
  const int fd = mkstemp(pFile->temp.data());
  if (fd < 0) {
    *pReason = std::strerror(errno);
    pFile->temp.clear();
    return false;
  }
  // mkstemp makes the file private; the finished file gets the permissions fopen would give it.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  pFile->pFile = fdopen(fd, mode);
  if (!pFile->pFile) {
    *pReason = std::strerror(errno);
    close(fd);
    unlink(pFile->temp.c_str());
    pFile->temp.clear();
    return false;
  }
  return true;
}

bool WriteOutputFile(TOutputFile* pFile, const void* data, size_t n, std::string* pReason) {
  if (std::fwrite(data, 1, n, pFile->pFile) == n) return true;
  *pReason = std::strerror(errno);
  return false;
}

bool CommitOutputFile(TOutputFile* pFile, std::string* pReason) {
  if (!pFile->pFile) return true;
  const bool bFlushed = std::fflush(pFile->pFile) == 0;
  const int flushError = errno;
  if (!bFlushed) {
    *pReason = std::strerror(flushError);
    AbandonOutputFile(pFile);
    return false;
  }
  FILE* file = pFile->pFile;
  pFile->pFile = nullptr;
  if (std::fclose(file) != 0 || (!pFile->temp.empty() && std::rename(pFile->temp.c_str(), pFile->path.c_str()) != 0)) {
    *pReason = std::strerror(errno);
    if (!pFile->temp.empty()) unlink(pFile->temp.c_str());
    pFile->temp.clear();
    return false;
  }
  pFile->temp.clear();
  return true;
}

void AbandonOutputFile(TOutputFile* pFile) {
  if (pFile->pFile) {
    // What is still buffered would only be written to be removed, or block on a FIFO no one reads.
    __fpurge(pFile->pFile);
    std::fclose(pFile->pFile);
    pFile->pFile = nullptr;
  }
  if (!pFile->temp.empty()) unlink(pFile->temp.c_str());
  pFile->temp.clear();
}

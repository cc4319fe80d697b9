// The thread that sends pictures to the terminal, so that a slow terminal never holds up time.
//
// The machine hands each new picture over and goes on at once. The thread sends one picture at
// a time; while it sends, the newest picture waits and the ones before it are dropped. The
// terminal is written through a descriptor of its own in non-blocking mode (the shell's stays as
// it was), so that a stop is never held up by a terminal that takes nothing.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "display/terminal/terminal.h"
#include "host/consumer.h"

namespace {

int gnFd = -1;
const TTerminalDrawer* gpDrawer;
TTerminalAbilities gAbilities;
std::thread gThread;
std::atomic<bool> gbStop;
std::atomic<uint64_t> gnBytes;
std::atomic<bool> gbOutOfMemory;  // the picture grew past what could be had: the terminal stops

// The picture waiting to be sent, under the lock.
std::mutex gMutex;
std::vector<uint8_t> gnaWaitingPixels;
uint8_t gnaWaitingDac[256][3];
TShownPicture gWaiting;
bool gbWaiting;

// The picture being sent: the thread's own.
std::vector<uint8_t> gnaPixels;
uint8_t gnaDac[256][3];
TShownPicture gPicture;
std::string gOut;
std::string gWrapped;  // gOut in tmux's passthrough

void DrainWake() {
  char bytes[64];
  while (read(WakeFd(), bytes, sizeof bytes) > 0) {
  }
}

// Sends gOut whole; false when stopped meanwhile or the terminal is gone.
bool Send() {
  size_t at = 0;
  while (at < gOut.size()) {
    const ssize_t n = write(gnFd, gOut.data() + at, gOut.size() - at);
    if (n > 0) {
      at += size_t(n);
      gnBytes += uint64_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd fds[2] = {{gnFd, POLLOUT, 0}, {WakeFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) DrainWake();
    if (gbStop) return false;
  }
  return true;
}

void Draw() {
  bool laidOut = false, have = false, sent = false;
  for (;;) {
    // After a picture went out, what came meanwhile (its wake-up drained) is looked at at once.
    pollfd wake{WakeFd(), POLLIN, 0};
    if (poll(&wake, 1, sent ? 0 : -1) < 0 && errno != EINTR) return;
    sent = false;
    DrainWake();
    if (gbStop) return;
    bool fresh = false;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      if (gbWaiting) {
        std::swap(gnaPixels, gnaWaitingPixels);
        std::memcpy(gnaDac, gnaWaitingDac, sizeof gnaDac);
        gPicture = gWaiting;
        gPicture.pPixels = gnaPixels.data();
        gPicture.pDac = gnaDac;
        gbWaiting = false;
        fresh = have = true;
      }
    }
    if (TakeResize() || !laidOut) {
      std::string error;
      if (!gpDrawer->Layout(ReadTerminalSize(gnFd, gAbilities), &error)) return;
      laidOut = fresh = have;  // a new layout draws the picture again
    }
    if (!fresh) continue;
    gOut.clear();
    gOut.append("\x1b[?2026h");  // synchronized output: shown when whole
    gpDrawer->Draw(gPicture, &gOut);
    gOut.append("\x1b[?2026l");
    if (gAbilities.bTmuxPassthrough) {
      gWrapped.clear();
      WrapForTmux(gOut, &gWrapped);
      gOut.swap(gWrapped);
    }
    if (!Send()) return;
    sent = true;
  }
}

// An allocation that fails ends the pictures, not the run; StopWriter says so.
void Run() {
  try {
    Draw();
  } catch (const std::bad_alloc&) {
    gbOutOfMemory = true;
  }
}

}  // namespace

void WrapForTmux(std::string_view in, std::string* pOut) {
  size_t at = 0;
  while (at < in.size()) {
    const size_t start = in.find('\x1b', at);
    const bool string = start != std::string_view::npos && start + 1 < in.size() &&
                        (in[start + 1] == 'P' || in[start + 1] == '_');
    if (!string) {
      const size_t end = start == std::string_view::npos ? in.size() : start + 1;
      pOut->append(in.substr(at, end - at));
      at = end;
      continue;
    }
    pOut->append(in.substr(at, start - at));
    size_t end = in.find("\x1b\\", start + 2);
    end = end == std::string_view::npos ? in.size() : end + 2;
    pOut->append("\x1bPtmux;");
    for (size_t i = start; i < end; ++i) {
      if (in[i] == '\x1b') pOut->push_back('\x1b');
      pOut->push_back(in[i]);
    }
    pOut->append("\x1b\\");
    at = end;
  }
}

bool StartWriter(int fd, const TTerminalDrawer& drawer, const TTerminalAbilities& abilities, std::string* pError) {
  // A description of its own: non-blocking there leaves the shell's standard output as it is.
  gnFd = -1;
  if (const char* name = ttyname(fd)) gnFd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (gnFd < 0) gnFd = fcntl(fd, F_DUPFD_CLOEXEC, 3);  // blocking, then: still never the machine's wait
  if (gnFd < 0) {
    *pError = std::string("cannot write to the terminal: ") + std::strerror(errno);
    return false;
  }
  gpDrawer = &drawer;
  gAbilities = abilities;
  gbStop = false;
  gbWaiting = false;
  // Signals stay with the machine's thread: the new thread starts with them blocked, all but
  // those of a fault, whose handler must run wherever the fault happens.
  sigset_t all, saved;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  try {
    gThread = std::thread(Run);
  } catch (const std::system_error& e) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    close(gnFd);
    gnFd = -1;
    *pError = std::string("cannot start the terminal's writer: ") + e.code().message();
    return false;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return true;
}

void OfferToWriter(const TShownPicture& picture) {
  const size_t size = size_t(picture.nWidth) * picture.nRows;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gnaWaitingPixels.size() < size) gnaWaitingPixels.resize(size);
    std::memcpy(gnaWaitingPixels.data(), picture.pPixels, size);
    std::memcpy(gnaWaitingDac, picture.pDac, sizeof gnaWaitingDac);
    gWaiting = picture;
    gbWaiting = true;
  }
  Wake();
}

void StopWriter() {
  if (!gThread.joinable()) return;
  gbStop = true;
  Wake();
  gThread.join();
  close(gnFd);
  gnFd = -1;
  if (gbOutOfMemory.exchange(false)) ReportOutputFailure("the terminal", "out of memory for its picture");
}

uint64_t BytesWritten() { return gnBytes; }

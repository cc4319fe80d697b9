// Sending pictures to the terminal without ever holding up time, and with one wake-up a picture.
//
// The machine's thread draws each new picture itself and writes it to the terminal through a
// descriptor of its own in non-blocking mode (the shell's stays as it was): where the terminal
// takes it whole, which is the rule while the object spins, that is all, and no other thread
// wakes. Where the terminal is full, the rest goes to a thread of its own, which waits for room
// and sends it; pictures that come meanwhile wait there, the newest in place of older ones, and
// the thread draws the newest once the one before is out. A drawing that takes long (a large
// sixel picture) goes to the thread too, so that the machine's time never waits for an encoder.
// The thread also draws the picture again after a resize. Whoever draws holds "the pen": the
// drawers' state, the picture last drawn and the bytes being sent are the pen holder's alone.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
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

// A drawing that took longer than this goes to the thread from the next picture on.
constexpr int64_t kDirectDrawNs = 4 * 1000000;

int gnFd = -1;
bool gbNonBlocking;  // gnFd never blocks: the machine's thread may write to it
const TTerminalDrawer* gpDrawer;
TTerminalAbilities gAbilities;
std::thread gThread;
std::atomic<bool> gbStop;
std::atomic<uint64_t> gnBytes;
std::atomic<bool> gbOutOfMemory;  // the picture grew past what could be had: the terminal stops
std::atomic<bool> gbQuickDraw{true};  // the last drawing was quick: the machine's thread draws

// Under the lock: who holds the pen, and the picture waiting for the thread.
enum class EPen { Free, Machine, Thread };
std::mutex gMutex;
EPen gePen = EPen::Free;
bool gbGone;  // the terminal is gone or the drawer failed: nothing more is drawn
std::vector<uint8_t> gnaWaitingPixels;
uint8_t gnaWaitingDac[256][3];
TShownPicture gWaiting;
bool gbWaiting;

// The pen holder's: the picture last drawn (drawn again after a resize), the bytes that show it.
std::vector<uint8_t> gnaPixels;
uint8_t gnaDac[256][3];
TShownPicture gPicture;
bool gbHavePicture, gbLaidOut;
std::string gOut;
size_t gnSent;         // of gOut
std::string gWrapped;  // gOut in tmux's passthrough

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void DrainWake() {
  char bytes[64];
  while (read(WakeFd(), bytes, sizeof bytes) > 0) {
  }
}

// The pen holder's picture from the machine's.
void Keep(const TShownPicture& picture, std::vector<uint8_t>* pPixels, uint8_t (*pDac)[3], TShownPicture* pKept) {
  const size_t size = size_t(picture.nWidth) * picture.nRows;
  if (pPixels->size() < size) pPixels->resize(size);
  std::memcpy(pPixels->data(), picture.pPixels, size);
  std::memcpy(pDac, picture.pDac, sizeof gnaDac);
  *pKept = picture;
  pKept->pPixels = pPixels->data();
  pKept->pDac = pDac;
}

// The bytes that show the pen holder's picture, laid out again first after a resize; false when
// the drawer cannot lay out. Times the drawing, which decides who draws the next.
bool Compose() {
  gOut.clear();
  gnSent = 0;
  if (TakeResize() || !gbLaidOut) {
    std::string error;
    if (!gpDrawer->Layout(ReadTerminalSize(gnFd, gAbilities), &error)) return false;
    gbLaidOut = true;  // a new layout draws the whole picture again
  }
  if (!gbHavePicture) return true;
  const int64_t start = NowNs();
  gOut.append("\x1b[?2026h");  // synchronized output: shown when whole
  gpDrawer->Draw(gPicture, &gOut);
  gOut.append("\x1b[?2026l");
  if (gAbilities.bTmuxPassthrough) {
    gWrapped.clear();
    WrapForTmux(gOut, &gWrapped);
    gOut.swap(gWrapped);
  }
  gbQuickDraw = NowNs() - start <= kDirectDrawNs;
  return true;
}

// Writes what the terminal takes now; false when it is gone.
bool WriteSome() {
  if (gnSent < gOut.size()) SetPictureCutShort(true);  // before its first byte goes
  while (gnSent < gOut.size()) {
    const ssize_t n = write(gnFd, gOut.data() + gnSent, gOut.size() - gnSent);
    if (n > 0) {
      gnSent += size_t(n);
      gnBytes += uint64_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
  SetPictureCutShort(false);
  return true;
}

// The thread's: sends the rest of gOut, waiting for room; false when stopped meanwhile or the
// terminal is gone.
bool Send() {
  for (;;) {
    if (!WriteSome()) return false;
    if (gnSent == gOut.size()) return true;
    pollfd fds[2] = {{gnFd, POLLOUT, 0}, {WakeFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) DrainWake();
    if (gbStop) return false;
  }
}

void GiveUp() {
  std::lock_guard<std::mutex> lock(gMutex);
  gbGone = true;
  gePen = EPen::Free;
}

// The thread: woken by a picture handed over, a resize or the stop.
void Draw() {
  for (;;) {
    pollfd wake{WakeFd(), POLLIN, 0};
    if (poll(&wake, 1, -1) < 0 && errno != EINTR) return GiveUp();
    DrainWake();
    if (gbStop) return;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      if (gbGone) return;
      if (gePen == EPen::Machine) continue;  // it looks at a resize when it lets go
      if (gePen == EPen::Free) {
        if (!gbWaiting && !ResizePending() && gbLaidOut) continue;
        gePen = EPen::Thread;
      }
    }
    // The pen is the thread's: what the machine left unsent first, then what came meanwhile.
    for (;;) {
      if (!Send()) return GiveUp();
      {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gbWaiting) {
          std::swap(gnaPixels, gnaWaitingPixels);
          std::memcpy(gnaDac, gnaWaitingDac, sizeof gnaDac);
          gPicture = gWaiting;
          gPicture.pPixels = gnaPixels.data();
          gPicture.pDac = gnaDac;
          gbWaiting = false;
          gbHavePicture = true;
        } else if (!ResizePending() && gbLaidOut) {
          gePen = EPen::Free;
          break;
        }
      }
      if (!Compose()) return GiveUp();
    }
  }
}

// An allocation that fails ends the pictures, not the run; StopWriter says so.
void Run() {
  try {
    Draw();
  } catch (const std::bad_alloc&) {
    gbOutOfMemory = true;
    GiveUp();
  }
}

}  // namespace

void AppendNumber(std::string* pOut, unsigned value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) pOut->push_back(digits[--n]);
}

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
  gbNonBlocking = gnFd >= 0;
  if (gnFd < 0) gnFd = fcntl(fd, F_DUPFD_CLOEXEC, 3);  // blocking, then: written by the thread alone
  if (gnFd < 0) {
    *pError = std::string("cannot write to the terminal: ") + std::strerror(errno);
    return false;
  }
  gpDrawer = &drawer;
  gAbilities = abilities;
  gbStop = false;
  gePen = EPen::Free;
  gbGone = gbWaiting = gbHavePicture = gbLaidOut = false;
  gbQuickDraw = true;
  gOut.clear();
  gnSent = 0;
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
  bool mine = false;  // the pen is the machine's thread's
  try {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gbGone) return;
    if (gePen == EPen::Free && gbNonBlocking && gbQuickDraw) {
      gePen = EPen::Machine;
      mine = true;
    } else {
      // The thread's to draw: it waits, in place of any older one not yet sent. A thread that
      // holds the pen looks at it when it is done; one that does not is woken.
      Keep(picture, &gnaWaitingPixels, gnaWaitingDac, &gWaiting);
      gbWaiting = true;
      if (gePen != EPen::Free) return;
      gePen = EPen::Thread;
    }
  } catch (const std::bad_alloc&) {
    gbOutOfMemory = true;
    GiveUp();
    return;
  }
  if (!mine) return Wake();
  // Drawn and written here, as far as the terminal takes it.
  bool written = false;
  try {
    Keep(picture, &gnaPixels, gnaDac, &gPicture);
    gbHavePicture = true;
    written = Compose() && WriteSome();
  } catch (const std::bad_alloc&) {
    gbOutOfMemory = true;
  }
  bool wake;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!written) {
      gbGone = true;
      gePen = EPen::Free;
      return;
    }
    // The rest is the thread's to send; a resize that came meanwhile is its to draw.
    const bool rest = gnSent < gOut.size();
    gePen = rest ? EPen::Thread : EPen::Free;
    wake = rest || ResizePending();
  }
  if (wake) Wake();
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
